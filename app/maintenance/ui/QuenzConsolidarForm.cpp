/*
 * Runs the voucher template window, where templates are created, loaded, edited line by line,
 * imported, printed, calculated, saved and deleted. It has a list mode without a template and an
 * edit mode (FEditMode), and ResetToListMode leads back to the first. Most buttons go through
 * ButtonClick to RunTag by their Tag; many of these open one of four panels over the line list,
 * whose accept button comes back with another Tag. FPlantilla holds the lines and their element
 * details, tied together by IdRenglon, while the header lives in the controls and is collected by
 * HeaderFromPanel when needed. FPanel holds the rules of the line panel, and MirrorPanel copies
 * its state to the controls. FFilling must be set while code changes the combo boxes, or their
 * handlers take it for a choice of the user.
 */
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

// Returns a reference to the one stored pointer, so the getter and the setter below share it. It
// is null until an output is installed, which callers must check, and it is not deleted here.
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

// The counterpart of TemplateDateOf: 0 stands for no date and gives an empty text, which reads
// back as 0.
std::string TemplateDateText(double Date) { return Date > 0 ? FormatDateTime("ddddd", Date) : std::string(); }

// Selects the first entry, or none when Items is empty. Both steps can emit currentIndexChanged,
// so callers set FFilling where a handler is connected.
void FillTemplateCombo(QComboBox* Combo, const std::vector<std::string>& Items) {
  Combo->clear();
  for (const std::string& item : Items) Combo->addItem(QTemplateText(item));
  Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

}  // namespace

IVoucherTemplateOutput* VoucherTemplateOutput() { return InstalledOutput(); }
void SetVoucherTemplateOutput(IVoucherTemplateOutput* Output) { InstalledOutput() = Output; }

TQuenzConsolidarForm::TQuenzConsolidarForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzConsolidarForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  QMenu* audit = MainMenu->addMenu(QStringLiteral("A&uditoria"));
  QAction* documents = audit->addAction(QStringLiteral("&Documentos"));
  documents->setObjectName(QStringLiteral("Documentos1"));
  connect(documents, &QAction::triggered, this, [this] { AuditoriaClick(); });
  MainMenu->setGeometry(0, 0, width(), 24);

  // The two account buttons have handlers of their own below. The Tag is read at the click and not
  // here, which lets B_AceptarCabecera change its job between 7 and 12.
  for (QPushButton* b : findChildren<QPushButton*>()) {
    if (b == ui->B_CuentaGeneral || b == ui->B_CuentaParticular) continue;
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(ui::TagOf(b)); });
  }
  // A double click does what Tag 14 does, and so also passes the busy check in ButtonClick.
  connect(ui->ListaComprobantes, &QTreeWidget::itemDoubleClicked, this, [this] { ButtonClick(14); });
  connect(ui->ListaComprobantes->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortListBy(c); });
  connect(ui->B_CuentaGeneral, &QPushButton::clicked, this, [this] { CuentaGeneralClick(); });
  connect(ui->B_CuentaParticular, &QPushButton::clicked, this, [this] { CuentaParticularClick(); });
  connect(ui->ComboTipo, &QComboBox::currentIndexChanged, this, [this](int k) {
    if (!FFilling) KindChanged(k);
  });
  connect(ui->ComboOperacion, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    FPanel.OperationChanged(i);
    MirrorPanel();
  });
  // Element details belong to one accumulation, so another choice discards those in the detail
  // window and, for an existing line, those stored in the template. This happens at the choice,
  // before the line is accepted.
  connect(ui->ComboAcumulado, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    FPanel.AccumulationChanged(i);
    if (Details()) Details()->Reset();
    if (FLinePurpose == 2 && SelectedLine() >= 0)
      DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(SelectedLine())].IdRenglon);
    MirrorPanel();
  });
  connect(ui->ComboOrigen, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FFilling) return;
    // The payment forms must be filled before SourceChanged, because that step works with
    // FPanel.FormasPagoAvailable, which FillFormasPago sets.
    if (i == AdditionalPaymentSource(CurrentKind())) FillFormasPago();
    FPanel.SourceChanged(i);
    if (FLinePurpose == 2 && SelectedLine() >= 0)
      DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(SelectedLine())].IdRenglon);
    MirrorPanel();
  });
  // The description keeps letters, digits and blanks however it comes in
  // (typed, pasted or set), so nothing else reaches the file name.
  connect(ui->EditDescripcion, &QLineEdit::textChanged, this, [this](const QString& text) {
    // If a character was removed, setText calls this handler again with the filtered text, and
    // that inner call sets the button; hence the return. The cursor is limited to the new length,
    // since the text may have become shorter.
    const QString kept = QTemplateText(FilterTemplateDescription(StdTemplateText(text)));
    if (kept != text) {
      const int at = std::min(ui->EditDescripcion->cursorPosition(), int(kept.size()));
      ui->EditDescripcion->setText(kept);
      ui->EditDescripcion->setCursorPosition(at);
      return;
    }
    ui->B_AceptarCabecera->setEnabled(!kept.isEmpty());
  });
  connect(ui->EditPrefijo, &QLineEdit::textChanged, this, [this](const QString& text) {
    // "ab-1" becomes "AB1". The handler runs once more for the corrected text, finds nothing to
    // change and stops.
    const QString kept = QTemplateText(FilterTemplateDescription(StdTemplateText(text))).toUpper();
    if (kept != text) ui->EditPrefijo->setText(kept);
  });
  // The account comes from the picker through FPanel and is not typed; the event filter adds
  // Backspace and Delete to clear it.
  ui->EditCuenta->setReadOnly(true);
  ui->EditCuenta->installEventFilter(this);
  // A drop on the lines reaches eventFilter without a filter of the
  // list's own: the window sees every event of the application (TForm).
}

TQuenzConsolidarForm::~TQuenzConsolidarForm() = default;

