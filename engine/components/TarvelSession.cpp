// TTarvelSession: life cycle, settings, databases, passwords and remote
// callback bridges.

#include "engine/components/TarvelSession.h"

#include <algorithm>

#include "engine/base/Comparers.h"
#include "engine/base/DataEngine.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelParams.h"
#include "engine/server/RemoteSession.h"
#include "platform/data/DBError.h"

namespace tarvel {

namespace {

// The static inside the function is built on first use, so a dialog can be installed from another
// file's static initialisation without depending on the order of the two.
TPasswordDialog& PasswordDialog() {
  static TPasswordDialog dialog;
  return dialog;
}

TRemoteLoginDialog& RemoteLoginDialog() {
  static TRemoteLoginDialog dialog;
  return dialog;
}

// Returns a reference to the pointer, so the same function serves for reading and for replacing
// the hooks. The pointer may be null, which is why the users below test it before each call.
TRemoteClientHooks*& InstalledHooks() {
  static TRemoteClientHooks* hooks = DefaultRemoteClientHooks();
  return hooks;
}

}  // namespace

void SetPasswordDialog(TPasswordDialog Dialog) { PasswordDialog() = std::move(Dialog); }
void SetRemoteLoginDialog(TRemoteLoginDialog Dialog) { RemoteLoginDialog() = std::move(Dialog); }

TRemoteClientHooks* GetRemoteClientHooks() { return InstalledHooks(); }

// Hands back the previous hooks so that a caller can restore them later. Nothing here deletes
// either object, so the hooks must stay alive while they are installed.
TRemoteClientHooks* SetRemoteClientHooks(TRemoteClientHooks* Hooks) {
  TRemoteClientHooks* previous = InstalledHooks();
  InstalledHooks() = Hooks;
  return previous;
}

// ---- life cycle ----------------------------------------------------------------------

TTarvelSession::TTarvelSession(data::TComponent* AOwner) : data::TComponent(nullptr) {
  // The base class is built without an owner and joins it only after this check. A refused session
  // therefore never appears among the owner's components.
  if (AOwner != nullptr) {
    for (int i = 0; i < AOwner->ComponentCount(); ++i) {
      auto* other = dynamic_cast<TTarvelSession*>(AOwner->Components(i));
      if (other != nullptr && other->AutoSessionName()) data::DatabaseError(SAutoSessionExists);
    }
    SetOwner(AOwner);
  }
  FPrivateDir = FromEngine(GetTempDirName());
  FRemoteParams = std::make_unique<TTarvelParams>(this);
  GetDefaultEngine()->AddSession(this);
}

TTarvelParam* TTarvelSession::RemoteParamByName(const std::string& Value) const {
  return FRemoteParams->ParamByName(Value);
}

TTarvelSession::~TTarvelSession() {
  Destroying();
  // A destructor must not let an exception out, as that would end the program, so a failing
  // shutdown is swallowed and the cleanup below still runs.
  try {
    SetActive(false);
  } catch (...) {
    // The session goes away in any case.
  }
  // Temporary databases belong to the session; others forget it.
  while (!FDatabases.empty()) {
    // Each pass must shorten the list or the loop would not end: a temporary database takes itself
    // out while being deleted, any other is popped here.
    TTarvelDatabase* database = FDatabases.back();
    if (database->Temporary() && database->Owner() == this) {
      delete database;  // removes itself
    } else {
      // The database forgets this session; one that outlives it goes back
      // to the default session, closed (the default session itself goes
      // only at program end).
      RemoveFreeNotification(database);
      database->FSession = nullptr;
      FDatabases.pop_back();
      if (!FDefault && database->Owner() != this && !database->IsDestroying()) {
        database->Close();
        // The placeholder differs from the empty name passed next, so the call is a real change of
        // name even for a database whose session name was already empty.
        database->FSessionName = "~";
        database->SetSessionName({});
      }
    }
  }
  // The engine instance is only looked up, not created, because it may already be gone when the
  // last sessions are destroyed. A session number is given back only if an automatic name had
  // allocated one.
  if (TTarvelEngineInstance* instance = GetEngineInstance()) {
    if (FAutoSessionName) instance->FreeSessionNumber(FSessionNumber);
    instance->RemoveSession(this);
  }
}

TDataSession* TTarvelSession::Handle() {
  // While the component is still loading, SetActive only notes the wish, so this can return
  // nullptr during that time.
  if (FHandle == nullptr) SetActive(true);
  return FHandle;
}

void TTarvelSession::SetActive(bool Value) {
  // Properties arrive one by one during loading, and opening now could run with half of the
  // settings. The value is kept and Loaded acts on it.
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value != Active()) InternalSetActive(Value);
}

