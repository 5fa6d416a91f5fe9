#pragma once
// TDataServer: the database server object. It owns the two listeners (the
// main one for database clients, the administrative one), the lists of
// server and administrative sessions with their locks and counters, the
// configuration, the transport cipher state, the log entry point, and the
// dead-session and scheduled-event timers.
//
// Session rules (each operation holds the list lock for its work; lock
// order: the list lock, then a session's own lock; a locked session is
// polled in 200 ms steps with neither lock held):
//   connect     a new session with a fresh ID is appended, bound and
//               counted (FTotalSessions, FTotalConnectedSessions)
//   login       the session takes its user name
//   reconnect   the session of that ID, whose client process text, thread
//               tag and last address equal the connection's, is bound to
//               the new thread (a connection still serving it is closed
//               first)
//   disconnect  a logged-in session stays as a dead session; one without
//               a user is removed
//   remove      the session goes whatever its state
//   sweep       dead sessions older than DeadSessionExpires seconds are
//               removed with their client's in-memory folder; beyond
//               MaxDeadSessions, the oldest dead session of the user who
//               holds the most goes, so one user's cannot push out
//               another's
//   user limit  a user's dead sessions count against its connection
//               limit: a login that finds no room removes that user's
//               oldest dead session first (AdmitUserConnection)
//
// Session IDs are drawn from the system's random source, non-zero, and
// never given twice while the server object lives.
//
// Login failures: a connection is closed after MaxLoginFailures failed
// logins; an address that failed AddressFailureLimit times within
// AddressFailureWindow seconds is refused for AddressPause seconds (its
// logins and reconnections are refused unchecked, logins with "address
// blocked", so that a right password is not told it is wrong). A refused
// reconnection is no failed login.
//
// Threads: connection threads, the timers' threads and the facade's caller
// use it at once; every list, counter and table has its lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/MD5.h"
#include "engine/base/ServerAdministration.h"
#include "engine/base/ServerTypes.h"
#include "engine/base/ThreadTimer.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ScheduledEvent.h"
#include "engine/server/ServerConfiguration.h"
#include "engine/server/ServerSocket.h"
#include "engine/server/ServerSession.h"

namespace tarvel {

class TBaseThread;

// The server's own limits (settings of the host program; the defaults are
// what a server without settings uses).
struct TServerLimits {
  // Connections that have not logged in yet: of the main port, of the
  // administration port (a room of its own), and of them from one client
  // address. A connection beyond MaxPendingPerAddress is closed at once.
  // When a port's room is full, a connection from an address that holds
  // fewer of them than the address holding most takes the place of that
  // address's oldest one (which is closed), so a few addresses cannot
  // keep the others out; otherwise it is closed at once. They never take
  // a place of MaxConnections, which counts logged-in sessions only.
  std::int32_t MaxPendingConnections = 32;
  std::int32_t MaxPendingAdminConnections = 8;
  std::int32_t MaxPendingPerAddress = 8;
  // The time (seconds) a connection has from its acceptance to complete
  // its log-in (a person may be typing a password meanwhile); it is closed
  // then, whatever it sent meanwhile (0: no such time).
  std::int32_t LoginTimeout = 30;
  // Failed logins one connection may make before it is closed.
  std::int32_t MaxLoginFailures = 3;
  std::int32_t AddressFailureLimit = 10;
  std::int32_t AddressFailureWindow = 300;  // seconds
  std::int32_t AddressPause = 300;          // seconds
  // Frames before the login, and after it.
  std::int32_t PreLoginMaxFrameSize = 65536;
  std::int32_t MaxFrameSize = kDefaultMaxFrameSize;
  // Compressed requests inflate to at most what their kind can need
  // (MaxFrameSize for the kinds that carry records, BLOBs, streams,
  // statements and table definitions; 4 MB for the others:
  // TBaseThread::InflateLimit),
  // and all connections' inflated requests together hold at most
  // MaxInflatedBytes. A request past either fails with 15002 and its
  // memory is given back.
  std::int32_t MaxInflatedBytes = kDefaultMaxFrameSize;
  // When not 0, replaces the configuration's Timeout (seconds) as the wait
  // for a request and for a whole frame, in milliseconds.
  std::int32_t TimeoutMilliseconds = 0;
  // When not 0, replaces the dead-session timer's interval (milliseconds).
  std::int32_t DeadSessionTimerMilliseconds = 0;
  // A connection keeps the frame buffers a large plain request or reply
  // grew while its requests keep coming; once it has waited this long for
  // the next one they go back to one chunk (milliseconds).
  std::int32_t FrameBufferIdleMilliseconds = 1000;
  // The interval of the scheduled events' check (milliseconds).
  std::int32_t ScheduledEventTimerMilliseconds = 60000;
};

// The arguments of the server object.
struct TDataServerParams {
  std::string Name;
  std::string Description;
  std::string MainAddress;
  std::int32_t MainPort = 12005;
  std::int32_t MainThreadCacheSize = 10;
  std::string AdminAddress;
  std::int32_t AdminPort = 12006;
  std::int32_t AdminThreadCacheSize = 1;
  bool EncryptedOnly = false;
  // The transport key text; empty: the configuration settings' password.
  std::string EncryptionPassword;
  std::string ConfigFileName;
  // The configuration file's password and default administrator.
  TConfigurationSettings ConfigSettings;
  TServerLimits Limits;
};

class TDataServer final : public TDataServerBase {
 public:
  // The server version every log entry and reply carries.
  static constexpr Currency kServerVersion = 43200;

