#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"

#include <cxxabi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <typeinfo>
#include <utility>

#include "app/QuenzSistema/windows/ProgramWalkGestures_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program::testing {

namespace {

constexpr const char* kSeparator = " > ";
// Windows load their data from timers of up to half a second (the company
// file window 300 ms, the log-in's close 500 ms): the clock moves on this
// far before a window's actions are read.
constexpr std::int64_t kLoadTime = 600;

std::string OneLine(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
  text.replace(QChar('\n'), QStringLiteral("\\n"));
  text.replace(QChar('\r'), QStringLiteral("\\n"));
  text.replace(QChar('\t'), QChar(' '));
  return text.toStdString();
}

QString Label(const QAction& action) {
  if (!action.objectName().isEmpty()) return action.objectName();
  QString text = action.text();
  text.remove(QChar('&'));
  // "Cerrar<TAB>Alt+F4": the shortcut is not part of the name.
  text = text.section(QChar('\t'), 0, 0);
  return text.simplified();
}

// The form a widget belongs to: the nearest TForm among it and its parents.
const QWidget* FormOf(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget())
    if (qobject_cast<const ui::TForm*>(w)) return w;
  return nullptr;
}

using TActionList = std::vector<std::pair<std::string, std::function<void()>>>;

// The entries of Menu (and of its sub-menus) under Owner.
void AddMenu(QMenu& menu, const std::string& owner, TActionList& out, std::set<QMenu*>& done) {
  if (!done.insert(&menu).second) return;
  // Menus filled when they open ("Detalle" lists) fill now.
  emit menu.aboutToShow();
  for (QAction* a : menu.actions()) {
    if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
    const std::string label = Label(*a).toStdString();
    if (label.empty()) continue;
    if (QMenu* sub = a->menu()) {
      AddMenu(*sub, owner + "/" + label, out, done);
      continue;
    }
    QPointer<QAction> held(a);
    out.emplace_back("menu:" + owner + "/" + label, [held] {
      if (held && held->isEnabled()) held->trigger();
    });
  }
}

// Every action of Window, closing ones (by their names) last.
TActionList ActionsOfWindow(QWidget& window) {
  TActionList out;
  std::set<QMenu*> menus;
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (FormOf(b) != &window || !b->isVisibleTo(&window) || !b->isEnabled()) continue;
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
    const QString name = b->objectName();
    if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) continue;
    QMenu* menu = nullptr;
    bool clicks = true;
    if (auto* tool = qobject_cast<QToolButton*>(b)) {
      menu = tool->menu();
      if (menu && tool->popupMode() == QToolButton::InstantPopup) clicks = false;
    } else if (auto* push = qobject_cast<QPushButton*>(b)) {
      menu = push->menu();
      if (menu) clicks = false;
    }
    if (menu) AddMenu(*menu, name.toStdString(), out, menus);
    if (!clicks) continue;
    QPointer<QAbstractButton> held(b);
    out.emplace_back("button:" + name.toStdString(), [held] {
      if (held && held->isEnabled()) held->click();
    });
  }
  for (QMenu* m : window.findChildren<QMenu*>()) {
    if (FormOf(m->parentWidget()) != &window) continue;
    QString owner = m->objectName();
    if (owner.isEmpty()) owner = m->title().remove(QChar('&')).trimmed();
    if (owner.isEmpty()) continue;
    AddMenu(*m, owner.toStdString(), out, menus);
  }
  // A double click on a picture, a combo box's other choice.
  for (auto& g : GesturesOfWindow(window)) out.push_back(std::move(g));
  // One entry per name (a control found twice keeps its first).
  std::set<std::string> names;
  TActionList unique;
  for (auto& a : out)
    if (names.insert(a.first).second) unique.push_back(std::move(a));
  auto has = [](const std::string& id, std::initializer_list<const char*> words) {
    for (const char* word : words)
      if (id.find(word) != std::string::npos) return true;
    return false;
  };
  // Actions that change the window's state (a process run, a record saved
  // or deleted) after the others, those that close it last.
  auto rank = [&](const std::string& id) {
    if (has(id, {"Salir", "Aceptar", "Cancelar", "Cerrar", "Close", "Ok", "OK"})) return 2;
    if (has(id, {"Iniciar", "Inicio", "Procesar", "Grabar", "Borrar", "Eliminar", "Insertar", "Incluir"})) return 1;
    return 0;
  };
  std::stable_sort(unique.begin(), unique.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  return unique;
}

