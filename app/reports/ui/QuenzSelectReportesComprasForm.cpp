/*
 * Runs the options window for six kinds of purchase report and turns what the user chose into the
 * data block a report run reads. The kind arrives through CreateReporte, which starts a single
 * set-up pass: it reads session settings and list layouts, picks the controls that suit the kind,
 * then places whatever is still shown. Click handlers keep dependent boxes consistent, and the
 * filter window held in FFiltro supplies the row, grouping and classification choices. At run time
 * ExtraRunChecks may stop the standard run; FillReportBlock collects the controls through Choices
 * and writes the block. The filter exists from set-up until FormClose, so choices must be gathered
 * between the two.
 */
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/ReportWait.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzSelectReportesComprasForm.h"

namespace tarvel::reports {

// Looks the module up with find, so a user whose options have no entry 6 gets false rather than an
// error.
bool PurchaseUserFilterPermission() {
  const auto& modules = shell::UserModuleGlobals().Modulos;
  const auto purchases = modules.find(6);
  return purchases != modules.end() && purchases->second.Basicas[kUserFilterPolicy];
}

// Builds the controls and wires the signals, but leaves everything that depends on the report kind
// to SetupReportWindow. The defaults are set before DbFormatoChange is connected, so filling the
// format list here does not run that handler.
TQuenzSelectReportesComprasForm::TQuenzSelectReportesComprasForm(QWidget* owner) : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesComprasForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QueryCompras = std::make_unique<TTarvelQuery>(nullptr);
  QueryCxP = std::make_unique<TTarvelQuery>(nullptr);
  // Both queries report to the same handler; Abort is passed by reference, so a stop request
  // travels back to the running query.
  for (TTarvelQuery* q : {QueryCompras.get(), QueryCxP.get()})
    q->OnQueryProgress = [this](TTarvelQuery*, std::uint16_t Percent, bool& Abort) { QueryProgress(Percent, Abort); };
  // The currency list open: the base form's look-up flag keeps Enter and
  // Escape for the list.
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnDropDown, this, [this] { FLookupDropped = true; });
  connect(ui->ComboMonedas, &ui::TwwDBComboBox::OnCloseUp, this, [this] { FLookupDropped = false; });
  // Entry 0 stands for no special format. Formats loaded later by SetupBookPanel follow it, which
  // shifts them by one against FFormatosLibro. The list stays disabled until at least one has been
  // loaded.
  ui->DbFormato->addItem(QStringLiteral("<Por Defecto>"));
  ui->DbFormato->setCurrentIndex(0);
  ui->DbFormato->setEnabled(false);
  ui->GroupCondiciones->SetItemIndex(2);
  ui->GroupBoxImpuestos->SetItemIndex(0);
  ui->GroupFiscales->SetItemIndex(1);
  ui->GroupOrientacion->SetItemIndex(0);
  BindFrame(ui->B_Salida005);

  // Routes each click through RunHandler instead of calling the method directly. The callable is
  // captured by value because the connection outlives this constructor.
  auto handler = [this](QAbstractButton* sender, auto&& f) {
    connect(sender, &QAbstractButton::clicked, this, [f] { shell::RunHandler([f] { f(); }); });
  };
  handler(ui->B_Filtros007, [this] { B_Filtros007Click(); });
  handler(ui->DetalleOperaciones006, [this] { DetalleOperaciones006Click(); });
  handler(ui->DetalleUsuariosDiario006, [this] { DetalleUsuariosDiario006Click(); });
  handler(ui->CheckDetallarItems, [this] { CheckDetallarItemsClick(); });
  handler(ui->CheckMoneda, [this] { CurrencyBoxClick(ui->CheckMoneda, ui->CheckExpresar); });
  handler(ui->CheckReexpresar, [this] { CheckReexpresarClick(); });
  handler(ui->CheckFletes, [this] { CheckFletesClick(); });
  connect(ui->DbFormato, &QComboBox::currentIndexChanged, this, [this] { DbFormatoChange(); });
  // These two boxes are watched for Backspace, which eventFilter turns into clearing the whole
  // box.
  for (QLineEdit* box : {ui->EditDocumento, ui->ActualUser}) box->installEventFilter(this);
  // The list is built inside the callback, from the same TypeBoxes order used elsewhere.
  OfferMarkAll(ui->GroupTipoTransaccion, [this] {
    const auto boxes = TypeBoxes();
    return std::vector<QCheckBox*>(boxes.begin(), boxes.end());
  });
}

// Defaulted here because the generated Ui class is complete at this point, which its unique_ptr
// needs in order to delete it.
TQuenzSelectReportesComprasForm::~TQuenzSelectReportesComprasForm() = default;

// Gives null while FFiltro is empty. FormShow and the filter button test for that; Choices
// dereferences the result directly.
TQuenzFiltroVentasForm* TQuenzSelectReportesComprasForm::Filtro() const { return FFiltro.get(); }

// This order is a contract: SetupTypes matches it by position with the flags from
// OfferedPurchaseTypes, and Choices fills TypeCaptions and TypeChecked by the same index.
// Reordering the boxes here means reordering those too.
std::array<QCheckBox*, kPurchaseTypeCount> TQuenzSelectReportesComprasForm::TypeBoxes() const {
  return {ui->CheckOrdenCompra, ui->CheckCompras, ui->CheckNotasEntrega, ui->CheckDevoluciones, ui->CheckOrdenServicio};
}

