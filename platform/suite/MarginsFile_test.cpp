/*
 * Tests the margins file code against real files in a test folder: reading good, short and odd
 * files, the decimal separator, the choice between group and general file, the exact bytes
 * written, and failed writes. The fixture supplies the folder and guards the global format
 * settings, which one test changes.
 */
#include "platform/suite/MarginsFile.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::suite {
namespace {

// Saves the program-wide format settings before each test and puts them back afterwards, so the
// comma set by one test cannot spoil the others. Metrics() ends in a backslash because
// MarginsFileName only appends the file name to it.
class MarginsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { FFormats = GetFormatSettings(); }
  void TearDown() override { GetFormatSettings() = FFormats; }
  std::string Metrics() const { return folder.Path() + "\\"; }
  os::testing::TTestFolder folder;

 private:
  TFormatSettings FFormats;
};

TEST_F(MarginsFileTest, ReadsLinesWithDefaultsForMissingAndBadOnes) {
  struct Case {
    const char* Name;
    std::string Bytes;
    TMarginsValues Expected;
  } cases[] = {
      {"whole", "1\r\n0.5\r\n0.75\r\n2\r\n12\r\nArial\r\n1\r\n", {1, 0.5, 0.75, 2, 12, "Arial", true}},
      {"three lines", "1\r\n0.5\r\n0.75\r\n", {1, 0.5, 0.75, 0.25, 6, "MS Serif", false}},
      {"line 2 not a number", "1\r\nabc\r\n0.75\r\n2\r\n9\r\nCourier\r\n0\r\n", {1, 0.25, 0.75, 2, 9, "Courier", false}},
      {"LF ends, logo not exactly 1", "0\n0\n0\n0\n7\nTimes\n1 \n", {0, 0, 0, 0, 7, "Times", false}},
      {"an eighth line is ignored", "1\r\n1\r\n1\r\n1\r\n8\r\nX\r\n1\r\n0\r\n", {1, 1, 1, 1, 8, "X", true}},
      {"Windows-1252 font name", "1\r\n1\r\n1\r\n1\r\n8\r\nFuente\xF1\r\n0\r\n", {1, 1, 1, 1, 8, "Fuenteñ", false}},
      {"empty file", "", {}},
      {"not-a-number and infinite margins", "nan\r\ninf\r\n-inf\r\nNAN\r\nnan\r\n", {}},
  };
  // Each case overwrites the same file but reads into a fresh v, since lines missing from the file
  // leave the fields as they were. The expected numbers are exact in binary, so plain equality
  // works.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    folder.WriteFile("Margenes.k7", c.Bytes);
    TMarginsValues v;
    ASSERT_TRUE(ReadMarginsFile(Metrics() + "Margenes.k7", v));
    EXPECT_EQ(v.Top, c.Expected.Top);
    EXPECT_EQ(v.Left, c.Expected.Left);
    EXPECT_EQ(v.Right, c.Expected.Right);
    EXPECT_EQ(v.Bottom, c.Expected.Bottom);
    EXPECT_EQ(v.FontSize, c.Expected.FontSize);
    EXPECT_EQ(v.FontName, c.Expected.FontName);
    EXPECT_EQ(v.HideLogo, c.Expected.HideLogo);
  }
  // A file that cannot be opened is reported by the return value, not by an exception.
  TMarginsValues v;
  EXPECT_FALSE(ReadMarginsFile(Metrics() + "Falta.k7", v));
}

TEST_F(MarginsFileTest, NumbersFollowTheProgramsDecimalSeparator) {
  GetFormatSettings().DecimalSeparator = ',';
  folder.WriteFile("Margenes.k7", "1,5\r\n0.5\r\n");
  TMarginsValues v;
  ASSERT_TRUE(ReadMarginsFile(Metrics() + "Margenes.k7", v));
  EXPECT_EQ(v.Top, 1.5);
  EXPECT_EQ(v.Left, 0.25) << "a point is no number with a comma separator";
  // "1,25" with its CR LF is six characters, so the substring is exactly the first line.
  v.Top = 1.25;
  EXPECT_EQ(MarginsFileText(v).substr(0, 6), "1,25\r\n");
}

TEST_F(MarginsFileTest, GroupFileFirstThenGeneralThenNone) {
  // The steps build on each other: no file, then the general one, then the group's own, with group
  // 4 asked again each time.
  EXPECT_EQ(ChooseMarginsFile(Metrics(), 4), "");
  EXPECT_EQ(LoadMargins(Metrics(), 4).Top, 0.25);
  folder.WriteFile("Margenes.k7", "0.5\r\n");
  EXPECT_EQ(ChooseMarginsFile(Metrics(), 4), Metrics() + "Margenes.k7");
  folder.WriteFile("Margenes4.k7", "1\r\n");
  EXPECT_EQ(ChooseMarginsFile(Metrics(), 4), Metrics() + "Margenes4.k7");
  EXPECT_EQ(LoadMargins(Metrics(), 4).Top, 1);
  EXPECT_EQ(LoadMargins(Metrics(), 5).Top, 0.5) << "another group reads the general file";
  EXPECT_EQ(MarginsFileName("Metrics\\", 8), "Metrics\\Margenes8.k7");
}

TEST_F(MarginsFileTest, WritesSevenLinesByteForByte) {
  TMarginsValues v{1.0, 0.25, 0.5, 2.0, 12, "Courier New", true};
  WriteMarginsFile(Metrics() + "Margenes3.k7", v);
  EXPECT_EQ(folder.ReadFile("Margenes3.k7"), "1\r\n0.25\r\n0.5\r\n2\r\n12\r\nCourier New\r\n1\r\n");
  v.HideLogo = false;
  v.FontName = "Señal";
  // The second font name is shorter than the first, so bytes left over from the old file would
  // show in the comparison.
  WriteMarginsFile(Metrics() + "Margenes3.k7", v);
  // The literal is split because a hex escape takes in following hex digits, and the "a" would
  // become part of it.
  EXPECT_EQ(folder.ReadFile("Margenes3.k7"), "1\r\n0.25\r\n0.5\r\n2\r\n12\r\nSe\xF1" "al\r\n0\r\n");
}

TEST_F(MarginsFileTest, FailedWriteThrowsAndLeavesTheOldFile) {
  // The folder NoHay is never created, so the temporary file cannot be made and the write fails at
  // its first step.
  EXPECT_THROW(WriteMarginsFile(Metrics() + "NoHay\\Margenes.k7", TMarginsValues{}), std::runtime_error);
  folder.WriteFile("Margenes.k7", "old");
  TMarginsValues v;
  // These characters have no Windows-1252 form, so the write fails while the text is built, before
  // the existing file is touched.
  v.FontName = "日本";
  EXPECT_THROW(WriteMarginsFile(Metrics() + "Margenes.k7", v), std::runtime_error);
  EXPECT_EQ(folder.ReadFile("Margenes.k7"), "old");
}

}  // namespace
}  // namespace tarvel::suite
