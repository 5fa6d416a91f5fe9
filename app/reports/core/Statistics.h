#pragma once
// The monthly statistics of one record as the statistics window, its
// printout and its charts work on them: three years (0 the current one,
// 1 and 2 the years before) of 17 rows by one column per statistic.
//
// Rows 0-11 are the twelve periods, 12 a blank separator, 13 the total,
// 14 the average, 15 a blank separator and 16 the current (open) period.
//
// Column names carry an optional format mark that decides the caption and
// the decimals of the column:
//   "$" at p: caption = name before p + " " + currency name, amount decimals;
//   "#" at p: caption = name before p, quantity decimals (none with whole
//             quantities), a quantity column (menu Tag 900);
//   "?" at p: caption = name before p, no decimals (a count);
//   none:     the whole name; no decimals when a currency name is set, else
//             amount decimals.
//
// Nothing here uses Qt; the windows draw what these routines compute.

#include <array>
#include <string>
#include <vector>

namespace tarvel::reports {

// [year][row][column].
using ArrayStad = std::vector<std::vector<std::vector<double>>>;

inline constexpr int kStatYears = 3;
inline constexpr int kStatRows = 17;
inline constexpr int kRowSeparator = 12;
inline constexpr int kRowTotal = 13;
inline constexpr int kRowAverage = 14;
inline constexpr int kRowBlank = 15;
inline constexpr int kRowCurrent = 16;
inline constexpr int kQuantityTag = 900;

// 3 x 17 x Columns zeros.
ArrayStad MakeArrayStad(int Columns);
// From and to the flat layout of the openers: year by year, row by row,
// Columns values a row. Missing values read as 0.
ArrayStad ArrayFromValues(const std::vector<double>& Values, int Columns);
std::vector<double> ValuesFromArray(const ArrayStad& Array);

// What the decimals rule reads besides the name.
struct TStatDecimals {
  int DecimalesDefecto = 2;
  int DecimalesCantidad = 2;
  std::string Moneda;          // the currency name shown after money captions
  bool CantidadEntera = false;  // quantity columns without decimals
};

struct TColumnFormat {
  std::string Caption;
  int Decimals = 0;       // with every step of the rule
  int EditorDecimals = 0;  // without the last step (whole quantities)
  bool Money = false;      // "$"
  bool Quantity = false;   // "#": menu Tag 900
};
TColumnFormat ColumnFormat(const std::string& Name, const TStatDecimals& Settings);

// Row 13 := rows 0 to 12 summed (the separator row included); row 14 :=
// row 13 / 12, for every column of Year.
void ComputeTotals(ArrayStad& Array, int Year);

// A cell's text: "%100.<Decimals>N" in the process's format settings.
std::string CellText(double Value, int Decimals);

// The linear projection of year 0, every column on its own: the months
// whose value is not exactly 0 are counted (n); with n < 2 a column stays;
// otherwise the line fitted over months 0..n-1 around the mean S / n gives
// month j the value (m - b x mean index) + b x (n + j), at least 0. Row 16
// of every column becomes 0.
void ComputeProjection(ArrayStad& Array);

// The row the selection goes to from Row with Up (Delta -1) or Down (+1):
// rows 12 and 15 are skipped, the ends wrap.
int NextStatRow(int Row, int Delta);

// ---- charts -----------------------------------------------------------------------------------

// The chart types: 0 bar, 1 horizontal bar, 2 area, 3 pie, 4 line, 5 points.
enum TChartStyle { csBar = 0, csHorizBar, csArea, csPie, csLine, csPoint };

// The series colour of an index, 0xRRGGBB: navy, yellow, red, black,
// silver, aqua, maroon, green, olive, purple, teal, gray, lime, blue,
// fuchsia; from the sixteenth on the list starts again.
unsigned SeriesColor(int Index);

// The characters an abbreviated label keeps: the longest month name
// ("Septiembre") stays whole, and so does a year or a short period name;
// longer captions (statistics, period descriptions of up to 40 characters)
// are cut to fit under the bars.
inline constexpr int kLabelLength = 10;

// What the chart parameters dialog holds when it builds a chart.
struct TChartSelection {
  std::string Caption;                    // the record's description
  std::array<std::string, 13> MonthCaptions;  // 12 periods and the current one
  std::array<bool, 13> MonthChecked{};
  std::vector<std::string> Operations;    // the statistics' captions
  std::vector<bool> OperationChecked;
  std::array<std::string, 3> YearCaptions;
  std::array<bool, 3> YearChecked{true, false, false};  // the check boxes
  int RadioYear = 0;                      // the radio buttons (one year)
  bool Projection = false;
  int Accumulation = 0;  // 0 one period, 1 quarter, 2 half-year, 3 twelve periods
  int ScaleIndex = 0;    // divisor 10 ^ index
  std::string ScaleText = "1:1";
  bool IncludeNulls = true;
  bool Abbreviate = false;
  int LabelLength = kLabelLength;
};


int CheckedCount(const std::vector<bool>& Checked);
int CheckedCount(const std::array<bool, 13>& Checked);
// Whether one year only may be chosen (the radio buttons): at least two
// operations and two months, outside a projection.
bool OneYearOnly(const TChartSelection& S);
// The years selected in the group in use.
int SelectedYearCount(const TChartSelection& S);
// The year charted in the operations layout.
int SelectedYear(const TChartSelection& S);
// The captions of the selected years joined by "/".
std::string YearsCaption(const TChartSelection& S);
double Scaled(const TChartSelection& S, double Value);
std::string PointLabel(const TChartSelection& S, const std::string& Text);

struct TChartPoint {
  std::string Label;
  double Value = 0;
};
struct TChartSeriesValues {
  std::string Title;
  int ColorIndex = 0;
  bool ColorEach = false;  // each point in its own colour
  std::vector<TChartPoint> Points;
};
struct TChartBuild {
  std::string Title1, Title2;  // the chart's title lines
  std::string Foot1, Foot2;    // its foot lines
  std::string LeftAxisTitle;
  std::vector<TChartSeriesValues> Series;
};

// "Parámetros incompletos" when no year, operation or month is selected.
bool ChartParametersComplete(const TChartSelection& S);
// The series and titles of a chart of Values ([year][row][column]).
TChartBuild BuildChartValues(const TChartSelection& S, const ArrayStad& Values);

// The statistic lines drawn over the data series.
enum class TStatLine { Average, Maximum, Minimum };
// Over every value of every series: the average (all values over the
// number of points), the largest or the smallest. No points give 0.
double StatLineValue(const std::vector<std::vector<double>>& Series, TStatLine Kind);
// "Promedio.", "Máximo.   " or "Mínimo.    " and the value "%15.2N".
std::string StatLineTitle(TStatLine Kind, double Value);

}  // namespace tarvel::reports
