/*
 * Runs short expressions through the parser, the verifier and the evaluator and compares the
 * result token with expected values, for text, date, numeric, conditional, aggregate and text
 * search functions. ParseVerified turns a text into a tree, a TRow supplies field values by name,
 * and EvaluateRow computes the tree against that row. The result sits in the tree's root token, so
 * the tree has to outlive any reference to it, and a value that must survive another evaluation of
 * the same tree is copied out first. A field that the row was not given reads as NULL, which many
 * cases use. The text search tests add fake cursor and source table objects that record what the
 * evaluator passes to them.
 */
#include "engine/expr/BuiltinFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "engine/expr/CursorServices.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/StatementMemory.h"
#include "engine/expr/FloatErrors.h"
#include "engine/expr/FunctionEval_testutil.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ScopedSetting_testutil.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// Passed as the locale of the accented-letter cases, whose texts hold one byte per letter, written
// as hex escapes.
constexpr std::int32_t kSpanish = 0x0C0A;

// A row the string cases read: Name 'Smith', Notes a memo, Code NULL.
TRow StringRow() {
  TRow Row;
  // Code is simply not set: the row has no entry for it, and that is what makes it NULL in the
  // expressions below.
  Row.Str("Name", "Smith").Str("Notes", "memo text");
  return Row;
}

// Shared by the string cases and the conditional cases; the conditional test does not read
// LocaleID.
struct TTextCase {
  const char* Expression;
  std::optional<std::string> Expected;  // nullopt: NULL
  // With 0 the case mapping leaves accented bytes as they are: UPPER of 'jos\xE9' keeps its last
  // byte.
  std::int32_t LocaleID = 0;
};

