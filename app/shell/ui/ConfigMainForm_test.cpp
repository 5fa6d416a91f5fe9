/*
 * Tests the company configuration window as a user would drive it, typing into it, clicking it and
 * reading back what reached the company table. Except for the registry test at the end, the tests
 * go through Run, which shows the window modally, waits for the record to load and then hands the
 * window to a lambda. Dialogs opened on the way are answered from a queue, so an answer has to be
 * queued before the click or key that opens its dialog. The lambda must also close the window
 * itself, or the modal run does not end. Session and folder settings, registered windows and
 * application hooks are shared state: they are set before Run, and the registrations and hooks are
 * undone afterwards.
 */
#include "app/shell/ui/ConfigMainForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <utility>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/Directorios.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Image_testutil.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;

// Fixture for the window tests. It keeps the window in a member rather than inside Run, so that a
// test can still examine it, or free it at a chosen moment, after the modal run has returned.
class ConfigMainFormTest : public testing::CompanyFixture {
 protected:
  // User "1" is the one for whom the configure button is shown. A test that needs another user
  // overwrites the code before it calls Run.
  void SetUp() override {
    CompanyFixture::SetUp();
    SessionUser().UserCode = "1";
  }
  // The window goes first because its destruction closes the company table, which should happen
  // while the base fixture's data still exists.
  void TearDown() override {
    form.reset();
    CompanyFixture::TearDown();
  }
  // Makes the window and runs it modally: Work runs on it once the record
  // is loaded (300 ms on the test clock). Returns the modal result.
  int Run(const std::function<void(TConfigMainForm&)>& Work, bool StartupMode = false) {
    // Frees the previous window before the next is created. With the second reset alone, the new
    // window would be built first, and the old one's destructor would then close the company table
    // behind it.
    form.reset();
    form.reset(ui::TForm::Create<TConfigMainForm>(nullptr));
    // Set between creation and showing, so that the mode is already in place when the window
    // appears and loads.
    form->FStartupMode = StartupMode;
    // Queued before ShowModal because that call blocks, and the handler runs from inside it.
    // Returning mrNone sets no result, so the window stays open until Work has clicked a button
    // that closes it, and that button decides the value Run returns.
    ui::testing::AnswerNextModal([&](QWidget&) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
      clock.Advance(300);
      Work(*form);
      return ui::mrNone;
    });
    return form->ShowModal();
  }
  // Reads the stored row, not the window, so it shows what a save really wrote.
  std::string Field(const char* Name) {
    std::string value;
    ReadCompanyRow([&](TTarvelTable& t) { value = t.FieldByName(Name)->AsString(); });
    return value;
  }
  // The texts of the dialogs shown, with their line breaks written as CR.
  std::vector<QString> Messages() {
    std::vector<QString> out;
    for (const auto& m : ui::testing::ShownMessages()) out.push_back(Cr(m.Text));
    return out;
  }
  // The order of the two replacements matters: "a\r\nb" becomes "a\rb", whereas replacing the lone
  // line feed first would give "a\r\rb". The text is taken by value because replace changes it in
  // place.
  static QString Cr(QString Text) { return Text.replace("\r\n", "\r").replace('\n', '\r'); }
  // Double-clicks the logo, or its panel while there is none.
  static void DoubleClickLogo(TConfigMainForm& f) {
    QWidget* logo = ui::testing::Find<ui::TImage>(f, "LogoImage");
    if (!logo->isVisible()) logo = ui::testing::Find<QFrame>(f, "PanelLogo");
    QTest::mouseDClick(logo, Qt::LeftButton, Qt::NoModifier, logo->rect().center());
  }
  // Asks the tab widget whether the tab is shown. The page's own isVisible would not do, since a
  // page that is not the current one is hidden even when its tab is there to be clicked.
  bool PageVisible(QWidget* Page) { return ui::testing::Find<QTabWidget>(*form, "MainPage")->isTabVisible(ui::testing::Find<QTabWidget>(*form, "MainPage")->indexOf(Page)); }

  // Declared before the form, so the clock exists before a window is made and is destroyed after
  // it.
  ui::testing::TTestClock clock;
  ui::TFormPtr<TConfigMainForm> form;
};

