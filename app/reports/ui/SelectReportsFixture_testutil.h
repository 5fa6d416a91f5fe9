#pragma once
// The report selection windows' test company: the record services' company
// (data modules made and connected, menus loaded) with the report
// libraries beside the program, the PDF-file printer writing into the
// test's folder, the reports, local and Metrics folders inside the copy,
// and a user who may print, export and mail.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/records/ui/ServicesFixture_testutil.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports::testing {

using ui::testing::ChoosePopupEntry;

class SelectReportsFixture : public records::testing::ServicesFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The calls the report libraries recorded since SetUp.
  static const std::vector<suite::TLibraryCall>& Calls() { return suite::RecordedLibraryCalls(); }
  // Native path of a path text.
  static std::string NativeOf(const std::string& PathText);
  // The PDF printer's last file.
  QString PdfFolder() const;
  // A text slot of the last call's block.
  std::string LastText(std::size_t Offset) const;
  std::uint8_t LastByte(std::size_t Offset) const;
  // Rows (field values joined by "|") of a data table, scanned directly.
  std::vector<std::string> ScanRows(const std::string& Base, const std::vector<std::string>& Fields);
  // Exports from a report window as a user does: "&Exportar", then in the
  // export panel the format, the file name and the address text, and
  // "&Aceptar". The dialogs that come are answered by the caller.
  static void ExportFrom(QWidget& Window, int Format, const QString& Name, const QString& Address = QString());
  // A picture of Window in the test build folder's "screens".
  void SavePicture(QWidget& Window, const QString& Name);

 private:
  std::filesystem::path FSavedFolder;
};

}  // namespace tarvel::reports::testing
