// The statistics window in the program: the clients' and the sellers'
// information windows open it through the program's own registry, read-only,
// with the chosen record's block.

#include <gtest/gtest.h>

#include <QListWidget>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/ui/QuenzEstad.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class ProgramStatisticsTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    // The registration comes after the base set-up, which has to be finished before the program's
    // own windows are put in the registry.
    RegisterProgramWindows();
  }
};

// For each opener, the list's answer selects a record and asks for the statistics, and the nested
// answer inspects the window that comes up. The flag opened carries the result out of both.
TEST_F(ProgramStatisticsTest, InformationWindowsOpenTheStatisticsWindowReadOnly) {
  // With the program's windows registered, the statistics class must no longer be found among the
  // pending ones.
  EXPECT_EQ(shell::FindPendingWindow(shell::kStatisticsWindowClass), nullptr);
  struct {
    const char* ClassName;
    const char* Key;
    int Columns;
    const char* Picture;
  } cases[] = {{shell::kClientsWindowClass, "CL0001", 18, "QuenzSistema_estadisticas_cliente"},
               {shell::kSellersWindowClass, "V02", 6, "QuenzSistema_estadisticas_vendedor"}};
  for (const auto& c : cases) {
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(c.ClassName, nullptr);
    ASSERT_TRUE(made) << c.ClassName;
    bool opened = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* list = dynamic_cast<records::TQuenzInfoForm*>(&w);
      // An unexpected window is just cancelled; opened then stays false, and the check at the end
      // of the case reports it.
      if (list == nullptr) return ui::mrCancel;
      testing::SelectRow(*list, c.Key);
      ui::testing::AnswerNextModal([&](QWidget& s) {
        auto* stats = dynamic_cast<reports::TQuenzEstad*>(&s);
        opened = stats != nullptr;
        if (!stats) return ui::mrCancel;
        EXPECT_FALSE(stats->FModificable);
        EXPECT_FALSE(stats->HeadingsClickable());
        EXPECT_EQ(static_cast<int>(stats->FColumnas.size()), c.Columns);
        EXPECT_TRUE(stats->windowTitle().startsWith("ESTADISTICAS ")) << stats->windowTitle().toStdString();
        ui::testing::SaveWindowPicture(s, QString::fromLatin1(c.Picture));
        return ui::mrCancel;
      });
      // LastColumn counts from zero, so it is one less than the number of columns: 18 columns give
      // 17 for the clients, and 6 give 5 for the sellers.
      list->ShowStatistics({.LastColumn = c.Columns - 1, .Mode = 0});
      return ui::mrCancel;
    });
    made.Window->OpenInquiry(true, "");
    EXPECT_TRUE(opened) << c.ClassName;
  }
}

// The statistics are the chosen record's: the row the list's cursor is on,
// whichever rows the list painted after it. The demo's statistics of
// ITEM001 hold 1 x (column + 1) in every row, ITEM002's 2 x (column + 1).
TEST_F(ProgramStatisticsTest, TheStatisticsAreThoseOfTheRowTheCursorIsOn) {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kItemsWindowClass, nullptr);
  ASSERT_TRUE(made);
  bool opened = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* list = dynamic_cast<records::TQuenzInfoForm*>(&w);
    if (list == nullptr) return ui::mrCancel;
    testing::SelectRow(*list, shell::kDemoItemWithLists);
    const int chosen = list->ListItems->currentRow();
    EXPECT_GE(chosen, 0);
    // Without a row after the chosen one, the last row painted could be the chosen one itself, and
    // the test could not tell the cursor's row from the last painted.
    EXPECT_LT(chosen + 1, list->ShownCount()) << "rows follow the chosen one";
    // every row painted, the chosen one first and the others after it
    list->ListItems->viewport()->repaint();
    // Painting is finished before the statistics are asked for, so any trace it leaves in the list
    // is already there.
    ui::testing::ProcessEvents();
    ui::testing::AnswerNextModal([&](QWidget& s) {
      auto* stats = dynamic_cast<reports::TQuenzEstad*>(&s);
      opened = stats != nullptr;
      if (!stats) return ui::mrCancel;
      EXPECT_TRUE(stats->windowTitle().startsWith(QStringLiteral("ESTADISTICAS ITEM001 ")))
          << stats->windowTitle().toStdString();
      const std::vector<double> values = stats->Values();
      EXPECT_FALSE(values.empty());
      if (!values.empty()) {
        // The first column is number 0, so ITEM001 gives 1 x (0 + 1) = 1, while ITEM002 would give
        // 2. The title check above and this value together show whose record was read.
        EXPECT_EQ(values[0], 1.0);
      }
      return ui::mrCancel;
    });
    // This goes through the menu instead of calling ShowStatistics, so the record is the one the
    // list itself picks. ChooseDetail clicks the current row first, which keeps the cursor on
    // ITEM001.
    EXPECT_TRUE(testing::ChooseDetail(*list, 16)) << "no statistics entry";
    return ui::mrCancel;
  });
  made.Window->OpenInquiry(true, "");
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace tarvel::program
