/*
 * Sets up the window that reports inventory operations. The constructor connects the buttons;
 * SetupReportWindow opens the shared tables, builds the item and category lists and the two filter
 * windows, and fits the layout to the fields that exist. The first show fills in the dates and
 * locks whatever fixed item, category or warehouse the caller stored, so those codes have to be
 * set before it. For a run, ExtraRunChecks refuses an empty items table, and FillReportBlock turns
 * the state of this window and both filters, gathered by Choices, into the block. FormClose
 * destroys the filters and lists.
 */
#include "app/reports/ui/QuenzSelectReportesInvForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroOperacionesForm.h"
#include "app/reports/ui/QuenzReportesFilterInventarioForm.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "ui_TQuenzSelectReportesInvForm.h"

namespace tarvel::reports {

// setupUi runs first because the later lines use its widgets. The loops capture each button by
// value, since the loop variable is gone by the time of a click, and pass it on so that a shared
// handler can tell its buttons apart by tag.
TQuenzSelectReportesInvForm::TQuenzSelectReportesInvForm(QWidget* owner) : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesInvForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SetTag(3);
  BindFrame(ui->B_Salida005);
  for (QRadioButton* b : {ui->Orden_Codigo, ui->Orden_Nombre, ui->Orden_Categoria, ui->Orden_Referencia})
    connect(b, &QRadioButton::clicked, this, [this, b] { Orden_NombreClick(b); });
  for (QPushButton* b : {ui->DetalleCategoria006, ui->DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleCategoria006Click(b); }); });
  connect(ui->B_Filtros007, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Filtros007Click(); }); });
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// forward-declares them.
TQuenzSelectReportesInvForm::~TQuenzSelectReportesInvForm() = default;

TReportFrameSettings TQuenzSelectReportesInvForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kInventoryLibrary;
  s.Report = FReporte;
  s.MarginsGroup = 2;
  s.NameMaxLength = 15;
  s.NameDesignText = "ReporteInv";
  s.NameLettersOnly = true;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

