#include "app/shell/data/TableLayouts.h"

#include <unordered_map>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/TableLayoutBuilder.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// The union of every part's tables (TableLayouts*.cpp, one file each).
std::vector<TTableLayout> MakeLayouts() {
  std::vector<TTableLayout> t;
  layouts::AddSystemTables(t);
  layouts::AddInventoryTables(t);
  layouts::AddBankTables(t);
  layouts::AddClientTables(t);
  layouts::AddSupplierTables(t);
  layouts::AddOperationTables(t);
  layouts::AddConfigurationTables(t);
  return t;
}

}  // namespace

const TFieldLayout* TTableLayout::FindField(const std::string& Name) const {
  for (const TFieldLayout& f : Fields)
    if (os::SameNameIgnoringCase(f.Name, Name)) return &f;
  return nullptr;
}

const std::vector<TTableLayout>& TableLayouts() {
  static const std::vector<TTableLayout> layouts = MakeLayouts();
  return layouts;
}

namespace {

// The layouts by the folded key of their base name (the first of names that
// fold alike, as a scan in order would find).
const std::unordered_map<std::string, const TTableLayout*>& LayoutsByFoldedName() {
  static const std::unordered_map<std::string, const TTableLayout*> byName = [] {
    std::unordered_map<std::string, const TTableLayout*> m;
    for (const TTableLayout& l : TableLayouts()) m.emplace(os::FoldedName(l.BaseName), &l);
    return m;
  }();
  return byName;
}

}  // namespace

const TTableLayout* FindTableLayout(const std::string& BaseName) {
  // Modules look a layout up for each of their tables: a lookup by key
  // instead of folding every layout's name each time.
  const auto& byName = LayoutsByFoldedName();
  const auto found = byName.find(os::FoldedName(BaseName));
  return found == byName.end() ? nullptr : found->second;
}

std::string TableFileName(const TTableLayout& Layout) {
  const TFolderSettings& f = FolderSettings();
  return Layout.BaseName + (Layout.Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla;
}

}  // namespace tarvel::shell
