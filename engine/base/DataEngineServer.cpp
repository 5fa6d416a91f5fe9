// TDataEngine's server administration facade and server events.

#include <algorithm>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// Codes of the procedure and event administration errors.
constexpr TEngineErrorCode kInvalidProcedure = 11299, kNoProcedure = 11300,
                           kDuplicateProcedure = 11301, kNoProcedureUser = 11303,
                           kDuplicateProcedureUser = 11304, kInvalidEvent = 11305,
                           kNoEvent = 11306, kDuplicateEvent = 11307;

// Raises Code with the server's name as the remote name and the named
// items as context.
[[noreturn]] void AdminError(TDataEngine& Engine, TDataServerBase* Server, TEngineErrorCode Code,
                             const std::string& User = {}, const std::string& Database = {},
                             const std::string& Procedure = {}, const std::string& Event = {}) {
  // The positions matter here: user and database follow the server name, procedure and event sit
  // after four unused strings, and the two trailing numbers are always 0. Server is dereferenced
  // at once, so callers return on a null server before they get here. Callers also write nothing
  // after the call to stop the flow, so RaiseError must leave by throwing; returning from a
  // noreturn function is undefined behaviour.
  Engine.RaiseError(Code, Server->Name(), User, Database, {}, {}, {}, {}, Procedure, Event, 0, 0);
}

}  // namespace

// Takes ownership of Server and replaces whatever the engine held before. Passing null leaves the
// engine holding no server object. Unlike MakeServer, this does not look at IsServer.
void TDataEngine::SetServer(std::unique_ptr<TDataServerBase> Server) {
  FServer = std::move(Server);
}

namespace {
// Holds one maker for the whole process, shared by all engines. Being a function-local static, it
// is initialised on first use, so another source file can register a maker during its own static
// initialisation without depending on link order. It is returned by reference so that
// SetDataServerMaker can assign through it. Later assignments are not synchronised, so register
// the maker before other threads use it.
TDataServerMaker& ServerMaker() {
  static TDataServerMaker maker = nullptr;
  return maker;
}
}  // namespace

// Affects each engine that calls MakeServer afterwards; servers already made are left alone.
// Passing null unregisters the maker, after which HasDataServerMaker returns false and MakeServer
// does nothing.
void TDataEngine::SetDataServerMaker(TDataServerMaker Maker) { ServerMaker() = Maker; }
bool TDataEngine::HasDataServerMaker() { return ServerMaker() != nullptr; }

// Builds the server through the registered maker and replaces the one in FServer. IsServer must be
// set and a maker registered beforehand; if either is missing the call returns silently with
// FServer unchanged, so a caller that needs to know can ask HasDataServerMaker first.
void TDataEngine::MakeServer(const TDataServerArgs& Args) {
  if (IsServer && ServerMaker() != nullptr) FServer = ServerMaker()(Args);
}


// ---- users ------------------------------------------------------------------------

void TDataEngine::GetServerUserNames(TNameList& List) {
  // Cleared before the server is looked up, so without an active server the caller gets an empty
  // list instead of names left from an earlier call.
  List.clear();
  if (TDataServerBase* server = ActiveServer()) server->Configuration().GetUserList(List);
}

// Reads one user's entry into the output parameters. With no active server it returns without an
// error and without touching them, so callers should initialise them first. An unknown user raises
// TARVEL_REMOTENOUSER instead.
void TDataEngine::GetServerUser(const std::string& UserName, std::string& UserPassword,
                                std::string& UserDescription, bool& IsAdministrator,
                                std::uint16_t& MaxConnections) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().GetUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                       MaxConnections))
    AdminError(*this, server, TARVEL_REMOTENOUSER, UserName);
}

void TDataEngine::AddServerUser(const std::string& UserName, const std::string& UserPassword,
                                const std::string& UserDescription, bool IsAdministrator,
                                std::uint16_t MaxConnections) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // The empty name is caught before the configuration is asked, because a false result from
  // AddUser is always reported as a duplicate user, which would mislead here.
  if (UserName.empty()) AdminError(*this, server, TARVEL_REMOTEINVUSER);
  if (!server->Configuration().AddUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                       MaxConnections))
    AdminError(*this, server, TARVEL_REMOTEDUPUSER, UserName);
}

