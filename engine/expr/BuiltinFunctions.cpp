// The built-in scalar functions (contract in BuiltinFunctions.h).
//
// Each function reads its arguments' results from the argument tokens
// after evaluating them, and writes its own token. Texts are byte strings:
// positions and lengths count bytes. A function that makes an empty text
// marks its token NULL (the empty string is the engine's NULL string).

#include "engine/expr/BuiltinFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "engine/expr/CursorServices.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/expr/FloatErrors.h"
#include "engine/expr/StatementMemory.h"
#include "engine/expr/ValueConversion.h"
#include "engine/base/BCD.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/DateRoutines.h"
#include "platform/os/DateTimeCore.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/Rounding.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// The inputs of one evaluation, handed on to the arguments.
struct TEvaluation {
  // These inputs are passed on unchanged, so an argument is evaluated against the same record,
  // callback and locale as the function that owns it.
  std::uint8_t* RecordData;
  TClientData ClientData;
  pEvaluateFieldCallback FieldCallback;
  std::int32_t LocaleID;

  // The result lands in T itself; a function calls this first and then reads the argument's value
  // and FIsNull from the same token.
  void operator()(TExpToken& T) const {
    EvaluateExpTokens(&T, RecordData, ClientData, FieldCallback, LocaleID);
  }
};

// The largest text a function builds (its size counts the terminator): the
// largest value the engine can store, a memo whose length its BLOB chain
// keeps as a signed 32-bit count. A larger result raises 11950
// TARVEL_SQLEXEC naming the function (TextTooLargeError) before its buffer
// is sized.
constexpr std::int64_t kMaxTextSize = std::numeric_limits<std::int32_t>::max();

// Longest counts characters without the terminator, which is why the default is one less than
// kMaxTextSize. REPEAT passes its own, possibly lower, limit.
[[noreturn]] void TextTooLargeError(const char* Function, std::int64_t Longest = kMaxTextSize - 1) {
  GetDataEngine().RaiseError(TARVEL_SQLEXEC, {}, {}, {}, {}, {}, {},
                             std::string("The result of ") + Function +
                                 " is too large (more than " + std::to_string(Longest) +
                                 " characters)",
                             {}, {}, 0, 0);
}

[[noreturn]] void RaiseInternalError(const std::string& Detail) {
  GetDataEngine().RaiseError(TARVEL_SQLPARSE, {}, {}, {}, {}, {}, {}, "Internal error: " + Detail,
                             {}, {}, 0, 0);
}

// Argument Index of T; a verified tree always has it.
TExpToken& Arg(const TExpToken& T, std::int32_t Index) {
  // The null test turns a tree of the wrong shape into an error that names the token. Optional
  // arguments must not come through here: they are fetched with GetArgumentExpToken and tested by
  // the caller.
  TExpToken* A = T.GetArgumentExpToken(Index);
  if (A == nullptr)
    RaiseInternalError("Argument of \"" + T.FTokenLiteral + "\" specified illegally");
  return *A;
}

// ---- reading and writing values ---------------------------------------------

// The token's text: its bytes up to the first zero. The buffer of a text
// value always holds its terminator; a damaged one gets it at the end.
// A NULL token reads as the empty text.
const char* TextOf(TExpToken& T) {
  // The result points into the token's own buffer, so it holds only until that token is evaluated
  // or resized again. Callers evaluate all their arguments before they take pointers.
  if (T.FIsNull || T.FValue == nullptr || T.FValueBufferSize <= 0) return "";
  const std::size_t Size = static_cast<std::size_t>(T.FValueBufferSize);
  if (std::memchr(T.FValue, 0, Size) == nullptr) T.FValue[Size - 1] = 0;
  return reinterpret_cast<const char*>(T.FValue);
}

// Counts up to the first zero byte and not FDataSize, so a NULL token has length 0.
std::int32_t TextLength(TExpToken& T) {
  return static_cast<std::int32_t>(std::strlen(TextOf(T)));
}

char* TextBuffer(TExpToken& T) { return reinterpret_cast<char*>(T.FValue); }

// Makes T's value the Count bytes at Source (not inside T's buffer) and
// sizes it Count + 1; an empty text is NULL.
void SetText(TExpToken& T, const char* Source, std::int64_t Count) {
  // A negative count is treated as an empty text. The upper end is the caller's duty: Count + 1
  // must fit in 32 bits, which holds for a part of an existing text.
  if (Count < 0) Count = 0;
  // Sizing comes before the copy because FValue must have room for Count bytes and the terminator.
  T.SetDataSize(static_cast<std::int32_t>(Count + 1));
  if (Count > 0) std::memcpy(T.FValue, Source, static_cast<std::size_t>(Count));
  T.FValue[Count] = 0;
  // FIsNull is only ever set here, not cleared; the functions rely on the evaluator having cleared
  // it before the call.
  if (Count == 0) T.FIsNull = true;
}

