// The database server object: listeners, sessions, counters, log, timers.

#include "engine/server/DataServer.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/database/DataSession.h"
#include "engine/server/AdminThread.h"
#include "engine/server/RemoteSession.h"
#include "engine/server/ServerThread.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

namespace {

// Pause between attempts on a session that another thread holds locked. It is slept after the
// list's section has been released, so the holder can take that section to finish its work in the
// meantime.
constexpr auto kLockedSessionWait = std::chrono::milliseconds(200);

// Fills a length-prefixed text field: one length byte, then the bytes, with no terminator. Field
// needs room for MaxLength + 1 bytes, and MaxLength may not exceed 255 or the length would not fit
// its byte. Longer text is cut: 300 bytes with a MaxLength of 255 store the length 255 and the
// first 255 bytes.
void SetShortText(std::uint8_t* Field, std::size_t MaxLength, const std::string& Text) {
  const std::size_t n = std::min(Text.size(), MaxLength);
  Field[0] = static_cast<std::uint8_t>(n);
  std::memcpy(Field + 1, Text.data(), n);
}

std::string ListenerText(const std::string& Address, std::int32_t Port) {
  if (Address.empty()) return "all addresses and port " + std::to_string(Port);
  return "address " + Address + " and port " + std::to_string(Port);
}

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------

TDataServer::TDataServer(const TDataServerParams& Params)
    : FParams(Params), FInflateBudget(std::max(Params.Limits.MaxInflatedBytes, 0)) {
  TDataEngine& engine = GetDataEngine();
  const std::string transportKey = FParams.EncryptionPassword.empty()
                                       ? FParams.ConfigSettings.Password
                                       : FParams.EncryptionPassword;
  // The cipher is keyed with the digest, so the key has a fixed size whatever the length of the
  // configured text.
  MD5String(transportKey, FEncryptionDigest);
  engine.CryptoInit(&FEncryptionDigest, sizeof FEncryptionDigest, FEncryptionData,
                    FEncryptionDataSize);

  std::string fileName = FParams.ConfigFileName.empty() ? "orvand" : FParams.ConfigFileName;
  fileName = RemoveFileExt(fileName) + ".scf";
  // The configuration may log while it loads, before this constructor has finished. LogServer
  // needs just FLogSection and the engine, so that works at this point.
  FConfiguration = std::make_unique<TConfiguration>(
      FParams.ConfigSettings, &engine,
      [this](TLogCategory Category, TLogEventType EventType, const std::string& Text) {
        LogServer(Category, EventType, Text);
      });
  FConfiguration->SetConfigFile(fileName);
  // A constructor that throws never gets its destructor run, and the cipher data is a plain
  // allocation that no member frees, so it has to be released here before the exception goes on.
  try {
    FConfiguration->ReadFromFile();
  } catch (...) {
    FreeCryptoData(FEncryptionData);
    throw;
  }
  FConfiguration->CheckTemporaryDirectory();

  FScheduledEvents = std::make_unique<TScheduledEvents>(
      *FConfiguration,
      [](const std::string& EventName, bool& Completed) {
        GetDataEngine().ServerScheduledEvent(EventName, Completed);
      },
      [this](TLogCategory Category, TLogEventType EventType, const std::string& Text) {
        LogServer(Category, EventType, Text);
      });

  // Only describes the listeners; neither port opens before StartMainServer or StartAdminServer.
  // Each listener asks its Admit function about an address, which reserves a place in that
  // listener's room of connections without a login.
  FMainServer.Address = FParams.MainAddress;
  FMainServer.Port = FParams.MainPort;
  FMainServer.ThreadCacheSize = FParams.MainThreadCacheSize;
  FMainServer.ThreadFactory = [this] { return std::make_unique<TServerThread>(this); };
  FMainServer.Admit = [this](const std::string& Address) {
    return AdmitConnection(prMain, Address);
  };
  FAdminServer.Address = FParams.AdminAddress;
  FAdminServer.Port = FParams.AdminPort;
  FAdminServer.ThreadCacheSize = FParams.AdminThreadCacheSize;
  FAdminServer.ThreadFactory = [this] {
    auto thread = std::make_unique<TAdminThread>(this);
    // The thread's room must be the one the Admit function below reserves in.
    // RegisterPendingConnection and ReleasePendingConnection search a single room, so with a
    // different one the reserved place would never be found again.
    thread->SetPendingRoom(prAdmin);
    return thread;
  };
  FAdminServer.Admit = [this](const std::string& Address) {
    return AdmitConnection(prAdmin, Address);
  };

  // Writing the refusals here gets their sums into the log even when no further refusal arrives to
  // trigger it through NoteRefusal.
  FDeadSessionTimer.SetOnTimer([this](TThreadTimer*) {
    RunDeadSessionSweep();
    FlushRefusals();
    // What the sweep and anything else freed since the last tick.
    TBaseThread::ReturnFreeMemoryIfMuch();
  });
  // The setting is in seconds and the timer in milliseconds: 30 becomes 30000. The interval is set
  // before the timer is enabled.
  SetDeadSessionTimerInterval(std::uint32_t{FConfiguration->DeadSessionInterval()} * 1000);
  FDeadSessionTimer.SetEnabled(true);
  FScheduledEventTimer.SetOnTimer([this](TThreadTimer*) { FScheduledEvents->Check(); });
  // Clamped to at least 1, because a negative limit would turn into a huge unsigned interval and 0
  // would leave no pause between checks.
  FScheduledEventTimer.SetInterval(
      static_cast<std::uint32_t>(std::max(1, FParams.Limits.ScheduledEventTimerMilliseconds)));
  FScheduledEventTimer.SetEnabled(true);
}

// Takes things down in the reverse order of their use: the timers, which sweep sessions, then the
// listeners, whose threads use sessions, then running events, and only then the sessions
// themselves. Exceptions from the stops and from writing the configuration are swallowed, since
// one leaving a destructor ends the process. The stop methods have already logged theirs.
TDataServer::~TDataServer() {
  FScheduledEventTimer.SetEnabled(false);
  FDeadSessionTimer.SetEnabled(false);
  try {
    StopMainServer();
  } catch (...) {
  }
  try {
    StopAdminServer();
  } catch (...) {
  }
  // Comes after the listeners have closed, so that the last refusals are part of the sums written.
  FlushRefusals(true);
  FScheduledEvents->WaitForEvents();
  try {
    FConfiguration->WriteToFile();
  } catch (...) {
  }
  {
    std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
    // Each session leaves the list before it is deleted, so the list never holds a dangling
    // pointer. FreeSession logs a std::exception instead of passing it on, and the loop goes on to
    // the next session.
    while (!FServerSessions.empty()) {
      TServerSession* session = FServerSessions.back();
      FServerSessions.pop_back();
      FreeSession(session, "Internal error removing session [");
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(FAdminSessionSection);
    while (!FAdminSessions.empty()) {
      TAdminSession* session = FAdminSessions.back();
      FAdminSessions.pop_back();
      FreeSession(session, "Internal error removing admin session [");
    }
  }
  FreeCryptoData(FEncryptionData);
}

// A fixed interval among the limits overrides the configured one: with a limit of 500 the timer
// runs every 500 ms whatever is passed in, and with 0 the argument counts.
void TDataServer::SetDeadSessionTimerInterval(std::uint32_t Milliseconds) {
  const auto fixed = static_cast<std::uint32_t>(FParams.Limits.DeadSessionTimerMilliseconds);
  FDeadSessionTimer.SetInterval(fixed != 0 ? fixed : Milliseconds);
}

// Makes a separate byte copy of the cipher data, so that what a user of the copy changes in it
// leaves the server's own untouched. The caller owns the result and gives it back through
// FreeCipher. Answers null when the server has no cipher data.
void* TDataServer::CopyCipher() const {
  if (FEncryptionData == nullptr) return nullptr;
  const std::size_t size = CryptoDataSize(FEncryptionData);
  void* const copy = NewCryptoData(size);
  std::memcpy(copy, FEncryptionData, size);
  return copy;
}

void TDataServer::FreeCipher(void* Cipher) { FreeCryptoData(Cipher); }

// The limit is in milliseconds and wins when it is not 0. Otherwise the configuration's seconds
// are converted: 180 gives 180000.
std::int32_t TDataServer::TimeoutMilliseconds() {
  if (FParams.Limits.TimeoutMilliseconds != 0) return FParams.Limits.TimeoutMilliseconds;
  return std::int32_t{FConfiguration->Timeout()} * 1000;
}

// The bound port is known only while the listener is open; before and after that the setting is
// answered, which may be 0.
std::int32_t TDataServer::MainPort() const {
  return FMainServer.Active() ? FMainServer.BoundPort() : FParams.MainPort;
}

std::int32_t TDataServer::AdminPort() const {
  return FAdminServer.Active() ? FAdminServer.BoundPort() : FParams.AdminPort;
}

// ---- listeners ---------------------------------------------------------------------------------

void TDataServer::StartMainServer() {
  // FStopped is the main server's running flag: a second start does nothing, and when Open throws
  // the flag is still set, so the start can be tried again.
  if (!FStopped.load()) return;
  try {
    // Opened first: the entry names the port bound, the system's choice
    // when the setting is 0.
    FMainServer.Open();
    LogServer(lcInformation, leServerStart,
              "Starting server on " + ListenerText(FParams.MainAddress, MainPort()));
    // Set before FStopped is cleared, because GetUpTime computes from FStartTime as soon as it
    // sees the flag cleared.
    FStartTime = Now();
    FStopped = false;
    GetDataEngine().ServerStart();
  } catch (const std::exception& e) {
    LogServer(lcError, leServerStart, std::string("Internal error starting server [") + e.what() +
                                          "]");
    throw;
  }
}

void TDataServer::StopMainServer() {
  if (FStopped.load()) return;
  try {
    // Logged before the listener closes: afterwards MainPort answers the setting instead of the
    // port that was in use.
    LogServer(lcInformation, leServerStop,
              "Stopping server on " + ListenerText(FParams.MainAddress, MainPort()));
    // Cleared state comes first: from here on GetUpTime answers -1 and another stop returns at
    // once, even while Close is still ending connections.
    FStopped = true;
    FMainServer.Close();
    GetDataEngine().ServerStop();
  } catch (const std::exception& e) {
    LogServer(lcError, leServerStop, std::string("Internal error stopping server [") + e.what() +
                                         "]");
    throw;
  }
}

// The admin listener has no flag of its own; whether it is open is its state. It starts and stops
// independently of the main server and touches neither FStopped nor the start time.
void TDataServer::StartAdminServer() {
  if (FAdminServer.Active()) return;
  try {
    FAdminServer.Open();
    LogServer(lcInformation, leServerStart,
              "Starting admin server on " + ListenerText(FParams.AdminAddress, AdminPort()));
  } catch (const std::exception& e) {
    LogServer(lcError, leServerStart,
              std::string("Internal error starting admin server [") + e.what() + "]");
    throw;
  }
}

void TDataServer::StopAdminServer() {
  if (!FAdminServer.Active()) return;
  try {
    // As for the main server, the entry has to be written while AdminPort still knows the bound
    // port.
    LogServer(lcInformation, leServerStop,
              "Stopping admin server on " + ListenerText(FParams.AdminAddress, AdminPort()));
    FAdminServer.Close();
  } catch (const std::exception& e) {
    LogServer(lcError, leServerStop,
              std::string("Internal error stopping admin server [") + e.what() + "]");
    throw;
  }
}

// Decides whether a new connection from Address gets a place in the room. An address at
// MaxPendingPerAddress is refused even when the room has space. In a full room a place may be
// taken from an address that holds more. Both rooms share one lock, but each is counted on its
// own.
bool TDataServer::AdmitConnection(TPendingRoom Room, const std::string& Address) {
  const TServerLimits& limits = FParams.Limits;
  const std::int32_t roomSize =
      Room == prAdmin ? limits.MaxPendingAdminConnections : limits.MaxPendingConnections;
  {
    std::lock_guard<std::mutex> lock(FPendingSection);
    std::list<TPendingEntry>& room = FPending[Room];
    // Counted afresh from the list on each call, so there is no second set of counters to keep in
    // step with it. Reserved places count as well as registered ones.
    std::map<std::string, std::int32_t> held;
    for (const TPendingEntry& entry : room) ++held[entry.Address];
    const std::int32_t fromAddress = held.count(Address) != 0 ? held[Address] : 0;
    if (fromAddress < limits.MaxPendingPerAddress) {
      bool admitted = static_cast<std::int32_t>(room.size()) < roomSize;
      if (!admitted) {
        // The room is full: a connection that is being served, of the
        // address holding most (the oldest of them), gives up its place,
        // when that address holds at least two more than this one would.
        auto victim = room.end();
        // Example: a newcomer whose address holds 1 place starts with 2, so a victim's address
        // must hold 3 or more; after the exchange both hold 2. Were equal counts enough, two
        // addresses could go on pushing each other out. The strict comparison also keeps the first
        // entry found for the largest count, which is the oldest, since entries are appended at
        // the end.
        std::int32_t most = fromAddress + 1;
        for (auto it = room.begin(); it != room.end(); ++it)
          if (it->Socket != nullptr && held[it->Address] > most) {
            most = held[it->Address];
            victim = it;
          }
        if (victim != room.end()) {
          // Closed while FPendingSection is held. ReleasePendingConnection needs the same lock, so
          // a connection must be released before its socket object goes away.
          victim->Socket->Close();
          room.erase(victim);
          admitted = true;
        }
      }
      if (admitted) {
        // The place is reserved without a socket, so connections accepted but not yet registered
        // already count towards the limits. RegisterPendingConnection fills the socket in; until
        // then the entry cannot be chosen as a victim.
        room.push_back({Address, nullptr});
        return true;
      }
    }
  }
  // Reached with FPendingSection released, so logging does not hold up other connections being
  // admitted.
  const std::string text = "Connection refused, too many connections without a session";
  if (NoteRefusal(Address, text, leMaxConnect))
    LogEvent(Now(), lcWarning, leMaxConnect, text, kServerVersion, 0, Address, false, {}, 0, 0, 0);
  return false;
}

// Attaches the socket to the first place reserved for the address. Places of one address are
// interchangeable, so it does not matter which reservation belonged to this connection. Without a
// reservation nothing is recorded.
void TDataServer::RegisterPendingConnection(TPendingRoom Room, const std::string& Address,
                                            TDataClientSocket* Socket) {
  std::lock_guard<std::mutex> lock(FPendingSection);
  for (TPendingEntry& entry : FPending[Room])
    if (entry.Socket == nullptr && entry.Address == Address) {
      entry.Socket = Socket;
      return;
    }
}

// Frees the connection's place, and does nothing when it is not listed. Socket must not be null:
// null would match the places that are reserved but not yet registered and drop them all.
void TDataServer::ReleasePendingConnection(TPendingRoom Room, TDataClientSocket* Socket) {
  std::lock_guard<std::mutex> lock(FPendingSection);
  // (A connection that gave up its place to another is no longer listed.)
  std::erase_if(FPending[Room], [&](const TPendingEntry& E) { return E.Socket == Socket; });
}

// Counts registered connections only, unlike AdmitConnection, which counts reservations too. An
// empty Address counts the whole room.
std::int32_t TDataServer::PendingConnections(TPendingRoom Room, const std::string& Address) {
  std::lock_guard<std::mutex> lock(FPendingSection);
  return static_cast<std::int32_t>(std::count_if(
      FPending[Room].begin(), FPending[Room].end(), [&](const TPendingEntry& E) {
        return E.Socket != nullptr && (Address.empty() || E.Address == Address);
      }));
}

namespace {

// Seconds in which the refusals of one kind for one address are summed up
// once the first kRefusalsLoggedEach of them were logged one by one, and
// the most addresses counted at once (past it every sum is written).
constexpr double kRefusalLogWindow = 60;
constexpr std::int32_t kRefusalsLoggedEach = 10;
constexpr std::size_t kMaxRefusalAddresses = 4096;

}  // namespace

// Answers whether the caller should log this refusal itself. Example: of 13 equal refusals within
// a window the first 10 answer true and the last 3 answer false, and the sum written later says
// "(3 more times)". Address and text together form the key, so different reasons for one address
// are counted apart.
bool TDataServer::NoteRefusal(const std::string& Address, const std::string& Text,
                              TLogEventType EventType) {
  // Has to come before the lock below: FlushRefusals takes the same mutex, which is not recursive.
  FlushRefusals(false);
  std::lock_guard<std::mutex> lock(FRefusalSection);
  auto it = FRefusals.find({Address, Text});
  if (it != FRefusals.end()) {
    if (it->second.Logged < kRefusalsLoggedEach) {
      ++it->second.Logged;
      return true;
    }
    ++it->second.Unlogged;
    return false;
  }
  // The flush above empties a full table, so this is reached when other threads filled it up
  // between the two locks. The refusal is then logged without being counted.
  if (FRefusals.size() >= kMaxRefusalAddresses) return true;
  // The window starts with this first refusal and is not moved by later ones, so a steady stream
  // of refusals still gets its sum written.
  FRefusals[{Address, Text}] = {Now(), 1, 0, EventType};
  return true;
}

// Drops the entries whose window is over and logs the sum of those with unlogged refusals. A
// dropped entry gives its address a fresh window, with ten single log lines again. The sums are
// gathered under the lock and logged after it, so FRefusalSection is never held while the log is
// written.
void TDataServer::FlushRefusals(bool All) {
  struct TSum {
    std::string Address, Text;
    std::int32_t Count;
    TLogEventType EventType;
  };
  std::vector<TSum> sums;
  {
    std::lock_guard<std::mutex> lock(FRefusalSection);
    const TDateTime now = Now();
    // Taken once before the loop: the first erase already makes the table smaller, and a test
    // inside the loop would then stop clearing it after one entry.
    const bool full = FRefusals.size() >= kMaxRefusalAddresses;
    for (auto it = FRefusals.begin(); it != FRefusals.end();) {
      // Times are in days, hence the factor 86400: a difference of 0.001 is 86.4 seconds and past
      // the window.
      if (All || full || (now - it->second.WindowStart) * 86400.0 >= kRefusalLogWindow) {
        if (it->second.Unlogged > 0)
          sums.push_back({it->first.first, it->first.second, it->second.Unlogged,
                          it->second.EventType});
        it = FRefusals.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const TSum& sum : sums)
    LogEvent(Now(), lcWarning, sum.EventType,
             sum.Text + " (" + std::to_string(sum.Count) + " more times)", kServerVersion, 0,
             sum.Address, false, {}, 0, 0, 0);
}

// Uses find instead of the index operator, so that asking about an address does not create an
// entry for it.
bool TDataServer::AddressPaused(const std::string& Address) {
  std::lock_guard<std::mutex> lock(FFailureSection);
  const auto it = FAddressFailures.find(Address);
  return it != FAddressFailures.end() && it->second.PausedUntil > Now();
}

// Counts the failures of an address in a sliding window. With a limit of 5, a window of 300 and a
// pause of 600 seconds, the fifth failure within 300 seconds pauses the address until 600 seconds
// after it. A limit of 0 or less switches this off.
void TDataServer::NoteLoginFailure(const std::string& Address) {
  const TServerLimits& limits = FParams.Limits;
  if (limits.AddressFailureLimit <= 0) return;
  std::lock_guard<std::mutex> lock(FFailureSection);
  TAddressFailures& entry = FAddressFailures[Address];
  const TDateTime now = Now();
  const TDateTime window = limits.AddressFailureWindow / 86400.0;
  std::erase_if(entry.Times, [&](TDateTime t) { return now - t > window; });
  entry.Times.push_back(now);
  if (static_cast<std::int32_t>(entry.Times.size()) >= limits.AddressFailureLimit) {
    entry.PausedUntil = now + limits.AddressPause / 86400.0;
    // Counting starts anew once a pause is set. Failures noted during the pause count too, and
    // enough of them set a new, later end.
    entry.Times.clear();
  }
}

// ---- log ---------------------------------------------------------------------------------------

void TDataServer::LogEvent(TDateTime LogTime, TLogCategory LogCategory,
                           TLogEventType LogEventType, const std::string& LogText,
                           Currency SrvVersion, Currency CliVersion,
                           const std::string& CliAddress, bool CliEncrypted,
                           const std::string& CliUser, std::uint16_t CliRequest,
                           std::uint32_t CliThread, std::uint32_t CliSession) {
  // The section is shared with GetLogCount and GetLogRecord, so no record is read while one is
  // being added. It is recursive, so an engine log handler that calls those on this thread does
  // not block itself.
  std::lock_guard<std::recursive_mutex> lock(FLogSection);
  TDataLogRecord record;
  // Cleared first because SetShortText writes only the bytes in use; the rest of each text field
  // would otherwise carry whatever was on the stack.
  std::memset(&record, 0, sizeof record);
  record.DateTime = LogTime;
  record.Category = LogCategory;
  record.EventType = LogEventType;
  SetShortText(record.Text, 255, LogText);
  record.ServerVersion = SrvVersion;
  record.ClientVersion = CliVersion;
  SetShortText(record.ClientAddress, 60, CliAddress);
  record.ClientEncrypted = CliEncrypted ? 1 : 0;
  SetShortText(record.ClientUser, 30, CliUser);
  record.ClientRequest = CliRequest;
  SetShortText(record.ClientRequestName, 30, TDataEngine::TranslateRequestConstant(CliRequest));
  record.ClientThread = static_cast<std::int32_t>(CliThread);
  record.ClientSession = static_cast<std::int32_t>(CliSession);
  GetDataEngine().LogServerEvent(record);
}

// For entries of the server itself: client version, address, request and thread stay empty or 0.
void TDataServer::LogServer(TLogCategory Category, TLogEventType EventType,
                            const std::string& Text, const std::string& User,
                            std::uint32_t Session) {
  LogEvent(Now(), Category, EventType, Text, kServerVersion, 0, {}, false, User, 0, 0, Session);
}

// Counting and reading lock separately, so the count may have changed by the time GetLogRecord is
// called with a number derived from it.
std::int32_t TDataServer::GetLogCount() {
  std::lock_guard<std::recursive_mutex> lock(FLogSection);
  return GetDataEngine().GetServerLogCount();
}

TDataLogRecord TDataServer::GetLogRecord(std::int32_t Number) {
  std::lock_guard<std::recursive_mutex> lock(FLogSection);
  return GetDataEngine().GetServerLogRecord(Number);
}

// ---- figures -----------------------------------------------------------------------------------

TDateTime TDataServer::GetUTCDateTime() { return CurrentUTCDateTime(); }

// Whole seconds since the start, or -1 while the main server is stopped. The small addend makes up
// for rounding in the day fraction: a difference that comes out as 4.9999999 seconds still counts
// as 5.
std::int64_t TDataServer::GetUpTime() {
  if (FStopped.load()) return -1;
  return static_cast<std::int64_t>(std::floor((Now() - FStartTime) * 86400.0 + 1e-6));
}

// Includes the sessions that are disconnected but kept for a reconnect.
std::int32_t TDataServer::GetServerSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  return FTotalSessions;
}

std::int32_t TDataServer::GetServerConnectedSessionCount() {
  if (!FMainServer.Active()) return 0;
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  return FTotalConnectedSessions;
}

// Answers whether one more login fits. Only connected sessions with a user name count: with a
// maximum of 10, nine such sessions answer true and ten answer false. Connections without a login
// are limited by AdmitConnection instead.
bool TDataServer::CheckMaxConnections() {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  const auto loggedIn = std::count_if(
      FServerSessions.begin(), FServerSessions.end(),
      [](const TServerSession* S) { return S->Connected() && !S->UserName().empty(); });
  return loggedIn < FConfiguration->MaxConnections();
}

// SessionNum is the position in the list counted from 1, not the session ID. Positions shift when
// a session before it is removed, so a caller that wants to act on the session should use the ID
// returned. Out of range answers false and leaves Info unchanged.
bool TDataServer::GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info) {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  if (SessionNum < 1 || SessionNum > static_cast<std::int32_t>(FServerSessions.size()))
    return false;
  const TServerSession* session = FServerSessions[static_cast<std::size_t>(SessionNum - 1)];
  Info.SessionID = static_cast<std::int32_t>(session->ID());
  Info.CreatedOn = session->Created();
  Info.LastConnectedOn = session->LastConnected();
  Info.UserName = session->UserName();
  Info.UserAddress = session->UserAddress();
  Info.IsEncryptedSession = session->IsEncrypted();
  Info.LastUserAddress = session->LastAddress();
  return true;
}

std::int32_t TDataServer::GetAdminSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionSection);
  return static_cast<std::int32_t>(FAdminSessions.size());
}

