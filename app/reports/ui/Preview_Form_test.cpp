/*
 * Drives a real preview window with simulated keys, clicks and mouse buttons and checks page,
 * zoom, header texts, printing and the progress window. The fixture replaces the system's printers
 * with a test printer that writes PDF files into a temporary folder, and puts the program-wide
 * session settings and last zoom back afterwards. A test sets the rights it needs, calls Open,
 * queues an answer for a modal window it expects, and only then acts, because a modal window would
 * otherwise wait for a user. Windows that were closed are looked at again after ProcessEvents,
 * which lets their pending deletion happen.
 */
#include "app/reports/ui/Preview_Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include "app/reports/ui/QuenzReportesProgressForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/TestFolder_testutil.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/ReportPreview.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using H = TPreview_Form;

// A report of three pages: seven details of 300 pixels, three to a letter
// page.
std::shared_ptr<ui::TQuickRep> ThreePages() {
  // Seven details at three to a page give pages of 3, 3 and 1.
  auto r = std::make_shared<ui::TQuickRep>(QStringLiteral("Prueba"));
  r->ReportTitle = QStringLiteral("Prueba");
  r->RecordCount = 7;
  auto* d = r->AddBand(QStringLiteral("Detail"), ui::TQRBandType::rbDetail);
  d->Height = 300;
  // The lambda captures the bare pointer because the report itself owns the band and expression
  // that hold it. A captured shared_ptr would be a cycle: the report would never be freed, and the
  // use_count check after closing would fail.
  d->Add<ui::TQRExpr>(QStringLiteral("Linea"), 0, 0, 300, 17)->Value = [raw = r.get()] {
    return QStringLiteral("Línea %1").arg(raw->RecordNo() + 1);
  };
  // Prepare lays the pages out; a preview expects that to have been done before it opens.
  r->Prepare();
  return r;
}

// Holds the state the tests share: one open preview, its report, and the number of print jobs
// started. The preview is held by a QPointer because closing it frees it, while the report is
// shared so that tests can inspect it after the window has gone.
class PreviewFormTest : public ::testing::Test {
 public:
  void SetUp() override {
    ui::testing::EnsureApplication();
    savedUser = shell::SessionUser();
    savedPrinterSetup = shell::SessionSettings().PrinterSetup;
    // Set to 0 so that a preview closed by an earlier test cannot decide the zoom this one opens
    // with.
    LastPreviewZoom() = 0;
    ui::testing::ClearShownMessages();
    ui::testing::HideSystemPrinters(true);
    // The printer asks this callback for the file of each job, so jobs counts the prints that got
    // as far as a printer. The files are numbered from it: job1.pdf, job2.pdf and so on.
    ui::testing::AddTestPrinter(QStringLiteral("Prueba"), [this](const QString&) {
      ++jobs;
      return QString::fromStdString(dir / ("job" + std::to_string(jobs) + ".pdf"));
    });
    ui::TPrinters::SetPrinterIndex(ui::TPrinters::Printers().indexOf(QStringLiteral("Prueba")));
  }
  void TearDown() override {
    // Null when the test has already closed its preview. The events are then run so that the
    // window is gone before the printer and settings are taken away.
    if (form) form->Free();
    ui::testing::ProcessEvents();
    ui::testing::RemoveTestPrinter(QStringLiteral("Prueba"));
    ui::testing::HideSystemPrinters(false);
    ui::testing::ClearModalAnswers();
    shell::SessionUser() = savedUser;
    shell::SessionSettings().PrinterSetup = savedPrinterSetup;
    LastPreviewZoom() = 0;
  }
  // Opens a fresh report and preview. Activation is delivered by hand because an offscreen window
  // need not become active, and the page view gets the focus so that Key has a control to send to.
  void Open() {
    report = ThreePages();
    ASSERT_EQ(report->PageCount(), 3);
    form = ShowPreview(report, QStringLiteral("Generando reportes, espere ..."));
    form->DeliverActivate();
    ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->setFocus();
  }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // The control with the window's focus (offscreen, no window is the
    // application's active one).
    QWidget* target = form->ActiveControl() ? form->ActiveControl() : form.data();
    QTest::keyClick(target, k, m);
  }
  // Clicks the centre of the section on the real header, so the test also covers whether that
  // section answers to clicks at all, which a direct call of the handler would miss.
  void Click(int section) {
    QTest::mouseClick(ui::testing::Find<ui::THeaderControl>(*form, "HeaderControl1")->viewport(), Qt::LeftButton, {},
                      ui::testing::Find<ui::THeaderControl>(*form, "HeaderControl1")->SectionCentre(section));
  }
  void Mouse(Qt::MouseButton b) {
    QTest::mouseClick(ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->widget(), b, {}, QPoint(20, 20));
  }
  int Zoom() const { return ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->Zoom(); }
  int Page() const { return ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->PageNumber(); }
  QString Text(int section) const { return ui::testing::Find<ui::THeaderControl>(*form, "HeaderControl1")->SectionText(section); }

  os::testing::TTestFolder dir;
  int jobs = 0;
  std::shared_ptr<ui::TQuickRep> report;
  QPointer<TPreview_Form> form;
  shell::TSessionUser savedUser;
  bool savedPrinterSetup = false;
};

