/*
 * Runs the options window shared by the sales reports, where a group number decides which controls
 * appear, what they are called and where they sit. CreateReporte stores that number and starts the
 * set-up, which makes the filter window, offers the transaction types, applies the group's own
 * layout and then stacks whatever is left showing. Click handlers keep dependent boxes consistent
 * while the user chooses. When the report runs, Choices gathers the controls, the filter window
 * and the session settings into one structure, and FillReportBlock turns that into the block. The
 * group must be given before the set-up, and the filter window must exist before Choices is
 * called.
 */
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/reports/ui/SetupReads.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/RadioColumns.h"
#include "ui_TQuenzSelectReportesVentasForm.h"

namespace tarvel::reports {

namespace {


// A date box's text as a date (0 when it does not read as one).
TDateTime SalesWindowDate(const std::string& Text) {
  // The session's day and month order decides how the first two numbers are read. "03/04/2024"
  // gives a = 3 and b = 4, which is 4 March when the month comes first and 3 April otherwise.
  // Fewer than three numbers, or a combination that is no real date, ends in 0, which callers
  // treat as no date.
  int a = 0, b = 0, y = 0;
  if (std::sscanf(Text.c_str(), "%d/%d/%d", &a, &b, &y) != 3) return 0;
  const bool monthFirst = shell::SessionSettings().FechaMesPrimero;
  TDateTime date = 0;
  if (!TryEncodeDate(y, monthFirst ? a : b, monthFirst ? b : a, date)) return 0;
  return date;
}

// The error_code overload makes a failed lookup answer false instead of throwing, so a path that
// cannot be examined counts as an absent file.
bool SalesFileExists(const std::string& PathText) {
  std::error_code error;
  return std::filesystem::exists(os::NativePathFromUtf8(PathText), error);
}

}  // namespace

// Only the set-up that holds for every group happens here: default choices, signal connections and
// event filters. Whatever depends on the group waits for SetupReportWindow.
TQuenzSelectReportesVentasForm::TQuenzSelectReportesVentasForm(QWidget* owner) : TQuenzSelectReportesForm(owner), ui(std::make_unique<Ui::TQuenzSelectReportesVentasForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  for (QComboBox* box : {ui->BoxAM, ui->BoxPM}) {
    box->addItem(QStringLiteral("A.M."));
    box->addItem(QStringLiteral("P.M."));
    box->setCurrentIndex(0);
  }
  // The positions matter more than the texts: DbFormatoChange tests for indexes 0, 1 and 2, and
  // SetupTaxPanel adds the designed formats after them, from index 3. A new fixed entry would
  // shift both.
  for (const char* item : {"<Por Defecto>", "Isla de Margarita", "Libro x Resumen diario"})
    ui->DbFormato->addItem(QString::fromUtf8(item));
  ui->DbFormato->setCurrentIndex(0);
  ui->GroupCondiciones->SetItemIndex(2);
  ui->GroupBoxImpuestos->SetItemIndex(0);
  ui->GroupFiscales->SetItemIndex(1);
  ui->GroupOrientacion->SetItemIndex(0);
  BindFrame(ui->B_Salida005);

  // The sender is cast without a check, so only buttons may be passed. The callable is copied into
  // the connection, and each click goes through shell::RunHandler rather than calling the method
  // directly.
  auto handler = [this](QObject* sender, auto&& f) {
    connect(static_cast<QAbstractButton*>(sender), &QAbstractButton::clicked, this,
            [f] { shell::RunHandler([f] { f(); }); });
  };
  handler(ui->B_Filtros007, [this] { B_Filtros007Click(); });
  handler(ui->DetalleOperaciones006, [this] { DetalleOperaciones006Click(); });
  handler(ui->CheckDetallarItems, [this] { CheckDetallarItemsClick(); });
  handler(ui->CheckMoneda, [this] { CurrencyBoxClick(ui->CheckMoneda, ui->CheckExpresar); });
  handler(ui->CheckReexpresar, [this] { CheckReexpresarClick(); });
  handler(ui->CheckDetalledePago, [this] { CheckDetalledePagoClick(); });
  handler(ui->CheckFletes, [this] { CheckFletesClick(); });
  handler(ui->CheckReporteDian, [this] { CheckReporteDianClick(); });
  handler(ui->DetalleUsuariosDiario006, [this] { DetalleUsuariosDiario006Click(); });
  handler(ui->B_Estacion, [this] { B_EstacionClick(); });
  // Connected after the fixed entries are added and index 0 is chosen, so filling the combo does
  // not run DbFormatoChange while the window is still being built.
  connect(ui->DbFormato, &QComboBox::currentIndexChanged, this, [this] { DbFormatoChange(); });
  connect(ui->ActualUser, &QLineEdit::textChanged, this, [this] { ActualUserChange(); });
  // Hour boxes are checked twice: eventFilter refuses unwanted characters as they are typed, and
  // HoraExit normalizes the whole text when editing finishes.
  for (QLineEdit* box : {ui->HoraInicio, ui->HoraFinal}) {
    box->installEventFilter(this);
    connect(box, &QLineEdit::editingFinished, this, [this, box] { HoraExit(box); });
  }
  for (QLineEdit* box : {ui->EditDocumento, ui->ActualUser}) box->installEventFilter(this);
  OfferMarkAll(ui->GroupTipoTransaccion, [this] {
    const auto boxes = TypeBoxes();
    return std::vector<QCheckBox*>(boxes.begin(), boxes.end());
  });
  // The station combo has its own context menu, whose one entry reads the stations again. exec
  // waits for the choice and returns null when the menu is dismissed, so nothing runs in that
  // case.
  ui->LComboEstacion->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->LComboEstacion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* reload = menu.addAction(QStringLiteral("Inicializar Estaciones"));
    if (menu.exec(ui->LComboEstacion->mapToGlobal(at)) == reload) shell::RunHandler([this] { InicializarEstacionesClick(); });
  });
}

TQuenzSelectReportesVentasForm::~TQuenzSelectReportesVentasForm() = default;

TQuenzFiltroVentasForm* TQuenzSelectReportesVentasForm::Filtro() const { return FFiltro.get(); }

// The order is a contract: OfferedSalesTypes answers by these positions in SetupTypes, and Choices
// writes TypeCaptions and TypeChecked by the same index. Moving an entry would attach one type's
// state to another.
std::array<QCheckBox*, kSalesTypeCount> TQuenzSelectReportesVentasForm::TypeBoxes() const {
  return {ui->CheckPresupuestos, ui->CheckFacturas, ui->CheckFacturasLote, ui->CheckApartados, ui->CheckNotasEntrega, ui->CheckPedidos,
          ui->CheckDevoluciones};
}

// The first group given wins and later calls do nothing. The flag is set before SetupReportWindow
// because that method returns at once while it is false. The two captions are also written first,
// since groups 1 and 2 replace the text of CheckFletes during the set-up.
void TQuenzSelectReportesVentasForm::CreateReporte(int ReportGroup) {
  if (FGrupoDado) return;
  FGrupoDado = true;
  FGrupoReporte = ReportGroup;
  ui->CheckExistencias->setText(ToQ("Detallar " + shell::StripTrailingColon(shell::SessionSettings().NameExistencia) +
                                " disponible"));
  ui->CheckFletes->setText(ToQ("Incluir " + shell::StripTrailingColon(shell::SessionSettings().NameFleteVenta)));
  SetupReportWindow();
}