void TTarvelSession::Loaded() {
  data::TComponent::Loaded();
  // The databases get the session's name before it opens, so they already refer to it when
  // activation starts.
  if (FAutoSessionName) UpdateSessionNames();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TTarvelSession::Notification(data::TComponent* AComponent, data::TOperation Operation) {
  data::TComponent::Notification(AComponent, Operation);
  if (Operation != data::TOperation::opRemove) return;
  // The search compares addresses only. The component may be partly destroyed at this point, so it
  // is not cast down to a database or used as one.
  auto it = std::find(FDatabases.begin(), FDatabases.end(), AComponent);
  if (it != FDatabases.end()) FDatabases.erase(it);
}

bool TTarvelSession::IsServerEngine() const {
  TTarvelEngineInstance* instance = GetEngineInstance();
  return instance != nullptr && instance->EngineType() == etServer;
}

void TTarvelSession::InternalSetActive(bool Value) {
  if (Value)
    Activate();
  else
    Deactivate();
}

void TTarvelSession::Activate() {
  // Refused before the engine is started or OnStartup fires, so this failure has no side effects.
  if (FSessionType == stRemote && IsServerEngine()) data::DatabaseError(SRemoteWithServerEngine);
  GetDefaultEngine()->SetActive(true);
  if (OnStartup) OnStartup(this);
  // Checked after OnStartup, so the handler can still supply the name; the session counts as
  // inactive until FHandle is set, and SetSessionName accepts it.
  if (FSessionName.empty()) data::DatabaseError(SSessionNameMissing);
  if (!FDefault) {
    // The default session skips this step through FDefault, and the comparison with this keeps a
    // session from activating itself without end.
    if (TTarvelSession* session = GetDefaultEngineSession(); session != nullptr && session != this)
      session->SetActive(true);
  }
  TDataSession* handle = nullptr;
  // The new session arrives in a local variable and reaches FHandle only after the call returns,
  // so Active() stays false if the engine throws.
  GetDefaultEngine()->Instance().Handle()->StartDataSession(handle);
  FHandle = handle;
  try {
    // The number is appended to the name. An automatic session named "Session_1" holds number 0
    // and becomes "Session_1_0"; one without an allocated number still has -1, so "Main" becomes
    // "Main_-1".
    FHandle->SetName(ToEngine(FSessionName) + "_" + std::to_string(FSessionNumber));
    FHandle->SetPrivateDirectory(ToEngine(FPrivateDir));
    FHandle->SetStrictChangeDetection(FStrictChangeDetection);
    FHandle->SetForceBufferFlush(FForceBufferFlush);
    FHandle->SetLockRetries(FLockRetryCount);
    FHandle->SetLockWait(FLockWaitTime);
    FHandle->SetLockProtocol(FLockProtocol);
    FHandle->SetProgress(FProgressSteps);
    // The callback gets this as its client data, so the engine session must not call it after this
    // component is gone; the destructor deactivates first.
    FHandle->SetPasswordCallback(this, &TTarvelSession::PasswordCallback);
    FHandle->SetInsideEngine(true);
    // A local session is complete here. The remaining steps need a server.
    if (FSessionType == stLocal) {
      FHandle->SetIsRemote(false);
      return;
    }
    FHandle->SetIsEncrypted(FRemoteEncryption);
    FHandle->SetEncryptPassword(ToEngine(FRemoteEncryptionPassword));
    FHandle->RemoteCompression = FRemoteCompression;
    FHandle->RemoteAddress = ToEngine(FRemoteAddress);
    FHandle->RemotePort = FRemotePort;
    FHandle->RemotePing = FRemotePing;
    FHandle->RemotePingInterval = FRemotePingInterval;
    FHandle->RemoteTimeOut = FRemoteTimeout;
    // From this point Deactivate takes the remote path, so a failure further down also attempts a
    // logout and removes the callbacks.
    FHandle->SetIsRemote(true);
    TRemoteSettings settings;
    settings.Host = ToEngine(FRemoteHost);
    settings.Service = ToEngine(FRemoteService);
    settings.User = ToEngine(FRemoteUser);
    settings.Password = ToEngine(FRemotePassword);
    settings.Trace = FRemoteTrace;
    if (InstalledHooks() != nullptr)
      InstalledHooks()->Connect(*FHandle, settings);
    else
      FHandle->CheckForConnection(false);  // no remote client: not connected
    // Only now, so that the handshake itself raises no component events.
    SetRemoteCallbacks(true);
    // The login callback is cleared on both ways out, so no question for a user name can reach the
    // component once the login is over.
    FHandle->SetLoginCallback(this, &TTarvelSession::RemoteLoginCallback);
    try {
      if (InstalledHooks() != nullptr) InstalledHooks()->Login(*FHandle);
    } catch (...) {
      FHandle->SetLoginCallback(nullptr, nullptr);
      throw;
    }
    FHandle->SetLoginCallback(nullptr, nullptr);
    // The server learns the lock, progress and flush settings; a session
    // the client left unconnected has no server to tell.
    if (FHandle->Connected()) FHandle->SetSessionParams();
  } catch (...) {
    // Deactivate can throw too, for instance from an OnShutdown handler. Catching that here lets
    // the bare throw below pass on the first error.
    try {
      Deactivate();
    } catch (...) {
      // The activation's own error is the one that matters.
    }
    throw;
  }
}

void TTarvelSession::Deactivate() {
  // Walks backwards because deleting a database shortens the list. Closing one may remove others
  // as well, so the index is checked again on each pass.
  for (int i = static_cast<int>(FDatabases.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FDatabases.size())) continue;
    TTarvelDatabase* database = FDatabases[static_cast<std::size_t>(i)];
    // Both conditions matter: only a temporary database that this session owns is deleted, while
    // one owned elsewhere is merely disconnected.
    if (database->Temporary() && database->Owner() == this)
      delete database;
    else
      database->SetConnected(false);
  }
  if (FHandle != nullptr) {
    // An acquired engine session belongs to the engine. It is neither logged out nor closed, and
    // clearing the flag lets a later activation make a session of its own.
    if (FAcquiredHandle) {
      FAcquiredHandle = false;
    } else {
      TDataSession* handle = FHandle;
      if (handle->IsRemote()) {
        // A connection that is already gone must not keep the session
        // active: the logout's failure ends here.
        try {
          if (InstalledHooks() != nullptr) InstalledHooks()->Logout(*handle);
        } catch (...) {
        }
        // Must run while FHandle is still set, since SetRemoteCallbacks works through it, and
        // before the engine session is closed.
        SetRemoteCallbacks(false);
      }
      handle->DataEngine()->CloseDataSession(handle);
    }
  }
  // Cleared before OnShutdown, so the handler sees an inactive session and CheckActive throws
  // there.
  FHandle = nullptr;
  if (OnShutdown) OnShutdown(this);
}

