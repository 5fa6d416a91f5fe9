// Memos written row after row by one statement: INSERT ... SELECT (of its
// own target, canned first, or of another table, read live) stores copies
// of the memos it reads, and UPDATE rewrites memo after memo; the table
// stays sound run after run and every memo reads back whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunAll;
using testing::TScriptResult;
using testing::TSqlTestDatabase;

// The memo of row Id: small, one block of 512 bytes or just under, or
// several blocks, with bytes that differ from row to row; row 6 has none.
std::string MemoOf(int Id) {
  static const std::size_t sizes[] = {7, 500, 512, 1700, 4000};
  const std::size_t size = sizes[(Id - 1) % 5];
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (Id * 7 + i) % 26);
  return text;
}

std::string MemoTable(const std::string& Name) {
  std::string script = "CREATE TABLE " + Name + " (Id INTEGER, Body MEMO BLOB BLOCK SIZE 512);";
  for (int id = 1; id <= 6; ++id)
    script += "INSERT INTO " + Name + " VALUES (" + std::to_string(id) + ", " +
              (id == 6 ? std::string("NULL") : "'" + MemoOf(id) + "'") + ");";
  return script;
}

void ExpectVerifiesClean(TSqlTestDatabase& Db, const std::string& Table) {
  const auto verify = RunAll(Db, "VERIFY TABLE " + Table);
  ASSERT_EQ(verify.size(), 1u);
  std::vector<std::string> findings;
  for (const std::string& line : verify[0].Log)
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos)
      findings.push_back(line);
  EXPECT_EQ(findings, std::vector<std::string>{});
}

// Table has Rows rows, each with its Id's memo (Suffix appended), and
// verifies clean.
void ExpectSound(TSqlTestDatabase& Db, const std::string& Table, std::size_t Rows,
                 const std::string& Suffix = "") {
  const auto read = RunAll(Db, "SELECT Id, Body FROM " + Table);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Rows.size(), Rows);
  for (const auto& row : read[0].Rows) {
    ASSERT_EQ(row.size(), 2u);
    const int id = std::stoi(row[0]);
    const std::string expected = id == 6 ? "NULL" : MemoOf(id) + Suffix;
    EXPECT_TRUE(row[1] == expected) << "memo of row " << id << " differs (" << row[1].size()
                                    << " bytes)";
  }
  ExpectVerifiesClean(Db, Table);
}

TEST(DataChangeBlobs, RepeatedSelfInsertsKeepEveryMemo) {
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "without a transaction");
    TSqlTestDatabase db(true);
    RunAll(db, MemoTable("Big"));
    std::size_t rows = 6;
    for (int run = 1; run <= 4; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string insert = "INSERT INTO Big SELECT Id, Body FROM Big";
      const auto results =
          RunAll(db, inTransaction ? "START TRANSACTION;" + insert + ";COMMIT" : insert);
      ASSERT_EQ(results.size(), inTransaction ? 3u : 1u);
      EXPECT_EQ(results[inTransaction ? 1 : 0].RowsAffected, static_cast<std::int32_t>(rows));
      rows *= 2;
      ExpectSound(db, "Big", rows);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Read live from another table, the memos are copied too; both tables stay
// sound.
TEST(DataChangeBlobs, InsertSelectFromAnotherTableCopiesTheMemos) {
  TSqlTestDatabase db(true);
  RunAll(db, MemoTable("Big") + MemoTable("Other"));
  const auto results = RunAll(db, "INSERT INTO Big SELECT Id, Body FROM Other");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].RowsAffected, 6);
  ExpectSound(db, "Big", 12);
  ExpectSound(db, "Other", 6);
}

// An UPDATE of more rows than a cursor may hold BLOBs open at once.
TEST(DataChangeBlobs, UpdateOfManyMemos) {
  TSqlTestDatabase db(true);
  RunAll(db, MemoTable("Big"));
  for (int run = 0; run < 5; ++run) RunAll(db, "INSERT INTO Big SELECT Id, Body FROM Big");
  const auto results = RunAll(db, "UPDATE Big SET Body = Body + '.' WHERE Id <> 6");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].RowsAffected, 160);
  ExpectSound(db, "Big", 192, ".");
}

}  // namespace
}  // namespace tarvel