void TQuenzConsolidarForm::FormCreate() {
  TEForm::FormCreate();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Takes 95% of the usable screen, so 1920 x 1040 gives 1824 x 988.
  resize(screen.width() * 95 / 100, screen.height() * 95 / 100);
  FRandom.seed(std::random_device{}());
  const shell::TFolderSettings& f = shell::FolderSettings();
  // Read before KindChanged below, because FillChoiceLists builds its texts with this label.
  FCobranza = ReadCobranzaLabel(f.DirectorioBase + f.DirectorioDatos + "SFinanciamiento.CFG");
  // The handlers stay quiet during the fill; KindChanged then runs once on purpose, with the three
  // lists complete.
  FFilling = true;
  FillTemplateCombo(ui->ComboTipo, std::vector<std::string>(kTemplateKindNames.begin(), kTemplateKindNames.end()));
  FillTemplateCombo(ui->ComboTransaccion, {"Todas", "Contado", "Crédito"});
  FillTemplateCombo(ui->ComboLado, {"Débito", "Crédito"});
  FFilling = false;
  KindChanged(0);
  shell::SistemaFiles()->GetAccountFormat();
  ResetToListMode();
}

void TQuenzConsolidarForm::FormCloseQuery(bool& canClose) {
  TEForm::FormCloseQuery(canClose);
  // Lines exist only while a template is being edited, so in list mode the window closes without a
  // question. A refusal by the base class stands.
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
  // The Ui structure starts with null pointers, so a resize that arrives before setupUi has made
  // the controls ends here.
  if (ui->PanelBotones == nullptr) return;
  const int w = width(), h = height();
  MainMenu->setGeometry(0, 0, w, 24);
  ui->PanelTop->setGeometry(8, 30, w - 16, 56);
  ui->GroupTotales->move(ui->PanelTop->width() - ui->GroupTotales->width() - 5, ui->GroupTotales->y());
  // At a height of 800 the list runs from 92 to 752 and the button bar from 756 to 792. In a very
  // low window the list keeps at least 60 pixels.
  ui->ListaLineas->setGeometry(8, 92, w - 16, std::max(60, h - 92 - 48));
  ui->PanelBotones->setGeometry(8, h - 44, w - 16, 36);
  const QList<QPushButton*> buttons = {ui->B_Incluir,  ui->B_Modificar, ui->B_Eliminar, ui->B_Grabar,  ui->B_Imprimir,
                                       ui->B_Calcular, ui->B_Importar,  ui->B_Cancelar, ui->B_Cuentas, ui->B_Salir};
  // The ten buttons share the width up to a step of 87: at 1000 pixels the share would be 97, so
  // 87 applies and each is 84 wide; at 800 the step is 77.
  const int step = std::min(87, (w - 24) / static_cast<int>(buttons.size()));
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setGeometry(4 + i * step, 5, step - 3, 25);
  ui->ListaLineas->header()->resizeSection(0, w * 18 / 100);
  ui->ListaLineas->header()->resizeSection(1, w * 41 / 100);
  ui->ListaLineas->header()->resizeSection(2, w * 40 / 100);
  // An open panel lies over the list and has to be centred again when the list changes size. The
  // list must have its new geometry by then.
  for (QGroupBox* panel : {ui->PanelCabecera, ui->PanelLinea, ui->PanelLista, ui->PanelFechas})
    if (!panel->isHidden()) {
      const QRect over = ui->ListaLineas->geometry();
      panel->move(over.x() + (over.width() - panel->width()) / 2, over.y() + (over.height() - panel->height()) / 2);
    }
}

bool TQuenzConsolidarForm::ContabilidadInstalada(bool WithMessage) {
  return maintenance::ContabilidadInstalada(WithMessage);
}

std::string TQuenzConsolidarForm::TemplateFolder() {
  // The parts are joined as they are, and callers append file names the same way, so the settings
  // must carry the closing separators.
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioDatos;
}

// No selection (-1) counts as kind 0, so the result can be used as an index.
int TQuenzConsolidarForm::CurrentKind() const { return std::max(0, ui->ComboTipo->currentIndex()); }

TQuenzConsolidaDetallesForm* TQuenzConsolidarForm::Details() const {
  // Null when the detail window does not exist or is of another class, so each caller tests the
  // result.
  return qobject_cast<TQuenzConsolidaDetallesForm*>(shell::QuenzConsolidaDetallesForm().data());
}

// Finds the line by the id stored in the row and not by the row number, because a drag can move
// rows before LinesReordered has run. Returns -1 for no selection, for the blank row of an empty
// template and for an id no longer in the lines.
int TQuenzConsolidarForm::SelectedLine() const {
  const QTreeWidgetItem* item = ui->ListaLineas->currentItem();
  if (item == nullptr || FPlantilla.Lineas.empty()) return -1;
  const auto id = static_cast<std::int32_t>(item->data(0, Qt::UserRole).toLongLong());
  for (std::size_t i = 0; i < FPlantilla.Lineas.size(); ++i)
    if (FPlantilla.Lineas[i].IdRenglon == id) return static_cast<int>(i);
  return -1;
}

// ---- the dispatch of every button ----