// Follows one record through the whole round trip: the loaded values are checked, nearly every
// field is changed, the accept button saves, and the row is read back from the table. A field
// added to the window needs an entry in both halves.
TEST_F(ConfigMainFormTest, LoadsTheDemoRecordAndSavesEveryEditedField) {
  // Kept outside the lambda because the stored blob is later compared with these same bytes: the
  // logo must be saved as it was loaded, not encoded again.
  const std::string png = ui::testing::MakeQtPicture(12, 8, "PNG");
  const int result = Run([&](TConfigMainForm& f) {
    EXPECT_EQ(f.Caption(), "Archivo de Empresas");
    EXPECT_TRUE(ui::testing::Find<QFrame>(f, "InputPanel")->isEnabled());
    EXPECT_EQ(ui::testing::Find<QFrame>(f, "InputPanel")->y(), 0) << "the input panel moves to the top";
    EXPECT_EQ(f.height(), 502 - 40);
    EXPECT_EQ(LoadedCompanyCode(), "001");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "NombreEdit")->text().toStdString(), CompanyHeader().NombreEmpresa);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "SiglasEdit")->text().toStdString(), CompanyHeader().SiglasEmpresa);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos")->text(), "Empre001\\Data\\");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioFormatos")->text(), "EMPRE001\\ConfigR\\");
    // InitText carries the number scaled by 10000, so port 12005 reads as 120050000. The same
    // factor applies wherever this file reads or sets InitText.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion")->InitText(), 12005 * 10000);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditAConexion")->InitText(), 12006 * 10000);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditTimeOut")->InitText(), 300 * 10000);
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(f, "Check_TipoConexion")->isChecked());
    // The connection page follows the check box above, which is off in the demo record. Ticking it
    // further down makes the tab appear at once.
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabConexion")));
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabUsuarios")));
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabDataBase")));
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabMexico")));
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabSRI")));
    EXPECT_FALSE(ui::testing::Find<ui::TImage>(f, "LogoImage")->isVisible()) << "no logo in the demo";
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "EditPasswordADM")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "EditPasswordBD")->echoMode(), QLineEdit::Password);

    // The page's edits and the texts typed into them.
    const std::pair<const char*, const char*> texts[] = {
        {"NitEdit", "N-1"}, {"RifEdit", "J-123"}, {"TelefonoEdit", "555-1"}, {"FaxEdit", "555-2"},
        {"EMailEdit", "a@b.c"}, {"WebsiteEdit", "www.b.c"}, {"EditRepresentante", "Ana Pérez"},
        {"EditRifRepresentante", "V-9"}, {"E_DirectorioPrivado", "Empre001\\Tmp\\"}, {"E_DirectorioHistoria", "H\\"},
        {"E_DirectorioUsuarios", "U\\"}, {"E_DirectorioConfig", "C\\"}, {"E_DirectorioFormatos", "F\\"},
        {"E_DirectorioReportes", "R\\"}, {"E_DirectorioContabilidad", "Conta\\"}, {"Edit_CodeEmpresa", "07-Sede\\"},
        {"E_Manager", "M\\"}};
    // The literals are UTF-8 bytes. "Ana Pérez" has a letter outside ASCII, so it also proves that
    // the text survives the way into the table and back.
    for (const auto& [name, text] : texts)
      ui::testing::Find<ui::TQuenzEdit>(f, name)->setText(QString::fromUtf8(text));
    // The memo receives a bare line feed, but the stored address must hold "\r\n", as the check
    // after the save shows.
    ui::testing::Find<ui::TMemoQuenz>(f, "Direccion1")->setPlainText("Calle 1\nPiso 2");
    ui::testing::Find<ui::TMemoQuenz>(f, "Direccion2")->setPlainText("Apartado 7");
    ui::testing::Find<QCheckBox>(f, "CheckLogoReporte")->setChecked(true);
    // Has to come before the page is made current, since the connection tab is hidden until this
    // box is ticked, and a field on a hidden page cannot take the focus.
    ui::testing::Find<QCheckBox>(f, "Check_TipoConexion")->setChecked(true);
    EXPECT_TRUE(PageVisible(ui::testing::Find<QWidget>(f, "TabConexion")));
    ui::testing::Find<ui::TQuenzEdit>(f, "HostNameEdit")->setText("servidor");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditPDireccion")->setText("10.0.0.1");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditADireccion")->setText("10.0.0.2");
    // Both ports take the whole 0..65535 range; a digit beyond it is refused.
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabConexion"));
    // Arriving with the Tab reason selects the whole content, so the single Backspace that follows
    // empties the field before the digits are typed.
    ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion"), Qt::Key_Backspace);
    // The first five digits give 65535, the upper limit. The final 9 would make 655359, so it is
    // dropped and the text stays "65535".
    QTest::keyClicks(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion"), "655359");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion")->text(), "65535");
    ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditAConexion")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditAConexion"), Qt::Key_Backspace);
    // The other port takes the lower limit, so the two fields together cover both ends of the
    // range.
    QTest::keyClicks(ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditAConexion"), "0");
    // Moves the focus out of the port field, so that its handling on leaving has run before the
    // values are saved.
    ui::testing::Find<ui::TQuenzEdit>(f, "HostNameEdit")->setFocus(Qt::TabFocusReason);
    ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditTimeOut")->SetInitText(90 * 10000);
    ui::testing::Find<QCheckBox>(f, "EnablePingingCheckBox")->setChecked(true);
    ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPinging")->SetInitText(45 * 10000);
    ui::testing::Find<QSlider>(f, "CompressionTrackBar")->setValue(6);
    ui::testing::Find<ui::TQuenzEdit>(f, "EditUserBD")->setText("datos");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditPasswordBD")->setText("Clave1");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditUserADM")->setText("admin");
    ui::testing::Find<ui::TQuenzEdit>(f, "EditPasswordADM")->setText("Secreto9");
    // Puts the picture straight into the image control, without the picture editor, which has a
    // test of its own.
    ASSERT_TRUE(ui::testing::Find<ui::TImage>(f, "LogoImage")->LoadFromBytes(png, ".Png"));
    // Accepting saves the record and closes the window with mrOk, which ends the modal run.
    ui::testing::ClickControl(f, "AceptarBtn012");
  });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_TRUE(Messages().empty());
  ReadCompanyRow([&](TTarvelTable& t) {
    TCompanyRecord r;
    ReadCompanyRecord(t, r);
    EXPECT_EQ(r.Descripcion, CompanyHeader().NombreEmpresa);
    EXPECT_EQ(r.Nit, "N-1");
    EXPECT_EQ(r.Rif, "J-123");
    EXPECT_EQ(r.Direccion1, "Calle 1\r\nPiso 2");
    EXPECT_EQ(r.Direccion2, "Apartado 7");
    EXPECT_EQ(r.Telefono, "555-1");
    EXPECT_EQ(r.Telefax, "555-2");
    EXPECT_EQ(r.Email, "a@b.c");
    EXPECT_EQ(r.Website, "www.b.c");
    EXPECT_EQ(r.Representante, "Ana Pérez");
    EXPECT_EQ(r.RifRepresentante, "V-9");
    EXPECT_TRUE(r.LogoReporte);
    // Control names and record fields do not always match: E_DirectorioPrivado is saved as
    // DirLocal, E_DirectorioUsuarios as DirFormas, E_DirectorioConfig as DirSistema and
    // Edit_CodeEmpresa as EmpresaActiva. The distinct texts "U\", "C\", "F\" and so on would
    // reveal two fields that were swapped.
    EXPECT_EQ(r.DirLocal, "Empre001\\Tmp\\");
    EXPECT_EQ(r.DirHistoria, "H\\");
    EXPECT_EQ(r.DirFormas, "U\\");
    EXPECT_EQ(r.DirSistema, "C\\");
    EXPECT_EQ(r.DirFormatos, "F\\");
    EXPECT_EQ(r.DirReportes, "R\\");
    EXPECT_EQ(r.DirContabilidad, "Conta\\");
    EXPECT_EQ(r.EmpresaActiva, "07-Sede\\");
    EXPECT_EQ(r.DirManager, "M\\");
    EXPECT_TRUE(r.TipoConexion);
    EXPECT_EQ(r.HostName, "servidor");
    EXPECT_EQ(r.MainIP, "10.0.0.1");
    EXPECT_EQ(r.AdminIP, "10.0.0.2");
    // Both limits must survive the table field: 65535 must not come back negative or cut short,
    // and 0 must not be taken for an absent value.
    EXPECT_EQ(r.MainPort, 65535);
    EXPECT_EQ(r.AdminPort, 0);
    EXPECT_EQ(r.TimeOut, 90);
    EXPECT_TRUE(r.ActivePing);
    EXPECT_EQ(r.PingInterval, 45);
    EXPECT_EQ(r.Compression, 6);
    EXPECT_EQ(r.UserBD, "datos");
    EXPECT_EQ(r.PasswordBD, "Clave1");
    EXPECT_EQ(r.UserADM, "admin");
    // ReadCompanyRecord gives the password back in clear, while the raw field read on the next
    // line must differ from it. Together the two checks cover both directions of the conversion.
    EXPECT_EQ(r.PasswordADM, "Secreto9");
    EXPECT_NE(t.FieldByName("FE_PASSWORDADM")->AsString(), "Secreto9") << "stored scrambled";
    EXPECT_TRUE(r.Logo == png);
    EXPECT_FALSE(t.FieldByName("FE_STATUS")->AsBoolean());
  });
  // Ending the modal run does not close the table; the window holds it open until it is destroyed.
  // That is why the form is freed here by hand, between the two checks, and not left to TearDown.
  EXPECT_TRUE(files->FE_EMPRESA->Active());
  form.reset();
  EXPECT_FALSE(files->FE_EMPRESA->Active()) << "closed when the window is freed";
}

