// Canned SELECT results written straight into their result table: the
// hidden bookkeeping fields and temporary indexes of the table, rows
// stored while the source is read, TOP kept in order as rows arrive, the
// set operations matching rows whatever the bookkeeping holds, and BLOBs
// copied into the result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/OSRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/QueryCases_testutil.h"

namespace tarvel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class CannedResults : public ::testing::Test {
 protected:
  void SetUp() override { CreateCaseTables(Db.Directory(), CannedTables()); }
  TRows Rows(const std::string& Sql) { return RunSelect(Db.Directory(), Sql).Rows; }

  TMemoryTestDatabase Db;
};

TEST_F(CannedResults, ResultTableHoldsBookkeepingFieldsAndTemporaryIndexes) {
  struct TField {
    std::string Name;
    std::uint8_t DataType;
    bool Hidden;
  };
  struct TCase {
    const char* Sql;
    std::vector<TField> Fields;
    // The secondary indexes: name and first key field.
    std::vector<std::pair<std::string, std::uint16_t>> Indexes;
  };
  const TCase cases[] = {
      {"SELECT Grp, AVG(N), STDDEV(F) FROM Samples GROUP BY Grp",
       {{"Grp", dtInteger, false},
        {"Average Of N", dtLargeInt, false},
        {"StdDev Of F", dtFloat, false},
        {"Sys__Avg__Count4", dtInteger, true},
        {"Sys__StdDev__Count5", dtInteger, true},
        {"Sys__StdDev__Sum6", dtFloat, true}},
       {{"GroupBy", 1}}},
      {"SELECT DISTINCT Name FROM Scores", {{"Name", dtString, false}}, {{"Distinct", kKeyFieldRecordHash}}},
      // The Merge index goes when the set operation is done.
      {"SELECT Name FROM Scores INTERSECT SELECT Name FROM Scores WHERE Id > 2",
       {{"Name", dtString, false}, {"Sys__Intersect__Mark2", dtBoolean, true}},
       {}},
      {"SELECT AVG(N) FROM Samples",
       {{"Average Of N", dtLargeInt, false}, {"Sys__Avg__Count2", dtInteger, true}},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TSelectOutcome outcome = RunSelect(Db.Directory(), c.Sql);
    ASSERT_NE(outcome.Result, nullptr);
    TDataCursor& result = *outcome.Result;
    ASSERT_EQ(result.FieldCount(), c.Fields.size());
    for (std::uint16_t pos = 1; pos <= result.FieldCount(); ++pos) {
      const TFieldDefinition& field = *result.GetFieldDefinitionByPos(pos);
      const TField& expected = c.Fields[pos - 1];
      EXPECT_EQ(GetShortString(field.FieldName, kMaxFieldNameLength), expected.Name);
      EXPECT_EQ(field.DataType, expected.DataType) << expected.Name;
      EXPECT_EQ(field.Hidden != 0, expected.Hidden) << expected.Name;
    }
    std::vector<std::pair<std::string, std::uint16_t>> indexes;
    for (std::uint8_t pos = 1; pos <= result.IndexCount(); ++pos) {
      const TIndexDefinition& index = result.GetIndexDefinition(pos);
      indexes.emplace_back(GetShortString(index.IndexName, kMaxIndexNameLength), index.KeyFields[0]);
    }
    EXPECT_EQ(indexes, c.Indexes);
  }
}

// The rows are in the result table as soon as they are read: nothing of
// the result waits in memory for the end of the reading.
TEST_F(CannedResults, RowsReachTheResultTableWhileTheSourceIsRead) {
  std::vector<TTestRow> rows;
  for (int i = 1; i <= 200; ++i)
    rows.push_back({std::to_string(i), std::to_string((i - 1) / 10), "r" + std::to_string(i)});
  CreateTestTable(Db.Directory(), "Many", {{"Id", dtInteger}, {"K", dtInteger}, {"Label", dtString, 10}});
  InsertTestRows(Db.Directory(), "Many", rows);
  struct TCase {
    const char* Sql;
    std::int32_t Final;
  };
  const TCase cases[] = {
      {"SELECT Id, Label FROM Many ORDER BY Label", 200},
      {"SELECT K, COUNT(*), MAX(Label) FROM Many GROUP BY K", 20},
      {"SELECT DISTINCT K FROM Many", 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    struct TWatch {
      TQueryStatement* Statement;
      std::vector<std::pair<std::uint16_t, std::int32_t>> Seen;
    } watch{};
    TQueryStatement statement(&Db.Directory());
    watch.Statement = &statement;
    statement.SetMaxNumOfRows(-1);
    statement.SetAbortProgressCallback(&watch, [](TClientData Data, std::uint16_t Percent, bool&) {
      auto* w = static_cast<TWatch*>(Data);
      w->Seen.emplace_back(Percent, w->Statement->DataQuery()->FResultTable->TotalRecordCount());
      return true;
    });
    statement.PrepareStatement(c.Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_GE(watch.Seen.size(), 3u);
    std::int32_t midway = 0;
    for (std::size_t i = 1; i < watch.Seen.size(); ++i) {
      EXPECT_GE(watch.Seen[i].second, watch.Seen[i - 1].second);
      if (watch.Seen[i].first <= 50) midway = watch.Seen[i].second;
    }
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, c.Final);
    EXPECT_EQ(statement.RowsAffected(), c.Final);
  }
}

// Statements one after another whose results have one layout: each
// result holds its own rows only, also when its table is one an earlier
// result left behind (plain rows, groups and a set operation).
TEST_F(CannedResults, EachResultOfALayoutHoldsOnlyItsOwnRows) {
  auto sorted = [](TRows Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  };
  std::string firstTable;
  {
    TSelectOutcome first = RunSelect(Db.Directory(), "SELECT Name FROM Scores WHERE Id <= 3");
    EXPECT_EQ(sorted(first.Rows), (TRows{{"a"}, {"e"}, {"i"}}));
    firstTable = first.Result->TableName();
  }
  {
    TSelectOutcome second = RunSelect(Db.Directory(), "SELECT Name FROM Scores WHERE Id > 6");
    EXPECT_EQ(sorted(second.Rows), (TRows{{"c"}, {"h"}}));
    // The table of the first result, kept and emptied.
    EXPECT_EQ(second.Result->TableName(), firstTable);
  }
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT Name FROM Scores WHERE Id = 1 UNION SELECT Name FROM Scores WHERE Id = 8",
       {{"e"}, {"h"}}},
      {"SELECT Name FROM Scores WHERE Id = 4", {{"n"}}},
      {"SELECT Score, COUNT(*) FROM Scores WHERE Id <= 4 GROUP BY Score",
       {{"1", "1"}, {"5", "1"}, {"9", "1"}, {"NULL", "1"}}},
      {"SELECT Score, COUNT(*) FROM Scores WHERE Id > 4 GROUP BY Score",
       {{"3", "1"}, {"7", "2"}, {"9", "1"}}},
      {"SELECT Name FROM Scores WHERE Id = 1 UNION SELECT Name FROM Scores WHERE Id = 8",
       {{"e"}, {"h"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(sorted(Rows(c.Sql)), c.Expected);
  }
  EXPECT_GT(Db.Directory().SpareResultTableCount(), 0u);
}

// A temporary result is named only when it makes a table: results alive
// together never share a table, and a new result skips a name that a
// table of another session or process already has in the folder.
TEST_F(CannedResults, TemporaryResultNamesNeverCollide) {
  const std::string byName = "SELECT Name FROM Scores WHERE Id <= 3";
  std::string keptName;
  {
    TSelectOutcome first = RunSelect(Db.Directory(), byName);
    keptName = first.Result->TableName();
  }
  TSelectOutcome reused = RunSelect(Db.Directory(), byName);
  EXPECT_EQ(reused.Result->TableName(), keptName);
  // The kept table is in use: the same layout needs a table of its own.
  TSelectOutcome fresh = RunSelect(Db.Directory(), byName);
  EXPECT_NE(fresh.Result->TableName(), keptName);
  EXPECT_EQ(fresh.Rows.size(), 3u);
  EXPECT_EQ(reused.Rows.size(), 3u);

  // The next free number, peeked, and a table under the number after it.
  TDataDirectory& results = *fresh.Result->DataDirectory();
  const std::string prefix =
      std::to_string(std::llabs(static_cast<std::int64_t>(static_cast<std::int32_t>(GetThreadID()))))
          .substr(0, 5);
  const std::string peeked = results.GetTempDataTableName();
  ASSERT_EQ(peeked.rfind(prefix, 0), 0u);
  const int number = std::stoi(peeked.substr(prefix.size()));
  const std::string other = prefix + std::to_string(number + 1);
  CreateTestTable(results, other, {{"Marker", dtInteger}}, 0, {});
  InsertTestRows(results, other, {{"7"}});

  TSelectOutcome next = RunSelect(Db.Directory(), "SELECT Id, Name FROM Scores WHERE Id <= 2");
  EXPECT_EQ(next.Rows.size(), 2u);
  EXPECT_NE(next.Result->TableName(), other);
  EXPECT_EQ(RunSelect(results, "SELECT Marker FROM \"" + other + "\"").Rows, (TRows{{"7"}}));
}

TEST_F(CannedResults, TopKeepsTheFirstRowsOfTheOrderAsRowsArrive) {
  for (const TRowsCase& c : TopCases()) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Rows(c.Sql), c.Expected);
  }
}

// Rows of a set operation are told apart by their visible columns alone:
// the counts an AVG keeps in its hidden field do not make a grouped row
// differ from an equal row of the other query.
TEST_F(CannedResults, SetOperationsCompareTheVisibleColumns) {
  for (const TRowsCase& c : SetOperationCases()) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Rows(c.Sql), c.Expected);
  }
}