// Passes all four attributes to the configuration, so a caller that wants to change just one
// should read the others with GetServerUser first. A false result is reported as an unknown user.
void TDataEngine::ModifyServerUser(const std::string& UserName, const std::string& UserPassword,
                                   const std::string& UserDescription, bool IsAdministrator,
                                   std::uint16_t MaxConnections) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().ModifyUser(UserName, UserPassword, UserDescription,
                                          IsAdministrator, MaxConnections))
    AdminError(*this, server, TARVEL_REMOTENOUSER, UserName);
}

// Changes the password alone, without the caller having to supply the description, administrator
// flag and connection limit that ModifyServerUser takes.
void TDataEngine::ModifyServerUserPassword(const std::string& UserName,
                                           const std::string& UserPassword) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().ModifyUserPassword(UserName, UserPassword))
    AdminError(*this, server, TARVEL_REMOTENOUSER, UserName);
}

void TDataEngine::DeleteServerUser(const std::string& UserName) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().DeleteUser(UserName))
    AdminError(*this, server, TARVEL_REMOTENOUSER, UserName);
}

// ---- databases ----------------------------------------------------------------------

void TDataEngine::GetServerDatabaseNames(TNameList& List) {
  List.clear();
  if (TDataServerBase* server = ActiveServer()) server->Configuration().GetAllDatabaseList(List);
}

// With no active server the description and path keep the values the caller passed in; an unknown
// database raises TARVEL_REMOTENODB.
void TDataEngine::GetServerDatabase(const std::string& DatabaseName,
                                    std::string& DatabaseDescription, std::string& ServerPath) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().GetDatabase(DatabaseName, DatabaseDescription, ServerPath))
    AdminError(*this, server, TARVEL_REMOTENODB, {}, DatabaseName);
}

void TDataEngine::AddServerDatabase(const std::string& DatabaseName,
                                    const std::string& DatabaseDescription,
                                    const std::string& ServerPath) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // An empty name and the two reserved names are refused whatever their letter case, so "MEMORY"
  // and "remote_query" fail just like "Memory". AdminError does not return, so a refused name
  // never reaches AddDatabase.
  if (DatabaseName.empty() || CompareTextInsensitive(DatabaseName, "Memory") == 0 ||
      CompareTextInsensitive(DatabaseName, "Remote_Query") == 0)
    AdminError(*this, server, TARVEL_REMOTEINVDB, {}, DatabaseName);
  // AddDatabase reports two kinds of failure through one false result, and this flag tells them
  // apart. It starts as false so that a failure that leaves it alone counts as a duplicate name.
  bool directoryError = false;
  if (!server->Configuration().AddDatabase(DatabaseName, DatabaseDescription, ServerPath,
                                           directoryError)) {
    // The directory failure must be tested first. The duplicate error below has no condition of
    // its own and is reached only because this call does not return when the flag is set.
    if (directoryError) AdminError(*this, server, TARVEL_REMOTEINVDB, {}, DatabaseName);
    AdminError(*this, server, TARVEL_REMOTEDUPDB, {}, DatabaseName);
  }
}

void TDataEngine::ModifyServerDatabase(const std::string& DatabaseName,
                                       const std::string& DatabaseDescription,
                                       const std::string& ServerPath) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // Works as in AddServerDatabase, except that a failure without the flag means the database was
  // not found: ServerPath trouble gives TARVEL_REMOTEINVDB, an unknown name gives
  // TARVEL_REMOTENODB.
  bool directoryError = false;
  if (!server->Configuration().ModifyDatabase(DatabaseName, DatabaseDescription, ServerPath,
                                              directoryError)) {
    if (directoryError) AdminError(*this, server, TARVEL_REMOTEINVDB, {}, DatabaseName);
    AdminError(*this, server, TARVEL_REMOTENODB, {}, DatabaseName);
  }
}

void TDataEngine::DeleteServerDatabase(const std::string& DatabaseName) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().DeleteDatabase(DatabaseName))
    AdminError(*this, server, TARVEL_REMOTENODB, {}, DatabaseName);
}