// ---- sessions ----------------------------------------------------------------------------------

std::uint32_t TDataServer::NewSessionID() {
  std::lock_guard<std::mutex> lock(FIDSection);
  for (;;) {
    std::uint32_t id = 0;
    // (The system's random source: a client that saw some IDs cannot tell
    // the next ones; getrandom waits only until the source is ready.)
    if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) continue;
    if (id != 0 && FIssuedIDs.insert(id).second) return id;
  }
}

// Deletes a session that has already left its list. Text ends with an open bracket that is closed
// here, as in "Internal error removing session [file in use]".
void TDataServer::FreeSession(TBaseSession* Session, const char* Text) {
  try {
    delete Session;
  } catch (const std::exception& e) {
    LogServer(lcError, leDisconnect, std::string(Text) + e.what() + "]");
  }
}

namespace {

// Password, path, rights and procedure-progress callbacks of a server
// session's engine session, with its connection thread as client data.
void InstallSessionCallbacks(TDataSession* Session, TServerThread* Thread) {
  Session->SetGetPathCallback(Thread, &TServerThread::GetPathCallback);
  Session->SetGetRightsCallback(Thread, &TServerThread::GetRightsCallback);
  Session->SetCheckRightsCallback(Thread, &TServerThread::CheckRightsCallback);
  Session->SetPasswordCallback(Thread, &TServerThread::PasswordCallback);
  Session->SetProcedureProgressCallback(Thread, &TServerThread::ProcedureProgressCallback);
}

}  // namespace