// An empty text result is NULL.
void NullWhenEmpty(TExpToken& T) {
  // For results that were built or shortened in place, where the length is not at hand: a zero
  // first byte means empty.
  if (T.FValue == nullptr || T.FValue[0] == 0) T.FIsNull = true;
}

void ZeroValue(TExpToken& T) {
  // The smaller of the two sizes bounds the clearing, so a data size larger than the buffer does
  // not write past its end.
  if (T.FValue != nullptr && T.FDataSize > 0)
    std::memset(T.FValue, 0, static_cast<std::size_t>(std::min(T.FDataSize, T.FValueBufferSize)));
}

// Clears the value along with setting the flag, so code that reads only the value, as WordOf does
// for the conditions of IF and CASE, sees 0 and thus false.
void SetNull(TExpToken& T) {
  T.FIsNull = true;
  ZeroValue(T);
}

// Writes the raw bytes of Value and grows a missing or short buffer first. It leaves FIsNull and
// FDataSize alone, and V must be the type that readers of T's data type expect, since nothing here
// converts.
template <typename V>
void Store(TExpToken& T, V Value) {
  static_assert(sizeof(V) <= static_cast<std::size_t>(kMinValueBufferSize));
  if (T.FValue == nullptr || T.FValueBufferSize < static_cast<std::int32_t>(sizeof(V)))
    T.AllocateValueBuffer(static_cast<std::int32_t>(sizeof(V)));
  std::memcpy(T.FValue, &Value, sizeof(V));
}

// A missing or short buffer reads as zero instead of being read past its end. The memcpy avoids
// any demand on the alignment of FValue.
template <typename V>
V Load(const TExpToken& T) {
  V Value{};
  if (T.FValue != nullptr && T.FValueBufferSize >= static_cast<std::int32_t>(sizeof(V)))
    std::memcpy(&Value, T.FValue, sizeof(V));
  return Value;
}

// Converts by the token's data type, so an argument need not be a 32-bit integer. It ignores
// FIsNull; a buffer under 8 bytes gives 0.
std::int32_t IntegerOf(const TExpToken& T) {
  if (T.FValue == nullptr || T.FValueBufferSize < 8) return 0;
  return ValueToInteger(T.FDataType, T.FValue);
}

// The same for doubles, but with a minimum of 34 bytes whatever the type; a smaller buffer gives 0
// and not an error.
double FloatOf(const TExpToken& T) {
  if (T.FValue == nullptr || T.FValueBufferSize < 34) return 0;
  return ValueToFloat(T.FDataType, T.FValue);
}

// Booleans are 16-bit values here, 0 for false, as StoreBoolean writes them.
std::int16_t WordOf(const TExpToken& T) { return Load<std::int16_t>(T); }

void StoreBoolean(TExpToken& T, bool Value) {
  Store<std::int16_t>(T, Value ? 1 : 0);
}

// ---- string functions -----------------------------------------------------

void CaseFunction(TExpToken& T, TExpToken& Text, std::int32_t LocaleID) {
  // The value is copied first and then changed in place, so the argument keeps its own case.
  T.CopyValue(Text);
  if (T.FValue == nullptr) return;
  // Max limits the conversion to bytes that are both part of the value and inside the buffer.
  const std::size_t Max = static_cast<std::size_t>(std::min(T.FDataSize, T.FValueBufferSize));
  if (T.FTokenOperator == eoUPPER) LocaleUpperCase(LocaleID, TextBuffer(T), Max);
  else LocaleLowerCase(LocaleID, TextBuffer(T), Max);
}

void Substring(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& S = Arg(T, 0);
  TExpToken& Start = Arg(T, 1);
  TExpToken* Length = T.GetArgumentExpToken(2);
  Eval(S);
  Eval(Start);
  if (Length != nullptr) Eval(*Length);
  const char* Text = TextOf(S);
  const std::int64_t Len = static_cast<std::int64_t>(std::strlen(Text));
  // A start of 0 or less counts as 1, and the length is then counted from there. The 64-bit type
  // keeps the subtraction below from overflowing for extreme starts.
  const std::int64_t From = std::max<std::int64_t>(IntegerOf(Start), 1);
  // For "tarvel" with start 3 and length 2, four bytes remain (6 - 3 + 1) and the length cuts them
  // to 2, giving "rv". With start 9 the count is -2, which becomes 0 and so NULL.
  std::int64_t Count = Len - From + 1;
  if (Length != nullptr) Count = std::min<std::int64_t>(Count, IntegerOf(*Length));
  if (Count < 0) Count = 0;
  // With nothing to copy, Text itself is passed, so no pointer beyond the end of the text is
  // formed.
  SetText(T, Count > 0 ? Text + (From - 1) : Text, Count);
}

