#include "app/reports/ui/QuenzSelectReportesForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/reports/ui/ReportLibrary.h"
#include "app/reports/core/ReportSelection.h"
#include "app/reports/ui/QuenzMetricsMargenesForm.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/ReportWait.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MailDispatch.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/Printers.h"
#include "engine/components/TarvelTable.h"
#include "ui_ReportExportPanel.h"

namespace tarvel::reports {

namespace {

bool FileExists(const std::string& PathText) {
  std::error_code error;
  return std::filesystem::is_regular_file(os::NativePathFromUtf8(PathText), error);
}

// The folder part of a path text, ending in "\".
std::string FolderOf(const std::string& PathText) {
  const auto slash = PathText.find_last_of('\\');
  return slash == std::string::npos ? std::string() : PathText.substr(0, slash + 1);
}

using TTableModule = TModuleTables::TModule;

// Each module's data module: whether its tables are open (one table of
// each stands for its module; a module without its data module counts as
// open, nothing to do), its opening and its closing.
struct TModuleCalls {
  bool (*IsOpen)();
  void (*Open)();
  void (*Close)();
};

template <class TFiles>
bool Active(TFiles* Files, TTarvelTable* TFiles::*Probe) {
  return !Files || (Files->*Probe)->Active();
}

const TModuleCalls& CallsOf(TTableModule Module) {
  using namespace shell;
  static const TModuleCalls kCalls[] = {
      {[] { return Active(SistemaFiles(), &TSistemaFiles::F_CONFIGINIT); },
       [] { if (SistemaFiles()) SistemaFiles()->SistemaOpenFiles(); },
       [] { if (SistemaFiles()) SistemaFiles()->SistemaCloseFiles(); }},
      {[] { return Active(InventarioFiles(), &TInventarioFiles::FI_INVENTARIOS); },
       [] { if (InventarioFiles()) InventarioFiles()->InventarioOpenFiles(); },
       [] { if (InventarioFiles()) InventarioFiles()->InventarioCloseFiles(); }},
      {[] { return Active(ClientesFiles(), &TClientesFiles::FC_CLIENTE); },
       [] { if (ClientesFiles()) ClientesFiles()->ClientesOpenFiles(false); },
       [] { if (ClientesFiles()) ClientesFiles()->ClientesCloseFiles(); }},
      {[] { return Active(BancosFiles(), &TBancosFiles::FB_BANCO); },
       [] { if (BancosFiles()) BancosFiles()->BancosOpenFiles(); },
       [] { if (BancosFiles()) BancosFiles()->BancosCloseFiles(); }},
      {[] { return Active(ProveedoresFiles(), &TProveedoresFiles::FP_PROVEEDOR); },
       [] { if (ProveedoresFiles()) ProveedoresFiles()->ProveedoresOpenFiles(false); },
       [] { if (ProveedoresFiles()) ProveedoresFiles()->ProveedoresCloseFiles(); }},
      {[] { return Active(DataModuleTrans(), &TDataModuleTrans::FTI_OPERACIONINV); },
       [] { if (DataModuleTrans()) DataModuleTrans()->TransOpenFiles(nullptr, false); },
       [] { if (DataModuleTrans()) DataModuleTrans()->TransCloseFiles(); }},
  };
  return kCalls[static_cast<int>(Module)];
}

}  // namespace

TModuleTables::~TModuleTables() {
  try {
    Close();
  } catch (...) {
  }
}

void TModuleTables::Open(std::initializer_list<TTableModule> Modules) {
  for (TTableModule module : Modules) {
    const bool mine = !CallsOf(module).IsOpen();
    CallsOf(module).Open();
    if (mine && !OpenedHere(module)) FOpened.push_back(module);
  }
}

void TModuleTables::Close() {
  std::vector<TTableModule> opened;
  opened.swap(FOpened);
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) CallsOf(*it).Close();
}

bool TModuleTables::OpenedHere(TTableModule Module) const {
  return std::find(FOpened.begin(), FOpened.end(), Module) != FOpened.end();
}

