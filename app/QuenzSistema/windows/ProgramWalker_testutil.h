#pragma once
// The program walker: the program as `make run` leaves it after the log-in
// (the main window with its menus, the system tables closed), walked as a
// user would, breadth-first over window classes.
//
// What it walks. Every leaf item of the main window's system menu is a
// root step. In each window a step reaches (the target), the walker takes
// every action the window offers, one after the other:
//   "button:<name>"          a visible, enabled push or tool button without
//                            a menu of its own;
//   "menu:<owner>/<entry>"   an entry of a pop-up menu of the window (a
//                            button's drop-down menu, a "Detalle" menu, a
//                            context menu), <owner> the menu's or its
//                            button's object name, <entry> the entry's
//                            object name or text;
//   "item:<name>"            (root steps only) the main menu's item;
//   "double:<name>", "choose:<name>"   a double click on a picture, a combo
//                            box's next choice (ProgramWalkGestures_testutil.h);
//   "row:<key>"              the information list's row of the record <key>
//                            chosen for the action after it (rows are named
//                            by key: earlier actions may have changed the
//                            list's order): a "Detalle" entry that
//                            opens nothing for the first row (a record
//                            without what it shows) is tried on the next
//                            rows, a few at most, until one opens a window
//                            (once per class and entry).
// An action that opens a window of a class not reached before makes a new
// step: its path (the actions from the main window to it) is walked later,
// from the start, so that a class is walked once per walk. A window class
// reached again elsewhere is walked again only for the actions it never
// offered before. An action that opens no
// window but makes its window offer actions its class never offered (a
// filter panel, a page) makes a step too, whose window is the same one
// after that action: in a path, an action that opens no window leaves the
// next action to the same window. An action gone when its turn comes (an
// earlier one changed the window) is tried once more in a fresh window.
//
// Modal windows are answered through the UI layer's answer queue (the
// walker keeps one answer queued at all times): a message box gets its
// cancel button (or "No", or its default button), a platform dialog (print,
// file) is rejected, the log-in window (shown again whenever a window of
// the main menu closes) gets the key typed and Enter, every other window is
// visited. Pop-up menus that a click opens are closed again.
//
// The journal. Each step writes lines (tab-separated, flushed at once) to a
// file the parent process reads, so that a walk that ends the process
// still names the action path that died:
//   STEP  <path>              a step starts (its path is replayed)
//   ACTION <path>             the action at the end of path is about to run
//   OPENS <path> <class>      the action opened a window of <class>
//   CLASS <class> <path>      a class reached for the first time
//   MESSAGE <path> <caption> <text>   a message box (line breaks as "\n")
//   FAIL <path> <text>        a failed check
//   DENY <path> <reason>      an action the deny-list keeps from running
//   LOST <path>               an action of a path was not found on replay
//   LIMIT <count>             the walk stopped at its most steps
//   END                       the walk ended
// and lines a pass writes for the reader, printed by the run: NOTE <text>,
// CYCLE <class> ... (ProgramWalkEdit_testutil.h), SKIP <case or path>.
// A path is written as its actions joined by " > ".
//
// The base form's system menu ("menu:SystemMenuButton/...") is much the
// same in every window: each entry is taken in the first window of the
// shard that has it.
//
// Per-window checks: TWalkOptions::Checks run on each window when its class
// is reached for the first time (after its picture is saved), and again on
// each new state of it (a step whose window an action changed); a check
// reports a problem through its Fail argument (a FAIL line).
//
// Threads: main thread only.

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::shell {
class TQuenzSistemaMenuForm;
}
namespace tarvel::ui::testing {
class TTestClock;
}

