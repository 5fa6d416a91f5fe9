// The backup and restore windows opened from the program's own menu, the
// whole program running in the test process on a copy of the demo company:
// Tag 50 backs the data folder up to drive B: while the program's tables
// are open, Tag 51 restores it into an empty folder and into the data
// folder itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/maintenance/ui/CopyFiles.h"
#include "app/maintenance/ui/MaintenanceWindows.h"
#include "app/maintenance/ui/Recupera_Datos.h"
#include "app/maintenance/ui/RespaldoDatos.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

namespace fs = std::filesystem;
using ui::testing::AnswerNextModal;

class MaintenanceProgram : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FSession = shell::SessionSettings();
    FUser = shell::SessionUser();
    FHeader = shell::CompanyHeader();
    FHooks = shell::ApplicationHooks();
    FGlobals = shell::EFormGlobals();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    ui::testing::ClearShownMessages();
    shell::InitializeProgramUnits();
    RegisterMaintenanceWindows();
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  void TearDown() override {
    ::unsetenv("TARVEL_DRIVE_B");
    program.reset();
    clock.reset();
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    ui::Application()->Initialize();
    ui::Application()->OnException = nullptr;
    suite::SetLibraryFolder("");
    GetFormatSettings() = FFormats;
    shell::SessionSettings() = FSession;
    shell::SessionUser() = FUser;
    shell::CompanyHeader() = FHeader;
    shell::ApplicationHooks() = FHooks;
    shell::EFormGlobals() = FGlobals;
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }

  shell::TQuenzSistemaMenuForm& StartAndLogIn() {
    program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
    EXPECT_TRUE(program->Start());
    shell::TQuenzSistemaMenuForm& main = *program->MainForm();
    main.Show();
    main.activateWindow();
    ui::testing::ProcessEvents();
    main.DeliverActivate();
    AnswerNextModal([this](QWidget& w) {
      auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
      QTest::keyClicks(login.UsersKey, QStringLiteral("DEMO"));
      QTest::mouseClick(login.B_Aceptar001, Qt::LeftButton);
      clock->Advance(500);
      return ui::mrNone;
    });
    clock->Advance(1);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return main;
  }

  void ClickItem(shell::TQuenzSistemaMenuForm& main, const std::string& name) {
    shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(name);
    ASSERT_NE(item, nullptr) << name;
    QAction* action = main.MenuBar1->ActionOf(item);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }

  void SavePicture(QWidget& window, const QString& name) {
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(window, name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }

  // Every row of every table of a folder, field by field.
  std::map<std::string, std::vector<std::string>> Tables(const std::string& Folder) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& name : testing::FolderNames(Folder)) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".DAT") continue;
      TTarvelTable t(nullptr);
      t.SetDatabaseName(Folder);
      t.SetTableName(name);
      t.Open();
      std::vector<std::string>& rows = out[name];
      for (t.First(); !t.Eof(); t.Next()) {
        std::string row;
        for (int i = 0; i < t.Fields().Count(); ++i) row += t.Fields()[i]->AsString() + "|";
        rows.push_back(row);
      }
      t.Close();
    }
    return out;
  }

  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  TFormatSettings FFormats;
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
  shell::TCompanyHeader FHeader;
  shell::TApplicationHooks FHooks;
  shell::TEFormGlobals FGlobals;
};

TEST_F(MaintenanceProgram, TheWindowsAreBuiltAndOffTheListOfWindowsNotYetBuilt) {
  for (const char* name : {shell::kBackupClass, shell::kRestoreClass}) {
    EXPECT_TRUE(shell::IsWindowRegistered(name)) << name;
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
  }
}

TEST_F(MaintenanceProgram, BackUpTheDataFolderToDriveBAndRestoreIt) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::TSistemaFiles& files = *shell::SistemaFiles();
  ASSERT_TRUE(files.F_USUARIOS->Active());
  const std::string data = Native(Base() + shell::FolderSettings().DirectorioDatos);
  const std::string disk = folder / "diskB";
  fs::create_directories(disk);
  ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
  const auto before = Tables(data + "/");

  // Tag 50: the data folder to B:, with the program's tables open.
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto& d = dynamic_cast<TRespaldoDatos&>(w);
    shown = true;
    EXPECT_EQ(d.HelpContext(), 6500);
    d.Directorio_Target->setText(QStringLiteral("B:\\"));
    AnswerNextModal([&](QWidget& copier) {
      EXPECT_FALSE(files.F_USUARIOS->Active()) << "closed while its folder is copied";
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerNextModal(ui::mrOk);  // disk 1
    AnswerNextModal(ui::mrOk);  // "Duplicación de datos terminada."
    QTest::mouseClick(d.Iniciar015, Qt::LeftButton);
    SavePicture(d, QStringLiteral("QuenzSistema_backup"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRespaldo");
  ASSERT_TRUE(shown);
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, QStringLiteral("Duplicación de datos terminada."));
  EXPECT_TRUE(files.F_USUARIOS->Active()) << "opened again";
  EXPECT_EQ(Tables(disk + "/"), before);

  // Tag 51: into an empty folder.
  const std::string empty = folder / "vacio";
  fs::create_directories(empty);
  shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto& r = dynamic_cast<TRecupera_Datos&>(w);
    shown = true;
    EXPECT_EQ(r.HelpContext(), 6750);
    EXPECT_EQ(r.Directorio_Source->text(), QStringLiteral("A:\\"));
    r.Directorio_Source->setText(QStringLiteral("B:\\"));
    r.Directorio_Target->setText(QString::fromStdString(empty));
    AnswerNextModal([&](QWidget&) {
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerNextModal(ui::mrOk);  // disk 1
    AnswerNextModal(ui::mrOk);  // "Recuperación de datos terminada."
    QTest::mouseClick(r.Iniciar015, Qt::LeftButton);
    EXPECT_TRUE(r.Recuperado());
    SavePicture(r, QStringLiteral("QuenzSistema_restore"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRecupera");
  ASSERT_TRUE(shown);
  EXPECT_EQ(Tables(empty + "/"), before);

  // Tag 51 into the data folder itself, its tables open: a changed user
  // row comes back as it was backed up.
  files.F_USUARIOS->First();
  const std::string name = files.F_USUARIOS->FieldByName("Nombre")->AsString();
  files.F_USUARIOS->Edit();
  files.F_USUARIOS->FieldByName("Nombre")->SetAsString("CAMBIADO");
  files.F_USUARIOS->Post();
  AnswerNextModal([&](QWidget& w) {
    auto& r = dynamic_cast<TRecupera_Datos&>(w);
    r.Directorio_Source->setText(QStringLiteral("B:\\"));  // the target stays the data folder
    AnswerNextModal([&](QWidget&) {
      EXPECT_FALSE(files.F_USUARIOS->Active());
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerNextModal(ui::mrOk);
    AnswerNextModal(ui::mrOk);
    QTest::mouseClick(r.Iniciar015, Qt::LeftButton);
    EXPECT_TRUE(r.Recuperado());
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRecupera");
  ASSERT_TRUE(files.F_USUARIOS->Active());
  files.F_USUARIOS->First();
  EXPECT_EQ(files.F_USUARIOS->FieldByName("Nombre")->AsString(), name);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::maintenance
