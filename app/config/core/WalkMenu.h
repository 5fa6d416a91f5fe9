#pragma once
// Walking a main menu against a menu permission array
// (TUsersMainForm.WalkMenu): a running index i starts at 0 and advances by
// one for every item, depth first (pre-order) over every item of the menu.
//
//   mode 0  build the permission editor: the item's current caption is
//           added to HandleMenus; the item takes entry i's caption and
//           entry i's enabled byte as its Enabled state; a tree node is
//           added (under the parent item's node, or at the top) with the
//           item's caption, the item as its data, checked when entry i is
//           enabled.
//   mode 1  read: entry i := the item's caption (cut to 50 characters) and
//           Enabled state.
//   mode 2  read and restore: as mode 1, then the item takes back line i of
//           HandleMenus as its caption and is enabled.
//
// Modes 1 and 2 empty the array first, so entries past a shorter menu
// never keep another user's rights. Items past entry 250 are outside the
// format: mode 0 shows them with empty entries, modes 1 and 2 store
// nothing for them.

#include <string>
#include <vector>

#include "app/shell/core/MenuPermissions.h"
#include "app/shell/core/Menus.h"

namespace tarvel::config {

// The tree a mode-0 walk fills (the permission editor's tree view).
class IMenuTree {
 public:
  virtual ~IMenuTree() = default;
  // Adds a node under Parent (null: top level) and answers it.
  virtual void* AddNode(void* Parent, const std::string& Caption, shell::TMenuItem& Item, bool Checked) = 0;
};

enum TWalkMode { wmBuild = 0, wmRead = 1, wmReadRestore = 2 };

void WalkMenu(int Mode, shell::TMenu& Menu, shell::TMenuPermissionArray& Entries, std::vector<std::string>& HandleMenus,
              IMenuTree* Tree);

}  // namespace tarvel::config
