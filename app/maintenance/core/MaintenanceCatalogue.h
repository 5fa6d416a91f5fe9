#pragma once
// The catalogue of the company tables the file maintenance repairs, group
// by group, in processing order (73 entries), and the titles it shows.
//
// A table name with a leading "*" names a family: every data file whose
// name starts with the rest of the name (letter case ignored). A suffixed
// entry (Suffixed) takes SufijoTabla after its base name.
//
// Titles of menu items are MenuCaptionToTitle of the item's caption in the
// program's menu module (the caption without its first "&", then one
// blank); without a menu module the form's default caption is used.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::maintenance {

// Groups of the catalogue; the check list's item n selects group n, except
// item 6 (kSystemCheckItem), which selects the system check.
enum TMaintenanceGroup : std::uint8_t {
  kGroupClientes = 0,
  kGroupProveedores = 1,
  kGroupInventario = 2,
  kGroupOperaciones = 3,
  kGroupBancos = 4,
  kGroupUsuarios = 5,
  kGroupOtros = 6,
};
inline constexpr int kSystemCheckItem = 6;
inline constexpr int kCatalogueSize = 73;

struct RegFileToClose {
  std::string TableName;  // base name (without suffix), "*" prefix for a family
  std::uint8_t Index = 0;
  std::string Title;
  std::uint8_t Group = 0;
  bool Suffixed = false;
};

// The title of a menu item of the menu module (by component name), the
// form's caption Fallback when the item is not there.
std::string MenuTitleOf(const char* ItemName, const char* Fallback);

// The 73 entries with the titles current now (menu captions,
// NameAutorizados of the session settings).
std::vector<RegFileToClose> CrearCatalogo();

// The seven texts of the group check list.
std::vector<std::string> GroupListItems();

// The base file name of an entry (suffix appended where it takes one) and
// ".DAT" (ExtensionTabla); for a family, the name without the "*".
std::string CatalogueFileName(const RegFileToClose& Entry);

// The data files of a family entry found in Folder (a path text): names
// starting with the family's name and ending with ExtensionTabla, letter
// case ignored, in name order. File names only.
std::vector<std::string> FamilyFiles(const std::string& Folder, const std::string& Family);

}  // namespace tarvel::maintenance
