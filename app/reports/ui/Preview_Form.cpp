/*
 * Shows a laid-out report page by page in its own window and prints it from there. ShowPreview
 * builds the window, hands it the report and shows it; header clicks, keys and mouse buttons then
 * move the page and zoom of QRPreview1 and call RefreshTexts, which rewrites the header's zoom and
 * page texts. FReport keeps the report alive while QRPreview1 gets only a bare pointer to it. Two
 * function statics outlive a window: the zoom that FormClose leaves for the next preview, and the
 * pointer to the latest preview.
 */
#include "app/reports/ui/Preview_Form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPrinter>
#include <exception>

#include "app/reports/ui/PrintProgress.h"
#include "app/reports/ui/QuenzReportesProgressForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PrintErrors.h"
#include "platform/ui/PrinterSetup.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/ReportPreview.h"
#include "ui_TPreview_Form.h"

namespace tarvel::reports {

int& LastPreviewZoom() {
  static int zoom = 0;
  return zoom;
}

QPointer<TPreview_Form>& Preview_Form() {
  static QPointer<TPreview_Form> form;
  return form;
}

TPreview_Form::TPreview_Form(QWidget* owner) : ui::TForm(owner), ui(std::make_unique<Ui::TPreview_Form>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // The row order must match TSection, because the loop index becomes the section number that a
  // click reports. "100%" and the empty page text are placeholders until RefreshTexts first runs.
  const struct {
    const char* Text;
    int Width;
  } sections[hsCount] = {{"Imprimir Ctrl-P", 110}, {"100%", 60},   {"+ Zoom", 60},  {"- Zoom", 60},
                         {"", 90},                 {"+Página", 70}, {"- Página", 70}, {"Inicio", 60},
                         {"Final", 60},            {"Salir", 60}};
  for (int i = 0; i < hsCount; ++i)
    ui->HeaderControl1->AddSection(QString::fromUtf8(sections[i].Text), sections[i].Width, i != hsPage);
  ui->HeaderControl1->OnSectionClick = [this](int s) { HeaderControl1SectionClick(s); };
  connect(ui->QRPreview1, &ui::TQRPreview::PageMousePressed, this, [this](Qt::MouseButton b) {
    if (b == Qt::LeftButton) ZoomIn();
    if (b == Qt::RightButton) ZoomOut();
    RefreshTexts();
  });
  Preview_Form() = this;
}

// A newer preview may have taken over Preview_Form() since this one was made, so the pointer is
// cleared only while it still names this window.
TPreview_Form::~TPreview_Form() {
  if (Preview_Form() == this) Preview_Form() = nullptr;
}

void TPreview_Form::SetReport(std::shared_ptr<ui::TQuickRep> Report) {
  FReport = std::move(Report);
  ui->QRPreview1->SetReport(FReport.get());
}

// Without a report, as after FormClose has let go of it, the count is 0.
int TPreview_Form::PageCount() const { return FReport ? FReport->PageCount() : 0; }

void TPreview_Form::FormShow() {
  FirstActivation();
  RefreshTexts();
}

void TPreview_Form::FormActivate() {
  FirstActivation();
  RefreshTexts();
}

// The first activation's steps, run when the window shows (it may show
// without becoming the active window) or is first activated. Later
// activations come back from a modal window (a message, the calendar, the
// calculator, the print set-up) and leave the page and the zoom where the
// user had them.
void TPreview_Form::FirstActivation() {
  if (FActivated) return;
  FActivated = true;
  ui->QRPreview1->SetPageNumber(1);
  // Zero means no preview has closed yet, so QRPreview1 keeps the zoom it started with.
  if (LastPreviewZoom() != 0) ui->QRPreview1->SetZoom(LastPreviewZoom());
  SpreadSections();
}

// The sections together span the screen's width: the difference is spread
// evenly, the remainder goes to the last section.
void TPreview_Form::SpreadSections() {
  const int n = ui->HeaderControl1->SectionCount();
  if (n == 0) return;
  int total = 0;
  for (int i = 0; i < n; ++i) total += ui->HeaderControl1->SectionWidth(i);
  // The constructor's widths add up to 700. On a screen 1366 wide, diff is 666, each is 66 and
  // rest is 6, so "Salir" goes from 60 to 132. On a narrower screen diff is negative and the
  // sections shrink by the same sums, the total still matching the screen.
  const int diff = ui::ScreenWidth() - total;
  const int each = diff / n;
  const int rest = diff - each * n;
  for (int i = 0; i < n; ++i)
    ui->HeaderControl1->SetSectionWidth(i, ui->HeaderControl1->SectionWidth(i) + each + (i == n - 1 ? rest : 0));
}

void TPreview_Form::RefreshTexts() {
  ui->HeaderControl1->SetSectionText(hsZoom, QString::number(ui->QRPreview1->Zoom()) + QStringLiteral(" %"));
  ui->HeaderControl1->SetSectionText(
      hsPage, QStringLiteral("Pág. %1/%2").arg(ui->QRPreview1->PageNumber()).arg(PageCount()));
}

// The limit is tested before the step, so a zoom left off the steps of 5 by ZoomToFit may pass it:
// 198 becomes 203, and then it stops.
void TPreview_Form::ZoomIn() {
  if (ui->QRPreview1->Zoom() <= kZoomInLimit) ui->QRPreview1->SetZoom(ui->QRPreview1->Zoom() + kZoomStep);
}

void TPreview_Form::ZoomOut() {
  if (ui->QRPreview1->Zoom() >= kZoomOutLimit) ui->QRPreview1->SetZoom(ui->QRPreview1->Zoom() - kZoomStep);
}

// Runs the action of the clicked section. Closing or a modal window during printing may free the
// preview, so self is checked before the texts are touched.
void TPreview_Form::HeaderControl1SectionClick(int Section) {
  QPointer<TPreview_Form> self(this);
  switch (Section) {
    case hsPrint: PrintReport(); break;
    case hsZoom: ui->QRPreview1->ZoomToFit(); break;
    case hsZoomIn: ZoomIn(); break;
    case hsZoomOut: ZoomOut(); break;
    // The upper end is not tested here: past the last page QRPreview1 stays where it is. The lower
    // end is tested before stepping back.
    case hsNextPage: ui->QRPreview1->SetPageNumber(ui->QRPreview1->PageNumber() + 1); break;
    case hsPriorPage:
      if (ui->QRPreview1->PageNumber() > 1) ui->QRPreview1->SetPageNumber(ui->QRPreview1->PageNumber() - 1);
      break;
    case hsFirst: ui->QRPreview1->SetPageNumber(1); break;
    case hsLast: ui->QRPreview1->SetPageNumber(PageCount()); break;
    case hsClose: Close(); break;
    default: break;
  }
  if (self) RefreshTexts();
}

// Handles the keys by their virtual key codes. A key listed here is used up by setting it to 0,
// even when it has no effect, such as Page Up on page 1; any other key returns early with its code
// unchanged.
void TPreview_Form::FormKeyDown(int& key, ui::TShiftState shift) {
  QPointer<TPreview_Form> self(this);
  const int page = ui->QRPreview1->PageNumber();
  switch (key) {
    case ui::VK_ESCAPE:
    case 'S': Close(); break;
    case ui::VK_PRIOR:
      if (page > 1) ui->QRPreview1->SetPageNumber(page - 1);
      break;
    case ui::VK_NEXT: ui->QRPreview1->SetPageNumber(page + 1); break;
    case ui::VK_END: ui->QRPreview1->SetPageNumber(PageCount()); break;
    case ui::VK_HOME: ui->QRPreview1->SetPageNumber(1); break;
    case ui::VK_LEFT: ui->QRPreview1->ScrollStep(-1, 0); break;
    case ui::VK_RIGHT: ui->QRPreview1->ScrollStep(1, 0); break;
    case ui::VK_UP:
      if (shift & ui::ssAlt)
        ui->QRPreview1->ScrollToTop();
      else
        ui->QRPreview1->ScrollStep(0, -1);
      break;
    case ui::VK_DOWN:
      if (shift & ui::ssAlt)
        ui->QRPreview1->ScrollToBottom();
      else
        ui->QRPreview1->ScrollStep(0, 1);
      break;
    case 'D':
      // FCalendar is a QPointer, so it turns null if the calendar window is freed and the next "D"
      // makes a new one. When the shell supplies no calendar, the key does nothing.
      if (!FCalendar && shell::ShellDialogs().Calendar) FCalendar = shell::ShellDialogs().Calendar(this);
      if (FCalendar) FCalendar->ShowModal();
      break;
    case 'T':
      if (!FCalculator && shell::ShellDialogs().Calculator) FCalculator = shell::ShellDialogs().Calculator(this);
      if (FCalculator) FCalculator->ShowModal();
      break;
    case 'P': PrintReport(); break;
    default: return;
  }
  key = 0;
  if (self) RefreshTexts();
}

// The numeric pad's "+" and "-" carry no key code of the form's routing.
void TPreview_Form::keyPressEvent(QKeyEvent* event) {
  // Only the pad's two signs are taken here; the same signs on the main keyboard, and the other
  // pad keys, go on to the base class.
  if (event->modifiers() & Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) {
      if (event->key() == Qt::Key_Plus)
        ZoomIn();
      else
        ZoomOut();
      RefreshTexts();
      event->accept();
      return;
    }
  }
  ui::TForm::keyPressEvent(event);
}