TReportFrameSettings TQuenzSelectReportesVentasForm::Settings() const {
  TReportFrameSettings s;
  s.Library = kSalesLibrary;
  const std::optional<int> report = ReportNumber();
  // CheckReporteDian adds 90 to the report number, so report 2 becomes 92. A format without a
  // number counts as 0 here, and ExtraRunChecks stops such a run.
  s.Report = (ui->CheckReporteDian && ui->CheckReporteDian->isChecked() ? 90 : 0) + report.value_or(0);
  s.MarginsGroup = kSalesMarginsGroup;
  s.NameMaxLength = 25;
  s.NameDesignText = "ReporteVta";
  s.NameLettersOnly = false;
  s.WarnedFormats = {2, 3, 4, 6};
  return s;
}

// The result depends on both the group and the chosen format, and is empty for a designed format.
// Callers must handle the empty case, as Settings and ExtraRunChecks do.
std::optional<int> TQuenzSelectReportesVentasForm::ReportNumber() const {
  return SalesReportNumber(FGrupoReporte, ui->DbFormato ? ui->DbFormato->currentIndex() : 0);
}

void TQuenzSelectReportesVentasForm::SetupReportWindow() {
  // FormCreate runs before the opener gives the group: the set-up waits for
  // CreateReporte (or the first showing).
  if (!FGrupoDado) return;
  const TSetupReads reads;  // each table and layout read once
  ui->FechaDesde->setText(ToQ(shell::SessionSettings().FechaInicioPeriodo));
  ui->FechaHasta->setText(ToQ(shell::SessionSettings().FechaFinPeriodo));
  ui->ShapeEstacion->hide();
  TModuleTables::OpenShared({TModuleTables::TModule::Sistema});
  BindMonedas(ui->ComboMonedas);
  // Three conditions must hold: the session uses currencies, a default currency is set, and the
  // combo is still enabled after BindMonedas. Much of the later layout depends on whether this
  // group is hidden.
  ui->GroupMonedas->setVisible(shell::SessionSettings().FlagMonedas && !shell::SessionSettings().MonedaDefecto.empty() &&
                           ui->ComboMonedas->isEnabled());
  // The filter window has to be made before the next line dereferences it. The group number goes
  // in with it, and FormClose releases it.
  FFiltro.Make(false, FGrupoReporte, this);
  Filtro()->BindClasificaciones();
  // Types are settled before SetupGroup, because group 3 looks at which type boxes are hidden to
  // decide what to check and enable.
  SetupTypes();
  ui->T3->setVisible(TableHasRecords("Scompuesto"));
  // The clients' title is appended to the box's present text, so running this line twice on the
  // same window would repeat the title.
  ui->CheckNameCliente->setText(ToQ(ui->CheckNameCliente->text().toStdString() + " " + MenuTitleOf("Menu_Clientes", "C&lientes")));
  ui->CheckReexpresar->setEnabled(shell::SessionSettings().FactorMonedaReferencia > 0);
  SetupGroup();
  // The currency group, as wide as the rows above it, holds its shown
  // boxes; the transaction types (or the tax panel) follow below it.
  if (!ui->GroupMonedas->isHidden()) FitCurrencyGroup(ui->GroupMonedas, ui->GroupTipoTransaccion, ui->PanelIva);
  // Without the currency group the transaction types are in its place, the
  // document row beside them; with it the document box goes below its
  // caption, beside the transaction types.
  if (ui->GroupMonedas->isHidden() && ui->PanelIva->isHidden()) {
    // All four controls are placed from one base line. With GroupMonedas at y 100 the edit and its
    // button go to 104, the label to 106 and the shape to 109.
    const int top = ui->GroupMonedas->y() + 4;
    ui->EditDocumento->move(ui->EditDocumento->x(), top);
    ui->ShapeDocumento->move(ui->ShapeDocumento->x(), top + 5);
    ui->LDocumento->move(ui->LDocumento->x(), top + 2);
    ui->DetalleOperaciones006->move(ui->DetalleOperaciones006->x(), top);
  } else if (!ui->GroupMonedas->isHidden()) {
    // Here the caption sits above the box. With the transaction types at y 150 and a label 16
    // high, the label goes to 154, the edit and its button to 174 and the shape to 179.
    ui->LDocumento->move(ui->LDocumento->x(), ui->GroupTipoTransaccion->y() + 4);
    const int top = ui->LDocumento->y() + ui->LDocumento->height() + 4;
    const int left = ui->LDocumento->x() + 2;
    ui->ShapeDocumento->move(left - 2, top + 5);
    ui->EditDocumento->move(left, top);
    ui->DetalleOperaciones006->move(left + ui->EditDocumento->width(), top);
  }
  // The export name is taken from the window caption, so this must come after SetupGroup, which
  // sets the caption for the group.
  SetExportName(ToQ(shell::TrimChars(Caption().toStdString(), true, 0)));
  StackOptions();
  TQuenzSelectReportesForm::SetupReportWindow();
  // The value StackButtons returns is kept because FillSeries uses it as the top of the series
  // row, so the series can only be placed after this line.
  FTopeBotones = StackButtons({ui->B_Impresora004, ui->B_Filtros007, ui->B_Exportar019, ui->B_Salida005});
  if (FGrupoReporte == 2 || FGrupoReporte == 4 || FGrupoReporte == 7) FillSeries();
  // Lines up the right edges of the hours group and the exit button. A button at x 500 with width
  // 90 and a group 200 wide give x = 390, and both end at 590. It is measured from the button, so
  // it follows StackButtons.
  if (FGrupoReporte == 0) ui->GroupHoras->move(ui->B_Salida005->x() - ui->GroupHoras->width() + ui->B_Salida005->width(),
                                           ui->B_Salida005->y() + ui->B_Salida005->height() + 10);
  // Comes last so that the window is measured with every control already shown, hidden or moved.
  FitToShownControls();
}

// Each box takes its caption from the menu, with the text given here as the second argument. The
// numbering parameters then go to OfferedSalesTypes with the group, and its answer decides which
// boxes remain.
void TQuenzSelectReportesVentasForm::SetupTypes() {
  const std::pair<QCheckBox*, std::pair<const char*, const char*>> captions[] = {
      {ui->CheckPresupuestos, {"Menu_Presupuestos", "&Presupuestos"}}, {ui->CheckFacturas, {"Menu_Facturas", "&Facturas"}},
      {ui->CheckFacturasLote, {"Menu_FacturaLote", "F&acturas en lote"}}, {ui->CheckApartados, {"Menu_Apartados", "&Apartados"}},
      {ui->CheckNotasEntrega, {"Menu_NotasdeEntrega", "&Notas de Entrega"}}, {ui->CheckPedidos, {"Menu_Pedidos", "&Pedidos"}},
      {ui->CheckDevoluciones, {"Menu_Devoluciones", "&Devoluciones"}}};
  for (const auto& [box, item] : captions) box->setText(ToQ(MenuTitleOf(item.first, item.second)));
  TDocumentCounters counters;
  counters.Presupuesto = SystemParameter("NO_PRESUPUESTO");
  counters.FacturaLote = SystemParameter("NO_FACTURALOTE");
  counters.NotaEntrega = SystemParameter("NO_NOTAENTREGA");
  counters.Pedido = SystemParameter("NO_PEDIDO");
  counters.Apartado = SystemParameter("NO_APARTADO");
  const auto offered = OfferedSalesTypes(FGrupoReporte, counters);
  const auto boxes = TypeBoxes();
  int top = ui->CheckPresupuestos->y(), lost = 0;
  // Offered boxes close up so that hidden ones leave no gap. Starting at y 10 with boxes 20 high,
  // if the second is not offered the first stays at 10 and the third goes to 34. Boxes not offered
  // are also unchecked, because Choices reads the check of every type, hidden or not.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->setVisible(offered[i]);
    if (!offered[i]) {
      boxes[i]->setChecked(false);
      lost += boxes[i]->height() + 4;
      continue;
    }
    boxes[i]->move(ui->CheckPresupuestos->x(), top);
    top += boxes[i]->height() + 4;
  }
  // The group ends just under its last box but is never lower than 48, which keeps a usable frame
  // when few or no types are offered.
  ui->GroupTipoTransaccion->resize(ui->GroupTipoTransaccion->width(), std::max(48, top + 4));
  (void)lost;
}

