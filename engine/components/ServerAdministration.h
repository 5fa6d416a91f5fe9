#pragma once
// Server administration as the components use it.
//
// TServerAdministration is the engine-side form of the administration
// operations (users, databases, procedures, scheduled events, settings,
// log, listeners, server sessions): texts are Windows-1252, rights are the
// engine's numbers, an event's day of month and day of week its 1-based
// bytes. Two things implement it: the database server of this process
// (installed on the engine instance by the server layer in server mode)
// and a remote session's administrative requests.
//
// TComponentAdministration is the component-side form over one of those
// (or over none): UTF-8 texts, string lists cleared before they are
// filled, rights as sets and event days as enumerations. Before each call
// it runs the owner's check (engine active, session active). Without an
// administration behind it, it does what a client engine does: lists come
// back empty, outputs keep their values, results are 0, false or empty.
//
// Passwords pass through unchanged and are never written anywhere else.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/ServerAdministration.h"
#include "engine/components/ComponentRoutines.h"
#include "platform/data/Strings.h"

namespace tarvel {

struct TServerConfig {
  bool DenyLogins = false;
  std::uint16_t MaxConnections = 0, ConnectTimeout = 0, DeadSessionInterval = 0,
                DeadSessionExpires = 0, MaxDeadSessions = 0;
  std::string TempDirectory;
  std::vector<std::string> AuthorizedAddresses, BlockedAddresses;
};


struct TServerUser {
  std::string Password, Description;
  bool IsAdministrator = false;
  std::uint16_t MaxConnections = 0;
};

class TServerAdministration {
 public:
  virtual ~TServerAdministration() = default;
  virtual std::vector<std::string> GetUserNames() = 0;
  virtual TServerUser GetUser(const std::string& UserName) = 0;
  virtual void AddUser(const std::string& UserName, const TServerUser& User) = 0;
  virtual void ModifyUser(const std::string& UserName, const TServerUser& User) = 0;
  virtual void ModifyUserPassword(const std::string& UserName, const std::string& Password) = 0;
  virtual void DeleteUser(const std::string& UserName) = 0;
  virtual std::vector<std::string> GetDatabaseNames() = 0;
  virtual void GetDatabase(const std::string& DatabaseName, std::string& Description,
                           std::string& ServerPath) = 0;
  virtual void AddDatabase(const std::string& DatabaseName, const std::string& Description,
                           const std::string& ServerPath) = 0;
  virtual void ModifyDatabase(const std::string& DatabaseName, const std::string& Description,
                              const std::string& ServerPath) = 0;
  virtual void DeleteDatabase(const std::string& DatabaseName) = 0;
  virtual std::vector<std::string> GetDatabaseUserNames(const std::string& DatabaseName) = 0;
  virtual std::uint16_t GetDatabaseUser(const std::string& DatabaseName,
                                        const std::string& UserName) = 0;
  virtual void AddDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                               std::uint16_t Rights) = 0;
  virtual void ModifyDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                                  std::uint16_t Rights) = 0;
  virtual void DeleteDatabaseUser(const std::string& DatabaseName, const std::string& UserName) = 0;
  virtual std::vector<std::string> GetProcedureNames() = 0;
  virtual std::string GetProcedure(const std::string& ProcedureName) = 0;
  virtual void AddProcedure(const std::string& ProcedureName, const std::string& Description) = 0;
  virtual void ModifyProcedure(const std::string& ProcedureName,
                               const std::string& Description) = 0;
  virtual void DeleteProcedure(const std::string& ProcedureName) = 0;
  virtual std::vector<std::string> GetProcedureUserNames(const std::string& ProcedureName) = 0;
  virtual std::uint8_t GetProcedureUser(const std::string& ProcedureName,
                                        const std::string& UserName) = 0;
  virtual void AddProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                                std::uint8_t Rights) = 0;
  virtual void ModifyProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                                   std::uint8_t Rights) = 0;
  virtual void DeleteProcedureUser(const std::string& ProcedureName,
                                   const std::string& UserName) = 0;
  virtual std::vector<std::string> GetEventNames() = 0;
  virtual TEventSettings GetEvent(const std::string& EventName, TDateTime& LastRun) = 0;
  virtual void AddEvent(const std::string& EventName, const TEventSettings& Event) = 0;
  virtual void ModifyEvent(const std::string& EventName, const TEventSettings& Event) = 0;
  virtual void DeleteEvent(const std::string& EventName) = 0;
  virtual TServerConfig GetConfig() = 0;
  virtual void ModifyConfig(const TServerConfig& Config) = 0;
  virtual std::int32_t GetLogCount() = 0;
  virtual TDataLogRecord GetLogRecord(std::int32_t Number) = 0;
  virtual TDateTime GetUTCDateTime() = 0;
  virtual std::int64_t GetUpTime() = 0;
  virtual double GetMemoryUsage() = 0;
  virtual std::int32_t GetSessionCount() = 0;
  virtual std::int32_t GetConnectedSessionCount() = 0;
  virtual bool GetSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) = 0;
  virtual bool DisconnectSession(std::int32_t SessionID) = 0;
  virtual bool RemoveSession(std::int32_t SessionID) = 0;
  // Listener control and the server's figures; a server that lacks one
  // does nothing and answers 0 or empty.
  virtual void StartMainServer() {}
  virtual void StopMainServer() {}
  virtual void StartAdminServer() {}
  virtual void StopAdminServer() {}
  virtual void RemoveAllMemoryTables() {}
  virtual std::string GetEngineVersion() { return {}; }
  virtual std::string GetServerName() { return {}; }
  virtual std::string GetServerDescription() { return {}; }
  virtual std::string GetMainAddress() { return {}; }
  virtual std::string GetAdminAddress() { return {}; }
  virtual std::int32_t GetMainPort() { return 0; }
  virtual std::int32_t GetMainThreadCacheSize() { return 0; }
  virtual std::int32_t GetAdminPort() { return 0; }
  virtual std::int32_t GetAdminThreadCacheSize() { return 0; }
  virtual TDateTime GetDateTime() { return 0; }
};

