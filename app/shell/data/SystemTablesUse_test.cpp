#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/SystemTablesUse.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {
namespace {

// The central data module on a copy of the demo company, connected
// locally, its system tables closed as after the log-in.
class SystemTablesUseTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    sistema = std::make_unique<TSistemaFiles>(nullptr);
    sistema->Connect(true);
    sistema->SistemaCloseFiles();
  }
  void TearDown() override {
    sistema.reset();
    DemoCompanyFixture::TearDown();
  }
  std::vector<TTarvelTable*> Tables() const {
    return {sistema->F_USUARIOS, sistema->FX_FIXED, sistema->F_CONFIGINIT, sistema->F_FormasPago, sistema->FUsersFlag};
  }
  // The names of the open system tables.
  std::vector<std::string> Open() const {
    std::vector<std::string> names;
    for (TTarvelTable* t : Tables())
      if (t->Active()) names.push_back(t->Name());
    return names;
  }
  std::unique_ptr<TSistemaFiles> sistema;
};

using Names = std::vector<std::string>;

TEST_F(SystemTablesUseTest, OpensTheClosedTablesAndClosesOnlyThose) {
  // FX_FIXED is another holder's (a window's that opened it before).
  sistema->SistemaOpenFiles();
  for (TTarvelTable* t : Tables())
    if (t != sistema->FX_FIXED) t->Close();
  const Names all = {"F_USUARIOS", "FX_FIXED", "F_CONFIGINIT", "F_FormasPago", "FUsersFlag"};
  {
    TSystemTablesUse outer(sistema.get());
    EXPECT_EQ(Open(), all);
    EXPECT_EQ(outer.Opened().size(), 4u);
    {
      // A window opened from the first: everything is open already.
      TSystemTablesUse inner(sistema.get());
      EXPECT_TRUE(inner.Opened().empty());
    }
    EXPECT_EQ(Open(), all) << "the inner holder closed tables it did not open";
  }
  EXPECT_EQ(Open(), Names{"FX_FIXED"});
}

TEST_F(SystemTablesUseTest, AllClosedOpenForTheHolderAlone) {
  {
    TSystemTablesUse use(sistema.get());
    EXPECT_EQ(Open().size(), 5u);
  }
  EXPECT_TRUE(Open().empty());
  // Without the central data module there is nothing to hold.
  TSystemTablesUse none(nullptr);
  EXPECT_TRUE(none.Opened().empty());
}

}  // namespace
}  // namespace tarvel::shell
