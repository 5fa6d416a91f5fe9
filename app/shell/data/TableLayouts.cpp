#include "app/shell/data/TableLayouts.h"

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

const TTableLayout* FindTableLayout(const std::string& BaseName) {
  for (const TTableLayout& l : TableLayouts())
    if (os::SameNameIgnoringCase(l.BaseName, BaseName)) return &l;
  return nullptr;
}

std::string TableFileName(const TTableLayout& Layout) {
  const TFolderSettings& f = FolderSettings();
  return Layout.BaseName + (Layout.Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla;
}

}  // namespace tarvel::shell
