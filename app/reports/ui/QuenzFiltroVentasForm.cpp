/*
 * Builds, lays out and reads back the filter dialog of the sales and purchases reports.
 * CreateFiltro makes the form and runs Setup, which writes the captions, asks FilterRows which
 * rows apply and packs the shown ones upward; binding the classifications and calling
 * PrepareForShow is left to the owner. Rows() is the table behind the layout, the picker buttons
 * and the row accessors. A picker writes its box and, where the box shows a description, a held
 * code beside it. TFiltroHold owns the form and keeps the program-wide pointer in step with it.
 */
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
  // Two passes, because a colon followed by blanks is not the last character at first: "Clientes:
  // " loses its blank, then its colon, and comes out as "Clientes : ".
  std::string t = shell::StripTrailingColon(Title);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  t = shell::StripTrailingColon(t);
  return t + " : ";
}

}  // namespace

// Returned by reference so that TFiltroHold can reassign it. The QPointer turns null by itself
// when the form it names is destroyed.
QPointer<TQuenzFiltroVentasForm>& QuenzFiltroVentasForm() {
  static QPointer<TQuenzFiltroVentasForm> form;
  return form;
}

// Does only what sales and purchases have in common; Setup needs the side and the kind, and runs
// afterwards from CreateFiltro.
TQuenzFiltroVentasForm::TQuenzFiltroVentasForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzFiltroVentasForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The classification and series rows have no picker button and are skipped. One handler serves
  // the others and tells them apart by the button's Tag.
  for (const TFilterRow& row : Rows())
    if (row.Button)
      connect(row.Button, &QPushButton::clicked, this,
              [this, b = row.Button] { shell::RunHandler([this, b] { DetallarCliente006Click(b); }); });
  for (QRadioButton* radio : GroupingRadios())
    connect(radio, &QRadioButton::clicked, this, [this, radio] { CheckDetalladoClick(radio); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  // These five boxes show a description rather than a key, so Backspace empties them whole in
  // eventFilter.
  for (QLineEdit* e :
       {ui->EditAutorizado, ui->EditDeposito, ui->EditTarjetas, ui->EditUsuario, ui->Edit_CentroDeCosto})
    e->installEventFilter(this);
  // textChanged also fires when code changes the text, so a picker or SetRowText on one of these
  // four boxes drops the authorised person too. Fill that row after them.
  for (QLineEdit* e : {ui->EditCliente, ui->EditCategoria, ui->EditInventario, ui->EditProveedor})
    connect(e, &QLineEdit::textChanged, this, [this] {
      ui->EditAutorizado->clear();
      FCodigoAutorizado.clear();
    });
  // Criterio() returns the bare index, so the order of the items matters. Setup swaps in a shorter
  // list for purchases: index 4 is "Utilidad " here and "No.Operaciones" there.
  for (const char* item : {"Sin Ordenar", "Monto Ventas", "Descuentos Venta", "Saldo Pendiente", "Utilidad ",
                           "% Utilidad", "No.Operaciones"})
    ui->ComboCriterio->addItem(QString::fromUtf8(item));
  ui->ComboCriterio->setCurrentIndex(0);
  // The ranking stays hidden until CheckDetalladoClick sees a grouping whose Tag is not 1.
  for (QWidget* w : {static_cast<QWidget*>(ui->ComboCriterio), static_cast<QWidget*>(ui->Label_Criterio),
                     static_cast<QWidget*>(ui->ShapeCriterio)})
    w->hide();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TQuenzFiltroVentasForm::~TQuenzFiltroVentasForm() = default;

// The kRow constants index this array, so an entry moved here must move there too. Box is a line
// edit or a combo box, Button is null for the last two rows, and Shape is null when the form has
// no frame of that name, so users of a row test both.
std::array<TFilterRow, kFilterRowCount> TQuenzFiltroVentasForm::Rows() const {
  auto shape = [this](const char* name) { return findChild<QFrame*>(name); };
  return {TFilterRow{ui->L_Categoria, ui->EditCategoria, ui->DetallarCategorias006, shape("ShapeCategoria")},
          TFilterRow{ui->L_Inventario, ui->EditInventario, ui->DetallarInventario006, shape("ShapeInventario")},
          TFilterRow{ui->L_Cliente, ui->EditCliente, ui->DetallarCliente006, shape("ShapeCliente")},
          TFilterRow{ui->L_Proveedor, ui->EditProveedor, ui->DetallarProveedor006, shape("ShapeProveedor")},
          TFilterRow{ui->L_Autorizado, ui->EditAutorizado, ui->DetalleAutorizados006, shape("ShapeAutorizado")},
          TFilterRow{ui->L_Deposito, ui->EditDeposito, ui->DetallarDeposito006, shape("ShapeDeposito")},
          TFilterRow{ui->L_Vendedor, ui->EditVendedor, ui->DetalleVendedor006, shape("ShapeVendedor")},
          TFilterRow{ui->L_Zonas, ui->EditZonas, ui->DetalleZonas006, shape("ShapeZonas")},
          TFilterRow{ui->L_Tarjetas, ui->EditTarjetas, ui->DetalleTarjetas006, shape("ShapeTarjetas")},
          TFilterRow{ui->L_Usuario, ui->EditUsuario, ui->DetalleUsuarios006, shape("ShapeUsuario")},
          TFilterRow{ui->L_Centro, ui->Edit_CentroDeCosto, ui->BInfoCentro_006, shape("ShapeCentro")},
          TFilterRow{ui->L_Clasificacion, ui->ComboOperacion, nullptr, shape("ShapeClasificacion")},
          TFilterRow{ui->L_Serie, ui->EditSerie, nullptr, shape("ShapeSerie")}};
}

// GroupingCode and GroupingCaption both walk this list; a radio left out of it would count as no
// grouping.
std::vector<QRadioButton*> TQuenzFiltroVentasForm::GroupingRadios() const {
  return {ui->CheckDetallado, ui->CheckDias,     ui->CheckMeses,       ui->CheckDepositos,
          ui->CheckZonas,     ui->CheckVendedor, ui->CheckClientes,    ui->CheckUsuarios,
          ui->CheckTarjetas,  ui->AgruparClasifica, ui->CheckMonedas, ui->CheckSeries};
}

// With one radio checked the sum is that radio's Tag; with none checked it is 0.
int TQuenzFiltroVentasForm::GroupingCode() const {
  int code = 0;
  for (QRadioButton* r : GroupingRadios()) code += r->isChecked() ? ui::TagOf(r) : 0;
  return code;
}

// The text comes back as the radio holds it, including any "&" that marks its shortcut letter.
std::string TQuenzFiltroVentasForm::GroupingCaption() const {
  for (QRadioButton* r : GroupingRadios())
    if (r->isChecked()) return r->text().toStdString();
  return "";
}

TFiltroHold::~TFiltroHold() { Release(); }

// Release comes first so that the pointer is back on the other window's filter before it is saved.
// If A was displaced by this hold's B, a second Make restores A, frees B, and again records A as
// displaced by the new filter. The hold keeps ownership of the returned form.
TQuenzFiltroVentasForm* TFiltroHold::Make(bool IsCompras, int Kind, QWidget* Owner) {
  Release();
  FDisplaced = QuenzFiltroVentasForm();
  FForm = TQuenzFiltroVentasForm::CreateFiltro(IsCompras, Kind, Owner);
  QuenzFiltroVentasForm() = FForm;
  return FForm.data();
}

// The program-wide pointer is put back only while it still names this hold's form; a filter made
// later by another window keeps its place. Both members end null, so a second call frees nothing.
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

// The order counts: the flags and the row captions must be set before LayOutRows, which reads
// FOcultarAgrupar and, through LayOutRadios, FEsCompras and the suppliers label.
void TQuenzFiltroVentasForm::Setup(bool IsCompras, int Kind) {
  const TSetupReads reads;  // the window's when it builds the filter
  // Captions.
  const std::string clients = MenuTitleOf("Menu_Clientes", "C&lientes");
  const std::string suppliers = MenuTitleOf("Menu_Proveedores", "&Proveedores");
  ui->CheckDepositos->setText(ToQ(MenuTitleOf("Menu_Depositos", "&Depositos")));
  ui->CheckZonas->setText(ToQ(MenuTitleOf("Menu_Zonas", "&Zonas")));
  ui->CheckVendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  ui->CheckClientes->setText(ToQ(clients));
  ui->CheckTarjetas->setText(ToQ(MenuTitleOf("Menu_Tarjetas", "&Tarjetas de crédito")));
  ui->CheckMonedas->setText(ToQ(MenuTitleOf("Menu_Monedas", "&Monedas")));
  const std::string name = shell::SessionSettings().NameClasificacion.empty()
                               ? std::string("Clasificación")
                               : shell::SessionSettings().NameClasificacion;
  ui->L_Clasificacion->setText(ToQ(name));
  ui->AgruparClasifica->setText(ToQ(shell::StripTrailingColon(name)));
  ui->CheckClasificacion->setText(ToQ("Activar " + shell::StripTrailingColon(name)));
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
  // These facts feed FilterRows, which decides on the rows; nothing is shown or hidden until
  // LayOutRows applies its answer.
  data.Clientes = TableHasRecords("Sclientes");
  data.Autorizados = TableHasRecords("Sautorizados");
  data.AutorizadosTool = true;
  data.Depositos = TableHasRecords("Sdepositos");
  data.Vendedores = TableHasRecords("Svendedores");
  data.Zonas = TableHasRecords("Szonas");
  data.Tarjetas = TableHasRecords("Starjetas");
  {
    // The titles of the seller and zone columns in the clients list tell whether those fields are
    // in use. Without a layout both flags keep their defaults.
    if (const auto clientsList = ReadListLayout(shell::kClientsWindowClass, this)) {
      data.VendedorCaption = !clientsList->FieldTitle("FC_VENDEDOR").empty();
      data.ZonaCaption = !clientsList->FieldTitle("FC_ZONA").empty();
    }
  }
  data.PermisoUsuario = SalesUserFilterPermission();
  data.UsuarioConectado = !shell::SessionUser().UserCode.empty();
  data.Contabilidad = shell::AccountingInstalled();
  // BindClasificaciones can only run after CreateFiltro has returned, so this is the combo's state
  // before any binding. PrepareForShow looks at it again later.
  data.ClasificacionActiva = ui->ComboOperacion->isEnabled();
  data.Parametros = static_cast<int>(ReadSystemParameterKeys().size());
  const TFilterLayout layout = FilterRows(IsCompras, Kind, data);
  ui->L_Categoria->setText(ToQ(MenuTitleOf("Menu_Categorias", "De&partamentos")));
  ui->L_Inventario->setText(ToQ(MenuTitleOf("Menu_Inventario", "&Inventario")));
  ui->L_Cliente->setText(ToQ(clients));
  ui->L_Proveedor->setText(ToQ(suppliers));
  ui->L_Autorizado->setText(ToQ(shell::SessionSettings().NameAutorizados.empty() ? std::string("Autorizados")
                                                                             : shell::SessionSettings().NameAutorizados));
  ui->L_Deposito->setText(ToQ(MenuTitleOf("Menu_Depositos", "&Depositos")));
  ui->L_Vendedor->setText(ToQ(MenuTitleOf("Menu_Vendedores", "&Vendedores")));
  ui->L_Zonas->setText(ToQ(MenuTitleOf("Menu_Zonas", "&Zonas")));
  ui->L_Tarjetas->setText(ToQ(MenuTitleOf("Menu_Tarjetas", "&Tarjetas de crédito")));
  // Runs up to and including the cards row. The user, cost centre, classification and series
  // labels do not go through this caption form.
  for (std::size_t i = 0; i <= kRowTarjetas; ++i)
    Rows()[i].Label->setText(ToQ(SalesFilterRowCaption(Rows()[i].Label->text().toStdString())));
  LayOutRows(layout);
  // Side.
  if (IsCompras) {
    ui->ComboCriterio->clear();
    for (const char* item : {"Sin Ordenar", "Monto Compras", "Descuentos Compras", "Saldo Pendiente", "No.Operaciones"})
      ui->ComboCriterio->addItem(QString::fromUtf8(item));
    ui->ComboCriterio->setCurrentIndex(0);
    SetCaption(ToQ("Filtro Operaciones de " + MenuTitleOf("MainMenu_Compras", "&Compras")));
  } else {
    SetCaption(ToQ("Filtro Operaciones de " + MenuTitleOf("MainMenu_Ventas", "&Ventas")));
    // Only the sales side fills the series combo.
    FillSeries();
  }
}

// The policy index counts from zero, so policy 23 is element 22. A user without an entry for
// module 11 gets false.
bool SalesUserFilterPermission() {
  const auto& modules = shell::UserModuleGlobals().Modulos;
  const auto invoices = modules.find(11);
  return invoices != modules.end() && invoices->second.Basicas[kUserFilterPolicy];
}

// Stacks the shown rows from the category box's y downward, each one advancing FTopeFila by its
// box height plus 10. With boxes 21 high, the second shown row sits 31 below the first, and a
// hidden row adds 30 to FAlturaOculta. The group and the button row follow, then the window is
// shortened.
void TQuenzFiltroVentasForm::LayOutRows(const TFilterLayout& Layout) {
  FAlturaOculta = 0;
  FTopeFila = ui->EditCategoria->y();
  // Holds MostrarSombras: the shape frames are shown when that setting is on.
  const bool flat = shell::SessionSettings().MostrarSombras;
  const auto rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TFilterRow& row = rows[i];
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
  ui->CheckClasificacion->move(ui->CheckClasificacion->x(), ui->ComboOperacion->y() + 2);
  // isHidden is used rather than isVisible because the window is not on screen yet, and isVisible
  // would be false for every child.
  ui->CheckClasificacion->setVisible(!ui->ComboOperacion->isHidden());
  ui->GroupAgrupados->move(ui->GroupAgrupados->x(), FTopeFila);
  // Without the group the accept button takes its place directly below the last row, and the
  // group's whole height counts as hidden.
  if (FOcultarAgrupar) {
    ui->GroupAgrupados->hide();
    FAlturaOculta += ui->GroupAgrupados->height();
    ui->B_Aceptar001->move(ui->B_Aceptar001->x(), FTopeFila);
  } else {
    LayOutRadios(Layout);
    ui->B_Aceptar001->move(ui->B_Aceptar001->x(), ui->GroupAgrupados->y() + ui->GroupAgrupados->height() + 7);
  }
  // The subtotals box and the ranking controls share the button's line, so they can be placed only
  // once its final y is known.
  const int top = ui->B_Aceptar001->y();
  ui->CheckSubtotales->move(ui->CheckSubtotales->x(), top + 2);
  ui->ComboCriterio->move(ui->ComboCriterio->x(), top);
  ui->Label_Criterio->move(ui->Label_Criterio->x(), top + 3);
  ui->ShapeCriterio->move(ui->ShapeCriterio->x(), top + 5);
  // Must come last, when FAlturaOculta holds both the hidden rows and the hidden group.
  resize(width(), height() - FilterShrink(FAlturaOculta));
}

// Packs the optional radios: three go below one another from CheckDepositos's place, the rest into
// a column right of CheckDetallado. If only zones is hidden, warehouses, sellers and clients fill
// the first column and users starts the second. The detail, days and months radios are not in the
// list and stay put.
void TQuenzFiltroVentasForm::LayOutRadios(const TFilterLayout& Layout) {
  FMonedasActivas = shell::SessionSettings().FlagMonedas;
  const std::pair<QRadioButton*, bool> conditional[] = {
      {ui->CheckDepositos, Layout.Shown[kRowDepositos]},
      {ui->CheckZonas, Layout.Shown[kRowZonas]},
      {ui->CheckVendedor, Layout.Shown[kRowVendedores]},
      {ui->CheckClientes, FEsCompras ? Layout.Shown[kRowProveedores] : Layout.Shown[kRowClientes]},
      {ui->CheckUsuarios, Layout.Shown[kRowUsuario]},
      {ui->CheckTarjetas, Layout.Shown[kRowTarjetas]},
      {ui->AgruparClasifica, Layout.Shown[kRowClasificacion]},
      {ui->CheckMonedas, FMonedasActivas},
      {ui->CheckSeries, Layout.Shown[kRowSerie]}};
  // For purchases the clients radio stands for suppliers and takes their caption. The row label
  // ends in " : ", so it is trimmed first to bring the colon to the end.
  if (FEsCompras)
    ui->CheckClientes->setText(ToQ(shell::StripTrailingColon(ui->L_Proveedor->text().trimmed().toStdString())));
  // Read before the loop, since CheckDepositos may itself be moved by it.
  int left = ui->CheckDepositos->x(), top = ui->CheckDepositos->y(), shown = 0;
  for (const auto& [radio, visible] : conditional) {
    radio->setVisible(visible);
    if (!visible) continue;
    if (shown == 3) {
      left = ui->CheckDetallado->x() + ui->CheckDetallado->width() + 10;
      top = ui->CheckDetallado->y();
    }
    radio->move(left, top);
    top += radio->height() + 4;
    ++shown;
  }
}

// Serie() treats index 0 as no series chosen, so the first item of the list must never be a real
// series.
void TQuenzFiltroVentasForm::FillSeries() {
  const TSeriesList list = SeriesList(ReadSystemParameterKeys());
  ui->EditSerie->clear();
  for (const std::string& item : list.Items) ui->EditSerie->addItem(ToQ(item));
  ui->EditSerie->setCurrentIndex(list.Selected);
}

// FClasificacionCodigos runs parallel to the combo's items. The placeholder for an empty table has
// no code, and disabling the combo is what makes PrepareForShow hide the whole classification row.
void TQuenzFiltroVentasForm::BindClasificaciones() {
  ui->ComboOperacion->clear();
  FClasificacionCodigos.clear();
  for (const TClassification& c : ReadClassifications()) {
    ui->ComboOperacion->addItem(ToQ(c.Nombre));
    FClasificacionCodigos.push_back(std::to_string(c.Codigo));
  }
  if (FClasificacionCodigos.empty()) {
    ui->ComboOperacion->addItem(QStringLiteral("Archivo sin información"));
    ui->ComboOperacion->setEnabled(false);
  }
  ui->ComboOperacion->setCurrentIndex(0);
}

// The bounds check covers both no current row and the placeholder, which sits at index 0 while the
// code list is empty; both give 0.
std::int32_t TQuenzFiltroVentasForm::ClasificacionCodigo() const {
  const int i = ui->ComboOperacion->currentIndex();
  return i >= 0 && i < static_cast<int>(FClasificacionCodigos.size()) ? std::atoi(FClasificacionCodigos[i].c_str()) : 0;
}

// isHidden reports only an explicit hide, so the answer stays right after the dialog has closed,
// when isVisible would be false.
std::string TQuenzFiltroVentasForm::RowCaption(std::size_t Row) const {
  const TFilterRow row = Rows()[Row];
  return row.Box->isHidden() ? std::string() : row.Label->text().toStdString();
}

// The classification and series rows hold other widgets, so the cast fails and they give an empty
// text; ClasificacionTexto and Serie read those.
std::string TQuenzFiltroVentasForm::RowText(std::size_t Row) const {
  if (const auto* edit = qobject_cast<const QLineEdit*>(Rows()[Row].Box)) return edit->text().toStdString();
  return "";
}

bool TQuenzFiltroVentasForm::RowShown(std::size_t Row) const { return !Rows()[Row].Box->isHidden(); }

void TQuenzFiltroVentasForm::SetRowText(std::size_t Row, const std::string& Text) {
  if (auto* edit = qobject_cast<QLineEdit*>(Rows()[Row].Box)) edit->setText(ToQ(Text));
}

// Disabling stops typing and picking but leaves the text in place, so RowText still returns it to
// the report.
void TQuenzFiltroVentasForm::LockRow(std::size_t Row) {
  const TFilterRow row = Rows()[Row];
  row.Box->setEnabled(false);
  if (row.Button) row.Button->setEnabled(false);
}

bool TQuenzFiltroVentasForm::ClasificacionElegida() const {
  return !ui->ComboOperacion->isHidden() && ui->ComboOperacion->isEnabled() && ui->CheckClasificacion->isChecked() &&
         ui->ComboOperacion->currentIndex() >= 0;
}

std::string TQuenzFiltroVentasForm::ClasificacionTexto() const {
  return ui->ComboOperacion->currentText().toStdString();
}

bool TQuenzFiltroVentasForm::Detallado() const { return ui->CheckDetallado->isChecked(); }

bool TQuenzFiltroVentasForm::Subtotales() const {
  return ui->CheckSubtotales->isChecked() && ui->CheckSubtotales->isEnabled();
}

int TQuenzFiltroVentasForm::Criterio() const { return ui->ComboCriterio->currentIndex(); }

std::string TQuenzFiltroVentasForm::Serie() const {
  if (!ui->EditSerie->isHidden() && ui->EditSerie->isEnabled() && ui->EditSerie->currentIndex() > 0)
    return ui->EditSerie->currentText().toStdString();
  return "";
}

// The code is passed along with the text because the box shows only the user's name.
void TQuenzFiltroVentasForm::FillUserFilter(TUserRestrictionInput& u) const {
  u.FilterUserShown = RowShown(kRowUsuario);
  u.FilterUserCaption = RowCaption(kRowUsuario);
  u.FilterUserText = RowText(kRowUsuario);
  u.FilterUserCode = FCodigoUsuario;
}

// Call after BindClasificaciones: the enabled state of the combo decides whether the
// classification controls appear. The caller's CurrencyVisible replaces the currency visibility
// LayOutRadios had set.
void TQuenzFiltroVentasForm::PrepareForShow(bool CurrencyVisible) {
  ui->CheckMonedas->setVisible(CurrencyVisible);
  const bool list = ui->ComboOperacion->isEnabled();
  ui->ComboOperacion->setVisible(list);
  if (QFrame* shape = findChild<QFrame*>("ShapeClasificacion")) shape->setVisible(list && shell::SessionSettings().MostrarSombras);
  for (QWidget* w : {static_cast<QWidget*>(ui->L_Clasificacion), static_cast<QWidget*>(ui->CheckClasificacion),
                     static_cast<QWidget*>(ui->AgruparClasifica)})
    w->setVisible(list);
  // The currency radio goes below the classification radio when that is shown: at y 30 and 17
  // high, it lands at 51. Otherwise it takes that radio's place if this lies in the second column,
  // or else the top of the second column.
  const int secondColumn = ui->CheckDetallado->x() + ui->CheckDetallado->width() + 10;
  if (list) {
    ui->CheckMonedas->move(ui->AgruparClasifica->x(), ui->AgruparClasifica->y() + ui->AgruparClasifica->height() + 4);
  } else if (ui->AgruparClasifica->x() >= secondColumn) {
    ui->CheckMonedas->move(ui->AgruparClasifica->x(), ui->AgruparClasifica->y());
  } else {
    ui->CheckMonedas->move(secondColumn, ui->CheckDetallado->y());
  }
}

// Subtotals are enabled or disabled first, because the last line unchecks the box when the
// grouping does not allow them. Tag 1, the detailed listing, has no groups to rank, so the ranking
// controls hide.
void TQuenzFiltroVentasForm::CheckDetalladoClick(QObject* Sender) {
  const int t = ui::TagOf(Sender);
  ui->CheckSubtotales->setEnabled(GroupingAllowsSubtotals(t));
  ui->ComboCriterio->setVisible(t != 1);
  ui->Label_Criterio->setVisible(t != 1);
  ui->ShapeCriterio->setVisible(t != 1 && shell::SessionSettings().MostrarSombras);
  ui->CheckSubtotales->setChecked(ui->CheckSubtotales->isChecked() && ui->CheckSubtotales->isEnabled());
}

// An empty result means either that no window could be made or that nothing was chosen; callers
// treat both as no pick. The key is read while made still holds the window.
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
    // No value means the key was not found, which differs from a record whose description is
    // empty.
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, Base);
    std::optional<std::string> value;
    if (t.FindKey({data::TVariant::FromString(key)})) value = t.FieldByName(field)->AsString();
    t.Close();
    return value;
  };
  // Code is written only together with a description that was found, so a cancelled pick empties
  // the box and leaves the earlier code as it was.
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
      ui->EditCliente->clear();
      // Clearing a client box that is already empty emits no textChanged, so the authorised
      // person's box is cleared here as well.
      ui->EditAutorizado->clear();
      const std::string key = PickFrom(shell::kClientsWindowClass);
      if (!key.empty()) ui->EditCliente->setText(ToQ(key));
      FClientesListo = true;
      break;
    }
    case 1: {
      // The authorised persons are listed for one client, so a client has to be there first.
      if (ui->EditCliente->text().isEmpty()) {
        ui::MessageDlg("Debe especificarse el campo de " + ui->L_Cliente->text().toStdString(),
                       ui::TMsgDlgType::mtWarning, ui::mbOK);
        return;
      }
      ui->EditAutorizado->clear();
      auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kAuthorisedPersonsWindowClass, this);
      if (!made) return;
      // The client must be handed over before OpenInquiry starts the list.
      if (auto* persons = dynamic_cast<shell::IAuthorisedPersonsWindow*>(made.Form.get()))
        persons->SetClientCode(ui->EditCliente->text().toStdString());
      made.Window->SetHideDetails(true);
      made.Window->OpenInquiry(true, "");
      const std::string key = made.Window->ChosenKey();
      if (key.empty()) return;
      const std::optional<std::string> text = lookUp("Sautorizados", key, "FCA_DESCRIPCION");
      if (!text) return;
      ui->EditAutorizado->setText(ToQ(*text));
      // Setting EditAutorizado does not touch the four boxes that reset this code, so it holds
      // until one of them changes.
      FCodigoAutorizado = key;
      break;
    }
    case 2:
      pickDescribed(shell::kWarehousesWindowClass, "Sdepositos", "FDP_DESCRIPCION", ui->EditDeposito,
                    FCodigoDeposito);
      break;
    // Sellers, zones and categories show the picked key itself, so there is no separate code to
    // hold.
    case 3: ui->EditVendedor->clear(); ui->EditVendedor->setText(ToQ(PickFrom(shell::kSellersWindowClass))); break;
    case 4: ui->EditZonas->clear(); ui->EditZonas->setText(ToQ(PickFrom(shell::kZonesWindowClass))); break;
    case 5: {
      ui->EditUsuario->clear();
      if (const auto user = PickReportUser(this)) {
        ui->EditUsuario->setText(ToQ(user->Nombre));
        FCodigoUsuario = user->Code;
      }
      break;
    }
    case 6: ui->EditCategoria->clear(); ui->EditCategoria->setText(ToQ(PickFrom(shell::kCategoriesWindowClass))); break;
    case 7: {
      // The item box is not cleared beforehand: a cancelled pick keeps the current item, unlike
      // the client and supplier pickers.
      const std::string key = PickFrom(shell::kItemsWindowClass);
      FInventarioListo = true;
      if (!key.empty()) ui->EditInventario->setText(ToQ(key));
      break;
    }
    case 8: {
      ui->EditProveedor->clear();
      const std::string key = PickFrom(shell::kSuppliersWindowClass);
      // Once set the flag stays set, and only a purchases filter sets it.
      FProveedoresListo = FProveedoresListo || FEsCompras;
      if (!key.empty()) ui->EditProveedor->setText(ToQ(key));
      break;
    }
    case 9:
      pickDescribed(shell::kCardsWindowClass, "Starjetas", "FTJ_DESCRIPCION", ui->EditTarjetas, FCodigoTarjeta);
      break;
    case 10:
      // On cancel both the code and the box stay as they were. Code "01" with description "Norte"
      // shows as "01-Norte".
      if (const auto centre = PickCostCentre(this)) {
        FCodigoCentro = centre->Code;
        ui->Edit_CentroDeCosto->setText(ToQ(centre->Code + "-" + centre->Descripcion));
      }
      break;
    default: break;
  }
}

// Returning true swallows the key, so the box does not process it after being cleared. Other keys
// and events go on to the base form.
bool TQuenzFiltroVentasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace)
    for (QLineEdit* e :
         {ui->EditAutorizado, ui->EditDeposito, ui->EditTarjetas, ui->EditUsuario, ui->Edit_CentroDeCosto})
      if (Watched == e) {
        e->clear();
        return true;
      }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::reports

#include "moc_QuenzFiltroVentasForm.cpp"