  // Reads the configuration (an unreadable file raises, as the
  // configuration says) and starts both timers; the listeners stay closed.
  explicit TDataServer(const TDataServerParams& Params);
  ~TDataServer() override;

  // ---- TDataServerBase ------------------------------------------------------------
  std::string Name() const override { return FParams.Name; }
  TServerConfigurationBase& Configuration() override { return *FConfiguration; }
  void SetDeadSessionTimerInterval(std::uint32_t Milliseconds) override;
  void StartAdminServer() override;
  void StopAdminServer() override;
  void StartMainServer() override;
  void StopMainServer() override;
  TDateTime GetUTCDateTime() override;
  std::int64_t GetUpTime() override;
  double GetMemoryUsage() override { return 0; }
  std::int32_t GetServerSessionCount() override;
  std::int32_t GetServerConnectedSessionCount() override;
  bool GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) override;
  bool DisconnectServerSession(std::int32_t SessionID) override;
  bool RemoveServerSession(std::int32_t SessionID) override;

  // ---- properties -------------------------------------------------------------------
  const TDataServerParams& Params() const { return FParams; }
  const std::string& Description() const { return FParams.Description; }
  TConfiguration& Config() { return *FConfiguration; }
  const TServerLimits& Limits() const { return FParams.Limits; }
  bool EncryptedOnly() const { return FParams.EncryptedOnly; }
  // The listeners' bound ports (the configured ones, or the free ports
  // taken for port 0) and addresses.
  std::int32_t MainPort() const;
  std::int32_t AdminPort() const;
  const std::string& MainAddress() const { return FParams.MainAddress; }
  const std::string& AdminAddress() const { return FParams.AdminAddress; }
  std::int32_t MainThreadCacheSize() const { return FParams.MainThreadCacheSize; }
  std::int32_t AdminThreadCacheSize() const { return FParams.AdminThreadCacheSize; }
  bool MainActive() const { return FMainServer.Active(); }
  bool Stopped() const { return FStopped.load(); }
  // A private copy of the transport cipher state; FreeCipher releases it.
  void* CopyCipher() const;
  static void FreeCipher(void* Cipher);
  // Milliseconds to wait for a request and for a whole frame.
  std::int32_t TimeoutMilliseconds();
  TBindServerSocket& MainListener() { return FMainServer; }
  // What the inflated requests of all connections hold, and may hold.
  TInflateBudget& InflateBudget() { return FInflateBudget; }
  TBindServerSocket& AdminListener() { return FAdminServer; }

