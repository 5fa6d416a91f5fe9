/*
 * Brings the program-wide state the report windows depend on into a known form before each test.
 * SetUp copies the session values once the demo company is ready, then makes the data module and
 * selects the PDF-file printer; TearDown frees the module and puts the copies back. OpenData and
 * EditCompany reach the company's tables directly.
 */
#include "app/reports/ui/ReportsFixture_testutil.h"

#include <cstdlib>

#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports::testing {

void ReportsFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  ui::testing::EnsureApplication();
  FSavedUser = shell::SessionUser();
  FSavedSession = shell::SessionSettings();
  FSavedHeader = shell::CompanyHeader();
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  ::unsetenv("TARVEL_PDF_PRINTER");
  // The system printers must be hidden first, because the index below is a position in the printer
  // list as it then stands.
  ui::testing::HideSystemPrinters(true);
  ui::TPrinters::SetPrinterIndex(ui::TPrinters::Printers().indexOf(ui::kPdfPrinterName));
  ui::testing::ClearShownMessages();
}

void ReportsFixture::TearDown() {
  // Events still queued get their turn while the data module exists.
  ui::testing::ProcessEvents();
  ui::testing::ClearModalAnswers();
  ui::testing::HideSystemPrinters(false);
  ::unsetenv("TARVEL_PDF_FOLDER");
  files.reset();
  shell::SessionUser() = FSavedUser;
  shell::SessionSettings() = FSavedSession;
  shell::CompanyHeader() = FSavedHeader;
  DemoCompanyFixture::TearDown();
}

QString ReportsFixture::PdfFolder() const { return QString::fromStdString(folder.Path()); }

void ReportsFixture::OpenData(TTarvelTable& Table, const std::string& File) {
  Table.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  Table.SetTableName(File);
  Table.Open();
}

// Change runs on the first record between Edit and Post, so it should only set fields and leave
// the table in edit state.
void ReportsFixture::EditCompany(const std::function<void(TTarvelTable&)>& Change) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(shell::FolderSettings().DirectorioPrograma);
  t.SetTableName("Sempresas.DAT");
  t.Open();
  t.First();
  t.Edit();
  Change(t);
  t.Post();
  t.Close();
}

}  // namespace tarvel::reports::testing
