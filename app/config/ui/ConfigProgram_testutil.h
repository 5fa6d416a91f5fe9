#pragma once
// The whole program inside the test process, offscreen, on a copy of the
// demo company, with the configuration windows registered: the tests log
// in, click a menu item as a person does, and drive the window the
// dispatcher opens while it runs modally. Timers run on a test clock. The
// settings the program changes (formats, session, shell dialogs, the
// taxpayer registry's settings, the price captions, ...) are put back
// afterwards.

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "app/shell/data/DemoCompany_testutil.h"
#include "platform/ui/Timer.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::shell {
class TQuenzSistemaProgram;
class TQuenzSistemaMenuForm;
}  // namespace tarvel::shell

namespace tarvel::config::testing {

class ConfigProgramFixture : public shell::testing::DemoCompanyFixture {
 protected:
  ConfigProgramFixture();
  ~ConfigProgramFixture() override;
  void SetUp() override;
  void TearDown() override;

  // Starts the program and shows its main window, active, as `main` does:
  // the log-in window comes on the test clock's next tick.
  shell::TQuenzSistemaMenuForm& StartProgram();
  // Answers the log-in window that the clock's next tick shows: the demo
  // user's key typed, then Key pressed in the key box (Enter), or, when Key
  // is 0, a click on "&Aceptar". Whether the log-in window accepted it.
  bool LogIn(int Key = 0);
  // StartProgram, then LogIn with a click.
  shell::TQuenzSistemaMenuForm& StartAndLogIn();
  // Clicks the menu entry Name of the main window's menu bar (of Main's).
  void ClickItem(const std::string& Name);
  static void ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name);
  // Clicks the menu entry Name and runs Session on the window it opens
  // while that window is shown modally; Session closes it.
  template <class W>
  void RunWindow(const std::string& Name, const std::function<void(W&)>& Session) {
    RunWindowAs(Name, [&](QWidget& w) {
      W* window = qobject_cast<W*>(&w);
      ASSERT_NE(window, nullptr) << "the window of " << Name << " is a " << w.metaObject()->className();
      Session(*window);
    });
  }
  void RunWindowAs(const std::string& Name, const std::function<void(QWidget&)>& Session);
  // Saves a picture of Window in the test build folder's "screens".
  void SavePicture(QWidget& Window, const QString& Name);
  // Runs Use on a table of the copy's data folder (File: base name and
  // extension), opened apart from the program's own components.
  void WithTable(const std::string& File, const std::function<void(TTarvelTable&)>& Use);
  // The rows of a data table, each as the listed fields' texts joined by
  // '|', in the table's primary order.
  std::vector<std::string> Rows(const std::string& File, const std::vector<std::string>& Fields);

  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;

 private:
  struct TSaved;
  std::unique_ptr<TSaved> FSaved;
  std::string FSavedFolder;
};

}  // namespace tarvel::config::testing