// Each case starts from the designed layout and changes only what its group needs. A group number
// without a case keeps the designed caption and controls.
void TQuenzSelectReportesVentasForm::SetupGroup() {
  const bool factor = shell::SessionSettings().FactorMonedaReferencia > 0;
  switch (FGrupoReporte) {
    case 0:
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasGeneral", "&General de Ventas")));
      SetHelpContext(34250);
      for (QCheckBox* b : {ui->CheckDescuentoParcial, ui->CheckNameCliente, ui->CheckDescuentos, ui->CheckDetalledePago, ui->CheckVencimiento})
        b->show();
      ui->CheckReexpresar->setVisible(factor);
      ui->DetallarFactor->show();
      // Takes the place of CheckReexpresar when that box is hidden for lack of a reference factor,
      // and goes below it otherwise.
      ui->DetallarFactor->move(ui->DetallarFactor->x(), factor ? ui->CheckReexpresar->y() + ui->CheckReexpresar->height() + 5
                                                       : ui->CheckReexpresar->y());
      ui->GroupHoras->show();
      break;
    case 1:
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasProducto", "&Productos vendidos")));
      SetHelpContext(34750);
      ui->GroupCondiciones->hide();
      // In group 1 this box no longer means freight: it groups the products by department.
      // CheckFletesClick therefore does its work only for this group, while Choices still sends
      // the state under the Fletes option.
      ui->CheckFletes->setText(ToQ("Agrupados por " + MenuTitleOf("Menu_Categorias", "De&partamentos")));
      ui->CheckFletes->setChecked(false);
      ui->CheckExistencias->show();
      ui->CheckReexpresar->setVisible(factor);
      ui->GroupBoxTipo->move(ui->GroupCondiciones->pos());
      ui->GroupBoxTipo->show();
      ui->CheckItemsTransito->show();
      ui->CheckSubCategoria->show();
      break;
    case 2: SetupDaily(); break;
    case 3: {
      SetCaption(ToQ(MenuTitleOf("MenuR_VentasTransacciones", "&Transacciones de Ventas")));
      SetHelpContext(35000);
      ui->GroupCondiciones->hide();
      ui->GroupStatus->move(ui->GroupCondiciones->pos());
      ui->GroupStatus->show();
      // In-transit status is offered only when at least one of these four types is. SetupTypes has
      // already hidden the others, so the hidden flags can be trusted as the answer here.
      ui->CheckTransito->setEnabled(!ui->CheckPresupuestos->isHidden() || !ui->CheckApartados->isHidden() ||
                                !ui->CheckNotasEntrega->isHidden() || !ui->CheckPedidos->isHidden());
      for (QCheckBox* b : {ui->CheckPresupuestos, ui->CheckFacturasLote, ui->CheckNotasEntrega, ui->CheckPedidos})
        b->setChecked(!b->isHidden());
      ui->CheckCostos->setChecked(false);
      ui->CheckFletes->setChecked(false);
      for (QCheckBox* b : {ui->CheckDescuentos, ui->CheckDescuentoParcial, ui->CheckNameCliente, ui->CheckVencimiento}) b->show();
      break;
    }
    case 4:
    case 7: SetupTaxPanel(); break;
    default: break;
  }
}

// The daily report covers one working day, so the types, the payment condition, the document and
// the end date all disappear. Several check boxes are reused with other captions, and the station
// and user rows are added.
void TQuenzSelectReportesVentasForm::SetupDaily() {
  ui->FechaDesde->setText(ToQ(shell::SessionSettings().FechaTrabajo));
  SetCaption(ToQ(MenuTitleOf("MenuR_CierreDiario", "&Ventas diarias")));
  SetHelpContext(34500);
  for (QWidget* w : {static_cast<QWidget*>(ui->GroupTipoTransaccion), static_cast<QWidget*>(ui->GroupCondiciones),
                     static_cast<QWidget*>(ui->LDocumento), static_cast<QWidget*>(ui->EditDocumento),
                     static_cast<QWidget*>(ui->ShapeDocumento), static_cast<QWidget*>(ui->DetalleOperaciones006),
                     static_cast<QWidget*>(ui->FechaHasta), static_cast<QWidget*>(ui->LFechaHasta),
                     static_cast<QWidget*>(ui->ShapeFechaHasta)})
    w->hide();
  ui->CheckReexpresar->setVisible(shell::SessionSettings().FactorMonedaReferencia > 0);
  ui->B_Filtros007->hide();
  ui->CheckCostos->setChecked(false);
  // Clears every check box lying directly on PanelBack, then the list further down shows the few
  // this report uses. The order matters: hiding after showing would leave none, and a box added to
  // the panel later stays hidden here until it is listed.
  for (QCheckBox* b : ui->PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  ui->CheckDetallarItems->setText(QStringLiteral("Incluir detalle de los Cheques y Tarjetas de Débito"));
  ui->CheckFletes->setText(QStringLiteral("Incluir detalle de las tarjetas de crédito"));
  ui->CheckFletes->setChecked(false);
  ui->CheckVencimiento->setText(QStringLiteral("Detallar recibos de caja emitidos."));
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckFletes}) b->resize(400, b->height());
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckCostos, ui->CheckFletes, ui->CheckVencimiento, ui->CheckDetFacturas, ui->CheckProductos,
                       ui->CheckDepositos, ui->CheckReporteDian})
    b->show();
  ui->CheckOtrosPagos->setVisible(TableHasRecords("SFormasPago"));
  for (QWidget* w : {static_cast<QWidget*>(ui->LEstacion), static_cast<QWidget*>(ui->LComboEstacion),
                     static_cast<QWidget*>(ui->B_Estacion)})
    w->show();
  // The station list stays disabled until B_EstacionClick has filled it from the documents of the
  // chosen day.
  ui->LComboEstacion->setEnabled(false);
  // The user row appears only with the permission and a logged user code. Choices tests whether
  // ActualUser is hidden, so this decision also affects how the user restriction is built.
  if (SalesUserFilterPermission() && !shell::SessionUser().UserCode.empty()) {
    ui->LActualUser->setText(QStringLiteral("Usuario : "));
    ui->LActualUser->move(ui->LEstacion->x(), ui->FechaDesde->y() + 34);
    ui->ActualUser->move(ui->LComboEstacion->x(), ui->FechaDesde->y() + 32);
    ui->DetalleUsuariosDiario006->move(ui->ActualUser->x() + ui->ActualUser->width() + 2, ui->ActualUser->y());
    for (QWidget* w : {static_cast<QWidget*>(ui->LActualUser), static_cast<QWidget*>(ui->ActualUser),
                       static_cast<QWidget*>(ui->DetalleUsuariosDiario006)})
      w->show();
    // The group box makes sense only beside a user, so it sits under the user box and is shown
    // only when the session has a user group.
    if (!shell::SessionSettings().GrupoUsuario.empty()) {
      ui->CheckGrupo->move(ui->ActualUser->x(), ui->ActualUser->y() + ui->ActualUser->height() + 7);
      ui->CheckGrupo->show();
    }
  }
  ui->ActualUser->clear();
  ui->GroupHoras->show();
}