namespace tarvel::program::testing {

using TWalkPath = std::vector<std::string>;

// " > "-joined text of a path, and back.
std::string PathText(const TWalkPath& Path);
TWalkPath ParsePathText(const std::string& Text);

// The walker's name of a window's class: the C++ class without namespaces,
// or, for a list window made from a row, the class name the registry makes
// it under.
std::string WalkClassOf(const QWidget& Window);

// What a per-window check is given.
struct TWalkWindow {
  QWidget& Window;
  const std::string& Class;
  const TWalkPath& Path;
};
using TWalkFail = std::function<void(const std::string& Text)>;
using TWindowCheck = std::function<void(const TWalkWindow& Window, const TWalkFail& Fail)>;

struct TWalkOptions {
  int Shard = 0;
  int Shards = 1;
  // The journal file (appended to); required.
  std::string Journal;
  // Folder of the windows' pictures ("ProgramWalk-<class>.png"); none when
  // empty.
  std::string Screens;
  // Path texts not to take (they ended an earlier run of the walk); a "*"
  // in one stands for any run of characters.
  std::set<std::string> Skip;
  // When not empty: walk these paths (each its window and actions) only.
  std::vector<std::string> Only;
  // The most steps a walk takes (0: no limit); the steps left are counted
  // in a LIMIT line.
  std::size_t MostSteps = 0;
  std::vector<TWindowCheck> Checks;
  // Run on every window before its actions are read, on the way to a
  // step's window too (the walker itself lists an information window's
  // rows and chooses the first).
  std::vector<std::function<void(QWidget& Window)>> Prepare;
  // False: each window reached is looked at (its picture, the checks) and
  // closed, none of its actions taken: a walk of the main menu's windows, or
  // of the classes of the Only paths alone.
  bool TakeActions = true;
  // A pass's own answer to a message box, asked after its MESSAGE line:
  // true when it pressed a button itself.
  std::function<bool(QMessageBox& Box)> Boxes;
};

// A walk run in child processes by a test (ProgramWalk_test.cpp): Child,
// the case the child runs; Before, run before each run of the child in
// the walk's folder, gives the environment it adds (NAME=value); After runs
// once the child has ended. The child reads its options with
// WalkOptionsFromEnvironment.
struct TWalkRun {
  std::string Name = "walk";
  std::string Child = "ProgramWalkChild.Walks";
  int Shards = 4;
  std::function<std::vector<std::string>(const std::string& Folder)> Before;
  std::function<void()> After;
  // After the walk, each class it reached is opened once more on a small
  // screen (1024x768), looked at and checked, without its actions.
  bool SmallScreen = false;
  // Messages the run's own checks judge, besides the walk's table of
  // expected messages (a pass that answers questions and checks refusals).
  std::function<bool(const std::string& Text)> Expected;
  // Given the classes the walk reached (class, the path that first reached
  // it), in their order, once the walk has run.
  std::function<void(const std::vector<std::pair<std::string, std::string>>& Classes)> Reached;
};
// Walks Shard's share in child processes (at most MostSteps steps, 0: no
// limit), or the paths of Only (one a line), and checks the journals: the
// child's ending before the walk's end, sanitizer reports, failed checks,
// unexpected messages (GoogleTest failures). A child that goes on after the
// walk's END with cases of its own ("CASE <class> <case>" lines) writes END
// again at their end; when it ends during one, the next run skips that case
// ("<class> <case>" in the skip file, which the child's options carry in
// Skip).
void WalkInChildren(int Shard, const std::string& Only, std::size_t MostSteps, const TWalkRun& Run);
// The walk's options as the parent gave them to the child.
TWalkOptions WalkOptionsFromEnvironment();

// Actions the walker never takes, each with its reason: "<action>" for any
// window, "<class>|<action>" for one class.
const std::map<std::string, std::string>& WalkDenyList();

class TProgramWalker {
 public:
  TProgramWalker(shell::TQuenzSistemaMenuForm& Main, ui::testing::TTestClock& Clock, TWalkOptions Options);
  ~TProgramWalker();
  TProgramWalker(const TProgramWalker&) = delete;
  TProgramWalker& operator=(const TProgramWalker&) = delete;

  // Logs in (the first session start) and walks; writes END last.
  void Run();
  // After Run: opens the window at the end of Path as a step does, from
  // the main window, and hands it to Use instead of walking it (Use may
  // close it; windows it opens are cancelled); logs in again after.
  void Open(const TWalkPath& Path, const std::function<void(QWidget& Window)>& Use);

 private:
  struct TStep {
    TWalkPath Path;
    // The target's actions to take (all when empty).
    std::vector<std::string> Actions;
    // A second try of actions that were gone: not tried a third time.
    bool Retry = false;
  };
  int Answer(QWidget& Window);
  void Rearm();
  void LogIn(QWidget& Window);
  void RunStep(const TStep& Step);
  // Visits a window opened with the path's actions from Index on still to
  // take (in it, or in the windows they open).
  void Visit(QWidget& Window, std::size_t Index);
  void VisitTarget(QWidget& Window);
  // Runs Action in Window; false when it is not there.
  bool Take(QWidget& Window, const std::string& Action);
  std::vector<std::string> ActionsOf(QWidget& Window) const;
  // Windows shown without a modal run since Before, closed after Use ran on
  // each.
  void HandleShown(const std::set<QWidget*>& Before, std::size_t Index);
  std::set<QWidget*> ShownWindows() const;
  void ReLogIn();
  void Prepare(QWidget& Window);
  bool Skipped(const std::string& Path) const;
  void Line(const std::string& Text);
  void Fail(const std::string& Text);
  std::string Denied(const std::string& Class, const std::string& Action) const;
  std::vector<std::string> RootItems() const;

  shell::TQuenzSistemaMenuForm& FMain;
  ui::testing::TTestClock& FClock;
  TWalkOptions FOptions;
  std::vector<TStep> FQueue;
  std::size_t FNext = 0;
  std::set<std::string> FSeen;     // classes reached (or queued)
  std::set<std::string> FReached;  // classes whose window was walked
  std::set<std::string> FCommon;   // system-menu entries taken once
  std::set<std::string> FCheckedStates;  // a class and its actions, checked
  TWalkPath FPath;                 // the step's path
  TWalkPath FCurrent;              // the action running now (for messages)
  std::vector<std::string> FActions;
  bool FRetry = false;
  bool FProbing = false;           // a target's action is running
  std::size_t FNextIndex = 1;      // the path's action a window opened now takes first
  int FOpenedCount = 0;            // windows opened so far
  bool FInProbe = false;           // a probe's window is being looked at
  std::map<std::string, std::set<std::string>> FClassActions;  // actions each class offered
  std::set<std::string> FRowsTried;  // "<class>|<action>" tried on a list's next rows
  bool FLoginFailed = false;
  std::function<void(QWidget&)> FUse;  // Open's use of the target
  void* FTimer = nullptr;
  int FStrayTicks = 0;
};

}  // namespace tarvel::program::testing
