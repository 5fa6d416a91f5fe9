// The administrative listener's connection handler.

#include "engine/server/AdminThread.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

namespace {

// Answers the requests of one administrative connection. HandleReceive is the way in: it takes
// connect, ping, reconnect and logout first, then asks for a session, a login and administrator
// rights before it looks to the handler table for the work. A handler unpacks its parameters in
// the order the client packed them, calls the server object or its configuration, and then either
// packs a reply with result code 0 or raises an error that HandleReceive turns into the reply.
// FSession ties the connection to its session from connect or reconnect until Reset clears it.
constexpr TEngineErrorCode kInvalidProcedure = 11299, kNoProcedure = 11300,
                           kDuplicateProcedure = 11301, kInvalidProcedureUser = 11302,
                           kNoProcedureUser = 11303, kDuplicateProcedureUser = 11304,
                           kInvalidEvent = 11305, kNoEvent = 11306, kDuplicateEvent = 11307;

}  // namespace

// Maps a request code to the method that answers it. The table is a function-local static, so it
// is built once, on the first call, and is only read afterwards. A new request needs its entry
// here, or HandleReceive answers it as unknown. A code listed twice would keep one of its entries
// without any error.
const std::unordered_map<std::uint16_t, TAdminThread::THandler>& TAdminThread::Handlers() {
  using T = TAdminThread;
  static const std::unordered_map<std::uint16_t, THandler> handlers = {
      {REQUEST_GETUSERNAMES, &T::GetUserNames},
      {REQUEST_ADDUSER, &T::AddUser},
      {REQUEST_MODIFYUSER, &T::ModifyUser},
      {REQUEST_DELETEUSER, &T::DeleteUser},
      {REQUEST_GETUSER, &T::GetUser},
      {REQUEST_GETDBNAMES, &T::GetDatabaseNames},
      {REQUEST_GETPROCNAMES, &T::GetProcedureNames},
      {REQUEST_ADDDB, &T::AddDatabase},
      {REQUEST_MODIFYDB, &T::ModifyDatabase},
      {REQUEST_DELETEDB, &T::DeleteDatabase},
      {REQUEST_GETDB, &T::GetDatabase},
      {REQUEST_GETDBUSERNAMES, &T::GetDatabaseUserNames},
      {REQUEST_ADDDBUSER, &T::AddDatabaseUser},
      {REQUEST_MODIFYDBUSER, &T::ModifyDatabaseUser},
      {REQUEST_DELETEDBUSER, &T::DeleteDatabaseUser},
      {REQUEST_GETDBUSER, &T::GetDatabaseUser},
      {REQUEST_ADDPROC, &T::AddProcedure},
      {REQUEST_MODIFYPROC, &T::ModifyProcedure},
      {REQUEST_DELETEPROC, &T::DeleteProcedure},
      {REQUEST_GETPROC, &T::GetProcedure},
      {REQUEST_GETPROCUSERNAMES, &T::GetProcedureUserNames},
      {REQUEST_ADDPROCUSER, &T::AddProcedureUser},
      {REQUEST_MODIFYPROCUSER, &T::ModifyProcedureUser},
      {REQUEST_DELETEPROCUSER, &T::DeleteProcedureUser},
      {REQUEST_GETPROCUSER, &T::GetProcedureUser},
      {REQUEST_GETEVENTNAMES, &T::GetEventNames},
      {REQUEST_ADDEVENT, &T::AddEvent},
      {REQUEST_MODIFYEVENT, &T::ModifyEvent},
      {REQUEST_DELETEEVENT, &T::DeleteEvent},
      {REQUEST_GETEVENT, &T::GetEvent},
      {REQUEST_MODIFYCONFIG, &T::ModifyConfig},
      {REQUEST_GETCONFIG, &T::GetConfig},
      {REQUEST_GETLOGCOUNT, &T::GetLogCount},
      {REQUEST_GETLOGRECORD, &T::GetLogRecord},
      {REQUEST_GETSERVERNAME, &T::GetServerName},
      {REQUEST_GETSERVERDESC, &T::GetServerDescription},
      {REQUEST_STARTSERVER, &T::StartServer},
      {REQUEST_STOPSERVER, &T::StopServer},
      {REQUEST_GETUPTIME, &T::GetUpTime},
      {REQUEST_GETMEMORYUSAGE, &T::GetMemoryUsage},
      {REQUEST_GETMAINPORT, &T::GetMainPort},
      {REQUEST_GETADMINPORT, &T::GetAdminPort},
      {REQUEST_GETMAINADDRESS, &T::GetMainAddress},
      {REQUEST_GETADMINADDRESS, &T::GetAdminAddress},
      {REQUEST_GETSESSIONS, &T::GetSessions},
      {REQUEST_GETCONNECTEDSESSIONS, &T::GetConnectedSessions},
      {REQUEST_GETSESSIONINFO, &T::GetSessionInfo},
      {REQUEST_DISCONNECTSESSION, &T::DisconnectSession},
      {REQUEST_REMOVESESSION, &T::RemoveSession},
      {REQUEST_GETDATETIME, &T::GetDateTime},
      {REQUEST_GETUTCDATETIME, &T::GetUTCDateTime},
  };
  return handlers;
}

