// The engine session: settings, passwords, directories, callbacks, and the
// session requests of the remote role (password, directory and settings
// requests; the connection itself belongs to the remote client).

#include "engine/database/DataSession.h"

#include <algorithm>

#include "engine/database/DataDirectory.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataPassword.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// Each code goes to SetRequestCode before BeginPack and names the request for the server, so both
// ends of the connection must agree on these numbers.
constexpr std::uint16_t REQUEST_SESSIONPARAMS_CODE = 40;
constexpr std::uint16_t REQUEST_OPENDATADIR_CODE = 60;
constexpr std::uint16_t REQUEST_CLOSEDATADIR_CODE = 70;
constexpr std::uint16_t REQUEST_ADDPASSWORD_CODE = 80;
constexpr std::uint16_t REQUEST_DELPASSWORD_CODE = 90;
constexpr std::uint16_t REQUEST_DELALLPASSWORDS_CODE = 100;
// Servers from this engine version on take the keep-shared-tables-open flag
// in the open-directory request.
constexpr Currency kKeepTablesOpenVersion = 41700;

// The current folder as a path text ending in "\".
std::string CurrentDirectoryPath() { return AddTrailingBackslash(GetCurrentDirName()); }

}  // namespace

TDataSession::TDataSession(TDataEngine* Owner)
    : FDataEngine(Owner), FPrivateDirectory(GetTempDirName()) {}

// The order is spelled out because the members would otherwise be destroyed in reverse order of
// declaration: the callback object first, then the stack and the password list, and the
// directories last of all.
TDataSession::~TDataSession() {
  // Directories go first: their tables hold references to password entries.
  // No requests are sent from here.
  while (!FDataDirectoryList.empty()) {
    // The directory leaves the list before it is destroyed, so code that looks at the list during
    // its destruction no longer finds it. The directory added last goes first.
    std::unique_ptr<TDataDirectory> doomed = std::move(FDataDirectoryList.back());
    FDataDirectoryList.pop_back();
    doomed.reset();
  }
  FPasswordList.clear();
  FPasswordStack.clear();
  FCallbackSessionObject.reset();
}

// ---- role -----------------------------------------------------------------------

void TDataSession::SetIsRemote(bool Value) {
  if (!FConnected) FIsRemote = Value;
}

void TDataSession::SetIsEncrypted(bool Value) {
  // A change while connected is dropped without an error; a caller that must know reads
  // IsEncrypted back.
  if (!FConnected) FIsEncrypted = Value;
}

void TDataSession::SetEncryptPassword(const std::string& Value) {
  if (!FConnected) FEncryptPassword = Value;
}

void TDataSession::SetInsideEngine(bool Value) {
  // This test protects the saved slot. A second true would save whatever callback is active by
  // then over the one to be restored, and a second false would restore the slot that the first one
  // had already cleared.
  if (Value == FInsideEngine) return;
  FInsideEngine = Value;
  if (Value)
    SavePasswordCallbackData();
  else
    RestorePasswordCallbackData();
}

bool TDataSession::IsServer() const {
  return FDataEngine != nullptr && FDataEngine->IsServer && !FInsideEngine;
}

// ---- settings ------------------------------------------------------------------------

void TDataSession::SettingChanged() {
  // The setters store the new value before calling this, because SetSessionParams packs the fields
  // themselves and not an argument. Before login a change stays local.
  if (FIsRemote && FLoggedIn) SetSessionParams();
}

void TDataSession::SetProgress(std::uint16_t Value) {
  if (Value == FProgress) return;
  FProgress = Value;
  SettingChanged();
}

void TDataSession::SetForceBufferFlush(bool Value) {
  if (Value == FForceBufferFlush) return;
  FForceBufferFlush = Value;
  SettingChanged();
}

void TDataSession::SetStrictChangeDetection(bool Value) {
  if (Value == FStrictChangeDetection) return;
  FStrictChangeDetection = Value;
  SettingChanged();
}

void TDataSession::SetLockRetries(std::uint8_t Value) {
  if (Value == FLockRetries) return;
  FLockRetries = Value;
  SettingChanged();
}