// An information list shows rows only after a search: every row is
// listed (a search without text) and the first chosen, so that its detail
// actions apply to a record.
void ListRows(QWidget& window) {
  auto* list = dynamic_cast<records::TQuenzInfoForm*>(&window);
  if (!list || !list->ListItems) return;
  list->TextSearchKeyPress();
  // A row the path chose ("row:<n>") stays chosen.
  const int chosen = window.property("walkRow").toInt();
  if (chosen > 0 && list->ListItems->count() > chosen)
    list->ListItems->setCurrentRow(chosen);
  else if (list->ListItems->count() > 0 && list->ListItems->currentRow() < 0)
    list->ListItems->setCurrentRow(0);
}

// The rows of an information list a detail action is tried on when it
// opens nothing for the first (a client without charges, a bank without
// balances): the list's next rows, at most this many.
constexpr int kOtherRows = 4;

int ListedRows(QWidget& window) {
  auto* list = dynamic_cast<records::TQuenzInfoForm*>(&window);
  return list && list->ListItems ? list->ListItems->count() : 0;
}

// The key of the list's row Row (empty when none), and the row of Key
// among those listed (-1 when none): a path names a row by its record's
// key, since earlier actions may have changed the list's order.
std::string RowKey(QWidget& window, int row) {
  auto* list = dynamic_cast<records::TQuenzInfoForm*>(&window);
  if (!list || row < 0 || row >= ListedRows(window) || row >= static_cast<int>(list->RowKeys.size())) return {};
  return list->RowKeys[static_cast<std::size_t>(row)];
}

int RowOfKey(QWidget& window, const std::string& key) {
  for (int row = 0; row < ListedRows(window); ++row)
    if (!key.empty() && RowKey(window, row) == key) return row;
  return -1;
}

int CurrentRow(QWidget& window) {
  auto* list = dynamic_cast<records::TQuenzInfoForm*>(&window);
  return list && list->ListItems ? list->ListItems->currentRow() : -1;
}

// The list's row chosen, for the actions after it.
void ChooseRow(QWidget& window, int row) {
  window.setProperty("walkRow", row);
  ListRows(window);
  auto* list = dynamic_cast<records::TQuenzInfoForm*>(&window);
  if (row == 0 && list && list->ListItems && list->ListItems->count() > 0) list->ListItems->setCurrentRow(0);
}

// Text matches Pattern, whose "*" stands for any run of characters.
bool GlobMatches(const std::string& Pattern, const std::string& Text) {
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < Text.size()) {
    if (p < Pattern.size() && Pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < Pattern.size() && Pattern[p] == Text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < Pattern.size() && Pattern[p] == '*') ++p;
  return p == Pattern.size();
}

void ClosePopups() {
  for (int i = 0; i < 16; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
}

}  // namespace

std::string PathText(const TWalkPath& Path) {
  std::string text;
  for (const std::string& a : Path) text += (text.empty() ? "" : kSeparator) + a;
  return text;
}

