/*
 * Starts a test either on the shell's base set-up or on a whole company template, which
 * SetUpPrepared receives with the base set-up and the maker as callbacks.
 */
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"

#include <cstdlib>
#include <string>

#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"

namespace tarvel::program::testing {

bool WalkOnShellDemo() {
  const char* demo = std::getenv("TARVEL_WALK_DEMO");
  // Exactly "1" counts; unset, empty or "true" gives the whole company.
  return demo != nullptr && std::string(demo) == "1";
}

void ProgramWalkCompanyFixture::SetUp() {
  if (WalkOnShellDemo()) {
    ProgramSessionFixture::SetUp();
    return;
  }
  // One template for every suite that starts so.
  static shell::testing::TPreparedCompany whole{{}, "WholeDemoCompany"};
  SetUpPrepared(
      whole, [this] { ProgramSessionFixture::SetUp(); }, [this] { demo::MakeWholeDemoCompany(folder.Path()); });
}

}  // namespace tarvel::program::testing
