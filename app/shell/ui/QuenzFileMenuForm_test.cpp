/*
 * Drives a TQuenzFileMenuForm over the menus of a TMenuDataModule and checks that tree, menu item
 * and bar stay in step. The fixture builds a fresh form per test under a fixed fallback date.
 * FillTree then gives each menu item a node and hands the same menu to the form and its bar. The
 * tests act through the widgets (clicks, key strokes, triggered actions) or call a handler
 * directly, then read the result from the module's items. The last test leaves the menus aside and
 * covers the glyph hook that dresses buttons by the number in their names.
 */
#include "app/shell/ui/QuenzFileMenuForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class QuenzFileMenuFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    // The common settings are shared by the whole process, so the old text is kept here for
    // TearDown to put back. The fixed date goes in before the form is created, because the
    // creation test reads it from the status bar without showing the window.
    FSavedDate = CommonSettings().FallbackDateText;
    CommonSettings().FallbackDateText = "13/12/2026";
    form.reset(ui::TForm::Create<TQuenzFileMenuForm>(nullptr));
  }
  void TearDown() override {
    // The form goes first, while the module whose items its nodes and bar refer to is still alive.
    // The events are processed last, so that work still posted does not run into the next test.
    form.reset();
    CommonSettings().FallbackDateText = FSavedDate;
    ui::testing::ProcessEvents();
  }
  // The tree of a menu as the permission editor builds it: every node
  // checked, the menu shown on the bar and edited.
  void FillTree(TMenu& menu) {
    // A std::function, because the lambda has to call itself by name. AddMenuNode returns the new
    // node, which becomes the parent for the sub-items of the same item, so the tree gets the
    // nesting of the menu.
    std::function<void(QTreeWidgetItem*, TMenuItem&)> add = [&](QTreeWidgetItem* parent, TMenuItem& item) {
      for (int i = 0; i < item.Count(); ++i) add(form->AddMenuNode(parent, item.Items(i), true), item.Items(i));
    };
    // The root item gets no node of its own. Its children are added under a null parent and so
    // become the top-level nodes.
    add(nullptr, menu.Items());
    form->SetEditedMenu(&menu);
    form->MenuBar1->SetMenu(&menu);
    // The tree starts hidden. It must be visible, and the form sized and shown, before ClickNode
    // can get a usable rectangle for a node.
    ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig")->setVisible(true);
    form->resize(800, 600);
    form->Show();
  }
  // Searches by the item's name and not by the node's text, since renaming changes the text. An
  // unknown name throws, so a mistyped one fails the test instead of handing a null node to the
  // caller.
  QTreeWidgetItem* NodeOf(const std::string& name) {
    for (QTreeWidgetItemIterator it(ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig")); *it; ++it)
      if (TQuenzFileMenuForm::NodeItem(*it)->Name() == name) return *it;
    throw std::runtime_error("no node for " + name);
  }
  void ClickNode(QTreeWidgetItem* node) {
    QTreeWidget* tree = ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig");
    // A node outside the visible part has no place to click, so it is scrolled into view first.
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree.
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
  }
  // Declared before the form so that it is destroyed after it: the form keeps working with the
  // address of a menu in here.
  TMenuDataModule module;
  ui::TFormPtr<TQuenzFileMenuForm> form;
  std::string FSavedDate;
};

TEST_F(QuenzFileMenuFormTest, CreationGivesTheResourceAndTheDatePanel) {
  EXPECT_EQ(form->Tag(), 200);
  EXPECT_EQ(form->minimumSize(), QSize(640, 480));
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(form->MenuStatusBar->PanelCount(), 7);
  EXPECT_EQ(form->MenuStatusBar->PanelText(5), "13/12/2026");
  // The form has not been shown, so isVisible() would be false for any child. isVisibleTo tells
  // whether the tree itself is hidden.
  EXPECT_FALSE(ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig")->isVisibleTo(form.get()));
  EXPECT_EQ(form->MenuBar1->parentWidget(), ui::testing::Find<QFrame>(*form, "CoolBar1"));
  EXPECT_EQ(form->ToolBar1->parentWidget(), ui::testing::Find<QFrame>(*form, "CoolBar1"));
  const std::tuple<QAction*, const char*, const char*, int> pop[] = {
      {form->ExpandirTodas1, "ExpandirTodas1", "Expandir Todas", 0},
      {form->ContraerTodas1, "ContraerTodas1", "ContraerTodas", 1},
      {form->MarcarTodas1, "MarcarTodas1", "Marcar Todas", 2},
      {form->DesmarcarTodas1, "DesmarcarTodas1", "Desmarcar Todas", 3},
      {form->Restablecervalorespordefecto1, "Restablecervalorespordefecto1", "Restablecer valores por defecto", 4},
  };
  for (const auto& [action, name, caption, tag] : pop) {
    EXPECT_EQ(action->objectName(), name);
    EXPECT_EQ(action->text(), caption);
    EXPECT_EQ(ui::TagOf(action), tag);
  }
  // The separator holds position 4 of the menu while tag 4 belongs to the restore command, so tags
  // must not be taken for positions.
  EXPECT_TRUE(form->PopTreeView->actions()[4]->isSeparator());
}

TEST_F(QuenzFileMenuFormTest, ResizePlacesTheDecorationImages) {
  ui::testing::Find<QLabel>(*form, "ImageRight")->resize(100, 60);
  ui::testing::Find<QLabel>(*form, "ImageDown")->resize(81, 60);
  ui::testing::Find<QLabel>(*form, "ImageCentro")->resize(251, 200);
  // For a width of 800: ImageRight goes to 800 - 100 - 15 = 685, ImageDown to (800 - 100 - 81 -
  // 15) / 2 = 302 and ImageCentro to (800 - 251) / 2 = 274. FormResize is called by hand because a
  // hidden window gets its resize event only when shown.
  for (int width : {800, 1024, 641}) {
    form->resize(width, 600);
    form->FormResize();
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageRight")->x(), width - 100 - 15) << width;
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageDown")->x(), (width - 100 - 81 - 15) / 2) << width;
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageCentro")->x(), (width - 251) / 2) << width;
  }
  // An odd remainder divides toward zero.
  form->resize(641, 600);
  // ImageDown has the odd remainder: 641 - 100 - 81 - 15 = 445, halved to 222. ImageCentro divides
  // evenly, 390 / 2 = 195.
  form->FormResize();
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageDown")->x(), 222);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageCentro")->x(), 195);
}

