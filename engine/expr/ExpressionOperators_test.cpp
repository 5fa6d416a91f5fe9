/*
 * Checks the unary, binary and string comparison operators by running them on hand-built tokens
 * and reading the raw result bytes back. Small builders make operand tokens from plain C++ values,
 * Result makes the destination with the type and size a caller would have set, and Read, WordOf or
 * CurrOf decode what was written. Most tests walk a table of cases and print the case on failure.
 * Where a rule says the result stays as it was, the destination is usually filled with a marker
 * beforehand. Tokens are built anew inside each test, so tests share no state and can run in any
 * order.
 */
#include "engine/expr/ExpressionOperators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/expr/FloatErrors.h"
#include "engine/expr/ValueConversion.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

using TTok = std::unique_ptr<TExpToken>;

// The C++ type of X sets the stored width, so it must match the type code: an int32 under
// dtInteger gives FDataSize 4, an int16 under dtBoolean gives 2. The wrappers below fix that
// pairing; call them rather than passing a bare literal here.
template <class V>
TTok Value(std::uint8_t Type, V X, bool IsNull = false) {
  auto T = std::make_unique<TExpToken>();
  T->FDataType = Type;
  T->SetDataSize(sizeof(V));
  std::memcpy(T->FValue, &X, sizeof(V));
  T->FIsNull = IsNull;
  return T;
}
TTok I32(std::int32_t X) { return Value(dtInteger, X); }
TTok I16(std::int16_t X) { return Value(dtSmallInt, X); }
TTok U16(std::uint16_t X) { return Value(dtWord, X); }
TTok I64(std::int64_t X) { return Value(dtLargeInt, X); }
TTok F64(double X) { return Value(dtFloat, X); }
TTok Bool(std::int16_t X) { return Value(dtBoolean, X); }
// Dates are whole day numbers and times are milliseconds, both held as 32-bit integers. A stamp is
// a double of milliseconds, so Date(10) and Stamp(10.0 * 86400000) name the same moment.
TTok Date(std::int32_t X) { return Value(dtDate, X); }
TTok Time(std::int32_t X) { return Value(dtTime, X); }
TTok Stamp(double X) { return Value(dtTimeStamp, X); }
// Writes no value, only the flag, so the value is whatever a new token holds. The NOT test relies
// on that being a zero word.
TTok Null(std::uint8_t Type) {
  auto T = std::make_unique<TExpToken>();
  T->FDataType = Type;
  T->SetDataSize(Type == dtBCD ? 34 : 8);
  T->FIsNull = true;
  return T;
}
// A BCD given as a count of ten-thousandths.
TTok BCD(Currency C) {
  // C counts ten-thousandths, so BCD(25000) is 2.5 and BCD(1) is 0.0001. Four decimals are set
  // both on the token and in the conversion, and 34 bytes is the size of the stored BCD.
  auto T = std::make_unique<TExpToken>();
  T->FDataType = dtBCD;
  T->FDataDecimals = 4;
  T->SetDataSize(34);
  TBCDValue V;
  CurrToBCDValue(4, V, C);
  std::memcpy(T->FValue, &V, 34);
  return T;
}
// The size counts the terminating zero: "abc" gives FDataSize 4. That is why a concatenation
// result is sized as the two sizes minus 1, which drops one of the two terminators.
TTok Str(const std::string& S, std::uint8_t Type = dtString) {
  auto T = std::make_unique<TExpToken>();
  T->FDataType = Type;
  T->SetDataSize(static_cast<std::int32_t>(S.size()) + 1);
  std::memcpy(T->FValue, S.c_str(), S.size() + 1);
  T->FIsNull = S.empty();  // the engine's empty string is NULL
  return T;
}
// Leaves the value and null flag as a new token has them. Size has to suit the type under test: 2
// for a boolean, 34 for a BCD.
TTok Result(std::uint8_t Type, std::int32_t Size = 8) {
  auto T = std::make_unique<TExpToken>();
  T->FDataType = Type;
  T->SetDataSize(Size);
  return T;
}

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. V is not checked against FDataType, so the caller must name the representation the
// operator wrote.
template <class V>
V Read(const TExpToken& T) {
  V X;
  std::memcpy(&X, T.FValue, sizeof(V));
  return X;
}
std::int16_t WordOf(const TExpToken& T) { return Read<std::int16_t>(T); }
// Goes back to ten-thousandths, the unit BCD() takes, so BCD(12345) reads as 12345. Comparing
// counts keeps the tests independent of how the digits are laid out.
Currency CurrOf(const TExpToken& T) { return BCDValueToCurr(T.FValue); }

