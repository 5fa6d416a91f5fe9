// The remote client as the session component sees it: TRemoteClientHooks
// over TRemoteDataSession, and the administration requests of a remote
// session in the engine-side administration form.

#include <cstring>

#include "engine/components/RemoteClientHooks.h"
#include "engine/server/RemoteSession.h"

namespace tarvel {

namespace {

// Carries the session component's connect, login, logout and identity calls to the
// TRemoteDataSession behind a session, and turns administration calls into requests of that remote
// session. DefaultRemoteClientHooks hands out one shared client, whose methods look the remote
// session up with RemoteSessionOf and have an answer ready when there is none. Administration aims
// a per-thread adapter at the session it found; the adapter forwards through its S pointer and
// repacks events, configuration, rights and log records between the remote and the engine forms.
// Texts pass through as they are: conversion to and from the engine's encoding happens in
// TComponentAdministration.
TEventSettings RemoteEventToEngine(const TRemoteEvent& Event) {
  TEventSettings e;
  e.Description = Event.Description;
  e.RunType = Event.RunType;
  e.StartDate = Event.StartDate;
  e.EndDate = Event.EndDate;
  e.StartTime = Event.StartTime;
  e.EndTime = Event.EndTime;
  e.Interval = Event.Interval;
  e.Days = Event.Days;
  e.DayOfMonth = Event.DayOfMonth;
  e.DayOfWeek = Event.DayOfWeek;
  e.Months = Event.Months;
  return e;
}

// The sending direction, used by AddEvent and ModifyEvent. LastRun is not filled in, so an add or
// modify never takes a last run time from the caller. A setting added here must be added to
// RemoteEventToEngine too, or an event that is read and written back loses it.
TRemoteEvent ToRemote(const TEventSettings& Event) {
  TRemoteEvent e;
  e.Description = Event.Description;
  e.RunType = Event.RunType;
  e.StartDate = Event.StartDate;
  e.EndDate = Event.EndDate;
  e.StartTime = Event.StartTime;
  e.EndTime = Event.EndTime;
  e.Interval = Event.Interval;
  e.Days = Event.Days;
  e.DayOfMonth = Event.DayOfMonth;
  e.DayOfWeek = Event.DayOfWeek;
  e.Months = Event.Months;
  return e;
}

// The administration requests of one remote session.
class TRemoteAdministration : public TServerAdministration {
 public:
  // Borrowed, not owned. Administration sets it before the adapter is handed out, and the methods
  // below use it without a null check, so an adapter made any other way must be given a session
  // first.
  TRemoteDataSession* S = nullptr;