TWalkPath ParsePathText(const std::string& Text) {
  TWalkPath path;
  std::size_t at = 0;
  const std::string sep = kSeparator;
  while (at <= Text.size() && !Text.empty()) {
    const std::size_t next = Text.find(sep, at);
    path.push_back(Text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + sep.size();
  }
  return path;
}

std::string WalkClassOf(const QWidget& Window) {
  if (const auto* list = qobject_cast<const records::TQuenzInfoGroupForm*>(&Window)) return list->ClassName();
  const char* mangled = typeid(Window).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && plain ? plain.get() : mangled;
  const std::size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

const std::map<std::string, std::string>& WalkDenyList() {
  static const std::map<std::string, std::string> list = {
      {"item:Sistema_MenuSalida", "closes the main window, which ends the program"},
      {"item:Sistema_MenuAyuda", "hands the help file to the desktop's viewer, a program outside this one"},
  };
  return list;
}

TProgramWalker::TProgramWalker(shell::TQuenzSistemaMenuForm& Main, ui::testing::TTestClock& Clock,
                               TWalkOptions Options)
    : FMain(Main), FClock(Clock), FOptions(std::move(Options)) {
  // Pop-up menus a click opens, and dialogs run past the answer hooks,
  // would wait for a person: they are closed from a timer of real time,
  // which runs in their own event loops.
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [this] {
    ClosePopups();
    // A dialog shown for a second without reaching the answer queue.
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog || !dialog->isVisible() || dialog->property("walkAnswered").toBool()) {
      FStrayTicks = 0;
      return;
    }
    if (++FStrayTicks < 50) return;
    FStrayTicks = 0;
    dialog->setProperty("walkAnswered", true);
    Fail("a dialog ran without the answer hooks: " + WalkClassOf(*dialog) + " \"" + OneLine(dialog->windowTitle()) + "\"");
    dialog->reject();
  });
  timer->start();
  FTimer = timer;
}

TProgramWalker::~TProgramWalker() { delete static_cast<QTimer*>(FTimer); }

void TProgramWalker::Line(const std::string& Text) {
  static const auto start = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::ofstream out(FOptions.Journal, std::ios::app);
  out << Text << "\t@" << ms << '\n';
  out.flush();
}

void TProgramWalker::Fail(const std::string& Text) { Line("FAIL\t" + PathText(FCurrent) + "\t" + Text); }

std::string TProgramWalker::Denied(const std::string& Class, const std::string& Action) const {
  const auto& list = WalkDenyList();
  if (auto it = list.find(Action); it != list.end()) return it->second;
  if (auto it = list.find(Class + "|" + Action); it != list.end()) return it->second;
  return std::string();
}

void TProgramWalker::Rearm() {
  ui::testing::AnswerNextModal([this](QWidget& w) { return Answer(w); });
}

int TProgramWalker::Answer(QWidget& Window) {
  // One answer stays queued for the next modal run, nested ones included.
  Rearm();
  Window.setProperty("walkAnswered", true);
  if (auto* box = qobject_cast<QMessageBox*>(&Window)) {
    Line("MESSAGE\t" + PathText(FCurrent) + "\t" + OneLine(box->windowTitle()) + "\t" + OneLine(box->text()));
    if (FOptions.Boxes && FOptions.Boxes(*box)) return ui::mrNone;
    QAbstractButton* pick = nullptr;
    for (auto role : {QMessageBox::Cancel, QMessageBox::No}) {
      if (QAbstractButton* b = box->button(role)) {
        pick = b;
        break;
      }
    }
    if (!pick) pick = box->defaultButton();
    if (!pick && !box->buttons().isEmpty()) pick = box->buttons().first();
    if (pick) pick->click();
    return ui::mrNone;
  }
  if (auto* login = qobject_cast<shell::TQuenzPasswordForm*>(&Window)) {
    if (login->CheckMode) {
      // Another window's key prompt: its cancel.
      Line("PROMPT\t" + PathText(FCurrent) + "\t" + OneLine(login->windowTitle()));
      return ui::mrCancel;
    }
    LogIn(Window);
    return ui::mrNone;
  }
  if (!qobject_cast<ui::TForm*>(&Window)) {
    // A platform dialog (printer, file): its cancel.
    Line("DIALOG\t" + PathText(FCurrent) + "\t" + WalkClassOf(Window));
    return QDialog::Rejected;
  }
  // A window: one more opened by the action that is running.
  ++FOpenedCount;
  Visit(Window, FNextIndex);
  return ui::mrCancel;
}

