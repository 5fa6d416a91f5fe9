#include "app/maintenance/ui/QuenzConsolidarForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "app/maintenance/ui/AccountingPicker.h"
#include "app/maintenance/ui/QuenzConsolidaDetallesForm.h"
#include "app/maintenance/ui/VoucherTemplateOutput.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzConsolidarForm.h"

namespace tarvel::maintenance {

namespace {

QString QTemplateText(const std::string& s) { return QString::fromStdString(s); }
std::string StdTemplateText(const QString& s) { return s.toStdString(); }

IVoucherTemplateOutput*& InstalledOutput() {
  static IVoucherTemplateOutput* output = nullptr;
  return output;
}

// A date edit's value (0 when empty or not a date).
double TemplateDateOf(const QLineEdit* Edit) {
  TDateTime value = 0;
  const std::string text = StdTemplateText(Edit->text().trimmed());
  if (text.empty() || !TryStrToDate(text, value, GetFormatSettings())) return 0;
  return value;
}

std::string TemplateDateText(double Date) { return Date > 0 ? FormatDateTime("ddddd", Date) : std::string(); }

void FillTemplateCombo(QComboBox* Combo, const std::vector<std::string>& Items) {
  Combo->clear();
  for (const std::string& item : Items) Combo->addItem(QTemplateText(item));
  Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

}  // namespace

IVoucherTemplateOutput* VoucherTemplateOutput() { return InstalledOutput(); }
void SetVoucherTemplateOutput(IVoucherTemplateOutput* Output) { InstalledOutput() = Output; }

TQuenzConsolidarForm::TQuenzConsolidarForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzConsolidarForm r;
  r.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  PanelTop = r.PanelTop;
  PanelBotones = r.PanelBotones;
  GroupTotales = r.GroupTotales;
  PanelCabecera = r.PanelCabecera;
  PanelLinea = r.PanelLinea;
  PanelLista = r.PanelLista;
  PanelFechas = r.PanelFechas;
  LabelTipo = r.LabelTipo;
  LabelDescripcion = r.LabelDescripcion;
  LabelStatus = r.LabelStatus;
  LabelTotalDebe = r.LabelTotalDebe;
  LabelTotalHaber = r.LabelTotalHaber;
  LabelCuentaDescripcion = r.LabelCuentaDescripcion;
  CapFecha = r.CapFecha;
  CapCaja = r.CapCaja;
  CapFormaPago = r.CapFormaPago;
  ListaLineas = r.ListaLineas;
  ListaComprobantes = r.ListaComprobantes;
  B_Incluir = r.B_Incluir;
  B_Modificar = r.B_Modificar;
  B_Eliminar = r.B_Eliminar;
  B_Grabar = r.B_Grabar;
  B_Imprimir = r.B_Imprimir;
  B_Calcular = r.B_Calcular;
  B_Importar = r.B_Importar;
  B_Cancelar = r.B_Cancelar;
  B_Cuentas = r.B_Cuentas;
  B_Salir = r.B_Salir;
  B_AceptarCabecera = r.B_AceptarCabecera;
  B_CancelarCabecera = r.B_CancelarCabecera;
  B_AceptarLinea = r.B_AceptarLinea;
  B_CancelarLinea = r.B_CancelarLinea;
  B_AceptarLista = r.B_AceptarLista;
  B_CancelarLista = r.B_CancelarLista;
  B_AceptarFechas = r.B_AceptarFechas;
  B_CancelarFechas = r.B_CancelarFechas;
  B_CuentaGeneral = r.B_CuentaGeneral;
  B_CuentaParticular = r.B_CuentaParticular;
  ComboTipo = r.ComboTipo;
  ComboTransaccion = r.ComboTransaccion;
  ComboCaja = r.ComboCaja;
  ComboOperacion = r.ComboOperacion;
  ComboAcumulado = r.ComboAcumulado;
  ComboOrigen = r.ComboOrigen;
  ComboLado = r.ComboLado;
  ComboFormaPago = r.ComboFormaPago;
  EditDescripcion = r.EditDescripcion;
  EditPrefijo = r.EditPrefijo;
  EditCuenta = r.EditCuenta;
  CheckActivo = r.CheckActivo;
  CheckDetallar = r.CheckDetallar;
  CheckMontoCero = r.CheckMontoCero;
  MemoDetalle = r.MemoDetalle;
  EditFecha = r.EditFecha;
  EditDesde = r.EditDesde;
  EditHasta = r.EditHasta;

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  QMenu* audit = MainMenu->addMenu(QStringLiteral("A&uditoria"));
  QAction* documents = audit->addAction(QStringLiteral("&Documentos"));
  documents->setObjectName(QStringLiteral("Documentos1"));
  connect(documents, &QAction::triggered, this, [this] { AuditoriaClick(); });
  MainMenu->setGeometry(0, 0, width(), 24);

