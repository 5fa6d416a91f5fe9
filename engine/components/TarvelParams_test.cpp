/*
 * These tests pin the behavior of TTarvelParams: splitting SQL scripts into statements, sharing
 * one value among entries of the same name, and packing values for the engine and reading them
 * back. Splitting and packing run as tables of cases, each a named row with its input and the
 * exact result. Split drives ParseSQL through a whole script, feeding the position, line and
 * column left by one call into the next. Bytes, Raw and Bcd give the packing tests actual and
 * expected bytes to compare. The last tests read the legacy binary form, cut at each possible
 * length, and check the field type mapping in both directions.
 */
#include "engine/components/TarvelParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/EngineFieldType.h"
#include "engine/files/DataFile.h"
#include "platform/data/DBError.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"

namespace tarvel {
namespace {

using namespace data;

// ---- SQL text splitting ------------------------------------------------------------------

struct TStatement {
  std::string Text;
  std::vector<std::string> Params;
  // ParseSQL hands these back through LastLine and LastColumn, so they describe the statement just
  // read and not the one that follows it.
  int Line, Column;  // where it starts
};

// EXPECT_EQ on the vectors in SplitSql needs this. The start position takes part, so a statement
// with the right text but a wrong line or column still fails.
bool operator==(const TStatement& A, const TStatement& B) {
  return A.Text == B.Text && A.Params == B.Params && A.Line == B.Line && A.Column == B.Column;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// statement would be shown as raw bytes.
void PrintTo(const TStatement& S, std::ostream* Out) {
  *Out << "{\"" << S.Text << "\" params";
  for (const auto& p : S.Params) *Out << " [" << p << "]";
  *Out << " at " << S.Line << ":" << S.Column << "}";
}

// Every statement of Sql, read as a query reads them.
std::vector<TStatement> Split(const std::string& Sql) {
  // One list serves the whole script. Because DoCreate is true, each call clears it first, so the
  // names gathered below belong to the current statement alone.
  TTarvelParams params;
  std::vector<TStatement> out;
  // pos, line and column go in as well as out: they must start at 1 and be handed on unchanged
  // between calls, or the later starts would be counted from the wrong place.
  int pos = 1, line = 1, column = 1, lastLine = 0, lastColumn = 0;
  // Pos counts characters, while Sql.size() counts UTF-8 bytes; the Windows-1252 form has one byte
  // per character. The AccentedText script has 22 characters in 24 bytes: pos ends at 23, so a
  // byte length would let the loop run once more and add a statement.
  const int length = static_cast<int>(ToEngine(Sql).size());  // characters
  while (pos <= length) {
    TStatement s;
    params.ParseSQL(Sql, pos, s.Text, true, lastColumn, lastLine, column, line);
    // After the call, line and column already point at the next statement, so the start of this
    // one has to come from lastLine and lastColumn.
    s.Line = lastLine;
    s.Column = lastColumn;
    // Entry gives the marker's own name. Items would answer the first entry of that name, which
    // could be written in another letter case.
    for (int i = 0; i < params.Count(); ++i) s.Params.push_back(params.Entry(i)->Name());
    out.push_back(s);
    // If pos ever stopped advancing, the loop would not end. Leaving after 101 statements turns
    // that into a failed comparison instead of a hanging test.
    if (out.size() > 100) break;
  }
  return out;
}

struct TSplitCase {
  // This becomes part of the test's name, so it must be unique in the table and made of letters
  // and digits.
  const char* Name;
  std::string Sql;
  std::vector<TStatement> Expected;
};

class SplitSql : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitSql, GivesStatementsMarkersAndStarts) { EXPECT_EQ(Split(GetParam().Sql), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitSql,
    ::testing::Values(
        TSplitCase{"RepeatedName",
                   "SELECT * FROM T WHERE A = :A AND B = :A",
                   {{"SELECT * FROM T WHERE A = ? AND B = ?", {"A", "A"}, 1, 1}}},
        TSplitCase{"MarkerInLiteral", "SELECT ':x', \"a:b\" FROM T", {{"SELECT ':x', \"a:b\" FROM T", {}, 1, 1}}},
        TSplitCase{"DoubledQuoteInLiteral",
                   "SELECT 'it''s :x;' FROM T WHERE a = :a",
                   {{"SELECT 'it''s :x;' FROM T WHERE a = ?", {"a"}, 1, 1}}},
        TSplitCase{"TwoStatements",
                   "UPDATE T SET A = 1; DELETE FROM T",
                   {{"UPDATE T SET A = 1 ", {}, 1, 1}, {"DELETE FROM T", {}, 1, 21}}},
        TSplitCase{"SemicolonsThatEndNothing",
                   "SELECT [a;b] FROM T -- x;:y\r\nWHERE c = 'p;q' /* ; :z */ AND d = :d",
                   {{"SELECT [a;b] FROM T -- x;:y\r\nWHERE c = 'p;q' /* ; :z */ AND d = ?", {"d"}, 1, 1}}},
        TSplitCase{"QuotedAndBracketedNames",
                   "SELECT * FROM T WHERE F = :[Fecha de hoy] AND G = :\"Mi \"\"valor\"\"\" AND H=:h_1$",
                   {{"SELECT * FROM T WHERE F = ? AND G = ? AND H=?", {"Fecha de hoy", "Mi \"valor\"", "h_1$"}, 1, 1}}},
        TSplitCase{"ColonWithoutName", "SELECT : x FROM T", {{"SELECT ? x FROM T", {}, 1, 1}}},
        TSplitCase{"ThreeOnOneLine",
                   "SELECT 1;SELECT 2;SELECT 3",
                   {{"SELECT 1", {}, 1, 1}, {"SELECT 2", {}, 1, 10}, {"SELECT 3", {}, 1, 19}}},
        TSplitCase{"CrLfLines",
                   "SELECT 1;\r\n  SELECT :p\r\n  FROM T;\r\n  DELETE FROM T",
                   {{"SELECT 1\r\n  ", {}, 1, 1}, {"SELECT ?\r\n  FROM T\r\n  ", {"p"}, 2, 3},
                    {"DELETE FROM T", {}, 4, 3}}},
        TSplitCase{"LfLines",
                   "SELECT 1;\n  SELECT :p\n  FROM T;\n  DELETE FROM T",
                   {{"SELECT 1\n  ", {}, 1, 1}, {"SELECT ?\n  FROM T\n  ", {"p"}, 2, 3}, {"DELETE FROM T", {}, 4, 3}}},
        TSplitCase{"LoneCrLines", "SELECT 1;\rSELECT 2", {{"SELECT 1\r", {}, 1, 1}, {"SELECT 2", {}, 2, 1}}},
        TSplitCase{"BlockCommentCountsLines",
                   "/* one\r\ntwo */ SELECT 1; SELECT 2",
                   {{"/* one\r\ntwo */ SELECT 1 ", {}, 1, 1}, {"SELECT 2", {}, 2, 18}}},
        // Columns count characters, not the bytes of their UTF-8 form.
        TSplitCase{"AccentedText",
                   "SELECT 'á';SELECT :año",
                   {{"SELECT 'á'", {}, 1, 1}, {"SELECT ?", {"año"}, 1, 12}}},
        TSplitCase{"LineEndsInsideLiteralsAndNamesCount",
                   "SELECT 'a\r\nb', [c\nd];SELECT 2",
                   {{"SELECT 'a\r\nb', [c\nd]", {}, 1, 1}, {"SELECT 2", {}, 3, 4}}},
        TSplitCase{"TrailingBlanksJoinTheLastStatement", "DELETE FROM T;  \r\n", {{"DELETE FROM T  \r\n", {}, 1, 1}}},
        TSplitCase{"OpenLiteralEndsWithTheText", "SELECT 'abc", {{"SELECT 'abc", {}, 1, 1}}}),
    [](const ::testing::TestParamInfo<TSplitCase>& Info) { return Info.param.Name; });

TEST(ParseSql, LeavesPosLineAndColumnWhereTheNextStatementStarts) {
  TTarvelParams params;
  const std::string sql = "UPDATE T SET A = 1; DELETE FROM T";
  int pos = 1, line = 1, column = 1, lastLine = 0, lastColumn = 0;
  std::string text;
  params.ParseSQL(sql, pos, text, true, lastColumn, lastLine, column, line);
  EXPECT_EQ(pos, 21);
  // pos is 1-based, hence the - 1. Indexing the string directly works here because the text is
  // plain ASCII, where bytes and characters coincide.
  EXPECT_EQ(sql[static_cast<std::size_t>(pos - 1)], 'D');
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 21);
  params.ParseSQL(sql, pos, text, true, lastColumn, lastLine, column, line);
  // At the end of the script pos is one past the last character, which is the condition that ends
  // the loop in Split.
  EXPECT_EQ(pos, static_cast<int>(sql.size()) + 1);
  EXPECT_EQ(text, "DELETE FROM T");
}

// With DoCreate false the marker is still replaced by '?', but the list is neither cleared nor
// extended: "Keep" survives with its value and no "x" appears.
TEST(ParseSql, WithoutCreatingKeepsTheParameters) {
  TTarvelParams params;
  params.CreateParam(ftInteger, "Keep")->SetAsInteger(7);
  int pos = 1, line = 1, column = 1, lastLine = 0, lastColumn = 0;
  std::string text;
  params.ParseSQL("SELECT :x", pos, text, false, lastColumn, lastLine, column, line);
  EXPECT_EQ(text, "SELECT ?");
  ASSERT_EQ(params.Count(), 1);
  EXPECT_EQ(params.ParamByName("Keep")->AsInteger(), 7);
}

// The offending character sits in a quoted literal, which would merely be copied, yet the call
// still throws: the text as a whole must have a Windows-1252 form.
TEST(ParseSql, TextWithNoWindows1252FormIsRefused) {
  TTarvelParams params;
  int pos = 1, line = 1, column = 1, lastLine = 0, lastColumn = 0;
  std::string text;
  EXPECT_THROW(params.ParseSQL("SELECT '\xE2\x82\xAC\xE2\x98\x83'", pos, text, true, lastColumn, lastLine, column, line),
               EConvertError);
}

// ---- parameters ---------------------------------------------------------------------------

TEST(TarvelParams, RepeatedNamesShareTheFirstOnesTypeAndValue) {
  // The two markers differ in letter case on purpose: ":X" and ":x" give two entries, but the
  // second finds the first as its reference.
  TTarvelParams params;
  int pos = 1, line = 1, column = 1, lastLine = 0, lastColumn = 0;
  std::string text;
  params.ParseSQL("SELECT * FROM T WHERE A = :X OR B = :x", pos, text, true, lastColumn, lastLine, column, line);
  ASSERT_EQ(params.Count(), 2);
  params.Items(0)->SetAsInteger(5);
  EXPECT_EQ(params.Items(1)->AsInteger(), 5);
  EXPECT_EQ(params.Items(1)->DataType(), ftInteger);
  // Writing through the second entry writes the first.
  params.Entry(1)->SetAsString("abc");
  EXPECT_EQ(params.Items(0)->AsString(), "abc");
  EXPECT_EQ(params.Entry(0)->DataType(), ftString);
  // A renamed entry no longer shares.
  params.Entry(1)->SetName("Y");
  // SetName has to make the entry forget its cached reference. With a stale FParamRef this 9 would
  // go into the first entry and overwrite "abc".
  params.Entry(1)->SetAsInteger(9);
  EXPECT_EQ(params.Items(0)->AsString(), "abc");
}

TEST(TarvelParams, ValuesTakeTheirTypeOnlyWhileItIsUnknown) {
  TTarvelParams params;
  struct TCase {
    TVariant Value;
    TFieldType Expected;
  };
  // Null is the one value here that leaves the type unknown. It still counts as bound, because
  // null is not the same as unassigned.
  const std::vector<TCase> cases = {
      {TVariant::FromSmallint(1), ftSmallint}, {TVariant::FromByte(1), ftSmallint},
      {TVariant::FromInt(1), ftInteger},       {TVariant::FromLongWord(1), ftInteger},
      {TVariant::FromDouble(3.5), ftFloat},     {TVariant::FromCurrency(1), ftBCD},
      {TVariant::FromDate(1), ftDateTime},      {TVariant::FromString("a"), ftString},
      {TVariant::FromBool(true), ftBoolean},    {TVariant::FromWord(1), ftWord},
      {TVariant::FromInt64(1), ftLargeint},     {TVariant::Null(), ftUnknown},
  };
  for (const TCase& c : cases) {
    TTarvelParam* p = params.CreateParam(ftUnknown, "P");
    p->SetValue(c.Value);
    EXPECT_EQ(p->DataType(), c.Expected) << TVariant::TypeName(c.Value.VarType());
    EXPECT_EQ(p->Bound(), true);
    // Without this the next "P" would resolve to the first one and start with its type: from the
    // third case on, ftSmallint would already be set and SetValue would leave it alone.
    params.Clear();
  }
  TTarvelParam* p = params.CreateParam(ftInteger, "Q");
  p->SetValue(TVariant::FromDouble(2.0));
  // A known type wins over the variant's: the parameter holds a double but stays ftInteger.
  EXPECT_EQ(p->DataType(), ftInteger);
  // Writing DataType at run time clears the value.
  p->SetAsInteger(5);
  // The type written is the one it already has, and the value is cleared all the same; a caller
  // must set the type before the value.
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->AsInteger(), 0);
}

// At design time a new type converts the value; at run time it clears it.
TEST(TarvelParams, ATypeChangeAtDesignTimeConvertsTheValue) {
  // Declared before params so that it outlives the list that refers to it. Its designing state is
  // what makes SetDataType convert instead of clear.
  TComponent owner(nullptr);
  owner.SetDesigning(true);
  TTarvelParams params(&owner);
  TTarvelParam* p = params.CreateParam(ftString, "P");
  p->SetAsString("42");
  p->SetDataType(ftInteger);
  // The stored variant itself has changed from text to integer; checking AsInteger alone would not
  // show that, since a reader could convert "42" on the fly.
  EXPECT_EQ(p->Value().VarType(), varInteger);
  EXPECT_EQ(p->AsInteger(), 42);
  // This text has no integer form, so the type change below ends in a null value and not in an
  // error.
  p->SetAsString("no es número");
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());
  p->SetAsInteger(7);
  p->SetDataType(ftCursor);  // no value form
  EXPECT_TRUE(p->IsNull());
}

