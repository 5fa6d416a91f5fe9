#pragma once
// TMenuDataModule: the data module of the program's menus.
//
//   SistemaMenu     the system menu of this program, shown on the main
//                   window's menu bar; its items carry the dispatcher's Tags.
//   AdminMenu       the administrative module's full menu (220 items); users'
//                   menu permission lists are applied to it line by line,
//                   depth first, so its order is the order of those lines:
//                   do not reorder, add or remove items.
//   CopyMenuActual, TemplateMenu
//                   copies of AdminMenu with its default captions; the
//                   permission editor restores defaults from TemplateMenu.
//   EmptyMenu       a pop-up menu: a separator and the four voiding and
//                   control items.
//
// Component names are unique across the module (FindComponent); the items
// other windows read by name (captions as titles, visibility as rights)
// carry those names. The button images are the user-interface layer's
// (app/shell/ui/MenuImages.h).
//
// The installation's branch role (BranchRole()) prunes the branch groups
// once at start-up (PruneBranchMenus): 0 no branch function, 1 head office,
// 2 branch office.
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/core/MenuPermissions.h"
#include "app/shell/core/Menus.h"

namespace tarvel::shell {

// The installation's branch role: 0 none (the default), 1 head office,
// 2 branch office.
std::uint8_t& BranchRole();

class TMenuDataModule {
 public:
  TMenuDataModule();
  TMenuDataModule(const TMenuDataModule&) = delete;
  TMenuDataModule& operator=(const TMenuDataModule&) = delete;

  TMainMenu AdminMenu{"AdminMenu"};
  TMainMenu SistemaMenu{"SistemaMenu"};
  TMainMenu CopyMenuActual{"CopyMenuActual"};
  TMainMenu TemplateMenu{"TemplateMenu"};
  TPopupMenu EmptyMenu{"EmptyMenu"};

  // Frees the branch groups that do not apply to the role: 0 frees
  // Menu_CasaMatriz, Menu_SucursalLocal, MenuItem204 and MenuItem434; 1 frees
  // Menu_SucursalLocal and MenuItem434; 2 frees Menu_CasaMatriz and
  // MenuItem204; any other role frees nothing. Items already gone are
  // skipped.
  void PruneBranchMenus(int role);
  void PruneBranchMenus() { PruneBranchMenus(BranchRole()); }

  // The item of that name in any of the module's menus, or null.
  TMenuItem* FindComponent(const std::string& name);
  // As FindComponent; throws std::out_of_range naming the item when absent.
  TMenuItem& Item(const std::string& name);

  // The module's menus in declaration order.
  std::vector<TMenu*> Menus() { return {&AdminMenu, &SistemaMenu, &CopyMenuActual, &TemplateMenu, &EmptyMenu}; }
};

// The program's one menu data module; null until the program creates it.
TMenuDataModule*& MenuDataModule();

// A menu permission list (MenuPermissions.h: one entry per item, depth
// first) with every item of Menu available under its current caption.
TMenuPermissionArray MenuPermissionEntries(TMenu& menu);

// Applies a permission list to a menu. Items are taken depth first, entry
// by entry from the first: an entry shows its item exactly when it is
// enabled and gives the item its caption; an unused entry (no caption, not
// enabled: an empty line of the stored list) hides its item and keeps its
// caption, so once the list's lines are used up every further item is
// hidden. A
// sub-item (not a top-level item) whose help context is 1580 takes no
// entry and its sub-items are not walked.
void ApplyMenuLines(TMenu& menu, const TMenuPermissionArray& entries);

}  // namespace tarvel::shell
