/*
 * Checks the account summary rules against fixed dates and small tables, with Day building the
 * dates, so no result depends on the clock.
 */
#include "app/records/core/AccountSummaryRules.h"

#include <gtest/gtest.h>

namespace tarvel::records {
namespace {

TDateTime Day(int y, int m, int d) {
  TDateTime v = 0;
  // EXPECT_TRUE records a failure but goes on, so after an impossible date v is returned as
  // TryEncodeDate left it.
  EXPECT_TRUE(TryEncodeDate(y, m, d, v));
  return v;
}

TEST(AccountSummaryRules, EachReceivableTypeCountsInOneTotalOrNone) {
  using B = TReceivableBucket;
  // The index is the transaction type, 0 to 14, so the order of the entries matters.
  const B expected[] = {B::None,     B::Balance, B::Balance,  B::Balance, B::None,
                        B::Advances, B::Advances, B::Advances, B::None,   B::None,
                        B::None,     B::Advances, B::None,     B::None,   B::None};
  for (int type = 0; type < 15; ++type) EXPECT_EQ(ReceivableBucket(type), expected[type]) << type;
  EXPECT_EQ(ReceivableBucket(-1), B::None);
}

TEST(AccountSummaryRules, ChequeAgesRunToTheReplacementOrToToday) {
  const TDateTime today = Day(2026, 12, 14);
  EXPECT_EQ(ChequeDays(Day(2026, 3, 15), Day(2026, 3, 25), today), 10);
  EXPECT_EQ(ChequeDays(Day(2026, 12, 1), 0, today), 13);
  EXPECT_EQ(ChequeDays(Day(2025, 12, 14), 0, today), 365);
  // From 0.25 of one day to the start of the next is 0.75.
  EXPECT_EQ(DaysTo(Day(2026, 12, 13) + 0.25, today), 1);  // to the nearest whole day
  EXPECT_EQ(ChequeDocument(0, "004512", "ND-7"), "CH:004512");
  EXPECT_EQ(ChequeDocument(1, "004512", "ND-7"), "ND:ND-7");
  EXPECT_EQ(ChequeSortText(Day(2026, 3, 5)), "20260305");
  // A day-first text would fail here: 31122025 sorts after 01012026.
  EXPECT_LT(ChequeSortText(Day(2025, 12, 31)), ChequeSortText(Day(2026, 1, 1)));
}

TEST(AccountSummaryRules, MeterPercentIsRounded) {
  EXPECT_EQ(MeterPercent(0, 0), 0);
  EXPECT_EQ(MeterPercent(1, 3), 33);
  EXPECT_EQ(MeterPercent(2, 3), 67);
  EXPECT_EQ(MeterPercent(3, 3), 100);
}

}  // namespace
}  // namespace tarvel::records
