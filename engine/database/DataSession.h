#pragma once
// TDataSession: an engine session.
//
// A session works for one user. It holds what the directory, table and
// cursor code needs to know about that user: the table passwords given,
// the lock-retry settings, the progress step, the flush and change-detection
// switches, the private folder for temporary tables, the open database
// directories with their use counts, and the callbacks through which the
// engine asks the application (or, on a server, the connection thread) for
// passwords, paths and rights.
//
// The same class is the client of a database server when IsRemote is set:
// AddPassword, DeletePassword, DeleteAllPasswords, OpenDataDirectory,
// CloseDataDirectory and every change of the six lock/progress/flush
// settings while logged in then become requests. The connection and the
// request and reply buffers belong to the remote client unit; this class
// reaches them through the virtual request operations below (StartRemoteRequest
// ... CheckForException), whose bodies here raise the connection errors a
// session without a connection gives.
//
// Ownership: the engine object creates sessions (TDataEngine::StartDataSession)
// and frees them (CloseDataSession, CloseAllDataSessions). A session owns its
// directories, its password entries (list and stack) and its
// CallbackSessionObject.
//
// Threads: a session is used by one thread at a time. Only the remote
// requests take a lock (the recursive session lock, held from
// StartRemoteRequest to EndRemoteRequest) so that a ping thread and the owner
// do not interleave requests. The password and directory lists are not
// locked.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/base/EngineTypes.h"

namespace tarvel {

class TDataDirectory;
class TDataPassword;
struct TDataTraceRecord;

enum TLockProtocol : std::uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// A user's right on a server database; a set of rights is a 32-bit value in
// which bit n stands for the right of ordinal n.
enum TDatabaseRight : std::uint8_t {
  drRead = 0,
  drInsert = 1,
  drUpdate = 2,
  drDelete = 3,
  drCreate = 4,
  drAlter = 5,
  drDrop = 6,
  drRename = 7,
  drMaintain = 8,
  drBackup = 9,
  drRestore = 10,
};

// Session callback types (client data first). Each answers a Boolean; the
// session reads it only where the operation says so.
using pLoginCallback = bool (*)(TClientData, std::string& UserName, std::string& Password);
using pTimeoutCallback = bool (*)(TClientData, bool& StayConnected);
using pSendReceiveCallback = bool (*)(TClientData, std::int32_t NumBytes,
                                      std::uint16_t PercentDone);
using pTraceCallback = bool (*)(TClientData, const TDataTraceRecord& TraceRecord);
using pReconnectCallback = bool (*)(TClientData, bool& Continue, bool& StopAsking);
using pGetPathCallback = bool (*)(TClientData, const std::string& DataDirectoryName,
                                  std::string& Path);
// Rights: a 32-bit set of database rights (bit n = right n).
using pGetRightsCallback = bool (*)(TClientData, const std::string& DataDirectoryName,
                                    std::uint32_t& Rights);
// Raises an engine error when the right is missing.
using pCheckRightsCallback = bool (*)(TClientData, TDataDirectory* DataDirectory,
                                      std::uint8_t RightToCheck);
// Asked for a missing table password: true when a password was added and
// the caller should try again.
using pPasswordCallback = bool (*)(TClientData);
using pProcedureProgressCallback = bool (*)(TClientData, const std::string& Status,
                                            std::uint16_t PercentDone, bool& Abort);

// Makes the engine's sessions (TDataEngine::StartDataSession). The remote
// client installs one that makes sessions able to connect to a server;
// without one, sessions are made as plain TDataSession objects.
using TDataSessionMaker = TDataSession* (*)(TDataEngine* Owner);
// Installs Maker (null: the plain maker) and answers the previous one.
TDataSessionMaker SetDataSessionMaker(TDataSessionMaker Maker);
TDataSessionMaker GetDataSessionMaker();

// A request kept while a server callback is answered: the request being
// served is restored when the object is destroyed, so that a resend after a
// reconnection sends it and not the callback's response.
class TKeptRequest {
 public:
  virtual ~TKeptRequest() = default;
};

class TDataSession {
 public:
  // Remote defaults of a new session.
  static constexpr const char* kDefaultEncryptPassword = "plumbargine";
  static constexpr const char* kDefaultRemoteAddress = "127.0.0.1";
  static constexpr std::int32_t kDefaultRemotePort = 12005;
  static constexpr std::int32_t kDefaultPingInterval = 60;  // seconds
  static constexpr std::int32_t kDefaultTimeOut = 300;      // seconds

