/*
 * Runs the administrative menu's permission editor as the users window does and checks what
 * reaches the user's list. The fixture puts its own menu module in the program-wide place, reads a
 * full list from it and keeps that list's lines for comparison. Each test queues a session that
 * acts on the open editor, then looks at the changed lines and at the module's own menu, which the
 * editing must leave as it was.
 */
#include "app/config/ui/QuenzFileMenuUsers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "app/config/core/WalkMenu.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/MenuBar.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;

// The permission editor run by the users window's routine over a menu data
// module of its own, the user's list a new user's.
class QuenzFileMenuUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    FSavedModule = shell::MenuDataModule();
    shell::MenuDataModule() = &module;
    // The fallback date is program-wide too, so it is fixed for the test and put back in TearDown.
    FSavedDate = shell::CommonSettings().FallbackDateText;
    shell::CommonSettings().FallbackDateText = "13/12/2026";
    std::vector<std::string> scratch;
    // Reading the untouched menu gives the list of a user without changes of his own. The lines
    // for comparison must be taken after this, while the list is still unedited.
    WalkMenu(wmRead, module.AdminMenu, adm, scratch, nullptr);
    before = Lines();
  }
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    shell::MenuDataModule() = FSavedModule;
    shell::CommonSettings().FallbackDateText = FSavedDate;
  }
  // Runs the routine; Session runs on the shown editor.
  bool Run(const std::function<void(TQuenzFileMenuUsers&)>& session) {
    AnswerNextModal([&](QWidget& window) {
      auto* editor = qobject_cast<TQuenzFileMenuUsers*>(&window);
      EXPECT_NE(editor, nullptr);
      if (editor) session(*editor);
      // No button is chosen for the session, so the session itself has to end the dialog, by Close
      // or by the restore command; otherwise the run would not return.
      return ui::mrNone;
    });
    const bool restored = B_ConfigMenuClick(nullptr, "Ana", adm, handle);
    // Nothing left in the queue proves that the editor really opened and the session ran.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return restored;
  }
  // Joins caption and permission digit, so one comparison covers both: "&Ventas" with permission 0
  // becomes "&Ventas0". Entries without a caption are unused places of the array and are left out.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const shell::MenuPermissionEntry& e : adm)
      if (!e.Caption.empty()) out.push_back(e.Caption + static_cast<char>('0' + e.Enabled));
    return out;
  }
  static QTreeWidgetItem* NodeOf(TQuenzFileMenuUsers& e, const std::string& name) {
    for (QTreeWidgetItemIterator it(ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig")); *it; ++it)
      if (shell::TQuenzFileMenuForm::NodeItem(*it)->Name() == name) return *it;
    // Throws instead of answering null, so a wrong item name ends the test with that name in the
    // message.
    throw std::runtime_error("no node for " + name);
  }
  static void Click(TQuenzFileMenuUsers& e, QTreeWidgetItem* node) {
    QTreeWidget* tree = ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig");
    // The click goes to the node's place on the screen, so the node must be scrolled into view
    // before its rectangle is taken.
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
  }
  static void Rename(TQuenzFileMenuUsers& e, QTreeWidgetItem* node, const char* text) {
    QTreeWidget* tree = ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig");
    tree->editItem(node);
    // The tree creates its line editor as a child of the viewport only once editing has begun.
    // Return commits the text, and the events are then run so that the form's handling is
    // finished.
    auto* field = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(text));
    QTest::keyClick(field, Qt::Key_Return);
    ui::testing::ProcessEvents();
  }
  // The positions where the saved lines differ from the list before.
  std::vector<std::string> Changed() const {
    std::vector<std::string> out;
    const std::vector<std::string> now = Lines();
    EXPECT_EQ(now.size(), before.size());
    // The limit on both sizes keeps the loop within the shorter list when the expectation above
    // has failed.
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
      if (now[i] != before[i]) out.push_back(now[i]);
    return out;
  }

  shell::TMenuDataModule module;
  shell::TMenuPermissionArray adm{};
  std::vector<std::string> handle;
  std::vector<std::string> before;

 private:
  shell::TMenuDataModule* FSavedModule = nullptr;
  std::string FSavedDate;
};