// Applies Op and returns the boolean result word (normalised).
std::int16_t Compare(TExpOperator Op, TExpToken& L, TExpToken& R) {
  // A fresh result for every call, so no word or null flag carries over from an earlier
  // comparison.
  TTok Res = Result(dtBoolean, 2);
  EvaluateBinaryOperator(Op, L, R, 0, *Res);
  EXPECT_FALSE(Res->FIsNull) << "a comparison never yields NULL";
  return WordOf(*Res);
}

// ---- NULL rules ----------------------------------------------------------------

TEST(OperatorNullRules, ComparisonTruthTable) {
  struct Case {
    TExpOperator Op;
    bool LeftNull, RightNull;
    std::int16_t Expected;  // the values are 1 and 2 when not NULL
  };
  // With neither side NULL the comparison is 1 against 2, so eoLT, eoLE and eoNE expect 1 while
  // eoEQ and eoGE expect 0. With both NULL, the operators that include equality expect 1 and the
  // others 0.
  const Case Cases[] = {
      {eoEQ, true, true, 1},   {eoEQ, true, false, 0},  {eoEQ, false, true, 0},
      {eoEQ, false, false, 0}, {eoNE, true, true, 0},   {eoNE, true, false, 1},
      {eoNE, false, true, 1},  {eoNE, false, false, 1}, {eoGT, true, true, 0},
      {eoGT, true, false, 0},  {eoGT, false, true, 0},  {eoLT, true, true, 0},
      {eoLT, false, true, 0},  {eoLT, false, false, 1}, {eoGE, true, true, 1},
      {eoGE, true, false, 0},  {eoGE, false, true, 0},  {eoGE, false, false, 0},
      {eoLE, true, true, 1},   {eoLE, false, true, 0},  {eoLE, false, false, 1},
  };
  for (const Case& C : Cases) {
    TTok L = C.LeftNull ? Null(dtInteger) : I32(1);
    TTok R = C.RightNull ? Null(dtInteger) : I32(2);
    EXPECT_EQ(Compare(C.Op, *L, *R), C.Expected)
        << "op " << int(C.Op) << " nulls " << C.LeftNull << C.RightNull;
  }
}

TEST(OperatorNullRules, NullTextOrdersAsEmptyButIsNotEqual) {
  TTok Name = Str("");  // a NULL string column
  TTok B = Str("B");
  // The text on the left makes the ordering skip the null flags, so the empty text sorts before
  // "B". eoEQ and eoNE below do read the flags and see one NULL, hence unequal.
  EXPECT_EQ(Compare(eoLT, *Name, *B), 1);
  EXPECT_EQ(Compare(eoGT, *B, *Name), 1);  // the exception is a text left operand
  EXPECT_EQ(Compare(eoEQ, *Name, *B), 0);
  EXPECT_EQ(Compare(eoNE, *Name, *B), 1);
}

TEST(OperatorNullRules, ArithmeticWithNullIsNullAndZeroFilled) {
  const TExpOperator Ops[] = {eoADD, eoSUB, eoMUL, eoDIV, eoMOD};
  for (TExpOperator Op : Ops) {
    // Which selects the NULL side: 0 makes both operands NULL, 1 only the right one, 2 only the
    // left one.
    for (int Which = 0; Which < 3; ++Which) {
      TTok L = Which == 1 ? I32(5) : Null(dtInteger);
      TTok R = Which == 2 ? I32(5) : Null(dtInteger);
      TTok Res = Result(dtInteger, 4);
      // A nonzero fill first, so that reading 0 afterwards proves the operator cleared the value
      // and did not merely find it zero.
      std::memset(Res->FValue, 0x5A, 4);
      EvaluateBinaryOperator(Op, *L, *R, 0, *Res);
      EXPECT_TRUE(Res->FIsNull) << int(Op) << " " << Which;
      EXPECT_EQ(Read<std::int32_t>(*Res), 0) << int(Op);
    }
  }
}

TEST(OperatorNullRules, DivisionByZeroOnlySetsTheFlag) {
  struct Case {
    TExpOperator Op;
    TTok Left, Right;
  };
  // The zero divisor appears as integer, smallint, float and BCD, because each pair of operand
  // types has its own case and so its own test for zero.
  Case Cases[] = {
      {eoDIV, I32(7), I32(0), }, {eoMOD, I32(7), I32(0)},    {eoDIV, F64(7), F64(0.0)},
      {eoDIV, BCD(70000), BCD(0)}, {eoDIV, I32(7), BCD(0)}, {eoMOD, I64(7), I16(0)},
  };
  for (Case& C : Cases) {
    // 34 bytes leaves room for any of the result forms in the table, even a BCD.
    TTok Res = Result(dtFloat, 34);
    std::memset(Res->FValue, 0x5A, 8);
    EvaluateBinaryOperator(C.Op, *C.Left, *C.Right, 0, *Res);
    EXPECT_TRUE(Res->FIsNull);
    EXPECT_EQ(Res->FValue[0], 0x5A) << "the value is left alone";
  }
}