void Replace(TExpToken& T, const TEvaluation& Eval) {
  // The argument order is search text, replacement, then the text to work on.
  TExpToken& Search = Arg(T, 0);
  TExpToken& Replacement = Arg(T, 1);
  TExpToken& Text = Arg(T, 2);
  Eval(Search);
  Eval(Replacement);
  Eval(Text);
  const char* Old = TextOf(Search);
  const char* New = TextOf(Replacement);
  const char* Source = TextOf(Text);
  // (StrReplacedLength's arithmetic, in 64 bits to see results too long.)
  std::int64_t Length = static_cast<std::int64_t>(std::strlen(Source));
  // The exact size is worked out before anything is written: replacing "-" by "--" in "a-b-c"
  // gives 5 + (2 - 1) * 2 = 7 bytes. An empty search text leaves the length as it is.
  if (Old[0] != 0)
    Length += (static_cast<std::int64_t>(std::strlen(New)) -
               static_cast<std::int64_t>(std::strlen(Old))) *
              StrOccurrences(Old, Source);
  // The test must precede the cast to 32 bits below, which would otherwise wrap for a long result.
  if (Length < 0 || Length + 1 > kMaxTextSize) TextTooLargeError("REPLACE");
  T.SetDataSize(static_cast<std::int32_t>(Length + 1));
  StrReplaceAll(Old, New, Source, TextBuffer(T), static_cast<std::size_t>(Length + 1));
  NullWhenEmpty(T);
}

void PosOrOccurs(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& Needle = Arg(T, 0);
  TExpToken& Text = Arg(T, 1);
  Eval(Needle);
  Eval(Text);
  std::int32_t Result = 0;
  // A NULL text gives 0 and not NULL. A NULL search text is passed on as the empty text.
  if (!Text.FIsNull) {
    Result = T.FTokenOperator == eoPOS ? StrPosition(TextOf(Needle), TextOf(Text))
                                       : StrOccurrences(TextOf(Needle), TextOf(Text));
  }
  Store<std::int32_t>(T, Result);
}

// TRIM: argument 0 is a constant (the parser makes it one) and is read
// without being evaluated; only its first character counts.
void Trim(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& Chars = Arg(T, 0);
  TExpToken& Text = Arg(T, 1);
  Eval(Text);
  // Trimming works on T's own copy, so the argument's value stays intact for other readers.
  T.CopyValue(Text);
  const char C = TextOf(Chars)[0];
  if (T.FValue != nullptr && C != 0) {
    TextOf(T);  // makes sure of the terminator
    char* Buffer = TextBuffer(T);
    if (T.FTokenOperator == eoTRIMLEADING) StrTrimLeftChar(Buffer, C);
    else if (T.FTokenOperator == eoTRIMTRAILING) StrTrimRightChar(Buffer, C);
    else StrTrimChar(Buffer, C);
  }
  // A text made up only of the trimmed character ends up empty and therefore NULL.
  NullWhenEmpty(T);
}

void LeftOrRight(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& S = Arg(T, 0);
  TExpToken& N = Arg(T, 1);
  Eval(S);
  Eval(N);
  const char* Text = TextOf(S);
  const std::int64_t Len = static_cast<std::int64_t>(std::strlen(Text));
  // The result holds at most the whole text: a count beyond it does not
  // size the buffer.
  const std::int64_t Count = std::min<std::int64_t>(std::max(IntegerOf(N), 0), Len);
  // A negative count has become 0, giving NULL. For RIGHT of "tarvel" with 2, the copy starts at
  // offset 6 - 2 = 4 and yields "el".
  SetText(T, T.FTokenOperator == eoLEFT ? Text : Text + (Len - Count), Count);
}

void Repeat(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& S = Arg(T, 0);
  TExpToken& N = Arg(T, 1);
  Eval(S);
  Eval(N);
  const char* Text = TextOf(S);
  const std::int64_t Len = static_cast<std::int64_t>(std::strlen(Text));
  const std::int64_t Times = std::max(IntegerOf(N), 0);
  // A text longer than a statement's memory is refused before the buffer
  // is sized: nothing is allocated.
  const std::int64_t Longest = LongestRepeatedText();
  // Dividing avoids a product that could overflow. With a limit of 10 and a text of 3 bytes, 10 /
  // 3 allows 3 repeats, and a fourth would need 12 bytes. Len must be tested first because it is
  // the divisor.
  if (Len > 0 && Times > Longest / Len) TextTooLargeError("REPEAT", Longest);
  const std::int64_t Total = Len * Times;
  // An empty text or a count of 0 or less ends here. The loop below depends on it: with Done at 0
  // it would make no progress.
  if (Total == 0) return SetText(T, Text, 0);
  T.SetDataSize(static_cast<std::int32_t>(Total + 1));
  char* Dest = TextBuffer(T);
  // One copy of the text (an argument's, never in T's buffer), then the
  // part made so far doubles each step.
  std::memcpy(Dest, Text, static_cast<std::size_t>(Len));
  std::int64_t Done = Len;
  while (Done < Total) {
    // The last step copies only what is missing: 3 bytes repeated 5 times grow from 3 to 6 to 12
    // and then by 3 to 15. A step is at most Done, so source and target do not overlap, as memcpy
    // requires.
    const std::int64_t Step = std::min(Done, Total - Done);
    std::memcpy(Dest + Done, Dest, static_cast<std::size_t>(Step));
    Done += Step;
  }
  Dest[Total] = 0;
}

