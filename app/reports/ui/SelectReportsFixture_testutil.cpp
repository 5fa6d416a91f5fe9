/*
 * Puts a report window test into a known company and takes it out again. SetUp lets the base
 * fixture run first, then enters the company's folder, points the session, printer, mail and
 * library settings at test values and empties the call record. The helpers then drive a window's
 * export panel, read slots of the newest recorded library call, or scan a table directly to
 * compare with it. Most of this state belongs to the whole process, so TearDown puts it back
 * before the base fixture's own teardown.
 */
#include "app/reports/ui/SelectReportsFixture_testutil.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "app/shell/core/ShellSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports::testing {

void SelectReportsFixture::SetUp() {
  ServicesFixture::SetUp();
  // The folders are relative to the company's folder, the current one, as
  // in the program.
  FSavedFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  shell::TFolderSettings& f = shell::FolderSettings();
  f.DirectorioReportes = "Empre001\\Reports\\";
  f.DirectorioLocal = "Empre001\\Tmp\\";
  f.DirectorioMetrics = "Metrics\\";
  for (const std::string& d : {f.DirectorioReportes, f.DirectorioLocal, f.DirectorioMetrics})
    std::filesystem::create_directories(NativeOf(d));
  shell::SessionUser().HidePrinter = true;
  shell::SessionSettings().ForcePreview = false;
  shell::SessionSettings().EnabledEmail = true;
  suite::SetLibraryFolder(REPORT_LIBRARY_DIR);
  suite::RecordedLibraryCalls().clear();
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  ::unsetenv("TARVEL_PDF_PRINTER");
  // Mail goes to the test's own outbox and, unless a test says otherwise,
  // to no server.
  ::setenv("TARVEL_MAIL_OUTBOX", (folder / "salida").c_str(), 1);
  ::setenv("TARVEL_MAIL_SENDER", "sistema@empresa.ve", 1);
  ::setenv("TARVEL_SMTP_RELAY", "127.0.0.1:1", 1);
  // The PDF printer's index is looked up after the system printers are hidden, so it fits the list
  // the windows under test will see.
  ui::testing::HideSystemPrinters(true);
  ui::TPrinters::SetPrinterIndex(ui::TPrinters::Printers().indexOf(ui::kPdfPrinterName));
}

void SelectReportsFixture::TearDown() {
  // Pending events run first, while the modal answers, environment variables and current folder of
  // the test are still in place.
  ui::testing::ProcessEvents();
  ui::testing::ClearModalAnswers();
  ui::testing::HideSystemPrinters(false);
  ::unsetenv("TARVEL_PDF_FOLDER");
  ::unsetenv("TARVEL_PDF_PRINTER");
  for (const char* name : {"TARVEL_MAIL_OUTBOX", "TARVEL_MAIL_SENDER", "TARVEL_SMTP_RELAY"}) ::unsetenv(name);
  suite::SetLibraryFolder("");
  suite::RecordedLibraryCalls().clear();
  std::filesystem::current_path(FSavedFolder);
  ServicesFixture::TearDown();
}

// Format is a position in the panel's AsciiSel list. The accept click comes last because it takes
// the values set before it.
void SelectReportsFixture::ExportFrom(QWidget& Window, int Format, const QString& Name, const QString& Address) {
  ui::testing::ClickControl(Window, "B_Exportar019");
  // The panel's own controls: a window's filter has buttons of the same
  // names.
  QWidget& panel = *ui::testing::Find<QFrame>(Window, "Panelmportacion");
  ui::testing::Find<QComboBox>(panel, "AsciiSel")->setCurrentIndex(Format);
  ui::testing::Find<QLineEdit>(panel, "EditName")->setText(Name);
  ui::testing::Find<QComboBox>(panel, "ComboEmail")->setEditText(Address);
  ui::testing::ClickControl(panel, "B_Aceptar001");
}

// Steps back to the folder the test program started in for the time of the save, then returns to
// the company's folder, on which the relative report paths depend.
void SelectReportsFixture::SavePicture(QWidget& Window, const QString& Name) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(FSavedFolder);
  ui::testing::SaveWindowPicture(Window, Name);
  std::filesystem::current_path(here);
}

std::string SelectReportsFixture::NativeOf(const std::string& PathText) { return os::NativePathFromUtf8(PathText); }

QString SelectReportsFixture::PdfFolder() const { return QString::fromStdString(folder.Path()); }

// Needs at least one recorded call, since back() on an empty list is undefined. The block is
// copied, so the recorded call stays as it was.
std::string SelectReportsFixture::LastText(std::size_t Offset) const {
  std::vector<std::uint8_t> bytes = Calls().back().Block;
  return suite::TRegDllData(bytes.data()).ReadText(Offset);
}

std::uint8_t SelectReportsFixture::LastByte(std::size_t Offset) const { return Calls().back().Block.at(Offset); }

// Reads the table through its own component, in the order First and Next give, and closes it
// before returning.
std::vector<std::string> SelectReportsFixture::ScanRows(const std::string& Base,
                                                       const std::vector<std::string>& Fields) {
  std::vector<std::string> rows;
  TTarvelTable t(nullptr);
  sistema->OpenTable(&t, Base + ".DAT", DataFolder(), nullptr, true);
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (const std::string& f : Fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
    rows.push_back(row);
  }
  t.Close();
  return rows;
}

}  // namespace tarvel::reports::testing