TEST(OperatorNullRules, ConcatenationReadsNoNullFlags) {
  TTok L = Str("");
  TTok R = Str("abc");
  // Sizes 1 and 4 give 4, just enough for "abc" and its terminator. L carries a set null flag, yet
  // the result must come out not NULL.
  TTok Res = Result(dtString, L->FDataSize + R->FDataSize - 1);
  EvaluateBinaryOperator(eoADD, *L, *R, 0, *Res);
  EXPECT_FALSE(Res->FIsNull);
  EXPECT_STREQ(reinterpret_cast<char*>(Res->FValue), "abc");
}

TEST(OperatorNullRules, UntypedOperandIsUnequal) {
  auto Untyped = std::make_unique<TExpToken>();  // type 0, not NULL
  TTok One = I32(1);
  EXPECT_EQ(Compare(eoEQ, *One, *Untyped), 0);
  EXPECT_EQ(Compare(eoNE, *Untyped, *One), 1);
  // An ordering comparison leaves the result as it was.
  TTok Res = Result(dtBoolean, 2);
  // Starts from 1 because a new token's word is 0, which would look the same as a comparison that
  // had stored false.
  const std::int16_t Before = 1;
  std::memcpy(Res->FValue, &Before, 2);
  EvaluateBinaryOperator(eoGT, *One, *Untyped, 0, *Res);
  EXPECT_EQ(WordOf(*Res), 1);
}

// ---- comparisons by pair of types --------------------------------------------------

TEST(OperatorComparisons, MixedPairs) {
  struct Case {
    const char* Name;
    TTok Left, Right;
    TExpOperator Op;
    std::int16_t Expected;
  };
  // Several rows sit where a shortcut would go wrong. Sign-extending the word 65535 would give -1
  // and make it equal to the smallint. 2^60 + 1 and 2^60 become the same number as doubles. 1e19
  // lies above the 64-bit maximum of about 9.22e18, so the float cannot be converted to an integer
  // first. Against a number a boolean compares by truth, so true equals 5.
  Case Cases[] = {
      {"word zero-extended", U16(65535), I16(-1), eoGT, 1},
      {"large integers exactly", I64((1LL << 60) + 1), I64(1LL << 60), eoGT, 1},
      {"int against float", I32(3), F64(2.5), eoGT, 1},
      {"float against large", F64(1e19), I64(INT64_MAX), eoGT, 1},
      {"date midnight against stamp", Date(10), Stamp(10.0 * 86400000), eoEQ, 1},
      {"stamp after date midnight", Stamp(10.0 * 86400000 + 1), Date(10), eoGT, 1},
      {"bcd against int", BCD(25000), I32(2), eoGT, 1},
      {"int against bcd", I32(3), BCD(30000), eoEQ, 1},
      {"bcd against float", BCD(25000), F64(2.5), eoEQ, 1},
      {"bcd against bcd", BCD(-1), BCD(0), eoLT, 1},
      {"true equals five", Bool(1), I32(5), eoEQ, 1},
      {"false equals zero", I16(0), Bool(0), eoEQ, 1},
      {"true unequal zero", Bool(1), I32(0), eoNE, 1},
      {"trailing blanks count", Str("abc"), Str("abc "), eoEQ, 0},
      {"texts order", Str("abc"), Str("abd"), eoLT, 1},
      {"time", Time(5), Time(6), eoLE, 1},
  };
  for (Case& C : Cases) EXPECT_EQ(Compare(C.Op, *C.Left, *C.Right), C.Expected) << C.Name;
}

TEST(OperatorComparisons, BooleanOrderingIsNotAcceptedAndLeavesResult) {
  TTok L = Bool(1), R = I32(5);
  TTok Res = Result(dtBoolean, 2);
  // Booleans and integers have cases for equality but none for ordering, so the new result's zero
  // word stays.
  EvaluateBinaryOperator(eoGT, *L, *R, 0, *Res);
  EXPECT_EQ(WordOf(*Res), 0);
}

