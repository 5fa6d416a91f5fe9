// The engine component in server mode administers the server object the
// engine holds.

#include <gtest/gtest.h>

#include <memory>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/TarvelEngine.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/DataServer.h"

namespace tarvel {
namespace {

using Texts = std::vector<std::string>;

// A configuration that records the entry operations it is asked for and
// knows one user, one database entry (rights 1025) and one event.
class TFakeConfiguration : public TServerConfigurationBase {
 public:
  // Holds the operations in the order they arrived. TFakeServer adds its start and stop calls to
  // the same list, so a test can check the order across both objects.
  Texts Calls;
  // Returns true so that an operation can log itself and report success in one expression.
  bool Record(const std::string& Text) {
    Calls.push_back(Text);
    return true;
  }
  // The name is in the engine's Windows-1252 form, where byte E9 is "é"; the test expects UTF-8 on
  // the component side.
  void GetUserList(TNameList& L) override { L.push_back("Jos\xE9"); }
  // The outputs are filled for every name, and only the result says whether the user exists. A
  // caller has to go by the result, not by the strings.
  bool GetUser(const std::string& N, std::string& P, std::string& D, bool& A,
               std::uint16_t& M) override {
    P = "pw", D = "Contable", A = true, M = 4;
    return N == "Jos\xE9";
  }
  // Writes out all its arguments, unlike ModifyUser, so that a test can check their order and
  // encoding. The flag appears as 0 or 1.
  bool AddUser(const std::string& N, const std::string& P, const std::string& D, bool A,
               std::uint16_t M) override {
    return Record("AddUser " + N + "," + P + "," + D + "," + std::to_string(A) + "," +
                  std::to_string(M));
  }
  bool ModifyUser(const std::string& N, const std::string&, const std::string&, bool,
                  std::uint16_t) override {
    return Record("ModifyUser " + N);
  }
  bool ModifyUserPassword(const std::string& N, const std::string&) override {
    return Record("ModifyUserPassword " + N);
  }
  bool DeleteUser(const std::string& N) override { return Record("DeleteUser " + N); }
  void GetAllDatabaseList(TNameList& L) override { L.push_back("Ventas"); }
  bool GetDatabase(const std::string& N, std::string& D, std::string& P) override {
    D = "desc", P = "/datos";
    return N == "Ventas";
  }
  bool AddDatabase(const std::string& N, const std::string&, const std::string&,
                   bool& E) override {
    E = false;
    return Record("AddDatabase " + N);
  }
  bool ModifyDatabase(const std::string& N, const std::string&, const std::string&,
                      bool& E) override {
    E = false;
    return Record("ModifyDatabase " + N);
  }
  bool DeleteDatabase(const std::string& N) override { return Record("DeleteDatabase " + N); }
  bool GetDatabaseUserList(const std::string&, TNameList& L) override {
    L.push_back("ana");
    return true;
  }
  // 1025 is 1024 + 1, the bits of drRestore and drRead. Using the lowest and the highest right
  // shows that the whole range survives the trip.
  bool GetDatabaseUser(const std::string&, const std::string& U, std::int32_t& R) override {
    R = 1025;
    return U == "ana";
  }
  bool AddDatabaseUser(const std::string& N, const std::string& U, std::int32_t R) override {
    return Record("AddDatabaseUser " + N + "," + U + "," + std::to_string(R));
  }
  bool ModifyDatabaseUser(const std::string& N, const std::string&, std::int32_t) override {
    return Record("ModifyDatabaseUser " + N);
  }
  bool DeleteDatabaseUser(const std::string& N, const std::string&) override {
    return Record("DeleteDatabaseUser " + N);
  }
  // The fake knows no procedures: the list stays empty and lookups return false, yet adding,
  // modifying and deleting are still recorded as successful.
  void GetAllProcedureList(TNameList&) override {}
  bool GetProcedure(const std::string&, std::string&) override { return false; }
  bool AddProcedure(const std::string& N, const std::string&) override {
    return Record("AddProcedure " + N);
  }
  bool ModifyProcedure(const std::string& N, const std::string&) override {
    return Record("ModifyProcedure " + N);
  }
  bool DeleteProcedure(const std::string& N) override { return Record("DeleteProcedure " + N); }
  bool GetProcedureUserList(const std::string&, TNameList&) override { return false; }
  bool GetProcedureUser(const std::string&, const std::string&, std::int32_t&) override {
    return false;
  }
  bool AddProcedureUser(const std::string& N, const std::string&, std::int32_t) override {
    return Record("AddProcedureUser " + N);
  }
  bool ModifyProcedureUser(const std::string& N, const std::string&, std::int32_t) override {
    return Record("ModifyProcedureUser " + N);
  }
  bool DeleteProcedureUser(const std::string& N, const std::string&) override {
    return Record("DeleteProcedureUser " + N);
  }
  void GetEventList(TNameList&) override {}
  // Both days hold the engine's 1, which stands for the first enumeration member. The description
  // has an "ñ" as byte F1, so reading the event also exercises the text conversion.
  bool GetEvent(const std::string& N, TEventSettings& S, TDateTime& L, bool&) override {
    S.Description = "Copia \xF1";
    S.DayOfMonth = 1;
    S.DayOfWeek = 1;
    L = 45001;
    return N == "Copia";
  }
  bool AddEvent(const std::string& N, const TEventSettings&) override {
    return Record("AddEvent " + N);
  }
  bool ModifyEvent(const std::string& N, const TEventSettings&) override {
    return Record("ModifyEvent " + N);
  }
  bool DeleteEvent(const std::string& N) override { return Record("DeleteEvent " + N); }
  // The five numbers all differ, so a setting that lands in the wrong place shows up: a timeout of
  // 300 cannot be mistaken for any of the others.
  void GetServer(bool& Deny, std::uint16_t& MaxConnect, std::uint16_t& Timeout,
                 std::uint16_t& DeadInterval, std::uint16_t& DeadExpires, std::uint16_t& MaxDead,
                 std::string& Temp, TNameList& Auth, TNameList& Block) override {
    Deny = true, MaxConnect = 10, Timeout = 300, DeadInterval = 30, DeadExpires = 60,
    MaxDead = 5, Temp = "/tmp";
    // Assignment replaces what the caller's list held, where the name lists above append.
    Auth = {"127.0.0.1"};
    Block = {};
  }
  void ModifyServer(bool, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                    std::uint16_t, const std::string&, const TNameList&,
                    const TNameList&) override {
    Record("ModifyServer");
  }
};

// Stands in for the database server with fixed answers and opens no listeners. The engine owns it
// once the maker has returned it, so a test holds only a plain pointer that is good while the
// engine keeps the server.
class TFakeServer : public TDataServerBase {
 public:
  // Must stay declared before Calls: members are initialised in declaration order, and Calls
  // refers to the vector inside this object.
  TFakeConfiguration Config;
  Texts& Calls = Config.Calls;
  std::string Name() const override { return "ORVAND"; }
  TServerConfigurationBase& Configuration() override { return Config; }
  void SetDeadSessionTimerInterval(std::uint32_t) override {}
  void StartAdminServer() override { Calls.push_back("StartAdminServer"); }
  void StopAdminServer() override { Calls.push_back("StopAdminServer"); }
  void StartMainServer() override { Calls.push_back("StartMainServer"); }
  void StopMainServer() override { Calls.push_back("StopMainServer"); }
  TDateTime GetUTCDateTime() override { return 46000.5; }
  std::int64_t GetUpTime() override { return 3600; }
  double GetMemoryUsage() override { return 12.5; }
  std::int32_t GetServerSessionCount() override { return 3; }
  std::int32_t GetServerConnectedSessionCount() override { return 2; }
  // The only session has number 1 but ID 9. Because the two differ, code that passes one where the
  // other belongs fails.
  bool GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) override {
    if (SessionNum != 1) return false;
    Info.SessionID = 9;
    Info.UserName = "Jos\xE9";
    return true;
  }
  bool DisconnectServerSession(std::int32_t SessionID) override { return SessionID == 9; }
  bool RemoveServerSession(std::int32_t SessionID) override { return SessionID == 9; }
};

class EngineServerAdministrationTest : public ::testing::Test {
 protected:
  // The engine instance and the data engine are shared by the whole process, so what one test sets
  // would reach the next. The instance is deactivated before its type changes, and the server
  // object is dropped even when there is no instance.
  void TearDown() override {
    if (GetEngineInstance() != nullptr) {
      GetEngineInstance()->SetActive(false);
      GetEngineInstance()->SetEngineType(etClient);  // the next test starts a client engine
    }
    GetDataEngine().SetServer(nullptr);
  }
  TTarvelEngineInstance& instance() { return *GetEngineInstance(); }
};

TEST_F(EngineServerAdministrationTest, AnInstanceAdministersTheEnginesServerByDefault) {
  TTarvelEngineInstance fresh;
  // No administration was set on this instance, so it must supply the default one. Comparing
  // addresses works because the default is a single static object.
  EXPECT_EQ(fresh.ServerAdministration(), DefaultServerAdministration());
}

// Server mode with no maker installed by the process makes the engine's
// own database server, whose listeners the activation starts.
TEST_F(EngineServerAdministrationTest, AServerEngineMakesTheDatabaseServer) {
  // Clears any maker that another test may have installed, so the result does not depend on the
  // order of the tests.
  TDataEngine::SetDataServerMaker(nullptr);
  testutil::TTableFolder folder;
  instance().SetActive(false);
  TTarvelEngineInstance& i = instance();
  // The instance is shared, so its addresses, ports and file name are saved here and put back
  // after the engine has been deactivated.
  const std::string mainAddress = i.ServerMainAddress(), adminAddress = i.ServerAdminAddress(),
                    configFile = i.ServerConfigFileName();
  const std::int32_t mainPort = i.ServerMainPort(), adminPort = i.ServerAdminPort();
  instance().SetServerAdministration(DefaultServerAdministration());
  instance().SetEngineType(etServer);
  instance().SetServerMainAddress("127.0.0.1");
  // Port 0 lets the operating system choose a free port, so the test cannot collide with a running
  // server. BoundPort above 0 then shows that the listener was really bound.
  instance().SetServerMainPort(0);
  instance().SetServerAdminAddress("127.0.0.1");
  instance().SetServerAdminPort(0);
  // Keeps the configuration in the test's own folder. Like the addresses and ports, it is set
  // before activation, which is when the server is made.
  instance().SetServerConfigFileName(folder.Native() + "/servidor.cfg");
  instance().SetActive(true);
  // The cast succeeds only for the real server class, so a fake left by another test would be
  // noticed.
  auto* server = dynamic_cast<TDataServer*>(GetDataEngine().Server());
  ASSERT_NE(server, nullptr);
  EXPECT_GT(server->MainListener().BoundPort(), 0);
  EXPECT_EQ(instance().Administration().GetSessionCount(), 0);
  instance().SetActive(false);
  // The maker was cleared at the start, so finding one now shows that activation installed the
  // default.
  EXPECT_TRUE(TDataEngine::HasDataServerMaker());
  i.SetServerMainAddress(mainAddress);
  i.SetServerAdminAddress(adminAddress);
  i.SetServerConfigFileName(configFile);
  i.SetServerMainPort(mainPort);
  i.SetServerAdminPort(adminPort);
}

TEST_F(EngineServerAdministrationTest, AServerEngineForwardsToTheServerObject) {
  instance().SetServerAdministration(DefaultServerAdministration());
  instance().SetEngineType(etServer);
  // The engine makes its server through the installed maker: this one
  // gives the fake.
  static TFakeServer* made = nullptr;
  // The lambda captures nothing, and can reach the pointer only because that is static. Ownership
  // moves to the engine with the returned unique_ptr, while the plain pointer lets the test look
  // inside.
  TDataEngine::SetDataServerMaker([](const TDataServerArgs&) -> std::unique_ptr<TDataServerBase> {
    auto owned = std::make_unique<TFakeServer>();
    made = owned.get();
    return owned;
  });
  instance().SetActive(true);
  // The maker is needed only during activation. Clearing it at once keeps the fake out of later
  // tests, and the server already made stays in place.
  TDataEngine::SetDataServerMaker(nullptr);
  // Stops the test if activation never called the maker, since the lines below use the pointer.
  ASSERT_NE(made, nullptr);
  TFakeServer* server = made;
  ASSERT_EQ(GetDataEngine().Server(), server);
  // Activation starts the administration server before the main one.
  EXPECT_EQ(server->Calls, (Texts{"StartAdminServer", "StartMainServer"}));
  TComponentAdministration admin = instance().Administration();

  data::TStringList names;
  admin.GetUserNames(names);
  // The byte E9 has become C3 A9, and the list's text ends each entry with a carriage return and
  // line feed.
  EXPECT_EQ(names.Text(), "Jos\xC3\xA9\r\n");
  std::string password, description;
  bool isAdmin = false;
  std::uint16_t maxConnections = 0;
  // The name goes in as UTF-8, and the fake recognises only the Windows-1252 form, so finding the
  // user proves the conversion on the way in.
  admin.GetUser("Jos\xC3\xA9", password, description, isAdmin, maxConnections);
  EXPECT_EQ(password + "|" + description + "|" + std::to_string(isAdmin) + "|" +
                std::to_string(maxConnections),
            "pw|Contable|1|4");
  admin.AddUser("Lu\xC3\xADs", "clave", "Jefe", false, 2);
  EXPECT_EQ(server->Calls.back(), "AddUser Lu\xEDs,clave,Jefe,0,2");
  admin.AddDatabaseUser("Ventas", "ana", {drRead, drRestore});
  EXPECT_EQ(server->Calls.back(), "AddDatabaseUser Ventas,ana,1025");
  TDatabaseRights rights;
  // The way back: 1025 passes through the 16-bit word and becomes the same set of two rights.
  admin.GetDatabaseUser("Ventas", "ana", rights);
  EXPECT_EQ(rights, (TDatabaseRights{drRead, drRestore}));

  TServerEvent event;
  TDateTime lastRun = 0;
  admin.GetEvent("Copia", event, lastRun);
  EXPECT_EQ(event.Description, "Copia \xC3\xB1");
  EXPECT_EQ(event.DayOfMonth, md1st);
  EXPECT_EQ(lastRun, 45001);

  bool deny = false;
  std::uint16_t maxConnect = 0, timeout = 0, deadInterval = 0, deadExpires = 0, maxDead = 0;
  std::string temp;
  data::TStringList authorized, blocked;
  // The old entry shows that GetConfig replaces a list's contents: the fake has no blocked
  // addresses, so the count must fall to 0.
  blocked.Add("viejo");
  admin.GetConfig(deny, maxConnect, timeout, deadInterval, deadExpires, maxDead, temp, authorized,
                  blocked);
  EXPECT_TRUE(deny);
  EXPECT_EQ(timeout, 300);
  EXPECT_EQ(authorized.Text(), "127.0.0.1\r\n");
  EXPECT_EQ(blocked.Count(), 0);

  EXPECT_EQ(admin.GetUpTime(), 3600);
  EXPECT_EQ(admin.GetConnectedSessionCount(), 2);
  EXPECT_EQ(admin.GetServerName(), "ORVAND");
  EXPECT_TRUE(admin.DisconnectSession(9));
  // 8 is not the ID of a session, and the refusal comes back as false, not as an exception.
  EXPECT_FALSE(admin.RemoveSession(8));
  admin.StopMainServer();
  EXPECT_EQ(server->Calls.back(), "StopMainServer");

  // The server's refusals come back as the engine's errors.
  try {
    // The fake returns false for this name, and the engine turns that into an exception carrying
    // an error code. The password variable only lends a string for the path.
    admin.GetDatabase("Compras", description, password);
    ADD_FAILURE() << "found";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTENODB);
  }
}

}  // namespace
}  // namespace tarvel