// Switching off a top-level menu must write a single 0. The items below it keep their own
// permission, so they come back unchanged when the menu is switched on again.
TEST_F(QuenzFileMenuUsersTest, UncheckingATopLevelNodeWritesZeroForThatItemOnly) {
  const bool restored = Run([](TQuenzFileMenuUsers& e) {
    EXPECT_EQ(e.windowTitle().toStdString(), "CONFIGURACION MENU ADMINISTRATIVO DE ANA");
    EXPECT_EQ(e.property("HelpContext").toInt(), 5000);
    EXPECT_TRUE(e.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(e.ToolBar1->isVisible());
    EXPECT_TRUE(ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig")->isVisible());
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig")->topLevelItemCount(), 10);
    EXPECT_EQ(e.MenuBar1->ButtonCount(), 10);
    QTreeWidgetItem* ventas = NodeOf(e, "MainMenu_Ventas");
    ventas->setCheckState(0, Qt::Unchecked);
    Click(e, ventas);
    EXPECT_FALSE(shell::TQuenzFileMenuForm::NodeItem(ventas)->Enabled());
    // '-' typed on the tree is swallowed.
    QTest::keyClick(ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig"), '-');
    NodeOf(e, "MainMenu_Compras")->setExpanded(true);
    ui::testing::ProcessEvents();
    ui::testing::SaveWindowPicture(e, "TQuenzFileMenuUsers");
    e.Close();
  });
  EXPECT_FALSE(restored);
  EXPECT_EQ(Changed(), (std::vector<std::string>{"&Ventas0"}));
  // The sub-items of "&Ventas" keep their own digits.
  EXPECT_EQ(shell::BuildMenuList(adm).find("&Facturas1\r\n") != std::string::npos, true);
  // AdminMenu is as before: its captions and every item enabled.
  EXPECT_TRUE(module.Item("MainMenu_Ventas").Enabled());
}

TEST_F(QuenzFileMenuUsersTest, RenamingToAnEmptyTextKeepsTheCaption) {
  Run([](TQuenzFileMenuUsers& e) {
    // The empty text must be refused, so of the two renamings only the second appears among the
    // changed lines. That caption is stored as typed, without an "&".
    Rename(e, NodeOf(e, "Menu_Facturas"), "");
    Rename(e, NodeOf(e, "MainMenu_Compras"), "Compras y gastos");
    e.Close();
  });
  EXPECT_EQ(Changed(), (std::vector<std::string>{"Compras y gastos1"}));
  EXPECT_EQ(module.Item("MainMenu_Compras").Caption(), "&Compras");
}

TEST_F(QuenzFileMenuUsersTest, RestoringDefaultsSavesTheTemplateMenuEveryLineEndingInOne) {
  // Two deviations, a caption and a permission, give the restore something to undo; the second
  // shows as the unchecked first node below.
  adm[3] = {"Mi inventario", 0};
  adm[0].Enabled = 0;
  const bool restored = Run([](TQuenzFileMenuUsers& e) {
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(e, "TreeMenuConfig")->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // The command closes the editor as well, so this session needs no Close.
    e.Restablecervalorespordefecto1->trigger();
  });
  EXPECT_TRUE(restored);
  shell::TMenuPermissionArray expected{};
  std::vector<std::string> scratch;
  // The expected list is read from TemplateMenu and not from AdminMenu, because the defaults come
  // from the template.
  WalkMenu(wmRead, module.TemplateMenu, expected, scratch, nullptr);
  EXPECT_EQ(adm, expected);
  const std::string list = shell::BuildMenuList(adm);
  int lines = 0;
  // Each line ends in a carriage return and a line feed, so the character before p is the
  // permission digit; the search goes on two places further, behind that pair.
  for (std::size_t p = list.find("\r\n"); p != std::string::npos; p = list.find("\r\n", p + 2)) {
    ++lines;
    EXPECT_EQ(list[p - 1], '1');
  }
  EXPECT_EQ(lines, 220);
  // The caption "Mi inventario" belonged to the user's list alone and must not have stayed on the
  // module's menu.
  EXPECT_EQ(module.AdminMenu.Items().Items(0).Items(2).Caption(), "&Inventario");
}

}  // namespace
}  // namespace tarvel::config
