/*
 * Checks where the commission and profit forms place their price rows, how mask bits are tested,
 * and how count and amount texts are padded. The layout tests build labels with Labels, pass them
 * to PlaceCommissionRows or PlaceProfitRows and compare tops, hints and focus. Levels count from 1
 * in the case tables but from 0 in the results.
 */
#include "app/inventory/core/CommissionLayout.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"

namespace tarvel::inventory {
namespace {

// Level n fills slot n - 1; the other slots stay empty, which the layouts take as not configured.
// The hints drop the closing colon but keep the space before it.
TPriceLabels Labels(std::initializer_list<int> Configured) {
  TPriceLabels l;
  for (int n : Configured) l[static_cast<std::size_t>(n - 1)] = "Precio " + std::to_string(n) + " :";
  return l;
}

TEST(CommissionLayout, RowsTakeTheFixedTopsInTurn) {
  struct TCase {
    std::initializer_list<int> Levels;
    // Indexes 0 to 5 are the price levels and 6 is the offers row, which takes the next free top:
    // levels 2 and 5 get 16 and 45, so offers lands on 75.
    std::array<int, 7> Tops;  // 0: hidden
  };
  const TCase cases[] = {
      {{1, 2, 3, 4, 5, 6}, {16, 45, 75, 104, 133, 163, 192}},
      {{1, 2}, {16, 45, 0, 0, 0, 0, 75}},
      {{}, {0, 0, 0, 0, 0, 0, 16}},
      {{2, 5}, {0, 16, 0, 0, 45, 0, 75}},
  };
  for (const TCase& c : cases) {
    const TCommissionLayout l = PlaceCommissionRows(Labels(c.Levels), false, "Bolívares.", true);
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(l.Rows[i].Visible, c.Tops[i] != 0) << i;
      if (c.Tops[i] != 0) {
        EXPECT_EQ(l.Rows[i].Top, c.Tops[i]) << i;
        EXPECT_EQ(l.Rows[i].SeparatorTop, c.Tops[i] + 5) << i;
      }
    }
  }
}

TEST(CommissionLayout, HintsFocusAndSeparators) {
  TPriceLabels labels = Labels({1, 3});
  labels[2] = "Mayor:";
  TCommissionLayout l = PlaceCommissionRows(labels, false, "Dólares", true);
  EXPECT_EQ(l.Rows[0].Hint, "Indique comisiones (Dólares o %) para Precio 1 ");
  EXPECT_EQ(l.Rows[2].Hint, "Indique comisiones (Dólares o %) para Mayor");
  EXPECT_EQ(l.Rows[6].Hint, "");  // the offers row keeps its own
  EXPECT_EQ(l.FocusRow, 0);
  EXPECT_TRUE(l.Rows[0].SeparatorVisible);
  l = PlaceCommissionRows(Labels({4}), true, "Bs", false);
  EXPECT_EQ(l.FocusRow, -1);
  EXPECT_FALSE(l.Rows[3].SeparatorVisible);
  // A blank label is not configured.
  TPriceLabels blank;
  blank[0] = "   ";
  EXPECT_FALSE(PlaceCommissionRows(blank, false, "Bs", true).Rows[0].Visible);
}

TEST(ProfitLayout, HiddenLevelsShrinkTheFormAndGroups) {
  struct TCase {
    std::initializer_list<int> Levels;
    // Each hidden level takes away the row height plus 5: with levels 1 and 2 shown, 4 * 21 + 20 =
    // 104, leaving a form of 218.
    int Removed;
  };
  const int row = 21;
  for (const TCase& c : {TCase{{1, 2, 3, 4, 5, 6}, 0}, TCase{{1, 2}, 4 * row + 20}, TCase{{}, 6 * row + 30},
                         TCase{{6}, 5 * row + 25}}) {
    const TProfitLayout l = PlaceProfitRows(Labels(c.Levels), false, "Bs", row, true);
    EXPECT_EQ(l.Removed, c.Removed);
    EXPECT_EQ(l.FormHeight, 322 - c.Removed);
    EXPECT_EQ(l.GroupHeight, 217 - c.Removed);
  }
  const TProfitLayout l = PlaceProfitRows(Labels({2, 4}), false, "Bs", row, true);
  EXPECT_FALSE(l.Profit[0].Visible);
  EXPECT_EQ(l.Profit[1].Top, 24);
  EXPECT_EQ(l.Discount[3].Top, 54);
  EXPECT_EQ(l.Discount[3].CheckTop, 55);
  EXPECT_EQ(l.Discount[3].SeparatorTop, 59);
  EXPECT_EQ(l.FocusLevel, 1);
  EXPECT_EQ(l.Profit[1].Hint, "Indique utilidad (Bs o %) para Precio 2 ");
  EXPECT_EQ(l.Discount[1].Hint, "Indique descuento (Bs o %) para Precio 2 ");
  EXPECT_EQ(PlaceProfitRows(Labels({2}), false, "Bs", row, false).FocusLevel, -1);
}

TEST(PercentageMasks, BitsOfBothSchemes) {
  EXPECT_TRUE(MaskBit(1U << 18, kSalesCommissionBit));
  EXPECT_FALSE(MaskBit(1U << 18, kSalesCommissionBit + 1));
  EXPECT_TRUE(MaskBit(0x80000000U, kCollectionBit + 6));
  EXPECT_TRUE(MaskBit(4095, kDiscountBit + 5));
  EXPECT_FALSE(MaskBit(4095, kDiscountActiveBit));
}

TEST(ReconciliationTexts, CountTimesAmountInFixedWidths) {
  // The expected texts need these separators, so the shared settings are saved first. A failed
  // EXPECT does not leave the test, so the restoring line at the end still runs.
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().ThousandSeparator = ',';
  GetFormatSettings().DecimalSeparator = '.';
  struct TCase {
    std::int32_t Count;
    std::int64_t Amount;
    int Decimals;
    const char* Expected;
  };
  // Amounts are in ten-thousandths: 86421800 is 8,642.18. The count is padded to 5 characters and
  // the amount to 20, but a longer count such as 123456 is written whole.
  for (const TCase& c : {TCase{24, 86421800, 2, "   24 x             8,642.18"},
                         TCase{0, 0, 2, "    0 x                 0.00"},
                         TCase{123456, -123456789012, 3, "123456 x      -12,345,678.901"}}) {
    EXPECT_EQ(ReconciliationCountText(c.Count, c.Amount, c.Decimals), c.Expected);
  }
  EXPECT_EQ(ReconciliationAmountText(100050000, 2), "           10,005.00");
  GetFormatSettings() = saved;
}

}  // namespace
}  // namespace tarvel::inventory
