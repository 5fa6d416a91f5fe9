#pragma once
// A copy of the demo company with the demo operation documents
// (DemoOperations.h), the central data module connected locally, user 1
// logged in (code "1"), working date 14/03/2010 and document numbers of 8
// digits.

#include <memory>
#include <string>

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::shell::testing {
class TServedCompany;
}

namespace tarvel::records::testing {

class OperationFixture : public shell::testing::DemoCompanyFixture {
 protected:
  OperationFixture();
  ~OperationFixture() override;
  void SetUp() override;
  void TearDown() override;

  // A cursor of the test on a table of the company data folder (file name
  // with extension), in the default session.
  std::unique_ptr<TTarvelTable> Open(const std::string& File, const std::string& Index = {});
  // The same table in a second session ("OtroUsuario"), as another user
  // of the company would have it.
  std::unique_ptr<TTarvelTable> OpenOther(const std::string& File);
  // The rows of File, each as its fields' texts joined by '|', in primary
  // order (to compare tables before and after).
  std::string Dump(const std::string& File);
  // Dumps of every table a delete or void may write.
  std::string DumpAll();

  // Connects the central data module through a database server host of
  // the test's own that serves the company's databases (client/server
  // mode); the test's own cursors (Open) still read the files.
  void ConnectRemote();

  // The program's other data modules and menus, as the windows find them,
  // and the system tables open (freed by TearDown).
  void MakeDataModules();

  std::unique_ptr<shell::TSistemaFiles> sistema;
  std::unique_ptr<TTarvelSession> otherSession;
  std::unique_ptr<shell::TBancosFiles> bancos;
  std::unique_ptr<shell::TClientesFiles> clientes;
  std::unique_ptr<shell::TInventarioFiles> inventario;
  std::unique_ptr<shell::TDataModuleTrans> trans;
  std::unique_ptr<shell::TMenuDataModule> menus;
  std::unique_ptr<shell::testing::TServedCompany> server;

 private:
  TFormatSettings FSavedFormats;
};

}  // namespace tarvel::records::testing