void TQuenzSelectReportesVentasForm::SetupTaxPanel() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  if (FGrupoReporte == 4) {
    SetCaption(ToQ(MenuTitleOf("MenuR_LibroVentas", "&Libro de Ventas I.V.A.")));
    shell::TPrintFormatList formats;
    // A failure while reading the designed formats is swallowed on purpose of keeping the window
    // usable: the fixed formats stay available, along with any entries the list already holds.
    try {
      shell::LoadPrintFormats(false, 26, 0, formats, false);
    } catch (...) {
    }
    for (const auto& f : formats) {
      // The header is a length-prefixed text: byte 0 holds the length and the characters start at
      // byte 1. Bytes 5, V, e, n, t, a give "Venta". An empty header falls back to the format's
      // name.
      const std::string name(reinterpret_cast<const char*>(f->Header.data()) + 1,
                             std::min<std::size_t>(f->Header[0], 255));
      // Names are stored in the same order as the combo entries, after the three fixed ones, so
      // entry 0 of this list belongs to combo index 3.
      FFormatosLibro.push_back(f->Name);
      ui->DbFormato->addItem(ToQ(name.empty() ? f->Name : name));
    }
    ui->DbFormato->setEnabled(ui->DbFormato->count() > 1);
  } else {
    SetCaption(ToQ(MenuTitleOf("MenuResumen_Impuesto", "&Resumen de Impuesto")));
  }
  SetHelpContext(35250);
  ui->GroupTipoTransaccion->hide();
  ui->CheckApartados->setChecked(false);
  for (QWidget* w : {static_cast<QWidget*>(ui->LDocumento), static_cast<QWidget*>(ui->EditDocumento),
                     static_cast<QWidget*>(ui->ShapeDocumento), static_cast<QWidget*>(ui->DetalleOperaciones006)})
    w->hide();
  ui->B_Filtros007->setVisible(FGrupoReporte == 4);
  ui->CheckCostos->setChecked(false);
  for (QCheckBox* b : ui->PanelBack->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) b->hide();
  {
    // The two tax number titles come from the clients window's own layout, so they follow the
    // captions the user sees there. Without a layout FCamposCliente stays as it was, and an empty
    // title later counts as a field not in use.
    if (const auto clients = ReadListLayout(shell::kClientsWindowClass, this)) {
      auto title = [&](const char* field) {
        return shell::TrimChars(shell::MenuCaptionToTitle(clients->FieldTitle(field), false, U'&'), false, 0);
      };
      FCamposCliente[0] = title("FC_NIT");
      FCamposCliente[1] = title("FC_RIF");
    }
  }
  ui->GroupFiscales->SetItems({ToQ(FCamposCliente[0]), ToQ(FCamposCliente[1])});
  ui->GroupFiscales->SetItemIndex(1);
  const bool both = !FCamposCliente[0].empty() && !FCamposCliente[1].empty();
  if (!both && !FCamposCliente[1].empty()) ui->GroupFiscales->SetItemIndex(1);
  const bool tax1 = shell::CommonSettings().Tax1Active, tax2 = shell::DataSettings().ActivarImpuesto2;
  ui->GroupBoxImpuestos->SetItems({ToQ(s.NombreImpuesto1), ToQ(s.NombreImpuesto2)});
  if ((!tax1 || !tax2) && !both && ui->DbFormato->count() <= 1 && FGrupoReporte == 7) {
    ui->GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
  } else {
    ui->PanelIva->move(ui->LFechaHasta->x() + 15 + 200, ui->PanelIva->y());
    ui->PanelIva->show();
    const std::string modo = SystemParameterText("MODO_IVA");
    // Modes "1" and "2" take the choice of tax away: the tax group is hidden even with both taxes
    // active, and Choices passes the flag on as an option.
    FModoIva = modo == "1" || modo == "2";
    ui->GroupBoxImpuestos->setVisible(tax1 && tax2 && !FModoIva);
    ui->GroupFiscales->setVisible(both);
    // With no tax left to choose, the fiscal group moves into the free place and the index is
    // fixed: 1 when the second tax is active, 0 otherwise.
    if (ui->GroupBoxImpuestos->isHidden() || FModoIva) {
      ui->GroupFiscales->move(ui->GroupBoxImpuestos->x(), ui->GroupFiscales->y());
      ui->GroupBoxImpuestos->SetItemIndex(tax2 ? 1 : 0);
    }
    ui->PanelIva->move(ui->PanelIva->x(), ui->GroupMonedas->isHidden() ? ui->GroupMonedas->y() : ui->GroupTipoTransaccion->y());
    ui->CheckExpresar->hide();
    // The label and the shape are looked up by name and may be null, hence the test before use.
    // The shape also needs the session's shadow setting, besides group 4.
    for (QWidget* w : {static_cast<QWidget*>(ui->DbFormato), static_cast<QWidget*>(findChild<QLabel*>("LFormato")),
                       static_cast<QWidget*>(findChild<QFrame*>("ShapeFormato"))})
      if (w) w->setVisible(FGrupoReporte == 4 && (w != findChild<QFrame*>("ShapeFormato") || s.MostrarSombras));
  }
  // Overrides the visibility set inside the branch above: the fiscal choice is shown only for
  // group 4, and only when both titles exist.
  ui->GroupFiscales->setVisible(FGrupoReporte == 4 && both);
  ui->CheckCostos->setChecked(false);
  // Freight starts checked when at least one active tax is set to include it. With the first tax
  // set to include freight but inactive, only the second tax's setting can check the box.
  ui->CheckFletes->setChecked((s.SumarFleteImp1Ventas && tax1) || (s.SumarFleteImp2Ventas && tax2));
  // "Cortes Z".
  const shell::TFolderSettings& f = shell::FolderSettings();
  // The file is looked for first, so the table is not asked for records unless its file is there.
  if (SalesFileExists(f.DirectorioBase + f.DirectorioDatos + "SCierresCaja.DAT") && TableHasRecords("SCierresCaja")) {
    // The fourth entry is also a marker: GroupCondicionesClick recognises this mode by counting
    // four items. Index 2 is selected again after the list is replaced, so the default remains
    // both conditions.
    ui->GroupCondiciones->SetItems({QStringLiteral("Contado"), QStringLiteral("Crédito"), QStringLiteral("Ambas"),
                                QStringLiteral("Cortes Z")});
    ui::SetRadioColumns(ui->GroupCondiciones, 2);
    ui->GroupCondiciones->SetItemIndex(2);
  }
  // The buttons are looked up after the items are set, so that the fourth one is among those
  // connected when it was added.
  for (QRadioButton* b : ui->GroupCondiciones->findChildren<QRadioButton*>())
    connect(b, &QRadioButton::clicked, this, [this] { shell::RunHandler([this] { GroupCondicionesClick(); }); });
  ui->CheckRetenciones->hide();
  ui->CheckRetenciones->setChecked(false);
  ui->CheckStrech->setVisible(FGrupoReporte == 4);
}

