// Remote session components against a real database server host process
// on 127.0.0.1: activation against a server that is gone or refuses the
// login, the login itself, and the administration calls with their
// conversions as the server stores them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "platform/data/Strings.h"

namespace tarvel {
namespace {

using testing::TKindComponents;
using testing::TTestServerHost;

class SessionServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& s : sessions) s->OnStartup = s->OnShutdown = nullptr, s->OnRemoteLogin = nullptr;
    sessions.clear();
    if (GetEngineInstance() != nullptr) GetEngineInstance()->SetActive(false);
  }
  TTarvelSession* Make(const std::string& Name, TTestServerHost& Host,
                       const std::string& User = TTestServerHost::kAdminName,
                       const std::string& Password = TTestServerHost::kAdminPassword) {
    GetDefaultEngine()->SetActive(true);  // before any host starts the engine
    sessions.push_back(std::make_unique<TTarvelSession>(nullptr));
    TTarvelSession* s = sessions.back().get();
    s->SetSessionName(Name);
    TKindComponents::SetRemote(*s, Host, User, Password);
    s->OnStartup = [this](TTarvelSession*) { log.push_back("startup"); };
    s->OnShutdown = [this](TTarvelSession*) { log.push_back("shutdown"); };
    return s;
  }
  // The administrator's session on the administration port.
  TTarvelSession* MakeAdmin(const std::string& Name, TTestServerHost& Host) {
    TTarvelSession* s = Make(Name, Host);
    s->SetRemotePort(Host.AdminPort());
    s->SetRemoteEncryption(true);
    return s;
  }
  // The error code of Action's engine error; 0 when it raised none.
  static int CodeOf(const std::function<void()>& Action, std::string* Text = nullptr) {
    try {
      Action();
    } catch (const ETarvelEngineError& e) {
      if (Text != nullptr) *Text = e.what();
      return e.ErrorCode;
    }
    return 0;
  }
  std::vector<std::unique_ptr<TTarvelSession>> sessions;
  std::vector<std::string> log;
};

TEST_F(SessionServerTest, ASessionLogsInOnTheServerAndOutAgain) {
  TTestServerHost& host = TTestServerHost::Shared();
  TTarvelSession* s = Make("R", host);
  s->SetActive(true);
  ASSERT_TRUE(s->Handle()->IsRemote());
  EXPECT_TRUE(s->Handle()->Connected());
  EXPECT_EQ(s->CurrentRemoteUser(), "Admin");
  EXPECT_NE(s->CurrentRemoteID(), 0);  // the server's random session ID
  EXPECT_EQ(log, std::vector<std::string>{"startup"});
  s->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"startup", "shutdown"}));
  EXPECT_EQ(s->CurrentRemoteID(), 0);
}

