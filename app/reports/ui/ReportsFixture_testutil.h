#pragma once
// The reports windows' test company: a copy of the demo company with the
// central data module made, dialogs answered by tests, PDF jobs of the
// PDF-file printer written into the test's folder, and the session's
// printing settings put back afterwards.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::reports::testing {

class ReportsFixture : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens Table (a file of the data folder, "Sclientes.DAT").
  void OpenData(TTarvelTable& Table, const std::string& File);
  // Changes the company record (Sempresas) and posts it.
  void EditCompany(const std::function<void(TTarvelTable&)>& Change);

  std::unique_ptr<shell::TSistemaFiles> files;
  // The folder the PDF-file printer writes into.
  QString PdfFolder() const;

 private:
  shell::TSessionUser FSavedUser;
  shell::TSessionSettings FSavedSession;
  shell::TCompanyHeader FSavedHeader;
};

}  // namespace tarvel::reports::testing