void TQuenzSelectReportesVentasForm::StackOptions() {
  // Starts ten below the document box. Group 2 has hidden that row, so its boxes begin 40 higher.
  int top = ui->EditDocumento->y() + ui->EditDocumento->height() + 10 - (FGrupoReporte == 2 ? 40 : 0);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {ui->CheckDetallarItems, !ui->CheckDetallarItems->isHidden()},
      {ui->CheckCostos, !ui->CheckCostos->isHidden()},
      {ui->CheckFletes, !ui->CheckFletes->isHidden()},
      {ui->CheckSeriales, !ui->CheckSeriales->isHidden() && TableHasRecords("Sseriales")},
      {ui->CheckOtrosPagos, !ui->CheckOtrosPagos->isHidden()},
      {ui->CheckCompuestos, !ui->CheckCompuestos->isHidden() && TableHasRecords("Scompuesto")},
      {ui->CheckExistencias, !ui->CheckExistencias->isHidden()},
      {ui->CheckDescuentos, !ui->CheckDescuentos->isHidden()},
      {ui->CheckDescuentoParcial, !ui->CheckDescuentoParcial->isHidden()},
      {ui->CheckNameCliente, !ui->CheckNameCliente->isHidden()},
      {ui->CheckDetalledePago, !ui->CheckDetalledePago->isHidden()},
      {ui->CheckVencimiento, !ui->CheckVencimiento->isHidden()},
      {ui->CheckDetFacturas, !ui->CheckDetFacturas->isHidden()},
      {ui->CheckProductos, !ui->CheckProductos->isHidden()},
      {ui->CheckDepositos, !ui->CheckDepositos->isHidden()},
      {ui->CheckHonduras, !ui->CheckHonduras->isHidden()},
      {ui->CheckReporteDian, !ui->CheckReporteDian->isHidden()},
      {ui->CheckItemsTransito, !ui->CheckItemsTransito->isHidden()},
      {ui->CheckSubCategoria, !ui->CheckSubCategoria->isHidden()}};
  // The stack starts below whichever is lowest: the document row, the types or the currency group.
  // With the document row giving 190 and a types group at y 150 that is 100 high, it starts at
  // 256.
  if (ui->GroupTipoTransaccion->isVisibleTo(this) || !ui->GroupTipoTransaccion->isHidden())
    top = std::max(top, ui->GroupTipoTransaccion->y() + ui->GroupTipoTransaccion->height() + 6);
  if (!ui->GroupMonedas->isHidden()) top = std::max(top, ui->GroupMonedas->y() + ui->GroupMonedas->height() + 6);
  // Only shown boxes use up space. A first box 20 high at 256 puts the next shown one at 277,
  // whatever hidden boxes lie between them.
  for (const auto& [box, visible] : boxes) {
    box->setVisible(visible);
    if (!visible) continue;
    box->move(box->x(), top);
    top += box->height() + 1;
  }
  if (FGrupoReporte == 2) ui->GroupHoras->move(ui->GroupHoras->x(), ui->CheckDetallarItems->y());
}

void TQuenzSelectReportesVentasForm::FillSeries() {
  const TSeriesList list = SeriesList(ReadSystemParameterKeys());
  ui->EditSerie->clear();
  for (const std::string& item : list.Items) ui->EditSerie->addItem(ToQ(item));
  // With a single series there is nothing to choose, so the row is not shown, and Choices then
  // takes the series from the filter window.
  if (list.Items.size() > 1) {
    ui->LSerie->move(ui->LSerie->x(), FTopeBotones);
    ui->EditSerie->move(ui->EditSerie->x(), FTopeBotones + ui->LSerie->height() + 5);
    ui->LSerie->show();
    ui->EditSerie->show();
    if (FGrupoReporte == 4) {
      ui->CheckSeries->show();
      // CheckSeries is allowed only for the last series in the list and a format other than the
      // first. DbFormatoChange repeats this test, so a change to the rule belongs in both places.
      connect(ui->EditSerie, &QComboBox::currentIndexChanged, this, [this] {
        ui->CheckSeries->setEnabled(ui->DbFormato->currentIndex() != 0 && ui->EditSerie->currentIndex() == ui->EditSerie->count() - 1);
        if (!ui->CheckSeries->isEnabled()) ui->CheckSeries->setChecked(false);
      });
    }
  }
  // Selected last, so in group 4 the connection above already exists and a change of index updates
  // CheckSeries as well.
  ui->EditSerie->setCurrentIndex(list.Selected);
}

void TQuenzSelectReportesVentasForm::FormShow() {
  // Covers a window opened without CreateReporte: the set-up then runs now with whatever group
  // number the member holds.
  if (!FGrupoDado) CreateReporte(FGrupoReporte);
  TQuenzSelectReportesForm::FormShow();
  // The part below is for the first showing only. The base class still gets its own FormShow each
  // time.
  if (FShownOnce) return;
  FShownOnce = true;
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  // Values already held in the FInfo members are written into their filter rows and locked, which
  // fixes the report to that zone, seller, client or card. An empty value leaves its row free for
  // the user.
  auto lock = [f](std::size_t row, const std::string& text) {
    if (text.empty()) return;
    f->SetRowText(row, text);
    f->LockRow(row);
  };
  lock(kRowZonas, FInfoZona);
  lock(kRowVendedores, FInfoVendedor);
  lock(kRowClientes, FInfoCliente);
  if (!FInfoTarjetaNombre.empty() || !FInfoTarjeta.empty()) {
    // The row shows the card's name, or its code when there is no name. The code is stored
    // separately either way, because Choices sends text and code as two values.
    lock(kRowTarjetas, FInfoTarjetaNombre.empty() ? FInfoTarjeta : FInfoTarjetaNombre);
    f->FCodigoTarjeta = FInfoTarjeta;
  }
}

void TQuenzSelectReportesVentasForm::FormClose(ui::TCloseAction& Action) {
  FFiltro.Release();
  // The query is closed and unprepared before its session closes, and only then destroyed. It
  // exists only if the stations were asked for, so a null query skips all of this.
  if (MachineQuery) {
    MachineQuery->Close();
    MachineQuery->UnPrepare();
    if (shell::TSistemaFiles* files = shell::SistemaFiles())
      if (files->LocalQuerySession && files->LocalQuerySession->Active()) files->LocalQuerySession->Close();
    MachineQuery.reset();
  }
  TQuenzSelectReportesForm::FormClose(Action);
}

void TQuenzSelectReportesVentasForm::B_Filtros007Click() {
  TQuenzFiltroVentasForm* f = Filtro();
  if (!f) return;
  f->PrepareForShow(!ui->GroupMonedas->isHidden());
  f->ShowModal();
  // The filter window decides whether the report is detailed, so the dependent boxes are settled
  // after it closes. Checks can only be lost here: a box that was unchecked stays so, and one
  // checked under a summary report is cleared.
  const bool d = f->Detallado();
  ui->CheckDetallarItems->setEnabled(d);
  for (QCheckBox* b : {ui->CheckDetallarItems, ui->CheckSeriales, ui->CheckCompuestos})
    b->setChecked(b->isChecked() && ui->CheckDetallarItems->isEnabled());
  for (QCheckBox* b : {ui->CheckNameCliente, ui->CheckDetalledePago, ui->CheckVencimiento}) {
    b->setEnabled(d);
    b->setChecked(b->isChecked() && !b->isHidden() && d);
  }
}