// Takes the kind once; a later call is ignored even with another kind. The flag must be set before
// SetupReportWindow is called, since that method returns at once without it.
void TQuenzSelectReportesComprasForm::CreateReporte(int ReportKind) {
  if (FKindGiven) return;
  FKindGiven = true;
  FGrupoReporte = ReportKind;
  // Set before the set-up pass on purpose: SetupKind gives this box another caption for kinds 1
  // and 2, and that later text must win.
  ui->CheckFletes->setText(ToQ("Incluir " + shell::StripTrailingColon(shell::SessionSettings().NameFleteCompra)));
  ui->CheckExistencias->setText(ToQ("Detallar " + shell::StripTrailingColon(shell::SessionSettings().NameExistencia) +
                                " disponible"));
  SetupReportWindow();
}

TReportFrameSettings TQuenzSelectReportesComprasForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kPurchasesLibrary;
  s.Report = FGrupoReporte;
  s.MarginsGroup = kPurchasesMarginsGroup;
  // The same limit of 15 is applied by hand when SetupReportWindow derives the export name from
  // the caption.
  s.NameMaxLength = 15;
  s.NameDesignText = "ReporteVta";
  s.NameLettersOnly = false;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

void TQuenzSelectReportesComprasForm::SetupReportWindow() {
  // The form is made before its opener gives the kind: the set-up waits
  // for CreateReporte (or the first showing).
  if (!FKindGiven) return;
  const TSetupReads reads;  // each table and layout read once
  const shell::TSessionSettings& s = shell::SessionSettings();
  // The period from the session is the starting range; SetupDaily later replaces the start date
  // with the working date.
  ui->FechaDesde->setText(ToQ(s.FechaInicioPeriodo));
  ui->FechaHasta->setText(ToQ(s.FechaFinPeriodo));
  FModuleTables.Open({TModuleTables::TModule::Sistema, TModuleTables::TModule::Inventario,
                      TModuleTables::TModule::Clientes, TModuleTables::TModule::Bancos,
                      TModuleTables::TModule::Proveedores, TModuleTables::TModule::Operaciones});
  // The items layout is kept for the life of the window because StackOptions and Choices consult
  // it. It can be empty, so both test it first.
  FItemList = TKeptInfoList::Make(shell::kItemsWindowClass, this);
  // The suppliers layout is needed just during this block, so its titles are copied out. Their
  // positions matter: Choices reads FTitulosProveedor by index, from 0 for FP_CODIGO to 5 for
  // FI_DESCRIPCION. Without a layout the titles keep their earlier values.
  if (const auto suppliers = ReadListLayout(shell::kSuppliersWindowClass, this)) {
    const char* fields[6] = {"FP_CODIGO", "FP_DESCRIPCION", "FP_TELEFONO", "FP_EMAIL", "FI_CODIGO", "FI_DESCRIPCION"};
    for (std::size_t i = 0; i < 6; ++i) FTitulosProveedor[i] = suppliers->FieldTitle(fields[i]);
    auto fiscal = [&](const char* field) {
      return shell::TrimChars(shell::MenuCaptionToTitle(suppliers->FieldTitle(field), false, U'&'), false, 0);
    };
    // Index 0 is FP_NIT and index 1 is FP_RIF. An empty title leaves an empty entry, which
    // SetupBookPanel and Choices take to mean that the id is not offered.
    ui->GroupFiscales->SetItems({ToQ(fiscal("FP_NIT")), ToQ(fiscal("FP_RIF"))});
  }
  BindMonedas(ui->ComboMonedas);
  // Comes after BindMonedas because the enabled state of the combo is part of the test. Much of
  // the later layout depends on whether this group ends up hidden.
  ui->GroupMonedas->setVisible(s.FlagMonedas && !s.MonedaDefecto.empty() && ui->ComboMonedas->isEnabled());
  // StackOptions can hide a box but not bring one back, so this hide survives the stacking.
  ui->CheckCompuestos->hide();
  FFiltro.Make(true, FGrupoReporte, this);
  Filtro()->BindClasificaciones();
  // Must precede SetupKind, which for kind 3 decides its defaults from which type boxes are still
  // shown.
  SetupTypes();
  ui->CheckNameProveedor->setText(
      ToQ(ui->CheckNameProveedor->text().toStdString() + " " + MenuTitleOf("Menu_Proveedores", "&Proveedores")));
  ui->CheckReexpresar->setEnabled(s.FactorMonedaReferencia > 0);
  SetupKind();
  // The currency group, as wide as the rows above it, holds its shown
  // boxes; the transaction types (or the tax panel) follow below it, with
  // the document row beside them.
  if (!ui->GroupMonedas->isHidden()) {
    const int top = FitCurrencyGroup(ui->GroupMonedas, ui->GroupTipoTransaccion, ui->PanelIva) + 4;
    ui->EditDocumento->move(ui->EditDocumento->x(), top);
    ui->ShapeDocumento->move(ui->ShapeDocumento->x(), top + 5);
    ui->LDocumento->move(ui->LDocumento->x(), top + 2);
    ui->DetalleOperaciones006->move(ui->DetalleOperaciones006->x(), top);
  }
  // With neither currency group nor tax panel, the types move up into the free space and the
  // document row goes below them. For example, a group at y 100 with height 90 puts the row at 100
  // + 90 + 6 = 196; with the types hidden too, the row starts at 104.
  if (ui->GroupMonedas->isHidden() && ui->PanelIva->isHidden()) {
    ui->GroupTipoTransaccion->move(ui->GroupTipoTransaccion->x(), ui->GroupMonedas->y());
    const int top = ui->GroupTipoTransaccion->isHidden() ? ui->GroupMonedas->y() + 4
                                                     : ui->GroupTipoTransaccion->y() + ui->GroupTipoTransaccion->height() + 6;
    ui->EditDocumento->move(ui->EditDocumento->x(), top);
    ui->ShapeDocumento->move(ui->ShapeDocumento->x(), top + 5);
    ui->LDocumento->move(ui->LDocumento->x(), top + 2);
    ui->DetalleOperaciones006->move(ui->DetalleOperaciones006->x(), top);
  }
  // Needs the caption SetupKind has just set. The cut counts QString characters, not UTF-8 bytes,
  // so an accented letter is not split.
  SetExportName(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)).left(15));
  // Runs once visibility and group positions are settled, because it stacks the boxes below the
  // lowest shown group.
  StackOptions();
  TQuenzSelectReportesForm::SetupReportWindow();
  StackButtons({ui->B_Impresora004, ui->B_Filtros007, ui->B_Exportar019, ui->B_Salida005});
  // Aligns the right edge of the orientation group with that of the exit button: a button at x
  // 500, 90 wide, and a group 130 wide give 500 + 90 - 130 = 460. It follows StackButtons because
  // it depends on the button's final place.
  ui->GroupOrientacion->move(ui->B_Salida005->x() + ui->B_Salida005->width() - ui->GroupOrientacion->width(),
                         ui->B_Salida005->y() + ui->B_Salida005->height() + 10);
  FitToShownControls();
}

