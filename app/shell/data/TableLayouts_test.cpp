#include "app/shell/data/TableLayouts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "app/shell/core/ShellSettings.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

TEST(TableLayoutsTest, EveryTableHasOneEntryDistinctFieldsAndAPrimaryIndexOverItsOwnFields) {
  std::set<std::string> names;
  for (const TTableLayout& l : TableLayouts()) {
    SCOPED_TRACE(l.BaseName);
    for (const std::string& other : names) EXPECT_FALSE(os::SameNameIgnoringCase(other, l.BaseName));
    names.insert(l.BaseName);
    ASSERT_FALSE(l.Fields.empty());
    for (std::size_t i = 0; i < l.Fields.size(); ++i) {
      EXPECT_LE(l.Fields[i].Name.size(), 60u);
      EXPECT_EQ(l.Fields[i].Type == data::ftString, l.Fields[i].Size > 0) << l.Fields[i].Name;
      for (std::size_t j = i + 1; j < l.Fields.size(); ++j)
        EXPECT_FALSE(os::SameNameIgnoringCase(l.Fields[i].Name, l.Fields[j].Name)) << l.Fields[i].Name;
    }
    int primaries = 0;
    for (const TIndexLayout& index : l.Indexes) {
      if (index.Options & data::ixPrimary) {
        ++primaries;
        EXPECT_TRUE(index.Name.empty());
      }
      std::size_t start = 0;
      while (start <= index.Fields.size()) {
        std::size_t end = index.Fields.find(';', start);
        if (end == std::string::npos) end = index.Fields.size();
        EXPECT_NE(l.FindField(index.Fields.substr(start, end - start)), nullptr) << index.Fields;
        start = end + 1;
      }
    }
    EXPECT_EQ(primaries, 1);
  }
}

TEST(TableLayoutsTest, LookUpIgnoresLetterCaseAndNamesFilesWithTheSuffixWhereTheTableTakesIt) {
  ASSERT_NE(FindTableLayout("susuarios"), nullptr);
  EXPECT_EQ(FindTableLayout("susuarios")->BaseName, "SUsuarios");
  EXPECT_EQ(FindTableLayout("NoHay"), nullptr);
  EXPECT_EQ(FindTableLayout("SUsuarios")->FindField("clave")->Size, 40);
  TFolderSettings saved = FolderSettings();
  FolderSettings().SufijoTabla = "02";
  EXPECT_EQ(TableFileName(*FindTableLayout("Sinventario")), "Sinventario02.DAT");
  EXPECT_EQ(TableFileName(*FindTableLayout("Smoneda")), "Smoneda.DAT");
  FolderSettings() = saved;
  EXPECT_FALSE(FindTableLayout("k7AuditDepositos")->Installed);
}

// Every layout is found by its name in any letter case, and a name whose
// letters fold to it from outside ASCII (long s, Kelvin sign) finds it too.
TEST(TableLayoutsTest, EveryLayoutIsFoundWhateverTheCaseOfItsName) {
  for (const TTableLayout& l : TableLayouts()) {
    std::string upper = l.BaseName, lower = l.BaseName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& name : {l.BaseName, upper, lower}) {
      const TTableLayout* found = FindTableLayout(name);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_TRUE(os::SameNameIgnoringCase(found->BaseName, l.BaseName)) << name;
    }
  }
  const std::pair<const char*, const char*> folded[] = {
      {"\xC5\xBFusuarios", "SUsuarios"},     // U+017F LATIN SMALL LETTER LONG S
      {"\xC5\xBFMONEDA", "Smoneda"},         // U+017F
      {"\xE2\x84\xAA" "7AuditDepositos", "k7AuditDepositos"},  // U+212A KELVIN SIGN
      {"\xC5\xBFNoHay", nullptr},
  };
  for (const auto& [name, base] : folded) {
    const TTableLayout* found = FindTableLayout(name);
    if (base == nullptr) {
      EXPECT_EQ(found, nullptr) << name;
    } else {
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->BaseName, base) << name;
    }
  }
}

}  // namespace
}  // namespace tarvel::shell
