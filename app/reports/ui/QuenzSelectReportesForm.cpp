/*
 * Runs a report library from a selection window: the output chosen, the export format and the
 * derived window's data go into one request, which RunSelectedReport carries out through hooks for
 * the checks, the locking of the panel and the wait window. BindFrame has to come first, because
 * it creates FExport, on which the export and e-mail handlers work. Preview, printer and export
 * meet in RunReport, told apart by the button's Tag. An export passes through the export panel,
 * which keeps PanelBack disabled while open, and ends by saving the address list and mailing or
 * announcing the file. TModuleTables separately remembers which modules' tables a window opened
 * itself, so that Close leaves the others alone.
 */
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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/reports/ui/ReportLibrary.h"
#include "app/reports/core/ReportSelection.h"
#include "app/reports/core/SalesReportBlock.h"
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

// True for a regular file only, so a folder of that name gives false. The error_code overload
// turns a failed lookup into false instead of an exception.
bool FileExists(const std::string& PathText) {
  std::error_code error;
  return std::filesystem::is_regular_file(os::NativePathFromUtf8(PathText), error);
}

// The folder part of a path text, ending in "\".
std::string FolderOf(const std::string& PathText) {
  // Only the backslash counts as a separator. "C:\REP\ABC.TXT" gives "C:\REP\", and a text without
  // a backslash gives an empty folder.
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

// Probe is a pointer to the member table that stands for the module, which lets one template serve
// the different data module classes.
template <class TFiles>
bool Active(TFiles* Files, TTarvelTable* TFiles::*Probe) {
  return !Files || (Files->*Probe)->Active();
}

const TModuleCalls& CallsOf(TTableModule Module) {
  using namespace shell;
  // The entries are picked by the numeric value of TModule, so they must keep the order of that
  // enum: Sistema, Inventario, Clientes, Bancos, Proveedores, Operaciones. A new module needs its
  // entry at the same position in both.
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
  // An exception leaving a destructor would end the program, so a failure while closing stops
  // here. A caller that wants to see it calls Close itself beforehand.
  try {
    Close();
  } catch (...) {
  }
}

void TModuleTables::Open(std::initializer_list<TTableModule> Modules) {
  for (TTableModule module : Modules) {
    // Asked before Open, because afterwards the module would read as open and its ownership could
    // no longer be told. Open is called even for a module that is already open.
    const bool mine = !CallsOf(module).IsOpen();
    CallsOf(module).Open();
    // Recorded only once the opening has returned. The OpenedHere test keeps a module from being
    // listed, and so closed, twice when it was closed elsewhere and is opened here again.
    if (mine && !OpenedHere(module)) FOpened.push_back(module);
  }
}

void TModuleTables::Close() {
  std::vector<TTableModule> opened;
  // The list is emptied before anything is closed, so a second Close, or the destructor after a
  // Close that threw, does not go over the same modules again.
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

namespace {
// The child Name of Parent (its direct child when Direct): the window's
// filters are its children too and hold controls of the same names.
template <class T>
T* ChildNamed(const QWidget* Parent, const char* Name, bool Direct) {
  if (T* control = Parent->findChild<T*>(QString::fromLatin1(Name),
                                        Direct ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively))
    return control;
  // A missing control throws instead of giving null, which is why the callers use the result
  // without testing it.
  throw std::logic_error(std::string("report window without ") + Name);
}
}  // namespace

template <class T>
T* TQuenzSelectReportesForm::FrameControl(const char* Name) const {
  return ChildNamed<T>(BackPanel(), Name, false);
}

QWidget* TQuenzSelectReportesForm::BackPanel() const { return ChildNamed<QWidget>(this, "PanelBack", true); }

QFrame* TQuenzSelectReportesForm::ExportPanel() const { return ChildNamed<QFrame>(this, "Panelmportacion", true); }

void TQuenzSelectReportesForm::BindFrame(QPushButton* Exit) {
  auto* preview = FrameControl<QPushButton>("B_Pantalla003");
  auto* printer = FrameControl<QPushButton>("B_Impresora004");
  auto* exporter = FrameControl<QPushButton>("B_Exportar019");
  // These numbers travel with the buttons: the click handler reads them back with TagOf and passes
  // them to RunReport as the kind of output.
  ui::SetTag(preview, 0);
  ui::SetTag(printer, 1);
  ui::SetTag(exporter, 2);

  FExport = std::make_unique<Ui::ReportExportPanel>();
  // The panel is a child of the window and not of PanelBack, so it stays usable while PanelBack is
  // disabled, and ExportPanel can find it among the direct children.
  auto* panel = new QFrame(this);
  FExport->setupUi(panel);
  // Set after setupUi so that this name is the one that remains; ExportPanel searches for exactly
  // this text.
  panel->setObjectName("Panelmportacion");
  panel->hide();
  // The position in the combo is the format number used by the run and the file names, so the
  // items must follow the order of ExportFormats().
  for (const TExportFormat& format : ExportFormats()) FExport->AsciiSel->addItem(QString::fromUtf8(format.Item));
  FExport->AsciiSel->setCurrentIndex(0);
  QComboBox* email = FExport->ComboEmail;
  email->addItem(QString::fromUtf8(shell::kTodasLasDirecciones));
  email->setInsertPolicy(QComboBox::NoInsert);
  // The box's own clicks and keys reach eventFilter without a filter of
  // its own: the window sees every event of the application (TForm). A
  // second filter would drop the list down twice for one click.
  email->view()->installEventFilter(this);
  // A combo has a line edit only while it is editable.
  if (email->lineEdit()) {
    // textEdited reports the user's typing but not setText, so the lower-casing below does not
    // call itself. setText moves the cursor to the end, hence the saved position: typing "B"
    // inside "ac" leaves the cursor behind the new "b".
    connect(email->lineEdit(), &QLineEdit::textEdited, this, [email](const QString& text) {
      const QString lower = text.toLower();
      if (lower != text) {
        const int at = email->lineEdit()->cursorPosition();
        email->lineEdit()->setText(lower);
        email->lineEdit()->setCursorPosition(at);
      }
    });
  }
  // Settings() is virtual and pure here. It reaches the window's override because BindFrame runs
  // in the derived constructor; called from this class's own constructor it would have no
  // implementation to reach.
  const TReportFrameSettings settings = Settings();
  FExport->EditName->setMaxLength(settings.NameMaxLength);
  FExport->EditName->setText(QString::fromStdString(settings.NameDesignText));
  if (settings.NameLettersOnly) FExport->EditName->installEventFilter(this);

  auto run = [this](QPushButton* button) { shell::RunHandler([this, button] { B_Pantalla003Click(button); }); };
  connect(preview, &QPushButton::clicked, this, [run, preview] { run(preview); });
  connect(printer, &QPushButton::clicked, this, [run, printer] { run(printer); });
  connect(exporter, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Exportar019Click(); }); });
  connect(Exit, &QPushButton::clicked, this, [this] { Close(); });
  // Both buttons share one handler, which tells them apart by their Tag.
  for (QPushButton* b : {FExport->B_Aceptar001, FExport->B_Cancelar002})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Aceptar001Click(b); }); });
  connect(FExport->B_Load022, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Load022Click(); }); });
}

