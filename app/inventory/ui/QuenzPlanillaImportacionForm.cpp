/*
 * Shows the import costs stored with a purchase, read-only, and supplies the grid helpers that the
 * line worksheet window uses as well. SetPurchaseWorksheet parses the record and keeps its costs
 * in FValues; the edits receive them only when FormShow runs ShowValues. FormCreate has to come
 * first, because it builds the edits that the other steps look up or write to.
 */
#include "app/inventory/ui/QuenzPlanillaImportacionForm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

#include "app/inventory/core/ItemLists.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/UiTypes.h"
#include "ui_QuenzPlanillaImportacionForm.h"

namespace tarvel::inventory {

TWorksheetEdits FindWorksheetEdits(QWidget& Form) {
  TWorksheetEdits edits{};
  // The search is recursive, so edits inside panels and scroll areas are found too, but only once
  // setupUi has created them.
  for (int i = 0; i < kWorksheetGridSize; ++i)
    edits[i] = Form.findChild<ui::TQuenzNumberEdit*>(QStringLiteral("Edit%1").arg(i));
  return edits;
}

// Only the enabled state changes: the texts stay, and code can still write to the edits. Buttons
// are not affected.
void DisableEntries(QWidget& Form) {
  for (QLineEdit* edit : Form.findChildren<QLineEdit*>()) edit->setEnabled(false);
}

QString WorksheetAmountText(double Value) { return QString::fromStdString(AmountText(Value)).trimmed(); }

double EditValue(const ui::TQuenzNumberEdit& Edit) { return CurrencyValue(Edit.InitText()); }

// Rounds instead of truncating, because a product such as 185.3 * 10000 may fall just below
// 1853000 in binary floating point.
void SetEditValue(ui::TQuenzNumberEdit& Edit, double Value) { Edit.SetInitText(std::llround(Value * 10000.0)); }

TQuenzPlanillaImportacionForm::TQuenzPlanillaImportacionForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzPlanillaImportacionForm>()) {}

TQuenzPlanillaImportacionForm::~TQuenzPlanillaImportacionForm() = default;

void TQuenzPlanillaImportacionForm::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  ui->BackScroll->setWidget(ui->GridPanel);
  Edits = FindWorksheetEdits(*this);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  shell::TEForm::FormCreate();
}

void TQuenzPlanillaImportacionForm::FormShow() {
  shell::TEForm::FormShow();
  FScrollEntered = false;
  ui->BackScroll->verticalScrollBar()->setValue(0);
  ui->ShapeTitulos->setStyleSheet(QStringLiteral("background: white;"));
  ShowValues();
}

void TQuenzPlanillaImportacionForm::ShowValues() {
  // Tags 1 and 3 and their national counterparts 11 and 13 are left out, and a tag without an edit
  // is passed over.
  for (int i = 0; i < kWorksheetGridSize; ++i)
    if (Edits[i] != nullptr && i != 1 && i != 3 && i != 11 && i != 13)
      Edits[i]->SetInitText(FValues[i]);
  // The totals are read back from the edits just filled, not added up here, so both total edits
  // must exist.
  ui->Label_Nacional->setText(WorksheetAmountText(EditValue(*Edits[kWorksheetNationalTotal])));
  ui->Label_Extranjera->setText(WorksheetAmountText(EditValue(*Edits[kWorksheetForeignTotal])));
}

bool TQuenzPlanillaImportacionForm::SetPurchaseWorksheet(const std::string& Record) {
  const TWorksheetRecord record = ReadWorksheetRecord(Record);
  // A record without costs is refused before any member changes, so the window keeps its earlier
  // state.
  if (!WorksheetHasCosts(record)) return false;
  // the number as the opener copies it (at most 50 characters)
  FDocumentNumber = QString::fromStdString(record.Numero).left(50).toStdString();
  FFactor = record.Factor;
  FValues = record.Costos;
  ClearEdits();
  return true;
}

}  // namespace tarvel::inventory

#include "moc_QuenzPlanillaImportacionForm.cpp"