// The list is emptied before anything can fail, so it holds no old names even when there is no
// active server. No separate CheckDatabase call is needed, since a false result from the list
// lookup is itself reported as a missing database.
void TDataEngine::GetServerDatabaseUserNames(const std::string& DatabaseName, TNameList& List) {
  List.clear();
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().GetDatabaseUserList(DatabaseName, List))
    AdminError(*this, server, TARVEL_REMOTENODB, {}, DatabaseName);
}

namespace {

// The database must exist before its entries are looked at.
void CheckDatabase(TDataEngine& Engine, TDataServerBase* Server, const std::string& Name) {
  // GetDatabase serves purely as an existence test; the description and path it fills in are
  // thrown away.
  std::string description, path;
  if (!Server->Configuration().GetDatabase(Name, description, path))
    Engine.RaiseError(TARVEL_REMOTENODB, Server->Name(), {}, Name, {}, {}, {}, {}, {}, {}, 0, 0);
}

// The procedure counterpart of CheckDatabase. It returns quietly when the procedure exists and
// raises kNoProcedure otherwise, so code after the call can rely on the entry having been found.
void CheckProcedure(TDataEngine& Engine, TDataServerBase* Server, const std::string& Name) {
  std::string description;
  if (!Server->Configuration().GetProcedure(Name, description))
    Engine.RaiseError(kNoProcedure, Server->Name(), {}, {}, {}, {}, {}, {}, Name, {}, 0, 0);
}

}  // namespace

void TDataEngine::GetServerDatabaseUser(const std::string& DatabaseName,
                                        const std::string& AuthorizedUser,
                                        std::int32_t& UserRights) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // Checking the database first keeps the two errors apart. For user "ann" in an unknown database
  // "Sales", the caller gets TARVEL_REMOTENODB for "Sales"; only when "Sales" exists does a failed
  // user lookup give TARVEL_REMOTENODBUSER. Without this step both cases would be blamed on the
  // user.
  CheckDatabase(*this, server, DatabaseName);
  if (!server->Configuration().GetDatabaseUser(DatabaseName, AuthorizedUser, UserRights))
    AdminError(*this, server, TARVEL_REMOTENODBUSER, AuthorizedUser, DatabaseName);
}

void TDataEngine::AddServerDatabaseUser(const std::string& DatabaseName,
                                        const std::string& AuthorizedUser,
                                        std::int32_t RightsToAssign) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  CheckDatabase(*this, server, DatabaseName);
  // The database is known to exist by now, so a false result is reported as the user already
  // having an entry in it.
  if (!server->Configuration().AddDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign))
    AdminError(*this, server, TARVEL_REMOTEDUPDBUSER, AuthorizedUser, DatabaseName);
}

// Changes an entry that must already exist: a user without one gets TARVEL_REMOTENODBUSER and is
// not added here. AddServerDatabaseUser creates the entry.
void TDataEngine::ModifyServerDatabaseUser(const std::string& DatabaseName,
                                           const std::string& AuthorizedUser,
                                           std::int32_t RightsToAssign) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  CheckDatabase(*this, server, DatabaseName);
  if (!server->Configuration().ModifyDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign))
    AdminError(*this, server, TARVEL_REMOTENODBUSER, AuthorizedUser, DatabaseName);
}

// Removes the user's entry for this one database; DeleteServerUser is the call for the user
// itself. Deleting an entry that is not there is an error, not a silent success.
void TDataEngine::DeleteServerDatabaseUser(const std::string& DatabaseName,
                                           const std::string& AuthorizedUser) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  CheckDatabase(*this, server, DatabaseName);
  if (!server->Configuration().DeleteDatabaseUser(DatabaseName, AuthorizedUser))
    AdminError(*this, server, TARVEL_REMOTENODBUSER, AuthorizedUser, DatabaseName);
}

// ---- procedures ---------------------------------------------------------------------

void TDataEngine::GetServerProcedureNames(TNameList& List) {
  List.clear();
  if (TDataServerBase* server = ActiveServer())
    server->Configuration().GetAllProcedureList(List);
}

// The description is left as it was when no server is active, and an unknown procedure raises
// kNoProcedure.
void TDataEngine::GetServerProcedure(const std::string& ProcedureName,
                                     std::string& ProcedureDescription) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().GetProcedure(ProcedureName, ProcedureDescription))
    AdminError(*this, server, kNoProcedure, {}, {}, ProcedureName);
}