TServerSession* TDataServer::ConnectServerSession(TBaseThread* SessionThread) {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  auto owned = std::make_unique<TServerSession>(this, NewSessionID());
  TServerSession* session = owned.get();
  FServerSessions.push_back(owned.release());
  session->Lock();
  try {
    ++FTotalSessions;
    session->SetUserName({});
    // The cast requires SessionThread to be a TServerThread, which is what the main listener's
    // thread factory makes. The callbacks receive this pointer as their client data.
    InstallSessionCallbacks(session->DataSession(), static_cast<TServerThread*>(SessionThread));
    session->Connect(SessionThread);
    ++FTotalConnectedSessions;
    session->DisplayConnect();
    session->Unlock();
  } catch (...) {
    // Undoes the steps taken so far before passing the exception on: the session is unlocked,
    // taken off the list and out of the counts, and only then deleted.
    session->Unlock();
    std::erase(FServerSessions, session);
    --FTotalSessions;
    if (session->Thread() != nullptr) {
      --FTotalConnectedSessions;
      // The handler must not keep a pointer to the session that is deleted just below.
      SessionThread->SetSession(nullptr);
    }
    delete session;
    throw;
  }
  return session;
}

// The user name is what makes the session a logged-in one: from here it counts in
// CheckMaxConnections, and DisconnectSession keeps it for a reconnect instead of removing it.
void TDataServer::LoginServerSession(TServerSession* SessionToLogin, const std::string& User) {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  SessionToLogin->Lock();
  SessionToLogin->SetUserName(User);
  // The ID makes the engine session's name distinct when one user has several: user SALES with
  // session 42 becomes SALES_42.
  SessionToLogin->DataSession()->SetName(User + "_" + std::to_string(SessionToLogin->ID()));
  if (TRemoteDataSession* remote = RemoteSessionOf(SessionToLogin->DataSession()))
    remote->SetUserName(User);
  SessionToLogin->DisplayLogin();
  SessionToLogin->Unlock();
}