TEST(OperatorComparisons, BytesCompareOverTheLeftSize) {
  // Stores exactly the listed bytes with no terminator, so a 0 among them is data.
  auto Bytes = [](std::initializer_list<std::uint8_t> B) {
    auto T = std::make_unique<TExpToken>();
    T->FDataType = dtBytes;
    T->SetDataSize(static_cast<std::int32_t>(B.size()));
    std::copy(B.begin(), B.end(), T->FValue);
    return T;
  };
  // The arrays differ only after an embedded 0. A text comparison would stop there and call A and
  // C equal.
  TTok A = Bytes({1, 0, 3}), B = Bytes({1, 0, 3}), C = Bytes({1, 0, 4});
  EXPECT_EQ(Compare(eoEQ, *A, *B), 1);
  EXPECT_EQ(Compare(eoNE, *A, *C), 1);
  // A size beyond both buffers is held to them.
  TTok Big = Bytes({1});
  // Raises the declared size to 1 MB while the buffer keeps its length. The comparison must
  // therefore limit itself to the real buffers; it still expects equality because the bytes after
  // the first are alike in two new tokens.
  Big->SetDataSize(1 << 20);
  TTok Small = Bytes({1});
  EXPECT_EQ(Compare(eoEQ, *Big, *Small), 1);
}

TEST(OperatorComparisons, BooleanResultIsStoredAsOne) {
  TTok L = I32(1), R = I32(1);
  TTok Res = Result(dtBoolean, 2);
  EvaluateBinaryOperator(eoEQ, *L, *R, 0, *Res);
  EXPECT_EQ(WordOf(*Res), 1);
  // Any nonzero word counts as true. A bitwise 7 & -3 would be 5, so the stored 1 also shows that
  // the result was normalised.
  TTok T1 = Bool(7), T2 = Bool(-3);
  EvaluateBinaryOperator(eoAND, *T1, *T2, 0, *Res);
  EXPECT_EQ(WordOf(*Res), 1);
  // Bit 7 is set on top of eoOR and must be masked off before the operator is chosen. The
  // temporary Bool(0) lives until the call has returned.
  EvaluateBinaryOperator(static_cast<TExpOperator>(eoOR | 0x80), *T1, *Bool(0), 0, *Res);
  EXPECT_EQ(WordOf(*Res), 1) << "only the low 7 bits of the operator count";
}

TEST(OperatorComparisons, UnterminatedBlobComparesWithoutOverrun) {
  auto Blob = std::make_unique<TExpToken>();
  Blob->FDataType = dtBlob;
  // The size is the whole buffer and every byte is 'a', so there is no terminator to stop at. The
  // comparison has to end at the buffer's end.
  Blob->SetDataSize(Blob->ValueBufferSize());
  std::memset(Blob->FValue, 'a', static_cast<std::size_t>(Blob->ValueBufferSize()));
  TTok A = Str("a");
  // "a" is a prefix of the longer run of 'a', and the longer text orders after it.
  EXPECT_EQ(Compare(eoGT, *Blob, *A), 1);
  EXPECT_EQ(Compare(eoEQ, *Blob, *Blob), 1);
}

// ---- CompareStringTokens -------------------------------------------------------------

TEST(CompareStringTokens, CaseAndPartialLength) {
  struct Case {
    std::string Left, Right;
    bool CaseInsensitive;
    std::uint16_t Partial;
    bool Equal;
  };
  // With a partial length of 2 both sides become "AB" and match; with 3 the X and C differ. The
  // rows with an empty string go through the NULL rules, since Str flags empty text as NULL: both
  // NULL is equal, one NULL is not.
  const Case Cases[] = {
      {"ABC", "abc", true, 0, true},   {"ABC", "abc", false, 0, false},
      {"ABX", "ABC", false, 2, true},  {"ABX", "ABC", false, 3, false},
      {"abc", "abc ", false, 0, false}, {"", "", false, 0, true},
      {"", "a", false, 0, false},
  };
  for (const Case& C : Cases) {
    TTok L = Str(C.Left), R = Str(C.Right);
    TTok Res = Result(dtBoolean, 2);
    // This routine takes the result first, then the right operand before the left, unlike
    // EvaluateBinaryOperator. Swapping them would break the requirement that Left is a text.
    CompareStringTokens(eoEQ, C.Partial, C.CaseInsensitive, 0, *Res, *R, *L);
    EXPECT_EQ(WordOf(*Res), C.Equal ? 1 : 0) << C.Left << "/" << C.Right;
    CompareStringTokens(eoNE, C.Partial, C.CaseInsensitive, 0, *Res, *R, *L);
    EXPECT_EQ(WordOf(*Res), C.Equal ? 0 : 1) << C.Left << "/" << C.Right;
  }
  // Other operators leave the result alone.
  TTok L = Str("a"), R = Str("b");
  TTok Res = Result(dtBoolean, 2);
  Res->FValue[0] = 1;
  CompareStringTokens(eoLT, 0, false, 0, *Res, *R, *L);
  EXPECT_EQ(WordOf(*Res), 1);
}

