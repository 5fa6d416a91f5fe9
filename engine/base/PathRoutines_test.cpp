#include "engine/base/PathRoutines.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(PathTexts, Extensions) {
  struct Case {
    const char* Name;
    const char* Ext;
    const char* Expected;
  } cases[] = {
      {"cust.dat", "", "cust"},
      {"c:\\data.d\\cust", "", "c:\\data.d\\cust"},  // the dot is in a folder
      {"cust.DAT", ".dat", "cust"},
      {"cust.idx", ".dat", "cust.idx"},
      {"a.b.c", "", "a.b"},
      {"noext", ".dat", "noext"},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveFileExt(c.Name, c.Ext), c.Expected) << c.Name;
  EXPECT_EQ(ForceFileExt("  cust.dat  ", ".dat", ".tmp"), "cust.tmp");
  EXPECT_EQ(ForceFileExt("cust.idx", ".dat", ".tmp"), "cust.idx.tmp");
  EXPECT_EQ(ForceFileExt("CUST.DAT", ".dat", ".tmp"), "CUST.tmp");
  EXPECT_EQ(ExtractTableName("Empre001\\Data\\Clientes.dat", ".dat"), "Clientes");
  EXPECT_EQ(ExtractTableName("c:Clientes.dat"), "Clientes");
  EXPECT_EQ(ExtractTableName("Clientes.idx", ".dat"), "Clientes.idx");
}

TEST(PathTexts, Backslashes) {
  EXPECT_EQ(ForwardToBackSlashes("a/b\\c/"), "a\\b\\c\\");
  EXPECT_EQ(AddTrailingBackslash(" Empre001 "), "Empre001\\");
  EXPECT_EQ(AddTrailingBackslash("Empre001\\"), "Empre001\\");
  EXPECT_EQ(AddTrailingBackslash("  "), "");
  EXPECT_EQ(RemoveTrailingBackslash("a\\\\ "), "a\\");
  EXPECT_EQ(RemoveLeadingBackslash("\\\\a"), "\\a");
  EXPECT_EQ(StripTrailingBackslashes("\\a\\\\"), "\\a");
  EXPECT_EQ(StripLeadingBackslashes("\\\\a\\"), "a\\");
  EXPECT_EQ(StripBackslashes(" \\\\a\\b\\\\ "), "a\\b");
  EXPECT_EQ(StripBackslashes("\\\\"), "");
}

TEST(PathTexts, NameKinds) {
  EXPECT_TRUE(IsPathName("c:"));
  EXPECT_TRUE(IsPathName("Empre001\\Data"));
  EXPECT_FALSE(IsPathName("Empre001"));
  EXPECT_TRUE(IsMemoryDatabase("\\memory\\"));
  EXPECT_TRUE(IsMemoryDatabase("MEMORY"));
  EXPECT_FALSE(IsMemoryDatabase("Memory2"));
  EXPECT_EQ(PathDelimiterText(), "\\");
  EXPECT_EQ(AltPathDelimiterText(), "/");
  EXPECT_EQ(DriveDelimiterText(), ":");
  EXPECT_EQ(ExtensionDelimiter(), ".");
}

}  // namespace
}  // namespace tarvel
