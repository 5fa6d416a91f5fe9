/*
 * Draws and sizes the record editor's flat tool-bar button, which can also be a divider, and its
 * white raised panel. The divider flag is fixed at construction and decides size, painting and
 * whether a pressed state is accepted.
 */
#include "app/records/ui/EditorControls.h"

#include <QPainter>
#include <QStyleOption>

namespace tarvel::records {

TToolButton::TToolButton(QWidget* parent, bool divider) : QToolButton(parent), FDivider(divider) {
  setCheckable(false);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  if (divider) setEnabled(false);
}

void TToolButton::SetDown(bool down) {
  if (FDivider) return;
  // An uncheckable button ignores setChecked(true), so the button becomes checkable on its first
  // press.
  if (down && !isCheckable()) setCheckable(true);
  setChecked(down);
}

QSize TToolButton::sizeHint() const {
  if (FDivider) return {8, QToolButton::sizeHint().height()};
  return QToolButton::sizeHint();
}

void TToolButton::paintEvent(QPaintEvent* event) {
  if (!FDivider) {
    QToolButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const int x = width() / 2;
  painter.setPen(palette().color(QPalette::Mid));
  // A dark line beside a light one looks engraved: at the hinted width of 8, x is 4 and the lines
  // stand at 3 and 4.
  painter.drawLine(x - 1, 3, x - 1, height() - 4);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(x, 3, x, height() - 4);
}

TPicturePanel::TPicturePanel(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
}

void TPicturePanel::SetBorderWidth(int width) {
  FBorderWidth = width;
  setContentsMargins(width, width, width, width);
}

}  // namespace tarvel::records

#include "moc_EditorControls.cpp"
