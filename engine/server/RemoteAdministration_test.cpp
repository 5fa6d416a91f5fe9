// The server administration requests: each wrapper's request values and
// the reading of its reply against a scripted server, and the local
// session's answer without any request.

#include <gtest/gtest.h>

#include <map>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/server/RemotePeer_testutil.h"
#include "engine/server/RemoteSession.h"

namespace tarvel {
namespace {

using testing::AnswerConnect;
using testing::AnswerLogin;
using testing::Dbl;
using testing::I32;
using testing::I64;
using testing::TPeerLink;
using testing::TRecordedRequest;
using testing::TScriptedPeer;
using testing::U16;
using testing::U8;
using Texts = std::vector<std::string>;

// Ends each item with a semicolon instead of putting separators between items, so an empty list
// gives "" while a list holding one empty string gives ";".
std::string Join(const Texts& List) {
  std::string out;
  for (const auto& t : List) out += t + ";";
  return out;
}

std::string EventText(const TRemoteEvent& E) {
  std::string days, months;
  // Digits here, for readable output; the sample event's days come out as 1010001. EventValues
  // builds raw bytes from the same flags.
  for (bool d : E.Days) days += d ? '1' : '0';
  for (bool m : E.Months) months += m ? '1' : '0';
  return E.Description + "|" + std::to_string(E.RunType) + "|" + std::to_string(E.StartDate) +
         "|" + std::to_string(E.EndTime) + "|" + std::to_string(E.Interval) + "|" + days + "|" +
         std::to_string(E.DayOfMonth) + "|" + std::to_string(E.DayOfWeek) + "|" + months + "|" +
         std::to_string(E.LastRun);
}

// The one event behind both directions: its values are what the add and modify requests must carry
// and what the scripted reply to GetRemoteEvent holds. The dates and times are exact in binary, so
// they survive the trip unchanged. LastRun stays unset because only the reply carries it.
TRemoteEvent SampleEvent() {
  TRemoteEvent e;
  e.Description = "Copia";
  e.RunType = 3;
  e.StartDate = 45000.0;
  e.EndDate = 45100.0;
  e.StartTime = 0.25;
  e.EndTime = 0.75;
  e.Interval = 2;
  e.Days = {true, false, true, false, false, false, true};
  e.DayOfMonth = 36;  // the last given weekday
  e.DayOfWeek = 2;
  // The first and last month are set, so a month string that is shifted or cut short differs from
  // the expected one.
  e.Months[0] = e.Months[11] = true;
  return e;
}

// The event block as separate values.
Texts EventValues(const TRemoteEvent& E) {
  std::string days, months;
  // Each flag becomes one byte of value 1 or 0, not a digit. The sample's seven days are the bytes
  // 1 0 1 0 0 0 1. Appending char by char keeps the zero bytes, which a C string literal would end
  // at.
  for (bool d : E.Days) days += static_cast<char>(d ? 1 : 0);
  for (bool m : E.Months) months += static_cast<char>(m ? 1 : 0);
  // The order is the order on the wire, and the integer widths count too, as Interval is 16 bits
  // while RunType is 8. Description and LastRun are not part of the block; the cases that need
  // them add them around it with Concat.
  return {U8(E.RunType), Dbl(E.StartDate), Dbl(E.EndDate), Dbl(E.StartTime), Dbl(E.EndTime),
          U16(E.Interval), days, U8(E.DayOfMonth), U8(E.DayOfWeek), months};
}

// Takes A by value and returns it extended, so calls nest: the reply with the event is description
// plus block, then that plus the last run.
Texts Concat(Texts A, const Texts& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// One row of the table. Code serves twice: it selects the reply the scripted server gives, and it
// is the code expected at this row's place in the recorded requests. Call receives the session as
// an argument because the table is built before any session exists.
struct Case {
  std::uint16_t Code;
  Texts Request;                                      // values the client must send
  Texts Reply;                                        // values the server answers
  std::function<std::string(TRemoteDataSession&)> Call;  // runs the wrapper, shows its outputs
  std::string Shown;
};

// Rows run in table order against one connection and are matched to the recorded requests by
// position, so each Call must send exactly one request. Codes must be unique, since replies are
// looked up by code and a repeated one would overwrite the earlier reply.
std::vector<Case> Cases() {
  // The lambdas that need the event capture it by copy, because the returned cases outlive this
  // local.
  const TRemoteEvent event = SampleEvent();
  return {
      {850, {}, {I32(2), "Ana", "Luis"},
       [](TRemoteDataSession& s) {
         // The list starts with an old entry that is missing from the expected text, so the
         // wrapper must replace the contents, not append. On the wire a list is a 32-bit count
         // followed by that many strings.
         Texts l = {"viejo"};
         s.GetRemoteUserNames(l);
         return Join(l);
       },
       "Ana;Luis;"},
      {890, {"Luis"}, {"pw", "Contable", U8(1), U16(12)},
       [](TRemoteDataSession& s) {
         std::string p, d;
         // The starting values differ from the reply's 1 and 12, so the expected text can only
         // appear if both were really read.
         bool a = false;
         std::uint16_t m = 0;
         s.GetRemoteUser("Luis", p, d, a, m);
         return p + "|" + d + "|" + std::to_string(a) + "|" + std::to_string(m);
       },
       "pw|Contable|1|12"},
      {860, {"Luis", "pw", "Contable", U8(0), U16(3)}, {},
       [](TRemoteDataSession& s) {
         // With no outputs the shown text is empty. What this row checks is the request recorded
         // by the server, and that an empty reply is accepted without an exception.
         s.AddRemoteUser("Luis", "pw", "Contable", false, 3);
         return std::string();
       },
       ""},
      {870, {"Luis", "pw2", "Jefe", U8(1), U16(4)}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteUser("Luis", "pw2", "Jefe", true, 4);
         return std::string();
       },
       ""},
      {840, {"Luis", "nueva"}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteUserPassword("Luis", "nueva");
         return std::string();
       },
       ""},
      {880, {"Luis"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteUser("Luis");
         return std::string();
       },
       ""},
      {900, {}, {I32(1), "Ventas"},
       [](TRemoteDataSession& s) {
         Texts l;
         s.GetRemoteDatabaseNames(l);
         return Join(l);
       },
       "Ventas;"},
      {940, {"Ventas"}, {"Ventas 2026", "/datos/ventas"},
       [](TRemoteDataSession& s) {
         std::string d, p;
         s.GetRemoteDatabase("Ventas", d, p);
         return d + "|" + p;
       },
       "Ventas 2026|/datos/ventas"},
      {910, {"Ventas", "Desc", "/d"}, {},
       [](TRemoteDataSession& s) {
         s.AddRemoteDatabase("Ventas", "Desc", "/d");
         return std::string();
       },
       ""},
      {920, {"Ventas", "Otra", "/e"}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteDatabase("Ventas", "Otra", "/e");
         return std::string();
       },
       ""},
      {930, {"Ventas"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteDatabase("Ventas");
         return std::string();
       },
       ""},
      {950, {"Ventas"}, {I32(0)},
       [](TRemoteDataSession& s) {
         // A count of zero with no strings after it must still drop the old entry, giving the
         // empty text.
         Texts l = {"viejo"};
         s.GetRemoteDatabaseUserNames("Ventas", l);
         return Join(l);
       },
       ""},
      {990, {"Ventas", "Luis"}, {I32(0x505)},
       [](TRemoteDataSession& s) {
         // The rights arrive as a 32-bit value: 0x505 is 5 * 256 + 5 = 1285, so bits above the
         // lowest byte have to survive.
         std::uint32_t r = 0;
         s.GetRemoteDatabaseUser("Ventas", "Luis", r);
         return std::to_string(r);
       },
       "1285"},
      {960, {"Ventas", "Luis", I32(3)}, {},
       [](TRemoteDataSession& s) {
         s.AddRemoteDatabaseUser("Ventas", "Luis", 3);
         return std::string();
       },
       ""},
      {970, {"Ventas", "Luis", I32(7)}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteDatabaseUser("Ventas", "Luis", 7);
         return std::string();
       },
       ""},
      {980, {"Ventas", "Luis"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteDatabaseUser("Ventas", "Luis");
         return std::string();
       },
       ""},
      {901, {}, {I32(2), "Cerrar", "Abrir"},
       [](TRemoteDataSession& s) {
         Texts l;
         s.GetRemoteProcedureNames(l);
         return Join(l);
       },
       "Cerrar;Abrir;"},
      {941, {"Cerrar"}, {"Cierre de mes"},
       [](TRemoteDataSession& s) {
         std::string d;
         s.GetRemoteProcedure("Cerrar", d);
         return d;
       },
       "Cierre de mes"},
      {911, {"Cerrar", "D"}, {},
       [](TRemoteDataSession& s) {
         s.AddRemoteProcedure("Cerrar", "D");
         return std::string();
       },
       ""},
      {921, {"Cerrar", "E"}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteProcedure("Cerrar", "E");
         return std::string();
       },
       ""},
      {931, {"Cerrar"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteProcedure("Cerrar");
         return std::string();
       },
       ""},
      {951, {"Cerrar"}, {I32(1), "Ana"},
       [](TRemoteDataSession& s) {
         Texts l;
         s.GetRemoteProcedureUserNames("Cerrar", l);
         return Join(l);
       },
       "Ana;"},
      {991, {"Cerrar", "Ana"}, {I32(1)},
       [](TRemoteDataSession& s) {
         // Starts at 9 so that the expected 1 must come from the reply.
         std::uint32_t r = 9;
         s.GetRemoteProcedureUser("Cerrar", "Ana", r);
         return std::to_string(r);
       },
       "1"},
      {961, {"Cerrar", "Ana", I32(1)}, {},
       [](TRemoteDataSession& s) {
         s.AddRemoteProcedureUser("Cerrar", "Ana", 1);
         return std::string();
       },
       ""},
      {971, {"Cerrar", "Ana", I32(0)}, {},
       [](TRemoteDataSession& s) {
         s.ModifyRemoteProcedureUser("Cerrar", "Ana", 0);
         return std::string();
       },
       ""},
      {981, {"Cerrar", "Ana"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteProcedureUser("Cerrar", "Ana");
         return std::string();
       },
       ""},
      {1000, {}, {I32(1), "Copia"},
       [](TRemoteDataSession& s) {
         Texts l;
         s.GetRemoteEventNames(l);
         return Join(l);
       },
       "Copia;"},
      {1040, {"Copia"}, Concat(Concat({"Copia"}, EventValues(event)), {Dbl(45050.5)}),
       [](TRemoteDataSession& s) {
         TRemoteEvent e;
         s.GetRemoteEvent("Copia", e);
         return EventText(e);
       },
       [event] {
         // The expected text is built on the spot by calling this lambda: the sample event plus
         // the last run that the reply appends after the block, printed as 45050.500000.
         TRemoteEvent e = event;
         e.LastRun = 45050.5;
         return EventText(e);
       }()},
      {1010, Concat({"Copia", "Copia"}, EventValues(event)), {},
       [event](TRemoteDataSession& s) {
         // The request opens with two strings, the name argument and the event's Description,
         // which are equal here. The block follows without LastRun, so the client must not send
         // that field.
         s.AddRemoteEvent("Copia", event);
         return std::string();
       },
       ""},
      {1020, Concat({"Copia", "Copia"}, EventValues(event)), {},
       [event](TRemoteDataSession& s) {
         s.ModifyRemoteEvent("Copia", event);
         return std::string();
       },
       ""},
      {1030, {"Copia"}, {},
       [](TRemoteDataSession& s) {
         s.DeleteRemoteEvent("Copia");
         return std::string();
       },
       ""},
      {1060, {},
       {U8(1), U16(50), U16(30), U16(60), U16(300), U16(10), "/tmp/", I32(1), "10.0.0.*",
        I32(2), "1.2.3.4", "5.6.7.8"},
       [](TRemoteDataSession& s) {
         TRemoteConfig c;
         // Unlike the name lists, this call appends: "ya" is still there in the expected text,
         // ahead of the address from the reply. A caller that wants only the server's entries has
         // to pass empty lists.
         Texts authorized = {"ya"}, blocked;
         s.GetRemoteConfig(c, authorized, blocked);
         return std::to_string(c.DenyLogins) + "|" + std::to_string(c.MaxConnections) + "|" +
                std::to_string(c.ConnectTimeout) + "|" + std::to_string(c.DeadSessionInterval) +
                "|" + std::to_string(c.DeadSessionExpires) + "|" +
                std::to_string(c.MaxDeadSessions) + "|" + c.TempDirectory + "|" +
                Join(authorized) + "|" + Join(blocked);
       },
       "1|50|30|60|300|10|/tmp/|ya;10.0.0.*;|1.2.3.4;5.6.7.8;"},
      {1050,
       {U8(0), U16(5), U16(6), U16(7), U16(8), U16(9), "/t/", I32(0), I32(2), "a", "b"}, {},
       [](TRemoteDataSession& s) {
         // The distinct numbers 5 to 9 reveal any two fields sent in the wrong order. The empty
         // authorized list still sends its count of 0, which is how the reader knows that the next
         // count, 2, belongs to the blocked list.
         TRemoteConfig c{false, 5, 6, 7, 8, 9, "/t/"};
         s.ModifyRemoteConfig(c, {}, {"a", "b"});
         return std::string();
       },
       ""},
      {1070, {}, {I32(12)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteLogCount()); }, "12"},
      {1080, {I32(3)}, {std::string(416, '\x07')},
       [](TRemoteDataSession& s) {
         const TRemoteLogRecord r = s.GetRemoteLogRecord(3);
         // Reads the first and last of the 416 bytes, so a record that is cut short shows. The
         // expected "77" is two sevens side by side, not the number seventy-seven.
         return std::to_string(r[0]) + std::to_string(r[415]);
       },
       "77"},
      {1110, {}, {}, [](TRemoteDataSession& s) {
         s.StartRemoteServer();
         return std::string();
       }, ""},
      {1120, {}, {}, [](TRemoteDataSession& s) {
         s.StopRemoteServer();
         return std::string();
       }, ""},
      {1090, {}, {"Central"}, [](TRemoteDataSession& s) { return s.GetRemoteServerName(); },
       "Central"},
      {1100, {}, {"Oficina"},
       [](TRemoteDataSession& s) { return s.GetRemoteServerDescription(); }, "Oficina"},
      {1170, {}, {""}, [](TRemoteDataSession& s) { return s.GetRemoteMainAddress(); }, ""},
      {1150, {}, {I32(12005)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteMainPort()); }, "12005"},
      {1171, {}, {I32(10)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteMainThreadCacheSize()); },
       "10"},
      {1180, {}, {"127.0.0.1"}, [](TRemoteDataSession& s) { return s.GetRemoteAdminAddress(); },
       "127.0.0.1"},
      {1160, {}, {I32(12006)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteAdminPort()); }, "12006"},
      {1181, {}, {I32(4)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteAdminThreadCacheSize()); },
       "4"},
      {1130, {}, {I64(-1)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteUpTime()); }, "-1"},
      {1140, {}, {Dbl(0)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteMemoryUsage()); },
       "0.000000"},
      {1240, {}, {Dbl(46000.5)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteDateTime()); },
       "46000.500000"},
      {1250, {}, {Dbl(46000.25)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteUTCDateTime()); },
       "46000.250000"},
      {1190, {}, {I32(3)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteSessionCount()); }, "3"},
      {1200, {}, {I32(2)},
       [](TRemoteDataSession& s) { return std::to_string(s.GetRemoteConnectedSessionCount()); },
       "2"},
      {1210, {I32(1)},
       {U8(1), I32(44), Dbl(1.5), Dbl(2.5), "Ana", "10.0.0.2", U8(1), "10.0.0.3"},
       [](TRemoteDataSession& s) {
         TRemoteSessionInfo i;
         // The reply's leading byte says whether the session was found; here it is 1 and the
         // fields follow. The other test covers the 0 byte, which comes alone.
         const bool found = s.GetRemoteSessionInfo(1, i);
         return std::to_string(found) + "|" + std::to_string(i.SessionID) + "|" +
                std::to_string(i.CreatedOn) + "|" + std::to_string(i.LastConnectedOn) + "|" +
                i.UserName + "|" + i.UserAddress + "|" + std::to_string(i.IsEncryptedSession) +
                "|" + i.LastAddress;
       },
       "1|44|1.500000|2.500000|Ana|10.0.0.2|1|10.0.0.3"},
      {1220, {I32(44)}, {U8(1)},
       [](TRemoteDataSession& s) { return std::to_string(s.DisconnectRemoteSession(44)); }, "1"},
      {1230, {I32(45)}, {U8(0)},
       [](TRemoteDataSession& s) { return std::to_string(s.RemoveRemoteSession(45)); }, "0"},
  };
}