void TQuenzSelectReportesVentasForm::DetalleOperaciones006Click() {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(shell::kSalesInquiryClass, this);
  if (!made) return;
  shell::TDocumentPickerSettings s;
  s.Title = "Información de Ventas";
  // Kind 11 is always offered, while 12 and 14 follow the returns and layaway boxes. The other
  // types are handled by hiding menu entries, whose names come from the inventory side. All
  // allowed kinds start checked.
  s.AllowedKinds = {11};
  if (!ui->CheckDevoluciones->isHidden()) s.AllowedKinds.push_back(12);
  if (!ui->CheckApartados->isHidden()) s.AllowedKinds.push_back(14);
  s.CheckedKinds = s.AllowedKinds;
  if (ui->CheckPresupuestos->isHidden()) s.HiddenKindItems.push_back("Title_Transferencia");
  if (ui->CheckNotasEntrega->isHidden()) s.HiddenKindItems.push_back("Title_Ajuste");
  if (ui->CheckPedidos->isHidden()) s.HiddenKindItems.push_back("Title_Pedidos");
  s.SharedDocuments = SalesUserFilterPermission();
  made.Window->SetPickerSettings(s);
  made.Window->RunPicker();
  // The earlier document is dropped before the result is examined, so leaving the picker without a
  // choice also clears it. The visible text and the internal number are set together, and Choices
  // sends both.
  ui->EditDocumento->clear();
  FNumeroDocumento.clear();
  if (const auto picked = made.Window->PickedDocument()) {
    ui->EditDocumento->setText(ToQ(picked->Document));
    FNumeroDocumento = std::to_string(picked->InternalNumber);
  }
}

void TQuenzSelectReportesVentasForm::CheckDetallarItemsClick() {
  // Only the enabled state changes, and a check may remain on a disabled box. Choices combines
  // both boxes with CheckDetallarItems, so such a check has no effect on the report.
  for (QCheckBox* b : {ui->CheckSeriales, ui->CheckCompuestos}) b->setEnabled(ui->CheckDetallarItems->isChecked());
}

void TQuenzSelectReportesVentasForm::CheckReexpresarClick() {
  // Re-expressing and choosing a currency exclude each other. The currency check is cleared in
  // both directions, and since setChecked does not emit clicked, CurrencyBoxClick is not run by
  // it.
  ui->CheckMoneda->setEnabled(!ui->CheckReexpresar->isChecked());
  ui->CheckMoneda->setChecked(false);
}

// Payment detail cannot be combined with freight or discounts, so turning it on clears and
// disables those three. Turning it off enables them again but does not bring their checks back.
void TQuenzSelectReportesVentasForm::CheckDetalledePagoClick() {
  const bool off = !ui->CheckDetalledePago->isChecked();
  for (QCheckBox* b : {ui->CheckFletes, ui->CheckDescuentos, ui->CheckDescuentoParcial}) {
    b->setEnabled(off);
    b->setChecked(b->isChecked() && off);
  }
}

void TQuenzSelectReportesVentasForm::CheckFletesClick() {
  if (FGrupoReporte != 1) return;
  // Grouping by department gives totals, so item detail, serials, compounds and stock are cleared
  // and disabled, and only the sub-category becomes available. When grouping is turned off,
  // serials and compounds stay disabled until item detail is checked again.
  const bool c = ui->CheckFletes->isChecked();
  ui->CheckDetallarItems->setEnabled(!c);
  if (c) ui->CheckDetallarItems->setChecked(false);
  for (QCheckBox* b : {ui->CheckSeriales, ui->CheckCompuestos}) {
    b->setEnabled(ui->CheckDetallarItems->isChecked() && !c);
    if (c) b->setChecked(false);
  }
  ui->CheckExistencias->setEnabled(!c);
  if (c) ui->CheckExistencias->setChecked(false);
  const bool sub = ui->CheckFletes->isEnabled() && c;
  ui->CheckSubCategoria->setEnabled(sub);
  if (!sub) ui->CheckSubCategoria->setChecked(false);
}

void TQuenzSelectReportesVentasForm::GroupCondicionesClick() {
  // Four items mean that "Cortes Z" is in the list, and index 3 is that entry. Choosing it clears
  // and disables the currency box, but only where the currency group is shown at all.
  const bool cortes = ui->GroupCondiciones->Items().size() == 4;
  ui->CheckRetenciones->setEnabled(!cortes);
  if (cortes && !ui->GroupMonedas->isHidden()) {
    const bool z = ui->GroupCondiciones->ItemIndex() == 3;
    ui->CheckMoneda->setEnabled(!z);
    if (z) ui->CheckMoneda->setChecked(false);
  }
}

void TQuenzSelectReportesVentasForm::DbFormatoChange() {
  const int i = ui->DbFormato->currentIndex();
  // The payment condition applies to the first two formats; any other forces index 2. For index 3,
  // the first designed format, the condition is locked at 2, withholdings stay available and
  // CheckStrech is disabled.
  ui->GroupCondiciones->setEnabled(i == 0 || i == 1);
  if (!ui->GroupCondiciones->isEnabled()) ui->GroupCondiciones->SetItemIndex(2);
  ui->CheckRetenciones->setEnabled(i != 1 && i != 2);
  ui->CheckStrech->setEnabled(i == 2);
  // The count test also covers an empty series list, where currentIndex and count() - 1 are both
  // -1 and would otherwise compare as equal.
  ui->CheckSeries->setEnabled(i != 0 && ui->EditSerie->currentIndex() == ui->EditSerie->count() - 1 && ui->EditSerie->count() > 1);
}

// This variant of the daily report leaves out the usual detail options and covers a range of
// dates, so the end date appears. Disabling GroupMonedas also disables the controls inside it.
// Choices passes the same check to CompleteDailyBoxes.
void TQuenzSelectReportesVentasForm::CheckReporteDianClick() {
  const bool f = ui->CheckReporteDian->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->CheckCostos), static_cast<QWidget*>(ui->CheckFletes),
                     static_cast<QWidget*>(ui->CheckVencimiento), static_cast<QWidget*>(ui->CheckDetallarItems),
                     static_cast<QWidget*>(ui->GroupMonedas), static_cast<QWidget*>(ui->CheckDetFacturas),
                     static_cast<QWidget*>(ui->CheckProductos), static_cast<QWidget*>(ui->CheckDepositos),
                     static_cast<QWidget*>(ui->CheckOtrosPagos)})
    w->setEnabled(!f);
  ui->FechaHasta->setVisible(f);
  ui->LFechaHasta->setVisible(f);
  ui->ShapeFechaHasta->setVisible(f && shell::SessionSettings().MostrarSombras);
  if (f) ui->CheckReexpresar->setChecked(false);
}

void TQuenzSelectReportesVentasForm::HoraExit(QLineEdit* Box) {
  Box->setText(ToQ(NormalizeHour(Box->text().toStdString())));
}

void TQuenzSelectReportesVentasForm::ActualUserChange() {
  ui->CheckGrupo->setEnabled(!ui->ActualUser->text().isEmpty());
  // The enabled state is updated first because this line reads it. Emptying the user box therefore
  // also clears the group check, while typing a user never sets it.
  ui->CheckGrupo->setChecked(ui->CheckGrupo->isChecked() && ui->CheckGrupo->isEnabled() && !ui->CheckGrupo->isHidden());
}

void TQuenzSelectReportesVentasForm::DetalleUsuariosDiario006Click() {
  // Cancelling leaves the box empty. The stored code may then still be the previous one, but
  // Choices sends it only when the box has text.
  ui->ActualUser->clear();
  if (const auto user = PickReportUser(this)) {
    ui->ActualUser->setText(ToQ(user->Nombre));
    FCodigoUsuarioDiario = user->Code;
  }
}