// The reply of a request that has nothing to return. BeginPack and EndPack are called even so,
// which makes it a complete reply without parameters.
void TAdminThread::ReplyNothing() {
  SetResultCode(0);
  BeginPack();
  EndPack();
}

// Raises an engine error with the server's name and the subjects it concerns. The subjects go by
// position, so callers pass {} for those that do not apply: Raise(kNoEvent, {}, {}, {}, name) puts
// name in the event place. Callers count on it not returning, since the code after a failed check
// goes on as if the check had passed.
void TAdminThread::Raise(std::uint16_t Code, const std::string& User,
                         const std::string& Database, const std::string& Procedure,
                         const std::string& Event) {
  GetDataEngine().RaiseError(Code, FDataServer->Name(), User, Database, {}, {}, {}, {}, Procedure,
                             Event, 0, 0);
}

// ---- dispatch ----------------------------------------------------------------------------------

void TAdminThread::HandleReceive(std::uint16_t Code, bool) {
  // These four codes are taken before the session check because they must work on a connection
  // that has no session yet, or has none any more.
  switch (Code) {
    case REQUEST_CONNECTPARAMS:
      // False means the handshake was rejected or failed. The client must still get the reply that
      // says why, so the connection is marked to close after the send and not closed here.
      if (!HandleConnect()) FCloseAfterSend = true;
      return;
    case REQUEST_PING:
      // Nothing is packed here and no session is asked for.
      return;
    case REQUEST_RECONNECT:
      if (!HandleReconnect()) FCloseAfterSend = true;
      return;
    case REQUEST_LOGOUT:
      HandleLogout();
      return;
    default:
      break;
  }
  // All codes below need a session. When the check fails, this method adds no reply of its own.
  if (!CheckSession()) return;
  // The login stands between the two checks: it needs the session that connect made, but it cannot
  // ask for a login that has not happened yet.
  if (Code == REQUEST_LOGIN) {
    HandleLogin();
    return;
  }
  if (!CheckLoggedIn()) return;
  // Answered with an empty success, without reading any parameters. It stands before the table, so
  // it needs a login but not the administrator check.
  if (Code == REQUEST_SESSIONPARAMS) {
    ReplyNothing();
    return;
  }
  const auto it = Handlers().find(Code);
  // An unknown code is answered before the administrator check, so the user's rights play no part
  // in that reply.
  if (it == Handlers().end()) {
    ReplyUnknownRequest();
    return;
  }
  // Whatever the check or the handler raises becomes the reply to this request. The connection is
  // not marked to close, so the client can go on with its next request.
  try {
    // The user may have been deleted or demoted since the login.
    const std::string user = SessionUserName();
    // Run for each request that reaches the table, so a right that is withdrawn takes effect at
    // the next request and not at the next login. Raising here skips the handler.
    if (!FDataServer->Config().CheckForAdministrator(user)) Raise(TARVEL_REMOTENOTADMIN, user);
    (this->*(it->second))();
  } catch (...) {
    ReplyCurrentException();
  }
}

// Opens a new session for this connection. The session is made after all the checks have passed,
// so a refused client leaves none behind. The first check that fails decides the error code, and
// both a rejection and an exception return false, on which HandleReceive closes the connection.
bool TAdminThread::HandleConnect() {
  try {
    ReadConnectRequest();
    // Logout and Reset deal with the one session in FSession, so a connection may not take a
    // second.
    if (FSession != nullptr)
      return RejectHandshake(TARVEL_REMOTEINVREQUEST, leNone,
                             "Admin connection rejected, the connection already has a session");
    // The integer division leaves the major version: 41600 / 10000 is 4 and passes, while 39999
    // gives 3 and 50000 gives 5, and both are refused.
    if (FClientVersion / 10000 != 4)
      return RejectHandshake(TARVEL_REMOTEVERSION, leVersionMismatch,
                             "Connection rejected, incorrect client version");
    // Passwords travel over this connection, in the login and in the requests that add or modify
    // users, so an unencrypted client gets no session.
    if (!FClientEncrypted)
      return RejectHandshake(TARVEL_REMOTEENCRYPTREQ, leEncryptionMismatch,
                             "Admin connection rejected, encrypted connection required");
    if (!FDataServer->Config().CheckIPAddress(FClientAddress))
      return RejectHandshake(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock,
                             "Admin connection rejected, address is blocked");
    TAdminSession* session = FDataServer->ConnectAdminSession(this);
    SetResultCode(0);
    Log(lcInformation, leConnect, "Admin connection accepted");
    // The client needs this number later: HandleReconnect reads it to find the session again from
    // a new connection.
    ReplyConnected(session->ID());
    return true;
  } catch (...) {
    ReplyCurrentException();
    return false;
  }
}

