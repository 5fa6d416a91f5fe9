// The backup and restore windows opened from the program's own menu, the
// whole program running in the test process on a copy of the demo company:
// Tag 50 backs the data folder up to drive B: while the program's tables
// are open, Tag 51 restores it into an empty folder and into the data
// folder itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/core/DemoHistory.h"
#include "app/maintenance/core/DemoVoucherMonth.h"
#include "app/maintenance/core/HistoryMoves.h"
#include "app/maintenance/core/PriceExchange.h"
#include "app/maintenance/ui/CopyFiles.h"
#include "app/maintenance/ui/MaintenanceWindows.h"
#include "app/maintenance/ui/QuenzConsolidaDetallesForm.h"
#include "app/maintenance/ui/QuenzConsolidarForm.h"
#include "app/maintenance/ui/QuenzConsolidaDocumentosForm.h"
#include "app/maintenance/ui/QuenzGenerarTercerosForm.h"
#include "app/maintenance/core/DocumentTypes.h"
#include "platform/ui/ReportBands.h"
#include "app/maintenance/core/VoucherPrintout.h"
#include "app/maintenance/core/VoucherTemplateFile.h"
#include "app/reports/ui/Preview_Form.h"
#include "platform/ui/Pdf_testutil.h"
#include "app/maintenance/ui/QuenzGenerarControlesForm.h"
#include "app/maintenance/ui/QuenzHistoricoSerialesForm.h"
#include "app/maintenance/ui/QuenzHistorizarBancosForm.h"
#include "app/maintenance/ui/QuenzImportarPreciosForm.h"
#include "app/maintenance/ui/QuenzReindexForm.h"
#include "app/maintenance/ui/Recupera_Datos.h"
#include "app/maintenance/ui/RespaldoDatos.h"
#include "app/maintenance/ui/VoucherTemplateOutput.h"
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
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

namespace fs = std::filesystem;
using ui::testing::AnswerNextModal;

// Runs the whole program on a fresh company copy for each test. SetUp saves the program's global
// settings, makes the copy the current folder and installs a test clock; TearDown puts them back
// so that one test does not colour the next. A test queues answers for the modal windows it
// expects, then clicks a menu item, and the answers run as those windows open.
class MaintenanceProgram : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    // Copies of process-wide objects, taken before any start or log-in of this test can change
    // them.
    FFormats = GetFormatSettings();
    FSession = shell::SessionSettings();
    FUser = shell::SessionUser();
    FHeader = shell::CompanyHeader();
    FHooks = shell::ApplicationHooks();
    FGlobals = shell::EFormGlobals();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    // The company folders in the settings are relative to the current folder, so the copy has to
    // be current before the program starts.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    ui::testing::ClearShownMessages();
    shell::InitializeProgramUnits();
    RegisterMaintenanceWindows();
    // Made before the program, so that the program's timers are created with the test clock
    // already in place and fire when a test advances it.
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  void TearDown() override {
    ::unsetenv("TARVEL_DRIVE_B");
    // The program goes before the clock, since its windows still own timers that run on that
    // clock.
    program.reset();
    clock.reset();
    // Answers a failed test left in the queue would otherwise reply to the first dialogs of the
    // next test.
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    ui::Application()->Initialize();
    // Drops the program's exception handler, as the program it belonged to has just been
    // destroyed.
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

  // Starts the program, shows its main window and logs in as the demo user. The log-in window
  // opens from a timer, so its answer is queued first and the clock is then moved by 1 ms to bring
  // it up. The main window returned belongs to the fixture's program and lives until TearDown.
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
      QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
      ui::testing::ClickControl(login, "B_Aceptar001");
      // The log-in window is left to finish on this clock step; mrNone below adds no result of the
      // test's own.
      clock->Advance(500);
      return ui::mrNone;
    });
    clock->Advance(1);
    // Zero pending answers shows that the log-in window really opened and used the one queued
    // above.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return main;
  }

  // Finds a menu item by its component name and triggers its action. The window it opens is modal,
  // so the call returns after that window has closed, and every answer it needs must be queued
  // beforehand. A failed ASSERT leaves this helper alone; the calling test goes on, which is why
  // the tests also check a flag set in their handlers.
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

  // Saves the picture with the process's starting folder current, then returns to the company
  // copy, which the program's relative folders depend on.
  void SavePicture(QWidget& window, const QString& name) {
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(window, name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }

  // Answers the disk prompts of a run over Disks disks of drive B:, each
  // answer putting the disk asked for in the drive.
  void AnswerDisks(int Disks) {
    // The disk number is captured by copy, because the answers run long after this loop has ended.
    // They are used in queue order: the first prompt gets diskB1, the second diskB2.
    for (int d = 1; d <= Disks; ++d)
      AnswerNextModal([this, d](QWidget&) {
        const std::string disk = folder / ("diskB" + std::to_string(d));
        // Creates the folder on a backup and leaves it with its files on a restore, so the same
        // calls serve both directions.
        std::filesystem::create_directories(disk);
        ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
        return static_cast<int>(ui::mrOk);
      });
  }

  // AddHistoryDemoRows on the copy's data folder. Each demo row is a commit
  // of its own, so the rows are written once per process, by the first test
  // that wants them; the files of the tables they went to are kept aside,
  // and every later test copies them over its own fresh company copy.
  // REQUIRES: no table of the copy is open (the engine is made inactive).
  void PutHistoryDemoRows() {
    // Static, so the kept files outlast the test that made them and are removed when the process
    // ends.
    static std::unique_ptr<os::testing::TTestFolder> made;
    const fs::path data = Native(shell::FolderSettings().DirectorioDatos);
    if (made == nullptr) {
      AddHistoryDemoRows(Base() + shell::FolderSettings().DirectorioDatos);
      // The engine is made inactive so that the tables just written are closed before their files
      // are copied.
      GetEngineInstance()->SetActive(false);
      made = std::make_unique<os::testing::TTestFolder>();
      CopyHistoryDemoFiles(data, made->Path());
    } else {
      // Here the copy goes the other way, over files of the fresh company, which must not be open
      // either.
      GetEngineInstance()->SetActive(false);
      CopyHistoryDemoFiles(made->Path(), data);
    }
  }
  // The files (any extension) of the tables the history's demo rows go to.
  static void CopyHistoryDemoFiles(const fs::path& From, const fs::path& To) {
    // The tables are taken from the writers themselves, so a writer added later has its files
    // copied without a change here.
    const std::vector<shell::TDemoWriter> writers = HistoryDemoWriters();
    for (const auto& e : fs::directory_iterator(From)) {
      if (!e.is_regular_file()) continue;
      for (const shell::TDemoWriter& w : writers)
        if (os::SameNameIgnoringCase(e.path().stem().string(), w.BaseName)) {
          // The names are compared without extension or case, so a table's companion files of the
          // same base name come along. Overwriting is needed because the fresh company copy
          // already holds these tables.
          fs::copy_file(e.path(), To / e.path().filename(), fs::copy_options::overwrite_existing);
          // One match is enough, even if several writers fill the same table.
          break;
        }
    }
  }

  // Every row of every table of a folder, field by field.
  std::map<std::string, std::vector<std::string>> Tables(const std::string& Folder) {
    // Keyed by file name, so comparing two folders also catches a table that is missing or extra.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& name : testing::FolderNames(Folder)) {
      // The length test comes first: for a shorter name the unsigned subtraction would wrap round
      // and substr would throw. The extension must be in capitals.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".DAT") continue;
      TTarvelTable t(nullptr);
      t.SetDatabaseName(Folder);
      t.SetTableName(name);
      t.Open();
      std::vector<std::string>& rows = out[name];
      for (t.First(); !t.Eof(); t.Next()) {
        std::string row;
        // The bar after each field keeps the field limits visible: the values AB and C give AB|C|,
        // while A and BC give A|BC|.
        for (int i = 0; i < t.Fields().Count(); ++i) row += t.Fields()[i]->AsString() + "|";
        rows.push_back(row);
      }
      t.Close();
    }
    return out;
  }

  // Declared before the program, so that even without TearDown's resets the clock would be
  // destroyed after it.
  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  // The values SetUp found, written back by TearDown.
  TFormatSettings FFormats;
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
  shell::TCompanyHeader FHeader;
  shell::TApplicationHooks FHooks;
  shell::TEFormGlobals FGlobals;
};