// Fills the station list with the machine names found in the sales documents around the chosen
// day. The query object is created on first use and reused until FormClose, which is why it is
// closed and unprepared before its text changes.
void TQuenzSelectReportesVentasForm::B_EstacionClick() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  const shell::TFolderSettings& folders = shell::FolderSettings();
  TTarvelSession* session = files ? files->LocalQuerySession : nullptr;
  if (!MachineQuery) MachineQuery = std::make_unique<TTarvelQuery>(nullptr);
  TTarvelQuery& q = *MachineQuery;
  q.Close();
  if (q.Prepared()) q.UnPrepare();
  std::vector<std::string> stations;
  // eventFilter sees every event of the application for the window's
  // whole life (TForm): FQuerying alone makes it take the window's keys
  // and clicks. Taking the window off the application's filters afterwards
  // would leave its keys unhandled from then on.
  FQuerying = true;
  try {
    if (session) {
      // The private directory is set only while the session is inactive, and so before Open. The
      // query is then tied to that session by name.
      if (!session->Active()) session->SetPrivateDir(folders.DirectorioBase + folders.DirectorioLocal);
      session->Open();
      q.SetSessionName(session->SessionName());
    }
    q.SetDatabaseName(folders.DirectorioBase + folders.DirectorioTablasHistoria);
    if (QProgressBar* meter = findChild<QProgressBar*>()) meter->setValue(0);
    q.SQL().Clear();
    // The table prefix is part of the SQL text, since a table name cannot be a parameter, while
    // the dates are bound. Kinds 11 and 12 are the ones the document picker treats as sales and
    // returns, and the grouping gives one row per machine.
    q.SQL().Add("SELECT FTI_MACHINENAME  FROM " + folders.PrefijoHistoria + "SOperacionInv" +
                " WHERE((FTI_TIPO=11) OR (FTI_TIPO=12) ) AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) "
                "Group By FTI_MACHINENAME");
    TDateTime day = SalesWindowDate(ui->FechaDesde->text().toStdString());
    // An unreadable date in the box falls back to the session's working date rather than stopping
    // the search.
    if (day == 0) day = SalesWindowDate(shell::SessionSettings().FechaTrabajo);
    q.ParamByName("FechaInic")->SetValue(data::TVariant::FromDate(day));
    q.ParamByName("FechaFin")->SetValue(data::TVariant::FromDate(day + 1));
    q.OnQueryProgress = [this](TTarvelQuery*, std::uint16_t percent, bool& abort) {
      MachineQueryProgress(percent, abort);
    };
    q.Prepare();
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) stations.push_back(q.Fields()[0]->AsString());
  } catch (...) {
    // A failure or an abort that throws discards the names read so far, so a partial list is never
    // offered. The catch takes every exception, so FQuerying is always reset after it and the
    // window gets its keys back.
    stations.clear();
  }
  FQuerying = false;
  // Failure and an empty result end the same way: the message is shown, the combo is not touched
  // and the button stays available for another try.
  if (stations.empty()) {
    ui::MessageDlg(std::string("Archivo sin información."), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return;
  }
  ui->LComboEstacion->clear();
  for (const std::string& s : stations) ui->LComboEstacion->addItem(ToQ(s));
  // The combo widens over the place of the button, which is hidden next.
  // InicializarEstacionesClick undoes exactly this before it searches again.
  ui->LComboEstacion->resize(ui->ShapeEstacion->width(), ui->LComboEstacion->height());
  ui->B_Estacion->hide();
  ui->LComboEstacion->setEnabled(true);
}

// The layout goes back to its unfilled state before the search, so if no station is found the
// button is there and the combo is empty and disabled.
void TQuenzSelectReportesVentasForm::InicializarEstacionesClick() {
  ui->LComboEstacion->resize(ui->ShapeEstacion->width() - ui->B_Estacion->width(), ui->LComboEstacion->height());
  ui->B_Estacion->show();
  ui->LComboEstacion->clear();
  ui->LComboEstacion->setEnabled(false);
  B_EstacionClick();
}

void TQuenzSelectReportesVentasForm::MachineQueryProgress(int Percent, bool& Abort) {
  ShowQueryProgress(findChild<QProgressBar*>(), Percent, Abort);
}

bool TQuenzSelectReportesVentasForm::eventFilter(QObject* Watched, QEvent* Event) {
  // While the query runs the window takes no other key or click (a key
  // or a left click waiting is taken by the progress step, which asks).
  if (FQuerying && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonPress)) {
    // The filter sees events for other windows too, so only this window and its descendants are
    // blocked. Otherwise a message box opened during the query could not be answered.
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (widget && (widget == this || isAncestorOf(widget))) return true;
  }
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // Both boxes are filled from pickers, so one Backspace empties the whole text instead of
    // removing a character. Returning true keeps the key from being handled again.
    if ((Watched == ui->EditDocumento || Watched == ui->ActualUser) && key->key() == Qt::Key_Backspace) {
      static_cast<QLineEdit*>(Watched)->clear();
      return true;
    }
    if (Watched == ui->HoraInicio || Watched == ui->HoraFinal) {
      const QString text = key->text();
      // Backspace and keys without a printable character, such as the arrows, reach the hour box
      // as usual. Printable ones must pass HourKeyAccepted, and returning true drops those that do
      // not.
      if (key->key() == Qt::Key_Backspace) return false;
      if (!text.isEmpty() && text[0].isPrint() && !HourKeyAccepted(text[0].unicode())) return true;
      return false;
    }
  }
  return TQuenzSelectReportesForm::eventFilter(Watched, Event);
}

bool TQuenzSelectReportesVentasForm::ExtraRunChecks() {
  if (!ReportNumber()) return false;  // a designed format: its print step is outside this system
  // The daily and tax groups run without the two table checks below. The other groups need records
  // in both tables, or the run stops with a standard message.
  if (FGrupoReporte == 2 || FGrupoReporte == 4 || FGrupoReporte == 7) return true;
  if (!TableHasRecords("Sinventario") || !TableHasRecords("SOperacionInv", true)) {
    ShowStandardMessage(9);
    return false;
  }
  return true;
}