// Skips missing or inactive queries, so calling it again does no further work. The shared local
// query session is closed after a query of this window that was open, and left alone when none
// was.
void TQuenzSelectReportesComprasForm::CloseQueries() {
  for (TTarvelQuery* q : {QueryCompras.get(), QueryCxP.get()}) {
    if (!q || !q->Active()) continue;
    q->Close();
    q->UnPrepare();
    if (shell::TSistemaFiles* files = shell::SistemaFiles())
      if (files->LocalQuerySession && files->LocalQuerySession->Active()) files->LocalQuerySession->Close();
  }
}

void TQuenzSelectReportesComprasForm::QueryProgress(int Percent, bool& Abort) {
  // The meter is placed at the bottom of the panel when first needed, since the panel height is
  // settled only after set-up. Raising it keeps sibling controls from covering it.
  if (ui->k7Meter->isHidden()) {
    ui->k7Meter->move(ui->k7Meter->x(), ui->PanelBack->height() - ui->k7Meter->height() - 2);
    ui->k7Meter->show();
    ui->k7Meter->raise();
  }
  ShowQueryProgress(ui->k7Meter, Percent, Abort);
}

// Sets the captions from the menu titles and closes the gaps left by types that are not offered.
// Three shown boxes 17 high, starting at y 20, land at 20, 41 and 62, leaving top at 83 and the
// group 85 high.
void TQuenzSelectReportesComprasForm::SetupTypes() {
  const std::pair<QCheckBox*, std::pair<const char*, const char*>> captions[] = {
      {ui->CheckOrdenCompra, {"Menu_OrdenesCompra", "&Ordenes de Compra"}},
      {ui->CheckOrdenServicio, {"Menu_OrdenServicio", "Ordenes de &Servicio"}},
      {ui->CheckCompras, {"Menu_Compras", "&Compras"}},
      {ui->CheckNotasEntrega, {"Menu_NotasProveedor", "&Notas de Entrega"}},
      {ui->CheckDevoluciones, {"Menu_Devolucion_Compras", "&Devoluciones"}}};
  for (const auto& [box, item] : captions) box->setText(ToQ(MenuTitleOf(item.first, item.second)));
  const auto offered = OfferedPurchaseTypes(FGrupoReporte, SystemParameter("NO_ORDENCOMPRA"),
                                            SystemParameter("NO_ORDENSERVICIO"));
  const auto boxes = TypeBoxes();
  // Read before the loop, as the first box may itself be hidden and its place then goes to the
  // next offered one.
  int top = ui->CheckOrdenCompra->y();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(offered[i]);
    if (!offered[i]) {
      // Hiding is not enough: Choices copies the checked state of the type boxes without looking
      // at visibility.
      boxes[i]->setChecked(false);
      continue;
    }
    boxes[i]->move(boxes[i]->x(), top);
    top += boxes[i]->height() + 4;
  }
  ui->GroupTipoTransaccion->resize(ui->GroupTipoTransaccion->width(), top + 2);
}

