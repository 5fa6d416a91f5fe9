/*
 * Fetches menu captions and strips their accelerator marks.
 */
#include "app/config/ui/MenuCaptions.h"

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"

namespace tarvel::config {

std::string MenuItemCaption(const char* Item, const char* Fallback) {
  if (shell::MenuDataModule() != nullptr) {
    try {
      // Whatever is thrown here, the caller still gets Fallback.
      return shell::MenuDataModule()->Item(Item).Caption();
    } catch (...) {
    }
  }
  return Fallback;
}

std::string WithoutAccelerator(const std::string& Caption) {
  std::string s;
  // Each "&" goes, doubled ones too: "A&&B" becomes "AB".
  for (char c : Caption)
    if (c != '&') s += c;
  return s;
}

}  // namespace tarvel::config