// The database server of this process through the engine object's server
// operations: what an engine instance administers in server mode unless
// another is set on it.
TServerAdministration* DefaultServerAdministration();

// The component-side form: see the header comment.
class TComponentAdministration {
 public:
  TComponentAdministration(TServerAdministration* Target, std::function<void()> Check)
      : FTarget(Target), FCheck(std::move(Check)) {}

  void GetUserNames(data::TStrings& List);
  void GetUser(const std::string& UserName, std::string& UserPassword, std::string& UserDescription,
               bool& IsAdministrator, std::uint16_t& MaxConnections);
  void AddUser(const std::string& UserName, const std::string& UserPassword,
               const std::string& UserDescription, bool IsAdministrator,
               std::uint16_t MaxConnections);
  void ModifyUser(const std::string& UserName, const std::string& UserPassword,
                  const std::string& UserDescription, bool IsAdministrator,
                  std::uint16_t MaxConnections);
  void ModifyUserPassword(const std::string& UserName, const std::string& UserPassword);
  void DeleteUser(const std::string& UserName);
  void GetDatabaseNames(data::TStrings& List);
  void GetDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                   std::string& ServerPath);
  void AddDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                   const std::string& ServerPath);
  void ModifyDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                      const std::string& ServerPath);
  void DeleteDatabase(const std::string& DatabaseName);
  void GetDatabaseUserNames(const std::string& DatabaseName, data::TStrings& List);
  // The rights start empty, so nothing behind gives the empty set.
  void GetDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                       TDatabaseRights& UserRights);
  void AddDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                       const TDatabaseRights& RightsToAssign);
  void ModifyDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                          const TDatabaseRights& RightsToAssign);
  void DeleteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser);
  void GetProcedureNames(data::TStrings& List);
  void GetProcedure(const std::string& ProcedureName, std::string& ProcedureDescription);
  void AddProcedure(const std::string& ProcedureName, const std::string& ProcedureDescription);
  void ModifyProcedure(const std::string& ProcedureName, const std::string& ProcedureDescription);
  void DeleteProcedure(const std::string& ProcedureName);
  void GetProcedureUserNames(const std::string& ProcedureName, data::TStrings& List);
  void GetProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                        TProcedureRights& UserRights);
  void AddProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                        const TProcedureRights& RightsToAssign);
  void ModifyProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                           const TProcedureRights& RightsToAssign);
  void DeleteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser);
  void GetEventNames(data::TStrings& List);
  void GetEvent(const std::string& EventName, TServerEvent& Event, TDateTime& EventLastRun);
  void AddEvent(const std::string& EventName, const TServerEvent& Event);
  void ModifyEvent(const std::string& EventName, const TServerEvent& Event);
  void DeleteEvent(const std::string& EventName);
  // Both lists are cleared first.
  void GetConfig(bool& DenyLogins, std::uint16_t& MaxConnections, std::uint16_t& ConnectTimeout,
                 std::uint16_t& DeadSessionInterval, std::uint16_t& DeadSessionExpires,
                 std::uint16_t& MaxDeadSessions, std::string& TempDirectory,
                 data::TStrings& AuthorizedAddresses, data::TStrings& BlockedAddresses);
  void ModifyConfig(bool DenyLogins, std::uint16_t MaxConnections, std::uint16_t ConnectTimeout,
                    std::uint16_t DeadSessionInterval, std::uint16_t DeadSessionExpires,
                    std::uint16_t MaxDeadSessions, const std::string& TempDirectory,
                    const data::TStrings& AuthorizedAddresses,
                    const data::TStrings& BlockedAddresses);
  std::int32_t GetLogCount();
  // All zero without an administration.
  TDataLogRecord GetLogRecord(std::int32_t Number);
  TDateTime GetUTCDateTime();
  std::int64_t GetUpTime();
  double GetMemoryUsage();
  std::int32_t GetSessionCount();
  std::int32_t GetConnectedSessionCount();
  // The three texts are written only when the result is true.
  bool GetSessionInfo(std::int32_t SessionNum, std::int32_t& SessionID, TDateTime& CreatedOn,
                      TDateTime& LastConnectedOn, std::string& UserName, std::string& UserAddress,
                      bool& Encrypted, std::string& LastUserAddress);
  bool DisconnectSession(std::int32_t SessionID);
  bool RemoveSession(std::int32_t SessionID);
  void StartMainServer();
  void StopMainServer();
  void StartAdminServer();
  void StopAdminServer();
  void RemoveAllMemoryTables();
  std::string GetEngineVersion();
  std::string GetServerName();
  std::string GetServerDescription();
  std::string GetMainAddress();
  std::string GetAdminAddress();
  std::int32_t GetMainPort();
  std::int32_t GetMainThreadCacheSize();
  std::int32_t GetAdminPort();
  std::int32_t GetAdminThreadCacheSize();
  TDateTime GetDateTime();

 private:
  // Runs the check; answers the administration to call, or nullptr.
  TServerAdministration* Target();
  TServerAdministration* FTarget;
  std::function<void()> FCheck;
};

// The event conversions between the two forms (days raised or lowered by 1).
TEventSettings ToEngineEvent(const TServerEvent& Event);
TServerEvent FromEngineEvent(const TEventSettings& Event);

}  // namespace tarvel
