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

// A menu permission list (one line per item, depth first: the caption and
// '1' shown or '0' hidden) with every item of Menu shown under its current
// caption. Lines are UTF-8 without line ends.
std::vector<std::string> MenuPermissionLines(TMenu& menu);

// Applies permission lines to a menu (the lines of a list box, UTF-8 without
// line ends). A line counter starts at 0; items are taken depth first:
// while lines remain an item is shown exactly when the line's last
// character is '1' and takes the line without that character as its
// caption; an empty line hides its item and keeps its caption; once the
// lines are used up every further item is hidden. A sub-item (not a
// top-level item) whose help context is 1580 takes no line and its
// sub-items are not walked. Lines beyond the menu's items are ignored.
void ApplyMenuLines(TMenu& menu, const std::vector<std::string>& lines);

// Splits a stored permission list (Windows-1252 bytes, lines ended by
// CR LF or LF) into UTF-8 lines; a last line without an end counts.
std::vector<std::string> SplitMenuListText(const std::string& stored);
// Joins UTF-8 lines into the stored form: Windows-1252, CR LF after every
// line. Throws std::invalid_argument for text with no Windows-1252 form.
std::string JoinMenuListText(const std::vector<std::string>& lines);

}  // namespace tarvel::shell
