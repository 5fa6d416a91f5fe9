/*
 * Drawing helpers for the history's rows: the delegate passes each row's rectangle, number and
 * selection to a paint callback and gives rows one fixed height, while the free functions fill a
 * row's background and draw the column lines.
 */
#include "app/reports/ui/HistoryRows.h"

#include <QPainter>
#include <QPalette>

#include "platform/ui/HeaderControl.h"

namespace tarvel::reports {

void THistoryRowDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  Painter->save();
  FPaint(*Painter, Option.rect, Index.row(), (Option.state & QStyle::State_Selected) != 0);
  Painter->restore();
}

QSize THistoryRowDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const {
  return {Option.rect.width(), FRowHeight};
}

void FillHistoryRow(QPainter& Painter, const QRect& Rect, bool Selected) {
  // The fill also leaves the pen in the matching text colour for whatever is drawn next.
  const QPalette palette;
  Painter.fillRect(Rect, Selected ? palette.color(QPalette::Active, QPalette::Highlight) : palette.color(QPalette::Base));
  Painter.setPen(Selected ? palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black));
}

void DrawHistoryColumnLines(QPainter& Painter, const ui::THeaderControl& Header, int Top, int Bottom) {
  const QPen saved = Painter.pen();
  Painter.setPen(QColor(Qt::gray));
  // Starting at -1 puts each line on its section's last pixel: widths 50 and 30 give lines at 49
  // and 79.
  int x = -1;
  for (int i = 0; i < Header.SectionCount(); ++i) {
    x += Header.SectionWidth(i);
    Painter.drawLine(x, Top, x, Bottom);
  }
  Painter.setPen(saved);
}

}  // namespace tarvel::reports

#include "moc_HistoryRows.cpp"
