// A SELECT whose aggregates do not depend on the order of its rows reads
// its table in physical order, in runs of records taken straight from the
// data file (also when its WHERE tests IN sub-selects): it must still see
// what reading record by record through the cache sees, the changes of its
// own open transaction (kept in the cache, not yet in the file) and those
// another session committed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable.h"
#include "engine/files/DataFile.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// The rows of table T as the test keeps them: A is the key (indexed), B,
// C and D plain columns. Enough rows for several runs and read-lock
// batches of a scan.
struct TModelRow {
  std::int32_t A, B, D;
  std::string C;
};

constexpr std::int32_t kRows = 1500;

class PhysicalScan : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateTestTable(Db.Directory(), "T",
                    {{"A", dtInteger}, {"B", dtInteger}, {"C", dtString, 20}, {"D", dtInteger}}, 0,
                    {{"ByA", 1}});
    std::vector<TTestRow> rows;
    for (std::int32_t a = 1; a <= kRows; ++a) {
      Model.push_back({a, (a * 7919) % 1000, a % 13, "w" + std::to_string((a * 31) % 97)});
      const TModelRow& m = Model.back();
      rows.push_back({std::to_string(m.A), std::to_string(m.B), m.C, std::to_string(m.D)});
    }
    InsertTestRows(Db.Directory(), "T", rows);
  }

  // The answers of Queries() computed from the model.
  TRows Expected(const std::string& Which) const {
    // The sub-selects' values: D of the rows with A from 1 to 3.
    const auto listed = [](const TModelRow& Row) { return Row.D >= 1 && Row.D <= 3; };
    auto pick = [&](const TModelRow& Row) {
      if (Which == "range") return Row.B >= 200 && Row.B < 260;
      if (Which == "like") return Row.C.find("9") != std::string::npos;
      if (Which == "in") return listed(Row) && Row.B >= 500;
      if (Which == "not in") return !listed(Row);
      return Row.A >= 300 && Row.A <= 1100;  // "keys"
    };
    struct TGroup {
      std::int64_t Count = 0, Sum = 0;
      std::int32_t Min = INT32_MAX;
      std::string Max;
    };
    std::map<std::int32_t, TGroup> groups;
    TGroup all;
    for (const TModelRow& row : Model) {
      if (!pick(row)) continue;
      for (TGroup* g : {&all, &groups[row.D]}) {
        ++g->Count;
        g->Sum += row.B;
        g->Min = std::min(g->Min, row.A);
        if (g->Count == 1 || row.C > g->Max) g->Max = row.C;
      }
    }
    if (Which != "keys") {
      const std::int64_t average = all.Count > 0 ? all.Sum / all.Count : 0;
      return {{std::to_string(all.Count), std::to_string(average)}};
    }
    TRows rows;
    for (const auto& [d, g] : groups)
      rows.push_back({std::to_string(d), std::to_string(g.Count), std::to_string(g.Sum),
                      std::to_string(g.Min), g.Max, std::to_string(g.Sum / g.Count)});
    return rows;
  }

  void ExpectModel(TDataDirectory& Directory) {
    const std::pair<const char*, const char*> queries[] = {
        {"range", "SELECT COUNT(*), AVG(B) FROM T WHERE B >= 200 AND B < 260"},
        {"like", "SELECT COUNT(*), AVG(B) FROM T WHERE C LIKE '%9%'"},
        {"keys", "SELECT D, COUNT(*), SUM(B), MIN(A), MAX(C), AVG(B) FROM T "
                 "WHERE A BETWEEN 300 AND 1100 GROUP BY D"},
        // IN sub-selects are tested on each row of the pass.
        {"in", "SELECT COUNT(*), AVG(B) FROM T "
               "WHERE D IN (SELECT D FROM T WHERE A BETWEEN 1 AND 3) AND B >= 500"},
        {"not in", "SELECT COUNT(*), AVG(B) FROM T WHERE D NOT IN (SELECT D FROM T WHERE A < 4)"},
    };
    for (const auto& [which, sql] : queries) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(RunSelect(Directory, sql).Rows, Expected(which));
    }
  }

  // Changes the rows whose key lies from Low to High through SQL on
  // Directory and in the model: B takes a new value and C a new text, and
  // the first half of them is deleted.
  void Change(TDataDirectory& Directory, std::int32_t Low, std::int32_t High) {
    const std::int32_t half = Low + (High - Low) / 2;
    const std::string script = "UPDATE T SET B = B + 137, C = 'z' + C WHERE A BETWEEN " +
                               std::to_string(Low) + " AND " + std::to_string(High) +
                               ";\nDELETE FROM T WHERE A BETWEEN " + std::to_string(Low) +
                               " AND " + std::to_string(half) + ";\n";
    for (const TScriptResult& result : RunSqlScript(Directory, script))
      ASSERT_EQ(result.Error, "") << result.Statement;
    std::vector<TModelRow> kept;
    for (TModelRow row : Model) {
      if (row.A >= Low && row.A <= half) continue;
      if (row.A >= Low && row.A <= High) {
        row.B += 137;
        row.C = "z" + row.C;
      }
      kept.push_back(row);
    }
    Model = kept;
  }

  TSqlTestDatabase Db{true};
  std::vector<TModelRow> Model;
};