TServerSession* TDataServer::FindServerSession(std::uint32_t SessionID) {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  for (TServerSession* session : FServerSessions)
    if (session->ID() == SessionID) return session;
  return nullptr;
}

// Binds an existing session to a new connection. Each pass looks the session up again, because it
// may have been removed while the thread slept. False means that no session has this ID or that
// the process text, thread tag or last address differs; a session that is merely busy is waited
// for.
template <class TSession>
bool TDataServer::ReconnectSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                                   TBaseThread* SessionThread, std::uint32_t SessionID,
                                   bool Counted) {
  for (;;) {
    {
      std::unique_lock<std::recursive_mutex> lock(Section);
      TSession* session = nullptr;
      for (TSession* s : List)
        if (s->ID() == SessionID) session = s;
      // The process text and thread tag travel in clear: the session's last
      // client address must match too.
      if (session == nullptr ||
          CompareTextInsensitive(session->UserProcess(), SessionThread->ClientProcess()) != 0 ||
          session->UserThread() != SessionThread->ClientThread() ||
          session->LastAddress() != SessionThread->ClientAddress())
        return false;
      // Only tries the lock: waiting for it here would keep the list's section held and block
      // every other operation on the sessions.
      if (session->TryLock()) {
        if (session->Thread() != nullptr && session->Thread() != SessionThread) {
          // The session still belongs to another connection, for instance one whose client has
          // dropped it unnoticed. That connection is closed, and the loop comes back after the
          // pause to see whether its thread has let the session go.
          session->Thread()->CloseConnection();
          session->Unlock();
        } else {
          // Resolved when the template is compiled, so the engine session's callbacks are dealt
          // with for server sessions only.
          if constexpr (std::is_same_v<TSession, TServerSession>)
            session->DataSession()->CheckCallbacks(SessionThread);
          session->Connect(SessionThread);
          if (Counted) ++FTotalConnectedSessions;
          session->DisplayReconnect();
          session->Unlock();
          return true;
        }
      }
    }
    std::this_thread::sleep_for(kLockedSessionWait);
  }
}