TEST_F(PreviewFormTest, OpensAtPageOneWithTheRealCountAndSectionsAcrossTheScreen) {
  Open();
  EXPECT_EQ(form->Caption(), "Generando reportes, espere ...");
  EXPECT_EQ(Text(H::hsPrint), "Imprimir Ctrl-P");
  // The space shows that RefreshTexts has replaced the constructor's placeholder "100%".
  EXPECT_EQ(Text(H::hsZoom), "100 %");
  EXPECT_EQ(Text(H::hsPage), "Pág. 1/3");
  EXPECT_EQ(Text(H::hsClose), "Salir");
  int total = 0;
  // Summing the widths checks that the remainder of the division went somewhere too: a lost
  // remainder would leave the total a few pixels short of the screen.
  for (int i = 0; i < H::hsCount; ++i) total += ui::testing::Find<ui::THeaderControl>(*form, "HeaderControl1")->SectionWidth(i);
  EXPECT_EQ(total, ui::ScreenWidth());
  EXPECT_EQ(Preview_Form(), form);
  ui::testing::SaveWindowPicture(*form, QStringLiteral("TPreview_Form"));
}

// One step of the table: what the user does and where zoom and page end.
struct Step {
  const char* What;
  std::function<void(PreviewFormTest&)> Do;
  int Zoom, Page;
};