// An empty text result counts as NULL throughout: cutting to length 0, trimming everything away or
// replacing everything with '' gives NULL, not ''. CONCAT goes the other way and takes a NULL side
// as empty text.
TEST(StringFunctions, TextResults) {
  // Rules that the rows pin down: a SUBSTRING start below 1 is moved to 1 without shortening the
  // count, so FROM -5 FOR 2 gives 'ab'. TRIM uses just the first character of its set: BOTH 'xy'
  // on 'xyax' removes the x at each end and leaves 'ya'. REPLACE scans left to right without
  // overlap, so 'aaaaa' is aa, aa, a and becomes 'bba'. Some literals are split after a hex escape
  // because a following a or A would be read as another hex digit.
  const TTextCase Cases[] = {
      {"SUBSTRING('abcdef' FROM 3 FOR 2)", "cd"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab"},
      {"SUBSTRING('abcdef' FROM -5 FOR 2)", "ab"},
      {"SUBSTRING('abcdef' FROM 4)", "def"},
      {"SUBSTRING('abcdef' FROM 6)", "f"},
      {"SUBSTRING('abcdef' FROM 7)", std::nullopt},
      {"SUBSTRING('abcdef' FROM 2 FOR 0)", std::nullopt},
      {"SUBSTRING('abcdef' FROM 2 FOR -1)", std::nullopt},
      {"SUBSTRING('abcdef' FROM 5 FOR 10)", "ef"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "mit"},
      {"SUBSTRING(Code FROM 1)", std::nullopt},
      {"LEFT('abc' FOR 5)", "abc"},
      {"LEFT('abc' FOR 2)", "ab"},
      {"LEFT('abc' FOR 0)", std::nullopt},
      {"LEFT('abc' FOR -3)", std::nullopt},
      {"LEFT('abc' FOR 2147483647)", "abc"},
      {"RIGHT('abc' FOR 2)", "bc"},
      {"RIGHT('abc' FOR 9)", "abc"},
      {"RIGHT(Notes FOR 4)", "text"},
      {"REPEAT('ab' FOR 0)", std::nullopt},
      {"REPEAT('ab' FOR 3)", "ababab"},
      {"REPEAT('ab' FOR -2)", std::nullopt},
      {"REPEAT(Code FOR 5)", std::nullopt},
      {"TRIM(BOTH 'x' FROM 'xxaxx')", "a"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", "axx"},
      {"TRIM(TRAILING 'x' FROM 'xxaxx')", "xxa"},
      {"TRIM(LEADING ' ' FROM '   ')", std::nullopt},
      {"TRIM(BOTH 'xy' FROM 'xyax')", "ya"},
      {"ALLTRIM('  a b  ')", "a b"},
      {"LTRIM('  a ')", "a "},
      {"RTRIM('  a ')", "  a"},
      {"REPLACE('a' WITH '' IN 'aaa')", std::nullopt},
      {"REPLACE('ab' WITH 'x' IN 'abcab')", "xcx"},
      {"REPLACE('aa' WITH 'b' IN 'aaaaa')", "bba"},
      {"REPLACE('' WITH 'x' IN 'abc')", "abc"},
      {"REPLACE('a' WITH 'xyz' IN Name)", "Smith"},
      {"REPLACE('i' WITH 'y' IN Name)", "Smyth"},
      {"CONCAT('ab' WITH Code)", "ab"},
      {"CONCAT(Code WITH 'cd')", "cd"},
      {"CONCAT(Name WITH ', J.')", "Smith, J."},
      {"UPPER(Name)", "SMITH"},
      {"LOWER(Name)", "smith"},
      {"UPPER(Notes)", "MEMO TEXT"},
      // Accented letters follow the locale; the standard order maps ASCII only.
      {"UPPER('jos\xE9 pe\xF1"
       "a')",
       "JOS\xC9 PE\xD1"
       "A",
       kSpanish},
      {"LOWER('\xD1"
       "AND\xDA')",
       "\xF1"
       "and\xFA",
       kSpanish},
      {"UPPER('\xE1\xE9\xED\xF3\xFA\xFC\xF1')", "\xC1\xC9\xCD\xD3\xDA\xDC\xD1", kSpanish},
      {"UPPER('jos\xE9')", "JOS\xE9", 0},
      {"LOWER('JOS\xC9')", "jos\xC9", 0},
  };
  for (const TTextCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row = StringRow();
    // R refers to a token of T, so T is declared in the same scope and stays alive until the
    // checks are done.
    const TExpToken& R = EvaluateRow(T, Row, C.LocaleID);
    if (!C.Expected) {
      EXPECT_TRUE(R.FIsNull) << "'" << TextValue(R) << "'";
      // A NULL result must also read as empty text, so no characters of an intermediate value
      // remain visible.
      EXPECT_EQ(TextValue(R), "");
    } else {
      EXPECT_FALSE(R.FIsNull);
      EXPECT_EQ(TextValue(R), *C.Expected);
      // The data size counts the terminating zero, hence the + 1. It is a lower bound here; the
      // REPEAT tests below check exact sizes.
      EXPECT_GE(R.FDataSize, static_cast<std::int32_t>(C.Expected->size()) + 1);
    }
  }
}

// These functions return 0 for a NULL argument rather than NULL, and 0 for an empty search text.
// Positions count from 1. OCCURS does not count overlapping matches: 'aa' in 'aaaaa' is found at 1
// and 3, and the single a left over gives no third match.
TEST(StringFunctions, IntegerResults) {
  const struct {
    const char* Expression;
    std::int32_t Expected;
  } Cases[] = {
      {"POS('c' IN 'abcabc')", 3},   {"POSITION('bc' IN 'abcabc')", 2},
      {"POS('x' IN 'abc')", 0},      {"POS('' IN 'abc')", 0},
      {"POS('x' IN Code)", 0},       {"POS('i' IN Name)", 3},
      {"OCCURS('aa' IN 'aaaa')", 2}, {"OCCURS('aa' IN 'aaaaa')", 2},
      {"OCCURS('' IN 'abc')", 0},    {"OCCURS('m' IN Notes)", 2},
      {"OCCURS('a' IN Code)", 0},    {"LENGTH('abc')", 3},
      {"LENGTH(Code)", 0},           {"LENGTH(Notes)", 9},
      {"LENGTH(Name)", 5},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row = StringRow();
    const TExpToken& R = EvaluateRow(T, Row);
    EXPECT_FALSE(R.FIsNull);
    EXPECT_EQ(ValueAs<std::int32_t>(R), C.Expected);
  }
}

// A result longer than the verifier's size grows the token's buffer.
TEST(StringFunctions, LongResultsGrowTheBuffer) {
  // The count comes from a field, so its value is not known while the expression is verified and
  // the final length appears during evaluation.
  TTree T = ParseVerified("REPEAT(Name FOR Qty)");
  ASSERT_TRUE(T);
  TRow Row = StringRow();
  Row.Set<std::int32_t>("Qty", 1000);
  const TExpToken& R = EvaluateRow(T, Row);
  EXPECT_EQ(TextValue(R).size(), 5000u);
  // 1000 copies of the 5 letters are 5000 characters, plus the terminator.
  EXPECT_EQ(R.FDataSize, 5001);
  // The last copy is checked as well, since a buffer that grew too little would spoil the end of
  // the text first.
  EXPECT_EQ(TextValue(R).substr(4995), "Smith");
}

// The message of Text's verification error ("" with none).
std::string VerifyError(const std::string& Text) {
  // ParseOnly leaves the verification to this function, which needs its own verifier to set the
  // error code and context first.
  TTree T = ParseOnly(Text);
  // Kept distinct from the empty string, which stands for a successful verification.
  if (!T) return "no tree";
  TExpressionVerifier V(nullptr);
  V.FErrorCode = TARVEL_INVALIDFILTER;
  // The context ends up as the suffix of the message: the constant REPEAT case expects "...
  // characters) in filter expression".
  V.FErrorContext = "filter expression";
  try {
    V.VerifyExpression(T.get(), false, false);
  } catch (const ETarvelEngineError& E) {
    return E.ErrorMessage;
  }
  return "";
}

// REPEAT builds no text longer than a statement's memory: a count past it
// is refused before the buffer is sized, a constant one while the
// expression is verified.
TEST(StringFunctions, RepeatIsRefusedPastTheStatementMemory) {
  TTree T = ParseVerified("REPEAT('ab' FOR Qty)");
  ASSERT_TRUE(T);
  // Remembered so that the check after the failed evaluation can show that the buffer was left at
  // its old size, meaning the count was refused before any allocation.
  const std::int32_t BufferBefore = T->FValueBufferSize;
  TRow Row;
  Row.Set<std::int32_t>("Qty", 1073741824);  // 2^31 bytes and the terminator
  try {
    EvaluateRow(T, Row);
    // Reached when the evaluation returns normally; without it a missing error would go unnoticed,
    // because the checks sit in the handler.
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorCode, TARVEL_SQLEXEC);
    EXPECT_EQ(E.ErrorMessage, "The result of REPEAT is too large (more than " +
                                  std::to_string(LongestRepeatedText()) + " characters)");
  }
  EXPECT_EQ(T->FValueBufferSize, BufferBefore);
  // A constant count needs no row: 2 times 2000000000 characters is refused during verification,
  // and the message carries the verifier's context, unlike the one raised by evaluation above.
  EXPECT_EQ(VerifyError("REPEAT('ab' FOR 2000000000)"),
            "The result of REPEAT is too large (more than " +
                std::to_string(LongestRepeatedText()) + " characters) in filter expression");

  // Around the limit: the longest text is built whole, one character more
  // is refused.
  const testutil::TScopedSetting<std::int64_t> limit(StatementMemoryLimit(),
                                                     std::int64_t{1} << 20);
  // One byte of the limit goes to the terminator, so the longest text has 1048576 - 1 = 1048575
  // characters.
  const std::int64_t Longest = (1 << 20) - 1;
  ASSERT_EQ(LongestRepeatedText(), Longest);
  TTree Dashes = ParseVerified("REPEAT('-' FOR Qty)");
  ASSERT_TRUE(Dashes);
  // With one character per copy the count equals the length, so the three counts are 1048574,
  // 1048575 and 1048576. Either outcome is accepted by the control flow, but each branch then
  // checks that the count lies on its side of the limit.
  for (const std::int64_t Count : {Longest - 1, Longest, Longest + 1}) {
    SCOPED_TRACE(Count);
    Row.Set<std::int32_t>("Qty", static_cast<std::int32_t>(Count));
    try {
      const TExpToken& R = EvaluateRow(Dashes, Row);
      EXPECT_LE(Count, Longest);
      EXPECT_EQ(TextValue(R).size(), static_cast<std::size_t>(Count));
    } catch (const ETarvelEngineError& E) {
      EXPECT_GT(Count, Longest);
      EXPECT_EQ(E.ErrorMessage, "The result of REPEAT is too large (more than 1048575 characters)");
    }
  }
  // The same boundary for constant counts, where verification decides: the longest text passes and
  // one character more is refused.
  for (const std::int64_t Count : {Longest, Longest + 1}) {
    SCOPED_TRACE(Count);
    const std::string Text = "REPEAT('-' FOR " + std::to_string(Count) + ")";
    if (Count <= Longest) {
      TTree Constant = ParseVerified(Text);
      ASSERT_TRUE(Constant);
      // Read without evaluating the tree: verification already sets the size, terminator included.
      EXPECT_EQ(Constant->FDataSize, Count + 1);
      continue;
    }
    EXPECT_NE(VerifyError(Text), "");
  }
}

// REPEAT builds its text by doubling the part made so far: every count,
// at and around the powers of two, gives the text that many times.
TEST(StringFunctions, RepeatCopiesByDoubling) {
  TTree T = ParseVerified("REPEAT(Name FOR Qty)");
  ASSERT_TRUE(T);
  // For 13 copies the finished part grows 1, 2, 4, 8 and the last step adds the remaining 5.
  // Counts such as 3, 1025 and 4097 leave a partial last step, while 1, 2 and 8 end on a full
  // doubling.
  for (std::int32_t Count : {1, 2, 3, 5, 8, 13, 1000, 1025, 4097}) {
    SCOPED_TRACE(Count);
    TRow Row = StringRow();
    Row.Set<std::int32_t>("Qty", Count);
    const TExpToken& R = EvaluateRow(T, Row);
    std::string Expected;
    // The expected text is built by plain appending, so it does not share the doubling logic that
    // is being checked.
    for (std::int32_t I = 0; I < Count; ++I) Expected += "Smith";
    EXPECT_EQ(TextValue(R), Expected);
    EXPECT_EQ(R.FDataSize, 5 * Count + 1);
  }
  TTree Dashes = ParseVerified("REPEAT('-' FOR Qty)");
  ASSERT_TRUE(Dashes);
  TRow Row;
  // Three copies past a power of two, and longer than the 1 MiB limit set in the test before, so
  // this also depends on that setting having been restored.
  Row.Set<std::int32_t>("Qty", (1 << 20) + 3);
  const TExpToken& R = EvaluateRow(Dashes, Row);
  ASSERT_EQ(R.FDataSize, (1 << 20) + 4);
  const std::string Text = TextValue(R);
  EXPECT_EQ(Text.size(), static_cast<std::size_t>((1 << 20) + 3));
  // Any gap or byte that the block copies missed would show up as a character other than '-'.
  EXPECT_EQ(Text.find_first_not_of('-'), std::string::npos);
}

// ---- dates and times ----------------------------------------------------

std::int32_t Extract(const std::string& Part, TRow& Row, const std::string& Field = "OrderDate") {
  // The tree lives for one call, which is fine because the number is returned by value. The
  // expectation below also means that a part which the type lacks, such as HOUR of a date, must
  // come back as 0 and not NULL.
  TTree T = ParseVerified("EXTRACT(" + Part + " FROM " + Field + ")");
  const TExpToken& R = EvaluateRow(T, Row);
  EXPECT_FALSE(R.FIsNull);
  return ValueAs<std::int32_t>(R);
}

// ISO 8601 week of a date, computed independently with <chrono>: the week
// holding the date's Thursday, counted in the Thursday's year.
int IsoWeek(std::chrono::sys_days D) {
  using namespace std::chrono;
  const weekday Wd{D};
  const int MondayBased = static_cast<int>(Wd.iso_encoding());  // 1 = Monday
  // Moves to the Thursday of the same Monday-to-Sunday week, which may lie in another year. Friday
  // 2021-01-01 has number 5, so it moves by 4 - 5 = -1 day to 2020-12-31.
  const sys_days Thursday = D + days{4 - MondayBased};
  const year Y = year_month_day{Thursday}.year();
  const sys_days FirstOfYear{Y / January / 1};
  // Whole weeks since January 1 of the Thursday's year, counted from 1. For 2020-12-31 that is 365
  // / 7 = 52, plus 1, giving week 53.
  return static_cast<int>((Thursday - FirstOfYear).count() / 7 + 1);
}

TEST(DateFunctions, AgreeWithReferenceCalendarOverManyYears) {
  using namespace std::chrono;
  // The six trees are parsed once and evaluated again for every date, so the loop also shows that
  // a tree carries nothing over from one row to the next.
  TTree Year = ParseVerified("EXTRACT(YEAR FROM OrderDate)");
  TTree Month = ParseVerified("EXTRACT(MONTH FROM OrderDate)");
  TTree Day = ParseVerified("EXTRACT(DAY FROM OrderDate)");
  TTree Week = ParseVerified("EXTRACT(WEEK FROM OrderDate)");
  TTree DayOfWeek = ParseVerified("EXTRACT(DAYOFWEEK FROM OrderDate)");
  TTree DayOfYear = ParseVerified("EXTRACT(DAYOFYEAR FROM OrderDate)");
  // Every third day from 1896 to 2105 (century years 1900, 2000, 2100),
  // and every day around the turns of the years.
  std::vector<sys_days> Dates;
  // The end is exclusive, so no date of 2105 is included. A step of 3 shares no factor with 7, so
  // the sample passes through all weekdays.
  for (sys_days D = sys_days{1896y / January / 1}; D < sys_days{2105y / January / 1}; D += days{3})
    Dates.push_back(D);
  // Ten days on either side of each January 1 cover the dates whose ISO week belongs to the
  // neighbouring year.
  for (int Y = 1990; Y <= 2040; ++Y)
    for (int i = -10; i <= 10; ++i) Dates.push_back(sys_days{year{Y} / January / 1} + days{i});
  // The two ends of the four-digit year range; January 1 of year 1 is day number 1.
  Dates.push_back(sys_days{1y / January / 1});
  Dates.push_back(sys_days{9999y / December / 31});
  for (const sys_days D : Dates) {
    const year_month_day Ymd{D};
    TRow Row;
    // The engine's date is a day count in which 0001-01-01 is 1, while chrono counts from
    // 1970-01-01 as 0. The offset 719163 is the day number of 1970-01-01.
    Row.Set<std::int32_t>("OrderDate",
                          static_cast<std::int32_t>(D.time_since_epoch().count()) + 719163);
    // Shows the failing date as one number, for example 20240229.
    SCOPED_TRACE(static_cast<int>(Ymd.year()) * 10000 +
                 static_cast<int>(unsigned(Ymd.month())) * 100 +
                 static_cast<int>(unsigned(Ymd.day())));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Year, Row)), static_cast<int>(Ymd.year()));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Month, Row)),
              static_cast<int>(unsigned(Ymd.month())));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Day, Row)), static_cast<int>(unsigned(Ymd.day())));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Week, Row)), IsoWeek(D));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(DayOfWeek, Row)),
              static_cast<int>(weekday{D}.iso_encoding()));
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(DayOfYear, Row)),
              (D - sys_days{Ymd.year() / January / 1}).count() + 1);
    // One wrong date is enough; going on could print a failure for each of many thousands of
    // dates.
    if (::testing::Test::HasFailure()) break;
  }
}