// Applies what differs between kinds 0 to 5, starting from the state left by SetupTypes. A kind
// outside that range keeps its caption and controls as they were, because the table lookup is
// guarded and the switch falls to its empty default.
void TQuenzSelectReportesComprasForm::SetupKind() {
  const bool factor = shell::SessionSettings().FactorMonedaReferencia > 0;
  struct TKindCaption {
    const char *Item, *Fallback;
    int Help;
  };
  static constexpr TKindCaption kinds[6] = {{"MenuR_ComprasGeneral", "&General de Compras", 45250},
                                            {"MenuR_ComprasProducto", "&Productos Comprados", 45750},
                                            {"MenuR_CierreDiarioCompras", "&Compras diarias", 45500},
                                            {"MenuR_ComprasTransacciones", "&Transacciones de Compras", 46000},
                                            {"MenuR_LibroCompras", "&Libro de Compras I.V.A.", 46250},
                                            {"MenuR_ComprasXProveedor", "Compras x Proveedor", 45250}};
  if (FGrupoReporte >= 0 && FGrupoReporte < 6) {
    SetCaption(ToQ(MenuTitleOf(kinds[FGrupoReporte].Item, kinds[FGrupoReporte].Fallback)));
    SetHelpContext(kinds[FGrupoReporte].Help);
  }
  switch (FGrupoReporte) {
    case 0:
      for (QCheckBox* b : {ui->DetallarFactor, ui->CheckNameProveedor, ui->CheckDescuentoParcial}) b->show();
      ui->CheckReexpresar->setVisible(factor);
      // When there is no reference factor the re-expression box is hidden, and this box takes over
      // its place instead of leaving a gap.
      ui->DetallarFactor->move(ui->DetallarFactor->x(), factor ? ui->CheckReexpresar->y() + ui->CheckReexpresar->height() + 5
                                                       : ui->CheckReexpresar->y());
      break;
    case 1:
      ui->GroupCondiciones->hide();
      // For this kind the freight box is reused as a grouping switch, which is why
      // CheckFletesClick acts for kind 1 alone. Unchecking it in code does not emit clicked, so
      // that handler does not run here.
      ui->CheckFletes->setText(ToQ("Agrupados por " + MenuTitleOf("Menu_Categorias", "De&partamentos")));
      ui->CheckFletes->setChecked(false);
      ui->CheckExistencias->show();
      ui->CheckReexpresar->setVisible(factor);
      break;
    case 2: SetupDaily(); break;
    case 3: {
      ui->GroupCondiciones->hide();
      ui->GroupStatus->move(ui->GroupCondiciones->pos());
      ui->GroupStatus->show();
      // Transit status can be chosen only if at least one of these three types is offered.
      const bool orders = !ui->CheckOrdenCompra->isHidden() || !ui->CheckNotasEntrega->isHidden() ||
                          !ui->CheckOrdenServicio->isHidden();
      ui->CheckTransito->setEnabled(orders);
      // Checks those types that are offered and clears the hidden ones, so a hidden type is not
      // sent to the report as chosen.
      for (QCheckBox* b : {ui->CheckOrdenCompra, ui->CheckNotasEntrega, ui->CheckOrdenServicio}) b->setChecked(!b->isHidden());
      ui->CheckNameProveedor->show();
      ui->CheckCostos->setChecked(false);
      ui->CheckFletes->setChecked(false);
      break;
    }
    case 4: SetupBookPanel(); break;
    case 5: ui->DetallarFactor->show(); break;
    default: break;
  }
}

// Reduces the window to a single date, a few detail boxes and, with permission, a user row. The
// end date is hidden here and completed from code in Choices.
void TQuenzSelectReportesComprasForm::SetupDaily() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  ui->FechaDesde->setText(ToQ(s.FechaTrabajo));
  for (QWidget* w : {static_cast<QWidget*>(ui->GroupTipoTransaccion), static_cast<QWidget*>(ui->GroupCondiciones),
                     static_cast<QWidget*>(ui->LDocumento), static_cast<QWidget*>(ui->EditDocumento),
                     static_cast<QWidget*>(ui->ShapeDocumento), static_cast<QWidget*>(ui->DetalleOperaciones006),
                     static_cast<QWidget*>(ui->FechaHasta), static_cast<QWidget*>(ui->LFechaHasta),
                     static_cast<QWidget*>(ui->ShapeFechaHasta)})
    w->hide();
  ui->CheckReexpresar->setVisible(s.FactorMonedaReferencia > 0);
  ui->B_Filtros007->hide();
  ui->CheckCostos->setChecked(true);
  // Clears the panel of its own check boxes; those nested in groups are not touched by the
  // direct-children search. The boxes this kind needs are shown again below, so that must stay
  // after this line.
  for (QCheckBox* b : ui->PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  ui->CheckDetallarItems->setText(QStringLiteral("Incluir detalle de los Cheques y Tarjetas de Débito"));
  ui->CheckFletes->setText(QStringLiteral("Incluir detalle de las tarjetas de crédito"));
  ui->CheckFletes->setChecked(false);
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckFletes}) {
    b->resize(400, b->height());
    b->show();
  }
  setTabOrder(ui->CheckFletes, ui->CheckCostos);
  ui->CheckOtrosPagos->setVisible(TableHasRecords("SFormasPago"));
  // The user row needs both the permission and a logged-in user code. Choices later looks at
  // whether the user box is hidden to decide if the row counts.
  if (PurchaseUserFilterPermission() && !shell::SessionUser().UserCode.empty()) {
    ui->LActualUser->setText(QStringLiteral("Usuario : "));
    const int y = ui->FechaDesde->y() + 32;
    ui->LActualUser->move(ui->LFechaDesde->x(), y + 2);
    ui->ActualUser->move(ui->FechaDesde->x(), y);
    ui->ShapeActualUser->move(ui->FechaDesde->x() - 2, y + 5);
    ui->DetalleUsuariosDiario006->move(ui->ActualUser->x() + ui->ActualUser->width() + 2, y);
    for (QWidget* w : {static_cast<QWidget*>(ui->LActualUser), static_cast<QWidget*>(ui->ActualUser),
                       static_cast<QWidget*>(ui->DetalleUsuariosDiario006)})
      w->show();
    // Kept out of the loop above because the shadow follows the session setting instead of being
    // shown with the row.
    ui->ShapeActualUser->setVisible(s.MostrarSombras);
    ui->ActualUser->clear();
  }
}

