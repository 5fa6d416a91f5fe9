#include "app/shell/data/TableLayouts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The look-up finds what a scan in registry order comparing each base name
// without regard to case finds, for names in any case, with accented letters,
// letters that fold from outside ASCII, or bytes that are not UTF-8.
TEST(TableLayoutsTest, LookUpAgreesWithAScanOfTheRegistry) {
  auto scan = [](const std::string& name) -> const TTableLayout* {
    for (const TTableLayout& l : TableLayouts())
      if (os::SameNameIgnoringCase(l.BaseName, name)) return &l;
    return nullptr;
  };
  // Replaces the first ASCII letter From (either case) by To.
  auto swapped = [](std::string name, char From, const char* To) {
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[i])) == From)
        return name.replace(i, 1, To);
    return name;
  };
  std::vector<std::string> names = {"", "NoHay", "\xC3\x91" "and\xC3\xBA", "S\xE9", "\xFF"};
  for (const TTableLayout& l : TableLayouts()) {
    std::string mixed = l.BaseName;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(mixed[i]);
      mixed[i] = static_cast<char>(i % 2 == 0 ? std::toupper(c) : std::tolower(c));
    }
    names.insert(names.end(), {
        mixed,
        swapped(l.BaseName, 's', "\xC5\xBF"),     // long s: folds to s
        swapped(l.BaseName, 'k', "\xE2\x84\xAA"), // Kelvin sign: folds to k
        swapped(l.BaseName, 'e', "\xC3\x89"),     // É: another letter
        swapped(mixed, 'a', "\xC3\xA1"),          // á: another letter
        l.BaseName + "\xC3\xA9",                  // é after the name
        l.BaseName.substr(1),
        l.BaseName + "\xE9",                      // a byte that is not UTF-8
    });
  }
  int found = 0;
  for (const std::string& name : names) {
    const TTableLayout* expected = scan(name);
    EXPECT_EQ(FindTableLayout(name), expected) << name;
    if (expected != nullptr) ++found;
  }
  // Each layout's mixed-case name and its long-s and Kelvin forms (the name
  // itself where it has no s or k) are found.
  EXPECT_GE(found, static_cast<int>(TableLayouts().size()) * 3);
}

}  // namespace
}  // namespace tarvel::shell