  // ---- log ----------------------------------------------------------------------
  void LogEvent(TDateTime LogTime, TLogCategory LogCategory, TLogEventType LogEventType,
                const std::string& LogText, Currency SrvVersion, Currency CliVersion,
                const std::string& CliAddress, bool CliEncrypted, const std::string& CliUser,
                std::uint16_t CliRequest, std::uint32_t CliThread, std::uint32_t CliSession);
  // An entry without client values.
  void LogServer(TLogCategory Category, TLogEventType EventType, const std::string& Text,
                 const std::string& User = {}, std::uint32_t Session = 0);
  std::int32_t GetLogCount();
  TDataLogRecord GetLogRecord(std::int32_t Number);

  // ---- connection accounting --------------------------------------------------------
  // Fewer connected sessions are logged in than MaxConnections allows.
  bool CheckMaxConnections();
  // The room of connections not logged in yet: of the main port (0) or
  // the administration port (1).
  enum TPendingRoom : int { prMain = 0, prAdmin = 1 };
  // A connection admitted to Room from Address begins to be served on
  // Socket (which may be closed from another thread until it is released).
  void RegisterPendingConnection(TPendingRoom Room, const std::string& Address,
                                 TDataClientSocket* Socket);
  // That connection ends or logs in.
  void ReleasePendingConnection(TPendingRoom Room, TDataClientSocket* Socket);
  // Connections not logged in yet of Room (and of them from Address) that
  // are being served.
  std::int32_t PendingConnections(TPendingRoom Room, const std::string& Address = {});
  // Repeated refusals. True when a refusal of this Text for Address is to
  // be logged: the first ten in a window of 60 seconds are, the others are
  // only counted and summed up in one entry when the window ends
  // (FlushRefusals, run by the dead-session timer and by the next
  // refusal, and for all at once when the server goes).
  bool NoteRefusal(const std::string& Address, const std::string& Text,
                   TLogEventType EventType);
  void FlushRefusals(bool All = false);
  // Login failures by address.
  bool AddressPaused(const std::string& Address);
  void NoteLoginFailure(const std::string& Address);

  // ---- server sessions --------------------------------------------------------------
  void LockServerSessions() { FServerSessionSection.lock(); }
  void UnlockServerSessions() { FServerSessionSection.unlock(); }
  TServerSession* ConnectServerSession(TBaseThread* SessionThread);
  void LoginServerSession(TServerSession* SessionToLogin, const std::string& User);
  bool ReconnectServerSession(TBaseThread* SessionThread, std::uint32_t SessionIDToReconnect);
  // The live session of that ID (under the list lock), or null.
  TServerSession* FindServerSession(std::uint32_t SessionID);
  void RunDeadSessionSweep();
  // Dead sessions count against their user's connection limit. Counts
  // one more connection of User (as TConfiguration::CheckUserMaxConnections
  // does) when its connections and dead sessions leave room for it; when
  // they do not, the user's own dead sessions give way, oldest first.
  // False when even without them the user is at its limit.
  bool AdmitUserConnection(const std::string& User);

  // ---- administrative sessions ----------------------------------------------------------
  void LockAdminSessions() { FAdminSessionSection.lock(); }
  void UnlockAdminSessions() { FAdminSessionSection.unlock(); }
  TAdminSession* ConnectAdminSession(TBaseThread* SessionThread);
  void LoginAdminSession(TAdminSession* SessionToLogin, const std::string& User);
  bool ReconnectAdminSession(TBaseThread* SessionThread, std::uint32_t SessionIDToReconnect);
  bool DisconnectAdminSession(std::uint32_t SessionIDToDisconnect);
  bool RemoveAdminSession(std::uint32_t SessionIDToRemove);
  std::int32_t GetAdminSessionCount();