  for (QPushButton* b : findChildren<QPushButton*>()) {
    if (b == B_CuentaGeneral || b == B_CuentaParticular) continue;
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(ui::TagOf(b)); });
  }
  connect(ListaComprobantes, &QTreeWidget::itemDoubleClicked, this, [this] { ButtonClick(14); });
  connect(ListaComprobantes->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortListBy(c); });
  connect(B_CuentaGeneral, &QPushButton::clicked, this, [this] { CuentaGeneralClick(); });
  connect(B_CuentaParticular, &QPushButton::clicked, this, [this] { CuentaParticularClick(); });
  connect(ComboTipo, &QComboBox::currentIndexChanged, this, [this](int k) {
    if (!FFilling) KindChanged(k);
  });
  connect(ComboOperacion, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    FPanel.OperationChanged(i);
    MirrorPanel();
  });
  connect(ComboAcumulado, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    FPanel.AccumulationChanged(i);
    if (Details()) Details()->Reset();
    if (FLinePurpose == 2 && SelectedLine() >= 0)
      DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(SelectedLine())].IdRenglon);
    MirrorPanel();
  });
  connect(ComboOrigen, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    if (i == AdditionalPaymentSource(CurrentKind())) FillFormasPago();
    FPanel.SourceChanged(i);
    if (FLinePurpose == 2 && SelectedLine() >= 0)
      DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(SelectedLine())].IdRenglon);
    MirrorPanel();
  });
  // The description keeps letters, digits and blanks however it comes in
  // (typed, pasted or set), so nothing else reaches the file name.
  connect(EditDescripcion, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString kept = QTemplateText(FilterTemplateDescription(StdTemplateText(text)));
    if (kept != text) {
      const int at = std::min(EditDescripcion->cursorPosition(), int(kept.size()));
      EditDescripcion->setText(kept);
      EditDescripcion->setCursorPosition(at);
      return;
    }
    B_AceptarCabecera->setEnabled(!kept.isEmpty());
  });
  connect(EditPrefijo, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString kept = QTemplateText(FilterTemplateDescription(StdTemplateText(text))).toUpper();
    if (kept != text) EditPrefijo->setText(kept);
  });
  EditCuenta->setReadOnly(true);
  EditCuenta->installEventFilter(this);
  ListaLineas->viewport()->installEventFilter(this);
}

void TQuenzConsolidarForm::FormCreate() {
  TEForm::FormCreate();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  resize(screen.width() * 95 / 100, screen.height() * 95 / 100);
  FRandom.seed(std::random_device{}());
  const shell::TFolderSettings& f = shell::FolderSettings();
  FCobranza = ReadCobranzaLabel(f.DirectorioBase + f.DirectorioDatos + "SFinanciamiento.CFG");
  FFilling = true;
  FillTemplateCombo(ComboTipo, std::vector<std::string>(kTemplateKindNames.begin(), kTemplateKindNames.end()));
  FillTemplateCombo(ComboTransaccion, {"Todas", "Contado", "Crédito"});
  FillTemplateCombo(ComboLado, {"Débito", "Crédito"});
  FFilling = false;
  KindChanged(0);
  shell::SistemaFiles()->GetAccountFormat();
  ResetToListMode();
}

void TQuenzConsolidarForm::FormCloseQuery(bool& canClose) {
  TEForm::FormCloseQuery(canClose);
  if (!canClose || FPlantilla.Lineas.empty()) return;
  canClose = ui::MessageDlg(std::string("Salir sin guardar los cambios."), ui::TMsgDlgType::mtConfirmation,
                            ui::mbYes | ui::mbNo) == ui::mrYes;
}

void TQuenzConsolidarForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  FPlantilla.Detalles.clear();
}

void TQuenzConsolidarForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  ArrangeControls();
}

// The top panel, the line list and the bottom bar take the window's width;
// the list's columns 18%, 41% and 40% of it.
void TQuenzConsolidarForm::ArrangeControls() {
  if (PanelBotones == nullptr) return;
  const int w = width(), h = height();
  MainMenu->setGeometry(0, 0, w, 24);
  PanelTop->setGeometry(8, 30, w - 16, 56);
  GroupTotales->move(PanelTop->width() - GroupTotales->width() - 5, GroupTotales->y());
  ListaLineas->setGeometry(8, 92, w - 16, std::max(60, h - 92 - 48));
  PanelBotones->setGeometry(8, h - 44, w - 16, 36);
  const QList<QPushButton*> buttons = {B_Incluir, B_Modificar, B_Eliminar, B_Grabar,  B_Imprimir,
                                       B_Calcular, B_Importar, B_Cancelar, B_Cuentas, B_Salir};
  const int step = std::min(87, (w - 24) / static_cast<int>(buttons.size()));
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setGeometry(4 + i * step, 5, step - 3, 25);
  ListaLineas->header()->resizeSection(0, w * 18 / 100);
  ListaLineas->header()->resizeSection(1, w * 41 / 100);
  ListaLineas->header()->resizeSection(2, w * 40 / 100);
  for (QGroupBox* panel : {PanelCabecera, PanelLinea, PanelLista, PanelFechas})
    if (!panel->isHidden()) {
      const QRect over = ListaLineas->geometry();
      panel->move(over.x() + (over.width() - panel->width()) / 2, over.y() + (over.height() - panel->height()) / 2);
    }
}