void TModuleTables::OpenShared(std::initializer_list<TTableModule> Modules) {
  for (TTableModule module : Modules) CallsOf(module).Open();
}

TQuenzSelectReportesForm::TQuenzSelectReportesForm(QWidget* owner) : TEForm(owner) {}

TQuenzSelectReportesForm::~TQuenzSelectReportesForm() = default;

void TQuenzSelectReportesForm::BindFrame(QWidget* Panel, QPushButton* Preview, QPushButton* Printer,
                                         QPushButton* Export, QPushButton* Exit) {
  PanelBack = Panel;
  B_Pantalla003 = Preview;
  B_Impresora004 = Printer;
  B_Exportar019 = Export;
  B_Salir005 = Exit;
  ui::SetTag(B_Pantalla003, 0);
  ui::SetTag(B_Impresora004, 1);
  ui::SetTag(B_Exportar019, 2);

  Ui::ReportExportPanel resource;
  Panelmportacion = new QFrame(this);
  resource.setupUi(Panelmportacion);
  Panelmportacion->setObjectName("Panelmportacion");
  Panelmportacion->hide();
  EditName = resource.EditName;
  AsciiSel = resource.AsciiSel;
  ComboEmail = resource.ComboEmail;
  LabelEmail = resource.LabelEmail;
  ShapeEmail = resource.ShapeEmail;
  B_Load022 = resource.B_Load022;
  B_Aceptar001 = resource.B_Aceptar001;
  B_Cancelar002 = resource.B_Cancelar002;
  for (const TExportFormat& format : ExportFormats()) AsciiSel->addItem(QString::fromUtf8(format.Item));
  AsciiSel->setCurrentIndex(0);
  ComboEmail->addItem(QString::fromUtf8(shell::kTodasLasDirecciones));
  ComboEmail->setInsertPolicy(QComboBox::NoInsert);
  ComboEmail->installEventFilter(this);
  ComboEmail->view()->installEventFilter(this);
  if (ComboEmail->lineEdit()) {
    connect(ComboEmail->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
      const QString lower = text.toLower();
      if (lower != text) {
        const int at = ComboEmail->lineEdit()->cursorPosition();
        ComboEmail->lineEdit()->setText(lower);
        ComboEmail->lineEdit()->setCursorPosition(at);
      }
    });
  }
  const TReportFrameSettings settings = Settings();
  EditName->setMaxLength(settings.NameMaxLength);
  EditName->setText(QString::fromStdString(settings.NameDesignText));
  if (settings.NameLettersOnly) EditName->installEventFilter(this);

  auto run = [this](QPushButton* button) { shell::RunHandler([this, button] { B_Pantalla003Click(button); }); };
  connect(B_Pantalla003, &QPushButton::clicked, this, [run, this] { run(B_Pantalla003); });
  connect(B_Impresora004, &QPushButton::clicked, this, [run, this] { run(B_Impresora004); });
  connect(B_Exportar019, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Exportar019Click(); }); });
  connect(B_Salir005, &QPushButton::clicked, this, [this] { Close(); });
  connect(B_Aceptar001, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Aceptar001Click(B_Aceptar001); }); });
  connect(B_Cancelar002, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Aceptar001Click(B_Cancelar002); }); });
  connect(B_Load022, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Load022Click(); }); });
}

void TQuenzSelectReportesForm::FormCreate() {
  TEForm::FormCreate();
  SetupReportWindow();
}

void TQuenzSelectReportesForm::SetupReportWindow() {
  const bool mayPrint = shell::SessionUser().HidePrinter;
  SetControlVisible(B_Impresora004, mayPrint);
  SetControlVisible(B_Exportar019, mayPrint);
  SetControlEnabled(B_Impresora004, !shell::SessionSettings().ForcePreview);
}

void TQuenzSelectReportesForm::FormShow() {
  TEForm::FormShow();
  B_Load022->setEnabled(LoadEmailList(kReportEmailList, nullptr));
  LayoutEmailControls(LabelEmail, ComboEmail, ShapeEmail, B_Aceptar001, B_Cancelar002, B_Load022,
                      Panelmportacion->width());
}

