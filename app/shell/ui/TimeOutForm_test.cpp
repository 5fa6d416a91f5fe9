/*
 * Runs the idle count-down on a test clock, once to its end and once cancelled on the way. The
 * fixture puts a plain form into ApplicationHooks().MainForm, so what happens to the main window
 * can be read from its visibility and its Tag. Each test shows the count-down and advances the
 * clock, and ProcessEvents then lets the closed window free itself.
 */
#include "app/shell/ui/TimeOutForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/shell/ui/ApplicationHooks.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::shell {
namespace {

// A main window shown as the program shows it, and the count-down on the
// test clock.
class TimeOutFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    FHooks = ApplicationHooks();
    main.reset(ui::TForm::Create<ui::TForm>(nullptr));
    main->Show();
    ApplicationHooks().MainForm = main.get();
  }
  void TearDown() override {
    // The hooks go back before the fixture's members are destroyed, so MainForm is not left
    // pointing at the freed main.
    ApplicationHooks() = FHooks;
    ui::testing::ProcessEvents();
  }
  ui::testing::TTestClock clock;
  ui::TFormPtr<ui::TForm> main;
  TApplicationHooks FHooks;
};

TEST_F(TimeOutFormTest, CountsDownAndClosesTheMainWindow) {
  auto* form = ui::TForm::Create<TTimeOutForm>(nullptr);
  form->Show();
  EXPECT_EQ(TimeOutForm(), form);
  EXPECT_EQ(form->Caption(), "Aplicación inactiva");
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelTime")->text(), " 15");
  ui::testing::SaveWindowPicture(*form, "TTimeOutForm");
  for (int left = 14; left >= 1; --left) {
    clock.Advance(1000);
    ASSERT_EQ(ui::testing::Find<QLabel>(*form, "LabelTime")->text(), QString::asprintf("%3d", left));
    ASSERT_TRUE(main->isVisible());
  }
  // Fourteen ticks have passed; 999 ms stops one millisecond short of the fifteenth, which must be
  // the one that closes.
  clock.Advance(999);
  EXPECT_TRUE(main->isVisible());
  clock.Advance(1);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelTime")->text(), "  0");
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(main->Tag(), kCloseWithoutQuestions);
  EXPECT_EQ(TimeOutForm(), nullptr);
  ui::testing::ProcessEvents();  // the count-down frees itself
}

TEST_F(TimeOutFormTest, CancelKeepsTheProgramRunning) {
  QPointer<TTimeOutForm> form = ui::TForm::Create<TTimeOutForm>(nullptr);
  form->Show();
  clock.Advance(8000);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelTime")->text(), "  7");
  ui::testing::ClickControl(*form, "BitBtn1");
  EXPECT_EQ(TimeOutForm(), nullptr);
  ui::testing::ProcessEvents();
  EXPECT_TRUE(form.isNull()) << "closing frees the window";
  // Longer than the 7 seconds left, so a timer that outlived the cancel would close main here.
  clock.Advance(30000);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->Tag(), 0);
}

}  // namespace
}  // namespace tarvel::shell