void TTarvelSession::SetRemoteCallbacks(bool Install) {
  // The client data is this session, which each bridge casts back. On removal both the data and
  // the function become null.
  void* data = Install ? this : nullptr;
  FHandle->SetSendCallback(data, Install ? &TTarvelSession::RemoteSendCallback : nullptr);
  FHandle->SetReceiveCallback(data, Install ? &TTarvelSession::RemoteReceiveCallback : nullptr);
  FHandle->SetTraceCallback(data, Install ? &TTarvelSession::RemoteTraceCallback : nullptr);
  FHandle->SetTimeoutCallback(data, Install ? &TTarvelSession::RemoteTimeoutCallback : nullptr);
  FHandle->SetReconnectCallback(data, Install ? &TTarvelSession::RemoteReconnectCallback : nullptr);
  FHandle->SetProcedureProgressCallback(
      data, Install ? &TTarvelSession::RemoteProcedureProgressCallback : nullptr);
  // The login callback is only ever removed here; Activate installs it itself, just around the
  // login.
  if (!Install) FHandle->SetLoginCallback(nullptr, nullptr);
}

// The fields are filled directly because the setters would refuse an active session or write the
// same values back to the engine session. The copy runs the other way from Activate: here the
// engine session's settings become the component's.
void TTarvelSession::AcquireHandle(TDataSession* Handle) {
  FHandle = Handle;
  FAcquiredHandle = true;
  FSessionName = FromEngine(Handle->Name());
  FPrivateDir = FromEngine(Handle->PrivateDirectory());
  FStrictChangeDetection = Handle->StrictChangeDetection();
  FForceBufferFlush = Handle->ForceBufferFlush();
  FLockRetryCount = Handle->LockRetries();
  FLockWaitTime = Handle->LockWait();
  FLockProtocol = Handle->LockProtocol();
  FProgressSteps = Handle->Progress();
  Handle->SetPasswordCallback(this, &TTarvelSession::PasswordCallback);
}

