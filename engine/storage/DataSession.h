#pragma once
// TDataSession: an engine session.
//
// A session works for one user: it carries the settings that locks, flushing
// and progress reports follow, and (once the session unit is complete) the
// user's table passwords, open database directories and callbacks. The
// engine object creates and frees sessions (TDataEngine::StartDataSession,
// CloseDataSession, CloseAllDataSessions) and owns them.
//
// Threads: a session belongs to the thread that works with it; it holds no
// lock of its own for these settings.

#include <cstdint>
#include <string>

#include "engine/storage/EngineTypes.h"

namespace tarvel {

class TDataEngine;

enum TLockProtocol : std::uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

class TDataSession {
 public:
  // Made by TDataEngine::StartDataSession with the engine as owner.
  explicit TDataSession(TDataEngine* Owner);
  virtual ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine* Owner() const { return FOwner; }

  // Marks the session as working inside the engine (on the server side, in a
  // trigger or in a server procedure). TDataEngine::Trigger and Error set it
  // around their callbacks.
  bool InsideEngine() const { return FInsideEngine; }
  void SetInsideEngine(bool Value);
  // True when the engine runs as the database server and the session is not
  // marked InsideEngine.
  bool IsServer() const;

  // Number of progress steps per operation; ProgressPercent is the step of
  // progress reports in percent: 100 div Progress, 100 when Progress is 0.
  std::uint16_t Progress() const { return FProgress; }
  void SetProgress(std::uint16_t Value) { FProgress = Value; }
  std::uint16_t ProgressPercent() const {
    return FProgress == 0 ? 100 : static_cast<std::uint16_t>(100 / FProgress);
  }

  // Plain settings read by the storage and cursor code.
  bool IsRemote = false;
  bool IsEncrypted = false;
  bool Connected = false;
  bool StrictChangeDetection = false;
  bool ForceBufferFlush = false;
  std::uint8_t LockRetries = 15;   // retries after the first lock attempt
  std::uint16_t LockWait = 100;    // milliseconds between lock attempts
  TLockProtocol LockProtocol = lpPessimistic;
  Currency RemoteEngineVersion = 0;
  std::int32_t RemoteEngineBuildNumber = 0;
  // Folder for temporary and work tables, as a path text with a trailing
  // delimiter; a new session starts with the system's temporary folder.
  std::string PrivateDirectory;
  // The last auto-increment value issued by an append in this session.
  std::int32_t SessionLastAutoInc = 0;

 private:
  TDataEngine* FOwner = nullptr;
  bool FInsideEngine = false;
  std::uint16_t FProgress = 20;
};

}  // namespace tarvel
