#pragma once
// TRemoteDataSession: the engine session with its remote role, the client
// end of the database server protocol.
//
// Every session the engine makes (TDataEngine::StartDataSession) is of this
// class once InstallRemoteSessions has run; while IsRemote is false it
// behaves exactly as the local session. With IsRemote set it connects to a
// server (Connect, Login), turns the session, directory and cursor requests
// into frames (RemoteFrame.h), runs every request as one locked cycle with
// one automatic reconnection, answers the server's password and
// procedure-progress callbacks, keeps the connection alive with a ping
// thread and reports trace events.
//
// Making a remote session:
//   InstallRemoteSessions();                 // once per process
//   TDataSession* s; engine.StartDataSession(s);
//   s->SetIsRemote(true);
//   s->RemoteAddress = "10.0.0.5"; s->RemotePort = 12005;  // or SetHost
//   auto* r = RemoteSessionOf(s);            // null for a plain session
//   r->SetUserName("Admin"); r->SetPassword("..."); r->Connect(); r->Login();
//   ... requests ...
//   r->Logout();                             // also disconnects
//
// State machine:
//   disconnected --Connect--> connected --Login--> logged in (pinging when Ping)
//   logged in --connection lost--> disconnected but logged in: the next
//       request reconnects (REQUEST_RECONNECT re-attaches the server
//       session) and resends the interrupted frame, numbered as before
//   logged in --Logout--> disconnected
//
// Threads: the owner's thread and the ping thread. Every request, pings
// included, runs under the session lock (recursive), so that they never
// interleave and a callback may send requests from inside Receive.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldDefinition.h"
#include "engine/base/ThreadTimer.h"
#include "engine/database/DataSession.h"
#include "engine/server/DataSocket.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/RemoteTrace.h"

namespace tarvel {

class TRemoteDataSession;

// Makes every later TDataEngine::StartDataSession give a TRemoteDataSession.
// Idempotent.
void InstallRemoteSessions();
// The remote role of a session made after InstallRemoteSessions; null for
// any other session.
TRemoteDataSession* RemoteSessionOf(TDataSession* Session);

// The 32-bit tag this process presents in every connection and
// reconnection: random, drawn once per process.
std::uint32_t ClientThreadTag();

// One parameter block of a remote procedure: definitions, one record
// holding the value slots (at each definition's Offset: a null-flag byte and
// DataSize bytes), and the BLOB values. A BLOB parameter's slot holds the
// null flag, the 4-byte length and the 4-byte index of its bytes in Blobs.
struct TProcedureParameters {
  std::vector<TFieldDefinition> Definitions;
  std::vector<std::uint8_t> Record;
  std::vector<std::vector<std::uint8_t>> Blobs;
};

// The values of a scheduled event as the administration requests carry
// them (the event block).
struct TRemoteEvent {
  std::string Description;
  std::uint8_t RunType = 0;        // rtOnce 0 .. rtMinute 5
  double StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  std::uint16_t Interval = 0;
  std::array<bool, 7> Days{};      // Sunday first
  std::uint8_t DayOfMonth = 1;     // as it travels: 1..31 days, 32..36 nth/last weekday
  std::uint8_t DayOfWeek = 1;      // 1 Sunday .. 7 Saturday
  std::array<bool, 12> Months{};   // January first
  double LastRun = 0;              // GetRemoteEvent only
};

// The server settings of REQUEST_GETCONFIG and REQUEST_MODIFYCONFIG.
struct TRemoteConfig {
  bool DenyLogins = false;
  std::uint16_t MaxConnections = 0;
  std::uint16_t ConnectTimeout = 0;
  std::uint16_t DeadSessionInterval = 0;
  std::uint16_t DeadSessionExpires = 0;
  std::uint16_t MaxDeadSessions = 0;
  std::string TempDirectory;
};

// One server session as REQUEST_GETSESSIONINFO describes it.
struct TRemoteSessionInfo {
  std::int32_t SessionID = 0;
  double CreatedOn = 0;
  double LastConnectedOn = 0;
  std::string UserName;
  std::string UserAddress;
  bool IsEncryptedSession = false;
  std::string LastAddress;
};

// The 416-byte server log record, as the server lays it out.
using TRemoteLogRecord = std::array<std::uint8_t, 416>;

class TRemoteDataSession : public TDataSession {
 public:
  explicit TRemoteDataSession(TDataEngine* Owner);
  ~TRemoteDataSession() override;

