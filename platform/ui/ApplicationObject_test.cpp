/*
 * Drives small real windows with synthetic keys, clicks and timers to check how the application
 * object handles exceptions, focus, modal runs, input and help. The tests share one process-wide
 * object, so the fixture clears its state around them, and a hook that captures test locals must
 * not outlive its test. Modal dialogs are answered in advance: a test queues the answer, triggers
 * the action, then reads the list of shown messages. Windows come from TForm::Create, held by a
 * TFormPtr, or from CreateForm, which needs a closing DestroyForms.
 */
#include "platform/ui/ApplicationObject.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::ui {
namespace {

// A window that counts its activations and can fail in its handlers.
class TCountingForm : public TForm {
 public:
  explicit TCountingForm(QWidget* owner, bool failOnCreate = false) : TForm(owner), FFailOnCreate(failOnCreate) {
    resize(200, 100);
    auto* layout = new QVBoxLayout(this);
    Edit = new QLineEdit(this);
    Button = new QPushButton(QStringLiteral("Falla"), this);
    layout->addWidget(Edit);
    layout->addWidget(Button);
    // The tests send their keys to Edit, while the handler that fails on F2 is the window's own
    // FormKeyDown.
    SetKeyPreview(true);
  }
  QLineEdit* Edit;
  QPushButton* Button;
  int Activations = 0;
  int Deactivations = 0;
  bool CreateFinished = false;

 protected:
  void FormCreate() override {
    // Throws before the flag is set, so CreateFinished stays false when the rest of the handler
    // was skipped.
    if (FFailOnCreate) throw std::runtime_error("K7DLL00.Dll No puede ser Cargado");
    CreateFinished = true;
  }
  void FormActivate() override { ++Activations; }
  void FormKeyDown(int& key, TShiftState) override {
    if (key == VK_F2) throw std::runtime_error("fallo del botón");
  }
  void FormDeactivate() override { ++Deactivations; }

 private:
  bool FFailOnCreate;
};

class ApplicationObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    app = Application();
    ASSERT_NE(app, nullptr) << "the tests' application is the program's application object";
    testing::ClearShownMessages();
  }
  void TearDown() override {
    // These hooks capture locals of the finished test by reference, so they go before the event
    // processing below can call them.
    app->OnException = nullptr;
    app->OnMessage = nullptr;
    app->Initialize();
    testing::SetStrictModals(true);
    testing::ClearModalAnswers();
    testing::ProcessEvents();
  }
  TApplication* app = nullptr;
};

TEST_F(ApplicationObjectTest, ExceptionsOfHandlersReachOneCatchPoint) {
  TFormPtr<TCountingForm> form(TForm::Create<TCountingForm>(nullptr));
  form->Show();

  // Before a handler is set: the default display, the message in an error
  // dialog.
  testing::AnswerNextModal(mrOk);
  form->Edit->setFocus();
  // The error dialog runs inside this call, which is why its answer had to be queued first.
  QTest::keyClick(form->Edit, Qt::Key_F2);
  ASSERT_EQ(testing::ShownMessages().size(), 1u);
  EXPECT_EQ(testing::ShownMessages()[0].Text, QStringLiteral("fallo del botón"));
  EXPECT_EQ(testing::ShownMessages()[0].Kind, TMsgDlgType::mtError);

  // With OnException: it alone, once per exception, from a click and from
  // a timer (also one the test clock fires).
  std::vector<std::string> caught;
  app->OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      caught.push_back(x.what());
    }
  };
  QTest::keyClick(form->Edit, Qt::Key_F2);
  {
    testing::TTestClock clock;
    TTimer timer(form.get());
    timer.SetInterval(5);
    timer.OnTimer = [&] {
      // Switched off before the throw, since nothing after it runs. An interval of 5 in an advance
      // of 10 leaves room for a second firing, and the list below allows this timer one entry.
      timer.SetEnabled(false);
      throw std::runtime_error("fallo del reloj");
    };
    clock.Advance(10);
  }
  TTimer qtTimer(form.get());
  qtTimer.SetInterval(1);
  qtTimer.OnTimer = [&] {
    qtTimer.SetEnabled(false);
    throw std::logic_error("fallo del reloj real");
  };
  // The real timer fires once the event loop runs; a loaded machine may
  // take its time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return caught.size() >= 3; }, 30000));
  EXPECT_EQ(caught, (std::vector<std::string>{"fallo del botón", "fallo del reloj", "fallo del reloj real"}));
  EXPECT_EQ(testing::ShownMessages().size(), 1u);
}

