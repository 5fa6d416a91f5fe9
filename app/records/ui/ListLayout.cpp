/*
 * Turns a window class name into a loaded layout in two steps: a lookup picks the layout number,
 * naming and configuration table, then Read parses the file's lines against that table. Failures
 * come back as an empty layout rather than an exception, so callers tell them apart through
 * Loaded. The title and tool queries work only on the stored description and touch no file or
 * table.
 */
#include "app/records/ui/ListLayout.h"

#include <memory>

#include "app/records/core/SearchRules.h"
#include "app/records/ui/LoadModule.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/ItemWindows.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::records {

namespace {

// Where a list window reads its layout from (its layout number, whether
// the file name carries the table-name suffix, its field configuration
// table and the file its data module opens that table on).
struct TListLayoutSource {
  int FormNumber = 0;
  bool Suffixed = false;
  TTarvelTable* (*ModuleConfig)() = nullptr;
  std::string ConfigFile;
};

// The item side's windows; the others are the list windows' rows.
bool FindSource(const std::string& ClassName, TListLayoutSource& Source) {
  const std::string suffix = shell::FolderSettings().SufijoTabla;
  if (ClassName == shell::kItemsWindowClass) {
    // The lambda delays the data module call until Read has the file's lines. With a suffix of
    // "02" the table file is "Sinventario02config".
    Source = {1, true, [] { return shell::InventarioFiles()->FI_INVENTCONFIG; }, "Sinventario" + suffix + "config"};
    return true;
  }
  if (ClassName == shell::kCategoriesWindowClass) {
    Source = {0, true, [] { return shell::InventarioFiles()->FD_CATEGCONFIG; }, "Scategoria" + suffix + "config"};
    return true;
  }
  for (const TListWindowRow& row : ListWindowRows())
    if (ClassName == row.ClassName) {
      Source = {row.LayoutNumber, false, row.ConfigTable, std::string(row.ModuleFile) + "config"};
      return true;
    }
  return false;
}

}  // namespace

TListLayout TListLayout::Read(const std::string& ClassName) {
  TListLayout layout;
  TListLayoutSource source;
  if (!FindSource(ClassName, source)) return layout;
  try {
    const auto lines =
        ReadTextLines(InfoLayoutFile(source.FormNumber, source.Suffixed ? shell::FolderSettings().SufijoTabla : ""));
    if (!lines) return layout;
    TTarvelTable* config = source.ModuleConfig();
    // Declared outside the branch so that a private table outlives the parse, which reads through
    // config.
    std::unique_ptr<TTarvelTable> own;
    if (config == nullptr || !config->Active()) {
      own = std::make_unique<TTarvelTable>(nullptr);
      shell::OpenConfigTable(own.get(), source.ConfigFile);
      config = own.get();
    }
    layout.FDescription = ReadLayoutModule(*lines, InfoLayoutEnvironment(config));
    // Only the private table is closed; the data module's own stays open for its other users.
    if (own) own->Close();
    layout.FLoaded = true;
  } catch (...) {
    // Drops anything half filled, so FLoaded is false again.
    layout = TListLayout();
  }
  return layout;
}

std::string TListLayout::FieldTitle(const std::string& FieldName) const {
  const TTextMeasure none{[](std::string_view) { return 0; }, [](std::string_view) { return 0; }};
  return LayoutFieldInfo(FDescription.Controls, FieldName, 0, 0, none);
}

bool TListLayout::HasToolItem(int Tag) const {
  // A disabled button with the same number does not end the search; a later enabled one still
  // counts.
  for (const TPaletteButton& b : FDescription.Buttons)
    if (b.Enabled && b.Number == Tag) return true;
  return false;
}

}  // namespace tarvel::records