  // ---- connection settings (changed while not connected) ------------------------------
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value) { FHost = Value; }
  const std::string& Address() const { return RemoteAddress; }
  void SetAddress(const std::string& Value) { RemoteAddress = Value; }
  std::int32_t Port() const { return RemotePort; }
  void SetPort(std::int32_t Value) { RemotePort = Value; }
  const std::string& Service() const { return FService; }
  void SetService(const std::string& Value) { FService = Value; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value) { FUserName = Value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  std::uint8_t Compression() const { return RemoteCompression; }
  void SetCompression(std::uint8_t Value) { RemoteCompression = Value > 9 ? 9 : Value; }
  // Seconds a reply may take to start.
  std::uint16_t TimeOut() const { return static_cast<std::uint16_t>(RemoteTimeOut); }
  void SetTimeOut(std::uint16_t Value) { RemoteTimeOut = Value; }
  bool Tracing() const { return FTracing; }
  void SetTracing(bool Value) { FTracing = Value; }
  // The largest reply frame (and inflated reply body) accepted.
  std::int32_t MaxReplySize() const { return FMaxReplySize; }
  void SetMaxReplySize(std::int32_t Value) { FMaxReplySize = Value; }

  bool Ping() const { return RemotePing; }
  void SetPing(bool Value);
  std::uint16_t PingInterval() const { return static_cast<std::uint16_t>(RemotePingInterval); }
  void SetPingInterval(std::uint16_t Value);
  bool Pinging() const { return FPinging; }

  std::int32_t RemoteID() const { return FRemoteID; }
  // True once the server refused to take the session back after its
  // connection was lost (a server started again since no longer has it):
  // nothing the session held is left there, its cursors and locks
  // included. Connect clears it.
  bool SessionLost() const { return FSessionLost; }
  // Version as decimal text, at least 4 characters, then " Build " and the
  // build number. Sends nothing.
  std::string GetRemoteEngineVersion() const;

  // ---- connection ---------------------------------------------------------------------------
  void Connect();
  void Reconnect();
  void Disconnect();
  bool CheckReconnect(bool& Continue, bool& StopAsking);
  void HandleReconnect() override;
  void CheckForConnection(bool Interactive) override;
  void Login();
  void Logout();
  void SetSessionParams() override;
  void RemoveAllRemoteMemoryTables();

  // ---- the request cycle -----------------------------------------------------------------
  void StartRemoteRequest() override;
  void EndRemoteRequest() override;
  std::uint16_t GetResultCode() const override;
  void BeginPack() override;
  void Pack(const void* Buffer, std::int32_t Size) override;
  void PackString(const std::string& Text) override;
  void EndPack() override;
  void Send() override;
  void Receive(std::uint16_t& CallbackType) override;
  void SendReceive() override;
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;
  void UnpackString(std::string& Text) override;
  std::span<const std::uint8_t> UnpackView() override;
  std::int32_t SkipUnpack();
  std::int32_t RemainingReplySize() const override;
  std::unique_ptr<TKeptRequest> KeepRequest() override;
  // Takes a received frame (TotalSize bytes) as the last reply: deciphers
  // it when the connection is encrypted, inflates it and sets the read
  // position to the first value. Raises 15002 for a damaged frame, which
  // then counts as no reply.
  void TakeReply(std::vector<std::uint8_t> Frame);
  void UnpackException() override;
  const std::uint8_t* GetReceiveBuffer() const override;
  std::int32_t ReceiveBufferSize() const override;
  bool TakeReceiveBuffer(std::vector<std::uint8_t>& Into) override;
  std::array<std::uint8_t, kRequestHeaderSize> LastRequestHeader() const override;
  void GetRemoteLocation(std::string& Text) const override;
  // The request and reply buffers. Between requests they stay as large as
  // the last ones made them while requests keep coming; once no request
  // has ended for kFrameBufferIdleMilliseconds (checked as often) they go
  // back to one chunk (kFrameChunkSize). Owner's thread, between requests.
  std::int32_t SendBufferSize() const {
    return static_cast<std::int32_t>(FWriter.Buffer().size());
  }
  std::int32_t ReceiveBufferCapacity() const {
    return static_cast<std::int32_t>(FReader.Buffer().capacity());
  }
  // The bytes both buffers held at the end of the last request or idle
  // trim (any thread).
  std::size_t FrameBufferBytes() const { return FFrameBufferBytes.load(); }
  static constexpr std::uint32_t kFrameBufferIdleMilliseconds = 1000;
  // The number the next request will carry.
  std::uint32_t NextRequestNumber() const { return FRequestNumber + 1; }

  // ---- remote procedures --------------------------------------------------------------------
  // Runs a server procedure (request 1251); Out receives the parameters as
  // they are after the call. Local sessions only clear Out.
  void CallRemoteProcedure(const std::string& ProcedureName, const TProcedureParameters& In,
                           TProcedureParameters& Out);
  void PackParameters(const TProcedureParameters& Parameters);
  void UnpackParameters(TProcedureParameters& Parameters);

  // ---- administration (RemoteAdministration.cpp) ------------------------------------------
  // Local sessions send nothing: lists are cleared, outputs left as they
  // are, results 0, false or empty.
  void GetRemoteUserNames(std::vector<std::string>& UserNamesList);
  void GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections);
  void AddRemoteUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections);
  void ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections);
  void ModifyRemoteUserPassword(const std::string& UserName, const std::string& UserPassword);
  void DeleteRemoteUser(const std::string& UserName);

  void GetRemoteDatabaseNames(std::vector<std::string>& DatabaseNamesList);
  void GetRemoteDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath);
  void AddRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath);
  void ModifyRemoteDatabase(const std::string& DatabaseName,
                            const std::string& DatabaseDescription, const std::string& ServerPath);
  void DeleteRemoteDatabase(const std::string& DatabaseName);
  void GetRemoteDatabaseUserNames(const std::string& DatabaseName,
                                  std::vector<std::string>& DatabaseUserNamesList);
  void GetRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             std::uint32_t& UserRights);
  void AddRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             std::uint32_t RightsToAssign);
  void ModifyRemoteDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser, std::uint32_t RightsToAssign);
  void DeleteRemoteDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser);

  void GetRemoteProcedureNames(std::vector<std::string>& ProcedureNamesList);
  void GetRemoteProcedure(const std::string& ProcedureName, std::string& ProcedureDescription);
  void AddRemoteProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription);
  void ModifyRemoteProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription);
  void DeleteRemoteProcedure(const std::string& ProcedureName);
  void GetRemoteProcedureUserNames(const std::string& ProcedureName,
                                   std::vector<std::string>& ProcedureUserNamesList);
  void GetRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              std::uint32_t& UserRights);
  void AddRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              std::uint32_t RightsToAssign);
  void ModifyRemoteProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser, std::uint32_t RightsToAssign);
  void DeleteRemoteProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser);

  void GetRemoteEventNames(std::vector<std::string>& EventNamesList);
  void GetRemoteEvent(const std::string& EventName, TRemoteEvent& Event);
  void AddRemoteEvent(const std::string& EventName, const TRemoteEvent& Event);
  void ModifyRemoteEvent(const std::string& EventName, const TRemoteEvent& Event);
  void DeleteRemoteEvent(const std::string& EventName);

  // Appends the addresses to the two lists without clearing them.
  void GetRemoteConfig(TRemoteConfig& Config, std::vector<std::string>& AuthorizedAddresses,
                       std::vector<std::string>& BlockedAddresses);
  void ModifyRemoteConfig(const TRemoteConfig& Config,
                          const std::vector<std::string>& AuthorizedAddresses,
                          const std::vector<std::string>& BlockedAddresses);
  std::int32_t GetRemoteLogCount();
  // Zero-filled first in every case.
  TRemoteLogRecord GetRemoteLogRecord(std::int32_t Number);
  void StartRemoteServer();
  void StopRemoteServer();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  std::int32_t GetRemoteMainPort();
  std::int32_t GetRemoteMainThreadCacheSize();
  std::string GetRemoteAdminAddress();
  std::int32_t GetRemoteAdminPort();
  std::int32_t GetRemoteAdminThreadCacheSize();
  std::int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  double GetRemoteDateTime();
  double GetRemoteUTCDateTime();

  std::int32_t GetRemoteSessionCount();
  std::int32_t GetRemoteConnectedSessionCount();
  // Fills Info only when the server found the session.
  bool GetRemoteSessionInfo(std::int32_t SessionNum, TRemoteSessionInfo& Info);
  bool DisconnectRemoteSession(std::int32_t SessionID);
  bool RemoveRemoteSession(std::int32_t SessionID);

 private:
  class TPingThread;

  void SendConnectParams();
  void SendReconnectParams();
  // The client's identity in a connection or reconnection request: the
  // encryption flag, the process text and the thread tag.
  void PackClientIdentity();
  // Ends the packed connection or reconnection request, sends it and reads
  // the reply; a refusal drops the connection and raises the server's error.
  void SendConnectionRequest();
  // Opens the socket; Failure: Disconnect and 11280.
  void OpenSocket(TTraceEventType EventType);
  bool SendPacket();
  TReceiveResult ReceivePacket();
  void StartPing();
  void StopPing();
  void DoPingTimer();
  void RunPing();
  bool DoLogin();
  bool DoTimeout(bool& StayConnected);
  void DoSendProgress(std::int32_t NumBytes, std::uint16_t PercentDone);
  void DoReceiveProgress(std::int32_t NumBytes, std::uint16_t PercentDone);
  void DoTrace(TTraceEventType EventType, std::uint32_t ElapsedTime);
  [[noreturn]] void RaiseRemote(TEngineErrorCode Code, const std::string& UserName = {});
  void* TransportCipher() const;
  // One administration request: the cycle of steps 1 to 7 around pack and
  // unpack.
  template <typename PackValues, typename UnpackValues>
  void AdminRequest(std::uint16_t Code, PackValues pack, UnpackValues unpack);
  void UnpackList(std::vector<std::string>& List);
  // Reads a value of exactly sizeof(T) bytes; another size raises 15002.
  template <typename T>
  void UnpackFixed(T& Value) {
    T v{};
    if (Unpack(&v, sizeof v) != static_cast<std::int32_t>(sizeof v))
      GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
    Value = v;
  }

  std::string FHost, FService, FUserName, FPassword;
  bool FTracing = false;
  std::int32_t FMaxReplySize = kDefaultMaxFrameSize;
  bool FReconnectStopAsking = false;
  std::atomic<bool> FSessionLost{false};
  std::int32_t FRemoteID = 0;
  void* FEncryptData = nullptr;
  std::int32_t FEncryptDataSize = 0;
  bool FInitializingConnection = false;
  std::unique_ptr<TDataSocket> FSocket;
  TFrameWriter FWriter;
  // Holds the interrupted request while a reconnection is sent (made at
  // the first one; its buffer only ever holds reconnection requests).
  std::unique_ptr<TFrameWriter> FReconnectWriter;
  TFrameReader FReader;
  bool FHaveReply = false;
  std::array<std::uint8_t, kRequestHeaderSize> FLastRequestHeader{};
  std::uint32_t FRequestNumber = 0;
  // Nesting of StartRemoteRequest on the session lock's owner; changed
  // under both the session lock and FIdleSection, so that the idle trim
  // (under FIdleSection alone) sees whether a request runs.
  int FRequestDepth = 0;

  // ---- idle frame buffers: a request that grew them leaves them grown;
  // FIdleTimer (running only while they are grown, set by the owner's
  // thread) makes them one chunk again once no request ended for
  // kFrameBufferIdleMilliseconds.
  bool FrameBuffersGrown() const;
  void TrimFrameBuffers();
  void NoteFrameBufferBytes();
  void TrimIdleFrameBuffers();  // the timer's tick
  std::mutex FIdleSection;
  std::atomic<std::uint32_t> FLastRequestEnd{0};  // ticks
  std::atomic<std::size_t> FFrameBufferBytes{0};
  std::unique_ptr<TThreadTimer> FIdleTimer;

  std::atomic<bool> FPinging{false};
  std::unique_ptr<TThreadTimer> FPingTimer;
  std::mutex FPingLock;  // guards FPingThread against the timer's thread
  std::unique_ptr<TPingThread> FPingThread;
};

}  // namespace tarvel
