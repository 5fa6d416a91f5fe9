/*
 * Lets the user narrow an inventory report, and turns the entries into a TInventoryReportChoices.
 * The base class lays the window out on its first show: it places the rows given by BaseRows, then
 * calls LayOutExtra for the rest, and finally shrinks the window. Both steps share FRowTop, the
 * place of the next row, and FHiddenHeight, the height to take away. The switches, ItemList and
 * CategoryList that decide what appears must therefore be set before the first show. The pick
 * buttons fill the entries through other windows, and FillChoices reads the final state.
 */
#include "app/reports/ui/QuenzReportesFilterInventarioForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/NewControl.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/InventoryReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroOperacionesForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "ui_TQuenzReportesFilterInventarioForm.h"

namespace tarvel::reports {

namespace {

// The stock name comes from the session settings; its trailing colon is dropped because it is used
// inside longer captions.
std::string StockName() { return shell::StripTrailingColon(shell::SessionSettings().NameExistencia); }

}  // namespace

// ---- base ----

TQuenzFilterInventario::TQuenzFilterInventario(QWidget* owner) : TEForm(owner) {}

// An empty result means the layout has no title for the field, and FormShow then hides the row;
// for that reason the " : " is added only to a real title.
std::string TQuenzFilterInventario::LayoutCaption(const std::string& FieldName) {
  if (!ItemList) return {};
  const std::string caption = ItemList->FieldTitle(FieldName);
  return caption.empty() ? caption : caption + " : ";
}

// Turns a choice's text into its position in the field's choice list. With the items A, B, C, the
// text B gives "1" and an unlisted text gives "-1". The text comes back unchanged when the layout
// is not loaded or the field has no choice list.
std::string TQuenzFilterInventario::FilterItemIndexText(const std::string& FieldName, const std::string& Text) const {
  if (!ItemList || !ItemList->Layout().Loaded()) return Text;
  for (const records::TLayoutControl& c : ItemList->Layout().Controls()) {
    // The first choice list found for the field decides; controls of other kinds with the same
    // field name are passed over.
    if (c.Values.FieldName != FieldName || c.Kind != records::ckChoiceList) continue;
    const std::vector<std::string>& items = c.Elements;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == Text) return std::to_string(i);
    return "-1";
  }
  return Text;
}

// Shows a row at FRowTop and moves that on by 29, or hides it and adds 25 to FHiddenHeight. Rows
// must be placed from top to bottom, since each one starts where the last shown one left off.
void TQuenzFilterInventario::PlaceRow(const TFilterRow& Row, bool Shown) {
  for (QWidget* w : {static_cast<QWidget*>(Row.Label), Row.Box, static_cast<QWidget*>(Row.Shape),
                     static_cast<QWidget*>(Row.Button)})
    if (w) w->setVisible(Shown);
  if (!Shown) {
    FHiddenHeight += 25;
    return;
  }
  // Box is required for a shown row, while the label, frame and button may be null. The small
  // offsets below line these up with the box.
  Row.Box->move(Row.Box->x(), FRowTop);
  if (Row.Label) Row.Label->move(Row.Label->x(), FRowTop + 2);
  if (Row.Shape) Row.Shape->move(Row.Shape->x(), FRowTop + 5);
  if (Row.Button) Row.Button->move(Row.Button->x(), FRowTop);
  FRowTop += 29;
}

void TQuenzFilterInventario::FormShow() {
  // The layout runs once: FRowTop and FHiddenHeight accumulate, so a second pass would push the
  // rows down and shrink the window again. Settings changed after the first show don't move or
  // hide rows.
  if (!FLaidOut) {
    FLaidOut = true;
    // Kept in scope until the layout ends, as both BaseRows and LayOutExtra ask about tables.
    const TSetupReads reads;  // each table asked about read once
    for (const auto& [row, caption] : BaseRows()) {
      if (!caption.empty() && row.Label) row.Label->setText(ToQ(caption));
      PlaceRow(row, !caption.empty());
    }
    // Continues below the base rows and adds to the hidden height, so it has to run between the
    // loop and the resize.
    LayOutExtra();
    if (FHiddenHeight > 0) resize(width(), height() - FHiddenHeight);
  }
  TEForm::FormShow();
}

