/*
 * Checks the menu walk in its three modes, on the program's administrative menu and on a small
 * hand-made one. The first test compares a read walk with the list maker used elsewhere. The
 * second runs a build walk, changes the menu as an editor would, and restores it with the captions
 * the build walk collected.
 */
#include "app/config/core/WalkMenu.h"

#include <gtest/gtest.h>

#include <map>

#include "app/shell/core/MenuDataModule.h"

namespace tarvel::config {
namespace {

// A tree that records each node's caption, parent and check.
struct TRecordingTree : IMenuTree {
  // Parent is an index into Nodes, or -1 at the top level.
  struct TNode {
    std::string Caption;
    int Parent;
    bool Checked;
    shell::TMenuItem* Item;
  };
  std::vector<TNode> Nodes;
  // The handle is the node's index plus one, cast to a pointer, so the first node is not null,
  // which would mean top level. Handle 1 coming back as Parent therefore gives index 0.
  void* AddNode(void* Parent, const std::string& Caption, shell::TMenuItem& Item, bool Checked) override {
    const int parent = Parent == nullptr ? -1 : static_cast<int>(reinterpret_cast<std::intptr_t>(Parent)) - 1;
    Nodes.push_back({Caption, parent, Checked, &Item});
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(Nodes.size()));
  }
};

TEST(WalkMenuTest, AdministrativeMenuReadInMode1WritesOneLinePerItem) {
  shell::TMenuDataModule module;
  ASSERT_EQ(module.AdminMenu.ItemCount(), 220);
  shell::TMenuPermissionArray adm{};
  std::vector<std::string> handle;
  WalkMenu(wmRead, module.AdminMenu, adm, handle, nullptr);
  const std::string list = shell::BuildMenuList(adm);
  int lines = 0;
  for (std::size_t p = list.find("\r\n"); p != std::string::npos; p = list.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 220);
  // Each line is the caption followed directly by its enabled digit; both lines shown take 17
  // characters with their CR LF.
  EXPECT_EQ(list.substr(0, 34), "&Mantenimiento1\r\nDe&partamentos1\r\n");
  EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
  // The same list the main window's list maker gives.
  EXPECT_EQ(list, shell::BuildMenuList(shell::MenuPermissionEntries(module.AdminMenu)));
}

TEST(WalkMenuTest, Mode0BuildsTheTreeFromTheArrayAndMode2RestoresTheMenu) {
  shell::TMainMenu menu("M");
  shell::TMenuItem& top = menu.Items().Add("A", "&Archivos");
  top.Add("A1", "&Datos");
  top.Add("A2", "-");
  menu.Items().Add("B", "&Ayuda");
  // Entries follow pre-order: &Archivos is 0, its children &Datos and the separator are 1 and 2,
  // and &Ayuda is 3.
  shell::TMenuPermissionArray entries{};
  entries[0] = {"&Ficheros", 1};
  entries[1] = {"&Datos", 0};
  entries[2] = {"-", 1};
  entries[3] = {"Ayuda", 0};
  std::vector<std::string> handle;
  TRecordingTree tree;
  WalkMenu(wmBuild, menu, entries, handle, &tree);
  EXPECT_EQ(handle, (std::vector<std::string>{"&Archivos", "&Datos", "-", "&Ayuda"}));
  ASSERT_EQ(tree.Nodes.size(), 4u);
  EXPECT_EQ(tree.Nodes[0].Caption, "&Ficheros");
  EXPECT_EQ(tree.Nodes[1].Parent, 0);
  EXPECT_EQ(tree.Nodes[2].Parent, 0);
  EXPECT_EQ(tree.Nodes[3].Parent, -1);
  EXPECT_EQ(tree.Nodes[1].Checked, false);
  EXPECT_EQ(tree.Nodes[1].Item, menu.FindItem("A1"));
  EXPECT_FALSE(menu.FindItem("B")->Enabled());
  EXPECT_EQ(menu.FindItem("A")->Caption(), "&Ficheros");

  // The editor renames and enables; mode 2 reads that and gives the menu
  // its captions back, every item enabled.
  menu.FindItem("A1")->SetEnabled(true);
  shell::TMenuPermissionArray out{};
  // Lies past the menu's four items, so only emptying the array before the walk can remove it.
  out[10] = {"stale", 1};
  WalkMenu(wmReadRestore, menu, out, handle, nullptr);
  EXPECT_EQ(out[0], (shell::MenuPermissionEntry{"&Ficheros", 1}));
  EXPECT_EQ(out[1], (shell::MenuPermissionEntry{"&Datos", 1}));
  EXPECT_EQ(out[3], (shell::MenuPermissionEntry{"Ayuda", 0}));
  EXPECT_EQ(shell::UsedMenuEntries(out), 4);  // the stale entry is gone
  EXPECT_EQ(menu.FindItem("A")->Caption(), "&Archivos");
  EXPECT_EQ(menu.FindItem("B")->Caption(), "&Ayuda");
  EXPECT_TRUE(menu.FindItem("B")->Enabled());
}

}  // namespace
}  // namespace tarvel::config
