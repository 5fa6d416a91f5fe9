/*
 * Checks the record editor's rules with tables of cases: branch rights against a built head-office
 * record, number and date limits, change comparison and picture names. The limit tests run in a
 * fixture that switches the process-wide format settings to Spanish ones and puts them back,
 * because the expected texts depend on the separators. The folder test does the same by hand with
 * the folder settings. Each case streams its inputs into the failure message, so a failing row can
 * be told from the others.
 */
#include "app/records/core/RecordRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {
namespace {

// A head-office record with "1" everywhere in the rights area but at one
// position.
std::vector<std::uint8_t> RightsRecord(std::size_t zeroAt) {
  std::vector<std::uint8_t> r(6840, 0);
  // The 64 characters cover 256 to 319, beyond the highest position in use, 256 + 12 + 24 = 292.
  // zeroAt must lie inside the record, as it is written without a check.
  for (std::size_t i = kBranchRightsBase; i < kBranchRightsBase + 64; ++i) r[i] = '1';
  r[zeroAt] = '0';
  return r;
}

TEST(BranchRightTest, HeadOfficeCharacterDecidesOnlyForBranchOffices) {
  const auto clientsNoDelete = RightsRecord(256 + 5 + 24);
  struct Case {
    TRightOp Op;
    int Role;
    std::string Module;
    bool Allowed;
  } cases[] = {
      {roDelete, 2, "9", false},   // clients: 256 + 5 + 24 is "0"
      {roInclude, 2, "9", true},   // 256 + 5
      {roEdit, 2, "9", true},      // 256 + 17
      {roDelete, 2, "B", true},    // items: 256 + 3 + 24
      {roDelete, 2, "", true},     // no module code: not checked
      {roDelete, 1, "9", true},    // head office
      {roDelete, 0, "9", true},    // no branch function
      {roDelete, 2, "Z", false},   // a character no module uses
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BranchRight(c.Op, c.Role, c.Module, clientsNoDelete), c.Allowed)
        << "op " << c.Op << " role " << c.Role << " module '" << c.Module << "'";
  }
  // Every module character reaches its own position, counted from 0.
  const std::string chars = "123456789ABC";
  const int offsets[] = {1, 4, 2, 8, 6, 10, 12, 11, 5, 9, 3, 7};
  for (int i = 0; i < 12; ++i) {
    for (TRightOp op : {roInclude, roEdit, roDelete}) {
      // Only this one position refuses. For "9" and roEdit it is 256 + 5 + 12 = 273.
      const auto r = RightsRecord(256 + offsets[i] + op);
      // The added "X" shows that only the first character of a module code selects the position.
      EXPECT_FALSE(BranchRight(op, 2, std::string(1, chars[i]) + "X", r)) << chars[i] << " op " << op;
      // The next module, wrapping from "C" back to "1", must still be allowed with the same
      // record, which would fail if two modules shared an offset.
      EXPECT_TRUE(BranchRight(op, 2, std::string(1, chars[(i + 1) % 12]), r)) << chars[i] << " op " << op;
    }
  }
  // A record too short for the position grants nothing.
  EXPECT_FALSE(BranchRight(roInclude, 2, "9", std::vector<std::uint8_t>(200, '1')));
}

// Keeps a copy of the format settings around each test, since they are shared by the whole process
// and a changed separator would leak into later tests.
class LimitValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetFormatSettings();
    GetFormatSettings() = SpanishFormatSettings();
  }
  // Runs after a failed assertion too, so the settings are restored either way.
  void TearDown() override { GetFormatSettings() = saved_; }
  TFormatSettings saved_;
};