// A window class has to be in the registry and gone from the pending list; checking both catches a
// class that was registered but left on the list.
TEST_F(MaintenanceProgram, TheWindowsAreBuiltAndOffTheListOfWindowsNotYetBuilt) {
  for (const char* name : {shell::kBackupClass, shell::kRestoreClass, shell::kAccountsWindowClass,
                           shell::kVoucherTemplatesClass, shell::kVoucherDetailsClass, shell::kReindexClass,
                           shell::kBankHistoryClass, shell::kSerialHistoryClass, shell::kControlNumbersClass,
                           shell::kPriceExchangeClass, shell::kVoidingClass, shell::kVoidedInquiryClass}) {
    EXPECT_TRUE(shell::IsWindowRegistered(name)) << name;
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
  }
}

// Exports prices with a key through the real menu and checks the file on disk and the closing
// message. The file checks come after the window has closed, from the outer test body.
TEST_F(MaintenanceProgram, ThePriceExchangeOpensFromItsMenuItemAndExports) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  // Set in the handler and checked afterwards: were the window not to open, none of the
  // expectations inside the handler would run and the test would pass unnoticed.
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    shown = true;
    // A cast to a reference throws if another window opened, instead of going on with a wrong
    // pointer.
    auto& exchange = dynamic_cast<TQuenzImportarPreciosForm&>(w);
    EXPECT_EQ(exchange.windowTitle(), QStringLiteral("Importación y Exportación"));
    SavePicture(exchange, QStringLiteral("TQuenzImportarPreciosForm_Program"));
    // Exported with a key.
    ui::testing::Find<QCheckBox>(exchange, "CheckClave")->setChecked(true);
    ui::testing::Find<QLineEdit>(exchange, "EditContrasena")->setText(QStringLiteral("CLAVE"));
    // The key is typed a second time in the confirmation field.
    ui::testing::Find<QLineEdit>(exchange, "EditReconfirmar")->setText(QStringLiteral("CLAVE"));
    // Queued before the click, because the message opens and is answered while click() is still
    // running.
    AnswerNextModal(ui::mrOk);  // "Proceso concluido con éxito. ..."
    ui::testing::ClearShownMessages();
    ui::testing::Find<QPushButton>(exchange, "B_Iniciar015")->click();
    // A finished export leaves its start button disabled.
    EXPECT_FALSE(ui::testing::Find<QPushButton>(exchange, "B_Iniciar015")->isEnabled());
    return static_cast<int>(ui::mrCancel);
  });
  ClickItem(main, "Menu_Importar");
  EXPECT_TRUE(shown);
  // The program's company folders are relative to its current folder; the
  // message names the file by its full path all the same.
  ASSERT_TRUE(shell::FolderSettings().DirectorioBase.empty());
  const std::string file =
      os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioLocal + kExchangeFileName);
  // A floor on the size, not an exact one: it rules out an empty or barely started file.
  EXPECT_GT(std::filesystem::file_size(file), 600u);
  // Must stop the test here if there is no message, since back() on an empty list is undefined.
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  // The expected path is built from the resolved folder, because a temporary folder may be reached
  // through a symbolic link and the texts would then differ.
  const std::string full = (std::filesystem::canonical(folder.Path()) /
                            os::NativePathFromUtf8(shell::FolderSettings().DirectorioLocal + kExchangeFileName))
                               .string();
  EXPECT_EQ(ui::testing::ShownMessages().back().Text.toStdString(),
            "Proceso concluido con éxito.\nEl archivo de exportación es " + full);
}