// Runs one table of actions on a single preview. The rows build on each other, each starting from
// the page and zoom the row before it left, so a row cannot be moved or dropped without working
// out the following ones again.
TEST_F(PreviewFormTest, KeysClicksAndMouseMoveThePagesAndTheZoomWithinTheirLimits) {
  Open();
  auto repeat = [](int n, std::function<void(PreviewFormTest&)> f) {
    // n and f are captured by value because the returned function runs later, when the arguments
    // of repeat are gone.
    return [n, f](PreviewFormTest& t) {
      for (int i = 0; i < n; ++i) f(t);
    };
  };
  // The repeated clicks go well beyond the limits. From 105, twenty of the 30 clicks reach 205 and
  // the other ten change nothing; from 200, twenty-nine of the 40 reach 55 and eleven change
  // nothing.
  const Step steps[] = {
      {"End", [](auto& t) { t.Key(Qt::Key_End); }, 100, 3},
      {"Page Down past the end", [](auto& t) { t.Key(Qt::Key_PageDown); }, 100, 3},
      {"Page Up", [](auto& t) { t.Key(Qt::Key_PageUp); }, 100, 2},
      {"Home", [](auto& t) { t.Key(Qt::Key_Home); }, 100, 1},
      {"Page Up at page 1", [](auto& t) { t.Key(Qt::Key_PageUp); }, 100, 1},
      {"Page Down", [](auto& t) { t.Key(Qt::Key_PageDown); }, 100, 2},
      {"click +Página", [](auto& t) { t.Click(H::hsNextPage); }, 100, 3},
      {"click +Página at the end", [](auto& t) { t.Click(H::hsNextPage); }, 100, 3},
      {"click Inicio", [](auto& t) { t.Click(H::hsFirst); }, 100, 1},
      {"click - Página at page 1", [](auto& t) { t.Click(H::hsPriorPage); }, 100, 1},
      {"click Final", [](auto& t) { t.Click(H::hsLast); }, 100, 3},
      {"click - Página", [](auto& t) { t.Click(H::hsPriorPage); }, 100, 2},
      {"click the page text", [](auto& t) { t.Click(H::hsPage); }, 100, 2},
      {"click + Zoom", [](auto& t) { t.Click(H::hsZoomIn); }, 105, 2},
      {"+ Zoom stops past 200", repeat(30, [](auto& t) { t.Click(H::hsZoomIn); }), 205, 2},
      {"left button at 205", [](auto& t) { t.Mouse(Qt::LeftButton); }, 205, 2},
      {"pad + at 205", [](auto& t) { t.Key(Qt::Key_Plus, Qt::KeypadModifier); }, 205, 2},
      {"click - Zoom", [](auto& t) { t.Click(H::hsZoomOut); }, 200, 2},
      {"- Zoom stops below 60", repeat(40, [](auto& t) { t.Click(H::hsZoomOut); }), 55, 2},
      {"right button at 55", [](auto& t) { t.Mouse(Qt::RightButton); }, 55, 2},
      {"pad - at 55", [](auto& t) { t.Key(Qt::Key_Minus, Qt::KeypadModifier); }, 55, 2},
      {"left button", [](auto& t) { t.Mouse(Qt::LeftButton); }, 60, 2},
      {"pad +", [](auto& t) { t.Key(Qt::Key_Plus, Qt::KeypadModifier); }, 65, 2},
      {"right button", [](auto& t) { t.Mouse(Qt::RightButton); }, 60, 2},
      {"pad -", [](auto& t) { t.Key(Qt::Key_Minus, Qt::KeypadModifier); }, 55, 2},
  };
  for (const Step& s : steps) {
    s.Do(*this);
    EXPECT_EQ(Zoom(), s.Zoom) << s.What;
    EXPECT_EQ(Page(), s.Page) << s.What;
    EXPECT_EQ(Text(H::hsZoom), QString::number(s.Zoom) + " %") << s.What;
    EXPECT_EQ(Text(H::hsPage), QStringLiteral("Pág. %1/3").arg(s.Page)) << s.What;
  }
  // The last row ends at zoom 55, so the drawn page must be as wide as the paper at 55, which
  // shows that the zoom reached the picture and not just the number.
  EXPECT_EQ(ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->PagePicture().width(), qRound(report->PaperSizePx(55).width()));
}

TEST_F(PreviewFormTest, ZoomSectionFitsTheWholePage) {
  Open();
  Click(H::hsZoom);
  const QSizeF paper = report->PaperSizePx(100);
  const QSize area = ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->viewport()->size();
  // The smaller of the two ratios lets the whole page fit, and the cast drops the fraction. A
  // paper of 800 by 1000 in an area of 1200 by 750 gives ratios 1.5 and 0.75, so the zoom is 75.
  const int fit = static_cast<int>(std::min(area.width() / paper.width(), area.height() / paper.height()) * 100);
  EXPECT_EQ(Zoom(), fit);
  // The preview opens at 100, so a fit of exactly 100 would not show that the click did something.
  EXPECT_NE(fit, 100);
  EXPECT_EQ(Text(H::hsZoom), QString::number(fit) + " %");
}