// Prepares the tax book: loads its print formats, hides the controls it does not use and decides
// whether the tax and fiscal id choices need a panel. Kind 4 reads its captions from
// GroupFiscales, so the suppliers layout must have been applied already.
void TQuenzSelectReportesComprasForm::SetupBookPanel() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  shell::TPrintFormatList formats;
  // A failed load does not stop the window from opening; the loop below works with whatever the
  // list holds, and an empty list leaves just the default entry.
  try {
    shell::LoadPrintFormats(false, kPurchaseBookFormatKind, 0, formats, false);
  } catch (...) {
  }
  for (const auto& f : formats) {
    // The header starts with a length byte followed by the text. A first byte of 4 takes bytes 1
    // to 4 as the name.
    const std::string name(reinterpret_cast<const char*>(f->Header.data()) + 1,
                           std::min<std::size_t>(f->Header[0], 255));
    // Pushed in step with the combo entry below, so combo index n belongs to FFormatosLibro[n -
    // 1]. A format without a header name is listed under its Name instead.
    FFormatosLibro.push_back(f->Name);
    ui->DbFormato->addItem(ToQ(name.empty() ? f->Name : name));
  }
  ui->DbFormato->setEnabled(!FFormatosLibro.empty());
  ui->GroupTipoTransaccion->hide();
  for (QWidget* w : {static_cast<QWidget*>(ui->LDocumento), static_cast<QWidget*>(ui->EditDocumento),
                     static_cast<QWidget*>(ui->ShapeDocumento), static_cast<QWidget*>(ui->DetalleOperaciones006)})
    w->hide();
  ui->CheckCostos->setChecked(false);
  for (QCheckBox* b : ui->PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  // The book panel: both fiscal ids offered when both have a caption.
  const QStringList ids = ui->GroupFiscales->Items();
  const bool both = ids.size() == 2 && !ids[0].isEmpty() && !ids[1].isEmpty();
  ui->GroupFiscales->setVisible(both);
  // With a caption for the second id alone, that one is chosen in advance since the user has no
  // group to choose it in.
  if (!both && ids.size() == 2 && !ids[1].isEmpty()) ui->GroupFiscales->SetItemIndex(1);
  const bool tax1 = shell::CommonSettings().Tax1Active, tax2 = shell::DataSettings().ActivarImpuesto2;
  // One tax and one id: the tax choice is fixed; else the panel shows.
  if ((!tax1 || !tax2) && !both && FFormatosLibro.empty()) {
    ui->GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
  } else {
    ui->PanelIva->move(ui->LFechaHasta->x() + 15 + 200, ui->PanelIva->y());
    ui->PanelIva->show();
    const std::string modo = SystemParameterText("MODO_IVA");
    // In this mode the tax choice is withheld even when both taxes are active; the flag also
    // reaches the report through Choices.
    FModoIva = modo == "1" || modo == "2";
    ui->GroupBoxImpuestos->setVisible(tax1 && tax2 && !FModoIva);
    // With the tax group gone, the fiscal ids move into its place and the tax is fixed in code:
    // the second if it is active, otherwise the first.
    if (ui->GroupBoxImpuestos->isHidden() || FModoIva) {
      ui->GroupFiscales->move(ui->GroupBoxImpuestos->x(), ui->GroupFiscales->y());
      ui->GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
    }
    // Takes the row of the currency group when that is hidden, otherwise the row of the
    // transaction types, which this kind does not show.
    ui->PanelIva->move(ui->PanelIva->x(), ui->GroupMonedas->isHidden() ? ui->GroupMonedas->y() : ui->GroupTipoTransaccion->y());
    ui->GroupBoxImpuestos->SetItems({ToQ(s.NombreImpuesto1), ToQ(s.NombreImpuesto2)});
    ui->CheckExpresar->hide();
  }
  // A freight setting counts only together with its own tax. If just the first tax's setting is on
  // while that tax is inactive, the box starts unchecked.
  ui->CheckFletes->setChecked((s.SumarFleteImp1Compras && tax1) || (s.SumarFleteImp2Compras && tax2));
  ui->CheckRetenciones->hide();
  // Cleared as well as hidden, because Choices reads the checked state regardless of visibility.
  ui->CheckRetenciones->setChecked(false);
}