// Backs the data folder up over several disks, restores it into an empty folder and compares each
// table, then restores over the live folder after changing a row. The disks written by the first
// part are the source of the other two, so the order of the parts matters.
TEST_F(MaintenanceProgram, BackUpTheDataFolderToDriveBAndRestoreIt) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::TSistemaFiles& sistema = *shell::SistemaFiles();
  // The system tables open, as the windows open them.
  sistema.SistemaOpenFiles();
  // The test is about copying a folder whose tables are in use, so it stops if they are not open
  // to begin with.
  ASSERT_TRUE(sistema.F_USUARIOS->Active());
  const std::string data = os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioDatos);
  fs::create_directories(folder / "diskB1");
  ::setenv("TARVEL_DRIVE_B", (folder / "diskB1").c_str(), 1);
  // Taken before the backup, to be compared with the restored folder further down.
  const auto before = Tables(data);
  // 75 files a disk.
  std::vector<TFolderFile> files;
  ASSERT_TRUE(ListFolderFiles(data, "*.*", files));
  // Rounds up to whole disks: 75 files give 149 / 75 = 1, 76 give 150 / 75 = 2 and 151 give 225 /
  // 75 = 3.
  const int disks = static_cast<int>(files.size() + 74) / 75;
  // With a single disk the change of disks would not be exercised.
  ASSERT_GE(disks, 2) << "the demo company's data take more than one disk";

  // Tag 50: the data folder to B:, with the program's tables open.
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto& d = dynamic_cast<TRespaldoDatos&>(w);
    shown = true;
    EXPECT_EQ(d.HelpContext(), 6500);
    ui::testing::Find<QLineEdit>(d, "Directorio_Target")->setText(QStringLiteral("B:\\"));
    // Queued in the order the dialogs open: first the progress window, then one prompt for each
    // disk, then the closing message.
    AnswerNextModal([&](QWidget& copier) {
      EXPECT_FALSE(sistema.F_USUARIOS->Active()) << "closed while its folder is copied";
      // 500 ms is the interval of the progress window's Timer1, so this step fires it and the
      // window closes itself once its work is done. mrNone leaves the closing to the window.
      clock->Advance(500);
      return ui::mrNone;
    });
    // Exactly one answer for each disk: a surplus would still be pending at the end of the test,
    // where the count is checked.
    AnswerDisks(disks);
    AnswerNextModal(ui::mrOk);  // "Duplicación de datos terminada."
    ui::testing::ClickControl(d, "Iniciar015");
    SavePicture(d, QStringLiteral("QuenzSistema_backup"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRespaldo");
  ASSERT_TRUE(shown);
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, QStringLiteral("Duplicación de datos terminada."));
  // The copy closed the tables; the program must find them open again when the window is gone.
  EXPECT_TRUE(sistema.F_USUARIOS->Active()) << "opened again";

  // Tag 51: into an empty folder.
  const std::string empty = folder / "vacio";
  // A separate target folder, so that what is compared afterwards can have come from the disks
  // alone.
  fs::create_directories(empty);
  shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto& r = dynamic_cast<TRecupera_Datos&>(w);
    shown = true;
    EXPECT_EQ(r.HelpContext(), 6750);
    // The window proposes A:, so the source has to be changed to the drive the backup went to.
    EXPECT_EQ(ui::testing::Find<QLineEdit>(r, "Directorio_Source")->text(), QStringLiteral("A:\\"));
    ui::testing::Find<QLineEdit>(r, "Directorio_Source")->setText(QStringLiteral("B:\\"));
    ui::testing::Find<QLineEdit>(r, "Directorio_Target")->setText(QString::fromStdString(empty));
    AnswerNextModal([&](QWidget&) {
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerDisks(disks);
    AnswerNextModal(ui::mrOk);  // "Recuperación de datos terminada."
    ui::testing::ClickControl(r, "Iniciar015");
    EXPECT_TRUE(r.Recuperado());
    SavePicture(r, QStringLiteral("QuenzSistema_restore"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRecupera");
  ASSERT_TRUE(shown);
  // Same table names and same rows in the same order, field by field.
  EXPECT_EQ(Tables(empty + "/"), before);

  // Tag 51 into the data folder itself, its tables open: a changed user
  // row comes back as it was backed up.
  sistema.F_USUARIOS->First();
  // Keeps the backed-up value; the change below is made after the backup, so finding this name
  // again proves that the row came from the disks.
  const std::string name = sistema.F_USUARIOS->FieldByName("Nombre")->AsString();
  sistema.F_USUARIOS->Edit();
  sistema.F_USUARIOS->FieldByName("Nombre")->SetAsString("CAMBIADO");
  sistema.F_USUARIOS->Post();
  AnswerNextModal([&](QWidget& w) {
    auto& r = dynamic_cast<TRecupera_Datos&>(w);
    ui::testing::Find<QLineEdit>(r, "Directorio_Source")->setText(QStringLiteral("B:\\"));  // the target stays the data folder
    AnswerNextModal([&](QWidget&) {
      // The restore replaces the files of these very tables, so they have to be closed while it
      // runs.
      EXPECT_FALSE(sistema.F_USUARIOS->Active());
      clock->Advance(500);
      return ui::mrNone;
    });
    AnswerDisks(disks);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(r, "Iniciar015");
    EXPECT_TRUE(r.Recuperado());
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuRecupera");
  // Checked with ASSERT because the next lines read from the table.
  ASSERT_TRUE(sistema.F_USUARIOS->Active());
  sistema.F_USUARIOS->First();
  EXPECT_EQ(sistema.F_USUARIOS->FieldByName("Nombre")->AsString(), name);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Tag 127 opens the voucher templates with their detail window when the
// log-in names an installed accounting package (the demo user does); else
// only the message shows.
TEST_F(MaintenanceProgram, VoucherTemplatesOpenFromTheMenuOnlyWithTheAccountingPackage) {
  // First opens the templates with the accounting company the log-in set, then points the setting
  // at a folder with no accounting and expects a message in place of the window.
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  EXPECT_EQ(shell::FolderSettings().CodigoEmpresaContable, "EMP1");
  EXPECT_EQ(shell::FolderSettings().EmpresaContable, "CONTAB\\");
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto* templates = dynamic_cast<TQuenzConsolidarForm*>(&w);
    EXPECT_NE(templates, nullptr);
    // The detail window has to exist while the templates are open, and the check after the click
    // expects its shared pointer to be null again.
    EXPECT_NE(qobject_cast<TQuenzConsolidaDetallesForm*>(shell::QuenzConsolidaDetallesForm().data()), nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configuración de Comprobante Contable"));
    if (templates) {
      // Nothing has been opened or created yet, so the window starts outside edit mode.
      EXPECT_FALSE(templates->EditMode());
    }
    SavePicture(w, QStringLiteral("TQuenzConsolidarForm_programa"));
    shown = true;
    return static_cast<int>(ui::mrCancel);
  });
  ClickItem(main, "Menu_ConfigComprobantes");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(shell::QuenzConsolidaDetallesForm().isNull());

  ui::testing::ClearShownMessages();
  // Changed after the log-in, which is what set the value checked above.
  shell::FolderSettings().EmpresaContable = "NADA\\";
  AnswerNextModal(ui::mrOk);
  ClickItem(main, "Menu_ConfigComprobantes");
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  // One message and, with no answer left pending, no window besides it.
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, QStringLiteral("No existe una contabilidad instalada."));
}

// The tables a window's test looks at, row by row, as text.
std::vector<std::string> TableRows(const std::string& Folder, const std::string& File, const std::string& Field) {
  // Opens its own table object and closes it again, so it reads what is stored in the file and
  // leaves no table open behind it.
  std::vector<std::string> rows;
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Folder);
  t.SetTableName(File);
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) rows.push_back(t.FieldByName(Field)->AsString());
  t.Close();
  return rows;
}

// Takes the file maintenance window through an empty selection, a run over the system check alone
// and a run that meets a locked table, then checks when the unique-code box is offered. The three
// runs share one opening of the window, so each sets the check marks it needs.
TEST_F(MaintenanceProgram, FileMaintenanceFromItsMenu) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::TSistemaFiles& sistema = *shell::SistemaFiles();
  sistema.SistemaOpenFiles();
  const std::string data = os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioDatos + "Szonas.DAT");
  // Collected here and checked after the window has closed: ASSERT returns no value, so it cannot
  // be used in a handler that returns a result.
  std::vector<QString> messages;
  AnswerNextModal([&](QWidget& w) {
    auto& f = dynamic_cast<TQuenzReindexForm&>(w);
    EXPECT_EQ(f.Modo(), 0);
    EXPECT_EQ(f.HelpContext(), 7000);
    EXPECT_EQ(f.Catalogo().size(), static_cast<std::size_t>(kCatalogueSize));
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListFiles")->count(), 7);
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListFiles")->item(i)->checkState(), Qt::Checked);
    SavePicture(f, "TQuenzReindexForm");
    // Nothing checked: no table, no message.
    ui::testing::ClickControl(f, "Desmarcar010");
    ui::testing::ClearShownMessages();
    ui::testing::ClickControl(f, "B_Iniciar015");
    EXPECT_TRUE(ui::testing::ShownMessages().empty());
    EXPECT_EQ(f.Procesados(), 0);
    // With nothing processed the system tables must still be open.
    EXPECT_TRUE(sistema.F_USUARIOS->Active());
    // The system check alone: the three tables of group 6 first.
    ui::testing::Find<QListWidget>(f, "ListFiles")->item(kSystemCheckItem)->setCheckState(Qt::Checked);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "B_Iniciar015");
    EXPECT_EQ(f.Procesados(), 3);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, QString::fromUtf8("Operación concluida con éxito."));
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "PanelBack")->isHidden());
    // A table another process holds: the engine's error reaches the
    // program's handler, the panel hides, the system tables open again.
    ui::testing::Find<QListWidget>(f, "ListFiles")->item(kSystemCheckItem)->setCheckState(Qt::Unchecked);
    ui::testing::Find<QListWidget>(f, "ListFiles")->item(kGroupClientes)->setCheckState(Qt::Checked);
    // A second process holds the file, because the test needs the lock to belong to someone other
    // than this program. The child reports 'o' once the file is open, or 'f' if it could not open
    // it, then waits in Receive and keeps the file until the parent writes to it.
    testutil::TChild child([&](testutil::TChild& Self) {
      os::TOSFile held;
      Self.Send(held.Open(data, true, false, false) ? 'o' : 'f');
      Self.Receive();
      return 0;
    });
    // Waiting for this letter makes sure that the file is held before the run starts.
    EXPECT_EQ(child.Receive(), 'o');
    ui::testing::ClearShownMessages();
    // The program's handler: the database error, then the details.
    AnswerNextModal(ui::mrOk);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "B_Iniciar015");
    // Releases the child when the run is over; Wait then collects it, so no process outlives the
    // test.
    child.Send('x');
    child.Wait();
    // Copied now, since later steps of the test may show messages of their own.
    for (const auto& m : ui::testing::ShownMessages()) messages.push_back(m.Text);
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "PanelBack")->isHidden());
    // The run must give up exclusive opening even after an error, or later openings would stay
    // exclusive.
    EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
    EXPECT_TRUE(sistema.F_USUARIOS->Active());
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuReindex");
  // Guards the two index accesses below.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Error de base de datos en programa"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("11013"))) << messages[0].toStdString();
  // The unique-code rebuild is offered only where unique codes are in use.
  for (bool unique : {false, true}) {
    shell::SessionSettings().ActivarCodigoUnico = unique;
    // Starts with the wrong answer: for unique = false it is true, and the comparison below fails
    // unless the window opens and the handler corrects it.
    bool shown = !unique;
    AnswerNextModal([&](QWidget& w) {
      shown = !ui::testing::Find<QCheckBox>(dynamic_cast<TQuenzReindexForm&>(w), "Check_Asociado")->isHidden();
      return ui::mrCancel;
    });
    ClickItem(main, "Sistema_MenuReindex");
    EXPECT_EQ(shown, unique);
  }
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Moves serials up to a date into the first history folder, then empties the live table and checks
// that a second run makes no further folder.
TEST_F(MaintenanceProgram, SerialsToHistoryFromItsMenu) {
  // Comes before the start of the program, because the helper needs all tables of the copy closed.
  PutHistoryDemoRows();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  AnswerNextModal([&](QWidget& w) {
    auto& f = dynamic_cast<TQuenzHistoricoSerialesForm&>(w);
    EXPECT_FALSE(ui::testing::Find<ui::TQuenzDateEdit>(f, "EditDesde")->text().isEmpty());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Iniciar015")->isEnabled());
    ui::testing::Find<ui::TQuenzDateEdit>(f, "EditDesde")->setText(QStringLiteral("01/07/2026"));
    SavePicture(f, "TQuenzHistoricoSerialesForm");
    // Two dialogs in a row: the question before the move, then the message that ends it.
    AnswerNextModal(ui::mrYes);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClearShownMessages();
    ui::testing::ClickControl(f, "B_Iniciar015");
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, QString::fromUtf8("Proceso concluido con éxito"));
    // After a move the window is back in its initial state: no date and a disabled start button,
    // so the same move cannot be repeated by a second click.
    EXPECT_TRUE(ui::testing::Find<ui::TQuenzDateEdit>(f, "EditDesde")->text().isEmpty());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Iniciar015")->isEnabled());
    return ui::mrCancel;
  });
  ClickItem(main, "Historiza_Seriales");
  // The history folders are numbered from 1, and this is the first move in a fresh company.
  const std::string period = Base() + shell::FolderSettings().DirectorioHistoria + "SERIALES\\SERIALES_1\\";
  std::vector<std::string> moved = TableRows(period, "Sseriales.DAT", "FS_SERIAL");
  EXPECT_NE(std::find(moved.begin(), moved.end(), "HIST-SIN-FECHAS"), moved.end());
  // One serial that must move and one that must stay: looking for both shows that the rows were
  // chosen and not moved wholesale.
  EXPECT_EQ(std::find(moved.begin(), moved.end(), "HIST-DISPONIBLE"), moved.end());
  // No serials left: the message, no question, no new folder.
  {
    TTarvelTable live(nullptr);
    live.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
    live.SetTableName("Sseriales.DAT");
    live.Open();
    while (!live.IsEmpty()) live.Delete();
    live.Close();
  }
  AnswerNextModal([&](QWidget& w) {
    auto& f = dynamic_cast<TQuenzHistoricoSerialesForm&>(w);
    ui::testing::Find<ui::TQuenzDateEdit>(f, "EditDesde")->setText(QStringLiteral("01/07/2026"));
    // A single answer is queued, for the message; a question would have needed a second one.
    AnswerNextModal(ui::mrOk);
    ui::testing::ClearShownMessages();
    ui::testing::ClickControl(f, "B_Iniciar015");
    EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, QString::fromUtf8("Archivo sin información."));
    return ui::mrCancel;
  });
  ClickItem(main, "Historiza_Seriales");
  // A run without rows must not use up the next folder number.
  EXPECT_FALSE(std::filesystem::exists(
      os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioHistoria + "SERIALES\\SERIALES_2\\")));
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Moves the first two of three bank reconciliations to history. It tries the rules of the list
// first: the first period is fixed, and the marked ones must follow each other without a gap.
TEST_F(MaintenanceProgram, BankTransactionsToHistoryFromItsMenu) {
  PutHistoryDemoRows();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  AnswerNextModal([&](QWidget& w) {
    auto& f = dynamic_cast<TQuenzHistorizarBancosForm&>(w);
    ui::testing::Find<QLineEdit>(f, "EditDesde")->setText(QString::fromStdString(kDemoHistBank1));
    ui::testing::ClickControl(f, "DetalleAutorizados006");
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "PanelConcilia")->isVisible());
    // Three periods are listed, with the first one already checked.
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListConcilia")->count(), 3);
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListConcilia")->item(0)->checkState(), Qt::Checked);
    // The first one cannot be unchecked.
    ui::testing::Find<QListWidget>(f, "ListConcilia")->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListConcilia")->item(0)->checkState(), Qt::Checked);
    // 1 and 3 without 2: refused, the panel stays.
    ui::testing::Find<QListWidget>(f, "ListConcilia")->item(2)->setCheckState(Qt::Checked);
    AnswerNextModal(ui::mrOk);
    // Items 0 and 2 are checked and item 1 is not, so accepting is answered with a message and the
    // panel stays open for correction.
    ui::testing::ClickControl(f, "B_Aceptar001");
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "PanelConcilia")->isVisible());
    EXPECT_EQ(ui::testing::ShownMessages().back().Text,
              QString::fromUtf8("Es necesario que los períodos marcados sean consecutivos."));
    SavePicture(f, "TQuenzHistorizarBancosForm");
    ui::testing::Find<QListWidget>(f, "ListConcilia")->item(2)->setCheckState(Qt::Unchecked);
    ui::testing::Find<QListWidget>(f, "ListConcilia")->item(1)->setCheckState(Qt::Checked);
    ui::testing::ClickControl(f, "B_Aceptar001");
    EXPECT_FALSE(ui::testing::Find<QFrame>(f, "PanelConcilia")->isVisible());
    // Each chosen period adds its date and a comma, so two periods end in a comma as well.
    EXPECT_EQ(ui::testing::Find<QLineEdit>(f, "EditHasta")->text(), QStringLiteral("10/09/2026,17/09/2026,"));
    EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Iniciar015")->isEnabled());
    // Yes to the question, then OK to the closing message.
    AnswerNextModal(ui::mrYes);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "B_Iniciar015");
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, QString::fromUtf8("Proceso concluido con éxito"));
    // The list is locked once its periods have moved, until it is loaded again.
    EXPECT_FALSE(ui::testing::Find<QListWidget>(f, "ListConcilia")->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(f, "EditHasta")->text().isEmpty());
    // Loaded again: only the reconciliation still live.
    ui::testing::ClickControl(f, "DetalleAutorizados006");
    // Of the three periods two have moved, which leaves 3 - 2 = 1.
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListConcilia")->count(), 1);
    ui::testing::ClickControl(f, "B_Aceptar001");
    return ui::mrCancel;
  });
  ClickItem(main, "Historiza_Bancos");
  // The folder carries the bank's code and a number for the move, here the first one for this
  // bank.
  const std::string period = Base() + shell::FolderSettings().DirectorioHistoria +
                             "CONCILIACIONES\\BANCOS_0175HIST0001\\CONCILIACION_1\\";
  // Counts the transactions in the history copy of the table, whatever their period.
  EXPECT_EQ(TableRows(period, "Stransbanco.DAT", "FTB_DOCUMENTO").size(), 9u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Gives new control numbers to the documents of a period, corrects one, renumbers from there and
// stores the result. A query cancelled by a key press comes last, since it empties the list.
TEST_F(MaintenanceProgram, ControlNumbersFromItsMenu) {
  PutHistoryDemoRows();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  // Set after the log-in, so the log-in cannot replace them; the window then proposes these two
  // dates.
  shell::SessionSettings().FechaInicioPeriodo = "01/11/2026";
  shell::SessionSettings().FechaFinPeriodo = "30/11/2026";
  std::vector<std::string> controls;
  AnswerNextModal([&](QWidget& w) {
    auto& f = dynamic_cast<TQuenzGenerarControlesForm&>(w);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzDateEdit>(f, "FechaDesde")->text(), QStringLiteral("01/11/2026"));
    EXPECT_EQ(ui::testing::Find<ui::TQuenzDateEdit>(f, "FechaHasta")->text(), QStringLiteral("30/11/2026"));
    ui::testing::Find<QLineEdit>(f, "EditControl")->setText(QStringLiteral("100"));
    // The series box is used only if the window shows it.
    if (!ui::testing::Find<QComboBox>(f, "EditSerie")->isHidden())
      ui::testing::Find<QComboBox>(f, "EditSerie")->setCurrentIndex(0);
    ui::testing::ClickControl(f, "B_Inicio015");
    // Recorded before any correction, because the edits below change the same rows.
    for (const TNodoControles& n : f.Filas()) controls.push_back(n.Documento + " " + n.NuevoControl);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Guardar012")->isEnabled());
    SavePicture(f, "TQuenzGenerarControlesForm");
    // Row 2 corrected to 500, renumbered from there.
    ui::testing::Find<QListWidget>(f, "ListaOperaciones")->setCurrentRow(1);
    f.EditarControl();
    ui::testing::Find<QLineEdit>(f, "ItemControl")->setText(QStringLiteral("500"));
    // Return takes the typed number over; the renumbering is a separate command that becomes
    // available afterwards.
    QTest::keyClick(ui::testing::Find<QLineEdit>(f, "ItemControl"), Qt::Key_Return);
    EXPECT_TRUE(f.PopupNumerarEnabled());
    f.findChild<QAction*>(QStringLiteral("Menu_Numerar"))->trigger();
    // The row above the corrected one keeps its number, as the renumbering starts at the corrected
    // row.
    EXPECT_EQ(f.Filas()[0].NuevoControl, "100");
    EXPECT_EQ(f.Filas()[1].NuevoControl, "500");
    // Down on the last row keeps it and opens the editor there.
    ui::testing::Find<QListWidget>(f, "ListaOperaciones")->setCurrentRow(static_cast<int>(f.Filas().size()) - 1);
    // There is no row below, so Down cannot move on and opens the editor on the same row.
    QTest::keyClick(ui::testing::Find<QListWidget>(f, "ListaOperaciones"), Qt::Key_Down);
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListaOperaciones")->currentRow(),
              static_cast<int>(f.Filas().size()) - 1);
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "PanelEdit")->isVisible());
    // Closes the editor without taking a number, so that the saving starts from the renumbered
    // list.
    QTest::keyClick(ui::testing::Find<QLineEdit>(f, "ItemControl"), Qt::Key_Escape);
    AnswerNextModal(ui::mrYes);
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "B_Guardar012");
    // After saving, the list is locked against further edits.
    EXPECT_FALSE(ui::testing::Find<QListWidget>(f, "ListaOperaciones")->isEnabled());
    // A query cancelled through its question: the empty list, no message.
    f.SimulateKeyDuringQuery = true;
    ui::testing::ClearShownMessages();
    // Answers the question that the simulated key press raises during the query.
    AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(f, "B_Inicio015");
    EXPECT_TRUE(f.Filas().empty());
    // Other messages, such as the question itself, are allowed; just the one about an empty file
    // is ruled out, since a cancelled query is not an empty one.
    for (const auto& m : ui::testing::ShownMessages())
      EXPECT_FALSE(m.Text.contains(QString::fromUtf8("Archivo sin información"))) << m.Text.toStdString();
    return ui::mrCancel;
  });
  ClickItem(main, "Menu_Controles");
  // The numbers run on from 100 without a gap, and a document may take several: 102-103 is two and
  // 104-106 is three. The six documents use 1 + 1 + 2 + 3 + 1 + 2 = 10 numbers, 100 to 109.
  EXPECT_EQ(controls, (std::vector<std::string>{"FAC00000015 100", "FAC00000016 101", "FAC00000017 102-103",
                                                "FAC00000018 104-106", "DEV00000019 107", "FAC00000023 108-109"}));
  const std::vector<std::string> stored =
      TableRows(Base() + shell::FolderSettings().DirectorioDatos, "SOperacionInv.DAT", "FTI_NUMEROCONTROL");
  // The stored table holds the corrected 500 and not the 101 first proposed for that row.
  EXPECT_NE(std::find(stored.begin(), stored.end(), "500"), stored.end());
  EXPECT_NE(std::find(stored.begin(), stored.end(), "100"), stored.end());
}