void TDataEngine::AddServerProcedure(const std::string& ProcedureName,
                                     const std::string& ProcedureDescription) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // An empty name gets its own code, 11299, with no procedure name as context. Left to
  // AddProcedure, a refusal would come out as 11301, the duplicate error.
  if (ProcedureName.empty()) AdminError(*this, server, kInvalidProcedure);
  if (!server->Configuration().AddProcedure(ProcedureName, ProcedureDescription))
    AdminError(*this, server, kDuplicateProcedure, {}, {}, ProcedureName);
}

void TDataEngine::ModifyServerProcedure(const std::string& ProcedureName,
                                        const std::string& ProcedureDescription) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().ModifyProcedure(ProcedureName, ProcedureDescription))
    AdminError(*this, server, kNoProcedure, {}, {}, ProcedureName);
}

void TDataEngine::DeleteServerProcedure(const std::string& ProcedureName) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().DeleteProcedure(ProcedureName))
    AdminError(*this, server, kNoProcedure, {}, {}, ProcedureName);
}

// Reports a missing procedure straight from the list lookup, so it does not go through
// CheckProcedure as the single-user methods below do. The list is empty when no server is active.
void TDataEngine::GetServerProcedureUserNames(const std::string& ProcedureName, TNameList& List) {
  List.clear();
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().GetProcedureUserList(ProcedureName, List))
    AdminError(*this, server, kNoProcedure, {}, {}, ProcedureName);
}

void TDataEngine::GetServerProcedureUser(const std::string& ProcedureName,
                                         const std::string& AuthorizedUser,
                                         std::int32_t& UserRights) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // Separates an unknown procedure (11300) from a known procedure on which the user has no entry
  // (11303). The order matters because the lookup below returns just one false for failure.
  CheckProcedure(*this, server, ProcedureName);
  if (!server->Configuration().GetProcedureUser(ProcedureName, AuthorizedUser, UserRights))
    AdminError(*this, server, kNoProcedureUser, AuthorizedUser, {}, ProcedureName);
}

void TDataEngine::AddServerProcedureUser(const std::string& ProcedureName,
                                         const std::string& AuthorizedUser,
                                         std::int32_t RightsToAssign) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  CheckProcedure(*this, server, ProcedureName);
  // With the procedure already confirmed, a refusal is reported as 11304, meaning the user has an
  // entry there. Existing rights are changed through ModifyServerProcedureUser.
  if (!server->Configuration().AddProcedureUser(ProcedureName, AuthorizedUser, RightsToAssign))
    AdminError(*this, server, kDuplicateProcedureUser, AuthorizedUser, {}, ProcedureName);
}

void TDataEngine::ModifyServerProcedureUser(const std::string& ProcedureName,
                                            const std::string& AuthorizedUser,
                                            std::int32_t RightsToAssign) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  CheckProcedure(*this, server, ProcedureName);
  if (!server->Configuration().ModifyProcedureUser(ProcedureName, AuthorizedUser,
                                                   RightsToAssign))
    AdminError(*this, server, kNoProcedureUser, AuthorizedUser, {}, ProcedureName);
}

void TDataEngine::DeleteServerProcedureUser(const std::string& ProcedureName,
                                            const std::string& AuthorizedUser) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // Without this check, deleting a user from a misspelt procedure would be reported as a missing
  // user instead of a missing procedure.
  CheckProcedure(*this, server, ProcedureName);
  if (!server->Configuration().DeleteProcedureUser(ProcedureName, AuthorizedUser))
    AdminError(*this, server, kNoProcedureUser, AuthorizedUser, {}, ProcedureName);
}

// ---- events -------------------------------------------------------------------------

void TDataEngine::GetServerEventNames(TNameList& List) {
  List.clear();
  if (TDataServerBase* server = ActiveServer()) server->Configuration().GetEventList(List);
}

// Fills in the settings and the last run time, or raises kNoEvent for an unknown name. Both
// outputs keep the caller's values when there is no active server.
void TDataEngine::GetServerEvent(const std::string& EventName, TEventSettings& Settings,
                                 TDateTime& EventLastRun) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // The configuration also reports whether the event is running, but this interface has no
  // parameter for it, so the value is received and dropped.
  bool inProgress = false;
  if (!server->Configuration().GetEvent(EventName, Settings, EventLastRun, inProgress))
    AdminError(*this, server, kNoEvent, {}, {}, {}, EventName);
}

