#pragma once
// The database server host: what the server program does around the engine
// in server mode.
//
// Settings come from a settings file ("key=value" lines; '#' starts a
// comment) and from the environment (TARVEL_SERVER_<KEY> in capitals, which
// wins over the file). Secrets (EncryptionPassword, ConfigPassword,
// DefaultAdminPassword) are read only there, never from the command line.
// Keys and defaults:
//
//   Name "TarvelServer", Description "", MainAddress "", MainPort 12005,
//   MainThreadCacheSize 10, AdminAddress "", AdminPort 12006,
//   AdminThreadCacheSize 1, EncryptedOnly 0, EncryptionPassword (the
//   configuration password), ConfigFile "orvand.scf", ConfigPassword
//   "plumbargine", DefaultAdminName "Admin", DefaultAdminPassword "KRSolve",
//   LockFile "tarvel.lck" (a bare name: the lock file in each database
//   folder; a path: the one lock file every folder uses), LogFile ""
//   (none), LogFileMaxSize 10485760 (bytes; 0: no limit), LogFileCount 5,
//   PortFile "" (none: else the
//   bound main and admin ports are written there, one per line, once both
//   listen), MaxPendingConnections 32, MaxPendingAdminConnections 8,
//   MaxPendingPerAddress 8,
//   LoginTimeout 30 (seconds), MaxLoginFailures 3,
//   AddressFailureLimit 10, AddressFailureWindow 300, AddressPause 300,
//   MaxFrameSize 268435456, MaxInflatedBytes 268435456 (what compressed
//   requests of all connections may inflate to at once),
//   TimeoutMilliseconds 0, DeadSessionTimerMilliseconds 0.
//
// Log: the latest records the server wrote are kept in memory, a bounded
// ring (numbered from 1, oldest first, for the log-count and log-record
// requests), and every record is appended to LogFile as one
// CR LF line: date and time, category, event type, text, client address,
// user, request name and session, separated by tabs. No secret is ever in
// a record. A line that would take LogFile past LogFileMaxSize bytes first
// rotates the files: LogFile becomes LogFile.1, LogFile.1 LogFile.2 and so
// on, and the one past LogFileCount is deleted (LogFileCount 0 keeps none:
// LogFile starts again empty). Repeated refusals of one address are summed
// up by the server itself before they reach the log.
//
// Threads: the log keeper is called from any server thread; it has its own
// lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/ServerTypes.h"
#include "engine/server/DataServer.h"

namespace tarvel {

struct TServerHostSettings {
  std::string Name = "TarvelServer";
  std::string Description;
  std::string MainAddress;
  std::int32_t MainPort = 12005;
  std::int32_t MainThreadCacheSize = 10;
  std::string AdminAddress;
  std::int32_t AdminPort = 12006;
  std::int32_t AdminThreadCacheSize = 1;
  bool EncryptedOnly = false;
  std::string EncryptionPassword;
  std::string ConfigFile = "orvand.scf";
  std::string LockFile = "tarvel.lck";
  std::string LogFile;
  std::int32_t LogFileMaxSize = 10 * 1024 * 1024;
  std::int32_t LogFileCount = 5;
  std::string PortFile;
  TConfigurationSettings ConfigSettings;
  TServerLimits Limits;

  // Applies one key; false for an unknown key or a value that is not a
  // number where one is needed.
  bool Set(const std::string& Key, const std::string& Value);
  // Reads a settings file; false (with Error) when it cannot be read or a
  // line is refused.
  bool ReadFile(const std::string& NativePath, std::string& Error);
  // Applies every TARVEL_SERVER_<KEY> variable of Environment.
  bool ReadEnvironment(const std::map<std::string, std::string>& Environment,
                       std::string& Error);
};

// The server log of the host: records in memory and lines in a file.
class TServerLogKeeper {
 public:
  // How many records the memory keeps; older ones are only in the file.
  static constexpr std::size_t kKeptRecords = 10000;

  // MaxFileSize 0: the file grows without limit; else it is rotated
  // (Generations older files kept) before a line would take it past.
  explicit TServerLogKeeper(std::string NativePath = {}, std::size_t Kept = kKeptRecords,
                            std::int64_t MaxFileSize = 0, std::int32_t Generations = 5);
  void Append(const TDataLogRecord& Record);
  std::int32_t Count();
  // Record Number (from 1); a zero record when out of range.
  TDataLogRecord Record(std::int32_t Number);
  // Installs the engine's log-event, log-count and log-record callbacks.
  void Install();
  static std::string FormatLine(const TDataLogRecord& Record);

 private:
  // Moves the file to its first older generation (under FSection).
  void Rotate();

  std::mutex FSection;
  std::string FPath;
  const std::size_t FKept;
  const std::int64_t FMaxFileSize;
  const std::int32_t FGenerations;
  std::int64_t FFileSize = -1;  // -1: not looked at yet
  std::vector<TDataLogRecord> FRecords;  // a ring once full
  std::size_t FOldest = 0;               // where the ring starts
};

// Runs the server until WaitForStop returns: initialises the engine in
// server mode, starts both listeners, writes the port file, waits, stops
// the listeners and resets the engine (which saves the configuration).
// Answers the program's exit code; Error tells why a start failed.
int RunServerHost(const TServerHostSettings& Settings, TServerLogKeeper& Log,
                  const std::function<void()>& WaitForStop, std::string& Error);

}  // namespace tarvel
