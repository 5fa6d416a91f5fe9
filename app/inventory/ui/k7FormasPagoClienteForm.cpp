#include "app/inventory/ui/k7FormasPagoClienteForm.h"

#include <QPushButton>
#include <QTabBar>

#include "app/shell/data/SistemaFiles.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ListControls.h"
#include "ui_k7FormasPagoClienteForm.h"

namespace tarvel::inventory {

Tk7FormasPagoClienteForm::Tk7FormasPagoClienteForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::Tk7FormasPagoClienteForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  MainPages = resource.MainPages;
  TabBasico = resource.TabBasico;
  HeaderControl1 = resource.HeaderControl1;
  ListaPagos = resource.ListaPagos;
  Panel1 = resource.Panel1;
  Label1 = resource.Label1;
  B_Exit016 = resource.B_Exit016;
  HeaderControl1->AddSection(QString(), 15, 15, 15);
  HeaderControl1->AddSection(QStringLiteral("Descripción"), 420, 420, 420);
  connect(B_Exit016, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void Tk7FormasPagoClienteForm::FormCreate() {
  shell::TEForm::FormCreate();
  MainPages->tabBar()->hide();
  MainPages->setCurrentWidget(TabBasico);
  FillList();
}

void Tk7FormasPagoClienteForm::FillList() {
  ++FFillCount;
  FNodes = PaymentFormRows(*shell::SistemaFiles()->F_FormasPago);
  ListaPagos->Clear();
  for (const TNodoFormaPago& node : FNodes) ListaPagos->AddItem(QString::fromStdString(node.TextoForma));
}

void Tk7FormasPagoClienteForm::LoadMarks(const std::string& Client) {
  const std::vector<bool> marks = ExclusionMarks(*shell::SistemaFiles()->FUsersFlag, Client, FNodes);
  for (std::size_t i = 0; i < marks.size(); ++i) ListaPagos->SetChecked(static_cast<int>(i), marks[i]);
}

}  // namespace tarvel::inventory

#include "moc_k7FormasPagoClienteForm.cpp"
