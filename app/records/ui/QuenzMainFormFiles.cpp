/*
 * Base of the record forms whose controls are made from a layout at run time. The constructor sets
 * up the fixed parts, which are the menu, the tool bar, the status panels and the scroll box that
 * receives the controls, and FormCreate prepares the state of the build. ControlList owns the
 * records of the built controls and is emptied by FormDestroy or the destructor. Relayout places
 * the bars and the client area by hand, and the finders search the controls, buttons and menu
 * items.
 */
#include "app/records/ui/QuenzMainFormFiles.h"

#include "app/shell/data/SystemTablesUse.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolBar>
#include <algorithm>
#include <stdexcept>

#include "app/records/core/AcceleratorRules.h"
#include "app/records/core/FieldConfig.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MenuBar.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_QuenzMainFormFiles.h"

namespace tarvel::records {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TQuenzMainFormFiles::TQuenzMainFormFiles(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzMainFormFiles>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  FStatusBar = ui->fcStatusBar1;

  // The window's menu: shown on the menu bar band (Linux has no window menu).
  LocalMenu = std::make_unique<shell::TMainMenu>("LocalMenu");
  // Both pointers refer to items inside LocalMenu, so they are good only as long as that menu
  // lives.
  MenuArchivos = &LocalMenu->Items().Add("MenuArchivos", "&Archivo");
  MenuDetalles = &LocalMenu->Items().Add("MenuDetalles", "&Detalle");
  MenuDetalles->SetEnabled(false);
  ui->MenuBar1->setVisible(true);
  ui->MenuBar1->SetMenu(LocalMenu.get());

  ui->ToolBar1->setMovable(false);
  ui->ToolBar1->setFloatable(false);
  ui->ToolBar1->setIconSize(QSize(20, 20));
  ui->Url_Users->SetStyle(ui::csDropDownList);
  connect(ui->Url_Users, &QComboBox::currentIndexChanged, this,
          [this](int) { shell::RunHandler([this] { Url_UsersChange(); }); });

  // Starting widths only; FormShow sets the panels again from the window's width.
  ui->fcStatusBar1->AddPanel(280);
  ui->fcStatusBar1->AddPanel(80);
  ui->fcStatusBar1->AddPanel(50);

  TimerLoad = new ui::TTimer(this);
  TimerLoad->SetEnabled(false);
  OC1 = new ui::TEntryController(this);
  OC1->setObjectName(QStringLiteral("OC1"));

  // Relayout gives each widget in this list the whole area between the bars and the status bar.
  FClientAligned.push_back(ui->ScrollBox1);
  // Controls of a layout without containers of its own go on the scroll box.
  TopContainer = CurrentContainer = ui->ScrollBox1;
  // Comes last because it reads the bars, the status bar and FClientAligned set up above.
  Relayout();
}

TQuenzMainFormFiles::~TQuenzMainFormFiles() {
  // A window freed without being closed while it watches for inactivity
  // takes its input hook with it.
  StopNetTimer();
  // Frees what is left when FormDestroy has not run. After it has, the list is empty and nothing
  // is deleted twice. ShownLines is a separate object and has to go before the record that points
  // to it.
  for (TNewControl* r : ControlList) {
    delete r->ShownLines;
    delete r;
  }
  ControlList.clear();
  // Members are destroyed after this body, so the bar lets go of the menu while LocalMenu still
  // exists.
  if (ui->MenuBar1) ui->MenuBar1->SetMenu(nullptr);
}

// ---- life cycle -----------------------------------------------------------------------------------

void TQuenzMainFormFiles::FormCreate() {
  TEForm::FormCreate();
  FSystemTables = std::make_unique<shell::TSystemTablesUse>(shell::SistemaFiles());
  ControlList.clear();
  KeyHistory = new QListWidget(this);
  KeyHistory->setObjectName(QStringLiteral("KeyHistory"));
  KeyHistory->setVisible(false);
  WatchInactivity = true;
  // The interval is set but the timer stays off; this method does not start the watch.
  TimerLoad->SetInterval(kInactivityInterval);
  TimerLoad->SetEnabled(false);
  // Starts as the identity, image i from source icon i, for 0 to 8. Changing an entry makes
  // FillImageList take another icon for that position.
  for (int i = 0; i <= 8; ++i) ImageMap[i] = i;
}

void TQuenzMainFormFiles::FormShow() {
  TEForm::FormShow();
  // Takes the system tables again if they were let go since FormCreate; otherwise the existing
  // hold is kept.
  if (!FSystemTables) FSystemTables = std::make_unique<shell::TSystemTablesUse>(shell::SistemaFiles());
  // The 180 is the sum of the other two panels, 80 and 100: a window 800 wide gives 620 here, and
  // one narrower than 180 gives 0 rather than a negative width.
  ui->fcStatusBar1->SetPanelWidth(0, std::max(0, width() - 180));
  ui->fcStatusBar1->SetPanelWidth(1, 80);
  ui->fcStatusBar1->SetPanelWidth(2, 100);
}

void TQuenzMainFormFiles::FormActivate() { TEForm::FormActivate(); }

void TQuenzMainFormFiles::FormDestroy() {
  for (TNewControl* r : ControlList) {
    delete r->ShownLines;
    delete r;
  }
  ControlList.clear();
  TEForm::FormDestroy();
}

// Passes the call on to the base only when forced; a plain request leaves the key bindings as they
// are.
void TQuenzMainFormFiles::ApplyKeyBindings(bool Reset, bool Force, int FormTag) {
  if (Force) TEForm::ApplyKeyBindings(Reset, Force, FormTag);
}

void TQuenzMainFormFiles::resizeEvent(QResizeEvent* Event) {
  TEForm::resizeEvent(Event);
  Relayout();
}

// Places everything from the current size, so it has to be called again whenever the size or the
// visibility of a bar changes. With a width of 800 and Url_Users 150 wide, the tool bar gets 642
// from x 2 and the box starts at 646, which leaves a gap of 2.
void TQuenzMainFormFiles::Relayout() {
  const int w = width(), h = height();
  ui->CoolBar1->setGeometry(0, 0, w, ui->CoolBar1->height());
  ui->MenuBar1->setGeometry(2, 2, w - 4, 22);
  const int barWidth = std::max(0, w - 4 - ui->Url_Users->width() - 4);
  // PageScroller1 takes the tool bar's place when visible. Before the window is first shown
  // isVisible is false, so the call from the constructor places ToolBar1.
  if (ui->PageScroller1->isVisible()) {
    ui->PageScroller1->setGeometry(2, 24, barWidth, 32);
  } else {
    ui->ToolBar1->setGeometry(2, 24, barWidth, 32);
  }
  ui->Url_Users->move(w - ui->Url_Users->width() - 4, 28);
  const int status = ui->fcStatusBar1->height();
  ui->fcStatusBar1->setGeometry(0, h - status, w, status);
  // isVisibleTo asks whether the bar would show along with the window, so the height is already
  // right before the first show, when isVisible would give false.
  const int top = ui->CoolBar1->isVisibleTo(this) ? ui->CoolBar1->height() : 0;  // a hidden bar takes no room
  const QRect client(0, top, w, h - top - status);
  for (const auto& c : FClientAligned)
    if (c) c->setGeometry(client);
}

// ---- queries ---------------------------------------------------------------------------------------

TNewControl* TQuenzMainFormFiles::FindNewControl(const std::string& FieldName) const {
  // Compares names exactly, case included, and returns the first match when a field has more than
  // one control.
  for (TNewControl* r : ControlList)
    if (r->FieldName == FieldName) return r;
  return nullptr;
}

// Count is the last index, not a number of icons: 8 appends nine, unless ImageMap ends sooner. An
// index outside Source appends an empty icon, which keeps the later positions in step. Target is
// added to, not cleared.
void TQuenzMainFormFiles::FillImageList(const std::vector<QIcon>& Source, int Count, std::vector<QIcon>& Target) const {
  for (int i = 0; i <= Count && i < static_cast<int>(ImageMap.size()); ++i) {
    const int index = ImageMap[i];
    Target.push_back(index >= 0 && index < static_cast<int>(Source.size()) ? Source[index] : QIcon());
  }
}

QLabel* TQuenzMainFormFiles::AttachedLabel(QWidget* Control) const {
  auto it = FAttachedLabels.find(Control);
  return it == FAttachedLabels.end() ? nullptr : it->second.Label.data();
}

std::vector<TToolButton*> TQuenzMainFormFiles::ToolButtons() const {
  std::vector<TToolButton*> result;
  // An action whose widget is not a TToolButton fails the cast and is left out; the rest keep the
  // order of the tool bar.
  for (QAction* a : ui->ToolBar1->actions())
    if (auto* b = qobject_cast<TToolButton*>(ui->ToolBar1->widgetForAction(a))) result.push_back(b);
  return result;
}

// Dividers are tool buttons too, so they are passed over in case one carries the same Tag. Returns
// null when none matches.
TToolButton* TQuenzMainFormFiles::ToolButtonByTag(int Number) const {
  for (TToolButton* b : ToolButtons())
    if (!b->Divider() && ui::TagOf(b) == Number) return b;
  return nullptr;
}

shell::TMenuItem* TQuenzMainFormFiles::ArchivoItem(int Number) const {
  for (int i = 0; i < MenuArchivos->Count(); ++i)
    if (MenuArchivos->Items(i).Tag() == Number && !MenuArchivos->Items(i).IsLine()) return &MenuArchivos->Items(i);
  return nullptr;
}

// ---- hooks of the build ----------------------------------------------------------------------------

void TQuenzMainFormFiles::DetailButtonClick(QObject* Sender) {
  // The class can be created without an override, so a missing one shows up only when a button is
  // clicked.
  throw std::logic_error("TQuenzMainFormFiles::DetailButtonClick is abstract");
}

void TQuenzMainFormFiles::Reserved20() { throw std::logic_error("TQuenzMainFormFiles: abstract method called"); }

// Points a lookup table at the right database. Data in the same local folder as the system tables,
// or local data without those tables, is opened by path in the default session; anything else uses
// the session and database names of the system tables.
void TQuenzMainFormFiles::SetLookupDatabase(TTarvelTable* Table) {
  const auto& folders = shell::FolderSettings();
  shell::TSistemaFiles* files = shell::SistemaFiles();
  // Makes two spellings of a folder comparable: "C:\Datos\" and "c:\datos" both become "C:\DATOS".
  // Separators inside the path are not changed.
  auto withoutDelimiter = [](std::string s) {
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return Q(s).toUpper();
  };
  const std::string folder = folders.DirectorioBase + folders.DirectorioDatos;
  const bool local = !shell::DataSettings().ConexionRemota;
  // The test for null comes before the directory is read, so local data works without the system
  // tables.
  if (local && (!files || withoutDelimiter(folder) == withoutDelimiter(files->k7DataBaseI->Directory()))) {
    Table->SetSessionName("");
    std::string path = folder;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    Table->SetDatabaseName(path);
  } else {
    Table->SetSessionName(files->k7SessionComponent->SessionName());
    Table->SetDatabaseName(files->k7DataBaseI->DatabaseName());
  }
}

}  // namespace tarvel::records

#include "moc_QuenzMainFormFiles.cpp"