// A server that is gone and a server that refuses the login: startup,
// then shutdown, the session stays inactive, no engine session is left
// and the password appears in no message.
TEST_F(SessionServerTest, ASessionTheServerDoesNotTakeStartsShutsDownAndStaysInactive) {
  TTestServerHost gone;
  const std::int32_t port = gone.MainPort();
  gone.Kill();
  TTestServerHost& host = TTestServerHost::Shared();
  struct Case {
    const char* Name;
    std::function<TTarvelSession*()> Make;
    int Code;
    int LoginQuestions;  // how often the login event was asked
  };
  int questions = 0;
  const auto counting = [&](TTarvelSession* s) {
    s->OnRemoteLogin = [&](TTarvelSession*, std::string&, std::string&, bool& Continue) {
      ++questions;
      Continue = false;
    };
    return s;
  };
  const Case cases[] = {
      {"no server listening",
       [&] {
         TTarvelSession* s = counting(Make("Gone", host, "Admin", "contrasena-secreta"));
         s->SetRemotePort(port);
         return s;
       },
       TARVEL_REMOTECONNECT, 0},
      {"wrong password",
       [&] { return counting(Make("Refused", host, "Admin", "contrasena-secreta")); },
       TARVEL_REMOTEINVLOGIN, 1},
      {"unknown user",
       [&] { return counting(Make("Nobody", host, "Nadie", "contrasena-secreta")); },
       TARVEL_REMOTEINVLOGIN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    log.clear();
    questions = 0;
    TTarvelSession* s = c.Make();
    GetDefaultEngineSession()->SetActive(true);
    const std::size_t before = GetDataEngine().DataSessionCount();
    std::string text;
    EXPECT_EQ(CodeOf([&] { s->SetActive(true); }, &text), c.Code);
    EXPECT_EQ(text.find("contrasena-secreta"), std::string::npos) << text;
    EXPECT_EQ(log, (std::vector<std::string>{"startup", "shutdown"}));
    EXPECT_EQ(questions, c.LoginQuestions);
    EXPECT_FALSE(s->Active());
    EXPECT_EQ(GetDataEngine().DataSessionCount(), before);
  }
}

// The login event may put right what the session was given.
TEST_F(SessionServerTest, TheLoginEventCanGiveTheRightPassword) {
  TTarvelSession* s = Make("R", TTestServerHost::Shared(), "Admin", "mala");
  s->OnRemoteLogin = [](TTarvelSession*, std::string& User, std::string& Password, bool& Continue) {
    User = TTestServerHost::kAdminName;
    Password = TTestServerHost::kAdminPassword;
    Continue = true;
  };
  s->SetActive(true);
  EXPECT_TRUE(s->Handle()->Connected());
  EXPECT_EQ(s->CurrentRemoteUser(), "Admin");
}

// Each administration call through the session component, checked by what
// the server answers to a plain administrator session of the engine.
TEST_F(SessionServerTest, AdministrationCallsReachTheServerWithTheirConversions) {
  TTestServerHost host;
  TTarvelSession* s = MakeAdmin("Adm", host);
  s->SetActive(true);
  TRemoteDataSession* raw = host.ConnectAdmin();
  struct RawEnd {
    TRemoteDataSession* S;
    ~RawEnd() {
      try {
        S->Logout();
      } catch (...) {
      }
      GetDataEngine().CloseDataSession(S);
    }
  } rawEnd{raw};

  // Users: UTF-8 names and texts travel as the server's 8-bit text; the
  // server never sends a password back.
  s->AddRemoteUser("Jos\xC3\xA9", "cl\xC3\xA1ve", "Due\xC3\xB1o", false, 5);
  std::string password = "stale", description;
  bool admin = true;
  std::uint16_t connections = 0;
  raw->GetRemoteUser("Jos\xE9", password, description, admin, connections);
  EXPECT_EQ(description, "Due\xF1o");
  EXPECT_FALSE(admin);
  EXPECT_EQ(connections, 5);
  s->GetRemoteUser("Jos\xC3\xA9", password, description, admin, connections);
  EXPECT_EQ(password, "");
  EXPECT_EQ(description, "Due\xC3\xB1o");
  EXPECT_EQ(connections, 5);
  data::TStringList list;
  list.Add("stale");
  s->GetRemoteUserNames(list);
  EXPECT_GE(list.IndexOf("Jos\xC3\xA9"), 0) << list.Text();
  EXPECT_EQ(list.IndexOf("stale"), -1);
  // The user changes the password himself, on the main port, and logs in
  // with it.
  {
    TTarvelSession* own = Make("Jose", host, "Jos\xC3\xA9", "cl\xC3\xA1ve");
    own->SetActive(true);
    own->ModifyRemoteUserPassword("Jos\xC3\xA9", "nueva");
    own->SetActive(false);
    EXPECT_EQ(CodeOf([&] { own->SetActive(true); }), TARVEL_REMOTEINVLOGIN);
    own->SetRemotePassword("nueva");
    own->SetActive(true);
    EXPECT_EQ(own->CurrentRemoteUser(), "Jos\xC3\xA9");
    own->SetActive(false);
  }

  // Databases and rights sets: bit n of the stored word is right n.
  s->AddRemoteDatabase("Ventas", "A\xC3\xB1o", "/tmp/ventas");
  s->GetRemoteDatabase("Ventas", description, password);
  EXPECT_EQ(description, "A\xC3\xB1o");
  EXPECT_EQ(password, "\\tmp\\ventas");  // stored as the engine's path text
  s->AddRemoteDatabaseUser("Ventas", "Jos\xC3\xA9", {drRead, drInsert, drBackup});
  std::uint32_t word = 0;
  raw->GetRemoteDatabaseUser("Ventas", "Jos\xE9", word);
  EXPECT_EQ(word, (1u << drRead) | (1u << drInsert) | (1u << drBackup));
  raw->ModifyRemoteDatabaseUser("Ventas", "Jos\xE9", (1u << drUpdate) | (1u << drRestore));
  TDatabaseRights rights;
  s->GetRemoteDatabaseUser("Ventas", "Jos\xC3\xA9", rights);
  EXPECT_EQ(rights, (TDatabaseRights{drUpdate, drRestore}));
  s->GetRemoteDatabaseUserNames("Ventas", list);
  EXPECT_EQ(list.Text(), "Jos\xC3\xA9\r\n");

  // Procedures and their rights.
  s->AddRemoteProcedure("Cierre", "Cierre del a\xC3\xB1o");
  s->AddRemoteProcedureUser("Cierre", "Jos\xC3\xA9", {prExecute});
  std::uint32_t procedureRights = 0;
  raw->GetRemoteProcedureUser("Cierre", "Jos\xE9", procedureRights);
  EXPECT_EQ(procedureRights, 1);
  TProcedureRights readRights;
  s->GetRemoteProcedureUser("Cierre", "Jos\xC3\xA9", readRights);
  EXPECT_EQ(readRights, TProcedureRights{prExecute});
  s->GetRemoteProcedure("Cierre", description);
  EXPECT_EQ(description, "Cierre del a\xC3\xB1o");

  // Events: day of month and weekday are 1-based on the server.
  struct EventCase {
    TEventDayOfMonth DayOfMonth;
    TEventDayOfWeek DayOfWeek;
    std::uint8_t StoredDay, StoredWeekday;
  };
  const EventCase events[] = {
      {md1st, wdSunday, 1, 1},
      {md31st, wdSaturday, 31, 7},
      {mdLastDayOfWeek, wdWednesday, 36, 4},
  };
  int n = 0;
  for (const EventCase& e : events) {
    const std::string name = "Evento" + std::to_string(++n);
    SCOPED_TRACE(name);
    TServerEvent event;
    event.Description = "Copia";
    event.RunType = rtMonthly;
    event.StartDate = 46000;
    event.EndDate = 46100;
    event.StartTime = 0.25;
    event.EndTime = 0.5;
    event.Interval = 0;
    event.Days[2] = true;
    event.Months[11] = true;
    event.DayOfMonth = e.DayOfMonth;
    event.DayOfWeek = e.DayOfWeek;
    s->AddRemoteEvent(name, event);
    TRemoteEvent stored;
    raw->GetRemoteEvent(name, stored);
    EXPECT_EQ(stored.DayOfMonth, e.StoredDay);
    EXPECT_EQ(stored.DayOfWeek, e.StoredWeekday);
    EXPECT_TRUE(stored.Days[2]);
    EXPECT_TRUE(stored.Months[11]);
    TServerEvent back;
    TDateTime lastRun = -1;
    s->GetRemoteEvent(name, back, lastRun);
    EXPECT_EQ(back.DayOfMonth, e.DayOfMonth);
    EXPECT_EQ(back.DayOfWeek, e.DayOfWeek);
    EXPECT_EQ(back.RunType, rtMonthly);
    EXPECT_EQ(back.StartTime, 0.25);
    EXPECT_EQ(back.EndDate, 46100);
    EXPECT_EQ(back.Days, event.Days);
    EXPECT_EQ(back.Months, event.Months);
  }
  s->GetRemoteEventNames(list);
  EXPECT_EQ(list.Count(), 3);

  // Configuration: the address lists are emptied before they are filled.
  data::TStringList authorized, blocked;
  authorized.Add("127.0.0.*");
  s->ModifyRemoteConfig(false, 50, 120, 30, 300, 64, "/tmp", authorized, blocked);
  bool deny = true;
  std::uint16_t maxConnections = 0, connectTimeout = 0, interval = 0, expires = 0, maxDead = 0;
  std::string temp;
  authorized.Clear();
  authorized.Add("stale");
  blocked.Add("stale");
  s->GetRemoteConfig(deny, maxConnections, connectTimeout, interval, expires, maxDead, temp, authorized,
                     blocked);
  EXPECT_FALSE(deny);
  EXPECT_EQ(maxConnections, 50);
  EXPECT_EQ(connectTimeout, 120);
  EXPECT_EQ(expires, 300);
  EXPECT_EQ(maxDead, 64);
  EXPECT_EQ(temp, "/tmp");
  EXPECT_EQ(authorized.Text(), "127.0.0.*\r\n");
  EXPECT_EQ(blocked.Count(), 0);

  // Session information: this component's own session is among them.
  TTarvelSession* user = Make("Usuario", host);
  user->SetActive(true);
  EXPECT_GE(s->GetRemoteSessionCount(), 1);
  EXPECT_GE(s->GetRemoteConnectedSessionCount(), 1);
  bool seen = false;
  // Numbered from 1; a number past the end finds nothing.
  std::int32_t none = 0;
  TDateTime t0 = 0, t1 = 0;
  std::string u0 = "keep", a0 = "keep", l0 = "keep";
  bool e0 = true;
  EXPECT_FALSE(s->GetRemoteSessionInfo(s->GetRemoteSessionCount() + 1, none, t0, t1, u0, a0, e0, l0));
  EXPECT_EQ(u0 + a0 + l0, "keepkeepkeep");
  for (int i = 1; i <= s->GetRemoteSessionCount(); ++i) {
    std::int32_t id = 0;
    TDateTime created = 0, connected = 0;
    std::string userName, address, lastAddress;
    bool encrypted = true;
    if (!s->GetRemoteSessionInfo(i, id, created, connected, userName, address, encrypted, lastAddress))
      continue;
    if (id != user->CurrentRemoteID()) continue;
    seen = true;
    EXPECT_EQ(userName, "Admin");
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_FALSE(encrypted);
    EXPECT_GT(created, 40000);
  }
  EXPECT_TRUE(seen);

  // Deleting goes through as well.
  s->DeleteRemoteEvent("Evento1");
  s->DeleteRemoteProcedureUser("Cierre", "Jos\xC3\xA9");
  s->DeleteRemoteDatabaseUser("Ventas", "Jos\xC3\xA9");
  s->DeleteRemoteDatabase("Ventas");
  s->DeleteRemoteUser("Jos\xC3\xA9");
  std::vector<std::string> names;
  raw->GetRemoteUserNames(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Jos\xE9"), 0);
  raw->GetRemoteDatabaseNames(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Ventas"), 0);
}

// The server's own figures as the administrator reads them.
TEST_F(SessionServerTest, TheServersFiguresComeFromTheServer) {
  TTestServerHost host(std::map<std::string, std::string>{{"Description", "Servidor de pruebas"}});
  TTarvelSession* s = MakeAdmin("Adm", host);
  s->SetActive(true);
  EXPECT_EQ(s->GetRemoteServerName(), "Pruebas");
  EXPECT_EQ(s->GetRemoteMainPort(), host.MainPort());
  EXPECT_EQ(s->GetRemoteAdminPort(), host.AdminPort());
  EXPECT_EQ(s->GetRemoteMainAddress(), "127.0.0.1");
  EXPECT_EQ(s->GetRemoteAdminAddress(), "127.0.0.1");
  // No listener tells its thread cache.
  EXPECT_EQ(CodeOf([&] { s->GetRemoteMainThreadCacheSize(); }), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] { s->GetRemoteAdminThreadCacheSize(); }), TARVEL_REMOTEINVREQUEST);
  EXPECT_EQ(s->GetRemoteServerDescription(), "Servidor de pruebas");
  EXPECT_FALSE(s->GetRemoteEngineVersion().empty());
  EXPECT_GE(s->GetRemoteUpTime(), 0);
  // Both clocks within a minute of this machine's (the UTC one exactly so
  // far as the days go).
  const double now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
  EXPECT_LT(std::fabs(s->GetRemoteUTCDateTime() - now), 1.0 / 1440);
  EXPECT_LT(std::fabs(s->GetRemoteDateTime() - now), 15.0 / 24);
  EXPECT_GT(s->GetRemoteLogCount(), 0);
  s->StopRemoteServer();
  TTarvelSession* refused = Make("Usuario", host);
  EXPECT_EQ(CodeOf([&] { refused->SetActive(true); }), TARVEL_REMOTECONNECT);
  s->StartRemoteServer();
  // The main port was chosen by the system: it is chosen anew.
  refused->SetRemotePort(s->GetRemoteMainPort());
  refused->SetActive(true);
  EXPECT_TRUE(refused->Active());
  refused->RemoveAllRemoteMemoryTables();  // the main port serves it
}

// A session of a user without the administrator's flag is refused the
// administration calls by the server.
TEST_F(SessionServerTest, AUserWhoIsNoAdministratorIsRefusedAdministration) {
  TTestServerHost host;
  testing::TKindComponents dbOwner(testing::TSessionKind::Remote, "Dueno", "Datos", &host);
  host.AddUser("Ana", "clave", dbOwner.RemoteName(), 1u << drRead);
  TTarvelSession* s = Make("Ana", host, "Ana", "clave");
  s->SetRemotePort(host.AdminPort());
  s->SetRemoteEncryption(true);
  EXPECT_EQ(CodeOf([&] { s->SetActive(true); }), TARVEL_REMOTENOTADMIN);
  EXPECT_FALSE(s->Active());
}

}  // namespace
}  // namespace tarvel