void TTarvelSession::CheckActive() const {
  if (!Active()) data::DatabaseError(SSessionInactive, this);
}

void TTarvelSession::CheckInactive() const {
  if (Active()) data::DatabaseError(SSessionActive, this);
}

// ---- names ------------------------------------------------------------------------------

void TTarvelSession::SetSessionName(const std::string& Value) {
  // Setting the current name again is accepted even while the session is active, because this test
  // comes before the checks.
  if (FSessionName == Value) return;
  // The updating flag lets MakeAutoSessionName through; everyone else must switch the automatic
  // name off first.
  if (FAutoSessionName && !FUpdatingAutoSessionName) data::DatabaseError(SAutoSessionActive, this);
  CheckInactive();
  // Called only for its exception, so an unsuitable name is refused now and not at activation,
  // with FSessionName unchanged.
  ToEngine(Value);  // the engine session takes the name as Windows-1252
  if (!Value.empty()) {
    // Without an engine instance there is no list of sessions to search, so the name is accepted.
    // An empty name skips the check and is refused only at activation.
    TTarvelSession* other =
        GetEngineInstance() != nullptr ? GetEngineInstance()->FindSession(Value) : nullptr;
    if (other != nullptr && other != this)
      data::DatabaseErrorFmt(SDuplicateSessionName, {Value}, this);
  }
  FSessionName = Value;
}

void TTarvelSession::SetAutoSessionName(bool Value) {
  if (FAutoSessionName == Value) return;
  TTarvelEngineInstance& instance = GetDefaultEngine()->Instance();
  if (Value) {
    CheckInactive();
    if (Owner() != nullptr) {
      // Any other session under the same owner blocks the automatic name, whatever its own naming.
      // The constructor covers the opposite case, a new session joining an owner that already has
      // an automatic one.
      for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TTarvelSession*>(Owner()->Components(i));
        if (other != nullptr && other != this) data::DatabaseError(SAutoSessionExclusive, this);
      }
    }
    FSessionNumber = instance.AllocSessionNumber();
    FAutoSessionName = true;
    MakeAutoSessionName();
  } else {
    // The last generated name stays in FSessionName as an ordinary one; only the number goes back
    // for reuse.
    instance.FreeSessionNumber(FSessionNumber);
    FSessionNumber = -1;
    FAutoSessionName = false;
  }
}

void TTarvelSession::SetName(const std::string& NewName) {
  data::TComponent::SetName(NewName);
  if (FAutoSessionName) MakeAutoSessionName();
}