void Concat(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& A = Arg(T, 0);
  TExpToken& B = Arg(T, 1);
  Eval(A);
  Eval(B);
  // Each data size includes a terminator and the result needs just one: sizes 4 and 3 give 6. An
  // operand with size 0 is counted as an empty text of size 1.
  const std::int64_t Size = std::int64_t{std::max(A.FDataSize, 1)} + std::max(B.FDataSize, 1) - 1;
  if (Size > kMaxTextSize) TextTooLargeError("CONCAT");
  // The token is sized before the shared addition operator runs, which then writes the joined text
  // into it.
  T.SetDataSize(static_cast<std::int32_t>(Size));
  T.FDataDecimals = 0;
  EvaluateBinaryOperator(eoADD, A, B, Eval.LocaleID, T);
}

// ---- date and time functions ---------------------------------------------

void MSecsFunction(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& A = Arg(T, 0);
  Eval(A);
  if (A.FIsNull) return SetNull(T);
  const double Value = std::trunc(FloatOf(A));
  // Beyond the 64-bit range the truncation is an invalid operation.
  if (!(Value >= -9223372036854775808.0 && Value < 9223372036854775808.0)) throw EInvalidOp();
  const std::int64_t MSecs = static_cast<std::int64_t>(Value);
  std::int64_t Result = 0;
  switch (T.FTokenOperator) {
    case eoMSECSYEARS: Result = MSecsToYears(MSecs); break;
    case eoMSECSDAYS: Result = MSecsToDays(MSecs); break;
    case eoMSECSHOURS: Result = MSecsToHours(MSecs); break;
    case eoMSECSMINS: Result = MSecsToMinutes(MSecs); break;
    case eoMSECSSECS: Result = MSecsToSeconds(MSecs); break;
    default: Result = MSecsToMSecs(MSecs); break;
  }
  Store<std::int32_t>(T, static_cast<std::int32_t>(Result));
}

// These functions take no arguments, so no evaluation inputs are needed. The clock is read at each
// call, so two tokens in one expression can see different times.
void CurrentValue(TExpToken& T) {
  switch (T.FTokenOperator) {
    case eoCURDATE:
      // Adding kDateDelta turns the platform's day count into the stored day number;
      // EvaluateExtractFunction subtracts it again.
      Store<std::int32_t>(T, static_cast<std::int32_t>(Today()) + kDateDelta);
      break;
    case eoCURTIME:
      Store<std::int32_t>(T, DateTimeToTimeStamp(Now()).Time);
      break;
    case eoCURTIMESTAMP:
      Store<double>(T, TimeStampToMSecs(DateTimeToTimeStamp(Now())));
      break;
    default: {  // eoCURGUID
      const std::string GUID = NewGUIDStr();
      SetText(T, GUID.data(), static_cast<std::int64_t>(GUID.size()));
      break;
    }
  }
}

// ---- numeric functions ---------------------------------------------------

template <typename I>
I AbsInteger(I Value) {
  // Negating the smallest value would overflow: -32768 has no 16-bit counterpart, so it comes back
  // unchanged and still negative.
  if (Value == std::numeric_limits<I>::min()) return Value;  // has no positive form
  return static_cast<I>(Value < 0 ? -Value : Value);
}

void StoreBCD(TExpToken& T, Currency Value) {
  TBCDValue BCD{};
  // The scale is that of the result token, not of the operand the value came from.
  CurrToBCDValue(T.FDataDecimals, BCD, Value);
  // Taking the larger size means an already bigger buffer is not shrunk.
  T.AllocateValueBuffer(std::max<std::int32_t>(T.FValueBufferSize, sizeof(BCD)));
  std::memcpy(T.FValue, &BCD, sizeof(BCD));
}

Currency CurrencyOf(const TExpToken& T) {
  if (T.FValue == nullptr || T.FValueBufferSize < 34) return 0;
  return BCDValueToCurr(T.FValue);
}

