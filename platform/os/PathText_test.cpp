#include "platform/os/PathText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/FileOps.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::os {
namespace {

using testing::TTestFolder;

std::string Text(const std::string& native) {
  std::string text;
  EXPECT_TRUE(PathTextFromNative(native, text));
  return text;
}

TEST(NativePath, MatchesExistingComponentsWithoutRegardToCase) {
  TTestFolder dir;
  ASSERT_EQ(::mkdir((dir / "Empre001").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((dir / "Empre001/Data").c_str(), 0777), 0);
  dir.WriteFile("Empre001/Data/Cust.dat", "x");
  const std::string root = Text(dir.Path());

  const struct {
    std::string PathText;
    std::string Native;
  } cases[] = {
      {root + "\\EMPRE001", dir / "Empre001"},
      {root + "\\empre001\\DATA\\", dir / "Empre001/Data/"},
      {root + "\\EMPRE001\\data\\CUST.DAT", dir / "Empre001/Data/Cust.dat"},
      // A new name is kept as written, and so is all that follows it.
      {root + "\\EMPRE001\\New\\Data\\x.DAT", dir / "Empre001/New/Data/x.DAT"},
      {root + "\\EMPRE001\\data\\New.dat", dir / "Empre001/Data/New.dat"},
      // The folder spelled as on disk, the file not.
      {root + "\\Empre001\\Data\\CUST.DAT", dir / "Empre001/Data/Cust.dat"},
      {root + "\\Empre001\\Data\\New.dat", dir / "Empre001/Data/New.dat"},
      {root + "\\Empre001\\Data\\Cust.dat\\", dir / "Empre001/Data/Cust.dat/"},
      // Doubled and mixed delimiters.
      {root + "\\\\EMPRE001//data", dir / "Empre001/Data"},
      // Spelt as on disk: taken as written, delimiters made single and "/".
      {root + "\\Empre001//Data\\Cust.dat", dir / "Empre001/Data/Cust.dat"},
      {root + "\\Empre001\\\\Data\\", dir / "Empre001/Data/"},
      {root + "\\Empre001\\.\\Data\\..\\Data/", dir / "Empre001/./Data/../Data/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.PathText), c.Native) << c.PathText;
}

// A path deeper than the look-up keeps its components for on the stack
// is matched component by component all the same.
TEST(NativePath, MatchesTheComponentsOfADeepPath) {
  TTestFolder dir;
  std::string native = dir.Path(), asked = Text(dir.Path());
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i);
    native += "/" + name;
    ASSERT_EQ(::mkdir(native.c_str(), 0777), 0) << native;
    asked += "\\D" + std::to_string(i);
  }
  EXPECT_EQ(NativePath(asked + "\\NEW.DAT"), native + "/NEW.DAT");
  EXPECT_EQ(NativePath(asked + "\\"), native + "/");
}

// The look-up reports its stat of the path as written when that path is
// the result: what the stat found (0, and the entry's facts) or the error
// it met; -1 when the result is another path (a delimiter added at the end,
// another spelling found) and no stat of it was made.
TEST(NativePath, ReportsTheStatOfThePathAsWritten) {
  TTestFolder dir;
  ASSERT_EQ(::mkdir((dir / "Data").c_str(), 0777), 0);
  dir.WriteFile("Data/Cust.dat", "12345");
  const std::string root = Text(dir.Path());
  const struct {
    std::string PathText;
    std::string Native;
    int Result;
    long long Size;  // of the entry found, when Result is 0
  } cases[] = {
      {root + "\\Data\\Cust.dat", dir / "Data/Cust.dat", 0, 5},
      {root + "//Data\\\\Cust.dat", dir / "Data/Cust.dat", 0, 5},
      {root + "\\DATA\\cust.DAT", dir / "Data/Cust.dat", -1, 0},
      {root + "\\Data\\", dir / "Data/", -1, 0},
      {root + "\\Data\\New.dat", dir / "Data/New.dat", ENOENT, 0},
      {root + "\\Data\\Cust.dat\\x", dir / "Data/Cust.dat/x", ENOTDIR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PathText);
    struct stat st {};
    int result = 12345;
    EXPECT_EQ(NativePath(c.PathText, st, result), c.Native);
    EXPECT_EQ(result, c.Result);
    if (c.Result == 0) {
      EXPECT_EQ(static_cast<long long>(st.st_size), c.Size);
    }
  }
}

TEST(NativePath, ExactSpellingWinsOverOtherCases) {
  TTestFolder dir;
  dir.WriteFile("abc", "1");
  dir.WriteFile("ABC", "2");
  dir.WriteFile("Abc", "3");
  const std::string root = Text(dir.Path());
  EXPECT_EQ(NativePath(root + "\\Abc"), dir / "Abc");
  EXPECT_EQ(NativePath(root + "\\aBC"), dir / "ABC");  // first in byte order
}

// Several names looked up in one folder at once: each is found as the path
// routine finds a component (asked alone, or as the last part of a path),
// whatever the other names asked with it.
TEST(FindNamesOnDisk, EachNameAsThePathRoutineFindsIt) {
  TTestFolder dir;
  for (const char* name : {"ABC", "Abc", "abc", "Tabla.dat", "TABLA.idx", "tabla.IDX", "Caf\xC3\xA9",
                           "\xE2\x84\xAA" "ey"})
    dir.WriteFile(name, "x");
  const struct {
    const char* Asked;
    bool Found;
    const char* Name;
  } cases[] = {
      {"Abc", true, "Abc"},                                // the exact spelling
      {"aBC", true, "ABC"},                                // else the first in byte order
      {"tabla.DAT", true, "Tabla.dat"},
      {"Tabla.idx", true, "TABLA.idx"},
      {"CAF\xC3\x89", true, "Caf\xC3\xA9"},                // é / É
      {"KEY", true, "\xE2\x84\xAA" "ey"},                  // an ASCII name, the Kelvin sign on disk
      {"nada.dat", false, "nada.dat"},                     // kept as asked
      {"Tabla.dat.idx", false, "Tabla.dat.idx"},
  };
  constexpr std::size_t kCount = std::size(cases);
  std::string_view names[kCount];
  for (std::size_t i = 0; i < kCount; ++i) names[i] = cases[i].Asked;
  TNameOnDisk together[kCount];
  FindNamesOnDisk(dir.Path(), names, together);
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(cases[i].Asked);
    EXPECT_EQ(together[i].Found, cases[i].Found);
    EXPECT_EQ(together[i].Name, cases[i].Name);
    TNameOnDisk alone;
    FindNamesOnDisk(dir.Path() + "/", {&names[i], 1}, {&alone, 1});
    EXPECT_EQ(alone.Found, cases[i].Found);
    EXPECT_EQ(alone.Name, cases[i].Name);
    EXPECT_EQ(NativePathFromUtf8(dir.Path() + "/" + cases[i].Asked), dir / cases[i].Name);
  }
  // A folder that is not there holds none of them.
  TNameOnDisk missing[kCount];
  FindNamesOnDisk(dir / "none", names, missing);
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_FALSE(missing[i].Found) << cases[i].Asked;
    EXPECT_EQ(missing[i].Name, cases[i].Asked);
  }
}

