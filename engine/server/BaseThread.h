#pragma once
// TBaseThread: the connection handler of the database server. One object
// lives on one pool thread of a listener (ServerSocket.h) and serves one
// connection at a time: Initialize, the request loop, Reset.
//
// Request loop: Receive one frame (the configuration's time-out for the
// first byte, and the whole frame within the same time of its first byte),
// ProcessReceive (unpack, HandleReceive, send the reply unless the request
// was a ping or the connection ended), until a time-out, a failure, or the
// connection closing.
//
// Frames: at most 64 KiB until the connection has a logged-in session, the
// server's maximum after. Transport encipherment applies once the first
// reply went out, when the client asked for it.
//
// Errors: ReplyException turns any exception into the error reply. An
// engine error travels with its code and context; any other exception
// travels as 11279 with a fixed text holding a reference number, which
// the server log line of the error carries too; its own text is logged,
// never sent.
//
// Callbacks: a handler that must ask the client something saves its
// reply (SaveReply), sends a callback frame (result 11284) and waits in
// ReceiveCallback, which serves the client's other requests meanwhile
// (HandleReceive with Callback true), until REQUEST_CALLBACKRESPONSE.
// A callback may come before its handler has read all of its request (a
// position block that moves a filtered cursor asks about the record it
// lands on): the request is set aside while the callback waits
// (SaveRequest) and read on from where it stopped afterwards
// (RestoreRequest), whatever frames came in between.
//
// Threads: all of it runs on the pool thread; Terminate may be called from
// the listener's closing thread.

#include <atomic>
#include <cstdint>
#include <span>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ServerTypes.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSocket.h"

namespace tarvel {

class TDataServer;
class TBaseSession;

class TBaseThread : public TConnectionHandler {
 public:
  explicit TBaseThread(TDataServer* Owner);
  ~TBaseThread() override;

  // TConnectionHandler: the per-connection run loop.
  void Serve(TDataClientSocket& Socket) override;
  void Terminate() override { FTerminated = true; }

  // ---- what the sessions and the server read -------------------------------------------
  TBaseSession* Session() const { return FSession; }
  void SetSession(TBaseSession* Value);
  // The most a compressed request of Code may inflate to: the frame limit
  // for the kinds that carry bulk data, kSmallRequestSize for the others.
  static std::int32_t InflateLimit(std::uint16_t Code, std::int32_t MaxFrameSize);
  static constexpr std::int32_t kSmallRequestSize = 4 * 1024 * 1024;
  // The room of not-logged-in connections this thread's connections are
  // counted in (TDataServer::TPendingRoom; the main port's by default).
  void SetPendingRoom(int Room) { FPendingRoom = Room; }
  std::string SessionUserName() const;
  Currency ClientVersion() const { return FClientVersion; }
  bool ClientEncrypted() const { return FClientEncrypted; }
  std::uint8_t ClientCompression() const { return FClientCompression; }
  const std::string& ClientAddress() const { return FClientAddress; }
  const std::string& ClientProcess() const { return FClientProcess; }
  std::int32_t ClientThread() const { return FClientThread; }
  std::uint32_t ThreadID() const { return FThreadID; }
  // Closes the client socket when it is connected (any thread).
  void CloseConnection();
  bool Terminated() const { return FTerminated.load(); }
  bool SocketConnected() const;
  // The bytes the connection's request and reply buffers hold (as of the
  // end of its last request or wait; any thread).
  std::size_t FrameBufferBytes() const { return FFrameBufferBytes.load(); }
  // Gives the allocator's free memory back to the system when there is much
  // of it: when the resident size, less the bytes in use, has grown by tens
  // of MB since it was lowest. The ends of connections and of requests that
  // freed much call it, and the dead-session timer for what anything else
  // freed (any thread). The resident size is read at most once a second:
  // the first call after that long reads it, the others return at once.
  static void ReturnFreeMemoryIfMuch();
  // Sets the allocator of a process that serves (the server host program)
  // so that the blocks of a reply of a few MB, freed, stay for the next
  // reply instead of going back to the system with each free. Once, before
  // the listeners start.
  static void KeepFreedMemoryForReuse();
  // How many times it read the resident size (for tests).
  static std::uint64_t ResidentReads();

 protected:
  virtual void Initialize();
  virtual void Reset();
  // Handles one request and leaves its reply in the send buffer. The base
  // answers every code with ReplyUnknownRequest.
  virtual void HandleReceive(std::uint16_t RequestCode, bool Callback);

  enum TReceiveState { rsTimeOut = 0, rsComplete = 1, rsFailure = 2 };
  // Waited: milliseconds of the request's wait already spent (WaitWhileIdle).
  TReceiveState Receive(std::int32_t Waited = 0);
  bool Send();
  void ProcessReceive();
  TReceiveState ReceiveCallback();

