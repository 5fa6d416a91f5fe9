// The connection set-up against a real database server process on
// 127.0.0.1 that serves the demo company's folders under the server names
// of the data settings and knows the company's database user: the login
// under the company's remote transport key, the server's date as the
// working date, the databases bound by server name, tables opened through
// the server and the answers to a refused login.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/base/DataEngine.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/CursorOpenCount.h"
#include "engine/server/SessionKind_testutil.h"

namespace tarvel::shell {
namespace {

using tarvel::testing::TTestServerHost;

constexpr const char* kUser = "k7";
constexpr const char* kPassword = "Clave.Servidor1";

// Today's date on this machine's clock, as the working date is written.
std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];  // room for any int in each field
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

class RemoteServerTest : public testing::RemoteCompanyFixture {
 protected:
  RemoteServerTest() : RemoteCompanyFixture("Europe/Madrid") {}  // daylight saving in summer
  void SetUp() override {
    RemoteCompanyFixture::SetUp();
    // The engine component first: the host would otherwise start the
    // engine without the module's settings.
    GetDefaultEngine()->SetActive(true);
    // The server speaks the company's transport key, as an installed one.
    host = std::make_unique<TTestServerHost>(
        std::map<std::string, std::string>{},
        std::vector<std::string>{"TARVEL_SERVER_ENCRYPTIONPASSWORD=" + DataSettings().ClaveRemota});
    const TDataSettings& settings = DataSettings();
    const std::string data = Base() + FolderSettings().DirectorioDatos;
    const std::string system = Base() + FolderSettings().DirectorioSistema;
    Administer([&](TRemoteDataSession& admin) {
      admin.AddRemoteUser(kUser, kPassword, "", false, 10);
      for (const auto& [name, path] : {std::pair{settings.BaseDatosRemota, data},
                                       std::pair{settings.BaseDatosConfigRemota, system},
                                       std::pair{settings.BaseDatosAnulacionesRemota, data},
                                       std::pair{settings.BaseDatosHistCajaRemota, data}}) {
        admin.AddRemoteDatabase(name, "", path);
        admin.AddRemoteDatabaseUser(name, kUser, 0x7FF);
      }
    });
  }
  void TearDown() override {
    files.reset();  // logs out before the server goes
    host.reset();
    RemoteCompanyFixture::TearDown();
  }
  // Runs Action on an administrator session of the host's administration
  // port, enciphered under the company's transport key.
  template <typename TAction>
  void Administer(TAction Action) {
    TDataSession* session = nullptr;
    GetDataEngine().StartDataSession(session);
    TRemoteDataSession* admin = RemoteSessionOf(session);
    try {
      admin->SetIsRemote(true);
      admin->SetAddress("127.0.0.1");
      admin->SetPort(host->AdminPort());
      admin->SetIsEncrypted(true);
      admin->SetEncryptPassword(DataSettings().ClaveRemota);
      admin->SetUserName(TTestServerHost::kAdminName);
      admin->SetPassword(TTestServerHost::kAdminPassword);
      admin->Connect();
      admin->Login();
      Action(*admin);
      admin->Logout();
    } catch (...) {
      GetDataEngine().CloseDataSession(session);
      throw;
    }
    GetDataEngine().CloseDataSession(session);
  }
  // The company row set for the host, with the given password.
  void PointAtHost(const std::string& Password) { PointAt(host->MainPort(), kUser, Password); }
  std::unique_ptr<TTestServerHost> host;
};

TEST_F(RemoteServerTest, ConnectLogsInTakesTheServersDateAndBindsTheDatabases) {
  PointAtHost(kPassword);
  const std::string before = LocalDateText();
  files->Connect(true);
  const std::string after = LocalDateText();
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(DataSettings().ConexionRemota);
  TTarvelSession* s = files->k7SessionComponent;
  ASSERT_TRUE(s->Active());
  EXPECT_EQ(s->SessionType(), stRemote);
  EXPECT_EQ(s->CurrentRemoteUser(), kUser);
  // The server's clock is this machine's: its UTC date by the local rules.
  const std::string date = CommonSettings().FallbackDateText;
  EXPECT_TRUE(date == before || date == after) << date;
  const std::pair<TTarvelDatabase*, const std::string*> bindings[] = {
      {files->k7DataBaseI, &DataSettings().BaseDatosRemota},
      {files->k7DataBaseIII, &DataSettings().BaseDatosRemota},
      {files->k7DataBaseII, &DataSettings().BaseDatosConfigRemota},
      {files->k7DataBaseIV, &DataSettings().BaseDatosAnulacionesRemota},
      {files->k7DataBaseV, &DataSettings().BaseDatosHistCajaRemota}};
  for (auto [database, name] : bindings) {
    SCOPED_TRACE(*name);
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(database->RemoteDatabase(), *name);
    EXPECT_TRUE(database->Handle()->IsRemote());
  }
}

// The central module's tables open through the server, the lock settings
// are read from the system row there, and a table the server lacks stays
// closed without a message.
TEST_F(RemoteServerTest, TablesOpenThroughTheServerAndAMissingOneStaysClosed) {
  PointAtHost(kPassword);
  files->Connect(true);
  ASSERT_TRUE(DataSettings().ConexionRemota);
  files->SistemaOpenFiles();
  for (TTarvelTable* t : {files->F_USUARIOS, files->FX_FIXED, files->F_CONFIGINIT, files->F_FormasPago,
                          files->FUsersFlag}) {
    SCOPED_TRACE(t->TableName());
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->Database(), files->k7DataBaseI);
  }
  EXPECT_FALSE(files->TableMissing());
  // The demo's user 1 read through the server.
  ASSERT_TRUE(files->F_USUARIOS->Locate("Code", data::TVariant::FromInt64(1), 0));
  EXPECT_EQ(files->F_USUARIOS->FieldByName("Clave")->AsString().empty(), false);
  EXPECT_FALSE(files->F_USUARIOS->FieldByName("Nombre")->AsString().empty());
  // Written through the server, read back from a second open.
  files->F_CONFIGINIT->Edit();
  const int retries = files->F_CONFIGINIT->FieldByName("TIEMPOCHEQUEUSUARIOS")->AsInteger();
  files->F_CONFIGINIT->FieldByName("TIEMPOCHEQUEUSUARIOS")->SetAsInteger(retries + 1);
  // Opening again leaves the open tables alone: the edit goes on.
  files->SistemaOpenFiles();
  ASSERT_EQ(files->F_CONFIGINIT->State(), data::TDataSetState::dsEdit);
  files->F_CONFIGINIT->Post();
  files->SistemaCloseFiles();
  files->SistemaOpenFiles();
  EXPECT_EQ(files->F_CONFIGINIT->FieldByName("TIEMPOCHEQUEUSUARIOS")->AsInteger(), retries + 1);
  // A session start with unchanged settings keeps the session and its
  // open tables.
  files->Connect(true);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(files->F_USUARIOS->Active());
  files->F_USUARIOS->First();
  EXPECT_FALSE(files->F_USUARIOS->FieldByName("Nombre")->AsString().empty());
  files->SistemaCloseFiles();