// Joins this connection to a session that an earlier connection left behind. It follows the same
// pattern as HandleConnect, with false closing the connection, but it looks a session up by number
// where HandleConnect makes one. The number is passed to the rejections as well.
bool TAdminThread::HandleReconnect() {
  try {
    const std::uint32_t sessionID = ReadReconnectRequest();
    if (FSession != nullptr)
      return RejectHandshake(TARVEL_REMOTEINVREQUEST, leNone,
                             "Admin re-connection rejected, the connection already has a session",
                             sessionID);
    if (!FClientEncrypted)
      return RejectHandshake(TARVEL_REMOTEENCRYPTREQ, leEncryptionMismatch,
                             "Admin re-connection rejected, encrypted connection required",
                             sessionID);
    if (!FDataServer->Config().CheckIPAddress(FClientAddress))
      return RejectHandshake(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock,
                             "Admin re-connection rejected, address is blocked", sessionID);
    // The lookup is handed over as a function, with one text for a session that is not found and
    // one for success. It captures sessionID by reference, so it must be called before this method
    // returns.
    return FinishReconnect(
        sessionID, [&] { return FDataServer->ReconnectAdminSession(this, sessionID); },
        "Admin re-connection rejected, session not found", "Admin re-connection accepted");
  } catch (...) {
    ReplyCurrentException();
    return false;
  }
}

// Logs a user in to the session that HandleReceive has already checked for, which is why FSession
// is used without a null test. The checks form one chain, and the first that fails decides the
// reply. A paused address comes first, so its password is not even tried and a correct one is
// refused too.
void TAdminThread::HandleLogin() {
  // One login per session: a second one would count its user again.
  if (!FSession->UserName().empty()) {
    ReplyUnknownRequest();
    return;
  }
  // Declared outside the try block so that the password can be overwritten at the end, whether the
  // login succeeded, was refused or raised.
  std::string user, password;
  try {
    ReadLoginRequest(user, password);
    TConfiguration& config = FDataServer->Config();
    if (FDataServer->AddressPaused(FClientAddress)) {
      RefuseLogin(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock, "Admin login refused, address paused after failed logins",
                  user);
    } else if (!config.LoginUser(user, password)) {
      // A wrong name or password goes through FailLogin, as does a user without administrator
      // rights. The paused address and the connection limit go through RefuseLogin instead, since
      // there the credentials are not what was found wrong.
      FailLogin(TARVEL_REMOTEINVLOGIN, "Invalid admin login", user);
    } else if (!config.CheckForAdministrator(user)) {
      // Tested after the password, so the answer that a user is no administrator goes to a client
      // that has proved to know that user's password.
      FailLogin(TARVEL_REMOTENOTADMIN, "Invalid admin login", user);
    } else if (!config.CheckUserMaxConnections(user)) {
      RefuseLogin(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                  "Connection rejected, max user connections reached", user);
    } else {
      // The cast relies on the sessions of this class being made by ConnectAdminSession or found
      // by ReconnectAdminSession. The login is recorded before the success code is set, so an
      // exception here still ends in an error reply.
      FDataServer->LoginAdminSession(static_cast<TAdminSession*>(FSession), user);
      NoteLoggedIn();
      SetResultCode(0);
      Log(lcInformation, leLogin, "Admin login");
      BeginPack();
      EndPack();
    }
  } catch (...) {
    ReplyCurrentException();
  }
  // Overwrites the characters before the string gives up its memory.
  std::fill(password.begin(), password.end(), '\0');
}

// Ends the session for good at the client's wish. It removes the session, where Reset merely
// disconnects it, so a client that logged out cannot reconnect to it by number. No reply is sent,
// as the connection closes at once.
void TAdminThread::HandleLogout() {
  FSuppressReply = true;
  Log(lcInformation, leLogout, "Logout");
  TBaseSession* session = FSession;
  // A logout can arrive on a connection without a session, and then just the closing below is
  // done. The pointer is not followed until IsObject has accepted it.
  if (session != nullptr && TSafeObject::IsObject(session)) {
    // Gives back the user's connection. It must precede the removal, because the name is read from
    // the session.
    FDataServer->Config().DisconnectUser(session->UserName());
    FDataServer->RemoveAdminSession(session->ID());
  }
  CloseConnection();
}

