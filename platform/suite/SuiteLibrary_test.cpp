/*
 * Runs the loader against a real shared object in SUITE_TEST_LIBRARY_DIR: load, entry point
 * lookup, call and release, then the error text and a folder that does not exist. The fixture sets
 * the process-wide folder before each test and restores the default after it, so a test may change
 * the folder freely.
 */
#include "platform/suite/SuiteLibrary.h"

#include <gtest/gtest.h>

namespace tarvel::suite {
namespace {

class SuiteLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLibraryFolder(SUITE_TEST_LIBRARY_DIR); }
  void TearDown() override { SetLibraryFolder(""); }
};

// The file "K7TestLib.so" serves every spelling of the suite's name; other
// names, and names reaching outside the library folder, load nothing.
TEST_F(SuiteLibraryTest, LoadsByBaseNameInAnyLetterCase) {
  // "K7Test" and "K7TestLib2" show that the whole base name must match. The last two names are
  // refused for their separators or colon before the folder is read.
  struct Case {
    const char* Name;
    bool Loads;
  } cases[] = {
      {"K7TestLib.DLL", true},   {"k7testlib.dll", true},  {"K7TESTLIB.Dll", true}, {"K7TestLib", true},
      {"K7TestLib2.DLL", false}, {"K7Test.DLL", false},    {"", false},
      {"../testlibs/K7TestLib.DLL", false},                {"C:\\K7TestLib.DLL", false},
  };
  for (const Case& c : cases) {
    HMODULE module = LoadLibrary(c.Name);
    EXPECT_EQ(module != 0, c.Loads) << c.Name;
    if (module) {
      auto entry = reinterpret_cast<int (*)()>(GetProcAddress(module, "GetDllData"));
      ASSERT_NE(entry, nullptr) << c.Name;
      EXPECT_EQ(entry(), 7);
      EXPECT_EQ(GetProcAddress(module, "RunReport"), nullptr);
      FreeLibrary(module);
    }
  }
}

TEST_F(SuiteLibraryTest, LoadErrorNamesTheLibrary) {
  EXPECT_EQ(DllLoadErrorText("K7DLL00.Dll"), "K7DLL00.Dll No puede ser Cargado");
  EXPECT_STREQ(EDLLLoadError(DllLoadErrorText("K7DLL07.DLL")).what(), "K7DLL07.DLL No puede ser Cargado");
}

TEST_F(SuiteLibraryTest, AFolderWithoutTheLibraryLoadsNothing) {
  SetLibraryFolder("/nonexistent-folder");
  EXPECT_EQ(LoadLibrary("K7TestLib.DLL"), 0u);
  // Zero is what a failed load returns, so both calls must accept it.
  EXPECT_EQ(GetProcAddress(0, "GetDllData"), nullptr);
  FreeLibrary(0);
}

}  // namespace
}  // namespace tarvel::suite
