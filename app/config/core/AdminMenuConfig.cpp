/*
 * Lends the shared AdminMenu items to a modal editor as its working copy of one user's list: a
 * walk loads the list into them, the editor changes them in place, and a second walk collects the
 * result and resets the menu.
 */
#include "app/config/core/AdminMenuConfig.h"

#include <unicode/uchar.h>

#include "app/shell/core/Utf8.h"

namespace tarvel::config {

std::string AdminMenuEditorCaption(const std::string& Name) {
  std::u32string chars = shell::Utf8::Decode(Name);
  // Works on whole code points, since "é" takes two bytes in UTF-8; each maps to exactly one, so
  // "ß" stays as it is.
  for (char32_t& c : chars) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  return "CONFIGURACION MENU ADMINISTRATIVO DE " + shell::Utf8::Encode(chars);
}

bool ConfigureAdminMenu(shell::TMenuDataModule& Menus, const std::string& Name, shell::TMenuPermissionArray& Adm,
                        std::vector<std::string>& HandleMenus,
                        const std::function<std::unique_ptr<IAdminMenuEditor>()>& MakeEditor) {
  if (shell::TMenuItem* messages = Menus.FindComponent("Menu_MensajeriaTexto")) messages->SetCaption("-");
  std::unique_ptr<IAdminMenuEditor> editor = MakeEditor();
  editor->Prepare(5000, AdminMenuEditorCaption(Name));
  HandleMenus.clear();
  editor->TakeMenu(Menus.AdminMenu, Adm);
  WalkMenu(wmBuild, Menus.AdminMenu, Adm, HandleMenus, &editor->Tree());
  bool restore = false;
  try {
    editor->ShowMenu(Menus.AdminMenu);
    restore = editor->RunModal();
  } catch (...) {
    // The walk stores what it reads, so a throwaway array takes the abandoned edits and Adm keeps
    // the entries it had.
    shell::TMenuPermissionArray scratch{};
    WalkMenu(wmReadRestore, Menus.AdminMenu, scratch, HandleMenus, nullptr);
    throw;
  }
  if (restore) {
    // AdminMenu gets its own captions back and every item enabled here
    // too: it is what the next new user's list is read from.
    shell::TMenuPermissionArray scratch{};
    WalkMenu(wmReadRestore, Menus.AdminMenu, scratch, HandleMenus, nullptr);
    WalkMenu(wmRead, Menus.TemplateMenu, Adm, HandleMenus, nullptr);
  } else {
    WalkMenu(wmReadRestore, Menus.AdminMenu, Adm, HandleMenus, nullptr);
  }
  editor.reset();
  return restore;
}

}  // namespace tarvel::config
