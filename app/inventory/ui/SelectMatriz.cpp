/*
 * Shows the two axes of one category's matrix as two value lists with their titles. The opener
 * creates the form, calls SetReadOnly and LoadMatriz in either order, and then shows it.
 * LoadMatriz fills the controls from the category record, and FormShow applies the read-only flag,
 * so the flag must be set before showing.
 */
#include "app/inventory/ui/SelectMatriz.h"

#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include "app/inventory/ui/ToolButtons.h"
#include "app/records/core/MatrixAxes.h"
#include "app/shell/core/SessionSettings.h"
#include "platform/ui/SearchList.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/UiTypes.h"
#include "ui_SelectMatriz.h"

namespace tarvel::inventory {

TSelectMatriz::TSelectMatriz(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TSelectMatriz>()) {}

// Defaulted here, where the Ui class is complete, so that the unique_ptr can delete it.
TSelectMatriz::~TSelectMatriz() = default;

void TSelectMatriz::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->StatusBar1->AddPanel(396);
  FStatusBar = ui->StatusBar1;
  const auto buttons = MakeToolButtons(*ui->ToolBar1, {{"B_Incluir", "&Incluir", 0, 9},
                                                       {"B_Borrar", "&Borrar", 1, 10},
                                                       {"B_Ordenado", "Ordenado", 2, 0},
                                                       {"B_Importar", "I&mportar", 3, 19},
                                                       {"B_Salir", "&Salir", 4, 5}});
  B_Incluir = buttons[0];
  B_Borrar = buttons[1];
  B_Ordenado = buttons[2];
  B_Importar = buttons[3];
  B_Salir = buttons[4];
  B_Ordenado->setCheckable(true);
  connect(B_Salir, &QToolButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  SetCaption(QString::fromStdString(shell::SessionSettings().NameMatrices));
  // Sorting is off before any row is added, so values keep their stored order: S, M, L would
  // otherwise become L, M, S.
  for (ui::TOvcSearchList* list : {ui->EjeXArray, ui->EjeYArray}) list->List()->SetSorted(false);
  shell::TEForm::FormCreate();
}

// Expects the table to stand on the wanted category already. Both lists are cleared first, so a
// second call replaces the values instead of adding to them.
void TSelectMatriz::LoadMatriz(TTarvelTable& Categories) {
  const records::TMatrixAxes axes = records::ReadMatrixAxes(Categories, false);
  ui->EjeXEdit->setText(QString::fromStdString(axes.TitleX));
  ui->EjeYEdit->setText(QString::fromStdString(axes.TitleY));
  ui->EjeXArray->List()->Clear();
  for (const std::string& v : axes.ValuesX) ui->EjeXArray->List()->AddRow(QString::fromStdString(v));
  ui->EjeYArray->List()->Clear();
  for (const std::string& v : axes.ValuesY) ui->EjeYArray->List()->AddRow(QString::fromStdString(v));
  FValoresX = axes.ValuesX;
  FValoresY = axes.ValuesY;
}

void TSelectMatriz::FormShow() {
  shell::TEForm::FormShow();
  if (!FReadOnly) return;
  ui->EjeXEdit->setReadOnly(true);
  ui->EjeYEdit->setReadOnly(true);
  for (ui::TOvcSearchList* list : {ui->EjeXArray, ui->EjeYArray}) {
    list->Edit()->setReadOnly(true);
    list->SearchEnabled = false;
  }
  for (QToolButton* b : {B_Incluir, B_Borrar, B_Ordenado, B_Importar}) b->setVisible(false);
  // Closes the gaps left by the four hidden buttons.
  LayToolButtons(*ui->ToolBar1);
}

}  // namespace tarvel::inventory

#include "moc_SelectMatriz.cpp"