TEST(NativePath, ConvertsWindows1252NamesToUtf8AndFoldsTheirCase) {
  TTestFolder dir;
  dir.WriteFile("Caf\xC3\xA9", "x");  // "Café" in UTF-8
  const std::string root = Text(dir.Path());
  EXPECT_EQ(NativePath(root + "\\CAF\xC9"), dir / "Caf\xC3\xA9");  // "CAFÉ" in 1252
}

TEST(NativePath, RelativeAndDotComponents) {
  EXPECT_EQ(NativePath("no-such-folder-xyz\\a.dat"), "no-such-folder-xyz/a.dat");
  EXPECT_EQ(NativePath("\\"), "/");
  EXPECT_EQ(NativePath(""), "");
  EXPECT_EQ(NativePath(std::string("a\0b", 3)), "a");
}

TEST(NativePath, DriveLettersNameTheFoldersTheEnvironmentGives) {
  TTestFolder dir;
  ASSERT_EQ(::mkdir((dir / "Disk").c_str(), 0777), 0);
  dir.WriteFile("Disk/IdenW.Dis", "x");
  ::setenv("TARVEL_DRIVE_B", (dir / "Disk").c_str(), 1);
  ::unsetenv("TARVEL_DRIVE_A");
  const struct {
    std::string PathText;
    std::string Native;
  } cases[] = {
      {"B:\\", dir / "Disk/"},
      {"b:\\", dir / "Disk/"},
      {"B:", dir / "Disk"},
      {"B:\\IDENW.DIS", dir / "Disk/IdenW.Dis"},
      {"B:New\\x.dat", dir / "Disk/New/x.dat"},
      // No folder for the letter: the path names nothing.
      {"A:\\", ""},
      {"A:\\IdenW.Dis", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePathFromUtf8(c.PathText), c.Native) << c.PathText;
  std::vector<TFoundFile> found;
  EXPECT_TRUE(FindFiles("B:\\*.*", found));
  EXPECT_EQ(found.size(), 1u);
  EXPECT_FALSE(FindFiles("A:\\*.*", found));
  ::unsetenv("TARVEL_DRIVE_B");
  EXPECT_EQ(NativePathFromUtf8("B:\\IdenW.Dis"), "");
}

TEST(TrailingDelimiter, OneAddedWhenMissingAndAllRemoved) {
  const struct {
    std::string Folder, With, Without;
  } cases[] = {
      {"", "\\", ""},
      {"\\", "\\", ""},  // the root
      {"/", "/", ""},
      {"Datos", "Datos\\", "Datos"},
      {"Empre001\\Datos\\", "Empre001\\Datos\\", "Empre001\\Datos"},
      {"Empre001/Datos/", "Empre001/Datos/", "Empre001/Datos"},
      {"Datos\\\\", "Datos\\\\", "Datos"},
      {"Datos\\/", "Datos\\/", "Datos"},
      {"\\Datos", "\\Datos\\", "\\Datos"},
      {"C:", "C:\\", "C:"},
      {"C:\\", "C:\\", "C:"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9\\", "Caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithTrailingDelimiter(c.Folder), c.With) << c.Folder;
    EXPECT_EQ(WithoutTrailingDelimiter(c.Folder), c.Without) << c.Folder;
  }
}

TEST(PathTextFromNative, RefusesNamesWithoutWindows1252Form) {
  std::string text;
  EXPECT_TRUE(PathTextFromNative("/tmp/a b", text));
  EXPECT_EQ(text, "\\tmp\\a b");
  EXPECT_FALSE(PathTextFromNative("/tmp/\xE4\xB8\xAD", text));
}

TEST(MatchesFileMask, WindowsStyleMasks) {
  const struct {
    const char* Name;
    const char* Mask;
    bool Match;
  } cases[] = {
      {"cust.dat", "*.dat", true},   {"CUST.DAT", "*.dat", true},
      {"cust.dat", "*.idx", false},  {"cust", "*.*", true},
      {"cust.dat", "*", true},       {"cust.dat", "c?st.*", true},
      {"cust", "cust.*", true},      {"cust.dat", "cu*t.d*", true},
      {"cust.dat", "?", false},      {"a.b.c", "*.c", true},
      {"abc", "a*b", false},         {"", "*", true},
      {"Cust.Dat", "cUST.*", true},  {"cust.dat", "C?ST.DAT", true},
      // Names or masks outside ASCII fold as Unicode does.
      {"\xC3\x89T\xC3\x89.DAT", "*.dat", true},
      {"\xC3\xA9t\xC3\xA9.dat", "\xC3\x89T\xC3\x89.*", true},
      {"\xC3\xA9t\xC3\xA9.dat", "ete.*", false},
      {"\xE2\x84\xAA.dat", "k.*", true},  // KELVIN SIGN folds to k
      {"k.dat", "\xE2\x84\xAA.DAT", true},
      {"a\xFF.dat", "a?.dat", true},  // a byte that is not UTF-8: one character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Match) << c.Name << " / " << c.Mask;
  }
}

// Two names get the same key exactly when they match without regard to
// case, whatever their letters: ASCII, accented, folded from outside the
// Latin alphabet, or bytes that are not UTF-8 (which match only themselves).
TEST(FoldedName, KeysAreEqualExactlyForNamesThatMatchIgnoringCase) {
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {
      {"Sclientes", "SCLIENTES", true},
      {"cust.dat", "Cust.DAT", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"a_1-Z", "A_1-z", true},
      {"[x]@", "{X}`", false},                                     // only letters fold
      {"Sclient\xC3\xA9s", "SCLIENT\xC3\x89S", true},             // é / É
      {"a\xC3\xB1o", "A\xC3\x91O", true},                          // ñ / Ñ
      {"Sclientes", "Sclient\xC3\xA9s", false},                    // e / é
      {"\xC5\xBFusuarios", "SUSUARIOS", true},                     // long s
      {"\xE2\x84\xAA" "ey", "KEY", true},                          // Kelvin sign
      {"Stra\xC3\x9F" "e", "STRASSE", false},                      // ß does not expand
      {"Stra\xC3\x9F" "e", "STRA\xE1\xBA\x9E" "E", true},          // ß / capital ß
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", true},  // ΣΑΣ / σας
      {"a\xE9", "A\xE9", true},                                    // stray byte kept
      {"a\xE9", "a\xC3\xA9", false},                               // not read as Latin-1
      {"a\xC9", "a\xE9", false},                                   // stray bytes not folded
      {"\xE2\x82", "\xE2\x82\xAC", false},                         // cut sequence / €
      {"\xFF" "A", "\xFF" "a", true},
      {"\xFF", "\xC3\xBF", false},                                 // byte FF / ÿ
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameNameIgnoringCase(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(FoldedName(c.A) == FoldedName(c.B), c.Same) << c.A << " / " << c.B;
  }
  EXPECT_EQ(FoldedName("SUsuarios.DAT"), "susuarios.dat");
  EXPECT_EQ(FoldedName("SCLIENT\xC3\x89S"), "sclient\xC3\xA9s");
}

}  // namespace
}  // namespace tarvel::os