TEST_F(PreviewFormTest, ArrowsScrollOneStepAndAltArrowsToTheEnds) {
  Open();
  // Enlarged so that the page is taller than the view; with nothing to scroll, the arrow checks
  // would prove nothing.
  ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->SetZoom(200);
  auto* v = ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->verticalScrollBar();
  auto* h = ui::testing::Find<ui::TQRPreview>(*form, "QRPreview1")->horizontalScrollBar();
  ASSERT_GT(v->maximum(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(v->value(), v->singleStep());
  Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(v->value(), v->maximum());
  Key(Qt::Key_Up);
  EXPECT_EQ(v->value(), v->maximum() - v->singleStep());
  Key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(v->value(), 0);
  // Whether the page is also wider than the view depends on the screen, so the sideways arrows are
  // checked only when there is room to scroll.
  if (h->maximum() > 0) {
    Key(Qt::Key_Right);
    EXPECT_EQ(h->value(), h->singleStep());
    Key(Qt::Key_Left);
    EXPECT_EQ(h->value(), 0);
  }
}

// Closes a preview in three ways and opens the next one each time. Each round first expects the
// zoom the last one left, then lowers it by 5, so the previews open at 100, 95 and 90, and 85 is
// left at the end.
TEST_F(PreviewFormTest, TheZoomOfAClosedPreviewOpensTheNextOne) {
  const struct {
    const char* How;
    std::function<void(PreviewFormTest&)> Close;
  } cases[] = {
      {"Escape", [](auto& t) { t.Key(Qt::Key_Escape); }},
      {"S", [](auto& t) { t.Key(Qt::Key_S); }},
      {"Salir", [](auto& t) { t.Click(H::hsClose); }},
  };
  int zoom = 100;
  for (const auto& c : cases) {
    Open();
    EXPECT_EQ(Zoom(), zoom) << c.How;
    EXPECT_EQ(Text(H::hsZoom), QString::number(zoom) + " %") << c.How;
    Click(H::hsZoomOut);
    zoom -= 5;
    c.Close(*this);
    ui::testing::ProcessEvents();
    EXPECT_TRUE(form.isNull()) << c.How << ": the preview frees itself";
    EXPECT_TRUE(Preview_Form().isNull()) << c.How;
    EXPECT_EQ(LastPreviewZoom(), zoom) << c.How;
    // One owner left means the fixture's own pointer: FormClose has released the preview's share.
    EXPECT_EQ(report.use_count(), 1) << c.How << ": the preview let go of the report";
  }
}

TEST_F(PreviewFormTest, AUserWithoutThePrintingRightGetsMessage95AndNothingPrints) {
  shell::SessionUser().HidePrinter = false;
  // The set-up right is on, so the test also shows that the refusal comes before the set-up
  // dialog: the single message is the only window, and just one answer is queued.
  shell::SessionSettings().PrinterSetup = true;
  Open();
  // Both ways to print, the header section and the key, must meet the same refusal.
  for (auto print : {std::function<void()>([&] { Click(H::hsPrint); }), std::function<void()>([&] { Key(Qt::Key_P); })}) {
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    print();
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Operación no permitida por el administrador del sistema.");
    EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtWarning);
  }
  EXPECT_EQ(jobs, 0);
  EXPECT_TRUE(form->isEnabled());
}

// Runs the cases on one preview and one report. The confirmed case follows the cancelled one on
// purpose of the order: it prints only if the Tag of 1 left by the cancel is reset first.
TEST_F(PreviewFormTest, TheSetUpDialogRunsOnlyWithThePrinterSetUpRightAndItsCancelStopsThePrint) {
  shell::SessionUser().HidePrinter = true;
  const struct {
    const char* What;
    bool PrinterSetup;
    // QDialog::Rejected is 0 and Accepted is 1, so -1 is free to mean that no dialog is expected,
    // and the tests below ask for an answer of at least 0.
    int Answer;  // -1: no dialog expected
    int Jobs;
  } cases[] = {
      {"no set-up right: prints at once", false, -1, 1},
      {"set-up cancelled", true, QDialog::Rejected, 0},
      {"set-up confirmed", true, QDialog::Accepted, 1},
  };
  Open();
  for (const auto& c : cases) {
    shell::SessionSettings().PrinterSetup = c.PrinterSetup;
    // Starting again from 0 makes the job of each printing case job1.pdf, the name checked at the
    // end of the loop.
    jobs = 0;
    bool shown = false;
    if (c.Answer >= 0)
      ui::testing::AnswerNextModal([&](QWidget& w) {
        // This runs while the dialog is up, the one moment at which the disabled preview can be
        // seen.
        shown = w.objectName() == "PrinterSetupDialog";
        EXPECT_FALSE(form->isEnabled()) << c.What << ": the preview is disabled while printing";
        return c.Answer;
      });
    Click(H::hsPrint);
    EXPECT_EQ(shown, c.Answer >= 0) << c.What;
    // An answer left in the queue would mean the expected dialog never came, and it would be given
    // to the next modal window instead.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << c.What;
    EXPECT_EQ(jobs, c.Jobs) << c.What;
    EXPECT_EQ(report->Tag, c.Answer == QDialog::Rejected ? 1 : 0) << c.What;
    EXPECT_TRUE(form->isEnabled()) << c.What;
    if (c.Jobs) { EXPECT_GT(QFile(QString::fromStdString(dir / "job1.pdf")).size(), 0) << c.What; }
  }
}

TEST_F(PreviewFormTest, APrintFailureIsShownAndThePreviewIsEnabledAgain) {
  shell::SessionUser().HidePrinter = true;
  ui::testing::RemoveTestPrinter(QStringLiteral("Prueba"));
  // The same printer name now leads to a folder that does not exist, so the print fails when the
  // file is to be written.
  ui::testing::AddTestPrinter(QStringLiteral("Prueba"), [](const QString&) { return QStringLiteral("/nonexistent/folder/x.pdf"); });
  Open();
  ui::testing::AnswerNextModal(ui::mrOk);
  Click(H::hsPrint);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtError);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No se puede grabar el archivo PDF /nonexistent/folder/x.pdf.")
      << "Spanish, without the system's English reason";
  EXPECT_TRUE(form->isEnabled());
}

