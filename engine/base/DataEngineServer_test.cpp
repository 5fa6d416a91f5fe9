/*
 * Exercises the server-side operations of TDataEngine against in-memory doubles. The engine is
 * given a fake server, which hands out a fake configuration; both append to one call log, so a
 * test can compare what the engine forwarded, and in which order, with an expected string. A table
 * of operations is run once accepted and once refused to check the forwards and the fields of the
 * thrown error. Further tests cover returned values, the engine with IsServer off, and the server
 * event callbacks, which need no fake server.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

// A configuration double: records each call as "Name(arg,...)" and answers
// Exists for the GetDatabase / GetProcedure checks that come before an
// entry operation, Answer for everything else.
class TFakeConfiguration : public TServerConfigurationBase {
 public:
  bool Answer = true;
  bool Exists = true;
  // Copied to the E out parameter by AddDatabase and ModifyDatabase whatever Answer says, so a
  // refusal can be staged with or without it.
  bool DirectoryError = false;
  // Shared log: TFakeServer appends here too, which makes the order between configuration and
  // server calls visible. It grows until a test clears it, so clear it before the step to be
  // measured.
  std::vector<std::string> Calls;

  // Logs first and then hands back Result, so a refused call leaves the same trace as an accepted
  // one. Call("GetUser(ann)", false) appends that text and returns false.
  bool Call(const std::string& Text, bool Result) {
    Calls.push_back(Text);
    return Result;
  }
  // Assigns the list, so old entries vanish here even if the caller did not clear them. The
  // per-database and per-procedure user lists below append instead.
  void GetUserList(TNameList& L) override { Calls.push_back("GetUserList"); L = {"a", "b"}; }
  bool GetUser(const std::string& N, std::string& P, std::string& D, bool& A,
               std::uint16_t& M) override {
    // The out parameters are filled even when the answer is false. The values are distinct so that
    // a mix-up between them shows in the combined string "pd19".
    P = "p", D = "d", A = true, M = 9;
    return Call("GetUser(" + N + ")", Answer);
  }
  bool AddUser(const std::string& N, const std::string& P, const std::string& D, bool A,
               std::uint16_t M) override {
    // std::to_string turns the bool into 1 or 0, so ("ann", "pw", "d", true, 4) is logged as
    // AddUser(ann,pw,d,1,4).
    return Call("AddUser(" + N + "," + P + "," + D + "," + std::to_string(A) + "," +
                    std::to_string(M) + ")", Answer);
  }
  bool ModifyUser(const std::string& N, const std::string& P, const std::string& D, bool A,
                  std::uint16_t M) override {
    return Call("ModifyUser(" + N + "," + P + "," + D + "," + std::to_string(A) + "," +
                    std::to_string(M) + ")", Answer);
  }
  bool ModifyUserPassword(const std::string& N, const std::string& P) override {
    return Call("ModifyUserPassword(" + N + "," + P + ")", Answer);
  }
  bool DeleteUser(const std::string& N) override { return Call("DeleteUser(" + N + ")", Answer); }
  void GetAllDatabaseList(TNameList& L) override { Calls.push_back("GetAllDatabaseList"); L = {"d"}; }
  // Answers with Exists rather than Answer, so a test can let this lookup succeed and still have
  // the operation that follows it refused.
  bool GetDatabase(const std::string& N, std::string& D, std::string& P) override {
    D = "desc", P = "path";
    return Call("GetDatabase(" + N + ")", Exists);
  }
  bool AddDatabase(const std::string& N, const std::string& D, const std::string& P,
                   bool& E) override {
    // Set before the answer is returned, since the caller needs both: the bool says the call was
    // refused, E says which kind of refusal it was.
    E = DirectoryError;
    return Call("AddDatabase(" + N + "," + D + "," + P + ")", Answer);
  }
  bool ModifyDatabase(const std::string& N, const std::string& D, const std::string& P,
                      bool& E) override {
    E = DirectoryError;
    return Call("ModifyDatabase(" + N + "," + D + "," + P + ")", Answer);
  }
  bool DeleteDatabase(const std::string& N) override {
    return Call("DeleteDatabase(" + N + ")", Answer);
  }
  bool GetDatabaseUserList(const std::string& N, TNameList& L) override {
    // Appends on purpose: if the engine passed on a list with old entries they would survive, and
    // the expectation of exactly {"u"} would fail.
    L.push_back("u");
    return Call("GetDatabaseUserList(" + N + ")", Answer);
  }
  bool GetDatabaseUser(const std::string& N, const std::string& U, std::int32_t& R) override {
    R = 5;
    return Call("GetDatabaseUser(" + N + "," + U + ")", Answer);
  }
  bool AddDatabaseUser(const std::string& N, const std::string& U, std::int32_t R) override {
    return Call("AddDatabaseUser(" + N + "," + U + "," + std::to_string(R) + ")", Answer);
  }
  bool ModifyDatabaseUser(const std::string& N, const std::string& U, std::int32_t R) override {
    return Call("ModifyDatabaseUser(" + N + "," + U + "," + std::to_string(R) + ")", Answer);
  }
  bool DeleteDatabaseUser(const std::string& N, const std::string& U) override {
    return Call("DeleteDatabaseUser(" + N + "," + U + ")", Answer);
  }
  void GetAllProcedureList(TNameList& L) override { Calls.push_back("GetAllProcedureList"); L = {"p"}; }
  // Plays the same part for procedure users as GetDatabase does for database users, and is steered
  // by Exists as well.
  bool GetProcedure(const std::string& N, std::string& D) override {
    D = "desc";
    return Call("GetProcedure(" + N + ")", Exists);
  }
  bool AddProcedure(const std::string& N, const std::string& D) override {
    return Call("AddProcedure(" + N + "," + D + ")", Answer);
  }
  bool ModifyProcedure(const std::string& N, const std::string& D) override {
    return Call("ModifyProcedure(" + N + "," + D + ")", Answer);
  }
  bool DeleteProcedure(const std::string& N) override {
    return Call("DeleteProcedure(" + N + ")", Answer);
  }
  bool GetProcedureUserList(const std::string& N, TNameList& L) override {
    L.push_back("u");
    return Call("GetProcedureUserList(" + N + ")", Answer);
  }
  bool GetProcedureUser(const std::string& N, const std::string& U, std::int32_t& R) override {
    R = 1;
    return Call("GetProcedureUser(" + N + "," + U + ")", Answer);
  }
  bool AddProcedureUser(const std::string& N, const std::string& U, std::int32_t R) override {
    return Call("AddProcedureUser(" + N + "," + U + "," + std::to_string(R) + ")", Answer);
  }
  bool ModifyProcedureUser(const std::string& N, const std::string& U, std::int32_t R) override {
    return Call("ModifyProcedureUser(" + N + "," + U + "," + std::to_string(R) + ")", Answer);
  }
  bool DeleteProcedureUser(const std::string& N, const std::string& U) override {
    return Call("DeleteProcedureUser(" + N + "," + U + ")", Answer);
  }
  void GetEventList(TNameList& L) override { Calls.push_back("GetEventList"); L = {"e"}; }
  bool GetEvent(const std::string& N, TEventSettings& S, TDateTime& L, bool& P) override {
    // Of the settings just Description is written; the other fields of S keep what the caller had
    // in them.
    S.Description = "desc", L = 12.5, P = true;
    return Call("GetEvent(" + N + ")", Answer);
  }
  bool AddEvent(const std::string& N, const TEventSettings& S) override {
    // The description stands for the whole settings record in the log, so differences in other
    // fields go unnoticed by these tests.
    return Call("AddEvent(" + N + "," + S.Description + ")", Answer);
  }
  bool ModifyEvent(const std::string& N, const TEventSettings& S) override {
    return Call("ModifyEvent(" + N + "," + S.Description + ")", Answer);
  }
  bool DeleteEvent(const std::string& N) override { return Call("DeleteEvent(" + N + ")", Answer); }
  void GetServer(bool& Deny, std::uint16_t& Max, std::uint16_t& Timeout, std::uint16_t& DI,
                 std::uint16_t& DE, std::uint16_t& MD, std::string& Temp, TNameList& Auth,
                 TNameList& Block) override {
    Calls.push_back("GetServer");
    // Each number is different, so two swapped out parameters would change the string "12345t"
    // that the test builds from them.
    Deny = true, Max = 1, Timeout = 2, DI = 3, DE = 4, MD = 5, Temp = "t", Auth = {"*"},
    Block = {"x"};
  }
  void ModifyServer(bool Deny, std::uint16_t Max, std::uint16_t Timeout, std::uint16_t DI,
                    std::uint16_t DE, std::uint16_t MD, const std::string& Temp,
                    const TNameList& Auth, const TNameList& Block) override {
    // The two lists are logged by size alone: {"*"} and {} end the text with 1,0. The timeout
    // appears as the engine passed it, after any adjustment made there.
    Calls.push_back("ModifyServer(" + std::to_string(Deny) + "," + std::to_string(Max) + "," +
                    std::to_string(Timeout) + "," + std::to_string(DI) + "," +
                    std::to_string(DE) + "," + std::to_string(MD) + "," + Temp + "," +
                    std::to_string(Auth.size()) + "," + std::to_string(Block.size()) + ")");
  }
};

// Server double that owns no state: calls that change something are written to the configuration's
// log, while queries return fixed values and leave no trace, so tests must check those by their
// result.
class TFakeServer : public TDataServerBase {
 public:
  explicit TFakeServer(TFakeConfiguration& Config) : FConfig(Config) {}
  std::string Name() const override { return "Central"; }
  TServerConfigurationBase& Configuration() override { return FConfig; }
  // Logged in milliseconds into the shared list, so a test can see that the timer is set after the
  // configuration has been written.
  void SetDeadSessionTimerInterval(std::uint32_t Ms) override {
    FConfig.Calls.push_back("Timer(" + std::to_string(Ms) + ")");
  }
  void StartAdminServer() override { FConfig.Calls.push_back("StartAdminServer"); }
  void StopAdminServer() override { FConfig.Calls.push_back("StopAdminServer"); }
  void StartMainServer() override { FConfig.Calls.push_back("StartMainServer"); }
  void StopMainServer() override { FConfig.Calls.push_back("StopMainServer"); }
  TDateTime GetUTCDateTime() override { return 45000.5; }
  std::int64_t GetUpTime() override { return 77; }
  double GetMemoryUsage() override { return 0; }
  std::int32_t GetServerSessionCount() override { return 3; }
  std::int32_t GetServerConnectedSessionCount() override { return 2; }
  bool GetServerSessionInfo(std::int32_t N, TServerSessionInfo& I) override {
    // The ID is written even when the answer is false: N = 1 gives 41 and true, N = 2 gives 42 and
    // false.
    I.SessionID = 40 + N;
    return N == 1;
  }
  // Accepts the one ID that GetServerSessionInfo reports for session 1, which is 41; another ID is
  // answered with false.
  bool DisconnectServerSession(std::int32_t Id) override { return Id == 41; }
  bool RemoveServerSession(std::int32_t Id) override { return Id == 41; }

 private:
  // A reference, not a copy, so the configuration has to outlive this server.
  TFakeConfiguration& FConfig;
};

// Gives each test a fresh engine already in server mode and wired to the fakes; a test that needs
// the other mode switches IsServer off itself.
class ServerFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine.IsServer = true;
    Engine.SetServer(std::make_unique<TFakeServer>(Config));
  }
  // Must stay declared before Engine. Members are destroyed in reverse order, so the engine goes
  // first and the configuration that the fake server refers to is still alive then.
  TFakeConfiguration Config;
  TDataEngine Engine;
};

// One table row: the operation, the answers the fakes give in the refused run, and the log and
// error expected from it. An empty Calls means the engine must refuse before it forwards anything.
struct TRefusal {
  const char* Name;
  std::function<void(TDataEngine&)> Call;
  bool Answer, Exists;
  const char* Calls;  // the calls made, joined by ' '
  TEngineErrorCode Code;
  // This and the next three are compared with the name fields of the error. An empty string is an
  // expectation too: that field must have been left empty.
  const char* User;
  const char* Database;
  const char* Procedure;
  const char* Event;
};

// Puts a blank between entries but none in front, so {"A", "B"} becomes "A B" and an empty log
// becomes "", which matches a row that expects no calls.
std::string Joined(const std::vector<std::string>& Calls) {
  std::string text;
  for (const auto& call : Calls) text += (text.empty() ? "" : " ") + call;
  return text;
}

TEST_F(ServerFacadeTest, EachOperationForwardsAndTurnsARefusalIntoItsError) {
  // The lambdas in the table capture these locals by reference and every row shares them, so they
  // must be declared before the table and live as long as it does.
  std::string s1, s2;
  bool b = false;
  std::uint16_t w = 0;
  std::int32_t r = 0;
  TEventSettings event, got;
  event.Description = "ev";
  TDateTime lastRun = 0;
  TNameList list{"stale"};
  // Expected codes follow a pattern. For users, an empty name gives 11290, a refused get, modify
  // or delete 11291 and a refused add 11292; procedures use 11299 to 11301 and events 11305 to
  // 11307 likewise. For databases 11293 also covers the names "mEmOrY" and "REMOTE_QUERY", refused
  // without a forward, the first whatever its letter case. Most database user and procedure user
  // rows expect two calls, because the owner is looked up before the entry is touched.
  const TRefusal cases[] = {
      {"GetServerUser", [&](TDataEngine& e) { e.GetServerUser("ann", s1, s2, b, w); }, false, true,
       "GetUser(ann)", 11291, "ann", "", "", ""},
      {"AddServerUser", [&](TDataEngine& e) { e.AddServerUser("ann", "pw", "d", true, 4); }, false,
       true, "AddUser(ann,pw,d,1,4)", 11292, "ann", "", "", ""},
      {"AddServerUser empty", [&](TDataEngine& e) { e.AddServerUser("", "pw", "d", true, 4); },
       true, true, "", 11290, "", "", "", ""},
      {"ModifyServerUser", [&](TDataEngine& e) { e.ModifyServerUser("ann", "pw", "d", false, 4); },
       false, true, "ModifyUser(ann,pw,d,0,4)", 11291, "ann", "", "", ""},
      {"ModifyServerUserPassword", [&](TDataEngine& e) { e.ModifyServerUserPassword("ann", "x"); },
       false, true, "ModifyUserPassword(ann,x)", 11291, "ann", "", "", ""},
      {"DeleteServerUser", [&](TDataEngine& e) { e.DeleteServerUser("ann"); }, false, true,
       "DeleteUser(ann)", 11291, "ann", "", "", ""},
      {"GetServerDatabase", [&](TDataEngine& e) { e.GetServerDatabase("db", s1, s2); }, true, false,
       "GetDatabase(db)", 11294, "", "db", "", ""},
      {"AddServerDatabase exists", [&](TDataEngine& e) { e.AddServerDatabase("db", "d", "p"); },
       false, true, "AddDatabase(db,d,p)", 11295, "", "db", "", ""},
      {"AddServerDatabase memory", [&](TDataEngine& e) { e.AddServerDatabase("mEmOrY", "d", "p"); },
       true, true, "", 11293, "", "mEmOrY", "", ""},
      {"AddServerDatabase remote query",
       [&](TDataEngine& e) { e.AddServerDatabase("REMOTE_QUERY", "d", "p"); }, true, true, "",
       11293, "", "REMOTE_QUERY", "", ""},
      {"AddServerDatabase empty", [&](TDataEngine& e) { e.AddServerDatabase("", "d", "p"); }, true,
       true, "", 11293, "", "", "", ""},
      {"ModifyServerDatabase", [&](TDataEngine& e) { e.ModifyServerDatabase("db", "d", "p"); },
       false, true, "ModifyDatabase(db,d,p)", 11294, "", "db", "", ""},
      {"DeleteServerDatabase", [&](TDataEngine& e) { e.DeleteServerDatabase("db"); }, false, true,
       "DeleteDatabase(db)", 11294, "", "db", "", ""},
      {"GetServerDatabaseUserNames", [&](TDataEngine& e) { e.GetServerDatabaseUserNames("db", list); },
       false, true, "GetDatabaseUserList(db)", 11294, "", "db", "", ""},
      {"GetServerDatabaseUser no database",
       [&](TDataEngine& e) { e.GetServerDatabaseUser("db", "ann", r); }, true, false,
       "GetDatabase(db)", 11294, "", "db", "", ""},
      {"GetServerDatabaseUser", [&](TDataEngine& e) { e.GetServerDatabaseUser("db", "ann", r); },
       false, true, "GetDatabase(db) GetDatabaseUser(db,ann)", 11297, "ann", "db", "", ""},
      {"AddServerDatabaseUser", [&](TDataEngine& e) { e.AddServerDatabaseUser("db", "ann", 3); },
       false, true, "GetDatabase(db) AddDatabaseUser(db,ann,3)", 11298, "ann", "db", "", ""},
      {"ModifyServerDatabaseUser",
       [&](TDataEngine& e) { e.ModifyServerDatabaseUser("db", "ann", 3); }, false, true,
       "GetDatabase(db) ModifyDatabaseUser(db,ann,3)", 11297, "ann", "db", "", ""},
      {"DeleteServerDatabaseUser", [&](TDataEngine& e) { e.DeleteServerDatabaseUser("db", "ann"); },
       false, true, "GetDatabase(db) DeleteDatabaseUser(db,ann)", 11297, "ann", "db", "", ""},
      {"GetServerProcedure", [&](TDataEngine& e) { e.GetServerProcedure("pr", s1); }, true, false,
       "GetProcedure(pr)", 11300, "", "", "pr", ""},
      {"AddServerProcedure", [&](TDataEngine& e) { e.AddServerProcedure("pr", "d"); }, false, true,
       "AddProcedure(pr,d)", 11301, "", "", "pr", ""},
      {"AddServerProcedure empty", [&](TDataEngine& e) { e.AddServerProcedure("", "d"); }, true,
       true, "", 11299, "", "", "", ""},
      {"ModifyServerProcedure", [&](TDataEngine& e) { e.ModifyServerProcedure("pr", "d"); }, false,
       true, "ModifyProcedure(pr,d)", 11300, "", "", "pr", ""},
      {"DeleteServerProcedure", [&](TDataEngine& e) { e.DeleteServerProcedure("pr"); }, false, true,
       "DeleteProcedure(pr)", 11300, "", "", "pr", ""},
      {"GetServerProcedureUserNames",
       [&](TDataEngine& e) { e.GetServerProcedureUserNames("pr", list); }, false, true,
       "GetProcedureUserList(pr)", 11300, "", "", "pr", ""},
      {"GetServerProcedureUser no procedure",
       [&](TDataEngine& e) { e.GetServerProcedureUser("pr", "ann", r); }, true, false,
       "GetProcedure(pr)", 11300, "", "", "pr", ""},
      {"GetServerProcedureUser", [&](TDataEngine& e) { e.GetServerProcedureUser("pr", "ann", r); },
       false, true, "GetProcedure(pr) GetProcedureUser(pr,ann)", 11303, "ann", "", "pr", ""},
      {"AddServerProcedureUser", [&](TDataEngine& e) { e.AddServerProcedureUser("pr", "ann", 1); },
       false, true, "GetProcedure(pr) AddProcedureUser(pr,ann,1)", 11304, "ann", "", "pr", ""},
      {"ModifyServerProcedureUser",
       [&](TDataEngine& e) { e.ModifyServerProcedureUser("pr", "ann", 0); }, false, true,
       "GetProcedure(pr) ModifyProcedureUser(pr,ann,0)", 11303, "ann", "", "pr", ""},
      {"DeleteServerProcedureUser",
       [&](TDataEngine& e) { e.DeleteServerProcedureUser("pr", "ann"); }, false, true,
       "GetProcedure(pr) DeleteProcedureUser(pr,ann)", 11303, "ann", "", "pr", ""},
      {"GetServerEvent", [&](TDataEngine& e) { e.GetServerEvent("ev", got, lastRun); }, false,
       true, "GetEvent(ev)", 11306, "", "", "", "ev"},
      {"AddServerEvent", [&](TDataEngine& e) { e.AddServerEvent("ev", event); }, false, true,
       "AddEvent(ev,ev)", 11307, "", "", "", "ev"},
      {"AddServerEvent empty", [&](TDataEngine& e) { e.AddServerEvent("", event); }, true, true, "",
       11305, "", "", "", ""},
      {"ModifyServerEvent", [&](TDataEngine& e) { e.ModifyServerEvent("ev", event); }, false, true,
       "ModifyEvent(ev,ev)", 11306, "", "", "", "ev"},
      {"DeleteServerEvent", [&](TDataEngine& e) { e.DeleteServerEvent("ev"); }, false, true,
       "DeleteEvent(ev)", 11306, "", "", "", "ev"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to failure messages, since the checks below sit on the same lines for
    // every row.
    SCOPED_TRACE(c.Name);
    const std::string calls = c.Calls;
    // Accepted: the same forwards, no error (names that are refused before
    // any forward, and the unknown-owner cases, have nothing to accept).
    if (!calls.empty() && std::string(c.Name).find(" no ") == std::string::npos) {
      // Drops what the previous row's refused run logged. Rows with " no " in their name skip this
      // run: with Exists true the engine would go on to the entry operation and log two calls,
      // while the row lists just the lookup. Keep that marker when adding such a row.
      Config.Calls.clear();
      Config.Answer = true;
      Config.Exists = true;
      EXPECT_NO_THROW(c.Call(Engine));
      EXPECT_EQ(Joined(Config.Calls), calls);
    }
    // Refused.
    Config.Calls.clear();
    // The accepted run left both flags true, so they are set again from the row. For a lookup such
    // as GetServerDatabase it is Exists that causes the refusal, otherwise it is Answer.
    Config.Answer = c.Answer;
    Config.Exists = c.Exists;
    try {
      c.Call(Engine);
      // Reached if the operation returned normally. It records a failure without leaving the test,
      // so the log is still compared and the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, c.Code);
      // The name comes from TFakeServer::Name and is expected in each error, also in those raised
      // before any forward.
      EXPECT_EQ(e.ErrorRemoteName, "Central");
      EXPECT_EQ(e.ErrorUserName, c.User);
      EXPECT_EQ(e.ErrorDatabaseName, c.Database);
      EXPECT_EQ(e.ErrorProcedureName, c.Procedure);
      EXPECT_EQ(e.ErrorEventName, c.Event);
    }
    // Outside the try block, so the log is checked whether or not an error came. For an unknown
    // owner it proves that the entry operation was not attempted after the failed lookup.
    EXPECT_EQ(Joined(Config.Calls), calls);
  }
}

TEST_F(ServerFacadeTest, AddServerDatabaseTellsADirectoryErrorApart) {
  Config.Answer = false;
  // Together with the refusal this changes the expected code. With the flag off, the table expects
  // 11295 from the add and 11294 from the modify; with it on, both must give 11293.
  Config.DirectoryError = true;
  try {
    Engine.AddServerDatabase("db", "d", "p");
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 11293);
  }
  try {
    Engine.ModifyServerDatabase("db", "d", "p");
    ADD_FAILURE() << "no error";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 11293);
  }
}

TEST_F(ServerFacadeTest, ListsValuesAndServerOperations) {
  // The old entry must be gone after the first call, and the same list is then reused so that each
  // later call has leftovers to get rid of.
  TNameList list{"stale"};
  Engine.GetServerUserNames(list);
  EXPECT_EQ(list, (TNameList{"a", "b"}));
  Engine.GetServerDatabaseUserNames("db", list);
  EXPECT_EQ(list, (TNameList{"u"})) << "cleared first";
  // The list already holds "u" from the call before, so without clearing it would now be {"u",
  // "u"}.
  Engine.GetServerProcedureUserNames("pr", list);
  EXPECT_EQ(list, (TNameList{"u"}));
  Engine.GetServerDatabaseNames(list);
  EXPECT_EQ(list, (TNameList{"d"}));
  Engine.GetServerProcedureNames(list);
  EXPECT_EQ(list, (TNameList{"p"}));
  Engine.GetServerEventNames(list);
  EXPECT_EQ(list, (TNameList{"e"}));

  std::string password, description;
  bool admin = false;
  std::uint16_t max = 0;
  Engine.GetServerUser("ann", password, description, admin, max);
  // Joins "p", "d", 1 for true and 9, which checks four out parameters with one comparison.
  EXPECT_EQ(password + description + std::to_string(admin) + std::to_string(max), "pd19");
  std::int32_t rights = 0;
  Engine.GetServerDatabaseUser("db", "ann", rights);
  EXPECT_EQ(rights, 5);
  TEventSettings event;
  TDateTime lastRun = 0;
  Engine.GetServerEvent("ev", event, lastRun);
  EXPECT_EQ(event.Description, "desc");
  // 12.5 has an exact binary form, so comparing the doubles for equality is sound.
  EXPECT_EQ(lastRun, 12.5);

  // Removes the calls of the list and get operations above, so that the comparison below sees the
  // configuration changes alone.
  Config.Calls.clear();
  // Values on both sides of the lower limit of 60: 10 and 59 are raised to 60, 60 stays, and 300
  // passes unchanged.
  for (std::uint16_t timeout : {10, 59, 60, 300}) {
    Engine.ModifyServerConfig(true, 5, timeout, 30, 100, 7, "tmp", {"*"}, {});
  }
  // Each change writes the configuration first and then sets the timer. The fourth argument, 30,
  // reaches the timer times 1000, hence Timer(30000) every time.
  EXPECT_EQ(Joined(Config.Calls),
            "ModifyServer(1,5,60,30,100,7,tmp,1,0) Timer(30000) "
            "ModifyServer(1,5,60,30,100,7,tmp,1,0) Timer(30000) "
            "ModifyServer(1,5,60,30,100,7,tmp,1,0) Timer(30000) "
            "ModifyServer(1,5,300,30,100,7,tmp,1,0) Timer(30000)");

  bool deny = false;
  std::uint16_t a = 0, b = 0, c = 0, d = 0, e = 0;
  std::string temp;
  TNameList auth, block;
  Engine.GetServerConfig(deny, a, b, c, d, e, temp, auth, block);
  EXPECT_TRUE(deny);
  // The five numbers and the temp string were set to 1, 2, 3, 4, 5 and "t" by the fake, so any
  // change of order in the engine's pass-through breaks the text.
  EXPECT_EQ(std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) +
                std::to_string(e) + temp,
            "12345t");
  EXPECT_EQ(auth, (TNameList{"*"}));
  EXPECT_EQ(block, (TNameList{"x"}));

  Config.Calls.clear();
  Engine.StartAdminServer();
  Engine.StartMainServer();
  Engine.StopMainServer();
  Engine.StopAdminServer();
  EXPECT_EQ(Joined(Config.Calls), "StartAdminServer StartMainServer StopMainServer StopAdminServer");
  EXPECT_EQ(Engine.GetServerUTCDateTime(), 45000.5);
  EXPECT_EQ(Engine.GetServerUpTime(), 77);
  EXPECT_EQ(Engine.GetServerSessionCount(), 3);
  EXPECT_EQ(Engine.GetServerConnectedSessionCount(), 2);
  TServerSessionInfo info;
  EXPECT_TRUE(Engine.GetServerSessionInfo(1, info));
  // 40 + 1 from the fake, which shows that the engine passed the session number on unchanged.
  EXPECT_EQ(info.SessionID, 41);
  EXPECT_FALSE(Engine.GetServerSessionInfo(2, info));
  EXPECT_TRUE(Engine.DisconnectServerSession(41));
  // The fake accepts 41, so 40 must bring its refusal back as a plain false, not as an error.
  EXPECT_FALSE(Engine.RemoveServerSession(40));
}

TEST_F(ServerFacadeTest, OutsideServerModeNothingHappens) {
  // SetUp has installed the fake server and turned the mode on. Just the flag changes here, so the
  // results below come from the flag and not from a missing server.
  Engine.IsServer = false;
  TNameList list{"stale"};
  // In server mode the empty name raises 11290. Here it must pass silently, so the mode has to be
  // tested before the name.
  EXPECT_NO_THROW(Engine.AddServerUser("", "", "", false, 0));
  EXPECT_NO_THROW(Engine.AddServerDatabase("Memory", "", ""));
  EXPECT_NO_THROW(Engine.DeleteServerUser("ann"));
  // A marker value: the fake would write 5, so a remaining -1 shows that the out parameter was
  // left alone.
  std::int32_t rights = -1;
  EXPECT_NO_THROW(Engine.GetServerDatabaseUser("db", "ann", rights));
  EXPECT_EQ(rights, -1);
  Engine.GetServerUserNames(list);
  // Lists differ from plain out parameters: the old entry is removed even though nothing is
  // forwarded.
  EXPECT_TRUE(list.empty());
  Engine.ModifyServerConfig(false, 1, 1, 1, 1, 1, "", {}, {});
  Engine.StartMainServer();
  // The fake would answer 77 here and 3 below. These queries are not logged, so the zeros are the
  // proof that it was not asked.
  EXPECT_EQ(Engine.GetServerUpTime(), 0);
  EXPECT_EQ(Engine.GetServerSessionCount(), 0);
  TServerSessionInfo info;
  EXPECT_FALSE(Engine.GetServerSessionInfo(1, info));
  EXPECT_FALSE(Engine.DisconnectServerSession(41));
  // Covers the operations that do log, among them ModifyServerConfig, which would otherwise leave
  // both a ModifyServer and a Timer entry.
  EXPECT_TRUE(Config.Calls.empty());
}

// Server events.
struct TEventLog {
  std::vector<std::string> Calls;
};

TEST(ServerEvents, FireOnlyInServerModeWithTheirCallback) {
  TDataEngine engine;
  TEventLog log;
  // Without callbacks: the defaults.
  engine.IsServer = true;
  EXPECT_EQ(engine.GetServerLogCount(), 0);
  const TDataLogRecord empty = engine.GetServerLogRecord(3);
  // The record is compared byte by byte with zeros, so padding counts too: the default record has
  // to be zeroed as a whole, not field by field.
  const std::vector<std::uint8_t> zeros(sizeof(TDataLogRecord), 0);
  EXPECT_EQ(std::memcmp(&empty, zeros.data(), sizeof(TDataLogRecord)), 0);
  EXPECT_EQ(engine.ServerConnect(true, "1.2.3.4"), nullptr);
  // Starts as true so that a default written by the engine would show.
  bool completed = true;
  engine.ServerScheduledEvent("ev", completed);
  EXPECT_TRUE(completed) << "left as the caller set it";

  // The lambda captures nothing and reaches the log through the pointer given beside it. The start
  // and log event callbacks are the ones that write to the log; the others are checked by what
  // they return.
  engine.SetServerStartCallback(&log, [](void* c) {
    static_cast<TEventLog*>(c)->Calls.push_back("start");
    return true;
  });
  engine.SetServerLogCountCallback(&log, [](void*, std::int32_t& n) {
    n = 17;
    return true;
  });
  // Echoes the requested number in ClientSession, so asking for record 9 must return 9 if the
  // number travels through intact.
  engine.SetServerLogRecordCallback(&log, [](void*, std::int32_t n, TDataLogRecord& r) {
    r.ClientSession = n;
    return true;
  });
  engine.SetServerLogEventCallback(&log, [](void* c, const TDataLogRecord& r) {
    static_cast<TEventLog*>(c)->Calls.push_back("log " + std::to_string(r.Category));
    return true;
  });
  // Static, so the lambda below can name it without a capture. Its address serves as the user
  // data; the value plays no part.
  static int userData = 0;
  engine.SetServerConnectCallback(&log, [](void*, bool, const std::string& a, TServerUserData& u) {
    // Sets the user data for this one address and otherwise leaves it as the engine passed it in.
    if (a == "1.2.3.4") u = &userData;
    return true;
  });
  engine.SetServerScheduledEventCallback(&log, [](void*, const std::string& n, bool& c) {
    // Stores the result of the comparison: true for "ok", false for any other event name.
    c = n == "ok";
    return true;
  });
  engine.SetServerLogoutCallback(&log, [](void*, TServerUserData& u) {
    u = nullptr;
    return true;
  });

  // The callbacks are installed by now, so the 0 in place of 17 and the empty log are due to the
  // mode alone.
  engine.IsServer = false;
  engine.ServerStart();
  EXPECT_EQ(engine.GetServerLogCount(), 0);
  EXPECT_TRUE(log.Calls.empty());

  engine.IsServer = true;
  engine.ServerStart();
  engine.ServerStop();  // no callback installed
  // Zeroed first, so that no field handed to the callback is indeterminate.
  TDataLogRecord record{};
  record.Category = lcWarning;
  engine.LogServerEvent(record);
  // Exactly two entries: the start made outside server mode and the stop without a callback add
  // nothing. The 1 is the numeric value of lcWarning.
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"start", "log 1"}));
  EXPECT_EQ(engine.GetServerLogCount(), 17);
  EXPECT_EQ(engine.GetServerLogRecord(9).ClientSession, 9);
  TServerUserData user = engine.ServerConnect(false, "1.2.3.4");
  EXPECT_EQ(user, &userData);
  // The user data goes in by reference, so the null set by the callback reaches the caller's
  // variable.
  engine.ServerLogout(user);
  EXPECT_EQ(user, nullptr);
  // Set to the opposite of the expected result, so the false has to come from the callback. The
  // next call then has to turn it from false back to true.
  completed = true;
  engine.ServerScheduledEvent("failing", completed);
  EXPECT_FALSE(completed);
  engine.ServerScheduledEvent("ok", completed);
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tarvel