// Holds one session and, for the remote tests, the scripted server it talks to. A test creates
// FPeer first, then calls Session, then connects and logs in itself.
class RemoteAdministrationTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallRemoteSessions(); }
  void TearDown() override {
    // The session is closed while its server still exists, and only then is the server released.
    // The null check covers a test that ended before starting a session.
    if (FSession != nullptr) GetDataEngine().CloseDataSession(FSession);
    FPeer.reset();
  }
  // FPeer must already be set, because the port is taken from it here; without a peer the port is
  // left alone. Call it once per test: a second call would overwrite FSession, and TearDown closes
  // only the session held there. The returned pointer is not the caller's to delete.
  TRemoteDataSession* Session(bool Remote) {
    GetDataEngine().StartDataSession(FSession);
    FSession->SetIsRemote(Remote);
    TRemoteDataSession* r = RemoteSessionOf(FSession);
    if (FPeer) r->SetPort(FPeer->Port());
    r->SetUserName("Admin");
    r->SetPassword("clave");
    return r;
  }
  std::unique_ptr<TScriptedPeer> FPeer;
  TDataSession* FSession = nullptr;
};

// Runs the whole table over one connection, checking each wrapper's outputs as it goes and the
// recorded requests afterwards.
TEST_F(RemoteAdministrationTest, EachRequestCarriesItsValuesAndReadsItsReply) {
  const std::vector<Case> cases = Cases();
  std::map<std::uint16_t, Texts> replies;
  for (const Case& c : cases) replies[c.Code] = c.Reply;
  FPeer = std::make_unique<TScriptedPeer>(std::vector<TScriptedPeer::TScript>{
      [replies](TPeerLink& l) {
        AnswerConnect(l);
        AnswerLogin(l);
        // Serves requests until Read yields nothing. A code outside the table gets no answer,
        // which is the case for the request that Logout sends.
        while (auto r = l.Read()) {
          auto it = replies.find(r->Code);
          if (it != replies.end()) l.Reply(0, it->second);
        }
      }});
  TRemoteDataSession* s = Session(true);
  s->Connect();
  s->Login();
  // The code is streamed into the message because the rows share this line, and a failure would
  // otherwise not tell which one it was.
  for (const Case& c : cases) EXPECT_EQ(c.Call(*s), c.Shown) << c.Code;
  s->Logout();
  // The requests are read only after the script has finished, so the record is complete. Logout
  // comes first because the script keeps reading until the exchange ends.
  ASSERT_TRUE(FPeer->WaitDone());
  const auto requests = FPeer->Requests();
  // The three extra requests are connect and login before the table's and the logout after them.
  // This is an ASSERT because the loop below indexes requests[i + 2] and must not run past the
  // end.
  ASSERT_EQ(requests.size(), cases.size() + 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(requests[i + 2].Code, cases[i].Code);
    EXPECT_EQ(requests[i + 2].Values, cases[i].Request) << cases[i].Code;
  }
}