TEST(TarvelParams, NamesAreFoundWithoutRegardToCaseAndValuesByList) {
  TTarvelParams params;
  params.CreateParam(ftInteger, "A")->SetAsInteger(1);
  params.CreateParam(ftString, "B")->SetAsString("dos");
  EXPECT_EQ(params.FindParam("a"), params.Entry(0));
  EXPECT_EQ(params.FindParam("c"), nullptr);
  // A plain EXPECT_THROW would not show the message, so the exception is caught and its text
  // compared; ADD_FAILURE covers the case that nothing is thrown.
  try {
    params.ParamByName("c");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'c' not found");
  }
  const TVariant both = params.ParamValues("A;B");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.ArrayHighBound(), 1);
  EXPECT_EQ(both[0].AsInteger(), 1);
  EXPECT_EQ(both[1].AsString(), "dos");
  // The names are given in reverse order to show that elements go by position in the name list,
  // not by position in the parameter list: "tres" goes to B and 4 to A.
  params.SetParamValues("B;A", TVariant::FromArray({TVariant("tres"), TVariant(4)}));
  EXPECT_EQ(params.ParamByName("A")->AsInteger(), 4);
  EXPECT_EQ(params.ParamByName("B")->AsString(), "tres");
}

TEST(TarvelParams, CopiesAndComparisons) {
  TTarvelParams a, b;
  a.CreateParam(ftInteger, "X")->SetAsInteger(3);
  // Y has a type but no value, so the comparison below also covers a null parameter.
  a.CreateParam(ftString, "Y");
  b.Assign(a);
  EXPECT_TRUE(a.IsEqual(b));
  b.ParamByName("Y")->SetAsString("v");
  EXPECT_FALSE(a.IsEqual(b));
  // AssignValues takes only the names it has.
  TTarvelParams c;
  // The lower case "y" matches b's "Y". The copy takes the name along with the value, which is why
  // the entry is called "Y" afterwards.
  c.CreateParam(ftUnknown, "y");
  c.CreateParam(ftUnknown, "Z");
  c.AssignValues(b);
  EXPECT_EQ(c.ParamByName("Y")->AsString(), "v");
  EXPECT_EQ(c.Entry(0)->Name(), "Y");
  EXPECT_TRUE(c.ParamByName("Z")->IsNull());
  // To and from the platform's parameters.
  TParams platform;
  auto* q = static_cast<TParam*>(platform.Add());
  // This is the way out, from a TTarvelParam into a platform parameter; AssignValues (platform)
  // further down is the way back in.
  q->Assign(*a.Entry(0));
  EXPECT_EQ(q->Name(), "X");
  EXPECT_EQ(q->AsInteger(), 3);
  EXPECT_EQ(q->DataType(), ftInteger);
  q->SetAsInteger(8);
  TTarvelParams d;
  d.CreateParam(ftUnknown, "X");
  d.AssignValues(platform);
  EXPECT_EQ(d.ParamByName("X")->AsInteger(), 8);
  // A string list becomes a memo.
  TStringList lines;
  lines.Add("uno");
  lines.Add("dos");
  d.Entry(0)->Assign(lines);
  EXPECT_EQ(d.Entry(0)->DataType(), ftMemo);
  // Each line ends with CR LF, the last one included.
  EXPECT_EQ(d.Entry(0)->AsMemo(), "uno\r\ndos\r\n");
}

