// The database server of this process as the components administer it:
// TServerAdministration over the engine object's server operations.

#include "engine/base/DataEngine.h"
#include "engine/components/ServerAdministration.h"

namespace tarvel {

namespace {

// Adapts the engine's calls, which mostly answer through output parameters, to an interface that
// mostly returns values. It keeps no copy of server data, so each call asks the engine again, and
// it catches nothing, so an engine error reaches the caller as thrown. Text and rights pass in the
// engine's own form; turning them into UTF-8 and sets is left to the component side.
class TEngineServerAdministration : public TServerAdministration {
 public:
  // Only the reference is stored, so the engine must outlive this object.
  explicit TEngineServerAdministration(TDataEngine& Engine) : E(Engine) {}

  std::vector<std::string> GetUserNames() override {
    TNameList l;
    E.GetServerUserNames(l);
    return l;
  }
  TServerUser GetUser(const std::string& UserName) override {
    TServerUser u;
    // The engine fills the fields of the result one by one. Password and Description are both
    // strings, so swapping them would still compile.
    E.GetServerUser(UserName, u.Password, u.Description, u.IsAdministrator, u.MaxConnections);
    return u;
  }
  void AddUser(const std::string& UserName, const TServerUser& User) override {
    E.AddServerUser(UserName, User.Password, User.Description, User.IsAdministrator,
                    User.MaxConnections);
  }
  void ModifyUser(const std::string& UserName, const TServerUser& User) override {
    E.ModifyServerUser(UserName, User.Password, User.Description, User.IsAdministrator,
                       User.MaxConnections);
  }
  // Sends the password alone, so a caller need not read the user's other settings first, as it
  // would for ModifyUser.
  void ModifyUserPassword(const std::string& UserName, const std::string& Password) override {
    E.ModifyServerUserPassword(UserName, Password);
  }
  void DeleteUser(const std::string& UserName) override { E.DeleteServerUser(UserName); }
  std::vector<std::string> GetDatabaseNames() override {
    TNameList l;
    E.GetServerDatabaseNames(l);
    return l;
  }
  void GetDatabase(const std::string& DatabaseName, std::string& Description,
                   std::string& ServerPath) override {
    // The engine writes straight into the caller's strings. Description comes before ServerPath in
    // all the database calls, and only the position tells them apart.
    E.GetServerDatabase(DatabaseName, Description, ServerPath);
  }
  void AddDatabase(const std::string& DatabaseName, const std::string& Description,
                   const std::string& ServerPath) override {
    E.AddServerDatabase(DatabaseName, Description, ServerPath);
  }
  void ModifyDatabase(const std::string& DatabaseName, const std::string& Description,
                      const std::string& ServerPath) override {
    E.ModifyServerDatabase(DatabaseName, Description, ServerPath);
  }
  void DeleteDatabase(const std::string& DatabaseName) override {
    E.DeleteServerDatabase(DatabaseName);
  }
  std::vector<std::string> GetDatabaseUserNames(const std::string& DatabaseName) override {
    TNameList l;
    E.GetServerDatabaseUserNames(DatabaseName, l);
    return l;
  }
  std::uint16_t GetDatabaseUser(const std::string& DatabaseName,
                                const std::string& UserName) override {
    // The engine reports rights as a 32-bit integer while the interface carries 16 bits. The cast
    // loses no right, since the rights occupy bits 0 to 10: drRead with drRestore is 1025, or
    // 0x0401.
    std::int32_t rights = 0;
    E.GetServerDatabaseUser(DatabaseName, UserName, rights);
    return static_cast<std::uint16_t>(rights);
  }
  void AddDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                       std::uint16_t Rights) override {
    E.AddServerDatabaseUser(DatabaseName, UserName, Rights);
  }
  void ModifyDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                          std::uint16_t Rights) override {
    E.ModifyServerDatabaseUser(DatabaseName, UserName, Rights);
  }
  void DeleteDatabaseUser(const std::string& DatabaseName, const std::string& UserName) override {
    E.DeleteServerDatabaseUser(DatabaseName, UserName);
  }
  std::vector<std::string> GetProcedureNames() override {
    TNameList l;
    E.GetServerProcedureNames(l);
    return l;
  }
  std::string GetProcedure(const std::string& ProcedureName) override {
    std::string d;
    E.GetServerProcedure(ProcedureName, d);
    return d;
  }
  void AddProcedure(const std::string& ProcedureName, const std::string& Description) override {
    E.AddServerProcedure(ProcedureName, Description);
  }
  void ModifyProcedure(const std::string& ProcedureName, const std::string& Description) override {
    E.ModifyServerProcedure(ProcedureName, Description);
  }
  void DeleteProcedure(const std::string& ProcedureName) override {
    E.DeleteServerProcedure(ProcedureName);
  }
  std::vector<std::string> GetProcedureUserNames(const std::string& ProcedureName) override {
    TNameList l;
    E.GetServerProcedureUserNames(ProcedureName, l);
    return l;
  }
  std::uint8_t GetProcedureUser(const std::string& ProcedureName,
                                const std::string& UserName) override {
    std::int32_t rights = 0;
    E.GetServerProcedureUser(ProcedureName, UserName, rights);
    // Keeps the low eight bits, which is enough because the only procedure right, prExecute, sits
    // in bit 0.
    return static_cast<std::uint8_t>(rights);
  }
  void AddProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                        std::uint8_t Rights) override {
    E.AddServerProcedureUser(ProcedureName, UserName, Rights);
  }
  void ModifyProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                           std::uint8_t Rights) override {
    E.ModifyServerProcedureUser(ProcedureName, UserName, Rights);
  }
  void DeleteProcedureUser(const std::string& ProcedureName, const std::string& UserName) override {
    E.DeleteServerProcedureUser(ProcedureName, UserName);
  }
  std::vector<std::string> GetEventNames() override {
    TNameList l;
    E.GetServerEventNames(l);
    return l;
  }
  // The last run time has its own output parameter, because AddEvent and ModifyEvent take the same
  // TEventSettings but no run time.
  TEventSettings GetEvent(const std::string& EventName, TDateTime& LastRun) override {
    TEventSettings s;
    E.GetServerEvent(EventName, s, LastRun);
    return s;
  }
  void AddEvent(const std::string& EventName, const TEventSettings& Event) override {
    E.AddServerEvent(EventName, Event);
  }
  void ModifyEvent(const std::string& EventName, const TEventSettings& Event) override {
    E.ModifyServerEvent(EventName, Event);
  }
  void DeleteEvent(const std::string& EventName) override { E.DeleteServerEvent(EventName); }
  TServerConfig GetConfig() override {
    TServerConfig c;
    // The settings are matched by position. Several neighbours are plain numbers and the last two
    // are both address lists, so a changed order could compile and still mix them up; ModifyConfig
    // has to list them in the same order.
    E.GetServerConfig(c.DenyLogins, c.MaxConnections, c.ConnectTimeout, c.DeadSessionInterval,
                      c.DeadSessionExpires, c.MaxDeadSessions, c.TempDirectory,
                      c.AuthorizedAddresses, c.BlockedAddresses);
    return c;
  }
  // Sends the whole configuration. To change one setting, read the rest with GetConfig first, or
  // the defaults of a fresh TServerConfig are sent for them.
  void ModifyConfig(const TServerConfig& c) override {
    E.ModifyServerConfig(c.DenyLogins, c.MaxConnections, c.ConnectTimeout, c.DeadSessionInterval,
                         c.DeadSessionExpires, c.MaxDeadSessions, c.TempDirectory,
                         c.AuthorizedAddresses, c.BlockedAddresses);
  }
  std::int32_t GetLogCount() override { return E.GetServerLogCount(); }
  TDataLogRecord GetLogRecord(std::int32_t Number) override {
    return E.GetServerLogRecord(Number);
  }
  TDateTime GetUTCDateTime() override { return E.GetServerUTCDateTime(); }
  std::int64_t GetUpTime() override { return E.GetServerUpTime(); }
  double GetMemoryUsage() override { return E.GetServerMemoryUsage(); }
  std::int32_t GetSessionCount() override { return E.GetServerSessionCount(); }
  std::int32_t GetConnectedSessionCount() override { return E.GetServerConnectedSessionCount(); }
  // Looks a session up by number, whereas DisconnectSession and RemoveSession take its ID.
  // Info.SessionID links the two: a session with number 1 may have ID 9. A false result means that
  // Info should not be used.
  bool GetSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) override {
    return E.GetServerSessionInfo(SessionNum, Info);
  }
  bool DisconnectSession(std::int32_t SessionID) override {
    return E.DisconnectServerSession(SessionID);
  }
  bool RemoveSession(std::int32_t SessionID) override { return E.RemoveServerSession(SessionID); }
  void StartMainServer() override { E.StartMainServer(); }
  void StopMainServer() override { E.StopMainServer(); }
  void StartAdminServer() override { E.StartAdminServer(); }
  void StopAdminServer() override { E.StopAdminServer(); }
  std::string GetServerName() override {
    // The name needs both server mode and an existing server object. The pointer is tested before
    // it is used, so a client engine, or a server engine that has no server object, yields an
    // empty string.
    return E.IsServer && E.Server() != nullptr ? E.Server()->Name() : std::string();
  }

 private:
  // Not owned; the reference stays bound to the same engine for the object's whole life.
  TDataEngine& E;
};

}  // namespace

// The object is built on the first call, which the language makes thread-safe, and lasts until the
// process ends. Every caller gets the same address, so pointers can be compared, and none may
// delete it.
TServerAdministration* DefaultServerAdministration() {
  static TEngineServerAdministration administration(GetDataEngine());
  return &administration;
}

}  // namespace tarvel
