// The chart as drawn: one bar per point whatever the labels, numbers in
// the program's format, a legend that says what each coloured bar is.

#include "platform/ui/Chart.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <memory>

#include "platform/os/FormatSettings.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
  void TearDown() override { GetFormatSettings() = FSaved; }

  // A chart on the screen with one series of Kind over Values and Labels.
  std::unique_ptr<TChart> Make(TChartSeriesKind kind, const std::vector<double>& values, const QStringList& labels,
                               bool colorEach) {
    auto chart = std::make_unique<TChart>();
    chart->resize(700, 450);
    TChartSeries* s = chart->AddSeries(kind);
    s->ColorEachPoint = colorEach;
    for (std::size_t i = 0; i < values.size(); ++i) s->Add(values[i], labels.value(static_cast<int>(i)));
    chart->Refresh();
    chart->show();
    testing::ProcessEvents();
    return chart;
  }
  // Every text drawn in the chart's scene (axis labels, titles, legend).
  static QStringList DrawnTexts(TChart& chart) {
    QStringList texts;
    for (QGraphicsItem* item : chart.Drawing()->scene()->items()) {
      if (!item->isVisible()) continue;
      if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) texts << t->toPlainText();
      if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << t->text();
    }
    return texts;
  }
  static QStringList Categories(TChart& chart) {
    QStringList out;
    for (QAbstractAxis* a : chart.Drawing()->axes(Qt::Horizontal))
      if (auto* c = qobject_cast<QBarCategoryAxis*>(a))
        for (QString text : c->categories()) out << text.remove(QChar(0x200B));
    return out;
  }
  static QAbstractBarSeries* Bars(TChart& chart) {
    for (QAbstractSeries* s : chart.Drawing()->series())
      if (auto* b = qobject_cast<QAbstractBarSeries*>(s)) return b;
    return nullptr;
  }

  const TFormatSettings FSaved = GetFormatSettings();
};

// Empty and repeated labels keep a category, and so a bar, per point; a
// bar in its own colour stands at its own point with its own value.
TEST_F(ChartTest, OneBarPerPointWhateverTheLabels) {
  const std::vector<double> values = {5, 3, 8, 2, 7, 4, 1, 9, 6, 2, 3, 4, 11};
  struct Case {
    const char* Name;
    QStringList Labels;
    bool ColorEach;
  } cases[] = {
      {"empty months, one current period", QStringList(12, QString()) << QStringLiteral("2026"), true},
      {"repeated labels", QStringList(13, QStringLiteral("Mes")), true},
      {"repeated labels, one colour", QStringList(13, QStringLiteral("Mes")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto chart = Make(TChartSeriesKind::Bar, values, c.Labels, c.ColorEach);
    EXPECT_EQ(Categories(*chart), c.Labels);
    QAbstractBarSeries* bars = Bars(*chart);
    ASSERT_NE(bars, nullptr);
    std::vector<double> drawn(values.size(), 0.0);
    for (QBarSet* set : bars->barSets()) {
      ASSERT_EQ(set->count(), static_cast<int>(values.size()));
      for (int i = 0; i < set->count(); ++i) drawn[static_cast<std::size_t>(i)] += set->at(i);
    }
    EXPECT_EQ(drawn, values);
    if (c.ColorEach) {
      EXPECT_EQ(bars->count(), static_cast<int>(values.size())) << "a set (a colour) per point";
    }
    // The line chart of the same points has the same places.
    auto line = Make(TChartSeriesKind::Line, values, c.Labels, false);
    EXPECT_EQ(Categories(*line), c.Labels);
  }
}

// The value axis, the marks and the legend write numbers as the program
// does; each coloured bar has its text in the legend, also without label.
TEST_F(ChartTest, NumbersInTheProgramsFormatAndALegendWithText) {
  GetFormatSettings().DecimalSeparator = ',';
  GetFormatSettings().ThousandSeparator = '.';
  auto chart = Make(TChartSeriesKind::Bar, {0.2, 0.5, 0.8}, {QString(), QString(), QStringLiteral("Marzo")}, true);
  const QStringList texts = DrawnTexts(*chart);
  EXPECT_TRUE(texts.contains(QStringLiteral("0,80"))) << texts.join(QLatin1Char('|')).toStdString();
  for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("0.8"))) << t.toStdString();
  QStringList legend;
  for (QLegendMarker* m : chart->Drawing()->legend()->markers()) legend << m->label();
  EXPECT_EQ(legend, (QStringList{"0,20", "0,50", "0,80 Marzo"}));
  testing::SaveWindowPicture(*chart, QStringLiteral("TChart_comma"));
}

}  // namespace
}  // namespace tarvel::ui