void TTarvelSession::MakeAutoSessionName() {
  FUpdatingAutoSessionName = true;
  try {
    // The text is one higher than the stored number: component "Session" with number 0 gives
    // "Session_1". Going through SetSessionName keeps the checks for an inactive session and a
    // duplicate name.
    SetSessionName(Name() + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    // The flag must fall on failure too, or later callers could overwrite an automatic name.
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  UpdateSessionNames();
}

void TTarvelSession::UpdateSessionNames() {
  if (Owner() == nullptr) return;
  // Takes in every database under the same owner, including those that named another session.
  // Names that differ only in case are left alone.
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    auto* database = dynamic_cast<TTarvelDatabase*>(Owner()->Components(i));
    if (database != nullptr && !data::SameText(database->SessionName(), FSessionName))
      database->SetSessionName(FSessionName);
  }
}

// ---- settings ---------------------------------------------------------------------------

template <class T>
void TTarvelSession::LiveSetting(T& Field, T Value, void (TDataSession::*Setter)(T)) {
  // An unchanged value is not sent again. When the session is inactive only the field changes, and
  // Activate passes it on later.
  if (Field == Value) return;
  Field = Value;
  if (FHandle != nullptr) (FHandle->*Setter)(Value);
}

void TTarvelSession::SetPrivateDir(const std::string& Value) {
  if (FPrivateDir == Value) return;
  // Converted before anything is stored, so text the engine cannot take leaves both the component
  // and the engine session as they were.
  const std::string engineText = ToEngine(Value);
  FPrivateDir = Value;
  if (FHandle != nullptr) FHandle->SetPrivateDirectory(engineText);
}

void TTarvelSession::SetProgressSteps(std::uint16_t Value) {
  // An excessive value is dropped without an error and the old setting stays, unlike the remote
  // intervals below, which are raised to their minimum.
  if (Value > 100) return;
  LiveSetting(FProgressSteps, Value, &TDataSession::SetProgress);
}

void TTarvelSession::SetForceBufferFlush(bool Value) {
  LiveSetting(FForceBufferFlush, Value, &TDataSession::SetForceBufferFlush);
}

void TTarvelSession::SetStrictChangeDetection(bool Value) {
  LiveSetting(FStrictChangeDetection, Value, &TDataSession::SetStrictChangeDetection);
}

void TTarvelSession::SetLockRetryCount(std::uint8_t Value) {
  LiveSetting(FLockRetryCount, Value, &TDataSession::SetLockRetries);
}

void TTarvelSession::SetLockWaitTime(std::uint16_t Value) {
  LiveSetting(FLockWaitTime, Value, &TDataSession::SetLockWait);
}

void TTarvelSession::SetLockProtocol(TLockProtocol Value) {
  LiveSetting(FLockProtocol, Value, &TDataSession::SetLockProtocol);
}

void TTarvelSession::SetRemoteCompression(std::uint8_t Value) {
  // The engine session exposes this as a plain member and not through a setter function, so
  // LiveSetting cannot be used; the remote settings below follow the same pattern.
  if (FRemoteCompression == Value) return;
  FRemoteCompression = Value;
  if (FHandle != nullptr) FHandle->RemoteCompression = Value;
}

void TTarvelSession::SetRemoteTrace(bool Value) {
  // The remote client takes the switch with the connection settings.
  FRemoteTrace = Value;
}

void TTarvelSession::SetRemotePing(bool Value) {
  if (FRemotePing == Value) return;
  FRemotePing = Value;
  if (FHandle != nullptr) FHandle->RemotePing = Value;
}

void TTarvelSession::SetRemotePingInterval(std::uint16_t Value) {
  // Raised before the comparison, so 10 becomes 30 and counts as no change if the interval is
  // already 30.
  Value = std::max<std::uint16_t>(Value, 30);
  if (FRemotePingInterval == Value) return;
  FRemotePingInterval = Value;
  if (FHandle != nullptr) FHandle->RemotePingInterval = Value;
}

void TTarvelSession::SetRemoteTimeout(std::uint16_t Value) {
  Value = std::max<std::uint16_t>(Value, 60);
  if (FRemoteTimeout == Value) return;
  FRemoteTimeout = Value;
  if (FHandle != nullptr) FHandle->RemoteTimeOut = Value;
}

namespace {
// Compares first, so writing the present value to an active session is harmless; only a real
// change throws. These settings are read once, during Activate, and a later change would not reach
// the running connection.
template <class T>
void InactiveSetting(const TTarvelSession& Session, T& Field, const T& Value) {
  if (Field == Value) return;
  Session.CheckInactive();
  Field = Value;
}
}  // namespace

void TTarvelSession::SetSessionType(TSessionType Value) {
  InactiveSetting(*this, FSessionType, Value);
}
void TTarvelSession::SetRemoteEncryption(bool Value) {
  InactiveSetting(*this, FRemoteEncryption, Value);
}
void TTarvelSession::SetRemoteEncryptionPassword(const std::string& Value) {
  InactiveSetting(*this, FRemoteEncryptionPassword, Value);
}
void TTarvelSession::SetRemoteHost(const std::string& Value) {
  InactiveSetting(*this, FRemoteHost, Value);
}
void TTarvelSession::SetRemoteAddress(const std::string& Value) {
  InactiveSetting(*this, FRemoteAddress, Value);
}
void TTarvelSession::SetRemotePort(std::int32_t Value) {
  InactiveSetting(*this, FRemotePort, Value);
}
void TTarvelSession::SetRemoteService(const std::string& Value) {
  InactiveSetting(*this, FRemoteService, Value);
}
void TTarvelSession::SetRemoteUser(const std::string& Value) {
  InactiveSetting(*this, FRemoteUser, Value);
}
void TTarvelSession::SetRemotePassword(const std::string& Value) {
  InactiveSetting(*this, FRemotePassword, Value);
}

// ---- databases -----------------------------------------------------------------------------

TTarvelDatabase* TTarvelSession::GetDatabase(int Index) const {
  if (Index < 0 || Index >= DatabaseCount())
    data::DatabaseErrorFmt(data::SListIndexError, {std::to_string(Index)});
  return FDatabases[static_cast<std::size_t>(Index)];
}

void TTarvelSession::AddDatabase(TTarvelDatabase* Database) {
  // A database is listed at most once, and new ones go to the end. Deactivate relies on this order
  // to close the latest first.
  if (std::find(FDatabases.begin(), FDatabases.end(), Database) == FDatabases.end())
    FDatabases.push_back(Database);
}

void TTarvelSession::RemoveDatabase(TTarvelDatabase* Database) {
  auto it = std::find(FDatabases.begin(), FDatabases.end(), Database);
  if (it != FDatabases.end()) FDatabases.erase(it);
}

namespace {

// The searched name B alone decides how to compare: a path uses the engine's compare, while a
// plain name or the memory database uses SameText.
bool SameDatabaseName(const std::string& A, const std::string& B) {
  if (IsPathName(ToEngine(B)) && !IsMemoryDatabase(ToEngine(B)))
    return CompareTextInsensitive(ToEngine(A), ToEngine(B)) == 0;
  return data::SameText(A, B);
}

}  // namespace

TTarvelDatabase* TTarvelSession::FindDatabase(const std::string& DatabaseName) const {
  for (TTarvelDatabase* database : FDatabases) {
    // Unnamed components are passed over, otherwise a search for an empty name would find the
    // first of them.
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (SameDatabaseName(database->DatabaseName(), DatabaseName)) return database;
  }
  return nullptr;
}

TTarvelDatabase* TTarvelSession::OpenDatabase(const std::string& DatabaseName) {
  SetActive(true);
  TTarvelDatabase* database = FindDatabase(DatabaseName);
  bool created = false;
  if (database == nullptr) {
    // The session becomes the owner, which together with the temporary mark is what Deactivate and
    // the destructor look for when they delete.
    database = new TTarvelDatabase(this);
    created = true;
    try {
      database->SetTemporary(true);
      database->SetDatabaseName(DatabaseName);
      // A remote session passes the name on as the server's database, a local one uses a path as
      // the folder. Any other local name is set as the database name only.
      if (FSessionType == stRemote)
        database->SetRemoteDatabase(DatabaseName);
      else if (IsPathName(ToEngine(DatabaseName)) && !IsMemoryDatabase(ToEngine(DatabaseName)))
        database->SetDirectory(DatabaseName);
      // Copied once at creation; changing the session's KeepConnections later does not affect this
      // database.
      database->SetKeepConnection(FKeepConnections);
    } catch (...) {
      delete database;
      throw;
    }
  }
  try {
    database->SetConnected(true);
  } catch (...) {
    // Only a database made in this call is deleted. One that was found belongs to someone else and
    // stays, even though it could not connect.
    if (created) delete database;
    throw;
  }
  // Raised only after the connection succeeded, so a caller that got an exception has nothing to
  // close.
  ++database->FRefCount;
  return database;
}

void TTarvelSession::CloseDatabase(TTarvelDatabase* Database) {
  // After two opens the count goes 2, 1, 0 and only the second close can act. The test for a
  // positive count keeps an extra close from making it negative.
  if (Database->FRefCount > 0) --Database->FRefCount;
  // A database that keeps its connection stays open at count 0, ready for the next OpenDatabase,
  // until DropConnections or deactivation.
  if (Database->FRefCount != 0 || Database->KeepConnection()) return;
  if (!Database->Temporary())
    Database->SetConnected(false);
  else if (!Database->IsDestroying())
    delete Database;
}

void TTarvelSession::DropConnections() {
  for (int i = static_cast<int>(FDatabases.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int>(FDatabases.size())) continue;
    TTarvelDatabase* database = FDatabases[static_cast<std::size_t>(i)];
    // KeepConnection is not asked here, so this also frees the databases that CloseDatabase left
    // open.
    if (database->Temporary() && database->FRefCount == 0) delete database;
  }
}

void TTarvelSession::GetDatabaseNames(data::TStrings& List) const {
  // Gathered and sorted in a list of its own, so the caller's list changes in one step.
  data::TStringList names;
  for (TTarvelDatabase* database : FDatabases)
    if (!database->Temporary()) names.Add(database->DatabaseName());
  names.Sort();
  List.Assign(names);
}

void TTarvelSession::GetTableNames(const std::string& DatabaseName, data::TStrings& List) {
  List.BeginUpdate();
  try {
    // Cleared before the database is opened, so a failed call leaves the list empty and not filled
    // with earlier names.
    List.Clear();
    TTarvelDatabase* database = OpenDatabase(DatabaseName);
    try {
      std::vector<std::string> names;
      database->Handle()->ListTableNames(names, false);
      for (const std::string& name : names) List.Add(FromEngine(name));
    } catch (...) {
      // Every way out gives back the reference taken by OpenDatabase, and the outer handler ends
      // the list's update in the same manner.
      CloseDatabase(database);
      throw;
    }
    CloseDatabase(database);
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// ---- passwords ------------------------------------------------------------------------------

void TTarvelSession::AddPassword(const std::string& Password) {
  CheckActive();
  FHandle->AddPassword(ToEngine(Password));
}

void TTarvelSession::RemovePassword(const std::string& Password) {
  CheckActive();
  FHandle->DeletePassword(ToEngine(Password));
}

void TTarvelSession::RemoveAllPasswords() {
  CheckActive();
  FHandle->DeleteAllPasswords();
}

bool TTarvelSession::GetPassword() {
  // An assigned handler has the final say: if it declines, the dialog is not tried. Continue
  // starts as false, so a handler that does nothing means no.
  if (OnPassword) {
    bool Continue = false;
    OnPassword(this, Continue);
    return Continue;
  }
  // A server engine never shows the dialog and simply answers no.
  if (IsServerEngine()) return false;
  // The dialog receives the session as IDBSession and can add passwords through it before
  // answering.
  if (PasswordDialog()) return PasswordDialog()(*this);
  return false;
}

// ---- callback bridges -------------------------------------------------------------------------

bool TTarvelSession::PasswordCallback(TClientData ClientData) {
  return static_cast<TTarvelSession*>(ClientData)->GetPassword();
}

bool TTarvelSession::RemoteLoginCallback(TClientData ClientData, std::string& UserName,
                                         std::string& Password) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  std::string user = FromEngine(UserName);
  std::string password = FromEngine(Password);
  // Starts as true, unlike in GetPassword: a login handler that leaves it alone accepts the login.
  bool Continue = true;
  if (session->OnRemoteLogin)
    session->OnRemoteLogin(session, user, password, Continue);
  else if (RemoteLoginDialog())
    Continue = RemoteLoginDialog()(user, password);
  else
    Continue = false;
  // The texts are converted back and handed over even when the login is declined; the result alone
  // tells the engine session whether to go on.
  UserName = ToEngine(user);
  Password = ToEngine(password);
  return Continue;
}

bool TTarvelSession::RemoteTimeoutCallback(TClientData ClientData, bool& StayConnected) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  // Without a handler StayConnected keeps the value the caller passed in. The result is true in
  // either case, so the decision travels only through the parameter.
  if (session->OnRemoteTimeout) session->OnRemoteTimeout(session, StayConnected);
  return true;
}

bool TTarvelSession::RemoteSendCallback(TClientData ClientData, std::int32_t NumBytes,
                                        std::uint16_t PercentDone) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  if (session->OnRemoteSendProgress) session->OnRemoteSendProgress(session, NumBytes, PercentDone);
  return true;
}

