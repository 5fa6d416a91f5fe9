// "?" markers: counted and bound in text order, in every position the
// grammar allows.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TParameterBlock;
using testing::TSqlTestDatabase;

// The 1-based columns of the "?" characters of a one-line text.
std::vector<std::int32_t> MarkerColumns(const std::string& Sql) {
  std::vector<std::int32_t> columns;
  for (std::size_t i = 0; i < Sql.size(); ++i)
    if (Sql[i] == '?') columns.push_back(static_cast<std::int32_t>(i + 1));
  return columns;
}

class ParameterPositions : public ::testing::TestWithParam<const char*> {};

TEST_P(ParameterPositions, AreCountedInTextOrder) {
  TSqlTestDatabase db;
  const std::string sql = GetParam();
  auto statement = db.Parse(sql);
  const std::vector<std::int32_t> expected = MarkerColumns(sql);
  ASSERT_EQ(statement->ParametersCount(), static_cast<std::int32_t>(expected.size()));
  std::vector<std::int32_t> columns;
  for (const TExpToken* token : statement->ConstantParameters()) {
    EXPECT_EQ(token->FTokenType, etCONST);
    EXPECT_TRUE(token->FIsNull);
    columns.push_back(token->FColumn);
  }
  EXPECT_EQ(columns, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ParameterPositions,
    ::testing::Values(
        "SELECT a FROM t",
        "SELECT * FROM a JOIN b ON a.x = ? WHERE a.y = ? AND a.z IN (SELECT c FROM d WHERE e = ?)",
        "SELECT a FROM t LEFT JOIN u ON t.k = u.k AND u.v > ? WHERE t.w IN (?, ?) OR t.w "
        "BETWEEN ? AND ? OR t.n LIKE ?",
        "SELECT a FROM t WHERE a NOT IN (SELECT b FROM u WHERE c = ? UNION SELECT d FROM v "
        "WHERE e = ?) AND f = ?",
        "SELECT a FROM t UNION SELECT b FROM u WHERE c = ?",
        "INSERT INTO t (a, b, c) VALUES (?, ?, UPPER(?))",
        "INSERT INTO t VALUES (?, ? || 'x', IF(? > 1 THEN 1 ELSE 0))",
        "INSERT INTO t SELECT a FROM u WHERE b = ? AND c IN (SELECT d FROM v WHERE e = ?)",
        "UPDATE t SET a = ?, b = t.b + ? FROM t JOIN u ON t.k = u.k AND u.x = ? WHERE c = ? "
        "AND d IN (SELECT e FROM f WHERE g = ?)",
        "DELETE FROM t WHERE a BETWEEN ? AND ? OR b LIKE ? OR c IS NULL AND d <> ?"));


std::string Text(const TExpToken* Token, std::size_t Size) {
  return std::string(reinterpret_cast<const char*>(Token->FValue), Size);
}

TEST(ParameterBinding, EveryKindOfValueInTextOrder) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT * FROM t WHERE a = ? AND b = ? AND c = ? AND d = ? AND e = ?");
  const std::int32_t answer = 42;
  const char abc[11] = "abc";
  const std::string memo = "Hello";  // not zero-terminated in the parameter
  const std::string bytes("\x01\x00\x03", 3);
  TParameterBlock block;
  block.Add(dtInteger, 0, 4, true, &answer, 4);
  block.Add(dtString, 0, 11, true, abc, sizeof(abc));
  block.Add(dtInteger, 0, 4, false, nullptr, 0);
  block.AddBlob(stMemo, memo);
  block.AddBlob(0, bytes);
  s->SetStatementParameters(5, block.Pointers().data(), block.Buffer.data(), block.LongValues);

  const auto& p = s->ConstantParameters();
  std::int32_t value = 0;
  std::memcpy(&value, p[0]->FValue, 4);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(p[0]->FDataType, dtInteger);
  EXPECT_EQ(p[0]->DataSize(), 4);
  EXPECT_FALSE(p[0]->FIsNull);
  EXPECT_EQ(p[1]->FDataType, dtString);
  EXPECT_EQ(p[1]->DataSize(), 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(p[1]->FValue), "abc");
  EXPECT_TRUE(p[2]->FIsNull);
  // A memo of 5 characters: a value of 6 bytes ending with a zero byte.
  EXPECT_EQ(p[3]->FDataType, dtBlob);
  EXPECT_EQ(p[3]->FSubType, stMemo);
  EXPECT_EQ(p[3]->DataSize(), 6);
  EXPECT_EQ(Text(p[3], 6), std::string("Hello\0", 6));
  EXPECT_EQ(p[3]->FDataDecimals, 0);
  // Other BLOBs keep their bytes as they are.
  EXPECT_EQ(p[4]->DataSize(), 3);
  EXPECT_EQ(Text(p[4], 3), bytes);
}