  // Made by TDataEngine::StartDataSession with the engine as owner: empty
  // lists, LockRetries 15, LockWait 100, lpPessimistic, Progress 20, the
  // private directory set to the system's temporary folder.
  explicit TDataSession(TDataEngine* Owner);
  // Closes and frees every open directory (no requests to a server), then
  // every password entry, then the callback session object.
  virtual ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine* DataEngine() const { return FDataEngine; }
  TDataEngine* Owner() const { return FDataEngine; }

  // ---- identity and role ---------------------------------------------------
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  bool IsRemote() const { return FIsRemote; }
  // Changes only while not connected; ignored while connected.
  void SetIsRemote(bool Value);
  bool IsEncrypted() const { return FIsEncrypted; }
  void SetIsEncrypted(bool Value);
  const std::string& EncryptPassword() const { return FEncryptPassword; }
  void SetEncryptPassword(const std::string& Value);
  bool Connected() const { return FConnected; }
  bool LoggedIn() const { return FLoggedIn; }
  // Marks the session as working inside the engine (server side, trigger,
  // server procedure). Setting true saves the password callback slot,
  // setting false restores it; setting the current value does nothing.
  bool InsideEngine() const { return FInsideEngine; }
  void SetInsideEngine(bool Value);
  // True when the engine runs as a database server and the session is not
  // marked InsideEngine.
  bool IsServer() const;
  bool HasOpenDirectories() const { return !FDataDirectoryList.empty(); }

  // ---- settings ----------------------------------------------------------------
  // Each setter does nothing when the value is unchanged; otherwise it stores
  // the value and, when remote and logged in, sends all six settings to the
  // server (SetSessionParams).
  std::uint16_t Progress() const { return FProgress; }
  void SetProgress(std::uint16_t Value);
  // 100 div Progress; 100 when Progress is 0.
  std::uint16_t ProgressPercent() const {
    return FProgress == 0 ? 100 : static_cast<std::uint16_t>(100 / FProgress);
  }
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  std::uint8_t LockRetries() const { return FLockRetries; }  // retries after the first try
  void SetLockRetries(std::uint8_t Value);
  std::uint16_t LockWait() const { return FLockWait; }  // ms between lock attempts
  void SetLockWait(std::uint16_t Value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);

  // The session's folder for temporary tables as a path text ending in "\":
  // the stored folder, or the process's current folder when none is stored.
  // Writing trims the value and appends "\" when missing; an empty value
  // clears the stored folder.
  std::string PrivateDirectory() const;
  void SetPrivateDirectory(const std::string& Value);

  // The server's engine version and build (remote sessions; set at login).
  Currency RemoteEngineVersion() const { return FRemoteEngineVersion; }
  void SetRemoteEngineVersion(Currency Value) { FRemoteEngineVersion = Value; }
  std::int32_t RemoteEngineBuildNumber() const { return FRemoteEngineBuildNumber; }
  void SetRemoteEngineBuildNumber(std::int32_t Value) { FRemoteEngineBuildNumber = Value; }

  // The last auto-increment value issued by an append in this session.
  std::int32_t SessionLastAutoInc() const { return FSessionLastAutoInc; }
  void SetSessionLastAutoInc(std::int32_t Value) { FSessionLastAutoInc = Value; }

