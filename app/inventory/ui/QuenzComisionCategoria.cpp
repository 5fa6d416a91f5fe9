/*
 * Shows commission, profit and discount rates in two fixed-size dialogs, laid out for the
 * configured price levels. The constructors gather the widgets in arrays whose index ties together
 * an entry, its label, its separator, its table field and its bit in the percentage mask.
 * FormCreate starts the entries at "0%", the loaders then overwrite them from the table, and each
 * FormShow places the rows from a layout computed elsewhere. Loading touches values and percent
 * marks, placing touches geometry, visibility and focus. The commissions dialog also feeds a
 * separate overdue-documents form and opens it on request.
 */
#include "app/inventory/ui/QuenzComisionCategoria.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/inventory/ui/QuenzComisionesVolumenForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/StatusBar.h"
#include "ui_QuenzComisionCategoria.h"
#include "ui_QuenzUtilidadDescuento.h"

namespace tarvel::inventory {

// Strips any "%" before adding one, so repeated calls do not pile up signs: "5%" stays "5%" when
// Percent is true and becomes "5" when it is false.
void MarkPercent(ui::TQuenzNumberEdit* Edit, bool Percent) {
  QString text = Edit->text();
  text.remove(QLatin1Char('%'));
  Edit->setText(Percent ? text + QLatin1Char('%') : text);
}

TPriceLabels ConfiguredPriceLabels() { return shell::LabelCaptions(); }

namespace {

// Every entry takes amounts or percentages and starts as "0%".
void StartEntry(ui::TQuenzNumberEdit* Edit) {
  // The mode comes first, then the mark, then the number, so that the zero is set on an entry
  // already in percentage form.
  Edit->SetPorcent(entry::TPorcent::Ambos);
  MarkPercent(Edit, true);
  Edit->SetInitText(0);
}

// Sets the number alone; callers call MarkPercent beforehand to choose between amount and
// percentage.
void LoadEntry(ui::TQuenzNumberEdit* Edit, TTarvelTable* Table, const std::string& FieldName) {
  Edit->SetInitText(Table->FieldByName(FieldName)->AsCurrency());
}

// Moves widgets vertically and keeps their x. The label sits 2 pixels below the entry's top: with
// Top 40 the entry goes to 40 and the label to 42. Check is null for rows without a check box.
void PlaceRow(const TPlacedRow& Row, QWidget* Label, QWidget* Entry, QWidget* Shape, QWidget* Check = nullptr) {
  for (QWidget* w : {Label, Entry, Shape, Check})
    if (w != nullptr) w->setVisible(Row.Visible);
  // Leaving here keeps a hidden row's separator hidden, since SeparatorVisible is applied further
  // down.
  if (!Row.Visible) return;
  Label->move(Label->x(), Row.Top + 2);
  Entry->move(Entry->x(), Row.Top);
  Shape->move(Shape->x(), Row.SeparatorTop);
  Shape->setVisible(Row.SeparatorVisible);
  if (Check != nullptr) Check->move(Check->x(), Row.CheckTop);
  // An empty hint leaves the tooltip the entry already has.
  if (!Row.Hint.empty()) Entry->setToolTip(QString::fromStdString(Row.Hint));
}

}  // namespace

// ---- commissions ----

TQuenzComisionCategoria::TQuenzComisionCategoria(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzComisionCategoria>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The order matters: slots 0 to 5 pair with levels 1 to 6 and slot 6 with the "MIN" fields, and
  // the same index picks the mask bit and the layout row.
  Ventas = {ui->Ventas1, ui->Ventas2, ui->Ventas3, ui->Ventas4, ui->Ventas5, ui->Ventas6, ui->VentasMinima};
  Cobros = {ui->Cobros1, ui->Cobros2, ui->Cobros3, ui->Cobros4, ui->Cobros5, ui->Cobros6, ui->CobrosMinimo};
  LabelsV = {ui->LabelV1, ui->LabelV2, ui->LabelV3, ui->LabelV4, ui->LabelV5, ui->LabelV6, ui->LabelVMinima};
  ShapesV = {ui->ShapeVentas1, ui->ShapeVentas2, ui->ShapeVentas3,     ui->ShapeVentas4,
             ui->ShapeVentas5, ui->ShapeVentas6, ui->ShapeVentasMinima};
  ui->StatusBar1->AddPanel(320);
  FStatusBar = ui->StatusBar1;
  for (QPushButton* b : {ui->B_Aceptar001, ui->B_Aceptar002})
    connect(b, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Vencidos018, &QPushButton::clicked, this, [this] { B_Vencidos018Click(); });
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header just
// forward-declares that class.
TQuenzComisionCategoria::~TQuenzComisionCategoria() = default;

// Separators of the collection entries are found by object name: slot 2 is Cobros3, so the lookup
// is for "ShapeCobros3", and a name that is not found is skipped.
void TQuenzComisionCategoria::FormCreate() {
  TEForm::FormCreate();
  for (ui::TQuenzNumberEdit* e : Ventas) StartEntry(e);
  for (ui::TQuenzNumberEdit* e : Cobros) StartEntry(e);
  // The hidden collection entries take their separators with them.
  for (std::size_t i = 2; i < Cobros.size(); ++i)
    if (auto* shape = findChild<QWidget*>(QStringLiteral("Shape") + Cobros[i]->objectName())) shape->setVisible(false);
  ui->PageControl1->setCurrentIndex(0);
}

// Builds every field name from the prefix: "D" gives "FD_", hence FD_INDEXPORCENT, FD_COMISIONVTA1
// and FD_TOLERANCIA. Table must stand on the record to show.
void TQuenzComisionCategoria::LoadComisiones(TTarvelTable* Table, const std::string& Prefix) {
  const std::string f = "F" + Prefix + "_";
  // The mask uses bit 31, the sign bit of a 32-bit integer, so a stored value may read as
  // negative; the unsigned cast keeps its bits for MaskBit.
  const auto mask = static_cast<std::uint32_t>(Table->FieldByName(f + "INDEXPORCENT")->AsInteger());
  static const char* const sales[] = {"COMISIONVTA1", "COMISIONVTA2", "COMISIONVTA3", "COMISIONVTA4",
                                      "COMISIONVTA5", "COMISIONVTA6", "COMISIONVTAMIN"};
  static const char* const collections[] = {"COMISIONCOB1", "COMISIONCOB2", "COMISIONCOB3", "COMISIONCOB4",
                                            "COMISIONCOB5", "COMISIONCOB6", "COMISIONCOBMIN"};
  // Marks go in before the values, as in StartEntry. Ventas[2], for example, takes bit
  // kSalesCommissionBit + 2 and the field ending in COMISIONVTA3.
  for (std::size_t i = 0; i < 7; ++i) MarkPercent(Ventas[i], MaskBit(mask, kSalesCommissionBit + static_cast<int>(i)));
  for (std::size_t i = 0; i < 7; ++i) LoadEntry(Ventas[i], Table, f + sales[i]);
  for (std::size_t i = 0; i < 7; ++i) MarkPercent(Cobros[i], MaskBit(mask, kCollectionBit + static_cast<int>(i)));
  for (std::size_t i = 0; i < 7; ++i) LoadEntry(Cobros[i], Table, f + collections[i]);
  // The overdue-documents table: the percentage box and the first table.
  const shell::RegComisionesVolumen overdue = shell::ReadComisionesVolumen(Table, f + "TOLERANCIA");
  // The record goes to the form that B_Vencidos018Click opens later. Without such a form the step
  // is skipped and the rates stay loaded.
  if (auto* table = qobject_cast<TQuenzComisionesVolumenForm*>(shell::ComisionesVencidasForm().data())) {
    shell::RegComisionesVolumen shown;
    shown.Porcentaje = overdue.Porcentaje;
    shown.Rangos1 = overdue.Rangos1;
    table->ShowTable(shown);
  }
}

// Leaves one of the two pages reachable. FormCreate selects the first page, so this choice has to
// come after it.
void TQuenzComisionCategoria::ShowSalesPage(bool Sales) {
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheet1), Sales);
  ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->TabSheet2), !Sales);
  ui->PageControl1->setCurrentWidget(Sales ? ui->TabSheet1 : ui->TabSheet2);
}