// A BLOB slot names its bytes by index; a slot naming no value of the list,
// or more bytes than the value holds, is refused before anything is read.
TEST(ParameterBinding, ABlobSlotNamingNoLongValueIsRefused) {
  TSqlTestDatabase db;
  auto s = db.Parse("SELECT * FROM t WHERE a = ?");
  struct TCase {
    std::uint32_t Length, Index;
    std::size_t ListSize;
  };
  for (const TCase& c : {TCase{3, 1, 1}, TCase{4, 0, 1}, TCase{3, 0, 0}}) {
    TParameterBlock block;
    block.AddBlob(0, "abc");
    std::memcpy(&block.Buffer[1], &c.Length, 4);
    std::memcpy(&block.Buffer[5], &c.Index, 4);
    block.LongValues.resize(c.ListSize);
    try {
      s->SetStatementParameters(1, block.Pointers().data(), block.Buffer.data(), block.LongValues);
      ADD_FAILURE() << "length " << c.Length << " index " << c.Index;
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_SQLEXEC);
    }
  }
  // Length 0 names nothing: an empty value whatever the index says.
  TParameterBlock empty;
  empty.AddBlob(0, "");
  const std::uint32_t far = 99;
  std::memcpy(&empty.Buffer[5], &far, 4);
  s->SetStatementParameters(1, empty.Pointers().data(), empty.Buffer.data(), empty.LongValues);
  EXPECT_EQ(s->ConstantParameters()[0]->DataSize(), 0);
}

TEST(ParameterBinding, LaterBindingsKeepWhatTheyDoNotReach) {
  TSqlTestDatabase db;
  auto s = db.Parse("DELETE FROM t WHERE a = ? OR b = ?");
  const std::int32_t one = 1, two = 2, seven = 7;
  TParameterBlock both;
  both.Add(dtInteger, 0, 4, true, &one, 4);
  both.Add(dtInteger, 0, 4, true, &two, 4);
  both.Add(dtInteger, 0, 4, true, &seven, 4);  // beyond the markers: ignored
  s->SetStatementParameters(3, both.Pointers().data(), both.Buffer.data());
  TParameterBlock first;
  first.Add(dtInteger, 0, 4, true, &seven, 4);
  s->SetStatementParameters(1, first.Pointers().data(), first.Buffer.data());
  std::int32_t a = 0, b = 0;
  std::memcpy(&a, s->ConstantParameters()[0]->FValue, 4);
  std::memcpy(&b, s->ConstantParameters()[1]->FValue, 4);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 2);
}

TEST(ParameterBinding, AnExecutionBindsBeforeItRuns) {
  TSqlTestDatabase db(true);
  testing::CreateTestTable(db.Directory(), "t", {{"a", dtInteger}, {"b", dtInteger}});
  auto s = db.Prepare("SELECT a FROM t WHERE a = ? AND b = ?");
  const std::int32_t five = 5;
  TParameterBlock block;
  block.Add(dtInteger, 0, 4, true, &five, 4);
  TDataCursor* result = nullptr;
  std::string plan;
  // Without parameters every marker stays NULL.
  s->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_TRUE(s->ConstantParameters()[0]->FIsNull);
  s->ExecuteStatement(result, 1, block.Pointers().data(), block.Buffer.data(), false, plan);
  EXPECT_FALSE(s->ConstantParameters()[0]->FIsNull);
  EXPECT_TRUE(s->ConstantParameters()[1]->FIsNull);
}

// A marker's type is known only when the statement runs, so a marker
// assigned to a column prepares in an UPDATE as in an INSERT, and its value
// is checked against the column when it is bound.
TEST(ParameterBinding, AnUpdateAssigningAMarkerPrepares) {
  TSqlTestDatabase db(true);
  testing::CreateTestTable(db.Directory(), "t", {{"a", dtInteger}, {"b", dtInteger}});
  auto s = db.Prepare("UPDATE t SET a = ?, b = b + ? WHERE b = ?");
  EXPECT_EQ(s->ParametersCount(), 3);
}

}  // namespace
}  // namespace tarvel
