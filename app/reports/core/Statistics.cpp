/*
 * Turns yearly statistics into grid figures and chart values. The functions share one array
 * indexed by year, row and column, where rows 0 to 11 are the months and later rows hold derived
 * figures and a thirteenth entry. Totals and projection rewrite the array in place, so a chart
 * shows whatever was computed last. A chart selection is tested for completeness, then split into
 * series by year or by operation, and each value is scaled and filtered before it becomes a point.
 */
#include "app/reports/core/Statistics.h"

#include <algorithm>
#include <cmath>

#include "platform/os/Format.h"

namespace tarvel::reports {

ArrayStad MakeArrayStad(int Columns) {
  const int n = std::max(Columns, 0);
  return ArrayStad(kStatYears, std::vector<std::vector<double>>(kStatRows, std::vector<double>(n, 0.0)));
}

// Reads the flat list by year, row and column, the column moving fastest: with 2 columns,
// Values[2] lands in year 0, row 1, column 0. Missing values become 0 and surplus ones are
// dropped. ValuesFromArray writes the same order, so a round trip needs the same Columns.
ArrayStad ArrayFromValues(const std::vector<double>& Values, int Columns) {
  ArrayStad a = MakeArrayStad(Columns);
  std::size_t i = 0;
  for (auto& year : a)
    for (auto& row : year)
      for (double& v : row) {
        v = i < Values.size() ? Values[i] : 0.0;
        ++i;
      }
  return a;
}

std::vector<double> ValuesFromArray(const ArrayStad& Array) {
  std::vector<double> out;
  for (const auto& year : Array)
    for (const auto& row : year) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// The caption is cut at the marker, and "$" outranks "#", which outranks "?". "Ventas$" with
// currency "Bs" becomes "Ventas Bs".
TColumnFormat ColumnFormat(const std::string& Name, const TStatDecimals& Settings) {
  TColumnFormat f;
  const auto money = Name.find('$');
  const auto quantity = Name.find('#');
  const auto count = Name.find('?');
  if (money != std::string::npos) {
    f.Money = true;
    f.Caption = Name.substr(0, money) + " " + Settings.Moneda;
  } else if (quantity != std::string::npos) {
    f.Quantity = true;
    f.Caption = Name.substr(0, quantity);
  } else if (count != std::string::npos) {
    f.Caption = Name.substr(0, count);
  } else {
    f.Caption = Name;
  }
  int d = Settings.DecimalesDefecto;
  // A "#" sets the decimals even where a "$" decides the caption. A name without markers gets 0
  // decimals when a currency is set and the default otherwise.
  if (quantity != std::string::npos) {
    d = Settings.DecimalesCantidad;
  } else if (money == std::string::npos && !Settings.Moneda.empty()) {
    d = 0;
  }
  if (count != std::string::npos) d = 0;
  f.EditorDecimals = d;
  // Whole quantities change the display alone: with 3 quantity decimals, EditorDecimals keeps 3
  // while Decimals becomes 0.
  if (f.Quantity && Settings.CantidadEntera) d = 0;
  f.Decimals = d;
  return f;
}

// The sum runs through the separator row, which must hold 0 for the total to be that of the
// months. The average divides by 12 even when months are empty: a single 1200 gives 100. A year
// outside the array changes nothing.
void ComputeTotals(ArrayStad& Array, int Year) {
  if (Year < 0 || Year >= static_cast<int>(Array.size())) return;
  auto& rows = Array[static_cast<std::size_t>(Year)];
  const std::size_t columns = rows.empty() ? 0 : rows[0].size();
  for (std::size_t c = 0; c < columns; ++c) {
    double total = 0;
    for (int r = 0; r <= kRowSeparator; ++r) total += rows[static_cast<std::size_t>(r)][c];
    rows[kRowTotal][c] = total;
    rows[kRowAverage][c] = total / 12;
  }
}

std::string CellText(double Value, int Decimals) {
  return os::Format("%100." + std::to_string(Decimals) + "N", {Value});
}

// Replaces the months of year 0 with the continuation of a least-squares line through the n
// non-zero ones. Months 10, 20, 30 give n = 3, mean 20 and slope 10, so row 0 becomes 40 and row
// 11 becomes 150. The fit reads the first n rows, so filled months must come first without gaps. A
// second run would project the projection, and the total rows need ComputeTotals afterwards.
void ComputeProjection(ArrayStad& Array) {
  if (Array.empty()) return;
  auto& rows = Array[0];
  const std::size_t columns = rows.empty() ? 0 : rows[0].size();
  for (std::size_t c = 0; c < columns; ++c) {
    int n = 0;
    double sum = 0;
    for (int m = 0; m < 12; ++m) {
      const double v = rows[static_cast<std::size_t>(m)][c];
      if (v != 0.0) ++n;
      sum += v;
    }
    // One point defines no slope: sxx would be 0 in the division below. Such a column keeps its
    // months.
    if (n < 2) continue;
    const double mean = sum / n;
    double meanIndex = 0;
    for (int i = 0; i < n; ++i) meanIndex += i;
    meanIndex /= n;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
      const double dx = i - meanIndex;
      const double dy = rows[static_cast<std::size_t>(i)][c] - mean;
      sxx += dx * dx;
      sxy += dx * dy;
    }
    const double slope = sxy / sxx;
    for (int j = 0; j < 12; ++j) {
      const double v = (mean - slope * meanIndex) + slope * (n + j);
      rows[static_cast<std::size_t>(j)][c] = v < 0 ? 0 : v;
    }
  }
  for (std::size_t c = 0; c < columns; ++c) rows[kRowCurrent][c] = 0;
}

// Wraps at both ends and steps over the separator and blank rows. Delta must not be 0, or a start
// on one of those rows would loop forever.
int NextStatRow(int Row, int Delta) {
  int r = Row;
  do {
    r += Delta;
    if (r < 0) r = kStatRows - 1;
    if (r >= kStatRows) r = 0;
  } while (r == kRowSeparator || r == kRowBlank);
  return r;
}

// ---- charts -------------------------------------------------------------------------------------

unsigned SeriesColor(int Index) {
  static constexpr unsigned kColors[15] = {0x000080, 0xFFFF00, 0xFF0000, 0x000000, 0xC0C0C0,
                                           0x00FFFF, 0x800000, 0x008000, 0x808000, 0x800080,
                                           0x008080, 0x808080, 0x00FF00, 0x0000FF, 0xFF00FF};
  const int i = Index < 0 ? 0 : Index % 15;
  return kColors[i];
}

int CheckedCount(const std::vector<bool>& Checked) {
  return static_cast<int>(std::count(Checked.begin(), Checked.end(), true));
}
int CheckedCount(const std::array<bool, 13>& Checked) {
  return static_cast<int>(std::count(Checked.begin(), Checked.end(), true));
}

// With several operations and several months the series stand for operations, which leaves room
// for a single year; the radio button then picks it instead of the check boxes.
bool OneYearOnly(const TChartSelection& S) {
  return CheckedCount(S.OperationChecked) >= 2 && CheckedCount(S.MonthChecked) >= 2 && !S.Projection;
}

int SelectedYearCount(const TChartSelection& S) {
  if (OneYearOnly(S)) return 1;  // a radio button is always checked
  if (S.Projection) return S.YearChecked[0] ? 1 : 0;
  return static_cast<int>(std::count(S.YearChecked.begin(), S.YearChecked.end(), true));
}

int SelectedYear(const TChartSelection& S) {
  // ComputeProjection writes to year 0, so a projection is read from there whatever the radio
  // button says.
  if (S.Projection) return 0;
  return S.RadioYear == 2 ? 2 : S.RadioYear == 1 ? 1 : 0;
}

std::string YearsCaption(const TChartSelection& S) {
  std::string out;
  const bool radio = OneYearOnly(S);
  for (int y = 0; y < 3; ++y) {
    const bool selected = radio ? S.RadioYear == y : (S.YearChecked[static_cast<std::size_t>(y)] && (y == 0 || !S.Projection));
    if (selected) out += S.YearCaptions[static_cast<std::size_t>(y)] + "/";
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

double Scaled(const TChartSelection& S, double Value) { return Value / std::pow(10.0, S.ScaleIndex); }

std::string PointLabel(const TChartSelection& S, const std::string& Text) {
  if (!S.Abbreviate) return Text;
  // Cut by characters, not bytes (the captions are UTF-8).
  std::size_t i = 0;
  int n = 0;
  while (i < Text.size() && n < S.LabelLength) {
    const auto c = static_cast<unsigned char>(Text[i]);
    // The lead byte gives the character's length: "é" takes 2 bytes, so "Pérdidas" cut to 3
    // characters keeps 4 bytes.
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  return Text.substr(0, std::min(i, Text.size()));
}

// BuildChartValues makes no such test itself, so a caller that skips this one can get a chart
// without series.
bool ChartParametersComplete(const TChartSelection& S) {
  return SelectedYearCount(S) > 0 && CheckedCount(S.OperationChecked) > 0 && CheckedCount(S.MonthChecked) > 0;
}

namespace {

double Cell(const ArrayStad& a, int y, int r, int c) {
  if (y < 0 || y >= static_cast<int>(a.size())) return 0;
  const auto& rows = a[static_cast<std::size_t>(y)];
  if (r < 0 || r >= static_cast<int>(rows.size())) return 0;
  const auto& row = rows[static_cast<std::size_t>(r)];
  return c >= 0 && c < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(c)] : 0;
}

// The thirteen values of column C of year Y: rows 0 to 11, then row 16.
std::array<double, 13> MonthValues(const ArrayStad& a, int y, int c) {
  std::array<double, 13> v{};
  for (int m = 0; m < 12; ++m) v[static_cast<std::size_t>(m)] = Cell(a, y, m, c);
  v[12] = Cell(a, y, kRowCurrent, c);
  return v;
}

void AddPoint(const TChartSelection& S, TChartSeriesValues& series, const std::string& label, double value) {
  const double scaled = Scaled(S, value);
  // Negative values are treated like zeros: both are left out unless IncludeNulls is set.
  if (scaled > 0 || S.IncludeNulls) series.Points.push_back({label, scaled});
}

// Points of the month entries by the accumulation mode.
void AddMonthPoints(const TChartSelection& S, TChartSeriesValues& series, const std::array<double, 13>& v) {
  if (S.Accumulation <= 0 || S.Accumulation > 3) {
    for (std::size_t m = 0; m < 13; ++m)
      if (S.MonthChecked[m]) AddPoint(S, series, PointLabel(S, S.MonthCaptions[m]), v[m]);
    return;
  }
  // Blocks of 3, 6 or 12 months. The thirteenth entry belongs to no block, and an unticked month
  // adds nothing although the label still names the block's first and last month.
  const int size = S.Accumulation == 1 ? 3 : S.Accumulation == 2 ? 6 : 12;
  for (int first = 0; first < 12; first += size) {
    double sum = 0;
    for (int m = first; m < first + size; ++m)
      if (S.MonthChecked[static_cast<std::size_t>(m)]) sum += v[static_cast<std::size_t>(m)];
    const std::string label = PointLabel(S, S.MonthCaptions[static_cast<std::size_t>(first)]) + "-" +
                              PointLabel(S, S.MonthCaptions[static_cast<std::size_t>(first + size - 1)]);
    AddPoint(S, series, label, sum);
  }
}

int FirstChecked(const std::vector<bool>& c) {
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Has two layouts. With exactly one operation or one month ticked, each selected year is a series,
// with months or operations along the axis. Otherwise each ticked operation is a series over the
// months of a single year.
TChartBuild BuildChartValues(const TChartSelection& S, const ArrayStad& Values) {
  TChartBuild b;
  b.Foot1 = S.Caption;
  b.Foot2 = "Escala " + S.ScaleText;
  b.Title2 = YearsCaption(S);
  const int operations = CheckedCount(S.OperationChecked);
  const int months = CheckedCount(S.MonthChecked);
  const bool oneYear = SelectedYearCount(S) == 1;
  const int firstOperation = FirstChecked(S.OperationChecked);
  std::vector<bool> monthChecked(S.MonthChecked.begin(), S.MonthChecked.end());
  const int firstMonth = FirstChecked(monthChecked);

  if (operations == 1 || months == 1) {
    const bool monthsOnAxis = operations == 1;
    b.Title1 = monthsOnAxis ? S.Operations[static_cast<std::size_t>(firstOperation)]
                            : S.MonthCaptions[static_cast<std::size_t>(firstMonth)];
    for (int y = 0; y < 3; ++y) {
      // The check boxes rule here, not the radio button, because OneYearOnly needs at least two
      // operations and two months. A projection admits year 0 alone.
      const bool checked = S.YearChecked[static_cast<std::size_t>(y)] && (y == 0 || !S.Projection);
      if (!checked) continue;
      TChartSeriesValues series;
      series.Title = S.YearCaptions[static_cast<std::size_t>(y)];
      series.ColorIndex = y;
      series.ColorEach = oneYear;
      if (monthsOnAxis) {
        b.LeftAxisTitle = b.Title1;
        AddMonthPoints(S, series, MonthValues(Values, y, firstOperation));
      } else {
        // Entry 12 of the month list is not row 12 of the array, so its index has to be
        // translated.
        const int row = firstMonth == 12 ? kRowCurrent : firstMonth;
        for (std::size_t k = 0; k < S.Operations.size(); ++k)
          if (k < S.OperationChecked.size() && S.OperationChecked[k])
            AddPoint(S, series, PointLabel(S, S.Operations[k]), Cell(Values, y, row, static_cast<int>(k)));
      }
      b.Series.push_back(std::move(series));
    }
    return b;
  }

  b.Title1 = S.Caption;
  const int year = SelectedYear(S);
  int color = 0;
  for (std::size_t k = 0; k < S.Operations.size(); ++k) {
    if (k >= S.OperationChecked.size() || !S.OperationChecked[k]) continue;
    TChartSeriesValues series;
    series.Title = S.Operations[k];
    // Counts the operations drawn, not their positions, so colours stay consecutive when some are
    // unticked.
    series.ColorIndex = color++;
    b.LeftAxisTitle = b.Title1;
    AddMonthPoints(S, series, MonthValues(Values, year, static_cast<int>(k)));
    b.Series.push_back(std::move(series));
  }
  return b;
}

// The average pools the points: {2, 4} and {9} give 5, not the 6 of averaged averages. The first
// value seeds the extreme, so a set of negative values still gets its true maximum. Without points
// the result is 0.
double StatLineValue(const std::vector<std::vector<double>>& Series, TStatLine Kind) {
  double total = 0;
  std::size_t count = 0;
  bool any = false;
  double best = 0;
  for (const auto& s : Series)
    for (double v : s) {
      total += v;
      ++count;
      if (!any) best = v;
      else if (Kind == TStatLine::Maximum) best = std::max(best, v);
      else if (Kind == TStatLine::Minimum) best = std::min(best, v);
      any = true;
    }
  if (Kind == TStatLine::Average) return count == 0 ? 0 : total / static_cast<double>(count);
  return best;
}

std::string StatLineTitle(TStatLine Kind, double Value) {
  const char* head = Kind == TStatLine::Average ? "Promedio." : Kind == TStatLine::Maximum ? "Máximo.   " : "Mínimo.    ";
  return head + os::Format("%15.2N", {Value});
}

}  // namespace tarvel::reports