bool TQuenzConsolidarForm::ContabilidadInstalada(bool WithMessage) {
  return maintenance::ContabilidadInstalada(WithMessage);
}

std::string TQuenzConsolidarForm::TemplateFolder() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioDatos;
}

int TQuenzConsolidarForm::CurrentKind() const { return std::max(0, ComboTipo->currentIndex()); }

TQuenzConsolidaDetallesForm* TQuenzConsolidarForm::Details() const {
  return qobject_cast<TQuenzConsolidaDetallesForm*>(shell::QuenzConsolidaDetallesForm().data());
}

int TQuenzConsolidarForm::SelectedLine() const {
  const QTreeWidgetItem* item = ListaLineas->currentItem();
  if (item == nullptr || FPlantilla.Lineas.empty()) return -1;
  const auto id = static_cast<std::int32_t>(item->data(0, Qt::UserRole).toLongLong());
  for (std::size_t i = 0; i < FPlantilla.Lineas.size(); ++i)
    if (FPlantilla.Lineas[i].IdRenglon == id) return static_cast<int>(i);
  return -1;
}

// ---- the dispatch of every button ----

void TQuenzConsolidarForm::ButtonClick(int Tag) {
  if (FBusy) return;
  const bool guarded = (Tag >= 0 && Tag <= 6) || Tag == 13 || Tag == 16;
  if (guarded && (AnyPanelVisible() || !PanelBotones->isEnabled())) return;
  FBusy = true;
  PanelBotones->setEnabled(false);
  struct TEndOfHandler {
    TQuenzConsolidarForm* Form;
    ~TEndOfHandler() {
      Form->FBusy = false;
      if (!Form->AnyPanelVisible()) Form->PanelBotones->setEnabled(true);
    }
  } end{this};
  RunTag(Tag);
}

void TQuenzConsolidarForm::RunTag(int Tag) {
  IVoucherTemplateOutput* output = VoucherTemplateOutput();
  switch (Tag) {
    case 0:
      if (!FEditMode) {
        FillChoiceLists();
        B_AceptarCabecera->setProperty("tag", 7);
        ComboTipo->setEnabled(true);
        EditDescripcion->setEnabled(true);
        CapFecha->setVisible(false);
        EditFecha->setVisible(false);
        B_AceptarCabecera->setEnabled(!EditDescripcion->text().isEmpty());
        OpenPanel(PanelCabecera, 7);
      } else if (CurrentKind() == kComprobanteCajaChica) {
        ui::MessageDlg(std::string("Las plantillas de caja chica no tienen movimientos, se generan automáticamente con "
                                   "las cuentas que se incluyeron en cada asiento."),
                       ui::TMsgDlgType::mtInformation, ui::mbOK);
      } else {
        ClearLinePanel();
        FLinePurpose = 1;
        if (Details()) Details()->Reset();
        OpenPanel(PanelLinea, 1);
      }
      break;
    case 13:
      if (!FEditMode) ShowTemplateList(1, -1);
      else if (SelectedLine() >= 0) OpenLineForChange();
      break;
    case 4:
      if (!FEditMode) ShowTemplateList(3, -1);
      else DeleteLine();
      break;
    case 2:
      if (!FEditMode) break;
      B_AceptarCabecera->setProperty("tag", 12);
      ComboTipo->setEnabled(false);
      EditDescripcion->setEnabled(!FLoaded);
      CapFecha->setVisible(true);
      EditFecha->setVisible(true);
      B_AceptarCabecera->setEnabled(!EditDescripcion->text().isEmpty());
      OpenPanel(PanelCabecera, 12);
      break;
    case 1:
      if (!FEditMode) {
        ShowTemplateList(2, -1);
      } else if (output) {
        FPlantilla.Cabecera = HeaderFromPanel();
        output->PrintTemplate(this, FPlantilla);
      } else {
        ui::MessageDlg(shell::WindowNotAvailableText(kVoucherReportClass), ui::TMsgDlgType::mtInformation, ui::mbOK);
      }
      break;
    case 16: {
      if (!FEditMode) break;
      const shell::TSessionSettings& s = shell::SessionSettings();
      if (EditDesde->text().trimmed().isEmpty()) EditDesde->setText(QTemplateText(s.FechaInicioPeriodo));
      if (EditHasta->text().trimmed().isEmpty()) EditHasta->setText(QTemplateText(s.FechaFinPeriodo));
      OpenPanel(PanelFechas, 16);
      break;
    }
    case 17:
      if (FEditMode) ShowTemplateList(4, CurrentKind());
      break;
    case 3:
      if (!FEditMode) break;
      if (FPlantilla.Lineas.empty() ||
          ui::MessageDlg(std::string("Cancelar operación "), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) ==
              ui::mrYes)
        ResetToListMode();
      break;
    case 5: ElegirCuenta(this, false); break;
    case 6: Close(); break;
    case 7:
      FEditMode = true;
      FillTopPanel();
      ClosePanel(PanelCabecera);
      B_Importar->setVisible(CurrentKind() != kComprobanteCajaChica);
      UpdateButtons();
      break;
    case 8: ClosePanel(PanelCabecera); break;
    case 12: SaveTemplateFile(); break;
    case 9: AcceptLine(); break;
    case 10:
      ClosePanel(PanelLinea);
      ClearLinePanel();
      break;
    case 14: AcceptList(); break;
    case 15: ClosePanel(PanelLista); break;
    case 18: {
      const double from = TemplateDateOf(EditDesde), to = TemplateDateOf(EditHasta);
      ClosePanel(PanelFechas);
      if (!output) {
        ui::MessageDlg(shell::WindowNotAvailableText(kVoucherPreliminaryClass), ui::TMsgDlgType::mtInformation,
                       ui::mbOK);
        break;
      }
      FPlantilla.Cabecera = HeaderFromPanel();
      if (output->Calculate(this, FPlantilla, from, to)) output->PrintPreliminary(this, FPlantilla, from, to);
      break;
    }
    case 19: ClosePanel(PanelFechas); break;
    default: break;
  }
}