// A UNION keeps one row of each: of rows that meet across the two
// queries, within either query or after a UNION ALL, in results small
// enough to be matched in memory and in larger ones.
TEST_F(CannedResults, UnionKeepsOneRowOfEach) {
  constexpr int kRows = 2100;
  std::vector<TTestRow> rows;
  for (int i = 1; i <= kRows; ++i)
    rows.push_back({std::to_string(i), std::to_string(i % 7), std::to_string(i / 10)});
  CreateTestTable(Db.Directory(), "Many", {{"Id", dtInteger}, {"K", dtInteger}, {"G", dtInteger}});
  InsertTestRows(Db.Directory(), "Many", rows);
  // The values of a column over the rows whose Id is in [Low, High].
  auto values = [&](std::size_t Column, int Low, int High) {
    std::vector<std::string> taken;
    for (int i = Low; i <= High; ++i) taken.push_back(rows[static_cast<std::size_t>(i - 1)][Column].value());
    return taken;
  };
  auto join = [](std::vector<std::string> A, const std::vector<std::string>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  struct TCase {
    const char* Sql;
    std::vector<std::string> Values;  // with their duplicates
  };
  const TCase cases[] = {
      // The last row stored by the first query meets the other's first.
      {"SELECT Id FROM Many WHERE Id <= 5 UNION SELECT Id FROM Many WHERE Id >= 5 AND Id <= 8",
       join(values(0, 1, 5), values(0, 5, 8))},
      {"SELECT K FROM Many WHERE Id <= 30 UNION SELECT Id FROM Many WHERE Id <= 9",
       join(values(1, 1, 30), values(0, 1, 9))},
      {"SELECT Id FROM Many WHERE Id <= 12 UNION SELECT G FROM Many WHERE Id <= 300",
       join(values(0, 1, 12), values(2, 1, 300))},
      {"SELECT G FROM Many WHERE Id <= 40 UNION ALL SELECT G FROM Many WHERE Id <= 40 "
       "UNION SELECT K FROM Many WHERE Id <= 9",
       join(values(2, 1, 40), values(1, 1, 9))},
      // More rows than are matched in memory.
      {"SELECT Id FROM Many UNION SELECT G FROM Many", join(values(0, 1, kRows), values(2, 1, kRows))},
      {"SELECT G FROM Many UNION SELECT Id FROM Many", join(values(2, 1, kRows), values(0, 1, kRows))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TRows expected;
    for (const std::string& value : std::set<std::string>(c.Values.begin(), c.Values.end()))
      expected.push_back({value});
    TRows got = Rows(c.Sql);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

TEST(CannedBlobResults, BlobsAndListsAreWrittenIntoTheResult) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE Notes (Id INTEGER, Grp INTEGER, Body MEMO, PRIMARY KEY (Id));\n"
      "INSERT INTO Notes VALUES (1, 1, 'alpha');\n"
      "INSERT INTO Notes VALUES (2, 1, NULL);\n"
      "INSERT INTO Notes VALUES (3, 2, 'gamma');\n"
      "INSERT INTO Notes VALUES (4, 1, 'delta');\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT Id, Body FROM Notes ORDER BY Id DESC",
       {{"4", "delta"}, {"3", "gamma"}, {"2", "NULL"}, {"1", "alpha"}}},
      {"SELECT Body FROM Notes WHERE Grp = 2 UNION ALL SELECT Body FROM Notes WHERE Id = 1",
       {{"gamma"}, {"alpha"}}},
      // A group whose first value is NULL starts its list with the next one.
      {"SELECT Grp, LIST(Body, '/') FROM Notes GROUP BY Grp ORDER BY Grp DESC",
       {{"2", "gamma"}, {"1", "alpha/delta"}}},
      {"SELECT LIST(Body) FROM Notes", {{"alpha,gamma,delta"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto results = db.RunScript(c.Sql);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Error, "");
    EXPECT_EQ(results[0].Rows, c.Expected);
  }
}

// MIN and MAX fold integers of each width by value: signed ones below
// zero, the unsigned word above 32,767, 64-bit ones beyond 32 bits; in
// grouped rows and in a single row.
TEST(CannedIntegerAggregates, MinAndMaxFoldEachWidthByValue) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE Widths (G INTEGER, S SMALLINT, W WORD, I INTEGER, L LARGEINT);\n"
      "INSERT INTO Widths VALUES (1, 5, 40000, 7, 5000000000);\n"
      "INSERT INTO Widths VALUES (1, -3, 2, -9, -5000000000);\n"
      "INSERT INTO Widths VALUES (1, 300, 65535, 2147483647, 1);\n"
      "INSERT INTO Widths VALUES (2, -32768, 32768, -2147483648, -1);\n"
      "INSERT INTO Widths VALUES (2, 0, 32767, 0, 0);\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      {"SELECT G, MIN(S), MAX(S), MIN(W), MAX(W), MIN(I), MAX(I), MIN(L), MAX(L) FROM Widths "
       "GROUP BY G",
       {{"1", "-3", "300", "2", "65535", "-9", "2147483647", "-5000000000", "5000000000"},
        {"2", "-32768", "0", "32767", "32768", "-2147483648", "0", "-1", "0"}}},
      {"SELECT MIN(S), MAX(S), MIN(W), MAX(W), MIN(I), MAX(I), MIN(L), MAX(L) FROM Widths",
       {{"-32768", "300", "2", "65535", "-2147483648", "2147483647", "-5000000000",
         "5000000000"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto results = db.RunScript(c.Sql);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Error, "");
    EXPECT_EQ(results[0].Rows, c.Expected);
  }
}

// COUNT, SUM and AVG of integer columns fold into their result columns
// row by row: a group whose first values are NULL starts at the first
// value, sums add in the result column's type, AVG counts only the values
// it adds; grouped and in a single row.
TEST(CannedIntegerAggregates, CountsSumsAndAveragesFoldByGroup) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE Sums (G INTEGER, S SMALLINT, W WORD, I INTEGER, L LARGEINT);\n"
      "INSERT INTO Sums VALUES (1, NULL, NULL, NULL, NULL);\n"
      "INSERT INTO Sums VALUES (1, 30000, 65000, 2147483647, 9223372036854775807);\n"
      "INSERT INTO Sums VALUES (1, 30000, 1000, 1, 1);\n"
      "INSERT INTO Sums VALUES (2, -5, 7, -2147483648, -4);\n"
      "INSERT INTO Sums VALUES (2, NULL, NULL, -1, NULL);\n"
      "INSERT INTO Sums VALUES (2, -7, 9, 6, -9);\n"
      "INSERT INTO Sums VALUES (3, NULL, NULL, NULL, NULL);\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  struct TCase {
    const char* Sql;
    TRows Expected;
  };
  const TCase cases[] = {
      // SUM(I) is a 64-bit sum; SUM(L) wraps at 64 bits.
      {"SELECT G, COUNT(*), COUNT(I), SUM(I), SUM(L), AVG(I), AVG(L) FROM Sums GROUP BY G",
       {{"1", "3", "2", "2147483648", "-9223372036854775808", "1073741824",
         "-4611686018427387904"},
        {"2", "3", "3", "-2147483643", "-13", "-715827881", "-6"},
        {"3", "1", "0", "NULL", "NULL", "0", "0"}}},
      {"SELECT G, SUM(S), SUM(W), AVG(S), AVG(W), MIN(I), MAX(L) FROM Sums GROUP BY G",
       {{"1", "60000", "66000", "30000", "33000", "1", "9223372036854775807"},
        {"2", "-12", "16", "-6", "8", "-2147483648", "-4"},
        {"3", "NULL", "NULL", "0", "0", "NULL", "NULL"}}},
      {"SELECT COUNT(*), COUNT(L), SUM(I), SUM(L), AVG(I), AVG(W) FROM Sums",
       {{"7", "4", "5", "9223372036854775795", "1", "16504"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto results = db.RunScript(c.Sql);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Error, "");
    EXPECT_EQ(results[0].Rows, c.Expected);
  }
}

// MIN and MAX of texts, floats and dates by group: a value that passes the
// group's takes its place, one that does not leaves it as it was, whether
// the group's value came first, last or between; NULLs are passed over.
TEST(CannedAggregates, MinAndMaxOfOtherTypesKeepOrTakeEachValue) {
  TSqlTestDatabase db(true);
  std::string script = "CREATE TABLE Words (G INTEGER, T VARCHAR(10), F FLOAT, D DATE);";
  for (const char* row :
       {"1, 'pear', 2.5, '2026-05-01'", "1, 'apple', -1.5, '2026-01-09'",
        "1, 'zebra', 3.25, '2026-12-31'", "1, 'mango', 0, '2026-03-03'",
        "2, 'zz', 9, '2027-01-01'", "2, NULL, NULL, NULL", "2, 'a', -9, '2025-01-01'",
        "2, 'zz', 9, '2027-01-01'", "3, 'b', 1, '2026-02-02'", "4, 'abc', 1, '2026-02-02'",
        "4, 'abcd', 1, '2026-02-03'", "4, 'ab', 1, '2026-02-01'", "5, NULL, NULL, NULL"})
    script += std::string("INSERT INTO Words VALUES (") + row + ");";
  const auto results = db.RunScript(
      script + "SELECT G, MIN(T), MAX(T), MIN(F), MAX(F), MIN(D), MAX(D) FROM Words GROUP BY G");
  for (const auto& r : results) EXPECT_EQ(r.Error, "") << r.Statement;
  EXPECT_EQ(results.back().Rows,
            (TRows{{"1", "apple", "zebra", "-1.5", "3.25", "2026-01-09", "2026-12-31"},
                   {"2", "a", "zz", "-9", "9", "2025-01-01", "2027-01-01"},
                   {"3", "b", "b", "1", "1", "2026-02-02", "2026-02-02"},
                   {"4", "ab", "abcd", "1", "1", "2026-02-01", "2026-02-03"},
                   {"5", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
}

// A group's row is held in memory from its first row on, and its later
// rows, among other groups' rows, fold into that copy, which is written
// back at the end: each row is counted once; a group of one row keeps the
// row its first row stored. Texts group by their bytes.
TEST(CannedGroupedRows, RowsOfAGroupFoldIntoTheRowItsFirstRowStored) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE Names (N VARCHAR(10), V INTEGER);\n"
      "INSERT INTO Names VALUES ('abc', 1);\n"
      "INSERT INTO Names VALUES ('xyz', 2);\n"
      "INSERT INTO Names VALUES ('ABC', 4);\n"
      "INSERT INTO Names VALUES ('one', 8);\n"
      "INSERT INTO Names VALUES ('Abc', 16);\n"
      "INSERT INTO Names VALUES ('abc', 32);\n"
      "INSERT INTO Names VALUES ('xyz', 64);\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  const auto results = db.RunScript("SELECT N, COUNT(*), SUM(V), MAX(V) FROM Names GROUP BY N");
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].Error, "");
  EXPECT_EQ(results[0].Rows, (TRows{{"ABC", "1", "4", "4"},
                                    {"Abc", "1", "16", "16"},
                                    {"abc", "2", "33", "32"},
                                    {"one", "1", "8", "8"},
                                    {"xyz", "2", "66", "64"}}));
}

// Groups are made in memory and written when the reading ends, as long as
// memory holds every one; past that, those held are written first, in the
// order they were made, and the rest are found in the table. Either way a
// group's row gets the record number of the order the groups were made in
// and counts each of its rows once.
TEST(CannedGroupedRows, GroupsPastTheHeldOnesKeepTheOrderTheyWereMadeIn) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  // 300 groups made in the order (7 i) mod 300, each met again after all
  // of them were made.
  constexpr int kGroups = 300;
  std::string script = "CREATE TABLE G (K INTEGER, V INTEGER);\n";
  std::vector<int> madeAt(kGroups), sums(kGroups);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kGroups; ++i) {
      const int k = i * 7 % kGroups;
      const int v = round * 1000 + i;
      if (round == 0) madeAt[k] = i + 1;
      sums[k] += v;
      script += "INSERT INTO G VALUES (" + std::to_string(k) + ", " + std::to_string(v) + ");\n";
    }
  for (const auto& step : db.RunScript(script)) ASSERT_EQ(step.Error, "") << step.Statement;
  TSelectOutcome outcome = RunSelect(db, "SELECT K, COUNT(*), SUM(V) FROM G GROUP BY K");
  ASSERT_NE(outcome.Result, nullptr);
  TDataCursor& result = *outcome.Result;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(result.RecordSize()) + 1);
  result.SetToBegin();
  int expectedKey = 0;
  while (result.GetNextRecord(row.data()) == 0) {
    std::int32_t key = -1, count = -1;
    std::int64_t sum = -1;
    bool blank = false;
    result.GetField(1, row.data(), &key, blank);
    result.GetField(2, row.data(), &count, blank);
    result.GetField(3, row.data(), &sum, blank);
    ASSERT_EQ(key, expectedKey);
    EXPECT_EQ(TDataCursor::GetRecordNo(row.data()), madeAt[key]) << key;
    EXPECT_EQ(count, 2) << key;
    EXPECT_EQ(sum, sums[key]) << key;
    ++expectedKey;
  }
  EXPECT_EQ(expectedKey, kGroups);
}