TEST(TarvelParams, BooleanTextAndNullReaders) {
  TTarvelParams params;
  TTarvelParam* p = params.CreateParam(ftBoolean, "B");
  // A null boolean reads as empty text, not "False", though AsBoolean gives false for it.
  EXPECT_EQ(p->AsString(), "");
  EXPECT_FALSE(p->AsBoolean());
  p->SetAsBoolean(true);
  EXPECT_EQ(p->AsString(), "True");
  p->Clear();
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());
}

TEST(TarvelParams, StreamsAndFilesHoldTheBytes) {
  TTarvelParams params;
  TTarvelParam* p = params.CreateParam(ftUnknown, "P");
  // The length is given explicitly because the first byte is zero; built from a plain C string the
  // value would be empty.
  const std::string bytes("\x00\x01\xFFz", 4);
  TStringStream in(bytes);
  // Left near the end on purpose. LoadFromStream must go back to position 0, otherwise only the
  // last byte, "z", would be loaded.
  in.SetPosition(3);
  p->LoadFromStream(in, ftGraphic);
  EXPECT_EQ(p->DataType(), ftGraphic);
  EXPECT_EQ(p->AsBlob(), bytes);
  TMemoryStream out;
  p->SaveToStream(out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())), bytes);
}

// ---- packing ----------------------------------------------------------------------------------

