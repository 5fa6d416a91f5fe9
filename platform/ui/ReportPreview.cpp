/*
 * Shows one page of a report as a picture in a label inside the scroll area. A change of report,
 * page or zoom is stored first and then drawn by Refresh, which asks the report for a new picture.
 * Mouse presses go out as a signal.
 */
#include "platform/ui/ReportPreview.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/ReportBands.h"

namespace tarvel::ui {

TQRPreview::TQRPreview(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("QRPreview1"));
  setBackgroundRole(QPalette::Dark);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FPage = new QLabel;
  FPage->setObjectName(QStringLiteral("PreviewPage"));
  FPage->installEventFilter(this);
  setWidget(FPage);
  viewport()->installEventFilter(this);
}

void TQRPreview::SetReport(TQuickRep* report) {
  FReport = report;
  FPageNumber = 1;
  Refresh();
}

void TQRPreview::SetPageNumber(int page) {
  if (!FReport || page < 1 || page > FReport->PageCount()) return;
  FPageNumber = page;
  Refresh();
}

void TQRPreview::SetZoom(int zoom) {
  FZoom = std::max(1, zoom);
  Refresh();
}

void TQRPreview::ZoomToFit() {
  if (!FReport) return;
  const QSizeF paper = FReport->PaperSizePx(100);
  const QSize area = viewport()->size();
  // The smaller ratio wins so that both directions fit, and the fraction is cut off: an area of
  // 600 by 505 for a paper of 800 by 1000 gives min(0.75, 0.505) * 100 = 50.5, so zoom 50.
  const double z = std::min(area.width() / paper.width(), area.height() / paper.height()) * 100.0;
  SetZoom(std::max(1, static_cast<int>(z)));
}

void TQRPreview::ScrollStep(int dx, int dy) {
  if (dx) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx * horizontalScrollBar()->singleStep());
  if (dy) verticalScrollBar()->setValue(verticalScrollBar()->value() + dy * verticalScrollBar()->singleStep());
}

void TQRPreview::ScrollToTop() { verticalScrollBar()->setValue(verticalScrollBar()->minimum()); }
void TQRPreview::ScrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QImage TQRPreview::PagePicture() const { return FPage->pixmap().toImage(); }

void TQRPreview::Refresh() {
  if (!FReport || FReport->PageCount() == 0) {
    FPage->clear();
    FPage->resize(1, 1);
    return;
  }
  QImage img = FReport->RenderPage(FPageNumber, FZoom);
  FPage->setPixmap(QPixmap::fromImage(img));
  // The scroll range follows the label's size, so the label must be resized with each new picture.
  FPage->resize(img.size());
}

// Label and viewport are both watched, so a press beside the page is reported too.
bool TQRPreview::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == FPage || watched == viewport()) && event->type() == QEvent::MouseButtonPress) {
    emit PageMousePressed(static_cast<QMouseEvent*>(event)->button());
    return true;
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace tarvel::ui

#include "moc_ReportPreview.cpp"