// ---- integer, float, date and time arithmetic -----------------------------------------

TEST(OperatorArithmetic, IntegersAndFloats) {
  struct Case {
    const char* Name;
    TExpOperator Op;
    TTok Left, Right;
    std::uint8_t ResultType;
    double Expected;  // read in the result type
  };
  // Wrapped rows follow from keeping the low 32 bits: 65536 * 65536 is 2^32, which leaves 0. A
  // word plus a smallint is added in 32 bits, so 65535 + 1 is 65536 and not 0. A remainder takes
  // the sign of the left operand, as -7 mod 2 gives -1. Every expected value, up to 2^40 + 1, is
  // exact in a double.
  Case Cases[] = {
      {"7 / 2 is a float", eoDIV, I32(7), I32(2), dtFloat, 3.5},
      {"7 mod 2", eoMOD, I32(7), I32(2), dtInteger, 1},
      {"-7 mod 2 keeps the left sign", eoMOD, I32(-7), I32(2), dtInteger, -1},
      {"32-bit sum wraps", eoADD, I32(INT32_MAX), I32(1), dtInteger, INT32_MIN},
      {"word plus smallint in 32 bits", eoADD, U16(65535), I16(1), dtInteger, 65536},
      {"32-bit product wraps", eoMUL, I32(65536), I32(65536), dtInteger, 0},
      {"64-bit sum", eoADD, I32(1), I64(1LL << 40), dtLargeInt, double(1LL << 40) + 1},
      {"64-bit difference", eoSUB, I64(0), U16(65535), dtLargeInt, -65535},
      {"64-bit remainder", eoMOD, I64(-(1LL << 40) - 3), I32(4), dtLargeInt, -3},
      {"min mod -1", eoMOD, I32(INT32_MIN), I32(-1), dtInteger, 0},
      {"float sum", eoADD, F64(0.5), I16(2), dtFloat, 2.5},
      {"float quotient", eoDIV, I64(1), F64(4), dtFloat, 0.25},
      {"float difference", eoSUB, F64(1), I32(3), dtFloat, -2},
  };
  for (Case& C : Cases) {
    TTok Res = Result(C.ResultType, C.ResultType == dtFloat ? 8 : 4);
    EvaluateBinaryOperator(C.Op, *C.Left, *C.Right, 0, *Res);
    EXPECT_FALSE(Res->FIsNull) << C.Name;
    double Got = 0;
    // The bytes must be read in the representation the operator wrote before they can be compared
    // as a double.
    switch (C.ResultType) {
      case dtFloat: Got = Read<double>(*Res); break;
      case dtLargeInt: Got = double(Read<std::int64_t>(*Res)); break;
      default: Got = Read<std::int32_t>(*Res); break;
    }
    EXPECT_EQ(Got, C.Expected) << C.Name;
  }
  // The quotient 2^63 does not fit in 64 bits, so a plain C++ % here is undefined and traps on
  // some processors. The operator has to give 0 without computing it that way.
  TTok Big = I64(INT64_MIN), MinusOne = I64(-1);
  TTok Res = Result(dtLargeInt, 8);
  EvaluateBinaryOperator(eoMOD, *Big, *MinusOne, 0, *Res);
  EXPECT_EQ(Read<std::int64_t>(*Res), 0);
}