void TDataEngine::AddServerEvent(const std::string& EventName, const TEventSettings& Settings) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // As with users and procedures, the empty name is refused up front so that it is not reported as
  // a duplicate event.
  if (EventName.empty()) AdminError(*this, server, kInvalidEvent);
  if (!server->Configuration().AddEvent(EventName, Settings))
    AdminError(*this, server, kDuplicateEvent, {}, {}, {}, EventName);
}

void TDataEngine::ModifyServerEvent(const std::string& EventName,
                                    const TEventSettings& Settings) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().ModifyEvent(EventName, Settings))
    AdminError(*this, server, kNoEvent, {}, {}, {}, EventName);
}

void TDataEngine::DeleteServerEvent(const std::string& EventName) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  if (!server->Configuration().DeleteEvent(EventName))
    AdminError(*this, server, kNoEvent, {}, {}, {}, EventName);
}

// ---- general settings -------------------------------------------------------------------

void TDataEngine::GetServerConfig(bool& DenyLogins, std::uint16_t& MaxConnections,
                                  std::uint16_t& ConnectTimeout,
                                  std::uint16_t& DeadSessionInterval,
                                  std::uint16_t& DeadSessionExpires,
                                  std::uint16_t& MaxDeadSessions, std::string& TempDirectory,
                                  TNameList& AuthorizedAddresses,
                                  TNameList& BlockedAddresses) {
  TDataServerBase* server = ActiveServer();
  // Without an active server only the two address lists are reset. The numbers, the DenyLogins
  // flag and TempDirectory keep what the caller passed in, so they should be initialised before
  // the call.
  if (server == nullptr) {
    AuthorizedAddresses.clear();
    BlockedAddresses.clear();
    return;
  }
  server->Configuration().GetServer(DenyLogins, MaxConnections, ConnectTimeout,
                                    DeadSessionInterval, DeadSessionExpires, MaxDeadSessions,
                                    TempDirectory, AuthorizedAddresses, BlockedAddresses);
}

void TDataEngine::ModifyServerConfig(bool DenyLogins, std::uint16_t MaxConnections,
                                     std::uint16_t ConnectTimeout,
                                     std::uint16_t DeadSessionInterval,
                                     std::uint16_t DeadSessionExpires,
                                     std::uint16_t MaxDeadSessions,
                                     const std::string& TempDirectory,
                                     const TNameList& AuthorizedAddresses,
                                     const TNameList& BlockedAddresses) {
  TDataServerBase* server = ActiveServer();
  if (server == nullptr) return;
  // ConnectTimeout has a floor of 60: a value of 30 is stored as 60, while 300 goes through
  // unchanged, so GetServerConfig may return more than was set. The template argument is spelled
  // out because std::max cannot deduce one type from a 16-bit variable and an int literal.
  server->Configuration().ModifyServer(DenyLogins, MaxConnections,
                                       std::max<std::uint16_t>(ConnectTimeout, 60),
                                       DeadSessionInterval, DeadSessionExpires, MaxDeadSessions,
                                       TempDirectory, AuthorizedAddresses, BlockedAddresses);
  // Hands the new interval to the server object as well as to the configuration, multiplied by
  // 1000, so 30 becomes 30000. The product needs 32 bits: the largest input, 65535, gives
  // 65535000, which fits there but not in 16 bits.
  server->SetDeadSessionTimerInterval(static_cast<std::uint32_t>(DeadSessionInterval) * 1000);
}

// ---- the server object ------------------------------------------------------------------

