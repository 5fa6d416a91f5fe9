/*
 * Runs the margins dialog for real against files in a Metrics folder below the working directory,
 * and checks both what it shows and what it writes. The tests go through Show, which queues an
 * answer for the next modal window, opens the dialog, reads its entries and then lets the test's
 * own action click buttons and choose the modal result. File contents are compared byte for byte,
 * so line order, number form and CRLF ends are part of what is checked. The fixture logs in as
 * user "1" and restores the folder settings afterwards. The menu test instead creates a report
 * window, since the menu item is decided while the window is created.
 */
#include "app/reports/ui/QuenzMetricsMargenesForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/EForm.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

// A report window's use of the dialog: the menu item in its end-of-creation
// hook, the dialog of its group in its command-300 hook.
class TReportWindowStub : public shell::TEForm {
 public:
  explicit TReportWindowStub(QWidget* owner) : TEForm(owner) { SetTag(1); }
  // Group 4 must reach the dialog's FGrupo through DoMargins; the menu test compares it there.
  int FGrupoReporte = 4;

 protected:
  void DoAddSystemMenuItems() override { AddMarginsMenuItem(*this); }
  void DoMargins(int) override { ShowMarginsDialog(this, FGrupoReporte); }
};

// What the dialog showed, read when it is shown.
struct TShown {
  // The fields start at -1, a value no expectation uses, so a dialog that was never shown cannot
  // pass for one showing zeros.
  double Top = -1, Left = -1, Right = -1, Bottom = -1, Font = -1;
  QString FontName;
  bool HideLogo = false;
  int Radio = -1;
};

// Fixture for the dialog tests. Its helpers Write, Read and Value are static, which lets the
// captureless lambdas of the tests call them.
class MarginsDialogTest : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Taken after the base SetUp, so the copy holds the settings that class left; TearDown puts it
    // back before the base TearDown runs.
    FFolders = shell::FolderSettings();
    shell::SessionUser().UserCode = "1";
    std::filesystem::create_directories("Metrics");
  }
  void TearDown() override {
    shell::FolderSettings() = FFolders;
    CompanyFixture::TearDown();
  }
  // Binary mode keeps the "\r\n" ends as given on every platform; Read opens the file the same
  // way, so the comparisons see the raw bytes.
  static void Write(const std::string& name, const std::string& bytes) { std::ofstream("Metrics/" + name, std::ios::binary) << bytes; }
  // A file that is missing reads as an empty string, so a save that wrote nothing fails the
  // comparison and does not stop the test.
  static std::string Read(const std::string& name) {
    std::ifstream in("Metrics/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // InitText holds the number as a count of ten-thousandths: 12500 is 1.25 and 80000 is 8.
  // Dividing two exact integers gives the double nearest the decimal, so 6000 compares equal to
  // the literal 0.6 and EXPECT_EQ needs no tolerance.
  static double Value(ui::TQuenzNumberEdit* e) { return static_cast<double>(e->InitText()) / 10000.0; }
  // Runs the dialog of Group; Then acts on it and gives its modal result.
  TShown Show(int group, std::function<int(TQuenzMetricsMargenesForm&)> then = nullptr) {
    TShown shown;
    // Queued before ShowMarginsDialog, because that call returns only after the modal dialog has
    // ended. The entries are read before the test's action runs, so the result is what the dialog
    // first showed, not what the action typed.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto& d = static_cast<TQuenzMetricsMargenesForm&>(w);
      shown = {Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Superior")), Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Izquierdo")), Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Derecho")), Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Inferior")),
               Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Font")),     ui::testing::Find<QComboBox>(d, "SelectFont")->currentText(), ui::testing::Find<QCheckBox>(d, "CheckLogo")->isChecked(), ui::testing::Find<ui::TQuenzRadioGroup>(d, "RadioGroup1")->ItemIndex()};
      // Without an action the dialog is cancelled, which makes Show a plain read that leaves the
      // files alone.
      return then ? then(d) : ui::mrCancel;
    });
    QWidget owner;
    ShowMarginsDialog(&owner, group);
    // An answer still pending would mean that no modal window opened and that shown holds only its
    // starting values.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return shown;
  }

 private:
  shell::TFolderSettings FFolders;
};