TEST(OperatorArithmetic, DatesTimesAndStamps) {
  struct Case {
    const char* Name;
    TExpOperator Op;
    TTok Left, Right;
    bool FloatResult;
    double Expected;
  };
  // An integer added to a date counts days, and to a time or stamp milliseconds. Adding 2^32 + 2
  // to day 10 uses only the low 32 bits, 2, and gives 12. For a stamp minus a date, the date
  // becomes its midnight: 2 * 86400000 + 500 less day 2 leaves 500.
  Case Cases[] = {
      {"date plus one is the next day", eoADD, Date(738000), I32(1), false, 738001},
      {"one plus date", eoADD, I16(1), Date(738000), false, 738001},
      {"date plus large uses low 32 bits", eoADD, Date(10), I64((1LL << 32) + 2), false, 12},
      {"time has no midnight wrap", eoADD, Time(0), I32(86400000), false, 86400000},
      {"stamp plus one millisecond", eoADD, Stamp(1000.0), I32(1), true, 1001},
      {"int plus stamp", eoADD, I64(5), Stamp(1000.0), true, 1005},
      {"date minus date is days", eoSUB, Date(738010), Date(738000), false, 10},
      {"time minus time", eoSUB, Time(5000), Time(8000), false, -3000},
      {"stamp minus date from midnight", eoSUB, Stamp(2.0 * 86400000 + 500), Date(2), true, 500},
      {"stamp minus time", eoSUB, Stamp(1000.0), Time(400), true, 600},
      {"stamp minus stamp", eoSUB, Stamp(1000.0), Stamp(1500.0), true, -500},
      {"date minus int", eoSUB, Date(5), I16(6), false, -1},
  };
  for (Case& C : Cases) {
    // dtDate stands in for all the 32-bit results, including times and day counts, because the
    // operand pair decides how the value is stored.
    TTok Res = Result(C.FloatResult ? dtFloat : dtDate, 8);
    EvaluateBinaryOperator(C.Op, *C.Left, *C.Right, 0, *Res);
    const double Got = C.FloatResult ? Read<double>(*Res) : Read<std::int32_t>(*Res);
    EXPECT_EQ(Got, C.Expected) << C.Name;
  }
}

TEST(OperatorArithmetic, FloatBeyondRangeRaisesAndLeavesResult) {
  TTok Big = F64(1e308), Ten = I32(10);
  TTok Res = Result(dtFloat, 8);
  // A known value in the result lets the test tell an untouched result from one written before the
  // error was raised.
  const double Before = 42;
  std::memcpy(Res->FValue, &Before, 8);
  // 1e308 * 10 is 1e309, above the largest double of about 1.8e308. The quotient below, 1e608, is
  // out of range as well.
  EXPECT_THROW(EvaluateBinaryOperator(eoMUL, *Big, *Ten, 0, *Res), EOverflow);
  EXPECT_EQ(Read<double>(*Res), 42);
  TTok Tiny = F64(1e-300);
  EXPECT_THROW(EvaluateBinaryOperator(eoDIV, *Big, *Tiny, 0, *Res), EOverflow);
  TTok Inf = F64(std::numeric_limits<double>::infinity());
  TTok MinusInf = F64(-std::numeric_limits<double>::infinity());
  // Infinity plus minus infinity is not a number, which raises a different error from a result
  // that is merely too large.
  EXPECT_THROW(EvaluateBinaryOperator(eoADD, *Inf, *MinusInf, 0, *Res), EInvalidOp);
  EXPECT_EQ(Read<double>(*Res), 42);
}

// ---- BCD and currency ----------------------------------------------------------------

TEST(OperatorCurrency, ExactDecimalResults) {
  struct Case {
    const char* Name;
    TExpOperator Op;
    TTok Left, Right;
    Currency Expected;  // ten-thousandths
  };
  // Expected values are counts of ten-thousandths. 2 / 3.00 is 6666.67 and rounds to 6667. 0.0003
  // / 2 is 1.5, a tie that goes to the even 2, while 0.0001 / 2 is 0.5 and goes to 0. A product is
  // divided by 10,000 once: 25000 * 11000 / 10000 is 27500. The last row reaches the 64-bit
  // maximum exactly, where a double would lose digits.
  Case Cases[] = {
      {"10.00 / 3", eoDIV, BCD(100000), I32(3), 33333},
      {"1 / 3.00", eoDIV, I32(1), BCD(30000), 3333},
      {"2 / 3.00 rounds up", eoDIV, I32(2), BCD(30000), 6667},
      {"1.00 / 3.00", eoDIV, BCD(10000), BCD(30000), 3333},
      {"0.0001 / 2 ties to even (0)", eoDIV, BCD(1), I32(2), 0},
      {"0.0003 / 2 ties to even (2)", eoDIV, BCD(3), I32(2), 2},
      {"-0.0003 / 2 ties to even", eoDIV, BCD(-3), I32(2), -2},
      {"1.5 + 2.25", eoADD, BCD(15000), BCD(22500), 37500},
      {"0.1 + 0.2 exactly", eoADD, BCD(1000), BCD(2000), 3000},
      {"bcd plus int", eoADD, BCD(15000), I32(2), 35000},
      {"int plus bcd", eoADD, I64(-2), BCD(15000), -5000},
      {"int minus bcd", eoSUB, I16(1), BCD(1), 9999},
      {"bcd minus int", eoSUB, BCD(1), U16(1), -9999},
      {"bcd minus bcd", eoSUB, BCD(1000), BCD(3000), -2000},
      {"bcd times int", eoMUL, BCD(12345), I32(3), 37035},
      {"int times bcd", eoMUL, I32(-3), BCD(12345), -37035},
      {"2.5 x 1.1", eoMUL, BCD(25000), BCD(11000), 27500},
      {"0.0003 x 0.5 ties to even", eoMUL, BCD(3), BCD(5000), 2},
      {"0.0001 x 0.5 ties to even", eoMUL, BCD(1), BCD(5000), 0},
      {"large values stay exact", eoADD, BCD(INT64_MAX - 5807), BCD(5807), INT64_MAX},
  };
  for (Case& C : Cases) {
    TTok Res = Result(dtBCD, 34);
    EvaluateBinaryOperator(C.Op, *C.Left, *C.Right, 0, *Res);
    EXPECT_FALSE(Res->FIsNull) << C.Name;
    EXPECT_EQ(CurrOf(*Res), C.Expected) << C.Name;
  }
}