TEST_F(QuenzFileMenuFormTest, ImageMouseDownMovesByTheMiddleButtonBit) {
  ui::testing::Find<QLabel>(*form, "ImageCentro")->move(100, 50);
  // The value 8 moves the image by 4 pixels right and down. The values 1 and 0 each move it 4
  // back, so the two calls below lead from (104, 54) over (100, 50) to (96, 46).
  form->MenuImage0MouseDown(ui::testing::Find<QLabel>(*form, "ImageCentro"), 8);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageCentro")->pos(), QPoint(104, 54));
  form->MenuImage0MouseDown(ui::testing::Find<QLabel>(*form, "ImageCentro"), 1);
  form->MenuImage0MouseDown(ui::testing::Find<QLabel>(*form, "ImageCentro"), 0);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "ImageCentro")->pos(), QPoint(96, 46));
}

TEST_F(QuenzFileMenuFormTest, ClickingANodeGivesItsItemTheCheckedState) {
  FillTree(module.AdminMenu);
  QTreeWidgetItem* ventas = NodeOf("MainMenu_Ventas");
  // Setting the state is only half of the step: the click that follows carries the node's state
  // over to the menu item and the bar.
  ventas->setCheckState(0, Qt::Unchecked);
  ClickNode(ventas);
  EXPECT_FALSE(module.Item("MainMenu_Ventas").Enabled());
  // The index is the place of this item among the bar's buttons, so it depends on the order of the
  // top-level items in AdminMenu.
  EXPECT_FALSE(form->MenuBar1->Buttons(2)->isEnabled());
  EXPECT_TRUE(module.Item("Menu_Facturas").Enabled()) << "sub-items keep their own state";
  ventas->setCheckState(0, Qt::Checked);
  ClickNode(ventas);
  EXPECT_TRUE(module.Item("MainMenu_Ventas").Enabled());
  EXPECT_TRUE(form->MenuBar1->Buttons(2)->isEnabled());
  // Just for the saved picture. The node is checked again by now, which it must be, as an
  // unchecked one refuses to expand.
  NodeOf("MainMenu_Ventas")->setExpanded(true);
  ui::testing::ProcessEvents();
  ui::testing::SaveWindowPicture(*form, "TQuenzFileMenuForm");
}