TEST_F(RemoteAdministrationTest, ErrorsAndNotFoundLeaveTheOutputsAlone) {
  FPeer = std::make_unique<TScriptedPeer>(std::vector<TScriptedPeer::TScript>{[](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    while (auto r = l.Read()) {
      // Not found is an ordinary reply with status 0 and a single 0 byte, so the wrapper returns
      // false and does not throw.
      if (r->Code == 1210) l.Reply(0, {U8(0)});
      // An error reply has a nonzero status and carries the error's details as values. The second
      // one, "Compras", is what the exception must show as ErrorDatabaseName.
      if (r->Code == 940 || r->Code == 850)
        l.Reply(TARVEL_REMOTENODB, {"", "Compras", "", "", "", "", "", "", I32(0), I32(0)});
    }
  }});
  TRemoteDataSession* s = Session(true);
  s->Connect();
  s->Login();
  TRemoteSessionInfo info;
  // A marker value: it survives only if the wrapper stops at the 0 byte and does not write to the
  // record.
  info.UserName = "sin tocar";
  EXPECT_FALSE(s->GetRemoteSessionInfo(0, info));
  EXPECT_EQ(info.UserName, "sin tocar");
  std::string description = "antes", path = "antes";
  try {
    s->GetRemoteDatabase("Compras", description, path);
    // Reached only when nothing was thrown. It records the failure without throwing, so the checks
    // on the outputs below still run.
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTENODB);
    EXPECT_EQ(e.ErrorDatabaseName, "Compras");
  }
  EXPECT_EQ(description, "antes");
  EXPECT_EQ(path, "antes");
}

