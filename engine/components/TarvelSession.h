#pragma once
// TTarvelSession: the component that owns one engine session (TDataSession),
// local on this process's engine or remote on a database server.
//
// It carries the session's settings, keeps the database components bound
// to it (registration order), opens temporary databases for datasets that
// name a folder instead of a database component, answers the engine's
// requests for table passwords and remote logins, bridges the engine
// session's remote callbacks to events, and wraps the remote server
// administration.
//
// States: inactive (Handle() nullptr) and active. Activation runs in this
// order: refusal of a remote session on a server engine; the engine
// started; OnStartup; the name check; the default session activated
// first; the engine session made, named and given the settings; for a
// remote session the connection, then the callbacks, then the login (with
// the login callback in place only during it). Any failure after the
// engine session was made deactivates the session (OnShutdown included)
// and passes the error on. Deactivation frees the temporary databases and
// closes the others (last first), logs out and closes the engine session
// (an acquired one is only forgotten), then fires OnShutdown.
//
// Texts are UTF-8; the engine session gets Windows-1252 copies (text with
// no such form is refused with EConvertError). Passwords are passed on,
// never logged or shown.
//
// Used from the thread that owns the components; the engine's callbacks
// into it run on the calling thread of the engine session.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/RemoteClientHooks.h"
#include "engine/components/ServerAdministration.h"
#include "engine/database/DataSession.h"
#include "platform/data/Component.h"
#include "platform/data/Strings.h"

namespace tarvel {

class TTarvelDatabase;
class TTarvelParams;
class TTarvelParam;
class TTarvelSession;

// The platform's session-password interface: the password dialog adds the
// passwords it asks for through it.
class IDBSession {
 public:
  virtual ~IDBSession() = default;
  virtual void AddPassword(const std::string& Password) = 0;
  virtual void RemovePassword(const std::string& Password) = 0;
  virtual void RemoveAllPasswords() = 0;
};

// The platform's optional dialogs. Without one installed the answer is
// false. The shell installs Qt dialogs here.
using TPasswordDialog = std::function<bool(IDBSession& Session)>;
using TRemoteLoginDialog = std::function<bool(std::string& UserName, std::string& Password)>;
void SetPasswordDialog(TPasswordDialog Dialog);
void SetRemoteLoginDialog(TRemoteLoginDialog Dialog);

enum TSessionType : std::uint8_t { stLocal = 0, stRemote = 1 };

using TSessionNotifyEvent = std::function<void(TTarvelSession* Sender)>;
using TPasswordEvent = std::function<void(TTarvelSession* Sender, bool& Continue)>;
using TLoginEvent = std::function<void(TTarvelSession* Sender, std::string& UserName,
                                       std::string& Password, bool& Continue)>;
using TTimeoutEvent = std::function<void(TTarvelSession* Sender, bool& StayConnected)>;
using TSendReceiveProgressEvent =
    std::function<void(TTarvelSession* Sender, std::int32_t NumBytes, std::uint16_t PercentDone)>;
using TTraceEvent =
    std::function<void(TTarvelSession* Sender, const TDataTraceRecord& TraceRecord)>;
using TReconnectEvent =
    std::function<void(TTarvelSession* Sender, bool& Continue, bool& StopAsking)>;
using TProcedureProgressEvent = std::function<void(
    TTarvelSession* Sender, const std::string& Status, std::uint16_t PercentDone, bool& Abort)>;

class TTarvelSession : public data::TComponent, public IDBSession {
 public:
  explicit TTarvelSession(data::TComponent* AOwner);
  ~TTarvelSession() override;
  std::string ClassName() const override { return "TTarvelSession"; }

  // ---- state -----------------------------------------------------------------------
  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Reading activates an inactive session.
  TDataSession* Handle();
  // Binds to an engine session the engine made (triggers, server
  // procedures); no activation steps run and the session is not owned.
  void AcquireHandle(TDataSession* Handle);
  bool IsDefault() const { return FDefault; }
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}

