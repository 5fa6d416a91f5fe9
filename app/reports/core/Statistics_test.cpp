/*
 * Checks the statistics arithmetic and the chart building against worked numbers, without any
 * window. Table tests start from the zeros of MakeArrayStad, set a few cells and compare what the
 * routine leaves in the same array. Chart tests pair such an array with a TChartSelection from
 * Selection, change the fields under test, and compare the result of BuildChartValues, often
 * flattened by Labels and Values. The tests of formatted numbers change the process-wide format
 * settings, so they keep a copy and put it back at the end.
 */
#include "app/reports/core/Statistics.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"

namespace tarvel::reports {
namespace {

// Name, Moneda and Entera are the inputs of a case; the remaining fields are what ColumnFormat
// must return for them.
struct TFormatCase {
  std::string Name;
  std::string Moneda;
  bool Entera;
  std::string Caption;
  int Decimals;
  int EditorDecimals;
  bool Quantity;
};

// The two settings differ (2 and 3) so that a result shows which one was used. The caption keeps
// the blank before the mark and money adds another, hence two blanks in "Ventas  Bolívares.", and
// both remain when the currency name is empty. Whole quantities bring Decimals to 0 while
// EditorDecimals stays 3.
TEST(StatisticsColumns, DecimalsRuleAndCaptions) {
  // Amount decimals 2, quantity decimals 3.
  const TFormatCase cases[] = {
      {"Ventas $", "Bolívares.", false, "Ventas  Bolívares.", 2, 2, false},
      {"Ventas $", "", false, "Ventas  ", 2, 2, false},
      {"Unidades #", "Bolívares.", false, "Unidades ", 3, 3, true},
      {"Unidades #", "", false, "Unidades ", 3, 3, true},
      {"Unidades #", "Bolívares.", true, "Unidades ", 0, 3, true},
      {"No. Cheques ?", "Bolívares.", false, "No. Cheques ", 0, 0, false},
      {"No. Cheques ?", "", false, "No. Cheques ", 0, 0, false},
      {"Saldo Final", "Bolívares.", false, "Saldo Final", 0, 0, false},
      {"Saldo Final", "", false, "Saldo Final", 2, 2, false},
      {"Saldo Final", "", true, "Saldo Final", 2, 2, false},
  };
  for (const auto& c : cases) {
    TStatDecimals s{.DecimalesDefecto = 2, .DecimalesCantidad = 3, .Moneda = c.Moneda, .CantidadEntera = c.Entera};
    const TColumnFormat f = ColumnFormat(c.Name, s);
    // The cases share the same expectation lines, so the trace is what tells which one failed.
    SCOPED_TRACE(c.Name + " / " + c.Moneda + (c.Entera ? " / entera" : ""));
    EXPECT_EQ(f.Caption, c.Caption);
    EXPECT_EQ(f.Decimals, c.Decimals);
    EXPECT_EQ(f.EditorDecimals, c.EditorDecimals);
    EXPECT_EQ(f.Quantity, c.Quantity);
  }
}

// Column 0 gives 10 + 2 = 12 and 12 / 12 = 1; column 1 gives 6 / 12 = 0.5. The divisor stays 12
// however few months hold a value.
TEST(StatisticsColumns, TotalsCountRowTwelveAndAverageIsOverTwelve) {
  ArrayStad a = MakeArrayStad(2);
  a[1][0][0] = 10;
  a[1][12][0] = 2;  // the separator row, as an opener may fill it
  a[1][16][0] = 99;  // the current period is not counted
  a[1][3][1] = 6;
  ComputeTotals(a, 1);
  EXPECT_EQ(a[1][kRowTotal][0], 12.0);
  EXPECT_EQ(a[1][kRowAverage][0], 1.0);
  EXPECT_EQ(a[1][kRowTotal][1], 6.0);
  EXPECT_EQ(a[1][kRowAverage][1], 0.5);
  EXPECT_EQ(a[0][kRowTotal][0], 0.0);  // only the year asked
}

// The separators are set here because the expected text depends on them. The value is padded on
// the left to 100 characters, so the blanks are cut off before the digits are compared.
TEST(StatisticsColumns, CellTextsArePaddedNumbersWithSeparators) {
  TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().ThousandSeparator = ',';
  GetFormatSettings().DecimalSeparator = '.';
  const std::string t = CellText(1234567.456, 2);
  EXPECT_EQ(t.size(), 100u);
  EXPECT_EQ(t.substr(t.find_first_not_of(' ')), "1,234,567.46");
  const std::string z = CellText(7, 0);
  EXPECT_EQ(z.substr(z.find_first_not_of(' ')), "7");
  // A failed EXPECT does not leave the test, so the settings are restored for later tests even
  // then.
  GetFormatSettings() = saved;
}

// From 11 down the next row is 13 and from 14 down it is 16, as the blanks 12 and 15 cannot be
// selected; 0 and 16 lead to each other.
TEST(StatisticsColumns, ArrowsSkipTheBlankRowsAndWrap) {
  struct {
    int From, Delta, To;
  } cases[] = {{0, -1, 16}, {16, 1, 0}, {11, 1, 13}, {13, -1, 11}, {14, 1, 16}, {16, -1, 14}, {5, 1, 6}};
  for (const auto& c : cases) EXPECT_EQ(NextStatRow(c.From, c.Delta), c.To) << c.From << " " << c.Delta;
}

TEST(StatisticsColumns, FlatValuesRoundTrip) {
  std::vector<double> v(3 * 17 * 2);
  // Each value is distinct and none is 0, so a swapped cell or one left at its default shows up.
  // The flat place is (year x 17 + row) x columns + column: [1][3][0] is 40 and [2][16][1] is 101,
  // the last.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) + 0.25;
  const ArrayStad a = ArrayFromValues(v, 2);
  EXPECT_EQ(a[2][16][1], v.back());
  EXPECT_EQ(a[1][3][0], v[(1 * 17 + 3) * 2]);
  EXPECT_EQ(ValuesFromArray(a), v);
}

TEST(StatisticsProjection, FitsTheFirstMonthsAndClearsTheCurrentPeriod) {
  ArrayStad a = MakeArrayStad(4);
  // Column 0: January 10, March 30 (the fit runs over January and February).
  a[0][0][0] = 10;
  a[0][2][0] = 30;
  a[0][16][0] = 7;
  // Column 1: one month only: kept.
  a[0][4][1] = 50;
  a[0][16][1] = 8;
  // Column 2: a negative month counts: -10, 20 -> m = 5, b = 30.
  a[0][0][2] = -10;
  a[0][1][2] = 20;
  // Column 3: rising 1, 2, 3: n = 3, continues 4, 5, ...
  a[0][0][3] = 1;
  a[0][1][3] = 2;
  a[0][2][3] = 3;
  ComputeProjection(a);
  // Two months are not 0, so n = 2 and the mean is 40 / 2 = 20, with March counted in the sum. The
  // slope comes from January and February, 10 and 0, so b = -10. January becomes 20 + 5 - 10 x 2 =
  // 5.
  EXPECT_EQ(a[0][0][0], 5.0);
  EXPECT_EQ(a[0][1][0], 0.0);  // -5 becomes 0
  EXPECT_EQ(a[0][2][0], 0.0);
  EXPECT_EQ(a[0][16][0], 0.0);
  // With n = 1 the months stay as they were, but row 16 is cleared all the same.
  EXPECT_EQ(a[0][4][1], 50.0);
  EXPECT_EQ(a[0][0][1], 0.0);
  EXPECT_EQ(a[0][16][1], 0.0);
  // Column 2: x mean 0.5, value (5 - 15) + 30 (2 + j).
  EXPECT_EQ(a[0][0][2], 50.0);
  EXPECT_EQ(a[0][11][2], 380.0);
  // Here the mean is 2, b = 1 and the x mean is 1, so month j gets 1 + (3 + j): 4 for January and
  // 15 for December.
  EXPECT_EQ(a[0][0][3], 4.0);
  EXPECT_EQ(a[0][11][3], 15.0);
}

// ---- charts -------------------------------------------------------------------------------------

TChartSelection Selection(int operations) {
  // The starting selection is complete and simple: all 13 periods, the first operation and, by the
  // member's default, the current year. Tests narrow or widen it from there.
  TChartSelection s;
  s.Caption = "Cliente 1";
  const char* months[13] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                            "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre", "Período Actual"};
  for (int i = 0; i < 13; ++i) s.MonthCaptions[static_cast<std::size_t>(i)] = months[i];
  s.MonthChecked.fill(true);
  for (int k = 0; k < operations; ++k) {
    s.Operations.push_back("Op" + std::to_string(k));
    s.OperationChecked.push_back(k == 0);
  }
  s.YearCaptions = {"Año 2000", "Año 1999", "Año 1998"};
  return s;
}

// Turning the points into plain vectors lets one comparison check their number, order and content.
std::vector<std::string> Labels(const TChartSeriesValues& s) {
  std::vector<std::string> out;
  for (const auto& p : s.Points) out.push_back(p.Label);
  return out;
}
std::vector<double> Values(const TChartSeriesValues& s) {
  std::vector<double> out;
  for (const auto& p : s.Points) out.push_back(p.Value);
  return out;
}

TEST(StatisticsCharts, OnePeriodPointsWithAndWithoutNulls) {
  ArrayStad a = MakeArrayStad(2);
  for (int m = 0; m < 12; ++m) a[0][m][0] = m % 3 == 0 ? 0 : m;  // zeros at 0, 3, 6, 9
  // This replaces the 5 set by the loop. Without nulls the negative month is left out along with
  // the zeros: seven positive months and the current period make the 8 points expected below.
  a[0][5][0] = -4;
  // Row 16 of the array is the thirteenth period of the selection, index 12, and so the last
  // point.
  a[0][16][0] = 100;
  TChartSelection s = Selection(2);
  struct {
    bool Nulls;
    std::size_t Points;
  } cases[] = {{true, 13}, {false, 8}};
  for (const auto& c : cases) {
    s.IncludeNulls = c.Nulls;
    const TChartBuild b = BuildChartValues(s, a);
    ASSERT_EQ(b.Series.size(), 1u);
    EXPECT_EQ(b.Series[0].Points.size(), c.Points) << c.Nulls;
    EXPECT_EQ(b.Series[0].Points.back().Label, "Período Actual");
    EXPECT_EQ(b.Series[0].Points.back().Value, 100.0);
    EXPECT_TRUE(b.Series[0].ColorEach);
    EXPECT_EQ(b.Series[0].Title, "Año 2000");
    EXPECT_EQ(b.Title1, "Op0");
    EXPECT_EQ(b.Title2, "Año 2000");
    EXPECT_EQ(b.Foot1, "Cliente 1");
    EXPECT_EQ(b.Foot2, "Escala 1:1");
  }
}

// A quarter's label names its whole span, though only the checked months are summed: February
// alone gives 20 under "Enero-Marzo". Groups that sum to 0 go when nulls are excluded. By
// half-years the sum is 20 + 50 = 70, and each month name is cut to 3 letters before they are
// joined.
TEST(StatisticsCharts, QuarterlyGroupsSumTheCheckedMonths) {
  ArrayStad a = MakeArrayStad(1);
  for (int m = 0; m < 12; ++m) a[0][m][0] = 10 * (m + 1);
  TChartSelection s = Selection(1);
  s.MonthChecked.fill(false);
  s.MonthChecked[1] = s.MonthChecked[4] = true;  // February, May
  s.Accumulation = 1;
  TChartBuild b = BuildChartValues(s, a);
  ASSERT_EQ(b.Series.size(), 1u);
  EXPECT_EQ(Labels(b.Series[0]), (std::vector<std::string>{"Enero-Marzo", "Abril-Junio", "Julio-Septiembre",
                                                            "Octubre-Diciembre"}));
  EXPECT_EQ(Values(b.Series[0]), (std::vector<double>{20, 50, 0, 0}));
  s.IncludeNulls = false;
  b = BuildChartValues(s, a);
  EXPECT_EQ(Labels(b.Series[0]), (std::vector<std::string>{"Enero-Marzo", "Abril-Junio"}));
  s.Abbreviate = true;
  s.LabelLength = 3;
  s.Accumulation = 2;
  b = BuildChartValues(s, a);
  EXPECT_EQ(Labels(b.Series[0]), (std::vector<std::string>{"Ene-Jun"}));
  EXPECT_EQ(Values(b.Series[0]), (std::vector<double>{70}));
}

// The divisor is 10 ^ 3, so 2500 becomes 2.5 and 0.4 becomes 0.0004. The small value is still
// above 0 and keeps its point.
TEST(StatisticsCharts, ScaleDividesBeforeTheZeroTest) {
  ArrayStad a = MakeArrayStad(1);
  a[0][0][0] = 2500;
  a[0][1][0] = 0.4;
  TChartSelection s = Selection(1);
  s.MonthChecked.fill(false);
  s.MonthChecked[0] = s.MonthChecked[1] = true;
  s.ScaleIndex = 3;
  s.ScaleText = "1:1,000";
  s.IncludeNulls = false;
  const TChartBuild b = BuildChartValues(s, a);
  EXPECT_EQ(Values(b.Series[0]), (std::vector<double>{2.5, 0.4 / 1000}));
  EXPECT_EQ(b.Foot2, "Escala 1:1,000");
}

TEST(StatisticsCharts, YearsAndLayouts) {
  ArrayStad a = MakeArrayStad(3);
  for (int y = 0; y < 3; ++y)
    for (int c = 0; c < 3; ++c) {
      // The digits tell where a value came from: 121 is year 1, operation 2, first month.
      a[y][0][c] = 100 * y + 10 * c + 1;
      a[y][1][c] = 100 * y + 10 * c + 2;
    }
  // Two operations, two months: one year by the radio buttons.
  TChartSelection s = Selection(3);
  s.OperationChecked = {true, false, true};
  s.MonthChecked.fill(false);
  s.MonthChecked[0] = s.MonthChecked[1] = true;
  s.YearChecked = {true, true, true};
  // With two operations and two months the radio button decides, so the three checked year boxes
  // count as one year.
  s.RadioYear = 1;
  EXPECT_TRUE(OneYearOnly(s));
  EXPECT_EQ(SelectedYearCount(s), 1);
  TChartBuild b = BuildChartValues(s, a);
  EXPECT_EQ(b.Title1, "Cliente 1");
  EXPECT_EQ(b.Title2, "Año 1999");
  ASSERT_EQ(b.Series.size(), 2u);
  EXPECT_EQ(b.Series[0].Title, "Op0");
  EXPECT_EQ(b.Series[1].Title, "Op2");
  // "Op2" has index 2 among the operations but colour 1: in this layout colours follow the order
  // of the series drawn.
  EXPECT_EQ(b.Series[1].ColorIndex, 1);
  EXPECT_FALSE(b.Series[1].ColorEach);
  EXPECT_EQ(Values(b.Series[1]), (std::vector<double>{121, 122}));
  // The same in a projection: the current year whatever the radio says.
  s.Projection = true;
  EXPECT_FALSE(OneYearOnly(s));
  b = BuildChartValues(s, a);
  EXPECT_EQ(Values(b.Series[1]), (std::vector<double>{21, 22}));
  EXPECT_EQ(b.Title2, "Año 2000");
  // One month, two operations, two years: operations on the axis.
  s = Selection(3);
  s.OperationChecked = {true, true, false};
  s.MonthChecked.fill(false);
  s.MonthChecked[1] = true;
  s.YearChecked = {true, false, true};
  b = BuildChartValues(s, a);
  EXPECT_EQ(b.Title1, "Febrero");
  EXPECT_EQ(b.Title2, "Año 2000/Año 1998");
  ASSERT_EQ(b.Series.size(), 2u);
  EXPECT_EQ(b.Series[1].Title, "Año 1998");
  // In this layout the colour follows the year's own index, 2 for 1998, although it is the second
  // series.
  EXPECT_EQ(b.Series[1].ColorIndex, 2);
  EXPECT_FALSE(b.Series[1].ColorEach);
  EXPECT_EQ(Labels(b.Series[1]), (std::vector<std::string>{"Op0", "Op1"}));
  EXPECT_EQ(Values(b.Series[1]), (std::vector<double>{202, 212}));
}

// Each copy clears one group of an otherwise complete selection, so each missing group alone must
// be enough to refuse the chart.
TEST(StatisticsCharts, IncompleteParameters) {
  TChartSelection s = Selection(2);
  EXPECT_TRUE(ChartParametersComplete(s));
  TChartSelection noYear = s;
  noYear.YearChecked = {false, false, false};
  TChartSelection noOperation = s;
  noOperation.OperationChecked = {false, false};
  TChartSelection noMonth = s;
  noMonth.MonthChecked.fill(false);
  for (const auto* c : {&noYear, &noOperation, &noMonth}) EXPECT_FALSE(ChartParametersComplete(*c));
}

TEST(StatisticsCharts, SeriesColoursStartAgainAfterFifteen) {
  EXPECT_EQ(SeriesColor(0), 0x000080u);
  EXPECT_EQ(SeriesColor(14), 0xFF00FFu);
  EXPECT_EQ(SeriesColor(15), 0x000080u);
  // Fifteen colours repeat, so index 17 takes that of 17 - 15 = 2, red.
  EXPECT_EQ(SeriesColor(17), 0xFF0000u);
}

// Zeros count as points: 15 / 4 = 3.75. The all-negative case catches a maximum that starts from
// 0. Two series are pooled, 15 / 5 = 3, not averaged one by one, which would give 2.75.
TEST(StatisticsCharts, StatisticLines) {
  struct {
    std::vector<std::vector<double>> Series;
    double Average, Maximum, Minimum;
  } cases[] = {
      {{{5, 3, 0, 7}}, 3.75, 7, 0},
      {{{-5, -3, -8}}, -16.0 / 3, -3, -8},
      {{{1, 2}, {3, 4, 5}}, 3, 5, 1},
      {{}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatLineValue(c.Series, TStatLine::Average), c.Average);
    EXPECT_EQ(StatLineValue(c.Series, TStatLine::Maximum), c.Maximum);
    EXPECT_EQ(StatLineValue(c.Series, TStatLine::Minimum), c.Minimum);
  }
  TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().ThousandSeparator = ',';
  GetFormatSettings().DecimalSeparator = '.';
  // The value takes 15 places, so "1,234.50" has 7 blanks before it, after the 3 that belong to
  // the caption.
  EXPECT_EQ(StatLineTitle(TStatLine::Maximum, 1234.5), "Máximo.          1,234.50");
  EXPECT_EQ(StatLineTitle(TStatLine::Average, 3.75), "Promedio.           3.75");
  GetFormatSettings() = saved;
}

}  // namespace
}  // namespace tarvel::reports
