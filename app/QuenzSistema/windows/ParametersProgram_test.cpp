// The company parameters windows in the program itself: the whole program
// in this process, offscreen, on a copy of the demo company, with every
// window layer registered as main does; the parameters opened from their
// menu item, edited and saved; the user-defined fields window opened from
// the company file window's "C&onfigurar".

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/CrearEmpresaDemo/maker/DemoJoins.h"
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/config/ui/ConfigFile.h"
#include "app/config/ui/QuenzConfigFilesNewForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program {
namespace {

using ui::testing::AnswerNextModal;

// Runs the whole program in-process on a copy of the demo company and works its parameters windows
// through the main menu. Each test logs in, queues the answer for the window it expects, then
// clicks the menu item that shows it. The parameters are checked in two places: in the stored
// table, which StoredParameter reads with a table object of its own, and in the settings the
// running program holds. The last test goes one window deeper, from the company file window to the
// user-defined fields.
class ParametersProgramTest : public testing::ProgramSessionFixture {
 protected:
  // Logged in; the session start's timer then stays off.
  shell::TQuenzSistemaMenuForm& StartAndLogIn() {
    shell::TQuenzSistemaMenuForm& main = ProgramSessionFixture::StartAndLogIn();
    main.TimerLoad->SetEnabled(false);
    return main;
  }
  // Opens the table afresh on each call and reads its first record, so the answer comes from what
  // was saved and not from the window's controls.
  std::string StoredParameter(const char* Field) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
    t.SetTableName("SSistema.DAT");
    t.Open();
    t.First();
    return t.FieldByName(Field)->AsString();
  }
};

TEST_F(ParametersProgramTest, ParametersOpenFromTheirMenuItemAndSave) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  bool opened = false;
  AnswerNextModal([&](QWidget& w) {
    auto* form = qobject_cast<config::TConfigFile*>(&w);
    // Recorded before the early return, so a window of another type is cancelled and then reported
    // by the check after the click.
    opened = form != nullptr;
    if (!form) return ui::mrCancel;
    // The button with tag 6 is pressed before the fields are filled in, and the one with tag 8
    // afterwards, to save them.
    QTest::mouseClick(form->ToolButtonByTag(6), Qt::LeftButton);
    // Finds an entry control by the name of its table field. The cast gives null if the control is
    // not a line edit, so this suits only plain text fields.
    auto edit = [&](const char* field) { return qobject_cast<QLineEdit*>(form->FindNewControl(field)->Control.data()); };
    edit("NOMBRE_PRECIO1")->setText("Mayor");
    edit("NOMBRE_PRECIO2")->clear();
    edit("FECHA_INICIOPERIODO")->setText("01/01/2026");
    edit("FECHA_FINALPERIODO")->setText("31/12/2026");
    SavePicture(*form, QStringLiteral("QuenzSistema_parameters"));
    QTest::mouseClick(form->ToolButtonByTag(8), Qt::LeftButton);
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuTitulos");
  EXPECT_TRUE(opened);
  EXPECT_EQ(StoredParameter("NOMBRE_PRECIO1"), "Mayor");
  // The saved name must also reach the captions in memory, without a new start of the program.
  EXPECT_EQ(shell::LabelCaptions()[0], "Mayor");
  ui::testing::ProcessEvents();
}

// The demo company as its maker leaves it: the parameters open and save
// as they are, nothing typed (the current period is the demo's own).
TEST_F(ParametersProgramTest, TheDemoParametersSaveUnchanged) {
  // Done before the first read and before the login, so both the remembered values and the program
  // see the joined company.
  demo::JoinDemoCompany(folder.Path(), Today());
  const char* const fields[] = {"FECHA_INICIOPERIODO", "FECHA_FINALPERIODO", "NAMEPERIODO", "ESTADANO2000",
                                "NOMBRE_PRECIO1"};
  std::vector<std::string> before;
  for (const char* f : fields) before.push_back(StoredParameter(f));
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  bool opened = false;
  AnswerNextModal([&](QWidget& w) {
    auto* form = qobject_cast<config::TConfigFile*>(&w);
    opened = form != nullptr;
    if (!form) return ui::mrCancel;
    // Drops messages left from the start and login, so that the loop below reports only those
    // raised by editing and saving.
    ui::testing::ClearShownMessages();
    QTest::mouseClick(form->ToolButtonByTag(6), Qt::LeftButton);
    QTest::mouseClick(form->ToolButtonByTag(8), Qt::LeftButton);
    for (const ui::testing::TShownMessage& m : ui::testing::ShownMessages())
      ADD_FAILURE() << "message on saving: " << m.Text.toStdString();
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuTitulos");
  EXPECT_TRUE(opened);
  // Reads every field from the table again; saving without typing must leave each value as it was.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(StoredParameter(fields[i]), before[i]) << fields[i];
  int year, month, day;
  DecodeDate(Today(), year, month, day);
  // The period expected is the whole current year: if today falls in 2026, it runs from 01/01/2026
  // to 31/12/2026.
  EXPECT_EQ(shell::SessionSettings().FechaInicioPeriodo, "01/01/" + std::to_string(year));
  EXPECT_EQ(shell::SessionSettings().FechaFinPeriodo, "31/12/" + std::to_string(year));
  ui::testing::ProcessEvents();
}

TEST_F(ParametersProgramTest, UserDefinedFieldsOpenFromTheCompanyFileWindow) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  bool opened = false;
  AnswerNextModal([&](QWidget& w) {
    auto& company = static_cast<shell::TConfigMainForm&>(w);
    clock->Advance(300);  // the record loads
    // Two answers are queued in the order the windows appear: this one is taken by the warning,
    // the next by the fields window. Swapping them would give the warning the wrong handler.
    AnswerNextModal(ui::mrNo);  // the warning: go on
    AnswerNextModal([&](QWidget& fields) {
      auto* form = qobject_cast<config::TQuenzConfigFilesNewForm*>(&fields);
      opened = form != nullptr;
      if (form) {
        // Index 4 is the fifth entry of the combo box. Its text is looked up at run time, so the
        // test does not depend on the wording.
        ui::testing::ChooseItem(*form, "ComboFiles", ui::testing::Find<QComboBox>(*form, "ComboFiles")->itemText(4));
        SavePicture(*form, QStringLiteral("QuenzSistema_user_fields"));
      }
      return ui::mrCancel;
    });
    ui::testing::ClickControl(company, "ConfigBtn");
    // Reached only after the fields window has closed, because the click above returns after its
    // modal run. This button closes the company window itself, hence mrNone below.
    ui::testing::ClickControl(company, "CancelarBtn002");
    return ui::mrNone;
  });
  ClickItem(main, "Sistema_Configuracion");
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace tarvel::program