void Abs(TExpToken& T, const TExpToken& A) {
  // Each case stores the result in the operand's own representation, without conversion. A type
  // not listed leaves T's value untouched.
  switch (A.FDataType) {
    case dtSmallInt: Store(T, AbsInteger(Load<std::int16_t>(A))); break;
    case dtInteger: Store(T, AbsInteger(Load<std::int32_t>(A))); break;
    case dtLargeInt: Store(T, AbsInteger(Load<std::int64_t>(A))); break;
    case dtWord: Store(T, Load<std::uint16_t>(A)); break;
    case dtFloat: Store(T, std::fabs(Load<double>(A))); break;
    case dtBCD: StoreBCD(T, AbsInteger(CurrencyOf(A))); break;
    default: break;
  }
}

// ROUND and TRUNCATE: integers unchanged, floats and BCD to Digits decimals.
void RoundOrTruncate(TExpToken& T, const TExpToken& A, std::uint8_t Digits) {
  // One function serves both operators, told apart only by T's operator. Digits matters for floats
  // and BCD values alone.
  const bool Round = T.FTokenOperator == eoROUND;
  switch (A.FDataType) {
    case dtSmallInt: Store(T, Load<std::int16_t>(A)); break;
    case dtInteger: Store(T, Load<std::int32_t>(A)); break;
    case dtLargeInt: Store(T, Load<std::int64_t>(A)); break;
    case dtWord: Store(T, Load<std::uint16_t>(A)); break;
    case dtFloat: {
      const double X = Load<double>(A);
      Store(T, Round ? RoundFloat(Digits, X) : TruncateFloat(Digits, X));
      break;
    }
    case dtBCD: {
      const Currency C = CurrencyOf(A);
      StoreBCD(T, Round ? RoundCurr(Digits, C) : TruncateCurr(Digits, C));
      break;
    }
    default: break;
  }
}

// CEILING and FLOOR over the whole 64-bit range of their result.
void CeilingOrFloor(TExpToken& T, double X) {
  const double R = T.FTokenOperator == eoCEILING ? std::ceil(X) : std::floor(X);
  // The range is tested after rounding, since that is the value being cast. As in MSecsFunction,
  // the negated form refuses NaN as well.
  if (!(R >= -9223372036854775808.0 && R < 9223372036854775808.0)) throw EInvalidOp();
  Store<std::int64_t>(T, static_cast<std::int64_t>(R));
}

double RandomFloat() {
  // One generator per thread, seeded on the thread's first call, so concurrent evaluations need no
  // lock and do not share a sequence.
  thread_local std::mt19937_64 Generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(Generator);
}

std::int32_t RandomInteger(std::int32_t Range) {
  thread_local std::mt19937 Generator{std::random_device{}()};
  // Range must be at least 1, or the bounds would be reversed; Rand checks this before calling.
  return std::uniform_int_distribution<std::int32_t>(0, Range - 1)(Generator);
}

void Rand(TExpToken& T, const TEvaluation& Eval) {
  TExpToken* N = T.GetArgumentExpToken(0);
  if (N != nullptr) Eval(*N);
  // With no argument, or a NULL one, the result is a fraction from 0 up to but not including 1.
  if (N == nullptr || N->FIsNull) return Store<double>(T, RandomFloat());
  // A range of 0 or less has no whole number below it: 0.
  const std::int32_t Range = IntegerOf(*N);
  // With an argument the result is a whole number, still stored as a double: RAND(6) gives 0 to 5.
  Store<double>(T, Range > 0 ? RandomInteger(Range) : 0.0);
}