// ---- the report's filter ----

TQuenzReportesFilterInventarioForm::TQuenzReportesFilterInventarioForm(QWidget* owner)
    : TQuenzFilterInventario(owner), ui(std::make_unique<Ui::TQuenzReportesFilterInventarioForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The frames go behind the entries and buttons they surround.
  for (QFrame* s : findChildren<QFrame*>(QRegularExpression("^Shape"))) s->lower();
  // Creation: the captions of the stock options and the first tax item.
  ui->CheckExistencias->setText(ToQ("Incluir items sin " + StockName()));
  ui->DetallarExistencia->setText(ToQ("Detallar " + StockName()));
  const std::string exempt = shell::SessionSettings().EtiquetaExento;
  ui->RadioExentos->setText(ToQ("Incluir " + shell::StripTrailingColon(exempt) + "s"));
  // One handler serves all the pick buttons and tells them apart by their tag; b is captured by
  // value because the loop variable is gone when a click arrives.
  for (QPushButton* b : {ui->Detalle_Categorias, ui->Detalle_Proveedor, ui->Detalle_Vendedor, ui->Detalle_Depositos,
                         ui->Detalle_Clientes})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleClick(ui::TagOf(b)); }); });
  // clicked comes only from the user, so setting the box from code neither fills nor clears the
  // date.
  connect(ui->CheckVencimientos, &QCheckBox::clicked, this, [this] { CheckVencimientosClick(); });
  connect(ui->B_Avanzado025, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Avanzado025Click(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  ui->Edit_Depositos->installEventFilter(this);
  for (QRadioButton* radio : DetailOptions()) radio->installEventFilter(this);
}

// The one list of detail radio buttons, used both to install the event filter and to recognise
// their double clicks; a new option belongs here to get both.
std::array<QRadioButton*, 6> TQuenzReportesFilterInventarioForm::DetailOptions() const {
  return {ui->CheckSeriales, ui->CheckDetallarDepositos, ui->DetallarMatrices, ui->CheckCompuestos, ui->DetallarLotes,
          ui->DetallarProveedores};
}

// Defined here, where the generated Ui class is complete and the unique_ptr can delete it.
TQuenzReportesFilterInventarioForm::~TQuenzReportesFilterInventarioForm() = default;

// Lists the rows from top to bottom, each with its caption. An empty caption hides the row, so
// each condition works by blanking it: a row that needs a table disappears when the table has no
// records, and a layout row when the layout has no title for its field.
std::vector<std::pair<TFilterRow, std::string>> TQuenzReportesFilterInventarioForm::BaseRows() {
  auto when = [](bool Condition, const std::string& Caption) { return Condition ? Caption : std::string(); };
  // The seller's caption comes from the menu or from the item layout, as FMenuVendedores says; the
  // row still needs records in Svendedores.
  const std::string seller = FMenuVendedores ? MenuTitleOf("Menu_Vendedores", "&Vendedores") + " : "
                                             : LayoutCaption("FI_VENDEDORFIJO");
  return {
      {{ui->L_Categorias, ui->Edit_Categorias, ui->Detalle_Categorias, ui->ShapeCategorias},
       when(TableHasRecords("Scategoria"), LayoutCaption("FI_CATEGORIA"))},
      {{ui->L_Proveedor, ui->Edit_Proveedor, ui->Detalle_Proveedor, ui->ShapeProveedor},
       when(TableHasRecords("Sproveedor"), MenuTitleOf("Menu_Proveedores", "&Proveedores") + " :")},
      {{ui->L_SubCategoria, ui->Edit_SubCategoria, nullptr, ui->ShapeSubCategoria}, LayoutCaption("FI_SUBCATEGORIA")},
      {{ui->L_Modelo, ui->Edit_Modelo, nullptr, ui->ShapeModelo}, LayoutCaption("FI_MODELO")},
      {{ui->L_Marca, ui->Edit_Marca, nullptr, ui->ShapeMarca}, LayoutCaption("FI_MARCA")},
      {{ui->L_Moneda, ui->Combo_Moneda, nullptr, ui->ShapeMoneda},
       when(shell::SessionSettings().FlagMonedas && FConMonedas, LayoutCaption("FI_MONEDA"))},
      {{ui->L_Unidad, ui->Edit_Unidad, nullptr, ui->ShapeUnidad}, LayoutCaption("FI_UNIDAD")},
      {{ui->L_Vendedor, ui->Edit_Vendedor, ui->Detalle_Vendedor, ui->ShapeVendedor},
       when(TableHasRecords("Svendedores"), seller)},
      {{ui->L_PuestoInv, ui->Edit_PuestoInv, nullptr, ui->ShapePuestoInv}, when(FPuestoInventario, "Puesto : ")},
  };
}

// Places what follows the base rows: warehouse, position, clients, taxes, the options group and
// the buttons. The order matters, because each part starts at the FRowTop left by the one before
// and the buttons need the final FHiddenHeight.
void TQuenzReportesFilterInventarioForm::LayOutExtra() {
  // The currency check box follows its combo, already placed by the base rows. isHidden reports
  // the widget's own state, while isVisible would also depend on the window being on screen.
  ui->EnabledMoneda->setVisible(!ui->Combo_Moneda->isHidden());
  ui->EnabledMoneda->move(ui->EnabledMoneda->x(), ui->Combo_Moneda->y() + 2);
  // Read once and used for the warehouse row, the position row and the detail option.
  const bool warehouses = TableHasRecords("Sdepositos");
  const std::string warehouseCaption = MenuTitleOf("Menu_Depositos", "&Depositos");
  ui->L_Depositos->setText(ToQ(warehouseCaption));
  PlaceRow({ui->L_Depositos, ui->Edit_Depositos, ui->Detalle_Depositos, ui->ShapeDepositos},
           warehouses && !FSinDepositos);
  PlaceRow({ui->L_Puesto, ui->Edit_Puesto, nullptr, ui->ShapePuesto}, warehouses && FPuesto);
  ui->L_Clientes->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes") + ":"));
  PlaceRow({ui->L_Clientes, ui->Edit_Clientes, ui->Detalle_Clientes, ui->ShapeClientes}, FConClientes);
  // Taxes.
  if (shell::CommonSettings().Tax1Active || shell::DataSettings().ActivarImpuesto2) {
    ui->RadioImpuestos->move(ui->RadioImpuestos->x(), FRowTop);
    FRowTop += ui->RadioImpuestos->height() + 10;
  } else {
    ui->RadioImpuestos->hide();
    FHiddenHeight += ui->RadioImpuestos->height();
  }
  ui->GroupExtras->move(ui->GroupExtras->x(), FRowTop);
  // The options.
  const bool suppliers = TableHasRecords("Sproveedor");
  ui->CheckExistencias->setVisible(FExistencias && TableHasRecords("SinvDep", true));
  // Needs the caller's switch as well as a loaded item list whose layout has the tool item. When
  // available it starts checked; when not, it is unchecked so that FillChoices doesn't report it.
  const bool stockDetail = FDetallarExistencia && ItemList && ItemList->Layout().HasToolItem(10);
  ui->DetallarExistencia->setVisible(stockDetail);
  ui->DetallarExistencia->setChecked(stockDetail);
  ui->CheckSeriales->setVisible(FSeriales && TableHasRecords("Sseriales"));
  // Depends on CheckSeriales, whose visibility must be settled first.
  ui->CheckFallaSeriales->setVisible(!ui->CheckSeriales->isHidden() && FDetalle);
  ui->CheckDetallarDepositos->setText(ToQ("Detallar " + warehouseCaption));
  ui->CheckDetallarDepositos->setVisible(warehouses && FDetalle);
  ui->DetallarMatrices->setText(ToQ(shell::SessionSettings().NameMatrices));
  ui->DetallarMatrices->setVisible(FMatrices && CategoryList && CategoryList->Layout().HasToolItem(12));
  ui->CheckCompuestos->setVisible(FCompuestos && TableHasRecords("Scompuesto"));
  ui->DetallarLotes->setVisible(FLotes && TableHasRecords("Sinvlote"));
  ui->DetallarLotes->setChecked(FLotesMarcados);
  // The preset applies to this layout only and is used up here.
  FLotesMarcados = false;
  ui->DetallarProveedores->setText(ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  ui->DetallarProveedores->setVisible(suppliers && FDetalle);
  // The expiry controls appear only together with the lot option.
  const bool expiry = !ui->DetallarLotes->isHidden();
  for (QWidget* w : {static_cast<QWidget*>(ui->CheckVencimientos), static_cast<QWidget*>(ui->EditVencimientos),
                     static_cast<QWidget*>(ui->LabelVencimientos), static_cast<QWidget*>(ui->ShapeVencimientos)})
    w->setVisible(expiry);
  ui->CheckOfertas->hide();
  ui->CheckPresentaciones->hide();
  // Columns of five, 24 pixels apart; the expiry date starts the second.
  int left = 16, top = 16, inColumn = 0;
  bool second = false;
  // The order of this list is the order on screen, and hidden options leave no gap.
  for (QWidget* w : {static_cast<QWidget*>(ui->CheckExistencias), static_cast<QWidget*>(ui->DetallarExistencia),
                     static_cast<QWidget*>(ui->CheckSeriales), static_cast<QWidget*>(ui->CheckFallaSeriales),
                     static_cast<QWidget*>(ui->CheckDetallarDepositos), static_cast<QWidget*>(ui->DetallarMatrices),
                     static_cast<QWidget*>(ui->CheckCompuestos), static_cast<QWidget*>(ui->DetallarLotes),
                     static_cast<QWidget*>(ui->DetallarProveedores), static_cast<QWidget*>(ui->CheckVencimientos),
                     static_cast<QWidget*>(ui->EditVencimientos)}) {
    if (w->isHidden()) continue;
    // Five options fill 16, 40, 64, 88 and 112 on the left, and a sixth goes to 248, 16. With
    // fewer, the date entry still opens the second column. There is no third: later options keep
    // stacking in the second.
    if (!second && (inColumn == 5 || w == ui->EditVencimientos)) {
      second = true;
      left = 248;
      top = 16;
    }
    w->move(left, top);
    top += 24;
    ++inColumn;
  }
  // The label and frame are not in the list above, so they are placed from the date entry's final
  // position.
  ui->LabelVencimientos->move(ui->EditVencimientos->x() + ui->EditVencimientos->width() + 4,
                              ui->EditVencimientos->y() + 4);
  ui->ShapeVencimientos->move(ui->EditVencimientos->x() + 5, ui->EditVencimientos->y() + 5);
  ui->ShapeVencimientos->lower();
  // The buttons stay at the bottom of the window, which loses the hidden
  // rows' height afterwards.
  const int bottom = height() - FHiddenHeight - ui->B_Aceptar001->height() - 8;
  ui->B_Avanzado025->move(ui->B_Avanzado025->x(), bottom);
  ui->B_Aceptar001->move(ui->B_Aceptar001->x(), bottom);
}

// Fills the combo and FMonedaCodigos side by side: the same index gives a currency's description
// and its code, so the two must change together. Default is a code; when it matches no row, the
// first currency stays selected.
void TQuenzReportesFilterInventarioForm::BindMonedas(const std::string& Default) {
  ui->Combo_Moneda->clear();
  FMonedaCodigos.clear();
  for (const TCurrencyRow& c : ReadCurrencies()) {
    ui->Combo_Moneda->addItem(ToQ(c.Descripcion));
    FMonedaCodigos.push_back(c.Codigo);
  }
  // Without currencies the combo has no current index (-1), and FillChoices then reports no active
  // currency.
  if (ui->Combo_Moneda->count() == 0) {
    ui->Combo_Moneda->setPlaceholderText("Archivo sin información");
    ui->Combo_Moneda->setEnabled(false);
    return;
  }
  ui->Combo_Moneda->setCurrentIndex(0);
  if (!Default.empty())
    for (std::size_t i = 0; i < FMonedaCodigos.size(); ++i)
      if (FMonedaCodigos[i] == Default) ui->Combo_Moneda->setCurrentIndex(static_cast<int>(i));
}

int TQuenzReportesFilterInventarioForm::ImpuestosIndex() const {
  // 0 is the exempt option, 1 the taxable one, and 2 stands for anything else, including no
  // selection.
  return ui->RadioExentos->isChecked() ? 0 : ui->RadioGravables->isChecked() ? 1 : 2;
}

// Fixes the category for the user: both the entry and its pick button are disabled, as either one
// could change it.
void TQuenzReportesFilterInventarioForm::LockCategorias(const std::string& Code) {
  ui->Edit_Categorias->setText(ToQ(Code));
  ui->Edit_Categorias->setEnabled(false);
  ui->Detalle_Categorias->setEnabled(false);
}

// The entry shows the description while FCodigoDeposito keeps the code that FillChoices hands on,
// so both are set here.
void TQuenzReportesFilterInventarioForm::LockDeposito(const std::string& Description, const std::string& Code) {
  ui->Edit_Depositos->setText(ToQ(Description));
  FCodigoDeposito = Code;
  ui->Edit_Depositos->setEnabled(false);
  ui->Detalle_Depositos->setEnabled(false);
}

void TQuenzReportesFilterInventarioForm::EnableAvanzado() { ui->B_Avanzado025->setEnabled(true); }

// Copies the window's state into c. Moneda and MonedaCodigo are written only when a currency is
// active; otherwise they keep what the caller had in them.
void TQuenzReportesFilterInventarioForm::FillChoices(TInventoryReportChoices& c) const {
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  // A hidden row gives an empty caption, which lets the receiver tell that the row was not
  // offered.
  auto shownCaption = [](const QLabel* label, const QWidget* entry) {
    return entry->isHidden() ? std::string() : label->text().toStdString();
  };
  c.CaptionProveedor = shownCaption(ui->L_Proveedor, ui->Edit_Proveedor);
  c.CaptionMarca = shownCaption(ui->L_Marca, ui->Edit_Marca);
  c.CaptionUnidad = shownCaption(ui->L_Unidad, ui->Edit_Unidad);
  c.CaptionMoneda = shownCaption(ui->L_Moneda, ui->Combo_Moneda);
  c.CaptionVendedor = shownCaption(ui->L_Vendedor, ui->Edit_Vendedor);
  c.CaptionCategorias = shownCaption(ui->L_Categorias, ui->Edit_Categorias);
  c.CaptionSubCategoria = ui->L_SubCategoria->text().toStdString();
  c.CaptionModelo = ui->L_Modelo->text().toStdString();
  c.Existencias = ui->CheckExistencias->isChecked();
  c.Lotes = ui->DetallarLotes->isChecked();
  c.Matrices = ui->DetallarMatrices->isChecked();
  c.DetallarExistencia = ui->DetallarExistencia->isChecked();
  c.Seriales = ui->CheckSeriales->isChecked();
  c.Vencimientos = ui->CheckVencimientos->isChecked();
  c.Compuestos = ui->CheckCompuestos->isChecked();
  c.Categorias = text(ui->Edit_Categorias);
  c.Proveedor = text(ui->Edit_Proveedor);
  c.Marca = text(ui->Edit_Marca);
  // Brand and unit are passed both as text and as list position, the latter "-1" when the text is
  // not in the field's choice list.
  c.MarcaIndice = FilterItemIndexText("FI_MARCA", c.Marca);
  c.Unidad = text(ui->Edit_Unidad);
  c.UnidadIndice = FilterItemIndexText("FI_UNIDAD", c.Unidad);
  c.Vendedor = text(ui->Edit_Vendedor);
  c.DepositoCodigo = FCodigoDeposito;
  c.Deposito = text(ui->Edit_Depositos);
  c.Vencimiento = text(ui->EditVencimientos);
  c.SubCategoria = text(ui->Edit_SubCategoria);
  c.Modelo = text(ui->Edit_Modelo);
  c.Puesto = text(ui->Edit_Puesto);
  const int currency = ui->Combo_Moneda->currentIndex();
  // The range check protects the FMonedaCodigos lookup below and also rejects the -1 of an empty
  // combo.
  c.MonedaActiva =
      ui->EnabledMoneda->isChecked() && currency >= 0 && currency < static_cast<int>(FMonedaCodigos.size());
  if (c.MonedaActiva) {
    c.Moneda = ui->Combo_Moneda->currentText().toStdString();
    // atoi gives 0 for a code that doesn't begin with a number.
    c.MonedaCodigo = std::atoi(FMonedaCodigos[currency].c_str());
  }
  c.ImpuestosIndice = ImpuestosIndex();
}

// Opens the inquiry window of the given class for picking and returns the chosen key, or an empty
// string when the window can't be made. The options are set before OpenInquiry so that they hold
// while the user picks.
std::string TQuenzReportesFilterInventarioForm::PickMultiple(const char* ClassName) {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
  if (!made) return {};
  // Multiple picking is set only on windows that implement IInfoPicker; others open without it.
  if (auto* picker = dynamic_cast<shell::IInfoPicker*>(made.Form.get())) picker->SetMultiplePick(true);
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  return made.Window->ChosenKey();
}

// Tag is the pick button's tag and selects the entry to fill. Supplier, seller and client take
// whatever the picker returns, so an empty result empties the entry.
void TQuenzReportesFilterInventarioForm::DetalleClick(int Tag) {
  switch (Tag) {
    case 0: {
      if (!CategoryList) return;
      // Unlike the other picks, an empty key leaves the current category in place.
      if (const std::string key = CategoryList->Pick(); !key.empty()) ui->Edit_Categorias->setText(ToQ(key));
      break;
    }
    case 1: ui->Edit_Proveedor->setText(ToQ(PickMultiple(shell::kSuppliersWindowClass))); break;
    case 2: ui->Edit_Vendedor->setText(ToQ(PickMultiple(shell::kSellersWindowClass))); break;
    case 6: ui->Edit_Clientes->setText(ToQ(PickMultiple(shell::kClientsWindowClass))); break;
    case 5: {
      const std::string key = PickMultiple(shell::kWarehousesWindowClass);
      // Code and description are cleared before the lookup, so an empty pick or a key not found in
      // Sdepositos leaves both blank rather than a mismatched pair.
      FCodigoDeposito.clear();
      ui->Edit_Depositos->clear();
      if (key.empty()) break;
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "Sdepositos");
      if (t.FindKey({data::TVariant::FromString(key)})) {
        FCodigoDeposito = key;
        ui->Edit_Depositos->setText(ToQ(t.FieldByName("FDP_DESCRIPCION")->AsString()));
      }
      t.Close();
      break;
    }
    default: break;
  }
}

// Unchecking drops the date. Checking proposes one only when the entry is empty, so a date already
// typed is kept.
void TQuenzReportesFilterInventarioForm::CheckVencimientosClick() {
  if (!ui->CheckVencimientos->isChecked()) {
    ui->EditVencimientos->clear();
    return;
  }
  if (ui->EditVencimientos->text().isEmpty()) {
    // The session's working date comes first, and the common fallback date is used when it is
    // empty.
    const std::string date = shell::SessionSettings().FechaTrabajo.empty() ? shell::CommonSettings().FallbackDateText
                                                                          : shell::SessionSettings().FechaTrabajo;
    ui->EditVencimientos->setText(ToQ(date));
  }
}

void TQuenzReportesFilterInventarioForm::B_Avanzado025Click() {
  if (!Operaciones) return;
  // Both flags must be set before ShowModal, as they tell the operations window whether a
  // warehouse and a currency have been chosen here.
  Operaciones->FConDestino = !ui->Edit_Depositos->text().isEmpty();
  Operaciones->FConMoneda = shell::SessionSettings().FlagMonedas && ui->EnabledMoneda->isChecked();
  Operaciones->ShowModal();
}

bool TQuenzReportesFilterInventarioForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Backspace empties the whole description instead of one character; returning true keeps the key
  // from reaching the entry.
  if (Watched == ui->Edit_Depositos && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace) {
    ui->Edit_Depositos->clear();
    return true;
  }
  // The window sees the events of the whole application (TForm): a double
  // click clears its own detail options only.
  if (Event->type() == QEvent::MouseButtonDblClick)
    for (QRadioButton* radio : DetailOptions())
      if (radio && Watched == radio) {
        radio->setChecked(false);
        return true;
      }
  // Events not handled above go on to the base class, which has its own filtering.
  return TQuenzFilterInventario::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzReportesFilterInventarioForm.cpp"
