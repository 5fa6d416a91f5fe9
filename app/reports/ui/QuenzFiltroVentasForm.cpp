#include "app/reports/ui/QuenzFiltroVentasForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <optional>

#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzFiltroVentasForm.h"

namespace tarvel::reports {

namespace {

// The caption of a row: the title without a trailing colon, then " : ".
std::string SalesFilterRowCaption(const std::string& Title) {
  std::string t = shell::StripTrailingColon(Title);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  t = shell::StripTrailingColon(t);
  return t + " : ";
}

}  // namespace

QPointer<TQuenzFiltroVentasForm>& QuenzFiltroVentasForm() {
  static QPointer<TQuenzFiltroVentasForm> form;
  return form;
}

TQuenzFiltroVentasForm::TQuenzFiltroVentasForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzFiltroVentasForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  EditCategoria = r.EditCategoria, EditInventario = r.EditInventario, EditCliente = r.EditCliente;
  EditProveedor = r.EditProveedor, EditAutorizado = r.EditAutorizado, EditDeposito = r.EditDeposito;
  EditVendedor = r.EditVendedor, EditZonas = r.EditZonas, EditTarjetas = r.EditTarjetas;
  EditUsuario = r.EditUsuario, Edit_CentroDeCosto = r.Edit_CentroDeCosto;
  DetallarCategorias006 = r.DetallarCategorias006, DetallarInventario006 = r.DetallarInventario006;
  DetallarCliente006 = r.DetallarCliente006, DetallarProveedor006 = r.DetallarProveedor006;
  DetalleAutorizados006 = r.DetalleAutorizados006, DetallarDeposito006 = r.DetallarDeposito006;
  DetalleVendedor006 = r.DetalleVendedor006, DetalleZonas006 = r.DetalleZonas006;
  DetalleTarjetas006 = r.DetalleTarjetas006, DetalleUsuarios006 = r.DetalleUsuarios006;
  BInfoCentro_006 = r.BInfoCentro_006, B_Aceptar001 = r.B_Aceptar001;
  L_Categoria = r.L_Categoria, L_Inventario = r.L_Inventario, L_Cliente = r.L_Cliente, L_Proveedor = r.L_Proveedor;
  L_Autorizado = r.L_Autorizado, L_Deposito = r.L_Deposito, L_Vendedor = r.L_Vendedor, L_Zonas = r.L_Zonas;
  L_Tarjetas = r.L_Tarjetas, L_Usuario = r.L_Usuario, L_Centro = r.L_Centro, L_Clasificacion = r.L_Clasificacion;
  L_Serie = r.L_Serie, Label_Criterio = r.Label_Criterio;
  ComboOperacion = r.ComboOperacion, EditSerie = r.EditSerie, ComboCriterio = r.ComboCriterio;
  CheckClasificacion = r.CheckClasificacion, CheckSubtotales = r.CheckSubtotales;
  GroupAgrupados = r.GroupAgrupados;
  CheckDetallado = r.CheckDetallado, CheckDias = r.CheckDias, CheckMeses = r.CheckMeses;
  CheckDepositos = r.CheckDepositos, CheckZonas = r.CheckZonas, CheckVendedor = r.CheckVendedor;
  CheckClientes = r.CheckClientes, CheckUsuarios = r.CheckUsuarios, CheckTarjetas = r.CheckTarjetas;
  AgruparClasifica = r.AgruparClasifica, CheckMonedas = r.CheckMonedas, CheckSeries = r.CheckSeries;
  ShapeCriterio = r.ShapeCriterio;
  for (const TRow& row : Rows())
    if (row.Button)
      connect(row.Button, &QPushButton::clicked, this,
              [this, b = row.Button] { shell::RunHandler([this, b] { DetallarCliente006Click(b); }); });
  for (QRadioButton* radio : GroupingRadios())
    connect(radio, &QRadioButton::clicked, this, [this, radio] { CheckDetalladoClick(radio); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  for (QLineEdit* e : {EditAutorizado, EditDeposito, EditTarjetas, EditUsuario, Edit_CentroDeCosto})
    e->installEventFilter(this);
  for (QLineEdit* e : {EditCliente, EditCategoria, EditInventario, EditProveedor})
    connect(e, &QLineEdit::textChanged, this, [this] {
      EditAutorizado->clear();
      FCodigoAutorizado.clear();
    });
  for (const char* item : {"Sin Ordenar", "Monto Ventas", "Descuentos Venta", "Saldo Pendiente", "Utilidad ",
                           "% Utilidad", "No.Operaciones"})
    ComboCriterio->addItem(QString::fromUtf8(item));
  ComboCriterio->setCurrentIndex(0);
  for (QWidget* w : {static_cast<QWidget*>(ComboCriterio), static_cast<QWidget*>(Label_Criterio),
                     static_cast<QWidget*>(ShapeCriterio)})
    w->hide();
}

TQuenzFiltroVentasForm::~TQuenzFiltroVentasForm() = default;

std::array<TQuenzFiltroVentasForm::TRow, kFilterRowCount> TQuenzFiltroVentasForm::Rows() const {
  auto shape = [this](const char* name) { return findChild<QFrame*>(name); };
  return {TRow{L_Categoria, EditCategoria, DetallarCategorias006, shape("ShapeCategoria")},
          TRow{L_Inventario, EditInventario, DetallarInventario006, shape("ShapeInventario")},
          TRow{L_Cliente, EditCliente, DetallarCliente006, shape("ShapeCliente")},
          TRow{L_Proveedor, EditProveedor, DetallarProveedor006, shape("ShapeProveedor")},
          TRow{L_Autorizado, EditAutorizado, DetalleAutorizados006, shape("ShapeAutorizado")},
          TRow{L_Deposito, EditDeposito, DetallarDeposito006, shape("ShapeDeposito")},
          TRow{L_Vendedor, EditVendedor, DetalleVendedor006, shape("ShapeVendedor")},
          TRow{L_Zonas, EditZonas, DetalleZonas006, shape("ShapeZonas")},
          TRow{L_Tarjetas, EditTarjetas, DetalleTarjetas006, shape("ShapeTarjetas")},
          TRow{L_Usuario, EditUsuario, DetalleUsuarios006, shape("ShapeUsuario")},
          TRow{L_Centro, Edit_CentroDeCosto, BInfoCentro_006, shape("ShapeCentro")},
          TRow{L_Clasificacion, ComboOperacion, nullptr, shape("ShapeClasificacion")},
          TRow{L_Serie, EditSerie, nullptr, shape("ShapeSerie")}};
}

std::vector<QRadioButton*> TQuenzFiltroVentasForm::GroupingRadios() const {
  return {CheckDetallado, CheckDias,     CheckMeses,     CheckDepositos,   CheckZonas,   CheckVendedor,
          CheckClientes,  CheckUsuarios, CheckTarjetas,  AgruparClasifica, CheckMonedas, CheckSeries};
}

int TQuenzFiltroVentasForm::GroupingCode() const {
  int code = 0;
  for (QRadioButton* r : GroupingRadios()) code += r->isChecked() ? ui::TagOf(r) : 0;
  return code;
}

std::string TQuenzFiltroVentasForm::GroupingCaption() const {
  for (QRadioButton* r : GroupingRadios())
    if (r->isChecked()) return r->text().toStdString();
  return "";
}

TFiltroHold::~TFiltroHold() { Release(); }

TQuenzFiltroVentasForm* TFiltroHold::Make(bool IsCompras, int Kind, QWidget* Owner) {
  Release();
  FDisplaced = QuenzFiltroVentasForm();
  FForm = TQuenzFiltroVentasForm::CreateFiltro(IsCompras, Kind, Owner);
  QuenzFiltroVentasForm() = FForm;
  return FForm.data();
}

void TFiltroHold::Release() {
  if (QuenzFiltroVentasForm() == FForm) QuenzFiltroVentasForm() = FDisplaced;
  FDisplaced = nullptr;
  delete FForm.data();
  FForm = nullptr;
}

TQuenzFiltroVentasForm* TQuenzFiltroVentasForm::CreateFiltro(bool IsCompras, int Kind, QWidget* Owner) {
  auto* form = ui::TForm::Create<TQuenzFiltroVentasForm>(Owner);
  form->Setup(IsCompras, Kind);
  return form;
}

void TQuenzFiltroVentasForm::Setup(bool IsCompras, int Kind) {
  const TSetupReads reads;  // the window's when it builds the filter
  // Captions.
  const std::string clients = MenuTitleOf("Menu_Clientes", "C&lientes");
  const std::string suppliers = MenuTitleOf("Menu_Proveedores", "&Proveedores");
  CheckDepositos->setText(ToQ(MenuTitleOf("Menu_Depositos", "&Depositos")));
  CheckZonas->setText(ToQ(MenuTitleOf("Menu_Zonas", "&Zonas")));
  CheckVendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  CheckClientes->setText(ToQ(clients));
  CheckTarjetas->setText(ToQ(MenuTitleOf("Menu_Tarjetas", "&Tarjetas de crédito")));
  CheckMonedas->setText(ToQ(MenuTitleOf("Menu_Monedas", "&Monedas")));
  const std::string name = shell::SessionSettings().NameClasificacion.empty()
                               ? std::string("Clasificación")
                               : shell::SessionSettings().NameClasificacion;
  L_Clasificacion->setText(ToQ(name));
  AgruparClasifica->setText(ToQ(shell::StripTrailingColon(name)));
  CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(name)));
  // Flags.
  FEsCompras = IsCompras;
  const TFilterKindFlags flags = FilterKindFlags(IsCompras, Kind);
  FPermiteSeries = flags.PermiteSeries;
  FOcultarProveedor = flags.OcultarProveedor;
  FOcultarCategorias = flags.OcultarCategorias;
  FOcultarAgrupar = flags.OcultarAgrupar;
  FOcultarZonas = flags.OcultarZonas;
  FOcultarAutorizados = flags.OcultarAutorizados;
  // Rows.
  TFilterData data;
  data.Clientes = TableHasRecords("Sclientes");
  data.Autorizados = TableHasRecords("Sautorizados");
  data.AutorizadosTool = true;
  data.Depositos = TableHasRecords("Sdepositos");
  data.Vendedores = TableHasRecords("Svendedores");
  data.Zonas = TableHasRecords("Szonas");
  data.Tarjetas = TableHasRecords("Starjetas");
  {
    if (const auto clientsList = ReadListLayout(shell::kClientsWindowClass, this)) {
      data.VendedorCaption = !clientsList->FieldTitle("FC_VENDEDOR").empty();
      data.ZonaCaption = !clientsList->FieldTitle("FC_ZONA").empty();
    }
  }
  data.PermisoUsuario = SalesUserFilterPermission();
  data.UsuarioConectado = !shell::SessionUser().UserCode.empty();
  data.Contabilidad = shell::AccountingInstalled();
  data.ClasificacionActiva = ComboOperacion->isEnabled();
  data.Parametros = static_cast<int>(ReadSystemParameterKeys().size());
  const TFilterLayout layout = FilterRows(IsCompras, Kind, data);
  L_Categoria->setText(ToQ(MenuTitleOf("Menu_Categorias", "De&partamentos")));
  L_Inventario->setText(ToQ(MenuTitleOf("Menu_Inventario", "&Inventario")));
  L_Cliente->setText(ToQ(clients));
  L_Proveedor->setText(ToQ(suppliers));
  L_Autorizado->setText(ToQ(shell::SessionSettings().NameAutorizados.empty() ? std::string("Autorizados")
                                                                             : shell::SessionSettings().NameAutorizados));
  L_Deposito->setText(ToQ(MenuTitleOf("Menu_Depositos", "&Depositos")));
  L_Vendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  L_Zonas->setText(ToQ(MenuTitleOf("Menu_Zonas", "&Zonas")));
  L_Tarjetas->setText(ToQ(MenuTitleOf("Menu_Tarjetas", "&Tarjetas de crédito")));
  for (std::size_t i = 0; i <= kRowTarjetas; ++i)
    Rows()[i].Label->setText(ToQ(SalesFilterRowCaption(Rows()[i].Label->text().toStdString())));
  LayOutRows(layout);
  // Side.
  if (IsCompras) {
    ComboCriterio->clear();
    for (const char* item : {"Sin Ordenar", "Monto Compras", "Descuentos Compras", "Saldo Pendiente", "No.Operaciones"})
      ComboCriterio->addItem(QString::fromUtf8(item));
    ComboCriterio->setCurrentIndex(0);
    SetCaption(ToQ("Filtro Operaciones de " + MenuTitleOf("MainMenu_Compras", "&Compras")));
  } else {
    SetCaption(ToQ("Filtro Operaciones de " + MenuTitleOf("MainMenu_Ventas", "&Ventas")));
    FillSeries();
  }
}

bool SalesUserFilterPermission() {
  const auto& modules = shell::UserModuleGlobals().Modulos;
  const auto invoices = modules.find(11);
  return invoices != modules.end() && invoices->second.Basicas[kUserFilterPolicy];
}

void TQuenzFiltroVentasForm::LayOutRows(const TFilterLayout& Layout) {
  FAlturaOculta = 0;
  FTopeFila = EditCategoria->y();
  const bool flat = shell::SessionSettings().MostrarSombras;
  const auto rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    if (!Layout.Shown[i]) {
      for (QWidget* w : {static_cast<QWidget*>(row.Label), row.Box, static_cast<QWidget*>(row.Button),
                         static_cast<QWidget*>(row.Shape)})
        if (w) w->hide();
      FAlturaOculta += 10 + row.Box->height() - 1;
      continue;
    }
    row.Box->move(row.Box->x(), FTopeFila);
    if (row.Button) row.Button->move(row.Button->x(), FTopeFila);
    if (row.Shape) {
      row.Shape->move(row.Shape->x(), FTopeFila + 5);
      row.Shape->setVisible(flat);
    }
    row.Label->move(row.Label->x(), FTopeFila + 2);
    FTopeFila += 10 + row.Box->height();
  }
  CheckClasificacion->move(CheckClasificacion->x(), ComboOperacion->y() + 2);
  CheckClasificacion->setVisible(!ComboOperacion->isHidden());
  GroupAgrupados->move(GroupAgrupados->x(), FTopeFila);
  if (FOcultarAgrupar) {
    GroupAgrupados->hide();
    FAlturaOculta += GroupAgrupados->height();
    B_Aceptar001->move(B_Aceptar001->x(), FTopeFila);
  } else {
    LayOutRadios(Layout);
    B_Aceptar001->move(B_Aceptar001->x(), GroupAgrupados->y() + GroupAgrupados->height() + 7);
  }
  const int top = B_Aceptar001->y();
  CheckSubtotales->move(CheckSubtotales->x(), top + 2);
  ComboCriterio->move(ComboCriterio->x(), top);
  Label_Criterio->move(Label_Criterio->x(), top + 3);
  ShapeCriterio->move(ShapeCriterio->x(), top + 5);
  resize(width(), height() - FilterShrink(FAlturaOculta));
}

void TQuenzFiltroVentasForm::LayOutRadios(const TFilterLayout& Layout) {
  FMonedasActivas = shell::SessionSettings().FlagMonedas;
  const std::pair<QRadioButton*, bool> conditional[] = {
      {CheckDepositos, Layout.Shown[kRowDepositos]},
      {CheckZonas, Layout.Shown[kRowZonas]},
      {CheckVendedor, Layout.Shown[kRowVendedores]},
      {CheckClientes, FEsCompras ? Layout.Shown[kRowProveedores] : Layout.Shown[kRowClientes]},
      {CheckUsuarios, Layout.Shown[kRowUsuario]},
      {CheckTarjetas, Layout.Shown[kRowTarjetas]},
      {AgruparClasifica, Layout.Shown[kRowClasificacion]},
      {CheckMonedas, FMonedasActivas},
      {CheckSeries, Layout.Shown[kRowSerie]}};
  if (FEsCompras)
    CheckClientes->setText(ToQ(shell::StripTrailingColon(L_Proveedor->text().trimmed().toStdString())));
  int left = CheckDepositos->x(), top = CheckDepositos->y(), shown = 0;
  for (const auto& [radio, visible] : conditional) {
    radio->setVisible(visible);
    if (!visible) continue;
    if (shown == 3) {
      left = CheckDetallado->x() + CheckDetallado->width() + 10;
      top = CheckDetallado->y();
    }
    radio->move(left, top);
    top += radio->height() + 4;
    ++shown;
  }
}

void TQuenzFiltroVentasForm::FillSeries() {
  const TSeriesList list = SeriesList(ReadSystemParameterKeys());
  EditSerie->clear();
  for (const std::string& item : list.Items) EditSerie->addItem(ToQ(item));
  EditSerie->setCurrentIndex(list.Selected);
}

void TQuenzFiltroVentasForm::BindClasificaciones() {
  ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(std::to_string(c.Codigo));
  }
  if (FClasificacionCodigos.empty()) {
    ComboOperacion->addItem(QStringLiteral("Archivo sin información"));
    ComboOperacion->setEnabled(false);
  }
  ComboOperacion->setCurrentIndex(0);
}

std::int32_t TQuenzFiltroVentasForm::ClasificacionCodigo() const {
  const int i = ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? std::atoi(FClasificacionCodigos[i].c_str()) : 0;
}

void TQuenzFiltroVentasForm::PrepareForShow(bool CurrencyVisible) {
  CheckMonedas->setVisible(CurrencyVisible);
  const bool list = ComboOperacion->isEnabled();
  ComboOperacion->setVisible(list);
  if (QFrame* shape = findChild<QFrame*>("ShapeClasificacion")) shape->setVisible(list && shell::SessionSettings().MostrarSombras);
  for (QWidget* w : {static_cast<QWidget*>(L_Clasificacion), static_cast<QWidget*>(CheckClasificacion),
                     static_cast<QWidget*>(AgruparClasifica)})
    w->setVisible(list);
  const int secondColumn = CheckDetallado->x() + CheckDetallado->width() + 10;
  if (list) {
    CheckMonedas->move(AgruparClasifica->x(), AgruparClasifica->y() + AgruparClasifica->height() + 4);
  } else if (AgruparClasifica->x() >= secondColumn) {
    CheckMonedas->move(AgruparClasifica->x(), AgruparClasifica->y());
  } else {
    CheckMonedas->move(secondColumn, CheckDetallado->y());
  }
}

void TQuenzFiltroVentasForm::CheckDetalladoClick(QObject* Sender) {
  const int t = ui::TagOf(Sender);
  CheckSubtotales->setEnabled(GroupingAllowsSubtotals(t));
  ComboCriterio->setVisible(t != 1);
  Label_Criterio->setVisible(t != 1);
  ShapeCriterio->setVisible(t != 1 && shell::SessionSettings().MostrarSombras);
  CheckSubtotales->setChecked(CheckSubtotales->isChecked() && CheckSubtotales->isEnabled());
}

std::string TQuenzFiltroVentasForm::PickFrom(const char* ClassName) {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, this);
  if (!made) return "";
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  return made.Window->ChosenKey();
}

void TQuenzFiltroVentasForm::DetallarCliente006Click(QObject* Sender) {
  // The description of a picked key in its table on the primary index.
  auto lookUp = [](const char* Base, const std::string& key, const char* field) -> std::optional<std::string> {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, Base);
    std::optional<std::string> value;
    if (t.FindKey({data::TVariant::FromString(key)})) value = t.FieldByName(field)->AsString();
    t.Close();
    return value;
  };
  auto pickDescribed = [&](const char* ClassName, const char* Base, const char* Field, QLineEdit* Edit,
                           std::string& Code) {
    Edit->clear();
    const std::string key = PickFrom(ClassName);
    if (key.empty()) return;
    const std::optional<std::string> text = lookUp(Base, key, Field);
    if (!text) return;
    Edit->setText(ToQ(*text));
    Code = key;
  };
  switch (ui::TagOf(Sender)) {
    case 0: {
      EditCliente->clear();
      EditAutorizado->clear();
      const std::string key = PickFrom(shell::kClientsWindowClass);
      if (!key.empty()) EditCliente->setText(ToQ(key));
      FClientesListo = true;
      break;
    }
    case 1: {
      if (EditCliente->text().isEmpty()) {
        ui::MessageDlg("Debe especificarse el campo de " + L_Cliente->text().toStdString(), ui::TMsgDlgType::mtWarning,
                       ui::mbOK);
        return;
      }
      EditAutorizado->clear();
      auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kAuthorisedPersonsWindowClass, this);
      if (!made) return;
      if (auto* persons = dynamic_cast<shell::IAuthorisedPersonsWindow*>(made.Form.get()))
        persons->SetClientCode(EditCliente->text().toStdString());
      made.Window->SetHideDetails(true);
      made.Window->OpenInquiry(true, "");
      const std::string key = made.Window->ChosenKey();
      if (key.empty()) return;
      const std::optional<std::string> text = lookUp("Sautorizados", key, "FCA_DESCRIPCION");
      if (!text) return;
      EditAutorizado->setText(ToQ(*text));
      FCodigoAutorizado = key;
      break;
    }
    case 2: pickDescribed(shell::kWarehousesWindowClass, "Sdepositos", "FDP_DESCRIPCION", EditDeposito, FCodigoDeposito); break;
    case 3: EditVendedor->clear(); EditVendedor->setText(ToQ(PickFrom(shell::kSellersWindowClass))); break;
    case 4: EditZonas->clear(); EditZonas->setText(ToQ(PickFrom(shell::kZonesWindowClass))); break;
    case 5: {
      EditUsuario->clear();
      if (const auto user = PickReportUser(this)) {
        EditUsuario->setText(ToQ(user->Nombre));
        FCodigoUsuario = user->Code;
      }
      break;
    }
    case 6: EditCategoria->clear(); EditCategoria->setText(ToQ(PickFrom(shell::kCategoriesWindowClass))); break;
    case 7: {
      const std::string key = PickFrom(shell::kItemsWindowClass);
      FInventarioListo = true;
      if (!key.empty()) EditInventario->setText(ToQ(key));
      break;
    }
    case 8: {
      EditProveedor->clear();
      const std::string key = PickFrom(shell::kSuppliersWindowClass);
      FProveedoresListo = FProveedoresListo || FEsCompras;
      if (!key.empty()) EditProveedor->setText(ToQ(key));
      break;
    }
    case 9: pickDescribed(shell::kCardsWindowClass, "Starjetas", "FTJ_DESCRIPCION", EditTarjetas, FCodigoTarjeta); break;
    case 10:
      if (const auto centre = PickCostCentre(this)) {
        FCodigoCentro = centre->Code;
        Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
      }
      break;
    default: break;
  }
}

bool TQuenzFiltroVentasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace)
    for (QLineEdit* e : {EditAutorizado, EditDeposito, EditTarjetas, EditUsuario, Edit_CentroDeCosto})
      if (Watched == e) {
        e->clear();
        return true;
      }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroVentasForm.cpp"