void TDataSession::SetLockWait(std::uint16_t Value) {
  if (Value == FLockWait) return;
  FLockWait = Value;
  SettingChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol Value) {
  if (Value == FLockProtocol) return;
  FLockProtocol = Value;
  SettingChanged();
}

std::string TDataSession::PrivateDirectory() const {
  // With no folder stored, the current folder is looked up at each call, so the answer follows a
  // change of the process's folder.
  if (!FPrivateDirectory.empty()) return FPrivateDirectory;
  return CurrentDirectoryPath();
}

void TDataSession::SetPrivateDirectory(const std::string& Value) {
  if (Value.empty()) {
    FPrivateDirectory.clear();
    return;
  }
  // The value is normalised before it is compared, so "C:\Temp" and "C:\Temp\" count as the same
  // folder.
  std::string path = AddTrailingBackslash(Value);
  if (path != FPrivateDirectory) FPrivateDirectory = path;
}

// ---- remote session requests -------------------------------------------------------

template <typename PackValues>
void TDataSession::SimpleRemoteRequest(std::uint16_t RequestCode, PackValues pack,
                                       bool CheckConnection) {
  // The lock is taken outside the try block: if taking it fails, the handler must not release a
  // lock that was never held.
  StartRemoteRequest();
  try {
    // Callers check the connection by default. SetSessionParams passes false and goes straight to
    // packing.
    if (CheckConnection) CheckForConnection(true);
    SetRequestCode(RequestCode);
    BeginPack();
    pack();
    EndPack();
    SendReceive();
    // The server's own error is raised inside the try block too, so that it also passes through
    // the handler that releases the session lock.
    CheckForException();
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
}

// ---- passwords ----------------------------------------------------------------------

void TDataSession::AddPassword(const std::string& Value) {
  // A remote session sends the text as it is, even an empty one, and leaves its own list and stack
  // alone. CheckForPassword therefore does not see passwords added this way.
  if (FIsRemote) {
    SimpleRemoteRequest(REQUEST_ADDPASSWORD_CODE, [&] { PackString(Value); });
    return;
  }
  if (Value.empty() || CheckForPassword(Value)) return;
  // A removed entry is put back in force as the same object, so pointers to it held elsewhere
  // still match. Adding "a", deleting it and adding it again leaves one entry, not two.
  auto onStack = std::find_if(FPasswordStack.begin(), FPasswordStack.end(),
                              [&](const auto& p) { return p->ComparePassword(Value); });
  if (onStack != FPasswordStack.end()) {
    // Ownership is taken out first, because erase destroys the slot and makes the iterator
    // invalid.
    std::unique_ptr<TDataPassword> entry = std::move(*onStack);
    FPasswordStack.erase(onStack);
    FPasswordList.push_back(std::move(entry));
    return;
  }
  auto entry = std::make_unique<TDataPassword>(this);
  entry->Initialize(Value);  // a failure frees the entry on the way out
  FPasswordList.push_back(std::move(entry));
}

void TDataSession::DeletePassword(const std::string& Value) {
  if (FIsRemote) {
    SimpleRemoteRequest(REQUEST_DELPASSWORD_CODE, [&] { PackString(Value); });
    return;
  }
  auto it = std::find_if(FPasswordList.begin(), FPasswordList.end(),
                         [&](const auto& p) { return p->ComparePassword(Value); });
  if (it == FPasswordList.end()) return;
  std::unique_ptr<TDataPassword> entry = std::move(*it);
  FPasswordList.erase(it);
  // The entry is retired and not freed, since tables may still refer to it. It stays on the stack
  // until AddPassword takes it back or the session is destroyed.
  FPasswordStack.push_back(std::move(entry));
}

void TDataSession::DeleteAllPasswords() {
  if (FIsRemote) {
    SimpleRemoteRequest(REQUEST_DELALLPASSWORDS_CODE, [] {});
    return;
  }
  // Entries a, b, c reach the stack as c, b, a. The objects themselves do not move in memory, only
  // their ownership does.
  while (!FPasswordList.empty()) {
    std::unique_ptr<TDataPassword> entry = std::move(FPasswordList.back());
    FPasswordList.pop_back();
    FPasswordStack.push_back(std::move(entry));
  }
}

bool TDataSession::CheckForPassword(const std::string& Value) const {
  return GetDataPassword(Value) != nullptr;
}

TDataPassword* TDataSession::GetDataPassword(const std::string& Value) const {
  // The pointer returned is borrowed. It outlives a DeletePassword, which only moves the entry to
  // the stack, but not the session.
  for (const auto& p : FPasswordList)
    if (p->ComparePassword(Value)) return p.get();
  return nullptr;
}

TDataPassword* TDataSession::FindDigestPassword(const TMD5Digest& Digest) const {
  for (const auto& p : FPasswordList)
    if (p->CompareDigest(Digest)) return p.get();
  return nullptr;
}

bool TDataSession::AskForPassword() {
  if (!FPassword) return false;
  return FPassword.Callback_(FPassword.ClientData);
}

// ---- directories -----------------------------------------------------------------------

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& DataDirectoryName,
                                                const std::string& DataDirectoryPath,
                                                bool KeepSharedTablesOpen, bool NoRemoteCall,
                                                bool CompareNames) {
  // Only the remote branches use this look-up. Directories made there have an empty path, so the
  // name is what tells them apart.
  auto findByName = [&]() -> TDataDirectory* {
    for (const auto& d : FDataDirectoryList)
      if (CompareTextInsensitive(d->Name(), DataDirectoryName) == 0) return d.get();
    return nullptr;
  };
  // The raw pointer stays good when the vector grows, because the vector moves only the owning
  // pointers and not the directories.
  auto addNew = [&](const std::string& Path) {
    FDataDirectoryList.push_back(std::make_unique<TDataDirectory>(this, DataDirectoryName, Path));
    return FDataDirectoryList.back().get();
  };

  if (!FIsRemote) {
    // The cast matters where char is signed: byte 0xE9 would be -23 and count as blank, while as
    // unsigned it is 233 and counts as text.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    // A path as the directories keep theirs (trimmed, with a trailing
    // backslash) is taken as it stands; one of blanks and control
    // characters only is no path.
    const bool kept = !DataDirectoryPath.empty() && !blank(DataDirectoryPath.front()) &&
                      DataDirectoryPath.back() == '\\';
    std::string built;
    // For example, "C:\Data" becomes "C:\Data\" and " C:\Data\" is rebuilt because of its leading
    // blank. An empty path becomes the current folder, except for the in-memory database, whose
    // path stays empty.
    if (!kept) {
      if (!std::all_of(DataDirectoryPath.begin(), DataDirectoryPath.end(), blank))
        built = AddTrailingBackslash(DataDirectoryPath);
      else if (!IsMemoryName(DataDirectoryName))
        built = CurrentDirectoryPath();
    }
    const std::string& path = kept ? DataDirectoryPath : built;
    for (const auto& d : FDataDirectoryList) {
      if (CompareTextInsensitive(d->Directory(), path) != 0) continue;
      // Without CompareNames, two names for one path share a directory, which keeps the name it
      // was first opened with.
      if (CompareNames && CompareTextInsensitive(d->Name(), DataDirectoryName) != 0) continue;
      // A reused directory keeps its own keep-tables-open setting; KeepSharedTablesOpen takes
      // effect only on a directory made by this call.
      d->IncUseCount();
      return d.get();
    }
    TDataDirectory* directory = addNew(path);
    directory->IncUseCount();
    directory->SetKeepTablesOpen(KeepSharedTablesOpen);
    return directory;
  }

  // No lock is taken and nothing is sent here. The directory is matched by name alone, and a new
  // one gets neither a remote ID nor a read-only flag from this method.
  if (NoRemoteCall) {
    if (TDataDirectory* d = findByName()) {
      d->IncUseCount();
      return d;
    }
    TDataDirectory* directory = addNew({});
    directory->IncUseCount();
    directory->SetKeepTablesOpen(KeepSharedTablesOpen);
    return directory;
  }

  TDataDirectory* result = nullptr;
  StartRemoteRequest();
  try {
    CheckForConnection(true);
    SetRequestCode(REQUEST_OPENDATADIR_CODE);
    BeginPack();
    PackString(DataDirectoryName);
    // An older server is sent the name alone, so the flag must remain the last value of the
    // request.
    if (FRemoteEngineVersion >= kKeepTablesOpenVersion) {
      std::uint8_t keep = KeepSharedTablesOpen ? 1 : 0;
      Pack(&keep, 1);
    }
    EndPack();
    SendReceive();
    CheckForException();
    // The server is asked even when the directory is already open here. In that case the ID and
    // read-only flag in the reply are left unread and the known directory is used.
    result = findByName();
    if (result != nullptr) {
      result->IncUseCount();
    } else {
      // Read the reply before the directory joins the list, so that a
      // damaged reply leaves the list as it was.
      std::int32_t remoteID = 0;
      std::uint8_t readOnly = 0;
      // The values must be read in the order of the reply, the 4-byte ID and then the 1-byte flag.
      // The || operator keeps that order and skips the second read when the first has the wrong
      // size.
      if (Unpack(&remoteID, 4) != 4 || Unpack(&readOnly, 1) != 1)
        GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      auto directory = std::make_unique<TDataDirectory>(this, DataDirectoryName, std::string());
      directory->SetRemoteID(remoteID);
      directory->SetReadOnly(readOnly != 0);
      directory->IncUseCount();
      directory->SetKeepTablesOpen(KeepSharedTablesOpen);
      FDataDirectoryList.push_back(std::move(directory));
      result = FDataDirectoryList.back().get();
    }
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
  return result;
}

void TDataSession::CloseDataDirectory(TDataDirectory* ExistingDataDirectory, bool NoRemoteCall) {
  // The search compares addresses only, so a pointer to a directory that is already freed is not
  // dereferenced and simply finds no match.
  auto it = std::find_if(FDataDirectoryList.begin(), FDataDirectoryList.end(),
                         [&](const auto& d) { return d.get() == ExistingDataDirectory; });
  if (it == FDataDirectoryList.end() || (*it)->UseCount() == 0) return;
  (*it)->DecUseCount();
  // Every open needs its own close: a directory opened twice goes from 2 to 1 here and stays open,
  // and the second close takes it to 0 and frees it.
  if ((*it)->UseCount() > 0) return;
  // The directory is off the list before the request goes out, so it is gone from the session
  // whether or not the server answers.
  std::unique_ptr<TDataDirectory> directory = std::move(*it);
  FDataDirectoryList.erase(it);
  if (FIsRemote && !NoRemoteCall) {
    // The inner try pairs StartRemoteRequest with EndRemoteRequest. The outer one stops the error,
    // so that the local clean-up below still runs.
    try {
      directory->StartRemoteRequest();
      try {
        directory->CheckForConnection();
        directory->SetRequestCode(REQUEST_CLOSEDATADIR_CODE);
        directory->BeginPack();
        std::int32_t id = directory->RemoteID();
        directory->Pack(&id, 4);
        directory->EndPack();
        directory->SendReceive();
        directory->CheckForException();
      } catch (...) {
        directory->EndRemoteRequest();
        throw;
      }
      directory->EndRemoteRequest();
    } catch (...) {
      // The server forgets the directory with the session in any case.
    }
  }
  directory->Reset();
  directory.reset();
}

// ---- callbacks -----------------------------------------------------------------------------

void TDataSession::SetLoginCallback(TClientData ClientData, pLoginCallback Callback) {
  // Function and client data are replaced together. Passing a null callback empties the slot, and
  // its users then skip it.
  FLogin = {ClientData, Callback};
}
void TDataSession::SetTimeoutCallback(TClientData ClientData, pTimeoutCallback Callback) {
  FTimeout = {ClientData, Callback};
}
void TDataSession::SetSendCallback(TClientData ClientData, pSendReceiveCallback Callback) {
  FSend = {ClientData, Callback};
}
void TDataSession::SetReceiveCallback(TClientData ClientData, pSendReceiveCallback Callback) {
  FReceive = {ClientData, Callback};
}
void TDataSession::SetTraceCallback(TClientData ClientData, pTraceCallback Callback) {
  FTrace = {ClientData, Callback};
}
void TDataSession::SetReconnectCallback(TClientData ClientData, pReconnectCallback Callback) {
  FReconnect = {ClientData, Callback};
}
void TDataSession::SetGetPathCallback(TClientData ClientData, pGetPathCallback Callback) {
  FGetPath = {ClientData, Callback};
}
void TDataSession::SetGetRightsCallback(TClientData ClientData, pGetRightsCallback Callback) {
  FGetRights = {ClientData, Callback};
}
void TDataSession::SetCheckRightsCallback(TClientData ClientData,
                                          pCheckRightsCallback Callback) {
  FCheckRights = {ClientData, Callback};
}
void TDataSession::SetPasswordCallback(TClientData ClientData, pPasswordCallback Callback) {
  // While InsideEngine is set this changes only the active slot, and leaving that state overwrites
  // it with the saved one.
  FPassword = {ClientData, Callback};
}
void TDataSession::SetProcedureProgressCallback(TClientData ClientData,
                                                pProcedureProgressCallback Callback) {
  FProcedureProgress = {ClientData, Callback};
}

// The active slot keeps its callback after the copy, so the same callback goes on answering until
// another is installed.
void TDataSession::SavePasswordCallbackData() { FSavedPassword = FPassword; }

void TDataSession::RestorePasswordCallbackData() {
  FPassword = FSavedPassword;
  FSavedPassword = {};
}

void TDataSession::CheckCallbacks(TClientData NewClientData) {
  // The lambda is generic because the slots differ in callback type. It takes them by reference so
  // that the slot itself is changed.
  auto refresh = [&](auto& Slot) {
    if (Slot) Slot.ClientData = NewClientData;
  };
  refresh(FLogin);
  refresh(FTimeout);
  refresh(FSend);
  refresh(FReceive);
  refresh(FTrace);
  refresh(FReconnect);
  refresh(FGetPath);
  refresh(FGetRights);
  refresh(FCheckRights);
  // Inside the engine the active slot may hold a different callback with client data of its own,
  // so the saved one is updated instead.
  refresh(FInsideEngine ? FSavedPassword : FPassword);
  refresh(FProcedureProgress);
  for (const auto& d : FDataDirectoryList) d->CheckCallbacks(NewClientData);
}

void TDataSession::DoGetPath(const std::string& DataDirectoryName, std::string& Path) {
  // Without a callback, Path keeps what the caller put in it, so the caller must set a usable
  // value first. The same holds for Rights and Abort below.
  if (FGetPath) FGetPath.Callback_(FGetPath.ClientData, DataDirectoryName, Path);
}

void TDataSession::DoGetRights(const std::string& DataDirectoryName, std::uint32_t& Rights) {
  if (FGetRights) FGetRights.Callback_(FGetRights.ClientData, DataDirectoryName, Rights);
}

void TDataSession::DoCheckRights(TDataDirectory* DataDirectory, std::uint8_t RightToCheck) {
  // The Boolean answer is ignored: a missing right is reported by the error the callback raises.
  // With no callback installed, no check takes place.
  if (FCheckRights) FCheckRights.Callback_(FCheckRights.ClientData, DataDirectory, RightToCheck);
}

void TDataSession::DoProcedureProgress(const std::string& Status, std::uint16_t PercentDone,
                                       bool& Abort) {
  if (FProcedureProgress)
    FProcedureProgress.Callback_(FProcedureProgress.ClientData, Status, PercentDone, Abort);
}

// ---- request machinery without a connection -------------------------------------------
//
// The remote client replaces these with the real connection. A session
// without one has nothing to send to: connecting fails with 11280 and every
// exchange with 11276, naming the remote location.

void TDataSession::StartRemoteRequest() { FSessionLock.lock(); }

// The mutex is recursive, so a thread may nest requests, but it must release the lock once for
// each time it took it.
void TDataSession::EndRemoteRequest() { FSessionLock.unlock(); }

void TDataSession::CheckForConnection(bool Interactive) {
  if (FConnected) return;
  // Interactive hands the matter to the virtual HandleReconnect, which a derived class can use to
  // connect. The version here raises the same error as the non-interactive path.
  if (Interactive) {
    HandleReconnect();
    return;
  }
  std::string location;
  GetRemoteLocation(location);
  GetDataEngine().RaiseError(TARVEL_REMOTECONNECT, location, {}, {}, {}, {}, {}, {}, {}, {}, 0,
                             0);
}

void TDataSession::HandleReconnect() {
  std::string location;
  GetRemoteLocation(location);
  GetDataEngine().RaiseError(TARVEL_REMOTECONNECT, location, {}, {}, {}, {}, {}, {}, {}, {}, 0,
                             0);
}

void TDataSession::SetRequestCode(std::uint16_t Value) { FRequestCode = Value; }

// With a constant 0, CheckForException finds no error unless a derived class overrides this.
std::uint16_t TDataSession::GetResultCode() const { return 0; }

namespace {
// The noreturn mark is what lets Unpack, which has a result type, consist of this call without a
// return statement.
[[noreturn]] void RaiseCommLost(const TDataSession& Session) {
  std::string location;
  Session.GetRemoteLocation(location);
  GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST, location, {}, {}, {}, {}, {}, {}, {}, {}, 0,
                             0);
}
}  // namespace

