// The remote half of the connection set-up against a scripted database
// server (engine/server's test peer): the login, the server's date and the
// binding of the five databases by their server names, with the requests
// the client sends checked one by one. RemoteServer_test.cpp runs the same
// set-up against a real server process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/server/RemotePeer_testutil.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::shell {
namespace {

using tarvel::testing::AnswerConnect;
using tarvel::testing::TPeerLink;
using tarvel::testing::TScriptedPeer;
using Texts = std::vector<std::string>;

// A server that accepts one connection, answers the login with
// LoginResult and every other request with success and the values given
// for its code.
// Requests whose code is in Refused get that error.
std::unique_ptr<TScriptedPeer> Server(std::map<std::uint16_t, Texts> Replies, std::uint16_t LoginResult = 0,
                                      std::map<std::uint16_t, std::uint16_t> Refused = {}) {
  return std::make_unique<TScriptedPeer>(std::vector<TScriptedPeer::TScript>{[Replies, LoginResult,
                                                                               Refused](TPeerLink& l) {
    AnswerConnect(l, kRemoteEngineVersion, 31);
    while (auto r = l.Read()) {
      if (r->Code == REQUEST_LOGIN) {
        l.Reply(LoginResult);
        continue;
      }
      if (auto refused = Refused.find(r->Code); refused != Refused.end()) {
        l.Reply(refused->second);
        continue;
      }
      auto it = Replies.find(r->Code);
      l.Reply(0, it != Replies.end() ? it->second : Texts{});
    }
  }});
}

class RemoteConnectTest : public testing::RemoteCompanyFixture {
 protected:
  RemoteConnectTest() : RemoteCompanyFixture("America/Caracas") {}  // UTC-4 all year
  // The company row set for a server on Port.
  void PointAt(std::int32_t Port, const std::string& Password) { RemoteCompanyFixture::PointAt(Port, "k7", Password); }
};

TEST_F(RemoteConnectTest, TheServersDateBecomesTheWorkingDateAndTheDatabasesBindByServerName) {
  TDateTime utc = 0, time = 0;
  TryEncodeDate(2024, 3, 10, utc);
  TryEncodeTime(2, 30, 0, 0, time);  // 22:30 of 9 March in Caracas
  auto peer = Server({{REQUEST_GETUTCDATETIME, {tarvel::testing::Dbl(utc + time)}},
                      {REQUEST_OPENDATADIR, {tarvel::testing::I32(5), tarvel::testing::U8(0)}}});
  PointAt(peer->Port(), "Clave.Servidor1");
  files->Connect(true);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(DataSettings().ConexionRemota);
  EXPECT_TRUE(files->k7SessionComponent->Active());
  EXPECT_EQ(files->k7SessionComponent->SessionType(), stRemote);
  EXPECT_EQ(files->k7SessionComponent->RemotePort(), peer->Port());
  EXPECT_EQ(files->k7SessionComponent->RemoteUser(), "k7");
  EXPECT_EQ(CommonSettings().FallbackDateText, "09/03/2024");
  const std::pair<TTarvelDatabase*, const char*> bindings[] = {{files->k7DataBaseI, "k7DataBase"},
                                                                {files->k7DataBaseIII, "k7DataBase"},
                                                                {files->k7DataBaseII, "k7FileConfig"},
                                                                {files->k7DataBaseIV, "k7Anulaciones"},
                                                                {files->k7DataBaseV, "k7HistCaja"}};
  for (auto [database, name] : bindings) {
    EXPECT_EQ(database->SessionName(), "k7Session") << name;
    EXPECT_EQ(database->RemoteDatabase(), name);
    EXPECT_TRUE(database->KeepConnection());
  }
  // The login went out enciphered under the remote encryption password:
  // neither the typed password nor its stored form travels in the clear.
  bool login = false;
  const std::string stored = ScrambleStoredKey("Clave.Servidor1");
  for (const auto& r : peer->Requests()) {
    login = login || r.Code == REQUEST_LOGIN;
    const std::string frame(r.Frame.begin(), r.Frame.end());
    EXPECT_EQ(frame.find("Clave.Servidor1"), std::string::npos);
    EXPECT_EQ(frame.find(stored), std::string::npos);
  }
  EXPECT_TRUE(login);
  files.reset();  // logs out before the server goes
}

TEST_F(RemoteConnectTest, ASessionStartWithUnchangedSettingsStaysLoggedIn) {
  // The scripted server takes one connection only: a log-out and a new
  // log-in could not reach it.
  auto peer = Server({{REQUEST_GETUTCDATETIME, {tarvel::testing::Dbl(45000)}},
                      {REQUEST_OPENDATADIR, {tarvel::testing::I32(5), tarvel::testing::U8(0)}}});
  PointAt(peer->Port(), "Clave.Servidor1");
  files->Connect(true);
  ASSERT_TRUE(messages.empty()) << messages[0];
  files->Connect(true);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(files->k7SessionComponent->Active());
  EXPECT_TRUE(files->k7DataBaseI->Connected());
  int logins = 0;
  for (const auto& r : peer->Requests()) logins += r.Code == REQUEST_LOGIN ? 1 : 0;
  EXPECT_EQ(logins, 1);
  files.reset();
}

TEST_F(RemoteConnectTest, OpenTableBindsTheServersDatabaseAndLeavesAMissingTableClosed) {
  TDateTime utc = 45000;
  // The server knows no table: opening a cursor is refused.
  auto peer = Server({{REQUEST_GETUTCDATETIME, {tarvel::testing::Dbl(utc)}},
                      {REQUEST_OPENDATADIR, {tarvel::testing::I32(5), tarvel::testing::U8(0)}}},
                     0, {{REQUEST_CREATECURSOR, 8708}, {REQUEST_OPENCURSOR, 8708}});
  PointAt(peer->Port(), "x");
  files->Connect(true);
  ASSERT_TRUE(DataSettings().ConexionRemota);
  DataSettings().AperturaExclusiva = true;
  TTarvelTable table(nullptr);
  files->OpenTable(&table, "Sclientes.DAT", "C:\\en\\cualquier\\parte\\", files->k7DataBaseII, true);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.SessionName(), "k7Session");
  EXPECT_EQ(table.DatabaseName(), "k7DBConfig");
  EXPECT_EQ(table.TableName(), "Sclientes.DAT");
  EXPECT_TRUE(table.Exclusive());
  EXPECT_TRUE(messages.empty());  // a missing remote table is not reported here
  EXPECT_FALSE(files->TableMissing());
  // Without a database the table opens on its folder, as in local mode:
  // a missing file there is the install message.
  TTarvelTable bare(nullptr);
  files->OpenTable(&bare, "Sclientes.DAT", Base() + "NoHay\\", nullptr, true);
  EXPECT_TRUE(files->TableMissing());
  EXPECT_EQ(messages.size(), 1u);
  files.reset();
}

TEST_F(RemoteConnectTest, ARefusedLoginShowsItsCodeAndTheSessionStartGoesOn) {
  auto peer = Server({}, TARVEL_REMOTEINVLOGIN);
  PointAt(peer->Port(), "mala");
  files->Connect(true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(kConexionServidorMensaje, 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("Error:# 11287"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find("mala"), std::string::npos);
  EXPECT_FALSE(files->k7SessionComponent->Active());
  EXPECT_EQ(files->k7DataBaseI->RemoteDatabase(), "");
}

TEST_F(RemoteConnectTest, AnUnreachableServerShowsTheConnectionCode) {
  std::int32_t port = 0;
  {
    TScriptedPeer closed({});
    port = closed.Port();
  }
  PointAt(port, "x");
  files->Connect(true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error:# 11280"), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace tarvel::shell
