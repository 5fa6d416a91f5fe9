#pragma once
// The two interfaces through which the engine object administers the
// database server in server mode (the server layer implements them):
// TServerConfigurationBase, the server configuration's entry operations, and
// TDataServerBase, the server object with its listeners, figures, sessions
// and configuration.
//
// Every operation that answers bool answers false for an unknown or
// duplicate name and then changes nothing; turning that into an engine
// error is the caller's business (TDataEngine's server facade). Names are
// compared without regard to letter case. Lists are appended to, in the
// configuration's sorted order.
//
// Threads: implementations guard their own state; any thread may call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/ServerTypes.h"

namespace tarvel {

using TNameList = std::vector<std::string>;

class TServerConfigurationBase {
 public:
  virtual ~TServerConfigurationBase() = default;

  // Users.
  virtual void GetUserList(TNameList& List) = 0;
  virtual bool GetUser(const std::string& UserName, std::string& UserPassword,
                       std::string& UserDescription, bool& IsAdministrator,
                       std::uint16_t& MaxConnect) = 0;
  virtual bool AddUser(const std::string& UserName, const std::string& UserPassword,
                       const std::string& UserDescription, bool IsAdministrator,
                       std::uint16_t MaxConnect) = 0;
  virtual bool ModifyUser(const std::string& UserName, const std::string& UserPassword,
                          const std::string& UserDescription, bool IsAdministrator,
                          std::uint16_t MaxConnect) = 0;
  virtual bool ModifyUserPassword(const std::string& UserName,
                                  const std::string& UserPassword) = 0;
  virtual bool DeleteUser(const std::string& UserName) = 0;

  // Databases and their users' rights.
  virtual void GetAllDatabaseList(TNameList& List) = 0;
  virtual bool GetDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                           std::string& DataPath) = 0;
  virtual bool AddDatabase(const std::string& DatabaseName,
                           const std::string& DatabaseDescription, const std::string& DataPath,
                           bool& DirectoryError) = 0;
  virtual bool ModifyDatabase(const std::string& DatabaseName,
                              const std::string& DatabaseDescription,
                              const std::string& DataPath, bool& DirectoryError) = 0;
  virtual bool DeleteDatabase(const std::string& DatabaseName) = 0;
  virtual bool GetDatabaseUserList(const std::string& DatabaseName, TNameList& List) = 0;
  virtual bool GetDatabaseUser(const std::string& DatabaseName,
                               const std::string& AuthorizedUser, std::int32_t& UserRights) = 0;
  virtual bool AddDatabaseUser(const std::string& DatabaseName,
                               const std::string& AuthorizedUser,
                               std::int32_t RightsToAssign) = 0;
  virtual bool ModifyDatabaseUser(const std::string& DatabaseName,
                                  const std::string& AuthorizedUser,
                                  std::int32_t RightsToAssign) = 0;
  virtual bool DeleteDatabaseUser(const std::string& DatabaseName,
                                  const std::string& AuthorizedUser) = 0;

  // Procedures and their users' rights.
  virtual void GetAllProcedureList(TNameList& List) = 0;
  virtual bool GetProcedure(const std::string& ProcedureName,
                            std::string& ProcedureDescription) = 0;
  virtual bool AddProcedure(const std::string& ProcedureName,
                            const std::string& ProcedureDescription) = 0;
  virtual bool ModifyProcedure(const std::string& ProcedureName,
                               const std::string& ProcedureDescription) = 0;
  virtual bool DeleteProcedure(const std::string& ProcedureName) = 0;
  virtual bool GetProcedureUserList(const std::string& ProcedureName, TNameList& List) = 0;
  virtual bool GetProcedureUser(const std::string& ProcedureName,
                                const std::string& AuthorizedUser,
                                std::int32_t& UserRights) = 0;
  virtual bool AddProcedureUser(const std::string& ProcedureName,
                                const std::string& AuthorizedUser,
                                std::int32_t RightsToAssign) = 0;
  virtual bool ModifyProcedureUser(const std::string& ProcedureName,
                                   const std::string& AuthorizedUser,
                                   std::int32_t RightsToAssign) = 0;
  virtual bool DeleteProcedureUser(const std::string& ProcedureName,
                                   const std::string& AuthorizedUser) = 0;