// Closing the window while a node is being renamed: the open editor loses
// its focus as the widgets go and must not commit into the form being taken
// down; the typed text is dropped.
TEST_F(QuenzFileMenuFormTest, ClosingTheWindowWhileANodeIsRenamedDropsTheText) {
  FillTree(module.AdminMenu);
  QTreeWidget* tree = ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig");
  QTreeWidgetItem* node = NodeOf("Menu_Facturas");
  const std::string caption = module.Item("Menu_Facturas").Caption();
  form->show();
  tree->show();
  // Only an active window can give its editor the focus. The ASSERT on hasFocus below guards this:
  // without focus there would be none to lose, and the test would pass without trying anything.
  form->activateWindow();
  ui::testing::ProcessEvents();
  tree->setCurrentItem(node);
  tree->editItem(node);
  auto* editor = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Sin guardar"));
  editor->setFocus();
  ui::testing::ProcessEvents();
  ASSERT_TRUE(editor->hasFocus());
  // Destroys the form with the editor still open. The events processed next would run a commit
  // that was merely posted, and the caption is then read from the module, which outlives the form.
  form.reset();
  ui::testing::ProcessEvents();
  EXPECT_EQ(module.Item("Menu_Facturas").Caption(), caption);
}

TEST_F(QuenzFileMenuFormTest, RenamingANodeRenamesItsItem) {
  FillTree(module.AdminMenu);
  QTreeWidget* tree = ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig");
  struct Case {
    const char* Typed;
    const char* Caption;
  };
  // The cases build on each other, as the second expects the caption left by the first. The third
  // types 43 characters and keeps 40; the limit counts letters and not bytes, since the kept text
  // takes 41 bytes in UTF-8 because of its "ó".
  const Case cases[] = {
      {"Facturación", "Facturación"},
      {"", "Facturación"},  // an empty text keeps the caption
      {"Una descripción que pasa de cuarenta letras", "Una descripción que pasa de cuarenta let"},
  };
  QTreeWidgetItem* node = NodeOf("Menu_Facturas");
  for (const auto& c : cases) {
    tree->setCurrentItem(node);
    tree->editItem(node);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8(c.Typed));
    QTest::keyClick(editor, Qt::Key_Return);
    ui::testing::ProcessEvents();  // the editor commits from a posted call
    EXPECT_EQ(module.Item("Menu_Facturas").Caption(), c.Caption) << c.Typed;
    EXPECT_EQ(node->text(0), QString::fromUtf8(c.Caption)) << c.Typed;
    EXPECT_EQ(form->MenuBar1->ActionOf(&module.Item("Menu_Facturas"))->text(), QString::fromUtf8(c.Caption));
  }
  // Separators cannot be renamed.
  QTreeWidgetItem* line = NodeOf("N1");
  tree->setCurrentItem(line);
  tree->editItem(line);
  // An open editor is a child of the viewport, as the loop above relies on, so finding none shows
  // that the edit was refused.
  EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(QuenzFileMenuFormTest, OnlyCheckedNodesExpandAndTheMinusKeyIsSwallowed) {
  FillTree(module.AdminMenu);
  QTreeWidgetItem* ventas = NodeOf("MainMenu_Ventas");
  QTreeWidgetItem* compras = NodeOf("MainMenu_Compras");
  // Unchecked before the attempt to expand, so that the two setExpanded calls differ only in the
  // check state of their nodes.
  compras->setCheckState(0, Qt::Unchecked);
  ventas->setExpanded(true);
  compras->setExpanded(true);
  EXPECT_TRUE(ventas->isExpanded());
  EXPECT_FALSE(compras->isExpanded());

  // The '-' key would otherwise move to the next separator by keyboard search.
  QTreeWidget* tree = ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig");
  tree->setCurrentItem(NodeOf("Menu_Facturas"));
  tree->setFocus();
  QTest::keyClick(tree, '-');
  EXPECT_EQ(TQuenzFileMenuForm::NodeItem(tree->currentItem())->Name(), "Menu_Facturas");
  // The counterpart to '-': the keyboard search still works for another key and moves on from
  // Menu_Facturas to Menu_Apartados.
  QTest::keyClick(tree, '&');
  EXPECT_EQ(TQuenzFileMenuForm::NodeItem(tree->currentItem())->Name(), "Menu_Apartados");

  EXPECT_TRUE(form->TreeMenuConfigCalcNodeAttributes(ventas));
  EXPECT_FALSE(form->TreeMenuConfigCalcNodeAttributes(NodeOf("Menu_Facturas")));
}

