#pragma once
// What the program's window tests share.
//
// ProgramWindowsFixture: the operations' test company with every window
// layer registered as main does and the data modules made (the suppliers'
// too); the windows are opened through the registry as their openers do.
//
// ProgramSessionFixture: the configuration windows' whole program in the
// test process (ConfigProgramFixture) with every window layer registered as
// main does.

#include <memory>
#include <string>

#include "app/config/ui/ConfigProgram_testutil.h"
#include "app/records/core/OperationFixture_testutil.h"

namespace tarvel::records {
class TQuenzInfoForm;
}
namespace tarvel::shell {
class TProveedoresFiles;
}

namespace tarvel::program::testing {

// Lists every row of List (a search without text) and selects Key's.
void SelectRow(records::TQuenzInfoForm& List, const std::string& Key);

// Chooses the entry with Tag in List's "Detalle" menu as a user does: the
// chosen row clicked, the menu opened (it fills as it opens) and the entry
// triggered. False when no enabled "Detalle" button offers an enabled
// entry with that Tag.
bool ChooseDetail(records::TQuenzInfoForm& List, int Tag);

// Double-clicks List's current row.
void DoubleClickCurrentRow(records::TQuenzInfoForm& List);

class ProgramWindowsFixture : public records::testing::OperationFixture {
 protected:
  ProgramWindowsFixture();
  ~ProgramWindowsFixture() override;
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<shell::TProveedoresFiles> proveedores;
};

class ProgramSessionFixture : public config::testing::ConfigProgramFixture {
 protected:
  void SetUp() override;
};

}  // namespace tarvel::program::testing