// Finds the lowest bottom edge among the shown groups and stacks the permitted boxes from there. A
// document row at y 200, 24 high, gives 234; types ending at 250 give 256, and the larger value
// wins.
void TQuenzSelectReportesComprasForm::StackOptions() {
  int top = ui->EditDocumento->isHidden() ? ui->FechaDesde->y() + 40 : ui->EditDocumento->y() + ui->EditDocumento->height() + 10;
  if (!ui->GroupTipoTransaccion->isHidden())
    top = std::max(top, ui->GroupTipoTransaccion->y() + ui->GroupTipoTransaccion->height() + 6);
  if (!ui->ActualUser->isHidden()) top = std::max(top, ui->ActualUser->y() + ui->ActualUser->height() + 10);
  if (!ui->GroupMonedas->isHidden()) top = std::max(top, ui->GroupMonedas->y() + ui->GroupMonedas->height() + 6);
  if (!ui->PanelIva->isHidden()) top = std::max(top, ui->PanelIva->y() + ui->PanelIva->height() + 6);
  const bool tool9 = FItemList && FItemList->Layout().HasToolItem(9);
  const bool tool10 = FItemList && FItemList->Layout().HasToolItem(10);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {ui->CheckDetallarItems, true},
      {ui->CheckCostos, tool9},
      {ui->CheckFletes, true},
      {ui->CheckOtrosPagos, true},
      {ui->CheckSeriales, TableHasRecords("Sseriales")},
      {ui->CheckCompuestos, TableHasRecords("Scompuesto")},
      {ui->CheckExistencias, tool10},
      {ui->CheckNameProveedor, true},
      {ui->CheckDescuentoParcial, true}};
  for (const auto& [box, allowed] : boxes) {
    // A box needs to have been left shown by the earlier steps and to be allowed here. Skipped
    // boxes do not advance top, so the stack has no gaps.
    const bool visible = !box->isHidden() && allowed;
    box->setVisible(visible);
    if (!visible) continue;
    box->move(box->x(), top);
    top += box->height() + 3;
  }
}

// Completes the set-up with the current FGrupoReporte if no kind was given before showing. The
// supplier is filled in on the first showing only, so showing the window again does not overwrite
// later filter choices.
void TQuenzSelectReportesComprasForm::FormShow() {
  if (!FKindGiven) CreateReporte(FGrupoReporte);
  TQuenzSelectReportesForm::FormShow();
  if (FShownOnce) return;
  FShownOnce = true;
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->SetRowText(kRowProveedores, FInfoProveedor);
  // A supplier preset by the opener cannot be changed in the filter; an empty one leaves the row
  // open.
  if (!FInfoProveedor.empty()) f->LockRow(kRowProveedores);
}

// Drops the filter and the items layout before the module tables are closed, then the queries, and
// leaves the base class for last. After this Filtro gives null and Choices must not be called.
void TQuenzSelectReportesComprasForm::FormClose(ui::TCloseAction& Action) {
  FFiltro.Release();
  FItemList.reset();
  FFormatosLibro.clear();
  // Has to come before Close, so that the tables are marked as kept by the time it runs.
  if (FDesdeInfo) FModuleTables.Keep();
  FModuleTables.Close();
  CloseQueries();
  TQuenzSelectReportesForm::FormClose(Action);
}

// Shows the filter and then brings the boxes into line with its detail setting. Without detail,
// the item, serial and composite boxes lose their checks; with it, they keep whatever they had.
void TQuenzSelectReportesComprasForm::B_Filtros007Click() {
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->PrepareForShow(!ui->GroupMonedas->isHidden());
  f->ShowModal();
  const bool d = f->Detallado();
  ui->CheckDetallarItems->setEnabled(d);
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckSeriales, ui->CheckCompuestos})
    b->setChecked(b->isChecked() && ui->CheckDetallarItems->isEnabled());
  ui->CheckNameProveedor->setChecked(ui->CheckNameProveedor->isChecked() && !ui->CheckNameProveedor->isHidden() && d);
}

// Opens the purchases inquiry as a picker, with the document kinds matched to the types offered in
// this window. If the picker cannot be made, the document already chosen stays.
void TQuenzSelectReportesComprasForm::DetalleOperaciones006Click() {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kPurchasesInquiryClass, this);
  if (!made) return;
  shell::TDocumentPickerSettings s;
  s.Title = "Información de Compras";
  s.InitialKind = 6;
  s.AllowedKinds = {6};
  if (!ui->CheckDevoluciones->isHidden()) s.AllowedKinds.push_back(7);
  const bool others = !ui->CheckOrdenCompra->isHidden() || !ui->CheckNotasEntrega->isHidden() ||
                      !ui->CheckOrdenServicio->isHidden();
  // One offered type among the three is enough to admit this whole set of kinds; with none, the
  // matching menu items are hidden as well.
  if (others)
    for (int k : {5, 8, 23}) s.AllowedKinds.push_back(k);
  s.CheckedKinds = s.AllowedKinds;
  if (!others)
    for (const char* item : {"Title_Transferencia", "Title_OrdenServicio", "Title_Ajuste"})
      s.HiddenKindItems.push_back(item);
  s.SharedDocuments = PurchaseUserFilterPermission();
  made.Window->SetPickerSettings(s);
  made.Window->RunPicker();
  // Text and internal number are cleared together before the result is read, so leaving the picker
  // without a choice removes the earlier document.
  ui->EditDocumento->clear();
  FNumeroDocumento.clear();
  if (const auto picked = made.Window->PickedDocument()) {
    ui->EditDocumento->setText(ToQ(picked->Document));
    FNumeroDocumento = std::to_string(picked->InternalNumber);
  }
}

void TQuenzSelectReportesComprasForm::DetalleUsuariosDiario006Click() {
  // Unlike the document picker, leaving this one without a choice keeps the previous user. Name
  // and code are replaced together.
  if (const auto user = PickReportUser(this)) {
    ui->ActualUser->setText(ToQ(user->Nombre));
    FCodigoUsuarioDiario = user->Code;
  }
}

void TQuenzSelectReportesComprasForm::CheckDetallarItemsClick() {
  // The dependent boxes are only disabled and may stay checked; Choices also requires the item
  // detail box before it reports serials or composites.
  for (QCheckBox* b : {ui->CheckSeriales, ui->CheckCompuestos}) b->setEnabled(ui->CheckDetallarItems->isChecked());
}