  // Owned; a new object frees the one held before.
  TCallbackObject* CallbackSessionObject() const { return FCallbackSessionObject.get(); }
  void SetCallbackSessionObject(std::unique_ptr<TCallbackObject> Value) {
    FCallbackSessionObject = std::move(Value);
  }

  // ---- passwords --------------------------------------------------------------------
  // Local: adds an entry unless Value is empty or already in force; an entry
  // of the same text on the password stack is reused before a new one is
  // made. A failure while making a new entry frees it and passes on.
  // Remote: request 80.
  void AddPassword(const std::string& Value);
  // Local: moves the first entry with this text from the list to the stack;
  // nothing for an unknown text. Remote: request 90.
  void DeletePassword(const std::string& Value);
  // Local: moves every entry, last to first, to the stack. Remote: request 100.
  void DeleteAllPasswords();
  // Local look-ups (also for a remote session), case-sensitive.
  bool CheckForPassword(const std::string& Value) const;
  TDataPassword* GetDataPassword(const std::string& Value) const;
  // The first entry in list order whose CompareDigest(Digest) is true, or null.
  TDataPassword* FindDigestPassword(const TMD5Digest& Digest) const;
  // The password callback's answer; false when none is installed.
  bool AskForPassword();
  // The entries in force (in the order added) and the removed ones; views
  // valid until the next password operation.
  const std::vector<std::unique_ptr<TDataPassword>>& PasswordList() const {
    return FPasswordList;
  }
  const std::vector<std::unique_ptr<TDataPassword>>& PasswordStack() const {
    return FPasswordStack;
  }

  // ---- database directories ------------------------------------------------------------
  // Opens (or reuses) the directory of a database and raises its use count.
  // Local: the path is the trimmed DataDirectoryPath with a trailing "\", or
  // the current folder when empty; for the in-memory database "Memory" an
  // empty path stays empty. A directory of the same path (and, with
  // CompareNames, the same name; both case-insensitive) is reused.
  // Remote: request 60 unless NoRemoteCall, then a directory of the same
  // name is reused or a new one made from the reply. Returned pointers stay
  // valid until the directory's last CloseDataDirectory or the session ends.
  TDataDirectory* OpenDataDirectory(const std::string& DataDirectoryName,
                                    const std::string& DataDirectoryPath,
                                    bool KeepSharedTablesOpen, bool NoRemoteCall,
                                    bool CompareNames);
  // Lowers the use count of a directory of this session; at 0 removes it
  // (remote, unless NoRemoteCall: request 70, its errors swallowed), resets
  // and frees it. Nothing for a directory not in the list or at count 0.
  void CloseDataDirectory(TDataDirectory* ExistingDataDirectory, bool NoRemoteCall);
  const std::vector<std::unique_ptr<TDataDirectory>>& DataDirectoryList() const {
    return FDataDirectoryList;
  }

  // ---- callbacks -------------------------------------------------------------------------
  void SetLoginCallback(TClientData ClientData, pLoginCallback Callback);
  void SetTimeoutCallback(TClientData ClientData, pTimeoutCallback Callback);
  void SetSendCallback(TClientData ClientData, pSendReceiveCallback Callback);
  void SetReceiveCallback(TClientData ClientData, pSendReceiveCallback Callback);
  void SetTraceCallback(TClientData ClientData, pTraceCallback Callback);
  void SetReconnectCallback(TClientData ClientData, pReconnectCallback Callback);
  void SetGetPathCallback(TClientData ClientData, pGetPathCallback Callback);
  void SetGetRightsCallback(TClientData ClientData, pGetRightsCallback Callback);
  void SetCheckRightsCallback(TClientData ClientData, pCheckRightsCallback Callback);
  void SetPasswordCallback(TClientData ClientData, pPasswordCallback Callback);
  void SetProcedureProgressCallback(TClientData ClientData,
                                    pProcedureProgressCallback Callback);
  // Save moves nothing: it copies the password slot into the saved slot.
  // Restore moves the saved slot back into the password slot and clears it.
  void SavePasswordCallbackData();
  void RestorePasswordCallbackData();
  // Puts NewClientData into the client data of every slot whose callback is
  // set (the password one into the saved slot while InsideEngine), then
  // hands it to CheckCallbacks of every open directory.
  void CheckCallbacks(TClientData NewClientData);

