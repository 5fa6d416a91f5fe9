#pragma once
// TChart: a business chart over Qt Charts, with the properties the
// program's statistics charts set. A chart holds series (bar, horizontal
// bar, area, pie, line, point), each a list of labelled values with a
// colour; every change of a property or a series is drawn at the next
// Refresh (the setters call it).
//
// Qt Charts has no 3D view and draws rectangular bars only: the 3D
// settings (View3D, Chart3DPercent, Rotation, Elevation, Perspective,
// Orthogonal, TextZoom) and the other bar shapes (BarStyle) are kept as
// properties and the chart is drawn flat.
//
// Drawing: bars of several series side by side, stacked or stacked to 100 %
// (MultiBar); areas plain, stacked or stacked to 100 % (MultiArea); a series
// with ColorEachPoint draws each point in a colour of its own; lines may
// be drawn as stairs and with pointers; a pie draws its first series, its
// slices below OtherSlicePercent grouped as one slice "Otros", the biggest
// slice exploded by ExplodeBiggest, patterned brushes unless
// UsePatterns is off. Title and foot lines are drawn above and below.
// Every point has a place of its own on the category axis, also when its
// label is empty or equal to another's. A bar series with a colour per
// point and a pie list each point in the legend, by its value and label.
// Numbers (value axis, marks, legend) are written with the separators of
// the process's format record; texts are drawn in the families of
// ReportFonts.h ("Verdana" for titles, legend and axes).
//
// Output: Draw paints the chart into any rectangle of a painter (a printer
// page, a picture); Picture renders it at a size.
//
// Threads: main thread only.

#include <QChartView>
#include <QColor>
#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QGraphicsSimpleTextItem;

namespace tarvel::ui {

enum class TChartSeriesKind { Bar, HorizBar, Area, Pie, Line, Point };
enum class TPointerStyle { Rectangle, Circle, Triangle, DownTriangle, Cross, DiagCross, Star };
// Marks: what each point's mark shows (after "no marks").
enum class TMarksStyle { Value, Percent, Label, LabelPercent, LabelValue, Legend, PercentTotal,
                         LabelPercentTotal, XValue };

class TChartSeries {
 public:
  explicit TChartSeries(TChartSeriesKind kind) : Kind(kind) {}
  TChartSeriesKind Kind;
  QString Title;
  QColor SeriesColor = QColor(0, 0, 128);
  bool ColorEachPoint = false;
  bool MarksVisible = false;
  TMarksStyle MarksStyle = TMarksStyle::Value;
  bool Stairs = false;
  bool PointersVisible = false;
  TPointerStyle PointerStyle = TPointerStyle::Circle;
  int BarStyle = 0;                         // kept: drawn as rectangles
  Qt::BrushStyle BarBrush = Qt::SolidPattern;
  Qt::BrushStyle AreaBrush = Qt::SolidPattern;
  Qt::BrushStyle LinePen = Qt::SolidPattern;  // kept: a line is drawn solid
  bool Circled = false;                     // pie: kept, Qt's pies are round
  bool UsePatterns = true;                  // pie
  int ExplodeBiggest = 0;                   // pie, percent of the radius
  int OtherSlicePercent = 0;                // pie: slices below it go to "Otros"
  // The points: labels and values; X values for the points added at a
  // position (statistic lines).
  QStringList Labels;
  std::vector<double> YValues;
  std::vector<double> XValues;

  void Add(double value, const QString& label) {
    XValues.push_back(static_cast<double>(YValues.size()));
    YValues.push_back(value);
    Labels.push_back(label);
  }
  void AddXY(double x, double y) {
    XValues.push_back(x);
    YValues.push_back(y);
    Labels.push_back(QString());
  }
  int Count() const { return static_cast<int>(YValues.size()); }
};

class TChart : public QChartView {
  Q_OBJECT
 public:
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  // Series: added at the end, owned by the chart.
  TChartSeries* AddSeries(TChartSeriesKind kind);
  void FreeAllSeries();
  int SeriesCount() const { return static_cast<int>(FSeries.size()); }
  TChartSeries* Series(int i) const { return FSeries[static_cast<std::size_t>(i)].get(); }

  // Titles.
  QStringList Title, Foot;
  bool TitleVisible = true, FootVisible = true;
  QString LeftAxisTitle;
  bool AxisVisible = true;
  int BottomLabelsAngle = 90;
  // Legend: 0 left, 1 right, 2 top, 3 bottom.
  bool LegendVisible = true;
  int LegendAlignment = 1;
  // Several series: bars 0 none, 1 side by side, 2 stacked, 3 stacked 100 %;
  // areas 0 none, 1 stacked, 2 stacked 100 %.
  int MultiBar = 1;
  int MultiArea = 0;
  // Zoom in percent (100 the whole chart).
  int Zoom = 100;
  // Kept, drawn flat (see above).
  bool View3D = true;
  int Chart3DPercent = 15;
  int Rotation = 345, Elevation = 345, Perspective = 15;
  bool Orthogonal = true, TextZoom = true;
  bool Walls3D = true;

  // Rebuilds the drawing from the properties and series.
  void Refresh();
  // Paints the chart into Rect of Painter at the rectangle's size.
  void Draw(QPainter& painter, const QRectF& rect);
  // The chart rendered into a picture of Size.
  QImage Picture(const QSize& size);
  // What the drawing holds now (for tests and the print).
  QChart* Drawing() const { return chart(); }
  QString FootText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildBars(QChart* c, bool horizontal);
  void BuildPie(QChart* c);
  void BuildXY(QChart* c);
  void PlaceFoot();
  std::vector<std::unique_ptr<TChartSeries>> FSeries;
  QGraphicsSimpleTextItem* FFoot = nullptr;
};

}  // namespace tarvel::ui
