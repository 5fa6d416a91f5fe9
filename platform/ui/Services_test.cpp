/*
 * Tests the services that windows share: message dialogs, timers, clipboard, screen, hints,
 * Spanish Qt texts and the panel status bar. The dialog tests queue an answer before they open the
 * dialog, because the call returns only once the dialog is closed. The timer test moves a test
 * clock by hand, so its times are exact.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::ui {
namespace {

// Modal answers and shown messages outlive a single test, so both are emptied before each one; the
// indexes into ShownMessages rely on that.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    testing::ClearModalAnswers();
    testing::ClearShownMessages();
  }
  void TearDown() override {
    // An answer left over means that an expected dialog never opened. The count is checked before
    // the clearing, which would hide it; the clearing then keeps the failure out of the next test.
    EXPECT_EQ(testing::PendingModalAnswers(), 0u);
    testing::ClearModalAnswers();
  }
};

TEST_F(ServicesTest, MessageDialogKindsCaptionsAndButtons) {
  struct Case {
    TMsgDlgType Kind;
    const char* Caption;
    QMessageBox::Icon Icon;
  };
  const std::vector<Case> cases = {
      {TMsgDlgType::mtWarning, "Advertencia", QMessageBox::Warning},
      {TMsgDlgType::mtError, "Error", QMessageBox::Critical},
      {TMsgDlgType::mtInformation, "Información", QMessageBox::Information},
      {TMsgDlgType::mtConfirmation, "Confirmar", QMessageBox::Question},
  };
  // Each kind is shown with a single button, so the caption, the icon and the Spanish button text
  // are checked from inside the open dialog.
  for (const auto& c : cases) {
    testing::AnswerNextModal([&](QWidget& w) {
      auto* box = qobject_cast<QMessageBox*>(&w);
      EXPECT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), c.Caption);
      EXPECT_EQ(box->icon(), c.Icon);
      EXPECT_EQ(box->buttons().size(), 1);
      EXPECT_EQ(box->buttons()[0]->text(), "Aceptar");
      return mrOk;
    });
    EXPECT_EQ(MessageDlg(QString("texto"), c.Kind, mbOK), mrOk);
  }
  // A button the answer clicks gives its modal result.
  testing::AnswerNextModal([](QWidget& w) {
    auto* box = static_cast<QMessageBox*>(&w);
    EXPECT_EQ(box->buttons().size(), 3);
    box->button(QMessageBox::No)->click();
    // The answer itself gives no result here, so the mrNo expected below can only come from the
    // click.
    return mrNone;
  });
  EXPECT_EQ(MessageDlg(QString("¿Continuar?"), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel), mrNo);
  testing::AnswerNextModal(mrYes);
  EXPECT_EQ(MessageDlg(std::string("Uno\rDos"), TMsgDlgType::mtWarning, mbYes | mbNo), mrYes);
  // Four dialogs from the loop (0 to 3), the question answered with No (4) and the two-line
  // warning (5) make six.
  ASSERT_EQ(testing::ShownMessages().size(), 6u);
  EXPECT_EQ(testing::ShownMessages()[5].Text, "Uno\nDos") << "a carriage return is a line break";
  EXPECT_EQ(testing::ShownMessages()[4].Result, mrNo);
}

TEST_F(ServicesTest, TimersRunOnTheTestClockInDueOrder) {
  testing::TTestClock clock;
  std::vector<std::string> fired;
  TTimer fast, slow;
  fast.SetInterval(100);
  slow.SetInterval(250);
  fast.OnTimer = [&] { fired.push_back("fast@" + std::to_string(clock.Now())); };
  slow.OnTimer = [&] { fired.push_back("slow@" + std::to_string(clock.Now())); };
  clock.Advance(99);
  EXPECT_TRUE(fired.empty());
  // From 99 to 300 in one step: the timers must fire in order of their due times, each seeing the
  // clock at its own time and not at the end of the step.
  clock.Advance(201);
  EXPECT_EQ(fired, (std::vector<std::string>{"fast@100", "fast@200", "slow@250", "fast@300"}));
  fired.clear();
  // The slow timer last fired at 250 and would be due again at 500; the run up to 600 shows that a
  // stopped timer stays silent.
  slow.SetEnabled(false);
  clock.Advance(300);
  EXPECT_EQ(fired, (std::vector<std::string>{"fast@400", "fast@500", "fast@600"}));
  fired.clear();
  // A timer that stops itself fires once; re-enabling counts from now.
  fast.OnTimer = [&] {
    fired.push_back("once@" + std::to_string(clock.Now()));
    fast.SetEnabled(false);
  };
  // The clock goes from 600 to 1600, with room for ten turns, but the handler stops the timer at
  // the first one, at 700.
  clock.Advance(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"once@700"}));
  // Enabled again at 1600, the timer is due a full interval of 100 later, at 1700.
  fast.SetEnabled(true);
  clock.Advance(100);
  EXPECT_EQ(fired.back(), "once@1700");
}

TEST_F(ServicesTest, ClipboardScreenAndHint) {
  SetClipboardText("12.345,67");
  EXPECT_EQ(ClipboardText(), "12.345,67");
  ClearClipboard();
  EXPECT_EQ(ClipboardText(), "");
  EXPECT_GT(ScreenWidth(), 0);
  EXPECT_GT(ScreenHeight(), 0);
  EXPECT_GT(ScreenPixelsPerInch(), 0);
  TFormPtr<TForm> form(TForm::Create<TForm>(nullptr));
  form->Show();
  EXPECT_EQ(ScreenActiveForm(), form.get());
  auto forms = ScreenForms();
  EXPECT_NE(std::find(forms.begin(), forms.end(), form.get()), forms.end());
  // The part after the bar is the long hint; a hint without a bar serves whole as the long one.
  SetApplicationHint("Corto|Largo del campo");
  EXPECT_EQ(ApplicationLongHint(), "Largo del campo");
  SetApplicationHint("Solo");
  EXPECT_EQ(ApplicationLongHint(), "Solo");
}

TEST_F(ServicesTest, QtTextsAreSpanish) {
  EXPECT_TRUE(InstallSpanishLocale()) << "Qt's base translations (qt6-translations-l10n) are installed";
  // QLocale() without arguments is the program's default locale, so these checks cover what code
  // gets when it names no locale. Day 1 is Monday.
  EXPECT_EQ(QLocale().name(), "es_ES");
  EXPECT_EQ(QLocale().monthName(3), "marzo");
  EXPECT_EQ(QLocale().dayName(1, QLocale::ShortFormat), "lun");
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // A menu text may carry its shortcut after a tab; only the part before it is compared.
  for (QAction* a : menu->actions()) texts << a->text().section('\t', 0, 0);
  EXPECT_TRUE(texts.contains("&Pegar")) << texts.join(" | ").toStdString();
}

TEST_F(ServicesTest, StatusBarPanels) {
  TStatusBar bar;
  EXPECT_EQ(bar.PanelCount(), 0);
  // With no panels even index 0 is out of range; further down, with two panels, index 2 is the
  // first one refused.
  EXPECT_THROW(bar.SetPanelText(0, "x"), std::out_of_range);
  bar.AddPanel(120);
  bar.AddPanel(80);
  bar.SetPanelText(1, "Listo");
  EXPECT_EQ(bar.PanelText(1), "Listo");
  EXPECT_EQ(bar.PanelWidth(0), 120);
  bar.SetPanelStyle(0, TStatusBar::psOwnerDraw);
  EXPECT_EQ(bar.PanelStyle(0), TStatusBar::psOwnerDraw);
  EXPECT_THROW(bar.PanelText(2), std::out_of_range);
}

}  // namespace
}  // namespace tarvel::ui