void TQuenzConsolidarForm::ButtonClick(int Tag) {
  // Message boxes and modal windows process events while a handler waits for them, so another
  // click can arrive before the first is finished; it is dropped.
  if (FBusy) return;
  // These Tags start work from the button bar and are refused while a panel is open. The panels'
  // own Tags, such as 7, 9 or 14, must pass, since they come while the bar is disabled.
  const bool guarded = (Tag >= 0 && Tag <= 6) || Tag == 13 || Tag == 16;
  if (guarded && (AnyPanelVisible() || !ui->PanelBotones->isEnabled())) return;
  FBusy = true;
  ui->PanelBotones->setEnabled(false);
  // Ends the busy state on every way out, exceptions included. The bar stays disabled if the
  // handler opened a panel; ClosePanel enables it later.
  struct TEndOfHandler {
    TQuenzConsolidarForm* Form;
    ~TEndOfHandler() {
      Form->FBusy = false;
      if (!Form->AnyPanelVisible()) Form->ui->PanelBotones->setEnabled(true);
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
        // With 7 the header's accept button starts a new template in edit mode; Tag 2 below sets
        // it to 12, which writes the file.
        ui::SetTag(ui->B_AceptarCabecera, 7);
        ui->ComboTipo->setEnabled(true);
        ui->EditDescripcion->setEnabled(true);
        ui->CapFecha->setVisible(false);
        ui->EditFecha->setVisible(false);
        ui->B_AceptarCabecera->setEnabled(!ui->EditDescripcion->text().isEmpty());
        OpenPanel(ui->PanelCabecera, 7);
      } else if (CurrentKind() == kComprobanteCajaChica) {
        ui::MessageDlg(std::string("Las plantillas de caja chica no tienen movimientos, se generan automáticamente con "
                                   "las cuentas que se incluyeron en cada asiento."),
                       ui::TMsgDlgType::mtInformation, ui::mbOK);
      } else {
        ClearLinePanel();
        // 1 adds a line and 2 changes the selected one. AcceptLine and the combo handlers decide
        // by this value which line and details they touch.
        FLinePurpose = 1;
        if (Details()) Details()->Reset();
        OpenPanel(ui->PanelLinea, 1);
      }
      break;
    case 13:
      // The first argument tells AcceptList what to do with the chosen file: 1 opens it, 2 prints
      // it, 3 deletes it and 4 imports it. A kind of -1 lists them without regard to kind.
      if (!FEditMode) ShowTemplateList(1, -1);
      else if (SelectedLine() >= 0) OpenLineForChange();
      break;
    case 4:
      if (!FEditMode) ShowTemplateList(3, -1);
      else DeleteLine();
      break;
    case 2:
      if (!FEditMode) break;
      ui::SetTag(ui->B_AceptarCabecera, 12);
      // The lines hold indexes into lists that depend on the kind, so the kind cannot change once
      // there may be lines.
      ui->ComboTipo->setEnabled(false);
      // The file name comes from the description. A loaded template keeps it, so saving writes to
      // the same file.
      ui->EditDescripcion->setEnabled(!FLoaded);
      ui->CapFecha->setVisible(true);
      ui->EditFecha->setVisible(true);
      ui->B_AceptarCabecera->setEnabled(!ui->EditDescripcion->text().isEmpty());
      OpenPanel(ui->PanelCabecera, 12);
      break;
    case 1:
      if (!FEditMode) {
        ShowTemplateList(2, -1);
      } else if (output) {
        // The stored header is not updated as the controls change, so it is collected just before
        // use, here and for the calculation.
        FPlantilla.Cabecera = HeaderFromPanel();
        output->PrintTemplate(this, FPlantilla);
      } else {
        ui::MessageDlg(shell::WindowNotAvailableText(kVoucherReportClass), ui::TMsgDlgType::mtInformation, ui::mbOK);
      }
      break;
    case 16: {
      if (!FEditMode) break;
      const shell::TSessionSettings& s = shell::SessionSettings();
      // The session's period fills empty fields only; dates typed for an earlier calculation stay.
      if (ui->EditDesde->text().trimmed().isEmpty()) ui->EditDesde->setText(QTemplateText(s.FechaInicioPeriodo));
      if (ui->EditHasta->text().trimmed().isEmpty()) ui->EditHasta->setText(QTemplateText(s.FechaFinPeriodo));
      OpenPanel(ui->PanelFechas, 16);
      break;
    }
    case 17:
      // Only templates of the same kind are offered, as the list indexes in their lines would mean
      // something else under another kind.
      if (FEditMode) ShowTemplateList(4, CurrentKind());
      break;
    case 3:
      if (!FEditMode) break;
      // With no lines there is nothing to lose, so the question is skipped.
      if (FPlantilla.Lineas.empty() ||
          ui::MessageDlg(std::string("Cancelar operación "), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) ==
              ui::mrYes)
        ResetToListMode();
      break;
    case 5: ElegirCuenta(this, false); break;
    case 6: Close(); break;
    case 7:
      // Edit mode comes first, because UpdateButtons chooses its rules by it.
      FEditMode = true;
      FillTopPanel();
      ClosePanel(ui->PanelCabecera);
      ui->B_Importar->setVisible(CurrentKind() != kComprobanteCajaChica);
      UpdateButtons();
      break;
    case 8: ClosePanel(ui->PanelCabecera); break;
    case 12: SaveTemplateFile(); break;
    case 9: AcceptLine(); break;
    case 10:
      ClosePanel(ui->PanelLinea);
      ClearLinePanel();
      break;
    case 14: AcceptList(); break;
    case 15: ClosePanel(ui->PanelLista); break;
    case 18: {
      // An empty or unreadable date arrives as 0 in the calculation.
      const double from = TemplateDateOf(ui->EditDesde), to = TemplateDateOf(ui->EditHasta);
      ClosePanel(ui->PanelFechas);
      if (!output) {
        ui::MessageDlg(shell::WindowNotAvailableText(kVoucherPreliminaryClass), ui::TMsgDlgType::mtInformation,
                       ui::mbOK);
        break;
      }
      FPlantilla.Cabecera = HeaderFromPanel();
      // The preliminary voucher prints only when the calculation reports success.
      if (output->Calculate(this, FPlantilla, from, to)) output->PrintPreliminary(this, FPlantilla, from, to);
      break;
    }
    case 19: ClosePanel(ui->PanelFechas); break;
    default: break;
  }
}

void TQuenzConsolidarForm::AuditoriaClick() {
  // MakeWindow may return nothing, and then only the lines are redrawn.
  ui::TFormPtr<ui::TForm> documents(shell::MakeWindow(kVoucherDocumentsClass, this));
  if (documents) documents->ShowModal();
  ShowLines();
}

// ---- panels and buttons ----

