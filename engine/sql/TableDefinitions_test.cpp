// CREATE TABLE clauses become the engine's field and index definitions.

#include <gtest/gtest.h>

#include "engine/base/DataTypes.h"
#include "engine/files/DataFile.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;

// Prepares CREATE TABLE statements against a test database and checks the field and index
// definitions left in the query's slots. Field slots start at 0 while field numbers start at 1;
// index slot 0 is the primary index, the next ones are secondary, and slot 31 is the full-text
// index. Failing statements go through PrepareError, which yields the message to compare. The
// small helpers turn stored names and key arrays into values that can be compared directly.
std::string Short(const std::uint8_t* Field, std::uint8_t Max) { return GetShortString(Field, Max); }

// Copies only the KeyFieldCount entries in use, so a comparison also checks the number of keys.
// The entries are unsigned, so the record identifier's -1 appears as 65535 and the record hash's
// -2 as 65534.
std::vector<std::uint16_t> KeyFields(const TIndexDefinition& d) {
  return std::vector<std::uint16_t>(d.KeyFields, d.KeyFields + d.KeyFieldCount);
}

// One column for each rule of BuildFieldDefinition: a plain type, a string with every option, a
// compressed blob, a decimal and a byte field.
TEST(TableDefinitions, ColumnsBecomeFieldDefinitions) {
  TSqlTestDatabase db;
  auto s = db.Prepare(
      "CREATE TABLE t (a INTEGER, b VARCHAR(20) DESCRIPTION 'Bee' NOT NULL DEFAULT 'x' MIN 'a' "
      "MAX 'z' CHARCASE UPPER, c MEMO COMPRESS 5, d DECIMAL(10,2), e BYTES(8))");
  const TDataQuery& q = *s->DataQuery();
  // ASSERT ends the test here on a wrong count, before the slots below are dereferenced.
  ASSERT_EQ(q.FFieldCount, 5);
  const TFieldDefinition& a = *q.FFieldDefinitions[0];
  EXPECT_EQ(a.FieldNum, 1);
  EXPECT_EQ(Short(a.FieldName, 60), "a");
  EXPECT_EQ(a.DataType, dtInteger);
  EXPECT_EQ(a.Length, 0);
  const TFieldDefinition& b = *q.FFieldDefinitions[1];
  EXPECT_EQ(b.FieldNum, 2);
  EXPECT_EQ(b.DataType, dtString);
  EXPECT_EQ(b.Length, 20);
  EXPECT_EQ(Short(b.Description, 100), "Bee");
  EXPECT_EQ(b.Required, 1);
  EXPECT_EQ(b.CharCase, 2);
  EXPECT_EQ(Short(b.Default, 100), "x");
  EXPECT_EQ(Short(b.Minimum, 100), "a");
  EXPECT_EQ(Short(b.Maximum, 100), "z");
  EXPECT_EQ(b.ExpressionField, 0);
  const TFieldDefinition& c = *q.FFieldDefinitions[2];
  EXPECT_EQ(c.DataType, dtBlob);
  EXPECT_EQ(c.SubType, stMemo);
  EXPECT_EQ(c.Compression, 5);
  EXPECT_EQ(q.FFieldDefinitions[3]->Decimals, 2);
  // The precision 10 is not kept in Length; DECIMAL(10,2) leaves only the scale 2, in Decimals.
  EXPECT_EQ(q.FFieldDefinitions[3]->Length, 0);
  EXPECT_EQ(q.FFieldDefinitions[4]->Length, 8);
  // Five columns fill slots 0 to 4, so the next slot must still be empty.
  EXPECT_EQ(q.FFieldDefinitions[5], nullptr);
}

TEST(TableDefinitions, WithoutPrimaryKeyTheRecordIdentifierIsThePrimaryIndex) {
  TSqlTestDatabase db;
  auto s = db.Prepare("CREATE TABLE t (a INTEGER)");
  const TDataQuery& q = *s->DataQuery();
  const TIndexDefinition& primary = *q.FIndexDefinitions[0];
  // The fallback key is the record identifier alone, with neither a name nor the unique flag.
  EXPECT_EQ(KeyFields(primary), (std::vector<std::uint16_t>{65535}));
  EXPECT_EQ(Short(primary.IndexName, 60), "");
  EXPECT_EQ(primary.KeyUnique, 0);
  EXPECT_EQ(q.FIndexCount, 0);
  // The full-text slot holds a zeroed definition.
  ASSERT_NE(q.FIndexDefinitions[31], nullptr);
  EXPECT_EQ(q.FIndexDefinitions[31]->KeyFieldCount, 0);
  EXPECT_EQ(q.FIndexDefinitions[31]->IndexName[0], 0);
}