void NumericFunction(TExpToken& T, const TEvaluation& Eval) {
  const TExpOperator Op = T.FTokenOperator;
  // PI and RAND are answered before argument 0 is fetched, because Arg raises an error when it is
  // absent.
  if (Op == eoPI) return Store<double>(T, std::numbers::pi);
  if (Op == eoRAND) return Rand(T, Eval);
  TExpToken& A = Arg(T, 0);
  Eval(A);
  TExpToken* B = nullptr;
  // Only operators whose second argument is required are listed. The digits of ROUND and TRUNCATE
  // are optional and are fetched further down.
  if (Op == eoATAN2 || Op == eoPOWER || Op == eoMOD) {
    B = &Arg(T, 1);
    Eval(*B);
  }
  // MOD leaves before the NULL test, so the binary operator receives NULL operands and decides the
  // result itself.
  if (Op == eoMOD) return EvaluateBinaryOperator(eoMOD, A, *B, Eval.LocaleID, T);
  if (A.FIsNull || (B != nullptr && B->FIsNull)) return SetNull(T);
  if (Op == eoABS) return Abs(T, A);
  if (Op == eoROUND || Op == eoTRUNCATE) {
    TExpToken* Digits = T.GetArgumentExpToken(1);
    if (Digits != nullptr) Eval(*Digits);
    const std::uint8_t D =
        Digits != nullptr ? static_cast<std::uint8_t>(IntegerOf(*Digits)) : std::uint8_t{0};
    return RoundOrTruncate(T, A, D);
  }
  const double X = FloatOf(A);
  if (Op == eoCEILING || Op == eoFLOOR) return CeilingOrFloor(T, X);
  // Zero gives 0, and so does NaN, which fails both comparisons.
  if (Op == eoSIGN) return Store<std::int32_t>(T, X > 0 ? 1 : X < 0 ? -1 : 0);
  // The functions whose errors give NULL.
  auto NullOrStore = [&T](bool Valid, double Value) {
    if (!Valid || !std::isfinite(Value)) return SetNull(T);
    Store<double>(T, Value);
  };
  switch (Op) {
    case eoACOS: return NullOrStore(X >= -1 && X <= 1, std::acos(X));
    case eoASIN: return NullOrStore(X >= -1 && X <= 1, std::asin(X));
    case eoCOT: {
      const double Tangent = std::tan(X);
      // A tangent of exactly 0 has no reciprocal, so COT(0) is NULL.
      return NullOrStore(Tangent != 0, 1 / Tangent);
    }
    case eoEXP: return NullOrStore(true, std::exp(X));
    case eoLOG: return NullOrStore(X > 0, std::log(X));
    case eoLOG10: return NullOrStore(X > 0, std::log10(X));
    default: break;
  }
  // The functions whose errors propagate.
  double R = 0;
  switch (Op) {
    case eoATAN: R = std::atan(X); break;
    case eoATAN2: R = std::atan2(X, FloatOf(*B)); break;
    case eoCOS: R = std::cos(X); break;
    case eoSIN: R = std::sin(X); break;
    case eoTAN: R = std::tan(X); break;
    case eoDEGREES: R = X * (180 / std::numbers::pi); break;
    case eoRADIANS: R = X * (std::numbers::pi / 180); break;
    case eoSQRT:
      if (X < 0) throw EInvalidOp();
      R = std::sqrt(X);
      break;
    case eoPOWER: {
      const double Y = FloatOf(*B);
      // A negative base works only with a whole exponent: POWER(-8, 2) is 64, while POWER(-8, 0.5)
      // has no real result and throws.
      if (X < 0 && std::trunc(Y) != Y) throw EInvalidOp();
      R = std::pow(X, Y);
      break;
    }
    default: return;
  }
  // Every function of the second switch passes its result through this check, so a new case there
  // only has to set R.
  Store<double>(T, CheckFloatResult(R));
}

// ---- conditional functions -----------------------------------------------

void Assign(TExpToken& T, TExpToken& Chosen, const TEvaluation& Eval) {
  // The branch is evaluated only once it has been chosen, so an error or a costly call in another
  // branch does not occur.
  Eval(Chosen);
  AssignTokenValue(T, Chosen);
}

void Conditional(TExpToken& T, const TEvaluation& Eval) {
  switch (T.FTokenOperator) {
    case eoIF: {
      TExpToken& Condition = Arg(T, 0);
      Eval(Condition);
      return Assign(T, WordOf(Condition) != 0 ? Arg(T, 1) : Arg(T, 2), Eval);
    }
    case eoIFNULL: {
      TExpToken& X = Arg(T, 0);
      Eval(X);
      // This takes three arguments: the tested value, the result when it is NULL and the result
      // when it is not. The tested value itself is not returned.
      return Assign(T, X.FIsNull ? Arg(T, 1) : Arg(T, 2), Eval);
    }
    case eoCOALESCE:
      for (std::int32_t i = 0; i < T.ArgumentCount(); ++i) {
        TExpToken& A = Arg(T, i);
        Eval(A);
        // The loop stops at the first argument that is not NULL, and those after it are not
        // evaluated.
        if (!A.FIsNull) return AssignTokenValue(T, A);
      }
      return SetNull(T);
    case eoNULLIF: {
      TExpToken& A = Arg(T, 0);
      TExpToken& B = Arg(T, 1);
      Eval(A);
      Eval(B);
      // Argument 2 is the verifier's boolean work slot for the comparison.
      TExpToken& Equal = Arg(T, 2);
      // The slot is not evaluated as an argument, so nothing else clears a NULL flag left from an
      // earlier row.
      Equal.FIsNull = false;
      EvaluateBinaryOperator(eoEQ, A, B, Eval.LocaleID, Equal);
      if (WordOf(Equal) != 0) return SetNull(T);
      return T.CopyValue(A);
    }
    case eoCASE: {
      TExpToken& Conditions = Arg(T, 0);
      TExpToken& Results = Arg(T, 1);
      // Conditions and results are two parallel lists under arguments 0 and 1, matched by index.
      // Results needs one entry more than Conditions for the ELSE value.
      const std::int32_t Count = Conditions.ArgumentCount();
      for (std::int32_t i = 0; i < Count; ++i) {
        TExpToken& Condition = Arg(Conditions, i);
        Eval(Condition);
        if (WordOf(Condition) != 0) return Assign(T, Arg(Results, i), Eval);
      }
      // No condition held, so the last result is taken: with two conditions and three results that
      // is index 2.
      return Assign(T, Arg(Results, Results.ArgumentCount() - 1), Eval);
    }
    default:  // eoCASEOPTION, eoCASERESULT by themselves
      for (std::int32_t i = 0; i < T.ArgumentCount(); ++i) Eval(Arg(T, i));
      return;
  }
}

