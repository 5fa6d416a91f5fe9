/*
 * Drives the calculator and the calendar with key presses and clicks, and checks the texts, sizes
 * and dates that result. Where a dialog runs modally, AnswerNextModal takes a function before
 * ShowModal is called; it runs while the dialog is open, and what it returns becomes the modal
 * result. The tests change program-wide settings and the remembered control, so the fixture puts
 * these back after each test.
 */
#include "app/shell/ui/UtilityDialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/EForm.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/OvcControls.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

// A control's rectangle in its window's coordinates.
QRect OnForm(QWidget* control) { return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size()); }

class UtilityDialogsTest : public ::testing::Test {
 protected:
  // The dialogs run as the program runs them: Spanish, with the user's
  // formats installed.
  void SetUp() override {
    ui::testing::EnsureApplication();
    FSession = SessionSettings();
    InstallUserFormats();
  }
  void TearDown() override {
    SessionSettings() = FSession;
    GetFormatSettings() = FFormats;
    // The remembered control was a widget of the test's own window, which is gone by now, so the
    // next test must not inherit it.
    EFormGlobals().RememberedControl = nullptr;
  }
  TSessionSettings FSession;
  // Copied when the fixture is constructed, which is before SetUp installs the user's formats, so
  // TearDown brings back the earlier ones.
  const TFormatSettings FFormats = GetFormatSettings();
};

TEST_F(UtilityDialogsTest, CalculatorCurrencyPanelAndConversions) {
  // Set before the dialog is shown, because FormShow reads the factor to choose the panel and the
  // size.
  SessionSettings().FactorMonedaReferencia = 0;
  {
    ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
    // Has to be in place before ShowModal, which does not return until the dialog is answered.
    ui::testing::AnswerNextModal([&](QWidget&) {
      EXPECT_FALSE(ui::testing::Find<QWidget>(*calc, "PanelDivisas")->isVisible());
      EXPECT_EQ(calc->size(), QSize(280, 260));
      return ui::mrCancel;
    });
    calc->ShowModal();
  }
  SessionSettings().FactorMonedaReferencia = 4.3;
  SessionSettings().SimboloMonedaReferencia = "USD";
  SessionSettings().SimboloMoneda = "Bs";
  ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_TRUE(ui::testing::Find<QWidget>(*calc, "PanelDivisas")->isVisible());
    EXPECT_EQ(calc->size(), QSize(491, 381));
    EXPECT_EQ(ui::testing::Find<QLabel>(*calc, "LabelDivisas")->text(), "0,00");
    EXPECT_EQ(ui::testing::Find<QPushButton>(*calc, "B_DivisaLocal")->text(), "De Bs a USD");
    EXPECT_EQ(ui::testing::Find<QPushButton>(*calc, "B_LocalDivisa")->text(), "De USD a Bs");
    // 40+3 and Return leave 43 in the calculator: 43 / 4.3 = 10.00 for the first button and 43 *
    // 4.3 = 184.90 for the second. The second result also shows that the first conversion left the
    // 43 alone.
    QTest::keyClicks(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator"), "40+3");
    QTest::keyClick(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator"), Qt::Key_Return);
    ui::testing::ClickControl(*calc, "B_DivisaLocal");
    EXPECT_EQ(ui::testing::Find<QLabel>(*calc, "LabelDivisas")->text(), "USD 10,00");
    ui::testing::ClickControl(*calc, "B_LocalDivisa");
    EXPECT_EQ(ui::testing::Find<QLabel>(*calc, "LabelDivisas")->text(), "Bs  184,90");
    // The calculator's decimal key and display use the user's ','.
    QTest::keyClicks(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator"), "1,25");
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator")->findChild<QLabel*>("Display")->text(), "1,25");
    // 1.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator")->Value(), 1.25L);
    EXPECT_FALSE(calc->SystemMenu().Button()->geometry().intersects(OnForm(ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator"))))
        << "the system-menu button leaves the calculator's tape free";
    ui::testing::SaveWindowPicture(*calc, "QuenzCalculator");
    // A right click enlarges the label's font; the new size is compared after the modal run with
    // the one taken before it.
    QTest::mouseClick(ui::testing::Find<QLabel>(*calc, "LabelDivisas"), Qt::RightButton);
    return ui::mrCancel;
  });
  const int before = ui::testing::Find<QLabel>(*calc, "LabelDivisas")->font().pointSize();
  calc->ShowModal();
  // The same step and upper limit as in LabelClick, so the check holds whatever size the label
  // starts with.
  EXPECT_EQ(ui::testing::Find<QLabel>(*calc, "LabelDivisas")->font().pointSize(), std::min(20, before + 2));
}

// The cases run in order on the same edit, so its text and the count of pastes carry over. After
// the first case has written "12,5", the negative and zero cases must leave both the text and the
// count 1 untouched.
TEST_F(UtilityDialogsTest, CalculatorPastesPositiveValuesOnly) {
  QWidget host;
  auto* edit = new ui::TQuenzNumberEdit(&host);
  auto* locked = new ui::TQuenzNumberEdit(&host);
  locked->setReadOnly(true);
  int pastes = 0;
  QObject::connect(edit, &ui::TQuenzNumberEdit::OnPaste, [&] { ++pastes; });
  struct Case {
    const char* keys;
    QWidget* control;
    const char* text;
    int pastes;
  } cases[] = {
      {"12.5", edit, "12,5", 1},      // written with the user's decimal separator
      {"2-5=", edit, "12,5", 1},      // a negative result changes nothing
      {"0", edit, "12,5", 1},
      {"7", locked, "0,00", 1},       // read-only stays
  };
  for (const auto& c : cases) {
    // A new calculator for each case, so no value is left over from the one before.
    ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
    EFormGlobals().RememberedControl = c.control;
    // The keys go straight to the engine, without showing the dialog. The engine takes '.' as its
    // decimal key, while the pasted text has the user's ','. "2-5=" leaves -3, which PasteClick
    // turns away.
    ui::testing::Find<ui::TOvcCalculator>(*calc, "Calculator")->Engine().PressAll(c.keys);
    ui::testing::ClickControl(*calc, "BitBtn1");
    EXPECT_EQ(static_cast<QLineEdit*>(c.control)->text(), c.text) << c.keys;
    EXPECT_EQ(pastes, c.pastes) << c.keys;
  }
}

// Moves the date about inside the modal run, then leaves with a chosen date and reads it from the
// closed form.
TEST_F(UtilityDialogsTest, CalendarReturnsTheChosenDate) {
  ui::TFormPtr<TQuenzCalendarioForm> cal(ui::TForm::Create<TQuenzCalendarioForm>(nullptr));
  EXPECT_EQ(cal->Caption(), "Calendario");
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->firstDayOfWeek(), Qt::Sunday);
    // Today's button, then back with Revertir to the date shown first.
    const QDate shown = ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->selectedDate();
    ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->setSelectedDate(QDate(2026, 12, 24));
    QTest::mouseClick(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->findChild<QPushButton*>("TodayButton"), Qt::LeftButton);
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->selectedDate(), QDate::currentDate());
    ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->setSelectedDate(QDate(2026, 3, 9));
    QTest::mouseClick(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->findChild<QPushButton*>("RevertButton"), Qt::LeftButton);
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->selectedDate(), shown);
    // Spanish names: the long date above, the month of the navigation bar.
    ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->setSelectedDate(QDate(2026, 3, 9));
    // 9 March 2026 is a Monday, hence "lunes".
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->findChild<QLabel*>("LongDate")->text(), "lunes, 9 de marzo de 2026");
    EXPECT_EQ(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->findChild<QToolButton*>("qt_calendar_monthbutton")->text(), "marzo");
    EXPECT_FALSE(cal->SystemMenu().Button()->geometry().intersects(OnForm(ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario"))))
        << "the system-menu button leaves the calendar's header free";
    ui::testing::SaveWindowPicture(*cal, "QuenzCalendarioForm");
    // The last selection before mrOk is the one SelectedDate() must give below, after the dialog
    // has closed; the TFormPtr keeps the form alive until then.
    ui::testing::Find<ui::TOvcCalendar>(*cal, "Calendario")->setSelectedDate(QDate(2026, 12, 24));
    return ui::mrOk;
  });
  EXPECT_EQ(cal->ShowModal(), ui::mrOk);
  EXPECT_EQ(cal->SelectedDate(), QDate(2026, 12, 24));
}

}  // namespace
}  // namespace tarvel::shell