// Re-expression and the currency choice exclude each other. A click in either direction clears the
// currency box, and unchecking re-expression makes it available again, unchecked.
void TQuenzSelectReportesComprasForm::CheckReexpresarClick() {
  ui->CheckMoneda->setEnabled(!ui->CheckReexpresar->isChecked());
  if (ui->CheckReexpresar->isEnabled()) ui->CheckMoneda->setChecked(false);
}

// Grouping by department rules out item detail, so checking the box clears and disables the four
// detail boxes. Unchecking enables them, then ties serials and composites back to the item box; as
// that was cleared, both stay disabled until it is checked.
void TQuenzSelectReportesComprasForm::CheckFletesClick() {
  if (FGrupoReporte != 1) return;
  const bool c = ui->CheckFletes->isChecked();
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckSeriales, ui->CheckCompuestos, ui->CheckExistencias}) {
    if (c) b->setChecked(false);
    b->setEnabled(!c);
  }
  if (!c)
    for (QCheckBox* b : {ui->CheckSeriales, ui->CheckCompuestos}) b->setEnabled(ui->CheckDetallarItems->isChecked());
}

// A chosen book format fixes the condition at index 2, the same value the constructor sets; going
// back to entry 0 lets the user choose again.
void TQuenzSelectReportesComprasForm::DbFormatoChange() {
  ui->GroupCondiciones->setEnabled(ui->DbFormato->currentIndex() == 0);
  if (!ui->GroupCondiciones->isEnabled()) ui->GroupCondiciones->SetItemIndex(2);
}

// Backspace empties the whole box, as a partly erased document or user would no longer match what
// was picked. The internal document number goes with its text, and returning true stops the box
// from handling the key itself.
bool TQuenzSelectReportesComprasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && (Watched == ui->EditDocumento || Watched == ui->ActualUser) &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace) {
    static_cast<QLineEdit*>(Watched)->clear();
    if (Watched == ui->EditDocumento) FNumeroDocumento.clear();
    return true;
  }
  return TQuenzSelectReportesForm::eventFilter(Watched, Event);
}

void TQuenzSelectReportesComprasForm::PrintBookFormat(int Mode, const std::string& Format) {
  (void)Mode;
  (void)Format;
  ++FBookFormatRuns;
}

// A false result ends the standard run, either because there are no records to report or because a
// book format was chosen. Kinds 2 and 4 skip the inventory and operations check.
bool TQuenzSelectReportesComprasForm::ExtraRunChecks() {
  if (FGrupoReporte != 2 && FGrupoReporte != 4 &&
      (!TableHasRecords("Sinventario") || !TableHasRecords("SOperacionInv", true))) {
    ShowStandardMessage(9);
    return false;
  }
  const int format = ui->DbFormato->currentIndex();
  // Index 0, or -1 for no selection, continues with the standard report. Index 2 passes
  // FFormatosLibro[1], because entry 0 is the default.
  if (FGrupoReporte == 4 && format > 0 && format <= static_cast<int>(FFormatosLibro.size())) {
    PrintBookFormat(RunTag(), FFormatosLibro[static_cast<std::size_t>(format - 1)]);
    return false;
  }
  return true;
}

