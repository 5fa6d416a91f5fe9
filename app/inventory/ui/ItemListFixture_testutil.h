#pragma once
// The item-list windows' test company: a copy of the demo company reached
// locally or, in client/server mode, through a database server process,
// with the central and the inventory data modules open, the program's
// formats, and the bytes of the item tables' files taken at the start so
// that a test can check a window left them unchanged.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "engine/server/SessionKind_testutil.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Form.h"

namespace tarvel::inventory::testing {

class ItemListFixture : public shell::testing::CompanyFixture,
                        public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool Remote() const { return GetParam() == tarvel::testing::TSessionKind::Remote; }
  // The files of the tables named in TableBases, by name, with their bytes.
  std::map<std::string, std::string> TableFiles() const;
  // The data folder's files whose names start with one of Bases.
  std::map<std::string, std::string> TableFiles(const std::vector<std::string>& Bases) const;
  // Shows Window modally; Work runs on it once it is active.
  int RunModal(ui::TForm& Window, const std::function<void()>& Work);
  // The shared tables carry no range or filter and the given index.
  void ExpectSharedTablesPlain(const std::string& PartsIndex = "", const std::string& OffersIndex = "");

  std::unique_ptr<shell::TInventarioFiles> inventario;
  std::unique_ptr<shell::testing::TServedCompany> server;
  std::map<std::string, std::string> filesAtStart;
  // The base names of the tables whose files TableFiles takes (a fixture
  // adds its own before SetUp).
  std::vector<std::string> TableBases{"Sinventario", "Scompuesto", "SInvOferta", "SFixed",
                                      "Sinvlote",    "SinvDep",    "Sdepositos", "SUsersFlag"};

 private:
  TFormatSettings FSavedFormats;
};

}  // namespace tarvel::inventory::testing