TEST_F(QuenzFileMenuFormTest, PopUpCommandsByTag) {
  FillTree(module.AdminMenu);
  QTreeWidget* tree = ui::testing::Find<QTreeWidget>(*form, "TreeMenuConfig");
  // Two nodes are unchecked first so that the expand command has something to pass over while the
  // checked ones open.
  NodeOf("MainMenu_Compras")->setCheckState(0, Qt::Unchecked);
  NodeOf("AjustesOption")->setCheckState(0, Qt::Unchecked);

  form->ExpandirTodas1->trigger();
  EXPECT_TRUE(NodeOf("MainMenu_Transacciones")->isExpanded());
  EXPECT_TRUE(NodeOf("MainMenu_Inventario")->isExpanded());
  EXPECT_FALSE(NodeOf("AjustesOption")->isExpanded());
  EXPECT_FALSE(NodeOf("MainMenu_Compras")->isExpanded());
  EXPECT_TRUE(tree->isEnabled());

  form->ContraerTodas1->trigger();
  for (QTreeWidgetItemIterator it(tree); *it; ++it) EXPECT_FALSE((*it)->isExpanded());

  form->DesmarcarTodas1->trigger();
  // Items and nodes are counted apart, one from the menu and one from the tree, so a command that
  // changed only one side would show.
  int enabled = 0, checked = 0;
  module.AdminMenu.Walk([&](TMenuItem& item) { enabled += item.Enabled(); });
  for (QTreeWidgetItemIterator it(tree); *it; ++it) checked += (*it)->checkState(0) == Qt::Checked;
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(checked, 0);
  // Looks at an entry inside a submenu of the bar, to see that the command reaches below the top
  // level.
  EXPECT_FALSE(form->MenuBar1->ActionOf(&module.Item("AjustesOption"))->menu()->actions()[0]->isEnabled());
  EXPECT_TRUE(module.Item("Menu_Facturas").Visible()) << "visibility is not touched";

  form->MarcarTodas1->trigger();
  enabled = checked = 0;
  module.AdminMenu.Walk([&](TMenuItem& item) { enabled += item.Enabled(); });
  for (QTreeWidgetItemIterator it(tree); *it; ++it) checked += (*it)->checkState(0) == Qt::Checked;
  // FillTree makes one node per item, so both counts come to the same number. An item added to or
  // taken from AdminMenu changes both.
  EXPECT_EQ(enabled, 220);
  EXPECT_EQ(checked, 220);
  EXPECT_TRUE(form->MenuBar1->ActionOf(&module.Item("Menu_Facturas"))->isEnabled());
  // Read before the trigger so that the true below can only come from the command. That command
  // also hides the form, which is why it is tried last.
  EXPECT_FALSE(form->RestoreDefaults());

  form->Restablecervalorespordefecto1->trigger();
  EXPECT_TRUE(form->RestoreDefaults());
  EXPECT_FALSE(form->isVisible());
}

