/*
 * Checks the discount scale's binary record and the rules that keep its day ranges joined up. The
 * record tests go through EncodeScale and DecodeScale and look at raw bytes at fixed offsets, so a
 * change of layout fails here even when a round trip would still succeed. The row tests build a
 * scale with Days, apply one completing or clearing function to it in place, and look at the rows
 * it touched.
 */
#include "app/config/core/DiscountScale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvel::config {
namespace {

TDiscountScale Days(std::initializer_list<std::pair<double, double>> rows) {
  TDiscountScale s;
  std::size_t i = 0;
  for (const auto& [from, to] : rows) {
    s.Rows[i].Desde = from;
    s.Rows[i].Hasta = to;
    ++i;
  }
  return s;
}

TEST(DiscountScale, EmptyOrShortRecordReadsAsZeros) {
  EXPECT_EQ(DecodeScale(""), TDiscountScale());
  // Only the flag and row 0's first day present.
  std::string head(16, '\0');
  // Sixteen bytes end just before row 0's last day at offset 16, so that value has to come back as
  // zero.
  head[0] = 1;
  const std::int64_t ten = 10 * 10000;
  std::memcpy(&head[8], &ten, 8);
  const TDiscountScale s = DecodeScale(head);
  EXPECT_TRUE(s.Percentage);
  EXPECT_EQ(s.Rows[0].Desde, 10);
  EXPECT_EQ(s.Rows[0].Hasta, 0);
}

TEST(DiscountScale, RecordLayoutAndRoundTrip) {
  TDiscountScale s;
  s.Percentage = true;
  s.Rows[0] = {0, 30, 2.5, 0.1234};
  s.Rows[14] = {400, 9999, 1234567.8912, -3};
  const std::string b = EncodeScale(s);
  ASSERT_EQ(b.size(), kScaleRecordSize);
  EXPECT_EQ(b[0], 1);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(b[static_cast<std::size_t>(i)], 0);
  std::int64_t v = 0;
  std::memcpy(&v, &b[16], 8);  // row 0, last day
  EXPECT_EQ(v, 300000);
  // Eight header bytes, 14 rows of 32 bytes and 24 bytes to the fourth value give offset 480.
  std::memcpy(&v, &b[8 + 32 * 14 + 24], 8);  // row 14, discount 2
  EXPECT_EQ(v, -30000);
  EXPECT_EQ(DecodeScale(b), s);
}

TEST(DiscountScale, MoneyValuesRoundHalfToEven) {
  struct Case {
    double Value;
    std::int64_t Stored;
  } cases[] = {{0.00005, 0}, {0.00035, 4}, {0.00025, 2}, {2.00015, 20002}, {1.23456, 12346}};
  // 0.00025 scales to 2.5 and goes to 2, while 0.00035 scales to 3.5 and goes to 4: ties go to the
  // even neighbour.
  for (const Case& c : cases) {
    TDiscountScale s;
    s.Rows[0].Descuento1 = c.Value;
    const std::string b = EncodeScale(s);
    std::int64_t v = 0;
    std::memcpy(&v, &b[24], 8);
    EXPECT_EQ(v, c.Stored) << c.Value;
  }
}

TEST(DiscountScale, CompletingRowsAndKeepingDaysConsistent) {
  {
    SCOPED_TRACE("30 as row 0's last day fills row 1 with 30 to 60");
    TDiscountScale s = Days({{0, 30}});
    CompleteNextRow(s, 0);
    EXPECT_EQ(s.Rows[1].Desde, 30);
    EXPECT_EQ(s.Rows[1].Hasta, 60);
  }
  {
    SCOPED_TRACE("a smaller last day clears the days from that row on, discounts stay");
    TDiscountScale s = Days({{0, 30}, {30, 60}, {60, 45}, {90, 120}});
    s.Rows[2].Descuento1 = 5;
    KeepDaysConsistent(s);
    EXPECT_EQ(s.Rows[1].Hasta, 60);
    // Row 3's 90 to 120 goes too, though valid by itself, because it follows the broken row 2.
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(s.Rows[i].Desde + s.Rows[i].Hasta, 0) << i;
    EXPECT_EQ(s.Rows[2].Descuento1, 5);
  }
  {
    SCOPED_TRACE("from the previous row: empty days take its end and width");
    TDiscountScale s = Days({{10, 30}});
    CompleteFromPrevious(s, 1);
    EXPECT_EQ(s.Rows[1].Desde, 30);
    // Row 0 spans 20 days, so 30 + 20 gives 50.
    EXPECT_EQ(s.Rows[1].Hasta, 50);
  }
  {
    SCOPED_TRACE("the last row has no next row");
    TDiscountScale s;
    s.Rows[14] = {10, 20, 0, 0};
    CompleteNextRow(s, 14);
    EXPECT_EQ(s.Rows[14].Hasta, 20);
  }
}

}  // namespace
}  // namespace tarvel::config