QString TQuenzSelectReportesForm::ExportName() const { return FExport->EditName->text(); }

void TQuenzSelectReportesForm::SetExportName(const QString& Name) { FExport->EditName->setText(Name); }

void TQuenzSelectReportesForm::DropLastExportFormat() {
  QComboBox* formats = FExport->AsciiSel;
  // Taking away only the last item leaves the positions of the others unchanged, so they still
  // match the format numbers.
  if (formats->count() > 0) formats->removeItem(formats->count() - 1);
}

void TQuenzSelectReportesForm::FormCreate() {
  TEForm::FormCreate();
  SetupReportWindow();
}

void TQuenzSelectReportesForm::SetupReportWindow() {
  // The flag works the other way round from its name: true shows the printer and export buttons,
  // false hides them.
  const bool mayPrint = shell::SessionUser().HidePrinter;
  auto* printer = FrameControl<QPushButton>("B_Impresora004");
  SetControlVisible(printer, mayPrint);
  SetControlVisible(FrameControl<QPushButton>("B_Exportar019"), mayPrint);
  // With a forced preview the printer button may still be shown, but it cannot be pressed.
  SetControlEnabled(printer, !shell::SessionSettings().ForcePreview);
}

void TQuenzSelectReportesForm::FormShow() {
  TEForm::FormShow();
  // A null combo makes this a mere test for the file. The list itself is read when the user
  // presses B_Load022, which is enabled only if there is a file to read.
  FExport->B_Load022->setEnabled(LoadEmailList(kReportEmailList, nullptr));
  LayoutEmailControls(FExport->LabelEmail, FExport->ComboEmail, FExport->ShapeEmail, FExport->B_Aceptar001,
                      FExport->B_Cancelar002, FExport->B_Load022, ExportPanel()->width());
}