bool TQuenzConsolidarForm::AnyPanelVisible() const {
  // Tests the panels' own hidden flag and not isVisible, which would be false for an open panel
  // whenever the window itself is not shown.
  return !ui->PanelCabecera->isHidden() || !ui->PanelLinea->isHidden() || !ui->PanelLista->isHidden() ||
         !ui->PanelFechas->isHidden();
}

void TQuenzConsolidarForm::OpenPanel(QGroupBox* Panel, int Purpose) {
  // The menu and the button bar are out of reach while a panel is open; ClosePanel reverses both,
  // so each panel must be closed through it.
  MainMenu->setVisible(false);
  ui->PanelBotones->setEnabled(false);
  // Centred at every opening, because ArrangeControls does not move hidden panels.
  const QRect over = ui->ListaLineas->geometry();
  Panel->move(over.x() + (over.width() - Panel->width()) / 2, over.y() + (over.height() - Panel->height()) / 2);
  ui::SetTag(Panel, Purpose);
  Panel->raise();
  Panel->show();
  // Gives the focus to the first enabled child that accepts it. Callers that want another control
  // focused must set it afterwards, as ShowTemplateList does.
  for (QWidget* w : Panel->findChildren<QWidget*>())
    if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w)) {
      w->setFocus();
      break;
    }
}

void TQuenzConsolidarForm::ClosePanel(QGroupBox* Panel) {
  Panel->hide();
  MainMenu->setVisible(true);
  ui->PanelBotones->setEnabled(true);
  ui->ListaLineas->setFocus();
}

void TQuenzConsolidarForm::UpdateButtons() {
  const bool lines = !FPlantilla.Lineas.empty();
  if (!FEditMode) {
    // The folder is read again at each call, so the buttons follow a save or a deletion at once.
    const bool files = !ListTemplates(TemplateFolder()).empty();
    ui->B_Incluir->setEnabled(true);
    for (QPushButton* b : {ui->B_Modificar, ui->B_Eliminar, ui->B_Imprimir}) b->setEnabled(files);
    for (QPushButton* b : {ui->B_Grabar, ui->B_Cancelar, ui->B_Calcular}) b->setEnabled(false);
  } else {
    ui->B_Cancelar->setEnabled(true);
    // A petty cash template has no lines and can be saved without them; the other kinds need at
    // least one.
    ui->B_Grabar->setEnabled(lines || CurrentKind() == kComprobanteCajaChica);
    for (QPushButton* b : {ui->B_Imprimir, ui->B_Calcular, ui->B_Modificar, ui->B_Eliminar}) b->setEnabled(lines);
  }
  // Side 0 is debit and 1 credit, the order of the entries in ComboLado.
  ui->LabelTotalDebe->setText(QTemplateText("Total Debe : " + std::to_string(CountSide(FPlantilla.Lineas, 0))));
  ui->LabelTotalHaber->setText(QTemplateText("Total Haber : " + std::to_string(CountSide(FPlantilla.Lineas, 1))));
}

void TQuenzConsolidarForm::FillTopPanel() {
  ui->LabelTipo->setText(QTemplateText("Tipo : " + TemplateKindName(CurrentKind())));
  ui->LabelDescripcion->setText(QTemplateText("Descripcion : ") + ui->EditDescripcion->text());
  ui->LabelStatus->setText(
      QTemplateText(std::string("Status : ") + (ui->CheckActivo->isChecked() ? "Activo" : "Inactivo")));
}

// ---- kind, lists, cash registers, payment forms ----

void TQuenzConsolidarForm::KindChanged(int Kind) {
  // Adapts the header panel to the kind. ComboTipo must already show Kind, because FillChoiceLists
  // at the end asks CurrentKind and not this argument.
  const bool filter = Kind == kComprobanteCompras || Kind == kComprobanteVentas || Kind == kComprobanteCxP;
  ui->ComboTransaccion->setEnabled(filter);
  // Only the wording changes with the kind: positions 1 and 2 stay, and the position is what the
  // header stores.
  ui->ComboTransaccion->setItemText(1, QTemplateText(Kind == kComprobanteCxP ? "Egreso" : "Contado"));
  ui->ComboTransaccion->setItemText(2, QTemplateText(Kind == kComprobanteCxP ? "Gasto" : "Crédito"));
  // Kinds without this filter go back to "Todas", so a choice made under another kind does not
  // linger.
  if (!filter) ui->ComboTransaccion->setCurrentIndex(0);
  ui->CapFormaPago->setVisible(Kind > 0);
  ui->ComboFormaPago->setVisible(Kind > 0);
  ui->ComboFormaPago->setEnabled(false);
  const bool petty = Kind == kComprobanteCajaChica;
  ui->CheckDetallar->setEnabled(!petty);
  // Petty cash fixes the detail option to on: the box is checked here and disabled above.
  if (petty) {
    ui->CheckDetallar->setChecked(true);
    FillCajas();
  }
  ui->CapCaja->setVisible(petty);
  ui->ComboCaja->setVisible(petty);
  FillChoiceLists();
}

void TQuenzConsolidarForm::FillChoiceLists() {
  FLists = TemplateChoiceLists(CurrentKind(), TemplateListTextsFromSettings(FCobranza));
  FFilling = true;
  FillTemplateCombo(ui->ComboOperacion, FLists.Operaciones);
  FillTemplateCombo(ui->ComboAcumulado, FLists.Acumulados);
  FillTemplateCombo(ui->ComboOrigen, FLists.Origenes);
  FFilling = false;
  // The panel state starts afresh together with the lists, and AccumulationChanged(0) brings it in
  // line with the first entry now selected. It needs FormasPagoAvailable set beforehand.
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ui->ComboFormaPago->count() > 0;
  FPanel.AccumulationChanged(0);
  MirrorPanel();
}