TEST_F(MarginsDialogTest, ShowsTheGroupFileElseTheGeneralFileElseDefaults) {
  struct Case {
    const char* Name;
    const char* General;  // nullptr: no file
    const char* Group4;
    TShown Expected;
  } cases[] = {
      {"no file", nullptr, nullptr, {0.25, 0.25, 0.25, 0.25, 6, "MS Serif", false, 1}},
      {"general only", "0.5\r\n0.6\r\n0.7\r\n0.8\r\n9\r\nCourier\r\n1\r\n", nullptr, {0.5, 0.6, 0.7, 0.8, 9, "Courier", true, 1}},
      {"both: the group's", "0.5\r\n0.6\r\n0.7\r\n0.8\r\n9\r\nCourier\r\n1\r\n", "1\r\n1.5\r\n2\r\n0\r\n12\r\nSans\r\n0\r\n",
       {1, 1.5, 2, 0, 12, "Sans", false, 1}},
      {"three lines", nullptr, "1\r\n1.5\r\n2\r\n", {1, 1.5, 2, 0.25, 6, "MS Serif", false, 1}},
      {"line 2 abc", nullptr, "1\r\nabc\r\n2\r\n0.5\r\n7\r\nSans\r\n1\r\n", {1, 0.25, 2, 0.5, 7, "Sans", true, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files are removed first, so a case never sees those of the case before.
    std::filesystem::remove("Metrics/Margenes.k7");
    std::filesystem::remove("Metrics/Margenes4.k7");
    if (c.General) Write("Margenes.k7", c.General);
    if (c.Group4) Write("Margenes4.k7", c.Group4);
    TShown s = Show(4);
    EXPECT_EQ(s.Top, c.Expected.Top);
    EXPECT_EQ(s.Left, c.Expected.Left);
    EXPECT_EQ(s.Right, c.Expected.Right);
    EXPECT_EQ(s.Bottom, c.Expected.Bottom);
    EXPECT_EQ(s.Font, c.Expected.Font);
    EXPECT_EQ(s.FontName, c.Expected.FontName);
    EXPECT_EQ(s.HideLogo, c.Expected.HideLogo);
    EXPECT_EQ(s.Radio, 1) << "\"Configuración Individual Grupo\" selected at first";
  }
}

// Starts from a group file with font size 12 and saves with the radio group at 0. The new values
// must land in Margenes.k7 while Margenes4.k7 keeps its bytes.
TEST_F(MarginsDialogTest, SaveForAllReportsWritesTheGeneralFileOnly) {
  Write("Margenes4.k7", "1\r\n1\r\n1\r\n1\r\n12\r\nSans\r\n0\r\n");
  Show(4, [](TQuenzMetricsMargenesForm& d) {
    // Entries take ten-thousandths: 5000 is written as "0.5", 12500 as "1.25" and 80000 as "8".
    // The font name is not touched, so "Sans" in the saved file comes from the group file that was
    // loaded.
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Superior")->SetInitText(5000);
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Izquierdo")->SetInitText(10000);
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Derecho")->SetInitText(12500);
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Inferior")->SetInitText(20000);
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Font")->SetInitText(80000);
    ui::testing::Find<QCheckBox>(d, "CheckLogo")->setChecked(true);
    ui::testing::Find<ui::TQuenzRadioGroup>(d, "RadioGroup1")->SetItemIndex(0);
    ui::testing::ClickControl(d, "B_Grabar011");
    return d.ModalResult();
  });
  EXPECT_EQ(Read("Margenes.k7"), "0.5\r\n1\r\n1.25\r\n2\r\n8\r\nSans\r\n1\r\n");
  EXPECT_EQ(Read("Margenes4.k7"), "1\r\n1\r\n1\r\n1\r\n12\r\nSans\r\n0\r\n") << "the group file untouched";
  // Group 4 still has its own file, which wins over the newly written general one; group 5 has
  // none and falls back to it.
  EXPECT_EQ(Show(4).Font, 12) << "the group keeps showing its own file";
  EXPECT_EQ(Show(5).Font, 8) << "a group without a file shows the general one";
}

// Three steps on group 6: a changed entry that is cancelled, the defaults button, and a save. The
// radio group stays at its first choice, 1, so the save goes to Margenes6.k7.
TEST_F(MarginsDialogTest, SaveForTheGroupAndCancelAndDefaults) {
  Show(6, [](TQuenzMetricsMargenesForm& d) {
    ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Superior")->SetInitText(15000);
    ui::testing::ClickControl(d, "B_Cancelar002");
    return d.ModalResult();
  });
  EXPECT_FALSE(std::filesystem::exists("Metrics/Margenes6.k7")) << "cancel writes nothing";
  // Each value in this file differs from its default, so the checks after B_Defecto cannot pass
  // unless the button really changed the entries.
  Write("Margenes6.k7", "1\r\n1\r\n1\r\n1\r\n12\r\nSans\r\n1\r\n");
  Show(6, [](TQuenzMetricsMargenesForm& d) {
    ui::testing::ClickControl(d, "B_Defecto");
    EXPECT_EQ(Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Superior")), 0.25);
    EXPECT_EQ(Value(ui::testing::Find<ui::TQuenzNumberEdit>(d, "Edit_Font")), 6);
    EXPECT_EQ(ui::testing::Find<QComboBox>(d, "SelectFont")->currentText(), QStringLiteral("MS Serif"));
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(d, "CheckLogo")->isChecked());
    // Read while the dialog is still open: the button changes the entries only, and the file
    // changes at the save that follows.
    EXPECT_EQ(Read("Margenes6.k7"), "1\r\n1\r\n1\r\n1\r\n12\r\nSans\r\n1\r\n") << "defaults write nothing";
    ui::testing::ClickControl(d, "B_Grabar011");
    return d.ModalResult();
  });
  EXPECT_EQ(Read("Margenes6.k7"), "0.25\r\n0.25\r\n0.25\r\n0.25\r\n6\r\nMS Serif\r\n0\r\n");
}

// Points the open dialog at a folder that does not exist, so the write itself fails and the error
// path runs.
TEST_F(MarginsDialogTest, FailedSaveShowsItsMessageAndStaysOpen) {
  Show(4, [](TQuenzMetricsMargenesForm& d) {
    d.FMetrics = "NoExiste\\";
    // Cleared just before the click, so the count of 1 covers this save alone.
    ui::testing::ClearShownMessages();
    // The error message is a second modal window inside the dialog's own answer; its reply must be
    // queued before the click that raises it.
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(d, "B_Grabar011");
    EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
    // The count check above does not stop the test, so this guard keeps a missing message from
    // indexing an empty list.
    if (!ui::testing::ShownMessages().empty()) {
      EXPECT_EQ(ui::testing::ShownMessages()[0].Text, QStringLiteral("La configuración no puede ser grabada."));
      EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtError);
    }
    EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the dialog stays open";
    // The failed save left no modal result, so the test closes the dialog itself.
    return ui::mrCancel;
  });
}

// Both conditions are needed: user "2" or an empty code fails with the folder present, and user
// "1" fails without it.
TEST_F(MarginsDialogTest, MenuItemOnlyForUserOneWithAMetricsFolderAndCommand300OpensTheDialog) {
  struct Case {
    const char* User;
    bool Metrics;
    bool Item;
  } cases[] = {{"1", true, true}, {"2", true, false}, {"", true, false}, {"1", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User) + (c.Metrics ? " with Metrics" : " without Metrics"));
    shell::SessionUser().UserCode = c.User;
    if (c.Metrics) std::filesystem::create_directories("Metrics");
    else std::filesystem::remove_all("Metrics");
    // Created only after the user and folder of the case are set, because the stub adds its item
    // during creation and does not look again later.
    auto* window = ui::TForm::Create<TReportWindowStub>(nullptr);
    EXPECT_EQ(window->SystemMenu().HasCommand(kMarginsCommand), c.Item);
    if (c.Item) {
      bool shown = false;
      ui::testing::AnswerNextModal([&](QWidget& w) {
        // Becomes true only if the answer ran and the window has the right title, so a command
        // that opens nothing is noticed as well.
        shown = w.windowTitle() == QStringLiteral("Configuración de Márgenes");
        EXPECT_EQ(static_cast<TQuenzMetricsMargenesForm&>(w).FGrupo, 4);
        return ui::mrCancel;
      });
      window->SystemMenu().Choose(kMarginsCommand);
      EXPECT_TRUE(shown);
    }
    window->Free();
  }
}

// Saves a picture with mixed margins and the logo hidden, taken inside the modal answer while the
// dialog is up.
TEST_F(MarginsDialogTest, Picture) {
  Write("Margenes4.k7", "0.5\r\n1\r\n0.25\r\n0.25\r\n8\r\nMS Serif\r\n1\r\n");
  Show(4, [this](TQuenzMetricsMargenesForm& d) {
    SavePicture(d, QStringLiteral("TQuenzMetricsMargenesForm"));
    return ui::mrCancel;
  });
}

}  // namespace
}  // namespace tarvel::reports
