// The beneficiaries list: its detail actions, its tables and its layout.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "app/records/core/RecordServiceRules.h"
#include "app/records/ui/ListLayout.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using testing::HandedOver;

// Holds one beneficiaries list per test. A test adds its rows, calls Make, and then either works
// inside the open window through RunShown or calls RunInquiry itself.
class BeneficiariosTest : public testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
  }
  void TearDown() override {
    // The form goes before the fixture it was built on. The index number is shared by the list
    // windows and outlives the form, so it is set back for the next test.
    form.reset();
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    ServicesFixture::TearDown();
  }
  // The two rows differ in account and concept, so a value handed over shows which row it came
  // from.
  void AddBeneficiaries() {
    AddRow("Sbeneficiario", {{"FBB_CODIGO", "B1"},
                             {"FBB_DESCRIPCION", "Servicios Uno"},
                             {"FBB_CUENTA", "1.1.01"},
                             {"FBB_CONCEPTO", "CP1"}});
    AddRow("Sbeneficiario", {{"FBB_CODIGO", "B2"},
                             {"FBB_DESCRIPCION", "Transporte Dos"},
                             {"FBB_CUENTA", "2.1.07"},
                             {"FBB_CONCEPTO", "CP9"}});
  }
  void Make() {
    form = testing::MakeList(kBeneficiariesListClass);
    // The index number at entry, which the window must give back.
    TQuenzInfoForm::CurrentIndexNumber() = 3;
  }
  // Runs the window shown; Work runs on it once it is shown.
  void RunShown(const std::function<void(TQuenzInfoGroupForm&)>& Work) {
    // Queued before RunInquiry, which doesn't return until the window is closed. Work runs inside
    // that call, and mrCancel then closes the window.
    ui::testing::AnswerNextModal([&](QWidget&) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
      Work(*form);
      return ui::mrCancel;
    });
    form->RunInquiry(form.get(), true, "(pagos)", "");
    // An answer still pending would mean that the window never came up and Work never ran.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
  // Null when the layout has no item with this tag, which the tests use to check for its absence.
  QAction* Item(int Tag) { return testing::DetailItem(*form, Tag); }
  void Select(const std::string& Key) {
    // FAIL leaves only this function, so the test that called it goes on after the failure.
    if (!testing::SelectRow(*form, Key)) FAIL() << "no row " << Key;
  }
  // True only with both tables open, so false means that at least one is closed.
  bool BankTablesOpen() { return bancos->FBB_BENEFICIA->Active() && bancos->FB_BANCO->Active(); }
  bool BankConfigOpen() { return bancos->FBB_BENEFICIACONFIG->Active() && bancos->FB_BANCOCONFIG->Active(); }

  ui::TFormPtr<TQuenzInfoGroupForm> form;
};

TEST_F(BeneficiariosTest, DetailItemsHandTheChosenBeneficiaryToTheirWindows) {
  AddBeneficiaries();
  Make();
  EXPECT_EQ(form->StatisticsType, "7");
  EXPECT_EQ(form->StatisticsCodeField, "FBB_CODIGO");
  // Without this flag, a window that never opened would skip the expectations inside the lambda
  // unnoticed.
  bool ran = false;
  RunShown([&](TQuenzInfoGroupForm& f) {
    ran = true;
    EXPECT_EQ(f.WindowTitle, "Beneficiarios (pagos)");
    EXPECT_NE(f.LayoutModule->FileName.find("FMASTER11.SYS"), std::string::npos) << f.LayoutModule->FileName;
    // Opened with the list blank, the rows come with the first search.
    EXPECT_TRUE(f.RowKeys.empty() || f.RowKeys[0].empty());
    testing::PressSearchEnter(f);
    // A list with fewer than two rows is compared as empty, so the check fails instead of reading
    // past the end.
    EXPECT_EQ(f.RowKeys.size() >= 2 ? std::vector<std::string>(f.RowKeys.begin(), f.RowKeys.begin() + 2)
                                    : std::vector<std::string>{},
              (std::vector<std::string>{"B1", "B2"}));
    ASSERT_NE(Item(9), nullptr);
    ASSERT_NE(Item(10), nullptr);
    ASSERT_NE(Item(11), nullptr);
    // The second row is chosen so that an item which always took the first one would be caught.
    Select("B2");
    ui::testing::SaveWindowPicture(f, "InfoBeneficiarios");
    f.TQuenzInfoForm::CurrentIndexNumber() = 1;  // the user picks another index in the window

    // Each item opens a window that waits for an answer, so the answer has to be queued before the
    // item is chosen.
    ui::testing::AnswerNextModal(ui::mrOk);
    testing::ChooseDetail(f, 9);
    EXPECT_EQ(HandedOver().ReportKind, 1);
    EXPECT_EQ(HandedOver().PresetCode, "B2");
    EXPECT_EQ(HandedOver().BeneficiaryMode, 1);

    ui::testing::AnswerNextModal(ui::mrOk);
    testing::ChooseDetail(f, 11);
    EXPECT_EQ(HandedOver().ModeFirst, 1);
    EXPECT_EQ(HandedOver().ModeSecond, 1);
    // Account and concept are those of B2; B1 has 1.1.01 and CP1.
    EXPECT_EQ(HandedOver().BancosCuenta, "2.1.07");
    EXPECT_EQ(HandedOver().BancosConceptos, "CP9");

    ui::testing::AnswerNextModal(ui::mrOk);
    testing::ChooseDetail(f, 10);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    const shell::TStatisticsSettings& s = HandedOver().Statistics[0];
    // An index counted from zero: 3 is the last of the four titles below.
    EXPECT_EQ(s.LastColumn, 3);
    EXPECT_EQ(s.ColumnTitles, (std::vector<std::string>{"No. Operaciones ", "Total Débitos $", "Total Créditos $ ",
                                                         "Saldo Mes $"}));
    EXPECT_EQ(s.Values.size(), 3u * 17 * 4);
    EXPECT_EQ(f.StatisticsColumnTitle(4), "Estadistica");

    // A beneficiary no longer in the table: the items do nothing.
    const int made = HandedOver().Made;
    // Only the row's key is changed, to a code no record has. No answer is queued, since no window
    // should open, and the count of windows made must stay the same.
    f.RowKeys[f.ListItems->currentRow()] = "B9";
    testing::ChooseDetail(f, 9);
    testing::ChooseDetail(f, 11);
    EXPECT_EQ(HandedOver().Made, made);
    // The index the window had stays.
    EXPECT_EQ(f.Table->IndexName(), f.SelectedIndexName);
  });
  EXPECT_TRUE(ran);
  // Everything as before: tables closed again, the index number back.
  EXPECT_FALSE(BankTablesOpen());
  // These checks run after RunInquiry has returned, so they show what the window leaves behind,
  // not its state while open.
  EXPECT_FALSE(BankConfigOpen());
  // The lambda had set it to 1, so 3 here means that the value at entry was put back.
  EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
  EXPECT_EQ(form->LayoutModule, nullptr);
  // The table may be gone altogether or just closed; both are fine.
  EXPECT_FALSE(form->OwnTable && form->OwnTable->Active());
}

TEST_F(BeneficiariosTest, TablesOpenBeforeStayOpenAndTheUsersOwnLayoutComesFirst) {
  AddBeneficiaries();
  // Opened by the test and not by the window, which must therefore leave them open when it closes.
  bancos->BancosOpenFiles();
  bancos->BancosConfigOpenFiles();
  const std::string own = Base() + shell::FolderSettings().DirectorioFormas + UserLayoutFileName(11, 1, "");
  // One edit control gives exactly one title, and the palette names only item 10, so item 9 must
  // be missing. Both differ from the layout in the test above, which shows which file was read.
  WriteText(own, {"[Form]", "Object Form1:TForm,0,0,600,400,0,0,,Form1,None,", "[Window]", "1Width=600",
                  "[Controls]", "Object E1:TQuenzEdit,10,10,100,21,0,0,,EditCodigo,FBB_CODIGO,", "1MaxLength=10",
                  "QTitle=Código propio", "[Controles2]", "[Palette]", "10=1 0Estadísticas"});
  Make();
  RunShown([&](TQuenzInfoGroupForm& f) {
    EXPECT_EQ(f.LayoutModule->FileName, own);
    EXPECT_EQ(f.Titulos->Count(), 1);
    EXPECT_EQ(f.Titulos->Text(0), "Código propio");
    EXPECT_EQ(Item(9), nullptr);
    EXPECT_NE(Item(10), nullptr);
  });
  EXPECT_TRUE(BankTablesOpen());
  EXPECT_TRUE(BankConfigOpen());
  EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
  // The window left them open, so the test closes what it opened.
  bancos->BancosCloseFiles();
  bancos->BancosConfigCloseFiles();
}

// RunInquiry is called directly, as RunShown would expect the window. The queued answer is for the
// message box.
TEST_F(BeneficiariosTest, AnEmptyTableShowsMessage9AndNoWindow) {
  Make();
  ui::testing::AnswerNextModal(ui::mrOk);
  form->RunInquiry(form.get(), true, "", "");
  // Asserted, because the next line reads the first message.
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  EXPECT_FALSE(BankTablesOpen());
  // The index number is given back on this early way out too.
  EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
}

TEST_F(BeneficiariosTest, WithoutShowOnlyTheLayoutIsReadForItsTitles) {
  Make();
  // Nothing is shown, so the call returns at once and no answer is queued.
  form->RunInquiry(form.get(), false, "", "");
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  // The space at the end is part of the expected title.
  EXPECT_EQ(form->GetFieldInfo("FBB_CODIGO", 0), "Código ");
  EXPECT_EQ(form->GetFieldInfo("FBB_CUENTA", 0), "Cuenta ");
  // Ends the inquiry by hand once the titles are read; the bank tables must be closed afterwards.
  form->EndInquiry();
  EXPECT_FALSE(BankTablesOpen());
  EXPECT_FALSE(BankConfigOpen());
}

}  // namespace
}  // namespace tarvel::records
