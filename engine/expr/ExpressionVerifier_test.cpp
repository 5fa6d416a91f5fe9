/*
 * Drives the expression verifier from text to checked result. Texts are parsed into token trees,
 * then verified in place, with column names resolved through a callback over a fixed table of
 * fields. A shared helper turns each run into either the root's type, sub type, size and decimals
 * or the engine error's message and position, and the table-driven tests compare those with
 * expected rows. Other tests look into the verified tree itself: parent links, converted literals,
 * added work slots and comparisons. The last ones cover custom functions, the result type look-ups
 * and randomly damaged packed trees.
 */
#include "engine/expr/ExpressionVerifier.h"

#include "engine/expr/ConstantList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <vector>
#include <string>

#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

using tarvel::testing::TTree;

// What the field callback reports for a column. Size is in bytes, and for the plain string fields
// it includes the terminating zero, so Name with 21 holds 20 characters; the expected sizes below
// count on that.
struct TFieldType {
  std::uint8_t Type, SubType;
  std::int32_t Size;
  // Defaulted so that rows without a scale can leave it out; only the two BCD fields give one.
  std::uint8_t Decimals = 0;
};

// The fields every test expression may name.
const std::map<std::string, TFieldType>& Fields() {
  // Built once, on the first call, and never changed afterwards, so iterators and positions stay
  // valid for the whole run. The map keeps its names sorted, and LookUpField derives field numbers
  // from that order.
  static const std::map<std::string, TFieldType> F = {
      {"Qty", {dtInteger, 0, 4}},      {"Price", {dtFloat, 0, 8}},
      {"Amount", {dtBCD, 0, 34, 2}},   {"Rate", {dtBCD, 0, 34, 4}},
      {"Name", {dtString, 0, 21}},     {"Code", {dtString, 0, 11}},
      {"Fixed", {dtString, stFixedChar, 6}},
      {"Wide", {dtString, stWideChar, 21}},
      {"Notes", {dtBlob, stMemo, 8}},  {"Pic", {dtBlob, stGraphic, 8}},
      {"Raw", {dtBlob, 0, 8}},         {"OrderDate", {dtDate, 0, 4}},
      {"Start", {dtTime, 0, 4}},       {"Stamp", {dtTimeStamp, 0, 8}},
      {"Active", {dtBoolean, 0, 2}},   {"Closed", {dtBoolean, 0, 2}},
      {"Small", {dtSmallInt, 0, 2}},   {"W", {dtWord, 0, 2}},
      {"Big", {dtLargeInt, 0, 8}},     {"Cost", {dtFloat, stMoney, 8}},
      {"Bin", {dtBytes, 0, 10}},       {"Id", {dtInteger, stAutoInc, 4}},
  };
  return F;
}

// The field callback given to the verifier. It fills in the type attributes of the name's token
// and returns true; for a name outside the table it returns false and leaves the token untouched,
// which the verifier reports as "Expected column name but instead found Unknown". The client data
// is ignored, so tests may pass any pointer.
bool LookUpField(void*, TExpToken* Token) {
  auto It = Fields().find(Token->FFieldName);
  if (It == Fields().end()) return false;
  Token->FDataType = It->second.Type;
  Token->FSubType = It->second.SubType;
  Token->SetDataSize(It->second.Size);
  Token->FDataDecimals = It->second.Decimals;
  // Numbers count from 1 in the map's sorted order, not in the order the table is written: Active
  // is 1, Amount 2, Big 3. Adding a field therefore shifts the number of every name that sorts
  // after it.
  Token->FFieldNumber = static_cast<std::uint16_t>(std::distance(Fields().begin(), It) + 1);
  return true;
}

// The parser options under which all expressions here are read. An expression that needs an option
// not listed would stop in the parser and never reach the verifier.
const TParseOptions kAllButSubSelects{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                                      pmAllowParameters, pmAllowTableQualifier};

TTree Parse(const std::string& Text) {
  TExpressionParser Parser(nullptr);
  Parser.FErrorContext = "filter expression";
  Parser.SetExpression(Text, 1, 1);
  Parser.NextToken();
  TTree T(Parser.ParseExpression1(kAllButSubSelects));
  // A token of 0 means the text is used up, so an expression parsed only in part is noticed. This
  // has to be EXPECT: the ASSERT macros return without a value, which a function returning a tree
  // can't do.
  EXPECT_EQ(Parser.Token(), 0) << "text left over in " << Text;
  return T;
}

// The outcome of a verification: the root's type, sub type, size and
// decimals, or the error message with its line and column.
struct TOutcome {
  // The defaults are what a failed verification leaves here: the type fields stay 0 and only the
  // error, line and column are filled. After success it is the other way round, so an empty Error
  // marks a good run.
  std::uint8_t Type = 0, SubType = 0;
  std::int32_t Size = 0;
  std::uint8_t Decimals = 0;
  std::string Error;
  std::int32_t Line = 0, Column = 0;
};

// Keeps the tree together with the outcome, so a test can follow pointers into the verified tree
// for as long as it holds this object.
struct TVerified {
  TTree Tree;
  TOutcome Outcome;
};

