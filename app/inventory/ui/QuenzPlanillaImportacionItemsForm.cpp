/*
 * Shows the import worksheet of one purchase line: the cost grid, the quantity and the price
 * levels with their profits. SetDocumentLineWorksheet places the price rows, loads quantity,
 * prices and profits straight into the edits and keeps the costs in FValues. FormShow then runs
 * ShowValues, which fills the grid, derives the unit costs and may recompute prices, and
 * afterwards fits the window to the screen. The calculations read the edits, not the record, so
 * the edits must be filled before UnitCost or ApplyProfits is called.
 */
#include "app/inventory/ui/QuenzPlanillaImportacionItemsForm.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/UiTypes.h"
#include "ui_QuenzPlanillaImportacionItemsForm.h"

namespace tarvel::inventory {

namespace {
// One count for all windows of the class, starting at the full number of levels. A change reaches
// an existing window only when its PlacePriceRows runs again.
int& NumPreciosSetting() {
  static int n = kWorksheetLevels;
  return n;
}
constexpr int kButtonGap = 10, kBottomRoom = 70;
}  // namespace

int TQuenzPlanillaImportacionItemsForm::NumPrecios() { return NumPreciosSetting(); }
void TQuenzPlanillaImportacionItemsForm::SetNumPrecios(int N) { NumPreciosSetting() = N; }

TQuenzPlanillaImportacionItemsForm::TQuenzPlanillaImportacionItemsForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzPlanillaImportacionItemsForm>()) {}

TQuenzPlanillaImportacionItemsForm::~TQuenzPlanillaImportacionItemsForm() = default;

void TQuenzPlanillaImportacionItemsForm::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->ScrollPrices->setWidget(ui->GroupItems);
  ui->BackScroll->setWidget(ui->GridPanel);
  // The arrays count from 0 and the names in the form from 1, so index 0 holds Edit_Precio1.
  for (int k = 0; k < kWorksheetLevels; ++k) {
    const QString n = QString::number(k + 1);
    LEdit_Precio[k] = findChild<QLabel*>("LEdit_Precio" + n);
    LEdit_Utilidad[k] = findChild<QLabel*>("LEdit_Utilidad" + n);
    Edit_Precio[k] = findChild<ui::TQuenzNumberEdit*>("Edit_Precio" + n);
    Edit_Utilidad[k] = findChild<ui::TQuenzNumberEdit*>("Edit_Utilidad" + n);
    SEdit_Precio[k] = findChild<ui::TShape*>("SEdit_Precio" + n);
    SEdit_Utilidad[k] = findChild<ui::TShape*>("SEdit_Utilidad" + n);
  }
  Edits = FindWorksheetEdits(*this);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  shell::TEForm::FormCreate();
  // Taken before PlacePriceRows alters them. It runs again when a worksheet is set and starts from
  // these design sizes, so the reductions of one run do not add to those of the next.
  FDesignPricesRange = ui->ScrollPrices->VertRange();
  FDesignPricesHeight = ui->ScrollPrices->height();
  PlacePriceRows();
}

void TQuenzPlanillaImportacionItemsForm::PlacePriceRows() {
  std::array<bool, kWorksheetLevels> configured{};
  const auto& names = shell::LabelCaptions();
  // A level counts as configured when it has a caption.
  for (int k = 0; k < kWorksheetLevels; ++k) configured[k] = !names[k].empty();
  // The namespace is needed because the member of the same name hides the free function.
  const TPriceRowsLayout layout = inventory::PlacePriceRows(configured, NumPrecios(), Edit_Utilidad[0]->height());
  const bool shadows = shell::SessionSettings().MostrarSombras;
  const QString currency = QString::fromStdString(shell::SessionSettings().NombreMoneda);
  for (int k = 0; k < kWorksheetLevels; ++k) {
    const bool visible = layout.Visible[k];
    const int top = layout.Top[k];
    const QString name = QString::fromStdString(names[k]);
    for (QWidget* w : {static_cast<QWidget*>(LEdit_Utilidad[k]), static_cast<QWidget*>(Edit_Utilidad[k]),
                       static_cast<QWidget*>(LEdit_Precio[k]), static_cast<QWidget*>(Edit_Precio[k])}) {
      // Labels sit 2 pixels below the top of their edits to line up with the text.
      w->move(w->x(), w == LEdit_Utilidad[k] || w == LEdit_Precio[k] ? top + 2 : top);
      w->setVisible(visible);
    }
    for (ui::TShape* s : {SEdit_Utilidad[k], SEdit_Precio[k]}) {
      s->move(s->x(), top + 5);
      s->setVisible(visible && shadows);
    }
    LEdit_Precio[k]->setText(name);
    Edit_Utilidad[k]->setToolTip("Indique utilidad (" + currency + " o %) para " + name);
  }
  // One more than the number of visible rows: with three shown it ends at 4.
  FNextRow = 1;
  for (bool v : layout.Visible) FNextRow += v ? 1 : 0;
  FHiddenHeight = layout.HiddenHeight;
  FFirstPriceTag = layout.FirstPriceTag;
  FLastPriceTag = layout.LastPriceTag;
  const int range = std::max(0, FDesignPricesRange - FHiddenHeight);
  ui->ScrollPrices->resize(ui->ScrollPrices->width(), FDesignPricesHeight);
  ui->ScrollPrices->SetVertRange(range);
  ui->GroupItems->resize(ui->GroupItems->width(), range);
  // With rows hidden and the rest shorter than the box, the box shrinks to fit and needs no scroll
  // range. For example, a design range of 180 in a box of 120 with 90 hidden leaves 90, so the box
  // becomes 90 high. Otherwise the box keeps its design height and scrolls over the range.
  if (FHiddenHeight > 0 && range < ui->ScrollPrices->height()) {
    ui->ScrollPrices->resize(ui->ScrollPrices->width(), range);
    ui->ScrollPrices->SetVertRange(0);
  }
  FPricesHeight = ui->ScrollPrices->height();
}