// Fixed answers that do not rest on IsoWeek, so a mistake shared by the helper and the engine
// would still be noticed.
TEST(DateFunctions, KnownDays) {
  TRow Row;
  Row.Set<std::int32_t>("OrderDate", DayNumber(2021, 1, 1));
  EXPECT_EQ(Extract("WEEK", Row), 53);  // belongs to the last week of 2020
  EXPECT_EQ(Extract("DAYOFWEEK", Row), 5);
  Row.Set<std::int32_t>("OrderDate", DayNumber(2023, 1, 1));  // a Sunday
  EXPECT_EQ(Extract("DAYOFWEEK", Row), 7);
  // The Thursday of that week is 2022-12-29, 362 days after January 1, and 362 / 7 + 1 = 52.
  EXPECT_EQ(Extract("WEEK", Row), 52);
  Row.Set<std::int32_t>("OrderDate", DayNumber(2024, 12, 30));  // week 1 of 2025
  EXPECT_EQ(Extract("WEEK", Row), 1);
  // A plain date has no time of day, and its time parts are 0 rather than NULL.
  EXPECT_EQ(Extract("HOUR", Row), 0);
  EXPECT_EQ(Extract("MSECOND", Row), 0);
}

// The last day of every month, and the day after it, in common, leap and
// century years.
TEST(DateFunctions, MonthEnds) {
  const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int Y : {1900, 1999, 2000, 2023, 2024, 2100}) {
    // The Gregorian rule: 1900 and 2100 are common years, 2000 and 2024 are leap years.
    const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    int DayOfYear = 0;
    for (int M = 1; M <= 12; ++M) {
      const int Last = kDays[M - 1] + (M == 2 && Leap ? 1 : 0);
      // Adding up the month lengths gives the day of the year for the last day of month M, for
      // example 31 + 29 = 60 for February 2024.
      DayOfYear += Last;
      SCOPED_TRACE(std::to_string(Y) + "-" + std::to_string(M));
      TRow Row;
      Row.Set<std::int32_t>("OrderDate", DayNumber(Y, M, Last));
      EXPECT_EQ(Extract("DAY", Row), Last);
      EXPECT_EQ(Extract("MONTH", Row), M);
      EXPECT_EQ(Extract("DAYOFYEAR", Row), DayOfYear);
      Row.Set<std::int32_t>("OrderDate", DayNumber(Y, M, Last) + 1);
      EXPECT_EQ(Extract("DAY", Row), 1);
      // For December, 12 % 12 + 1 gives 1, the January of the following year; for other months it
      // is M + 1.
      EXPECT_EQ(Extract("MONTH", Row), M % 12 + 1);
      EXPECT_EQ(Extract("YEAR", Row), M == 12 ? Y + 1 : Y);
    }
  }
}