// Parses Text, verifies the tree with LookUpField as the column source, and records the result. An
// engine error from the verifier becomes part of the outcome, while one from the parser escapes to
// the test, because Parse runs before the try block.
TVerified Verify(const std::string& Text, bool TransformBooleans = false,
                 bool AllowUnknownTypes = false) {
  TVerified R{Parse(Text), {}};
  TExpressionVerifier V(nullptr);
  // These three settings must come back in a raised error: code and table name are compared in the
  // catch block, and the context turns up as the " in filter expression" at the end of the
  // message.
  V.FErrorCode = TARVEL_INVALIDFILTER;
  V.FErrorTableName = "Orders";
  V.FErrorContext = "filter expression";
  V.SetFieldCallback(nullptr, &LookUpField);
  try {
    V.VerifyExpression(R.Tree.get(), TransformBooleans, AllowUnknownTypes);
    // The verifier writes its findings into the tokens, so the root token's own attributes are the
    // type of the whole expression.
    const TExpToken& T = *R.Tree;
    R.Outcome = {T.FDataType, T.FSubType, T.FDataSize, T.FDataDecimals, {}, 0, 0};
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorCode, TARVEL_INVALIDFILTER);
    EXPECT_EQ(E.ErrorTableName, "Orders");
    R.Outcome.Error = E.ErrorMessage;
    R.Outcome.Line = E.ErrorLine;
    R.Outcome.Column = E.ErrorColumn;
  }
  return R;
}

// A row of the two result tables: an expression that must verify and the attributes its root must
// then have.
struct TTypeCase {
  const char* Text;
  std::uint8_t Type, SubType;
  std::int32_t Size;
  std::uint8_t Decimals;
};

// Operators, mixed operand types and their results. Joined strings share one terminating zero:
// 'ab' + 'cde' is 2 + 3 + 1 = 6 bytes, and Name + Code is 20 + 10 + 1 = 31. A memo counts no zero,
// so Name + Notes is 20 + 8 = 28. BCD addition takes the larger scale, so 2 and 4 decimals give 4,
// and a money operand on either side of a product or difference makes the result money.
TEST(ExpressionVerifier, ResultTypesAndSizes) {
  const TTypeCase Cases[] = {
      {"Qty / 2", dtFloat, 0, 8, 0},
      {"Qty * 2", dtInteger, 0, 4, 0},
      {"Small * W", dtInteger, 0, 4, 0},
      {"Big + Qty", dtLargeInt, 0, 8, 0},
      {"Qty + Big", dtLargeInt, 0, 8, 0},
      {"OrderDate - OrderDate", dtInteger, 0, 4, 0},
      {"Stamp - Stamp", dtFloat, 0, 8, 0},
      {"Stamp - OrderDate", dtFloat, 0, 8, 0},
      {"OrderDate + 1", dtDate, 0, 4, 0},
      {"1 + OrderDate", dtDate, 0, 4, 0},
      {"Start - Start", dtInteger, 0, 4, 0},
      {"Start + 60000", dtTime, 0, 4, 0},
      {"Stamp - 1", dtTimeStamp, 0, 8, 0},
      {"Amount * Qty", dtBCD, 0, 34, 2},
      {"Amount + Rate", dtBCD, 0, 34, 4},
      {"Amount / Price", dtFloat, 0, 8, 0},
      {"Qty / Amount", dtBCD, 0, 34, 2},
      {"Cost * 2", dtFloat, stMoney, 8, 0},
      {"2 * Cost", dtFloat, stMoney, 8, 0},
      {"Cost - 1", dtFloat, stMoney, 8, 0},
      {"1 - Cost", dtFloat, stMoney, 8, 0},
      {"Qty MOD 3", dtInteger, 0, 4, 0},
      {"Big MOD Small", dtLargeInt, 0, 8, 0},
      {"'ab' + 'cde'", dtString, 0, 6, 0},
      {"Name + Code", dtString, 0, 31, 0},
      {"Name + Notes", dtBlob, stMemo, 28, 0},
      {"Notes + 'x'", dtBlob, stMemo, 9, 0},
      {"-Qty", dtInteger, 0, 4, 0},
      {"-Amount", dtBCD, 0, 34, 2},
      {"NOT Active", dtBoolean, 0, 2, 0},
      {"Qty > 5", dtBoolean, 0, 2, 0},
      {"Name LIKE 'A%'", dtBoolean, 0, 2, 0},
      {"Qty IN (1, 2, 3)", dtBoolean, 0, 2, 0},
      {"Qty BETWEEN 1 AND Big", dtBoolean, 0, 2, 0},
      {"Active = Qty", dtBoolean, 0, 2, 0},
      {"Bin = Bin", dtBoolean, 0, 2, 0},
      {"Notes = 'x'", dtBoolean, 0, 2, 0},
      {"Name > Notes", dtBoolean, 0, 2, 0},
  };
  for (const TTypeCase& C : Cases) {
    const TOutcome O = Verify(C.Text).Outcome;
    EXPECT_EQ(O.Error, "") << C.Text;
    // The casts make a failure print numbers; gtest shows an 8-bit integer as a character.
    EXPECT_EQ(int(O.Type), int(C.Type)) << C.Text;
    EXPECT_EQ(int(O.SubType), int(C.SubType)) << C.Text;
    EXPECT_EQ(O.Size, C.Size) << C.Text;
    EXPECT_EQ(int(O.Decimals), int(C.Decimals)) << C.Text;
  }
}