TEST_F(ConfigMainFormTest, AnEmptyNameGivesMessage96AndTheWindowStaysOpen) {
  // The name field is read-only and is filled from the company header, so the name is emptied
  // there, before the window loads, and not typed away.
  CompanyHeader().NombreEmpresa = "";
  Run([&](TConfigMainForm& f) {
    ui::testing::Find<ui::TQuenzEdit>(f, "TelefonoEdit")->setText("999");
    // The message box runs its own modal loop inside the click, so its answer must be waiting
    // before the button is pressed.
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "AceptarBtn012");
    EXPECT_EQ(Messages(), std::vector<QString>{"Debe escribir el nombre de la empresa"});
    // A result of mrNone means the failed check did not end the modal run. The cancel click below
    // is therefore needed to leave Run.
    EXPECT_EQ(f.ModalResult(), ui::mrNone);
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  // The telephone was changed before the refused save, so finding "999" in the row would mean that
  // part of the record had been written in spite of the message.
  EXPECT_NE(Field("FE_TELEFONO"), "999");
}

TEST_F(ConfigMainFormTest, F1OpensHelpContext1250OnBothPages) {
  ui::TApplication* app = ui::Application();
  ASSERT_NE(app, nullptr);
  std::vector<std::pair<QString, int>> asked;
  app->HelpFile = QStringLiteral("/opt/ayuda/USUARIOS");
  // Takes the place of a real help viewer and notes each request as a pair of file and context.
  app->OnHelp = [&](const QString& File, int Context) {
    asked.emplace_back(File, Context);
    return true;
  };
  Run([&](TConfigMainForm& f) {
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabSheet1"));
    ui::testing::Find<ui::TQuenzEdit>(f, "NombreEdit")->setFocus();
    QTest::keyClick(ui::testing::Find<ui::TQuenzEdit>(f, "NombreEdit"), Qt::Key_F1);
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabSheet2"));
    ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos")->setFocus();
    QTest::keyClick(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos"), Qt::Key_F1);
    // Focus on the page tabs: the current page's help.
    QWidget* tabs = ui::testing::Find<QTabWidget>(f, "MainPage")->tabBar();
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_F1);
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  // The application object outlives this test and the handler refers to the local list, so it must
  // be removed before the function returns.
  app->OnHelp = nullptr;
  app->HelpFile.clear();
  const QString file = QStringLiteral("/opt/ayuda/USUARIOS");
  // Three key presses, one in a field of each page and one on the tab bar, must each ask for the
  // same file with context 1250.
  EXPECT_EQ(asked, (std::vector<std::pair<QString, int>>{{file, 1250}, {file, 1250}, {file, 1250}}));
}

// Checks that a save which finds its row gone is reported and does not close the window, leaving
// the user to cancel.
TEST_F(ConfigMainFormTest, ARowDeletedMeanwhileIsReportedAndTheWindowStaysOpen) {
  const int result = Run([&](TConfigMainForm& f) {
    // A second table object on the same folder plays another user. It deletes the first row, the
    // one the window has loaded, and closes again before the save is tried, so the window meets a
    // row that is gone and not a table in use.
    TTarvelTable other(nullptr);
    other.SetDatabaseName(Base());
    other.SetTableName("SEmpresas.DAT");
    other.Open();
    other.First();
    other.Delete();
    other.Close();
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "AceptarBtn012");
    ASSERT_EQ(Messages().size(), 1u);
    // Only the number 8710 is required in the text, so the wording around it may change without
    // breaking the test.
    EXPECT_TRUE(Messages()[0].contains("8710")) << Messages()[0].toStdString();
    EXPECT_EQ(f.ModalResult(), ui::mrNone);
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  EXPECT_EQ(result, ui::mrCancel);
}

TEST_F(ConfigMainFormTest, AMissingFolderIsRestoredOrEmptiedWithTheError) {
  // The stored history folder is made a nonexistent one before the window loads. When a wrong
  // folder is typed there later, the value to fall back on does not exist either, so the field
  // ends up empty instead of restored.
  FolderSettings().DirectorioHistoriaEmpresa = "Falta\\";
  Run([&](TConfigMainForm& f) {
    // Field is the edit under test, Typed the text put into it and After the text expected once
    // the focus has left. Error says whether a message must appear, and so whether an answer has
    // to be queued for it.
    struct Case {
      const char* Name;
      ui::TQuenzEdit* Field;
      QString Typed;
      QString After;
      bool Error;
    };
    const Case cases[] = {
        {"empty passes", ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos"), "", "", false},
        {"existing passes", ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos"), "Empre001\\Reports\\", "Empre001\\Reports\\", false},
        {"restored", ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos"), "NoHay\\", "Empre001\\Data\\", true},
        {"emptied", ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioHistoria"), "NoHay\\", "", true},
        {"manager takes the reports folder", ui::testing::Find<ui::TQuenzEdit>(f, "E_Manager"), "NoHay\\", "EMPRE001\\Reports\\", true},
    };
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabSheet2"));
    for (const Case& c : cases) {
      // The list of shown messages keeps growing, so it is emptied for each case; otherwise the
      // message of the "restored" case would be counted again under "emptied".
      ui::testing::ClearShownMessages();
      // A message box from the previous case took the activation away. The window must be active
      // again, because the check depends on real focus changes.
      f.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
      c.Field->setFocus();
      c.Field->setText(c.Typed);
      if (c.Error) ui::testing::AnswerNextModal(ui::mrOk);
      // Tab takes the focus out of the field, and that starts the folder check. For example,
      // "NoHay\" in the data folder gives one message, and the field returns to "Empre001\Data\".
      QTest::keyClick(c.Field, Qt::Key_Tab);
      if (c.Error)
        EXPECT_EQ(Messages(), std::vector<QString>{"El directorio especificado como directorio \rde trabajo " + c.Typed +
                                                   " no existe"})
            << c.Name;
      else
        EXPECT_EQ(Messages(), std::vector<QString>{}) << c.Name;
      EXPECT_EQ(c.Field->text(), c.After) << c.Name;
    }
    ui::testing::ClearShownMessages();
    // Leaving the field runs the check; the error reaches the user.
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabSheet2"));
    ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioConfig")->setFocus();
    ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioConfig")->setText("Tampoco\\");
    ui::testing::AnswerNextModal(ui::mrOk);
    // Here the focus is moved by a call and not by a key, so the check must depend on losing the
    // focus and not on the Tab key.
    ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioDatos")->setFocus();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "El directorio especificado como directorio \rde trabajo Tampoco\\ no existe");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioConfig")->text(), "Empre001\\FileConfig\\");
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
}

// Covers who sees the configure button, how the accept button makes use of the space, and what
// start-up mode changes: the connect button is disabled and the company table stays open.
TEST_F(ConfigMainFormTest, ConfigureButtonOnlyForUserOneAndNotAtStartup) {
  struct Case {
    const char* Name;
    std::string User;
    bool Startup;
    bool Visible;
    bool Enabled;
  };
  // User "10" is there because it begins with "1": the code must be compared as a whole, not by
  // its first character.
  const Case cases[] = {
      {"user 1", "1", false, true, true},
      {"user 2", "2", false, false, true},
      {"user 10", "10", false, false, true},
      // Before any log-in the session has no user: the button is hidden
      // (and enabled by the load, as for everyone).
      {"start-up", "", true, false, true},
  };
  for (const Case& c : cases) {
    SessionUser().UserCode = c.User;
    Run(
        [&](TConfigMainForm& f) {
          EXPECT_EQ(ui::testing::Find<QPushButton>(f, "ConfigBtn")->isVisible(), c.Visible) << c.Name;
          EXPECT_EQ(ui::testing::Find<QPushButton>(f, "ConfigBtn")->isEnabled(), c.Enabled) << c.Name;
          EXPECT_EQ(ui::testing::Find<QPushButton>(f, "B_Connect")->isEnabled(), !c.Startup) << c.Name;
          if (!c.Visible) {
            // With the configure button hidden, the accept button moves to its position so that no
            // gap is left. When it is visible, the two must not share a position.
            EXPECT_EQ(ui::testing::Find<QPushButton>(f, "AceptarBtn012")->x(), ui::testing::Find<QPushButton>(f, "ConfigBtn")->x()) << c.Name;
          } else {
            EXPECT_NE(ui::testing::Find<QPushButton>(f, "AceptarBtn012")->x(), ui::testing::Find<QPushButton>(f, "ConfigBtn")->x()) << c.Name;
          }
          ui::testing::ClickControl(f, "CancelarBtn002");
        },
        c.Startup);
    // The window is freed first because that is when it closes the table; checked any earlier, the
    // table could still be open in the ordinary cases too.
    form.reset();
    // Start-up leaves the company table open for the rest of start-up.
    EXPECT_EQ(files->FE_EMPRESA->Active(), c.Startup) << c.Name;
    // Closes what the start-up case leaves open, so that no open table is carried beyond the case
    // that opened it.
    files->EmpresaCloseFiles();
  }
}

// The first label governs the Nit row and the second the Rif row, each made up of a label, an edit
// and a frame. The second also builds the representative's caption: "R.U.C." gives "R.U.C.
// Representante:", and an empty one leaves the designed caption alone.
TEST_F(ConfigMainFormTest, EmptyTaxpayerLabelsHideTheirRows) {
  struct Case {
    const char* Name;
    std::string Label1, Label2;
    bool NitShown, RifShown;
    QString Representa;
  };
  const Case cases[] = {
      {"both", " N.I.T. ", "R.I.F.", true, true, "R.I.F. Representante:"},
      {"no second number", "", "R.U.C.", false, true, "R.U.C. Representante:"},
      // The caption stays as designed.
      {"no taxpayer number", "N.I.T.", "", true, false, "R.I.F. Representante:"},
  };
  for (const Case& c : cases) {
    // Both labels are assigned in every case, since the settings are shared and would otherwise
    // keep the values of the case before.
    SessionSettings().IdentidadFiscal1 = c.Label1;
    SessionSettings().IdentidadFiscal2 = c.Label2;
    Run([&](TConfigMainForm& f) {
      EXPECT_EQ(ui::testing::Find<QLabel>(f, "LabelNit")->isVisible(), c.NitShown) << c.Name;
      EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "NitEdit")->isVisible(), c.NitShown) << c.Name;
      EXPECT_EQ(ui::testing::Find<ui::TShape>(f, "ShapeNit")->isVisible(), c.NitShown) << c.Name;
      EXPECT_EQ(ui::testing::Find<QLabel>(f, "LabelRif")->isVisible(), c.RifShown) << c.Name;
      EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "RifEdit")->isVisible(), c.RifShown) << c.Name;
      EXPECT_EQ(ui::testing::Find<ui::TShape>(f, "ShapeRif")->isVisible(), c.RifShown) << c.Name;
      // The caption is compared only when the row is shown. The first case supplies " N.I.T. "
      // with blanks around it, and the label must show "N.I.T.".
      if (c.NitShown) {
        EXPECT_EQ(ui::testing::Find<QLabel>(f, "LabelNit")->text(), "N.I.T.") << c.Name << ": trimmed";
      }
      EXPECT_EQ(ui::testing::Find<QLabel>(f, "LabelRepresenta")->text(), c.Representa) << c.Name;
      ui::testing::ClickControl(f, "CancelarBtn002");
    });
  }
}

TEST_F(ConfigMainFormTest, MissingWindowsGiveTheNotAvailableMessage) {
  fs::create_directories(folder / "Conta/DataSistema");
  folder.WriteFile("Conta/DataSistema/k7CEmpresas.DAT", "");
  Run([&](TConfigMainForm& f) {
    // "C&onfigurar": No goes on to the window.
    ui::testing::AnswerNextModal(ui::mrNo);
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "ConfigBtn");
    // The logo editor.
    ui::testing::AnswerNextModal(ui::mrOk);
    DoubleClickLogo(f);
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  const auto& shown = ui::testing::ShownMessages();
  // The order follows the clicks: the configure warning, the notice after answering No to it, and
  // the notice for the logo editor. A different count would mean that a dialog was skipped or
  // shown twice.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(Cr(shown[0].Text),
            "El proceso de configuración de archivos altera las \restructuras de las base de datos, por lo que su "
            "uso\rdebe ser restringido a usuarios inexpertos.\rDesea cancelar la operación ?");
  EXPECT_EQ(shown[0].Kind, ui::TMsgDlgType::mtWarning);
  EXPECT_EQ(shown[1].Text, kWindowNotAvailable);
  EXPECT_EQ(shown[1].Kind, ui::TMsgDlgType::mtInformation);
  EXPECT_EQ(shown[2].Text, kWindowNotAvailable);
}

TEST_F(ConfigMainFormTest, TheAccountingPickerNeedsItsCompanyFile) {
  Run([&](TConfigMainForm& f) {
    // This folder holds no accounting company file, so the button must stop at a message and not
    // open the picker.
    ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioContabilidad")->setText("NoConta");
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "OvcAttachedButton2");
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  EXPECT_EQ(Messages(), std::vector<QString>{"El archivo de Empresas contables no se encuentra en el directorio "
                                             "especificado."});
}

// A picture editor registered for the test: it removes the picture.
class TRemovingEditor : public ui::TForm, public IPictureEditor {
 public:
  // The image is a child of the form, so Qt deletes it together with the editor.
  explicit TRemovingEditor(QWidget* owner) : ui::TForm(owner), FImage(new ui::TImage(this)) {}
  ui::TImage* Imager() override { return FImage; }
  bool PlaceholderVisible() const override { return FPlaceholder; }
  void SetPlaceholderVisible(bool Visible) override { FPlaceholder = Visible; }
  void SetPictureButtonsEnabled(bool Enabled) override { ButtonsEnabled = Enabled; }
  void EnableOptions(bool) override {}
  void ShowImagerOptions() override {}
  void SetDrawStyleLocked(bool Locked) override { DrawStyleLocked = Locked; }
  // These flags start at the opposite of what the test expects, so finding them true proves that
  // the window called the setters. In the same way FPlaceholder starts true, and false shows that
  // a picture was handed over.
  bool ButtonsEnabled = false, DrawStyleLocked = false;
  bool FPlaceholder = true;
  ui::TImage* FImage;
};

TEST_F(ConfigMainFormTest, RemovingTheLogoEmptiesTheStoredBlob) {
  // Stores a logo before the window is made, so that loading the record has a picture to show and
  // there is something to remove.
  EditCompanyRow([](TTarvelTable& t) { WriteBlob(t, "FE_LOGO", ui::testing::MakeJpeg(10, 10)); });
  // Points to the editor the window creates through the registry, which the test could not reach
  // otherwise. It does not own it and is used only while the editor is open.
  TRemovingEditor* made = nullptr;
  RegisterWindow("TImageLoadForm", [&](QWidget* owner) { return made = ui::TForm::Create<TRemovingEditor>(owner); });
  Run([&](TConfigMainForm& f) {
    EXPECT_TRUE(ui::testing::Find<ui::TImage>(f, "LogoImage")->isVisible());
    ui::testing::AnswerNextModal([&](QWidget&) {
      EXPECT_TRUE(made->ButtonsEnabled);
      EXPECT_TRUE(made->DrawStyleLocked);
      EXPECT_FALSE(made->PlaceholderVisible()) << "the editor received the picture";
      EXPECT_FALSE(made->Imager()->Empty());
      // A visible placeholder at closing time tells the window that there is no picture any more.
      // With mrOk, the window then empties and hides its own logo image.
      made->SetPlaceholderVisible(true);  // "B&orrar"
      return ui::mrOk;
    });
    DoubleClickLogo(f);
    EXPECT_TRUE(ui::testing::Find<ui::TImage>(f, "LogoImage")->Empty());
    EXPECT_FALSE(ui::testing::Find<ui::TImage>(f, "LogoImage")->isVisible());
    ui::testing::ClickControl(f, "AceptarBtn012");
  });
  // The registered factory refers to a local variable of this test, so it must be withdrawn before
  // the test ends.
  RegisterWindow("TImageLoadForm", nullptr);
  // Starts with a value that is not empty, so the final comparison can succeed only if the blob
  // was really read and found empty.
  std::string logo = "x";
  ReadCompanyRow([&](TTarvelTable& t) { logo = ReadBlob(t, "FE_LOGO"); });
  EXPECT_EQ(logo, "");
}

TEST_F(ConfigMainFormTest, PagesTogglesSriDigitsAndTheInvoiceCheck) {
  Run([&](TConfigMainForm& f) {
    ui::testing::Find<QCheckBox>(f, "Check_TipoConexion")->setChecked(true);
    EXPECT_TRUE(PageVisible(ui::testing::Find<QWidget>(f, "TabConexion")));
    ui::testing::Find<QCheckBox>(f, "Check_TipoConexion")->setChecked(false);
    EXPECT_FALSE(PageVisible(ui::testing::Find<QWidget>(f, "TabConexion")));
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_SRIEstablecimiento")->setFocus();
    // Only the digits are accepted: "1a-2 " leaves "12", Backspace makes it "1", and the 3 that
    // follows gives "13".
    QTest::keyClicks(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_SRIEstablecimiento"), "1a-2 ");
    QTest::keyClick(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_SRIEstablecimiento"), Qt::Key_Backspace);
    QTest::keyClicks(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_SRIEstablecimiento"), "3");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_SRIEstablecimiento")->text(), "13");
    // Backspace empties the accounting company.
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa")->setText("07-Sede\\");
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa")->setFocus();
    // One Backspace clears the whole entry, not just its last character, so a company code is
    // never left half deleted.
    QTest::keyClick(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa"), Qt::Key_Backspace);
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa")->text(), "");
    // The electronic-invoice check.
    fs::create_directories(folder / "Empre001/Data/FISCAL");
    // Only a.cer exists in the FISCAL folder, so the first check complains about the key file and
    // the two empty fields, but not about the certificate.
    folder.WriteFile("Empre001/Data/FISCAL/a.cer", "x");
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CerFile")->setText("a.cer");
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_KeyFile")->setText("b.key");
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "ValidarButton");
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_Aprobacion")->setText("1");
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_KeySat")->setText("S");
    // Naming the existing a.cer as the key file is enough to pass, although its content is a
    // single letter. The check is satisfied by a file that is present and by filled fields.
    ui::testing::Find<ui::TQuenzEdit>(f, "Edit_KeyFile")->setText("a.cer");
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(f, "ValidarButton");

    // A picture of each page without server data.
    for (QWidget* page : {ui::testing::Find<QWidget>(f, "TabSheet1"), ui::testing::Find<QWidget>(f, "TabSheet2"), ui::testing::Find<QWidget>(f, "TabConexion"), ui::testing::Find<QWidget>(f, "TabMexico"), ui::testing::Find<QWidget>(f, "TabSRI")}) {
      // Some of these pages are hidden for the demo company, and a hidden tab cannot be made
      // current, so each tab is shown before its picture is taken.
      ui::testing::Find<QTabWidget>(f, "MainPage")->setTabVisible(ui::testing::Find<QTabWidget>(f, "MainPage")->indexOf(page), true);
      ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(page);
      SavePicture(f, "TConfigMainForm-" + page->objectName());
    }
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  // Each press of the check button must give exactly one dialog: the first gathers all three
  // faults in one warning, the second confirms.
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], "No existe número de aprobación asignado.\rNo existe el archivo .Key\r"
                           "No existe clave SAT asignada.");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtWarning);
  EXPECT_EQ(Messages()[1], "Información Verificada.");
}

}  // namespace
}  // namespace tarvel::shell

namespace tarvel::shell {
namespace {

// An information window registered for the test: it records the picker
// protocol and picks the code it is given.
class TPickingInfo : public ui::TForm, public IInfoPicker {
 public:
  // Stands in for the company list. The window under test creates it through the registry, so the
  // test has no pointer to it; the static members are how it sets the pick and reads the calls.
  explicit TPickingInfo(QWidget* owner) : ui::TForm(owner) {}
  void SetMinColumnWidth(int Width) override { Steps.push_back("width " + std::to_string(Width)); }
  void SetTitle(const std::string& Title) override { Steps.push_back("title " + Title); }
  void SetTables(TTarvelTable* Browse, TTarvelTable* Master) override {
    // Browse and Master must be the same table, already open. Anything else is recorded as "bad
    // tables" and shows up in the comparison of the steps.
    Steps.push_back(Browse == Master && Browse->Active() ? "tables" : "bad tables");
  }
  void InitForm() override { Steps.push_back("init"); }
  void ReloadFromFirst() override { Steps.push_back("reload"); }
  std::string SelectedKey() const override { return Pick; }
  // This setter and the empty ones below record nothing, so calling them does not disturb the
  // expected list of steps.
  void SetSearchMode(int) override {}
  void SetInitialSearchText(const std::string&) override {}
  void SetMultiplePick(bool) override {}
  void SetReturnColumn(int) override {}
  void SetHideDetails(bool) override {}
  int ReturnedColumn() const override { return 0; }
  std::string SelectedText() const override { return {}; }
  // Static, so the steps outlast the window that recorded them, but they also carry over between
  // runs and have to be cleared before each one.
  static inline std::vector<std::string> Steps;
  static inline std::string Pick;
};

class AccountingPickerTest : public ConfigMainFormTest {
 protected:
  void SetUp() override {
    ConfigMainFormTest::SetUp();
    fs::create_directories(folder / "Conta/DataSistema");
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Maker");
    database.SetDirectory(Base() + "Conta\\DataSistema\\");
    database.Open();
    // Creates the file from the program's own table layout, so its columns are those the window
    // expects. This needs the open database handle, which is closed again before the table is
    // opened by its folder.
    CreateLayoutTable(*database.Handle(), "k7CEmpresas.DAT", *FindTableLayout("k7CEmpresas"));
    database.Close();
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base() + "Conta\\DataSistema\\");
    t.SetTableName("k7CEmpresas.DAT");
    t.Open();
    t.Append();
    t.FieldByName("CODIGO")->SetAsString("07");
    t.FieldByName("DESCRIPCION")->SetAsString("Sede");
    t.FieldByName("UBICACION")->SetAsString("Empresas\\Sede");
    t.Post();
    t.Close();
    TPickingInfo::Steps.clear();
    RegisterWindow("TQuenzInfoForm", [](QWidget* owner) { return ui::TForm::Create<TPickingInfo>(owner); });
  }
  void TearDown() override {
    RegisterWindow("TQuenzInfoForm", nullptr);
    ConfigMainFormTest::TearDown();
  }
};

TEST_F(AccountingPickerTest, ThePickedCompanyGivesCodeAndLocation) {
  struct Case {
    const char* Name;
    std::string Pick;
    QString Expected;
  };
  // For "07", the code, a hyphen, the stored location and a closing backslash give
  // "07-Empresas\Sede\". An empty key, or "99", which has no row, leaves the earlier text "antes",
  // even though the list was closed with OK.
  const Case cases[] = {
      {"picked", "07", "07-Empresas\\Sede\\"},
      {"nothing picked", "", "antes"},
      {"unknown key", "99", "antes"},
  };
  for (const Case& c : cases) {
    TPickingInfo::Steps.clear();
    TPickingInfo::Pick = c.Pick;
    Run([&](TConfigMainForm& f) {
      ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioContabilidad")->setText(QString::fromStdString(folder / "Conta"));
      ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa")->setText("antes");
      ui::testing::AnswerNextModal(ui::mrOk);
      ui::testing::ClickControl(f, "OvcAttachedButton2");
      EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "Edit_CodeEmpresa")->text(), c.Expected) << c.Name;
      // The table lent to the list must be closed again on all three paths, including those where
      // nothing was taken over.
      EXPECT_FALSE(f.LocalTable->Active()) << c.Name;
      ui::testing::ClickControl(f, "CancelarBtn002");
    });
    // The steps are the same in all cases because they happen before the choice. The comparison
    // also fixes their order: the tables are handed over before the list is initialised, and the
    // reload comes last.
    EXPECT_EQ(TPickingInfo::Steps,
              (std::vector<std::string>{"width 100", "title INFORMACION DE EMPRESAS", "tables", "init", "reload"}))
        << c.Name;
  }
}

// The folder chooser lists a relative folder from its drive down, every
// letter kept, and gives it back as it was; a folder the user declines to
// create is never written.
TEST_F(ConfigMainFormTest, TheFolderChooserKeepsARelativeFolderAndNeverWritesADeclinedOne) {
  // The path is relative, so this confirms that the working directory is the one holding the
  // company folders; the checks below rest on that.
  ASSERT_TRUE(fs::is_directory("Empre001/Historia"));
  Run([&](TConfigMainForm& f) {
    ASSERT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioHistoria")->text(), "Empre001\\Historia\\");
    ui::testing::AnswerNextModal([&](QWidget& w) {
      // The cast to a reference throws if the dialog is of another class, so the test cannot go on
      // with the wrong window.
      auto& chooser = dynamic_cast<TDirectorios&>(w);
      const QStringList folders = chooser.FolderListFolders();
      // Each entry must be a full path that exists. A path with a lost or altered letter on the
      // way down from the root would fail here.
      for (const QString& folder : folders) EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
      EXPECT_EQ(folders.back(), QDir::current().absoluteFilePath("Empre001/Historia") + "/");
      // The last two rows are the end of the path, so "Empre001" must stand just above "Historia".
      // The names are compared without surrounding blanks.
      const int last = ui::testing::Find<QListWidget>(chooser, "DirectoryListBox1")->count() - 1;
      EXPECT_EQ(ui::testing::Find<QListWidget>(chooser, "DirectoryListBox1")->item(last - 1)->text().trimmed(), "Empre001");
      EXPECT_EQ(ui::testing::Find<QListWidget>(chooser, "DirectoryListBox1")->item(last)->text().trimmed(), "Historia");
      EXPECT_EQ(ui::testing::Find<QLineEdit>(chooser, "Data")->text(), "Empre001\\Historia\\");
      SavePicture(chooser, "ConfigMainForm_chooser_relative");
      // The chooser closes through its own button, as for a user, so the handler returns mrNone
      // and adds no result of its own.
      ui::testing::ClickControl(chooser, "Aceptar001");
      return ui::mrNone;
    });
    ui::testing::ClickControl(f, "BtnE_DirectorioHistoria");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioHistoria")->text(), "Empre001\\Historia\\");
    EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "an existing folder asks nothing";

    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto& chooser = dynamic_cast<TDirectorios&>(w);
      ui::testing::Find<QLineEdit>(chooser, "Data")->setText("Empre001\\NoExiste\\");
      // Queued from inside the chooser, so that it goes to the question raised by accepting a
      // folder that does not exist. Answering No must neither create the folder nor change the
      // field in the window.
      ui::testing::AnswerNextModal(ui::mrNo);
      ui::testing::ClickControl(chooser, "Aceptar001");
      return ui::mrNone;
    });
    ui::testing::ClickControl(f, "BtnE_DirectorioHistoria");
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "El directorio de datos no existe. Desea crearlo ?  ");
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(f, "E_DirectorioHistoria")->text(), "Empre001\\Historia\\") << "the declined folder is not written";
    EXPECT_FALSE(fs::exists("Empre001/NoExiste"));
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
}

