// The program after a real log-in: what the log-in leaves behind for the
// windows opened after it (the working date, the users table as the users
// window reads it), and the log-in window's keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <string>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program::testing {
namespace {

class ProgramLogIn : public ProgramSessionFixture {
 protected:
  // Starts the program; the log-in gets the demo key and then Key (Enter
  // or a click on "&Aceptar" when Key is 0).
  shell::TQuenzSistemaMenuForm& StartWith(int Key) {
    shell::TQuenzSistemaMenuForm& main = StartProgram();
    accepted = LogIn(Key);
    return main;
  }
  bool LoggedIn() const {
    return program->MainForm()->MenuBar1->Menu() == &shell::MenuDataModule()->SistemaMenu;
  }
  bool accepted = false;
};

TEST_F(ProgramLogIn, ReturnAfterTheKeyLogsIn) {
  StartWith(Qt::Key_Return);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(LoggedIn());
}

TEST_F(ProgramLogIn, EnterOfTheKeypadAfterTheKeyLogsIn) {
  StartWith(Qt::Key_Enter);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(LoggedIn());
}

TEST_F(ProgramLogIn, SetsTheWorkingDate) {
  StartWith(0);
  ASSERT_TRUE(LoggedIn());
  // The working date is the session's date text: today, in the session's
  // date format, the one the printouts' "Fecha :" shows.
  EXPECT_FALSE(shell::SessionSettings().FechaTrabajo.empty());
  EXPECT_EQ(shell::SessionSettings().FechaTrabajo, shell::CommonSettings().FallbackDateText);
}

// The users window after the log-in: a saved user is picked again through
// "Usuarios :" and shown, whatever index the log-in searched the users by.
TEST_F(ProgramLogIn, UsersWindowPicksAUserAfterTheLogIn) {
  StartWith(0);
  ASSERT_TRUE(LoggedIn());
  RunWindow<config::TUsersMainForm>("Sistema_MenuUsuarios", [&](config::TUsersMainForm& form) {
    ui::testing::Find<QToolButton>(form, "B_Insertar")->click();
    auto type = [](QLineEdit* e, const QString& text) {
      e->clear();
      QTest::keyClicks(e, text);
    };
    type(ui::testing::Find<QLineEdit>(form, "E_Nombre"), QStringLiteral("ana"));
    type(ui::testing::Find<QLineEdit>(form, "E_Descripcion"), QStringLiteral("Descripcion de ana"));
    type(ui::testing::Find<QLineEdit>(form, "E_Clave"), QStringLiteral("UNO"));
    type(ui::testing::Find<QLineEdit>(form, "E_Clave2"), QStringLiteral("UNO"));
    ui::testing::Find<QToolButton>(form, "B_Grabar")->click();
    ui::testing::Find<QToolButton>(form, "B_Cancelar")->click();
    ui::testing::ChooseItem(form, "URL_USERS", QStringLiteral("ana"));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(form, "E_Nombre")->text(), QStringLiteral("ana"));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(form, "E_Descripcion")->text(), QStringLiteral("Descripcion de ana"));
    ui::testing::Find<QToolButton>(form, "B_Cancelar")->click();
    form.Close();
  });
}

// A person's click on a menu entry: the bar's button drops its menu, and
// the entry is clicked in the dropped menu.
void ClickByMouse(shell::TQuenzSistemaMenuForm& Main, const std::string& Name, bool& Dropped) {
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  ASSERT_NE(item, nullptr);
  shell::TMenuItem* root = item;
  while (root->Parent() && root->Parent()->Parent()) root = root->Parent();
  int button = -1;
  for (int i = 0; i < Main.MenuBar1->ButtonCount(); ++i)
    if (Main.MenuBar1->ButtonItem(i) == root) button = i;
  ASSERT_GE(button, 0) << Name;
  QAction* action = Main.MenuBar1->ActionOf(item);
  ASSERT_NE(action, nullptr);
  Dropped = false;
  QTimer::singleShot(50, [&Dropped, action] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    Dropped = true;
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
  });
  // A popup left open would wait for ever: closed after a while.
  QTimer::singleShot(3000, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QTest::mouseClick(Main.MenuBar1->Buttons(button), Qt::LeftButton);
}

// After a window of the menu closes, the log-in is shown again (the main
// window starts the session anew); once it is answered, the next click on
// the menu opens its window.
TEST_F(ProgramLogIn, TheNextMenuClickAfterTheLogInShownAgainOpensItsWindow) {
  shell::TQuenzSistemaMenuForm& main = StartWith(0);
  ASSERT_TRUE(LoggedIn());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    bool opened = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      opened = qobject_cast<config::TUsersMainForm*>(&w) != nullptr;
      return ui::mrCancel;
    });
    bool dropped = false;
    ClickByMouse(main, "Sistema_MenuUsuarios", dropped);
    ui::testing::ProcessEvents();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(opened) << "the click on the menu opened nothing";
    if (!opened) ui::testing::ClearModalAnswers();
    // The log-in, shown again, answered with the key.
    bool shown = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
      shown = true;
      QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
      ui::testing::ClickControl(login, "B_Aceptar001");
      clock->Advance(500);
      return ui::mrNone;
    });
    clock->Advance(1);
    ui::testing::ProcessEvents();
    clock->Advance(1);
    ui::testing::ProcessEvents();
    EXPECT_TRUE(shown) << "the log-in was not shown again";
    if (!shown) ui::testing::ClearModalAnswers();
    EXPECT_TRUE(LoggedIn());
  }
}

}  // namespace
}  // namespace tarvel::program::testing