  TTarvelTable missing(nullptr);
  files->OpenTable(&missing, "NoExiste.DAT", Base() + FolderSettings().DirectorioDatos, files->k7DataBaseI, true);
  EXPECT_FALSE(missing.Active());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(files->TableMissing());
}

// The business modules' open routines open every table of their groups
// through the server, twice harmlessly.
TEST_F(RemoteServerTest, EachOpenRoutineOpensItsTablesThroughTheServer) {
  PointAtHost(kPassword);
  files->Connect(true);
  ASSERT_TRUE(DataSettings().ConexionRemota);
  TInventarioFiles inventario(nullptr);
  TBancosFiles bancos(nullptr);
  TClientesFiles clientes(nullptr);
  TProveedoresFiles proveedores(nullptr);
  TDataModuleTrans trans(nullptr);
  std::vector<TTarvelTable*> opened;
  for (data::TComponent* m : std::vector<data::TComponent*>{&inventario, &bancos, &clientes, &proveedores, &trans})
    for (int i = 0; i < m->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<TTarvelTable*>(m->Components(i)))
        t->AfterOpen = [&opened, t](data::TDataSet*) { opened.push_back(t); };
  struct Case {
    const char* Routine;
    std::function<void()> Open;
    std::size_t Tables;
  };
  const Case cases[] = {
      {"InventarioOpenFiles", [&] { inventario.InventarioOpenFiles(); }, 10},
      {"InventarioConfigOpenFiles", [&] { inventario.InventarioConfigOpenFiles(); }, 3},
      {"BancosOpenFiles", [&] { bancos.BancosOpenFiles(); }, 10},
      {"BancosConfigOpenFiles", [&] { bancos.BancosConfigOpenFiles(); }, 4},
      {"ClientesOpenFiles", [&] { clientes.ClientesOpenFiles(true); }, 13},
      {"ClientesConfigOpenFiles", [&] { clientes.ClientesConfigOpenFiles(); }, 5},
      {"ProveedoresOpenFiles", [&] { proveedores.ProveedoresOpenFiles(true); }, 11},
      {"ProveedoresConfigOpenFiles", [&] { proveedores.ProveedoresConfigOpenFiles(); }, 1},
      {"TransOpenFiles", [&] { trans.TransOpenFiles(nullptr, true); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Routine);
    opened.clear();
    const std::uint64_t opens = CursorOpenCount();
    c.Open();
    EXPECT_EQ(opened.size(), c.Tables);
    EXPECT_EQ(CursorOpenCount() - opens, c.Tables);  // one cursor per table: the server opens each once
    for (TTarvelTable* t : opened) {
      ASSERT_NE(t->DBHandle(), nullptr) << t->Name();
      EXPECT_TRUE(t->DBHandle()->IsRemote()) << t->Name();
    }
    opened.clear();
    c.Open();
    EXPECT_TRUE(opened.empty());
  }
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_FALSE(files->TableMissing());
  for (data::TComponent* m : std::vector<data::TComponent*>{&inventario, &bancos, &clientes, &proveedores, &trans})
    for (int i = 0; i < m->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<TTarvelTable*>(m->Components(i))) t->AfterOpen = nullptr;
}

TEST_F(RemoteServerTest, ARefusedPasswordShowsItsCodeAndLeavesTheSessionInactive) {
  PointAtHost("mala-clave");
  files->Connect(true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(kConexionServidorMensaje, 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("Error:# 11287"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find("mala-clave"), std::string::npos);
  EXPECT_FALSE(files->k7SessionComponent->Active());
  EXPECT_EQ(files->k7DataBaseI->RemoteDatabase(), "");
}

// A client whose transport key differs from the server's cannot log in.
TEST_F(RemoteServerTest, AnotherTransportKeyCannotLogIn) {
  PointAtHost(kPassword);
  const std::string saved = DataSettings().ClaveRemota;
  DataSettings().ClaveRemota = "otra-clave";
  files->Connect(true);
  DataSettings().ClaveRemota = saved;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(kConexionServidorMensaje, 0), 0u) << messages[0];
  EXPECT_FALSE(files->k7SessionComponent->Active());
}

}  // namespace
}  // namespace tarvel::shell