bool TTarvelSession::RemoteReceiveCallback(TClientData ClientData, std::int32_t NumBytes,
                                           std::uint16_t PercentDone) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  if (session->OnRemoteReceiveProgress)
    session->OnRemoteReceiveProgress(session, NumBytes, PercentDone);
  return true;
}

bool TTarvelSession::RemoteTraceCallback(TClientData ClientData,
                                         const TDataTraceRecord& TraceRecord) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  if (session->OnRemoteTrace) session->OnRemoteTrace(session, TraceRecord);
  return true;
}

bool TTarvelSession::RemoteReconnectCallback(TClientData ClientData, bool& Continue,
                                             bool& StopAsking) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  // As with the timeout, both answers keep the caller's values when no handler is assigned.
  if (session->OnRemoteReconnect) session->OnRemoteReconnect(session, Continue, StopAsking);
  return true;
}

bool TTarvelSession::RemoteProcedureProgressCallback(TClientData ClientData,
                                                     const std::string& Status,
                                                     std::uint16_t PercentDone, bool& Abort) {
  auto* session = static_cast<TTarvelSession*>(ClientData);
  // Abort goes to the handler by reference, so setting it there reaches the engine session that
  // reported the progress.
  if (session->OnRemoteProcedureProgress)
    session->OnRemoteProcedureProgress(session, FromEngine(Status), PercentDone, Abort);
  return true;
}