void TQuenzConsolidarForm::FillCajas() {
  // The table is read once; later calls keep the entries and the selection.
  if (ui->ComboCaja->isEnabled() && ui->ComboCaja->count() > 0) return;
  ui->ComboCaja->clear();
  FCajaCodes.clear();
  // These two fixed entries take positions 0 and 1, so the register at position 2 has its code in
  // FCajaCodes[0]. HeaderFromPanel subtracts the same 2.
  ui->ComboCaja->addItem(QStringLiteral("<Todas las cajas>"));
  ui->ComboCaja->addItem(QStringLiteral("Caja Principal"));
  const shell::TFolderSettings& f = shell::FolderSettings();
  TTarvelTable table(nullptr);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  // If the table cannot be read, the fixed entries, and any registers read up to then, remain
  // usable.
  try {
    files->OpenTable(&table, "SCajaMaestro" + f.ExtensionTabla, TemplateFolder(), files->k7DataBaseI, true);
    for (table.First(); !table.Eof(); table.Next()) {
      const std::int32_t code = table.FieldByName("FMC_CODE")->AsInteger();
      char digits[16];
      // Code 42 becomes "00000042". The 100 blanks push it out to the right of the description;
      // the program itself takes the code from FCajaCodes.
      std::snprintf(digits, sizeof digits, "%8.8d", code);
      ui->ComboCaja->addItem(
          QTemplateText(table.FieldByName("FMC_DESCRIPCION")->AsString() + std::string(100, ' ') + digits));
      FCajaCodes.push_back(code);
    }
  } catch (const std::exception&) {
  }
  table.Close();
  ui->ComboCaja->setCurrentIndex(0);
  ui->ComboCaja->setEnabled(ui->ComboCaja->count() > 1);
}

void TQuenzConsolidarForm::FillFormasPago() {
  if (FFormasPagoFilled) return;
  // Set before reading, so a table that fails to open is not tried again in this window.
  FFormasPagoFilled = true;
  const shell::TFolderSettings& f = shell::FolderSettings();
  TTarvelTable table(nullptr);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  FFilling = true;
  try {
    files->OpenTable(&table, "SFormasPago" + f.ExtensionTabla, TemplateFolder(), files->k7DataBaseI, true);
    for (table.First(); !table.Eof(); table.Next()) {
      char code[16];
      // Four digits come first in each entry: code 7 gives "0007-" and the description. AcceptLine
      // and OpenLineForChange rely on the first four characters.
      std::snprintf(code, sizeof code, "%4.4d", table.FieldByName("PG_CODE")->AsInteger());
      ui->ComboFormaPago->addItem(
          QTemplateText(std::string(code) + "-" + table.FieldByName("PG_DESCRIPCION")->AsString()));
    }
  } catch (const std::exception&) {
  }
  FFilling = false;
  table.Close();
  ui->ComboFormaPago->setCurrentIndex(ui->ComboFormaPago->count() > 0 ? 0 : -1);
  FPanel.FormasPagoAvailable = ui->ComboFormaPago->count() > 0;
}

// ---- the line panel ----

void TQuenzConsolidarForm::MirrorPanel() {
  // Copies state to controls and not back. Without the flag, setting the source would run its
  // handler, which could drop the line's details and call this method again.
  FFilling = true;
  if (ui->ComboOrigen->currentIndex() != FPanel.Origen) ui->ComboOrigen->setCurrentIndex(FPanel.Origen);
  FFilling = false;
  ui->EditCuenta->setText(QTemplateText(FPanel.Cuenta));
  ui->LabelCuentaDescripcion->setText(
      QTemplateText(FPanel.DescripcionCuenta.empty() ? "Descripción" : FPanel.DescripcionCuenta));
  ui->B_AceptarLinea->setEnabled(FPanel.AceptarEnabled);
  ui->B_CuentaParticular->setEnabled(FPanel.DetalleEnabled);
  ui->ComboOrigen->setEnabled(FPanel.OrigenEnabled);
  ui->ComboFormaPago->setEnabled(FPanel.FormaPagoEnabled);
}

void TQuenzConsolidarForm::ClearLinePanel() {
  // Quiet, because FLinePurpose may still be 2 from the last change, and the handlers would then
  // drop the selected line's details.
  FFilling = true;
  for (QComboBox* c : {ui->ComboOperacion, ui->ComboAcumulado, ui->ComboOrigen, ui->ComboLado})
    c->setCurrentIndex(c->count() > 0 ? 0 : -1);
  FFilling = false;
  ui->CheckMontoCero->setChecked(false);
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ui->ComboFormaPago->count() > 0;
  FPanel.AccumulationChanged(0);
  MirrorPanel();
}

void TQuenzConsolidarForm::OpenLineForChange() {
  const int at = SelectedLine();
  if (at < 0) return;
  const TNodoCuenta& line = FPlantilla.Lineas[static_cast<std::size_t>(at)];
  // The indexes must be set without their handlers: after an earlier change FLinePurpose is still
  // 2, and the accumulation handler would delete the details of the very line being opened.
  FFilling = true;
  ui->ComboOperacion->setCurrentIndex(line.IndiceOperacion);
  ui->ComboAcumulado->setCurrentIndex(line.IndiceAcumulado);
  ui->ComboOrigen->setCurrentIndex(line.IndiceOrigen);
  ui->ComboLado->setCurrentIndex(line.Lado);
  FFilling = false;
  ui->CheckMontoCero->setChecked(line.MontoCero);
  // The payment forms have to be in the list before the line's code can be looked up in it.
  if (CurrentKind() > 0) FillFormasPago();
  char code[16];
  // Formatted like the entries, so code 12 looks for "0012". A code that is not found selects the
  // first entry.
  std::snprintf(code, sizeof code, "%4.4d", line.CodigoFormaPago);
  int chosen = 0;
  for (int i = 0; i < ui->ComboFormaPago->count(); ++i)
    if (ui->ComboFormaPago->itemText(i).left(4) == QString::fromLatin1(code)) chosen = i;
  if (ui->ComboFormaPago->count() > 0) ui->ComboFormaPago->setCurrentIndex(chosen);
  // The state starts anew and then takes the stored line, so nothing is left from the line edited
  // before.
  FPanel = TLinePanelState(CurrentKind());
  FPanel.FormasPagoAvailable = ui->ComboFormaPago->count() > 0;
  FPanel.LoadLine(line);
  if (Details()) Details()->Reset();
  FLinePurpose = 2;
  MirrorPanel();
  OpenPanel(ui->PanelLinea, 2);
}