// A row for an expression that must fail. Line and Column give the place of the token the error
// blames, both counted from 1.
struct TErrorCase {
  const char* Text;
  const char* Message;  // without the context
  std::int32_t Line, Column;
};

// Which operand gets blamed is part of the check: "Name = 5" points to the right side at column 8,
// "Wide = Name" to the left at column 1. CAST length errors point to the CAST itself, but a bad
// scale points to the scale argument, column 26 in DECIMAL(10,5). WIDECHAR(257) fails against a
// limit of 512 because a wide character takes two bytes: 257 * 2 is 514, while 256 still passes in
// FunctionResults.
TEST(ExpressionVerifier, TypeErrors) {
  const TErrorCase Cases[] = {
      {"Name = 5", "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but "
                   "instead found 5", 1, 8},
      // Wide strings are in no set.
      {"Name = Wide", "Expected NULL, FixedChar, GUID, or String expression but instead found "
                      "Wide", 1, 8},
      {"Wide = Name", "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, "
                      "SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, "
                      "Time, Timestamp, Memo, Graphic, or BLOB expression but instead found Wide",
       1, 1},
      {"OrderDate > '31/01/2024'",
       "Expected NULL, Date, Time, or Timestamp expression but instead found '31/01/2024'", 1,
       13},
      {"Raw = 'x'", "Expected NULL expression but instead found 'x'", 1, 7},
      {"Pic > Pic", "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, "
                    "AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, "
                    "Memo, or BLOB expression but instead found Pic", 1, 1},
      {"Qty AND Active", "Expected NULL, Boolean expression but instead found Qty", 1, 1},
      {"Active AND Qty", "Expected NULL, Boolean expression but instead found Qty", 1, 12},
      {"Qty MOD Price", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression "
                        "but instead found Price", 1, 9},
      {"NOT Qty", "Expected NULL, Boolean expression but instead found Qty", 1, 5},
      {"-Name", "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or "
                "BCD expression but instead found Name", 1, 2},
      {"OrderDate + Price", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt "
                            "expression but instead found Price", 1, 13},
      {"OrderDate - Start", "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date "
                            "expression but instead found Start", 1, 13},
      {"Unknown = 1", "Expected column name but instead found Unknown", 1, 1},
      {"UPPER(Qty)", "Expected NULL, Memo expression but instead found Qty", 1, 7},
      {"Qty LIKE 'a%'", "Expected NULL, Memo expression but instead found Qty", 1, 1},
      {"Qty IN (1, 'a')", "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
                          "Currency, Float, or BCD expression but instead found 'a'", 1, 12},
      {"SUBSTRING(Name, Price)", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt "
                                 "expression but instead found Price", 1, 17},
      {"TEXTSEARCH('a' IN 'b')", "Expected column name but instead found 'b'", 1, 19},
      {"IF(Active THEN NULL ELSE NULL)",
       "At least one of the IF expression arguments must be a non-NULL value", 1, 16},
      {"COALESCE(NULL, NULL)",
       "At least one of the COALESCE expression arguments must be a non-NULL value", 1, 10},
      {"COALESCE(Qty, 'x')", "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, "
                             "LargeInt, Currency, Float, or BCD expression but instead found "
                             "'x'", 1, 15},
      {"CAST(Name AS VARCHAR(513))",
       "Length argument must be greater than 0 and less than or equal to 512", 1, 1},
      {"CAST(Name AS VARCHAR(0))",
       "Length argument must be greater than 0 and less than or equal to 512", 1, 1},
      {"CAST(Name AS WIDECHAR(257))",
       "Length argument must be greater than 0 and less than or equal to 512", 1, 1},
      {"CAST(Price AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0",
       1, 26},
      {"CAST(Name AS VARCHAR(Price))", "Expected NULL, SmallInt, Word, AutoInc, Integer, or "
                                       "LargeInt expression but instead found Price", 1, 22},
      {"CAST(OrderDate AS INTEGER)", "Expected NULL, FixedChar, String, Bytes, VarBytes, "
                                     "Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
                                     "Currency, Float, or BCD expression but instead found "
                                     "OrderDate", 1, 6},
      {"EXTRACT(YEAR FROM 'soon')",
       "Expected NULL, Date, Time, or Timestamp expression but instead found 'soon'", 1, 19},
  };
  for (const TErrorCase& C : Cases) {
    const TOutcome O = Verify(C.Text).Outcome;
    // The verifier adds the context set in Verify to each message, so the table leaves it out and
    // it is joined on here.
    EXPECT_EQ(O.Error, std::string(C.Message) + " in filter expression") << C.Text;
    EXPECT_EQ(O.Line, C.Line) << C.Text;
    EXPECT_EQ(O.Column, C.Column) << C.Text;
  }
}

