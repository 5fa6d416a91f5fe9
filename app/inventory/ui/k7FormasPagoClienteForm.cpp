/*
 * Shows the payment forms as a checked list in which a mark means excluded for one client.
 * FormCreate builds the rows through FillList, and LoadMarks then sets the marks by position, so
 * FNodes and the list must keep the same order.
 */
#include "app/inventory/ui/k7FormasPagoClienteForm.h"

#include <QPushButton>
#include <QTabBar>

#include "app/shell/data/SistemaFiles.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ListControls.h"
#include "ui_k7FormasPagoClienteForm.h"

namespace tarvel::inventory {

// The header gets a narrow untitled section before the description.
Tk7FormasPagoClienteForm::Tk7FormasPagoClienteForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::Tk7FormasPagoClienteForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->HeaderControl1->AddSection(QString(), 15, 15, 15);
  ui->HeaderControl1->AddSection(QStringLiteral("Descripción"), 420, 420, 420);
  connect(ui->B_Exit016, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

Tk7FormasPagoClienteForm::~Tk7FormasPagoClienteForm() = default;

void Tk7FormasPagoClienteForm::FormCreate() {
  shell::TEForm::FormCreate();
  // With the tab bar hidden the user cannot switch pages, so the page is chosen in code.
  ui->MainPages->tabBar()->hide();
  ui->MainPages->setCurrentWidget(ui->TabBasico);
  FillList();
}

void Tk7FormasPagoClienteForm::FillList() {
  ++FFillCount;
  // Rows are rebuilt from the table and come without a client's marks; call LoadMarks after it.
  FNodes = PaymentFormRows(*shell::SistemaFiles()->F_FormasPago);
  ui->ListaPagos->Clear();
  for (const TNodoFormaPago& node : FNodes) ui->ListaPagos->AddItem(QString::fromStdString(node.TextoForma));
}

void Tk7FormasPagoClienteForm::SetMarksEditable(bool Editable) { ui->ListaPagos->setEnabled(Editable); }

void Tk7FormasPagoClienteForm::LoadMarks(const std::string& Client) {
  // The marks run parallel to FNodes, so index i is also the list row.
  const std::vector<bool> marks = ExclusionMarks(*shell::SistemaFiles()->FUsersFlag, Client, FNodes);
  for (std::size_t i = 0; i < marks.size(); ++i) ui->ListaPagos->SetChecked(static_cast<int>(i), marks[i]);
}

}  // namespace tarvel::inventory

#include "moc_k7FormasPagoClienteForm.cpp"