// SetReadOnly on this dialog just stores the flag; it reaches the group boxes here, so it must be
// set before the dialog is shown.
void TQuenzComisionCategoria::FormShow() {
  TEForm::FormShow();
  PlaceSalesRows();
  ui->GroupBox1->setEnabled(!FReadOnly);
  ui->GroupBox2->setEnabled(!FReadOnly);
}

void TQuenzComisionCategoria::PlaceSalesRows() {
  const TCommissionLayout l = PlaceCommissionRows(ConfiguredPriceLabels(), shell::SessionUser().Activar3D,
                                                  shell::SessionSettings().NombreMoneda, !FReadOnly);
  // Counted afresh, because the rows are placed again at each show.
  FRowsPlaced = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    PlaceRow(l.Rows[i], LabelsV[i], Ventas[i], ShapesV[i]);
    if (l.Rows[i].Visible) ++FRowsPlaced;
  }
  // A negative FocusRow means that no entry takes the focus.
  if (l.FocusRow >= 0) {
    Ventas[static_cast<std::size_t>(l.FocusRow)]->setFocus();
    FFirstFocus = true;
  }
  setFixedHeight(TCommissionLayout::FormHeight);
  ui->GroupBox1->resize(ui->GroupBox1->width(), TCommissionLayout::GroupHeight);
  ui->GroupBox2->resize(ui->GroupBox2->width(), TCommissionLayout::GroupHeight);
  // The buttons follow the resized group box, 10 pixels below its bottom edge.
  const int buttons = ui->GroupBox1->y() + TCommissionLayout::GroupHeight + 10;
  for (QPushButton* b : {ui->B_Aceptar001, ui->B_Aceptar002, ui->B_Vencidos018}) b->move(b->x(), buttons);
  // The status bar keeps the bottom edge, whatever height its font gives it.
  ui->StatusBar1->move(0, TCommissionLayout::FormHeight - ui->StatusBar1->height());
}

