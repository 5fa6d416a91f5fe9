// The operators by pair of operand types (contract in ExpressionOperators.h).

#include "engine/expr/ExpressionOperators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/expr/FloatErrors.h"
#include "engine/expr/ValueConversion.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "platform/os/Int128.h"
#include "engine/base/LocaleCompare.h"

namespace tarvel {

namespace {

// Evaluates unary and binary operators over typed tokens, choosing the branch from the operand
// types and writing into a Result token. The public functions settle NULL handling first, then
// pass the operands to a comparison, logic or arithmetic routine; operands are read through
// ValueBytes or TextOf, and results are written through ResultBytes. A pair of types that no
// branch accepts leaves Result's value as it was. The width written follows the operands, not
// Result.FDataType; only the boolean guard looks at that field. Currency amounts travel as scaled
// 64-bit integers, with __int128 intermediates that are range-checked before they are stored.
constexpr std::int64_t kMsPerDay = 86400000;
// Decimals of every BCD an operator stores: whole ten-thousandths.
constexpr std::uint8_t kCurrencyDecimals = 4;
// The widest fixed-width value (a BCD record).
constexpr std::int32_t kWidestValue = 34;

// Stands in for an absent operand, so such an operand reads as zero. It is kWidestValue bytes
// long, so no caller may ask ValueBytes for a larger Width.
const std::uint8_t kZeroValue[kWidestValue] = {};

// ---- reading operands ----------------------------------------------------------

// The operand's value bytes, or zeros when its buffer is missing or narrower
// than Width (never a read outside the buffer).
const std::uint8_t* ValueBytes(const TExpToken& T, std::int32_t Width) {
  // A buffer that is too narrow counts as missing as a whole: a 2-byte buffer read as a 4-byte
  // integer gives 0, not a partly filled number.
  if (T.FValue == nullptr || T.FValueBufferSize < Width) return kZeroValue;
  return T.FValue;
}

// Copies the bytes with memcpy because FValue is a plain byte buffer: reading through a cast
// pointer would break the alignment and aliasing rules.
template <class V>
V OperatorLoad(const TExpToken& T) {
  V Value;
  std::memcpy(&Value, ValueBytes(T, sizeof(V)), sizeof(V));
  return Value;
}

// The result's buffer, made at least Width bytes wide.
std::uint8_t* ResultBytes(TExpToken& T, std::int32_t Width) {
  // An existing buffer that is wide enough is kept, so pointers into it stay usable; otherwise
  // they must be taken again after this call.
  if (T.FValue == nullptr || T.FValueBufferSize < Width) T.AllocateValueBuffer(Width);
  return T.FValue;
}

// Value is passed by value, so both operands of a numeric operator have been read before Result's
// buffer is touched or reallocated.
template <class V>
void OperatorStore(TExpToken& T, V Value) {
  std::memcpy(ResultBytes(T, sizeof(V)), &Value, sizeof(V));
}

std::int16_t OperatorWord(const TExpToken& T) { return OperatorLoad<std::int16_t>(T); }
void OperatorSetWord(TExpToken& T, std::int16_t Value) { OperatorStore(T, Value); }
// True is stored as -1, all bits set. When Result is a boolean, TBooleanGuard turns that into 1 on
// return; other result types keep the -1.
void OperatorSetTruth(TExpToken& T, bool Value) { OperatorSetWord(T, Value ? -1 : 0); }

// A zero-terminated view of a string or BLOB operand. The text ends at its
// first zero byte within FDataSize (within the buffer when FDataSize is
// larger); a text that fills that span without a zero is copied into Scratch.
const char* TextOf(const TExpToken& T, std::string& Scratch) {
  // The returned pointer refers either to the token's buffer or to Scratch, so both must outlive
  // its use. Two texts used together need two Scratch strings, as the second assign would destroy
  // the first text.
  if (T.FValue == nullptr || T.FValueBufferSize <= 0) return "";
  // A data size of zero or less means the size is not known, and the whole buffer is searched for
  // the terminator.
  std::int32_t Span = T.FDataSize > 0 ? T.FDataSize : T.FValueBufferSize;
  if (Span > T.FValueBufferSize) Span = T.FValueBufferSize;
  const char* Text = reinterpret_cast<const char*>(T.FValue);
  const void* End = std::memchr(Text, 0, static_cast<std::size_t>(Span));
  if (End != nullptr) return Text;
  if (Span < T.FValueBufferSize) {
    // The byte after the span is inside the buffer: end the text there
    // without copying only when it is already a zero.
    if (Text[Span] == 0) return Text;
  }
  // With FDataSize 3, a 3-byte buffer and the bytes 'abc', no terminator lies inside the buffer,
  // so the copy supplies one.
  Scratch.assign(Text, static_cast<std::size_t>(Span));
  return Scratch.c_str();
}

// ---- type classes ----------------------------------------------------------------

bool OperatorIsText(std::uint8_t T) { return T == dtString || T == dtBlob; }
// 16- and 32-bit integers (32-bit results).
bool IsShortInt(std::uint8_t T) { return T == dtSmallInt || T == dtInteger || T == dtWord; }
bool OperatorIsInt(std::uint8_t T) { return IsShortInt(T) || T == dtLargeInt; }
// Leaves out timestamps and BCD, so branches that test with it must handle those types separately.
bool IsIntOrFloat(std::uint8_t T) { return OperatorIsInt(T) || T == dtFloat; }
bool IsBytes(std::uint8_t T) { return T == dtBytes || T == dtVarBytes; }

// An integer operand widened to 64 bits (a 16-bit unsigned zero-extended).
std::int64_t IntOf(const TExpToken& T) {
  // Dates and times are read as plain 32-bit counts. Types not listed, including floats and BCD,
  // give 0, so callers test the type first.
  switch (T.FDataType) {
    case dtSmallInt: return OperatorLoad<std::int16_t>(T);
    case dtWord: return OperatorLoad<std::uint16_t>(T);
    case dtInteger: case dtDate: case dtTime: return OperatorLoad<std::int32_t>(T);
    case dtLargeInt: return OperatorLoad<std::int64_t>(T);
    default: return 0;
  }
}

// The low 32 bits of an integer operand.
std::uint32_t Low32Of(const TExpToken& T) { return static_cast<std::uint32_t>(IntOf(T)); }

// An integer or float operand as an extended-precision number.
long double NumberOf(const TExpToken& T) {
  // A timestamp is held as a double, like a float, though IsIntOrFloat does not accept it.
  if (T.FDataType == dtFloat || T.FDataType == dtTimeStamp)
    return static_cast<long double>(OperatorLoad<double>(T));
  return static_cast<long double>(IntOf(T));
}

// The currency is a count of ten-thousandths, so 2.5 is handled as 25000. An operand without a
// full-width buffer is converted from zero bytes.
Currency OperatorCurrencyOf(const TExpToken& T) { return BCDValueToCurr(ValueBytes(T, kWidestValue)); }

// ---- writing results ----------------------------------------------------------------

void StoreInt32(TExpToken& T, std::uint32_t Value) { OperatorStore(T, static_cast<std::int32_t>(Value)); }
// As in StoreInt32, the caller computes in unsigned arithmetic, where overflow wraps instead of
// being undefined; the cast only restores the sign.
void StoreInt64(TExpToken& T, std::uint64_t Value) { OperatorStore(T, static_cast<std::int64_t>(Value)); }

// A float result: not a number raises EInvalidOp, beyond the double range
// EOverflow; the result is written only when it fits.
void StoreFloat(TExpToken& T, long double Value) {
  // This test has to stand on its own because a comparison with NaN is false, so the range test
  // below would let it pass. An infinity does fail that range test and raises EOverflow.
  if (std::isnan(Value)) throw EInvalidOp();
  if (std::fabs(Value) > static_cast<long double>(DBL_MAX)) throw EOverflow();
  OperatorStore(T, static_cast<double>(Value));
}

// A currency result as a BCD of four decimals; beyond the currency range
// raises EInvalidOp.
void StoreCurrency(TExpToken& T, __int128 Value) {
  // Checked before the narrowing cast, which would otherwise drop the high bits silently. The
  // limits are those of the scaled 64-bit count, about 922 trillion whole units either way.
  if (Value > INT64_MAX || Value < INT64_MIN) throw EInvalidOp();
  TBCDValue BCD;
  CurrToBCDValue(kCurrencyDecimals, BCD, static_cast<Currency>(Value));
  // The buffer is requested by kWidestValue but filled by sizeof(BCD), so the record must not grow
  // beyond that constant.
  std::memcpy(ResultBytes(T, kWidestValue), &BCD, sizeof(BCD));
}

// An arithmetic NULL: the flag, and the value zero-filled over FDataSize.
void SetArithmeticNull(TExpToken& T) {
  T.FIsNull = true;
  // Clears no more than the buffer holds and allocates nothing when there is none; the flag alone
  // then marks the NULL.
  if (T.FValue != nullptr && T.FDataSize > 0)
    std::memset(T.FValue, 0, static_cast<std::size_t>(std::min(T.FDataSize, T.FValueBufferSize)));
}

// Normalises Result's word on every way out when Result is a boolean.
class TBooleanGuard {
 public:
  // Must be constructed before the first return of a public function, so that its destructor also
  // runs on early returns and when a store throws.
  explicit TBooleanGuard(TExpToken& Result) : FResult(Result) {}
  ~TBooleanGuard() {
    // Rewrites the word even when no branch stored a result, so a boolean Result ends as 0 or 1.
    // Without a usable buffer the word reads as 0, and the store allocates one.
    if (FResult.FDataType == dtBoolean) OperatorSetWord(FResult, NormalizeBoolean(OperatorWord(FResult)));
  }
  TBooleanGuard(const TBooleanGuard&) = delete;
  // Copying is ruled out so that a single guard normalises the word once, at the end of the
  // function that owns it.
  TBooleanGuard& operator=(const TBooleanGuard&) = delete;

