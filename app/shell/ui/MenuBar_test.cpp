/*
 * Drives a TMenuBar made of real Qt widgets and checks that it mirrors a menu tree. The fixture
 * gives each test a fresh menu module and a hidden window that owns the bar. A test sets a menu,
 * changes or clicks its items and reads the result back through the bar's accessors. The bar keeps
 * a pointer to the menu it shows, so tests either use the module's menus, which outlive the bar,
 * or control when a local menu goes.
 */
#include "app/shell/ui/MenuBar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/shell/core/MenuDataModule.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class MenuBarTest : public ::testing::Test {
 protected:
  // The application must exist before the first QWidget is made. The window stays hidden here;
  // tests that read isVisible() or use the mouse show it themselves.
  void SetUp() override {
    ui::testing::EnsureApplication();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    bar = new TMenuBar(window.get());
    layout->addWidget(bar);
    layout->addStretch();
    window->resize(900, 300);
  }
  // Frees the window, and the bar as its child, while the module's menus still exist, then runs
  // the events left pending.
  void TearDown() override {
    window.reset();
    ui::testing::ProcessEvents();
  }
  QStringList ButtonTexts() {
    QStringList out;
    for (int i = 0; i < bar->ButtonCount(); ++i) out << bar->Buttons(i)->text();
    return out;
  }
  // A separator becomes "-", so an expected list also checks where the separators stand.
  static QStringList Entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  }
  // Declared before the window, so it is destroyed after it, even if TearDown had not already
  // freed the window.
  TMenuDataModule module;
  std::unique_ptr<QWidget> window;
  // Owned by the window through its Qt parent; not to be deleted here and dangling once the window
  // is reset.
  TMenuBar* bar = nullptr;
};

TEST_F(MenuBarTest, ShowsOneButtonPerTopLevelItemWithItsDropDownMenu) {
  bar->SetMenu(&module.SistemaMenu);
  // text() returns the raw caption, so the "&" shortcut marks belong to the expected strings.
  EXPECT_EQ(ButtonTexts(), (QStringList{"&Archivos", "&Usuarios", "U&tilidades del Sistema", "&Sucursales", "A&yuda"}));
  // Compares addresses, so an equal caption on a different item would not pass.
  for (int i = 0; i < bar->ButtonCount(); ++i) EXPECT_EQ(bar->ButtonItem(i), &module.SistemaMenu.Items().Items(i));
  EXPECT_EQ(Entries(bar->DropMenu(0)),
            (QStringList{"&Datos Empresa", "-", "&Titulos y Correlativos", "&Instituciones Bancarias", "&Clasificaciones",
                         "Ti&pos de Retención", "&Ubicación Geográfica", "-", "&Formatos de Impresión", "-", "&Salir"}));
  EXPECT_EQ(Entries(bar->DropMenu(4)), (QStringList{"Acerca de ..", "-", "&Ayuda"}));
  EXPECT_EQ(bar->EdgeBorders(), 0);
  bar->SetButtonSize(47, 46);
  EXPECT_EQ(bar->Buttons(4)->minimumSize(), QSize(47, 46));

  // A sub-menu of the administrative menu drops its own entries.
  bar->SetMenu(&module.AdminMenu);
  EXPECT_EQ(bar->Buttons(9)->minimumSize(), QSize(47, 46)) << "new buttons take the size too";
  QAction* ajustes = bar->ActionOf(module.FindComponent("AjustesOption"));
  ASSERT_NE(ajustes, nullptr);
  // An item with sub-items has an entry that carries a nested QMenu; its own entries are read from
  // there.
  ASSERT_NE(ajustes->menu(), nullptr);
  EXPECT_EQ(Entries(ajustes->menu()),
            (QStringList{"&Ajustes de Existencias", "Aj&uste de Seriales y Existencias", "&Ajuste de Precios",
                         "&Máximos y Mínimos", "Aj&uste de Impuesto"}));

  bar->SetMenu(&module.SistemaMenu);
  window->show();
  ui::testing::SaveWindowPicture(*window, "TMenuBar");
  // Asked for after the last SetMenu, since each change of menu makes new drop-down menus. popup()
  // returns at once, where exec() would block the test until the menu closed.
  QMenu* drop = bar->DropMenu(0);
  drop->popup(bar->Buttons(0)->mapToGlobal(QPoint(0, bar->Buttons(0)->height())));
  ui::testing::ProcessEvents();
  ui::testing::SaveWindowPicture(*drop, "TMenuBar_Archivos");
  drop->close();
}

