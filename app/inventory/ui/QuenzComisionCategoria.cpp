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

void MarkPercent(ui::TQuenzNumberEdit* Edit, bool Percent) {
  QString text = Edit->text();
  text.remove(QLatin1Char('%'));
  Edit->setText(Percent ? text + QLatin1Char('%') : text);
}

TPriceLabels ConfiguredPriceLabels() { return shell::LabelCaptions(); }

namespace {

// Every entry takes amounts or percentages and starts as "0%".
void StartEntry(ui::TQuenzNumberEdit* Edit) {
  Edit->SetPorcent(entry::TPorcent::Ambos);
  MarkPercent(Edit, true);
  Edit->SetInitText(0);
}

void LoadEntry(ui::TQuenzNumberEdit* Edit, TTarvelTable* Table, const std::string& FieldName) {
  Edit->SetInitText(Table->FieldByName(FieldName)->AsCurrency());
}

void PlaceRow(const TPlacedRow& Row, QWidget* Label, QWidget* Entry, QWidget* Shape, QWidget* Check = nullptr) {
  for (QWidget* w : {Label, Entry, Shape, Check})
    if (w != nullptr) w->setVisible(Row.Visible);
  if (!Row.Visible) return;
  Label->move(Label->x(), Row.Top + 2);
  Entry->move(Entry->x(), Row.Top);
  Shape->move(Shape->x(), Row.SeparatorTop);
  Shape->setVisible(Row.SeparatorVisible);
  if (Check != nullptr) Check->move(Check->x(), Row.CheckTop);
  if (!Row.Hint.empty()) Entry->setToolTip(QString::fromStdString(Row.Hint));
}

}  // namespace

// ---- commissions ----

TQuenzComisionCategoria::TQuenzComisionCategoria(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzComisionCategoria r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  PageControl1 = r.PageControl1;
  TabSheet1 = r.TabSheet1;
  TabSheet2 = r.TabSheet2;
  GroupBox1 = r.GroupBox1;
  GroupBox2 = r.GroupBox2;
  Ventas = {r.Ventas1, r.Ventas2, r.Ventas3, r.Ventas4, r.Ventas5, r.Ventas6, r.VentasMinima};
  Cobros = {r.Cobros1, r.Cobros2, r.Cobros3, r.Cobros4, r.Cobros5, r.Cobros6, r.CobrosMinimo};
  LabelsV = {r.LabelV1, r.LabelV2, r.LabelV3, r.LabelV4, r.LabelV5, r.LabelV6, r.LabelVMinima};
  ShapesV = {r.ShapeVentas1, r.ShapeVentas2,  r.ShapeVentas3,     r.ShapeVentas4,
             r.ShapeVentas5, r.ShapeVentas6, r.ShapeVentasMinima};
  B_Aceptar001 = r.B_Aceptar001;
  B_Aceptar002 = r.B_Aceptar002;
  B_Vencidos018 = r.B_Vencidos018;
  StatusBar1 = r.StatusBar1;
  StatusBar1->AddPanel(320);
  FStatusBar = StatusBar1;
  for (QPushButton* b : {B_Aceptar001, B_Aceptar002})
    connect(b, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(B_Vencidos018, &QPushButton::clicked, this, [this] { B_Vencidos018Click(); });
}

void TQuenzComisionCategoria::FormCreate() {
  TEForm::FormCreate();
  for (ui::TQuenzNumberEdit* e : Ventas) StartEntry(e);
  for (ui::TQuenzNumberEdit* e : Cobros) StartEntry(e);
  // The hidden collection entries take their separators with them.
  for (std::size_t i = 2; i < Cobros.size(); ++i)
    if (auto* shape = findChild<QWidget*>(QStringLiteral("Shape") + Cobros[i]->objectName())) shape->setVisible(false);
  PageControl1->setCurrentIndex(0);
}

void TQuenzComisionCategoria::LoadComisiones(TTarvelTable* Table, const std::string& Prefix) {
  const std::string f = "F" + Prefix + "_";
  const auto mask = static_cast<std::uint32_t>(Table->FieldByName(f + "INDEXPORCENT")->AsInteger());
  static const char* const sales[] = {"COMISIONVTA1", "COMISIONVTA2", "COMISIONVTA3", "COMISIONVTA4",
                                      "COMISIONVTA5", "COMISIONVTA6", "COMISIONVTAMIN"};
  static const char* const collections[] = {"COMISIONCOB1", "COMISIONCOB2", "COMISIONCOB3", "COMISIONCOB4",
                                            "COMISIONCOB5", "COMISIONCOB6", "COMISIONCOBMIN"};
  for (std::size_t i = 0; i < 7; ++i) MarkPercent(Ventas[i], MaskBit(mask, kSalesCommissionBit + static_cast<int>(i)));
  for (std::size_t i = 0; i < 7; ++i) LoadEntry(Ventas[i], Table, f + sales[i]);
  for (std::size_t i = 0; i < 7; ++i) MarkPercent(Cobros[i], MaskBit(mask, kCollectionBit + static_cast<int>(i)));
  for (std::size_t i = 0; i < 7; ++i) LoadEntry(Cobros[i], Table, f + collections[i]);
  // The overdue-documents table: the percentage box and the first table.
  const shell::RegComisionesVolumen overdue = shell::ReadComisionesVolumen(Table, f + "TOLERANCIA");
  if (auto* table = qobject_cast<TQuenzComisionesVolumenForm*>(shell::ComisionesVencidasForm().data())) {
    shell::RegComisionesVolumen shown;
    shown.Porcentaje = overdue.Porcentaje;
    shown.Rangos1 = overdue.Rangos1;
    table->ShowTable(shown);
  }
}

void TQuenzComisionCategoria::ShowSalesPage(bool Sales) {
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), Sales);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), !Sales);
  PageControl1->setCurrentWidget(Sales ? TabSheet1 : TabSheet2);
}

