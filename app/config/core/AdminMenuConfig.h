#pragma once
// Editing a user's administrative menu list through the permission editor
// (TUsersMainForm.B_ConfigMenuClick), as one routine:
//
//   1. the menu data module's text-message item (Menu_MensajeriaTexto)
//      becomes "-", so it is shown and stored as a separator;
//   2. the editor is made: help context 5000, caption "CONFIGURACION MENU
//      ADMINISTRATIVO DE " + the user's name in upper case, maximized, its
//      tree filling the client area and visible;
//   3. HandleMenus is cleared; the editor is given AdminMenu and a copy of
//      the user's ADM array;
//   4. AdminMenu is walked in mode 0 with the user's ADM array into the
//      editor's tree; the editor's menu bar shows AdminMenu and the tree's
//      pop-up menu is PopTreeView;
//   5. the editor is shown modally (its own behaviour: checking a node
//      enables the node's item, renaming renames it, "Restablecer valores
//      por defecto" marks the editor and closes it);
//   6. after it closes: restore chosen -> TemplateMenu is walked in mode 1
//      into the user's ADM array; otherwise AdminMenu is walked in mode 2
//      into it, which also gives AdminMenu back its captions and enables
//      every item;
//   7. the editor is freed.
//
// After a restore, and when the editor raises, AdminMenu too gets back the
// captions it had before step 4 with every item enabled, so the next new
// user's list (read from AdminMenu) never inherits this user's captions
// or hidden items.
//
// The editor is reached through IAdminMenuEditor, so the steps are the
// same for the window and for tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/MenuPermissions.h"
#include "app/config/core/WalkMenu.h"
#include "app/shell/core/MenuDataModule.h"

namespace tarvel::config {

class IAdminMenuEditor {
 public:
  virtual ~IAdminMenuEditor() = default;
  // Step 2: help context, caption, maximized, tree shown over the client.
  virtual void Prepare(int HelpContext, const std::string& Caption) = 0;
  // Step 3: the menu the editor edits and its copy of the array.
  virtual void TakeMenu(shell::TMainMenu& Menu, const shell::TMenuPermissionArray& Entries) = 0;
  // Step 4: the tree the walk fills, then the menu bar and pop-up menu.
  virtual IMenuTree& Tree() = 0;
  virtual void ShowMenu(shell::TMainMenu& Menu) = 0;
  // Step 5: shows the editor modally; true when "Restablecer valores por
  // defecto" closed it.
  virtual bool RunModal() = 0;
};

// Runs the seven steps for the user Name over Menus' AdminMenu; the user's
// array Adm receives the edited list. MakeEditor makes the editor (step
// 2); the editor is freed before the routine returns, also when a step
// raises. Answers whether the defaults were restored.
bool ConfigureAdminMenu(shell::TMenuDataModule& Menus, const std::string& Name, shell::TMenuPermissionArray& Adm,
                        std::vector<std::string>& HandleMenus,
                        const std::function<std::unique_ptr<IAdminMenuEditor>()>& MakeEditor);

// The editor's caption for a user's name.
std::string AdminMenuEditorCaption(const std::string& Name);

}  // namespace tarvel::config