TEST_F(MenuBarTest, SettingTheSameMenuTwiceKeepsItsButtons) {
  bar->SetMenu(&module.SistemaMenu);
  // A QPointer turns null when its button is deleted, so the test can tell a kept button from a
  // new one that happens to reuse the old address.
  std::vector<QPointer<QToolButton>> before;
  for (int i = 0; i < bar->ButtonCount(); ++i) before.emplace_back(bar->Buttons(i));
  bar->SetMenu(&module.SistemaMenu);
  ui::testing::ProcessEvents();
  ASSERT_EQ(bar->ButtonCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->Buttons(i), before[static_cast<size_t>(i)].data());

  bar->SetMenu(&module.AdminMenu);
  // Events run before the QPointers are read, so a deletion that waits for the event loop is
  // counted too.
  ui::testing::ProcessEvents();
  EXPECT_EQ(bar->ButtonCount(), 10);
  for (const auto& old : before) EXPECT_TRUE(old.isNull()) << "the previous menu's buttons are freed";

  bar->SetMenu(nullptr);
  EXPECT_EQ(bar->ButtonCount(), 0);
  EXPECT_EQ(bar->Menu(), nullptr);
  module.AdminMenu.Items().Items(0).SetCaption("x");  // no longer followed
  EXPECT_EQ(bar->ButtonCount(), 0);
}

TEST_F(MenuBarTest, FollowsItemChanges) {
  bar->SetMenu(&module.AdminMenu);
  // isVisible() is true only when all parents are shown. With a hidden window the checks for a
  // hidden button would pass for nothing and those for a visible one would fail.
  window->show();
  TMenuItem& ventas = module.Item("MainMenu_Ventas");
  TMenuItem& facturas = module.Item("Menu_Facturas");
  const int ventasIndex = ventas.MenuIndex();

  ventas.SetCaption("&Ventas y más");
  EXPECT_EQ(bar->Buttons(ventasIndex)->text(), "&Ventas y más");
  ventas.SetVisible(false);
  EXPECT_FALSE(bar->Buttons(ventasIndex)->isVisible());
  ventas.SetVisible(true);
  EXPECT_TRUE(bar->Buttons(ventasIndex)->isVisible());
  ventas.SetEnabled(false);
  EXPECT_FALSE(bar->Buttons(ventasIndex)->isEnabled());

  // This pointer is kept across the changes below: caption, visibility and enabled state must
  // update the same action, not replace it.
  QAction* entry = bar->ActionOf(&facturas);
  ASSERT_NE(entry, nullptr);
  facturas.SetCaption("Facturas");
  facturas.SetVisible(false);
  EXPECT_EQ(entry->text(), "Facturas");
  EXPECT_FALSE(entry->isVisible());
  facturas.SetEnabled(false);
  EXPECT_FALSE(entry->isEnabled());

  // The users list turns the text-message entry into a separator.
  module.Item("Menu_MensajeriaTexto").SetCaption("-");
  EXPECT_TRUE(bar->ActionOf(&module.Item("Menu_MensajeriaTexto"))->isSeparator());

  // Permission lines applied while the menu is shown.
  TMenuPermissionArray lines = MenuPermissionEntries(module.AdminMenu);
  // Entries 0 to 17 stay as read from the menu and those from 18 on become default ones. Once
  // applied, only button 0 may remain visible.
  std::fill(lines.begin() + 18, lines.end(), MenuPermissionEntry{});  // the maintenance group only
  ApplyMenuLines(module.AdminMenu, lines);
  EXPECT_TRUE(bar->Buttons(0)->isVisible());
  for (int i = 1; i < bar->ButtonCount(); ++i) EXPECT_FALSE(bar->Buttons(i)->isVisible()) << i;

  // Freed groups take their buttons with them.
  module.PruneBranchMenus(0);
  ui::testing::ProcessEvents();
  // The 10 buttons of this menu become 8, and the last one, button 7, must have moved on to the
  // item that is now eighth.
  EXPECT_EQ(bar->ButtonCount(), 8);
  EXPECT_EQ(bar->ButtonItem(7), &module.Item("MainMenu_Sistema"));
}