// "Enabled" below is the control's own state: the run disables PanelBack
// while it fills the block.
TSalesReportChoices TQuenzSelectReportesVentasForm::Choices() {
  const TSetupReads reads;  // the system parameters read through one table
  // The filter window is dereferenced without a test, so this method may only be called after the
  // set-up and before FormClose.
  TQuenzFiltroVentasForm& f = *Filtro();
  const shell::TSessionSettings& s = shell::SessionSettings();
  TSalesReportChoices c;
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  c.ExportName = ExportName().toStdString();
  c.Caption = Caption().toStdString();
  c.TituloCodigo = shell::MenuCaptionToTitle("Código", false, U'&');
  c.TituloNombre = shell::MenuCaptionToTitle("Descripción", false, U'&');
  const auto boxes = TypeBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    c.TypeCaptions[i] = boxes[i]->text().toStdString();
    c.TypeChecked[i] = boxes[i]->isChecked();
  }
  f.FillRowChoices(c);
  c.CaptionMoneda = ui->GroupMonedas->isHidden() ? std::string() : ui->LMonedas->text().toStdString();
  c.CaptionTarjetas = f.RowCaption(kRowTarjetas);
  c.HorasShown = !ui->GroupHoras->isHidden();
  c.HoraInicio = text(ui->HoraInicio);
  c.HoraInicioHalf = ui->BoxAM->currentText().toStdString();
  c.HoraFinal = text(ui->HoraFinal);
  c.HoraFinalHalf = ui->BoxPM->currentText().toStdString();
  // The user restriction and the daily dates.
  TUserRestrictionInput u;
  u.Daily = FGrupoReporte == 2;
  u.LoggedCode = shell::SessionUser().UserCode;
  u.LoggedName = s.NombreUsuario;
  u.WindowUserCaption = "Usuario :";
  f.FillUserFilter(u);
  u.DailyUserShown = !ui->ActualUser->isHidden();
  u.DailyUserCaption = ui->LActualUser->text().toStdString();
  u.DailyUserText = text(ui->ActualUser);
  // The code travels only with a visible text, so a code left from an earlier pick cannot restrict
  // the report on its own.
  u.DailyUserCode = text(ui->ActualUser).empty() ? std::string() : FCodigoUsuarioDiario;
  if (u.Daily && !u.LoggedCode.empty() && !u.DailyUserShown) u.WindowUserCaption = ui->LActualUser->text().toStdString();
  c.Usuario = ResolveUserRestriction(u);
  // Must stay ahead of the lines that read FechaDesde and FechaHasta, because it may complete
  // those boxes for the daily report.
  if (u.Daily) CompleteDailyBoxes(ui->FechaDesde, ui->FechaHasta, ui->CheckReporteDian->isChecked());
  c.Tarjeta = f.RowText(kRowTarjetas);
  c.TarjetaCodigo = f.FCodigoTarjeta;
  c.Centro = f.RowText(kRowCentro);
  c.CentroCodigo = f.FCodigoCentro;
  c.Estacion = ui->LComboEstacion->currentText().toUpper().toStdString();
  // A parameter that is missing or empty gives the built-in abbreviation or name, so these four
  // texts are never blank.
  auto parameter = [](const char* name, const char* fallback) {
    const std::string value = SystemParameterText(name);
    return value.empty() ? std::string(fallback) : value;
  };
  c.AbreND = parameter("AbreNDCliente", "N/D");
  c.AbreNC = parameter("AbreNCCliente", "N/C");
  c.NameND = parameter("NameNDCliente", "Notas de Débito");
  c.NameNC = parameter("NameNCCliente", "Notas de Crédito");
  c.TipoCalculoUtilidad = SystemParameter("TIPO_CALCULOUTILIDAD");
  c.Costos = ui->CheckCostos->isChecked();
  c.Seriales = ui->CheckDetallarItems->isChecked() && ui->CheckSeriales->isChecked();
  c.Compuestos = ui->CheckDetallarItems->isChecked() && ui->CheckCompuestos->isChecked();
  c.FechaDesde = text(ui->FechaDesde);
  c.FechaHasta = text(ui->FechaHasta);
  c.Existencia = ui->CheckExistencias->isChecked();
  c.Grupo = ui->CheckGrupo->isChecked();
  c.Agrupado = f.GroupingCode();
  c.CaptionAgrupado = f.GroupingCaption();
  c.DetallarFactor = ui->DetallarFactor->isChecked();
  // All three conditions are needed: the group showing, the box checked and a currency really
  // chosen. Otherwise the currency fields keep their defaults and the report uses no chosen
  // currency.
  if (!ui->GroupMonedas->isHidden() && ui->CheckMoneda->isChecked() && CurrencyChosen(ui->ComboMonedas)) {
    c.MonedaActiva = true;
    c.MonedaCodigo = ChosenCurrency(ui->ComboMonedas);
    c.Moneda = ui->ComboMonedas->currentText().toStdString();
    c.Expresar = ui->CheckExpresar->isChecked();
  }
  // Index 0 of the series box counts as no choice here, and the filter window's series is used
  // instead, as it is when the box is hidden.
  if (!ui->EditSerie->isHidden() && ui->EditSerie->currentIndex() > 0)
    c.Serie = ui->EditSerie->currentText().toStdString();
  else
    c.Serie = f.Serie();
  namespace P = SalesOption;
  auto& o = c.Opciones;
  o[P::Condicion] = ui->GroupCondiciones->ItemIndex();
  o[P::Subtotales] = f.Subtotales();
  o[P::Fletes] = ui->CheckFletes->isChecked();
  o[P::DetallarItems] = ui->CheckDetallarItems->isChecked();
  o[P::Criterio] = f.Criterio();
  // isEnabledTo stops at PanelBack and ignores that panel's own state. Plain isEnabled would
  // answer false during the run, when the panel is disabled, and the option would be lost.
  o[P::Existencia] = ui->CheckExistencias->isChecked() && ui->CheckExistencias->isEnabledTo(ui->PanelBack);
  // With nothing selected the index is -1, which is sent as 0, the first tax.
  o[P::Impuesto] = ui->GroupBoxImpuestos->ItemIndex() < 0 ? 0 : ui->GroupBoxImpuestos->ItemIndex();
  o[P::Productos] = ui->T1->isChecked();
  o[P::Servicios] = ui->T2->isChecked();
  o[P::Compuestos] = ui->T3->isChecked();
  o[P::DescuentoParcial] = ui->CheckDescuentoParcial->isChecked();
  o[P::Descuentos] = ui->CheckDescuentos->isChecked();
  o[P::NombreCliente] = ui->CheckNameCliente->isChecked() && f.Detallado();
  o[P::Orientacion] = 0;
  o[P::FormaPago] = ui->CheckDetalledePago->isChecked();
  o[P::Vencimiento] = ui->CheckVencimiento->isChecked();
  o[P::ModoIva] = FModoIva;
  o[P::DetFacturas] = ui->CheckDetFacturas->isChecked();
  o[P::DetProductos] = ui->CheckProductos->isChecked();
  o[P::Depositos] = ui->CheckDepositos->isChecked();
  o[P::Cero21] = 0;
  o[P::Retenciones] = ui->CheckRetenciones->isChecked() && ui->CheckRetenciones->isEnabledTo(ui->PanelBack) && !ui->CheckRetenciones->isHidden();
  o[P::Ensamblados] = ui->T4->isChecked();
  o[P::OtrosPagos] = ui->CheckOtrosPagos->isChecked();
  o[P::Strech] = ui->CheckStrech->isChecked();
  o[P::ItemsTransito] = ui->CheckItemsTransito->isChecked();
  o[P::Honduras] = ui->CheckHonduras->isChecked();
  o[P::ListaImpuesto] = ui->ComboImpuesto->isHidden() ? 0 : std::max(0, ui->ComboImpuesto->currentIndex());
  o[P::SubCategoria] = ui->CheckSubCategoria->isChecked();
  o[P::Reexpresar] = ui->CheckReexpresar->isChecked();
  const int fiscal = ui->GroupFiscales->ItemIndex();
  // The index is used only if it lies in the list and its title is not empty. With titles "" and
  // "RIF", index 1 is sent as 1, but index 0 becomes 20, the value for no usable field.
  c.Fiscal = fiscal >= 0 && fiscal < ui->GroupFiscales->Items().size() && !ui->GroupFiscales->Items()[fiscal].isEmpty()
                 ? fiscal
                 : 20;
  // Counts a status only when its box is both checked and available. This matters for
  // CheckTransito, which SetupGroup may disable without clearing its check.
  auto on = [this](QCheckBox* b) { return b->isChecked() && b->isEnabledTo(ui->PanelBack); };
  c.Status = {on(ui->CheckTransito), on(ui->CheckPendientes), on(ui->CheckProcesadas), on(ui->CheckAnuladas)};
  c.Documento = text(ui->EditDocumento);
  c.DocumentoNumero = FNumeroDocumento;
  if (f.ClasificacionElegida()) {
    c.ConClasificacion = true;
    c.ClasificacionTexto = f.ClasificacionTexto();
    c.ClasificacionCodigo = f.ClasificacionCodigo();
  }
  return c;
}

void TQuenzSelectReportesVentasForm::FillReportBlock(std::uint8_t* Block) {
  suite::TRegDllData block(Block);
  // Choices is more than a read: for the daily group it can also complete the date boxes on
  // screen, so it is called once and its result is kept for the block.
  TSalesReportChoices choices = Choices();
  FillSalesBlock(block, CurrentSessionValues(), choices);
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesVentasForm.cpp"
