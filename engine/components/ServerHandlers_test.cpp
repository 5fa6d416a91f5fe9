// The handlers an application assigns to its engine component run in the
// process whose engine raises them: on a local session in this process, on
// a remote one in the server built with the components
// (TarvelComponentServer), whose engine this process never touches.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/ServerHandlers_testutil.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using namespace data;
using namespace std::chrono_literals;
using testing::TKindComponents;
using testing::TSessionKind;
using testing::TTestServerHost;
using Rows = std::vector<std::string>;

// The component server of this test process, started on first use.
TTestServerHost& ComponentHost() {
  static TTestServerHost host({}, {}, TARVEL_COMPONENT_SERVER_PROGRAM);
  return host;
}

std::string EventsOf(const TTestServerHost& Host) { return Host.Folder() + "/events.txt"; }

// The events file's lines once Done holds for them (at most 10 s).
Rows WaitForEvents(const std::string& Path, const std::function<bool(const Rows&)>& Done) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  Rows lines = testing::ReadServerEvents(Path);
  while (!Done(lines) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    lines = testing::ReadServerEvents(Path);
  }
  return lines;
}

bool Holds(const Rows& Lines, const std::string& Line) {
  for (const std::string& l : Lines)
    if (l == Line) return true;
  return false;
}

// "code|text" of what Action raises through the components; "(no error)".
std::string FailureOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EEngineDataSetError& e) {
    return std::to_string(e.ErrorCode) + "|" + e.what();
  } catch (const ETarvelEngineError& e) {
    return std::to_string(e.ErrorCode) + "|" + e.what();
  }
  return "(no error)";
}

// A database of either kind with four tables "Items", "Marcas",
// "Rechazos" and "Reintentos" (Id primary key, Name); Items holds 1 "uno".
// The handlers are assigned in this process for a local session and only
// in the component server for a remote one.
class ServerHandlersTest : public ::testing::TestWithParam<TSessionKind> {
 protected:
  void SetUp() override {
    GetDefaultEngine();
    TTarvelEngineInstance& i = *GetEngineInstance();
    i.SetActive(false);
    i.SetEngineType(etClient);
    const bool remote = GetParam() == TSessionKind::Remote;
    if (!remote) {
      testing::AssignServerHandlers(i, localFolder.Path() + "/events.txt");
      assigned = true;
    }
    kind = std::make_unique<TKindComponents>(GetParam(), "S", "Datos",
                                             remote ? &ComponentHost() : nullptr);
    for (const char* table : {"Items", "Marcas", "Rechazos", "Reintentos"})
      kind->Database().Execute(std::string("CREATE TABLE ") + table +
                               " (Id INTEGER, Name VARCHAR(20), PRIMARY KEY (Id))");
    kind->Database().Execute("INSERT INTO Items VALUES (1, 'uno')");
  }
  void TearDown() override {
    kind.reset();
    GetEngineInstance()->SetActive(false);
    if (assigned) testing::ClearServerHandlers(*GetEngineInstance());
  }