void TQuenzSelectReportesForm::DoAddSystemMenuItems() { AddMarginsMenuItem(*this); }

void TQuenzSelectReportesForm::DoMargins(int) { ShowMarginsDialog(this, Settings().MarginsGroup); }

std::string TQuenzSelectReportesForm::EmailListFile(int List) {
  return EmailListFileName(shell::FolderSettings().DirectorioMetrics, List, shell::SessionUser().UserCode);
}

bool TQuenzSelectReportesForm::LoadEmailList(int List, QComboBox* Combo) {
  const std::string file = EmailListFile(List);
  if (!FileExists(file)) return false;
  // The existence test comes first, so a null combo still gets a meaningful answer.
  if (!Combo) return true;
  try {
    std::ifstream in(os::NativePathFromUtf8(file), std::ios::binary);
    QStringList items;
    std::string line;
    while (std::getline(in, line)) {
      // The file is opened in binary mode, so the carriage return of each "\r\n" stays at the end
      // of the line and has to be taken off before the text can serve as an address.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      items << QString::fromStdString(line);
    }
    Combo->clear();
    Combo->addItems(items);
    // The "all addresses" entry is not kept in the file; it is put back at position 0, where
    // SaveEmailList leaves it out and ComboEmailDelete refuses to remove it.
    Combo->insertItem(0, QString::fromUtf8(shell::kTodasLasDirecciones));
    Combo->setCurrentIndex(0);
  } catch (...) {
  }
  return true;
}

void TQuenzSelectReportesForm::SaveEmailList(const QStringList& Items, int List) {
  // Item 0 is the "all addresses" entry, so one item means there are no addresses, and an existing
  // file is left untouched instead of being emptied. With three items, items 1 and 2 are written
  // as two lines.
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
  // With e-mail enabled the design positions stand. Otherwise the two remaining buttons are
  // centred, moving only sideways and keeping their height in the panel.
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
  LoadEmailList(kReportEmailList, FExport->ComboEmail);
  // Loading clears the combo first, so a second load would drop addresses added since the first.
  // The button stays disabled until FormShow sets it again.
  FExport->B_Load022->setEnabled(false);
}

void TQuenzSelectReportesForm::ComboEmailDropDown() { shell::AgregarEmailCombo(true, *FExport->ComboEmail); }

void TQuenzSelectReportesForm::ComboEmailDelete() {
  QComboBox* email = FExport->ComboEmail;
  // The row highlighted in the open list, which can differ from the combo's own current item. Row
  // 0 is the fixed entry and -1 means no row, so both are turned away below.
  const int index = email->view()->currentIndex().row();
  if (index <= 0) return;
  email->removeItem(index);
  // Removing the current item can make the combo take over a neighbour's text, which would then
  // look like a chosen recipient.
  email->setEditText(QString());
}

