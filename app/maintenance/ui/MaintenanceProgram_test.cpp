// The backup and restore windows opened from the program's own menu, the
// whole program running in the test process on a copy of the demo company:
// Tag 50 backs the data folder up to drive B: while the program's tables
// are open, Tag 51 restores it into an empty folder and into the data
// folder itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/maintenance/core/CopyServices.h"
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
#include "platform/os/PathText.h"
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
    // Back on the main window, whose activation arms a new session start
    // (a log-in): not wanted here.
    main.TimerLoad->SetEnabled(false);
  }

  void SavePicture(QWidget& window, const QString& name) {
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(window, name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }

  // Answers the disk prompts of a run over Disks disks of drive B:, each
  // answer putting the disk asked for in the drive.
  void AnswerDisks(int Disks) {
    for (int d = 1; d <= Disks; ++d)
      AnswerNextModal([this, d](QWidget&) {
        const std::string disk = folder / ("diskB" + std::to_string(d));
        std::filesystem::create_directories(disk);
        ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
        return static_cast<int>(ui::mrOk);
      });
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
  for (const char* name : {shell::kBackupClass, shell::kRestoreClass, shell::kVoidingClass, shell::kVoidedInquiryClass}) {
    EXPECT_TRUE(shell::IsWindowRegistered(name)) << name;
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
  }
}

TEST_F(MaintenanceProgram, BackUpTheDataFolderToDriveBAndRestoreIt) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::TSistemaFiles& sistema = *shell::SistemaFiles();
  // The system tables open, as the windows open them.
  sistema.SistemaOpenFiles();
  ASSERT_TRUE(sistema.F_USUARIOS->Active());
  const std::string data = os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioDatos);
  fs::create_directories(folder / "diskB1");
  ::setenv("TARVEL_DRIVE_B", (folder / "diskB1").c_str(), 1);
  const auto before = Tables(data);
  // 75 files a disk.
  std::vector<TFolderFile> files;
  ASSERT_TRUE(ListFolderFiles(data, "*.*", files));
  const int disks = static_cast<int>(files.size() + 74) / 75;
  ASSERT_GE(disks, 2) << "the demo company's data take more than one disk";

  // Tag 50: the data folder to B:, with the program's tables open.
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto& d = dynamic_cast<TRespaldoDatos&>(w);
    shown = true;
    EXPECT_EQ(d.HelpContext(), 6500);
    d.Directorio_Target->setText(QStringLiteral("B:\\"));
    AnswerNextModal([&](QWidget& copier) {
      EXPECT_FALSE(sistema.F_USUARIOS->Active()) << "closed while its folder is copied";
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerDisks(disks);
    AnswerNextModal(ui::mrOk);  // "Duplicación de datos terminada."
    QTest::mouseClick(d.Iniciar015, Qt::LeftButton);
    SavePicture(d, QStringLiteral("QuenzSistema_backup"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRespaldo");
  ASSERT_TRUE(shown);
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, QStringLiteral("Duplicación de datos terminada."));
  EXPECT_TRUE(sistema.F_USUARIOS->Active()) << "opened again";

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
    AnswerDisks(disks);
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
  sistema.F_USUARIOS->First();
  const std::string name = sistema.F_USUARIOS->FieldByName("Nombre")->AsString();
  sistema.F_USUARIOS->Edit();
  sistema.F_USUARIOS->FieldByName("Nombre")->SetAsString("CAMBIADO");
  sistema.F_USUARIOS->Post();
  AnswerNextModal([&](QWidget& w) {
    auto& r = dynamic_cast<TRecupera_Datos&>(w);
    r.Directorio_Source->setText(QStringLiteral("B:\\"));  // the target stays the data folder
    AnswerNextModal([&](QWidget&) {
      EXPECT_FALSE(sistema.F_USUARIOS->Active());
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerDisks(disks);
    AnswerNextModal(ui::mrOk);
    QTest::mouseClick(r.Iniciar015, Qt::LeftButton);
    EXPECT_TRUE(r.Recuperado());
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRecupera");
  ASSERT_TRUE(sistema.F_USUARIOS->Active());
  sistema.F_USUARIOS->First();
  EXPECT_EQ(sistema.F_USUARIOS->FieldByName("Nombre")->AsString(), name);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Tag 129 voids an invoice of the company from the main window's menu;
// Tag 130 then shows its copy as it was.
TEST_F(MaintenanceProgram, AnInvoiceVoidedFromTheMenuIsShownByTheInquiry) {
  const std::string number = "00000077";
  {
    const std::string data = Base() + shell::FolderSettings().DirectorioDatos;
    TTarvelTable h(nullptr);
    h.SetDatabaseName(data);
    h.SetTableName("SOperacionInv.DAT");
    h.Open();
    h.Append();
    h.FieldByName("FTI_TIPO")->SetAsInteger(11);
    h.FieldByName("FTI_UNO")->SetAsInteger(1);
    h.FieldByName("FTI_STATUS")->SetAsInteger(1);
    h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    h.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    h.FieldByName("FTI_PERSONACONTACTO")->SetAsString("Contacto");
    h.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(40247);  // 10/03/2010
    h.FieldByName("FTI_TOTALBRUTO")->SetAsFloat(100);
    h.FieldByName("FTI_TOTALNETO")->SetAsFloat(100);
    h.Post();
    const int d = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    h.Close();
    TTarvelTable l(nullptr);
    l.SetDatabaseName(data);
    l.SetTableName("SDetalleVenta.DAT");
    l.Open();
    l.Append();
    l.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(d);
    l.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    l.FieldByName("FDI_CODIGO")->SetAsString("NINGUNO");
    l.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    l.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    l.Post();
    l.Close();
  }
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionSettings().FechaInicioPeriodo = "01/01/2010";
  shell::SessionSettings().FechaFinPeriodo = "31/12/2010";
  shell::SessionSettings().LongitudDocumento = 8;
  bool voided = false;
  AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(w.property("tag").toInt(), 129);
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("EditDocumento"));
    edit->setText(QStringLiteral("77"));
    emit edit->editingFinished();
    EXPECT_EQ(edit->text(), QString::fromStdString(number));
    w.findChild<QPlainTextEdit*>(QStringLiteral("MemoDetalle"))->setPlainText(QStringLiteral("Duplicada"));
    AnswerNextModal([](QWidget& box) {
      static_cast<QInputDialog&>(box).setTextValue(QStringLiteral("SI"));
      return static_cast<int>(QDialog::Accepted);
    });
    AnswerNextModal(ui::mrOk);  // "Proceso concluido con éxito."
    w.findChild<QPushButton*>(QStringLiteral("B_Aceptar001"))->click();
    voided = ui::testing::ShownMessages().back().Text == QStringLiteral("Proceso concluido con éxito.");
    return ui::mrCancel;
  });
  ClickItem(main, "Menu_Anular");
  EXPECT_TRUE(voided);
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Consultar anulaciones de Ventas"));
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("EditDocumento"));
    edit->setText(QStringLiteral("77"));
    emit edit->editingFinished();
    shown = w.findChild<QLabel*>(QStringLiteral("Label9"))->text() == QStringLiteral("Total Neto : 100,00") &&
            w.findChild<QPlainTextEdit*>(QStringLiteral("MemoDetalle"))->toPlainText() == QStringLiteral("Duplicada");
    SavePicture(w, QStringLiteral("QuenzSistema_consultar_anulaciones"));
    return ui::mrCancel;
  });
  ClickItem(main, "Consultar_AnulacionesVta");
  EXPECT_TRUE(shown);
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, shell::FolderSettings().DirectorioDatos);
}

}  // namespace
}  // namespace tarvel::maintenance
