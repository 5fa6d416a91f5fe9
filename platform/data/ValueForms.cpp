#include "platform/data/ValueForms.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/DBError.h"
#include "platform/os/CodePage.h"

namespace tarvel::data {

namespace {

using Int128 = __int128;

constexpr Int128 PowerOf10(int N) {
  Int128 p = 1;
  for (int i = 0; i < N; ++i) p *= 10;
  return p;
}

constexpr Int128 DivideRoundEven(Int128 N, Int128 D) {
  if (D < 0) {
    N = -N;
    D = -D;
  }
  Int128 q = N / D;
  const Int128 r = N % D;
  const Int128 twice = 2 * (r < 0 ? -r : r);
  if (twice > D || (twice == D && (q % 2) != 0)) q += (r < 0) ? -1 : 1;
  return q;
}

constexpr int kBCDMaxDigits = 64;
constexpr int kCurrDecimals = 4;
constexpr std::uint8_t kBCDSignBit = 0x80;
constexpr std::uint8_t kBCDPlacesMask = 0x3F;
constexpr std::uint8_t kBCDPrecision = 32;
constexpr std::uint8_t kBCDMaxPlaces = 17;
constexpr std::int32_t kMaxDateNumber = 3652059;

constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInAMonth(int Year, int Month) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month];
}

std::int32_t DayNumber(int Year, int Month, int Day) {
  const int y = Year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(Year)][Month] + Day;
}

void SplitDayNumber(std::int32_t Number, int& Year, int& Month, int& Day) {
  std::int32_t t = Number - 1;
  const int y400 = t / 146097;
  t %= 146097;
  int y100 = t / 36524;
  if (y100 == 4) {
    y100 = 3;
    t = 36524;
  } else {
    t %= 36524;
  }
  const int y4 = t / 1461;
  t %= 1461;
  int y1 = t / 365;
  if (y1 == 4) {
    y1 = 3;
    t = 365;
  } else {
    t %= 365;
  }
  Year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  const bool leap = IsLeapYear(Year);
  Month = 12;
  while (Month > 1 && kDaysBeforeMonth[leap][Month] > t) --Month;
  Day = t - kDaysBeforeMonth[leap][Month] + 1;
}

}  // namespace

void CurrToBCDValue(std::uint8_t Decimals, TBCDValue& BCD, Currency Value) {
  std::memset(&BCD, 0, sizeof(BCD));
  const int places = Decimals > kBCDMaxPlaces ? kBCDMaxPlaces : Decimals;
  Int128 v = Value;
  if (places < kCurrDecimals)
    v = DivideRoundEven(v, PowerOf10(kCurrDecimals - places));
  else
    v *= PowerOf10(places - kCurrDecimals);
  const bool negative = v < 0;
  if (negative) v = -v;
  BCD.Precision = kBCDPrecision;
  BCD.SignSpecialPlaces = static_cast<std::uint8_t>(places) | (negative ? kBCDSignBit : 0);
  for (int k = kBCDPrecision - 1; k >= 0 && v != 0; --k) {
    const auto digit = static_cast<std::uint8_t>(v % 10);
    v /= 10;
    BCD.Fraction[k / 2] |= (k % 2 == 0) ? static_cast<std::uint8_t>(digit << 4) : digit;
  }
}

bool TryBCDValueToCurr(const TBCDValue& BCD, Currency& Result) {
  const int precision = BCD.Precision;
  if (precision == 0) {
    Result = 0;
    return true;
  }
  const int places = BCD.SignSpecialPlaces & kBCDPlacesMask;
  if (precision > kBCDMaxDigits || places > precision) return false;
  const int intDigits = precision - places;
  constexpr Int128 kIntLimit = PowerOf10(16);
  Int128 v = 0;
  int roundDigit = 0;
  bool sticky = false;
  for (int k = 0; k < precision; ++k) {
    const std::uint8_t byte = BCD.Fraction[k / 2];
    const int digit = (k % 2 == 0) ? byte >> 4 : byte & 0x0F;
    if (digit > 9) return false;
    if (k < intDigits + kCurrDecimals) {
      v = v * 10 + digit;
      if (v > kIntLimit * kCurrencyScale) return false;
    } else if (k == intDigits + kCurrDecimals) {
      roundDigit = digit;
    } else if (digit != 0) {
      sticky = true;
    }
  }
  for (int k = places; k < kCurrDecimals; ++k) v *= 10;
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || v % 2 != 0))) ++v;
  if (BCD.SignSpecialPlaces & kBCDSignBit) v = -v;
  if (v < std::numeric_limits<Currency>::min() || v > std::numeric_limits<Currency>::max()) return false;
  Result = static_cast<Currency>(v);
  return true;
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  if (Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  Result = static_cast<double>(DayNumber(Year, Month, Day) - kDateDelta);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  Result = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / kMSecsPerDay;
  return true;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  const TTimeStamp ts = DateTimeToTimeStamp(Value);
  if (ts.Date < 1 || ts.Date > kMaxDateNumber) {
    Year = Month = Day = 0;
    return;
  }
  SplitDayNumber(ts.Date, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
  std::int32_t t = DateTimeToTimeStamp(Value).Time;
  MSec = t % 1000;
  t /= 1000;
  Sec = t % 60;
  t /= 60;
  Min = t % 60;
  Hour = t / 60;
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
  TTimeStamp result;
  const double ms = std::round(Value * kMSecsPerDay);
  if (!std::isfinite(ms) || std::fabs(ms) > 2.0e9 * kMSecsPerDay) return result;
  const auto whole = static_cast<std::int64_t>(ms);
  result.Date = static_cast<std::int32_t>(kDateDelta + whole / kMSecsPerDay);
  const std::int64_t rest = whole % kMSecsPerDay;
  result.Time = static_cast<std::int32_t>(rest < 0 ? -rest : rest);
  return result;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Value) {
  const double days = static_cast<double>(Value.Date) - kDateDelta;
  const double frac = static_cast<double>(Value.Time) / kMSecsPerDay;
  return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& Value) {
  return static_cast<double>(Value.Date) * kMSecsPerDay + Value.Time;
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
  TTimeStamp result;
  const double ms = std::round(MSecs);
  if (!std::isfinite(ms) || ms < 0 || ms > 2.0e9 * kMSecsPerDay) return result;
  const auto whole = static_cast<std::int64_t>(ms);
  result.Date = static_cast<std::int32_t>(whole / kMSecsPerDay);
  result.Time = static_cast<std::int32_t>(whole % kMSecsPerDay);
  return result;
}

bool TryDoubleToCurr(double Value, Currency& Result) {
  if (!std::isfinite(Value)) return false;
  const double scaled = Value * kCurrencyScale;
  if (std::fabs(scaled) >= 9.2233720368547758e18) return false;
  Result = static_cast<Currency>(std::nearbyint(scaled));  // default rounding: ties to even
  return true;
}

std::string ToBufferText(std::string_view Utf8) {
  std::string out;
  if (!os::Utf8ToCp1252(Utf8, out)) throw EConvertError(FormatMessage(SNoWindows1252Form, {Utf8}));
  return out;
}

std::string FromBufferText(std::string_view Cp1252) { return os::Cp1252ToUtf8(Cp1252); }

}  // namespace tarvel::data