  // ---- request reading and reply writing ---------------------------------------
  void BeginUnpack();
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize);
  // A value that must be exactly sizeof(T) bytes (a shorter or longer one
  // is refused with 15002).
  template <typename T>
  T UnpackFixed() {
    T value{};
    if (Unpack(&value, sizeof value) != static_cast<std::int32_t>(sizeof value)) RaiseDamaged();
    return value;
  }
  bool UnpackBool() { return UnpackFixed<std::uint8_t>() != 0; }
  // As UnpackFixed, without raising: false when the value is refused, its
  // error reply made (ReplyRefusal).
  template <typename T>
  bool TakeFixed(T& Value) {
    if (FReader.TryUnpackExact(&Value, sizeof Value)) return true;
    ReplyRefusal(TARVEL_UNCOMPRESS);
    return false;
  }
  std::string UnpackString();
  // Bytes of the request not read yet (a bound for the counts it carries).
  std::int32_t RemainingRequestSize() const { return FReader.RemainingSize(); }
  void BeginPack();
  void Pack(const void* Buffer, std::int32_t Size);
  template <typename T>
  void PackFixed(T Value) {
    Pack(&Value, sizeof Value);
  }
  void PackBool(bool Value) { PackFixed<std::uint8_t>(Value ? 1 : 0); }
  void PackString(const std::string& Text);
  void PackList(const std::vector<std::string>& List);
  std::vector<std::string> UnpackList();
  void PackRaw(std::span<const std::uint8_t> Values) { FWriter.PackRaw(Values); }
  void PackValues(std::initializer_list<std::span<const std::uint8_t>> Values) {
    FWriter.PackValues(Values);
  }
  std::uint8_t* BeginValue(std::int32_t MaxSize) { return FWriter.BeginValue(MaxSize); }
  void EndValue(std::int32_t Size) { FWriter.EndValue(Size); }
  void EndPack();
  // Called by EndPack with the plain body of every reply it finishes.
  virtual void KeepReplyBody(std::span<const std::uint8_t> Body) {}
  // SaveReply keeps the reply being built; RestoreReply brings back the one
  // kept last (callbacks nest, so the kept replies form a stack).
  void SaveReply();
  void RestoreReply();
  // SaveRequest sets the request being read aside, with the position its
  // reading reached, the client's compression level and request number,
  // and gives the reader a buffer of its own for the frames received while
  // a callback waits; RestoreRequest brings back the one set aside last (a
  // stack, as the replies). Values a handler took as views
  // (TFrameReader::UnpackView) stay valid in between.
  void SaveRequest();
  void RestoreRequest();
  [[noreturn]] static void RaiseDamaged();

  void SetResultCode(std::uint16_t Value) { FResultCode = Value; }
  std::uint16_t ResultCode() const { return FResultCode; }
  std::uint16_t RequestCode() const { return FRequestCode; }
  std::uint32_t RequestNumber() const { return FReader.RequestNumber(); }

  // ---- errors -------------------------------------------------------------------
  // Mask, when given, is applied to the error's texts before they are
  // packed or logged (a statement's secrets).
  using TTextMask = std::function<std::string(const std::string&)>;
  void PackException(const std::exception* E, std::uint32_t Reference,
                     const TTextMask& Mask = nullptr);
  // Logs the error (engine errors 8708, 8709, 8710 and 9729 are not
  // logged) and answers the reference number that a non-engine error's
  // reply carries (0 for engine errors).
  std::uint32_t LogException(const std::exception* E, const std::string& ExtraText,
                             const TTextMask& Mask = nullptr);
  void ReplyException(const std::exception* E, const std::string& ExtraText = {},
                      const TTextMask& Mask = nullptr);
  // The current exception as ReplyException.
  void ReplyCurrentException();
  // The reply and log line of ReplyException for an engine error of Code
  // raised with an empty context (RaiseError(Code)), without raising it.
  void ReplyRefusal(TEngineErrorCode Code);
  bool CheckSession();
  bool CheckLoggedIn();
  void ReplyUnknownRequest();

  // A server log entry with this connection's values. User: the user name
  // to log (the session's when not given).
  void Log(TLogCategory Category, TLogEventType EventType, const std::string& Text,
           const std::string* User = nullptr, std::uint32_t SessionID = 0);