bool TDataServer::ReconnectServerSession(TBaseThread* SessionThread,
                                         std::uint32_t SessionIDToReconnect) {
  return ReconnectSession(FServerSessions, FServerSessionSection, SessionThread,
                          SessionIDToReconnect, true);
}

// What happens depends on the login. A session without a user name is removed and deleted, as
// nobody can come back to it. One with a user name is only disconnected and stays listed until
// ReconnectSession takes it up or the dead-session handling removes it. Answers false when the ID
// is not listed.
template <class TSession>
bool TDataServer::DisconnectSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                                    std::uint32_t SessionID, bool Counted,
                                    const char* RemoveText) {
  for (;;) {
    TSession* removed = nullptr;
    {
      std::unique_lock<std::recursive_mutex> lock(Section);
      const auto it = std::find_if(List.begin(), List.end(),
                                   [&](TSession* s) { return s->ID() == SessionID; });
      if (it == List.end()) return false;
      TSession* session = *it;
      if (session->TryLock()) {
        // Read before Disconnect changes it, so that disconnecting a session that is already
        // disconnected does not lower the connected count a second time.
        const bool wasConnected = session->Connected();
        if (session->UserName().empty()) {
          session->Disconnect();
          List.erase(it);
          if (Counted) --FTotalSessions;
          removed = session;
        } else {
          session->Disconnect();
        }
        if (Counted && wasConnected) --FTotalConnectedSessions;
        session->Unlock();
        if (removed == nullptr) return true;
      }
    }
    // Deleted after the section is released, so that a slow clean-up does not hold up other
    // sessions. It is off the list by then, and no other thread can look it up.
    if (removed != nullptr) {
      FreeSession(removed, RemoveText);
      return true;
    }
    std::this_thread::sleep_for(kLockedSessionWait);
  }
}