void TProgramWalker::LogIn(QWidget& Window) {
  auto& login = static_cast<shell::TQuenzPasswordForm&>(Window);
  ui::testing::ProcessEvents();
  // The key, then Enter, as a person logs in.
  ui::testing::Find<QLineEdit>(login, "UsersKey")->setFocus();
  QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
  QTest::keyClick(ui::testing::Find<QLineEdit>(login, "UsersKey"), Qt::Key_Return);
  FClock.Advance(500);
  if (login.ModalResult() == ui::mrNone && !login.Result) {
    Fail("Enter after the key did not accept the log-in");
    ui::testing::ClickControl(login, "B_Aceptar001");
    FClock.Advance(500);
  }
  if (!login.Result) {
    FLoginFailed = true;
    Fail("the log-in did not accept the demo user's key");
  }
}

std::set<QWidget*> TProgramWalker::ShownWindows() const {
  std::set<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<ui::TForm*>(w)) shown.insert(w);
  return shown;
}

void TProgramWalker::HandleShown(const std::set<QWidget*>& Before, std::size_t Index) {
  ui::testing::ProcessEvents();
  for (QWidget* w : ShownWindows()) {
    if (Before.count(w) || w == &FMain) continue;
    QPointer<QWidget> held(w);
    ++FOpenedCount;
    Visit(*w, Index);
    if (held && held->isVisible()) static_cast<ui::TForm*>(held.data())->Close();
    ui::testing::ProcessEvents();
  }
}

bool TProgramWalker::Take(QWidget& Window, const std::string& Action) {
  std::function<void()> run;
  if (Action.rfind("item:", 0) == 0) {
    shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Action.substr(5));
    QAction* action = item ? FMain.MenuBar1->ActionOf(item) : nullptr;
    if (!action) return false;
    QPointer<QAction> held(action);
    run = [held] {
      if (held) held->trigger();
    };
  } else if (Action.rfind("row:", 0) == 0) {
    // The row is chosen right before the next action, as when the walk
    // first tried that action on it (the window's timers and the rows
    // listed again in between would move the choice).
    const int row = RowOfKey(Window, Action.substr(4));
    if (row < 0) return false;
    Window.setProperty("walkNextRow", row + 1);
    return true;
  } else {
    if (const int row = Window.property("walkNextRow").toInt() - 1; row >= 0) {
      Window.setProperty("walkNextRow", 0);
      ChooseRow(Window, row);
    }
    if (auto gesture = GestureNamed(Window, Action)) {
      run = std::move(gesture);
    } else {
      for (auto& a : ActionsOfWindow(Window))
        if (a.first == Action) {
          run = a.second;
          break;
        }
      if (!run) return false;
    }
  }
  try {
    run();
  } catch (const std::exception& e) {
    Fail(std::string("an exception left the action: ") + e.what());
  } catch (...) {
    Fail("an exception left the action");
  }
  ClosePopups();
  return true;
}

std::vector<std::string> TProgramWalker::ActionsOf(QWidget& Window) const {
  std::vector<std::string> ids;
  for (auto& a : ActionsOfWindow(Window)) ids.push_back(a.first);
  return ids;
}

