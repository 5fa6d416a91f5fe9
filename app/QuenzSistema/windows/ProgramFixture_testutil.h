#pragma once
// What the program's window tests share.
//
// ProgramWindowsFixture: the operations' test company with every window
// layer registered as main does and the data modules made (the suppliers'
// too); the windows are opened through the registry as their openers do.
//
// ProgramSessionFixture: the whole program in the test process, offscreen,
// on a copy of the demo company, started from the company folder with the
// start-up library of the program's build folder; the tests log in with
// the demo key and drive the windows the menu opens. Every shell setting
// the program changes is put back afterwards.

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/records/core/OperationFixture_testutil.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "platform/ui/Timer.h"

namespace tarvel::records {
class TQuenzInfoForm;
}
namespace tarvel::shell {
class TProveedoresFiles;
class TQuenzSistemaProgram;
class TQuenzSistemaMenuForm;
}  // namespace tarvel::shell

namespace tarvel::program::testing {

// Lists every row of List (a search without text) and selects Key's.
void SelectRow(records::TQuenzInfoForm& List, const std::string& Key);

class ProgramWindowsFixture : public records::testing::OperationFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<shell::TProveedoresFiles> proveedores;
};

class ProgramSessionFixture : public shell::testing::DemoCompanyFixture {
 protected:
  // LibraryFolder: the folder of the program's start-up library.
  explicit ProgramSessionFixture(std::string LibraryFolder);
  ~ProgramSessionFixture() override;
  void SetUp() override;
  void TearDown() override;

  // The program started, shown and logged in with the demo key.
  shell::TQuenzSistemaMenuForm& StartAndLogIn();
  // Triggers the menu entry Name of Main's menu bar.
  void ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name);
  // Saves a picture of Window in the test build folder's "screens".
  void SavePicture(QWidget& Window, const QString& Name);

  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  // The folder the test ran in before it moved to the company's.
  std::string FSavedFolder;

 private:
  struct TSaved;
  std::string FLibraryFolder;
  std::unique_ptr<TSaved> FSaved;
};

}  // namespace tarvel::program::testing