void TDataEngine::StartAdminServer() {
  // Starting and stopping either server is silently skipped when there is no active server object,
  // so a normal return does not prove that anything was started.
  if (TDataServerBase* server = ActiveServer()) server->StartAdminServer();
}
void TDataEngine::StopAdminServer() {
  if (TDataServerBase* server = ActiveServer()) server->StopAdminServer();
}
void TDataEngine::StartMainServer() {
  if (TDataServerBase* server = ActiveServer()) server->StartMainServer();
}
void TDataEngine::StopMainServer() {
  if (TDataServerBase* server = ActiveServer()) server->StopMainServer();
}
// Returns 0 when there is no active server. The up time, memory and session count queries below do
// the same, so a zero from them can mean either an idle server or none at all.
TDateTime TDataEngine::GetServerUTCDateTime() {
  TDataServerBase* server = ActiveServer();
  return server != nullptr ? server->GetUTCDateTime() : 0;
}
std::int64_t TDataEngine::GetServerUpTime() {
  TDataServerBase* server = ActiveServer();
  return server != nullptr ? server->GetUpTime() : 0;
}
double TDataEngine::GetServerMemoryUsage() {
  TDataServerBase* server = ActiveServer();
  return server != nullptr ? server->GetMemoryUsage() : 0;
}
std::int32_t TDataEngine::GetServerSessionCount() {
  TDataServerBase* server = ActiveServer();
  return server != nullptr ? server->GetServerSessionCount() : 0;
}
std::int32_t TDataEngine::GetServerConnectedSessionCount() {
  TDataServerBase* server = ActiveServer();
  return server != nullptr ? server->GetServerConnectedSessionCount() : 0;
}
// False covers both a missing server and a session number the server did not accept. The null test
// must come first, since the short circuit keeps the pointer from being dereferenced. Info is
// untouched when no server is active.
bool TDataEngine::GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) {
  TDataServerBase* server = ActiveServer();
  return server != nullptr && server->GetServerSessionInfo(SessionNum, Info);
}
// Takes a session ID, whereas GetServerSessionInfo is addressed by SessionNum; the two should not
// be interchanged. False means no active server or that the server reported failure.
bool TDataEngine::DisconnectServerSession(std::int32_t SessionID) {
  TDataServerBase* server = ActiveServer();
  return server != nullptr && server->DisconnectServerSession(SessionID);
}
bool TDataEngine::RemoveServerSession(std::int32_t SessionID) {
  TDataServerBase* server = ActiveServer();
  return server != nullptr && server->RemoveServerSession(SessionID);
}

// ---- server events ------------------------------------------------------------------------

void TDataEngine::SetServerStartCallback(TClientData ClientData, pServerNotifyCallback Callback) {
  FServerStart = {ClientData, Callback};
}
void TDataEngine::SetServerStopCallback(TClientData ClientData, pServerNotifyCallback Callback) {
  FServerStop = {ClientData, Callback};
}
// Goes together with the log count and log record callbacks: this one receives new entries, and
// the other two answer queries about them. The log itself is kept behind these callbacks, so a
// host that registers only this one gets no entries back through GetServerLogRecord.
void TDataEngine::SetServerLogEventCallback(TClientData ClientData,
                                            pServerLogEventCallback Callback) {
  FServerLogEvent = {ClientData, Callback};
}
void TDataEngine::SetServerLogCountCallback(TClientData ClientData,
                                            pServerLogCountCallback Callback) {
  FServerLogCount = {ClientData, Callback};
}
void TDataEngine::SetServerLogRecordCallback(TClientData ClientData,
                                             pServerLogRecordCallback Callback) {
  FServerLogRecord = {ClientData, Callback};
}
// This callback can supply the user data value that ServerConnect returns and that the reconnect,
// login, logout and disconnect events take as a parameter.
void TDataEngine::SetServerConnectCallback(TClientData ClientData,
                                           pServerConnectCallback Callback) {
  FServerConnect = {ClientData, Callback};
}
void TDataEngine::SetServerReconnectCallback(TClientData ClientData,
                                             pServerReconnectCallback Callback) {
  FServerReconnect = {ClientData, Callback};
}
void TDataEngine::SetServerLoginCallback(TClientData ClientData, pServerLoginCallback Callback) {
  FServerLogin = {ClientData, Callback};
}
void TDataEngine::SetServerLogoutCallback(TClientData ClientData,
                                          pServerLogoutCallback Callback) {
  FServerLogout = {ClientData, Callback};
}
void TDataEngine::SetServerDisconnectCallback(TClientData ClientData,
                                              pServerDisconnectCallback Callback) {
  FServerDisconnect = {ClientData, Callback};
}
void TDataEngine::SetServerScheduledEventCallback(TClientData ClientData,
                                                  pServerScheduledEventCallback Callback) {
  FServerScheduledEvent = {ClientData, Callback};
}
void TDataEngine::SetServerProcedureCallback(TClientData ClientData,
                                             pServerProcedureCallback Callback) {
  FServerProcedure = {ClientData, Callback};
}