  // ---- handshakes shared by both listeners --------------------------------------
  // Reads a connect request: the client's version, whether it enciphers,
  // its process text and thread tag.
  void ReadConnectRequest();
  // Reads a reconnect request: the client's version, the session to take
  // up again (answered), then as a connect request.
  std::uint32_t ReadReconnectRequest();
  // Refuses a connect or reconnect: Result as the reply's code with an
  // empty body, Text logged as a warning (for LoggedSession when not 0).
  // Answers false.
  bool RejectHandshake(std::uint16_t Result, TLogEventType EventType, const char* Text,
                       std::uint32_t LoggedSession = 0);
  // The end of a reconnect, the same on both listeners: the session taken
  // up again by Reconnect (refused with NotFoundText when it is not there
  // or the address is paused, which counts as a failed login of the
  // address), the user's connection limit, then the empty reply with
  // AcceptedText logged. Answers whether the session was taken up.
  bool FinishReconnect(std::uint32_t SessionID, const std::function<bool()>& Reconnect,
                       const char* NotFoundText, const char* AcceptedText);
  // The reply to an accepted connect: the new session, the server's
  // version, its build number for clients that read it, the edition text.
  void ReplyConnected(std::uint32_t SessionID);
  // Reads REQUEST_LOGIN's block (at most 520 bytes are ever held): User and
  // Password come back empty when it is malformed. The bytes are wiped.
  void ReadLoginRequest(std::string& User, std::string& Password);
  // Refuses a login: Result as the reply's code with an empty body, Text
  // logged as a warning for User.
  void RefuseLogin(std::uint16_t Result, TLogEventType EventType, const char* Text,
                   const std::string& User);
  // A failed login: counted for the connection and its address, refused,
  // and the connection closed after the reply once it failed too often.
  void FailLogin(std::uint16_t Result, const char* Text, const std::string& User);

  // Limits of the frames this connection may receive now.
  virtual std::int32_t MaxFrameSize() const;
  void* ConnectionCipher() const { return FClientEncryptionData; }

  TDataServer* const FDataServer;
  TBaseSession* FSession = nullptr;
  bool FInitializingConnection = false;
  bool FCloseAfterSend = false;
  bool FSuppressReply = false;
  // Set by a request that let go much memory (a statement freed): once its
  // reply is sent, the heap's free pages go back to the system (within a
  // second of the last time they did, at the dead-session timer's next
  // tick). The allocator keeps freed memory for the process otherwise, and
  // a server that ran one large statement would hold its size for good.
  bool FReturnMemoryAfterSend = false;
  Currency FClientVersion = 0;
  bool FClientEncrypted = false;
  void* FClientEncryptionData = nullptr;
  std::uint8_t FClientCompression = 0;
  std::string FClientAddress;
  std::string FClientProcess;
  std::int32_t FClientThread = 0;
  std::uint16_t FRequestCode = 0;
  std::uint16_t FResultCode = 0;
  // Counted as a connection not logged in (from FPendingAddress) until it
  // logs in; it must do so before FLoginDeadline (ticks).
  bool FCountedPending = false;
  std::string FPendingAddress;
  int FPendingRoom = 0;
  std::uint32_t FAccepted = 0;
  // The connection's session logged in (or one logged in was bound to it).
  void NoteLoggedIn();
  std::int32_t FFailedLogins = 0;

 private:
  void RunConnection();
  // Between requests: a connection whose frame buffers grew past one chunk
  // waits at most the server's FrameBufferIdleMilliseconds for its next
  // request before the buffers go back to one chunk (and the heap's free
  // memory to the system). Answers the milliseconds waited.
  std::int32_t WaitWhileIdle();
  bool FrameBuffersGrown() const;
  void TrimFrameBuffers();
  void NoteFrameBufferBytes();

  std::atomic<bool> FTerminated{false};
  TDataClientSocket* FSocket = nullptr;
  std::uint32_t FThreadID = 0;
  TFrameReader FReader;
  TFrameWriter FWriter;
  // One saved reply per callback in progress: a request served while a
  // callback waits may raise a callback of its own.
  struct TSavedReply {
    TFrameWriter Writer;
    std::uint16_t ResultCode = 0;
  };
  std::vector<TSavedReply> FSavedReplies;
  struct TSavedRequest {
    TFrameReader Reader;
    std::uint8_t Compression = 0;
  };
  std::vector<TSavedRequest> FSavedRequests;
  // The buffer the callbacks' frames were last received in, kept for the
  // next callback (at most one chunk is kept).
  std::vector<std::uint8_t> FSpareRequestBuffer;
  std::atomic<std::size_t> FFrameBufferBytes{0};
};

// Reads the login block of REQUEST_LOGIN (deciphered with Cipher): false
// when the block is malformed. The deciphered copy is wiped after reading.
bool ReadLoginBlock(std::span<const std::uint8_t> Block, void* Cipher, std::string& UserName,
                    std::string& Password);

}  // namespace tarvel