TEST(DateFunctions, TimesAndTimestamps) {
  TRow Row;
  // A time is the number of milliseconds since midnight; 13:45:30.250 is 49530250.
  const std::int32_t Time = ((13 * 60 + 45) * 60 + 30) * 1000 + 250;
  Row.Set<std::int32_t>("Start", Time);
  EXPECT_EQ(Extract("HOUR", Row, "Start"), 13);
  EXPECT_EQ(Extract("MINUTE", Row, "Start"), 45);
  EXPECT_EQ(Extract("SECOND", Row, "Start"), 30);
  EXPECT_EQ(Extract("MSECOND", Row, "Start"), 250);
  // The counterpart of HOUR on a date: date parts of a plain time are 0.
  EXPECT_EQ(Extract("YEAR", Row, "Start"), 0);
  EXPECT_EQ(Extract("WEEK", Row, "Start"), 0);
  EXPECT_EQ(Extract("DAYOFWEEK", Row, "Start"), 0);
  EXPECT_EQ(Extract("DAYOFYEAR", Row, "Start"), 0);
  // A timestamp's milliseconds are rounded first: .9996 of the last
  // millisecond of the day rolls over to the next day.
  const double Stamp = DayNumber(2024, 2, 29) * 86400000.0 + Time;
  Row.Set<double>("Stamp", Stamp);
  EXPECT_EQ(Extract("YEAR", Row, "Stamp"), 2024);
  EXPECT_EQ(Extract("MONTH", Row, "Stamp"), 2);
  EXPECT_EQ(Extract("DAY", Row, "Stamp"), 29);
  EXPECT_EQ(Extract("HOUR", Row, "Stamp"), 13);
  EXPECT_EQ(Extract("MSECOND", Row, "Stamp"), 250);
  // 86399999.6 rounds to 86400000, a full day, so the stamp becomes 2025-01-01 00:00. Splitting
  // off the day before rounding would leave the year at 2024 with an hour that does not exist.
  Row.Set<double>("Stamp", DayNumber(2024, 12, 31) * 86400000.0 + 86399999.6);
  EXPECT_EQ(Extract("YEAR", Row, "Stamp"), 2025);
  EXPECT_EQ(Extract("HOUR", Row, "Stamp"), 0);
  // NULL gives NULL.
  TRow Empty;
  TTree T = ParseVerified("EXTRACT(DAY FROM OrderDate)");
  EXPECT_TRUE(EvaluateRow(T, Empty).FIsNull);
}