void TQuenzConsolidarForm::AuditoriaClick() {
  ui::TFormPtr<ui::TForm> documents(shell::MakeWindow(kVoucherDocumentsClass, this));
  if (documents) documents->ShowModal();
  ShowLines();
}

// ---- panels and buttons ----

bool TQuenzConsolidarForm::AnyPanelVisible() const {
  return !PanelCabecera->isHidden() || !PanelLinea->isHidden() || !PanelLista->isHidden() || !PanelFechas->isHidden();
}

void TQuenzConsolidarForm::OpenPanel(QGroupBox* Panel, int Purpose) {
  MainMenu->setVisible(false);
  PanelBotones->setEnabled(false);
  const QRect over = ListaLineas->geometry();
  Panel->move(over.x() + (over.width() - Panel->width()) / 2, over.y() + (over.height() - Panel->height()) / 2);
  Panel->setProperty("tag", Purpose);
  Panel->raise();
  Panel->show();
  for (QWidget* w : Panel->findChildren<QWidget*>())
    if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w)) {
      w->setFocus();
      break;
    }
}

void TQuenzConsolidarForm::ClosePanel(QGroupBox* Panel) {
  Panel->hide();
  MainMenu->setVisible(true);
  PanelBotones->setEnabled(true);
  ListaLineas->setFocus();
}

void TQuenzConsolidarForm::UpdateButtons() {
  const bool lines = !FPlantilla.Lineas.empty();
  if (!FEditMode) {
    const bool files = !ListTemplates(TemplateFolder()).empty();
    B_Incluir->setEnabled(true);
    for (QPushButton* b : {B_Modificar, B_Eliminar, B_Imprimir}) b->setEnabled(files);
    for (QPushButton* b : {B_Grabar, B_Cancelar, B_Calcular}) b->setEnabled(false);
  } else {
    B_Cancelar->setEnabled(true);
    B_Grabar->setEnabled(lines || CurrentKind() == kComprobanteCajaChica);
    for (QPushButton* b : {B_Imprimir, B_Calcular, B_Modificar, B_Eliminar}) b->setEnabled(lines);
  }
  LabelTotalDebe->setText(QTemplateText("Total Debe : " + std::to_string(CountSide(FPlantilla.Lineas, 0))));
  LabelTotalHaber->setText(QTemplateText("Total Haber : " + std::to_string(CountSide(FPlantilla.Lineas, 1))));
}

void TQuenzConsolidarForm::FillTopPanel() {
  LabelTipo->setText(QTemplateText("Tipo : " + TemplateKindName(CurrentKind())));
  LabelDescripcion->setText(QTemplateText("Descripcion : ") + EditDescripcion->text());
  LabelStatus->setText(QTemplateText(std::string("Status : ") + (CheckActivo->isChecked() ? "Activo" : "Inactivo")));
}

// ---- kind, lists, cash registers, payment forms ----

void TQuenzConsolidarForm::KindChanged(int Kind) {
  const bool filter = Kind == kComprobanteCompras || Kind == kComprobanteVentas || Kind == kComprobanteCxP;
  ComboTransaccion->setEnabled(filter);
  ComboTransaccion->setItemText(1, QTemplateText(Kind == kComprobanteCxP ? "Egreso" : "Contado"));
  ComboTransaccion->setItemText(2, QTemplateText(Kind == kComprobanteCxP ? "Gasto" : "Crédito"));
  if (!filter) ComboTransaccion->setCurrentIndex(0);
  CapFormaPago->setVisible(Kind > 0);
  ComboFormaPago->setVisible(Kind > 0);
  ComboFormaPago->setEnabled(false);
  const bool petty = Kind == kComprobanteCajaChica;
  CheckDetallar->setEnabled(!petty);
  if (petty) {
    CheckDetallar->setChecked(true);
    FillCajas();
  }
  CapCaja->setVisible(petty);
  ComboCaja->setVisible(petty);
  FillChoiceLists();
}

