#include "app/reports/core/SalesScan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports {
namespace {

// Headers of every sales kind and status on the day before, the day and
// the day after a chosen day, far from the demo's own documents.
class SalesScanTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    ASSERT_TRUE(TryEncodeDate(2031, 3, 1, FDay));
    Headers.SetDatabaseName(Base() + "Empre001\\Data\\");
    Headers.SetTableName("SOperacionInv.DAT");
    Headers.Open();
    for (int offset : {-1, 0, 1})
      for (int kind : {9, 11, 12, 13, 14})
        for (int status : {1, 2, 4, 5}) {
          Headers.Append();
          Headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
          Headers.FieldByName("FTI_STATUS")->SetAsInteger(status);
          Headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
          Headers.FieldByName("FTI_DOCUMENTO")->SetAsString(Document(offset, kind, status));
          Headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(FDay + offset);
          Headers.Post();
        }
  }
  void TearDown() override {
    Headers.Close();
    DemoCompanyFixture::TearDown();
  }
  static std::string Document(int Offset, int Kind, int Status) {
    return "T" + std::to_string(Offset + 1) + "-" + std::to_string(Kind) + "-" + std::to_string(Status);
  }
  // The documents the scan visits (each once, or the test fails).
  std::vector<std::string> Scanned(const TSalesHeaderScan& Scan) {
    std::vector<std::string> visited;
    ScanSalesHeaders(Headers, Scan, [&] {
      const std::string d = Headers.FieldByName("FTI_DOCUMENTO")->AsString();
      if (d.size() > 0 && d[0] == 'T') visited.push_back(d);
    });
    return visited;
  }
  TDateTime FDay = 0;
  TTarvelTable Headers{nullptr};
};

// A one-day scan reads that day's rows of the asked kinds and statuses and
// nothing of the days around it; open or wider bounds take those days in.
TEST_F(SalesScanTest, ReadsOnlyTheRowsBetweenTheDatesOfTheAskedKindsAndStatuses) {
  struct TCase {
    const char* Name;
    std::vector<int> Kinds, Statuses;
    int From, To;        // offsets from the day
    bool OpenFrom = false, OpenTo = false;
  } cases[] = {
      {"the daily report's day", {11, 12, 14}, {1, 2, 4}, 0, 0},
      {"one kind, one status", {11}, {1}, 0, 0},
      {"the day before", {11, 12, 14}, {1, 2, 4}, -1, -1},
      {"two days", {12}, {1, 5}, 0, 1},
      {"open end", {14}, {4}, 0, 1, false, true},
      {"open start", {9}, {2}, -1, 0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSalesHeaderScan scan;
    scan.Kinds = c.Kinds;
    scan.Statuses = c.Statuses;
    scan.Desde = c.OpenFrom ? 0 : FDay + c.From;
    scan.Hasta = c.OpenTo ? 0 : FDay + c.To;
    std::multiset<std::string> expected;
    for (int kind : c.Kinds)
      for (int status : c.Statuses)
        for (int offset = c.From; offset <= c.To; ++offset) expected.insert(Document(offset, kind, status));
    const std::vector<std::string> visited = Scanned(scan);
    EXPECT_EQ(std::multiset<std::string>(visited.begin(), visited.end()), expected);
  }
  EXPECT_EQ(Headers.IndexName(), "") << "the table is left on its former index";
  EXPECT_FALSE(Headers.Ranged());
}

}  // namespace
}  // namespace tarvel::reports