// The lists come first, because the filter gets raw pointers to them, then the filters, then
// captions and geometry; the frame's own setup runs last, when caption, sizes and export name are
// in place.
void TQuenzSelectReportesInvForm::SetupReportWindow() {
  const TSetupReads reads;  // each table and layout read once
  // The shared tables (left open when the window closes).
  TModuleTables::OpenShared({TModuleTables::TModule::Sistema, TModuleTables::TModule::Inventario});
  // The category and item lists, the filters.
  CategoryList = TKeptInfoList::Make(shell::kCategoriesWindowClass, this);
  ItemList = TKeptInfoList::Make(shell::kItemsWindowClass, this);
  Filtro = ui::TForm::Create<TQuenzReportesFilterInventarioForm>(this);
  Filtro->ItemList = ItemList.get();
  Filtro->CategoryList = CategoryList.get();
  Filtro->FMenuVendedores = true;
  Operaciones = ui::TForm::Create<TQuenzFiltroOperacionesForm>(this);
  Operaciones->FConCentrosCosto = true;
  Operaciones->BindClasificaciones();
  Filtro->Operaciones = Operaciones;
  Filtro->FDetallarExistencia = Filtro->FSeriales = Filtro->FMatrices = Filtro->FCompuestos = Filtro->FLotes =
      Filtro->FDetalle = Filtro->FPuesto = false;
  // Of the seven switches cleared above four are turned on again, so FMatrices, FLotes and
  // FDetalle stay false.
  Filtro->FDetallarExistencia = Filtro->FSeriales = Filtro->FCompuestos = Filtro->FPuesto = true;
  Filtro->BindMonedas(shell::SessionSettings().MonedaDefecto);
  // An empty result stands for a missing list or a field without a title; the lines below then
  // keep the design text or hide the control.
  auto caption = [](const std::unique_ptr<TKeptInfoList>& list, const char* field) {
    return list ? list->FieldTitle(field) : std::string();
  };
  const std::pair<QRadioButton*, const char*> orders[] = {{ui->Orden_Codigo, "FI_CODIGO"},
                                                          {ui->Orden_Nombre, "FI_DESCRIPCION"},
                                                          {ui->Orden_Referencia, "FI_REFERENCIA"},
                                                          {ui->Orden_Categoria, "FI_CATEGORIA"}};
  for (const auto& [button, field] : orders)
    if (const std::string c = caption(ItemList, field); !c.empty()) button->setText(ToQ(c));
  ui->Orden_Referencia->setVisible(!caption(ItemList, "FI_REFERENCIA").empty());
  FLayoutStatus = caption(ItemList, "FI_STATUS");
  ui->GroupBoxActivos->setTitle(ToQ(FLayoutStatus));
  ui->GroupBoxActivos->setVisible(!FLayoutStatus.empty());
  if (FLayoutStatus.empty())
    ui->GroupBoxTipo->setGeometry(ui->GroupBoxActivos->x(), ui->GroupBoxTipo->y(), ui->GroupBoxOrder->width(), ui->GroupBoxTipo->height());
  FLayoutTipo = caption(CategoryList, "FD_CLASIFICACION");
  ui->GroupBoxTipo->setTitle(ToQ(FLayoutTipo));
  ui->GroupBoxTipo->setVisible(!FLayoutTipo.empty());
  ui->T3->setVisible(TableHasRecords("Scompuesto"));
  int shorten = 0;
  // Height is saved only when both groups are gone; if one remains, its row is still in use and
  // shorten stays 0.
  if (FLayoutStatus.empty() && FLayoutTipo.empty()) {
    shorten = ui->GroupBoxActivos->height();
    ui->PanelDesde->move(ui->PanelDesde->x(), ui->GroupBoxActivos->y());
  }
  SetCaption(ToQ(MenuTitleOf("MenuR_Operaciones", "O&peraciones de Inventario")));
  SetHelpContext(14280);
  ui->PanelDesde->resize(506, ui->PanelDesde->height());
  ui->EditDesde->resize(384, ui->EditDesde->height());
  ui->EditHasta->resize(384, ui->EditHasta->height());
  // Placed from the right edge of PanelDesde, so that panel must have its final place and width by
  // now: at x 8 it would give 8 + 506 + 4 = 518.
  ui->PanelKardex->move(ui->PanelDesde->x() + ui->PanelDesde->width() + 4, ui->PanelDesde->y());
  ui->PanelKardex->show();
  ui->CheckCosto->hide();
  ui->CheckDetallada->setVisible(!caption(ItemList, "FI_DESCRIPCIONDETALLADA").empty());
  ui->CheckReferencia->show();
  int left = ui->CheckCosto->x(), top = ui->CheckCosto->y(), count = 0;
  for (QCheckBox* box : {ui->CheckDetallada, ui->CheckReferencia}) {
    // isHidden() looks at the box alone, whereas isVisible() is also false while the window is not
    // on screen. A hidden box takes no place, so the next one moves up into it.
    if (box->isHidden()) continue;
    if (count == 4) {
      left += ui->CheckCosto->width() + 85;
      top = ui->CheckCosto->y();
    }
    box->move(left, top);
    top += box->height() + 3;
    ++count;
  }
  if (shorten > 0) {
    ui->PanelBotones->move(ui->PanelBotones->x(), ui->PanelBotones->y() - shorten);
    ui->PanelBack->resize(ui->PanelBack->width(), ui->PanelBack->height() - shorten);
    resize(width(), height() - shorten);
  }
  SetExportName(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  TQuenzSelectReportesForm::SetupReportWindow();
}

void TQuenzSelectReportesInvForm::FormShow() {
  TQuenzSelectReportesForm::FormShow();
  // A later show must not put the period dates back over what the user has typed.
  if (FShownOnce) return;
  FShownOnce = true;
  ui->FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  ui->FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  // Both ends get the same code, which makes a range of one item; all four kinds are checked so
  // that the item's kind cannot exclude it.
  if (!FCodigoItem.empty()) {
    ui->EditDesde->setText(ToQ(FCodigoItem));
    ui->EditHasta->setText(ToQ(FCodigoItem));
    for (QWidget* w : {static_cast<QWidget*>(ui->EditDesde), static_cast<QWidget*>(ui->EditHasta),
                       static_cast<QWidget*>(ui->DetalleCategoria006), static_cast<QWidget*>(ui->DetalleAutorizados006),
                       static_cast<QWidget*>(ui->GroupBoxOrder), static_cast<QWidget*>(ui->GroupBoxActivos)})
      w->setEnabled(false);
    for (QCheckBox* t : {ui->T1, ui->T2, ui->T3, ui->T4}) t->setChecked(true);
  }
  if (!FCodigoCategoria.empty()) {
    Filtro->LockCategorias(FCodigoCategoria);
    for (QCheckBox* t : {ui->T1, ui->T2, ui->T3, ui->T4}) t->setChecked(true);
    ui->GroupBoxTipo->setEnabled(false);
  }
  if (!FCodigoDeposito.empty()) {
    Filtro->LockDeposito(FDescripcionDeposito, FCodigoDeposito);
  }
}

// The order matters: Filtro holds pointers to both lists and to Operaciones, so it is deleted
// before them. Both filters are held by QPointer, which turns null when the form dies, so the
// check before each delete also covers a window already gone.
void TQuenzSelectReportesInvForm::FormClose(ui::TCloseAction& Action) {
  if (Filtro) delete Filtro.data();
  CategoryList.reset();
  ItemList.reset();
  if (Operaciones) delete Operaciones.data();
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesInvForm::Orden_NombreClick(QObject* Sender) {
  FOrden = static_cast<std::uint8_t>(ui::TagOf(Sender));
  const bool reference = FOrden == 3;
  // Unchecked as well as disabled, because Choices reads isChecked(), which a disabled box can
  // still answer with true.
  if (reference) ui->CheckReferencia->setChecked(false);
  ui->CheckReferencia->setEnabled(!reference);
}

// A pick for the start also fills an empty end, so one pick gives a one-item range; an end already
// filled stays, and a cancelled pick changes nothing.
void TQuenzSelectReportesInvForm::DetalleCategoria006Click(QObject* Sender) {
  if (ui::TagOf(Sender) == 0) {
    if (PickInto(ui->EditDesde) && ui->EditHasta->text().isEmpty()) ui->EditHasta->setText(ui->EditDesde->text());
  } else {
    PickInto(ui->EditHasta);
  }
}

// Writes the text that fits the chosen order: the picked key for orders 0 and 2, the description
// for 1 and the reference for 3. False means that nothing was picked.
bool TQuenzSelectReportesInvForm::PickInto(QLineEdit* Edit) {
  if (!ItemList) return false;
  const std::string key = ItemList->Pick();
  if (key.empty()) return false;
  if (FOrden == 0 || FOrden == 2) {
    Edit->setText(ToQ(key));
    return true;
  }
  TTarvelTable* items = shell::InventarioFiles()->FI_INVENTARIOS;
  // The table is shared, so its index is changed only for the search by key and then put back for
  // its other users.
  const std::string index = items->IndexName();
  items->SetIndexName("");
  if (items->FindKey({data::TVariant::FromString(key)}))
    Edit->setText(ToQ(items->FieldByName(FOrden == 1 ? "FI_DESCRIPCION" : "FI_REFERENCIA")->AsString()));
  items->SetIndexName(index);
  return true;
}

void TQuenzSelectReportesInvForm::B_Filtros007Click() {
  Filtro->EnableAvanzado();
  Filtro->ShowModal();
}

bool TQuenzSelectReportesInvForm::ExtraRunChecks() {
  if (TableHasRecords("Sinventario")) return true;
  ShowStandardMessage(9);
  return false;
}

// Dereferences both filters without a check, so it can be called only after SetupReportWindow has
// built them and before FormClose deletes them.
TInventoryReportChoices TQuenzSelectReportesInvForm::Choices() const {
  TInventoryReportChoices c;
  const TQuenzReportesFilterInventarioForm& f = *Filtro;
  const TQuenzFiltroOperacionesForm& o = *Operaciones;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  c.ExportName = ExportName().toStdString();
  c.Caption = Caption().toStdString();
  c.Orden = FOrden;
  c.TituloCodigo = CaptionTitle(ui->Orden_Codigo->text());
  c.TituloNombre = CaptionTitle(ui->Orden_Nombre->text());
  c.TituloReferencia = CaptionTitle(ui->Orden_Referencia->text());
  c.TituloStatus = shell::MenuCaptionToTitle(FLayoutStatus, false, U'&');
  c.TituloTipo = shell::MenuCaptionToTitle(FLayoutTipo, false, U'&');
  c.TituloDepositos = MenuTitleOf("Menu_Depositos", "&Depositos");
  c.Desde = text(ui->EditDesde);
  c.Hasta = text(ui->EditHasta);
  c.Activos = {ui->R1->isChecked(), ui->R2->isChecked(), ui->R3->isChecked()};
  c.Tipos = {ui->T1->isChecked(), ui->T2->isChecked(), ui->T3->isChecked(), ui->T4->isChecked()};
  c.FechaDesde = text(ui->FechaDesde);
  c.FechaHasta = text(ui->FechaHasta);
  c.SinMovimiento = ui->CheckSinMovimiento->isChecked();
  c.Detallada = ui->CheckDetallada->isChecked();
  c.Referencia = ui->CheckReferencia->isChecked();
  f.FillChoices(c);
  // Has to follow f.FillChoices, which supplies the value being narrowed: true from the filter
  // becomes false when there is no item list or its layout lacks tool item 10.
  c.DetallarExistencia = c.DetallarExistencia && ItemList && ItemList->Layout().HasToolItem(10);
  o.FillChoices(c);
  return c;
}

void TQuenzSelectReportesInvForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillInventoryBlock(block, CurrentSessionValues(), Choices());
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesInvForm.cpp"