TEST_F(LimitValuesTest, NumberTextBelowItsMinimumBecomesTheMinimum) {
  // Minimum is scaled by 10,000, so 10000 means 1 and 12500 means 1,25. Text and Stored use the
  // Spanish comma for decimals and the point for thousands.
  struct Case {
    std::string Text;
    std::int64_t Minimum;
    std::string Stored;
  } cases[] = {
      {"0", 10000, "1"},          // minimum 1 showing 0 stores 1
      {"", 10000, "1"},           // empty counts as 0
      {"", 0, "0"},               // empty becomes "0"
      {"0,99", 10000, "1"},
      {"1,00", 10000, "1,00"},    // equal: kept as typed
      {"2.500,75", 10000, "2.500,75"},
      {"-3", 0, "0"},
      {"0,5", 12500, "1,25"},     // the minimum written with its decimals
      {"15%", 200000, "20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LimitNumberText(c.Text, c.Minimum), c.Stored) << "'" << c.Text << "' min " << c.Minimum;
  }
  EXPECT_EQ(LimitNumberText("abc", 0), std::nullopt);
}

// Covers a date inside, below, above and exactly on its limits, with empty and unreadable limits
// that must have no effect.
TEST_F(LimitValuesTest, DateTextIsClearedOrBroughtIntoItsLimits) {
  struct Case {
    std::string Text, Earliest, Latest, Stored;
  } cases[] = {
      {"15/06/2024", "", "", "15/06/2024"},
      {"31/02/2024", "", "", ""},                           // not a date
      {"xx", "", "", ""},
      {"", "01/01/2020", "", ""},                           // empty is not a date either
      {"15/06/2019", "01/01/2020", "", "01/01/2020"},
      {"15/06/2024", "01/01/2020", "31/12/2023", "31/12/2023"},
      {"31/12/2023", "01/01/2020", "31/12/2023", "31/12/2023"},
      {"15/06/2019", "no", "no", "15/06/2019"},             // invalid limits limit nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LimitDateText(c.Text, c.Earliest, c.Latest), c.Stored)
        << c.Text << " [" << c.Earliest << ", " << c.Latest << "]";
  }
}

// Kinds 8 and 9 differ in text yet must report no change, and kind 7 looks at Shown alone.
TEST(ValueChangedTest, EachKindComparesWhatItShowed) {
  struct Case {
    int Kind;
    std::string Current, Shown;
    bool Changed;
  } cases[] = {
      {1, "ABC", "ABC", false}, {1, "ABD", "ABC", true},  {2, "1,00", "1,00", false},
      {2, "1,00%", "1,00", true}, {3, "01/01/2020", "", true}, {4, "2", "2", false},
      {5, "-1", "0", true},     {6, "a\nb", "a\nb", false}, {6, "a\nb", "a", true},
      {10, "1", "0", true},     {11, "Zona 1", "Zona 1", false},
      {7, "", "", false},       {7, "", "1", true},       // the picture editor marks "1"
      {8, "x", "y", false},     {9, "x", "y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueChanged(c.Kind, c.Current, c.Shown), c.Changed)
        << "kind " << c.Kind << " '" << c.Current << "' vs '" << c.Shown << "'";
  }
}

// The empty key is accepted: the file name is then the field name and the extension only. "a..b"
// is refused because ".." is looked for anywhere in the key, not just as a path step.
TEST(PictureFilesTest, KeysThatCouldLeaveTheFolderNameNoFile) {
  struct Case {
    std::string Key;
    bool NamesFile;
  } cases[] = {
      {"000123", true}, {"A B", true}, {"", true}, {"x.y", true},
      {"..\\x", false}, {"../x", false}, {"a\\b", false}, {"a/b", false},
      {"C:x", false},   {"..", false},   {"a..b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureKeyNamesFile(c.Key), c.NamesFile) << c.Key;
    EXPECT_EQ(PictureReadNames("FOTO", c.Key).empty(), !c.NamesFile) << c.Key;
    EXPECT_EQ(PictureDeleteNames("FOTO", c.Key).empty(), !c.NamesFile) << c.Key;
  }
  // Comparing whole vectors also fixes the order of the names and the case of the extensions.
  EXPECT_EQ(PictureReadNames("FOTO", "01"), (std::vector<std::string>{"FOTO01.BMP", "FOTO01.JPG"}));
  EXPECT_EQ(PictureDeleteNames("FOTO", "01"), (std::vector<std::string>{"FOTO01.jpg", "FOTO01.Bmp"}));
}

TEST(PictureFilesTest, FolderEndsInADelimiter) {
  auto& f = shell::FolderSettings();
  // A copy, not a reference, so the assignments below do not change it. The checks are EXPECT and
  // not ASSERT, which lets the test reach the line that restores the settings.
  const auto saved = f;
  f.DirectorioBase = "/b/";
  f.DirectorioDatos = "Empre001\\Data\\";
  EXPECT_EQ(PictureFolderText("", ""), "/b/Empre001\\Data\\IMAGENES\\");
  EXPECT_EQ(PictureFolderText("Clientes", ""), "/b/Empre001\\Data\\IMAGENES\\Clientes\\");
  EXPECT_EQ(PictureFolderText("Clientes\\", "Sub"), "/b/Empre001\\Data\\IMAGENES\\Clientes\\Sub\\");
  f = saved;
}

}  // namespace
}  // namespace tarvel::records
