// The report selection frame, on the category report window and its
// library: printing options, the run's checks, the export panel, the
// address list and mailing.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "app/reports/core/ReportSelection.h"
#include "app/reports/ui/QuenzMetricsMargenesForm.h"
#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "app/shell/ui/SmtpServer_testutil.h"
#include "platform/os/TestFolder_testutil.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using FrameForm = TQuenzSelectReportesCategoriaForm;
using ui::testing::ClickControl;
using ui::testing::Find;

// These tests drive the report selection window through its own buttons and check what reaches the
// user, the disk, the report library and the mail server. A typical test sets the session,
// environment or address file first, builds the window, queues an answer for each dialog it
// expects, then clicks. The answers must be queued before the click, because a dialog is answered
// while the click is still being handled. The fixture records the library calls and the test
// support collects the shown messages. The last test checks only the guard that opens and closes
// the module tables.
std::string ReadFile(const std::string& native) {
  // Binary mode keeps each \r\n as it is on disk, which the address list checks compare exactly; a
  // file that cannot be opened gives an empty string.
  std::ifstream in(native, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportFrameTest : public testing::SelectReportsFixture {
 protected:
  // The window has no owner, so the returned pointer keeps it alive. It is shown and its events
  // are run here, so a caller can read visibility and geometry at once; session values and files
  // that the window reads on opening have to be set before the call.
  ui::TFormPtr<FrameForm> Make() {
    ui::TFormPtr<FrameForm> form(ui::TForm::Create<FrameForm>(nullptr));
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  std::string ListFile() const { return NativeOf(TQuenzSelectReportesForm::EmailListFile(kReportEmailList)); }
};

// Each row sets the user code and two session flags and lists the buttons' expected state.
// HidePrinter true goes with shown buttons in the first two rows and false with hidden ones in the
// third, so take its sense from the rows. ForcePreview leaves the printer button visible but
// disabled.
TEST_F(ReportFrameTest, PrintingOptionsAndTheMarginsItem) {
  struct {
    const char* Name;
    std::string User;
    bool HidePrinter, ForcePreview;
    bool PrinterShown, ExportShown, PrinterEnabled, Margins;
  } cases[] = {
      {"may print", "1", true, false, true, true, true, true},
      {"preview only", "1", true, true, true, true, false, true},
      {"no printer nor export", "2", false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    shell::SessionUser().UserCode = c.User;
    shell::SessionUser().HidePrinter = c.HidePrinter;
    shell::SessionSettings().ForcePreview = c.ForcePreview;
    auto form = Make();
    QPushButton* printer = Find<QPushButton>(*form, "B_Impresora004");
    EXPECT_EQ(printer->isVisible(), c.PrinterShown) << c.Name;
    EXPECT_EQ(Find<QPushButton>(*form, "B_Exportar019")->isVisible(), c.ExportShown) << c.Name;
    EXPECT_EQ(printer->isEnabled(), c.PrinterEnabled) << c.Name;
    EXPECT_TRUE(Find<QPushButton>(*form, "B_Pantalla003")->isVisible()) << c.Name;
    EXPECT_EQ(form->SystemMenu().HasCommand(kMarginsCommand), c.Margins) << c.Name;
  }
}

TEST_F(ReportFrameTest, NoPrinterStopsEveryOutputWithMessage93) {
  ::setenv("TARVEL_PDF_PRINTER", "0", 1);
  auto form = Make();
  for (const char* button : {"B_Pantalla003", "B_Impresora004"}) {
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    ClickControl(*form, button);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << button;
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existe impresora instalada para elaborar la tarea");
  }
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);  // the export warning
  ui::testing::AnswerNextModal(ui::mrOk);  // message 93
  ExportFrom(*form, 4, "Lista", "");
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, "No existe impresora instalada para elaborar la tarea");
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Find<QWidget>(*form, "PanelBack")->isEnabled());
  // The PDF-file printer counts as installed.
  ::unsetenv("TARVEL_PDF_PRINTER");
  ui::testing::AnswerNextModal(ui::mrCancel);  // the preview
  ClickControl(*form, "B_Pantalla003");
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].Arguments[1], 1u);
  EXPECT_EQ(Calls()[0].Arguments[2], 0u);
}