  const TCallbackPair<pLoginCallback>& LoginCallback() const { return FLogin; }
  const TCallbackPair<pTimeoutCallback>& TimeoutCallback() const { return FTimeout; }
  const TCallbackPair<pSendReceiveCallback>& SendCallback() const { return FSend; }
  const TCallbackPair<pSendReceiveCallback>& ReceiveCallback() const { return FReceive; }
  const TCallbackPair<pTraceCallback>& TraceCallback() const { return FTrace; }
  const TCallbackPair<pReconnectCallback>& ReconnectCallback() const { return FReconnect; }
  const TCallbackPair<pPasswordCallback>& PasswordCallback() const { return FPassword; }
  const TCallbackPair<pPasswordCallback>& SavedPasswordCallback() const {
    return FSavedPassword;
  }
  const TCallbackPair<pProcedureProgressCallback>& ProcedureProgressCallback() const {
    return FProcedureProgress;
  }

  // Forwarders: each calls its callback when one is set and does nothing
  // otherwise.
  void DoGetPath(const std::string& DataDirectoryName, std::string& Path);
  void DoGetRights(const std::string& DataDirectoryName, std::uint32_t& Rights);
  void DoCheckRights(TDataDirectory* DataDirectory, std::uint8_t RightToCheck);
  void DoProcedureProgress(const std::string& Status, std::uint16_t PercentDone, bool& Abort);

  // ---- remote requests ------------------------------------------------------------------------
  // The request machinery of the remote client. Every remote request of a
  // session, directory, table or cursor is bracketed by StartRemoteRequest
  // and EndRemoteRequest (always called, also on failure). Request values
  // are packed as a 4-byte little-endian length and the bytes.
  virtual void StartRemoteRequest();
  virtual void EndRemoteRequest();
  virtual void CheckForConnection(bool Interactive);
  virtual void HandleReconnect();
  virtual void SetRequestCode(std::uint16_t Value);
  std::uint16_t GetRequestCode() const { return FRequestCode; }
  virtual std::uint16_t GetResultCode() const;
  virtual void BeginPack();
  virtual void Pack(const void* Buffer, std::int32_t Size);
  virtual void PackString(const std::string& Text);
  virtual void EndPack();
  virtual void Send();
  // Receives one reply; for result 11284 (a server callback) CallbackType is
  // the callback's type with its values still to be unpacked.
  virtual void Receive(std::uint16_t& CallbackType);
  // Send and Receive; the remote client adds one reconnection and resend.
  virtual void SendReceive();
  // Copies the next reply value into Buffer and answers its byte count.
  // Raises the corruption error when the reply holds fewer bytes than the
  // value announces or when the value does not fit BufferSize.
  virtual std::int32_t Unpack(void* Buffer, std::int32_t BufferSize);
  virtual void UnpackString(std::string& Text);
  // The next reply value's bytes, checked as Unpack checks them, for a
  // caller that copies them where they belong itself; valid until the next
  // request. The remote client answers them where they stand in the reply;
  // this default copies them (as Unpack) into a buffer of the session.
  virtual std::span<const std::uint8_t> UnpackView();
  // Raises the error a reply carries when its result code is not 0
  // (UnpackException).
  void CheckForException();
  // Reads the error carried by the last reply and raises it as the engine
  // error of the reply's result code.
  virtual void UnpackException();
  // The bytes of the last reply, from its 27-byte header on, and their
  // count; valid until the next request. None without a connection.
  virtual const std::uint8_t* GetReceiveBuffer() const { return nullptr; }
  virtual std::int32_t ReceiveBufferSize() const { return 0; }
  // Hands the last reply over to Into (its bytes as GetReceiveBuffer and
  // ReceiveBufferSize answer them): the two buffers are exchanged, so that
  // the session receives its next reply into Into's old storage; the reply
  // is gone from the session afterwards. False (nothing exchanged) when the
  // session has no reply to hand over: the caller copies it instead.
  virtual bool TakeReceiveBuffer(std::vector<std::uint8_t>& Into) {
    (void)Into;
    return false;
  }
  // Bytes of the last reply not read yet (lengths included).
  virtual std::int32_t RemainingReplySize() const { return 0; }
  // Keeps the packed request (see TKeptRequest); null without a connection.
  virtual std::unique_ptr<TKeptRequest> KeepRequest() { return nullptr; }
  // The 27-byte header of the last request sent.
  static constexpr std::size_t kRequestHeaderSize = 27;
  virtual std::array<std::uint8_t, kRequestHeaderSize> LastRequestHeader() const { return {}; }
  // The server's host name or address; empty for a local session.
  virtual void GetRemoteLocation(std::string& Text) const;
  // Sends the six lock, progress and flush settings (request 40).
  virtual void SetSessionParams();

