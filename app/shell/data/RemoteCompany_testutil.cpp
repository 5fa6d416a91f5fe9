#include "app/shell/data/RemoteCompany_testutil.h"

#include <cstdlib>
#include <ctime>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"

namespace tarvel::shell::testing {

void RemoteCompanyFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  SetMessageDialogHook([this](const std::string& Text, TMessageKind, unsigned) {
    messages.push_back(Text);
    return 1;
  });
  const char* tz = std::getenv("TZ");
  FSavedTz = tz ? tz : "";
  FHadTz = tz != nullptr;
  ::setenv("TZ", FZone.c_str(), 1);
  ::tzset();
  files = std::make_unique<TSistemaFiles>(nullptr);
}

void RemoteCompanyFixture::TearDown() {
  files.reset();
  SetMessageDialogHook(nullptr);
  if (FHadTz)
    ::setenv("TZ", FSavedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  DemoCompanyFixture::TearDown();
}

void RemoteCompanyFixture::PointAt(std::int32_t Port, const std::string& User, const std::string& Password) {
  files->EmpresaOpenFiles();
  TCompanyRecord r;
  ReadCompanyRecord(*files->FE_EMPRESA, r);
  r.TipoConexion = true;
  r.MainIP = "127.0.0.1";
  r.MainPort = Port;
  r.UserBD = User;
  r.PasswordBD = Password;
  ASSERT_TRUE(SaveCompanyRecord(*files->FE_EMPRESA, r));
  files->EmpresaCloseFiles();
}

}  // namespace tarvel::shell::testing