TEST_F(PhysicalScan, AggregatesSeeEveryRowOnce) { ExpectModel(Db.Directory()); }

// The changes of an open transaction are in the cache only: a record the
// cache holds is read from there, not from the file's older copy.
TEST_F(PhysicalScan, OwnOpenTransactionIsSeen) {
  ExpectModel(Db.Directory());
  for (const TScriptResult& result : RunSqlScript(Db.Directory(), "START TRANSACTION"))
    ASSERT_EQ(result.Error, "");
  Change(Db.Directory(), 500, 1200);
  ExpectModel(Db.Directory());
  for (const TScriptResult& result : RunSqlScript(Db.Directory(), "COMMIT"))
    ASSERT_EQ(result.Error, "");
  ExpectModel(Db.Directory());
}

// Another session's committed changes are found when a run is read (the
// read lock's change detection), whatever this session read before.
TEST_F(PhysicalScan, AnotherSessionsChangesAreSeen) {
  ExpectModel(Db.Directory());
  TSqlTestDatabase other(Db);
  Change(other.Directory(), 700, 1400);
  ExpectModel(Db.Directory());
}

// Each value of B is a group; the rows of a group lie far apart, so that
// groups leave the groups held in memory and come back many times.
TEST_F(PhysicalScan, GroupsBeyondThoseHeldInMemoryKeepTheirSums) {
  std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> groups;
  for (const TModelRow& row : Model) {
    auto& [count, sum] = groups[row.B];
    ++count;
    sum += row.A;
  }
  TRows expected;
  for (const auto& [b, group] : groups)
    expected.push_back({std::to_string(b), std::to_string(group.first), std::to_string(group.second)});
  ASSERT_GT(expected.size(), 256u);
  EXPECT_EQ(RunSelect(Db.Directory(), "SELECT B, COUNT(*), SUM(A) FROM T GROUP BY B").Rows, expected);
}

// Fewer rows than MaxReadLockCount give up the read lock after each
// record, and the bytes read with a lock go with it: a record's read takes
// that record alone, not the records after it up to the run's reach,
// which would be read again under the next lock.
TEST_F(PhysicalScan, RecordsVisitedUnderOneLockAreReadOnce) {
  // A cursor of its own keeps the shared table, and its statistics, open.
  TDataCursor cursor(&Db.Directory(), false);
  cursor.SetTableName("T");
  cursor.OpenCursor(false, false);
  TDataFile& file = *cursor.DataTable()->DataFile();
  constexpr std::int32_t kShown = 40;
  const std::int64_t before = file.TotalReads();
  EXPECT_EQ(RunSelect(Db.Directory(), "SELECT COUNT(*), SUM(B) FROM T WHERE A BETWEEN 300 AND " +
                                          std::to_string(300 + kShown - 1))
                .Rows.size(),
            1u);
  const std::int64_t read = file.TotalReads() - before;
  EXPECT_GE(read, static_cast<std::int64_t>(kShown) * file.IOBlockSize());
  EXPECT_LE(read, static_cast<std::int64_t>(2 * kShown) * file.IOBlockSize());
  cursor.CloseCursor(false);
}

}  // namespace
}  // namespace tarvel::testing