TEST(ExpressionVerifier, UnknownTypesAllowed) {
  // An untyped NULL passes every check when unknown types are allowed.
  EXPECT_EQ(Verify("NULL + 1", false, true).Outcome.Error, "");
  EXPECT_EQ(Verify("UPPER(NULL)", false, true).Outcome.Error, "");
  // The same text as the line before with only the flag changed, so the flag alone decides whether
  // the untyped NULL is refused. The wording of the error is left open.
  EXPECT_NE(Verify("UPPER(NULL)", false, false).Outcome.Error, "");
}

// A string constant compared with a date, time or time stamp is rewritten in the tree to the other
// operand's type, value included, so that the text isn't parsed again for each record.
TEST(ExpressionVerifier, DateLiteralsAreConverted) {
  TVerified V = Verify("OrderDate > '2024-01-31'");
  ASSERT_EQ(V.Outcome.Error, "");
  // Points into V's tree, so it may be used only until V is assigned again further down.
  const TExpToken* Lit = V.Tree->FRightExpToken;
  EXPECT_EQ(Lit->FDataType, dtDate);
  EXPECT_EQ(Lit->FDataSize, 4);
  std::int32_t Day;
  // FValue is a raw byte buffer; copying the four bytes out reads the day number without relying
  // on alignment.
  std::memcpy(&Day, Lit->FValue, 4);
  TDateTime Expected;
  ASSERT_TRUE(TryEncodeDate(2024, 1, 31, Expected));
  // The stored value is the day count of a time stamp's date part, so the expected one is made by
  // the same conversion from an encoded date.
  EXPECT_EQ(Day, DateTimeToTimeStamp(Expected).Date);

  // Both ways, in IN lists, and in EXTRACT.
  V = Verify("'10:30' < Start");
  ASSERT_EQ(V.Outcome.Error, "");
  EXPECT_EQ(V.Tree->FLeftExpToken->FDataType, dtTime);
  V = Verify("Stamp IN ('2024-03-07 10:00', '2024-03-08')");
  ASSERT_EQ(V.Outcome.Error, "");
  // (The two texts are one list of time stamps.)
  ASSERT_EQ(V.Tree->ArgumentCount(), 2);
  // Argument 0 is the tested value and argument 1 the whole list: two items, but one token, whose
  // type holds for both.
  EXPECT_EQ(V.Tree->FArgumentExpTokens[1]->FDataType, dtTimeStamp);
  EXPECT_EQ(ConstantListCount(*V.Tree->FArgumentExpTokens[1]), 2);
  V = Verify("EXTRACT(HOUR FROM '13:45')");
  ASSERT_EQ(V.Outcome.Error, "");
  // Here no other operand gives a type; the literal holds a time of day and becomes a time
  // constant.
  EXPECT_EQ(V.Tree->FArgumentExpTokens[0]->FDataType, dtTime);
}