// The history demo rows are written by the first test that wants them and
// copied into every later test's company: each case starts from the same
// rows, and what an earlier case wrote to their tables is not there.
class MaintenanceProgramHistoryRows : public MaintenanceProgram, public ::testing::WithParamInterface<int> {};

// Checks PutHistoryDemoRows itself. Each case compares its rows with those the first case saw,
// then adds a row that would show up in the next case if the kept files or the company copy were
// shared.
TEST_P(MaintenanceProgramHistoryRows, EachTestStartsFromTheDemoRowsAlone) {
  PutHistoryDemoRows();
  const std::string data = Base() + shell::FolderSettings().DirectorioDatos;
  const std::vector<std::string> rows = TableRows(data, "Sseriales.DAT", "FS_SERIAL");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "HIST-SIN-FECHAS"), rows.end());
  // Static, so it carries the rows of the first case over to the later ones in the same process. A
  // case run alone compares the rows with themselves.
  static std::vector<std::string> first;
  if (first.empty()) first = rows;
  EXPECT_EQ(rows, first) << "case " << GetParam();
  // This case's own row, which no later case may see.
  {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(data);
    t.SetTableName("Sseriales.DAT");
    t.Open();
    t.Append();
    // The number of the case makes the added row differ from case to case: CASO-0, CASO-1, CASO-2.
    t.FieldByName("FS_SERIAL")->SetAsString("CASO-" + std::to_string(GetParam()));
    t.Post();
    t.Close();
  }
  // Proves that the row was really written; without it the comparison in the next case would mean
  // nothing.
  EXPECT_EQ(TableRows(data, "Sseriales.DAT", "FS_SERIAL").size(), rows.size() + 1);
}