TEST(DateFunctions, MillisecondIntervals) {
  // Made of 400 years, 3 days, 5 hours, 6 minutes, 7 seconds and 89 milliseconds, with a year
  // taken as a flat 365 days. Each function returns what is left after the larger units are taken
  // out, so DAYSFROMMSECS gives 3 and not 146003.
  const double Interval = ((((400.0 * 365 + 3) * 24 + 5) * 60 + 6) * 60 + 7) * 1000 + 89;
  TRow Row;
  Row.Set<double>("Price", Interval);
  const struct {
    const char* Name;
    std::int32_t Expected;
  } Cases[] = {{"YEARSFROMMSECS", 400}, {"DAYSFROMMSECS", 3}, {"HOURSFROMMSECS", 5},
               {"MINSFROMMSECS", 6},    {"SECSFROMMSECS", 7}, {"MSECSFROMMSECS", 89}};
  for (const auto& C : Cases) {
    TTree T = ParseVerified(std::string(C.Name) + "(Price)");
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(T, Row)), C.Expected) << C.Name;
  }
  TRow Empty;
  TTree T = ParseVerified("DAYSFROMMSECS(Price)");
  EXPECT_TRUE(EvaluateRow(T, Empty).FIsNull);
  // Beyond the 64-bit range the truncation fails.
  Row.Set<double>("Price", 1e30);
  EXPECT_THROW(EvaluateRow(T, Row), EInvalidOp);
}

TEST(DateFunctions, ClockFunctionsReadTheClock) {
  TRow Row;
  TTree Date = ParseVerified("CURRENT_DATE");
  TTree Stamp = ParseVerified("CURRENT_TIMESTAMP");
  TTree Time = ParseVerified("CURRENT_TIME");
  TTree Guid = ParseVerified("CURRENT_GUID");
  // This is the UTC day, whereas CURRENT_DATE may follow local time, hence the tolerance of one
  // day below.
  const auto Today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::int32_t Day = ValueAs<std::int32_t>(EvaluateRow(Date, Row));
  // Local and UTC dates differ by at most a day.
  EXPECT_LE(std::abs(Day - (static_cast<std::int32_t>(Today.time_since_epoch().count()) + 719163)),
            1);
  const double Ms = ValueAs<double>(EvaluateRow(Stamp, Row));
  // A timestamp is the day number times 86400000 plus the time of day, so the quotient exceeds the
  // day number by a fraction below 1.
  EXPECT_NEAR(Ms / 86400000.0, Day, 1.0);
  const std::int32_t Now = ValueAs<std::int32_t>(EvaluateRow(Time, Row));
  EXPECT_GE(Now, 0);
  EXPECT_LT(Now, 86400000);
  // Copied into a string at once, because the second evaluation of the same tree writes a new
  // value. The two must differ, so the function is computed anew on each evaluation.
  const std::string G1 = TextValue(EvaluateRow(Guid, Row));
  const std::string G2 = TextValue(EvaluateRow(Guid, Row));
  // The 36 characters of the usual GUID text plus the two braces.
  EXPECT_EQ(G1.size(), 38u);
  EXPECT_EQ(G1.front(), '{');
  EXPECT_NE(G1, G2);
}

// ---- numbers ------------------------------------------------------------

struct TFloatCase {
  const char* Expression;
  std::optional<double> Expected;  // nullopt: NULL
};

// Halves round away from zero (-2.5 gives -3) and TRUNCATE cuts toward zero (-2.75 TO 1 gives
// -2.7). LOG, LOG10, ACOS, ASIN, COT and EXP answer NULL when no finite result exists; SQRT and
// POWER raise errors instead, as a later test shows.
TEST(NumericFunctions, FloatResults) {
  const TFloatCase Cases[] = {
      {"ROUND(2.5)", 3.0},
      {"ROUND(-2.5)", -3.0},
      {"ROUND(1.2567 TO 2)", 1.26},
      {"ROUND(-1.2567 TO 2)", -1.26},
      {"TRUNCATE(-2.75 TO 1)", -2.7},
      {"TRUNCATE(2.75)", 2.0},
      {"ATAN2(1, 0)", std::numbers::pi / 2},
      {"ATAN2(-1, -1)", -3 * std::numbers::pi / 4},
      {"ATAN(1)", std::numbers::pi / 4},
      {"POWER(2 TO 10)", 1024.0},
      {"POWER(-2 TO 3)", -8.0},
      {"POWER(0 TO 0)", 1.0},
      {"SQRT(16)", 4.0},
      {"SQRT(0)", 0.0},
      {"LOG(0)", std::nullopt},
      {"LOG(-1)", std::nullopt},
      {"LOG10(1000)", 3.0},
      {"LOG10(0)", std::nullopt},
      {"EXP(0)", 1.0},
      {"EXP(1000)", std::nullopt},
      {"ACOS(1)", 0.0},
      {"ACOS(2)", std::nullopt},
      {"ASIN(-1.5)", std::nullopt},
      {"COT(0)", std::nullopt},
      {"COT(1)", 1 / std::tan(1.0)},
      {"DEGREES(PI)", 180.0},
      {"RADIANS(180)", std::numbers::pi},
      {"COS(0)", 1.0},
      {"SIN(0)", 0.0},
      {"TAN(0)", 0.0},
      {"ABS(-2.5)", 2.5},
      {"SQRT(Price)", std::nullopt},  // Price NULL
      {"ATAN2(1, Price)", std::nullopt},
      {"POWER(Price TO 2)", std::nullopt},
  };
  for (const TFloatCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row;
    const TExpToken& R = EvaluateRow(T, Row);
    if (!C.Expected) {
      EXPECT_TRUE(R.FIsNull);
    } else {
      EXPECT_FALSE(R.FIsNull);
      EXPECT_EQ(R.FDataType, dtFloat);
      // The tolerance allows for last-digit differences in the math library; exact results of
      // ROUND have their own test below.
      EXPECT_NEAR(ValueAs<double>(R), *C.Expected, 1e-12);
    }
  }
}