// ---- remote information and administration -------------------------------------------------

std::string TTarvelSession::CurrentRemoteUser() {
  // Tests FHandle and not Handle(), since a mere question about the user must not open the
  // session.
  if (FHandle == nullptr || InstalledHooks() == nullptr) return {};
  return FromEngine(InstalledHooks()->UserName(*FHandle));
}

std::int32_t TTarvelSession::CurrentRemoteID() {
  if (FHandle == nullptr || InstalledHooks() == nullptr) return 0;
  return InstalledHooks()->RemoteID(*FHandle);
}

std::string TTarvelSession::CurrentServerUser() {
  // InsideEngine is an extra condition here; Activate switches it on for the sessions it makes.
  if (FHandle == nullptr || !FHandle->InsideEngine() || InstalledHooks() == nullptr) return {};
  return FromEngine(InstalledHooks()->UserName(*FHandle));
}

std::string TTarvelSession::CurrentServerUserAddress() {
  if (FHandle == nullptr || !FHandle->InsideEngine() || InstalledHooks() == nullptr) return {};
  return FromEngine(InstalledHooks()->UserAddress(*FHandle));
}

void TTarvelSession::CallRemoteProcedure(const std::string& ProcedureName) {
  CheckActive();
  // A session that is active but local gives nullptr here and the call ends without touching
  // RemoteParams.
  TRemoteDataSession* remote = FHandle != nullptr && FHandle->IsRemote() ? RemoteSessionOf(FHandle) : nullptr;
  if (remote == nullptr) return;
  TProcedureParameters in;
  {
    TParameterBuffers packed;
    FRemoteParams->BuildParameterBuffers(packed);
    // The definitions are copied by value because packed, which supplies the pointers, ends with
    // this block while the call still needs them.
    for (const TFieldDefinition* definition : packed.DefinitionPointers) in.Definitions.push_back(*definition);
    in.Record = std::move(packed.Values);
    for (const std::string& value : packed.LongValues) in.Blobs.emplace_back(value.begin(), value.end());
  }
  TProcedureParameters out;
  remote->CallRemoteProcedure(ToEngine(ProcedureName), in, out);
  std::vector<const TFieldDefinition*> definitions;
  // The loop variable must stay a reference: the pointers lead into out.Definitions, and a copy
  // would leave them dangling. For the same reason out must remain unchanged until LoadFromEngine
  // returns.
  for (const TFieldDefinition& definition : out.Definitions) definitions.push_back(&definition);
  std::vector<std::string> longValues;
  for (const auto& value : out.Blobs) longValues.emplace_back(value.begin(), value.end());
  FRemoteParams->LoadFromEngine(static_cast<int>(definitions.size()), definitions.data(), out.Record,
                                longValues);
}

void TTarvelSession::SendProcedureProgress(const std::string& Status, std::uint16_t PercentDone,
                                           bool& Abort) {
  // Progress from anywhere but a server procedure is dropped silently, with Abort left as it was.
  if (!IsServerEngine() || !FAcquiredHandle || FHandle == nullptr) return;
  FHandle->DoProcedureProgress(ToEngine(Status), PercentDone, Abort);
}

TComponentAdministration TTarvelSession::RemoteAdministration() {
  TServerAdministration* target = nullptr;
  if (FHandle != nullptr && FHandle->IsRemote() && InstalledHooks() != nullptr)
    target = InstalledHooks()->Administration(*FHandle);
  // The target is looked up once and may be null. The check runs later through the captured this,
  // so the returned object must not outlive the session and should be fetched anew after a
  // reconnect.
  return TComponentAdministration(target, [this] { CheckActive(); });
}

}  // namespace tarvel