// The ports and seconds are whole numbers: leaving them writes no
// decimals, and a key they refuse beeps. The company's name and initials,
// which this window does not change, look read-only.
TEST_F(ConfigMainFormTest, PortAndSecondsFieldsShowWholeNumbersAndReadOnlyFieldsLookSo) {
  int beeps = 0;
  // Counts the beeps in a local variable. The hook is removed at the end because the application
  // object lives on after that variable is gone.
  ui::Application()->OnBeep = [&beeps] { ++beeps; };
  Run([&](TConfigMainForm& f) {
    ui::testing::Find<QCheckBox>(f, "Check_TipoConexion")->setChecked(true);
    ui::testing::Find<QCheckBox>(f, "EnablePingingCheckBox")->setChecked(true);
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabConexion"));
    // Taken from the format settings, so the test types whichever separator is in force and does
    // not depend on the locale.
    const QChar decimal = QChar::fromLatin1(GetFormatSettings().DecimalSeparator);
    // Keys is what is pressed, Typed what must remain, and Beeps the number of characters in Keys
    // that are refused. In "12x006" the x is dropped with one beep, leaving "12006"; in "6-0" the
    // minus sign goes the same way.
    struct Case {
      ui::TQuenzNumberEdit* Field;
      const char* Keys;
      const char* Typed;
      int Beeps;
    } cases[] = {
        {ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPConexion"), "12005", "12005", 0},
        {ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditAConexion"), "12x006", "12006", 1},
        {ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditTimeOut"), "300", "300", 0},
        {ui::testing::Find<ui::TQuenzNumberEdit>(f, "EditPinging"), "6-0", "60", 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Field->objectName().toStdString());
      beeps = 0;
      c.Field->setFocus(Qt::TabFocusReason);
      QTest::keyClick(c.Field, Qt::Key_Backspace);  // the selected value goes
      QTest::keyClicks(c.Field, c.Keys);
      QTest::keyClicks(c.Field, QString(decimal));
      EXPECT_EQ(c.Field->text(), c.Typed) << "no decimal separator in a whole number";
      // The one added is for the decimal separator typed after the keys. For "12x006" that makes
      // two beeps in all.
      EXPECT_EQ(beeps, c.Beeps + 1);
      QTest::keyClick(c.Field, Qt::Key_Tab);
      EXPECT_FALSE(c.Field->text().contains(decimal)) << c.Field->text().toStdString();
      // Leaving the field must keep the number as well as the text: "12005" must still give
      // 120050000.
      EXPECT_EQ(c.Field->InitText(), QString(c.Typed).toLongLong() * 10000);
    }
    SavePicture(f, "ConfigMainForm_ports");

    // The window's own background colour serves as the reference: a field that cannot be edited
    // must blend into it, and an editable one must stand out.
    const QColor window = f.palette().color(QPalette::Window);
    for (QLineEdit* shown : {ui::testing::Find<ui::TQuenzEdit>(f, "NombreEdit"), ui::testing::Find<ui::TQuenzEdit>(f, "SiglasEdit")}) {
      EXPECT_TRUE(shown->isReadOnly());
      EXPECT_EQ(shown->palette().color(QPalette::Base), window) << shown->objectName().toStdString();
    }
    EXPECT_NE(ui::testing::Find<ui::TQuenzEdit>(f, "NitEdit")->palette().color(QPalette::Base), window) << "an editable field keeps the entry colour";
    ui::testing::Find<QTabWidget>(f, "MainPage")->setCurrentWidget(ui::testing::Find<QWidget>(f, "TabSheet1"));
    SavePicture(f, "ConfigMainForm_readonly");
    ui::testing::ClickControl(f, "CancelarBtn002");
  });
  ui::Application()->OnBeep = nullptr;
}

TEST_F(ConfigMainFormTest, TheRegistryMakesTheWindowByClassName) {
  // Made without an owner widget, so the smart pointer is the one that has to free it.
  ui::TFormPtr<ui::TForm> made(MakeWindow("TConfigMainForm", nullptr));
  EXPECT_NE(dynamic_cast<TConfigMainForm*>(made.get()), nullptr);
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  made.reset();
  ui::testing::AnswerNextModal(ui::mrOk);
  // A name that is not registered shows the notice and returns null, so a caller has to check the
  // result before using it.
  EXPECT_EQ(MakeWindow("TNoSuchForm", nullptr), nullptr);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, kWindowNotAvailable);
}

}  // namespace
}  // namespace tarvel::shell