// ROUND of a float is computed in the 80-bit real: a rounded value comes
// back exactly, and the result is the double of the rounded decimal.
TEST(NumericFunctions, RoundOfAFloatIsExact) {
  // What counts is the stored double, not the decimal as written. 99.995 is stored slightly above
  // its decimal value and rounds up to 100, while 0.285 is stored slightly below and rounds down
  // to 0.28.
  const struct {
    double Value;
    int Digits;
    double Expected;
  } Cases[] = {{3.0, 2, 3.0},       {99.995, 2, 100.0}, {99.99, 2, 99.99},
               {-99.995, 2, -100.0}, {1.2567, 2, 1.26},  {0.285, 2, 0.28}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Value << " TO " << C.Digits);
    TTree T = ParseVerified("ROUND(Price TO " + std::to_string(C.Digits) + ")");
    ASSERT_TRUE(T);
    TRow Row;
    Row.Set<double>("Price", C.Value);
    const TExpToken& R = EvaluateRow(T, Row);
    ASSERT_FALSE(R.FIsNull);
    // Compared for equality without a tolerance, so even a difference in the last bit fails.
    EXPECT_EQ(ValueAs<double>(R), C.Expected);
  }
}

TEST(NumericFunctions, DomainAndOverflowErrorsFailTheEvaluation) {
  // Zero to a negative power counts as an overflow, not a domain error. CEILING and FLOOR report
  // an invalid operation when the value does not fit 64 bits: -1e19 lies below the minimum of
  // about -9.22e18.
  const struct {
    const char* Expression;
    bool Overflow;  // else a domain error
  } Cases[] = {
      {"SQRT(-1)", false},      {"POWER(-8 TO 0.5)", false}, {"POWER(10 TO 400)", true},
      {"DEGREES(1e308)", true}, {"POWER(0 TO -1)", true},    {"CEILING(1e30)", false},
      {"FLOOR(-1e19)", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    // Verification has to accept these expressions although their arguments are constants; the
    // error belongs to the evaluation.
    ASSERT_TRUE(T);
    TRow Row;
    if (C.Overflow)
      EXPECT_THROW(EvaluateRow(T, Row), EOverflow);
    else
      EXPECT_THROW(EvaluateRow(T, Row), EInvalidOp);
  }
}

TEST(NumericFunctions, IntegerResults) {
  const struct {
    const char* Expression;
    std::int64_t Expected;
  } Cases[] = {
      {"CEILING(2.1)", 3},
      {"CEILING(-2.1)", -2},
      {"FLOOR(2.9)", 2},
      {"FLOOR(-2.1)", -3},
      // The whole range of the 64-bit result, not only 32 bits.
      {"CEILING(5000000000.5)", 5000000001},
      {"FLOOR(-5000000000.5)", -5000000001},
      {"FLOOR(Big)", 123456789012345},
      {"CEILING(9.0e18)", 9000000000000000000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row;
    Row.Set<std::int64_t>("Big", 123456789012345);
    const TExpToken& R = EvaluateRow(T, Row);
    // CEILING and FLOOR give a 64-bit integer whatever the argument, so the type is checked before
    // the value is read as 64 bits.
    EXPECT_EQ(R.FDataType, dtLargeInt);
    EXPECT_EQ(ValueAs<std::int64_t>(R), C.Expected);
  }
  const struct {
    const char* Expression;
    std::int32_t Expected;
  } Signs[] = {{"SIGN(-3.5)", -1},     {"SIGN(0)", 0},       {"SIGN(Qty)", 1},   {"MOD(Qty, 5)", 2},
               {"ROUND(Qty TO 3)", 7}, {"TRUNCATE(Qty)", 7}, {"ABS(0 - Qty)", 7}};
  for (const auto& C : Signs) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row;
    Row.Set<std::int32_t>("Qty", 7);
    EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(T, Row)), C.Expected);
  }
}

TEST(NumericFunctions, AbsKeepsTheArgumentsType) {
  TRow Row;
  // The edges of the narrow types: +32768 does not fit a signed 16-bit value, so ABS returns
  // -32768 as it is, and 65535 must be treated as unsigned, not as -1.
  Row.Set<std::int16_t>("Small", -32768)
      .Set<std::int64_t>("Big", -5)
      .Set<std::uint16_t>("W", 65535);
  TBCDValue Bcd{};
  // The currency argument is scaled by 10000, so -123500 is -12.35, and 2 is the number of
  // decimals.
  CurrToBCDValue(2, Bcd, -123500);  // -12.35
  Row.Values["Amount"] = std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&Bcd),
                                                   reinterpret_cast<std::uint8_t*>(&Bcd) + 34);
  TTree Small = ParseVerified("ABS(Small)");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(Small, Row)), -32768);  // unchanged
  TTree Big = ParseVerified("ABS(Big)");
  EXPECT_EQ(ValueAs<std::int64_t>(EvaluateRow(Big, Row)), 5);
  TTree W = ParseVerified("ABS(W)");
  EXPECT_EQ(ValueAs<std::uint16_t>(EvaluateRow(W, Row)), 65535);
  TTree Amount = ParseVerified("ABS(Amount)");
  const TExpToken& R = EvaluateRow(Amount, Row);
  EXPECT_EQ(R.FDataType, dtBCD);
  EXPECT_EQ(BCDValueToCurr(R.FValue), BCDValueToCurr(&Bcd) * -1);
  TTree Round = ParseVerified("ROUND(Amount TO 1)");
  // -12.35 to one decimal rounds its half away from zero to -12.4, which is -124000 in scaled
  // form. TRUNCATE below drops the decimals and leaves -12.
  EXPECT_EQ(BCDValueToCurr(EvaluateRow(Round, Row).FValue), -124000);
  TTree Trunc = ParseVerified("TRUNCATE(Amount)");
  EXPECT_EQ(BCDValueToCurr(EvaluateRow(Trunc, Row).FValue), -120000);
}

