/*
 * Checks the reading, ordering and selection of archived periods, using real folders on disk. The
 * fixture builds period folders below a Historia folder, with summaries written by WriteResumen,
 * and returns the path texts that the functions take. Damaged summaries are put together byte by
 * byte in their own test. The sort key and range tests work on plain values and create no periods.
 */
#include "app/reports/core/HistoryArchive.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "app/reports/core/DemoHistory.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::reports {
namespace {

constexpr double kJan2010 = 40179;  // 01/01/2010
constexpr double kDec2010 = 40543;  // 31/12/2010

class HistoryArchiveTest : public ::testing::Test {
 protected:
  // The path text of the test folder's "Historia" folder, ending in "\".
  std::string History() const {
    std::string text;
    os::PathTextFromNative(folder.Path() + "/Historia", text);
    return text + "\\";
  }
  // Makes one period folder and returns its path text without a closing delimiter. With Summary
  // false the folder gets no summary file, the case ReadResumen answers with nullopt.
  std::string Period(const std::string& Name, bool Summary = true, double Desde = kJan2010, double Hasta = kDec2010) {
    const std::string native = folder.Path() + "/Historia/" + Name;
    std::filesystem::create_directories(native);
    if (Summary) WriteResumen(native, Desde, Hasta, "Periodo " + Name);
    return History() + Name;
  }
  os::testing::TTestFolder folder;
};

TEST_F(HistoryArchiveTest, ReadsTheSummaryOfAFolder) {
  const std::string path = Period("PERIODO_1");
  // Both spellings of the folder must give the same node, with Carpeta ending in a single
  // delimiter.
  for (const std::string& given : {path, path + "\\"}) {
    const auto node = ReadResumen(given);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->Periodo, "Periodo PERIODO_1");
    EXPECT_EQ(node->Desde, kJan2010);
    EXPECT_EQ(node->Hasta, kDec2010);
    EXPECT_EQ(node->Carpeta, path + "\\");
  }
  // A folder without a summary and a folder that does not exist both give no value instead of an
  // error.
  EXPECT_FALSE(ReadResumen(Period("PERIODO_5", false)).has_value());
  EXPECT_FALSE(ReadResumen(History() + "NOEXISTE").has_value());
}

TEST_F(HistoryArchiveTest, ShortOrDamagedSummariesRaise) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first two cases have good days and fail on size alone. The other four have a full record
  // and fail on one day that is not finite or is out of range.
  struct {
    const char* Name;
    std::size_t Size;
    double Desde, Hasta;
  } cases[] = {
      {"PERIODO_CORTO", 3279, kJan2010, kDec2010},
      {"PERIODO_VACIO", 0, kJan2010, kDec2010},
      {"PERIODO_NAN", kRegResumenSize, nan, kDec2010},
      {"PERIODO_INF", kRegResumenSize, kJan2010, std::numeric_limits<double>::infinity()},
      {"PERIODO_LEJOS", kRegResumenSize, kJan2010, 1e12},
      {"PERIODO_ANTES", kRegResumenSize, -1e9, kDec2010},
  };
  for (const auto& c : cases) {
    std::array<char, kRegResumenSize> record{};
    std::memcpy(record.data(), &c.Desde, 8);
    std::memcpy(record.data() + 8, &c.Hasta, 8);
    std::filesystem::create_directories(folder.Path() + "/Historia/" + c.Name);
    // Only the first Size bytes of the record are written, so 3279 leaves the file one byte short
    // and 0 leaves it empty.
    folder.WriteFile(std::string("Historia/") + c.Name + "/SResumen.DAT", std::string(record.data(), c.Size));
    EXPECT_THROW(ReadResumen(History() + c.Name), EInOutError) << c.Name;
  }
}

TEST_F(HistoryArchiveTest, SortKeysOrderByPeriodNumber) {
  // XPERIODO_3 shows that the word may follow other characters, the 16-digit number loses its
  // leading 1, and a name without a number gives fifteen zeros.
  struct {
    std::string Folder, Key;
  } cases[] = {
      {"Empre001\\Historia\\PERIODO_2", "000000000000002"},
      {"Empre001\\Historia\\PERIODO_10\\", "000000000000010"},
      {"Empre001\\Historia\\XPERIODO_3", "000000000000003"},
      {"PERIODO_1234567890123456", "234567890123456"},
      {"Empre001\\Historia\\PERIODO", "000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PeriodoSortKey(c.Folder), c.Key) << c.Folder;
  // Compared as plain names, PERIODO_10 would come before PERIODO_2; the zero padding puts them in
  // number order.
  EXPECT_LT(PeriodoSortKey("PERIODO_2"), PeriodoSortKey("PERIODO_10"));
}

TEST_F(HistoryArchiveTest, PeriodsTouchingARange) {
  const TNodoHistorico year2008{"2008", 39448, 39813, ""};  // 01/01/2008 .. 31/12/2008
  // The rows meeting the period at 39448 and 39813 pin the inclusive bounds, and those at 39447
  // and 39814 miss it by a single day.
  struct {
    double Desde, Hasta;
    bool In;
  } cases[] = {
      {39600, 39629, true},   // June 2008 inside the period
      {39000, 39448, true},   // ends on its first day
      {39813, 40000, true},   // starts on its last day
      {39000, 40000, true},   // covers it
      {39814, 40000, false},  // after it
      {39000, 39447, false},  // before it
  };
  for (const auto& c : cases) EXPECT_EQ(PeriodoEnRango(year2008, c.Desde, c.Hasta), c.In) << c.Desde << " " << c.Hasta;
}

TEST_F(HistoryArchiveTest, ListsPeriodFoldersNewestFirst) {
  Period("PERIODO_1", true, 39448, 39813);
  Period("PERIODO_2", true, kJan2010, kDec2010);
  Period("XPERIODO_3", true, 39814, 40178);
  Period("periodo_4", true, 39814, 40178);
  Period("PERIODO_5", false);
  folder.WriteFile("Historia/PERIODO_6", "not a folder");
  std::vector<std::string> names;
  for (const std::string& f : PeriodFolders(History())) names.push_back(f.substr(History().size()));
  // The folders come in directory order, which is not fixed, so the names are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PERIODO_1", "PERIODO_2", "PERIODO_5", "XPERIODO_3"}));

  // PERIODO_5 is listed above but has no summary, so three periods remain. Their first days 40179,
  // 39814 and 39448 give the expected order, which differs from the order of their numbers.
  const std::vector<TNodoHistorico> all = CargarPeriodos(History(), 0, 50000);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Carpeta, History() + "PERIODO_2\\");
  EXPECT_EQ(all[1].Carpeta, History() + "XPERIODO_3\\");
  EXPECT_EQ(all[2].Carpeta, History() + "PERIODO_1\\");
  const std::vector<TNodoHistorico> june2008 = CargarPeriodos(History(), 39600, 39629);
  ASSERT_EQ(june2008.size(), 1u);
  EXPECT_EQ(june2008[0].Carpeta, History() + "PERIODO_1\\");
  EXPECT_TRUE(CargarPeriodos(History() + "NOEXISTE\\", 0, 50000).empty());
}

}  // namespace
}  // namespace tarvel::reports