// Clears up when the connection ends. A session that is still there is disconnected but not
// removed, so that HandleReconnect can find it from a new connection. NoteRefusal is asked only
// when there was no session; with one, the closing is logged in any case.
void TAdminThread::Reset() {
  TBaseThread::Reset();
  FRequestCode = 0;
  // A connection that never had a session is summed up with the others
  // of its address: a client that connects and goes again and again
  // fills no log.
  if (FSession != nullptr || FDataServer->NoteRefusal(FClientAddress, "Admin connection closed", leDisconnect))
    Log(lcInformation, leDisconnect, "Admin connection closed");
  TBaseSession* session = FSession;
  if (session != nullptr && TSafeObject::IsObject(session)) {
    // The user's connection is given back here as well as in HandleLogout, so a client that drops
    // the line does not go on filling its user's limit. The name is read before the session is
    // disconnected.
    FDataServer->Config().DisconnectUser(session->UserName());
    FDataServer->DisconnectAdminSession(session->ID());
  }
  // HandleConnect and HandleReconnect reject a connection whose FSession is set, so a pointer left
  // here would turn away the next client this object serves.
  FSession = nullptr;
}

// ---- users -------------------------------------------------------------------------------------

void TAdminThread::GetUserNames() {
  // The list is fetched before the reply is begun, so a failure in the configuration raises with
  // nothing packed yet. The other handlers that fetch lists keep this order.
  TNameList list;
  FDataServer->Config().GetUserList(list);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::AddUser() {
  const std::string user = UnpackString();
  std::string password = UnpackString();
  const std::string description = UnpackString();
  const bool admin = UnpackBool();
  // The limit for clients too old to send one.
  std::uint16_t maxConnect = 100;
  // The parameter is read just from clients whose version sends it; an older request ends with the
  // admin flag. ModifyUser reads it the same way and GetUser packs it under the same test.
  if (FClientVersion >= kVersionErrorPosition) maxConnect = UnpackFixed<std::uint16_t>();
  if (user.empty()) Raise(TARVEL_REMOTEINVUSER);
  const bool added = FDataServer->Config().AddUser(user, password, description, admin, maxConnect);
  // Done before the result is looked at, because Raise leaves the method and would skip it.
  std::fill(password.begin(), password.end(), '\0');
  if (!added) Raise(TARVEL_REMOTEDUPUSER, user);
  ReplyNothing();
}

void TAdminThread::ModifyUser() {
  const std::string user = UnpackString();
  std::string password = UnpackString();
  const std::string description = UnpackString();
  const bool admin = UnpackBool();
  std::uint16_t maxConnect = 100;
  if (FClientVersion >= kVersionErrorPosition) maxConnect = UnpackFixed<std::uint16_t>();
  TConfiguration& config = FDataServer->Config();
  // Carries the outcome past the block below, so that both password copies are overwritten before
  // an error can be raised.
  bool changed = false;
  {
    // An empty password keeps the stored one (passwords are never sent to
    // clients, so an editor sends back none).
    std::string stored, oldDescription;
    bool oldAdmin = false;
    std::uint16_t oldMax = 0;
    // The stored values are read first because the stored password may be needed. An unknown user
    // leaves changed false, and so does a failed ModifyUser; both are reported as no such user.
    if (config.GetUser(user, stored, oldDescription, oldAdmin, oldMax))
      changed = config.ModifyUser(user, password.empty() ? stored : password, description, admin,
                                  maxConnect);
    std::fill(stored.begin(), stored.end(), '\0');
  }
  std::fill(password.begin(), password.end(), '\0');
  if (!changed) Raise(TARVEL_REMOTENOUSER, user);
  ReplyNothing();
}

void TAdminThread::DeleteUser() {
  const std::string user = UnpackString();
  if (!FDataServer->Config().DeleteUser(user)) Raise(TARVEL_REMOTENOUSER, user);
  ReplyNothing();
}

void TAdminThread::GetUser() {
  const std::string user = UnpackString();
  std::string password, description;
  bool admin = false;
  std::uint16_t maxConnect = 0;
  const bool found = FDataServer->Config().GetUser(user, password, description, admin, maxConnect);
  // GetUser of the configuration hands out the password with the rest. It is overwritten at once,
  // before the not-found error can leave the method.
  std::fill(password.begin(), password.end(), '\0');
  if (!found) Raise(TARVEL_REMOTENOUSER, user);
  SetResultCode(0);
  BeginPack();
  // The empty string keeps the password's place in the reply, so the client finds the description,
  // the flag and the limit where it expects them.
  PackString({});  // the password never leaves the server
  PackString(description);
  PackBool(admin);
  if (FClientVersion >= kVersionErrorPosition) PackFixed(maxConnect);
  EndPack();
}

// ---- databases ---------------------------------------------------------------------------------

void TAdminThread::GetDatabaseNames() {
  TNameList list;
  FDataServer->Config().GetDatabaseList(SessionUserName(), false, list);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::GetProcedureNames() {
  TNameList list;
  FDataServer->Config().GetProcedureList(SessionUserName(), true, list);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::AddDatabase() {
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  const std::string path = UnpackString();
  // Besides an empty name, two names are refused whatever their letter case, so "MEMORY" is turned
  // down like "Memory". The test comes before the configuration is touched.
  if (name.empty() || CompareTextInsensitive(name, "Memory") == 0 ||
      CompareTextInsensitive(name, "Remote_Query") == 0)
    Raise(TARVEL_REMOTEINVDB, {}, name);
  bool directoryError = false;
  // A false result has two causes, and directoryError tells them apart: when set, the database is
  // reported as invalid because of its path, otherwise the name is already taken.
  if (!FDataServer->Config().AddDatabase(name, description, path, directoryError))
    Raise(directoryError ? TARVEL_REMOTEINVDB : TARVEL_REMOTEDUPDB, {}, name);
  ReplyNothing();
}

void TAdminThread::ModifyDatabase() {
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  const std::string path = UnpackString();
  bool directoryError = false;
  // As in AddDatabase, but without a directory error the cause is a name that does not exist.
  if (!FDataServer->Config().ModifyDatabase(name, description, path, directoryError))
    Raise(directoryError ? TARVEL_REMOTEINVDB : TARVEL_REMOTENODB, {}, name);
  ReplyNothing();
}

void TAdminThread::DeleteDatabase() {
  const std::string name = UnpackString();
  if (!FDataServer->Config().DeleteDatabase(name)) Raise(TARVEL_REMOTENODB, {}, name);
  ReplyNothing();
}

void TAdminThread::GetDatabase() {
  const std::string name = UnpackString();
  std::string description, path;
  if (!FDataServer->Config().GetDatabase(name, description, path))
    Raise(TARVEL_REMOTENODB, {}, name);
  SetResultCode(0);
  BeginPack();
  PackString(description);
  PackString(path);
  EndPack();
}

void TAdminThread::GetDatabaseUserNames() {
  const std::string name = UnpackString();
  TNameList list;
  if (!FDataServer->Config().GetDatabaseUserList(name, list)) Raise(TARVEL_REMOTENODB, {}, name);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::AddDatabaseUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  const auto rights = UnpackFixed<std::int32_t>();
  if (user.empty()) Raise(TARVEL_REMOTEINVDBUSER);
  TConfiguration& config = FDataServer->Config();
  std::string description, path;
  // Looked up just to tell the errors apart; description and path are not used. With the database
  // known to exist, a false result from AddDatabaseUser can be reported as a duplicate user. The
  // other database user handlers do the same, and there the second error is a missing user.
  if (!config.GetDatabase(name, description, path)) Raise(TARVEL_REMOTENODB, {}, name);
  if (!config.AddDatabaseUser(name, user, rights)) Raise(TARVEL_REMOTEDUPDBUSER, user, name);
  ReplyNothing();
}

void TAdminThread::ModifyDatabaseUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  const auto rights = UnpackFixed<std::int32_t>();
  TConfiguration& config = FDataServer->Config();
  std::string description, path;
  if (!config.GetDatabase(name, description, path)) Raise(TARVEL_REMOTENODB, {}, name);
  if (!config.ModifyDatabaseUser(name, user, rights)) Raise(TARVEL_REMOTENODBUSER, user, name);
  ReplyNothing();
}

void TAdminThread::DeleteDatabaseUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  TConfiguration& config = FDataServer->Config();
  std::string description, path;
  if (!config.GetDatabase(name, description, path)) Raise(TARVEL_REMOTENODB, {}, name);
  if (!config.DeleteDatabaseUser(name, user)) Raise(TARVEL_REMOTENODBUSER, user, name);
  ReplyNothing();
}

void TAdminThread::GetDatabaseUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  TConfiguration& config = FDataServer->Config();
  std::string description, path;
  if (!config.GetDatabase(name, description, path)) Raise(TARVEL_REMOTENODB, {}, name);
  std::int32_t rights = 0;
  // Rights travel as one 32-bit value, in the same form in which AddDatabaseUser and
  // ModifyDatabaseUser read them.
  if (!config.GetDatabaseUser(name, user, rights)) Raise(TARVEL_REMOTENODBUSER, user, name);
  SetResultCode(0);
  BeginPack();
  PackFixed(rights);
  EndPack();
}