// Does nothing unless the engine is a server and a callback is registered. The slot has to be
// tested before Callback_ is called, and the other event methods keep to the same two conditions.
void TDataEngine::ServerStart() {
  if (IsServer && FServerStart) FServerStart.Callback_(FServerStart.ClientData);
}

void TDataEngine::ServerStop() {
  if (IsServer && FServerStop) FServerStop.Callback_(FServerStop.ClientData);
}

void TDataEngine::LogServerEvent(const TDataLogRecord& LogRecord) {
  if (!IsServer || !FServerLogEvent) return;
  // The callback is given a local copy, so it does not work on the caller's record. The copy ends
  // with this method, so a callback must not keep a reference or pointer to it.
  const TDataLogRecord copy = LogRecord;
  FServerLogEvent.Callback_(FServerLogEvent.ClientData, copy);
}

std::int32_t TDataEngine::GetServerLogCount() {
  // Stays 0 when no callback is registered or when the callback leaves it alone, so callers
  // looping up to the count simply do nothing.
  std::int32_t count = 0;
  if (IsServer && FServerLogCount) FServerLogCount.Callback_(FServerLogCount.ClientData, count);
  return count;
}

TDataLogRecord TDataEngine::GetServerLogRecord(std::int32_t Number) {
  TDataLogRecord record;
  // Gives a fully zeroed record when nothing fills it in. Clearing by memset requires
  // TDataLogRecord to stay a plain type; adding a member such as std::string would make this
  // undefined behaviour.
  std::memset(&record, 0, sizeof(record));
  if (IsServer && FServerLogRecord)
    FServerLogRecord.Callback_(FServerLogRecord.ClientData, Number, record);
  return record;
}

// Asks the host for a value to attach to the new connection. The caller has to keep the result and
// pass it to the later events of that connection. It is null when there is no callback or the
// callback sets nothing, so those callbacks must be ready for null.
TServerUserData TDataEngine::ServerConnect(bool IsEncrypted, const std::string& ConnectAddress) {
  TServerUserData userData = nullptr;
  if (IsServer && FServerConnect)
    FServerConnect.Callback_(FServerConnect.ClientData, IsEncrypted, ConnectAddress, userData);
  return userData;
}

void TDataEngine::ServerReconnect(bool IsEncrypted, const std::string& ConnectAddress,
                                  TServerUserData UserData) {
  if (IsServer && FServerReconnect)
    FServerReconnect.Callback_(FServerReconnect.ClientData, IsEncrypted, ConnectAddress,
                               UserData);
}

void TDataEngine::ServerLogin(const std::string& UserName, TServerUserData UserData) {
  if (IsServer && FServerLogin) FServerLogin.Callback_(FServerLogin.ClientData, UserName, UserData);
}

// Takes the user data by reference, unlike ServerLogin and ServerDisconnect, so a callback that
// accepts a reference can change the caller's own value. What it leaves there is what the caller
// holds for later events.
void TDataEngine::ServerLogout(TServerUserData& UserData) {
  if (IsServer && FServerLogout) FServerLogout.Callback_(FServerLogout.ClientData, UserData);
}

void TDataEngine::ServerDisconnect(TServerUserData UserData,
                                   const std::string& LastConnectAddress) {
  if (IsServer && FServerDisconnect)
    FServerDisconnect.Callback_(FServerDisconnect.ClientData, UserData, LastConnectAddress);
}

// Completed is not set here: without a registered callback, or when IsServer is false, it keeps
// the value it came in with. The caller must therefore initialise it to the result it wants for an
// event nobody handled.
void TDataEngine::ServerScheduledEvent(const std::string& EventName, bool& Completed) {
  if (IsServer && FServerScheduledEvent)
    FServerScheduledEvent.Callback_(FServerScheduledEvent.ClientData, EventName, Completed);
}

}  // namespace tarvel