// Rows of groups made in memory carry the digest of their finished data,
// which a UNION matches rows by: a grouped result united with itself keeps
// each group once, and groups that differ stay apart.
TEST(CannedGroupedRows, UnionMatchesGroupsByTheirFinishedRows) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  std::string script = "CREATE TABLE G (K INTEGER);\n";
  for (const int k : {1, 2, 2, 3, 3, 4, 4, 4})
    script += "INSERT INTO G VALUES (" + std::to_string(k) + ");\n";
  for (const auto& step : db.RunScript(script)) ASSERT_EQ(step.Error, "") << step.Statement;
  const auto results = db.RunScript(
      "SELECT K, COUNT(*) FROM G GROUP BY K UNION SELECT K, COUNT(*) FROM G GROUP BY K");
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].Error, "");
  TRows rows = results[0].Rows;
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{{"1", "1"}, {"2", "2"}, {"3", "2"}, {"4", "3"}}));
}

// The rows of a UNION's other query go into the result column by column:
// a value of the column's own type and size as it is, one of another type
// converted, one of another size widened, a NULL left blank. Each row
// counts once, also when the first query repeats a row of its own.
TEST(CannedSetOperations, UnionRowsTakeTheFirstQuerysColumns) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE V (Id INTEGER, I INTEGER, S SMALLINT, L LARGEINT, F FLOAT, M MONEY);\n"
      "INSERT INTO V VALUES (1, 7, -3, 5000000000, 2.5, 1.25);\n"
      "INSERT INTO V VALUES (2, NULL, NULL, NULL, NULL, NULL);\n"
      "INSERT INTO V VALUES (3, -40000, 12, -6, -0.5, 3);\n"
      "INSERT INTO V VALUES (4, 7, -3, 5000000000, 2.5, 1.25);\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  struct TCase {
    const char* Sql;
    TRows Expected;  // sorted
  };
  const TCase cases[] = {
      // One type and size on both sides: the values, NULLs and the
      // repeated row of the first query once.
      {"SELECT I, L, F FROM V UNION SELECT I, L, F FROM V WHERE Id = 3",
       {{"-40000", "-6", "-0.5"}, {"7", "5000000000", "2.5"}, {"NULL", "NULL", "NULL"}}},
      {"SELECT I, L FROM V WHERE Id = 1 UNION SELECT I, L FROM V WHERE Id >= 2",
       {{"-40000", "-6"}, {"7", "5000000000"}, {"NULL", "NULL"}}},
      // A LARGEINT into a FLOAT, both of eight bytes; a FLOAT into a MONEY.
      {"SELECT F FROM V WHERE Id = 3 UNION SELECT L FROM V WHERE Id <= 3",
       {{"-0.5"}, {"-6"}, {"5000000000"}, {"NULL"}}},
      {"SELECT M FROM V WHERE Id = 3 UNION SELECT F FROM V",
       {{"-0.5"}, {"2.5"}, {"3"}, {"NULL"}}},
      // A SMALLINT into an INTEGER, and an INTEGER into a LARGEINT: the
      // narrower value's bytes alone, then the next column of its row.
      {"SELECT I, Id FROM V WHERE Id = 3 UNION SELECT S, Id FROM V",
       {{"-3", "1"}, {"-3", "4"}, {"-40000", "3"}, {"12", "3"}, {"NULL", "2"}}},
      {"SELECT L, Id FROM V WHERE Id = 1 UNION SELECT I, Id FROM V",
       {{"-40000", "3"}, {"5000000000", "1"}, {"7", "1"}, {"7", "4"}, {"NULL", "2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const auto results = db.RunScript(c.Sql);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].Error, "");
    TRows rows = results[0].Rows;
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.Expected);
  }
}

// Under a locale, texts that differ in their bytes may compare equal
// (accents do not count in modern Spanish): they are one group, whose row
// keeps the text of its first row.
TEST(CannedGroupedRows, TextsEqualUnderTheLocaleAreOneGroup) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  const auto setup = db.RunScript(
      "CREATE TABLE Words (W VARCHAR(10), V INTEGER);\n"
      "INSERT INTO Words VALUES ('canci\xF3n', 1);\n"
      "INSERT INTO Words VALUES ('cancion', 2);\n"
      "INSERT INTO Words VALUES ('barco', 4);\n"
      "INSERT INTO Words VALUES ('cancion', 8);\n");
  for (const auto& step : setup) ASSERT_EQ(step.Error, "") << step.Statement;
  const auto results =
      db.RunScript("SELECT W, COUNT(*), SUM(V) FROM Words GROUP BY W LOCALE CODE 3082");
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].Error, "");
  EXPECT_EQ(results[0].Rows, (TRows{{"barco", "1", "4"}, {"canci\xF3n", "3", "11"}}));
}

}  // namespace
}  // namespace tarvel::testing