void TQuenzSelectReportesForm::DoAddSystemMenuItems() { AddMarginsMenuItem(*this); }

void TQuenzSelectReportesForm::DoMargins(int) { ShowMarginsDialog(this, Settings().MarginsGroup); }

std::string TQuenzSelectReportesForm::EmailListFile(int List) {
  return EmailListFileName(shell::FolderSettings().DirectorioMetrics, List, shell::SessionUser().UserCode);
}

bool TQuenzSelectReportesForm::LoadEmailList(int List, QComboBox* Combo) {
  const std::string file = EmailListFile(List);
  if (!FileExists(file)) return false;
  if (!Combo) return true;
  try {
    std::ifstream in(os::NativePathFromUtf8(file), std::ios::binary);
    QStringList items;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      items << QString::fromStdString(line);
    }
    Combo->clear();
    Combo->addItems(items);
    Combo->insertItem(0, QString::fromUtf8(shell::kTodasLasDirecciones));
    Combo->setCurrentIndex(0);
  } catch (...) {
  }
  return true;
}

void TQuenzSelectReportesForm::SaveEmailList(const QStringList& Items, int List) {
  if (Items.size() <= 1) return;
  try {
    std::ofstream out(os::NativePathFromUtf8(EmailListFile(List)), std::ios::binary | std::ios::trunc);
    for (qsizetype i = 1; i < Items.size(); ++i) out << Items[i].toStdString() << "\r\n";
  } catch (...) {
  }
}

void TQuenzSelectReportesForm::LayoutEmailControls(QLabel* Label, QComboBox* Combo, QFrame* Shape,
                                                   QPushButton* Accept, QPushButton* Cancel, QPushButton* Load,
                                                   int PanelWidth) {
  if (shell::SessionSettings().EnabledEmail) return;
  Label->hide();
  Combo->hide();
  Shape->hide();
  Load->hide();
  const TExportButtonsPlace place = CentreExportButtons(PanelWidth, Accept->width(), Cancel->width());
  Accept->move(place.AcceptLeft, Accept->y());
  Cancel->move(place.CancelLeft, Cancel->y());
}

void TQuenzSelectReportesForm::B_Load022Click() {
  LoadEmailList(kReportEmailList, ComboEmail);
  B_Load022->setEnabled(false);
}

void TQuenzSelectReportesForm::ComboEmailDropDown() { shell::AgregarEmailCombo(true, *ComboEmail); }

void TQuenzSelectReportesForm::ComboEmailDelete() {
  const int index = ComboEmail->view()->currentIndex().row();
  if (index <= 0) return;
  ComboEmail->removeItem(index);
  ComboEmail->setEditText(QString());
}

bool TQuenzSelectReportesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (Watched == EditName) {
      // Characters other than letters and Backspace are discarded; keys
      // that type nothing (arrows, Home, ...) keep their use.
      const QString text = key->text();
      if (key->key() == Qt::Key_Backspace) return false;
      if (!text.isEmpty() && text[0].isPrint() && !LettersOnlyKey(text[0].unicode())) return true;
      return false;
    }
    if (Watched == ComboEmail->view() && key->key() == Qt::Key_Delete) {
      shell::RunHandler([this] { ComboEmailDelete(); });
      return true;
    }
    if (Watched == ComboEmail && (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))))
      ComboEmailDropDown();
  } else if (Event->type() == QEvent::MouseButtonPress && Watched == ComboEmail) {
    ComboEmailDropDown();
  }
  return TEForm::eventFilter(Watched, Event);
}

void TQuenzSelectReportesForm::BindMonedas(QComboBox* Combo, TNoCurrency Empty) {
  FCurrencyCombo = Combo;
  if (Empty == TNoCurrency::Item) {
    FMonedaCodigos = BindCurrencyCombo(Combo);
    return;
  }
  Combo->clear();
  FMonedaCodigos.clear();
  for (const TCurrencyRow& c : ReadCurrencies()) {
    Combo->addItem(QString::fromStdString(c.Descripcion));
    FMonedaCodigos.push_back(c.Codigo);
  }
  Combo->setMaxVisibleItems(12);
  if (FMonedaCodigos.empty()) {
    Combo->setEditable(true);
    Combo->setEditText(QStringLiteral("Archivo sin información"));
    Combo->setEnabled(false);
  } else {
    Combo->setCurrentIndex(0);
  }
}