// Result sizes are worked out from the arguments where possible. REPEAT('ab' FOR 3) gives 2 * 3 +
// 1 = 7 bytes, but with Qty as the count the length isn't known and the result gets 513, the 512
// limit plus the zero. IF, COALESCE and CASE take the largest branch, so 'A' and 'BB' give 3. SUM
// widens Qty to a large integer but Small only to an integer.
TEST(ExpressionVerifier, FunctionResults) {
  const TTypeCase Cases[] = {
      {"SUM(Small)", dtInteger, 0, 4, 0},
      {"SUM(Qty)", dtLargeInt, 0, 8, 0},
      {"SUM(Amount)", dtBCD, 0, 34, 2},
      {"AVG(OrderDate)", dtDate, 0, 4, 0},
      {"COUNT(*)", dtInteger, 0, 4, 0},
      {"MAX(Id)", dtInteger, 0, 4, 0},
      {"MIN(Name)", dtString, 0, 21, 0},
      {"STDDEV(Qty)", dtFloat, 0, 8, 0},
      {"UPPER(Notes)", dtBlob, stMemo, 8, 0},
      {"LOWER(Fixed)", dtString, stFixedChar, 6, 0},
      {"SUBSTRING(Name FROM 2 FOR 3)", dtString, 0, 21, 0},
      {"REPLACE('a' WITH 'bb' IN Code)", dtString, 0, 11, 0},
      {"TRIM(BOTH ' ' FROM Name)", dtString, 0, 21, 0},
      {"RTRIM(Code)", dtString, 0, 11, 0},
      {"REPEAT('ab' FOR 3)", dtString, 0, 7, 0},
      {"REPEAT(Code FOR Qty)", dtString, 0, 513, 0},
      {"CONCAT(Name WITH Code)", dtString, 0, 31, 0},
      {"LENGTH(Name)", dtInteger, 0, 4, 0},
      {"POS('a' IN Name)", dtInteger, 0, 4, 0},
      {"EXTRACT(YEAR FROM OrderDate)", dtInteger, 0, 4, 0},
      {"YEARSFROMMSECS(Big)", dtInteger, 0, 4, 0},
      {"ABS(Amount)", dtBCD, 0, 34, 2},
      {"ROUND(Price, 2)", dtFloat, 0, 8, 0},
      {"MOD(Small, W)", dtInteger, 0, 4, 0},
      {"MOD(Big, 2)", dtLargeInt, 0, 8, 0},
      {"SQRT(Qty)", dtFloat, 0, 8, 0},
      {"POWER(Qty, 2)", dtFloat, 0, 8, 0},
      {"CEILING(Price)", dtLargeInt, 0, 8, 0},
      {"PI()", dtFloat, 0, 8, 0},
      {"RAND(10)", dtFloat, 0, 8, 0},
      {"SIGN(Price)", dtInteger, 0, 4, 0},
      {"TEXTSEARCH('a' IN Notes)", dtBoolean, 0, 2, 0},
      {"TEXTOCCURS('a' IN Name)", dtInteger, 0, 4, 0},
      {"IF(Qty > 1 THEN Code ELSE Name)", dtString, 0, 21, 0},
      {"IFNULL(Qty THEN Amount ELSE 1)", dtBCD, 0, 34, 2},
      {"COALESCE(Code, 'x')", dtString, 0, 11, 0},
      {"COALESCE('x', Code)", dtString, 0, 11, 0},
      {"NULLIF(Qty, 0)", dtInteger, 0, 4, 0},
      {"CASE Qty WHEN 1 THEN 'A' WHEN 2 THEN 'BB' END", dtString, 0, 3, 0},
      {"CAST(Qty AS VARCHAR(10))", dtString, 0, 11, 0},
      {"CAST(Name AS WIDECHAR(256))", dtString, stWideChar, 513, 0},
      {"CAST(Name AS CHAR(5))", dtString, stFixedChar, 6, 0},
      {"CAST(Name AS GUID)", dtString, stGUID, 39, 0},
      {"CAST(Price AS DECIMAL(10,2))", dtBCD, 0, 34, 2},
      {"CAST(Name AS DECIMAL)", dtBCD, 0, 34, 0},
      {"CAST(Qty AS SMALLINT)", dtSmallInt, 0, 2, 0},
      {"CAST(Name AS DATE)", dtDate, 0, 4, 0},
      {"CAST(Stamp AS TIME)", dtTime, 0, 4, 0},
      {"CAST(Name AS BYTES(16))", dtBytes, 0, 16, 0},
      {"CAST(Name AS MEMO)", dtBlob, stMemo, 21, 0},
      {"CAST(NULL AS DATE)", dtDate, 0, 4, 0},
      {"CURRENT_DATE", dtDate, 0, 4, 0},
  };
  for (const TTypeCase& C : Cases) {
    const TOutcome O = Verify(C.Text).Outcome;
    EXPECT_EQ(O.Error, "") << C.Text;
    EXPECT_EQ(int(O.Type), int(C.Type)) << C.Text;
    EXPECT_EQ(int(O.SubType), int(C.SubType)) << C.Text;
    EXPECT_EQ(O.Size, C.Size) << C.Text;
    EXPECT_EQ(int(O.Decimals), int(C.Decimals)) << C.Text;
  }
}

// The parser leaves NULLIF with its two written arguments, and verification appends a third, a
// boolean token of two bytes used as a work slot.
TEST(ExpressionVerifier, NullIfGetsItsWorkSlotOnce) {
  TVerified V = Verify("NULLIF(Qty, 0)");
  ASSERT_EQ(V.Tree->ArgumentCount(), 3);
  const TExpToken* Slot = V.Tree->FArgumentExpTokens[2];
  EXPECT_EQ(Slot->FDataType, dtBoolean);
  EXPECT_EQ(Slot->FDataSize, 2);
  // Verifying again keeps the one slot.
  TExpressionVerifier Again(nullptr);
  Again.SetFieldCallback(nullptr, &LookUpField);
  Again.VerifyExpression(V.Tree.get(), false, false);
  EXPECT_EQ(V.Tree->ArgumentCount(), 3);
  // Comparing the pointers shows that the second pass kept the very same token; a count of 3 alone
  // would also fit a slot that had been freed and made anew.
  EXPECT_EQ(V.Tree->FArgumentExpTokens[2], Slot);
}

// With the transformation on, a value standing where a condition is expected is wrapped as "value
// = TRUE". Expressions that are comparisons already stay as they are, and so do arguments inside a
// call: IF keeps its bare Active and only the whole call is wrapped. Integers are accepted there
// too, so "Qty AND Active" passes, though TypeErrors has it fail with both flags off.
TEST(ExpressionVerifier, BooleanTransformation) {
  struct Case {
    const char* Text;
    const char* Transformed;
  };
  const Case Cases[] = {
      {"Active", "Active = TRUE"},
      {"Active = FALSE", "Active = FALSE"},
      {"Active AND NOT Closed", "Active = TRUE AND NOT Closed = TRUE"},
      {"Qty AND Active", "Qty = TRUE AND Active = TRUE"},
      {"Qty > 1 OR Closed", "Qty > 1 OR Closed = TRUE"},
      {"TEXTSEARCH('a' IN Notes)", "TEXTSEARCH('a',Notes) = TRUE"},
      {"CAST(Qty AS BOOLEAN)", "CAST(Qty,BOOLEAN) = TRUE"},
      {"IF(Active THEN Closed ELSE FALSE)", "IF(Active,Closed,FALSE) = TRUE"},
      {"UPPER(Name) = 'X'", "UPPER(Name) = 'X'"},
  };
  for (const Case& C : Cases) {
    TVerified V = Verify(C.Text, true, true);
    ASSERT_EQ(V.Outcome.Error, "") << C.Text;
    EXPECT_EQ(ExpTokensToText(V.Tree.get()), C.Transformed) << C.Text;
    EXPECT_EQ(V.Tree->FDataType, dtBoolean) << C.Text;
  }
  // The root object stays the same and its copy keeps the children.
  TVerified V = Verify("Active", true, true);
  // The root token itself turned into the comparison and the field moved to a new left operand.
  // Whoever holds the root pointer, as TTree does here, therefore needs no update.
  ASSERT_EQ(V.Tree->FTokenOperator, eoEQ);
  EXPECT_EQ(V.Tree->FLeftExpToken->FFieldName, "Active");
  EXPECT_EQ(V.Tree->FLeftExpToken->FUpperExpToken, V.Tree.get());
  EXPECT_EQ(V.Tree->FRightExpToken->FValue[0], 1);
}