// More than one case is needed: the first writes the demo rows, the later ones take them from the
// kept files.
INSTANTIATE_TEST_SUITE_P(Cases, MaintenanceProgramHistoryRows, ::testing::Values(0, 1, 2));

// Tag 129 voids an invoice of the company from the main window's menu;
// Tag 130 then shows its copy as it was.
TEST_F(MaintenanceProgram, AnInvoiceVoidedFromTheMenuIsShownByTheInquiry) {
  // The full stored number; the test types 77 and expects the window to complete it.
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
    // Read after Post, when the engine has given the row its number; the detail line below uses it
    // to point at this invoice.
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
  // The period has to contain the invoice's date, 10/03/2010.
  shell::SessionSettings().FechaInicioPeriodo = "01/01/2010";
  shell::SessionSettings().FechaFinPeriodo = "31/12/2010";
  // Eight digits, so that the typed 77 is filled up to 00000077.
  shell::SessionSettings().LongitudDocumento = 8;
  bool voided = false;
  AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(w.property("tag").toInt(), 129);
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("EditDocumento"));
    edit->setText(QStringLiteral("77"));
    // setText does not send this signal, which Qt sends when the user leaves the field or presses
    // Return, so the test sends it by hand.
    emit edit->editingFinished();
    EXPECT_EQ(edit->text(), QString::fromStdString(number));
    w.findChild<QPlainTextEdit*>(QStringLiteral("MemoDetalle"))->setPlainText(QStringLiteral("Duplicada"));
    // The confirmation is a text box, not a pair of buttons: the word SI has to be typed and
    // accepted.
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
    // The inquiry must show both the amount of the invoice as it was before the voiding and the
    // reason typed in the other window.
    shown = w.findChild<QLabel*>(QStringLiteral("Label9"))->text() == QStringLiteral("Total Neto : 100,00") &&
            w.findChild<QPlainTextEdit*>(QStringLiteral("MemoDetalle"))->toPlainText() == QStringLiteral("Duplicada");
    SavePicture(w, QStringLiteral("QuenzSistema_consultar_anulaciones"));
    return ui::mrCancel;
  });
  ClickItem(main, "Consultar_AnulacionesVta");
  EXPECT_TRUE(shown);
  // The inquiry must leave the history folder setting on the live data folder once it has closed.
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, shell::FolderSettings().DirectorioDatos);
}