// IDs are unsigned, but GetServerSessionInfo hands them out as signed numbers. The cast restores
// the large ones: -1 becomes 4294967295.
bool TDataServer::DisconnectServerSession(std::int32_t SessionID) {
  return DisconnectSession(FServerSessions, FServerSessionSection,
                           static_cast<std::uint32_t>(SessionID), true,
                           "Internal error removing session [");
}

// Unlike DisconnectSession, this takes the session off the list whether or not it is logged in, so
// it cannot be taken up again. The rest follows the same pattern: try the lock, sleep when it is
// held, delete outside the section.
template <class TSession>
bool TDataServer::RemoveSession(std::vector<TSession*>& List, std::recursive_mutex& Section,
                                std::uint32_t SessionID, bool Counted, const char* RemoveText) {
  for (;;) {
    TSession* removed = nullptr;
    {
      std::unique_lock<std::recursive_mutex> lock(Section);
      const auto it = std::find_if(List.begin(), List.end(),
                                   [&](TSession* s) { return s->ID() == SessionID; });
      if (it == List.end()) return false;
      TSession* session = *it;
      if (session->TryLock()) {
        session->SetUserName({});
        // Has to be asked before Disconnect, after which the session no longer tells whether it
        // was part of the connected count.
        if (Counted && session->Connected()) --FTotalConnectedSessions;
        if (Counted) --FTotalSessions;
        session->Disconnect();
        List.erase(it);
        session->Unlock();
        removed = session;
      }
    }
    if (removed != nullptr) {
      FreeSession(removed, RemoveText);
      return true;
    }
    std::this_thread::sleep_for(kLockedSessionWait);
  }
}