// The functions whose verification attaches or unifies something, at a
// boolean position of a filter: the boolean transformation moves the whole
// call (arguments, and NULLIF's work slot) under the new comparison, whose
// own argument list stays empty, and the tree still packs for a peer.
TEST(ExpressionVerifier, BooleanTransformationOfConditionalFunctions) {
  struct Case {
    const char* Text;
    const char* Transformed;
  };
  // The comma before the closing bracket in the NULLIF texts comes from the work slot, which
  // prints as nothing but still counts as an argument.
  const Case Cases[] = {
      {"NULLIF(Qty, 0)", "NULLIF(Qty,0,) = TRUE"},
      {"NULLIF(Qty, 7) OR Active", "NULLIF(Qty,7,) = TRUE OR Active = TRUE"},
      {"NOT NULLIF(Small, 1)", "NOT NULLIF(Small,1,) = TRUE"},
      {"IF(Active THEN Qty ELSE 0)", "IF(Active,Qty,0) = TRUE"},
      {"COALESCE(Qty, Small) AND Closed", "COALESCE(Qty,Small) = TRUE AND Closed = TRUE"},
      {"CAST(Price AS BOOLEAN) OR Active", "CAST(Price,BOOLEAN) = TRUE OR Active = TRUE"},
  };
  for (const Case& C : Cases) {
    // Adds the expression to every failure message in this round, so the checks below needn't
    // repeat it.
    SCOPED_TRACE(C.Text);
    TVerified V = Verify(C.Text, true, true);
    ASSERT_EQ(V.Outcome.Error, "");
    EXPECT_EQ(ExpTokensToText(V.Tree.get()), C.Transformed);
    // Every comparison made by the transformation has no arguments, and
    // each NULLIF holds its two arguments and its slot.
    std::vector<const TExpToken*> Pending{V.Tree.get()};
    // Walks the whole tree with an explicit stack. Operands and arguments are both followed, as
    // tokens of one kind can sit below the other, and empty links are skipped.
    while (!Pending.empty()) {
      const TExpToken* T = Pending.back();
      Pending.pop_back();
      if (T->FTokenType == etBINARY) {
        EXPECT_EQ(T->ArgumentCount(), 0) << T->FTokenLiteral;
      }
      if (T->FTokenOperator == eoNULLIF) {
        // Has to be an ASSERT, since the next two lines index argument 2.
        ASSERT_EQ(T->ArgumentCount(), 3);
        EXPECT_EQ(T->FArgumentExpTokens[2]->FUpperExpToken, T);
        EXPECT_EQ(T->FArgumentExpTokens[2]->FDataType, dtBoolean);
      }
      for (const TExpToken* A : {T->FLeftExpToken, T->FRightExpToken})
        if (A) Pending.push_back(A);
      for (const TExpToken* A : T->FArgumentExpTokens)
        if (A) Pending.push_back(A);
    }
    std::vector<std::uint8_t> Packed;
    // The returned size limits what the reader is given, and the reader must report the same
    // number, which shows that nothing of the packed tree was left unread.
    const std::int32_t Size = CopyExpTokensToBuffer(V.Tree.get(), Packed);
    TExpToken* Unpacked = nullptr;
    EXPECT_EQ(CopyExpTokensFromBuffer({Packed.data(), static_cast<std::size_t>(Size)}, Unpacked),
              Size);
    // Takes over the unpacked tokens so that they are freed at the end of the round.
    TTree Copy(Unpacked);
    EXPECT_TRUE(ExpTokensEqual(Copy.get(), V.Tree.get()));
  }
}

// Traced through "Qty + 1 > Price": the root is the comparison and has no parent, its left operand
// is the addition, and below that is Qty. Each link must lead exactly one level up.
TEST(ExpressionVerifier, ParentsAreSet) {
  TVerified V = Verify("Qty + 1 > Price");
  ASSERT_EQ(V.Outcome.Error, "");
  EXPECT_EQ(V.Tree->FUpperExpToken, nullptr);
  EXPECT_EQ(V.Tree->FLeftExpToken->FUpperExpToken, V.Tree.get());
  EXPECT_EQ(V.Tree->FLeftExpToken->FLeftExpToken->FUpperExpToken, V.Tree->FLeftExpToken);
}

