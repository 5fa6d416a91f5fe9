/*
 * Links menu items and permission entries by position alone: a single counter runs through the
 * whole recursive walk, and the root itself takes no number. A build walk leaves the old captions
 * behind for a later restoring walk, so the menu must keep its shape in between.
 */
#include "app/config/core/WalkMenu.h"

namespace tarvel::config {
namespace {

struct TWalk {
  int Mode;
  shell::TMenuPermissionArray& Entries;
  std::vector<std::string>& HandleMenus;
  IMenuTree* Tree;
  int Index = 0;

  void Item(shell::TMenuItem& item, void* parentNode) {
    const int i = Index++;
    const bool inArray = i < shell::kMenuPermissionEntries;
    void* node = nullptr;
    if (Mode == wmBuild) {
      // Saved before the caption is replaced. The list is appended to, so line i belongs to item i
      // only if the caller passes it in empty.
      HandleMenus.push_back(item.Caption());
      const shell::MenuPermissionEntry entry = inArray ? Entries[i] : shell::MenuPermissionEntry{};
      item.SetCaption(entry.Caption);
      item.SetEnabled(entry.Enabled != 0);
      if (Tree != nullptr) node = Tree->AddNode(parentNode, item.Caption(), item, entry.Enabled != 0);
    } else {
      if (inArray) Entries[i] = {shell::CutCharacters(item.Caption(), shell::kMenuCaptionMax), item.Enabled() ? std::uint8_t{1} : std::uint8_t{0}};
      if (Mode == wmReadRestore) {
        if (i < static_cast<int>(HandleMenus.size())) item.SetCaption(HandleMenus[i]);
        item.SetEnabled(true);
      }
    }
    for (int k = 0; k < item.Count(); ++k) Item(item.Items(k), node);
  }
};

}  // namespace

void WalkMenu(int Mode, shell::TMenu& Menu, shell::TMenuPermissionArray& Entries, std::vector<std::string>& HandleMenus,
              IMenuTree* Tree) {
  if (Mode != wmBuild) Entries.fill(shell::MenuPermissionEntry{});
  TWalk walk{Mode, Entries, HandleMenus, Tree};
  shell::TMenuItem& root = Menu.Items();
  for (int k = 0; k < root.Count(); ++k) walk.Item(root.Items(k), nullptr);
}

}  // namespace tarvel::config