  // ---- settings --------------------------------------------------------------------
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  // Renaming the component renames an automatic session name with it.
  void SetName(const std::string& NewName) override;
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  int SessionNumber() const { return FSessionNumber; }
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  // Passed to an active engine session at once.
  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& Value);
  std::uint16_t ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(std::uint16_t Value);  // above 100: ignored
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  std::uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(std::uint8_t Value);
  std::uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(std::uint16_t Value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  std::uint8_t RemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(std::uint8_t Value);
  bool RemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool Value);
  bool RemotePing() const { return FRemotePing; }
  void SetRemotePing(bool Value);
  std::uint16_t RemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(std::uint16_t Value);  // below 30 becomes 30
  std::uint16_t RemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(std::uint16_t Value);  // below 60 becomes 60
  // Changed only while inactive.
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType Value);
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool Value);
  // Defaults to the engine's transport password.
  void SetRemoteEncryptionPassword(const std::string& Value);
  const std::string& RemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const std::string& Value);
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const std::string& Value);
  std::int32_t RemotePort() const { return FRemotePort; }
  void SetRemotePort(std::int32_t Value);
  const std::string& RemoteService() const { return FRemoteService; }
  void SetRemoteService(const std::string& Value);
  const std::string& RemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const std::string& Value);
  void SetRemotePassword(const std::string& Value);

  // ---- events ----------------------------------------------------------------------
  TSessionNotifyEvent OnStartup, OnShutdown;
  TPasswordEvent OnPassword;
  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress, OnRemoteReceiveProgress;
  TTraceEvent OnRemoteTrace;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

  // ---- databases -------------------------------------------------------------------
  int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
  TTarvelDatabase* GetDatabase(int Index) const;
  void AddDatabase(TTarvelDatabase* Database);
  void RemoveDatabase(TTarvelDatabase* Database);
  // Activates the session; the database of that name, or a temporary one
  // made for it; connected; its reference count raised.
  TTarvelDatabase* OpenDatabase(const std::string& DatabaseName);
  void CloseDatabase(TTarvelDatabase* Database);
  // Path names compare with the engine's locale compare, others without
  // regard to case; only named or temporary databases count.
  TTarvelDatabase* FindDatabase(const std::string& DatabaseName) const;
  // Frees every temporary database nobody uses.
  void DropConnections();
  // The sorted names of the non-temporary databases.
  void GetDatabaseNames(data::TStrings& List) const;
  void GetTableNames(const std::string& DatabaseName, data::TStrings& List);

  // ---- passwords -------------------------------------------------------------------
  // Require an active session.
  void AddPassword(const std::string& Password) override;
  void RemovePassword(const std::string& Password) override;
  void RemoveAllPasswords() override;
  // The engine's question for a missing table password.
  bool GetPassword();

  // ---- remote ----------------------------------------------------------------------
  std::string CurrentRemoteUser();
  std::int32_t CurrentRemoteID();
  std::string CurrentServerUser();
  std::string CurrentServerUserAddress();
  // Only for the session of a server procedure (server engine, acquired
  // engine session): forwards to the engine session.
  void SendProcedureProgress(const std::string& Status, std::uint16_t PercentDone, bool& Abort);
  // The parameters of a remote procedure: on a server, those a client sent
  // to the procedure running on this session, and what it sends back.
  TTarvelParams& RemoteParams() const { return *FRemoteParams; }
  TTarvelParam* RemoteParamByName(const std::string& Value) const;
  // Runs the server procedure ProcedureName with RemoteParams (at most
  // 1,023) and refills RemoteParams with what the procedure sent back.
  // Requires an active session; a session that is not remote sends
  // nothing and leaves RemoteParams as they are.
  void CallRemoteProcedure(const std::string& ProcedureName);
  // The remote administration: each call requires an active session.
  TComponentAdministration RemoteAdministration();
  void GetRemoteUserNames(data::TStrings& List) { RemoteAdministration().GetUserNames(List); }
  void GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections) {
    RemoteAdministration().GetUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                   MaxConnections);
  }
  void AddRemoteUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections) {
    RemoteAdministration().AddUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                   MaxConnections);
  }
  void ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections) {
    RemoteAdministration().ModifyUser(UserName, UserPassword, UserDescription, IsAdministrator,
                                      MaxConnections);
  }
  void ModifyRemoteUserPassword(const std::string& UserName, const std::string& UserPassword) {
    RemoteAdministration().ModifyUserPassword(UserName, UserPassword);
  }
  void DeleteRemoteUser(const std::string& UserName) {
    RemoteAdministration().DeleteUser(UserName);
  }
  void GetRemoteDatabaseNames(data::TStrings& List) {
    RemoteAdministration().GetDatabaseNames(List);
  }
  void GetRemoteDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath) {
    RemoteAdministration().GetDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  void AddRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath) {
    RemoteAdministration().AddDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  void ModifyRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                            const std::string& ServerPath) {
    RemoteAdministration().ModifyDatabase(DatabaseName, DatabaseDescription, ServerPath);
  }
  void DeleteRemoteDatabase(const std::string& DatabaseName) {
    RemoteAdministration().DeleteDatabase(DatabaseName);
  }
  void GetRemoteDatabaseUserNames(const std::string& DatabaseName, data::TStrings& List) {
    RemoteAdministration().GetDatabaseUserNames(DatabaseName, List);
  }
  void GetRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             TDatabaseRights& UserRights) {
    RemoteAdministration().GetDatabaseUser(DatabaseName, AuthorizedUser, UserRights);
  }
  void AddRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             const TDatabaseRights& RightsToAssign) {
    RemoteAdministration().AddDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign);
  }
  void ModifyRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                const TDatabaseRights& RightsToAssign) {
    RemoteAdministration().ModifyDatabaseUser(DatabaseName, AuthorizedUser, RightsToAssign);
  }
  void DeleteRemoteDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser) {
    RemoteAdministration().DeleteDatabaseUser(DatabaseName, AuthorizedUser);
  }
  void GetRemoteProcedureNames(data::TStrings& List) {
    RemoteAdministration().GetProcedureNames(List);
  }
  void GetRemoteProcedure(const std::string& ProcedureName, std::string& ProcedureDescription) {
    RemoteAdministration().GetProcedure(ProcedureName, ProcedureDescription);
  }
  void AddRemoteProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription) {
    RemoteAdministration().AddProcedure(ProcedureName, ProcedureDescription);
  }
  void ModifyRemoteProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription) {
    RemoteAdministration().ModifyProcedure(ProcedureName, ProcedureDescription);
  }
  void DeleteRemoteProcedure(const std::string& ProcedureName) {
    RemoteAdministration().DeleteProcedure(ProcedureName);
  }
  void GetRemoteProcedureUserNames(const std::string& ProcedureName, data::TStrings& List) {
    RemoteAdministration().GetProcedureUserNames(ProcedureName, List);
  }
  void GetRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              TProcedureRights& UserRights) {
    RemoteAdministration().GetProcedureUser(ProcedureName, AuthorizedUser, UserRights);
  }
  void AddRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              const TProcedureRights& RightsToAssign) {
    RemoteAdministration().AddProcedureUser(ProcedureName, AuthorizedUser, RightsToAssign);
  }
  void ModifyRemoteProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser,
                                 const TProcedureRights& RightsToAssign) {
    RemoteAdministration().ModifyProcedureUser(ProcedureName, AuthorizedUser, RightsToAssign);
  }
  void DeleteRemoteProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser) {
    RemoteAdministration().DeleteProcedureUser(ProcedureName, AuthorizedUser);
  }
  void GetRemoteEventNames(data::TStrings& List) { RemoteAdministration().GetEventNames(List); }
  void GetRemoteEvent(const std::string& EventName, TServerEvent& Event, TDateTime& EventLastRun) {
    RemoteAdministration().GetEvent(EventName, Event, EventLastRun);
  }
  void AddRemoteEvent(const std::string& EventName, const TServerEvent& Event) {
    RemoteAdministration().AddEvent(EventName, Event);
  }
  void ModifyRemoteEvent(const std::string& EventName, const TServerEvent& Event) {
    RemoteAdministration().ModifyEvent(EventName, Event);
  }
  void DeleteRemoteEvent(const std::string& EventName) {
    RemoteAdministration().DeleteEvent(EventName);
  }
  void GetRemoteConfig(bool& DenyLogins, std::uint16_t& MaxConnections,
                       std::uint16_t& ConnectTimeout, std::uint16_t& DeadSessionInterval,
                       std::uint16_t& DeadSessionExpires, std::uint16_t& MaxDeadSessions,
                       std::string& TempDirectory, data::TStrings& AuthorizedAddresses,
                       data::TStrings& BlockedAddresses) {
    RemoteAdministration().GetConfig(DenyLogins, MaxConnections, ConnectTimeout,
                                     DeadSessionInterval, DeadSessionExpires, MaxDeadSessions,
                                     TempDirectory, AuthorizedAddresses, BlockedAddresses);
  }
  void ModifyRemoteConfig(bool DenyLogins, std::uint16_t MaxConnections,
                          std::uint16_t ConnectTimeout, std::uint16_t DeadSessionInterval,
                          std::uint16_t DeadSessionExpires, std::uint16_t MaxDeadSessions,
                          const std::string& TempDirectory,
                          const data::TStrings& AuthorizedAddresses,
                          const data::TStrings& BlockedAddresses) {
    RemoteAdministration().ModifyConfig(DenyLogins, MaxConnections, ConnectTimeout,
                                        DeadSessionInterval, DeadSessionExpires, MaxDeadSessions,
                                        TempDirectory, AuthorizedAddresses, BlockedAddresses);
  }
  std::int32_t GetRemoteLogCount() { return RemoteAdministration().GetLogCount(); }
  TDataLogRecord GetRemoteLogRecord(std::int32_t Number) {
    return RemoteAdministration().GetLogRecord(Number);
  }
  TDateTime GetRemoteUTCDateTime() { return RemoteAdministration().GetUTCDateTime(); }
  std::int64_t GetRemoteUpTime() { return RemoteAdministration().GetUpTime(); }
  double GetRemoteMemoryUsage() { return RemoteAdministration().GetMemoryUsage(); }
  std::int32_t GetRemoteSessionCount() { return RemoteAdministration().GetSessionCount(); }
  std::int32_t GetRemoteConnectedSessionCount() {
    return RemoteAdministration().GetConnectedSessionCount();
  }
  bool GetRemoteSessionInfo(std::int32_t SessionNum, std::int32_t& SessionID, TDateTime& CreatedOn,
                            TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& Encrypted,
                            std::string& LastUserAddress) {
    return RemoteAdministration().GetSessionInfo(SessionNum, SessionID, CreatedOn, LastConnectedOn,
                                                 UserName, UserAddress, Encrypted, LastUserAddress);
  }
  bool DisconnectRemoteSession(std::int32_t SessionID) {
    return RemoteAdministration().DisconnectSession(SessionID);
  }
  bool RemoveRemoteSession(std::int32_t SessionID) {
    return RemoteAdministration().RemoveSession(SessionID);
  }
  void StartRemoteServer() { RemoteAdministration().StartMainServer(); }
  void StopRemoteServer() { RemoteAdministration().StopMainServer(); }
  void RemoveAllRemoteMemoryTables() { RemoteAdministration().RemoveAllMemoryTables(); }
  std::string GetRemoteEngineVersion() { return RemoteAdministration().GetEngineVersion(); }
  std::string GetRemoteServerName() { return RemoteAdministration().GetServerName(); }
  std::string GetRemoteServerDescription() { return RemoteAdministration().GetServerDescription(); }
  std::string GetRemoteMainAddress() { return RemoteAdministration().GetMainAddress(); }
  std::string GetRemoteAdminAddress() { return RemoteAdministration().GetAdminAddress(); }
  std::int32_t GetRemoteMainPort() { return RemoteAdministration().GetMainPort(); }
  std::int32_t GetRemoteMainThreadCacheSize() {
    return RemoteAdministration().GetMainThreadCacheSize();
  }
  std::int32_t GetRemoteAdminPort() { return RemoteAdministration().GetAdminPort(); }
  std::int32_t GetRemoteAdminThreadCacheSize() {
    return RemoteAdministration().GetAdminThreadCacheSize();
  }
  TDateTime GetRemoteDateTime() { return RemoteAdministration().GetDateTime(); }

  void CheckActive() const;
  void CheckInactive() const;

 protected:
  void Loaded() override;
  void Notification(data::TComponent* AComponent, data::TOperation Operation) override;

 private:
  friend class TTarvelEngineInstance;
  friend class TTarvelDatabase;
  std::unique_ptr<TTarvelParams> FRemoteParams;
  void InternalSetActive(bool Value);
  void Activate();
  void Deactivate();
  void MakeAutoSessionName();
  void UpdateSessionNames();
  bool IsServerEngine() const;
  template <class T>
  void LiveSetting(T& Field, T Value, void (TDataSession::*Setter)(T));
  void SetRemoteCallbacks(bool Install);

  static bool PasswordCallback(TClientData ClientData);
  static bool RemoteLoginCallback(TClientData ClientData, std::string& UserName,
                                  std::string& Password);
  static bool RemoteTimeoutCallback(TClientData ClientData, bool& StayConnected);
  static bool RemoteSendCallback(TClientData ClientData, std::int32_t NumBytes,
                                 std::uint16_t PercentDone);
  static bool RemoteReceiveCallback(TClientData ClientData, std::int32_t NumBytes,
                                    std::uint16_t PercentDone);
  static bool RemoteTraceCallback(TClientData ClientData, const TDataTraceRecord& TraceRecord);
  static bool RemoteReconnectCallback(TClientData ClientData, bool& Continue, bool& StopAsking);
  static bool RemoteProcedureProgressCallback(TClientData ClientData, const std::string& Status,
                                              std::uint16_t PercentDone, bool& Abort);

  TDataSession* FHandle = nullptr;
  bool FAcquiredHandle = false;
  std::vector<TTarvelDatabase*> FDatabases;
  bool FStreamedActive = false;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  std::string FSessionName;
  int FSessionNumber = -1;
  std::string FPrivateDir;
  std::uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  std::uint8_t FLockRetryCount = 15;
  std::uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  TSessionType FSessionType = stLocal;
  bool FRemoteEncryption = false;
  std::string FRemoteEncryptionPassword = TDataSession::kDefaultEncryptPassword;
  std::uint8_t FRemoteCompression = 0;
  std::string FRemoteHost;
  std::string FRemoteAddress = TDataSession::kDefaultRemoteAddress;
  std::int32_t FRemotePort = TDataSession::kDefaultRemotePort;
  std::string FRemoteService;
  bool FRemoteTrace = false;
  std::string FRemoteUser, FRemotePassword;
  std::uint16_t FRemoteTimeout = 300;
  bool FRemotePing = false;
  std::uint16_t FRemotePingInterval = 60;
};

}  // namespace tarvel