// Without the printing right, "P" only shows a message, which makes it a simple way to have a
// modal window open and close over the preview.
TEST_F(PreviewFormTest, AModalWindowLeavesThePageAndTheZoomWhereTheyWere) {
  shell::SessionUser().HidePrinter = false;
  Open();
  Key(Qt::Key_End);
  Click(H::hsZoomIn);
  ASSERT_EQ(Page(), 3);
  ASSERT_EQ(Zoom(), 105);
  // Message 95, then the activation that follows its closing.
  ui::testing::AnswerNextModal(ui::mrOk);
  Key(Qt::Key_P);
  // A second activation must not repeat the first one's steps; if it did, the page would jump from
  // 3 back to 1.
  form->DeliverActivate();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(Zoom(), 105);
  EXPECT_EQ(Text(H::hsPage), "Pág. 3/3");
}

// Collects the progress windows among the application's top-level widgets. Hidden ones that wait
// to be freed are found as well, so callers check visibility separately from existence.
std::vector<TQuenzReportesProgressForm*> ProgressWindows() {
  std::vector<TQuenzReportesProgressForm*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TQuenzReportesProgressForm*>(w)) found.push_back(p);
  return found;
}

// Watches the progress window from inside the print, through the report's own progress handler,
// once for a print that works and once for one that fails. What the handler sees is stored and
// compared after the click, because the window is closed by then.
TEST_F(PreviewFormTest, PrintingShowsTheProgressWindowPageByPageAndClosesItAfterwards) {
  shell::SessionUser().HidePrinter = true;
  shell::SessionSettings().PrinterSetup = false;
  const struct {
    const char* What;
    bool Fails;
  } cases[] = {{"a print that ends well", false}, {"a print whose file cannot be written", true}};
  for (const auto& c : cases) {
    ui::testing::RemoveTestPrinter(QStringLiteral("Prueba"));
    ui::testing::AddTestPrinter(QStringLiteral("Prueba"), [this, fails = c.Fails](const QString&) {
      ++jobs;
      return fails ? QStringLiteral("/nonexistent/folder/x.pdf")
                   : QString::fromStdString(dir / ("job" + std::to_string(jobs) + ".pdf"));
    });
    // The printer was removed and added again, so it has to be selected anew by its place in the
    // list.
    ui::TPrinters::SetPrinterIndex(ui::TPrinters::Printers().indexOf(QStringLiteral("Prueba")));
    ui::testing::ClearShownMessages();
    Open();
    ASSERT_TRUE(ProgressWindows().empty()) << c.What;
    struct Seen {
      bool Visible, OnTop, MayClose, PreviewEnabled;
      int Bar;
    };
    std::vector<Seen> seen;
    std::vector<std::pair<int, int>> calls;
    report->OnProgress = [&](int done, int count) {
      calls.emplace_back(done, count);
      const auto windows = ProgressWindows();
      // With no window, or more than one, nothing is recorded, and the later check for three
      // entries fails.
      if (windows.size() != 1) return;
      auto* p = windows[0];
      seen.push_back({p->isVisible(), bool(p->windowFlags() & Qt::WindowStaysOnTopHint), p->FPuedeCerrar,
                      form->isEnabled(), ui::testing::Find<QProgressBar>(*p, "ProgressBar1")->value()});
      if (done == 2 && !c.Fails) ui::testing::SaveWindowPicture(*p, QStringLiteral("TQuenzReportesProgressForm_printing"));
    };
    // Starts as true so that the failing case also fails if the message never comes: only the
    // answer callback can set it to false.
    bool progressAtMessage = true;
    if (c.Fails)
      ui::testing::AnswerNextModal([&](QWidget&) {
        progressAtMessage = false;
        for (auto* p : ProgressWindows()) progressAtMessage = progressAtMessage || p->isVisible();
        return int(ui::mrOk);
      });
    Click(H::hsPrint);

    // The report's own progress handler still hears every page.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}})) << c.What;
    ASSERT_EQ(seen.size(), 3u) << c.What << ": one progress window during the whole print";
    // The share of pages sent, in whole percent with the fraction dropped: 1 of 3 is 33, 2 of 3 is
    // 66 and 3 of 3 is 100.
    const int bars[] = {33, 66, 100};
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(seen[i].Visible) << c.What << " page " << i + 1;
      EXPECT_TRUE(seen[i].OnTop) << c.What;
      EXPECT_FALSE(seen[i].MayClose) << c.What;
      EXPECT_FALSE(seen[i].PreviewEnabled) << c.What;
      EXPECT_EQ(seen[i].Bar, bars[i]) << c.What << " page " << i + 1;
    }
    // Closed when the print ends (its owner lets it), before a failure shows.
    for (auto* p : ProgressWindows()) {
      EXPECT_FALSE(p->isVisible()) << c.What;
      EXPECT_TRUE(p->FPuedeCerrar) << c.What;
    }
    if (c.Fails) {
      EXPECT_FALSE(progressAtMessage) << c.What;
      ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << c.What;
      EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtError);
    } else {
      EXPECT_TRUE(ui::testing::ShownMessages().empty()) << c.What;
      EXPECT_GT(QFile(QString::fromStdString(dir / ("job" + std::to_string(jobs) + ".pdf"))).size(), 0) << c.What;
    }
    EXPECT_TRUE(form->isEnabled()) << c.What;
    ui::testing::ProcessEvents();
    EXPECT_TRUE(ProgressWindows().empty()) << c.What << ": the window is freed";
    // The preview is freed here so that the next case opens a new one with a new report, whose
    // handler is not the one that refers to this round's variables.
    form->Free();
    ui::testing::ProcessEvents();
  }
}

// Checks the progress window without a print. Close is refused while FPuedeCerrar is false, its
// starting value, and works once it is true. An accepted Close only hides the window, so the test
// frees it itself.
TEST(QuenzReportesProgressFormTest, ClosesOnlyOnceItsOwnerAllowsIt) {
  ui::testing::EnsureApplication();
  auto* w = ui::TForm::Create<TQuenzReportesProgressForm>(nullptr);
  EXPECT_EQ(w->Caption(), "Espere procesando ....");
  EXPECT_EQ(w->size(), QSize(457, 51));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ui::testing::Find<QProgressBar>(*w, "ProgressBar1")->maximum(), 100);
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelCaption")->text(), "Leyendo ...");
  EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelTrans")->text(), "Leyendo Transacciones");
  w->Show();
  ui::testing::SaveWindowPicture(*w, QStringLiteral("TQuenzReportesProgressForm"));
  w->Close();
  EXPECT_TRUE(w->isVisible());
  w->FPuedeCerrar = true;
  w->Close();
  EXPECT_FALSE(w->isVisible());
  w->Free();
}

}  // namespace
}  // namespace tarvel::reports