// The third parties (Tag 128) and the document types (the template
// window's "A&uditoria") are built: registered, off the list of windows not
// yet built, and open from their menu item.
TEST_F(MaintenanceProgram, ThirdPartiesAndDocumentTypesOpenFromTheirMenus) {
  // The two classes are checked before the program starts; the rest of the test then opens each
  // window from its menu item.
  for (const char* name : {shell::kThirdPartiesClass, kVoucherDocumentsClass}) {
    EXPECT_TRUE(shell::IsWindowRegistered(name)) << name;
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
  }
  {
    // The demo's clients have no tax identifier: one gets it.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(folder / "Empre001/Data");
    t.SetTableName("Sclientes.DAT");
    t.Open();
    t.First();
    t.Edit();
    // This identifier without its letter and hyphens is 300000001, the code expected in the
    // accounting table below.
    t.FieldByName("FC_RIF")->SetAsString("J-30000000-1");
    t.Post();
    t.Close();
  }
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  // A value no run can produce, so a handler that did not run cannot be mistaken for one that
  // created nothing.
  int created = -1;
  AnswerNextModal([&](QWidget& w) {
    auto& parties = dynamic_cast<TQuenzGenerarTercerosForm&>(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Creación de Terceros"));
    ui::testing::Find<QCheckBox>(parties, "CheckClientes")->setChecked(true);
    SavePicture(w, QStringLiteral("TQuenzGenerarTercerosForm_programa"));
    AnswerNextModal(ui::mrOk);  // "Proceso concluido con éxito. ..."
    ui::testing::Find<QPushButton>(parties, "B_Aceptar001")->click();
    created = parties.Creados();
    return static_cast<int>(ui::mrCancel);
  });
  ClickItem(main, "Menu_Crearterceros");
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  EXPECT_EQ(ui::testing::ShownMessages().back().Text.toStdString(),
            "Proceso concluido con éxito.\nFueron creados " + std::to_string(created) + " nuevos terceros.");
  // One client has an identifier, so one third party is created; the clients without one add
  // nothing.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(TableRows(folder / "Contabilidad/CONTAB/DATA", "k7CAuxiliares.DAT", "CODIGO"),
            std::vector<std::string>{"300000001"});

  bool documents = false;
  AnswerNextModal([&](QWidget& w) {
    auto& templates = dynamic_cast<TQuenzConsolidarForm&>(w);
    // Queued inside the outer handler, because this window opens from the templates window's own
    // menu while that one is still up.
    AnswerNextModal([&](QWidget& d) {
      auto& types = dynamic_cast<TQuenzConsolidaDocumentosForm&>(d);
      // Switched off before the clock moves, or the step below could start a new log-in on the
      // main window.
      main.TimerLoad->SetEnabled(false);
      clock->Advance(50);  // the load timer
      EXPECT_EQ(types.Lists()[6]->count(), 4);
      // Index 1 is chosen here and has to come back as 1 from position 6 of the stored mapping, at
      // the end of the test.
      types.Lists()[6]->setCurrentIndex(1);
      SavePicture(d, QStringLiteral("TQuenzConsolidaDocumentosForm_programa"));
      ui::testing::Find<QPushButton>(types, "B_Aceptar001")->click();
      documents = true;
      return static_cast<int>(ui::mrOk);
    });
    QAction* item = templates.MainMenu->findChild<QAction*>(QStringLiteral("Documentos1"));
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    return static_cast<int>(ui::mrCancel);
  });
  ClickItem(main, "Menu_ConfigComprobantes");
  EXPECT_TRUE(documents);
  EXPECT_EQ(ReadDocumentMapping(DocumentMappingFile())[6], 1);
}