std::string Bytes(const TParameterBuffers& B, int Index, std::size_t Count) {
  const TFieldDefinition& d = *B.DefinitionPointers[static_cast<std::size_t>(Index)];
  // Offset is where the not-null byte stands, so the value begins one further on. A second
  // parameter behind an integer has Offset 5 and its value at byte 6.
  return std::string(reinterpret_cast<const char*>(B.Values.data() + d.Offset + 1), Count);
}

// Gives a value's bytes as they lie in memory, in the machine's own byte order, for comparison
// with a packed slot.
template <typename T>
std::string Raw(T Value) {
  return std::string(reinterpret_cast<const char*>(&Value), sizeof(T));
}

TDateTime Date(int Y, int M, int D) {
  TDateTime t = 0;
  // EXPECT and not ASSERT, because GoogleTest's fatal assertions can't be used in a function that
  // returns a value. An impossible date marks the test as failed and the result is of no use.
  EXPECT_TRUE(TryEncodeDate(Y, M, D, t));
  return t;
}

// Declared ahead of its definition so that PrintTo can be declared first. Otherwise GoogleTest
// would fall back to dumping the object's bytes, which say nothing useful for a std::function.
struct TPackCase;
void PrintTo(const TPackCase& C, std::ostream* Out);
struct TPackCase {
  const char* Name;
  std::function<void(TTarvelParam&)> Set;
  std::uint8_t DataType, SubType;
  // The size in the definition: 8 for each BLOB row, however long its bytes are, because the slot
  // holds just a length and an index.
  int DataSize;
  std::uint8_t NotNull;
  std::string Value;  // the DataSize value bytes (BLOBs: the long value)
};

void PrintTo(const TPackCase& C, std::ostream* Out) { *Out << C.Name; }
void PrintTo(const TSplitCase& C, std::ostream* Out) { *Out << C.Name; }

class PackParameter : public ::testing::TestWithParam<TPackCase> {};