TEST(ExpressionVerifier, FieldsWithoutCallbackAreLeftAlone) {
  TTree T = Parse("Anything + 1");
  TExpressionVerifier V(nullptr);
  // Unknown types are allowed because nothing gives the field a type here; the point is that a
  // missing callback is no error and the token keeps dtUnknown.
  V.VerifyExpression(T.get(), false, true);
  EXPECT_EQ(T->FLeftExpToken->FDataType, dtUnknown);
}

// A renewed verifier is as a new one: the settings and the field callback
// of its previous use are gone.
TEST(ExpressionVerifier, RenewedVerifierIsAsANewOne) {
  TExpressionVerifier V(nullptr);
  V.FErrorCode = TARVEL_SQLPARSE;
  V.FErrorDBName = "db";
  V.FErrorTableName = "Orders";
  V.FErrorContext = "filter expression";
  // The client data is non-null on purpose, as otherwise the later check that Renew cleared it
  // would prove nothing. LookUpField doesn't read it.
  V.SetFieldCallback(&V, &LookUpField);
  TTree Bound = Parse("Qty + 1");
  V.VerifyExpression(Bound.get(), false, false);
  // Shows that the callback worked before the renewal, so that dtUnknown on the same text
  // afterwards can only mean it is gone.
  EXPECT_NE(Bound->FLeftExpToken->FDataType, dtUnknown);

  int Owner = 0;
  V.Renew(&Owner);
  // A new verifier supplies the expected error code, so the test needn't spell out the default.
  const TExpressionVerifier Fresh(&Owner);
  EXPECT_EQ(V.FOwner, &Owner);
  EXPECT_EQ(V.FErrorCode, Fresh.FErrorCode);
  EXPECT_EQ(V.FErrorDBName, "");
  EXPECT_EQ(V.FErrorTableName, "");
  EXPECT_EQ(V.FErrorContext, "");
  EXPECT_EQ(V.FFieldClientData, nullptr);
  EXPECT_EQ(V.FFieldCallback, nullptr);
  EXPECT_EQ(V.FSourceTableCallback, nullptr);
  TTree Unbound = Parse("Qty + 1");
  V.VerifyExpression(Unbound.get(), false, true);
  EXPECT_EQ(Unbound->FLeftExpToken->FDataType, dtUnknown);
}

// The list puts a comma before "or" even with two entries, and a single entry stands alone. The
// expected texts fix this wording because it reaches the user inside error messages.
TEST(ExpressionVerifier, DescribeTokenTypes) {
  EXPECT_EQ(DescribeTokenTypes({etFIELD, etCONST}), "column name, or constant value");
  EXPECT_EQ(DescribeTokenTypes({etUNARY, etBINARY, etFUNC}),
            "unary operator, binary operator, or function name");
  EXPECT_EQ(DescribeTokenTypes({etCONST}), "constant value");
  TExpressionVerifier V(nullptr);
  V.FErrorContext = "SQL statement";
  TTree C(tarvel::testing::IntConst(3));
  try {
    // The constant must pass and the function call must throw. Both calls share the try block, but
    // the message tells them apart, as it has to name PI.
    V.CheckFieldConstantTokenType(C.get());
    TTree F(tarvel::testing::Func(eoPI, "PI", {}));
    V.CheckFieldConstantTokenType(F.get());
    // Reached only if neither call threw; without it, a missing error would let the test pass.
    ADD_FAILURE();
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorMessage,
              "Expected column name, or constant value but instead found PI in SQL statement");
  }
}

// Supplies the engine with one custom function, DOUBLEIT, taking and returning an integer. The
// definition is allocated here and handed over through Definitions[0], so this function doesn't
// free it.
bool DefineDoubleIt(TClientData, std::uint16_t& FunctionCount, TFunctionDefinition** Definitions,
                    std::int32_t) {
  auto* D = new TFunctionDefinition{};
  const char* Name = "DOUBLEIT";
  // The name is stored with its length in front: byte 0 holds 8 and the letters follow from byte
  // 1, with no terminating zero needed. The braces on the allocation have already zeroed
  // everything not set here.
  D->FunctionName[0] = static_cast<std::uint8_t>(std::strlen(Name));
  std::memcpy(D->FunctionName + 1, Name, std::strlen(Name));
  D->ResultType = dtInteger;
  D->ParamCount = 1;
  D->ParamDefinitions[0][0] = dtInteger;
  Definitions[0] = D;
  FunctionCount = 1;
  return true;
}