// AutoSelect: the focus coming to an edit by the keyboard, by the program
// or by the return to its window selects the whole text; a click does not.
TEST_F(ApplicationObjectTest, AnEditTheFocusComesToSelectsItsWholeTextUnlessClicked) {
  TFormPtr<TCountingForm> form(TForm::Create<TCountingForm>(nullptr));
  auto* other = new QLineEdit(form.get());
  // Made after Edit and Button, so it is last in the tab chain and Tab wraps from it to Edit.
  form->layout()->addWidget(other);
  form->Edit->setText(QStringLiteral("malo"));
  form->Show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  struct Case {
    const char* How;
    std::function<void()> Focus;
    bool Selected;
  } cases[] = {
      {"by the program", [&] { form->Edit->setFocus(); }, true},
      {"by the tab key", [&] { QTest::keyClick(other, Qt::Key_Tab); }, true},
      {"by the return to the window",
       [&] {
         QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
         QApplication::sendEvent(form->Edit, &in);
       },
       true},
      {"by a click", [&] { QTest::mouseClick(form->Edit, Qt::LeftButton, {}, QPoint(4, form->Edit->height() / 2)); },
       false},
  };
  for (const Case& c : cases) {
    // Each case starts with the focus elsewhere, nothing selected and the cursor behind the four
    // letters, so a selection found afterwards was made by the case itself.
    other->setFocus();
    form->Edit->deselect();
    form->Edit->setCursorPosition(4);
    c.Focus();
    EXPECT_EQ(form->Edit->selectedText(), c.Selected ? QStringLiteral("malo") : QString()) << c.How;
  }
  form->Edit->setFocus();
  // After the click case Edit already has the focus and setFocus changes nothing; the detour
  // through the other field makes the next one a real arrival, which selects the text.
  other->setFocus();
  form->Edit->setFocus();
  QTest::keyClicks(form->Edit, QStringLiteral("demo"));
  EXPECT_EQ(form->Edit->text(), QStringLiteral("demo")) << "what is typed replaces the text";
}

