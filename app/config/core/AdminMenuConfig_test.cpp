#include "app/config/core/AdminMenuConfig.h"

#include <gtest/gtest.h>

namespace tarvel::config {
namespace {

// An editor without a screen: the tree is a list of nodes; RunModal runs
// the test's edits on them.
class TFakeEditor : public IAdminMenuEditor {
 public:
  struct TNode {
    shell::TMenuItem* Item;
    bool Checked;
    bool TopLevel;
  };
  struct TTree : IMenuTree {
    std::vector<TNode> Nodes;
    void* AddNode(void* Parent, const std::string&, shell::TMenuItem& Item, bool Checked) override {
      Nodes.push_back({&Item, Checked, Parent == nullptr});
      return &Nodes;  // any non-null value
    }
  };
  std::function<bool(TFakeEditor&)> Edits;
  int Help = 0;
  std::string Caption;
  shell::TMainMenu* Edited = nullptr;
  shell::TMainMenu* Shown = nullptr;
  TTree NodeTree;
  bool* Freed = nullptr;

  ~TFakeEditor() override {
    if (Freed) *Freed = true;
  }
  void Prepare(int HelpContext, const std::string& C) override {
    Help = HelpContext;
    Caption = C;
  }
  void TakeMenu(shell::TMainMenu& Menu, const shell::TMenuPermissionArray&) override { Edited = &Menu; }
  IMenuTree& Tree() override { return NodeTree; }
  void ShowMenu(shell::TMainMenu& Menu) override { Shown = &Menu; }
  bool RunModal() override { return Edits(*this); }
};

class AdminMenuConfigTest : public ::testing::Test {
 protected:
  // Runs the routine for "José" with Edits as the editor's session.
  bool Run(const std::function<bool(TFakeEditor&)>& edits) {
    return ConfigureAdminMenu(menus, "José", adm, handle, [&] {
      auto e = std::make_unique<TFakeEditor>();
      e->Edits = [&, edits](TFakeEditor& self) {
        editor = &self;
        return edits(self);
      };
      e->Freed = &freed;
      return e;
    });
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const shell::MenuPermissionEntry& e : adm)
      if (!e.Caption.empty()) out.push_back(e.Caption + static_cast<char>('0' + e.Enabled));
    return out;
  }
  shell::TMenuDataModule menus;
  shell::TMenuPermissionArray adm{};
  std::vector<std::string> handle{"left over"};
  TFakeEditor* editor = nullptr;
  bool freed = false;
};

TEST_F(AdminMenuConfigTest, UncheckingATopLevelItemHidesThatItemOnly) {
  std::vector<std::string> dummy;
  WalkMenu(wmRead, menus.AdminMenu, adm, dummy, nullptr);  // a new user's list
  const std::vector<std::string> before = Lines();
  const bool restored = Run([](TFakeEditor& e) {
    EXPECT_EQ(e.Help, 5000);
    EXPECT_EQ(e.Caption, "CONFIGURACION MENU ADMINISTRATIVO DE JOSÉ");
    EXPECT_EQ(e.NodeTree.Nodes.size(), 220u);
    // "&Ventas", a top-level node: the tree's click gives its item the
    // node's state.
    for (TFakeEditor::TNode& n : e.NodeTree.Nodes)
      if (n.TopLevel && n.Item->Caption() == "&Ventas") n.Item->SetEnabled(false);
    return false;
  });
  EXPECT_FALSE(restored);
  EXPECT_TRUE(freed);
  EXPECT_EQ(handle.size(), 220u);
  const std::vector<std::string> after = Lines();
  ASSERT_EQ(after.size(), 220u);
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) {
      ++changed;
      EXPECT_EQ(after[i], "&Ventas0");
    }
  EXPECT_EQ(changed, 1);
  // The text-message item stays as this user's list had it; AdminMenu now
  // shows it as a separator, so a new user's list stores it as one.
  EXPECT_EQ(menus.FindComponent("Menu_MensajeriaTexto")->Caption(), "-");
  shell::TMenuPermissionArray fresh{};
  std::vector<std::string> scratch;
  WalkMenu(wmRead, menus.AdminMenu, fresh, scratch, nullptr);
  int separators = 0, before_separators = 0;
  for (int i = 0; i < 220; ++i) {
    separators += fresh[i].Caption == "-" ? 1 : 0;
    before_separators += before[i] == "-1" ? 1 : 0;
  }
  EXPECT_EQ(separators, before_separators + 1);
  // AdminMenu is itself again: captions back, every item enabled.
  int disabled = 0;
  menus.AdminMenu.Walk([&](shell::TMenuItem& item) { disabled += item.Enabled() ? 0 : 1; });
  EXPECT_EQ(disabled, 0);
}

TEST_F(AdminMenuConfigTest, RenamedCaptionIsSavedAndAdminMenuGetsItsOwnBack) {
  std::vector<std::string> dummy;
  WalkMenu(wmRead, menus.AdminMenu, adm, dummy, nullptr);
  Run([](TFakeEditor& e) {
    e.NodeTree.Nodes[1].Item->SetCaption("Departamentos de venta");
    return false;
  });
  EXPECT_EQ(adm[1], (shell::MenuPermissionEntry{"Departamentos de venta", 1}));
  EXPECT_EQ(menus.AdminMenu.Items().Items(0).Items(0).Caption(), "De&partamentos");
}

TEST_F(AdminMenuConfigTest, RestoringDefaultsSavesTheTemplateMenuEveryLineAvailable) {
  // A user whose list renames and hides items.
  std::vector<std::string> dummy;
  WalkMenu(wmRead, menus.AdminMenu, adm, dummy, nullptr);
  adm[0] = {"Mi mantenimiento", 0};
  adm[5] = {"Otro", 0};
  const bool restored = Run([](TFakeEditor& e) {
    EXPECT_EQ(e.NodeTree.Nodes[0].Item->Caption(), "Mi mantenimiento");
    EXPECT_FALSE(e.NodeTree.Nodes[0].Checked);
    return true;
  });
  EXPECT_TRUE(restored);
  shell::TMenuPermissionArray expected{};
  WalkMenu(wmRead, menus.TemplateMenu, expected, dummy, nullptr);
  EXPECT_EQ(adm, expected);
  for (const std::string& line : Lines()) EXPECT_EQ(line.back(), '1') << line;
  EXPECT_EQ(Lines().size(), 220u);
  // AdminMenu is not left with the user's captions or hidden items.
  EXPECT_EQ(menus.AdminMenu.Items().Items(0).Caption(), "&Mantenimiento");
  EXPECT_TRUE(menus.AdminMenu.Items().Items(0).Enabled());
}

TEST_F(AdminMenuConfigTest, EditorThatRaisesLeavesAdminMenuAsItWasAndIsFreed) {
  std::vector<std::string> dummy;
  adm[0] = {"Cambiado", 0};
  EXPECT_THROW(Run([](TFakeEditor&) -> bool { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(freed);
  EXPECT_EQ(menus.AdminMenu.Items().Items(0).Caption(), "&Mantenimiento");
  EXPECT_TRUE(menus.AdminMenu.Items().Items(0).Enabled());
}

}  // namespace
}  // namespace tarvel::config