TEST_P(PackParameter, InTheEngineLayout) {
  const TPackCase& c = GetParam();
  TTarvelParams params;
  // An integer takes 4 bytes and its not-null byte, so the parameter under test has Offset 5. This
  // catches code that works only for a slot at the start of the block.
  params.CreateParam(ftInteger, "Lead")->SetAsInteger(-1);  // the case's value starts after it
  TTarvelParam* p = params.CreateParam(ftUnknown, "Param");
  c.Set(*p);
  TParameterBuffers buffers;
  ASSERT_EQ(params.BuildParameterBuffers(buffers), 2);
  const TFieldDefinition& d = *buffers.DefinitionPointers[1];
  EXPECT_EQ(int{d.FieldNum}, 2);
  EXPECT_EQ(GetShortString(d.FieldName, kMaxFieldNameLength), "Param");
  EXPECT_EQ(d.DataType, c.DataType);
  EXPECT_EQ(d.SubType, c.SubType);
  EXPECT_EQ(int{d.DataSize}, c.DataSize);
  EXPECT_EQ(int{d.Offset}, 5);
  EXPECT_EQ(d.DataDecimals, c.DataType == dtBCD ? 4 : 0);
  // The block ends right after the second slot. For the integer row that is 5 + 4 + 1 = 10 bytes,
  // for the BCD row 5 + 34 + 1 = 40.
  EXPECT_EQ(buffers.Values.size(), static_cast<std::size_t>(5 + c.DataSize + 1));
  EXPECT_EQ(buffers.Values[d.Offset], c.NotNull);
  if (c.DataType == dtBlob) {
    // index starts at 9 so that the 0 expected below can only come from the buffer. The numbers
    // are copied with memcpy because slots are packed without alignment; here the length stands at
    // byte 6.
    std::uint32_t length = 0, index = 9;
    std::memcpy(&length, &buffers.Values[d.Offset + 1u], 4);
    std::memcpy(&index, &buffers.Values[d.Offset + 5u], 4);
    ASSERT_EQ(buffers.LongValues.size(), 1u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(length, c.Value.size());
    EXPECT_EQ(buffers.LongValues[0], c.Value);
  } else {
    EXPECT_TRUE(buffers.LongValues.empty());
    // For a null parameter this also requires the value bytes to be zero, not left over from
    // anything else.
    EXPECT_EQ(Bytes(buffers, 1, static_cast<std::size_t>(c.DataSize)), c.Value);
  }
}

// Currency counts ten-thousandths, so -15000 stands for -1.5. The expected record comes from
// CurrToBCDValue, so the BCD row checks that the record is placed whole, not how its digits are
// encoded.
std::string Bcd(Currency Value) {
  TBCDValue bcd{};
  CurrToBCDValue(4, bcd, Value);
  return std::string(reinterpret_cast<const char*>(&bcd), sizeof bcd);
}

// Times are fractions of a day: 0.5 is 43,200,000 ms, and the 0.25 in DateTime adds 21,600,000 ms
// to the day's milliseconds. "abc  " keeps the size of its full text, 5 + 1, but its trailing
// blanks are packed as zeros; a text of blanks alone is therefore null. Fixed-width strings and
// memos keep their blanks, and an empty memo is not null. The limit for a string is 512
// characters: 512 gives size 513, while the text of 602 becomes a memo.
INSTANTIATE_TEST_SUITE_P(
    Types, PackParameter,
    ::testing::Values(
        // 15 March 2024 is day 738,960 counted from 1 January of year 1.
        TPackCase{"Date", [](TTarvelParam& p) { p.SetAsDate(Date(2024, 3, 15)); }, dtDate, 0, 4, 1, Raw<std::int32_t>(738960)},
        TPackCase{"Time", [](TTarvelParam& p) { p.SetAsTime(0.5); }, dtTime, 0, 4, 1, Raw<std::int32_t>(43200000)},
        // 1 January 2000 is day 730,120.
        TPackCase{"DateTime", [](TTarvelParam& p) { p.SetAsDateTime(Date(2000, 1, 1) + 0.25); }, dtTimeStamp, 0, 8, 1,
                  Raw<double>(730120.0 * 86400000.0 + 21600000.0)},
        TPackCase{"Integer", [](TTarvelParam& p) { p.SetAsInteger(-7); }, dtInteger, 0, 4, 1, Raw<std::int32_t>(-7)},
        TPackCase{"SmallInt", [](TTarvelParam& p) { p.SetAsSmallInt(-2); }, dtSmallInt, 0, 2, 1, Raw<std::int16_t>(-2)},
        TPackCase{"Word", [](TTarvelParam& p) { p.SetAsWord(65535); }, dtWord, 0, 2, 1, Raw<std::uint16_t>(65535)},
        TPackCase{"Boolean", [](TTarvelParam& p) { p.SetAsBoolean(true); }, dtBoolean, 0, 2, 1, Raw<std::uint16_t>(1)},
        TPackCase{"LargeInt", [](TTarvelParam& p) { p.SetAsLargeInt(-5000000000LL); }, dtLargeInt, 0, 8, 1,
                  Raw<std::int64_t>(-5000000000LL)},
        TPackCase{"Float", [](TTarvelParam& p) { p.SetAsFloat(2.5); }, dtFloat, 0, 8, 1, Raw<double>(2.5)},
        TPackCase{"Currency", [](TTarvelParam& p) { p.SetAsCurrency(123456789); }, dtFloat, stMoney, 8, 1,
                  Raw<double>(12345.6789)},
        TPackCase{"BCD", [](TTarvelParam& p) { p.SetAsBCD(-15000); }, dtBCD, 0, 34, 1, Bcd(-15000)},
        TPackCase{"String", [](TTarvelParam& p) { p.SetAsString("abc  "); }, dtString, 0, 6, 1,
                  std::string("abc\0\0\0", 6)},
        TPackCase{"Windows1252Text", [](TTarvelParam& p) { p.SetAsString("año"); }, dtString, 0, 4, 1,
                  std::string("a\xF1o\0", 4)},
        TPackCase{"BlankStringIsNull", [](TTarvelParam& p) { p.SetAsString("    "); }, dtString, 0, 5, 0,
                  std::string(5, '\0')},
        TPackCase{"EmptyStringIsNull", [](TTarvelParam& p) { p.SetAsString(""); }, dtString, 0, 1, 0, std::string(1, '\0')},
        TPackCase{"FixedCharKeepsBlanks",
                  [](TTarvelParam& p) {
                    // The type goes first, since writing it clears the value. SetText then keeps
                    // it, whereas SetAsString would turn the parameter into ftString.
                    p.SetDataType(ftFixedChar);
                    p.SetText("    ");
                  },
                  dtString, stFixedChar, 5, 1, std::string("    \0", 5)},
        TPackCase{"String512StaysAString", [](TTarvelParam& p) { p.SetAsString(std::string(512, 'x')); }, dtString, 0,
                  513, 1, std::string(512, 'x') + '\0'},
        TPackCase{"LongStringIsAMemo", [](TTarvelParam& p) { p.SetAsString(std::string(600, 'y') + "  "); }, dtBlob,
                  stMemo, 8, 1, std::string(600, 'y') + "  "},
        TPackCase{"Memo", [](TTarvelParam& p) { p.SetAsMemo("ñu"); }, dtBlob, stMemo, 8, 1, "\xF1u"},
        TPackCase{"EmptyMemoIsNotNull", [](TTarvelParam& p) { p.SetAsMemo(""); }, dtBlob, stMemo, 8, 1, ""},
        TPackCase{"Blob", [](TTarvelParam& p) { p.SetAsBlob(std::string("\x00\xF1", 2)); }, dtBlob, 0, 8, 1,
                  std::string("\x00\xF1", 2)},
        TPackCase{"NullInteger", [](TTarvelParam& p) { p.SetDataType(ftInteger); }, dtInteger, 0, 4, 0,
                  std::string(4, '\0')}),
    [](const ::testing::TestParamInfo<TPackCase>& Info) { return Info.param.Name; });

TEST(PackParameters, NothingForNoParameters) {
  TTarvelParams params;
  TParameterBuffers buffers;
  EXPECT_EQ(params.BuildParameterBuffers(buffers), 0);
  EXPECT_TRUE(buffers.Values.empty());
  EXPECT_TRUE(buffers.DefinitionPointers.empty());
}

// Each case breaks one rule, and the whole message is compared, so a refusal for another reason
// also fails.
TEST(PackParameters, RefusedWithoutTypeAndPastTheLimits) {
  struct TCase {
    const char* Name;
    std::function<void(TTarvelParams&)> Fill;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"untyped", [](TTarvelParams& p) { p.CreateParam(ftUnknown, "Sin"); }, "No parameter type for parameter 'Sin'"},
      {"unsupported", [](TTarvelParams& p) { p.CreateParam(ftCursor, "C")->SetValue(TVariant::FromInt(1)); },
       "Field 'C' is of an unsupported type"},
      {"1024 parameters",
       [](TTarvelParams& p) {
         // These need just 1024 * 5 = 5,120 bytes of values, so it is the count that is refused
         // and not the size.
         for (int i = 0; i < 1024; ++i) p.CreateParam(ftInteger, "P" + std::to_string(i));
       },
       "Too many parameters"},
      {"values past 64 KB",
       [](TTarvelParams& p) {
         // Each string takes 500 characters, a zero and a not-null byte, 502 in all. 130 of them
         // fit in 65,260 bytes; the 131st would reach 65,762 and pass the limit of 65,535.
         for (int i = 0; i < 140; ++i) p.CreateParam(ftString, "S" + std::to_string(i))->SetAsString(std::string(500, 'a'));
       },
       "Parameter values too large"},
  };
  for (const TCase& c : cases) {
    TTarvelParams params;
    c.Fill(params);
    TParameterBuffers buffers;
    try {
      params.BuildParameterBuffers(buffers);
      ADD_FAILURE() << c.Name;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Name;
    }
  }
}