TEST(NumericFunctions, RandStaysInItsRange) {
  TRow Row;
  TTree Unit = ParseVerified("RAND");
  TTree Range = ParseVerified("RAND(10)");
  TTree Empty = ParseVerified("RAND(0)");
  // Marks which of the numbers 0 to 9 came up. With 500 even draws the chance of missing one is
  // about 10 * 0.9^500, far too small to matter.
  bool Seen[10] = {};
  for (int i = 0; i < 500; ++i) {
    const double U = ValueAs<double>(EvaluateRow(Unit, Row));
    EXPECT_GE(U, 0.0);
    EXPECT_LT(U, 1.0);
    const double N = ValueAs<double>(EvaluateRow(Range, Row));
    // These two checks stop the test at once because N is used as an index into Seen below.
    ASSERT_GE(N, 0.0);
    ASSERT_LE(N, 9.0);
    EXPECT_EQ(N, std::trunc(N));
    Seen[static_cast<int>(N)] = true;
  }
  for (bool S : Seen) EXPECT_TRUE(S);
  // An empty range gives 0 instead of an error.
  EXPECT_EQ(ValueAs<double>(EvaluateRow(Empty, Row)), 0.0);
  // A NULL range: a fraction like RAND alone.
  TTree NullRange = ParseVerified("RAND(Qty)");
  for (int i = 0; i < 20; ++i) {
    const double U = ValueAs<double>(EvaluateRow(NullRange, Row));
    EXPECT_GE(U, 0.0);
    EXPECT_LT(U, 1.0);
  }
}

// ---- conditions -----------------------------------------------------------

TEST(ConditionalFunctions, ChooseAndConvert) {
  // A CASE without ELSE and with no matching WHEN gives NULL, as does COALESCE when all its
  // arguments are NULL. NULLIF with a NULL first argument returns that NULL.
  const TTextCase Cases[] = {
      {"IF(Active THEN 'yes' ELSE 'no')", "no"},  // NULL condition: its word is 0
      {"IF(Qty > 5 THEN 'big' ELSE 'small')", "big"},
      {"IFNULL(Code THEN 'none' ELSE Code)", "none"},
      {"IFNULL(Name THEN 'none' ELSE Name)", "Smith"},
      {"COALESCE(Code, Name, 'x')", "Smith"},
      {"COALESCE(Code, Code)", std::nullopt},
      {"CASE WHEN Qty = 1 THEN 'one' WHEN Qty = 7 THEN 'seven' ELSE 'many' END", "seven"},
      {"CASE WHEN Qty = 1 THEN 'one' ELSE 'many' END", "many"},
      {"CASE WHEN Qty = 1 THEN 'one' END", std::nullopt},
      {"NULLIF('a', 'a')", std::nullopt},
      {"NULLIF('a', 'b')", "a"},
      {"NULLIF(Code, Name)", std::nullopt},
      {"CAST(Qty AS VARCHAR(10))", "7"},
  };
  for (const TTextCase& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    TRow Row = StringRow();
    Row.Set<std::int32_t>("Qty", 7);
    const TExpToken& R = EvaluateRow(T, Row);
    EXPECT_EQ(R.FIsNull, !C.Expected);
    EXPECT_EQ(TextValue(R), C.Expected.value_or(""));
  }
  TRow Row;
  TTree Same = ParseVerified("NULLIF(3, 3)");
  EXPECT_TRUE(EvaluateRow(Same, Row).FIsNull);
  TTree Differ = ParseVerified("NULLIF(3, 4)");
  EXPECT_FALSE(EvaluateRow(Differ, Row).FIsNull);
  // Reads the root token directly, which holds the result of the evaluation on the line before.
  EXPECT_EQ(ValueAs<std::int32_t>(*Differ), 3);
  TTree Cast = ParseVerified("CAST('abc' AS INTEGER)");  // does not convert: NULL
  EXPECT_TRUE(EvaluateRow(Cast, Row).FIsNull);
  // A number beyond CAST's target is NULL; in IF it keeps its low bits.
  TTree Narrow = ParseVerified("CAST(70000 AS SMALLINT)");
  EXPECT_TRUE(EvaluateRow(Narrow, Row).FIsNull);
  TTree Fits = ParseVerified("CAST(-32768 AS SMALLINT)");
  EXPECT_FALSE(EvaluateRow(Fits, Row).FIsNull);
  EXPECT_EQ(ValueAs<std::int16_t>(*Fits), -32768);
}