void TPreview_Form::PrintReport() {
  if (!shell::SessionUser().HidePrinter) {
    const shell::TStandardMessage m = shell::StandardMessage(95);
    ui::MessageDlg(m.Text, static_cast<ui::TMsgDlgType>(m.Kind), ui::mbOK);
    return;
  }
  if (!FReport) return;
  QPointer<TPreview_Form> self(this);
  setEnabled(false);
  try {
    // A cancelled set-up leaves Tag at 1. Without this reset, a later print that skips the dialog
    // would find the old 1 and send nothing.
    FReport->Tag = 0;
    if (shell::SessionSettings().PrinterSetup) FReport->Tag = ui::ExecutePrinterSetup(this) ? 0 : 1;
    if (FReport->Tag == 0) {
      auto printer = ui::TPrinters::MakePrinter(FReport->ReportTitle.isEmpty() ? windowTitle() : FReport->ReportTitle);
      // The progress window's life is this block: its destructor runs when Print returns or
      // throws, so before the catch body shows the failure.
      TPrintProgress progress(*FReport, this);
      FReport->Print(*printer);
    }
  } catch (const std::exception& e) {
    // Enabled before the message, so the preview is usable again by the time the message closes;
    // the normal path enables it further down.
    if (self) setEnabled(true);
    ui::MessageDlg(ui::PrintFailureText(e), ui::TMsgDlgType::mtError, ui::mbOK);
  }
  if (!self) return;
  setEnabled(true);
  raise();
  activateWindow();
}

void TPreview_Form::FormClose(ui::TCloseAction& action) {
  // The zoom is read while the view still has its report, and the view drops its bare pointer
  // before FReport may free the report.
  LastPreviewZoom() = ui->QRPreview1->Zoom();
  ui->QRPreview1->SetReport(nullptr);
  FReport.reset();
  action = ui::TCloseAction::caFree;
}

// The report is set before Show, so the first activation finds its pages and the header starts
// with the real count. The window frees itself on closing, so a caller that keeps the result needs
// a QPointer.
TPreview_Form* ShowPreview(std::shared_ptr<ui::TQuickRep> Report, const QString& Caption, QWidget* Owner) {
  // Over a modal window the preview belongs to it: it opens in front of it
  // and takes input while it runs (a window of nobody's would wait for
  // every modal window to close), and it closes with it.
  if (!Owner) Owner = QApplication::activeModalWidget();
  auto* form = ui::TForm::Create<TPreview_Form>(Owner);
  form->SetCaption(Caption);
  form->SetReport(std::move(Report));
  form->setWindowState(Qt::WindowMaximized);
  form->Show();
  return form;
}

}  // namespace tarvel::reports

#include "moc_Preview_Form.cpp"
