#include "engine/base/PathRoutines.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/TextRoutines.h"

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
  EXPECT_TRUE(IsMemoryName("mEmOrY"));
  EXPECT_FALSE(IsMemoryName("\\Memory"));
  EXPECT_EQ(PathDelimiterText(), "\\");
  EXPECT_EQ(AltPathDelimiterText(), "/");
  EXPECT_EQ(DriveDelimiterText(), ":");
  EXPECT_EQ(ExtensionDelimiter(), ".");
}

// IsMemoryName keeps its last answers: asked in turn about more names than
// it keeps, again and again, it answers each as the comparison does.
TEST(PathTexts, MemoryNameAnswersStayRightWhenNamesTakeTurns) {
  // Long names too: one as long as an answer keeps, two longer ones, and
  // two long ones that differ in their last character only.
  const std::string names[] = {"Memory", "C:\\Datos", "Mem0ry", "MEMORY", "Memory2", "memor",
                               "",       "memory",      "Bench",  "Xemory", "\\memory\\",
                               std::string(62, 'm'),    std::string(63, 'm'),
                               std::string(61, 'x') + "a", std::string(61, 'x') + "b",
                               std::string(200, 'M')};
  for (int round = 0; round < 3; ++round)
    for (std::size_t n = 1; n <= std::size(names); ++n)
      for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(IsMemoryName(names[i]), CompareTextInsensitive(names[i], "Memory") == 0)
            << names[i] << " in a turn of " << n;
}

// Names asked about again when the thread's objects have ended (by the
// end of a thread-local object made before the answers were kept) are
// answered from memory that is still sound.
TEST(PathTexts, MemoryNameAnsweredAtTheThreadsEnd) {
  struct TAtThreadEnd {
    std::function<void()> Run;
    ~TAtThreadEnd() {
      if (Run) Run();
    }
  };
  std::vector<bool> answers;
  std::thread([&] {
    thread_local TAtThreadEnd atEnd;
    const std::string folder = "C:\\Datos\\Empresa001\\Ejercicio2026";
    answers.push_back(IsMemoryName("Memory"));
    answers.push_back(IsMemoryName(folder));
    atEnd.Run = [&answers, folder] {
      answers.push_back(IsMemoryName("Memory"));
      answers.push_back(IsMemoryName(folder));
    };
  }).join();
  EXPECT_EQ(answers, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace tarvel