void TDataSession::BeginPack() { RaiseCommLost(*this); }
void TDataSession::Pack(const void*, std::int32_t) { RaiseCommLost(*this); }
void TDataSession::PackString(const std::string&) { RaiseCommLost(*this); }
void TDataSession::EndPack() { RaiseCommLost(*this); }
void TDataSession::Send() { RaiseCommLost(*this); }
void TDataSession::Receive(std::uint16_t&) { RaiseCommLost(*this); }
void TDataSession::SendReceive() {
  // Without overrides, Send raises and Receive is not reached. The callback type received is not
  // passed on to the caller.
  Send();
  std::uint16_t callbackType = 0;
  Receive(callbackType);
}
std::int32_t TDataSession::Unpack(void*, std::int32_t) { RaiseCommLost(*this); }
void TDataSession::UnpackString(std::string&) { RaiseCommLost(*this); }
std::span<const std::uint8_t> TDataSession::UnpackView() {
  // All the unread bytes, length prefixes included, are an upper bound for the next value. A last
  // value of 5 bytes leaves 4 + 5 = 9 unread, so the buffer gets 9 bytes and the view covers 5.
  // The next call reuses the buffer and ends the earlier view.
  FUnpackedValue.resize(static_cast<std::size_t>(std::max(RemainingReplySize(), 0)));
  const std::int32_t size =
      Unpack(FUnpackedValue.data(), static_cast<std::int32_t>(FUnpackedValue.size()));
  return {FUnpackedValue.data(), static_cast<std::size_t>(size)};
}
void TDataSession::CheckForException() {
  if (GetResultCode() != 0) UnpackException();
}