  // The rows of a SELECT, "field|field" each; NULL as "<null>".
  Rows Select(const std::string& Sql) {
    TTarvelQuery q(nullptr);
    q.SetSessionName("S");
    q.SetDatabaseName("Datos");
    q.SQL().SetText(Sql);
    q.Open();
    Rows rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i) {
        TField* f = q.Fields()[i];
        row += (i ? "|" : "") + (f->IsNull() ? std::string("<null>") : f->AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Appends (Id, Name) to Table through a table component.
  void Append(const std::string& Table, int Id, const std::string& Name) {
    TTarvelTable t(nullptr);
    t.SetSessionName("S");
    t.SetDatabaseName("Datos");
    t.SetTableName(Table);
    t.Open();
    t.Append();
    t.FieldByName("Id")->SetAsInteger(Id);
    t.FieldByName("Name")->SetAsString(Name);
    try {
      t.Post();
    } catch (...) {
      t.Cancel();
      throw;
    }
  }

  os::testing::TTestFolder localFolder;
  bool assigned = false;
  std::unique_ptr<TKindComponents> kind;
};
INSTANTIATE_TEST_SUITE_P(Kinds, ServerHandlersTest, testing::kBothSessionKinds,
                         testing::SessionKindName);

TEST_P(ServerHandlersTest, CustomFunctionsAnswerEachKindAsTheirDeclaredType) {
  for (const testing::TServerFunctionCase& c : testing::ServerFunctionCases()) {
    SCOPED_TRACE(c.Name);
    const std::string call = std::string(c.Name) + "(Id)";
    if (c.Expected.size() > 100)
      EXPECT_EQ(Select("SELECT LENGTH(" + call + ") FROM Items"), Rows{std::to_string(c.Expected.size())});
    else if (c.Declared == ftMemo)
      EXPECT_EQ(Select("SELECT CAST(" + call + " AS VARCHAR(100)) FROM Items"), Rows{c.Expected});
    else
      EXPECT_EQ(Select("SELECT " + call + " FROM Items"), Rows{c.Expected});
  }
  // The process of the engine that ran the query answers.
  const pid_t runner = kind->IsRemote() ? kind->Host()->Pid() : ::getpid();
  EXPECT_EQ(Select("SELECT Proceso() FROM Items"), Rows{std::to_string(runner)});
}

TEST_P(ServerHandlersTest, ABeforeInsertTriggerChangesTheStoredRecord) {
  kind->Database().Execute("INSERT INTO Marcas VALUES (1, 'uno')");
  Append("Marcas", 2, "dos");
  // Other tables are left as they come.
  Append("Items", 2, "dos");
  EXPECT_EQ(Select("SELECT Id, Name FROM Marcas ORDER BY Id"), (Rows{"1|[uno]", "2|[dos]"}));
  EXPECT_EQ(Select("SELECT Id, Name FROM Items ORDER BY Id"), (Rows{"1|uno", "2|dos"}));
}

TEST_P(ServerHandlersTest, AnOrdinaryExceptionInATriggerReachesTheClientAsError11314) {
  const std::string expected =
      "11314|TARVEL Engine Error # 11314 An error occurred during a trigger on the table "
      "'Rechazos' - registro rechazado: ";
  EXPECT_EQ(FailureOf([&] { kind->Database().Execute("INSERT INTO Rechazos VALUES (1, 'uno')"); }),
            expected + "uno");
  EXPECT_EQ(FailureOf([&] { Append("Rechazos", 2, "dos"); }), expected + "dos");
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Rechazos"), Rows{"0"});
}

TEST_P(ServerHandlersTest, InsertErrorsAreAnsweredByTheHandler) {
  kind->Database().Execute("INSERT INTO Reintentos VALUES (1, 'uno'); INSERT INTO Reintentos VALUES (2, 'dos')");
  // A key violation below 1000 is retried with the key moved up by 1000;
  // one at 1000 or above stays a failure.
  EXPECT_EQ(FailureOf([&] { Append("Reintentos", 1, "otra"); }), "(no error)");
  EXPECT_EQ(FailureOf([&] { kind->Database().Execute("INSERT INTO Reintentos VALUES (2, 'sql')"); }),
            "(no error)");
  const std::string failure = FailureOf([&] { Append("Reintentos", 1, "tercera"); });
  EXPECT_EQ(failure.substr(0, failure.find('|')), std::to_string(TARVEL_KEYVIOL)) << failure;
  EXPECT_EQ(Select("SELECT Id, Name FROM Reintentos ORDER BY Id"),
            (Rows{"1|uno", "2|dos", "1001|otra", "1002|sql"}));
}

// ---- what only a server raises --------------------------------------------------------------

// The component server's own events, on a host of its own: start; each
// connection's connect, login and logout, or disconnect and reconnect,
// with the user data the connect handler gave; the server log read back
// through the log events; stop.
TEST(ComponentServerTest, ServerEventsRunInTheServer) {
  GetDefaultEngine()->SetActive(true);
  TTestServerHost host({}, {}, TARVEL_COMPONENT_SERVER_PROGRAM);
  const std::string events = EventsOf(host);
  auto seen = [&](const std::string& Line) {
    return WaitForEvents(events, [&](const Rows& l) { return Holds(l, Line); });
  };
  {
    TTarvelSession session(nullptr);
    session.SetSessionName("Eventos");
    TKindComponents::SetRemote(session, host);
    session.Open();
    EXPECT_EQ(seen("login Admin 1"), (Rows{"start", "connect 127.0.0.1 1", "login Admin 1"}));
  }
  seen("logout 1");
  // A connection that drops and comes back keeps its session.
  TRemoteDataSession* client = host.Connect();
  seen("login Admin 2");
  client->Disconnect();
  seen("disconnect 127.0.0.1 2");
  client->Reconnect();
  seen("reconnect 127.0.0.1 2");
  client->Logout();
  GetDataEngine().CloseDataSession(client);
  EXPECT_EQ(seen("logout 2"),
            (Rows{"start", "connect 127.0.0.1 1", "login Admin 1", "logout 1", "connect 127.0.0.1 2",
                  "login Admin 2", "disconnect 127.0.0.1 2", "reconnect 127.0.0.1 2", "logout 2"}));

  // The log the server wrote, through the log count and record events.
  TTarvelSession admin(nullptr);
  admin.SetSessionName("Registro");
  TKindComponents::SetRemote(admin, host);
  admin.SetRemotePort(host.AdminPort());
  admin.SetRemoteEncryption(true);
  admin.Open();
  const std::int32_t count = admin.GetRemoteLogCount();
  EXPECT_GE(count, 4);
  EXPECT_NE(admin.GetRemoteLogRecord(count).DateTime, 0);
  // The server may still be logging (a connection thread notes its close
  // after the logout event): far past the count there is no record.
  EXPECT_EQ(admin.GetRemoteLogRecord(count + 100000).DateTime, 0);
  admin.Close();

  EXPECT_EQ(host.Stop(), 0);
  EXPECT_EQ(testing::ReadServerEvents(events).back(), "stop");
  GetEngineInstance()->SetActive(false);
}

// A due scheduled event of the server runs its handler there.
TEST(ComponentServerTest, ScheduledEventsRunInTheServer) {
  GetDefaultEngine()->SetActive(true);
  TTestServerHost& host = ComponentHost();
  TTarvelSession admin(nullptr);
  admin.SetSessionName("Programador");
  TKindComponents::SetRemote(admin, host);
  admin.SetRemotePort(host.AdminPort());
  admin.SetRemoteEncryption(true);
  admin.Open();
  TServerEvent event;
  event.RunType = rtMinute;
  const TDateTime today = static_cast<int>(Now());
  event.StartDate = today - 1;
  event.EndDate = today + 1;
  event.StartTime = 0;
  event.EndTime = 0.99999;
  admin.AddRemoteEvent("Limpieza", event);
  const Rows lines = WaitForEvents(EventsOf(host), [](const Rows& l) { return Holds(l, "scheduled Limpieza"); });
  admin.DeleteRemoteEvent("Limpieza");
  EXPECT_TRUE(Holds(lines, "scheduled Limpieza"));
  admin.Close();
  GetEngineInstance()->SetActive(false);
}

// A server procedure runs in the server and sends back what its handler
// leaves in the session's parameters: here all it was given, BLOB and long
// memo included, and two of its own.
TEST(ComponentServerTest, AServerProcedureAnswersTheClient) {
  GetDefaultEngine()->SetActive(true);
  TTestServerHost& host = ComponentHost();
  TTarvelSession admin(nullptr);
  admin.SetSessionName("Procedimientos");
  TKindComponents::SetRemote(admin, host);
  admin.SetRemotePort(host.AdminPort());
  admin.SetRemoteEncryption(true);
  admin.Open();
  admin.AddRemoteProcedure("Eco", "Devuelve lo recibido");
  {
    TTarvelSession session(nullptr);
    session.SetSessionName("Cliente");
    TKindComponents::SetRemote(session, host);
    session.Open();
    TTarvelParams& p = session.RemoteParams();
    p.CreateParam(ftInteger, "Cantidad")->SetAsInteger(7);
    p.CreateParam(ftString, "Nombre")->SetAsString("P\xC3\xA9rez");
    p.CreateParam(ftBlob, "Datos")->SetAsBlob(std::string("\x00\x01\x02", 3));
    p.CreateParam(ftMemo, "Nota")->SetAsMemo(std::string(2000, 'n'));
    session.CallRemoteProcedure("Eco");
    ASSERT_EQ(p.Count(), 6);
    EXPECT_EQ(session.RemoteParamByName("Cantidad")->AsInteger(), 7);
    EXPECT_EQ(session.RemoteParamByName("Nombre")->AsString(), "P\xC3\xA9rez");
    EXPECT_EQ(session.RemoteParamByName("Datos")->AsString(), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(session.RemoteParamByName("Nota")->AsString(), std::string(2000, 'n'));
    EXPECT_EQ(session.RemoteParamByName("Procedimiento")->AsString(), "Eco");
    EXPECT_EQ(session.RemoteParamByName("Proceso")->AsInteger(), host.Pid());
  }
  admin.DeleteRemoteProcedure("Eco");
  admin.Close();
  GetEngineInstance()->SetActive(false);
}

}  // namespace
}  // namespace tarvel