  // Scheduled events.
  virtual void GetEventList(TNameList& List) = 0;
  virtual bool GetEvent(const std::string& EventName, TEventSettings& Settings,
                        TDateTime& LastRun, bool& InProgress) = 0;
  virtual bool AddEvent(const std::string& EventName, const TEventSettings& Settings) = 0;
  virtual bool ModifyEvent(const std::string& EventName, const TEventSettings& Settings) = 0;
  virtual bool DeleteEvent(const std::string& EventName) = 0;

  // Server-wide settings; the address lists are replaced by copies.
  virtual void GetServer(bool& DenyNewLogins, std::uint16_t& MaxConnect,
                         std::uint16_t& ConnectTimeout, std::uint16_t& DeadInterval,
                         std::uint16_t& DeadExpires, std::uint16_t& MaxDead,
                         std::string& TempDirectory, TNameList& AuthAddresses,
                         TNameList& BlockAddresses) = 0;
  virtual void ModifyServer(bool DenyNewLogins, std::uint16_t MaxConnect,
                            std::uint16_t ConnectTimeout, std::uint16_t DeadInterval,
                            std::uint16_t DeadExpires, std::uint16_t MaxDead,
                            const std::string& TempDirectory, const TNameList& AuthAddresses,
                            const TNameList& BlockAddresses) = 0;
};

// One session as the administration lists it.
struct TServerSessionInfo {
  std::int32_t SessionID = 0;
  TDateTime CreatedOn = 0;
  TDateTime LastConnectedOn = 0;
  std::string UserName;
  std::string UserAddress;
  bool IsEncryptedSession = false;
  std::string LastUserAddress;
};

class TDataServerBase {
 public:
  virtual ~TDataServerBase() = default;

  // The server's name: the remote name of administration errors.
  virtual std::string Name() const = 0;
  virtual TServerConfigurationBase& Configuration() = 0;
  // The dead-session timer's interval in milliseconds.
  virtual void SetDeadSessionTimerInterval(std::uint32_t Milliseconds) = 0;

  virtual void StartAdminServer() = 0;
  virtual void StopAdminServer() = 0;
  virtual void StartMainServer() = 0;
  virtual void StopMainServer() = 0;

  virtual TDateTime GetUTCDateTime() = 0;
  // Seconds since the main listener started; -1 when stopped.
  virtual std::int64_t GetUpTime() = 0;
  virtual double GetMemoryUsage() = 0;
  virtual std::int32_t GetServerSessionCount() = 0;
  virtual std::int32_t GetServerConnectedSessionCount() = 0;
  // SessionNum counts from 1; false when out of range.
  virtual bool GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) = 0;
  virtual bool DisconnectServerSession(std::int32_t SessionID) = 0;
  virtual bool RemoveServerSession(std::int32_t SessionID) = 0;
};

// The arguments with which the engine makes its server object in server
// mode (the engine component's server settings).
struct TDataServerArgs {
  std::string Name;
  std::string Description;
  std::string MainAddress;
  std::int32_t MainPort = 0;
  std::int32_t MainThreadCacheSize = 0;
  std::string AdminAddress;
  std::int32_t AdminPort = 0;
  std::int32_t AdminThreadCacheSize = 0;
  bool EncryptedOnly = false;
  std::string EncryptionPassword;
  std::string ConfigFileName;
  std::string ConfigPassword;
};

// Makes the server object; installed by the server layer.
using TDataServerMaker = std::unique_ptr<TDataServerBase> (*)(const TDataServerArgs& Args);

}  // namespace tarvel