TEST_F(ReportFrameTest, ASecondClickDuringARunDoesNothing) {
  auto form = Make();
  QWidget* panel = Find<QWidget>(*form, "PanelBack");
  // Starts as true, so the check below also fails if the dialog, and with it the lambda, never
  // runs.
  bool panelDuringRun = true;
  // The lambda runs while the preview is open, that is inside the first click, and so can look at
  // the locked panel and click again. It captures locals by reference, which works because the
  // outer click ends before they go out of scope.
  ui::testing::AnswerNextModal([&](QWidget&) {
    panelDuringRun = panel->isEnabled();
    ClickControl(*form, "B_Pantalla003");
    return ui::mrCancel;
  });
  ClickControl(*form, "B_Pantalla003");
  EXPECT_FALSE(panelDuringRun);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(panel->isEnabled());
}

TEST_F(ReportFrameTest, AMissingLibraryIsReportedAndTheWindowEnabledAgain) {
  os::testing::TTestFolder empty;
  suite::SetLibraryFolder(empty.Path());
  auto form = Make();
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  ClickControl(*form, "B_Pantalla003");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "K7DLL01.DLL No puede ser Cargado");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtError);
  EXPECT_TRUE(Find<QWidget>(*form, "PanelBack")->isEnabled());
  // Released: the real library loads on the next run.
  suite::SetLibraryFolder(REPORT_LIBRARY_DIR);
  // The same window is used again, which shows that the failed load left nothing behind that
  // blocks the next run.
  ui::testing::AnswerNextModal(ui::mrCancel);
  ClickControl(*form, "B_Pantalla003");
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(ReportFrameTest, CancelOrAnEmptyNameRunsNothing) {
  auto form = Make();
  QWidget* back = Find<QWidget>(*form, "PanelBack");
  QFrame* panel = Find<QFrame>(*form, "Panelmportacion");
  QPushButton* accept = Find<QPushButton>(*form, "B_Aceptar001");
  QPushButton* cancel = Find<QPushButton>(*form, "B_Cancelar002");
  ClickControl(*form, "B_Exportar019");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(back->isEnabled());
  // Centred with integer division: a window 600 wide and a panel 301 wide would give x 149.
  EXPECT_EQ(panel->x(), (form->width() - panel->width()) / 2);
  EXPECT_TRUE(accept->isEnabled());
  SavePicture(*form, "TQuenzSelectReportesCategoriaForm-exportar");
  ClickControl(*form, "B_Cancelar002");
  EXPECT_FALSE(panel->isVisible());
  ClickControl(*form, "B_Exportar019");
  // Three spaces and not an empty text, so a blank name has to count as empty too.
  Find<QLineEdit>(*form, "EditName")->setText("   ");
  ClickControl(*form, "B_Aceptar001");
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  EXPECT_TRUE(back->isEnabled());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(accept->isEnabled());
  EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(ReportFrameTest, TheExportedFileIsTheOneAnnouncedAndTheAddressListKeepsOnlyAddresses) {
  auto form = Make();
  // Only "<Todas las direcciones>": nothing stored, no mail, the message.
  ui::testing::AnswerNextModal(ui::mrOk);  // warning
  ui::testing::AnswerNextModal(ui::mrOk);  // created
  // The name carries a folder and the address is no address: the folder is dropped, leaving
  // "Lista", and the address is refused.
  ExportFrom(*form, 4, "..\\otra\\Lista", "no es correo");
  ASSERT_EQ(Calls().size(), 1u);
  // Format 4 reaches the library as 6, and format 5 below as 7: the format number given to
  // ExportFrom plus 2.
  EXPECT_EQ(Calls()[0].Arguments[2], 6u);
  EXPECT_EQ(LastText(7175), "Lista");
  const std::string target = shell::FolderSettings().DirectorioReportes + "Lista";
  EXPECT_TRUE(std::filesystem::exists(NativeOf(target + ".Pdf")));
  EXPECT_FALSE(std::filesystem::exists(ListFile()));
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  // The announced name has no extension here, although the file on disk is Lista.Pdf; for format 5
  // the announced name includes ".MTF".
  EXPECT_EQ(ui::testing::ShownMessages().back().Text.toStdString(), kExportCreated + target);
  QComboBox* email = Find<QComboBox>(*form, "ComboEmail");
  EXPECT_EQ(email->count(), 1);
  // A valid address is stored, the list never holds item 0.
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::AnswerNextModal(ui::mrOk);
  ExportFrom(*form, 0, "Lista", "ana@empresa.ve");
  EXPECT_EQ(ReadFile(ListFile()), "ana@empresa.ve\r\n");
  // Format 5: the local folder, ".MTF", no warning.
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  email->setCurrentIndex(-1);
  ExportFrom(*form, 5, "Visor", "");
  EXPECT_EQ(Calls().back().Arguments[2], 7u);
  const std::string viewer = shell::FolderSettings().DirectorioLocal + "Visor.MTF";
  // The .MTF file holds a PDF: its first five bytes are the PDF signature.
  EXPECT_EQ(ReadFile(NativeOf(viewer)).substr(0, 5), "%PDF-");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(), kExportCreated + viewer);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtInformation);
}

