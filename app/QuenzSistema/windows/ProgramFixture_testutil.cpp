#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <array>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/config/core/TaxpayerLookup.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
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
  TFormatSettings Formats;
  shell::TSessionSettings Session;
  shell::TSessionUser User;
  shell::TCompanyHeader Header;
  shell::TApplicationHooks Hooks;
  shell::TEFormGlobals Globals;
  shell::TShellDialogs Dialogs;
  config::TRegistrySettings Registry;
  std::array<std::string, 6> Captions;
};

ProgramSessionFixture::ProgramSessionFixture(std::string LibraryFolder) : FLibraryFolder(std::move(LibraryFolder)) {}
ProgramSessionFixture::~ProgramSessionFixture() = default;

void ProgramSessionFixture::SetUp() {
  ui::testing::EnsureApplication();
  DemoCompanyFixture::SetUp();
  FSaved = std::make_unique<TSaved>(TSaved{GetFormatSettings(), shell::SessionSettings(), shell::SessionUser(),
                                           shell::CompanyHeader(), shell::ApplicationHooks(), shell::EFormGlobals(),
                                           shell::ShellDialogs(), config::RegistrySettings(),
                                           shell::LabelCaptions()});
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  FSavedFolder = cwd;
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  suite::SetLibraryFolder(FLibraryFolder);
  ui::testing::ClearShownMessages();
  shell::InitializeProgramUnits();
  RegisterProgramWindows();
  clock = std::make_unique<ui::testing::TTestClock>();
}

void ProgramSessionFixture::TearDown() {
  program.reset();
  clock.reset();
  ui::testing::ClearModalAnswers();
  ui::testing::ProcessEvents();
  ui::Application()->Initialize();
  ui::Application()->OnException = nullptr;
  suite::SetLibraryFolder("");
  if (FSaved) {
    GetFormatSettings() = FSaved->Formats;
    shell::SessionSettings() = FSaved->Session;
    shell::SessionUser() = FSaved->User;
    shell::CompanyHeader() = FSaved->Header;
    shell::ApplicationHooks() = FSaved->Hooks;
    shell::EFormGlobals() = FSaved->Globals;
    shell::ShellDialogs() = FSaved->Dialogs;
    config::RegistrySettings() = FSaved->Registry;
    shell::LabelCaptions() = FSaved->Captions;
  }
  if (!FSavedFolder.empty()) EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
  DemoCompanyFixture::TearDown();
}

shell::TQuenzSistemaMenuForm& ProgramSessionFixture::StartAndLogIn() {
  program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
  EXPECT_TRUE(program->Start());
  shell::TQuenzSistemaMenuForm& main = *program->MainForm();
  main.Show();
  main.activateWindow();
  ui::testing::ProcessEvents();
  main.DeliverActivate();
  ui::testing::AnswerNextModal([this](QWidget& w) {
    auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
    QTest::keyClicks(login.UsersKey, QStringLiteral("DEMO"));
    QTest::mouseClick(login.B_Aceptar001, Qt::LeftButton);
    clock->Advance(500);
    return ui::mrNone;
  });
  clock->Advance(1);
  return main;
}

void ProgramSessionFixture::ClickItem(shell::TQuenzSistemaMenuForm& Main, const std::string& Name) {
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  ASSERT_NE(item, nullptr) << Name;
  QAction* action = Main.MenuBar1->ActionOf(item);
  ASSERT_NE(action, nullptr) << Name;
  action->trigger();
}

void ProgramSessionFixture::SavePicture(QWidget& Window, const QString& Name) {
  ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
  ui::testing::SaveWindowPicture(Window, Name);
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
}

}  // namespace tarvel::program::testing
