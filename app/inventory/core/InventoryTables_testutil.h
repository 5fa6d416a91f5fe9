#pragma once
// A copy of the demo company with the central and the inventory data
// modules open, for the tests of the loaders over the item tables.

#include <memory>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"

namespace tarvel::inventory::testing {

class InventoryTablesFixture : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    files->Connect(true);
    files->SistemaOpenFiles();
    inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
    inventario->InventarioOpenFiles();
  }
  void TearDown() override {
    inventario.reset();
    files.reset();
    DemoCompanyFixture::TearDown();
  }
  std::unique_ptr<shell::TSistemaFiles> files;
  std::unique_ptr<shell::TInventarioFiles> inventario;
};

}  // namespace tarvel::inventory::testing