// Works on the engine's global function list, so the order matters: set the callback, load the
// definitions, verify, then undo both. Small passes for the integer parameter because the accepted
// set covers the other numeric types as well, while a string is refused at its own position,
// column 10.
TEST(ExpressionVerifier, CustomFunctionArguments) {
  GetDataEngine().SetGetCustomFunctionsCallback(nullptr, &DefineDoubleIt);
  GetDataEngine().LoadFunctionDefinitions();
  EXPECT_EQ(Verify("DOUBLEIT(Small) > 1").Outcome.Error, "");
  const TOutcome O = Verify("DOUBLEIT(Name) > 1").Outcome;
  EXPECT_EQ(O.Error, "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
                     "Currency, Float, or BCD expression but instead found Name in filter "
                     "expression");
  EXPECT_EQ(O.Column, 10);
  EXPECT_EQ(ExpTokensToText(Verify("DOUBLEIT(Qty)", true).Tree.get()), "DOUBLEIT(Qty) = TRUE");
  // Takes DOUBLEIT out again so that later tests start without it. The checks above use EXPECT,
  // which doesn't leave the test, so a failed one still gets here.
  GetDataEngine().FreeFunctionDefinitions();
  GetDataEngine().SetGetCustomFunctionsCallback(nullptr, nullptr);
}

TEST(BinaryResultTables, ExchangedLookUp) {
  // Only one order is listed; the other is found by exchange.
  EXPECT_EQ(GetBinaryResultType(eoADD, dtInteger, dtDate), dtDate);
  EXPECT_EQ(GetBinaryResultType(eoMUL, dtFloat, dtBCD), dtFloat);
  // A pair listed in neither order gives dtUnknown instead of an error.
  EXPECT_EQ(GetBinaryResultType(eoMUL, dtDate, dtDate), dtUnknown);
  EXPECT_EQ(GetBinaryResultType(eoLE, dtDate, dtDate), dtBoolean);
  EXPECT_EQ(GetBinaryResultSubType(eoADD, dtBlob, stGraphic, dtBlob, 0), stMemo);
  EXPECT_EQ(GetBinaryResultSubType(eoDIV, dtFloat, 0, dtFloat, stMoney), stMoney);
  // Comparisons give a plain boolean, so the money sub type that arithmetic carries over is
  // dropped.
  EXPECT_EQ(GetBinaryResultSubType(eoEQ, dtFloat, stMoney, dtFloat, stMoney), 0);
}

// A server verifies the filters its clients send: any tree the packed-tree
// reader accepts must verify or fail with an engine error, never crash.
TEST(ExpressionVerifier, DamagedTreesFromPeersVerifyOrFail) {
  const char* Texts[] = {
      "Qty + 1 > Price AND Name LIKE 'A%'",
      "CAST(Name AS VARCHAR(10)) = 'x' OR NOT Active",
      "IF(Qty > 1 THEN OrderDate ELSE '2024-01-01') < CURRENT_DATE",
      "COALESCE(Code, 'x', Name) IN ('a', 'b') AND EXTRACT(YEAR FROM Stamp) = 2024",
      "CASE Qty WHEN 1 THEN REPEAT('ab' FOR 3) ELSE TRIM(BOTH ' ' FROM Name) END = 'x'",
      "NULLIF(Amount, 0) * 2 BETWEEN 1 AND 10 AND SUBSTRING(Name FROM 2 FOR 3) <> 'z'",
  };
  std::vector<std::vector<std::uint8_t>> Seeds;
  // The seeds are packed straight after parsing, before any verification, so they hold no types or
  // work slots added by the verifier.
  for (const char* Text : Texts) {
    TTree T = Parse(Text);
    std::vector<std::uint8_t> B;
    CopyExpTokensToBuffer(T.get(), B);
    Seeds.push_back(std::move(B));
  }
  // One verifier serves all rounds without being renewed, so it must also keep working after a
  // verification that threw halfway.
  TExpressionVerifier V(nullptr);
  V.SetFieldCallback(nullptr, &LookUpField);
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be repeated.
  std::mt19937 Rng(7);
  int Verified = 0;
  for (int Round = 0; Round < 1500; ++Round) {
    std::vector<std::uint8_t> B = Seeds[Rng() % Seeds.size()];
    // One to three bytes are overwritten in a copy of a seed. About half of the new values lie
    // below 20 and the rest anywhere in a byte; small values are more likely to pass as token
    // types, operators or counts and so get past the reader.
    const int Flips = 1 + static_cast<int>(Rng() % 3);
    for (int F = 0; F < Flips; ++F)
      B[Rng() % B.size()] = static_cast<std::uint8_t>(Rng() % (Rng() % 2 ? 256 : 20));
    TExpToken* Read = nullptr;
    try {
      CopyExpTokensFromBuffer(B, Read);
    } catch (const ETarvelEngineError&) {
      // The reader refused the bytes, so there is no tree to verify and the round ends.
      continue;
    }
    TTree T(Read);
    try {
      // The two flags change at different rates, so any six rounds in a row go through all four
      // combinations. Only engine errors are caught; any other exception fails the test.
      V.VerifyExpression(T.get(), Round % 2 == 0, Round % 3 == 0);
      ++Verified;
    } catch (const ETarvelEngineError&) {
    }
    // Runs after a failed verification too, so a tree left half verified must still have links
    // that can be walked.
    ExpTokensToText(T.get());
  }
  // Guards against a run in which every damaged tree was refused and the verifier never got to
  // finish one.
  EXPECT_GT(Verified, 0);
}

}  // namespace
}  // namespace tarvel