void TProgramWalker::Visit(QWidget& Window, std::size_t Index) {
  const std::string cls = WalkClassOf(Window);
  if (FProbing) {
    // Opened by the window a probe opened: its cancel.
    if (FInProbe) return;
    // A window the target's action opened: its class, walked later when new.
    FInProbe = true;
    Line("OPENS\t" + PathText(FCurrent) + "\t" + cls);
    // A class reached again is walked again only for the actions it never
    // offered before (a list opened as a picker hides its details; opened
    // from a menu it offers them).
    const std::vector<std::string> offered = ActionsOf(Window);
    if (FSeen.insert(cls).second) {
      FClassActions[cls].insert(offered.begin(), offered.end());
      FQueue.push_back({FCurrent, {}, false});
    } else {
      std::vector<std::string> fresh;
      for (const std::string& a : offered)
        if (FClassActions[cls].insert(a).second) fresh.push_back(a);
      if (!fresh.empty()) FQueue.push_back({FCurrent, std::move(fresh), false});
    }
    FInProbe = false;
    return;
  }
  // On the way to the step's window: the path's actions from Index on run
  // in this window until one opens a window (which takes the rest).
  QPointer<QWidget> self(&Window);
  for (std::size_t k = Index; k < FPath.size(); ++k) {
    const TWalkPath prefix(FPath.begin(), FPath.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    FCurrent = prefix;
    // Windows that fill themselves from a timer do it now.
    FClock.Advance(kLoadTime);
    Prepare(Window);
    const auto before = ShownWindows();
    const int opened = FOpenedCount;
    FNextIndex = k + 1;
    if (!Take(Window, FPath[k])) {
      Line("LOST\t" + PathText(prefix) + "\t" + cls);
      return;
    }
    HandleShown(before, k + 1);
    if (FOpenedCount != opened) return;
    auto* form = qobject_cast<ui::TForm*>(self.data());
    if (!self || !self->isVisible() || (form && form->ModalResult() != ui::mrNone)) {
      if (k + 1 < FPath.size()) Line("LOST\t" + PathText(FPath) + "\t" + cls);
      return;
    }
  }
  VisitTarget(Window);
}

void TProgramWalker::VisitTarget(QWidget& Window) {
  const std::string cls = WalkClassOf(Window);
  FCurrent = FPath;
  FSeen.insert(cls);
  FClock.Advance(kLoadTime);
  ui::testing::ProcessEvents();
  Prepare(Window);
  if (FUse) {
    // Open: the window is the caller's; what it opens is cancelled.
    const auto use = std::move(FUse);
    FUse = nullptr;
    FProbing = FInProbe = true;
    try {
      use(Window);
    } catch (const std::exception& e) {
      Fail(std::string("an exception left the window's use: ") + e.what());
    }
    FProbing = FInProbe = false;
    return;
  }
  if (FReached.insert(cls).second) {
    Line("CLASS\t" + cls + "\t" + PathText(FPath));
    if (!FOptions.Screens.empty()) {
      QDir().mkpath(QString::fromStdString(FOptions.Screens));
      Window.grab().save(QString::fromStdString(FOptions.Screens + "/ProgramWalk-" + cls + ".png"));
    }
  }
  // The checks run on each state of a class: its window as first reached,
  // and as an action that opened no window left it offering new actions
  // (a page, a panel shown).
  std::string state = cls;
  for (const std::string& a : ActionsOf(Window)) state += "\n" + a;
  if (FCheckedStates.insert(state).second) {
    const TWalkWindow facts{Window, cls, FPath};
    for (const TWindowCheck& check : FOptions.Checks) check(facts, [this](const std::string& Text) { Fail(Text); });
  }
  if (!FOptions.TakeActions) return;
  QPointer<QWidget> self(&Window);
  const std::vector<std::string> actions = FActions.empty() ? ActionsOf(Window) : FActions;
  for (const std::string& a : actions) FClassActions[cls].insert(a);
  // The list's first row as a fresh window lists it: a detail entry taken
  // on another first row (an earlier action changed the order) names its
  // row, so that its path replays on the same record.
  const std::string firstKey = RowKey(Window, 0);
  std::vector<std::string> lost;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    TWalkPath path = FPath;
    path.push_back(actions[i]);
    const std::string text = PathText(path);
    if (const std::string reason = Denied(cls, actions[i]); !reason.empty()) {
      Line("DENY\t" + text + "\t" + reason);
      continue;
    }
    if (Skipped(text)) {
      Line("SKIP\t" + text);
      continue;
    }
    // The base form's system menu is much the same in every window: each
    // entry once, in the first window of the shard that offers it (the
    // information windows add "Configurar Ventana").
    if (actions[i].rfind("menu:SystemMenuButton/", 0) == 0 && !FCommon.insert(actions[i]).second) continue;
    Line("ACTION\t" + text);
    FCurrent = path;
    // An earlier action may have changed the list (a search by another
    // index): its rows again, the first chosen.
    if (i > 0) Prepare(Window);
    const bool detail = actions[i].rfind("menu:ToolMenu/", 0) == 0 || actions[i].rfind("menu:DetalleButton/", 0) == 0;
    if (const std::string key = detail ? RowKey(Window, CurrentRow(Window)) : std::string();
        !key.empty() && !firstKey.empty() && key != firstKey) {
      FCurrent = FPath;
      FCurrent.push_back("row:" + key);
      FCurrent.push_back(actions[i]);
    }
    FProbing = true;
    const auto before = ShownWindows();
    const int opened = FOpenedCount;
    if (!Take(Window, actions[i])) {
      // Gone since the list was read (an earlier action changed the
      // window): tried once more in a fresh window.
      Line("LOST\t" + text + "\t" + cls);
      lost.push_back(actions[i]);
    }
    HandleShown(before, 0);
    // A detail entry of a list that opened nothing for the first row
    // (refused, or nothing to show for that record): the next rows, until
    // one opens a window; once per class and entry.
    if (detail && FOpenedCount == opened && FRowsTried.insert(cls + "|" + actions[i]).second)
      for (int row = 1; row <= kOtherRows && FOpenedCount == opened; ++row) {
        auto* open = qobject_cast<ui::TForm*>(self.data());
        if (!self || !self->isVisible() || (open && open->ModalResult() != ui::mrNone)) break;
        if (row >= ListedRows(*self)) break;
        const std::string key = RowKey(*self, row);
        if (key.empty()) continue;
        TWalkPath other = FPath;
        other.push_back("row:" + key);
        other.push_back(actions[i]);
        Line("ACTION\t" + PathText(other));
        FCurrent = other;
        ChooseRow(*self, row);
        const auto shown = ShownWindows();
        if (Take(*self, actions[i])) HandleShown(shown, 0);
      }
    if (self && self->property("walkRow").toInt() != 0) ChooseRow(*self, 0);
    FProbing = false;
    FCurrent = FPath;
    auto* form = qobject_cast<ui::TForm*>(self.data());
    if (self && self->isVisible() && FOpenedCount == opened && !(form && form->ModalResult() != ui::mrNone)) {
      // No window: the action may have changed this one (a page, a
      // panel); actions it shows that this class never offered are walked
      // from a step that takes this action first.
      bool fresh = false;
      for (const std::string& a : ActionsOf(*self))
        if (FClassActions[cls].insert(a).second) fresh = true;
      if (fresh) FQueue.push_back({path, {}, false});
    }
    if (!self || !self->isVisible() || (form && form->ModalResult() != ui::mrNone)) {
      // The action closed the window: the rest in a step of their own.
      std::vector<std::string> rest(actions.begin() + static_cast<std::ptrdiff_t>(i) + 1, actions.end());
      if (!rest.empty()) FQueue.push_back({FPath, std::move(rest), FRetry});
      break;
    }
  }
  if (!lost.empty() && !FRetry) FQueue.push_back({FPath, std::move(lost), true});
}