TEST_F(ReportFrameTest, AFailedLibraryRunAnnouncesNothing) {
  auto form = Make();
  // A name the library refuses ("." is no file name): it shows its error
  // and writes no file; the window says nothing of a file.
  ui::testing::AnswerNextModal(ui::mrOk);  // warning
  ui::testing::AnswerNextModal(ui::mrOk);  // the library's error
  ExportFrom(*form, 4, ".", "");
  // The run did reach the library, so the silence checked below is about its failure and not about
  // a check that stopped the export earlier.
  ASSERT_EQ(Calls().size(), 1u);
  for (const auto& m : ui::testing::ShownMessages())
    EXPECT_EQ(m.Text.toStdString().find(kExportCreated), std::string::npos) << m.Text.toStdString();
}

TEST_F(ReportFrameTest, TheAddressListLoadsDeletesAndMails) {
  // Declared before the window so that it outlives it and still listens during every mail the
  // window sends.
  shell::testing::TSmtpServer server;
  ::setenv("TARVEL_SMTP_RELAY", ("127.0.0.1:" + std::to_string(server.Port())).c_str(), 1);
  // The stream is a temporary, so the file is closed and complete at the end of this line, before
  // the window is built.
  std::ofstream(ListFile(), std::ios::binary) << "ana@empresa.ve\r\nluis@empresa.ve\r\n";
  auto form = Make();
  QPushButton* load = Find<QPushButton>(*form, "B_Load022");
  QComboBox* email = Find<QComboBox>(*form, "ComboEmail");
  EXPECT_TRUE(load->isEnabled());
  ClickControl(*form, "B_Exportar019");
  ClickControl(*form, "B_Load022");
  EXPECT_FALSE(load->isEnabled());
  ASSERT_EQ(email->count(), 3);
  EXPECT_EQ(email->itemText(0), "<Todas las direcciones>");
  ClickControl(*form, "B_Cancelar002");
  // An invalid typed text is not stored, and the mail goes to everyone.
  ui::testing::AnswerNextModal(ui::mrOk);  // warning
  ui::testing::AnswerNextModal(ui::mrOk);  // sent
  ExportFrom(*form, 4, "Lista", "malo@");
  EXPECT_EQ(ReadFile(ListFile()), "ana@empresa.ve\r\nluis@empresa.ve\r\n");
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  EXPECT_EQ(ui::testing::ShownMessages().back().Text.toStdString(), kMailSent);
  ASSERT_EQ(server.Received().size(), 1u);
  const shell::testing::TReceivedMail mail = server.Received()[0];
  EXPECT_EQ(mail.Recipients, (std::vector<std::string>{"ana@empresa.ve", "luis@empresa.ve"}));
  EXPECT_NE(mail.Data.find("Lista.Pdf"), std::string::npos);
  // Delete in the dropped-down list removes the chosen address.
  email->showPopup();
  // Row 2 is the second stored address: row 0 is the entry for everyone and row 1 the first stored
  // one.
  email->view()->setCurrentIndex(email->model()->index(2, 0));
  QTest::keyClick(email->view(), Qt::Key_Delete);
  email->hidePopup();
  EXPECT_EQ(email->count(), 2);
  EXPECT_EQ(email->currentText(), "");
}