// Only the chosen branch is evaluated: the field callback tells which.
TEST(ConditionalFunctions, OnlyTheChosenBranchIsEvaluated) {
  // Calls lists the fields in the order in which the evaluator asks for them. A constant causes no
  // call, so COALESCE(Code, 'x', Name) stops at 'x' with just Code listed. In the last case Small
  // is NULL, its condition does not hold, and the ELSE branch is read.
  const struct {
    const char* Expression;
    std::vector<std::string> Calls;
  } Cases[] = {
      {"IF(Qty > 5 THEN Name ELSE Code)", {"Qty", "Name"}},
      {"IF(Qty < 5 THEN Name ELSE Code)", {"Qty", "Code"}},
      {"IFNULL(Qty THEN Name ELSE Code)", {"Qty", "Code"}},
      {"COALESCE(Code, 'x', Name)", {"Code"}},
      {"COALESCE(Code, Name, Notes)", {"Code", "Name"}},
      {"CASE WHEN Qty = 7 THEN Name WHEN Small = 1 THEN Code ELSE Notes END", {"Qty", "Name"}},
      {"CASE WHEN Qty = 1 THEN Name WHEN Small = 1 THEN Code ELSE Notes END",
       {"Qty", "Small", "Notes"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expression);
    TTree T = ParseVerified(C.Expression);
    ASSERT_TRUE(T);
    // A new row for each case, so that Calls starts empty.
    TRow Row = StringRow();
    Row.Set<std::int32_t>("Qty", 7);
    EvaluateRow(T, Row);
    // The whole list is compared, so a field read twice fails just like a field read from the
    // wrong branch.
    EXPECT_EQ(Row.Calls, C.Calls);
  }
}

TEST(Aggregates, StepCopiesTheRowsValue) {
  TTree T = ParseVerified("SUM(Qty)");
  ASSERT_TRUE(T);
  TRow Row;
  Row.Set<std::int32_t>("Qty", 42);
  const TExpToken& R = EvaluateRow(T, Row);
  EXPECT_FALSE(R.FIsNull);
  // Evaluating the aggregate against one row yields that row's value of Qty, and NULL when the row
  // has none.
  EXPECT_EQ(ValueAs<std::int32_t>(R), 42);
  TRow Empty;
  EXPECT_TRUE(EvaluateRow(T, Empty).FIsNull);
}

// ---- text search --------------------------------------------------------

class TFakeCursor : public TDataCursorServices {
 public:
  bool TextSearch(std::uint16_t FieldNumber, const std::string& FieldName, const char* SearchText,
                  std::int32_t SearchLength, const void* FieldValue,
                  std::int32_t ValueLength) override {
    // Must come before the search, which looks for the recorded Words in the recorded Value. The
    // parameters hide the members of the same names here, which is why the copying is done in
    // Record.
    Record(FieldNumber, FieldName, SearchText, SearchLength, FieldValue, ValueLength);
    return Value.find(Words) != std::string::npos;
  }
  std::int32_t TextOccurs(std::uint16_t FieldNumber, const std::string& FieldName,
                          const char* SearchText, std::int32_t SearchLength, const void* FieldValue,
                          std::int32_t ValueLength) override {
    Record(FieldNumber, FieldName, SearchText, SearchLength, FieldValue, ValueLength);
    // A fixed answer unrelated to the text: 'text' occurs once in the Notes value, so a result of
    // 3 can come only from the cursor.
    return 3;
  }
  std::int32_t LastAutoIncID() override { return 77; }
  std::string TableName() const override { return "Customers"; }

  void Record(std::uint16_t Number, const std::string& Name, const char* Text,
              std::int32_t TextLength, const void* FieldValue, std::int32_t ValueLength) {
    FieldNumber = Number;
    FieldName = Name;
    // Uses the given length and not the terminator, so a wrong length from the evaluator shows up
    // in the recorded text.
    Words.assign(Text, static_cast<std::size_t>(TextLength));
    Value.assign(static_cast<const char*>(FieldValue), static_cast<std::size_t>(ValueLength));
  }
  // Holds the arguments of the latest call; each call overwrites them.
  std::uint16_t FieldNumber = 0;
  std::string FieldName, Words, Value;
};

// Stands between the row and the cursor. It hands out a pointer to its own Cursor member, so it
// must live as long as anything that evaluates against it.
class TFakeSourceTable : public TSourceTableServices {
 public:
  TDataCursorServices* DataCursor() override { return &Cursor; }
  std::string TableName() const override { return "Orders"; }
  TFakeCursor Cursor;
};

TEST(TextSearchFunctions, AskTheFieldsCursor) {
  TFakeCursor Cursor;
  TRow Row = StringRow();
  // The same Source member takes either a cursor or a source table, and the evaluator has to tell
  // which one it was given.
  Row.Source = &Cursor;
  TTree Search = ParseVerified("TEXTSEARCH('mit' IN Name)");
  ASSERT_TRUE(Search);
  const TExpToken& R = EvaluateRow(Search, Row);
  EXPECT_EQ(ValueAs<std::int16_t>(R), 1);
  EXPECT_EQ(Cursor.FieldName, "Name");
  EXPECT_EQ(Cursor.Words, "mit");
  EXPECT_EQ(Cursor.Value, "Smith");
  TTree Occurs = ParseVerified("TEXTOCCURS('text' IN Notes)");
  EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(Occurs, Row)), 3);
  EXPECT_EQ(Cursor.Value, "memo text");
  // Through a source table, its cursor answers.
  TFakeSourceTable Table;
  Row.Source = &Table;
  TTree Again = ParseVerified("TEXTSEARCH('zzz' IN Name)");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(Again, Row)), 0);
  // The answer 0 alone would look the same as having no cursor; the recorded words prove that the
  // table's cursor was asked.
  EXPECT_EQ(Table.Cursor.Words, "zzz");
  // Without a cursor: false and 0.
  TRow Plain = StringRow();
  TTree NoCursor = ParseVerified("TEXTSEARCH('mit' IN Name)");
  EXPECT_EQ(ValueAs<std::int16_t>(EvaluateRow(NoCursor, Plain)), 0);
  TTree NoCursorOccurs = ParseVerified("TEXTOCCURS('mit' IN Name)");
  EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(NoCursorOccurs, Plain)), 0);
}

TEST(TextSearchFunctions, LastAutoIncReadsTheTokensSourceTable) {
  TFakeSourceTable Table;
  TTree T = ParseVerified("LASTAUTOINC('Orders')");
  ASSERT_TRUE(T);
  TRow Row;
  // No table is attached to the token yet, which gives 0 rather than an error.
  EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(T, Row)), 0);
  // The table is attached to the tree's root token, not to the row. The evaluation then goes
  // through DataCursor to LastAutoIncID, the source of the 77 expected below.
  T->FDataSource = static_cast<TExpObject*>(&Table);
  EXPECT_EQ(ValueAs<std::int32_t>(EvaluateRow(T, Row)), 77);
}

}  // namespace
}  // namespace tarvel