void TQuenzPlanillaImportacionItemsForm::FormShow() {
  shell::TEForm::FormShow();
  // Stays 0 when the price group is hidden, so the cost grid then starts at the top of the window.
  FPricesBottom = 0;
  FScrollEntered = false;
  ui->ScrollPrices->verticalScrollBar()->setValue(0);
  ui->BackScroll->verticalScrollBar()->setValue(0);
  ui->ShapeTitulos->setStyleSheet(QStringLiteral("background: white;"));
  ShowValues();
  if (!ui->GroupItems->isHidden()) {
    SetProfitDecimals();
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first free one
    // below the prices.
    FPricesBottom = ui->ScrollPrices->geometry().bottom() + 1;
  }
  // The window may take 85% of the usable screen height; without a screen 768 is assumed, which
  // gives 652.
  const int screenHeight = screen() != nullptr ? screen()->availableGeometry().height() : 768;
  const int maxHeight = static_cast<int>(screenHeight * 0.85);
  const int range = ui->BackScroll->VertRange();
  const int needed = range + FPricesBottom + kBottomRoom;
  int costHeight = range;
  // If everything fits, the grid gets its full range. Otherwise it gets what remains and scrolls:
  // with a limit of 652, prices ending at 200 and a range of 500, 770 are needed, so the grid gets
  // 652 - 200 - 70 = 382 and the buttons go to 592.
  if (needed < maxHeight) {
    ui->ShapeDivisor->setVisible(false);
    setFixedHeight(needed);
  } else {
    setFixedHeight(maxHeight);
    costHeight = maxHeight - FPricesBottom - kBottomRoom;
  }
  ui->BackScroll->setGeometry(0, FPricesBottom, ui->BackScroll->width(), costHeight);
  // The divider marks the lower edge of the grid only when the height is limited.
  if (needed >= maxHeight) {
    ui->ShapeDivisor->move(0, FPricesBottom + costHeight);
    ui->ShapeDivisor->setVisible(true);
  }
  const int buttonsTop = FPricesBottom + costHeight + kButtonGap;
  for (QPushButton* b : {ui->B_Aceptar001, ui->B_Borrar010, ui->B_General028}) b->move(b->x(), buttonsTop);
  ui->Edit_Cantidad->setFocus();
}

void TQuenzPlanillaImportacionItemsForm::SetProfitDecimals() {
  for (ui::TQuenzNumberEdit* e : Edit_Utilidad) e->SetDecimales(4);
}

// Reads the edits, so the result follows FValues only after ShowValues has copied them there.
double TQuenzPlanillaImportacionItemsForm::UnitCost() const {
  return WorksheetUnitCost(EditValue(*Edits[kWorksheetForeignTotal]), EditValue(*ui->Edit_Cantidad));
}

void TQuenzPlanillaImportacionItemsForm::ShowValues() {
  // Each entry is used without a null check, so this form must have an edit for every tag.
  for (int i = 0; i < kWorksheetGridSize; ++i) Edits[i]->SetInitText(FValues[i]);
  const double quantity = EditValue(*ui->Edit_Cantidad);
  const double national = EditValue(*Edits[kWorksheetNationalTotal]);
  ui->Label_Nacional->setText(WorksheetAmountText(national));
  ui->Label_NacionalUnitario->setText(WorksheetAmountText(WorksheetUnitCost(national, quantity)));
  const QString unit = WorksheetAmountText(UnitCost());
  // The label still holds the previous unit cost, so prices are recomputed only when the displayed
  // text changes; a difference too small to show does not count. The label must therefore be
  // updated after this test.
  if (unit != ui->Label_ExtranjeraUnitario->text()) {
    FPriceDirty.fill(true);
    ApplyProfits();
  }
  ui->Label_Extranjera->setText(WorksheetAmountText(EditValue(*Edits[kWorksheetForeignTotal])));
  ui->Label_ExtranjeraUnitario->setText(unit);
}