  // The name lists all work like this one: the remote session fills a fresh local vector, so the
  // caller gets the names of this request and none left from an earlier one.
  std::vector<std::string> GetUserNames() override {
    std::vector<std::string> l;
    S->GetRemoteUserNames(l);
    return l;
  }
  TServerUser GetUser(const std::string& UserName) override {
    TServerUser u;
    // The record's fields are passed one by one as output arguments, so their order alone pairs
    // each with its meaning. Password and Description are both texts, and a swap would go
    // unnoticed by the compiler.
    S->GetRemoteUser(UserName, u.Password, u.Description, u.IsAdministrator, u.MaxConnections);
    return u;
  }
  void AddUser(const std::string& UserName, const TServerUser& User) override {
    S->AddRemoteUser(UserName, User.Password, User.Description, User.IsAdministrator,
                     User.MaxConnections);
  }
  void ModifyUser(const std::string& UserName, const TServerUser& User) override {
    S->ModifyRemoteUser(UserName, User.Password, User.Description, User.IsAdministrator,
                        User.MaxConnections);
  }
  void ModifyUserPassword(const std::string& UserName, const std::string& Password) override {
    S->ModifyRemoteUserPassword(UserName, Password);
  }
  void DeleteUser(const std::string& UserName) override { S->DeleteRemoteUser(UserName); }
  std::vector<std::string> GetDatabaseNames() override {
    std::vector<std::string> l;
    S->GetRemoteDatabaseNames(l);
    return l;
  }
  void GetDatabase(const std::string& DatabaseName, std::string& Description,
                   std::string& ServerPath) override {
    S->GetRemoteDatabase(DatabaseName, Description, ServerPath);
  }
  void AddDatabase(const std::string& DatabaseName, const std::string& Description,
                   const std::string& ServerPath) override {
    S->AddRemoteDatabase(DatabaseName, Description, ServerPath);
  }
  void ModifyDatabase(const std::string& DatabaseName, const std::string& Description,
                      const std::string& ServerPath) override {
    S->ModifyRemoteDatabase(DatabaseName, Description, ServerPath);
  }
  void DeleteDatabase(const std::string& DatabaseName) override {
    S->DeleteRemoteDatabase(DatabaseName);
  }
  std::vector<std::string> GetDatabaseUserNames(const std::string& DatabaseName) override {
    std::vector<std::string> l;
    S->GetRemoteDatabaseUserNames(DatabaseName, l);
    return l;
  }
  std::uint16_t GetDatabaseUser(const std::string& DatabaseName,
                                const std::string& UserName) override {
    // The remote session answers rights in 32 bits where the engine form has 16, so a local of the
    // wider type takes the answer and the cast keeps the low 16 bits: 3 comes back as 3. Starting
    // at 0 means no right bit is set unless the request sets it.
    std::uint32_t rights = 0;
    S->GetRemoteDatabaseUser(DatabaseName, UserName, rights);
    return static_cast<std::uint16_t>(rights);
  }
  void AddDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                       std::uint16_t Rights) override {
    S->AddRemoteDatabaseUser(DatabaseName, UserName, Rights);
  }
  void ModifyDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                          std::uint16_t Rights) override {
    S->ModifyRemoteDatabaseUser(DatabaseName, UserName, Rights);
  }
  void DeleteDatabaseUser(const std::string& DatabaseName, const std::string& UserName) override {
    S->DeleteRemoteDatabaseUser(DatabaseName, UserName);
  }
  std::vector<std::string> GetProcedureNames() override {
    std::vector<std::string> l;
    S->GetRemoteProcedureNames(l);
    return l;
  }
  std::string GetProcedure(const std::string& ProcedureName) override {
    std::string d;
    S->GetRemoteProcedure(ProcedureName, d);
    return d;
  }
  void AddProcedure(const std::string& ProcedureName, const std::string& Description) override {
    S->AddRemoteProcedure(ProcedureName, Description);
  }
  void ModifyProcedure(const std::string& ProcedureName, const std::string& Description) override {
    S->ModifyRemoteProcedure(ProcedureName, Description);
  }
  void DeleteProcedure(const std::string& ProcedureName) override {
    S->DeleteRemoteProcedure(ProcedureName);
  }
  std::vector<std::string> GetProcedureUserNames(const std::string& ProcedureName) override {
    std::vector<std::string> l;
    S->GetRemoteProcedureUserNames(ProcedureName, l);
    return l;
  }
  std::uint8_t GetProcedureUser(const std::string& ProcedureName,
                                const std::string& UserName) override {
    // As for database rights, but the engine form of procedure rights is a single byte, so the
    // cast below keeps the low 8 bits.
    std::uint32_t rights = 0;
    S->GetRemoteProcedureUser(ProcedureName, UserName, rights);
    return static_cast<std::uint8_t>(rights);
  }
  void AddProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                        std::uint8_t Rights) override {
    S->AddRemoteProcedureUser(ProcedureName, UserName, Rights);
  }
  void ModifyProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                           std::uint8_t Rights) override {
    S->ModifyRemoteProcedureUser(ProcedureName, UserName, Rights);
  }
  void DeleteProcedureUser(const std::string& ProcedureName, const std::string& UserName) override {
    S->DeleteRemoteProcedureUser(ProcedureName, UserName);
  }
  std::vector<std::string> GetEventNames() override {
    std::vector<std::string> l;
    S->GetRemoteEventNames(l);
    return l;
  }
  TEventSettings GetEvent(const std::string& EventName, TDateTime& LastRun) override {
    TRemoteEvent e;
    // The caller's value goes into the record before the request, so that if the request leaves
    // the field alone, the copy back below returns what the caller passed in.
    e.LastRun = LastRun;
    S->GetRemoteEvent(EventName, e);
    // The last run time travels through the reference parameter because RemoteEventToEngine does
    // not carry it over.
    LastRun = e.LastRun;
    return RemoteEventToEngine(e);
  }
  void AddEvent(const std::string& EventName, const TEventSettings& Event) override {
    S->AddRemoteEvent(EventName, ToRemote(Event));
  }
  void ModifyEvent(const std::string& EventName, const TEventSettings& Event) override {
    S->ModifyRemoteEvent(EventName, ToRemote(Event));
  }
  void DeleteEvent(const std::string& EventName) override { S->DeleteRemoteEvent(EventName); }
  TServerConfig GetConfig() override {
    TRemoteConfig c;
    TServerConfig r;
    // One request fills two objects: the single settings land in the remote record and are copied
    // below, while both address lists go straight into the result.
    S->GetRemoteConfig(c, r.AuthorizedAddresses, r.BlockedAddresses);
    r.DenyLogins = c.DenyLogins;
    r.MaxConnections = c.MaxConnections;
    r.ConnectTimeout = c.ConnectTimeout;
    r.DeadSessionInterval = c.DeadSessionInterval;
    r.DeadSessionExpires = c.DeadSessionExpires;
    r.MaxDeadSessions = c.MaxDeadSessions;
    r.TempDirectory = c.TempDirectory;
    return r;
  }
  // The seven settings and both address lists go out together, and no field can be marked as
  // unchanged. A caller that wants to alter one setting has to supply the others as they stand,
  // for example from GetConfig.
  void ModifyConfig(const TServerConfig& Config) override {
    TRemoteConfig c;
    c.DenyLogins = Config.DenyLogins;
    c.MaxConnections = Config.MaxConnections;
    c.ConnectTimeout = Config.ConnectTimeout;
    c.DeadSessionInterval = Config.DeadSessionInterval;
    c.DeadSessionExpires = Config.DeadSessionExpires;
    c.MaxDeadSessions = Config.MaxDeadSessions;
    c.TempDirectory = Config.TempDirectory;
    S->ModifyRemoteConfig(c, Config.AuthorizedAddresses, Config.BlockedAddresses);
  }
  std::int32_t GetLogCount() override { return S->GetRemoteLogCount(); }
  TDataLogRecord GetLogRecord(std::int32_t Number) override {
    const TRemoteLogRecord bytes = S->GetRemoteLogRecord(Number);
    TDataLogRecord r;
    // Ties the two record types together at compile time. If one grew without the other, the copy
    // below would read past the end of the bytes or drop the tail of the record. Only the size is
    // checked, not the order of the fields.
    static_assert(sizeof r == sizeof bytes);
    // Copied rather than cast, because a byte buffer need not be aligned for TDataLogRecord and
    // may not be read through a pointer to another type.
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
  }
  TDateTime GetUTCDateTime() override { return S->GetRemoteUTCDateTime(); }
  std::int64_t GetUpTime() override { return S->GetRemoteUpTime(); }
  double GetMemoryUsage() override { return S->GetRemoteMemoryUsage(); }
  std::int32_t GetSessionCount() override { return S->GetRemoteSessionCount(); }
  std::int32_t GetConnectedSessionCount() override {
    return S->GetRemoteConnectedSessionCount();
  }
  bool GetSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) override {
    TRemoteSessionInfo i;
    // A false answer leaves Info as the caller had it, so Info may be read only after true.
    if (!S->GetRemoteSessionInfo(SessionNum, i)) return false;
    Info.SessionID = i.SessionID;
    Info.CreatedOn = i.CreatedOn;
    Info.LastConnectedOn = i.LastConnectedOn;
    Info.UserName = i.UserName;
    Info.UserAddress = i.UserAddress;
    Info.IsEncryptedSession = i.IsEncryptedSession;
    // The one field whose name differs between the two forms: LastAddress there, LastUserAddress
    // here.
    Info.LastUserAddress = i.LastAddress;
    return true;
  }
  bool DisconnectSession(std::int32_t SessionID) override {
    return S->DisconnectRemoteSession(SessionID);
  }
  bool RemoveSession(std::int32_t SessionID) override { return S->RemoveRemoteSession(SessionID); }
  // The server's main listener is the one its administrators start and stop.
  void StartMainServer() override { S->StartRemoteServer(); }
  void StopMainServer() override { S->StopRemoteServer(); }
  void RemoveAllMemoryTables() override { S->RemoveAllRemoteMemoryTables(); }
  // This and the other text answers below are still in the engine's encoding;
  // TComponentAdministration applies FromEngine to them.
  std::string GetEngineVersion() override { return S->GetRemoteEngineVersion(); }
  std::string GetServerName() override { return S->GetRemoteServerName(); }
  std::string GetServerDescription() override { return S->GetRemoteServerDescription(); }
  std::string GetMainAddress() override { return S->GetRemoteMainAddress(); }
  std::string GetAdminAddress() override { return S->GetRemoteAdminAddress(); }
  std::int32_t GetMainPort() override { return S->GetRemoteMainPort(); }
  std::int32_t GetMainThreadCacheSize() override { return S->GetRemoteMainThreadCacheSize(); }
  std::int32_t GetAdminPort() override { return S->GetRemoteAdminPort(); }
  std::int32_t GetAdminThreadCacheSize() override { return S->GetRemoteAdminThreadCacheSize(); }
  TDateTime GetDateTime() override { return S->GetRemoteDateTime(); }
};