// The PRIMARY KEY clause is the primary index wherever it stands; UNIQUE
// columns before it stay secondary indexes.
TEST(TableDefinitions, PrimaryKeyClauseMakesThePrimaryIndexWhereverItStands) {
  TSqlTestDatabase db;
  auto s = db.Prepare("CREATE TABLE t (a INTEGER UNIQUE, b INTEGER PRIMARY KEY, c INTEGER UNIQUE)");
  const TDataQuery& q = *s->DataQuery();
  // Column b is field 2 and takes slot 0 although a's UNIQUE stands before it in the text.
  EXPECT_EQ(KeyFields(*q.FIndexDefinitions[0]), (std::vector<std::uint16_t>{2}));
  EXPECT_EQ(Short(q.FIndexDefinitions[0]->IndexName, 60), "");
  // The count leaves out the primary index: a and c are the two secondary indexes, in text order,
  // each named after its column.
  ASSERT_EQ(q.FIndexCount, 2);
  EXPECT_EQ(Short(q.FIndexDefinitions[1]->IndexName, 60), "a");
  EXPECT_EQ(q.FIndexDefinitions[1]->KeyUnique, 1);
  EXPECT_EQ(KeyFields(*q.FIndexDefinitions[1]), (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(Short(q.FIndexDefinitions[2]->IndexName, 60), "c");
  EXPECT_EQ(KeyFields(*q.FIndexDefinitions[2]), (std::vector<std::uint16_t>{3}));

  auto t = db.Prepare(
      "CREATE TABLE t (a INTEGER UNIQUE, b INTEGER, CONSTRAINT k UNIQUE NOCASE PRIMARY KEY "
      "(b DESC, RecordID, RecordHash) COMPRESS FULL NOKEYSTATS)");
  const TDataQuery& r = *t->DataQuery();
  const TIndexDefinition& primary = *r.FIndexDefinitions[0];
  // Key order follows the clause: b is field 2, then come the record identifier and the record
  // hash.
  EXPECT_EQ(KeyFields(primary), (std::vector<std::uint16_t>{2, 65535, 65534}));
  EXPECT_EQ(primary.KeyDescending, 1);
  // Descending flags go by key position, not by field number: b is the first key, so entry 0 is
  // set.
  EXPECT_EQ(primary.KeyDescendingFields[0], 1);
  EXPECT_EQ(primary.KeyDescendingFields[1], 0);
  EXPECT_EQ(primary.KeyUnique, 1);
  EXPECT_EQ(primary.KeyCaseInsensitive, 1);
  EXPECT_EQ(primary.KeyCompressionType, icFull);
  EXPECT_EQ(primary.NoKeyStatistics, 1);
  ASSERT_EQ(r.FIndexCount, 1);
  EXPECT_EQ(Short(r.FIndexDefinitions[1]->IndexName, 60), "a");

  // Without a PRIMARY KEY clause a UNIQUE column is a secondary index.
  auto u = db.Prepare("CREATE TABLE t (a INTEGER UNIQUE)");
  // UNIQUE alone does not make a column the primary key, so slot 0 falls back to the record
  // identifier.
  EXPECT_EQ(KeyFields(*u->DataQuery()->FIndexDefinitions[0]), (std::vector<std::uint16_t>{65535}));
  EXPECT_EQ(u->DataQuery()->FIndexCount, 1);
}

TEST(TableDefinitions, RecordIdAndHashNamesMeetTheFirstDefinition) {
  TSqlTestDatabase db;
  // A column named RecordID in the first place is the column...
  auto s = db.Prepare("CREATE TABLE t (RecordID INTEGER, PRIMARY KEY (RecordID))");
  // The first definition is compared before the special names, so the column's number 1 wins.
  EXPECT_EQ(KeyFields(*s->DataQuery()->FIndexDefinitions[0]), (std::vector<std::uint16_t>{1}));
  // ...anywhere else the name means the record identifier.
  auto t = db.Prepare("CREATE TABLE t (a INTEGER, RecordID INTEGER, PRIMARY KEY (recordid))");
  // The first definition, a, does not match, so the special name is taken before the second column
  // is looked at. The lower-case spelling shows that case does not matter.
  EXPECT_EQ(KeyFields(*t->DataQuery()->FIndexDefinitions[0]), (std::vector<std::uint16_t>{65535}));
  // With no columns the search loop never runs, and the name is resolved after it.
  auto u = db.Prepare("CREATE TABLE t (PRIMARY KEY (RecordHash))");
  EXPECT_EQ(KeyFields(*u->DataQuery()->FIndexDefinitions[0]), (std::vector<std::uint16_t>{65534}));
}

TEST(TableDefinitions, TextIndexDefinition) {
  TSqlTestDatabase db;
  auto s = db.Prepare("CREATE TABLE t (a INTEGER, b MEMO, c VARCHAR(10), TEXT INDEX (c, b))");
  const TIndexDefinition& text = *s->DataQuery()->FIndexDefinitions[31];
  EXPECT_EQ(Short(text.IndexName, 60), "Sys Text");
  // The keys keep the order of the clause, not that of the table: c is field 3 and b is field 2.
  EXPECT_EQ(KeyFields(text), (std::vector<std::uint16_t>{3, 2}));
  EXPECT_EQ(text.KeyCompressionType, 3);
  EXPECT_EQ(text.NoKeyStatistics, 1);
  EXPECT_EQ(text.KeyUnique, 0);
  EXPECT_EQ(text.KeyDescending, 0);
  EXPECT_EQ(text.KeyCaseInsensitive, 0);
  // The position is that of the unknown name b itself, the 37th character, and not of the TEXT
  // INDEX clause.
  EXPECT_EQ(db.PrepareError("CREATE TABLE t (a MEMO, TEXT INDEX (b))"),
            "SQL parsing error - Expected column name but instead found b in CREATE TABLE SQL "
            "statement at line 1, column 37");
}

TEST(TableDefinitions, LimitsOfTheDefinitionSlots) {
  TSqlTestDatabase db;
  std::string sql = "CREATE TABLE t (";
  // Thirty UNIQUE columns fill the secondary slots, and the 31st raises the error.
  for (int i = 1; i <= 31; ++i) sql += "c" + std::to_string(i) + " INTEGER UNIQUE, ";
  sql += "x INTEGER)";
  const std::string message = db.PrepareError(sql);
  // Only the first 70 characters are compared, which leaves out the statement and position that
  // follow.
  EXPECT_EQ(message.substr(0, 70),
            "SQL parsing error - Maximum number of secondary indexes (30) exceeded ");
  std::string keys = "CREATE TABLE t (a INTEGER, PRIMARY KEY (a";
  // One key plus 128 more makes 129, one over the limit. Repeating the same column is enough,
  // since the count is checked before names are looked up.
  for (int i = 0; i < 128; ++i) keys += ", a";
  keys += "))";
  EXPECT_EQ(db.PrepareError(keys).substr(0, 67),
            "SQL parsing error - Maximum number of index columns (128) exceeded ");
}

TEST(TableDefinitions, FreeingEmptiesEverySlot) {
  TSqlTestDatabase db;
  auto s = db.Prepare("CREATE TABLE t (a INTEGER UNIQUE, b INTEGER UNIQUE, c INTEGER UNIQUE)");
  TDataQuery& q = *s->DataQuery();
  EXPECT_EQ(q.FIndexCount, 3);
  q.FreeIndexDefinitions();
  q.FreeFieldDefinitions();
  EXPECT_EQ(q.FIndexCount, 0);
  EXPECT_EQ(q.FFieldCount, 0);
  // Walks the whole array, so it also covers the primary and full-text slots, which FIndexCount
  // does not count.
  for (const auto* d : q.FIndexDefinitions) EXPECT_EQ(d, nullptr);
  for (const auto* d : q.FFieldDefinitions) EXPECT_EQ(d, nullptr);
}

}  // namespace
}  // namespace tarvel
