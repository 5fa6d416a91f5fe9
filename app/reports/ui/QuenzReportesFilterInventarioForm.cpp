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
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/QuenzFiltroOperacionesForm.h"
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

std::string StockName() { return shell::StripTrailingColon(shell::SessionSettings().NameExistencia); }

}  // namespace

// ---- base ----

TQuenzFilterInventario::TQuenzFilterInventario(QWidget* owner) : TEForm(owner) {}

std::string TQuenzFilterInventario::LayoutCaption(const std::string& FieldName) {
  if (!ItemList) return {};
  const std::string caption = ItemList->FieldTitle(FieldName);
  return caption.empty() ? caption : caption + " : ";
}

std::string TQuenzFilterInventario::FilterItemIndexText(const std::string& FieldName, const std::string& Text) {
  if (!ItemList || !ItemList->Layout().Loaded()) return Text;
  for (const records::TLayoutControl& c : ItemList->Layout().Controls()) {
    if (c.Values.FieldName != FieldName || c.Kind != records::ckChoiceList) continue;
    const std::vector<std::string>& items = c.Elements;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == Text) return std::to_string(i);
    return "-1";
  }
  return Text;
}

void TQuenzFilterInventario::PlaceRow(const TFilterRow& Row, bool Shown) {
  for (QWidget* w : {static_cast<QWidget*>(Row.Label), Row.Entry, static_cast<QWidget*>(Row.Shape),
                     static_cast<QWidget*>(Row.Button)})
    if (w) w->setVisible(Shown);
  if (!Shown) {
    FHiddenHeight += 25;
    return;
  }
  Row.Entry->move(Row.Entry->x(), FRowTop);
  if (Row.Label) Row.Label->move(Row.Label->x(), FRowTop + 2);
  if (Row.Shape) Row.Shape->move(Row.Shape->x(), FRowTop + 5);
  if (Row.Button) Row.Button->move(Row.Button->x(), FRowTop);
  FRowTop += 29;
}

void TQuenzFilterInventario::FormShow() {
  if (!FLaidOut) {
    FLaidOut = true;
    const TSetupReads reads;  // each table asked about read once
    for (const auto& [row, caption] : BaseRows()) {
      if (!caption.empty() && row.Label) row.Label->setText(ToQ(caption));
      PlaceRow(row, !caption.empty());
    }
    LayOutExtra();
    if (FHiddenHeight > 0) resize(width(), height() - FHiddenHeight);
  }
  TEForm::FormShow();
}

// ---- the report's filter ----

TQuenzReportesFilterInventarioForm::TQuenzReportesFilterInventarioForm(QWidget* owner) : TQuenzFilterInventario(owner) {
  Ui::TQuenzReportesFilterInventarioForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  L_Categorias = r.L_Categorias, L_Proveedor = r.L_Proveedor, L_SubCategoria = r.L_SubCategoria, L_Modelo = r.L_Modelo;
  L_Marca = r.L_Marca, L_Moneda = r.L_Moneda, L_Unidad = r.L_Unidad, L_Vendedor = r.L_Vendedor;
  L_PuestoInv = r.L_PuestoInv, L_Depositos = r.L_Depositos, L_Puesto = r.L_Puesto, L_Clientes = r.L_Clientes;
  Edit_Categorias = r.Edit_Categorias, Edit_Proveedor = r.Edit_Proveedor, Edit_SubCategoria = r.Edit_SubCategoria;
  Edit_Modelo = r.Edit_Modelo, Edit_Marca = r.Edit_Marca, Edit_Unidad = r.Edit_Unidad, Edit_Vendedor = r.Edit_Vendedor;
  Edit_PuestoInv = r.Edit_PuestoInv, Edit_Depositos = r.Edit_Depositos, Edit_Puesto = r.Edit_Puesto;
  Edit_Clientes = r.Edit_Clientes;
  ShapeCategorias = r.ShapeCategorias, ShapeProveedor = r.ShapeProveedor, ShapeSubCategoria = r.ShapeSubCategoria;
  ShapeModelo = r.ShapeModelo, ShapeMarca = r.ShapeMarca, ShapeMoneda = r.ShapeMoneda, ShapeUnidad = r.ShapeUnidad;
  ShapeVendedor = r.ShapeVendedor, ShapePuestoInv = r.ShapePuestoInv, ShapeDepositos = r.ShapeDepositos;
  ShapePuesto = r.ShapePuesto, ShapeClientes = r.ShapeClientes;
  Detalle_Categorias = r.Detalle_Categorias, Detalle_Proveedor = r.Detalle_Proveedor;
  Detalle_Vendedor = r.Detalle_Vendedor, Detalle_Depositos = r.Detalle_Depositos, Detalle_Clientes = r.Detalle_Clientes;
  Combo_Moneda = r.Combo_Moneda, EnabledMoneda = r.EnabledMoneda;
  RadioImpuestos = r.RadioImpuestos, RadioExentos = r.RadioExentos, RadioGravables = r.RadioGravables;
  RadioAmbos = r.RadioAmbos, GroupExtras = r.GroupExtras;
  CheckExistencias = r.CheckExistencias, DetallarExistencia = r.DetallarExistencia;
  CheckFallaSeriales = r.CheckFallaSeriales, CheckVencimientos = r.CheckVencimientos, CheckOfertas = r.CheckOfertas;
  CheckPresentaciones = r.CheckPresentaciones, CheckSeriales = r.CheckSeriales;
  CheckDetallarDepositos = r.CheckDetallarDepositos, DetallarMatrices = r.DetallarMatrices;
  CheckCompuestos = r.CheckCompuestos, DetallarLotes = r.DetallarLotes, DetallarProveedores = r.DetallarProveedores;
  EditVencimientos = r.EditVencimientos, LabelVencimientos = r.LabelVencimientos;
  ShapeVencimientos = r.ShapeVencimientos, B_Avanzado025 = r.B_Avanzado025, B_Aceptar001 = r.B_Aceptar001;
  for (QFrame* s : findChildren<QFrame*>(QRegularExpression("^Shape"))) s->lower();
  // Creation: the captions of the stock options and the first tax item.
  CheckExistencias->setText(ToQ("Incluir items sin " + StockName()));
  DetallarExistencia->setText(ToQ("Detallar " + StockName()));
  const std::string exempt = shell::SessionSettings().EtiquetaExento;
  RadioExentos->setText(ToQ("Incluir " + shell::StripTrailingColon(exempt) + "s"));
  for (QPushButton* b : {Detalle_Categorias, Detalle_Proveedor, Detalle_Vendedor, Detalle_Depositos, Detalle_Clientes})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleClick(ui::TagOf(b)); }); });
  connect(CheckVencimientos, &QCheckBox::clicked, this, [this] { CheckVencimientosClick(); });
  connect(B_Avanzado025, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Avanzado025Click(); }); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  Edit_Depositos->installEventFilter(this);
  for (QRadioButton* radio : {CheckSeriales, CheckDetallarDepositos, DetallarMatrices, CheckCompuestos, DetallarLotes,
                              DetallarProveedores})
    radio->installEventFilter(this);
}

TQuenzReportesFilterInventarioForm::~TQuenzReportesFilterInventarioForm() = default;

std::vector<std::pair<TFilterRow, std::string>> TQuenzReportesFilterInventarioForm::BaseRows() {
  auto when = [](bool Condition, const std::string& Caption) { return Condition ? Caption : std::string(); };
  const std::string seller = FMenuVendedores ? MenuTitleOf("Menu_Vendedores", "&Vendedores") + " : "
                                             : LayoutCaption("FI_VENDEDORFIJO");
  return {
      {{L_Categorias, Edit_Categorias, ShapeCategorias, Detalle_Categorias},
       when(TableHasRecords("Scategoria"), LayoutCaption("FI_CATEGORIA"))},
      {{L_Proveedor, Edit_Proveedor, ShapeProveedor, Detalle_Proveedor},
       when(TableHasRecords("Sproveedor"), MenuTitleOf("Menu_Proveedores", "&Proveedores") + " :")},
      {{L_SubCategoria, Edit_SubCategoria, ShapeSubCategoria, nullptr}, LayoutCaption("FI_SUBCATEGORIA")},
      {{L_Modelo, Edit_Modelo, ShapeModelo, nullptr}, LayoutCaption("FI_MODELO")},
      {{L_Marca, Edit_Marca, ShapeMarca, nullptr}, LayoutCaption("FI_MARCA")},
      {{L_Moneda, Combo_Moneda, ShapeMoneda, nullptr},
       when(shell::SessionSettings().FlagMonedas && FConMonedas, LayoutCaption("FI_MONEDA"))},
      {{L_Unidad, Edit_Unidad, ShapeUnidad, nullptr}, LayoutCaption("FI_UNIDAD")},
      {{L_Vendedor, Edit_Vendedor, ShapeVendedor, Detalle_Vendedor}, when(TableHasRecords("Svendedores"), seller)},
      {{L_PuestoInv, Edit_PuestoInv, ShapePuestoInv, nullptr}, when(FPuestoInventario, "Puesto : ")},
  };
}