// Each entry gets a slot of its own, but packing goes through Items, so the second slot repeats
// the first entry's 11 although nothing was written to the second.
TEST(PackParameters, RepeatedNamesPackTheFirstOnesValue) {
  TTarvelParams params;
  params.CreateParam(ftUnknown, "X");
  params.CreateParam(ftUnknown, "X");
  params.Entry(0)->SetAsInteger(11);
  TParameterBuffers buffers;
  ASSERT_EQ(params.BuildParameterBuffers(buffers), 2);
  EXPECT_EQ(Bytes(buffers, 0, 4), Raw<std::int32_t>(11));
  EXPECT_EQ(Bytes(buffers, 1, 4), Raw<std::int32_t>(11));
}

// Packed and read back as the engine hands parameters to functions and
// procedures: every value returns exactly, currency to the last of its
// four places.
TEST(PackParameters, LoadFromEngineGivesBackEveryValue) {
  TTarvelParams params;
  params.CreateParam(ftUnknown, "D")->SetAsDate(Date(2024, 2, 29));
  params.CreateParam(ftUnknown, "T")->SetAsTime(0.75);
  params.CreateParam(ftUnknown, "DT")->SetAsDateTime(Date(1999, 12, 31) + 0.5);
  params.CreateParam(ftUnknown, "I")->SetAsInteger(-123456);
  params.CreateParam(ftUnknown, "S")->SetAsSmallInt(-3);
  params.CreateParam(ftUnknown, "W")->SetAsWord(40000);
  params.CreateParam(ftUnknown, "B")->SetAsBoolean(true);
  params.CreateParam(ftUnknown, "L")->SetAsLargeInt(1LL << 40);
  params.CreateParam(ftUnknown, "F")->SetAsFloat(0.1);
  // In ten-thousandths, so 1 is 0.0001. These travel as doubles, and many have no exact double
  // form; they return unchanged only because reading rounds to four places.
  const std::vector<Currency> money = {1, -1, 3000, 123456789999, -90071992547, 9007199254740};
  for (std::size_t i = 0; i < money.size(); ++i)
    params.CreateParam(ftUnknown, "C" + std::to_string(i))->SetAsCurrency(money[i]);
  params.CreateParam(ftUnknown, "N")->SetAsBCD(-12345678);
  params.CreateParam(ftUnknown, "Str")->SetAsString("año");
  params.CreateParam(ftUnknown, "Long")->SetAsString(std::string(700, 'z'));
  params.CreateParam(ftUnknown, "M")->SetAsMemo("memo ñ");
  TStringStream picture("GIF89a");
  params.CreateParam(ftUnknown, "G")->LoadFromStream(picture, ftGraphic);
  // Never given a value: its slot is marked null, but the type must still come back from the
  // definition.
  params.CreateParam(ftInteger, "Null");
  TParameterBuffers buffers;
  const int count = params.BuildParameterBuffers(buffers);
  TTarvelParams back;
  // The pointers refer to definitions that buffers owns, so buffers has to stay alive during this
  // call.
  back.LoadFromEngine(count, buffers.DefinitionPointers.data(), buffers.Values, buffers.LongValues);
  ASSERT_EQ(back.Count(), params.Count());
  EXPECT_EQ(back.ParamByName("D")->AsDate(), Date(2024, 2, 29));
  EXPECT_EQ(back.ParamByName("D")->DataType(), ftDate);
  EXPECT_EQ(back.ParamByName("T")->AsTime(), 0.75);
  EXPECT_EQ(back.ParamByName("DT")->AsDateTime(), Date(1999, 12, 31) + 0.5);
  EXPECT_EQ(back.ParamByName("I")->AsInteger(), -123456);
  EXPECT_EQ(back.ParamByName("S")->AsInteger(), -3);
  // 40000 does not fit a signed 16-bit integer, so this fails if the two bytes are read as signed.
  EXPECT_EQ(back.ParamByName("W")->AsInteger(), 40000);
  EXPECT_EQ(back.ParamByName("W")->DataType(), ftWord);
  EXPECT_TRUE(back.ParamByName("B")->AsBoolean());
  EXPECT_EQ(back.ParamByName("L")->AsLargeInt(), 1LL << 40);
  EXPECT_EQ(back.ParamByName("F")->AsFloat(), 0.1);
  for (std::size_t i = 0; i < money.size(); ++i) {
    TTarvelParam* c = back.ParamByName("C" + std::to_string(i));
    EXPECT_EQ(c->DataType(), ftCurrency);
    EXPECT_EQ(c->AsCurrency(), money[i]);
  }
  EXPECT_EQ(back.ParamByName("N")->AsBCD(), -12345678);
  EXPECT_EQ(back.ParamByName("N")->DataType(), ftBCD);
  EXPECT_EQ(back.ParamByName("Str")->AsString(), "año");
  EXPECT_EQ(back.ParamByName("Long")->AsString(), std::string(700, 'z'));
  // The type is not kept here: at 700 characters the string was packed as a memo, and nothing in
  // the packed form tells that it was once ftString.
  EXPECT_EQ(back.ParamByName("Long")->DataType(), ftMemo);
  EXPECT_EQ(back.ParamByName("M")->AsMemo(), "memo ñ");
  EXPECT_EQ(back.ParamByName("G")->DataType(), ftGraphic);
  EXPECT_EQ(back.ParamByName("G")->AsBlob(), "GIF89a");
  EXPECT_TRUE(back.ParamByName("Null")->IsNull());
  EXPECT_EQ(back.ParamByName("Null")->DataType(), ftInteger);
}

