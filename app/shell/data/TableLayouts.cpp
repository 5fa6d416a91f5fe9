#include "app/shell/data/TableLayouts.h"

#include <string_view>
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

bool IsAsciiName(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The layouts by their lower-cased base name (the first of equal names),
// while every base name is ASCII: two ASCII names fold alike exactly when
// they are equal but for the case of their letters. Empty otherwise.
const std::unordered_map<std::string, const TTableLayout*>& LayoutsByAsciiName() {
  static const std::unordered_map<std::string, const TTableLayout*> byName = [] {
    std::unordered_map<std::string, const TTableLayout*> m;
    for (const TTableLayout& l : TableLayouts()) {
      if (!IsAsciiName(l.BaseName)) return std::unordered_map<std::string, const TTableLayout*>();
      m.emplace(AsciiLower(l.BaseName), &l);
    }
    return m;
  }();
  return byName;
}

}  // namespace

const TTableLayout* FindTableLayout(const std::string& BaseName) {
  // Modules look a layout up for each of their tables: a lookup by name
  // instead of folding every layout's name each time.
  const auto& byName = LayoutsByAsciiName();
  if (!byName.empty() && IsAsciiName(BaseName)) {
    const auto found = byName.find(AsciiLower(BaseName));
    return found == byName.end() ? nullptr : found->second;
  }
  for (const TTableLayout& l : TableLayouts())
    if (os::SameNameIgnoringCase(l.BaseName, BaseName)) return &l;
  return nullptr;
}

std::string TableFileName(const TTableLayout& Layout) {
  const TFolderSettings& f = FolderSettings();
  return Layout.BaseName + (Layout.Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla;
}

}  // namespace tarvel::shell
