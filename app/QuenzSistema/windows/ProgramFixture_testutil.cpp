#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <array>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/config/core/TaxpayerLookup.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing {

// ---- the windows through the registry

void ProgramWindowsFixture::SetUp() {
  OperationFixture::SetUp();
  ui::testing::EnsureApplication();
  shell::InstallShellMessageDialogs();
  ui::testing::ClearModalAnswers();
  RegisterProgramWindows();
  MakeDataModules();
  proveedores = std::make_unique<shell::TProveedoresFiles>(nullptr);
}

void ProgramWindowsFixture::TearDown() {
  ui::testing::ClearModalAnswers();
  ui::testing::ProcessEvents();
  proveedores.reset();
  OperationFixture::TearDown();
}

void SelectRow(records::TQuenzInfoForm& List, const std::string& Key) {
  List.TextSearchKeyPress();
  for (int i = 0; i < static_cast<int>(List.RowKeys.size()); ++i)
    if (List.RowKeys[i] == Key) List.ListItems->setCurrentRow(i);
}

// ---- the whole program

struct ProgramSessionFixture::TSaved {
  shell::TShellDialogs Dialogs;
  config::TRegistrySettings Registry;
  std::array<std::string, 6> Captions;
};

ProgramSessionFixture::ProgramSessionFixture() = default;
ProgramSessionFixture::~ProgramSessionFixture() = default;

void ProgramSessionFixture::SetUp() {
  ConfigProgramFixture::SetUp();
  FSaved = std::make_unique<TSaved>(TSaved{shell::ShellDialogs(), config::RegistrySettings(), shell::LabelCaptions()});
  RegisterProgramWindows();
}

void ProgramSessionFixture::TearDown() {
  ConfigProgramFixture::TearDown();
  if (FSaved) {
    shell::ShellDialogs() = FSaved->Dialogs;
    config::RegistrySettings() = FSaved->Registry;
    shell::LabelCaptions() = FSaved->Captions;
  }
}

void ProgramSessionFixture::ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name) {
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  ASSERT_NE(item, nullptr) << Name;
  QAction* action = Main.MenuBar1->ActionOf(item);
  ASSERT_NE(action, nullptr) << Name;
  action->trigger();
}

}  // namespace tarvel::program::testing
