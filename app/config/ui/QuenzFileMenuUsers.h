#pragma once
// TQuenzFileMenuUsers: the administrative menu's permission editor, the
// menu configuration form (app/shell/ui/QuenzFileMenuForm.h) with its tool
// bar band hidden. It adds no behaviour of its own: the tree handlers,
// pop-up commands and the restore-defaults flag are the base form's.
//
// B_ConfigMenuClick runs the users window's "C&onfigurar Menu
// Administrativo" (app/config/core/AdminMenuConfig.h) with this editor,
// owned by Owner, over the program's menu data module.

#include <string>
#include <vector>

#include "app/config/core/AdminMenuConfig.h"
#include "app/shell/ui/QuenzFileMenuForm.h"

namespace tarvel::config {

class TQuenzFileMenuUsers : public shell::TQuenzFileMenuForm {
  Q_OBJECT

 public:
  explicit TQuenzFileMenuUsers(QWidget* owner);

  // The user's list the editor was opened with (a copy).
  shell::TMenuPermissionArray Entries{};

 protected:
  void FormCreate() override;
};

// Runs the editor for the user Name: Adm receives the edited list and
// HandleMenus keeps the captions AdminMenu had. Answers whether the
// defaults were restored. REQUIRES: shell::MenuDataModule() is set.
bool B_ConfigMenuClick(QWidget* Owner, const std::string& Name, shell::TMenuPermissionArray& Adm,
                       std::vector<std::string>& HandleMenus);

}  // namespace tarvel::config
