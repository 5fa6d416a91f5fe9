/*
 * Exercises the form base through a window that writes its events into a log and its keys and
 * commands into lists, so a test can compare whole sequences. Windows are made with TForm::Create,
 * which runs FormCreate after the constructor, and most are held by TFormPtr, which ends them
 * through Free. Modal runs do not wait for a user: a test queues an answer first, and ShowModal
 * plays it while the window is open. The log belongs to the fixture and outlives the windows,
 * because FormDestroy still writes to it.
 */
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/ui/ModalRun.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// A window that records its events.
class TRecordingForm : public TForm {
 public:
  // Keeps only the pointer to the log, so the vector must outlive the window. The controls are
  // built here, before FormCreate runs, so the handlers can rely on them.
  explicit TRecordingForm(QWidget* owner, std::vector<std::string>* log) : TForm(owner), FLog(log) {
    setObjectName("RecordingForm");
    resize(240, 120);
    auto* layout = new QVBoxLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Ok = new QPushButton("Aceptar", this);
    Ok->setObjectName("B_Aceptar001");
    layout->addWidget(Edit1);
    layout->addWidget(Edit2);
    layout->addWidget(Ok);
    // One click is enough to end a modal run with mrOk. With the window as context object, the
    // connection goes away with it.
    QObject::connect(Ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  }
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QPushButton* Ok;
  bool RefuseClose = false;
  TCloseAction Action = TCloseAction::caHide;
  // Replacement code for VK_UP in FormKeyDown: -1 leaves the key alone, 0 swallows it, and a
  // positive value is passed on as the new code.
  int ChangeKeyTo = -1;
  std::vector<int> Keys;
  std::vector<int> ControlKeys;
  std::vector<int> Commands;

 protected:
  void FormCreate() override { FLog->push_back("create"); }
  void FormShow() override { FLog->push_back("show"); }
  void FormActivate() override { FLog->push_back("activate"); }
  void FormCloseQuery(bool& canClose) override {
    FLog->push_back("closequery");
    // The log entry is written before the answer, so a refused close still shows up as
    // "closequery", without a "close" after it.
    canClose = !RefuseClose;
  }
  void FormClose(TCloseAction& action) override {
    FLog->push_back("close");
    action = Action;
  }
  void FormDestroy() override { FLog->push_back("destroy"); }
  void FormKeyDown(int& key, TShiftState) override {
    Keys.push_back(key);
    if (ChangeKeyTo >= 0 && key == VK_UP) key = ChangeKeyTo;
  }
  void ControlKeyDown(QWidget*, int& key, TShiftState) override { ControlKeys.push_back(key); }
  void WMSysCommand(int command) override {
    // Recorded before the base runs, since the base may close the window on the command.
    Commands.push_back(command);
    TForm::WMSysCommand(command);
  }

 private:
  std::vector<std::string>* FLog;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    testing::ClearModalAnswers();
  }
  // An answer still queued means that a modal run the test expected did not take place. The queue
  // is emptied even then, so the leftover cannot answer a run in the next test, and the last event
  // pass lets pending deletions happen.
  void TearDown() override {
    EXPECT_EQ(testing::PendingModalAnswers(), 0u);
    testing::ClearModalAnswers();
    testing::ProcessEvents();
  }
  std::vector<std::string> Log;
};

// The log is compared as a whole, so a repeated event fails the test as surely as a missing one:
// Show followed by activateWindow must still give a single "activate".
TEST_F(FormTest, EventsComeInThePlatformsOrder) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  EXPECT_EQ(Log, (std::vector<std::string>{"create"}));
  form->Show();
  form->activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  testing::SaveWindowPicture(*form, "RecordingForm");
  form->Close();
  EXPECT_FALSE(form->isVisible());
  // Frees through TFormFree and Free, which is what adds "destroy"; the Close before it only hid
  // the window.
  form.reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "show", "activate", "closequery", "close", "destroy"}));
}