bool TProgramWalker::Skipped(const std::string& Path) const {
  for (const std::string& s : FOptions.Skip)
    if (s == Path || (s.find('*') != std::string::npos && GlobMatches(s, Path))) return true;
  return false;
}

void TProgramWalker::Prepare(QWidget& Window) {
  try {
    ListRows(Window);
    for (const auto& prepare : FOptions.Prepare) prepare(Window);
  } catch (const std::exception& e) {
    Fail(std::string("an exception left the window's preparation: ") + e.what());
  }
  ClosePopups();
}

std::vector<std::string> TProgramWalker::RootItems() const {
  std::vector<std::string> items;
  std::function<void(const shell::TMenuItem&)> add = [&](const shell::TMenuItem& item) {
    for (int i = 0; i < item.Count(); ++i) {
      const shell::TMenuItem& sub = item.Items(i);
      if (sub.IsLine() || !sub.Visible() || !sub.Enabled()) continue;
      if (sub.Count() > 0)
        add(sub);
      else
        items.push_back("item:" + sub.Name());
    }
  };
  add(shell::MenuDataModule()->SistemaMenu.Items());
  return items;
}

void TProgramWalker::ReLogIn() {
  ui::testing::ProcessEvents();
  // The main window, active again, starts the session anew: the log-in.
  FClock.Advance(1);
  ui::testing::ProcessEvents();
  if (FMain.MenuBar1->Menu() != &shell::MenuDataModule()->SistemaMenu) Fail("the main window is not logged in");
}

