/*
 * Converts the discount scale between its stored record and doubles, and repairs or fills in day
 * ranges during editing. Decoding and encoding compute the same row offsets separately, so a
 * layout change must be made in both. Both completing functions repair the days first and then
 * treat a day of 0 as not entered.
 */
#include "app/config/core/DiscountScale.h"

#include <cmath>
#include <cstdint>

namespace tarvel::config {

namespace {

// Shifts bytes in from the highest down, so the host's byte order doesn't matter: 10 27 hex
// followed by zeros gives 10000, which Real turns into 1.0.
std::int64_t ReadMoney(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) {
    const std::size_t p = at + static_cast<std::size_t>(i);
    const unsigned char c = p < b.size() ? static_cast<unsigned char>(b[p]) : 0;
    v = (v << 8) | c;
  }
  return static_cast<std::int64_t>(v);
}

// Overwrites in place, so b must already hold eight bytes from at.
void WriteMoney(std::string& b, std::size_t at, double value) {
  // The default rounding mode rounds half to even.
  const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::nearbyint(value * 10000.0)));
  for (int i = 0; i < 8; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

double Real(std::int64_t money) { return static_cast<double>(money) / 10000.0; }

}  // namespace

TDiscountScale DecodeScale(std::string_view Bytes) {
  TDiscountScale s;
  s.Percentage = !Bytes.empty() && Bytes[0] != 0;
  for (int i = 0; i < kScaleRows; ++i) {
    // Row 0 starts at 8 and row 14 at 456, so the last field ends exactly at 488.
    const std::size_t row = 8 + 32 * static_cast<std::size_t>(i);
    TDiscountRow& r = s.Rows[static_cast<std::size_t>(i)];
    r.Desde = Real(ReadMoney(Bytes, row));
    r.Hasta = Real(ReadMoney(Bytes, row + 8));
    r.Descuento1 = Real(ReadMoney(Bytes, row + 16));
    r.Descuento2 = Real(ReadMoney(Bytes, row + 24));
  }
  return s;
}

std::string EncodeScale(const TDiscountScale& Scale) {
  std::string b(kScaleRecordSize, '\0');
  b[0] = Scale.Percentage ? 1 : 0;
  for (int i = 0; i < kScaleRows; ++i) {
    const std::size_t row = 8 + 32 * static_cast<std::size_t>(i);
    const TDiscountRow& r = Scale.Rows[static_cast<std::size_t>(i)];
    WriteMoney(b, row, r.Desde);
    WriteMoney(b, row + 8, r.Hasta);
    WriteMoney(b, row + 16, r.Descuento1);
    WriteMoney(b, row + 24, r.Descuento2);
  }
  return b;
}

void KeepDaysConsistent(TDiscountScale& Scale) {
  auto& rows = Scale.Rows;
  // Row 0 is never checked against itself. With 0-30, 30-20, 60-90, row 1 fails and rows 1 and 2
  // lose their days.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].Hasta < rows[i - 1].Hasta || rows[i].Hasta < rows[i].Desde) {
      for (std::size_t j = i; j < rows.size(); ++j) rows[j].Desde = rows[j].Hasta = 0;
      return;
    }
  }
}

void CompleteNextRow(TDiscountScale& Scale, int Row) {
  KeepDaysConsistent(Scale);
  if (Row < 0 || Row + 1 >= kScaleRows) return;
  const TDiscountRow& b = Scale.Rows[static_cast<std::size_t>(Row)];
  if (b.Hasta <= 0) return;
  TDiscountRow& n = Scale.Rows[static_cast<std::size_t>(Row + 1)];
  if (n.Desde == 0) n.Desde = b.Hasta;
  // Needs the first day filled in above: 0-30 followed by an empty row gives 30-60.
  if (n.Hasta == 0) n.Hasta = n.Desde + (b.Hasta - b.Desde);
  // Reached when Row itself runs backwards: 40-30 would give 30-20, so the last day returns to 0.
  if (n.Desde > n.Hasta) n.Hasta = 0;
}

void CompleteFromPrevious(TDiscountScale& Scale, int Row) {
  KeepDaysConsistent(Scale);
  if (Row <= 0 || Row >= kScaleRows) return;
  const TDiscountRow& p = Scale.Rows[static_cast<std::size_t>(Row - 1)];
  if (p.Hasta <= 0) return;
  TDiscountRow& b = Scale.Rows[static_cast<std::size_t>(Row)];
  if (b.Desde == 0) b.Desde = p.Hasta;
  // The previous last day plus that row's width: after 0-30 this gives 60.
  if (b.Hasta == 0) b.Hasta = 2 * p.Hasta - p.Desde;
  if (b.Desde > b.Hasta) b.Hasta = 0;
}

}  // namespace tarvel::config