 protected:
  // For the remote client: connection and login state.
  void SetConnected(bool Value) { FConnected = Value; }
  void SetLoggedIn(bool Value) { FLoggedIn = Value; }

 private:
  void SettingChanged();
  // One remote request without reply values: pack is called between
  // BeginPack and EndPack.
  template <typename PackValues>
  void SimpleRemoteRequest(std::uint16_t RequestCode, PackValues pack,
                           bool CheckConnection = true);

  TDataEngine* FDataEngine;
  std::string FName;
  // The last value the default UnpackView copied.
  std::vector<std::uint8_t> FUnpackedValue;
  std::vector<std::unique_ptr<TDataDirectory>> FDataDirectoryList;
  std::string FPrivateDirectory;
  std::uint16_t FProgress = 20;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordList;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordStack;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  std::uint8_t FLockRetries = 15;
  std::uint16_t FLockWait = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  bool FIsRemote = false;
  bool FInsideEngine = false;
  std::recursive_mutex FSessionLock;

  // Remote role.
  bool FConnected = false;
  bool FLoggedIn = false;
  bool FIsEncrypted = false;
  std::string FEncryptPassword = kDefaultEncryptPassword;
  std::uint16_t FRequestCode = 0;
  Currency FRemoteEngineVersion = 0;
  std::int32_t FRemoteEngineBuildNumber = 0;

 public:
  // Remote connection settings (used by the remote client).
  std::string RemoteAddress = kDefaultRemoteAddress;
  std::int32_t RemotePort = kDefaultRemotePort;
  bool RemotePing = false;
  std::int32_t RemotePingInterval = kDefaultPingInterval;
  std::uint8_t RemoteCompression = 0;
  std::int32_t RemoteTimeOut = kDefaultTimeOut;

 private:
  TCallbackPair<pLoginCallback> FLogin;
  TCallbackPair<pTimeoutCallback> FTimeout;
  TCallbackPair<pSendReceiveCallback> FSend;
  TCallbackPair<pSendReceiveCallback> FReceive;
  TCallbackPair<pTraceCallback> FTrace;
  TCallbackPair<pReconnectCallback> FReconnect;
  TCallbackPair<pGetPathCallback> FGetPath;
  TCallbackPair<pGetRightsCallback> FGetRights;
  TCallbackPair<pCheckRightsCallback> FCheckRights;
  TCallbackPair<pPasswordCallback> FPassword;
  TCallbackPair<pPasswordCallback> FSavedPassword;
  TCallbackPair<pProcedureProgressCallback> FProcedureProgress;
  std::unique_ptr<TCallbackObject> FCallbackSessionObject;
  std::int32_t FSessionLastAutoInc = 0;
};

}  // namespace tarvel