TEST(OperatorCurrency, MixedWithFloatGivesFloat) {
  struct Case {
    TExpOperator Op;
    TTok Left, Right;
    double Expected;
  };
  // The BCD operands are 1.5. Each operator appears with the float on either side, since the two
  // orders are separate cases and differ for eoSUB and eoDIV.
  Case Cases[] = {
      {eoADD, BCD(15000), F64(0.25), 1.75}, {eoADD, F64(0.25), BCD(15000), 1.75},
      {eoSUB, BCD(15000), F64(0.25), 1.25}, {eoSUB, F64(0.25), BCD(15000), -1.25},
      {eoMUL, BCD(15000), F64(2), 3.0},     {eoMUL, F64(2), BCD(15000), 3.0},
      {eoDIV, BCD(15000), F64(2), 0.75},    {eoDIV, F64(3), BCD(15000), 2.0},
  };
  for (Case& C : Cases) {
    TTok Res = Result(dtFloat, 8);
    EvaluateBinaryOperator(C.Op, *C.Left, *C.Right, 0, *Res);
    EXPECT_DOUBLE_EQ(Read<double>(*Res), C.Expected) << int(C.Op);
  }
}

TEST(OperatorCurrency, BeyondTheCurrencyRangeRaisesAndLeavesResult) {
  // The integer is scaled by 10,000 to become a currency, so doubling it goes far beyond 64 bits
  // even though the plain integer product would fit.
  TTok Huge = I64(INT64_MAX / 2), Two = BCD(20000);
  TTok Res = Result(dtBCD, 34);
  TTok Keep = BCD(12345);
  std::memcpy(Res->FValue, Keep->FValue, 34);
  EXPECT_THROW(EvaluateBinaryOperator(eoMUL, *Huge, *Two, 0, *Res), EInvalidOp);
  EXPECT_EQ(CurrOf(*Res), 12345);
  // The smallest possible excess: the maximum plus one ten-thousandth must raise, not wrap to a
  // negative amount.
  TTok Max = BCD(INT64_MAX), One = BCD(1);
  EXPECT_THROW(EvaluateBinaryOperator(eoADD, *Max, *One, 0, *Res), EInvalidOp);
  TTok Small = BCD(1), Tiny = BCD(1);
  TTok Big = I64(INT64_MAX);
  EXPECT_THROW(EvaluateBinaryOperator(eoDIV, *Big, *Tiny, 0, *Res), EInvalidOp);
  // The same divisor works with a small dividend, so the error above comes from the size of the
  // quotient. 0.0001 / 0.0001 is 1, stored as 10000, and the result token is still usable after
  // the earlier errors.
  EXPECT_NO_THROW(EvaluateBinaryOperator(eoDIV, *Small, *Tiny, 0, *Res));
  EXPECT_EQ(CurrOf(*Res), 10000);
}

TEST(OperatorCurrency, DamagedBcdIsCorruption) {
  TTok Bad = BCD(1);
  Bad->FValue[2] = 0xAB;  // nibbles above 9
  TTok One = I32(1);
  TTok Res = Result(dtBCD, 34);
  // Caught by hand because the error code has to be checked too, which EXPECT_THROW cannot do.
  // ADD_FAILURE covers the case where nothing is raised.
  try {
    EvaluateBinaryOperator(eoADD, *Bad, *One, 0, *Res);
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorCode, TARVEL_FILECORRUPT);
  }
}

// ---- unary operators ---------------------------------------------------------------