TEST_F(FormTest, CloseActions) {
  {
    // A plain pointer, not a TFormPtr: the caFree close below hands the window to the event loop
    // for deletion, and an owning pointer would free it a second time.
    auto* form = TForm::Create<TRecordingForm>(nullptr, &Log);
    form->Show();
    form->RefuseClose = true;
    form->Close();
    EXPECT_TRUE(form->isVisible()) << "a refused close keeps the window";
    form->RefuseClose = false;
    form->Action = TCloseAction::caNone;
    form->Close();
    EXPECT_TRUE(form->isVisible()) << "caNone keeps the window";
    form->Action = TCloseAction::caFree;
    // Turns null when the window is deleted, which lets the test tell a hidden window from a freed
    // one without touching freed memory.
    QPointer<TRecordingForm> guard(form);
    form->Close();
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(guard) << "the window is freed once control is back in the event loop";
    testing::ProcessEvents();
    EXPECT_FALSE(guard);
  }
  EXPECT_EQ(Log.back(), "destroy");
}

TEST_F(FormTest, ModalRunReturnsTheModalResultSetByAButton) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  // The callback runs inside ShowModal, while the window is visible and modal. It returns mrNone
  // because the click has already set the result: Ok's handler calls SetModalResult(mrOk), and
  // that is the value ShowModal returns.
  testing::AnswerNextModal([](QWidget& w) {
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isModal());
    testing::Find<QPushButton>(w, "B_Aceptar001")->click();
    return mrNone;
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->IsModal());
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "show", "activate", "closequery", "close"}));
}

TEST_F(FormTest, ModalResultRefusedByCloseQueryIsCleared) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  testing::AnswerNextModal([&](QWidget&) {
    form->RefuseClose = true;
    // FormCloseQuery is asked inside this call, so the refusal has already put the result back to
    // mrNone on the next line. The refusal must be lifted before Close, whose mrCancel goes
    // through the same question.
    form->SetModalResult(mrOk);
    EXPECT_EQ(form->ModalResult(), mrNone);
    form->RefuseClose = false;
    form->Close();  // a modal window closed gets mrCancel
    return mrNone;
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(FormTest, ModalRunInRealEventLoopEndsWhenResultIsSet) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  // With strict runs off, ShowModal needs no queued answer and spins a real event loop. The timer
  // is set up beforehand and fires once that loop runs; nothing after ShowModal could end it. The
  // strict setting is restored before the check because other tests depend on it.
  testing::SetStrictModals(false);
  QTimer::singleShot(0, form.get(), [&] { form->Ok->click(); });
  int result = form->ShowModal();
  testing::SetStrictModals(true);
  EXPECT_EQ(result, mrOk);
}

TEST_F(FormTest, StrictModalRunWithoutAnswerFails) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  EXPECT_THROW(form->ShowModal(), std::logic_error);
  EXPECT_FALSE(form->isVisible());
  form->Show();
  // Queued so that a missing answer cannot be the cause of the second throw, which leaves the
  // visible window as the reason. It is cleared below because TearDown expects an empty queue.
  testing::AnswerNextModal(mrOk);
  EXPECT_THROW(form->ShowModal(), std::logic_error) << "a visible window cannot run modally";
  testing::ClearModalAnswers();
}

TEST_F(FormTest, EnterPressesTheFocusedButtonOrTheDefaultButton) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  // Counts across the whole test: 1 from Enter on the focused button, still 1 from Enter in the
  // edit without a default button, 2 once Ok is the default, 3 from Escape.
  int clicks = 0;
  QObject::connect(form->Ok, &QPushButton::clicked, [&] { ++clicks; });
  form->Show();
  form->Ok->setFocus();
  QTest::keyClick(form->Ok, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  form->Edit1->setFocus();
  QTest::keyClick(form->Edit1, Qt::Key_Return);
  EXPECT_EQ(clicks, 1) << "no default button";
  form->Ok->setDefault(true);
  QTest::keyClick(form->Edit1, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
  form->Ok->setProperty("Cancel", true);
  QTest::keyClick(form->Edit1, Qt::Key_Escape);
  EXPECT_EQ(clicks, 3) << "Escape presses the cancel button";
}

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndChangedKeysGoToTheControlsHandler) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  form->Show();
  form->Edit1->setFocus();
  QTest::keyClick(form->Edit1, Qt::Key_A);
  EXPECT_TRUE(form->Keys.empty()) << "KeyPreview off";
  form->SetKeyPreview(true);
  QTest::keyClick(form->Edit1, Qt::Key_B);
  // The key arrives as the virtual key code, the capital letter, while the edit receives the typed
  // lower-case "b". The earlier "a" reached the edit without being recorded.
  EXPECT_EQ(form->Keys, (std::vector<int>{'B'}));
  EXPECT_EQ(form->Edit1->text(), "ab");
  form->ChangeKeyTo = 1500;
  QTest::keyClick(form->Edit1, Qt::Key_Up);
  // VK_UP was changed to 1500 in FormKeyDown, so the control's handler gets 1500 and not the
  // arrow. With 0 below, the handler is not called and the count stays at 1.
  EXPECT_EQ(form->ControlKeys, (std::vector<int>{1500}));
  form->ChangeKeyTo = 0;
  form->Edit1->setCursorPosition(0);
  QTest::keyClick(form->Edit1, Qt::Key_Up);
  EXPECT_EQ(form->ControlKeys.size(), 1u) << "a key set to 0 is swallowed";
}

