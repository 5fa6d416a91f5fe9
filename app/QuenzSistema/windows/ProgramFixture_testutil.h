#pragma once
// What the program's window tests share.
//
// ProgramWindowsFixture: the operations' test company with every window
// layer registered as main does and the data modules made (the suppliers'
// too); the windows are opened through the registry as their openers do.
//
// ProgramSessionFixture: the configuration windows' whole program in the
// test process (ConfigProgramFixture) with every window layer registered as
// main does; the shell dialogs, the taxpayer registry's settings and the
// price captions are put back afterwards too.

#include <memory>
#include <string>

#include "app/config/ui/ConfigProgram_testutil.h"
#include "app/records/core/OperationFixture_testutil.h"

namespace tarvel::records {
class TQuenzInfoForm;
}
namespace tarvel::shell {
class TProveedoresFiles;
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

class ProgramSessionFixture : public config::testing::ConfigProgramFixture {
 protected:
  ProgramSessionFixture();
  ~ProgramSessionFixture() override;
  void SetUp() override;
  void TearDown() override;

  using ConfigProgramFixture::ClickItem;
  // Triggers the menu entry Name of Main's menu bar.
  void ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name);

 private:
  struct TSaved;
  std::unique_ptr<TSaved> FSaved;
};

}  // namespace tarvel::program::testing