TEST(PackParameters, LoadFromEngineRefusesValuesOutsideTheBuffers) {
  TTarvelParams params;
  params.CreateParam(ftUnknown, "M")->SetAsMemo("abc");
  TParameterBuffers buffers;
  params.BuildParameterBuffers(buffers);
  TTarvelParams back;
  // The long value it names is missing.
  EXPECT_THROW(back.LoadFromEngine(1, buffers.DefinitionPointers.data(), buffers.Values, {}), EDatabaseError);
  // The slot lies past the value block.
  std::vector<std::uint8_t> shorter(buffers.Values.begin(), buffers.Values.end() - 1);
  // A lone memo fills nine bytes: the not-null byte, the length and the index. With the last one
  // cut off, the index is no longer whole inside the block.
  EXPECT_THROW(back.LoadFromEngine(1, buffers.DefinitionPointers.data(), shorter, buffers.LongValues), EDatabaseError);
}

// ---- legacy "Data" --------------------------------------------------------------------------

struct TLegacyWriter {
  std::vector<std::uint8_t> Bytes;
  void U32(std::uint32_t V) { Raw(&V, 4); }
  void U8(std::uint8_t V) { Bytes.push_back(V); }
  void Raw(const void* P, std::size_t N) {
    const auto* b = static_cast<const std::uint8_t*>(P);
    Bytes.insert(Bytes.end(), b, b + N);
  }
  // A 32-bit byte count and then the bytes, with no terminator added. Names and values are both
  // written this way.
  void Text(const std::string& S) {
    U32(static_cast<std::uint32_t>(S.size()));
    Raw(S.data(), S.size());
  }
};