// Dropping the address box down, by a click on its arrow or by Alt+Down,
// stores the typed address once: the box keeps it as its text (a second
// store of the same address would take it for a refused one and empty the
// box).
TEST_F(ReportFrameTest, DroppingTheAddressBoxDownStoresTheTypedAddressOnce) {
  const struct {
    const char* Name;
    bool ByClick;
  } cases[] = {{"click", true}, {"Alt+Down", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = Make();
    ClickControl(*form, "B_Exportar019");
    QComboBox* email = Find<QComboBox>(*form, "ComboEmail");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    email->setFocus(Qt::OtherFocusReason);
    email->lineEdit()->selectAll();
    QTest::keyClicks(email, QStringLiteral("ana@empresa.ve"));
    // The click lands 4 pixels from the right edge, on the arrow; a click further left would go to
    // the edit line.
    if (c.ByClick)
      QTest::mouseClick(email, Qt::LeftButton, Qt::NoModifier, QPoint(email->width() - 4, email->height() / 2));
    else
      QTest::keyClick(email, Qt::Key_Down, Qt::AltModifier);
    ui::testing::ProcessEvents();
    email->hidePopup();
    ASSERT_EQ(email->count(), 2);
    EXPECT_EQ(email->itemText(1), "ana@empresa.ve");
    EXPECT_EQ(email->currentText(), "ana@empresa.ve");
  }
}

TEST_F(ReportFrameTest, WithoutMailTheButtonsAreCentred) {
  shell::SessionSettings().EnabledEmail = false;
  auto form = Make();
  // The panel has to be open: a child of a hidden panel reports isVisible() false in any case, and
  // the three visibility checks below would prove nothing.
  ClickControl(*form, "B_Exportar019");
  QPushButton* accept = Find<QPushButton>(*form, "B_Aceptar001");
  QPushButton* cancel = Find<QPushButton>(*form, "B_Cancelar002");
  EXPECT_FALSE(Find<QComboBox>(*form, "ComboEmail")->isVisible());
  EXPECT_FALSE(Find<QLabel>(*form, "LabelEmail")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*form, "B_Load022")->isVisible());
  // The expected places come from the layout function itself, so this checks that the window
  // applies them with its real widths, not the arithmetic.
  const TExportButtonsPlace place =
      CentreExportButtons(Find<QFrame>(*form, "Panelmportacion")->width(), accept->width(), cancel->width());
  EXPECT_EQ(accept->x(), place.AcceptLeft);
  EXPECT_EQ(cancel->x(), place.CancelLeft);
  SavePicture(*form, "TQuenzSelectReportesCategoriaForm-sincorreo");
}

TEST_F(ReportFrameTest, TheExportNameTakesLettersOnly) {
  auto form = Make();
  ClickControl(*form, "B_Exportar019");
  QLineEdit* name = Find<QLineEdit>(*form, "EditName");
  name->clear();
  // The digit, the space, the point and the underscore are dropped, which leaves A, b, c, D and e.
  ui::testing::TypeInto(*form, "EditName", "Ab1 c.D_e");
  EXPECT_EQ(name->text(), "AbcDe");
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_EQ(name->text(), "AbcD");
  EXPECT_EQ(name->maxLength(), 40);
}

// The module tables' guard: the modules it found closed it opens, and closes
// again on Close or at its end; those found open stay open; Keep leaves
// its own open.
TEST_F(ReportFrameTest, ModuleTablesCloseWhatTheyOpened) {
  using TModule = TModuleTables::TModule;
  shell::TBancosFiles* bancos = shell::BancosFiles();
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  ASSERT_NE(bancos, nullptr);
  ASSERT_NE(inventario, nullptr);
  struct TCase {
    const char* Name;
    std::function<void(TModuleTables&)> End;
    bool WantBanksOpen;
  } cases[] = {
      {"the guard's end", [](TModuleTables&) {}, false},
      {"Close", [](TModuleTables& t) { t.Close(); }, false},
      {"Keep", [](TModuleTables& t) { t.Keep(); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Sets the start state again in each round, banks closed and inventory already open, because
    // the Keep case leaves the banks open.
    bancos->BancosCloseFiles();
    inventario->InventarioOpenFiles();
    {
      // The inner block ends the guard's life before the checks after it, so they see what its
      // destructor did.
      TModuleTables tables;
      tables.Open({TModule::Inventario, TModule::Bancos});
      EXPECT_TRUE(bancos->FB_BANCO->Active());
      EXPECT_TRUE(tables.OpenedHere(TModule::Bancos));
      EXPECT_FALSE(tables.OpenedHere(TModule::Inventario));
      c.End(tables);
    }
    EXPECT_EQ(bancos->FB_BANCO->Active(), c.WantBanksOpen);
    EXPECT_TRUE(inventario->FI_INVENTARIOS->Active()) << "found open, stays open";
  }
}

}  // namespace
}  // namespace tarvel::reports