bool TQuenzSelectReportesForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Events can arrive before BindFrame has created the export panel; until then there is nothing
  // of the frame's to handle.
  if (!FExport) return TEForm::eventFilter(Watched, Event);
  QComboBox* email = FExport->ComboEmail;
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (Watched == FExport->EditName) {
      // Characters other than letters and Backspace are discarded; keys
      // that type nothing (arrows, Home, ...) keep their use.
      const QString text = key->text();
      if (key->key() == Qt::Key_Backspace) return false;
      // Returning true swallows the key. A "7" is printable and no letter, so it is dropped, while
      // Ctrl+A carries a control character that is not printable and so passes.
      if (!text.isEmpty() && text[0].isPrint() && !LettersOnlyKey(text[0].unicode())) return true;
      return false;
    }
    // While the list is dropped down its keys go to the view and not to the combo, which is why
    // the view has a filter of its own.
    if (Watched == email->view() && key->key() == Qt::Key_Delete) {
      shell::RunHandler([this] { ComboEmailDelete(); });
      return true;
    }
    if (Watched == email && (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)))) {
      // The window's key handling hands a key it does not use on to the
      // box as a copy, which passes here again before the key's own
      // handling returns: the copy drops nothing down a second time.
      if (FEmailDropKey) return TEForm::eventFilter(Watched, Event);
      // Done before the base class handles the key, so the typed address is already in the list,
      // or cleared, when the list opens.
      ComboEmailDropDown();
      FEmailDropKey = true;
      // Handling the key may destroy this window. The guarded pointer then turns null, and the
      // flag, a member of the destroyed object, is not written.
      const QPointer<TQuenzSelectReportesForm> self(this);
      const bool used = TEForm::eventFilter(Watched, Event);
      if (self) FEmailDropKey = false;
      return used;
    }
  } else if (Event->type() == QEvent::MouseButtonPress && Watched == email) {
    // The click is not consumed: it goes on below and opens the list, which by now contains the
    // typed address.
    ComboEmailDropDown();
  }
  return TEForm::eventFilter(Watched, Event);
}