// "Ca&lcular" on the demo company: the dates left empty take the fiscal
// period; a key pressed during the run asks "Cancelar operación ?" and Yes
// still prints what was gathered. "Im&primir" previews the template.
TEST_F(MaintenanceProgram, TheTemplateWindowCalculatesOverTheFiscalPeriodAndPrints) {
  // The printed pages are checked through their text, which needs an outside tool; where it is not
  // installed the test is skipped, not failed.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  {
    // The company's fiscal period: the years round the demo's operations.
    TTarvelTable p(nullptr);
    p.SetDatabaseName(folder / "Empre001/Data");
    p.SetTableName("SSistema.DAT");
    p.Open();
    p.First();
    p.Edit();
    TDateTime start = 0, end = 0;
    TryEncodeDate(2000, 1, 1, start);
    TryEncodeDate(2040, 12, 31, end);
    // Written before the log-in, so that the session started below has these dates as its period.
    p.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(start);
    p.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(end);
    p.Post();
    p.Close();
  }
  // The operations that the template will add up; they too must be in place before the program
  // opens the tables.
  AddVoucherMonthDemoRows("Empre001\\Data\\");
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  const std::string inicio = shell::SessionSettings().FechaInicioPeriodo;
  const std::string fin = shell::SessionSettings().FechaFinPeriodo;
  ASSERT_FALSE(inicio.empty());
  // Exports the preview now open to a PDF and returns its text. The preview is deleted at the end,
  // so the next call cannot read the pages of an earlier run. A missing preview or unreadable file
  // gives an empty text, which the word checks below then report.
  auto pdfText = [&](const char* Name) {
    reports::TPreview_Form* preview = reports::Preview_Form();
    EXPECT_NE(preview, nullptr);
    if (!preview) return QString();
    const QString pdf = QString::fromStdString(folder / Name);
    preview->Report()->ExportToPdf(pdf);
    const QString text = ui::testing::PdfText(pdf).value_or(QString());
    delete preview;
    return text;
  };
  // One template of sales: invoices, "General", gross amount, on the credit
  // side of an account of the chart.
  TPlantillaComprobante plantilla;
  plantilla.Cabecera.TipoComprobante = kComprobanteVentas;
  plantilla.Cabecera.Activo = true;
  plantilla.Cabecera.Descripcion = "Ventas del Periodo";
  TNodoCuenta line;
  line.TextoOperacion = "Facturas ";
  line.TextoAcumulado = "General";
  line.TextoOrigen = "Monto Bruto";
  // The chart's account is stored without separators and printed as 4-01-001, the form the
  // calculated report is searched for.
  line.CuentaGeneral = "401001";
  line.DescripcionCuenta = "Ventas de Contado";
  line.IdRenglon = 5;
  line.Lado = 1;
  plantilla.Lineas.push_back(line);
  // Saved in the data folder under the template's own description, where the window's list finds
  // it.
  SaveTemplate(folder / "Empre001/Data/Ventas del Periodo.CON", plantilla);
  QString calculated, cancelled, printed;
  AnswerNextModal([&](QWidget& w) {
    auto& t = dynamic_cast<TQuenzConsolidarForm&>(w);
    ui::testing::ClickControl(t, "B_Modificar");  // the template list, to open one
    ui::testing::ClickControl(t, "B_AceptarLista");
    EXPECT_TRUE(t.EditMode());
    // The one line saved above was read back from the file.
    EXPECT_EQ(t.Plantilla().Lineas.size(), 1u);
    ui::testing::ClickControl(t, "B_Calcular");
    // The empty dates have been filled with the session's period, which was read before the window
    // opened.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzDateEdit>(t, "EditDesde")->text().toStdString(), inicio);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzDateEdit>(t, "EditHasta")->text().toStdString(), fin);
    ui::testing::ClickControl(t, "B_AceptarFechas");
    calculated = pdfText("calculado.pdf");
    // A key pressed while it runs: Yes prints what was gathered.
    ui::testing::ClickControl(t, "B_Calcular");
    // Posted and not sent: the event waits in the queue until the calculation handles events, so
    // the key arrives in the middle of the run.
    QApplication::postEvent(&t, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    AnswerNextModal(ui::mrYes);
    ui::testing::ClickControl(t, "B_AceptarFechas");
    EXPECT_FALSE(ui::testing::ShownMessages().empty());
    if (!ui::testing::ShownMessages().empty()) {
      EXPECT_EQ(ui::testing::ShownMessages().back().Text, QStringLiteral("Cancelar operación ?"));
    }
    cancelled = pdfText("cancelado.pdf");
    ui::testing::ClickControl(t, "B_Imprimir");
    printed = pdfText("plantilla.pdf");
    // Used after this handler has returned, when closing the window asks about the open template.
    AnswerNextModal(ui::mrYes);  // "Salir sin guardar los cambios."
    return static_cast<int>(ui::mrCancel);
  });
  ClickItem(main, "Menu_ConfigComprobantes");
  const QString period = QString::fromStdString("Período : " + inicio + " al " + fin);
  EXPECT_TRUE(ui::testing::HasWords(calculated, period)) << calculated.toStdString();
  EXPECT_TRUE(calculated.contains(QStringLiteral("4-01-001"))) << calculated.toStdString();
  // The template has a line on one side alone, so the two sides cannot balance and a difference of
  // zero must not be printed.
  EXPECT_FALSE(ui::testing::HasWords(calculated, QString::fromStdString("Diferencia : " + VoucherAmountText(0))))
      << calculated.toStdString();
  EXPECT_TRUE(ui::testing::HasWords(cancelled, period)) << cancelled.toStdString();
  // The cancelled run still prints its header and the one movement gathered before the key was
  // handled.
  EXPECT_TRUE(ui::testing::HasWords(cancelled, QStringLiteral("Total Movimientos : 1"))) << cancelled.toStdString();
  EXPECT_TRUE(ui::testing::HasWords(printed, QStringLiteral("Total de Movimientos : 1"))) << printed.toStdString();
}

}  // namespace
}  // namespace tarvel::maintenance