// Has no fields of its own. Each method works from the session it is given, which is what lets a
// single static instance serve all sessions.
class TRemoteClient : public TRemoteClientHooks {
 public:
  void Connect(TDataSession& Session, const TRemoteSettings& Settings) override {
    TRemoteDataSession* r = RemoteSessionOf(&Session);
    if (r == nullptr) {
      Session.CheckForConnection(false);  // a session without the client: not connected
      return;
    }
    // Connect takes no arguments, so the host, service, credentials and trace switch must be on
    // the remote session before it is called. Login takes none either and starts from the user and
    // password set here.
    r->SetHost(Settings.Host);
    r->SetService(Settings.Service);
    r->SetUserName(Settings.User);
    r->SetPassword(Settings.Password);
    r->SetTracing(Settings.Trace);
    r->Connect();
  }
  // With no remote session behind Session this does nothing and raises nothing; Logout behaves the
  // same way.
  void Login(TDataSession& Session) override {
    if (TRemoteDataSession* r = RemoteSessionOf(&Session)) r->Login();
  }
  void Logout(TDataSession& Session) override {
    if (TRemoteDataSession* r = RemoteSessionOf(&Session)) r->Logout();
  }
  TServerAdministration* Administration(TDataSession& Session) override {
    TRemoteDataSession* r = RemoteSessionOf(&Session);
    // The null answer has a meaning for TComponentAdministration, which treats a null target as
    // nothing to ask and gives its empty answers.
    if (r == nullptr) return nullptr;
    // Used only for the one call the component makes on this thread.
    thread_local TRemoteAdministration administration;
    // Each call aims the thread's one adapter anew. After Administration(A) and then
    // Administration(B) on the same thread, both returned pointers are equal and send to B, so the
    // pointer must not be kept across calls.
    administration.S = r;
    return &administration;
  }
  std::string UserName(const TDataSession& Session) override {
    // RemoteSessionOf wants a non-const session, hence the cast. The result is held as const, so
    // this method can only read from it.
    const TRemoteDataSession* r = RemoteSessionOf(const_cast<TDataSession*>(&Session));
    // The conditional binds more loosely than &&, so both tests must hold before the remote
    // session is asked: it exists and Session is remote. Otherwise the answer is an empty name.
    return r != nullptr && Session.IsRemote() ? r->UserName() : std::string();
  }
  std::int32_t RemoteID(const TDataSession& Session) override {
    const TRemoteDataSession* r = RemoteSessionOf(const_cast<TDataSession*>(&Session));
    // Follows the rule of UserName, with 0 as the answer for a session that is not remote.
    return r != nullptr && Session.IsRemote() ? r->RemoteID() : 0;
  }
  std::string UserAddress(const TDataSession& Session) override {
    const TRemoteDataSession* r = RemoteSessionOf(const_cast<TDataSession*>(&Session));
    return r != nullptr && Session.IsRemote() ? r->Address() : std::string();
  }
};

}  // namespace

TRemoteClientHooks* DefaultRemoteClientHooks() {
  // Built on the first call, which the language makes safe across threads, and kept until the
  // program ends. The pointer stays the function's own, so callers must not delete it.
  static TRemoteClient client;
  return &client;
}

}  // namespace tarvel