void TQuenzConsolidarForm::FillChoiceLists() {
  FLists = TemplateChoiceLists(CurrentKind(), TemplateListTextsFromSettings(FCobranza));
  FFilling = true;
  FillTemplateCombo(ComboOperacion, FLists.Operaciones);
  FillTemplateCombo(ComboAcumulado, FLists.Acumulados);
  FillTemplateCombo(ComboOrigen, FLists.Origenes);
  FFilling = false;
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ComboFormaPago->count() > 0;
  FPanel.AccumulationChanged(0);
  MirrorPanel();
}

void TQuenzConsolidarForm::FillCajas() {
  if (ComboCaja->isEnabled() && ComboCaja->count() > 0) return;
  ComboCaja->clear();
  FCajaCodes.clear();
  ComboCaja->addItem(QStringLiteral("<Todas las cajas>"));
  ComboCaja->addItem(QStringLiteral("Caja Principal"));
  const shell::TFolderSettings& f = shell::FolderSettings();
  TTarvelTable table(nullptr);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  try {
    files->OpenTable(&table, "SCajaMaestro" + f.ExtensionTabla, TemplateFolder(), files->k7DataBaseI, true);
    for (table.First(); !table.Eof(); table.Next()) {
      const std::int32_t code = table.FieldByName("FMC_CODE")->AsInteger();
      char digits[16];
      std::snprintf(digits, sizeof digits, "%8.8d", code);
      ComboCaja->addItem(
          QTemplateText(table.FieldByName("FMC_DESCRIPCION")->AsString() + std::string(100, ' ') + digits));
      FCajaCodes.push_back(code);
    }
  } catch (const std::exception&) {
  }
  table.Close();
  ComboCaja->setCurrentIndex(0);
  ComboCaja->setEnabled(ComboCaja->count() > 1);
}

void TQuenzConsolidarForm::FillFormasPago() {
  if (FFormasPagoFilled) return;
  FFormasPagoFilled = true;
  const shell::TFolderSettings& f = shell::FolderSettings();
  TTarvelTable table(nullptr);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  FFilling = true;
  try {
    files->OpenTable(&table, "SFormasPago" + f.ExtensionTabla, TemplateFolder(), files->k7DataBaseI, true);
    for (table.First(); !table.Eof(); table.Next()) {
      char code[16];
      std::snprintf(code, sizeof code, "%4.4d", table.FieldByName("PG_CODE")->AsInteger());
      ComboFormaPago->addItem(QTemplateText(std::string(code) + "-" + table.FieldByName("PG_DESCRIPCION")->AsString()));
    }
  } catch (const std::exception&) {
  }
  FFilling = false;
  table.Close();
  ComboFormaPago->setCurrentIndex(ComboFormaPago->count() > 0 ? 0 : -1);
  FPanel.FormasPagoAvailable = ComboFormaPago->count() > 0;
}

// ---- the line panel ----

void TQuenzConsolidarForm::MirrorPanel() {
  FFilling = true;
  if (ComboOrigen->currentIndex() != FPanel.Origen) ComboOrigen->setCurrentIndex(FPanel.Origen);
  FFilling = false;
  EditCuenta->setText(QTemplateText(FPanel.Cuenta));
  LabelCuentaDescripcion->setText(QTemplateText(FPanel.DescripcionCuenta.empty() ? "Descripción"
                                                                                 : FPanel.DescripcionCuenta));
  B_AceptarLinea->setEnabled(FPanel.AceptarEnabled);
  B_CuentaParticular->setEnabled(FPanel.DetalleEnabled);
  ComboOrigen->setEnabled(FPanel.OrigenEnabled);
  ComboFormaPago->setEnabled(FPanel.FormaPagoEnabled);
}

void TQuenzConsolidarForm::ClearLinePanel() {
  FFilling = true;
  for (QComboBox* c : {ComboOperacion, ComboAcumulado, ComboOrigen, ComboLado})
    c->setCurrentIndex(c->count() > 0 ? 0 : -1);
  FFilling = false;
  CheckMontoCero->setChecked(false);
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ComboFormaPago->count() > 0;
  FPanel.AccumulationChanged(0);
  MirrorPanel();
}

void TQuenzConsolidarForm::OpenLineForChange() {
  const int at = SelectedLine();
  if (at < 0) return;
  const TNodoCuenta& line = FPlantilla.Lineas[static_cast<std::size_t>(at)];
  FFilling = true;
  ComboOperacion->setCurrentIndex(line.IndiceOperacion);
  ComboAcumulado->setCurrentIndex(line.IndiceAcumulado);
  ComboOrigen->setCurrentIndex(line.IndiceOrigen);
  ComboLado->setCurrentIndex(line.Lado);
  FFilling = false;
  CheckMontoCero->setChecked(line.MontoCero);
  if (CurrentKind() > 0) FillFormasPago();
  char code[16];
  std::snprintf(code, sizeof code, "%4.4d", line.CodigoFormaPago);
  int chosen = 0;
  for (int i = 0; i < ComboFormaPago->count(); ++i)
    if (ComboFormaPago->itemText(i).left(4) == QString::fromLatin1(code)) chosen = i;
  if (ComboFormaPago->count() > 0) ComboFormaPago->setCurrentIndex(chosen);
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ComboFormaPago->count() > 0;
  FPanel.LoadLine(line);
  if (Details()) Details()->Reset();
  FLinePurpose = 2;
  MirrorPanel();
  OpenPanel(PanelLinea, 2);
}