void TQuenzConsolidarForm::CuentaGeneralClick() {
  std::string description;
  const std::string code = ElegirCuenta(this, true, &description);
  // An empty code means no account was chosen, and the present one stays.
  if (code.empty()) return;
  FPanel.AccountPicked(code, description);
  MirrorPanel();
}

void TQuenzConsolidarForm::CuentaParticularClick() {
  TQuenzConsolidaDetallesForm* details = Details();
  if (details == nullptr) return;
  const int at = SelectedLine();
  const bool changing = FLinePurpose == 2 && at >= 0;
  // A new line has no id until AcceptLine, so 0 is passed. Its details wait in the detail window
  // and are collected from there.
  const std::int32_t id = changing ? FPlantilla.Lineas[static_cast<std::size_t>(at)].IdRenglon : 0;
  const bool result = details->OpenForLine(CurrentKind(), ui->ComboAcumulado->currentIndex(),
                                           StdTemplateText(ui->ComboAcumulado->currentText()), changing, id,
                                           FPlantilla.Detalles, FPanel.Cuenta);
  FPanel.DetailReturned(result);
  MirrorPanel();
}

void TQuenzConsolidarForm::AcceptLine() {
  const int kind = CurrentKind();
  // An empty text means the combination is allowed. Otherwise the panel stays open with its
  // choices, so the user can correct them.
  const std::string refused =
      RefusedCombination(kind, ui->ComboAcumulado->currentIndex(), ui->ComboOrigen->currentIndex(), FLists);
  if (!refused.empty()) {
    ui::MessageDlg(refused, ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  const int at = SelectedLine();
  const bool change = FLinePurpose == 2 && at >= 0;
  // A change starts from a copy of the stored line, which keeps its IdRenglon and with it the link
  // to its details.
  TNodoCuenta line = change ? FPlantilla.Lineas[static_cast<std::size_t>(at)] : TNodoCuenta{};
  line.IndiceOperacion = ui->ComboOperacion->currentIndex();
  line.TextoOperacion = StdTemplateText(ui->ComboOperacion->currentText());
  line.IndiceAcumulado = ui->ComboAcumulado->currentIndex();
  line.TextoAcumulado = StdTemplateText(ui->ComboAcumulado->currentText());
  line.IndiceOrigen = ui->ComboOrigen->currentIndex();
  line.TextoOrigen = StdTemplateText(ui->ComboOrigen->currentText());
  line.CuentaGeneral = FPanel.Cuenta;
  // No general account means that the elements carry their own, and the line is listed as "Cuenta
  // Múltiple".
  line.DescripcionCuenta = FPanel.Cuenta.empty() ? "Cuenta Múltiple" : FPanel.DescripcionCuenta;
  line.Lado = static_cast<std::uint8_t>(std::max(0, ui->ComboLado->currentIndex()));
  line.MontoCero = ui->CheckMontoCero->isChecked();
  // Stays 0 unless the payment form applies to this line; otherwise the number is read from the
  // entry, so "0007-" and its description give 7.
  line.CodigoFormaPago = 0;
  if (ui->ComboFormaPago->isVisible() && ui->ComboFormaPago->isEnabled() && ui->ComboFormaPago->currentIndex() >= 0)
    line.CodigoFormaPago = ui->ComboFormaPago->currentText().left(4).toInt();
  TQuenzConsolidaDetallesForm* details = Details();
  if (!change) {
    std::uniform_int_distribution<std::int32_t> draw(0, 2147483646);
    // The id must exist before the details are fetched, because DetailsFor is asked for them under
    // this id.
    line.IdRenglon = NewLineId(FPlantilla.Lineas, [&] { return draw(FRandom); });
    if (details && details->Loaded())
      for (const TNodoParticular& d : details->DetailsFor(line.IdRenglon)) FPlantilla.Detalles.push_back(d);
    FPlantilla.Lineas.push_back(line);
  } else {
    FPlantilla.Lineas[static_cast<std::size_t>(at)] = line;
    // Stored details are replaced only if the detail window was loaded for this line. If the user
    // never opened it, the old ones are kept.
    if (details && details->Loaded() && details->ShowsLine(line.IdRenglon)) {
      DropDetailsOfLine(FPlantilla.Detalles, line.IdRenglon);
      for (const TNodoParticular& d : details->DetailsFor(line.IdRenglon)) FPlantilla.Detalles.push_back(d);
    }
  }
  ClosePanel(ui->PanelLinea);
  ClearLinePanel();
  // Only now, as the details have been taken from the window by this point.
  if (details) details->Reset();
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::DeleteLine() {
  const int at = SelectedLine();
  if (at < 0) return;
  // Before the erase, since the id is read from the line about to go.
  DropDetailsOfLine(FPlantilla.Detalles, FPlantilla.Lineas[static_cast<std::size_t>(at)].IdRenglon);
  FPlantilla.Lineas.erase(FPlantilla.Lineas.begin() + at);
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::ShowLines() {
  // Taken before the list is cleared, while there is still a current row.
  const int at = SelectedLine();
  ui->ListaLineas->clear();
  for (const TNodoCuenta& line : FPlantilla.Lineas) {
    auto* item = new QTreeWidgetItem(ui->ListaLineas);
    item->setText(0, QTemplateText(shell::FormatAccountCode(line.CuentaGeneral, true)));
    item->setText(1, QTemplateText(line.DescripcionCuenta));
    item->setText(2, QTemplateText(LineDetailText(line)));
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(line.IdRenglon));
    // Rows accept no drop onto themselves, so a dragged line lands between others and does not
    // become a child, which LinesReordered would not see among the top-level rows.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  }
  if (FPlantilla.Lineas.empty()) {
    auto* blank = new QTreeWidgetItem(ui->ListaLineas);
    blank->setDisabled(true);
  }
  ui->ListaLineas->setEnabled(!FPlantilla.Lineas.empty());
  // The position is limited to the existing lines. After a deletion the old id is not found, so -1
  // becomes 0 and the first line is selected.
  if (!FPlantilla.Lineas.empty())
    ui->ListaLineas->setCurrentItem(
        ui->ListaLineas->topLevelItem(std::clamp(at, 0, static_cast<int>(FPlantilla.Lineas.size()) - 1)));
}

void TQuenzConsolidarForm::LinesReordered() {
  // Builds the lines in the order of the rows, matching by id; the details need no change because
  // they refer to the id and not to the position.
  std::vector<TNodoCuenta> ordered;
  for (int i = 0; i < ui->ListaLineas->topLevelItemCount(); ++i) {
    const auto id = static_cast<std::int32_t>(ui->ListaLineas->topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
    for (const TNodoCuenta& l : FPlantilla.Lineas)
      if (l.IdRenglon == id) ordered.push_back(l);
  }
  // The new order is taken only if it has as many lines as before, so a row that matches no line
  // cannot make one disappear.
  if (ordered.size() == FPlantilla.Lineas.size()) FPlantilla.Lineas = std::move(ordered);
}

bool TQuenzConsolidarForm::eventFilter(QObject* watched, QEvent* event) {
  if (ui->EditCuenta != nullptr && watched == ui->EditCuenta && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The field is read-only, so the key is handled here and consumed. FPanel also learns whether
    // loaded elements lack an account, as they then have no general one to fall back on.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      const TQuenzConsolidaDetallesForm* details = Details();
      FPanel.AccountCleared(details != nullptr && details->Loaded() && details->ElementsLackAccount());
      MirrorPanel();
      return true;
    }
  }
  // The filter sees the drop before the list has moved the row. The timer of 0 runs LinesReordered
  // after the event is done, when the rows stand in their new order.
  if (ui->ListaLineas != nullptr && watched == ui->ListaLineas->viewport() && event->type() == QEvent::Drop)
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
  ui->ListaComprobantes->clear();
  // Row i shows FFiles[i]. AcceptList depends on this, and SortListBy keeps it.
  for (const TNodoFiles& f : FFiles) {
    auto* item = new QTreeWidgetItem(ui->ListaComprobantes);
    item->setText(0, QTemplateText(TemplateListName(f.Archivo)));
    item->setText(1, QTemplateText(f.Activo ? "Ok" : "Inactivo"));
    item->setText(2, QTemplateText(TemplateKindName(f.Tipo)));
    item->setText(3, QTemplateText(TemplateDateText(f.FechaActualizacion)));
  }
  // Nothing to choose from, so the panel stays closed and the buttons that need a file are
  // switched off.
  if (FFiles.empty()) {
    for (QPushButton* b : {ui->B_Modificar, ui->B_Imprimir, ui->B_Eliminar}) b->setEnabled(false);
    ShowStandardMessage(9);
    return;
  }
  ui->ListaComprobantes->setCurrentItem(ui->ListaComprobantes->topLevelItem(0));
  OpenPanel(ui->PanelLista, Purpose);
  ui->ListaComprobantes->setFocus();
}

void TQuenzConsolidarForm::SortListBy(int Column) {
  // Makes a text key for each column; inactive ("0") comes before active ("1"). A column without
  // its own case sorts by name.
  const auto key = [Column](const TNodoFiles& f) {
    switch (Column) {
      case 1: return std::string(f.Activo ? "1" : "0");
      case 2: return TemplateKindName(f.Tipo);
      case 3: return TemplateDateText(f.FechaActualizacion);
      default: return TemplateListName(f.Archivo);
    }
  };
  // Sorts the files and then rewrites the rows, so both keep the same order. Being stable, a sort
  // by name followed by one by kind leaves the names in order within each kind.
  std::stable_sort(FFiles.begin(), FFiles.end(), [&](const TNodoFiles& a, const TNodoFiles& b) { return key(a) < key(b); });
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    QTreeWidgetItem* item = ui->ListaComprobantes->topLevelItem(static_cast<int>(i));
    const TNodoFiles& f = FFiles[i];
    item->setText(0, QTemplateText(TemplateListName(f.Archivo)));
    item->setText(1, QTemplateText(f.Activo ? "Ok" : "Inactivo"));
    item->setText(2, QTemplateText(TemplateKindName(f.Tipo)));
    item->setText(3, QTemplateText(TemplateDateText(f.FechaActualizacion)));
  }
}

void TQuenzConsolidarForm::AcceptList() {
  const int row = ui->ListaComprobantes->indexOfTopLevelItem(ui->ListaComprobantes->currentItem());
  if (row < 0 || row >= static_cast<int>(FFiles.size())) return;
  // A copy, so the entry stays valid whatever happens to FFiles during the work below.
  const TNodoFiles chosen = FFiles[static_cast<std::size_t>(row)];
  const std::string file = TemplateFolder() + chosen.Archivo;
  // Closed first, because loading and printing can show other windows and the panel has no further
  // use.
  ClosePanel(ui->PanelLista);
  try {
    switch (FListPurpose) {
      case 1: LoadFile(file, false); break;
      case 2:
        // Printing from list mode borrows the edit state: it loads the template, prints it and
        // resets the window whether or not an output is installed.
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
    // Resetting comes before reading, so a file that fails to load leaves the window in list mode
    // and not with parts of two templates.
    ResetToListMode();
    TPlantillaComprobante read;
    LoadTemplate(File, read, false);
    // The header goes to the controls first, as setting the kind rebuilds the choice lists that
    // belong to the lines.
    ApplyHeader(read.Cabecera);
    FPlantilla = std::move(read);
    FEditMode = true;
    FLoaded = true;
    ui->EditDescripcion->setEnabled(false);
    FillTopPanel();
    ui->B_Importar->setVisible(CurrentKind() != kComprobanteCajaChica);
  } else {
    TPlantillaComprobante read;
    LoadTemplate(File, read, true);
    // An import adds lines and details to those present; the header, the file name and FLoaded
    // stay those of the template being edited.
    for (TNodoCuenta& l : read.Lineas) FPlantilla.Lineas.push_back(l);
    for (TNodoParticular& d : read.Detalles) FPlantilla.Detalles.push_back(d);
  }
  ShowLines();
  UpdateButtons();
}

void TQuenzConsolidarForm::ApplyHeader(const RegCabeceraComprobante& h) {
  ui->ComboTipo->setCurrentIndex(std::clamp(h.TipoComprobante, 0, kTemplateKinds - 1));
  // Called explicitly because setting an unchanged index emits no signal. It must precede the
  // fields below, since it can reset the transaction filter and the detail option.
  KindChanged(CurrentKind());
  ui->CheckActivo->setChecked(h.Activo);
  ui->EditPrefijo->setText(QTemplateText(h.Prefijo));
  ui->ComboTransaccion->setCurrentIndex(std::clamp<int>(h.FiltroPago, 0, 2));
  ui->EditFecha->setText(QTemplateText(TemplateDateText(h.FechaActualizacion)));
  ui->CheckDetallar->setChecked(h.DetallarMovimientos);
  ui->EditDescripcion->setText(QTemplateText(h.Descripcion));
  QStringList lines;
  for (const std::string& slot : h.Detalle)
    if (!slot.empty()) lines << QTemplateText(slot);
  ui->MemoDetalle->setPlainText(lines.join(QLatin1Char('\n')));
  // The header panel is usually hidden here, so isVisible would be false; isVisibleTo asks whether
  // the box would show if the panel did. A position beyond the list is ignored.
  if (ui->ComboCaja->isVisibleTo(ui->PanelCabecera) && ui->ComboCaja->isEnabled() &&
      h.OpcionCaja < ui->ComboCaja->count())
    ui->ComboCaja->setCurrentIndex(h.OpcionCaja);
}

RegCabeceraComprobante TQuenzConsolidarForm::HeaderFromPanel() const {
  RegCabeceraComprobante h;
  h.TipoComprobante = CurrentKind();
  h.Activo = ui->CheckActivo->isChecked();
  h.Descripcion = StdTemplateText(ui->EditDescripcion->text());
  if (ui->ComboCaja->isVisibleTo(ui->PanelCabecera) && ui->ComboCaja->isEnabled()) {
    h.OpcionCaja = std::max(0, ui->ComboCaja->currentIndex());
    // Position 2 takes FCajaCodes[0], position 3 the next. "Todas las cajas" and "Caja Principal"
    // have no code of their own and leave the field as it was created.
    if (h.OpcionCaja >= 2 && h.OpcionCaja - 2 < static_cast<int>(FCajaCodes.size()))
      h.CodigoCaja = FCajaCodes[static_cast<std::size_t>(h.OpcionCaja - 2)];
  }
  h.FiltroPago = ui->ComboTransaccion->isEnabled()
                     ? static_cast<std::uint8_t>(std::max(0, ui->ComboTransaccion->currentIndex()))
                     : 0;
  const QStringList lines = ui->MemoDetalle->toPlainText().split(QLatin1Char('\n'));
  // Stores at most kDetailTextLines lines; text beyond them is not part of the header.
  for (int i = 0; i < kDetailTextLines && i < lines.size(); ++i)
    h.Detalle[static_cast<std::size_t>(i)] = StdTemplateText(lines[i]);
  h.Prefijo = StdTemplateText(ui->EditPrefijo->text());
  h.DetallarMovimientos = ui->CheckDetallar->isChecked();
  h.FechaActualizacion = TemplateDateOf(ui->EditFecha);
  return h;
}

void TQuenzConsolidarForm::SaveTemplateFile() {
  const std::string file = TemplateFileName(TemplateFolder(), StdTemplateText(ui->EditDescripcion->text()));
  // A new template must not replace another with the same description. A loaded one is expected to
  // exist and is overwritten.
  if (!FLoaded && os::FileExists(os::NativePathFromUtf8(file))) {
    ui::MessageDlg(std::string("Un comprobante con esta descripción ya existe."), ui::TMsgDlgType::mtWarning,
                   ui::mbOK);
    return;
  }
  ClosePanel(ui->PanelCabecera);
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
  // Cleared first, so the window no longer counts as holding a template from a file.
  FLoaded = false;
  ui->EditDescripcion->setEnabled(true);
  ui::SetTag(ui->B_AceptarCabecera, 7);
  ui->EditDescripcion->clear();
  ui->EditPrefijo->clear();
  // The kind is set quietly and KindChanged called once by hand, so it also runs when the kind was
  // 0 already.
  FFilling = true;
  ui->ComboTipo->setCurrentIndex(0);
  FFilling = false;
  KindChanged(0);
  ui->ComboTransaccion->setCurrentIndex(0);
  ui->CheckActivo->setChecked(true);
  // After KindChanged, which may have left this box checked for a petty cash template.
  ui->CheckDetallar->setChecked(false);
  ui->MemoDetalle->clear();
  FPlantilla = TPlantillaComprobante{};
  if (Details()) Details()->Reset();
  // The empty template and the mode must be in place before ShowLines and UpdateButtons, which
  // derive the list and the buttons from them.
  FEditMode = false;
  ShowLines();
  UpdateButtons();
  ui->EditFecha->clear();
  ui->CapFecha->setVisible(false);
  ui->EditFecha->setVisible(false);
  ui->B_Importar->setVisible(false);
  if (ui->ComboCaja->count() > 0) ui->ComboCaja->setCurrentIndex(0);
  ui->LabelTipo->setText(QStringLiteral("Tipo :"));
  ui->LabelDescripcion->setText(QStringLiteral("Descripcion :"));
  ui->LabelStatus->setText(QStringLiteral("Status :"));
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsolidarForm.cpp"
