/*
 * Checks the voiding rules against fixed inputs and exact expected results, mostly as small case
 * tables walked by one loop. The rules take their input as arguments, so the tests need no tables
 * or files. The exception is the card tax test, which also sets the shared settings for its run.
 * VoidChanges builds the expected statistics changes, and these are compared as ordered lists, so
 * a rule that returns the right changes in another order fails.
 */
#include "app/maintenance/core/VoidingRules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/core/ShellSettings.h"

namespace tarvel::maintenance {
namespace {

// The nine-digit case shows the cut: at length 8, "123456789" loses its leading 1 instead of being
// refused or kept whole.
TEST(VoidingRules, SalesNumbersAreZeroFilledToTheDocumentLength) {
  const struct {
    const char* Typed;
    int Length;
    const char* Expected;
  } cases[] = {{"12", 8, "00000012"}, {"5", 8, "00000005"}, {"123456789", 8, "23456789"}, {"A7", 4, "00A7"}};
  for (const auto& c : cases) EXPECT_EQ(ZeroFillDocument(c.Typed, c.Length), c.Expected) << c.Typed;
}

// A sales node dated 40250 blocks a sale of day 40250 or 40247 and lets 40251 pass. The same node
// does not stop a purchase, since only nodes of the document's own side count, and the returns
// pass even on the posted day.
TEST(VoidingRules, ADocumentDatedOnOrBeforeItsSidesPostedDateIsPosted) {
  const double day = 40250;
  const std::vector<TNodoContabilizado> sales{{2, day}}, purchases{{1, day}};
  const struct {
    const std::vector<TNodoContabilizado>* Nodes;
    int Kind;
    double Date;
    bool NotPosted;
  } cases[] = {
      {&sales, kVoidSale, day, false},         {&sales, kVoidSale, day - 3, false},
      {&sales, kVoidSale, day + 1, true},      {&sales, kVoidSaleReturn, day, true},
      {&sales, kVoidPurchase, day, true},      {&purchases, kVoidPurchase, day, false},
      {&purchases, kVoidPurchase, day + 1, true}, {&purchases, kVoidPurchaseReturn, day, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NotPostedByTemplates(*c.Nodes, c.Kind, c.Date), c.NotPosted) << c.Kind << " " << c.Date;
}

// On 100 with 10 and 5 percent, the first discount is 10 and the second is 5 percent of the
// remaining 90, or 4.5. That makes 14.5 of discount and 85.5 left, not the 15 that adding the
// percentages would give.
TEST(VoidingRules, TheHeaderDiscountShareTakesTheSecondPercentOnWhatTheFirstLeft) {
  EXPECT_DOUBLE_EQ(DescuentoGlobal(1, 100, 10, 5), 14.5);
  EXPECT_DOUBLE_EQ(DescuentoGlobal(0, 100, 10, 5), 85.5);
  EXPECT_DOUBLE_EQ(DescuentoGlobal(1, 100, 0, 0), 0);
}

// Turns column and delta pairs into the type the rules return. Order is kept because the vectors
// are compared element by element.
std::vector<TStatChange> VoidChanges(std::initializer_list<std::pair<int, double>> List) {
  std::vector<TStatChange> out;
  for (const auto& [c, d] : List) out.push_back({c, d});
  return out;
}

// The cash invoice has a net of 116 - 16 = 100 and a profit of 100 - 60 = 40. On credit with F
// 2.5, the open 40 becomes 100 and leaves 250 - 100 = 150 as the paid part, while the retention of
// 2 uses FP 1 and stays 2. An expected -0.0 equals 0 under double comparison, so its sign does not
// matter.
TEST(VoidingRules, TheClientRowOfAVoidedDocumentLosesItsAmounts) {
  THeaderAmounts cash;
  cash.TotalNeto = 116;
  cash.Impuesto1 = 16;
  cash.CostoVenta = 60;
  THeaderAmounts credit = cash;
  credit.Saldo = 40;
  credit.Retenciones = 2;
  const struct {
    const char* Name;
    int Kind;
    THeaderAmounts Header;
    TStatMultipliers M;
    std::vector<TStatChange> Expected;
  } cases[] = {
      {"cash invoice of 116.00",
       kVoidSale,
       cash,
       {},
       VoidChanges({{0, -1}, {1, -100}, {2, -0.0}, {3, -100}, {4, -16}, {5, -0.0}, {6, -0.0}, {10, -40}, {11, -1},
                {12, -116}, {17, -0.0}})},
      {"credit invoice at factor 2.5 paid in another currency",
       kVoidSale,
       credit,
       {2.5, 1},
       VoidChanges({{0, -1}, {1, -150}, {2, -100}, {3, -250}, {4, -40}, {5, -0.0}, {6, -0.0}, {10, -100}, {11, -1},
                {12, -190}, {17, -2}})},
      {"sales return",
       kVoidSaleReturn,
       cash,
       {},
       VoidChanges({{8, -1}, {9, -100}, {10, 40}, {4, 16}, {5, 0}, {6, 0}, {11, 1}, {12, 116}, {17, 0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(StatisticsChanges('9', c.Kind, 0, HeaderStatAmounts(c.Header), c.M), c.Expected);
    // Row kind 'A' belongs to purchases, so a sales document must leave it without changes.
    EXPECT_TRUE(StatisticsChanges('A', c.Kind, 0, HeaderStatAmounts(c.Header), c.M).empty());
  }
}

// With both multipliers at 2, the discounts 7 and 1 give 16 and the profit 13 gives 26. Values 1
// and 2 send the parts of assembled items to columns of their own, with only a quantity and an
// amount. The empty lists pin the row kinds that a purchase must not touch.
TEST(VoidingRules, EachRowKindChangesItsColumns) {
  TStatAmounts a;
  a.Q = 2, a.X = 3, a.Y = 40, a.T = 5, a.FR = 6, a.HD = 7, a.LD = 1, a.CO = 20, a.PR = 13, a.RT = 4, a.NT = 50;
  const TStatMultipliers two{2, 2};
  const struct {
    char Row;
    int Kind, Value;
    std::vector<TStatChange> Expected;
  } cases[] = {
      {'1', kVoidSale, 0, VoidChanges({{3, -3}, {4, -80}, {5, -40}, {6, -16}, {7, -26}})},
      {'B', kVoidSaleReturn, 0, VoidChanges({{3, 3}, {4, 80}, {5, 40}, {6, 16}, {7, 26}})},
      {'3', kVoidSale, 1, VoidChanges({{11, -2}, {12, -100}})},
      {'B', kVoidSaleReturn, 2, VoidChanges({{9, -2}, {10, -100}})},
      {'1', kVoidPurchase, 0, VoidChanges({{1, -3}, {2, -80}})},
      {'B', kVoidPurchaseReturn, 1, VoidChanges({{1, 3}, {2, 80}})},
      {'4', kVoidSale, 0, VoidChanges({{3, -2}, {4, -50}, {5, -20}, {6, -16}, {7, -26}})},
      {'4', kVoidPurchase, 0, VoidChanges({{1, -2}, {2, -100}})},
      {'2', kVoidSaleReturn, 0, VoidChanges({{0, 6}, {1, 80}, {2, 86}, {3, 16}, {4, 40}, {5, 46}})},
      {'2', kVoidPurchase, 0, {}},
      {'5', kVoidSaleReturn, 0, VoidChanges({{0, -1}, {1, -100}, {3, -14}, {5, -14}})},
      {'5', kVoidPurchase, 0, {}},
      {'A', kVoidPurchase, 0,
       VoidChanges({{0, -1}, {1, -6}, {2, -80}, {3, -86}, {4, -10}, {5, -16}, {6, -12}, {10, -1}, {11, -26}, {16, -8}})},
      {'A', kVoidPurchaseReturn, 0,
       VoidChanges({{8, -1}, {9, -86}, {4, 10}, {5, 16}, {6, 12}, {10, 1}, {11, 26}, {16, 8}})},
      {'C', kVoidSale, 0, VoidChanges({{0, -1}, {1, -100}, {2, -8}, {3, -10}, {4, -18}, {5, -82}})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatisticsChanges(c.Row, c.Kind, c.Value, a, two), c.Expected) << c.Row << " " << c.Kind << " " << c.Value;
}

// A factor of 0 counts as 1 for both multipliers. At 2.5 with currencies 1 and 2, F stays 2.5 but
// FP drops to 1, and a '4' row ignores the factor.
TEST(VoidingRules, MultipliersFollowTheFactorAndThePaymentCurrency) {
  const struct {
    char Row;
    double Factor;
    int Moneda, MonedaPago;
    double F, FP;
  } cases[] = {{'9', 0, 1, 2, 1, 1}, {'9', 2.5, 1, 1, 2.5, 2.5}, {'9', 2.5, 1, 2, 2.5, 1}, {'4', 2.5, 1, 1, 1, 1}};
  for (const auto& c : cases) {
    const TStatMultipliers m = StatMultipliers(c.Row, c.Factor, c.Moneda, c.MonedaPago);
    EXPECT_EQ(m.F, c.F) << c.Row << c.Factor;
    EXPECT_EQ(m.FP, c.FP) << c.Row << c.Factor;
  }
}

TEST(VoidingRules, OnlyTheCurrentPeriodValuesOfABlockChange) {
  std::string block(kStatisticsBlockSize, '\0');
  // The block holds 3 x 17 x 21 = 1071 doubles, or 8568 bytes. Giving each double its own index as
  // value makes a change written to the wrong place show up.
  for (int i = 0; i < 1071; ++i) {
    const double v = i;
    std::memcpy(block.data() + i * 8, &v, 8);
  }
  const std::string after = ApplyStatisticsChanges(block, VoidChanges({{0, -1}, {17, 2.5}}));
  ASSERT_EQ(after.size(), kStatisticsBlockSize);
  for (int i = 0; i < 1071; ++i) {
    // Column 0 is double 336 and goes to 335, column 17 is double 353 and goes to 355.5, and the
    // others must keep their index.
    const double expected = i == 336 ? 335 : i == 353 ? 355.5 : i;
    EXPECT_EQ(StatisticsValue(after, i), expected) << i;
  }
  // a shorter block reads as zeros
  const std::string grown = ApplyStatisticsChanges(std::string(16, '\x01'), VoidChanges({{3, -4}}));
  ASSERT_EQ(grown.size(), kStatisticsBlockSize);
  // Column 3 is double 339, far past the 16 bytes given, so it starts at 0 and ends at -4.
  EXPECT_EQ(StatisticsValue(grown, 339), -4);
  // The bytes that were present are carried over unchanged; zeros fill only what lies behind them.
  EXPECT_EQ(grown.substr(0, 16), std::string(16, '\x01'));
}

// The stock before the void was worth 30 x 4.5 = 135. Taking out 10 x 5 = 50 leaves 85 over 20
// units, or 4.25. At price 10 that is a profit of 57.5 percent or 5.75, and a price of 0 gives 100
// percent without dividing by zero.
TEST(VoidingRules, TheAverageCostOfAVoidedPurchase) {
  EXPECT_DOUBLE_EQ(VoidedPurchaseAverage(20, 10, 4.5, 1, 5), 4.25);
  EXPECT_EQ(VoidedPurchaseAverage(0, 10, 4.5, 1, 5), 0);
  EXPECT_DOUBLE_EQ(LevelProfit(true, 10, 4.25), 57.5);
  EXPECT_DOUBLE_EQ(LevelProfit(false, 10, 4.25), 5.75);
  EXPECT_DOUBLE_EQ(LevelProfit(true, 0, 4.25), 100);
}

TEST(VoidingRules, TheCardTaxComesFromTheRowHoldingTheAmount) {
  // The settings are shared by the whole process, so they are copied here and put back at the end;
  // otherwise later tests would run with this tax.
  shell::TCommonSettings saved = shell::CommonSettings();
  shell::CommonSettings().Tax1Active = true;
  shell::CommonSettings().Tax1IsPercentage = true;
  shell::CommonSettings().Tax1Value = 16;
  shell::RegComisionesVolumen table;
  table.Rangos1[0] = {0, 100 * 10000, 2 * 10000};
  // This row starts at 100.01, one cent above the end of the first, so an amount in whole cents
  // falls in one row at most.
  table.Rangos1[1] = {100 * 10000 + 100, 1000 * 10000, 3 * 10000};
  // The row is chosen by the amount with tax: 116 lies in the second row and pays 3 percent of its
  // net 100. Choosing by the net amount would pick the first row and give 2.
  EXPECT_EQ(ImpuestoTarjeta(table, 116 * 10000), 3 * 10000);    // 100.00 net x 3 %
  EXPECT_EQ(ImpuestoTarjeta(table, 58 * 10000), 10000);         // 50.00 net x 2 %
  EXPECT_EQ(ImpuestoTarjeta(table, 2000 * 10000), 0);            // no row
  shell::CommonSettings() = saved;
}

}  // namespace
}  // namespace tarvel::maintenance