// "Enabled" below is the control's own state: the run disables PanelBack
// while it fills the block.
TPurchaseReportChoices TQuenzSelectReportesComprasForm::Choices() {
  const TSetupReads reads;  // the system parameters read through one table
  TQuenzFiltroVentasForm& f = *Filtro();
  const shell::TSessionSettings& s = shell::SessionSettings();
  TPurchaseReportChoices c;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  // Tests the enabled state only up to PanelBack, so a box that is checked but disabled by itself
  // counts as off, while disabling the panel for the run changes nothing.
  auto on = [this](QCheckBox* b) { return b->isChecked() && b->isEnabledTo(ui->PanelBack); };
  c.ExportName = ExportName().toStdString();
  c.Caption = Caption().toStdString();
  auto itemTitle = [this](const char* field) {
    return FItemList ? shell::MenuCaptionToTitle(FItemList->FieldTitle(field), false, U'&') : std::string();
  };
  c.TituloCodigo = itemTitle("FI_CODIGO");
  c.TituloNombre = itemTitle("FI_DESCRIPCION");
  const auto boxes = TypeBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    c.TypeCaptions[i] = boxes[i]->text().toStdString();
    c.TypeChecked[i] = boxes[i]->isChecked();
  }
  f.FillRowChoices(c);
  c.CaptionMoneda = ui->ComboMonedas->isVisibleTo(this) ? ui->LMonedas->text().toStdString() : std::string();
  // The user restriction and, for the daily report, one day.
  TUserRestrictionInput u;
  u.Daily = FGrupoReporte == 2;
  u.LoggedCode = shell::SessionUser().UserCode;
  u.LoggedName = s.NombreUsuario;
  u.WindowUserCaption = ui->LActualUser->text().toStdString();
  f.FillUserFilter(u);
  u.DailyUserShown = !ui->ActualUser->isHidden();
  u.DailyUserCaption = ui->LActualUser->text().toStdString();
  u.DailyUserText = text(ui->ActualUser);
  u.DailyUserCode = FCodigoUsuarioDiario;
  c.Usuario = ResolveUserRestriction(u);
  // Must run before the two date boxes are read below, since the end date is hidden for the daily
  // report.
  if (u.Daily) CompleteDailyBoxes(ui->FechaDesde, ui->FechaHasta, false);
  // The tool item is tested again because StackOptions may hide this box while leaving it checked.
  c.Costos = FItemList && FItemList->Layout().HasToolItem(9) && ui->CheckCostos->isChecked();
  c.Seriales = ui->CheckDetallarItems->isChecked() && ui->CheckSeriales->isChecked();
  c.Compuestos = ui->CheckDetallarItems->isChecked() && ui->CheckCompuestos->isChecked();
  c.FechaDesde = text(ui->FechaDesde);
  c.FechaHasta = text(ui->FechaHasta);
  c.Existencia = ui->CheckExistencias->isChecked();
  c.Agrupado = f.GroupingCode();
  c.CaptionAgrupado = f.GroupingCaption();
  c.DetallarFactor = ui->DetallarFactor->isChecked();
  // The currency fields are filled only if the group is shown, its box is checked and a currency
  // is chosen; otherwise they keep their defaults.
  if (!ui->GroupMonedas->isHidden() && ui->CheckMoneda->isChecked() && CurrencyChosen(ui->ComboMonedas)) {
    c.MonedaActiva = true;
    c.MonedaCodigo = ChosenCurrency(ui->ComboMonedas);
    c.Moneda = ui->ComboMonedas->currentText().toStdString();
    c.Expresar = ui->CheckExpresar->isChecked();
  }
  namespace O = PurchaseOption;
  auto& o = c.Opciones;
  // A group with no selection gives -1, which max turns into 0, the first choice. The other index
  // options below are treated the same way.
  o[O::Condicion] = std::max(0, ui->GroupCondiciones->ItemIndex());
  o[O::Subtotales] = f.Subtotales();
  o[O::Fletes] = ui->CheckFletes->isChecked();
  o[O::DetallarItems] = ui->CheckDetallarItems->isChecked();
  o[O::Criterio] = std::max(0, f.Criterio());
  o[O::Existencia] = on(ui->CheckExistencias);
  o[O::Impuesto] = std::max(0, ui->GroupBoxImpuestos->ItemIndex());
  // Depends on the filter's detail setting as well as on the box, matching the rule applied after
  // the filter closes.
  o[O::NombreProveedor] = ui->CheckNameProveedor->isChecked() && f.Detallado();
  o[O::Orientacion] = std::max(0, ui->GroupOrientacion->ItemIndex());
  o[O::Monedas] = !ui->GroupMonedas->isHidden();
  o[O::ModoIva] = FModoIva;
  o[O::DescuentoParcial] = ui->CheckDescuentoParcial->isChecked();
  o[O::Retenciones] = ui->CheckRetenciones->isChecked();
  o[O::Reexpresar] = ui->CheckReexpresar->isChecked();
  o[O::OtrosPagos] = ui->CheckOtrosPagos->isChecked();
  const int fiscal = ui->GroupFiscales->ItemIndex();
  // The selected id counts only if its caption is not empty; otherwise 20 is sent. With captions
  // NIT and an empty second entry, index 0 gives 0 and index 1 gives 20.
  c.Fiscal = fiscal >= 0 && fiscal < ui->GroupFiscales->Items().size() && !ui->GroupFiscales->Items()[fiscal].isEmpty()
                 ? fiscal
                 : 20;
  c.Status = {on(ui->CheckTransito), on(ui->CheckPendientes), on(ui->CheckProcesadas), on(ui->CheckAnulados)};
  c.Documento = text(ui->EditDocumento);
  // Holds the internal number of a picked document as text, and is empty when none was picked or
  // the box was cleared.
  c.DocumentoNumero = FNumeroDocumento;
  if (f.ClasificacionElegida()) {
    c.ConClasificacion = true;
    c.ClasificacionTexto = f.ClasificacionTexto();
    c.ClasificacionCodigo = f.ClasificacionCodigo();
  }
  c.Centro = f.RowText(kRowCentro);
  c.CentroCodigo = f.FCodigoCentro;
  c.Monto = FMonto;
  c.TituloProveedorCodigo = FTitulosProveedor[0];
  c.TituloProveedorNombre = FTitulosProveedor[1];
  c.TituloProveedorTelefono = FTitulosProveedor[2];
  c.TituloProveedorEmail = FTitulosProveedor[3];
  c.TituloProveedorItem = FTitulosProveedor[4];
  c.TituloProveedorItemNombre = FTitulosProveedor[5];
  // Falls back to the built-in wording when the system parameter is empty, so the report has a
  // name and an abbreviation for both kinds of note.
  auto parameter = [](const char* name, const char* fallback) {
    const std::string value = SystemParameterText(name);
    return value.empty() ? std::string(fallback) : value;
  };
  c.NameND = parameter("NameNDProveedor", "Notas de Débito");
  c.AbreND = parameter("AbreNDProveedor", "N/D");
  c.NameNC = parameter("NameNCProveedor", "Notas de Crédito");
  c.AbreNC = parameter("AbreNCProveedor", "N/C");
  return c;
}

// Wraps the caller's buffer and fills it from the session values and the controls as they stand at
// this moment; nothing is cached between runs.
void TQuenzSelectReportesComprasForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  FillPurchasesBlock(block, CurrentSessionValues(), Choices());
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesComprasForm.cpp"