void TQuenzConsolidarForm::CuentaGeneralClick() {
  std::string description;
  const std::string code = ElegirCuenta(this, true, &description);
  if (code.empty()) return;
  FPanel.AccountPicked(code, description);
  MirrorPanel();
}

void TQuenzConsolidarForm::CuentaParticularClick() {
  TQuenzConsolidaDetallesForm* details = Details();
  if (details == nullptr) return;
  const int at = SelectedLine();
  const bool changing = FLinePurpose == 2 && at >= 0;
  const std::int32_t id = changing ? FPlantilla.Lineas[static_cast<std::size_t>(at)].IdRenglon : 0;
  const bool result = details->OpenForLine(CurrentKind(), ComboAcumulado->currentIndex(),
                                           StdTemplateText(ComboAcumulado->currentText()), changing, id,
                                           FPlantilla.Detalles, FPanel.Cuenta);
  FPanel.DetailReturned(result);
  MirrorPanel();
}

void TQuenzConsolidarForm::AcceptLine() {
  const int kind = CurrentKind();
  const std::string refused =
      RefusedCombination(kind, ComboAcumulado->currentIndex(), ComboOrigen->currentIndex(), FLists);
  if (!refused.empty()) {
    ui::MessageDlg(refused, ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  const int at = SelectedLine();
  const bool change = FLinePurpose == 2 && at >= 0;
  TNodoCuenta line = change ? FPlantilla.Lineas[static_cast<std::size_t>(at)] : TNodoCuenta{};
  line.IndiceOperacion = ComboOperacion->currentIndex();
  line.TextoOperacion = StdTemplateText(ComboOperacion->currentText());
  line.IndiceAcumulado = ComboAcumulado->currentIndex();
  line.TextoAcumulado = StdTemplateText(ComboAcumulado->currentText());
  line.IndiceOrigen = ComboOrigen->currentIndex();
  line.TextoOrigen = StdTemplateText(ComboOrigen->currentText());
  line.CuentaGeneral = FPanel.Cuenta;
  line.DescripcionCuenta = FPanel.Cuenta.empty() ? "Cuenta Múltiple" : FPanel.DescripcionCuenta;
  line.Lado = static_cast<std::uint8_t>(std::max(0, ComboLado->currentIndex()));
  line.MontoCero = CheckMontoCero->isChecked();
  line.CodigoFormaPago = 0;
  if (ComboFormaPago->isVisible() && ComboFormaPago->isEnabled() && ComboFormaPago->currentIndex() >= 0)
    line.CodigoFormaPago = ComboFormaPago->currentText().left(4).toInt();
  TQuenzConsolidaDetallesForm* details = Details();
  if (!change) {
    std::uniform_int_distribution<std::int32_t> draw(0, 2147483646);
    line.IdRenglon = NewLineId(FPlantilla.Lineas, [&] { return draw(FRandom); });
    if (details && details->Loaded())
      for (const TNodoParticular& d : details->DetailsFor(line.IdRenglon)) FPlantilla.Detalles.push_back(d);
    FPlantilla.Lineas.push_back(line);
  } else {
    FPlantilla.Lineas[static_cast<std::size_t>(at)] = line;
    if (details && details->Loaded() && details->ShowsLine(line.IdRenglon)) {
      DropDetailsOfLine(FPlantilla.Detalles, line.IdRenglon);
      for (const TNodoParticular& d : details->DetailsFor(line.IdRenglon)) FPlantilla.Detalles.push_back(d);
    }
  }
  ClosePanel(PanelLinea);
  ClearLinePanel();
  if (details) details->Reset();
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::DeleteLine() {
  const int at = SelectedLine();
  if (at < 0) return;
  DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(at)].IdRenglon);
  FPlantilla.Lineas.erase(FPlantilla.Lineas.begin() + at);
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::ShowLines() {
  const int at = SelectedLine();
  ListaLineas->clear();
  for (const TNodoCuenta& line : FPlantilla.Lineas) {
    auto* item = new QTreeWidgetItem(ListaLineas);
    item->setText(0, QTemplateText(shell::FormatAccountCode(line.CuentaGeneral, true)));
    item->setText(1, QTemplateText(line.DescripcionCuenta));
    item->setText(2, QTemplateText(LineDetailText(line)));
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(line.IdRenglon));
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  }
  if (FPlantilla.Lineas.empty()) {
    auto* blank = new QTreeWidgetItem(ListaLineas);
    blank->setDisabled(true);
  }
  ListaLineas->setEnabled(!FPlantilla.Lineas.empty());
  if (!FPlantilla.Lineas.empty())
    ListaLineas->setCurrentItem(
        ListaLineas->topLevelItem(std::clamp(at, 0, static_cast<int>(FPlantilla.Lineas.size()) - 1)));
}

void TQuenzConsolidarForm::LinesReordered() {
  std::vector<TNodoCuenta> ordered;
  for (int i = 0; i < ListaLineas->topLevelItemCount(); ++i) {
    const auto id = static_cast<std::int32_t>(ListaLineas->topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
    for (const TNodoCuenta& l : FPlantilla.Lineas)
      if (l.IdRenglon == id) ordered.push_back(l);
  }
  if (ordered.size() == FPlantilla.Lineas.size()) FPlantilla.Lineas = std::move(ordered);
}

bool TQuenzConsolidarForm::eventFilter(QObject* watched, QEvent* event) {
  if (EditCuenta != nullptr && watched == EditCuenta && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      const TQuenzConsolidaDetallesForm* details = Details();
      FPanel.AccountCleared(details != nullptr && details->Loaded() && details->ElementsLackAccount());
      MirrorPanel();
      return true;
    }
  }
  if (ListaLineas != nullptr && watched == ListaLineas->viewport() && event->type() == QEvent::Drop)
    QTimer::singleShot(0, this, [this] { LinesReordered(); });
  return TEForm::eventFilter(watched, event);
}

// ---- the template list ----

void TQuenzConsolidarForm::ShowTemplateList(int Purpose, int Kind) {
  FListPurpose = Purpose;
  try {
    FFiles = ListTemplates(TemplateFolder(), Kind);
  } catch (const shell::Exception& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  ListaComprobantes->clear();
  for (const TNodoFiles& f : FFiles) {
    auto* item = new QTreeWidgetItem(ListaComprobantes);
    item->setText(0, QTemplateText(TemplateListName(f.Archivo)));
    item->setText(1, QTemplateText(f.Activo ? "Ok" : "Inactivo"));
    item->setText(2, QTemplateText(TemplateKindName(f.Tipo)));
    item->setText(3, QTemplateText(TemplateDateText(f.FechaActualizacion)));
  }
  if (FFiles.empty()) {
    for (QPushButton* b : {B_Modificar, B_Imprimir, B_Eliminar}) b->setEnabled(false);
    ShowStandardMessage(9);
    return;
  }
  ListaComprobantes->setCurrentItem(ListaComprobantes->topLevelItem(0));
  OpenPanel(PanelLista, Purpose);
  ListaComprobantes->setFocus();
}

void TQuenzConsolidarForm::SortListBy(int Column) {
  const auto key = [Column](const TNodoFiles& f) {
    switch (Column) {
      case 1: return std::string(f.Activo ? "1" : "0");
      case 2: return TemplateKindName(f.Tipo);
      case 3: return TemplateDateText(f.FechaActualizacion);
      default: return TemplateListName(f.Archivo);
    }
  };
  std::stable_sort(FFiles.begin(), FFiles.end(), [&](const TNodoFiles& a, const TNodoFiles& b) { return key(a) < key(b); });
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    QTreeWidgetItem* item = ListaComprobantes->topLevelItem(static_cast<int>(i));
    const TNodoFiles& f = FFiles[i];
    item->setText(0, QTemplateText(TemplateListName(f.Archivo)));
    item->setText(1, QTemplateText(f.Activo ? "Ok" : "Inactivo"));
    item->setText(2, QTemplateText(TemplateKindName(f.Tipo)));
    item->setText(3, QTemplateText(TemplateDateText(f.FechaActualizacion)));
  }
}

void TQuenzConsolidarForm::AcceptList() {
  const int row = ListaComprobantes->indexOfTopLevelItem(ListaComprobantes->currentItem());
  if (row < 0 || row >= static_cast<int>(FFiles.size())) return;
  const TNodoFiles chosen = FFiles[static_cast<std::size_t>(row)];
  const std::string file = TemplateFolder() + chosen.Archivo;
  ClosePanel(PanelLista);
  try {
    switch (FListPurpose) {
      case 1: LoadFile(file, false); break;
      case 2:
        LoadFile(file, false);
        if (IVoucherTemplateOutput* output = VoucherTemplateOutput()) output->PrintTemplate(this, FPlantilla);
        else
          ui::MessageDlg(shell::WindowNotAvailableText(kVoucherReportClass), ui::TMsgDlgType::mtInformation, ui::mbOK);
        ResetToListMode();
        break;
      case 3:
        if (ui::MessageDlg("Eliminar comprobante " + TemplateListName(chosen.Archivo), ui::TMsgDlgType::mtWarning,
                           ui::mbYes | ui::mbNo) == ui::mrYes)
          DeleteTemplate(file);
        UpdateButtons();
        break;
      case 4: LoadFile(file, true); break;
      default: break;
    }
  } catch (const shell::Exception& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
  }
}

void TQuenzConsolidarForm::LoadFile(const std::string& File, bool Import) {
  if (!Import) {
    ResetToListMode();
    TPlantillaComprobante read;
    LoadTemplate(File, read, false);
    ApplyHeader(read.Cabecera);
    FPlantilla = std::move(read);
    FEditMode = true;
    FLoaded = true;
    EditDescripcion->setEnabled(false);
    FillTopPanel();
    B_Importar->setVisible(CurrentKind() != kComprobanteCajaChica);
  } else {
    TPlantillaComprobante read;
    LoadTemplate(File, read, true);
    for (TNodoCuenta& l : read.Lineas) FPlantilla.Lineas.push_back(l);
    for (TNodoParticular& d : read.Detalles) FPlantilla.Detalles.push_back(d);
  }
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::ApplyHeader(const RegCabeceraComprobante& h) {
  ComboTipo->setCurrentIndex(std::clamp(h.TipoComprobante, 0, kTemplateKinds - 1));
  KindChanged(CurrentKind());
  CheckActivo->setChecked(h.Activo);
  EditPrefijo->setText(QTemplateText(h.Prefijo));
  ComboTransaccion->setCurrentIndex(std::clamp<int>(h.FiltroPago, 0, 2));
  EditFecha->setText(QTemplateText(TemplateDateText(h.FechaActualizacion)));
  CheckDetallar->setChecked(h.DetallarMovimientos);
  EditDescripcion->setText(QTemplateText(h.Descripcion));
  QStringList lines;
  for (const std::string& slot : h.Detalle)
    if (!slot.empty()) lines << QTemplateText(slot);
  MemoDetalle->setPlainText(lines.join(QLatin1Char('\n')));
  if (ComboCaja->isVisibleTo(PanelCabecera) && ComboCaja->isEnabled() && h.OpcionCaja < ComboCaja->count())
    ComboCaja->setCurrentIndex(h.OpcionCaja);
}

RegCabeceraComprobante TQuenzConsolidarForm::HeaderFromPanel() const {
  RegCabeceraComprobante h;
  h.TipoComprobante = CurrentKind();
  h.Activo = CheckActivo->isChecked();
  h.Descripcion = StdTemplateText(EditDescripcion->text());
  if (ComboCaja->isVisibleTo(PanelCabecera) && ComboCaja->isEnabled()) {
    h.OpcionCaja = std::max(0, ComboCaja->currentIndex());
    if (h.OpcionCaja >= 2 && h.OpcionCaja - 2 < static_cast<int>(FCajaCodes.size()))
      h.CodigoCaja = FCajaCodes[static_cast<std::size_t>(h.OpcionCaja - 2)];
  }
  h.FiltroPago = ComboTransaccion->isEnabled() ? static_cast<std::uint8_t>(std::max(0, ComboTransaccion->currentIndex())) : 0;
  const QStringList lines = MemoDetalle->toPlainText().split(QLatin1Char('\n'));
  for (int i = 0; i < kDetailTextLines && i < lines.size(); ++i)
    h.Detalle[static_cast<std::size_t>(i)] = StdTemplateText(lines[i]);
  h.Prefijo = StdTemplateText(EditPrefijo->text());
  h.DetallarMovimientos = CheckDetallar->isChecked();
  h.FechaActualizacion = TemplateDateOf(EditFecha);
  return h;
}

void TQuenzConsolidarForm::SaveTemplateFile() {
  const std::string file = TemplateFileName(TemplateFolder(), StdTemplateText(EditDescripcion->text()));
  if (!FLoaded && os::FileExists(os::NativePathFromUtf8(file))) {
    ui::MessageDlg(std::string("Un comprobante con esta descripción ya existe."), ui::TMsgDlgType::mtWarning,
                   ui::mbOK);
    return;
  }
  ClosePanel(PanelCabecera);
  FPlantilla.Cabecera = HeaderFromPanel();
  try {
    SaveTemplate(file, FPlantilla);
  } catch (const TTemplateWriteError& e) {
    ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  ResetToListMode();
}

void TQuenzConsolidarForm::ResetToListMode() {
  FLoaded = false;
  EditDescripcion->setEnabled(true);
  B_AceptarCabecera->setProperty("tag", 7);
  EditDescripcion->clear();
  EditPrefijo->clear();
  FFilling = true;
  ComboTipo->setCurrentIndex(0);
  FFilling = false;
  KindChanged(0);
  ComboTransaccion->setCurrentIndex(0);
  CheckActivo->setChecked(true);
  CheckDetallar->setChecked(false);
  MemoDetalle->clear();
  FPlantilla = TPlantillaComprobante{};
  if (Details()) Details()->Reset();
  FEditMode = false;
  ShowLines();
  UpdateButtons();
  EditFecha->clear();
  CapFecha->setVisible(false);
  EditFecha->setVisible(false);
  B_Importar->setVisible(false);
  if (ComboCaja->count() > 0) ComboCaja->setCurrentIndex(0);
  LabelTipo->setText(QStringLiteral("Tipo :"));
  LabelDescripcion->setText(QStringLiteral("Descripcion :"));
  LabelStatus->setText(QStringLiteral("Status :"));
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsolidarForm.cpp"
