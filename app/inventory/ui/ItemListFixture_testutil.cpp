/*
 * Gives window tests an open demo company, either directly or through a test server, and a way to
 * run a modal window while checking it. SetUp opens the session and the tables and then records
 * the table files' bytes, which tests compare with a later TableFiles call. TearDown releases
 * everything in reverse order.
 */
#include "app/inventory/ui/ItemListFixture_testutil.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/ui/EForm.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::inventory::testing {

void ItemListFixture::SetUp() {
  CompanyFixture::SetUp();
  FSavedFormats = GetFormatSettings();
  shell::InstallUserFormats();
  shell::InstallShellMessageDialogs();
  if (Remote()) {
    server = std::make_unique<shell::testing::TServedCompany>(Base(), "Items");
    // An ASSERT in a helper leaves only the helper; the wrapper makes SetUp stop too.
    ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*files, server->MainPort(),
                                                           tarvel::testing::TTestServerHost::kAdminName,
                                                           tarvel::testing::TTestServerHost::kAdminPassword, 60));
  }
  files->Connect(true);
  ASSERT_EQ(files->k7SessionComponent->SessionType() == stRemote, Remote());
  files->SistemaOpenFiles();
  inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
  inventario->InventarioOpenFiles();
  // Taken after the tables are open, so changes made by opening them do not count.
  filesAtStart = TableFiles();
}

void ItemListFixture::TearDown() {
  // Tables go before the session they use, and the server last, so that clients disconnect while
  // it still runs.
  inventario.reset();
  files.reset();
  server.reset();
  GetFormatSettings() = FSavedFormats;
  CompanyFixture::TearDown();
}

std::map<std::string, std::string> ItemListFixture::TableFiles() const {
  return TableFiles(TableBases);
}

std::map<std::string, std::string> ItemListFixture::TableFiles(const std::vector<std::string>& Bases) const {
  std::map<std::string, std::string> bytes;
  const std::filesystem::path data = Native(shell::FolderSettings().DirectorioDatos);
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // Matches by the start of the file name, so all files of a table are covered.
    for (const std::string& base : Bases)
      if (name.rfind(base, 0) == 0) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes[name] = all.str();
      }
  }
  return bytes;
}

int ItemListFixture::RunModal(ui::TForm& Window, const std::function<void()>& Work) {
  ui::testing::AnswerNextModal([&](QWidget&) {
    Window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    Work();
    // Leaves the window open; Work must have set the result that ends ShowModal.
    return ui::mrNone;
  });
  return Window.ShowModal();
}

// The caller names the index each table should be left on.
void ItemListFixture::ExpectSharedTablesPlain(const std::string& PartsIndex, const std::string& OffersIndex) {
  for (auto [table, index] : {std::pair{inventario->FC_COMPUESTOS, PartsIndex},
                              std::pair{inventario->FII_OFERTAS, OffersIndex}}) {
    EXPECT_FALSE(table->Ranged()) << table->Name();
    EXPECT_FALSE(table->Filtered()) << table->Name();
    EXPECT_EQ(table->Filter(), "") << table->Name();
    EXPECT_EQ(table->IndexName(), index) << table->Name();
  }
}

}  // namespace tarvel::inventory::testing