bool TQuenzSelectReportesForm::CurrencyChosen() const {
  if (!FCurrencyCombo) return false;
  const int index = FCurrencyCombo->currentIndex();
  return index >= 0 && index < static_cast<int>(FMonedaCodigos.size());
}

int TQuenzSelectReportesForm::ChosenCurrency() const {
  return CurrencyChosen() ? std::atoi(FMonedaCodigos[static_cast<std::size_t>(FCurrencyCombo->currentIndex())].c_str())
                          : 0;
}

void TQuenzSelectReportesForm::CurrencyBoxClick(QCheckBox* Moneda, QCheckBox* Expresar) {
  Expresar->setEnabled(Moneda->isChecked());
  Expresar->setChecked(Expresar->isChecked() || !Expresar->isEnabled());
}

void TQuenzSelectReportesForm::MarkShownBoxes(std::span<QCheckBox* const> Boxes, bool Check) {
  for (QCheckBox* box : Boxes) box->setChecked(!box->isHidden() && Check);
}

void TQuenzSelectReportesForm::OfferMarkAll(QWidget* Group, std::function<std::vector<QCheckBox*>()> Boxes) {
  Group->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Group, &QWidget::customContextMenuRequested, this, [this, Group, Boxes](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    menu.addAction(QStringLiteral("Desmarcar Todas"));
    if (QAction* chosen = menu.exec(Group->mapToGlobal(at))) MarkShownBoxes(Boxes(), chosen == all);
  });
}

int TQuenzSelectReportesForm::FitCurrencyGroup(QWidget* Group, QWidget* Types, QWidget* TaxPanel) {
  int bottom = 0;
  for (QWidget* w : Group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) bottom = std::max(bottom, w->y() + w->height());
  Group->resize(Group->width(), bottom + 6);
  const int below = Group->y() + Group->height() + 4;
  Types->move(Types->x(), below);
  if (!TaxPanel->isHidden()) TaxPanel->move(TaxPanel->x(), below);
  return below;
}

int TQuenzSelectReportesForm::StackButtons(std::initializer_list<QPushButton*> Buttons) {
  if (Buttons.size() == 0) return 0;
  int top = (*Buttons.begin())->y();
  for (QPushButton* b : Buttons) {
    if (b->isHidden()) continue;
    b->move(b->x(), top);
    top += b->height() + 5;
  }
  return top;
}

void TQuenzSelectReportesForm::FitToShownControls() {
  int bottom = 0;
  for (QWidget* w : PanelBack->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden() && w != Panelmportacion) bottom = std::max(bottom, w->y() + w->height());
  PanelBack->resize(PanelBack->width(), bottom + 10);
  resize(width(), bottom + 10);
}