bool TDataServer::RemoveServerSession(std::int32_t SessionID) {
  return RemoveSession(FServerSessions, FServerSessionSection,
                       static_cast<std::uint32_t>(SessionID), true,
                       "Internal error removing session [");
}

// Admin sessions have no running totals, which is why their reconnect, disconnect and remove calls
// pass false for Counted; GetAdminSessionCount uses the size of the list.
TAdminSession* TDataServer::ConnectAdminSession(TBaseThread* SessionThread) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionSection);
  auto* session = new TAdminSession(this, NewSessionID());
  FAdminSessions.push_back(session);
  session->Connect(SessionThread);
  return session;
}

void TDataServer::LoginAdminSession(TAdminSession* SessionToLogin, const std::string& User) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionSection);
  SessionToLogin->SetUserName(User);
}

bool TDataServer::ReconnectAdminSession(TBaseThread* SessionThread,
                                        std::uint32_t SessionIDToReconnect) {
  return ReconnectSession(FAdminSessions, FAdminSessionSection, SessionThread,
                          SessionIDToReconnect, false);
}

bool TDataServer::DisconnectAdminSession(std::uint32_t SessionIDToDisconnect) {
  return DisconnectSession(FAdminSessions, FAdminSessionSection, SessionIDToDisconnect, false,
                           "Internal error removing admin session [");
}

bool TDataServer::RemoveAdminSession(std::uint32_t SessionIDToRemove) {
  return RemoveSession(FAdminSessions, FAdminSessionSection, SessionIDToRemove, false,
                       "Internal error removing admin session [");
}

// ---- dead sessions -----------------------------------------------------------------------------

void TDataServer::DeleteMemoryTables(const std::string& Mask) {
  TDataEngine& engine = GetDataEngine();
  const std::string extensions[] = {
      engine.DataExtension,       engine.DataTempExtension,  engine.DataUpgradeExtension,
      engine.DataBackupExtension, engine.IndexExtension,     engine.IndexTempExtension,
      engine.IndexUpgradeExtension, engine.IndexBackupExtension, engine.BlobExtension,
      engine.BlobTempExtension,   engine.BlobUpgradeExtension, engine.BlobBackupExtension};
  // Each extension has its own try block: a failure skips the remaining names of that extension,
  // and the following extensions are still worked through.
  for (const std::string& extension : extensions) {
    std::vector<std::string> names;
    try {
      engine.GetFileNames(true, Mask + "\\*" + extension, true, true, names);
      for (const std::string& name : names) engine.DeleteFile(name, true);
    } catch (...) {
    }
  }
}

namespace {

// A dead session is one kept for a reconnect: logged in, without a connection, and not locked by a
// thread at work on it.
bool IsDead(const TServerSession* Session) {
  return !Session->Connected() && !Session->Locked() && !Session->UserName().empty();
}

struct TNamesWithoutCase {
  bool operator()(const std::string& A, const std::string& B) const {
    return CompareTextInsensitive(A, B) < 0;
  }
};

}  // namespace

// The caller must hold FServerSessionSection. The connected count stays as it is, because a dead
// session left it when it was disconnected.
void TDataServer::RemoveDeadSession(TServerSession* Victim) {
  std::erase(FServerSessions, Victim);
  --FTotalSessions;
  // Copied now because the log entry and the table clean-up below need them after the session has
  // been deleted.
  const std::uint32_t id = Victim->ID();
  const std::string user = Victim->UserName();
  const std::string address = Victim->LastAddress();
  const std::string memoryPath = Victim->MemoryPath();
  bool shared = false;
  // The victim is already off the list, so a match means that another session still uses the same
  // in-memory database, whose tables must then stay.
  for (TServerSession* session : FServerSessions)
    if (CompareTextInsensitive(session->MemoryPath(), memoryPath) == 0) shared = true;
  try {
    Victim->DisplayLogout();
    delete Victim;
    LogEvent(Now(), lcWarning, leDeadSession, "Dead session removed", kServerVersion, 0,
             address, false, user, 0, 0, id);
  } catch (const std::exception& e) {
    LogServer(lcError, leDeadSession,
              std::string("Internal error removing dead session [") + e.what() + "]", user, id);
  }
  // The dead client's in-memory database goes with its last session.
  if (!shared && !user.empty()) DeleteMemoryTables(memoryPath);
}