// ---- text search and table functions --------------------------------------

void TextSearchFunction(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& Words = Arg(T, 0);
  TExpToken& Field = Arg(T, 1);
  Eval(Words);
  Eval(Field);
  TDataCursorServices* Cursor = CursorOfDataSource(Field);
  const bool Search = T.FTokenOperator == eoTEXTSEARCH;
  // A field with no cursor behind it is no error: the search finds nothing and gives false or 0.
  if (Cursor == nullptr) {
    if (Search) StoreBoolean(T, false);
    else Store<std::int32_t>(T, 0);
    return;
  }
  const char* Text = TextOf(Words);
  const std::int32_t TextLen = static_cast<std::int32_t>(std::strlen(Text));
  // The field's value: a text up to its terminator, a BLOB its bytes.
  const void* Value = Field.FIsNull ? "" : static_cast<const void*>(Field.FValue);
  std::int32_t ValueLen = 0;
  // A memo's data size includes its terminating zero, which is not part of the searched text,
  // hence the minus 1. The clamp keeps an empty memo from giving -1 and any length from passing
  // the end of the buffer.
  if (Field.FDataType == dtString) ValueLen = TextLength(Field);
  else if (!Field.FIsNull && Field.FValue != nullptr)
    ValueLen = std::clamp(Field.FSubType == stMemo ? Field.FDataSize - 1 : Field.FDataSize, 0,
                          Field.FValueBufferSize);
  if (Search) {
    StoreBoolean(T, Cursor->TextSearch(Field.FFieldNumber, Field.FFieldName, Text, TextLen,
                                       Value, ValueLen));
  } else {
    Store<std::int32_t>(T, Cursor->TextOccurs(Field.FFieldNumber, Field.FFieldName, Text,
                                              TextLen, Value, ValueLen));
  }
}

void LastAutoInc(TExpToken& T) {
  std::int32_t Result = 0;
  // Both the table and its cursor may be absent; the result is then 0 and not NULL.
  if (TSourceTableServices* Table = DataSourceTable(T))
    if (TDataCursorServices* Cursor = Table->DataCursor()) Result = Cursor->LastAutoIncID();
  Store<std::int32_t>(T, Result);
}

// ---- aggregates: the value of the current row --------------------------------

void AggregateStep(TExpToken& T, const TEvaluation& Eval) {
  TExpToken& A = Arg(T, 0);
  Eval(A);
  // Nothing is accumulated here: the token just receives the current row's value.
  T.CopyValue(A);
  // The separator of LIST is evaluated for its own token only; it does not become part of T's
  // value.
  if (T.FTokenOperator == eoLIST)
    if (TExpToken* Separator = T.GetArgumentExpToken(1)) Eval(*Separator);
}

}  // namespace

std::int64_t LongestRepeatedText() {
  // One byte is kept for the terminator: a limit of 1000 gives 999. The clamp keeps the result
  // between 0 and 2^31 - 2, so Repeat can cast its size to 32 bits.
  return std::clamp<std::int64_t>(StatementMemoryLimit(), 1, kMaxTextSize) - 1;
}

// ---- EXTRACT -------------------------------------------------------------------