TEST_F(FormTest, SystemMenuSendsCommandNumbers) {
  TFormPtr<TRecordingForm> form(TForm::Create<TRecordingForm>(nullptr, &Log));
  form->SystemMenu().AppendSeparator();
  form->SystemMenu().AppendItem(100, "&Calculadora   CTRL+T");
  auto items = form->SystemMenu().Items();
  // The menu already holds the close item, so the separator and the new item make three. A
  // separator reports command 0.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Command, SC_CLOSE);
  EXPECT_EQ(items[1].Command, 0);
  EXPECT_EQ(items[2].Command, 100);
  EXPECT_EQ(items[2].Text, "&Calculadora   CTRL+T");
  form->SystemMenu().Choose(100);
  // The command number travels in wParam. 402 belongs to no item added here, yet it reaches
  // WMSysCommand just as a chosen item does.
  form->Perform(WM_SYSCOMMAND, 402, 0);
  EXPECT_EQ(form->Commands, (std::vector<int>{100, 402}));
  form->Show();
  form->SystemMenu().Choose(SC_CLOSE);
  EXPECT_FALSE(form->isVisible());
}

// The system-menu button covers no control: a form with a layout and one
// with controls placed by position both give it a strip of its own.
TEST_F(FormTest, SystemMenuButtonCoversNoControl) {
  for (bool withLayout : {true, false}) {
    SCOPED_TRACE(withLayout ? "layout" : "positions");
    TFormPtr<TForm> form(TForm::Create<TForm>(nullptr));
    form->resize(200, 120);
    auto* top = new QLineEdit(form.get());
    auto* bottom = new QPushButton("Aceptar", form.get());
    if (withLayout) {
      auto* layout = new QVBoxLayout(form.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(top);
      layout->addWidget(bottom);
    } else {
      // The two controls touch the top and bottom edges: 96 + 24 = 120, the full height asked for.
      // Room for the button's strip therefore has to come from moving or resizing something, and
      // the checks below make sure that this pushes no control out of the window.
      top->setGeometry(0, 0, 200, 24);
      bottom->setGeometry(0, 96, 200, 24);
    }
    form->Show();
    QApplication::processEvents();
    const QRect button = form->SystemMenu().Button()->geometry();
    ASSERT_TRUE(form->SystemMenu().Button()->isVisible());
    EXPECT_FALSE(button.intersects(top->geometry()));
    EXPECT_FALSE(button.intersects(bottom->geometry()));
    // QRect::right() is left + width - 1, so a button flush with the edge of a 200 pixel wide
    // window ends at 199.
    EXPECT_EQ(button.right(), form->width() - 1) << "in the top right corner";
    EXPECT_LE(bottom->geometry().bottom(), form->height() - 1) << "the controls stay inside the window";
    // A resize moves the right edge and lays the controls out again, so the strip must hold for
    // the new size too.
    form->resize(260, 160);
    QApplication::processEvents();
    EXPECT_FALSE(form->SystemMenu().Button()->geometry().intersects(top->geometry()));
  }
}

}  // namespace
}  // namespace tarvel::ui
