// A client's record editor and the clients' information window open the
// statistics window; the editor keeps the edited values in the client's
// statistics block when it saves the record.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/records/core/RecordServiceRules.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/ui/QuenzEstad.h"
#include "app/reports/ui/QuenzModEst.h"
#include "app/reports/ui/ReportWindows.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

class RecordStatisticsTest : public records::testing::ServicesFixture {
 protected:
  // The format settings are shared by the whole process, so a copy is taken before the separators
  // change. The expected cell text "123.45" needs the point as decimal separator and two default
  // decimals.
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterReportWindows();
    FSavedFormat = GetFormatSettings();
    GetFormatSettings().ThousandSeparator = ',';
    GetFormatSettings().DecimalSeparator = '.';
    shell::SessionSettings().ModificaEstadistica = true;
    shell::CommonSettings().DefaultAmountDecimals = 2;
  }
  void TearDown() override {
    GetFormatSettings() = FSavedFormat;
    ServicesFixture::TearDown();
  }
  // The client's statistics block as stored.
  std::vector<double> Stored(const std::string& code) {
    TTarvelTable* fixed = sistema->FX_FIXED;
    fixed->Refresh();
    // The key is "9" followed by the client's code. A client with no row gives an empty vector,
    // which is how the test tells that nothing has been stored yet.
    if (!fixed->FindKey({data::TVariant("9"), data::TVariant(code)})) return {};
    auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA"));
    return records::ReadStatisticsBlob(blob->AsBytes());
  }
  TFormatSettings FSavedFormat;
};

TEST_F(RecordStatisticsTest, AnEditedClientKeepsItsStatisticsInItsBlockAndShowsThemWhenReopened) {
  AddRow("Sclientes", {{"FC_CODIGO", "K1"}, {"FC_DESCRIPCION", "Cliente K"}});
  ASSERT_TRUE(Stored("K1").empty());
  {
    ui::TFormPtr<records::TQuenzMainFileLoadForm> f(ui::TForm::Create<records::TQuenzMainFileLoadForm>(nullptr));
    // Each answer is registered just before the call that opens its window, so the handlers nest:
    // Dispatch opens the editor, ShowStatistics the statistics window and TitulosSectionClick the
    // window with the number edits.
    ui::testing::AnswerNextModal([&](QWidget&) {
      f->RecordLocated = true;
      f->EditRecord();
      ui::testing::AnswerNextModal([&](QWidget& w) {
        auto& s = dynamic_cast<TQuenzEstad&>(w);
        EXPECT_TRUE(s.HeadingsClickable());
        ui::testing::AnswerNextModal([&](QWidget& e) {
          auto& editor = dynamic_cast<TQuenzModEst&>(e);
          // The edit's index is not the row of the block: edit 0 is checked below at row 0, but
          // edit 12 at row 16.
          editor.NumberEdits[0]->setText("123.45");
          editor.NumberEdits[12]->setText("7");
          return ui::mrOk;
        });
        s.TitulosSectionClick(2);
        ui::testing::SaveWindowPicture(s, QStringLiteral("QuenzEstad_from_editor"));
        // The statistics window ends with mrCancel, yet the values typed are expected in the
        // block, because SaveRecord stores them afterwards.
        return ui::mrCancel;
      });
      f->ShowStatistics({.LastColumn = 3, .Mode = 0});
      f->SaveRecord();
      return ui::mrCancel;
    });
    f->Dispatch("9", "K1");
  }
  std::vector<double> block = Stored("K1");
  // Fatal on purpose: the indexed reads below do not check the vector's size.
  ASSERT_EQ(block.size(), records::kStatValues);
  EXPECT_EQ(block[shell::StatisticsIndex(20, 0, 0, 2)], 123.45);
  EXPECT_EQ(block[shell::StatisticsIndex(20, 0, 16, 2)], 7.0);
  // Row 13 equals row 0 alone. If the 7 typed for row 16 were counted in the total, it would be
  // 130.45.
  EXPECT_EQ(block[shell::StatisticsIndex(20, 0, 13, 2)], 123.45);  // the total shown went with it

  // Reopened, the editor shows them again.
  ui::TFormPtr<records::TQuenzMainFileLoadForm> f(ui::TForm::Create<records::TQuenzMainFileLoadForm>(nullptr));
  // Without this flag the test would pass even if the statistics window never opened and its
  // handler never ran.
  bool shown = false;
  ui::testing::AnswerNextModal([&](QWidget&) {
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto& s = dynamic_cast<TQuenzEstad&>(w);
      shown = true;
      EXPECT_EQ(s.CellShown(0, 2), "123.45");
      return ui::mrCancel;
    });
    f->ShowStatistics({.LastColumn = 3, .Mode = 0});
    return ui::mrCancel;
  });
  f->Dispatch("9", "K1");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tarvel::reports
