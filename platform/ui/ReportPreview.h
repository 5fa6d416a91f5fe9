#pragma once
// TQRPreview: the preview area of a report's laid-out pages. It shows one
// page at a zoom (percent of the page's real size on a 96-pixel-to-the-inch
// screen) inside scroll bars, and tells its owner of mouse presses on the
// page. It holds no rules of its own: the preview window decides what keys,
// clicks and presses do.
//
// Ownership: the report is the caller's and must outlive the preview (or be
// taken away with SetReport(nullptr)). Threads: main thread only.

#include <QScrollArea>

class QLabel;

namespace tarvel::ui {

class TQuickRep;

class TQRPreview : public QScrollArea {
  Q_OBJECT
 public:
  explicit TQRPreview(QWidget* parent = nullptr);

  TQuickRep* Report() const { return FReport; }
  // Shows Report's pages (laid out already; page 1).
  void SetReport(TQuickRep* report);

  int PageNumber() const { return FPageNumber; }
  // Pages outside 1..page count are refused (the page stays).
  void SetPageNumber(int page);
  int Zoom() const { return FZoom; }
  void SetZoom(int zoom);
  // Sets the zoom at which the whole page fits in the visible area.
  void ZoomToFit();
  // Scrolls by one step (Dx/Dy = -1, 0 or 1).
  void ScrollStep(int dx, int dy);
  void ScrollToTop();
  void ScrollToBottom();
  // The picture of the page shown (for tests and pictures).
  QImage PagePicture() const;

 signals:
  void PageMousePressed(Qt::MouseButton button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  TQuickRep* FReport = nullptr;
  QLabel* FPage = nullptr;
  int FPageNumber = 1;
  int FZoom = 100;
};

}  // namespace tarvel::ui