// Pins what each kind of wrapper does locally: name lists are emptied, other outputs keep the
// caller's values, and returned values are zero, empty or false.
TEST_F(RemoteAdministrationTest, ALocalSessionSendsNothing) {
  // A local session has no connection: any request would fail.
  TRemoteDataSession* s = Session(false);
  Texts list = {"viejo"};
  s->GetRemoteUserNames(list);
  EXPECT_TRUE(list.empty());
  list = {"viejo"};
  s->GetRemoteDatabaseUserNames("x", list);
  EXPECT_TRUE(list.empty());
  std::string password = "p", description = "d";
  bool admin = true;
  std::uint16_t maxConnections = 9;
  s->GetRemoteUser("x", password, description, admin, maxConnections);
  // Joining the two strings checks both at once: "pd" means neither was changed.
  EXPECT_EQ(password + description, "pd");
  EXPECT_TRUE(admin);
  EXPECT_EQ(maxConnections, 9);
  // Calls without outputs have nothing to compare; the check is that they return without an
  // exception although there is no connection.
  s->AddRemoteUser("x", "y", "z", false, 1);
  s->DeleteRemoteDatabase("x");
  TRemoteConfig config;
  config.MaxConnections = 4;
  Texts authorized = {"a"}, blocked = {"b"};
  s->GetRemoteConfig(config, authorized, blocked);
  EXPECT_EQ(config.MaxConnections, 4);
  // The configuration lists keep their entries here, while the name lists above are emptied.
  EXPECT_EQ(authorized, Texts{"a"});
  EXPECT_EQ(s->GetRemoteLogRecord(1), TRemoteLogRecord{});
  EXPECT_EQ(s->GetRemoteLogCount(), 0);
  EXPECT_EQ(s->GetRemoteServerName(), "");
  EXPECT_EQ(s->GetRemoteUpTime(), 0);
  TRemoteSessionInfo info;
  EXPECT_FALSE(s->GetRemoteSessionInfo(1, info));
  EXPECT_FALSE(s->RemoveRemoteSession(1));
  TProcedureParameters out;
  // Two blobs are put in beforehand, so the empty result shows that the local call resets the
  // output parameters and does not merely leave them alone.
  out.Blobs.resize(2);
  s->CallRemoteProcedure("p", TProcedureParameters{}, out);
  EXPECT_TRUE(out.Blobs.empty());
  s->RemoveAllRemoteMemoryTables();
  // The local role is the plain session's.
  s->AddPassword("uno");
  EXPECT_TRUE(s->CheckForPassword("uno"));
  // Checked last, so it also shows that none of the calls above opened a connection on its own.
  EXPECT_FALSE(s->Connected());
}

}  // namespace
}  // namespace tarvel
