#include "app/shell/ui/UtilityDialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/EForm.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/OvcControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class UtilityDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    FCurrencies = CurrencySettings();
  }
  void TearDown() override {
    CurrencySettings() = FCurrencies;
    EFormGlobals().RememberedControl = nullptr;
  }
  TCurrencySettings FCurrencies;
};

TEST_F(UtilityDialogsTest, CalculatorCurrencyPanelAndConversions) {
  CurrencySettings().ExchangeFactor = 0;
  {
    ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
    ui::testing::AnswerNextModal([&](QWidget&) {
      EXPECT_FALSE(calc->PanelDivisas->isVisible());
      EXPECT_EQ(calc->size(), QSize(280, 260));
      return ui::mrCancel;
    });
    calc->ShowModal();
  }
  CurrencySettings().ExchangeFactor = 4.3;
  CurrencySettings().ForeignSymbol = "USD";
  ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_TRUE(calc->PanelDivisas->isVisible());
    EXPECT_EQ(calc->size(), QSize(491, 381));
    EXPECT_EQ(calc->LabelDivisas->text(), "0.00");
    EXPECT_EQ(calc->B_DivisaLocal->text(), "De Bs a USD");
    EXPECT_EQ(calc->B_LocalDivisa->text(), "De USD a Bs");
    calc->Calculator->Engine().PressAll("40+3=");
    calc->ConvertClick(0);
    EXPECT_EQ(calc->LabelDivisas->text(), "USD 10.00");
    calc->ConvertClick(1);
    EXPECT_EQ(calc->LabelDivisas->text(), "Bs  184.90");
    ui::testing::SaveWindowPicture(*calc, "QuenzCalculator");
    calc->LabelClick(true);
    return ui::mrCancel;
  });
  const int before = calc->LabelDivisas->font().pointSize();
  calc->ShowModal();
  EXPECT_EQ(calc->LabelDivisas->font().pointSize(), std::min(20, before + 2));
}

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
      {"12.5", edit, "12.5", 1},
      {"2-5=", edit, "12.5", 1},      // a negative result changes nothing
      {"0", edit, "12.5", 1},
      {"7", locked, "0.00", 1},       // read-only stays
  };
  for (const auto& c : cases) {
    ui::TFormPtr<TQuenzCalculator> calc(ui::TForm::Create<TQuenzCalculator>(nullptr));
    EFormGlobals().RememberedControl = c.control;
    calc->Calculator->Engine().PressAll(c.keys);
    calc->PasteClick();
    EXPECT_EQ(static_cast<QLineEdit*>(c.control)->text(), c.text) << c.keys;
    EXPECT_EQ(pastes, c.pastes) << c.keys;
  }
}

TEST_F(UtilityDialogsTest, CalendarReturnsTheChosenDate) {
  ui::TFormPtr<TQuenzCalendarioForm> cal(ui::TForm::Create<TQuenzCalendarioForm>(nullptr));
  EXPECT_EQ(cal->Caption(), "Calendario");
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_EQ(cal->Calendario->firstDayOfWeek(), Qt::Sunday);
    cal->Calendario->setSelectedDate(QDate(2026, 12, 24));
    ui::testing::SaveWindowPicture(*cal, "QuenzCalendarioForm");
    return ui::mrOk;
  });
  EXPECT_EQ(cal->ShowModal(), ui::mrOk);
  EXPECT_EQ(cal->SelectedDate(), QDate(2026, 12, 24));
}

}  // namespace
}  // namespace tarvel::shell
