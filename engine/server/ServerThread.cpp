// The data listener's connection handler: gate, handshakes, rights,
// callbacks and session-level requests.

#include "engine/server/ServerThread.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

namespace {

constexpr std::uint16_t THREAD_REQUEST_MODIFYUSERPASSWORD = 840;
// A callback type is the first value packed into a callback message; the values that belong to it
// follow.
constexpr std::uint16_t kCallbackTypePassword = 0;
constexpr std::uint16_t kCallbackTypeProcedureProgress = 7;

// Fills in only the user and the database of the error. It never returns, so callers can put it
// straight before code that must not run after a failure.
[[noreturn]] void RaiseWith(TEngineErrorCode Code, const std::string& User,
                            const std::string& Database) {
  GetDataEngine().RaiseError(Code, {}, User, Database, {}, {}, {}, {}, {}, {}, 0, 0);
}

// Unlocks the session at the end of a request, also when it fails.
struct TSessionLock {
  TBaseSession* Session = nullptr;
  ~TSessionLock() {
    if (Session != nullptr) Session->Unlock();
  }
};

}  // namespace

// The table is built once, on first use, and is constant afterwards. Connect, reconnect, ping,
// logout and login are missing from it on purpose: HandleReceive deals with them before it looks
// here, and a code found in neither place is answered as unknown.
const std::unordered_map<std::uint16_t, TServerThread::THandler>& TServerThread::Handlers() {
  static const THandlerTable handlers = [] {
    THandlerTable table = {
      {REQUEST_SESSIONPARAMS, &TServerThread::HandleSessionParams},
      {REQUEST_DELALLMEMTABLES, &TServerThread::HandleDeleteAllMemoryTables},
      {REQUEST_OPENDATADIR, &TServerThread::HandleOpenDataDirectory},
      {REQUEST_CLOSEDATADIR, &TServerThread::HandleCloseDataDirectory},
      {REQUEST_ADDPASSWORD, &TServerThread::HandleAddPassword},
      {REQUEST_DELPASSWORD, &TServerThread::HandleDeletePassword},
      {REQUEST_DELALLPASSWORDS, &TServerThread::HandleDeleteAllPasswords},
      {THREAD_REQUEST_MODIFYUSERPASSWORD, &TServerThread::HandleModifyUserPassword},
      {REQUEST_GETDBNAMES, &TServerThread::HandleGetDatabaseNames},
      {REQUEST_GETPROCNAMES, &TServerThread::HandleGetProcedureNames},
      {REQUEST_GETDBUSER, &TServerThread::HandleGetDatabaseUser},
      {REQUEST_GETSERVERNAME, &TServerThread::HandleGetServerName},
      {REQUEST_GETSERVERDESC, &TServerThread::HandleGetServerDescription},
      {REQUEST_GETDATETIME, &TServerThread::HandleGetDateTime},
      {REQUEST_GETUTCDATETIME, &TServerThread::HandleGetUTCDateTime},
    };
    // The data requests, each group from its own file.
    AddDatabaseRequests(table);
    AddCursorRequests(table);
    AddMaintenanceHandlers(table);
    AddBackupHandlers(table);
    AddStatementHandlers(table);
    return table;
  }();
  return handlers;
}

TServerSession* TServerThread::ServerSession() const {
  return static_cast<TServerSession*>(FSession);
}

TDataSession* TServerThread::DataSession() const { return ServerSession()->DataSession(); }

// Success without values still needs an empty body packed, so that the result code goes out as a
// complete reply.
void TServerThread::ReplyNothing() {
  SetResultCode(0);
  BeginPack();
  EndPack();
}

// ---- gate ------------------------------------------------------------------------------------