void TQuenzComisionCategoria::B_Vencidos018Click() {
  auto* table = qobject_cast<TQuenzComisionesVolumenForm*>(shell::ComisionesVencidasForm().data());
  if (table == nullptr) return;
  // Must precede ShowModal, since that form disables its editors while it is being shown.
  table->SetReadOnly(true);
  table->ShowModal();
}

// ---- profit and discount ----

TQuenzUtilidadDescuento::TQuenzUtilidadDescuento(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzUtilidadDescuento>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(11500);
  // Index i stands for level i + 1 in all seven arrays, so each check box belongs to the discount
  // entry of the same index.
  Utilidad = {ui->Utilidad1, ui->Utilidad2, ui->Utilidad3, ui->Utilidad4, ui->Utilidad5, ui->Utilidad6};
  Descuento = {ui->Descuento1, ui->Descuento2, ui->Descuento3, ui->Descuento4, ui->Descuento5, ui->Descuento6};
  CheckBox = {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5, ui->CheckBox6};
  LabelsU = {ui->LabelU1, ui->LabelU2, ui->LabelU3, ui->LabelU4, ui->LabelU5, ui->LabelU6};
  LabelsD = {ui->LabelD1, ui->LabelD2, ui->LabelD3, ui->LabelD4, ui->LabelD5, ui->LabelD6};
  ShapesU = {ui->ShapeU1, ui->ShapeU2, ui->ShapeU3, ui->ShapeU4, ui->ShapeU5, ui->ShapeU6};
  ShapesD = {ui->ShapeD1, ui->ShapeD2, ui->ShapeD3, ui->ShapeD4, ui->ShapeD5, ui->ShapeD6};
  ui->StatusBar1->AddPanel(500);
  FStatusBar = ui->StatusBar1;
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

TQuenzUtilidadDescuento::~TQuenzUtilidadDescuento() = default;

// With UtilidadEnPorcentaje set, the profit entries accept percentages alone. The second loop
// tests for that mode instead of calling StartEntry, which would switch them back to Ambos.
void TQuenzUtilidadDescuento::FormCreate() {
  TEForm::FormCreate();
  if (shell::SessionSettings().UtilidadEnPorcentaje)
    for (ui::TQuenzNumberEdit* e : Utilidad) e->SetPorcent(entry::TPorcent::Porcentaje);
  for (ui::TQuenzNumberEdit* e : Utilidad) {
    if (e->Porcent() != entry::TPorcent::Porcentaje) e->SetPorcent(entry::TPorcent::Ambos);
    MarkPercent(e, true);
    e->SetInitText(0);
  }
  for (ui::TQuenzNumberEdit* e : Descuento) StartEntry(e);
}

// Takes effect at once through the group boxes. PlaceRows later reads GroupBox1's enabled state
// for the layout, so call this before showing.
void TQuenzUtilidadDescuento::SetReadOnly(bool ReadOnly) {
  ui->GroupBox1->setEnabled(!ReadOnly);
  ui->GroupBox2->setEnabled(!ReadOnly);
}

// Needs FormCreate to have run, because the entry mode set there decides whether the mask applies.
// Level 3, for example, has i = 2: bit kProfitBit + 2 and field FD_PORCENTAJEUTILIDAD3.
void TQuenzUtilidadDescuento::LoadPorcentajes(TTarvelTable* Table) {
  const auto mask = static_cast<std::uint32_t>(Table->FieldByName("FD_INDEXPORCENT")->AsInteger());
  for (std::size_t i = 0; i < 6; ++i) {
    const int n = static_cast<int>(i);
    // A percentage-only entry keeps its "%"; the mask decides for the others.
    if (Utilidad[i]->Porcent() != entry::TPorcent::Porcentaje) MarkPercent(Utilidad[i], MaskBit(mask, kProfitBit + n));
    LoadEntry(Utilidad[i], Table, "FD_PORCENTAJEUTILIDAD" + std::to_string(n + 1));
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const int n = static_cast<int>(i);
    MarkPercent(Descuento[i], MaskBit(mask, kDiscountBit + n));
    LoadEntry(Descuento[i], Table, "FD_PORCENTAJEDESCUENTO" + std::to_string(n + 1));
  }
  // An inactive discount still has its value loaded; the bit changes just the check box.
  for (std::size_t i = 0; i < 6; ++i) CheckBox[i]->setChecked(MaskBit(mask, kDiscountActiveBit + static_cast<int>(i)));
}

void TQuenzUtilidadDescuento::FormShow() {
  TEForm::FormShow();
  PlaceRows();
  FShownOnce = true;
}

// Unlike the commissions dialog, the heights come from the computed layout, which takes the real
// entry height as input.
void TQuenzUtilidadDescuento::PlaceRows() {
  const TProfitLayout l =
      PlaceProfitRows(ConfiguredPriceLabels(), shell::SessionUser().Activar3D, shell::SessionSettings().NombreMoneda,
                      Utilidad[0]->height(), ui->GroupBox1->isEnabled());
  FRowsPlaced = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    PlaceRow(l.Profit[i], LabelsU[i], Utilidad[i], ShapesU[i]);
    // The check box travels with the discount row, so both are hidden together when the level is
    // not shown.
    PlaceRow(l.Discount[i], LabelsD[i], Descuento[i], ShapesD[i], CheckBox[i]);
    if (l.Profit[i].Visible) ++FRowsPlaced;
  }
  if (l.FocusLevel >= 0) {
    Utilidad[static_cast<std::size_t>(l.FocusLevel)]->setFocus();
    FFirstFocus = true;
  }
  FRemovedHeight = l.Removed;
  setFixedHeight(l.FormHeight);
  ui->GroupBox1->resize(ui->GroupBox1->width(), l.GroupHeight);
  ui->GroupBox2->resize(ui->GroupBox2->width(), l.GroupHeight);
  ui->B_Aceptar001->move(ui->B_Aceptar001->x(), ui->GroupBox1->y() + l.GroupHeight + 10);
  // Keeps the bar on the bottom edge: a form height of 300 and a bar of 20 put it at 280.
  ui->StatusBar1->move(0, l.FormHeight - ui->StatusBar1->height());
}

}  // namespace tarvel::inventory

#include "moc_QuenzComisionCategoria.cpp"
