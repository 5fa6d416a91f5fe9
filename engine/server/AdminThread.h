#pragma once
// TAdminThread: the connection handler of the administrative listener.
//
// Dispatch: connect (0), ping (1), reconnect (10) and logout (30) whatever
// the state; every other code needs a live session (else 11308); login
// (20); every other code needs a logged-in session (else 11308), whose user
// must still exist and still be an administrator (else 11289: a user
// demoted or deleted while logged in loses the connection's rights at its
// next request); then the request table (a code without a handler gets
// 11308).
//
// Connections must be enciphered; only administrators log in. Secrets:
// REQUEST_GETUSER answers an empty password, and REQUEST_MODIFYUSER with
// an empty password keeps the stored one.

#include <cstdint>
#include <unordered_map>

#include "engine/base/ServerTypes.h"
#include "engine/server/BaseThread.h"

namespace tarvel {

class TAdminThread : public TBaseThread {
 public:
  using THandler = void (TAdminThread::*)();
  static const std::unordered_map<std::uint16_t, THandler>& Handlers();

  using TBaseThread::TBaseThread;

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t RequestCode, bool Callback) override;

 private:
  bool HandleConnect();
  bool HandleReconnect();
  void HandleLogin();
  void HandleLogout();
  void ReplyNothing();
  [[noreturn]] void Raise(std::uint16_t Code, const std::string& User = {},
                          const std::string& Database = {}, const std::string& Procedure = {},
                          const std::string& Event = {});
  TEventSettings UnpackEventBlock();

  void GetUserNames();
  void AddUser();
  void ModifyUser();
  void DeleteUser();
  void GetUser();
  void GetDatabaseNames();
  void GetProcedureNames();
  void AddDatabase();
  void ModifyDatabase();
  void DeleteDatabase();
  void GetDatabase();
  void GetDatabaseUserNames();
  void AddDatabaseUser();
  void ModifyDatabaseUser();
  void DeleteDatabaseUser();
  void GetDatabaseUser();
  void AddProcedure();
  void ModifyProcedure();
  void DeleteProcedure();
  void GetProcedure();
  void GetProcedureUserNames();
  void AddProcedureUser();
  void ModifyProcedureUser();
  void DeleteProcedureUser();
  void GetProcedureUser();
  void GetEventNames();
  void AddEvent();
  void ModifyEvent();
  void DeleteEvent();
  void GetEvent();
  void ModifyConfig();
  void GetConfig();
  void GetLogCount();
  void GetLogRecord();
  void GetServerName();
  void GetServerDescription();
  void StartServer();
  void StopServer();
  void GetUpTime();
  void GetMemoryUsage();
  void GetMainPort();
  void GetAdminPort();
  void GetMainAddress();
  void GetAdminAddress();
  void GetSessions();
  void GetConnectedSessions();
  void GetSessionInfo();
  void DisconnectSession();
  void RemoveSession();
  void GetDateTime();
  void GetUTCDateTime();
};

}  // namespace tarvel