 private:
  TExpToken& FResult;
};

// ---- comparisons ----------------------------------------------------------------

bool IsComparison(std::uint8_t Op) { return Op >= eoEQ && Op <= eoLE; }
// Needs eoEQ and eoNE to come before eoGT, so that the range eoGT to eoLE holds just the four
// ordering operators.
bool IsOrdering(std::uint8_t Op) { return Op >= eoGT && Op <= eoLE; }

template <class V>
int OperatorOrder(V Left, V Right) {
  // Compares instead of subtracting, because the difference of two far-apart 64-bit integers could
  // overflow.
  return Left < Right ? -1 : (Right < Left ? 1 : 0);
}

// Only the sign of the order counts, so the result of a text comparison can be passed in whatever
// its size.
bool OperatorTestOrder(std::uint8_t Op, int OperatorOrder) {
  switch (Op) {
    case eoEQ: return OperatorOrder == 0;
    case eoNE: return OperatorOrder != 0;
    case eoGT: return OperatorOrder > 0;
    case eoLT: return OperatorOrder < 0;
    case eoGE: return OperatorOrder >= 0;
    case eoLE: return OperatorOrder <= 0;
    default: return false;
  }
}

int CompareTexts(const TExpToken& Left, const TExpToken& Right, std::int32_t LocaleID) {
  std::string LeftScratch, RightScratch;
  // The two scratch strings are locals because either text may need a copy, and both must live
  // until the comparison returns.
  return LocaleCompareStr(LocaleID, TextOf(Left, LeftScratch), TextOf(Right, RightScratch),
                          false, 0);
}

// The order of two non-NULL operands of an accepted pair; false when the
// pair (or the operator for it) is not accepted.
bool CompareValues(std::uint8_t Op, const TExpToken& Left, const TExpToken& Right,
                   std::int32_t LocaleID, int& Result) {
  // The pairs are tested from specific to general. Dates and times match only the combinations
  // named here; comparing a date with an integer, for example, is not accepted.
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  if (OperatorIsText(L) && OperatorIsText(R)) {
    Result = CompareTexts(Left, Right, LocaleID);
    return true;
  }
  if (L == dtDate && R == dtDate) {
    Result = OperatorOrder(OperatorLoad<std::int32_t>(Left), OperatorLoad<std::int32_t>(Right));
    return true;
  }
  if (L == dtDate && R == dtTimeStamp) {
    // A date counts days and a timestamp milliseconds, so the date is scaled up: day 2 becomes
    // 172800000 and equals a timestamp of that value.
    Result = OperatorOrder(static_cast<long double>(OperatorLoad<std::int32_t>(Left)) * kMsPerDay,
                   static_cast<long double>(OperatorLoad<double>(Right)));
    return true;
  }
  if (L == dtTimeStamp && R == dtDate) {
    Result = OperatorOrder(static_cast<long double>(OperatorLoad<double>(Left)),
                   static_cast<long double>(OperatorLoad<std::int32_t>(Right)) * kMsPerDay);
    return true;
  }
  if (L == dtTime && R == dtTime) {
    Result = OperatorOrder(OperatorLoad<std::int32_t>(Left), OperatorLoad<std::int32_t>(Right));
    return true;
  }
  if (L == dtTimeStamp && R == dtTimeStamp) {
    Result = OperatorOrder(OperatorLoad<double>(Left), OperatorLoad<double>(Right));
    return true;
  }
  if (OperatorIsInt(L) && OperatorIsInt(R)) {
    // Both sides are widened to 64 bits first, so an unsigned word of 65535 compares as greater
    // than a small integer of -1 rather than equal to it.
    Result = OperatorOrder(IntOf(Left), IntOf(Right));
    return true;
  }
  if (L == dtFloat && R == dtFloat) {  // exact in double precision
    Result = OperatorOrder(OperatorLoad<double>(Left), OperatorLoad<double>(Right));
    return true;
  }
  if (IsIntOrFloat(L) && IsIntOrFloat(R)) {  // at least one float
    Result = OperatorOrder(NumberOf(Left), NumberOf(Right));
    return true;
  }
  if (L == dtBCD && R == dtBCD) {
    Result = OperatorOrder(OperatorCurrencyOf(Left), OperatorCurrencyOf(Right));
    return true;
  }
  if (L == dtBCD && IsIntOrFloat(R)) {
    // The number is scaled up rather than the currency down, which keeps the currency side a whole
    // number: BCD 2.5 is 25000 and is compared with 2.5 * 10000.
    Result = OperatorOrder(static_cast<long double>(OperatorCurrencyOf(Left)), NumberOf(Right) * kCurrencyScale);
    return true;
  }
  if (IsIntOrFloat(L) && R == dtBCD) {
    Result = OperatorOrder(NumberOf(Left) * kCurrencyScale, static_cast<long double>(OperatorCurrencyOf(Right)));
    return true;
  }
  // From here on the pairs have no order, only equality, so Result is 0 for equal and 1 for
  // different and must not be read as greater.
  if (Op != eoEQ && Op != eoNE) return false;
  if ((L == dtBoolean && (R == dtBoolean || OperatorIsInt(R))) || (OperatorIsInt(L) && R == dtBoolean)) {
    // Both sides are reduced to truth before comparing: a boolean stored as -1 equals the integer
    // 5, since both are nonzero.
    const bool LeftTrue = L == dtBoolean ? OperatorWord(Left) != 0 : IntOf(Left) != 0;
    const bool RightTrue = R == dtBoolean ? OperatorWord(Right) != 0 : IntOf(Right) != 0;
    Result = LeftTrue == RightTrue ? 0 : 1;
    return true;
  }
  if (IsBytes(L) && IsBytes(R)) {
    // Over the left operand's size, within both buffers.
    std::int32_t Count = std::max(Left.FDataSize, 0);
    // The smallest of the three sizes wins, and bytes beyond it are not compared. With a count of
    // zero memcmp is skipped and the operands are equal.
    Count = std::min({Count, Left.FValueBufferSize, Right.FValueBufferSize});
    Result = Count > 0 && std::memcmp(Left.FValue, Right.FValue, static_cast<std::size_t>(Count)) != 0
                 ? 1
                 : 0;
    return true;
  }
  return false;
}

void EvaluateComparison(std::uint8_t Op, const TExpToken& Left, const TExpToken& Right,
                        std::int32_t LocaleID, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  // Ordering with a text left operand: no null flags; a NULL text is the
  // empty text it stores.
  if (IsOrdering(Op) && OperatorIsText(L)) {
    // Must come before the NULL test below, which would otherwise decide these cases from the
    // flags. A right operand of another type leaves Result unwritten.
    if (OperatorIsText(R) || (R == dtUnknown && (Op == eoGE || Op == eoLE)))
      OperatorSetTruth(Result, OperatorTestOrder(Op, CompareTexts(Left, Right, LocaleID)));
    return;
  }
  if (Left.FIsNull || Right.FIsNull) {
    // Two NULLs are equal, so eoEQ, eoGE and eoLE give true. With just one NULL only eoNE is true;
    // eoGT and eoLT are false in both cases.
    const bool Both = Left.FIsNull && Right.FIsNull;
    switch (Op) {
      case eoEQ: OperatorSetTruth(Result, Both); break;
      case eoNE: OperatorSetTruth(Result, !Both); break;
      case eoGE: case eoLE: OperatorSetTruth(Result, Both); break;
      default: OperatorSetTruth(Result, false); break;
    }
    return;
  }
  if ((L == dtUnknown || R == dtUnknown) && L != dtBoolean) {
    // A non-NULL operand of unknown type is different from anything, so only equality and
    // inequality get an answer; ordering operators store nothing.
    if (Op == eoEQ) OperatorSetTruth(Result, false);
    if (Op == eoNE) OperatorSetTruth(Result, true);
    return;
  }
  int OperatorOrder = 0;
  if (CompareValues(Op, Left, Right, LocaleID, OperatorOrder)) OperatorSetTruth(Result, OperatorTestOrder(Op, OperatorOrder));
}

// ---- arithmetic ------------------------------------------------------------------

bool IsZeroDivisor(const TExpToken& Right) {
  if (OperatorIsInt(Right.FDataType)) return IntOf(Right) == 0;
  if (Right.FDataType == dtFloat) return OperatorLoad<double>(Right) == 0.0;
  // Tests the converted currency, the same value that Divide divides by, so a BCD whose currency
  // form is 0 counts as a zero divisor.
  if (Right.FDataType == dtBCD) return OperatorCurrencyOf(Right) == 0;
  return false;
}

// Appends the right text to the left one in Result, cut to Result's buffer.
// Allocates only for a text that fills its span without a zero.
void Concatenate(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  std::string LeftScratch, RightScratch;
  const char* LeftText = TextOf(Left, LeftScratch);
  const char* RightText = TextOf(Right, RightScratch);
  // Asks for one byte only, enough for the terminator. The caller must size Result for the full
  // text beforehand, or it is cut.
  std::uint8_t* Dest = ResultBytes(Result, 1);
  // One byte is held back for the terminator. With a 6-byte buffer Room is 5, so 'abcd' and 'xyz'
  // give 4 + 1 characters: 'abcdx'.
  const std::size_t Room = static_cast<std::size_t>(Result.FValueBufferSize) - 1;
  const std::size_t LeftCount = std::min(std::strlen(LeftText), Room);
  const std::size_t RightCount = std::min(std::strlen(RightText), Room - LeftCount);
  std::memmove(Dest, LeftText, LeftCount);
  std::memmove(Dest + LeftCount, RightText, RightCount);
  Dest[LeftCount + RightCount] = 0;
}

void Add(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  // Date and time sums stay 32-bit and wrap on overflow. Adding an integer to a date adds days.
  if (L == dtDate && IsShortInt(R)) return StoreInt32(Result, Low32Of(Left) + Low32Of(Right));
  if ((L == dtDate || L == dtTime) && R == dtLargeInt)
    return StoreInt32(Result, Low32Of(Left) + Low32Of(Right));
  if (IsShortInt(L) && (R == dtDate || R == dtTime))
    return StoreInt32(Result, Low32Of(Left) + Low32Of(Right));
  if (L == dtTime && IsShortInt(R)) return StoreInt32(Result, Low32Of(Left) + Low32Of(Right));
  // The integer is added unscaled, so it counts milliseconds here, whereas added to a date it
  // counts days.
  if (L == dtTimeStamp && OperatorIsInt(R)) return StoreFloat(Result, NumberOf(Left) + IntOf(Right));
  if (OperatorIsInt(L) && R == dtTimeStamp) return StoreFloat(Result, IntOf(Left) + NumberOf(Right));
  if (IsShortInt(L) && IsShortInt(R)) return StoreInt32(Result, Low32Of(Left) + Low32Of(Right));
  // Operand order matters with dates and times: a large integer on the left gives a 64-bit result,
  // while a date or time on the left was already taken above with a 32-bit one.
  if ((OperatorIsInt(L) && R == dtLargeInt) ||
      (L == dtLargeInt && (OperatorIsInt(R) || R == dtDate || R == dtTime)))
    return StoreInt64(Result, static_cast<std::uint64_t>(IntOf(Left)) +
                                  static_cast<std::uint64_t>(IntOf(Right)));
  // The pairs of two integers have returned by now, so at least one side is a float.
  if (IsIntOrFloat(L) && IsIntOrFloat(R))
    return StoreFloat(Result, NumberOf(Left) + NumberOf(Right));
  // Sums of two 64-bit counts can pass the 64-bit range, so they are formed in __int128 and left
  // to StoreCurrency to reject.
  if (L == dtBCD && R == dtBCD)
    return StoreCurrency(Result, static_cast<__int128>(OperatorCurrencyOf(Left)) + OperatorCurrencyOf(Right));
  if (L == dtBCD && OperatorIsInt(R))
    return StoreCurrency(Result, static_cast<__int128>(OperatorCurrencyOf(Left)) +
                                     static_cast<__int128>(IntOf(Right)) * kCurrencyScale);
  if (OperatorIsInt(L) && R == dtBCD)
    return StoreCurrency(Result, static_cast<__int128>(IntOf(Left)) * kCurrencyScale +
                                     OperatorCurrencyOf(Right));
  // A float on either side makes the result a float. The sum is formed in ten-thousandths: 2.5 +
  // 0.5 is (25000 + 5000) / 10000 = 3.
  if (L == dtBCD && R == dtFloat)
    return StoreFloat(Result, (OperatorCurrencyOf(Left) + NumberOf(Right) * kCurrencyScale) /
                                  kCurrencyScale);
  if (L == dtFloat && R == dtBCD)
    return StoreFloat(Result, (OperatorCurrencyOf(Right) + NumberOf(Left) * kCurrencyScale) /
                                  kCurrencyScale);
}

void Subtract(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  // The difference of two dates is a count of days. Subtracting a time from a date, or a date from
  // an integer, matches no branch.
  if ((L == dtDate && (R == dtDate || OperatorIsInt(R))) || (L == dtTime && (R == dtTime || OperatorIsInt(R))))
    return StoreInt32(Result, Low32Of(Left) - Low32Of(Right));
  if (L == dtTimeStamp && R == dtTimeStamp)
    return StoreFloat(Result, NumberOf(Left) - NumberOf(Right));
  // The date is converted from days to milliseconds first: timestamp 172800500 minus day 1 gives
  // 86400500.
  if (L == dtTimeStamp && R == dtDate)
    return StoreFloat(Result,
                      NumberOf(Left) - static_cast<long double>(IntOf(Right)) * kMsPerDay);
  // Integers and times are already in the timestamp's unit, so unlike a date they are subtracted
  // without scaling.
  if (L == dtTimeStamp && (OperatorIsInt(R) || R == dtTime))
    return StoreFloat(Result, NumberOf(Left) - IntOf(Right));
  if (IsShortInt(L) && IsShortInt(R)) return StoreInt32(Result, Low32Of(Left) - Low32Of(Right));
  if ((OperatorIsInt(L) && R == dtLargeInt) || (L == dtLargeInt && OperatorIsInt(R)))
    return StoreInt64(Result, static_cast<std::uint64_t>(IntOf(Left)) -
                                  static_cast<std::uint64_t>(IntOf(Right)));
  if (IsIntOrFloat(L) && IsIntOrFloat(R))
    return StoreFloat(Result, NumberOf(Left) - NumberOf(Right));
  if (OperatorIsInt(L) && R == dtBCD)
    return StoreCurrency(Result, static_cast<__int128>(IntOf(Left)) * kCurrencyScale -
                                     OperatorCurrencyOf(Right));
  if (L == dtBCD && OperatorIsInt(R))
    return StoreCurrency(Result, static_cast<__int128>(OperatorCurrencyOf(Left)) -
                                     static_cast<__int128>(IntOf(Right)) * kCurrencyScale);
  if (L == dtBCD && R == dtBCD)
    return StoreCurrency(Result, static_cast<__int128>(OperatorCurrencyOf(Left)) - OperatorCurrencyOf(Right));
  if (L == dtFloat && R == dtBCD)
    return StoreFloat(Result, (NumberOf(Left) * kCurrencyScale - OperatorCurrencyOf(Right)) /
                                  kCurrencyScale);
  if (L == dtBCD && R == dtFloat)
    return StoreFloat(Result, (OperatorCurrencyOf(Left) - NumberOf(Right) * kCurrencyScale) /
                                  kCurrencyScale);
}

void Multiply(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  // The product keeps its low 32 bits: 65536 * 65536 gives 0. A large integer on either side moves
  // the work to 64 bits.
  if (IsShortInt(L) && IsShortInt(R)) return StoreInt32(Result, Low32Of(Left) * Low32Of(Right));
  if ((OperatorIsInt(L) && R == dtLargeInt) || (L == dtLargeInt && OperatorIsInt(R)))
    return StoreInt64(Result, static_cast<std::uint64_t>(IntOf(Left)) *
                                  static_cast<std::uint64_t>(IntOf(Right)));
  if (IsIntOrFloat(L) && IsIntOrFloat(R))
    return StoreFloat(Result, NumberOf(Left) * NumberOf(Right));
  // Only one factor carries the currency scale, so the product is already in ten-thousandths and
  // needs no division: 3 * 25000 is 75000, or 7.5.
  if (OperatorIsInt(L) && R == dtBCD)
    return StoreCurrency(Result, static_cast<__int128>(IntOf(Left)) * OperatorCurrencyOf(Right));
  if (L == dtBCD && OperatorIsInt(R))
    return StoreCurrency(Result, static_cast<__int128>(OperatorCurrencyOf(Left)) * IntOf(Right));
  // Both factors carry the scale, so one scale is divided out again: 1.5 * 2.5 is 15000 * 25000 /
  // 10000 = 37500, or 3.75.
  if (L == dtBCD && R == dtBCD)
    return StoreCurrency(Result, DivideRoundEven(static_cast<__int128>(OperatorCurrencyOf(Left)) *
                                                  OperatorCurrencyOf(Right),
                                              kCurrencyScale));
  if (L == dtFloat && R == dtBCD)
    return StoreFloat(Result, OperatorCurrencyOf(Right) * NumberOf(Left) / kCurrencyScale);
  if (L == dtBCD && R == dtFloat)
    return StoreFloat(Result, OperatorCurrencyOf(Left) * NumberOf(Right) / kCurrencyScale);
}

// REQUIRES: the divisor is not zero.
void Divide(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  // Two integers also divide as floats, so 7 / 2 gives 3.5 rather than 3.
  if (IsIntOrFloat(L) && IsIntOrFloat(R))
    return StoreFloat(Result, NumberOf(Left) / NumberOf(Right));
  // Scaled twice: once to turn the integer into currency and once to make up for the scale the
  // divisor cancels. 1 / 2.5 is 100000000 / 25000 = 4000, or 0.4.
  if (OperatorIsInt(L) && R == dtBCD)
    return StoreCurrency(Result, DivideRoundEven(static_cast<__int128>(IntOf(Left)) *
                                                  kCurrencyScale * kCurrencyScale,
                                              OperatorCurrencyOf(Right)));
  if (L == dtFloat && R == dtBCD)
    return StoreFloat(Result, NumberOf(Left) / OperatorCurrencyOf(Right) * kCurrencyScale);
  // An integer divisor carries no scale, so the quotient stays in ten-thousandths: 10 / 4 is
  // 100000 / 4 = 25000, or 2.5.
  if (L == dtBCD && OperatorIsInt(R))
    return StoreCurrency(Result, DivideRoundEven(OperatorCurrencyOf(Left), IntOf(Right)));
  if (L == dtBCD && R == dtFloat)
    return StoreFloat(Result, OperatorCurrencyOf(Left) / NumberOf(Right) / kCurrencyScale);
  // The scales of the two operands cancel, so the dividend is scaled once more: 5 / 2.5 is 50000 *
  // 10000 / 25000 = 20000, or 2.
  if (L == dtBCD && R == dtBCD)
    return StoreCurrency(Result, DivideRoundEven(static_cast<__int128>(OperatorCurrencyOf(Left)) *
                                                  kCurrencyScale,
                                              OperatorCurrencyOf(Right)));
}

// Truncating remainder (sign of the left operand). REQUIRES: the divisor is
// not zero.
void Modulo(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  const std::uint8_t L = Left.FDataType, R = Right.FDataType;
  if (!OperatorIsInt(L) || !OperatorIsInt(R)) return;
  const std::int64_t A = IntOf(Left), B = IntOf(Right);
  // Any integer modulo -1 is 0. Taking the shortcut avoids the smallest integer % -1, which is
  // undefined in C++ and can trap.
  if (B == -1) {  // also the one quotient that overflows
    if (L == dtLargeInt || R == dtLargeInt) StoreInt64(Result, 0);
    else StoreInt32(Result, 0);
    return;
  }
  // For example, -7 modulo 3 is -1. The result is 64-bit as soon as one operand is a large
  // integer, even if the value is small.
  if (L == dtLargeInt || R == dtLargeInt) StoreInt64(Result, static_cast<std::uint64_t>(A % B));
  else StoreInt32(Result, static_cast<std::uint32_t>(static_cast<std::int32_t>(A) %
                                                     static_cast<std::int32_t>(B)));
}

bool IsArithmetic(std::uint8_t Op) {
  return Op == eoADD || Op == eoSUB || Op == eoMUL || Op == eoDIV || Op == eoMOD;
}

void EvaluateArithmetic(std::uint8_t Op, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result) {
  // Handled before the NULL test, so a NULL text contributes the text it stores instead of making
  // the result NULL. Text added to any other type stores nothing.
  if (Op == eoADD && (OperatorIsText(Left.FDataType) || OperatorIsText(Right.FDataType))) {
    if (OperatorIsText(Left.FDataType) && OperatorIsText(Right.FDataType)) Concatenate(Left, Right, Result);
    return;
  }
  if (Left.FIsNull || Right.FIsNull) return SetArithmeticNull(Result);
  switch (Op) {
    case eoADD: return Add(Left, Right, Result);
    case eoSUB: return Subtract(Left, Right, Result);
    case eoMUL: return Multiply(Left, Right, Result);
    case eoDIV:
    case eoMOD:
      // Division by zero yields NULL rather than an exception, and it is this test that meets the
      // precondition of Divide and Modulo. Only the flag is set; the value bytes stay as they
      // were.
      if (IsZeroDivisor(Right)) {
        Result.FIsNull = true;
        return;
      }
      if (Op == eoDIV) return Divide(Left, Right, Result);
      return Modulo(Left, Right, Result);
    default: return;
  }
}

}  // namespace

// Maps every nonzero word to 1, including the -1 that OperatorSetTruth stores.
std::int16_t NormalizeBoolean(std::int16_t Value) { return Value == 0 || Value == 1 ? Value : 1; }

void EvaluateUnaryOperator(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result) {
  TBooleanGuard Guard(Result);
  // Decided by the stored word alone: the NULL flag is not consulted, since this returns before
  // that test.
  if (Operator == eoNOT) return OperatorSetTruth(Result, OperatorWord(Operand) == 0);
  if (Operator != eoMINUS && Operator != eoPLUS) return;
  if (Operand.FIsNull) {
    Result.FIsNull = true;
    return;
  }
  const bool Minus = Operator == eoMINUS;
  switch (Operand.FDataType) {
    case dtDate: case dtTime: case dtInteger: {
      // Negated in unsigned arithmetic, where the smallest integer wraps to itself instead of
      // overflowing.
      const std::uint32_t V = OperatorLoad<std::uint32_t>(Operand);
      return StoreInt32(Result, Minus ? 0u - V : V);
    }
    case dtSmallInt: case dtWord: {
      const std::uint16_t V = OperatorLoad<std::uint16_t>(Operand);
      // The result stays 16 bits wide, unlike sums of 16-bit operands, which are stored in 32. For
      // 5 the stored word is 0xFFFB, which is -5 when read as signed.
      return OperatorStore(Result, static_cast<std::uint16_t>(Minus ? 0u - V : V));
    }
    case dtFloat: case dtTimeStamp: {
      const double V = OperatorLoad<double>(Operand);
      return OperatorStore(Result, Minus ? -V : V);
    }
    case dtLargeInt: {
      const std::uint64_t V = OperatorLoad<std::uint64_t>(Operand);
      return StoreInt64(Result, Minus ? 0u - V : V);
    }
    case dtBCD: {
      const Currency V = OperatorCurrencyOf(Operand);
      // Negated in __int128 because the smallest 64-bit count has no positive counterpart;
      // StoreCurrency then raises EInvalidOp for it.
      return StoreCurrency(Result, Minus ? -static_cast<__int128>(V) : V);
    }
    default:
      if (Minus) return;
      // Any other type: the value bytes are copied as they are.
      if (Operand.FValue != nullptr && Operand.FDataSize > 0) {
        // Bounded by the operand's buffer as well as its data size, and Result is widened to the
        // same count before the copy.
        const std::int32_t Count = std::min(Operand.FDataSize, Operand.FValueBufferSize);
        std::memcpy(ResultBytes(Result, Count), Operand.FValue, static_cast<std::size_t>(Count));
      }
      return;
  }
}

void EvaluateBinaryOperator(TExpOperator Operator, TExpToken& Left, TExpToken& Right,
                            std::int32_t LocaleID, TExpToken& Result) {
  TBooleanGuard Guard(Result);
  // Clears the top bit, so an operator code with or without it selects the same operation.
  const std::uint8_t Op = Operator & 0x7F;
  if (IsComparison(Op)) return EvaluateComparison(Op, Left, Right, LocaleID, Result);
  // AND and OR read the stored words whatever the NULL flags say, so a NULL operand counts as the
  // truth of its value bytes.
  if (Op == eoAND) return OperatorSetTruth(Result, OperatorWord(Left) != 0 && OperatorWord(Right) != 0);
  if (Op == eoOR) return OperatorSetTruth(Result, OperatorWord(Left) != 0 || OperatorWord(Right) != 0);
  if (IsArithmetic(Op)) return EvaluateArithmetic(Op, Left, Right, Result);
}

// Ignores the NULL flags and operand types; the sign of the result gives the order, with
// case-sensitive comparison over the full texts.
int CompareTextTokens(const TExpToken& Left, const TExpToken& Right, std::int32_t LocaleID) {
  return CompareTexts(Left, Right, LocaleID);
}

// The right operand comes before the left in the parameter list, the reverse of the other
// functions here, so calls must be written with care.
void CompareStringTokens(TExpOperator Operator, std::uint16_t PartialLength,
                         bool CaseInsensitive, std::int32_t LocaleID, TExpToken& Result,
                         const TExpToken& Right, const TExpToken& Left) {
  TBooleanGuard Guard(Result);
  if (Operator != eoEQ && Operator != eoNE) return;
  bool Equal;
  if (Left.FIsNull || Right.FIsNull) {
    // The same rule as in EvaluateComparison: two NULLs are equal, and one NULL differs from any
    // value.
    Equal = Left.FIsNull && Right.FIsNull;
  } else if (Left.FDataType == dtUnknown || Right.FDataType == dtUnknown) {
    Equal = false;
  } else {
    std::string LeftScratch, RightScratch;
    Equal = LocaleCompareStr(LocaleID, TextOf(Left, LeftScratch), TextOf(Right, RightScratch),
                             CaseInsensitive, PartialLength) == 0;
  }
  OperatorSetTruth(Result, Operator == eoEQ ? Equal : !Equal);
}

}  // namespace tarvel
