#pragma once
// TPreview_Form: the preview of the program's own printouts. It shows the
// laid-out pages of a report one at a time under a header row of clickable
// sections:
//   0 "Imprimir Ctrl-P"  1 zoom ("100%", then "<zoom> %")  2 "+ Zoom"
//   3 "- Zoom"  4 "Pág. <page>/<count>" (not clickable)  5 "+Página"
//   6 "- Página"  7 "Inicio"  8 "Final"  9 "Salir"
// Zoom steps are 5: zooming in only while the zoom is at most 200 (so 205
// at most), zooming out only while it is at least 60 (55 at least). The
// page count is the report's real count (every page is laid out before
// the preview opens).
//
// Keys: Escape and "S" close; Page Up / Page Down previous / next page;
// Home / End first / last page; arrows scroll one step (Up / Down with Alt
// to the top / bottom); "D" calendar, "T" calculator (each made on first
// use, shown modally); "P" prints; the numeric pad's "+" and "-" zoom.
// Mouse on the page: left button zooms in, right button zooms out.
//
// Printing: a user without the printing right (SessionUser().HidePrinter
// false) gets standard message 95 and nothing else; otherwise the preview
// is disabled while the report prints: with the printer set-up right
// (SessionSettings().PrinterSetup) the set-up dialog runs first, and a
// cancelled dialog leaves the report's Tag non-zero, which stops the print.
// While the pages go to the printer the progress window
// (TQuenzReportesProgressForm) stays on top, its first bar at the share of
// pages sent; it is allowed to close (FPuedeCerrar) and closed when the
// print ends, before any failure is shown.
// The preview is enabled and brought to the front afterwards, also after a
// failure (shown as an error message).
//
// The page text shows the page and the page count from the moment the
// preview shows, also when it opens without becoming the active window.
//
// Program-wide: the zoom of the last closed preview (LastPreviewZoom, 0
// until one closed) opens the next one; Preview_Form() is the open preview
// (cleared when it is freed). Closing frees the window.
//
// Ownership: the preview shares the report (std::shared_ptr), so the
// printout that made it may be freed while the preview stays open.

#include <QPointer>
#include <memory>

#include "platform/ui/Form.h"

namespace Ui {
class TPreview_Form;
}

namespace tarvel::ui {
class TQuickRep;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TPreview_Form : public ui::TForm {
  Q_OBJECT
 public:
  enum TSection {
    hsPrint = 0, hsZoom, hsZoomIn, hsZoomOut, hsPage, hsNextPage, hsPriorPage, hsFirst, hsLast, hsClose,
    hsCount
  };
  static constexpr int kZoomStep = 5;
  static constexpr int kZoomInLimit = 200;   // zoom in only while at most this
  static constexpr int kZoomOutLimit = 60;   // zoom out only while at least this

  explicit TPreview_Form(QWidget* owner);
  ~TPreview_Form() override;

  // The report to show and print (laid out already).
  void SetReport(std::shared_ptr<ui::TQuickRep> Report);
  ui::TQuickRep* Report() const { return FReport.get(); }
  int PageCount() const;

  void RefreshTexts();
  void PrintReport();
  void ZoomIn();
  void ZoomOut();

 protected:
  void FormShow() override;
  void FormActivate() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  void FormClose(ui::TCloseAction& action) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TPreview_Form> ui;
  void HeaderControl1SectionClick(int Section);
  void FirstActivation();
  void SpreadSections();
  std::shared_ptr<ui::TQuickRep> FReport;
  QPointer<ui::TForm> FCalendar, FCalculator;
  bool FActivated = false;  // the first activation's steps have run
};

// The zoom of the last closed preview (0 until one has closed).
int& LastPreviewZoom();
// The open preview (nullptr when none).
QPointer<TPreview_Form>& Preview_Form();

// Opens a preview of Report (laid out already) with Caption, shown without
// waiting; returns it. Without an Owner, a preview asked for while a modal
// window runs is owned by that window (in front of it, taking input, freed
// with it); otherwise it is nobody's.
TPreview_Form* ShowPreview(std::shared_ptr<ui::TQuickRep> Report, const QString& Caption,
                           QWidget* Owner = nullptr);

}  // namespace tarvel::reports
