/*
 * Turns the series and properties held in a TChart into a new QChart at each Refresh, and paints
 * the current one to the screen or through a painter. The kind of the first series picks the
 * builder for the whole chart: bars, a pie, or the shared one for lines, areas and points. The
 * builders copy values into Qt objects and leave the series untouched, so a change shows after the
 * next Refresh. The foot is a graphics item outside Qt's chart layout, and is placed again after a
 * rebuild or a resize.
 */
#include "platform/ui/Chart.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ReportFonts.h"

namespace tarvel::ui {

namespace {

// The standard colours a pie or a per-point series goes through.
const QColor kPalette[] = {QColor(0, 0, 128),   QColor(255, 255, 0), QColor(255, 0, 0),   QColor(0, 0, 0),
                           QColor(192, 192, 192), QColor(0, 255, 255), QColor(128, 0, 0),  QColor(0, 128, 0),
                           QColor(128, 128, 0), QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
                           QColor(0, 255, 0),   QColor(0, 0, 255),   QColor(255, 0, 255)};
// The divisor is the number of entries in kPalette and must change with it. Index 15 wraps to the
// first colour; a negative index would read outside the array, and the callers pass counters that
// start at 0.
QColor PaletteColor(int i) { return kPalette[i % 15]; }

// BuildPie takes these modulo 7, the number of entries. As the palette has 15 colours, a pair of
// colour and pattern comes back after 105 slices.
const Qt::BrushStyle kPatterns[] = {Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::HorPattern,
                                    Qt::VerPattern,   Qt::DiagCrossPattern, Qt::Dense4Pattern};

// A value as the program writes numbers (the format record's separators).
QString ValueText(double v, int decimals = 2) {
  // The star in the format takes its precision from decimals. With a comma as decimal separator,
  // 0.2 gives "0,20" at the default of 2.
  return QString::fromStdString(os::Format("%.*n", {decimals, v}));
}

// Total is the sum of the pie's positive values. For a value of 50 in a total of 200, Percent
// gives "25 %" and PercentTotal adds " de " and the total. A total of zero leaves the percentage
// empty instead of dividing by it.
QString MarkText(const TChartSeries& s, int i, double total) {
  const double v = s.YValues[static_cast<std::size_t>(i)];
  const QString value = ValueText(v);
  const QString percent = total != 0 ? ValueText(v * 100 / total, 0) + QStringLiteral(" %") : QString();
  const QString label = s.Labels.value(i);
  switch (s.MarksStyle) {
    case TMarksStyle::Value: return value;
    case TMarksStyle::Percent: return percent;
    case TMarksStyle::Label: case TMarksStyle::Legend: return label;
    case TMarksStyle::LabelPercent: return label + QLatin1Char(' ') + percent;
    case TMarksStyle::LabelValue: return label + QLatin1Char(' ') + value;
    case TMarksStyle::PercentTotal: return percent + QStringLiteral(" de ") + ValueText(total);
    case TMarksStyle::LabelPercentTotal:
      return label + QLatin1Char(' ') + percent + QStringLiteral(" de ") + ValueText(total);
    case TMarksStyle::XValue: return QString::number(i);
  }
  return value;
}

// The legend's text of point I of a series whose points are listed one by
// one (a bar series with a colour per point, a pie): its value, then its
// label, so that a point without a label still says what it is.
QString PointLegendText(const TChartSeries& s, int i) {
  const QString value = ValueText(s.YValues[static_cast<std::size_t>(i)]);
  // A label of blanks alone counts as missing, so the text then ends at the value with no stray
  // space after it.
  const QString label = s.Labels.value(i).trimmed();
  return label.isEmpty() ? value : value + QLatin1Char(' ') + label;
}

// The category axis keeps one category per distinct name (it merges equal
// ones, and so the bars of their points): a label equal to an earlier one
// gets zero-width spaces after it, which draw nothing, so that every point
// keeps a place of its own whatever its label.
QStringList DistinctCategories(const QStringList& labels) {
  // Order and count are kept, so entry i still belongs to point i. Three labels "Mes" come out
  // with zero, one and two spaces after them; three empty ones become one, two and three spaces.
  QStringList out;
  for (QString label : labels) {
    if (label.isEmpty()) label = QChar(0x200B);  // the axis takes no empty name
    while (out.contains(label)) label += QChar(0x200B);
    out << label;
  }
  return out;
}

// A locale that writes numbers as the program does, for what Qt Charts
// writes itself (the value axis, the marks of bars and lines): the format
// record's decimal separator, and its thousands separator when a locale
// has that pair (else no thousands separator).
QLocale NumberLocale() {
  const TFormatSettings& f = GetFormatSettings();
  const QString decimal(QLatin1Char(f.DecimalSeparator)), thousands(QLatin1Char(f.ThousandSeparator));
  const QLocale candidates[] = {QLocale::c(), QLocale(QLocale::Spanish, QLocale::Spain),
                                QLocale(QLocale::German, QLocale::Switzerland)};
  // The exact pair is looked for first, because the second loop accepts a locale on its decimal
  // separator alone. A comma with a dot finds the Spanish locale here; a comma with a blank
  // matches none and gets Spanish without grouping below.
  for (const QLocale& l : candidates)
    if (l.decimalPoint() == decimal && l.groupSeparator() == thousands) return l;
  for (QLocale l : candidates) {
    if (l.decimalPoint() != decimal) continue;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l;
  }
  // Reached when no candidate has the decimal separator: numbers are then written with a point and
  // without grouping.
  QLocale c = QLocale::c();
  c.setNumberOptions(c.numberOptions() | QLocale::OmitGroupSeparator);
  return c;
}

// The axes' labels and titles in the chart's font.
void SetAxisFonts(QAbstractAxis& category, QAbstractAxis& value) {
  const QFont font = ReportFont(QStringLiteral("Verdana"), 8);
  for (QAbstractAxis* a : {&category, &value}) {
    a->setLabelsFont(font);
    a->setTitleFont(font);
  }
}

// Qt has no downward triangle and no cross among its marker shapes, so both triangles share one
// shape and both crosses become a diamond. This applies to Point series; the pointers of a line do
// not pass through here.
QScatterSeries::MarkerShape MarkerShapeOf(TPointerStyle p) {
  switch (p) {
    case TPointerStyle::Rectangle: return QScatterSeries::MarkerShapeRectangle;
    case TPointerStyle::Circle: return QScatterSeries::MarkerShapeCircle;
    case TPointerStyle::Triangle: case TPointerStyle::DownTriangle: return QScatterSeries::MarkerShapeTriangle;
    case TPointerStyle::Cross: case TPointerStyle::DiagCross: return QScatterSeries::MarkerShapeRotatedRectangle;
    case TPointerStyle::Star: return QScatterSeries::MarkerShapeStar;
  }
  return QScatterSeries::MarkerShapeCircle;
}

}  // namespace

// The first Refresh gives the view a chart and a foot item before any series exists, so a resize
// finds both in place.
TChart::TChart(QWidget* parent) : QChartView(parent) {
  setRenderHint(QPainter::Antialiasing);
  Refresh();
}

TChart::~TChart() = default;

// The pointer stays valid while more series are added, since the vector moves only the owning
// pointers. It ends with FreeAllSeries or the chart. Fill the series first, then call Refresh to
// see it.
TChartSeries* TChart::AddSeries(TChartSeriesKind kind) {
  FSeries.push_back(std::make_unique<TChartSeries>(kind));
  return FSeries.back().get();
}

// Pointers handed out by AddSeries or Series dangle after this. The drawing keeps its own copies
// and stays as it was until Refresh.
void TChart::FreeAllSeries() { FSeries.clear(); }

QString TChart::FootText() const { return Foot.join(QLatin1Char('\n')); }

void TChart::Refresh() {
  auto* c = new QChart;
  c->setBackgroundBrush(QBrush(QColor(0xF0, 0xF4, 0xFA)));
  // Qt Charts uses the chart's locale for numbers only while this switch is on, so the two calls
  // belong together.
  c->setLocalizeNumbers(true);
  c->setLocale(NumberLocale());
  const QFont font = ReportFont(QStringLiteral("Verdana"), 9);
  c->setTitleFont(ReportFont(QStringLiteral("Verdana"), 10, true));
  if (TitleVisible && !Title.isEmpty()) {
    QStringList lines;
    // The chart title is read as HTML. Escaping each line keeps characters such as "&" and "<" as
    // text, and must come before the join or the line breaks would be escaped too.
    for (const QString& l : Title) lines << l.toHtmlEscaped();
    c->setTitle(lines.join(QStringLiteral("<br>")));
  }
  c->legend()->setFont(font);
  c->legend()->setVisible(LegendVisible);
  const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
  // Clamping keeps the index inside the array: -1 acts as left and 7 as bottom.
  c->legend()->setAlignment(align[std::clamp(LegendAlignment, 0, 3)]);

  const TChartSeries* first = FSeries.empty() ? nullptr : FSeries.front().get();
  if (first != nullptr) {
    // Area, Line and Point share the default branch. Without a series no builder runs, and the
    // chart has a title, legend and foot but no axes.
    switch (first->Kind) {
      case TChartSeriesKind::Bar: BuildBars(c, false); break;
      case TChartSeriesKind::HorizBar: BuildBars(c, true); break;
      case TChartSeriesKind::Pie: BuildPie(c); break;
      default: BuildXY(c); break;
    }
  }
  if (Zoom > 0 && Zoom != 100) c->zoom(Zoom / 100.0);
  // The item is a child of the new chart and dies with it. It is made even when the foot is
  // hidden, with empty text, so FFoot never keeps pointing into the chart deleted below.
  FFoot = new QGraphicsSimpleTextItem(FootVisible ? FootText() : QString(), c);
  FFoot->setFont(font);
  // setChart releases the previous chart to the caller, so it is fetched before the swap and
  // deleted after it, along with its series, axes and foot. PlaceFoot comes last because it
  // measures the chart at the size the view gives it.
  QChart* old = chart();
  setChart(c);
  delete old;
  PlaceFoot();
}

void TChart::PlaceFoot() {
  QChart* c = chart();
  if (!c || !FFoot) return;
  const QRectF text = FFoot->boundingRect();
  QMargins m = c->margins();
  // The margin is set from the text height, not added to, so repeated calls do not make it grow. A
  // text 20 high reserves 28 and starts 24 above the bottom edge, which leaves 4 on either side.
  m.setBottom(static_cast<int>(text.height()) + 8);
  c->setMargins(m);
  const QRectF area = c->rect();
  FFoot->setPos(area.center().x() - text.width() / 2, area.bottom() - text.height() - 4);
}

void TChart::resizeEvent(QResizeEvent* event) {
  // The base class gives the chart its new size, which PlaceFoot then reads.
  QChartView::resizeEvent(event);
  PlaceFoot();
}

void TChart::BuildBars(QChart* c, bool horizontal) {
  std::vector<TChartSeries*> data, lines;
  // Line series are laid over the bars; a series of any other kind is drawn as bars here.
  for (auto& s : FSeries) (s->Kind == TChartSeriesKind::Line ? lines : data).push_back(s.get());
  if (data.empty()) return;
  QAbstractBarSeries* bars = nullptr;
  // A colour per point works with a single bar series. It forces stacking, because the sets made
  // below hold one real value each; side by side, the empty ones would take up room and leave thin
  // bars off centre.
  const bool eachPoint = data.size() == 1 && data[0]->ColorEachPoint;
  const int mode = eachPoint ? 2 : MultiBar;
  if (horizontal) {
    bars = mode == 2 ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
           : mode == 3 ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries)
                       : static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries);
  } else {
    bars = mode == 2 ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
           : mode == 3 ? static_cast<QAbstractBarSeries*>(new QPercentBarSeries)
                       : static_cast<QAbstractBarSeries*>(new QBarSeries);
  }
  QStringList categories = data[0]->Labels;
  if (eachPoint) {
    // One set a point, its value at its own place: each bar in its colour,
    // and a line of the legend each.
    const TChartSeries& s = *data[0];
    for (int i = 0; i < s.Count(); ++i) {
      auto* set = new QBarSet(PointLegendText(s, i));
      // Values 5, 3, 8 become the sets (5, 0, 0), (0, 3, 0) and (0, 0, 8), which stack to one bar
      // per point.
      for (int j = 0; j < s.Count(); ++j) *set << (i == j ? s.YValues[static_cast<std::size_t>(j)] : 0.0);
      // The first point takes the series' own colour, the others the palette entry of their index.
      set->setBrush(QBrush(i == 0 ? s.SeriesColor : PaletteColor(i), s.BarBrush));
      bars->append(set);
    }
  } else {
    for (TChartSeries* s : data) {
      auto* set = new QBarSet(s->Title);
      for (double v : s->YValues) *set << v;
      set->setBrush(QBrush(s->SeriesColor, s->BarBrush));
      bars->append(set);
      // The longest series names the categories, so that its last bars also have a place. On a tie
      // the earlier one keeps the names.
      if (s->Count() > categories.size()) categories = s->Labels;
    }
  }
  bars->setLabelsVisible(data[0]->MarksVisible);
  bars->setLabelsFormat(QStringLiteral("@value"));
  c->addSeries(bars);
  auto* category = new QBarCategoryAxis;
  category->append(DistinctCategories(categories));
  // Qt turns labels clockwise for positive angles, so 90 becomes -90 and the text reads upwards.
  // Category labels at the left side stay level.
  category->setLabelsAngle(horizontal ? 0 : -BottomLabelsAngle);
  auto* value = new QValueAxis;
  value->setTitleText(LeftAxisTitle);
  SetAxisFonts(*category, *value);
  c->addAxis(category, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  c->addAxis(value, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  category->setVisible(AxisVisible);
  value->setVisible(AxisVisible);
  // A series can be attached to an axis only once both belong to the chart, hence after addSeries
  // and addAxis.
  bars->attachAxis(category);
  bars->attachAxis(value);
  // Starting at zero keeps the bars' base line within the range, even if every value lies on one
  // side of it.
  double low = 0, high = 0;
  for (TChartSeries* s : data)
    for (double v : s->YValues) low = std::min(low, v), high = std::max(high, v);
  for (TChartSeries* s : lines) {
    auto* l = new QLineSeries;
    l->setName(s->Title);
    l->setColor(s->SeriesColor);
    l->setPointsVisible(s->PointersVisible);
    for (int i = 0; i < s->Count(); ++i) {
      const double x = s->XValues[static_cast<std::size_t>(i)], y = s->YValues[static_cast<std::size_t>(i)];
      // With horizontal bars the categories run up the left side, so the coordinates change
      // places. Points made with Add have x = 0, 1, 2 and so meet the centres of the bars.
      horizontal ? l->append(y, x) : l->append(x, y);
      low = std::min(low, y), high = std::max(high, y);
    }
    c->addSeries(l);
    l->attachAxis(category);
    l->attachAxis(value);
  }
  // Bars stacked to 100 % keep the range Qt gives them. A colour per point overrides that mode, so
  // its range is set here as well. If all values are zero the range becomes 0 to 1 rather than
  // empty.
  if (MultiBar != 3 || eachPoint) value->setRange(low, high == low ? low + 1 : high);
  value->applyNiceNumbers();
}

void TChart::BuildPie(QChart* c) {
  const TChartSeries& s = *FSeries.front();
  auto* pie = new QPieSeries;
  pie->setName(s.Title);
  // Zero and negative values get no slice, so they are left out of the total too. The sum must be
  // complete before the first percentage is taken.
  double total = 0;
  for (double v : s.YValues)
    if (v > 0) total += v;
  double others = 0;
  int biggest = -1;
  for (int i = 0; i < s.Count(); ++i) {
    const double v = s.YValues[static_cast<std::size_t>(i)];
    if (v <= 0) continue;
    // With a limit of 4 and values 50, 45, 3 and 2, the last two go into one slice of 5. A slice
    // exactly at the limit stays separate.
    if (s.OtherSlicePercent > 0 && total > 0 && v * 100 / total < s.OtherSlicePercent) {
      others += v;
      continue;
    }
    QPieSlice* slice = pie->append(s.Labels.value(i), v);
    // Qt shows a slice's label in the legend as well, so with marks on the legend carries the
    // mark's text.
    slice->setLabel(s.MarksVisible ? MarkText(s, i, total) : PointLegendText(s, i));
    // This is an index among the slices, which differs from i once a point was skipped or grouped.
    // The first of equal values wins, and the grouped slice, added later, is not considered.
    if (biggest < 0 || v > pie->slices().at(biggest)->value()) biggest = static_cast<int>(pie->count()) - 1;
  }
  if (others > 0) pie->append(QStringLiteral("Otros"), others);
  // Fetched after the grouped slice is added, so that it gets a brush as well.
  const auto slices = pie->slices();
  for (int i = 0; i < slices.size(); ++i) {
    const QColor colour = s.ColorEachPoint ? PaletteColor(i) : s.SeriesColor;
    slices[i]->setBrush(QBrush(colour, s.UsePatterns ? kPatterns[i % 7] : Qt::SolidPattern));
    slices[i]->setLabelVisible(s.MarksVisible);
  }
  if (biggest >= 0 && s.ExplodeBiggest > 0) {
    slices[biggest]->setExploded(true);
    slices[biggest]->setExplodeDistanceFactor(s.ExplodeBiggest / 100.0);
  }
  pie->setPieSize(0.7);
  c->addSeries(pie);
}

void TChart::BuildXY(QChart* c) {
  QStringList categories;
  // The labels of the longest series that has any (a statistic line has
  // none).
  for (auto& s : FSeries)
    if (s->Count() > categories.size() &&
        std::any_of(s->Labels.begin(), s->Labels.end(), [](const QString& l) { return !l.isEmpty(); }))
      categories = s->Labels;
  auto* category = new QBarCategoryAxis;
  category->append(DistinctCategories(categories));
  category->setLabelsAngle(-BottomLabelsAngle);
  auto* value = new QValueAxis;
  value->setTitleText(LeftAxisTitle);
  SetAxisFonts(*category, *value);
  c->addAxis(category, Qt::AlignBottom);
  c->addAxis(value, Qt::AlignLeft);
  category->setVisible(AxisVisible);
  value->setVisible(AxisVisible);
  double low = 0, high = 0;
  std::vector<double> stacked;  // running sums of the stacked areas
  // Sums of all areas per position, finished before any area is drawn because a share needs the
  // whole. With MultiArea 2, values 30 and 10 give a sum of 40, shares of 75 and 25, and bands
  // from 0 to 75 and 75 to 100.
  std::vector<double> totals;
  for (auto& s : FSeries)
    if (s->Kind == TChartSeriesKind::Area)
      for (int i = 0; i < s->Count(); ++i) {
        if (totals.size() <= static_cast<std::size_t>(i)) totals.resize(static_cast<std::size_t>(i) + 1);
        totals[static_cast<std::size_t>(i)] += s->YValues[static_cast<std::size_t>(i)];
      }
  for (auto& sp : FSeries) {
    const TChartSeries& s = *sp;
    QXYSeries* series = nullptr;
    if (s.Kind == TChartSeriesKind::Area) {
      auto* upper = new QLineSeries;
      auto* lower = new QLineSeries;
      for (int i = 0; i < s.Count(); ++i) {
        double v = s.YValues[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(i);
        if (MultiArea == 2 && totals[at] != 0) v = v * 100 / totals[at];
        double base = 0;
        if (MultiArea > 0) {
          // New entries are zero, so a longer area starts from the base line where the earlier
          // ones had no point.
          if (stacked.size() <= at) stacked.resize(at + 1);
          base = stacked[at];
          stacked[at] += v;
        }
        lower->append(i, base);
        upper->append(i, base + v);
        low = std::min(low, base + v), high = std::max(high, base + v);
      }
      auto* area = new QAreaSeries(upper, lower);
      upper->setParent(area);  // the area does not own its lines
      lower->setParent(area);
      area->setName(s.Title);
      area->setBrush(QBrush(s.SeriesColor, s.AreaBrush));
      area->setPen(QPen(s.SeriesColor.darker()));
      area->setPointLabelsVisible(s.MarksVisible);
      area->setPointLabelsFormat(QStringLiteral("@yPoint"));
      c->addSeries(area);
      area->attachAxis(category);
      area->attachAxis(value);
      continue;
    }
    if (s.Kind == TChartSeriesKind::Point) {
      auto* scatter = new QScatterSeries;
      scatter->setMarkerShape(MarkerShapeOf(s.PointerStyle));
      scatter->setMarkerSize(10);
      series = scatter;
    } else {
      // Any kind other than Area and Point ends up as a line here, also a bar or pie series that
      // is not the first.
      auto* line = new QLineSeries;
      line->setPointsVisible(s.PointersVisible);
      series = line;
    }
    series->setName(s.Title);
    series->setColor(s.SeriesColor);
    for (int i = 0; i < s.Count(); ++i) {
      const double x = s.XValues[static_cast<std::size_t>(i)], y = s.YValues[static_cast<std::size_t>(i)];
      // A step needs a corner at the new x and the old y: (0, 5) and (1, 3) are drawn as (0, 5),
      // (1, 5), (1, 3).
      if (s.Stairs && i > 0 && s.Kind == TChartSeriesKind::Line)
        series->append(x, s.YValues[static_cast<std::size_t>(i) - 1]);
      series->append(x, y);
      low = std::min(low, y), high = std::max(high, y);
    }
    series->setPointLabelsVisible(s.MarksVisible);
    series->setPointLabelsFormat(QStringLiteral("@yPoint"));
    c->addSeries(series);
    // Stairs add corner points, so index i would no longer name point i; such series keep one
    // colour.
    if (s.ColorEachPoint && !s.Stairs)
      for (int i = 0; i < s.Count(); ++i)
        series->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, PaletteColor(i));
    series->attachAxis(category);
    series->attachAxis(value);
  }
  value->setRange(low, high == low ? low + 1 : high);
  // Rounds the range out to even ticks, and so must follow setRange.
  value->applyNiceNumbers();
}

// Scales the view as last refreshed to fill rect. Width and height stretch separately, so a
// different shape of rect distorts the chart.
void TChart::Draw(QPainter& painter, const QRectF& rect) {
  render(&painter, rect, viewport()->rect(), Qt::IgnoreAspectRatio);
}

QImage TChart::Picture(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

}  // namespace tarvel::ui

#include "moc_Chart.cpp"
