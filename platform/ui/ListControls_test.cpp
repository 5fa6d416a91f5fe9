#include "platform/ui/ListControls.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <algorithm>
#include <map>

#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// The lightness of the most frequent colour of Area (the tab's face) and the
// largest difference from it of any pixel inside (its caption).
struct TContrast {
  int Face = 0;
  int Widest = 0;
};
TContrast ContrastOf(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inner = area.adjusted(2, 2, -2, -2) & image.rect();
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb face = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) most = n, face = rgb;
  TContrast c;
  c.Face = QColor(face).lightness();
  for (const auto& [rgb, n] : counts) c.Widest = std::max(c.Widest, std::abs(QColor(rgb).lightness() - c.Face));
  return c;
}

// The chosen tab's caption stands out from its face, also while the
// control is disabled (a window not editing yet shows it so).
TEST(TabControlTest, TheChosenTabsCaptionIsReadableEnabledOrNot) {
  testing::EnsureApplication();
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    TTabControl tabs;
    tabs.SetTabs({QStringLiteral("Ofertas"), QStringLiteral("Presentaciones")});
    tabs.SetTabIndex(0);
    tabs.resize(260, 24);
    tabs.setEnabled(enabled);
    tabs.show();
    testing::ProcessEvents();
    const QImage image = tabs.grab().toImage();
    // The caption's own box, in the middle of the tab: only its face and
    // its letters.
    const QRect tab = tabs.tabRect(0);
    const QSize text(tabs.fontMetrics().horizontalAdvance(QStringLiteral("Ofertas")), tabs.fontMetrics().ascent());
    const QRect caption(tab.center() - QPoint(text.width() / 2, text.height() / 2), text);
    const TContrast c = ContrastOf(image, caption.adjusted(-2, -2, 2, 2));
    EXPECT_GE(c.Widest, 60) << "face lightness " << c.Face;
  }
}

}  // namespace
}  // namespace tarvel::ui