double TQuenzPlanillaImportacionItemsForm::PriceFromProfit(int Level) const {
  const ui::TQuenzNumberEdit* e = Edit_Utilidad[Level];
  // The text goes along with the value because a trailing "%" marks a profit given as a percentage
  // instead of an amount.
  return inventory::PriceFromProfit(e->text().toStdString(), EditValue(*e), UnitCost());
}

// Copies the levels out of the edits, lets the free function work on the copy and writes the
// results back.
void TQuenzPlanillaImportacionItemsForm::ApplyProfits() {
  std::array<TProfitLevel, kWorksheetLevels> levels{};
  for (int k = 0; k < kWorksheetLevels; ++k)
    levels[k] = {Edit_Utilidad[k]->text().toStdString(), EditValue(*Edit_Utilidad[k]),
                 EditValue(*Edit_Precio[k]), FPriceDirty[k]};
  inventory::ApplyProfits(EditValue(*Edits[kWorksheetForeignTotal]), UnitCost(), levels);
  for (int k = 0; k < kWorksheetLevels; ++k) {
    // A price is written only if its level was dirty and came back clean. A level that is still
    // dirty keeps its old price and its mark, to be tried again on the next call.
    if (FPriceDirty[k] && !levels[k].Dirty) SetEditValue(*Edit_Precio[k], levels[k].Price);
    FPriceDirty[k] = levels[k].Dirty;
  }
}

void TQuenzPlanillaImportacionItemsForm::LoadPrecios(const TWorksheetRecord& Record) {
  for (int k = 0; k < kWorksheetLevels; ++k) {
    // The try is inside the loop so that one failing level does not stop the others. If the profit
    // fails, the price set just before it stays.
    try {
      Edit_Precio[k]->SetInitText(Record.Precio[k]);
      Edit_Utilidad[k]->SetInitText(Record.Utilidad[k]);
      // The sign is added to the text that SetInitText has just produced, so it has to come
      // second.
      if (Record.UtilidadPorcentaje[k]) Edit_Utilidad[k]->setText(Edit_Utilidad[k]->text() + "%");
    } catch (const std::exception&) {
      // a level that cannot be shown is skipped
    }
  }
}

void TQuenzPlanillaImportacionItemsForm::ShowOnlyFirstPrice(bool Show) {
  const bool shadows = shell::SessionSettings().MostrarSombras;
  // Starts at 1, leaving the first level alone. The isHidden() term keeps rows that PlacePriceRows
  // has hidden from reappearing.
  for (int k = 1; k < kWorksheetLevels; ++k) {
    for (QWidget* w : {static_cast<QWidget*>(Edit_Precio[k]), static_cast<QWidget*>(Edit_Utilidad[k])})
      w->setVisible(!w->isHidden() && Show);
    for (ui::TShape* s : {SEdit_Precio[k], SEdit_Utilidad[k]}) s->setVisible(!s->isHidden() && Show && shadows);
  }
}

void TQuenzPlanillaImportacionItemsForm::SetDocumentLineWorksheet(const shell::TLineWorksheet& Worksheet) {
  // The level count is the class's setting when the window is created: the
  // opener's value re-places the rows of this window.
  SetNumPrecios(Worksheet.PriceLevels);
  PlacePriceRows();
  const TWorksheetRecord record = ReadWorksheetRecord(Worksheet.Record);
  ui->B_General028->setVisible(false);
  // With the general button hidden, the other two move over. B_Borrar010 is placed from the new
  // position of B_Aceptar001, so the order matters: from x 50 with widths 100 (hidden) and 80,
  // they land at 100 and 200. FormShow later changes only their height on the window.
  ui->B_Aceptar001->move(ui->B_Aceptar001->x() + ui->B_General028->width() / 2, ui->B_Aceptar001->y());
  ui->B_Borrar010->move(ui->B_Aceptar001->x() + ui->B_Aceptar001->width() + 20, ui->B_Borrar010->y());
  ui->Edit_Planilla->setText(QString::fromStdString(record.Numero));
  ui->Edit_Expendiente->setText(QString::fromStdString(record.Expediente));
  ui->Edit_Cantidad->SetInitText(record.Cantidad);
  FFactor = record.Factor;
  // The costs wait here until FormShow, while the quantity above goes directly into its edit,
  // where UnitCost reads it.
  FValues = record.Costos;
  LoadPrecios(record);
  ClearEdits();
}

}  // namespace tarvel::inventory

#include "moc_QuenzPlanillaImportacionItemsForm.cpp"
