// Server sessions: binding to connection threads, the engine session of a
// database client, the in-memory folder of a client.

#include "engine/server/ServerSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/database/DataSession.h"
#include "engine/sql/QueryStatement.h"
#include "engine/server/BaseThread.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerPaths.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"

namespace tarvel {

// ---- TBaseSession ----------------------------------------------------------------------------

TBaseSession::TBaseSession(TDataServer* Owner, std::uint32_t ID)
    : FDataServer(Owner), FID(ID), FCreated(Now()) {}

TBaseSession::~TBaseSession() { InvalidateObject(); }

void TBaseSession::Lock() {
  FLockSection.lock();
  FLocked = true;
}

bool TBaseSession::TryLock() {
  if (!FLockSection.try_lock()) return false;
  FLocked = true;
  return true;
}

void TBaseSession::Unlock() {
  FLocked = false;
  FLockSection.unlock();
}

void TBaseSession::Connect(TBaseThread* ConnectThread) {
  ConnectThread->SetSession(this);
  FThread = ConnectThread;
  FUserAddress = ConnectThread->ClientAddress();
  FLastAddress = FUserAddress;
  FUserProcess = ConnectThread->ClientProcess();
  FUserThread = ConnectThread->ClientThread();
  FIsEncrypted = ConnectThread->ClientEncrypted();
  FLastConnected = Now();
}

void TBaseSession::Disconnect() {
  if (FUserName.empty()) {
    DisplayLogout();
  } else if (FThread != nullptr) {
    DisplayDisconnect();
  }
  if (FThread == nullptr) return;
  FThread->CloseConnection();
  FLastConnected = Now();
  FThread->SetSession(nullptr);
  FUserAddress.clear();
  FIsEncrypted = false;
  FThread = nullptr;
}

// ---- TServerSession --------------------------------------------------------------------------

TServerSession::TServerSession(TDataServer* Owner, std::uint32_t ID) : TBaseSession(Owner, ID) {
  GetDataEngine().StartDataSession(FDataSession);
  // A private folder of its own inside the server's temporary folder, so
  // that no session reaches another's files through it.
  char name[32];
  std::snprintf(name, sizeof name, "Session%08X", static_cast<unsigned>(ID));
  const std::string temporary = AbsolutePathText(Owner->Config().TemporaryDirectory());
  // The native path's look-up stats the server's folder: made only when
  // that found no folder there.
  struct stat found {};
  int foundResult = -1;
  std::string native = os::NativePath(temporary, found, foundResult);
  if (foundResult != 0 || !S_ISDIR(found.st_mode)) {
    ForceDirectoriesText(temporary);
    native = os::NativePath(temporary);
  }
  const std::filesystem::path folder = std::filesystem::path(native) / name;
  // A folder of an earlier session of the same number, or anything else
  // left under that name, goes before the new folder is made.
  bool made = ::mkdir(folder.c_str(), 0700) == 0;
  if (!made && errno == EEXIST) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    made = ::mkdir(folder.c_str(), 0700) == 0;
  }
  std::string folderText;
  if (made && os::PathTextFromNative(folder.string(), folderText)) {
    FPrivateFolder = folder.string();
    FDataSession->SetPrivateDirectory(folderText);
  } else {
    // (The server's temporary folder is all there is.)
    FDataSession->SetPrivateDirectory(temporary);
  }
}

TServerSession::~TServerSession() {
  InvalidateObject();
  // The client's statements go first: a statement's result may be a
  // cursor of another database of the session, which closes before the
  // statement's own database would. Only the session's own live statements
  // are listed: one freed with its database is not, nor whatever came to
  // sit at its address.
  for (void* object : FHandles.Objects(THandleKind::Statement)) {
    auto* statement = static_cast<TQueryStatement*>(object);
    if (!TSafeObject::IsObject(statement)) continue;  // freed by an earlier one
    try {
      delete statement;
    } catch (...) {
    }
  }
  if (FDataSession != nullptr) GetDataEngine().CloseDataSession(FDataSession);
  // (Most sessions leave their folder empty: removed at once, without the
  // walk over its entries.)
  if (!FPrivateFolder.empty() && ::rmdir(FPrivateFolder.c_str()) != 0) {
    std::error_code error;
    std::filesystem::remove_all(FPrivateFolder, error);
  }
}

void TServerSession::Connect(TBaseThread* ConnectThread) {
  TBaseSession::Connect(ConnectThread);
  FDataSession->RemoteAddress = FUserAddress;
}

void TServerSession::Disconnect() {
  TBaseSession::Disconnect();
  FDataSession->RemoteAddress = FUserAddress;
}

void TServerSession::DisplayConnect() {
  FUserData = FDataServer->DisplayConnect(FIsEncrypted, FUserAddress);
}

void TServerSession::DisplayReconnect() {
  FDataServer->DisplayReconnect(FIsEncrypted, FUserAddress, FUserData);
}

void TServerSession::DisplayLogin() { FDataServer->DisplayLogin(FUserName, FUserData); }

void TServerSession::DisplayLogout() { FDataServer->DisplayLogout(FUserData); }

void TServerSession::DisplayDisconnect() {
  FDataServer->DisplayDisconnect(FUserData, FLastAddress);
}

std::string TServerSession::MemoryPath() const {
  return ClientMemoryPrefix(FUserName) + FUserProcess;
}

// ---- in-memory folders of clients ----------------------------------------------------------

std::string ClientMemoryPrefix(const std::string& UserName) {
  // The user name in hexadecimal, letter case folded (names are compared
  // without regard to case), so that no name can reach another's folder
  // or hold a wildcard.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string prefix = "~";
  for (char c : UserName) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
      byte = static_cast<unsigned char>(byte - 0x20);
    prefix += kHex[byte >> 4];
    prefix += kHex[byte & 15];
  }
  prefix += "~";
  return prefix;
}

bool ValidClientProcess(const std::string& Process) {
  for (char c : Process) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '~')
      return false;
  }
  return true;
}

}  // namespace tarvel