void TQuenzReportesFilterInventarioForm::LayOutExtra() {
  EnabledMoneda->setVisible(!Combo_Moneda->isHidden());
  EnabledMoneda->move(EnabledMoneda->x(), Combo_Moneda->y() + 2);
  const bool warehouses = TableHasRecords("Sdepositos");
  const std::string warehouseCaption = MenuTitleOf("Menu_Depositos", "&Depositos");
  L_Depositos->setText(ToQ(warehouseCaption));
  PlaceRow({L_Depositos, Edit_Depositos, ShapeDepositos, Detalle_Depositos}, warehouses && !FSinDepositos);
  PlaceRow({L_Puesto, Edit_Puesto, ShapePuesto, nullptr}, warehouses && FPuesto);
  L_Clientes->setText(ToQ(MenuTitleOf("Menu_Clientes", "C&lientes") + ":"));
  PlaceRow({L_Clientes, Edit_Clientes, ShapeClientes, Detalle_Clientes}, FConClientes);
  // Taxes.
  if (shell::CommonSettings().Tax1Active || shell::DataSettings().ActivarImpuesto2) {
    RadioImpuestos->move(RadioImpuestos->x(), FRowTop);
    FRowTop += RadioImpuestos->height() + 10;
  } else {
    RadioImpuestos->hide();
    FHiddenHeight += RadioImpuestos->height();
  }
  GroupExtras->move(GroupExtras->x(), FRowTop);
  // The options.
  const bool suppliers = TableHasRecords("Sproveedor");
  CheckExistencias->setVisible(FExistencias && TableHasRecords("SinvDep", true));
  const bool stockDetail = FDetallarExistencia && ItemList && ItemList->Layout().HasToolItem(10);
  DetallarExistencia->setVisible(stockDetail);
  DetallarExistencia->setChecked(stockDetail);
  CheckSeriales->setVisible(FSeriales && TableHasRecords("Sseriales"));
  CheckFallaSeriales->setVisible(!CheckSeriales->isHidden() && FDetalle);
  CheckDetallarDepositos->setText(ToQ("Detallar " + warehouseCaption));
  CheckDetallarDepositos->setVisible(warehouses && FDetalle);
  DetallarMatrices->setText(ToQ(shell::SessionSettings().NameMatrices));
  DetallarMatrices->setVisible(FMatrices && CategoryList && CategoryList->Layout().HasToolItem(12));
  CheckCompuestos->setVisible(FCompuestos && TableHasRecords("Scompuesto"));
  DetallarLotes->setVisible(FLotes && TableHasRecords("Sinvlote"));
  DetallarLotes->setChecked(FLotesMarcados);
  FLotesMarcados = false;
  DetallarProveedores->setText(ToQ(MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  DetallarProveedores->setVisible(suppliers && FDetalle);
  const bool expiry = !DetallarLotes->isHidden();
  for (QWidget* w : {static_cast<QWidget*>(CheckVencimientos), static_cast<QWidget*>(EditVencimientos),
                     static_cast<QWidget*>(LabelVencimientos), static_cast<QWidget*>(ShapeVencimientos)})
    w->setVisible(expiry);
  CheckOfertas->hide();
  CheckPresentaciones->hide();
  // Columns of five, 24 pixels apart; the expiry date starts the second.
  int left = 16, top = 16, inColumn = 0;
  bool second = false;
  for (QWidget* w : {static_cast<QWidget*>(CheckExistencias), static_cast<QWidget*>(DetallarExistencia),
                     static_cast<QWidget*>(CheckSeriales), static_cast<QWidget*>(CheckFallaSeriales),
                     static_cast<QWidget*>(CheckDetallarDepositos), static_cast<QWidget*>(DetallarMatrices),
                     static_cast<QWidget*>(CheckCompuestos), static_cast<QWidget*>(DetallarLotes),
                     static_cast<QWidget*>(DetallarProveedores), static_cast<QWidget*>(CheckVencimientos),
                     static_cast<QWidget*>(EditVencimientos)}) {
    if (w->isHidden()) continue;
    if (!second && (inColumn == 5 || w == EditVencimientos)) {
      second = true;
      left = 248;
      top = 16;
    }
    w->move(left, top);
    top += 24;
    ++inColumn;
  }
  LabelVencimientos->move(EditVencimientos->x() + EditVencimientos->width() + 4, EditVencimientos->y() + 4);
  ShapeVencimientos->move(EditVencimientos->x() + 5, EditVencimientos->y() + 5);
  ShapeVencimientos->lower();
  // The buttons stay at the bottom of the window, which loses the hidden
  // rows' height afterwards.
  const int bottom = height() - FHiddenHeight - B_Aceptar001->height() - 8;
  B_Avanzado025->move(B_Avanzado025->x(), bottom);
  B_Aceptar001->move(B_Aceptar001->x(), bottom);
}

void TQuenzReportesFilterInventarioForm::BindMonedas(const std::string& Default) {
  Combo_Moneda->clear();
  FMonedaCodigos.clear();
  for (const TCurrencyRow& c : ReadCurrencies()) {
    Combo_Moneda->addItem(ToQ(c.Descripcion));
    FMonedaCodigos.push_back(c.Codigo);
  }
  if (Combo_Moneda->count() == 0) {
    Combo_Moneda->setPlaceholderText("Archivo sin información");
    Combo_Moneda->setEnabled(false);
    return;
  }
  Combo_Moneda->setCurrentIndex(0);
  if (!Default.empty())
    for (std::size_t i = 0; i < FMonedaCodigos.size(); ++i)
      if (FMonedaCodigos[i] == Default) Combo_Moneda->setCurrentIndex(static_cast<int>(i));
}

int TQuenzReportesFilterInventarioForm::ImpuestosIndex() const {
  return RadioExentos->isChecked() ? 0 : RadioGravables->isChecked() ? 1 : 2;
}

std::string TQuenzReportesFilterInventarioForm::PickMultiple(const char* ClassName) {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
  if (!made) return {};
  if (auto* picker = dynamic_cast<shell::IInfoPicker*>(made.Form.get())) picker->SetMultiplePick(true);
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  return made.Window->ChosenKey();
}

void TQuenzReportesFilterInventarioForm::DetalleClick(int Tag) {
  switch (Tag) {
    case 0: {
      if (!CategoryList) return;
      if (const std::string key = CategoryList->Pick(); !key.empty()) Edit_Categorias->setText(ToQ(key));
      break;
    }
    case 1: Edit_Proveedor->setText(ToQ(PickMultiple(shell::kSuppliersWindowClass))); break;
    case 2: Edit_Vendedor->setText(ToQ(PickMultiple(shell::kSellersWindowClass))); break;
    case 6: Edit_Clientes->setText(ToQ(PickMultiple(shell::kClientsWindowClass))); break;
    case 5: {
      const std::string key = PickMultiple(shell::kWarehousesWindowClass);
      FCodigoDeposito.clear();
      Edit_Depositos->clear();
      if (key.empty()) break;
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, "Sdepositos");
      if (t.FindKey({data::TVariant::FromString(key)})) {
        FCodigoDeposito = key;
        Edit_Depositos->setText(ToQ(t.FieldByName("FDP_DESCRIPCION")->AsString()));
      }
      t.Close();
      break;
    }
    default: break;
  }
}

void TQuenzReportesFilterInventarioForm::CheckVencimientosClick() {
  if (!CheckVencimientos->isChecked()) {
    EditVencimientos->clear();
    return;
  }
  if (EditVencimientos->text().isEmpty()) {
    const std::string date = shell::SessionSettings().FechaTrabajo.empty() ? shell::CommonSettings().FallbackDateText
                                                                          : shell::SessionSettings().FechaTrabajo;
    EditVencimientos->setText(ToQ(date));
  }
}

void TQuenzReportesFilterInventarioForm::B_Avanzado025Click() {
  if (!Operaciones) return;
  Operaciones->FConDestino = !Edit_Depositos->text().isEmpty();
  Operaciones->FConMoneda = shell::SessionSettings().FlagMonedas && EnabledMoneda->isChecked();
  Operaciones->ShowModal();
}

bool TQuenzReportesFilterInventarioForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Edit_Depositos && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace) {
    Edit_Depositos->clear();
    return true;
  }
  if (Event->type() == QEvent::MouseButtonDblClick)
    if (auto* radio = qobject_cast<QRadioButton*>(Watched)) {
      radio->setChecked(false);
      return true;
    }
  return TQuenzFilterInventario::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzReportesFilterInventarioForm.cpp"
