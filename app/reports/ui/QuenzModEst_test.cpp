// The period editor in label mode: the three years' pages, the labels
// stored when the page changes and copied into the session only on OK.

#include "app/reports/ui/QuenzModEst.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>

#include "app/shell/core/SessionSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

// Starts each test with a prepared editor whose table is empty except for slots 0 and 24, the
// January of the oldest and of the newest year. The session's labels are saved first and put back
// afterwards, because SaveLabels overwrites them.
class PeriodEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    FSaved = shell::SessionSettings().DescripcionPeriodos;
    form.reset(ui::TForm::Create<TQuenzModEst>(nullptr));
    TQuenzModEst::TLabelTable table{};
    // The form's own SetLabel encodes the two labels; the finished table is then passed back in
    // through PrepareLabels, as a caller would do.
    form->FEtiquetas = table;
    form->SetLabel(0, "Ene-24");   // oldest year's January
    form->SetLabel(24, "Ene-26");  // newest year's January
    table = form->FEtiquetas;
    form->PrepareLabels(table);
    form->ShowYears({"Año 2026", "Año 2025", "Año 2024"});
  }
  void TearDown() override {
    form.reset();
    shell::SessionSettings().DescripcionPeriodos = FSaved;
  }
  ui::TFormPtr<TQuenzModEst> form;
  TQuenzModEst::TLabelTable FSaved{};
};

TEST_F(PeriodEditorTest, LabelModeShowsTheNewestYearFirst) {
  EXPECT_EQ(form->Caption(), "Descripción de Períodos");
  EXPECT_EQ(ui::testing::Find<QTabWidget>(*form, "MainPages")->currentWidget(), ui::testing::Find<QWidget>(*form, "Tab2003"));
  // The captions go in newest first, so the third tab carries the oldest year.
  EXPECT_EQ(ui::testing::Find<QTabWidget>(*form, "MainPages")->tabText(2), "Año 2024");
  EXPECT_EQ(form->LabelEdits[0]->text(), "Ene-26");
  EXPECT_EQ(form->findChild<QLabel*>("LabelPeriodo1")->text(), "Ene-26");
  // isVisibleTo asks whether the entry would show if the form did, so the check works before Show.
  EXPECT_FALSE(form->NumberEdits[0]->isVisibleTo(form.get()));
  EXPECT_EQ(form->LabelEdits[0]->x(), 116);
  form->Show();
  ui::testing::ProcessEvents();
  ui::testing::SaveWindowPicture(*form, "QuenzModEst_label_mode");
  form->Hide();
}

// Follows one label through a page change and a save, with the session checked before and after.
TEST_F(PeriodEditorTest, APageChangeStoresThePageLeftAndOnlyOkReachesTheSession) {
  // The second entry has Tag 2, so on the page with offset 24 it belongs to slot 2 + 24 - 1 = 25.
  form->LabelEdits[1]->setText("Feb-26");
  ui::testing::Find<QTabWidget>(*form, "MainPages")->setCurrentWidget(ui::testing::Find<QWidget>(*form, "Tab2001"));
  EXPECT_EQ(ui::testing::Find<QFrame>(*form, "PanelBack")->parentWidget(), ui::testing::Find<QWidget>(*form, "Tab2001"));
  EXPECT_EQ(form->LabelEdits[0]->text(), "Ene-24");
  EXPECT_EQ(form->Label(25), "Feb-26");
  // The page change has put the text into the form's table, but the session must still hold its
  // saved label.
  EXPECT_EQ(shell::PeriodLabel(shell::SessionSettings().DescripcionPeriodos, 25), shell::PeriodLabel(FSaved, 25));
  // Now on the page with offset 0, so the third entry is slot 2. SaveLabels has to store this page
  // itself, as no page change follows.
  form->LabelEdits[2]->setText("Mar-24");
  form->SaveLabels();
  EXPECT_EQ(shell::PeriodLabel(shell::SessionSettings().DescripcionPeriodos, 2), "Mar-24");
  EXPECT_EQ(shell::PeriodLabel(shell::SessionSettings().DescripcionPeriodos, 25), "Feb-26");
}

TEST_F(PeriodEditorTest, LabelsAreKeptToFortyCharacters) {
  // 45 characters must come back as 40. The entry accepts only 20, so this limit matters for text
  // given straight to SetLabel.
  form->SetLabel(5, std::string(45, 'x'));
  EXPECT_EQ(form->Label(5), std::string(40, 'x'));
  EXPECT_EQ(form->LabelEdits[0]->maxLength(), 20);
}

}  // namespace
}  // namespace tarvel::reports