TEST(LegacyParamData, IsReadFromItsBytes) {
  TLegacyWriter w;
  // The data opens with the number of parameters. Each one then follows as name, type byte, value
  // with its length, null flag and bound flag.
  w.U32(4);
  w.Text("Desde");  // a date, bound
  w.U8(ftDate);
  w.U32(4);
  const std::int32_t day = 738960;
  w.Raw(&day, 4);
  // Here 1 means null, the reverse of the not-null byte in the engine's value block. The bound
  // flag comes after it.
  w.U8(0);
  w.U8(1);
  w.Text("Nombre");  // a string in Windows-1252
  w.U8(ftString);
  // The length of 5 counts the closing zero, which must not end up in the text read. The literal
  // is split because "a" is a hex digit and would otherwise be taken into the escape before it.
  w.Text(std::string("Pe\xF1" "a\0", 5));
  w.U8(0);
  w.U8(0);
  w.Text("Foto");  // a BLOB, marked null
  w.U8(ftBlob);
  // The bytes are present although the flag after them says null: the reader has to step over
  // them, and the flag decides.
  w.Text("xyz");
  w.U8(1);
  w.U8(1);
  w.Text("Sin");  // no type: no value
  // An untyped parameter has neither length nor bytes, so its two flags follow the type byte
  // directly. Reading a length here would put everything after it out of step.
  w.U8(ftUnknown);
  w.U8(1);
  w.U8(0);
  TTarvelParams params;
  // Must be gone after the read, which replaces the list instead of adding to it.
  params.CreateParam(ftInteger, "Gone");
  params.ReadBinaryData(w.Bytes);
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(params.Entry(0)->AsDate(), Date(2024, 3, 15));
  EXPECT_TRUE(params.Entry(0)->Bound());
  EXPECT_EQ(params.Entry(1)->AsString(), "Peña");
  EXPECT_FALSE(params.Entry(1)->Bound());
  EXPECT_EQ(params.Entry(2)->DataType(), ftBlob);
  EXPECT_TRUE(params.Entry(2)->IsNull());
  EXPECT_EQ(params.Entry(3)->DataType(), ftUnknown);
  EXPECT_TRUE(params.Entry(3)->IsNull());
  // Every cut of the data is refused, never read past its end.
  for (std::size_t cut = 0; cut < w.Bytes.size(); ++cut) {
    std::vector<std::uint8_t> part(w.Bytes.begin(), w.Bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(params.ReadBinaryData(part), EStreamError) << cut;
  }
}

TEST(EngineFieldTypes, MapEveryTypeOfTheTable) {
  struct TCase {
    TFieldType Type;
    std::uint8_t DataType, SubType;
  };
  // Several types share one engine pair, for example ftString and ftWideString, or ftMemo and
  // ftFmtMemo, so the mapping can't be reversed for each of them.
  const std::vector<TCase> cases = {
      {ftString, 1, 0},   {ftFixedChar, 1, 31}, {ftWideString, 1, 0},   {ftGuid, 1, 50},      {ftDate, 2, 0},
      {ftBoolean, 4, 0},  {ftSmallint, 5, 0},   {ftInteger, 6, 0},      {ftAutoInc, 6, 29},   {ftFloat, 7, 0},
      {ftCurrency, 7, 21}, {ftLargeint, 18, 0}, {ftMemo, 3, 22},        {ftGraphic, 3, 26},   {ftFmtMemo, 3, 22},
      {ftBlob, 3, 0},     {ftParadoxOle, 3, 0}, {ftDBaseOle, 3, 0},     {ftTypedBinary, 3, 0}, {ftOraBlob, 3, 0},
      {ftOraClob, 3, 0},  {ftBCD, 8, 0},        {ftBytes, 9, 0},        {ftTime, 10, 0},      {ftDateTime, 11, 0},
      {ftWord, 12, 0},    {ftVarBytes, 15, 0},  {ftCursor, 17, 0},      {ftADT, 20, 0},       {ftArray, 21, 0},
      {ftReference, 22, 0}, {ftDataSet, 23, 0}, {ftUnknown, 0, 0},      {ftVariant, 0, 0},    {ftInterface, 0, 0},
      {ftIDispatch, 0, 0}, {ftTimeStamp, 0, 0}, {ftFMTBcd, 0, 0},
  };
  for (const TCase& c : cases) {
    const TEngineFieldType t = EngineFieldType(c.Type);
    EXPECT_EQ(t.DataType, c.DataType) << FieldTypeName(c.Type);
    EXPECT_EQ(t.SubType, c.SubType) << FieldTypeName(c.Type);
    // The way back gives the type again wherever the engine has one.
    if (c.DataType != 0 && c.Type != ftWideString && c.Type != ftFmtMemo && c.Type < ftParadoxOle) {
      // For a shared pair the way back can answer only one type, so ftWideString and ftFmtMemo are
      // left out, as are types without an engine type and those from ftParadoxOle on in the
      // enumeration. A new row in the table that shares a pair needs the same care.
      EXPECT_EQ(FieldTypeFromEngine(c.DataType, c.SubType), c.Type) << FieldTypeName(c.Type);
    }
  }
}

}  // namespace
}  // namespace tarvel
