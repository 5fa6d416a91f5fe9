#pragma once
// The owner-drawn rows of the history windows' lists: a delegate that
// hands each row to a painting function and gives every row one height,
// and the column lines under a header control.
//
// Threads: main thread only.

#include <QStyledItemDelegate>
#include <functional>

namespace tarvel::ui {
class THeaderControl;
}

namespace tarvel::reports {

class THistoryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using TPaint = std::function<void(QPainter& Painter, const QRect& Rect, int Row, bool Selected)>;
  THistoryRowDelegate(QObject* Parent, int RowHeight, TPaint Paint)
      : QStyledItemDelegate(Parent), FRowHeight(RowHeight), FPaint(std::move(Paint)) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  int FRowHeight;
  TPaint FPaint;
};

// Fills Rect in the active-caption colour when Selected, else the window
// colour, and sets the pen for the row's text.
void FillHistoryRow(QPainter& Painter, const QRect& Rect, bool Selected);
// The vertical lines at each header section's right edge minus 1, from
// Top to Bottom.
void DrawHistoryColumnLines(QPainter& Painter, const ui::THeaderControl& Header, int Top, int Bottom);

}  // namespace tarvel::reports