void EvaluateExtractFunction(const TExpToken& Operand, TExpToken& Result) {
  if (Operand.FIsNull) return SetNull(Result);
  // The date part as a day number (0: none) and the time of day.
  std::int32_t Day = 0;
  std::int64_t MSecs = 0;
  // A date leaves the time at 0 and a time leaves the day at 0, so the hour of a date and the year
  // of a time are 0 and not NULL.
  switch (Operand.FDataType) {
    case dtDate: Day = Load<std::int32_t>(Operand); break;
    case dtTime: MSecs = Load<std::int32_t>(Operand); break;
    case dtTimeStamp: {
      // The timestamp is a count of milliseconds held in a double, so it is rounded to a whole
      // number before being split into day and time.
      const TTimeStamp Stamp = MSecsToTimeStamp(std::round(Load<double>(Operand)));
      Day = Stamp.Date;
      MSecs = Stamp.Time;
      break;
    }
    default: break;
  }
  // A day number outside the calendar has no date parts.
  const bool HasDate = Day >= 1 && Day <= kMaxDateNumber;
  const TDateTime Date = HasDate ? static_cast<TDateTime>(Day - kDateDelta) : 0;
  int Year = 0, Month = 0, DayOfMonth = 0;
  if (HasDate) DecodeDate(Date, Year, Month, DayOfMonth);
  std::int64_t Value = 0;
  switch (Result.FTokenOperator) {
    case eoEXTRACTYEAR: Value = Year; break;
    case eoEXTRACTMONTH: Value = Month; break;
    case eoEXTRACTDAY: Value = DayOfMonth; break;
    // Date is 0 when there is no valid day, which would look like a real date to these routines,
    // so HasDate is tested again.
    case eoEXTRACTWEEK: Value = HasDate ? WeekOfYear(Date) : 0; break;
    case eoEXTRACTDAYOFWEEK: Value = HasDate ? DayOfWeekMondayFirst(Date) : 0; break;
    case eoEXTRACTDAYOFYEAR: Value = HasDate ? DayOfYear(Date) : 0; break;
    // For 13:45:30.250 the time is 49530250: dividing by 3600000 gives hour 13, by 60000 gives 825
    // and modulo 60 minute 45, by 1000 gives 49530 and modulo 60 second 30, with 250 left over.
    case eoEXTRACTHOUR: Value = MSecs / 3600000; break;
    case eoEXTRACTMINUTE: Value = MSecs / 60000 % 60; break;
    case eoEXTRACTSECOND: Value = MSecs / 1000 % 60; break;
    case eoEXTRACTMSECOND: Value = MSecs % 1000; break;
    default: break;
  }
  Store<std::int32_t>(Result, static_cast<std::int32_t>(Value));
}

// ---- dispatch ------------------------------------------------------------------

void EvaluateFunction(TExpToken* Token, std::uint8_t* RecordData, TClientData ClientData,
                      pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  const TEvaluation Eval{RecordData, ClientData, FieldCallback, LocaleID};
  TExpToken& T = *Token;
  // Handlers shared by several operators look at T.FTokenOperator again, so a new operator needs a
  // case both here and in its handler.
  switch (T.FTokenOperator) {
    case eoUPPER:
    case eoLOWER: {
      TExpToken& A = Arg(T, 0);
      Eval(A);
      return CaseFunction(T, A, LocaleID);
    }
    case eoSUBSTRING: return Substring(T, Eval);
    case eoREPLACE: return Replace(T, Eval);
    case eoPOS:
    case eoOCCURS: return PosOrOccurs(T, Eval);
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH: return Trim(T, Eval);
    case eoLENGTH: {
      TExpToken& A = Arg(T, 0);
      Eval(A);
      // The length of a NULL text is 0 and not NULL, since TextLength reads NULL as the empty
      // text.
      return Store<std::int32_t>(T, TextLength(A));
    }
    case eoLEFT:
    case eoRIGHT: return LeftOrRight(T, Eval);
    case eoREPEAT: return Repeat(T, Eval);
    case eoCONCAT: return Concat(T, Eval);
    case eoCAST: {
      TExpToken& A = Arg(T, 0);
      Eval(A);
      return CastTokenValue(T, A);
    }
    case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK: case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE: case eoEXTRACTSECOND: case eoEXTRACTMSECOND: {
      TExpToken& A = Arg(T, 0);
      Eval(A);
      return EvaluateExtractFunction(A, T);
    }
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS:
    case eoMSECSSECS: case eoMSECSMSECS: return MSecsFunction(T, Eval);
    case eoCURDATE: case eoCURTIME: case eoCURTIMESTAMP: case eoCURGUID: return CurrentValue(T);
    case eoABS: case eoROUND: case eoTRUNCATE: case eoMOD: case eoACOS: case eoASIN:
    case eoATAN: case eoATAN2: case eoCEILING: case eoCOS: case eoCOT: case eoDEGREES:
    case eoEXP: case eoFLOOR: case eoLOG: case eoLOG10: case eoPI: case eoPOWER:
    case eoRADIANS: case eoRAND: case eoSIGN: case eoSIN: case eoSQRT: case eoTAN:
      return NumericFunction(T, Eval);
    case eoIF: case eoIFNULL: case eoCOALESCE: case eoNULLIF: case eoCASE:
    case eoCASEOPTION: case eoCASERESULT: return Conditional(T, Eval);
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: return TextSearchFunction(T, Eval);
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: return LastAutoInc(T);
    case eoSUM: case eoRUNSUM: case eoCOUNT: case eoMIN: case eoMAX: case eoAVG:
    case eoSTDDEV: case eoLIST: return AggregateStep(T, Eval);
    case eoCUSTOMFUNC:
      return EvaluateCustomFunction(T, RecordData, ClientData, FieldCallback, LocaleID);
    default:  // eoSUBEXISTS, eoNOTSUBEXISTS: answered by the SQL engine
      return;
  }
}

}  // namespace tarvel