void TQuenzSelectReportesForm::ShowQueryProgress(QProgressBar* Meter, int Percent, bool& Abort) {
  if (Meter) Meter->setValue(Percent);
  if (!TakeWaitingInput(this)) return;
  if (ui::MessageDlg(std::string("Cancelar operación. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) == ui::mrYes)
    Abort = true;
}

void TQuenzSelectReportesForm::B_Pantalla003Click(QObject* Sender) { RunReport(ui::TagOf(Sender)); }

void TQuenzSelectReportesForm::RunReport(int Tag) {
  const TReportFrameSettings settings = Settings();
  TReportRunRequest request;
  request.Library = settings.Library;
  request.Report = settings.Report;
  request.Flag = RunFlag();
  request.Tag = Tag;
  FRunTag = Tag;
  request.Format = AsciiSel->currentIndex();
  request.Fill = [this](std::uint8_t* block) { FillReportBlock(block); };
  TReportRunHooks hooks;
  hooks.PrinterInstalled = [] { return !ui::TPrinters::Printers().isEmpty(); };
  hooks.StandardMessage = [this](int n) { ShowStandardMessage(n); };
  hooks.ExtraChecks = [this] { return ExtraRunChecks(); };
  hooks.PanelEnabled = [this] { return PanelBack->isEnabled(); };
  hooks.SetPanelEnabled = [this](bool enabled) {
    if (enabled) QCoreApplication::processEvents();
    PanelBack->setEnabled(enabled);
  };
  // The wait window shows while the library is loaded and the block
  // filled; it is gone before the report runs, and after a failure.
  const std::string waiting = "Espere cargando, " + Caption().toStdString() + " ...";
  hooks.RunLibrary = [waiting](const std::string& Library, const std::function<void(std::uint8_t*)>& Fill,
                               std::int32_t Report, std::int32_t Mode, std::int32_t Flag) {
    struct TCloseWait {
      ~TCloseWait() { CloseReportWait(); }
    } closeWait;
    ShowReportWait(waiting);
    RunReportLibrary(
        Library,
        [&Fill](std::uint8_t* Block) {
          Fill(Block);
          CloseReportWait();
        },
        Report, Mode, Flag);
  };
  RunSelectedReport(request, hooks);
}

void TQuenzSelectReportesForm::B_Exportar019Click() {
  PanelBack->setEnabled(false);
  const QRect client = rect();
  Panelmportacion->move((client.width() - Panelmportacion->width()) / 2,
                        (client.height() - Panelmportacion->height()) / 2);
  Panelmportacion->show();
  Panelmportacion->raise();
  B_Aceptar001->setEnabled(true);
  B_Cancelar002->setEnabled(true);
  B_Aceptar001->setFocus();
}

void TQuenzSelectReportesForm::B_Aceptar001Click(QObject* Sender) {
  PanelBack->setEnabled(true);
  Panelmportacion->hide();
  B_Aceptar001->setEnabled(false);
  B_Cancelar002->setEnabled(false);
  B_Pantalla003->setFocus();
  if (ui::TagOf(Sender) != 0) return;
  if (EditName->text().trimmed().isEmpty()) return;
  // The library writes the file-name part of the typed name; the file
  // announced and mailed is that one.
  const std::string name = ExportNamePart(EditName->text().toStdString());
  if (name.empty()) return;
  const int format = AsciiSel->currentIndex();
  const shell::TFolderSettings& folders = shell::FolderSettings();
  const std::string target = ExportTargetPath(format, name, folders.DirectorioLocal, folders.DirectorioReportes);
  if (Settings().WarnedFormats.count(format) &&
      ui::MessageDlg(std::string(kExportWarning), ui::TMsgDlgType::mtWarning, ui::mbOK | ui::mbCancel) != ui::mrOk)
    return;
  RunReport(ui::TagOf(B_Exportar019));
  const std::string kept = ComboEmail->currentText().toStdString();
  shell::AgregarEmailCombo(true, *ComboEmail);
  QStringList items;
  for (int i = 0; i < ComboEmail->count(); ++i) items << ComboEmail->itemText(i);
  SaveEmailList(items, kReportEmailList);
  // Only a file the library wrote is announced or mailed.
  const std::string file = ExportFileName(target, format);
  if (!FileExists(file)) return;
  if (ComboEmail->count() > 1 && !kept.empty()) {
    const std::string to = shell::ListaDestinatariosEmail(*ComboEmail);
    const std::string fileName = file.substr(FolderOf(file).size());
    if (shell::EnviarCorreo(to, FolderOf(file), fileName, Caption().toStdString()))
      ui::MessageDlg(std::string(kMailSent), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    else
      ui::MessageDlg(std::string(kMailFailed), ui::TMsgDlgType::mtError, ui::mbOK);
  } else {
    ui::MessageDlg(kExportCreated + target, ui::TMsgDlgType::mtInformation, ui::mbOK);
  }
}

}  // namespace tarvel::reports

#include "moc_QuenzSelectReportesForm.cpp"