TEST(UnaryOperators, NotMinusPlus) {
  TTok Res = Result(dtBoolean, 2);
  TTok NullBool = Null(dtBoolean);
  EvaluateUnaryOperator(eoNOT, *NullBool, *Res);
  EXPECT_EQ(WordOf(*Res), 1) << "NOT reads the word of a NULL boolean (0)";
  EXPECT_FALSE(Res->FIsNull);
  EvaluateUnaryOperator(eoNOT, *Bool(5), *Res);
  EXPECT_EQ(WordOf(*Res), 0);

  TTok Num = Result(dtSmallInt, 2);
  // 32768 does not fit in a smallint, so the negation wraps back to -32768. Likewise, minus 1 as a
  // word is 65535.
  EvaluateUnaryOperator(eoMINUS, *I16(-32768), *Num);
  EXPECT_EQ(Read<std::int16_t>(*Num), -32768);
  EvaluateUnaryOperator(eoMINUS, *U16(1), *Num);
  EXPECT_EQ(Read<std::uint16_t>(*Num), 65535);

  // One 8-byte result serves three operand types. Each read uses the operand's representation, so
  // after the date only the first four bytes count.
  TTok Wide = Result(dtLargeInt, 8);
  EvaluateUnaryOperator(eoMINUS, *I64(1LL << 40), *Wide);
  EXPECT_EQ(Read<std::int64_t>(*Wide), -(1LL << 40));
  EvaluateUnaryOperator(eoMINUS, *Date(3), *Wide);
  EXPECT_EQ(Read<std::int32_t>(*Wide), -3);
  EvaluateUnaryOperator(eoMINUS, *F64(2.5), *Wide);
  EXPECT_EQ(Read<double>(*Wide), -2.5);

  TTok Money = Result(dtBCD, 34);
  EvaluateUnaryOperator(eoMINUS, *BCD(12345), *Money);
  EXPECT_EQ(CurrOf(*Money), -12345);
  EvaluateUnaryOperator(eoPLUS, *BCD(-5), *Money);
  EXPECT_EQ(CurrOf(*Money), -5);

  TTok Target = Result(dtInteger, 4);
  // Marks the value, because a NULL operand here sets only the flag, whereas binary arithmetic
  // with a NULL also clears the value.
  std::memset(Target->FValue, 0x11, 4);
  EvaluateUnaryOperator(eoMINUS, *Null(dtInteger), *Target);
  EXPECT_TRUE(Target->FIsNull);
  EXPECT_EQ(Target->FValue[0], 0x11) << "a NULL operand leaves the value";
}

TEST(UnaryOperators, OperandWithoutBufferReadsAsZero) {
  auto NoBuffer = std::make_unique<TExpToken>();
  NoBuffer->FDataType = dtInteger;
  NoBuffer->AllocateValueBuffer(0);  // frees the value buffer
  // Stops the test if the buffer is still there, as the checks below would then prove nothing.
  ASSERT_EQ(NoBuffer->FValue, nullptr);
  TTok Res = Result(dtInteger, 4);
  EvaluateUnaryOperator(eoMINUS, *NoBuffer, *Res);
  EXPECT_EQ(Read<std::int32_t>(*Res), 0);
  TTok Five = I32(5);
  // The binary path must cope with the missing buffer as well: it reads as 0, which is less than
  // 5.
  EXPECT_EQ(Compare(eoLT, *NoBuffer, *Five), 1);
}

// ---- concatenation -------------------------------------------------------------------

TEST(OperatorConcatenation, TextsAndCutToResultBuffer) {
  TTok L = Str("abc"), R = Str("de", dtBlob);
  // Sizes 4 and 3 give 6, which holds the five characters of "abcde" and one terminator. A string
  // and a BLOB may be mixed.
  TTok Res = Result(dtBlob, L->FDataSize + R->FDataSize - 1);
  EvaluateBinaryOperator(eoADD, *L, *R, 0, *Res);
  EXPECT_STREQ(reinterpret_cast<char*>(Res->FValue), "abcde");
  // A result sized too small by its caller is cut, never overrun.
  const std::string Long(3000, 'x');
  // The joined text has 6000 characters and must be longer than the result's buffer for the cut to
  // happen. Lengthen it if that buffer ever grows past this.
  TTok A = Str(Long), B = Str(Long);
  TTok Small = Result(dtString, 10);
  EvaluateBinaryOperator(eoADD, *A, *B, 0, *Small);
  // The cut follows the real buffer, not the declared size of 10, and the last byte is kept for
  // the terminator.
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(Small->FValue)),
            static_cast<std::size_t>(Small->ValueBufferSize() - 1));
}

}  // namespace
}  // namespace tarvel