void TDataSession::UnpackException() {
  std::string location;
  GetRemoteLocation(location);
  // The server's result code is raised unchanged as the local error code, so both sides must share
  // one numbering of errors.
  GetDataEngine().RaiseError(GetResultCode(), location, {}, {}, {}, {}, {}, {}, {}, {}, 0, 0);
}

void TDataSession::GetRemoteLocation(std::string& Text) const {
  // Text is overwritten in both cases, so nothing the caller had in it survives.
  Text = FIsRemote ? RemoteAddress : std::string();
}

void TDataSession::SetSessionParams() {
  // Values carry no names, so their order and sizes are the format: 1, 1, 1, 2, 1 and 2 bytes.
  // With a 4-byte length before each, the six take 8 + 24 = 32 bytes.
  SimpleRemoteRequest(REQUEST_SESSIONPARAMS_CODE, [&] {
    // The switches are copied into one-byte variables because the size of a bool is left to the
    // platform, while the request needs exactly one byte of 0 or 1.
    std::uint8_t force = FForceBufferFlush ? 1 : 0;
    std::uint8_t strict = FStrictChangeDetection ? 1 : 0;
    std::uint8_t protocol = FLockProtocol;
    Pack(&force, 1);
    Pack(&strict, 1);
    Pack(&FLockRetries, 1);
    Pack(&FLockWait, 2);
    Pack(&protocol, 1);
    Pack(&FProgress, 2);
  }, false);
}

}  // namespace tarvel