void TProgramWalker::RunStep(const TStep& Step) {
  FPath = Step.Path;
  FActions = Step.Actions;
  FRetry = Step.Retry;
  FNextIndex = 1;
  FCurrent = {FPath.front()};
  Line("STEP\t" + PathText(FPath) + "\t" + std::to_string(FActions.size()) + (FRetry ? " again" : ""));
  const auto before = ShownWindows();
  FNextIndex = 1;
  if (!Take(FMain, FPath.front())) Line("LOST\t" + FPath.front());
  HandleShown(before, 1);
  ClosePopups();
  FCurrent = {FPath.front()};
  ReLogIn();
}

void TProgramWalker::Run() {
  Rearm();
  FCurrent = {"log-in"};
  FClock.Advance(1);
  ui::testing::ProcessEvents();
  if (FMain.MenuBar1->Menu() != &shell::MenuDataModule()->SistemaMenu) {
    Fail("the first log-in did not show the system menu");
  } else if (!FOptions.Only.empty()) {
    for (const std::string& only : FOptions.Only) {
      RunStep({ParsePathText(only), {}, false});
      if (ui::Application()->Terminated() || FLoginFailed) {
        Fail("the program is ending");
        break;
      }
    }
  } else {
    const std::vector<std::string> roots = RootItems();
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (static_cast<int>(i % static_cast<std::size_t>(FOptions.Shards)) != FOptions.Shard) continue;
      if (const std::string reason = Denied("", roots[i]); !reason.empty()) {
        Line("DENY\t" + roots[i] + "\t" + reason);
        continue;
      }
      FQueue.push_back({{roots[i]}, {}, false});
    }
    while (FNext < FQueue.size()) {
      if (FOptions.MostSteps > 0 && FNext >= FOptions.MostSteps) {
        Line("LIMIT\t" + std::to_string(FQueue.size() - FNext) + " steps left");
        break;
      }
      const TStep step = FQueue[FNext++];
      if (Skipped(PathText(step.Path)) && step.Actions.empty()) {
        Line("SKIP\t" + PathText(step.Path));
        continue;
      }
      RunStep(step);
      if (ui::Application()->Terminated() || FLoginFailed) {
        Fail("the program is ending");
        break;
      }
    }
  }
  ui::testing::ClearModalAnswers();
  Line("END");
}

void TProgramWalker::Open(const TWalkPath& Path, const std::function<void(QWidget&)>& Use) {
  Rearm();
  FUse = Use;
  RunStep({Path, {}, false});
  if (FUse) {
    FUse = nullptr;
    Fail("the window was not reached");
  }
  ui::testing::ClearModalAnswers();
}

}  // namespace tarvel::program::testing