void TQuenzComisionCategoria::FormShow() {
  TEForm::FormShow();
  PlaceSalesRows();
  GroupBox1->setEnabled(!FReadOnly);
  GroupBox2->setEnabled(!FReadOnly);
}

void TQuenzComisionCategoria::PlaceSalesRows() {
  const TCommissionLayout l = PlaceCommissionRows(ConfiguredPriceLabels(), shell::SessionUser().Activar3D,
                                                  shell::SessionSettings().NombreMoneda, !FReadOnly);
  FRowsPlaced = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    PlaceRow(l.Rows[i], LabelsV[i], Ventas[i], ShapesV[i]);
    if (l.Rows[i].Visible) ++FRowsPlaced;
  }
  if (l.FocusRow >= 0) {
    Ventas[static_cast<std::size_t>(l.FocusRow)]->setFocus();
    FFirstFocus = true;
  }
  setFixedHeight(TCommissionLayout::FormHeight);
  GroupBox1->resize(GroupBox1->width(), TCommissionLayout::GroupHeight);
  GroupBox2->resize(GroupBox2->width(), TCommissionLayout::GroupHeight);
  const int buttons = GroupBox1->y() + TCommissionLayout::GroupHeight + 10;
  for (QPushButton* b : {B_Aceptar001, B_Aceptar002, B_Vencidos018}) b->move(b->x(), buttons);
  // The status bar keeps the bottom edge, whatever height its font gives it.
  StatusBar1->move(0, TCommissionLayout::FormHeight - StatusBar1->height());
}

void TQuenzComisionCategoria::B_Vencidos018Click() {
  auto* table = qobject_cast<TQuenzComisionesVolumenForm*>(shell::ComisionesVencidasForm().data());
  if (table == nullptr) return;
  table->SetReadOnly(true);
  table->ShowModal();
}

// ---- profit and discount ----

TQuenzUtilidadDescuento::TQuenzUtilidadDescuento(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzUtilidadDescuento r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(11500);
  GroupBox1 = r.GroupBox1;
  GroupBox2 = r.GroupBox2;
  Utilidad = {r.Utilidad1, r.Utilidad2, r.Utilidad3, r.Utilidad4, r.Utilidad5, r.Utilidad6};
  Descuento = {r.Descuento1, r.Descuento2, r.Descuento3, r.Descuento4, r.Descuento5, r.Descuento6};
  CheckBox = {r.CheckBox1, r.CheckBox2, r.CheckBox3, r.CheckBox4, r.CheckBox5, r.CheckBox6};
  LabelsU = {r.LabelU1, r.LabelU2, r.LabelU3, r.LabelU4, r.LabelU5, r.LabelU6};
  LabelsD = {r.LabelD1, r.LabelD2, r.LabelD3, r.LabelD4, r.LabelD5, r.LabelD6};
  ShapesU = {r.ShapeU1, r.ShapeU2, r.ShapeU3, r.ShapeU4, r.ShapeU5, r.ShapeU6};
  ShapesD = {r.ShapeD1, r.ShapeD2, r.ShapeD3, r.ShapeD4, r.ShapeD5, r.ShapeD6};
  B_Aceptar001 = r.B_Aceptar001;
  StatusBar1 = r.StatusBar1;
  StatusBar1->AddPanel(500);
  FStatusBar = StatusBar1;
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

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

void TQuenzUtilidadDescuento::SetReadOnly(bool ReadOnly) {
  GroupBox1->setEnabled(!ReadOnly);
  GroupBox2->setEnabled(!ReadOnly);
}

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
  for (std::size_t i = 0; i < 6; ++i) CheckBox[i]->setChecked(MaskBit(mask, kDiscountActiveBit + static_cast<int>(i)));
}

void TQuenzUtilidadDescuento::FormShow() {
  TEForm::FormShow();
  PlaceRows();
  FShownOnce = true;
}

void TQuenzUtilidadDescuento::PlaceRows() {
  const TProfitLayout l = PlaceProfitRows(ConfiguredPriceLabels(), shell::SessionUser().Activar3D,
                                          shell::SessionSettings().NombreMoneda, Utilidad[0]->height(),
                                          GroupBox1->isEnabled());
  FRowsPlaced = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    PlaceRow(l.Profit[i], LabelsU[i], Utilidad[i], ShapesU[i]);
    PlaceRow(l.Discount[i], LabelsD[i], Descuento[i], ShapesD[i], CheckBox[i]);
    if (l.Profit[i].Visible) ++FRowsPlaced;
  }
  if (l.FocusLevel >= 0) {
    Utilidad[static_cast<std::size_t>(l.FocusLevel)]->setFocus();
    FFirstFocus = true;
  }
  FRemovedHeight = l.Removed;
  setFixedHeight(l.FormHeight);
  GroupBox1->resize(GroupBox1->width(), l.GroupHeight);
  GroupBox2->resize(GroupBox2->width(), l.GroupHeight);
  B_Aceptar001->move(B_Aceptar001->x(), GroupBox1->y() + l.GroupHeight + 10);
  StatusBar1->move(0, l.FormHeight - StatusBar1->height());
}

}  // namespace tarvel::inventory

#include "moc_QuenzComisionCategoria.cpp"