// A read-only edit shows the window's colour, an editable one the entry
// colour; a colour the window gave the field stays.
TEST_F(ApplicationObjectTest, AReadOnlyEditLooksReadOnly) {
  QLineEdit edit;
  const QColor entry = QApplication::palette(&edit).color(QPalette::Base);
  const QColor window = QApplication::palette(&edit).color(QPalette::Window);
  ASSERT_NE(entry, window);
  edit.setReadOnly(true);
  // The edit is not shown and no event loop runs in between, so the colour has to change within
  // setReadOnly itself.
  EXPECT_EQ(edit.palette().color(QPalette::Base), window);
  edit.setReadOnly(false);
  EXPECT_EQ(edit.palette().color(QPalette::Base), entry);

  QLineEdit coloured;
  coloured.setProperty("PlatformColorValue", 0x00FFFF);
  QPalette yellow = coloured.palette();
  yellow.setColor(QPalette::Base, Qt::yellow);
  coloured.setPalette(yellow);
  coloured.setReadOnly(true);
  EXPECT_EQ(coloured.palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(ApplicationObjectTest, CreationHandlerFailureIsShownAndCreationGoesOn) {
  testing::AnswerNextModal(mrOk);
  TCountingForm* failing = nullptr;
  TCountingForm* next = nullptr;
  // The true goes through CreateForm to failOnCreate, behind the null owner. The reference is
  // stored before the creation handler runs, so failing is set although the handler throws.
  app->CreateForm(failing, true);
  app->CreateForm(next);
  ASSERT_NE(failing, nullptr);
  EXPECT_FALSE(failing->CreateFinished);
  EXPECT_TRUE(next->CreateFinished);
  EXPECT_EQ(app->MainForm(), failing) << "the first window made is the main form";
  ASSERT_EQ(testing::ShownMessages().size(), 1u);
  EXPECT_EQ(testing::ShownMessages()[0].Text, QStringLiteral("K7DLL00.Dll No puede ser Cargado"));
  // These windows belong to the application, not to a TFormPtr; both local pointers are dead after
  // this call.
  app->DestroyForms();
  EXPECT_EQ(app->MainForm(), nullptr);
}

// As on the platform: when a modal window or a message dialog closes, the
// window under it is activated again before the modal run returns, and
// only once.
TEST_F(ApplicationObjectTest, ActivationAfterAModalRunComesBeforeItReturns) {
  TFormPtr<TCountingForm> main(TForm::Create<TCountingForm>(nullptr));
  main->Show();
  main->activateWindow();
  testing::ProcessEvents();
  // The window system may or may not have activated the window by now. This call makes sure of it,
  // and the exact count of 1 requires that a repeated delivery is not counted.
  main->DeliverActivate();
  ASSERT_EQ(main->Activations, 1);

  TFormPtr<TCountingForm> dialog(TForm::Create<TCountingForm>(main.get()));
  int activationsSeenInside = -1;
  // Runs while the dialog is open, when main must not have been activated again yet. The value
  // returned becomes the result of ShowModal.
  testing::AnswerNextModal([&](QWidget&) {
    activationsSeenInside = main->Activations;
    return mrOk;
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(activationsSeenInside, 1);
  EXPECT_EQ(main->Deactivations, 1);
  // No events are processed between the return of ShowModal and this check, so the second
  // activation must have happened during the modal run.
  EXPECT_EQ(main->Activations, 2) << "activated before ShowModal returned";

  testing::AnswerNextModal(mrOk);
  MessageDlg(QStringLiteral("aviso"), TMsgDlgType::mtInformation, mbOK);
  EXPECT_EQ(main->Activations, 3) << "activated before the message dialog returned";

  testing::ProcessEvents();
  QTest::qWait(20);
  EXPECT_EQ(main->Activations, 3) << "the window system's own activation does not repeat it";
}

TEST_F(ApplicationObjectTest, TerminateEndsModalRunsAndClosingTheMainFormTerminates) {
  // The ShowModal below has no queued answer; the timer, set before the blocking call, ends it
  // from inside.
  testing::SetStrictModals(false);
  TFormPtr<TCountingForm> dialog(TForm::Create<TCountingForm>(nullptr));
  QTimer::singleShot(10, app, [this] { app->Terminate(); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_TRUE(app->Terminated());
  app->Run();  // returns at once once terminated
  // Without this reset the Terminated check after Close would pass on the earlier Terminate.
  app->Initialize();
  EXPECT_FALSE(app->Terminated());

  TCountingForm* main = nullptr;
  // CreateForm, unlike TForm::Create above, makes the window the main form, and closing that asks
  // for termination even though Run is not active.
  app->CreateForm(main);
  main->Show();
  main->Close();
  EXPECT_TRUE(app->Terminated());
  app->DestroyForms();
}

TEST_F(ApplicationObjectTest, OnMessageSeesEveryInputOnceAndCanDropIt) {
  TFormPtr<TCountingForm> form(TForm::Create<TCountingForm>(nullptr));
  form->Show();
  form->Edit->setFocus();
  std::vector<unsigned> seen;
  bool drop = false;
  app->OnMessage = [&](const TMsg& msg, bool& handled) {
    seen.push_back(msg.Message);
    handled = drop && msg.Message == WM_KEYDOWN;
  };
  QTest::keyClick(form->Edit, Qt::Key_A);
  QTest::mouseMove(form->Edit, QPoint(5, 5));
  EXPECT_EQ(form->Edit->text(), QStringLiteral("a"));
  // Comparing the whole list also catches a key counted twice on its way through the window's key
  // preview.
  EXPECT_EQ(seen, (std::vector<unsigned>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_MOUSEMOVE}));
  seen.clear();
  QTest::keyClick(form->Edit, Qt::Key_Left);
  EXPECT_EQ(seen, (std::vector<unsigned>{WM_KEYDOWN, WM_KEYUP})) << "a key that types nothing sends no character";
  drop = true;
  QTest::keyClick(form->Edit, Qt::Key_B);
  EXPECT_EQ(form->Edit->text(), QStringLiteral("a")) << "a handled key does not reach the control";
}

TEST_F(ApplicationObjectTest, HelpNeedsAHelpFile) {
  std::vector<std::pair<QString, int>> asked;
  app->OnHelp = [&](const QString& file, int context) {
    asked.emplace_back(file, context);
    return true;
  };
  // OnHelp is set but must not be reached: the single entry in asked comes from the second call.
  EXPECT_FALSE(app->HelpContext(1000));
  app->HelpFile = QStringLiteral("/opt/ayuda/USUARIOS");
  EXPECT_TRUE(app->HelpContext(1000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, QStringLiteral("/opt/ayuda/USUARIOS"));
  EXPECT_EQ(asked[0].second, 1000);
  // TearDown leaves OnHelp alone and the hook refers to a local, so the test removes it itself.
  app->OnHelp = nullptr;
  int beeps = 0;
  app->OnBeep = [&] { ++beeps; };
  app->Beep();
  EXPECT_EQ(beeps, 1);
  app->OnBeep = nullptr;
}

TEST_F(ApplicationObjectTest, F1AsksHelpForTheFocusedControlOrItsWindow) {
  std::vector<int> asked;
  app->OnHelp = [&](const QString&, int context) {
    asked.push_back(context);
    return true;
  };
  app->HelpFile = QStringLiteral("/opt/ayuda/USUARIOS");
  TFormPtr<TCountingForm> form(TForm::Create<TCountingForm>(nullptr));
  form->setProperty("HelpContext", 1000);
  form->Show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->Edit->setFocus();

  QTest::keyClick(form->Edit, Qt::Key_F1);  // the control has none: its window's
  form->Edit->setProperty("HelpContext", 1600);
  QTest::keyClick(form->Edit, Qt::Key_F1);
  QTest::keyClick(form->Edit, Qt::Key_F1, Qt::ShiftModifier);  // not plain F1
  QTest::keyClick(form->Edit, Qt::Key_F3);  // another key
  form->setProperty("HelpContext", 0);
  form->Edit->setProperty("HelpContext", 0);
  QTest::keyClick(form->Edit, Qt::Key_F1);  // no context anywhere: nothing
  // Five keys, two requests: 1000 from the window, 1600 from the field, and nothing for Shift+F1,
  // F3 or the F1 with both contexts zero.
  EXPECT_EQ(asked, (std::vector<int>{1000, 1600}));
  app->OnHelp = nullptr;
}

}  // namespace
}  // namespace tarvel::ui
