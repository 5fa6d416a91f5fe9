#pragma once
// The early-payment discount scale: up to fifteen ranges of days, each with
// two discounts, either percentages or amounts of the default currency.
// Kept as a fixed record in a BLOB field (the system parameters' main row,
// a client, a supplier); the scale editor works on the four columns in
// memory and keeps the day ranges consistent as the user types.
//
// Record (488 bytes, little-endian; embedded in stored BLOBs: do not
// change):
//
//   offset       size  content
//   0            1     percentage flag: 1 percentages, 0 amounts
//   1            7     zero
//   8 + 32 i     8     row i (0..14): first day     money value
//   16 + 32 i    8     row i: last day               money value
//   24 + 32 i    8     row i: discount 1             money value
//   32 + 32 i    8     row i: discount 2             money value
//
// A money value is a signed 64-bit integer of value x 10,000; real values
// are converted rounding half to even. A short or empty BLOB reads as
// zeros for the missing bytes.
//
// Thread-safe (plain values).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::config {

inline constexpr std::size_t kScaleRecordSize = 488;
inline constexpr int kScaleRows = 15;

struct TDiscountRow {
  double Desde = 0;  // first day
  double Hasta = 0;  // last day
  double Descuento1 = 0;
  double Descuento2 = 0;
  bool operator==(const TDiscountRow&) const = default;
};

struct TDiscountScale {
  bool Percentage = false;
  std::array<TDiscountRow, kScaleRows> Rows{};
  bool operator==(const TDiscountScale&) const = default;
};

// Reads at most the first 488 bytes; bytes beyond are ignored.
TDiscountScale DecodeScale(std::string_view Bytes);
// The 488-byte record.
std::string EncodeScale(const TDiscountScale& Scale);

// Keeping the days consistent: going down from the second row, the first
// row whose last day is below the previous row's last day or below its own
// first day has the days of that row and of every row after it cleared
// (the discounts stay).
void KeepDaysConsistent(TDiscountScale& Scale);

// Completing the next row from row Row (leaving the last-day column, and
// Enter or a row move in a discount column): runs KeepDaysConsistent, then,
// when Row has a last day above 0 and a row after it, that row's first day
// 0 becomes Row's last day, its last day 0 becomes its first day plus Row's
// width, and a first day above the last day clears the last day.
void CompleteNextRow(TDiscountScale& Scale, int Row);

// Completing Row from the row before it (Enter or a row move in the
// last-day column): runs KeepDaysConsistent, then, for Row > 0 when the
// previous row's last day is above 0: a first day of 0 becomes the previous
// last day, a last day of 0 becomes twice the previous last day minus the
// previous first day, and a first day above the last day clears the last
// day.
void CompleteFromPrevious(TDiscountScale& Scale, int Row);

}  // namespace tarvel::config