// ---- procedures --------------------------------------------------------------------------------

void TAdminThread::AddProcedure() {
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  if (name.empty()) Raise(kInvalidProcedure);
  if (!FDataServer->Config().AddProcedure(name, description))
    Raise(kDuplicateProcedure, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::ModifyProcedure() {
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  if (!FDataServer->Config().ModifyProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::DeleteProcedure() {
  const std::string name = UnpackString();
  if (!FDataServer->Config().DeleteProcedure(name)) Raise(kNoProcedure, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::GetProcedure() {
  const std::string name = UnpackString();
  std::string description;
  if (!FDataServer->Config().GetProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  SetResultCode(0);
  BeginPack();
  PackString(description);
  EndPack();
}

void TAdminThread::GetProcedureUserNames() {
  const std::string name = UnpackString();
  TNameList list;
  if (!FDataServer->Config().GetProcedureUserList(name, list)) Raise(kNoProcedure, {}, {}, name);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::AddProcedureUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  const auto rights = UnpackFixed<std::int32_t>();
  if (user.empty()) Raise(kInvalidProcedureUser);
  TConfiguration& config = FDataServer->Config();
  std::string description;
  // The same two-step check as for database users: first the procedure, then the user, so the
  // client learns which of the two was wrong. The description is not used.
  if (!config.GetProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  // The user goes in the first subject place and the procedure in the third, with the database
  // left empty between them.
  if (!config.AddProcedureUser(name, user, rights)) Raise(kDuplicateProcedureUser, user, {}, name);
  ReplyNothing();
}

void TAdminThread::ModifyProcedureUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  const auto rights = UnpackFixed<std::int32_t>();
  TConfiguration& config = FDataServer->Config();
  std::string description;
  if (!config.GetProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  if (!config.ModifyProcedureUser(name, user, rights)) Raise(kNoProcedureUser, user, {}, name);
  ReplyNothing();
}

void TAdminThread::DeleteProcedureUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  TConfiguration& config = FDataServer->Config();
  std::string description;
  if (!config.GetProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  if (!config.DeleteProcedureUser(name, user)) Raise(kNoProcedureUser, user, {}, name);
  ReplyNothing();
}

void TAdminThread::GetProcedureUser() {
  const std::string name = UnpackString();
  const std::string user = UnpackString();
  TConfiguration& config = FDataServer->Config();
  std::string description;
  if (!config.GetProcedure(name, description)) Raise(kNoProcedure, {}, {}, name);
  std::int32_t rights = 0;
  if (!config.GetProcedureUser(name, user, rights)) Raise(kNoProcedureUser, user, {}, name);
  SetResultCode(0);
  BeginPack();
  PackFixed(rights);
  EndPack();
}

// ---- events ------------------------------------------------------------------------------------

TEventSettings TAdminThread::UnpackEventBlock() {
  // Reads the settings shared by AddEvent and ModifyEvent, which have already read the event's
  // name. The order and widths of the reads are the format of the request, and GetEvent packs the
  // same fields in the same order, so a change here must be made there too.
  TEventSettings settings;
  settings.Description = UnpackString();
  settings.RunType = UnpackFixed<std::uint8_t>();
  settings.StartDate = UnpackFixed<double>();
  settings.EndDate = UnpackFixed<double>();
  settings.StartTime = UnpackFixed<double>();
  settings.EndTime = UnpackFixed<double>();
  settings.Interval = UnpackFixed<std::uint16_t>();
  std::uint8_t days[7] = {};
  // The seven flags are read in one piece. A shorter parameter raises instead of leaving the
  // missing days at zero, which would look like days switched off.
  if (Unpack(days, sizeof days) != sizeof days) RaiseDamaged();
  // Any value but zero counts as set: the bytes 1 0 0 0 0 0 2 switch on the first and the last
  // day.
  for (std::size_t i = 0; i < 7; ++i) settings.Days[i] = days[i] != 0;
  settings.DayOfMonth = UnpackFixed<std::uint8_t>();
  settings.DayOfWeek = UnpackFixed<std::uint8_t>();
  std::uint8_t months[12] = {};
  // Twelve flags, one for each month, with the same length check as the days.
  if (Unpack(months, sizeof months) != sizeof months) RaiseDamaged();
  for (std::size_t i = 0; i < 12; ++i) settings.Months[i] = months[i] != 0;
  return settings;
}

void TAdminThread::GetEventNames() {
  TNameList list;
  FDataServer->Config().GetEventList(list);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TAdminThread::AddEvent() {
  const std::string name = UnpackString();
  const TEventSettings settings = UnpackEventBlock();
  if (name.empty()) Raise(kInvalidEvent);
  if (!FDataServer->Config().AddEvent(name, settings)) Raise(kDuplicateEvent, {}, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::ModifyEvent() {
  const std::string name = UnpackString();
  const TEventSettings settings = UnpackEventBlock();
  if (!FDataServer->Config().ModifyEvent(name, settings)) Raise(kNoEvent, {}, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::DeleteEvent() {
  const std::string name = UnpackString();
  if (!FDataServer->Config().DeleteEvent(name)) Raise(kNoEvent, {}, {}, {}, name);
  ReplyNothing();
}

void TAdminThread::GetEvent() {
  const std::string name = UnpackString();
  TEventSettings settings;
  TDateTime lastRun = 0;
  bool inProgress = false;
  if (!FDataServer->Config().GetEvent(name, settings, lastRun, inProgress))
    Raise(kNoEvent, {}, {}, {}, name);
  SetResultCode(0);
  BeginPack();
  PackString(settings.Description);
  PackFixed(settings.RunType);
  // The type is spelled out so that the date goes out as a double, which is how UnpackEventBlock
  // reads it.
  PackFixed<double>(settings.StartDate);
  PackFixed<double>(settings.EndDate);
  PackFixed<double>(settings.StartTime);
  PackFixed<double>(settings.EndTime);
  PackFixed(settings.Interval);
  std::uint8_t days[7];
  // Turned into bytes of exactly 0 or 1, so the reply does not depend on how Days holds its flags.
  for (std::size_t i = 0; i < 7; ++i) days[i] = settings.Days[i] ? 1 : 0;
  Pack(days, 7);
  PackFixed(settings.DayOfMonth);
  PackFixed(settings.DayOfWeek);
  std::uint8_t months[12];
  for (std::size_t i = 0; i < 12; ++i) months[i] = settings.Months[i] ? 1 : 0;
  Pack(months, 12);
  // Follows the fields that UnpackEventBlock knows, as the last run is reported to clients but not
  // set by them.
  PackFixed<double>(lastRun);
  EndPack();
}

// ---- server settings, log and control --------------------------------------------------------

void TAdminThread::ModifyConfig() {
  // The parameters are read in the order in which GetConfig packs them. All of them are replaced
  // together, so a client that wants to change one must send the others along.
  const bool deny = UnpackBool();
  const auto maxConnect = UnpackFixed<std::uint16_t>();
  auto timeout = UnpackFixed<std::uint16_t>();
  const auto deadInterval = UnpackFixed<std::uint16_t>();
  const auto deadExpires = UnpackFixed<std::uint16_t>();
  const auto maxDead = UnpackFixed<std::uint16_t>();
  const std::string tempDirectory = UnpackString();
  const TNameList authorized = UnpackList();
  const TNameList blocked = UnpackList();
  // A lower limit, applied silently: a request for 15 is passed on as 60 and still answered with
  // success, while 300 is left as it is.
  if (timeout < 60) timeout = 60;
  FDataServer->Config().ModifyServer(deny, maxConnect, timeout, deadInterval, deadExpires,
                                     maxDead, tempDirectory, authorized, blocked);
  // The running timer is told as well as the configuration. The largest interval, 65535, gives
  // 65535000, which fits the 32-bit product.
  FDataServer->SetDeadSessionTimerInterval(std::uint32_t{deadInterval} * 1000);
  ReplyNothing();
}

void TAdminThread::GetConfig() {
  bool deny = false;
  std::uint16_t maxConnect = 0, timeout = 0, deadInterval = 0, deadExpires = 0, maxDead = 0;
  std::string tempDirectory;
  TNameList authorized, blocked;
  FDataServer->Config().GetServer(deny, maxConnect, timeout, deadInterval, deadExpires, maxDead,
                                  tempDirectory, authorized, blocked);
  SetResultCode(0);
  BeginPack();
  PackBool(deny);
  PackFixed(maxConnect);
  PackFixed(timeout);
  PackFixed(deadInterval);
  PackFixed(deadExpires);
  PackFixed(maxDead);
  PackString(tempDirectory);
  PackList(authorized);
  PackList(blocked);
  EndPack();
}

void TAdminThread::GetLogCount() {
  const std::int32_t count = FDataServer->GetLogCount();
  SetResultCode(0);
  BeginPack();
  PackFixed(count);
  EndPack();
}

void TAdminThread::GetLogRecord() {
  const auto number = UnpackFixed<std::int32_t>();
  // The number is passed on without a range check here; the server object decides what an unknown
  // one means.
  const TDataLogRecord record = FDataServer->GetLogRecord(number);
  SetResultCode(0);
  BeginPack();
  // The record is sent as its bytes lie in memory, so the layout of TDataLogRecord, padding
  // included, is part of the protocol. Adding or reordering a field changes what clients read.
  Pack(&record, sizeof record);
  EndPack();
}

void TAdminThread::GetServerName() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->Name());
  EndPack();
}

void TAdminThread::GetServerDescription() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->Description());
  EndPack();
}

void TAdminThread::StartServer() {
  // The reply follows when the call has returned. If the start fails with an exception, the client
  // gets that error instead of the success.
  FDataServer->StartMainServer();
  ReplyNothing();
}

void TAdminThread::StopServer() {
  // Acts on the main server; the reply is still packed for this administrative connection
  // afterwards.
  FDataServer->StopMainServer();
  ReplyNothing();
}

void TAdminThread::GetUpTime() {
  const std::int64_t upTime = FDataServer->GetUpTime();
  SetResultCode(0);
  BeginPack();
  // The width sent follows from the variable's type, eight bytes here, so changing the type of
  // upTime would change the reply.
  PackFixed(upTime);
  EndPack();
}

void TAdminThread::GetMemoryUsage() {
  const double usage = FDataServer->GetMemoryUsage();
  SetResultCode(0);
  BeginPack();
  PackFixed(usage);
  EndPack();
}

void TAdminThread::GetMainPort() {
  SetResultCode(0);
  BeginPack();
  // The explicit type fixes the width in the reply at 32 bits, whatever type the server object
  // uses for a port. The administrative port and the session counts are sent the same way.
  PackFixed<std::int32_t>(FDataServer->MainPort());
  EndPack();
}

void TAdminThread::GetAdminPort() {
  SetResultCode(0);
  BeginPack();
  PackFixed<std::int32_t>(FDataServer->AdminPort());
  EndPack();
}

void TAdminThread::GetMainAddress() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->MainAddress());
  EndPack();
}

void TAdminThread::GetAdminAddress() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->AdminAddress());
  EndPack();
}

void TAdminThread::GetSessions() {
  SetResultCode(0);
  BeginPack();
  PackFixed<std::int32_t>(FDataServer->GetServerSessionCount());
  EndPack();
}

void TAdminThread::GetConnectedSessions() {
  SetResultCode(0);
  BeginPack();
  PackFixed<std::int32_t>(FDataServer->GetServerConnectedSessionCount());
  EndPack();
}

void TAdminThread::GetSessionInfo() {
  const auto number = UnpackFixed<std::int32_t>();
  TServerSessionInfo info;
  const bool found = FDataServer->GetServerSessionInfo(number, info);
  SetResultCode(0);
  BeginPack();
  // The flag comes first and tells the client whether anything follows. A number without a session
  // is thus a normal reply holding just false, not an error.
  PackBool(found);
  if (found) {
    // The number in the request picks the entry to describe, while this is the session's own
    // identifier, the kind of value DisconnectSession and RemoveSession take.
    PackFixed(info.SessionID);
    PackFixed<double>(info.CreatedOn);
    PackFixed<double>(info.LastConnectedOn);
    PackString(info.UserName);
    PackString(info.UserAddress);
    PackBool(info.IsEncryptedSession);
    PackString(info.LastUserAddress);
  }
  EndPack();
}

void TAdminThread::DisconnectSession() {
  const auto id = UnpackFixed<std::int32_t>();
  const bool result = FDataServer->DisconnectServerSession(id);
  SetResultCode(0);
  BeginPack();
  // A session that could not be disconnected is reported as false in a successful reply, not
  // raised. RemoveSession answers in the same way.
  PackBool(result);
  EndPack();
}

void TAdminThread::RemoveSession() {
  const auto id = UnpackFixed<std::int32_t>();
  const bool result = FDataServer->RemoveServerSession(id);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

void TAdminThread::GetDateTime() {
  SetResultCode(0);
  BeginPack();
  // The server's own clock, sent as a double like the other dates in these replies.
  PackFixed<double>(Now());
  EndPack();
}

void TAdminThread::GetUTCDateTime() {
  SetResultCode(0);
  BeginPack();
  PackFixed<double>(FDataServer->GetUTCDateTime());
  EndPack();
}

}  // namespace tarvel