void TServerThread::HandleReceive(std::uint16_t Code, bool Callback) {
  // These four codes come before the session check and take no session lock. Connecting and
  // reconnecting are what give the connection its session, so they could not pass that check.
  switch (Code) {
    case REQUEST_CONNECTPARAMS:
      // The refusal is itself a reply that has to go out, so the connection is only marked for
      // closing here.
      if (!HandleConnect()) FCloseAfterSend = true;
      return;
    case REQUEST_PING:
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
  if (!CheckSession()) return;
  // Declared ahead of everything below, so it is destroyed last: the session stays locked until
  // the kept reply is stored and the outer request's state is back.
  TSessionLock lock;
  // A request served during a callback wait runs inside an outer request that already holds the
  // lock. It must neither take the lock again nor release it when it ends.
  if (!Callback) {
    FSession->Lock();
    lock.Session = FSession;
  }
  // Login has to be dispatched before the login check, which it could otherwise never pass.
  if (Code == REQUEST_LOGIN) {
    HandleLogin();
    return;
  }
  if (!CheckLoggedIn()) return;

  TKeptReply& kept = ServerSession()->KeptReply();
  const std::uint32_t number = RequestNumber();
  // Number and code must both match. If request 7 was answered and its reply got lost, a second
  // request 7 with the same code gets the stored result and body without running its handler
  // again, so an insert is not done twice. Number 0 marks a request whose reply is not kept, and
  // nested requests are never answered this way.
  if (!Callback && number != 0 && kept.RequestNumber == number && kept.RequestCode == Code) {
    // Sent again after a reconnection: the reply it already had.
    SetResultCode(kept.ResultCode);
    BeginPack();
    PackRaw(kept.Body);
    EndPack();
    return;
  }
  const auto it = Handlers().find(Code);
  if (it == Handlers().end()) {
    ReplyUnknownRequest();
    return;
  }
  // The flag and the kept body belong to this request's level: a request
  // served while this one waits on a callback keeps (or not) its own, and
  // this one's come back when it ends.
  struct TKeepLevel {
    bool& Flag;
    std::vector<std::uint8_t>& Body;
    const bool SavedFlag;
    std::vector<std::uint8_t> SavedBody;
    TKeepLevel(bool& F, std::vector<std::uint8_t>& B) : Flag(F), Body(B), SavedFlag(F) {
      // Swapping with the empty SavedBody also clears the member, so this request starts without a
      // body left from another one.
      SavedBody.swap(B);
    }
    ~TKeepLevel() {
      Flag = SavedFlag;
      Body.swap(SavedBody);
    }
  } level(FKeeping, FKeptBody);
  // Set only after level has saved the outer value, which its destructor puts back.
  FKeeping = !Callback && number != 0;
  // A nested request names objects of its own; the outer request's list
  // comes back when it ends.
  std::vector<TNamedObject> outerObjects;
  outerObjects.swap(FRequestObjects);
  // Remembered and compared later instead of being reset to zero: the counter is shared with the
  // requests further out, and a reset would hide a missed answer from them.
  const std::uint32_t unanswered = FUnansweredCallbacks;
  // Caught by type (ReplyCurrentException would raise it once more).
  try {
    (this->*(it->second))();
  } catch (const std::exception& e) {
    // Handlers report failure by raising. It becomes the reply here, so the steps after the try
    // block run for failed requests too.
    ReplyException(&e);
  } catch (...) {
    ReplyCurrentException();
  }
  // An operation told to stop by a default answer may end as if it had
  // finished (an UPDATE rolled back reports 0 rows): the client, which
  // may send the request again after a reconnection and then gets this
  // reply, must learn that it did not run.
  if (FUnansweredCallbacks != unanswered && ResultCode() == 0) ReplyCancelled(Code);
  FRequestObjects.swap(outerObjects);
  // Comes after the cancel check, so that a repeated request gets the final result, errors
  // included. It must also run before level is destroyed, which swaps this request's body out of
  // FKeptBody.
  if (FKeeping) {
    kept.RequestNumber = number;
    kept.RequestCode = Code;
    kept.ResultCode = ResultCode();
    kept.Body.swap(FKeptBody);
  }
}

// Raises the error and catches it at once, so that the reply is built by the same path as that of
// a real failure. An execute request reports it as an SQL error, the others as a callback error.
void TServerThread::ReplyCancelled(std::uint16_t Code) {
  const std::string message =
      "Statement cancelled, the connection was lost while the server waited for the client's answer";
  try {
    if (Code == REQUEST_EXECUTESTMT)
      GetDataEngine().RaiseError(TARVEL_SQLEXEC, {}, {}, {}, {}, {}, {}, message, {}, {}, 0, 0);
    GetDataEngine().RaiseError(TARVEL_REMOTECALLBACKERR, {}, {}, {}, {}, {}, {},
                               "Request cancelled, the connection was lost while the server "
                               "waited for the client's answer",
                               {}, {}, 0, 0);
  } catch (...) {
    ReplyCurrentException();
  }
}

void TServerThread::KeepReplyBody(std::span<const std::uint8_t> Body) {
  // Each call replaces the body noted before, so the last one given for the request is what gets
  // stored.
  if (FKeeping) FKeptBody.assign(Body.begin(), Body.end());
}

// ---- handshakes ------------------------------------------------------------------------------

bool TServerThread::HandleConnect() {
  // Returns false for every refusal and every exception, upon which HandleReceive closes the
  // connection once the reply is sent. The checks run one by one and the first that fails decides
  // the error the client sees.
  try {
    ReadConnectRequest();
    if (FSession != nullptr)
      return RejectHandshake(TARVEL_REMOTEINVREQUEST, leNone,
                             "Connection rejected, the connection already has a session");
    // Integer division leaves the leading part of the version: 40000 to 49999 give 4 and pass,
    // while 39999 gives 3 and 50000 gives 5, and both are refused.
    if (FClientVersion / 10000 != 4)
      return RejectHandshake(TARVEL_REMOTEVERSION, leVersionMismatch,
                             "Connection rejected, incorrect client version");
    if (FDataServer->EncryptedOnly() && !FClientEncrypted)
      return RejectHandshake(TARVEL_REMOTEENCRYPTREQ, leEncryptionMismatch,
                             "Connection rejected, encrypted connection required");
    if (!FDataServer->CheckMaxConnections())
      return RejectHandshake(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                             "Connection rejected, max connections reached");
    if (!FDataServer->Config().CheckIPAddress(FClientAddress))
      return RejectHandshake(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock,
                             "Connection rejected, address is blocked");
    // The process text names the client's in-memory folder.
    if (!ValidClientProcess(FClientProcess))
      return RejectHandshake(TARVEL_REMOTEINVREQUEST, leNone,
                             "Connection rejected, invalid client process");
    // The session is created only after all checks have passed, so a rejected handshake leaves
    // none behind to remove.
    TServerSession* session = FDataServer->ConnectServerSession(this);
    SetResultCode(0);
    Log(lcInformation, leConnect, "Connection accepted");
    ReplyConnected(session->ID());
    return true;
  } catch (...) {
    ReplyCurrentException();
    return false;
  }
}

bool TServerThread::HandleReconnect() {
  try {
    // The session number is read first because the rejections below pass it on.
    const std::uint32_t sessionID = ReadReconnectRequest();
    if (FSession != nullptr)
      return RejectHandshake(TARVEL_REMOTEINVREQUEST, leNone,
                             "Re-connection rejected, the connection already has a session",
                             sessionID);
    if (FDataServer->EncryptedOnly() && !FClientEncrypted)
      return RejectHandshake(TARVEL_REMOTEENCRYPTREQ, leEncryptionMismatch,
                             "Re-connection rejected, encrypted connection required", sessionID);
    if (!FDataServer->CheckMaxConnections())
      return RejectHandshake(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                             "Re-connection rejected, max connections reached", sessionID);
    if (!FDataServer->Config().CheckIPAddress(FClientAddress))
      return RejectHandshake(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock,
                             "Re-connection rejected, address is blocked", sessionID);
    return FinishReconnect(
        sessionID, [&] { return FDataServer->ReconnectServerSession(this, sessionID); },
        "Re-connection rejected, session not found", "Re-connection accepted");
  } catch (...) {
    ReplyCurrentException();
    return false;
  }
}

void TServerThread::HandleLogin() {
  // One login per session: a second one would count its user again.
  if (!FSession->UserName().empty()) {
    ReplyUnknownRequest();
    return;
  }
  std::string user, password;
  try {
    ReadLoginRequest(user, password);
    TConfiguration& config = FDataServer->Config();
    // The first branch that applies ends the chain. For a paused address, or while logins are
    // denied, LoginUser is not called, so the reply tells nothing about the password.
    if (FDataServer->AddressPaused(FClientAddress)) {
      // Told as such: the password may well be right.
      RefuseLogin(TARVEL_REMOTEADDRESSBLOCK, leAddressBlock, "Login refused, address paused after failed logins", user);
    } else if (config.DenyLogins()) {
      RefuseLogin(TARVEL_REMOTENOLOGIN, leLoginDenied, "Login denied", user);
    } else if (!config.LoginUser(user, password)) {
      // The one branch where user and password themselves were turned down; it goes through
      // FailLogin, while the other refusals use RefuseLogin.
      FailLogin(TARVEL_REMOTEINVLOGIN, "Invalid login", user);
    } else if (!FDataServer->CheckMaxConnections()) {
      RefuseLogin(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                  "Connection rejected, max connections reached", user);
    } else if (FDataServer->AdmitUserConnection(user)) {
      // Admitting the user is the last test of the chain, so no later branch can refuse a user who
      // was already admitted.
      FDataServer->LoginServerSession(ServerSession(), user);
      NoteLoggedIn();
      SetResultCode(0);
      Log(lcInformation, leLogin, "Login");
      BeginPack();
      EndPack();
    } else {
      RefuseLogin(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                  "Connection rejected, max user connections reached", user);
    }
  } catch (...) {
    ReplyCurrentException();
  }
  // Stands behind the try block, so the password text is overwritten after a login, a refusal and
  // an exception alike.
  std::fill(password.begin(), password.end(), '\0');
}

void TServerThread::HandleLogout() {
  // The client gets no answer to a logout; the connection is simply closed.
  FSuppressReply = true;
  Log(lcInformation, leLogout, "Logout");
  // Above zero means that this logout arrived while an outer request on the same thread waits for
  // a callback's answer.
  if (FCallbackWaits > 0) {
    // The requests waiting below still use the session: they end on their
    // callbacks' default answers once the connection is closed, and the
    // reset that follows ends the session.
    FLogoutPending = true;
    CloseConnection();
    return;
  }
  TBaseSession* session = FSession;
  if (session != nullptr && TSafeObject::IsObject(session)) {
    // The user name is read from the session, so this has to come before the session is removed.
    FDataServer->Config().DisconnectUser(session->UserName());
    FDataServer->RemoveServerSession(static_cast<std::int32_t>(session->ID()));
  }
  CloseConnection();
}

void TServerThread::Reset() {
  TBaseThread::Reset();
  FRequestCode = 0;
  // A connection that never had a session is summed up with the others
  // of its address: a client that connects and goes again and again
  // fills no log.
  if (FSession != nullptr || FDataServer->NoteRefusal(FClientAddress, "Connection closed", leDisconnect))
    Log(lcInformation, leDisconnect, "Connection closed");
  TBaseSession* session = FSession;
  if (session != nullptr && TSafeObject::IsObject(session)) {
    FDataServer->Config().DisconnectUser(session->UserName());
    // After a logout the session is removed for good. A connection that merely ended only
    // disconnects it, so that HandleReconnect can still find it by its number, along with the
    // reply kept in it.
    if (FLogoutPending) {
      FDataServer->RemoveServerSession(static_cast<std::int32_t>(session->ID()));
    } else {
      FDataServer->DisconnectServerSession(static_cast<std::int32_t>(session->ID()));
    }
  }
  // A flag left set would make the next Reset remove a session that should only be disconnected.
  FLogoutPending = false;
  FCallbackWaits = 0;
  FSession = nullptr;
}

// ---- rights and callbacks ----------------------------------------------------------------------

void TServerThread::CheckRight(std::uint8_t Right, const std::string& UserName,
                               TDataDirectory* Directory) {
  // Tests the rights stored on the directory, where HandleOpenDataDirectory puts them, and does
  // not ask the configuration again. A missing right is reported by raising, so returning means
  // permission.
  if ((Directory->ServerRights() & RightBit(Right)) != 0) return;
  RaiseWith(TARVEL_REMOTENOTAUTH, UserName, Directory->Name());
}

std::int32_t TServerThread::DatabaseRights(const std::string& DatabaseName) {
  // In-memory databases have no entry to look up: each session reaches them under its own memory
  // path and has full rights there.
  if (IsMemoryName(DatabaseName)) return TConfiguration::GetAdminRights();
  return FDataServer->Config().GetDatabaseRights(SessionUserName(), DatabaseName);
}

bool TServerThread::GetPathCallback(void* ClientData, const std::string& DataDirectoryName,
                                    std::string& Path) {
  // ClientData is the thread itself, passed as an untyped pointer; the other callbacks below rely
  // on the same.
  auto* self = static_cast<TServerThread*>(ClientData);
  if (IsMemoryName(DataDirectoryName)) {
    Path = self->ServerSession()->MemoryPath();
    return true;
  }
  // Fills in Path for a database this user may use. A failure is raised and not returned, so the
  // caller never sees false.
  if (!self->FDataServer->Config().CheckForDatabase(self->SessionUserName(), DataDirectoryName,
                                                    Path))
    RaiseWith(TARVEL_REMOTENODB, {}, DataDirectoryName);
  return true;
}

bool TServerThread::GetRightsCallback(void* ClientData, const std::string& DataDirectoryName,
                                      std::uint32_t& Rights) {
  auto* self = static_cast<TServerThread*>(ClientData);
  Rights = static_cast<std::uint32_t>(self->DatabaseRights(DataDirectoryName));
  return true;
}

bool TServerThread::CheckRightsCallback(void* ClientData, TDataDirectory* DataDirectory,
                                        std::uint8_t RightToCheck) {
  auto* self = static_cast<TServerThread*>(ClientData);
  if (RightToCheck <= 10) CheckRight(RightToCheck, self->SessionUserName(), DataDirectory);
  return true;
}

bool TServerThread::CallClient(std::uint16_t Type, const std::function<void()>& PackValues,
                               const std::function<void()>& ReadAnswer) {
  // Sends a question to the client in the middle of a request, over the channel meant for the
  // reply. The half-built reply is therefore set aside first. An empty ReadAnswer makes the call a
  // mere notice that waits for nothing. False means that the message could not be sent or that no
  // answer came.
  SaveReply();
  // However the call ends, the reply in progress and the request being
  // served come back as they were.
  struct TRestore {
    TServerThread* Self;
    std::uint16_t RequestCode;
    bool Request = false;
    ~TRestore() {
      // Only done if SaveRequest has run; a notice or a failed send leaves the request untouched.
      if (Request) Self->RestoreRequest();
      Self->RestoreReply();
      Self->FRequestCode = RequestCode;
    }
  } restore{this, FRequestCode};
  // This result code lets the client tell a callback from the final reply to its request.
  SetResultCode(kResultCallback);
  BeginPack();
  PackFixed(Type);
  PackValues();
  EndPack();
  if (!Send()) {
    CloseConnection();
    // Counted only when an answer was expected. HandleReceive sees the changed count and turns an
    // apparent success into a cancellation.
    if (ReadAnswer) NoteUnanswered();
    return false;
  }
  if (!ReadAnswer) return true;
  // The objects of the waiting request stay busy until its answer comes.
  // The request is set aside meanwhile: its handler may not have read all
  // of it yet, and goes on reading it after the answer.
  const std::size_t busy = FBusyObjects.size();
  FBusyObjects.insert(FBusyObjects.end(), FRequestObjects.begin(), FRequestObjects.end());
  ++FCallbackWaits;
  SaveRequest();
  restore.Request = true;
  bool answered = false;
  try {
    // Further requests of the client can be served in here before the answer arrives. That is why
    // the busy list and the wait count are set up before this call and taken back on both ways
    // out.
    answered = ReceiveCallback() == rsComplete;
  } catch (...) {
    --FCallbackWaits;
    FBusyObjects.resize(busy);
    throw;
  }
  --FCallbackWaits;
  FBusyObjects.resize(busy);
  if (!answered) {
    CloseConnection();
    NoteUnanswered();
    return false;
  }
  // Must run before restore is destroyed: until then the unpack calls read the client's answer,
  // afterwards they read the waiting request again.
  ReadAnswer();
  return true;
}

bool TServerThread::PasswordCallback(void* ClientData) {
  auto* self = static_cast<TServerThread*>(ClientData);
  // Stays false when the connection is lost, which counts as no password given.
  bool given = false;
  self->CallClient(kCallbackTypePassword, [] {},
                   [&] { given = self->UnpackFixed<std::uint8_t>() != 0; });
  return given;
}

bool TServerThread::ProcedureProgressCallback(void* ClientData, const std::string& Status,
                                              std::uint16_t PercentDone, bool& Abort) {
  auto* self = static_cast<TServerThread*>(ClientData);
  // A thread that is ending does not ask the client any more. It stops the procedure and notes the
  // missing answer, so that the request is reported as cancelled.
  if (self->Terminated()) {
    self->NoteUnanswered();
    Abort = true;
    return true;
  }
  // The default answer is to stop: if the client cannot be reached, the lambda that reads its
  // answer does not run and the procedure is aborted.
  bool abort = true;
  self->CallClient(
      kCallbackTypeProcedureProgress,
      [&] {
        self->PackString(Status);
        self->PackFixed(PercentDone);
        self->PackBool(Abort);
      },
      [&] { abort = self->UnpackFixed<std::uint8_t>() != 0; });
  Abort = abort;
  return true;
}

// ---- session-level requests --------------------------------------------------------------------

TDataDirectory* TServerThread::DirectoryOf(std::uint32_t Handle) {
  auto* directory = static_cast<TDataDirectory*>(
      ServerSession()->Handles().Get(Handle, THandleKind::Directory));
  // Noted so that CallClient can mark the directory busy if this request has to wait for the
  // client.
  NoteRequestObject(THandleKind::Directory, directory);
  return directory;
}

void TServerThread::NoteRequestObject(THandleKind Kind, const void* Object) {
  FRequestObjects.push_back({Kind, Object});
}

bool TServerThread::IsBusy(THandleKind Kind, const void* Object) const {
  // The list holds objects of waiting outer requests only. What the current request names is in
  // FRequestObjects, so a request does not block itself.
  return std::any_of(FBusyObjects.begin(), FBusyObjects.end(), [&](const TNamedObject& O) {
    return O.Kind == Kind && O.Object == Object;
  });
}

void TServerThread::CheckCursorNotBusy(const TDataCursor* Cursor) const {
  if (IsBusy(THandleKind::Cursor, Cursor)) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
}

void TServerThread::CheckStatementNotBusy(TQueryStatement* Statement) const {
  if (IsBusy(THandleKind::Statement, Statement)) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  // The result cursor can be in use by a waiting request in its own right, even when the statement
  // is not.
  if (TDataCursor* result = Statement->ResultTable()) CheckCursorNotBusy(result);
}

void TServerThread::CheckDirectoryNotBusy(const TDataDirectory* Directory) const {
  // Closing a directory takes its cursors and statements with it, so it is busy as soon as an
  // object belonging to it is. Each entry is traced to its owning directory; other kinds leave
  // owner null, which matches no real directory.
  for (const TNamedObject& busy : FBusyObjects) {
    const TDataDirectory* owner = nullptr;
    switch (busy.Kind) {
      case THandleKind::Directory:
        owner = static_cast<const TDataDirectory*>(busy.Object);
        break;
      case THandleKind::Cursor:
        owner = static_cast<const TDataCursor*>(busy.Object)->DataDirectory();
        break;
      case THandleKind::Statement:
        owner = static_cast<const TQueryStatement*>(busy.Object)->DataDirectory();
        break;
      default:
        break;
    }
    if (owner == Directory) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  }
}


void TServerThread::HandleSessionParams() {
  // The values are read one statement at a time because their order is that of the request. All
  // are read before the first is applied, so a request that fails while being read changes no
  // setting.
  const bool flush = UnpackBool();
  const bool strict = UnpackBool();
  const auto retries = UnpackFixed<std::uint8_t>();
  const auto wait = UnpackFixed<std::uint16_t>();
  const auto protocol = UnpackFixed<std::uint8_t>();
  const auto progress = UnpackFixed<std::uint16_t>();
  TDataSession* session = DataSession();
  session->SetForceBufferFlush(flush);
  session->SetStrictChangeDetection(strict);
  session->SetLockRetries(retries);
  session->SetLockWait(wait);
  // Zero selects pessimistic locking; every other value counts as optimistic.
  session->SetLockProtocol(protocol == 0 ? lpPessimistic : lpOptimistic);
  session->SetProgress(progress);
  ReplyNothing();
}

void TServerThread::HandleDeleteAllMemoryTables() {
  const std::string computer = UnpackString();
  // Only this user's tables, and only of the computer this client runs on
  // (the start of its own process text).
  const std::string& process = ServerSession()->UserProcess();
  // With computer "PC1" and a process text starting with "pc1", the pattern is the user's prefix,
  // "pc1" and "*": the spelling comes from the process text, not from the request. An empty or
  // different name deletes nothing and is still answered as a success.
  if (!computer.empty() && computer.size() <= process.size() &&
      CompareTextInsensitive(process.substr(0, computer.size()), computer) == 0)
    FDataServer->DeleteMemoryTables(ClientMemoryPrefix(SessionUserName()) +
                                    process.substr(0, computer.size()) + "*");
  ReplyNothing();
}

void TServerThread::HandleOpenDataDirectory() {
  const std::string name = UnpackString();
  bool keepOpen = false;
  // Older clients do not send this value, so it must not be read from their requests; for them it
  // stays false.
  if (FClientVersion >= kVersionKeepTablesOpen) keepOpen = UnpackBool();
  TDataSession* session = DataSession();
  TDataDirectory* directory = nullptr;
  std::int32_t rights = 0;
  if (IsMemoryName(name)) {
    directory = session->OpenDataDirectory(name, ServerSession()->MemoryPath(), keepOpen, false,
                                           false);
    rights = TConfiguration::GetAdminRights();
  } else {
    std::string path;
    if (!FDataServer->Config().CheckForDatabase(SessionUserName(), name, path))
      RaiseWith(TARVEL_REMOTENODB, {}, name);
    directory = session->OpenDataDirectory(name, path, keepOpen, false, true);
    rights = DatabaseRights(name);
  }
  // The directory is open by now. If a later step fails, the client gets no handle to close it
  // with, so the catch block closes it before passing the error on.
  try {
    directory->SetServerRights(rights);
    THandleTable& handles = ServerSession()->Handles();
    // A directory that already has a handle keeps it, so opening it again does not give one object
    // two handles.
    std::uint32_t handle = handles.HandleOf(directory, THandleKind::Directory);
    if (handle == 0) handle = handles.Add(THandleKind::Directory, directory);
    SetResultCode(0);
    BeginPack();
    PackFixed(handle);
    PackBool(directory->ReadOnly());
    EndPack();
  } catch (...) {
    session->CloseDataDirectory(directory, false);
    throw;
  }
}

void TServerThread::HandleCloseDataDirectory() {
  std::uint32_t handle = 0;
  TDataDirectory* directory = TakeDirectory(&handle);
  if (directory == nullptr) return;
  // Must come before the close: a nested request could otherwise take the directory away from an
  // outer request that goes on using it after its callback.
  CheckDirectoryNotBusy(directory);
  TDataSession* session = DataSession();
  session->CloseDataDirectory(directory, false);
  const auto& list = session->DataDirectoryList();
  // The directory may remain in the session's list after the close, and its handle must then stay
  // valid. Only addresses are compared, as the object itself may be gone.
  const bool stillOpen = std::any_of(list.begin(), list.end(),
                                     [&](const auto& d) { return d.get() == directory; });
  // Its cursors, statements and filters went with it, and so do their
  // handles.
  if (!stillOpen) ServerSession()->Handles().Remove(handle);
  ServerSession()->Handles().Prune();
  ReplyNothing();
}

void TServerThread::HandleAddPassword() {
  DataSession()->AddPassword(UnpackString());
  ReplyNothing();
}

void TServerThread::HandleDeletePassword() {
  DataSession()->DeletePassword(UnpackString());
  ReplyNothing();
}

void TServerThread::HandleDeleteAllPasswords() {
  DataSession()->DeleteAllPasswords();
  ReplyNothing();
}

void TServerThread::HandleModifyUserPassword() {
  const std::string user = UnpackString();
  std::string password = UnpackString();
  const bool own = CompareTextInsensitive(user, SessionUserName()) == 0;
  // A user can change only their own password; for another name the configuration is not even
  // called. Both cases end in the same error.
  const bool changed = own && FDataServer->Config().ModifyUserPassword(user, password);
  // Overwritten before the result is looked at, because the raise below leaves the function.
  std::fill(password.begin(), password.end(), '\0');
  if (!changed) RaiseWith(TARVEL_REMOTENOUSER, user, {});
  ReplyNothing();
}

void TServerThread::HandleGetDatabaseNames() {
  TNameList list;
  FDataServer->Config().GetDatabaseList(SessionUserName(), true, list);
  // The reply is begun only once the list is complete, so an error while collecting it does not
  // leave a half-packed body.
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TServerThread::HandleGetProcedureNames() {
  TNameList list;
  FDataServer->Config().GetProcedureList(SessionUserName(), true, list);
  SetResultCode(0);
  BeginPack();
  PackList(list);
  EndPack();
}

void TServerThread::HandleGetDatabaseUser() {
  const std::string database = UnpackString();
  const std::string user = UnpackString();
  TConfiguration& config = FDataServer->Config();
  // Users may ask only about themselves. Another name gets the same error as a user the database
  // does not have.
  if (CompareTextInsensitive(user, SessionUserName()) != 0)
    RaiseWith(TARVEL_REMOTENODBUSER, user, database);
  std::string description, path;
  // Serves as a test that the database exists, which keeps that error apart from the missing user
  // below; description and path are not used further.
  if (!config.GetDatabase(database, description, path)) RaiseWith(TARVEL_REMOTENODB, {}, database);
  std::int32_t rights = 0;
  if (!config.GetDatabaseUser(database, user, rights))
    RaiseWith(TARVEL_REMOTENODBUSER, user, database);
  SetResultCode(0);
  BeginPack();
  PackFixed(rights);
  EndPack();
}

void TServerThread::HandleGetServerName() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->Name());
  EndPack();
}

void TServerThread::HandleGetServerDescription() {
  SetResultCode(0);
  BeginPack();
  PackString(FDataServer->Description());
  EndPack();
}

void TServerThread::HandleGetDateTime() {
  SetResultCode(0);
  BeginPack();
  // The explicit double fixes the type that goes into the reply, whatever the time function
  // returns.
  PackFixed<double>(Now());
  EndPack();
}

void TServerThread::HandleGetUTCDateTime() {
  SetResultCode(0);
  BeginPack();
  PackFixed<double>(FDataServer->GetUTCDateTime());
  EndPack();
}

}  // namespace tarvel
