// The SQL case tables run through a database server give what they give on
// a local session: the same rows (canned and live results), the same
// column names, the same rows affected and the same errors.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/sql/QueryCases_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

// What one run of a query leaves to compare. The defaulted equality covers the four fields, so a
// single EXPECT_EQ also checks column names and liveness.
struct TSelectOutcomeText {
  TCaseRows Rows;
  std::vector<std::string> ColumnNames;
  bool Live = false;
  std::string Error;
  bool operator==(const TSelectOutcomeText&) const = default;
};

void PrintTo(const TSelectOutcomeText& O, std::ostream* Out) {
  *Out << "{" << O.Rows.size() << " rows, live " << O.Live << ", error '" << O.Error << "'}";
}

// An engine error becomes text in Error while the rows and names stay empty and Live stays false,
// so a failing query can be compared like a successful one.
TSelectOutcomeText Select(TDataDirectory& Directory, const std::string& Sql, bool Live) {
  TSelectOutcomeText text;
  try {
    TSelectOutcome outcome = RunSelect(Directory, Sql, Live);
    text.Rows = std::move(outcome.Rows);
    text.ColumnNames = std::move(outcome.ColumnNames);
    text.Live = outcome.Live;
  } catch (const ETarvelEngineError& e) {
    text.Error = e.EngineMessage;
  }
  return text;
}

struct TCaseSet {
  const char* Name;
  // Function pointers, so that registering the suite stores addresses and the tables are asked for
  // when the test runs.
  const std::vector<TCaseTable>& (*Tables)();
  const std::vector<TRowsCase>& (*Cases)();
};

void PrintTo(const TCaseSet& Set, std::ostream* Out) { *Out << Set.Name; }

class SelectCasesRemotely : public ::testing::TestWithParam<TCaseSet> {};

TEST_P(SelectCasesRemotely, GiveTheRowsTheyGiveLocally) {
  const TCaseSet& set = GetParam();
  TKindSession localDb(TSessionKind::Local), db(TSessionKind::Remote);
  CreateCaseTables(localDb.Directory(), set.Tables());
  CreateCaseTables(db.Directory(), set.Tables());
  std::vector<TSelectOutcomeText> local;
  // Outcomes lie in the order canned, live for each case: case 3 (from 0) with live asked is at 3
  // * 2 + 1 = 7. The loop below must walk the same way for n to match.
  for (const TRowsCase& c : set.Cases())
    for (bool live : {false, true}) local.push_back(Select(localDb.Directory(), c.Sql, live));
  std::size_t n = 0;
  for (const TRowsCase& c : set.Cases()) {
    for (bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.Sql) + (live ? " (live asked)" : ""));
      const TSelectOutcomeText remote = Select(db.Directory(), c.Sql, live);
      EXPECT_EQ(remote.Error, "");
      // The written table of cases knows the rows; column names and liveness have no written value
      // and are checked through the local outcome.
      EXPECT_EQ(remote.Rows, c.Expected);
      EXPECT_EQ(remote, local[n]);
      ++n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, SelectCasesRemotely,
                         ::testing::Values(TCaseSet{"Clauses", &ClauseTables, &ClauseCases},
                                           TCaseSet{"Edges", &EdgeTables, &EdgeCases},
                                           TCaseSet{"Top", &CannedTables, &TopCases},
                                           TCaseSet{"SetOperations", &CannedTables,
                                                    &SetOperationCases}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace tarvel::testing
