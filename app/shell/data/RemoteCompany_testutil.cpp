/*
 * Prepares a copy of the demo company to be reached through a database server. The fixture
 * collects dialog texts, switches the process time zone and owns the files object. The free
 * routines register the company's folders on a host under names kept in the shared data settings,
 * and write the server's address and log-in into the company row.
 */
#include "app/shell/data/RemoteCompany_testutil.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "engine/server/SessionKind_testutil.h"
#include "platform/os/PathText.h"

namespace tarvel::shell::testing {

void RemoteCompanyFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  // The hook captures this fixture, so TearDown has to remove it before the fixture goes.
  SetMessageDialogHook([this](const std::string& Text, TMessageKind, unsigned) {
    messages.push_back(Text);
    return 1;
  });
  const char* tz = std::getenv("TZ");
  // The text is copied before setenv, which may invalidate the pointer from getenv. The flag tells
  // an unset TZ from an empty one.
  FSavedTz = tz ? tz : "";
  FHadTz = tz != nullptr;
  ::setenv("TZ", FZone.c_str(), 1);
  ::tzset();
  files = std::make_unique<TSistemaFiles>(nullptr);
}

void RemoteCompanyFixture::TearDown() {
  // Destroyed first, while the hook, the test's zone and the base fixture are still in place. A
  // test may already have reset it, which does no harm.
  files.reset();
  SetMessageDialogHook(nullptr);
  // An unset TZ must be removed again, not set to empty: an empty value selects UTC instead of the
  // system's zone.
  if (FHadTz)
    ::setenv("TZ", FSavedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  DemoCompanyFixture::TearDown();
}

void ServeCompanyDatabases(tarvel::testing::TTestServerHost& Host, const std::string& Base,
                           const std::string& Suffix) {
  // A reference to the shared settings: the names set here stay in force after the return.
  TDataSettings& settings = DataSettings();
  settings.ClaveRemota = "plumbargine";
  settings.BaseDatosRemota = "Datos" + Suffix;
  settings.BaseDatosConfigRemota = "Config" + Suffix;
  settings.BaseDatosAnulacionesRemota = "Anulaciones" + Suffix;
  settings.BaseDatosHistCajaRemota = "HistCaja" + Suffix;
  // The parts are joined as plain text, with no separator added.
  const std::string data = Base + FolderSettings().DirectorioDatos;
  const std::string system = Base + FolderSettings().DirectorioSistema;
  // the voided documents' folder, as the server's administrator makes it
  const std::string voids = data + FolderSettings().DirectorioAnulaciones;
  std::filesystem::create_directories(os::NativePath(voids));
  for (const auto& [name, path] : {std::pair{settings.BaseDatosRemota, data},
                                   std::pair{settings.BaseDatosConfigRemota, system},
                                   std::pair{settings.BaseDatosAnulacionesRemota, voids},
                                   std::pair{settings.BaseDatosHistCajaRemota, data}})
    Host.AddDatabase(name, path);
}

TServedCompany::TServedCompany(const std::string& Base, const std::string& Suffix)
    : FHost(&tarvel::testing::TTestServerHost::Shared()) {
  // Counts across all objects, whatever their Suffix: with "X" the first gets "DatosX1" and the
  // next "DatosX2".
  static int served = 0;
  ServeCompanyDatabases(*FHost, Base, Suffix + std::to_string(++served));
  const TDataSettings& settings = DataSettings();
  // Copied now, since the next TServedCompany overwrites these settings and the destructor must
  // remove its own names.
  FNames = {settings.BaseDatosRemota, settings.BaseDatosConfigRemota, settings.BaseDatosAnulacionesRemota,
            settings.BaseDatosHistCajaRemota};
}

TServedCompany::~TServedCompany() {
  if (!FHost->Running()) return;
  for (const std::string& name : FNames) {
    // Caught for each name, so one failure neither stops the others nor escapes the destructor,
    // which would end the program.
    try {
      FHost->DeleteDatabase(name);
    } catch (...) {
      // The names are never used again: a registration left behind harms
      // no later test.
    }
  }
}

std::int32_t TServedCompany::MainPort() const { return FHost->MainPort(); }

void PointCompanyAt(TSistemaFiles& Files, std::int32_t Port, const std::string& User,
                    const std::string& Password, std::optional<int> TimeOut) {
  Files.EmpresaOpenFiles();
  TCompanyRecord r;
  // Read first so that the fields not set below, the time-out included when none is given, keep
  // the row's values.
  ReadCompanyRecord(*Files.FE_EMPRESA, r);
  r.TipoConexion = true;
  r.MainIP = "127.0.0.1";
  r.MainPort = Port;
  r.UserBD = User;
  r.PasswordBD = Password;
  if (TimeOut) r.TimeOut = *TimeOut;
  const bool saved = SaveCompanyRecord(*Files.FE_EMPRESA, r);
  Files.EmpresaCloseFiles();
  // Asserted only after closing, because a failed ASSERT returns at once and would leave the
  // company files open.
  ASSERT_TRUE(saved);
}

void RemoteCompanyFixture::PointAt(std::int32_t Port, const std::string& User, const std::string& Password) {
  PointCompanyAt(*files, Port, User, Password);
}

}  // namespace tarvel::shell::testing