// Removes one session per round and then starts over, since each removal changes the list and the
// counts the choice depends on. It ends when a round finds no victim. The section is held
// throughout, so connects and logins wait for it.
void TDataServer::RunDeadSessionSweep() {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  for (;;) {
    if (FServerSessions.empty()) {
      // Only the folders of clients' in-memory databases: the host's own
      // and those of cached updates stay.
      DeleteMemoryTables(kClientMemoryMask);
      return;
    }
    const std::uint16_t maxDead = FConfiguration->MaxDeadSessions();
    const std::uint16_t expires = FConfiguration->DeadSessionExpires();
    const TDateTime now = Now();
    std::int32_t dead = 0;
    TServerSession* victim = nullptr;
    // Dead sessions by user (letter case ignored), with each user's oldest.
    std::map<std::string, std::pair<std::int32_t, TServerSession*>, TNamesWithoutCase> byUser;
    for (TServerSession* session : FServerSessions) {
      if (session->Connected() || session->Locked()) continue;
      ++dead;
      const auto age = static_cast<std::int64_t>((now - session->LastConnected()) * 86400.0);
      // An expiry of 0 means that sessions do not expire. The first expired session in list order
      // is taken, not necessarily the oldest; the following rounds find the others.
      if (expires != 0 && age > expires) {
        victim = session;
        break;
      }
      auto& entry = byUser[session->UserName()];
      if (entry.second == nullptr || session->LastConnected() < entry.second->LastConnected())
        entry.second = session;
      ++entry.first;
    }
    // Example: at most 5 dead sessions, with 4 of one user and 2 of another. That makes 6, so the
    // oldest of the first user goes, and the next round finds 5 and stops. When users are level,
    // the first in name order gives one up.
    if (victim == nullptr && dead > maxDead) {
      std::int32_t most = 0;
      for (const auto& [user, entry] : byUser)
        if (entry.first > most) {
          most = entry.first;
          victim = entry.second;
        }
    }
    if (victim == nullptr) return;
    RemoveDeadSession(victim);
  }
}

// Makes room for a user's new connection at the expense of the same user's dead sessions. While
// the configuration's limit refuses, the oldest of them is removed and the question asked again
// with the lower count. False means that none is left to remove. Each round removes one, so the
// loop ends.
bool TDataServer::AdmitUserConnection(const std::string& User) {
  std::lock_guard<std::recursive_mutex> lock(FServerSessionSection);
  for (;;) {
    TServerSession* oldest = nullptr;
    std::int32_t dead = 0;
    for (TServerSession* session : FServerSessions) {
      if (!IsDead(session) || CompareTextInsensitive(session->UserName(), User) != 0) continue;
      ++dead;
      if (oldest == nullptr || session->LastConnected() < oldest->LastConnected())
        oldest = session;
    }
    if (FConfiguration->CheckUserMaxConnections(User, dead)) return true;
    if (oldest == nullptr) return false;
    RemoveDeadSession(oldest);
  }
}

// ---- notifications -----------------------------------------------------------------------------

TServerUserData TDataServer::DisplayConnect(bool IsEncrypted, const std::string& ConnectAddress) {
  // The value the engine returns here is handed back to it with the later notifications about the
  // same session.
  return GetDataEngine().ServerConnect(IsEncrypted, ConnectAddress);
}

void TDataServer::DisplayReconnect(bool IsEncrypted, const std::string& ConnectAddress,
                                   TServerUserData UserData) {
  GetDataEngine().ServerReconnect(IsEncrypted, ConnectAddress, UserData);
}

void TDataServer::DisplayLogin(const std::string& UserName, TServerUserData UserData) {
  GetDataEngine().ServerLogin(UserName, UserData);
}

void TDataServer::DisplayLogout(TServerUserData& UserData) {
  // UserData is passed by reference here, so a change the engine makes to it reaches the caller.
  GetDataEngine().ServerLogout(UserData);
}

void TDataServer::DisplayDisconnect(TServerUserData UserData,
                                    const std::string& LastConnectAddress) {
  GetDataEngine().ServerDisconnect(UserData, LastConnectAddress);
}

}  // namespace tarvel

// ---- the engine's server object ------------------------------------------------------------

namespace tarvel {

namespace {

struct TInstalledSettings {
  TServerLimits Limits;
  TConfigurationSettings ConfigSettings;
};

// A function-local static is built on first use, so the settings exist even when InstallDataServer
// runs during another module's static initialization. Access is not locked: install the settings
// before a server can be made.
TInstalledSettings& InstalledSettings() {
  static TInstalledSettings settings;
  return settings;
}

std::unique_ptr<TDataServerBase> MakeDataServer(const TDataServerArgs& Args) {
  TDataServerParams params;
  params.Name = Args.Name;
  params.Description = Args.Description;
  params.MainAddress = Args.MainAddress;
  params.MainPort = Args.MainPort;
  params.MainThreadCacheSize = Args.MainThreadCacheSize;
  params.AdminAddress = Args.AdminAddress;
  params.AdminPort = Args.AdminPort;
  params.AdminThreadCacheSize = Args.AdminThreadCacheSize;
  params.EncryptedOnly = Args.EncryptedOnly;
  params.ConfigFileName = Args.ConfigFileName;
  params.ConfigSettings = InstalledSettings().ConfigSettings;
  // Overrides the password in this server's copy only; the installed settings stay as they are for
  // the next server.
  if (!Args.ConfigPassword.empty()) params.ConfigSettings.Password = Args.ConfigPassword;
  // The transport key defaults to the configuration settings' password.
  params.EncryptionPassword = Args.EncryptionPassword;
  params.Limits = InstalledSettings().Limits;
  return std::make_unique<TDataServer>(params);
}

}  // namespace

void InstallDataServer(const TServerLimits& Limits,
                       const TConfigurationSettings& ConfigSettings) {
  // Stored before the maker is registered, because MakeDataServer reads them. Servers made earlier
  // keep the copies they were built with.
  InstalledSettings() = TInstalledSettings{Limits, ConfigSettings};
  TDataEngine::SetDataServerMaker(&MakeDataServer);
}

}  // namespace tarvel