void TQuenzSelectReportesForm::BindMonedas(QComboBox* Combo, TNoCurrency Empty) {
  if (Empty == TNoCurrency::Item) {
    // The returned codes replace FMonedaCodigos and run parallel to the combo's items, as in the
    // loop below.
    FMonedaCodigos = BindCurrencyCombo(Combo);
    return;
  }
  Combo->clear();
  FMonedaCodigos.clear();
  // Item and code are added together, so the combo's index is also the index into FMonedaCodigos.
  // Sorting or filtering the combo alone would pair currencies with the wrong codes.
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

bool TQuenzSelectReportesForm::CurrencyChosen(const QComboBox* Combo) const {
  const int index = Combo->currentIndex();
  // Rejects -1, when no item is current, and any item without a code: with an empty code list
  // index 0 fails because 0 is not below 0. The codes are those of the latest BindMonedas call,
  // whichever combo is passed.
  return index >= 0 && index < static_cast<int>(FMonedaCodigos.size());
}

int TQuenzSelectReportesForm::ChosenCurrency(const QComboBox* Combo) const {
  // Codes are texts turned into numbers, so "02" gives 2. Both a missing choice and a code that
  // does not start with a number give 0; CurrencyChosen tells the first case apart.
  return CurrencyChosen(Combo) ? std::atoi(FMonedaCodigos[static_cast<std::size_t>(Combo->currentIndex())].c_str())
                               : 0;
}

void TQuenzSelectReportesForm::CurrencyBoxClick(QCheckBox* Moneda, QCheckBox* Expresar) {
  Expresar->setEnabled(Moneda->isChecked());
  // Needs the enabled state set just above. With Moneda cleared, Expresar is disabled and becomes
  // checked; when Moneda is checked again, Expresar is enabled and keeps that mark until the user
  // removes it.
  Expresar->setChecked(Expresar->isChecked() || !Expresar->isEnabled());
}

void TQuenzSelectReportesForm::MarkShownBoxes(std::span<QCheckBox* const> Boxes, bool Check) {
  // isHidden tells whether the box itself was hidden, so this also works before the window is on
  // screen, when isVisible would be false for every box.
  for (QCheckBox* box : Boxes) box->setChecked(!box->isHidden() && Check);
}

void TQuenzSelectReportesForm::OfferMarkAll(QWidget* Group, std::function<std::vector<QCheckBox*>()> Boxes) {
  Group->setContextMenuPolicy(Qt::CustomContextMenu);
  // Boxes is kept by value and called only once an entry has been chosen, so it can give the boxes
  // as they are at that moment.
  connect(Group, &QWidget::customContextMenuRequested, this, [this, Group, Boxes](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    menu.addAction(QStringLiteral("Desmarcar Todas"));
    // Leaving the menu without a choice gives null and changes no box.
    if (QAction* chosen = menu.exec(Group->mapToGlobal(at))) MarkShownBoxes(Boxes(), chosen == all);
  });
}

int TQuenzSelectReportesForm::FitCurrencyGroup(QWidget* Group, QWidget* Types, QWidget* TaxPanel) {
  int bottom = 0;
  // Child positions count from the group's own top. If the lowest shown box ends at 60, the group
  // becomes 66 high; with the group at 100, the types move to 100 + 66 + 4 = 170, which is also
  // the result.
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
  // The start is the first button's top even when that button is hidden, so the next shown one
  // moves up into its place. From top 10 with two shown buttons 25 high, they stand at 10 and 40
  // and the result is 70.
  int top = (*Buttons.begin())->y();
  for (QPushButton* b : Buttons) {
    if (b->isHidden()) continue;
    b->move(b->x(), top);
    top += b->height() + 5;
  }
  return top;
}

void TQuenzSelectReportesForm::CompleteDailyBoxes(QLineEdit* Desde, QLineEdit* Hasta, bool Fiscal) {
  const shell::TSessionSettings& s = shell::SessionSettings();
  std::string desde = Desde->text().toStdString(), hasta = Hasta->text().toStdString();
  // CompleteDailyDates changes the two texts in place, so they are copied out of the boxes and
  // written back afterwards.
  CompleteDailyDates(desde, hasta, Fiscal, s.FechaInicioPeriodo, s.FechaFinPeriodo);
  Desde->setText(QString::fromStdString(desde));
  Hasta->setText(QString::fromStdString(hasta));
}

void TQuenzSelectReportesForm::FitToShownControls() {
  QWidget* back = BackPanel();
  const QFrame* exportPanel = ExportPanel();
  int bottom = 0;
  for (QWidget* w : back->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden() && w != exportPanel) bottom = std::max(bottom, w->y() + w->height());
  back->resize(back->width(), bottom + 10);
  // The window gets the same height as the panel, measured from the panel's top. A lowest control
  // at 200 with height 30 makes both 240 high.
  resize(width(), bottom + 10);
}

void TQuenzSelectReportesForm::ShowQueryProgress(QProgressBar* Meter, int Percent, bool& Abort) {
  if (Meter) Meter->setValue(Percent);
  if (!TakeWaitingInput(this)) return;
  // Abort is only ever set here, never cleared: after No it keeps its value, and the query's
  // caller must start it as false and test it between steps.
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
  // Stored before the run starts, so that ExtraRunChecks and FillReportBlock can ask RunTag()
  // which output is being made.
  FRunTag = Tag;
  // Filled in for every run, including preview and printer, since the request has one shape for
  // the three outputs.
  request.Format = FExport->AsciiSel->currentIndex();
  request.Fill = [this](std::uint8_t* block) { FillReportBlock(block); };
  TReportRunHooks hooks;
  hooks.PrinterInstalled = [] { return !ui::TPrinters::Printers().isEmpty(); };
  hooks.StandardMessage = [this](int n) { ShowStandardMessage(n); };
  hooks.ExtraChecks = [this] { return ExtraRunChecks(); };
  QWidget* back = BackPanel();
  hooks.PanelEnabled = [back] { return back->isEnabled(); };
  hooks.SetPanelEnabled = [back](bool enabled) {
    // Waiting clicks and keys are delivered while the panel is still disabled and so have no
    // effect on it. Enabling first would let a click made during the report start another run.
    if (enabled) QCoreApplication::processEvents();
    back->setEnabled(enabled);
  };
  // The wait window shows while the library is loaded and the block
  // filled; it is gone before the report runs, and after a failure.
  const std::string waiting = "Espere cargando, " + Caption().toStdString() + " ...";
  // The waiting text is copied into the hook, and the frame's data reaches the library only
  // through Fill.
  hooks.RunLibrary = [waiting](const std::string& Library, const std::function<void(std::uint8_t*)>& Fill,
                               std::int32_t Report, std::int32_t Mode, std::int32_t Flag) {
    // Its destructor closes the wait window on any way out, including an exception while loading
    // or filling. On a normal run CloseReportWait is therefore called twice, once after the fill
    // and once here.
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
  // Keeps the run buttons and filters out of reach while the export panel is open.
  // B_Aceptar001Click enables PanelBack again for accept and cancel alike.
  BackPanel()->setEnabled(false);
  QFrame* panel = ExportPanel();
  const QRect client = rect();
  // Centred at each opening, because the window may have been resized since. A 400 wide panel in a
  // 600 wide window goes to 100.
  panel->move((client.width() - panel->width()) / 2, (client.height() - panel->height()) / 2);
  panel->show();
  panel->raise();
  FExport->B_Aceptar001->setEnabled(true);
  FExport->B_Cancelar002->setEnabled(true);
  FExport->B_Aceptar001->setFocus();
}

void TQuenzSelectReportesForm::B_Aceptar001Click(QObject* Sender) {
  // The panel is closed before the Tag is looked at, so cancel and an empty name also end with the
  // window usable. PanelBack must be enabled before its button can take the focus and before
  // RunReport, whose hooks read that state.
  BackPanel()->setEnabled(true);
  ExportPanel()->hide();
  FExport->B_Aceptar001->setEnabled(false);
  FExport->B_Cancelar002->setEnabled(false);
  FrameControl<QPushButton>("B_Pantalla003")->setFocus();
  if (ui::TagOf(Sender) != 0) return;
  if (FExport->EditName->text().trimmed().isEmpty()) return;
  // The library writes the file-name part of the typed name; the file
  // announced and mailed is that one.
  const std::string name = ExportNamePart(FExport->EditName->text().toStdString());
  if (name.empty()) return;
  const int format = FExport->AsciiSel->currentIndex();
  const shell::TFolderSettings& folders = shell::FolderSettings();
  const std::string target = ExportTargetPath(format, name, folders.DirectorioLocal, folders.DirectorioReportes);
  // Cancelling the warning ends the export before anything is run or saved; the export panel is
  // already closed by then.
  if (Settings().WarnedFormats.count(format) &&
      ui::MessageDlg(std::string(kExportWarning), ui::TMsgDlgType::mtWarning, ui::mbOK | ui::mbCancel) != ui::mrOk)
    return;
  // The export goes through the same RunReport as the other outputs. If it throws, the address
  // list is not saved and nothing is mailed or announced.
  RunReport(ui::TagOf(FrameControl<QPushButton>("B_Exportar019")));
  QComboBox* email = FExport->ComboEmail;
  // Read before AgregarEmailCombo, which can add the typed text to the list or clear it; the
  // decision to mail below rests on what the user had entered.
  const std::string kept = email->currentText().toStdString();
  shell::AgregarEmailCombo(true, *email);
  QStringList items;
  for (int i = 0; i < email->count(); ++i) items << email->itemText(i);
  // Saved whether or not the library wrote a file, so a newly typed address is kept even after a
  // run without output.
  SaveEmailList(items, kReportEmailList);
  // Only a file the library wrote is announced or mailed.
  const std::string file = ExportFileName(target, format);
  if (!FileExists(file)) return;
  // Mailing needs at least one address besides item 0 and some text in the box; otherwise the file
  // is only announced.
  if (email->count() > 1 && !kept.empty()) {
    const std::string to = shell::ListaDestinatariosEmail(*email);
    // Cuts the folder off by its length: for "C:\REP\ABC.TXT" the folder has 7 characters and
    // "ABC.TXT" remains.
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