TEST_F(MenuBarTest, ChoosingAnEntryClicksItsItem) {
  bar->SetMenu(&module.SistemaMenu);
  std::vector<int> tags;
  // The handlers are set after the bar was built, so an entry has to look up OnClick when it is
  // chosen and not copy it during SetMenu.
  module.SistemaMenu.Walk([&](TMenuItem& item) { item.OnClick = [&](TMenuItem& sender) { tags.push_back(sender.Tag()); }; });
  bar->ActionOf(&module.Item("Sistema_MenuRespaldo"))->trigger();
  bar->ActionOf(&module.Item("Sistema_MenuAbout"))->trigger();
  module.Item("Sistema_MenuSalida").SetEnabled(false);
  bar->ActionOf(&module.Item("Sistema_MenuSalida"))->trigger();  // disabled: nothing
  EXPECT_EQ(tags, (std::vector<int>{50, 150}));

  // An item without sub-items is chosen by its button.
  TMainMenu flat("Flat");
  TMenuItem& only = flat.Items().Add("Solo", "&Solo");
  only.SetTag(7);
  only.OnClick = [&](TMenuItem& sender) { tags.push_back(sender.Tag()); };
  bar->SetMenu(&flat);
  window->show();
  QTest::mouseClick(bar->Buttons(0), Qt::LeftButton);
  EXPECT_EQ(tags.back(), 7);
  // flat is a local and is destroyed before TearDown frees the bar, so the bar lets go of it
  // first.
  bar->SetMenu(nullptr);
}

TEST_F(MenuBarTest, AnEntryThatRebuildsTheBarWhileChosenIsSafe) {
  bar->SetMenu(&module.SistemaMenu);
  int clicks = 0;
  // Refresh replaces the drop-down menus while the click that came through the old one is still
  // being handled, so the old menu must last until that call returns.
  module.Item("Sistema_MenuAbout").OnClick = [&](TMenuItem&) {
    ++clicks;
    bar->Refresh();
  };
  window->show();
  QMenu* drop = bar->DropMenu(4);
  drop->popup(bar->Buttons(4)->mapToGlobal(QPoint(0, bar->Buttons(4)->height())));
  ui::testing::ProcessEvents();
  QAction* about = bar->ActionOf(&module.Item("Sistema_MenuAbout"));
  // A mouse click instead of trigger(), so that the handler runs inside QMenu's own event code.
  // actionGeometry() needs the menu laid out, hence the popup above.
  QTest::mouseClick(drop, Qt::LeftButton, {}, drop->actionGeometry(about).center());
  ui::testing::ProcessEvents();
  EXPECT_EQ(bar->ButtonCount(), 5);
  // Only the address is compared; the old menu may be gone by now and must not be used.
  EXPECT_NE(bar->DropMenu(4), drop);
  EXPECT_EQ(clicks, 1);
}

TEST_F(MenuBarTest, AMenuDestroyedFirstLeavesTheBarEmpty) {
  // Held by pointer so that the menu can be destroyed while the bar still shows it.
  auto menu = std::make_unique<TMainMenu>("Short");
  menu->Items().Add("A", "&A").Add("A1", "A1");
  bar->SetMenu(menu.get());
  EXPECT_EQ(bar->ButtonCount(), 1);
  menu.reset();
  EXPECT_EQ(bar->ButtonCount(), 0);
  EXPECT_EQ(bar->Menu(), nullptr);
}

}  // namespace
}  // namespace tarvel::shell
