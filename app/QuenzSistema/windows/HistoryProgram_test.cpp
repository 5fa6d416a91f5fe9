// The archived periods and the movement history in the program: the
// clients' information window opens the history dialog and, from its menu,
// the period chooser, which switches its operation tables to the chosen
// period.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/core/DemoHistory.h"
#include "app/reports/ui/QuenzActiveMesesForm.h"
#include "app/reports/ui/QuenzConsultaHistoricoForm.h"
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program {
namespace {

// Runs the archived periods and the movement history from the clients' information window, on a
// demo history written to the test's folder. OnClients opens that window, selects CL0001 and hands
// it to the test's step, which queues the answers for the windows opened from there. One test
// follows the history dialog to its result window and collects the documents; another picks a
// period and checks that the operation tables point to it. Date formats and session period are
// process-wide settings, set in SetUp; the formats are restored in TearDown. A message left in the
// shown list at the end fails the test.
class HistoryProgramTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
    reports::MakeDemoHistory(folder.Path());
    FSavedFormats = GetFormatSettings();
    GetFormatSettings().DateSeparator = '/';
    GetFormatSettings().ShortDateFormat = "dd/mm/yyyy";
    shell::SessionSettings().FechaInicioPeriodo = "01/01/2010";
    shell::SessionSettings().FechaFinPeriodo = "31/12/2010";
  }
  void TearDown() override {
    for (const auto& m : ui::testing::ShownMessages()) ADD_FAILURE() << "message: " << m.Text.toStdString();
    GetFormatSettings() = FSavedFormats;
    ServicesFixture::TearDown();
  }
  // Opens the clients window as a picker and runs Step on it with CL0001
  // selected.
  void OnClients(const std::function<void(records::TQuenzInfoGroupForm&)>& Step) {
    // The assertion below leaves only this helper and not the calling test, so a test goes on to
    // its own checks even if the window can't be made.
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kClientsWindowClass, nullptr);
    ASSERT_TRUE(made);
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* list = dynamic_cast<records::TQuenzInfoGroupForm*>(&w);
      // A window of another type is cancelled and ran stays false, so the check after OpenInquiry
      // reports it.
      if (!list) return ui::mrCancel;
      testing::SelectRow(*list, "CL0001");
      Step(*list);
      ran = true;
      return ui::mrCancel;
    });
    made.Window->OpenInquiry(true, "");
    EXPECT_TRUE(ran);
  }

 private:
  TFormatSettings FSavedFormats;
};

TEST_F(HistoryProgramTest, TheHistoryWindowsAreBuilt) {
  // Besides not being pending, each class must really produce a form when asked for by name.
  for (const char* name : {shell::kPeriodChooserClass, shell::kMovementHistoryClass}) {
    EXPECT_EQ(shell::FindPendingWindow(name), nullptr) << name;
    auto made = shell::MakeWindowAs<ui::TForm>(name, nullptr);
    EXPECT_TRUE(made) << name;
  }
}

TEST_F(HistoryProgramTest, TheClientsWindowShowsAClientsHistory) {
  // Puts time under the test's control; it moves only when Advance is called further down.
  ui::testing::TTestClock clock;
  std::vector<std::string> documents;
  OnClients([&](records::TQuenzInfoGroupForm& list) {
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* dialog = dynamic_cast<reports::TQuenzConsultaHistoricoForm*>(&w);
      if (!dialog) return ui::mrCancel;
      EXPECT_EQ(dialog->TipoHistorico, 2);
      EXPECT_EQ(dialog->CodigoBase, "CL0001");
      // The session period set in SetUp begins on 01/01/2010. Moving the start back to 2008 lets
      // the search reach both archived periods, whose documents end in 2009 and 2008.
      ui::testing::Find<QLineEdit>(*dialog, "FechaDesde")->setText("01/01/2008");
      ui::testing::SaveWindowPicture(w, "QuenzSistema_historico_cliente");
      ui::testing::AnswerNextModal([&](QWidget& h) {
        auto* display = dynamic_cast<reports::TQuenzDisplayHistoricoForm*>(&h);
        if (!display) return ui::mrCancel;
        // Nodos is read only after the clock has been moved on, so that work waiting on a timer
        // has its turn first.
        clock.Advance(250);
        for (const reports::TNodoOperaciones& n : display->Nodos) documents.push_back(n.Documento);
        ui::testing::SaveWindowPicture(h, "QuenzSistema_historico_ventana");
        return ui::mrCancel;
      });
      // Clicked after the result window's answer has been queued, because the click is what brings
      // that window up.
      ui::testing::ClickControl(*dialog, "B_Iniciar001");
      return ui::mrCancel;
    });
    EXPECT_TRUE(testing::ChooseDetail(list, 18)) << "no history entry";
  });
  // The client's invoices and delivery notes of both archived periods.
  EXPECT_EQ(documents, (std::vector<std::string>{"NE-2009", "F-2009", "NE-2008", "F-2008"}));
}

TEST_F(HistoryProgramTest, AChosenPeriodSwitchesTheInformationWindowsTables) {
  // The operation tables are opened before the period is chosen, so the checks below see tables
  // already in use being switched.
  trans->TransOpenFiles(nullptr, false);
  OnClients([&](records::TQuenzInfoGroupForm& list) {
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* chooser = dynamic_cast<reports::TQuenzActiveMesesForm*>(&w);
      if (!chooser) return ui::mrCancel;
      EXPECT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*chooser, "FileList")->count(), 2);
      ui::testing::SaveWindowPicture(w, "QuenzSistema_periodos");
      ui::testing::ClickControl(*chooser, "B_Aceptar001");
      // The click on the accept button closes the chooser with its own result, so this answer adds
      // none.
      return ui::mrNone;
    });
    list.SelectHistoryPeriod(nullptr);
    EXPECT_EQ(list.HistoryPeriodText, " del 01/01/2009 al 31/12/2009");
  });
  EXPECT_EQ(shell::FolderSettings().PrefijoHistoria, "HIST_");
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, "Empre001\\Historia\\PERIODO_2\\");
  // rfind with position 0 can only match at the start, so a result of 0 means the table name
  // begins with HIST_.
  EXPECT_EQ(trans->FTI_ITEMSVTA->TableName().rfind("HIST_", 0), 0u) << trans->FTI_ITEMSVTA->TableName();
  EXPECT_NE(trans->FTI_ITEMSVTA->DatabaseName().find("PERIODO_2"), std::string::npos);
  trans->TransCloseFiles();
  // These settings outlive the test, so they are put back by hand once the files are closed: no
  // prefix, and the history folder equal to the data folder. The checks above are EXPECTs, so this
  // is reached even when one of them fails.
  shell::FolderSettings().PrefijoHistoria.clear();
  shell::FolderSettings().DirectorioTablasHistoria = shell::FolderSettings().DirectorioDatos;
}

}  // namespace
}  // namespace tarvel::program