  // ---- notifications ----------------------------------------------------------------
  TServerUserData DisplayConnect(bool IsEncrypted, const std::string& ConnectAddress);
  void DisplayReconnect(bool IsEncrypted, const std::string& ConnectAddress,
                        TServerUserData UserData);
  void DisplayLogin(const std::string& UserName, TServerUserData UserData);
  void DisplayLogout(TServerUserData& UserData);
  void DisplayDisconnect(TServerUserData UserData, const std::string& LastConnectAddress);

  // Deletes the in-memory files under Mask + "\*" + each of the twelve
  // table extensions (a file that cannot be deleted is skipped).
  void DeleteMemoryTables(const std::string& Mask);

  // ---- scheduled events -------------------------------------------------------------
  TScheduledEvents& ScheduledEvents() { return *FScheduledEvents; }

 private:
  std::uint32_t NewSessionID();
  // Removes a dead session that is in the list (under the list lock) with
  // its log entry and, when no other session shares it, its client's
  // in-memory folder.
  void RemoveDeadSession(TServerSession* Victim);
  // Frees a session that left its list; a failure is logged with Text.
  void FreeSession(TBaseSession* Session, const char* Text);
  bool AdmitConnection(TPendingRoom Room, const std::string& Address);
  template <class TSession>
  bool ReconnectSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                        TBaseThread* SessionThread, std::uint32_t SessionID, bool Counted);
  template <class TSession>
  bool DisconnectSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                         std::uint32_t SessionID, bool Counted, const char* RemoveText);
  template <class TSession>
  bool RemoveSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                     std::uint32_t SessionID, bool Counted, const char* RemoveText);

  TDataServerParams FParams;
  TInflateBudget FInflateBudget;
  std::unique_ptr<TConfiguration> FConfiguration;
  TBindServerSocket FMainServer;
  TBindServerSocket FAdminServer;
  TMD5Digest FEncryptionDigest{};
  void* FEncryptionData = nullptr;
  std::int32_t FEncryptionDataSize = 0;
  TDateTime FStartTime = 0;
  std::atomic<bool> FStopped{true};

  std::recursive_mutex FServerSessionSection;
  std::vector<TServerSession*> FServerSessions;  // owned, creation order
  std::int32_t FTotalSessions = 0;
  std::int32_t FTotalConnectedSessions = 0;
  std::recursive_mutex FAdminSessionSection;
  std::vector<TAdminSession*> FAdminSessions;  // owned
  std::recursive_mutex FLogSection;

  std::mutex FIDSection;
  std::unordered_set<std::uint32_t> FIssuedIDs;

  // Connections not logged in yet, by room, in admission order. An entry
  // gets its socket when its thread starts serving it.
  struct TPendingEntry {
    std::string Address;
    TDataClientSocket* Socket = nullptr;
  };
  std::mutex FPendingSection;
  std::list<TPendingEntry> FPending[2];  // guarded by FPendingSection
  // Refusals counted but not logged, by address and text.
  struct TRefusals {
    TDateTime WindowStart = 0;
    std::int32_t Logged = 0;
    std::int32_t Unlogged = 0;
    TLogEventType EventType = leNone;
  };
  std::mutex FRefusalSection;
  std::map<std::pair<std::string, std::string>, TRefusals> FRefusals;
  struct TAddressFailures {
    std::vector<TDateTime> Times;
    TDateTime PausedUntil = 0;
  };
  std::mutex FFailureSection;
  std::map<std::string, TAddressFailures> FAddressFailures;

  std::unique_ptr<TScheduledEvents> FScheduledEvents;
  // Declared last: destroyed first, so no tick reaches a half-freed server.
  TThreadTimer FDeadSessionTimer;
  TThreadTimer FScheduledEventTimer;
};

// Makes the engine build its database server object with the process's
// limits when it initialises in server mode. Idempotent.
void InstallDataServer(const TServerLimits& Limits = {},
                       const TConfigurationSettings& ConfigSettings = {});

}  // namespace tarvel
