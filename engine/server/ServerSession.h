#pragma once
// Server sessions: TBaseSession and its two kinds, TServerSession (a
// database client, with the engine session that does its work) and
// TAdminSession (an administrative client).
//
// A session outlives its connections: it is connected while a connection
// thread serves it (Thread set) and dead otherwise; the server keeps it
// until logout, removal or the dead-session sweep (DataServer.h).
//
// Locks: FLockSection is held by the connection thread for the whole of a
// request (Lock/Unlock); the server's management operations never block on
// it but poll Locked. The fields below that change after creation are
// written by the server under its session-list lock with the session
// locked, or by the session's own connection thread while it holds the
// session lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/SafeObject.h"
#include "engine/base/ServerTypes.h"
#include "engine/server/ServerHandles.h"

namespace tarvel {

class TDataServer;
class TBaseThread;
class TDataSession;

class TBaseSession : public TSafeObject {
 public:
  TBaseSession(TDataServer* Owner, std::uint32_t ID);
  ~TBaseSession() override;

  void Lock();
  // Takes the lock only when it is free (or already this thread's): the
  // server's list operations hold the list lock and must never wait for a
  // session lock, whose holder may be waiting for the list.
  bool TryLock();
  void Unlock();
  bool Locked() const { return FLocked.load(); }

  // Binds the session to ConnectThread (see the server's session rules).
  virtual void Connect(TBaseThread* ConnectThread);
  // Unbinds it from its thread and closes that thread's connection; a
  // session that never logged in reports a logout, a logged-in one a
  // disconnect (only when it has a thread).
  virtual void Disconnect();
  virtual void DisplayConnect() {}
  virtual void DisplayReconnect() {}
  virtual void DisplayLogin() {}
  virtual void DisplayLogout() {}
  virtual void DisplayDisconnect() {}

  std::uint32_t ID() const { return FID; }
  TDataServer* DataServer() const { return FDataServer; }
  TDateTime Created() const { return FCreated; }
  TDateTime LastConnected() const { return FLastConnected; }
  TBaseThread* Thread() const { return FThread; }
  bool Connected() const { return FThread != nullptr; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value) { FUserName = Value; }
  const std::string& UserAddress() const { return FUserAddress; }
  const std::string& LastAddress() const { return FLastAddress; }
  const std::string& UserProcess() const { return FUserProcess; }
  std::int32_t UserThread() const { return FUserThread; }
  bool IsEncrypted() const { return FIsEncrypted; }

 protected:
  TDataServer* const FDataServer;
  const std::uint32_t FID;
  std::recursive_mutex FLockSection;
  std::atomic<bool> FLocked{false};
  TDateTime FCreated = 0;
  TDateTime FLastConnected = 0;
  TBaseThread* FThread = nullptr;
  std::string FUserName;
  std::string FUserAddress;
  std::string FLastAddress;
  std::string FUserProcess;
  std::int32_t FUserThread = 0;
  bool FIsEncrypted = false;
};

// The reply kept for the last numbered request a session answered, so that
// a request a reconnected client sends again is answered from it instead
// of being run twice.
struct TKeptReply {
  std::uint32_t RequestNumber = 0;  // 0: none kept
  std::uint16_t RequestCode = 0;
  std::uint16_t ResultCode = 0;
  std::vector<std::uint8_t> Body;  // the plain packed values
};

class TServerSession final : public TBaseSession {
 public:
  // Starts the engine session whose private directory is the server
  // configuration's temporary directory.
  TServerSession(TDataServer* Owner, std::uint32_t ID);
  // Closes the engine session (and with it everything the client opened).
  ~TServerSession() override;

  void Connect(TBaseThread* ConnectThread) override;
  void Disconnect() override;
  void DisplayConnect() override;
  void DisplayReconnect() override;
  void DisplayLogin() override;
  void DisplayLogout() override;
  void DisplayDisconnect() override;

  TDataSession* DataSession() const { return FDataSession; }
  THandleTable& Handles() { return FHandles; }
  TKeptReply& KeptReply() { return FKeptReply; }
  // The path of this client's in-memory database: made from the user name
  // and the client's process text, so that no two users, and no two client
  // processes, share one; it never names the host's own in-memory folders.
  std::string MemoryPath() const;
  // The session's own folder for private files, a native path (removed with
  // the session); empty when it could not be made.
  const std::string& PrivateFolder() const { return FPrivateFolder; }
  // The SQL text last prepared on each statement handle (passwords masked),
  // for the log lines of its errors.
  std::unordered_map<std::uint32_t, std::string>& StatementTexts() { return FStatementTexts; }

 private:
  TDataSession* FDataSession = nullptr;
  std::string FPrivateFolder;
  std::unordered_map<std::uint32_t, std::string> FStatementTexts;
  TServerUserData FUserData = nullptr;
  THandleTable FHandles;
  TKeptReply FKeptReply;
};

class TAdminSession final : public TBaseSession {
 public:
  using TBaseSession::TBaseSession;
};

// The in-memory folder prefix of a user's client sessions (MemoryPath is
// this prefix followed by the process text), and the mask that matches the
// folders of every client session. Host folders ("Memory", cached updates)
// never match it.
std::string ClientMemoryPrefix(const std::string& UserName);
constexpr const char* kClientMemoryMask = "~*~*";
// True when a client process text may name an in-memory folder: no path
// separators, drive colons or wildcards.
bool ValidClientProcess(const std::string& Process);

}  // namespace tarvel
