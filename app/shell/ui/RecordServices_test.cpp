/*
 * Checks the window registry and the index arithmetic of the statistics. The registry tests go
 * through MakeWindowAs: a name without a maker must give an empty result and one message, while a
 * registered maker must give a form reachable both as a form and by its interface. The registry
 * outlives a single test, so the fixture takes its maker out again.
 */
#include "app/shell/ui/RecordServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class TFakeChooser : public ui::TForm, public IPeriodChooser {
 public:
  using ui::TForm::TForm;
  bool LoadPeriodos() override { return true; }
  void SetFlag(int) override {}
  std::string ChosenFolder() const override { return "P1/"; }
  std::string ChosenDescription() const override { return "Enero"; }
};

class RecordServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
    ui::testing::ClearModalAnswers();
  }
  // A null maker undoes the registration; otherwise the not-available test would depend on the
  // order in which tests run.
  void TearDown() override { RegisterWindow(kPeriodChooserClass, nullptr); }
};

TEST_F(RecordServicesTest, AClassNobodyRegisteredShowsTheNotAvailableMessage) {
  const std::vector<std::string> classes = {kStatisticsWindowClass, kRecordPrintoutClass, kPeriodChooserClass,
                                            kSmsOutboxClass,        kBankReportsClass,    kAccountsWindowClass};
  for (const std::string& name : classes) {
    ui::testing::ClearShownMessages();
    // The message is modal, so its answer is queued before the call that shows it.
    ui::testing::AnswerNextModal(ui::mrOk);
    auto made = MakeWindowAs<IPeriodChooser>(name, nullptr);
    EXPECT_FALSE(made) << name;
    EXPECT_EQ(made.Form, nullptr) << name;
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << name;
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, kWindowNotAvailable) << name;
  }
}

TEST_F(RecordServicesTest, ARegisteredMakerGivesItsFormAndInterface) {
  RegisterWindow(kPeriodChooserClass, [](QWidget* owner) { return ui::TForm::Create<TFakeChooser>(owner); });
  auto made = MakeWindowAs<IPeriodChooser>(kPeriodChooserClass, nullptr);
  ASSERT_TRUE(made);
  EXPECT_EQ(made.Window->ChosenFolder(), "P1/");
  // Casting across from the interface to the form proves that both pointers mean one object.
  EXPECT_EQ(dynamic_cast<ui::TForm*>(made.Window), made.Form.get());
  // A form that lacks the asked interface gives nothing (and is freed).
  auto wrong = MakeWindowAs<ISmsOutbox>(kPeriodChooserClass, nullptr);
  EXPECT_FALSE(wrong);
  EXPECT_EQ(wrong.Form, nullptr);
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
}

TEST(StatisticsIndexTest, ValuesRunYearByYearRowByRow) {
  EXPECT_EQ(StatisticsIndex(3, 0, 0, 0), 0u);
  EXPECT_EQ(StatisticsIndex(3, 0, 0, 3), 3u);
  EXPECT_EQ(StatisticsIndex(3, 0, 1, 0), 4u);
  // One year takes 17 rows of 4 values, 68 in all; the last call gives 2*68 + 16*4 + 3 = 203.
  EXPECT_EQ(StatisticsIndex(3, 1, 0, 0), 68u);
  EXPECT_EQ(StatisticsIndex(3, 2, 16, 3), 3u * 17 * 4 - 1);
}

}  // namespace
}  // namespace tarvel::shell