TEST_F(QuenzFileMenuFormTest, ApplyMenuLinesOnTheAdministrativeMenu) {
  // The first entry belongs to MainMenu_Mantenimiento. Replacing it with a new caption and a 0
  // renames and hides that item, while Menu_Categorias, whose entry is unchanged, stays visible.
  TMenuPermissionArray lines = MenuPermissionEntries(module.AdminMenu);
  lines[0] = {"Mantenimiento", 0};
  TQuenzFileMenuForm::ApplyMenuLines(module.AdminMenu, lines);
  EXPECT_EQ(module.Item("MainMenu_Mantenimiento").Caption(), "Mantenimiento");
  EXPECT_FALSE(module.Item("MainMenu_Mantenimiento").Visible());
  EXPECT_TRUE(module.Item("Menu_Categorias").Visible());
}

// A window whose buttons take glyphs by the number their names end with.
class TGlyphForm : public TEForm {
 public:
  explicit TGlyphForm(QWidget* owner) : TEForm(owner) {
    for (const char* name : {"B_Grabar012", "B_Salir005", "B_Otro099", "B_Plain"}) {
      auto* button = new QPushButton(this);
      button->setObjectName(QLatin1String(name));
    }
  }
};

TEST(ButtonGlyphTest, ButtonsTakeTheThemeGlyphOfTheirNumber) {
  ui::testing::EnsureApplication();
  // The hook is shared by the process, so it is saved here and put back at the end. It has to be
  // installed before the form is created.
  const auto saved = ShellDialogs().ButtonGlyph;
  InstallButtonGlyphs();
  ui::TFormPtr<TGlyphForm> form(ui::TForm::Create<TGlyphForm>(nullptr));
  auto icon = [&](const char* name) { return form->findChild<QPushButton*>(QLatin1String(name))->icon(); };
  const QString saveFile = QStringLiteral("/usr/share/icons/Adwaita/16x16/actions/document-save-symbolic.symbolic.png");
  // The pixels are compared only where this theme file exists; elsewhere the checks for a non-null
  // icon have to do. Both images are brought to one format because QImage counts different formats
  // as unequal.
  if (QFileInfo::exists(saveFile)) {
    EXPECT_EQ(icon("B_Grabar012").pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(saveFile).convertToFormat(QImage::Format_ARGB32));
  }
  EXPECT_FALSE(icon("B_Grabar012").isNull());
  EXPECT_FALSE(icon("B_Salir005").isNull());
  EXPECT_TRUE(icon("B_Otro099").isNull()) << "a number outside the list keeps the button's glyph";
  EXPECT_TRUE(icon("B_Plain").isNull());
  // Valid numbers run from 1 to ButtonGlyphCount() inclusive. Both neighbours throw when asked for
  // directly, whereas a button with such a number just keeps its glyph.
  for (int n = 1; n <= ButtonGlyphCount(); ++n) EXPECT_FALSE(ButtonGlyph(n).isNull()) << n;
  EXPECT_THROW(ButtonGlyph(0), std::out_of_range);
  EXPECT_THROW(ButtonGlyph(ButtonGlyphCount() + 1), std::out_of_range);
  EXPECT_EQ(ButtonGlyphName(12), "document-save");
  ShellDialogs().ButtonGlyph = saved;
}

}  // namespace
}  // namespace tarvel::shell
