// The connection handler's run loop, frames and error replies.

#include "engine/server/BaseThread.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ErrorTable.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "platform/os/DateTimeCore.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_SERVER_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_SERVER_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(TARVEL_SERVER_UNDER_ADDRESS_SANITIZER)
// The address sanitizer's allocator (its header is not shipped with every
// compiler): empties the quarantine of freed blocks and gives the free
// memory back to the system; the bytes allocated and not yet freed.
extern "C" void __sanitizer_purge_allocator();
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tarvel {

namespace {

// Gives the allocator's free memory back to the system once a big statement
// or a connection has freed much of it, so a server's resident size follows
// its work.
#if defined(TARVEL_SERVER_UNDER_ADDRESS_SANITIZER)
// The sanitizer's allocator keeps freed blocks in its quarantine and does not
// take malloc_trim; its purge empties the quarantine and returns the free
// memory, and every page it returned faults in again at its next use.
void ReleaseHeap() { __sanitizer_purge_allocator(); }
// The bytes the program holds (the quarantine and the free blocks are not
// counted): a sum of the allocator's counters.
std::size_t HeldBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
// Below this much free heap a trim is not worth its walk over the heap.
constexpr std::size_t kTrimThreshold = 16u << 20;

void ReleaseHeap() {
  if (::mallinfo2().fordblks >= kTrimThreshold) ::malloc_trim(0);
}
// malloc tells the bytes in use only by a walk over its heaps: the resident
// size alone stands for what there is to give back.
std::size_t HeldBytes() { return 0; }
#endif

// The process's resident size in bytes, 0 when it cannot be read.
std::size_t ResidentBytes() {
  static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const int handle = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (handle < 0) return 0;
  char text[128];
  const ssize_t read = ::read(handle, text, sizeof text - 1);
  ::close(handle);
  if (read <= 0) return 0;
  text[read] = '\0';
  // "size resident shared ...", in pages.
  const char* field = std::strchr(text, ' ');
  if (field == nullptr) return 0;
  return static_cast<std::size_t>(std::strtoull(field + 1, nullptr, 10)) * pageSize;
}

// Free memory goes back when the resident size, less what the program holds,
// has grown by kReturnThreshold since it was lowest (after the last return,
// or lower when memory went back by itself). Returning it has a price: the
// pages fault in again as the next requests allocate. A server that many
// small connections come to and leave frees a little with each, which the
// allocator reuses for the next ones: that stays below the mark, and nothing
// is returned. A large statement's memory, once freed, is above it and goes
// back.
#if defined(TARVEL_SERVER_UNDER_ADDRESS_SANITIZER)
// The sanitizer's quarantine of the last freed blocks (32 MB in the fuzz
// targets), and its shadow, stay on top of the reused memory by design.
constexpr std::size_t kReturnThreshold = 48u << 20;
#else
constexpr std::size_t kReturnThreshold = kTrimThreshold;
#endif
// Nor more often than this (ms): where freed memory is not reused soon (the
// sanitizer's quarantine is not, until it is full), a busy server frees
// tens of MB a second. Nor is the resident size read more often (a read of
// a /proc file at every connection's end cost a busy server more than the
// returns): memory freed and not reused stays resident until it goes back,
// so a reading once an interval still finds it. What is freed in between
// waits for the next check after the interval (the dead-session timer's
// tick at the latest).
constexpr std::uint32_t kReturnInterval = 1000;

// The resident size less the held bytes at its lowest since free memory
// last went back (0: not measured yet); when it was last read or went back
// (ticks; 0: never); whether a thread is returning it now.
std::atomic<std::size_t> gLowestUnheld{0};
std::atomic<std::uint32_t> gLastCheck{0};
std::atomic<bool> gReturning{false};
std::atomic<std::uint64_t> gResidentReads{0};

}  // namespace

void TBaseThread::KeepFreedMemoryForReuse() {
#if !defined(TARVEL_SERVER_UNDER_ADDRESS_SANITIZER)
  // By default the allocator gives a thread heap's free top back to the
  // system once it passes twice the largest block freed so far, and maps and
  // unmaps each block above that size. A connection that reads 1 MB BLOBs
  // one after another frees about 3 MB with each (the BLOB's buffer, the
  // reply kept for a resend): each time the pages went back and every
  // reply's buffers faulted in again page by page, which cost more than the
  // reply's own copies and sends. Blocks of up to kReusedBlockSize now come
  // from the heaps, and a free top goes back once it passes twice that; a
  // large statement's memory still goes back when it is freed.
  constexpr int kReusedBlockSize = 4 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kReusedBlockSize);
  ::mallopt(M_TRIM_THRESHOLD, 2 * kReusedBlockSize);
#endif
}

void TBaseThread::ReturnFreeMemoryIfMuch() {
  // Due once an interval has passed since the last reading (or return); of
  // the threads that find it due, the one that moves the mark reads.
  std::uint32_t last = gLastCheck.load();
  const std::uint32_t now = GetTicks();
  if (last != 0 && TicksElapsed(last, now) < kReturnInterval) return;
  if (!gLastCheck.compare_exchange_strong(last, now == 0 ? 1 : now)) return;
  if (gReturning.exchange(true)) return;
  ++gResidentReads;
  const std::size_t resident = ResidentBytes();
  const std::size_t held = HeldBytes();
  const std::size_t unheld = resident > held ? resident - held : 1;
  const std::size_t lowest = gLowestUnheld.load();
  if (resident != 0 && (lowest == 0 || unheld < lowest)) gLowestUnheld.store(unheld);
  if (resident != 0 && lowest != 0 && unheld >= lowest + kReturnThreshold) {
    ReleaseHeap();
    const std::uint32_t returned = GetTicks();
    gLastCheck.store(returned == 0 ? 1 : returned);
    ++gResidentReads;
    const std::size_t after = ResidentBytes();
    const std::size_t heldAfter = HeldBytes();
    if (after != 0) gLowestUnheld.store(after > heldAfter ? after - heldAfter : 1);
  }
  gReturning.store(false);
}

std::uint64_t TBaseThread::ResidentReads() { return gResidentReads.load(); }

namespace {

// Engine errors that the server log leaves out.
bool LogsEngineError(TEngineErrorCode Code) {
  switch (Code) {
    case 8708:
    case 8709:
    case 8710:
    case 9729:
      return false;
    default:
      return true;
  }
}

// The log line of an engine error of Code raised with an empty context, as
// LogException writes it. The texts of the two refusals of nearly every
// invalid request are made once.
const std::string& RefusalLogText(TEngineErrorCode Code) {
  auto text = [](TEngineErrorCode C) { return "Engine error [" + EmptyContextErrorText(C) + "]"; };
  static const std::string invalid = text(TARVEL_REMOTEINVREQUEST);
  static const std::string damaged = text(TARVEL_UNCOMPRESS);
  if (Code == TARVEL_REMOTEINVREQUEST) return invalid;
  if (Code == TARVEL_UNCOMPRESS) return damaged;
  thread_local std::string other;
  other = text(Code);
  return other;
}

// Reference numbers of internal errors: the reply and the log line carry
// the same one.
std::uint32_t NextErrorReference() {
  static std::atomic<std::uint32_t> next{[] {
    std::random_device device;
    return device() % 900000u + 100000u;
  }()};
  return next.fetch_add(1);
}

// A buffer that grew past one chunk goes back to one chunk, keeping no more
// than its first chunk of bytes. Answers whether it was made smaller.
bool TrimToChunk(std::vector<std::uint8_t>& Buffer) {
  constexpr auto chunk = static_cast<std::size_t>(kFrameChunkSize);
  if (Buffer.capacity() <= chunk) return false;
  std::vector<std::uint8_t> smaller;
  smaller.reserve(chunk);
  smaller.assign(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(std::min(Buffer.size(), chunk)));
  Buffer.swap(smaller);
  return true;
}

std::string TableNameWithoutExtension(const std::string& Name) {
  const std::string& extension = GetDataEngine().DataExtension;
  if (Name.size() >= extension.size() &&
      CompareTextInsensitive(Name.substr(Name.size() - extension.size()), extension) == 0)
    return Name.substr(0, Name.size() - extension.size());
  return Name;
}

}  // namespace

TBaseThread::TBaseThread(TDataServer* Owner) : FDataServer(Owner) {}

TBaseThread::~TBaseThread() {
  if (FClientEncryptionData != nullptr) TDataServer::FreeCipher(FClientEncryptionData);
}

void TBaseThread::SetSession(TBaseSession* Value) { FSession = Value; }

void TBaseThread::NoteLoggedIn() {
  if (!FCountedPending) return;
  FCountedPending = false;
  FDataServer->ReleasePendingConnection(static_cast<TDataServer::TPendingRoom>(FPendingRoom),
                                        FSocket);
}

std::string TBaseThread::SessionUserName() const {
  return FSession != nullptr && TSafeObject::IsObject(FSession) ? FSession->UserName()
                                                                 : std::string();
}

bool TBaseThread::SocketConnected() const { return FSocket != nullptr && FSocket->IsOpen(); }

void TBaseThread::CloseConnection() {
  try {
    if (FSocket != nullptr) FSocket->Close();
  } catch (...) {
  }
}

// ---- the run loop ------------------------------------------------------------------------------

void TBaseThread::Serve(TDataClientSocket& Socket) {
  FSocket = &Socket;
  FThreadID = GetThreadID();
  FCountedPending = true;
  FPendingAddress = Socket.RemoteAddress();
  FAccepted = GetTicks();
  FDataServer->RegisterPendingConnection(static_cast<TDataServer::TPendingRoom>(FPendingRoom),
                                         FPendingAddress, &Socket);
  RunConnection();
  NoteLoggedIn();  // (or gone: either way no longer pending)
  FSocket = nullptr;
}

void TBaseThread::RunConnection() {
  try {
    if (!Terminated() && SocketConnected()) Initialize();
    while (!Terminated() && SocketConnected()) {
      TReceiveState state = rsFailure;
      try {
        state = Receive(WaitWhileIdle());
      } catch (const std::exception& e) {
        Log(lcError, leNone, std::string("Internal error receiving request [") + e.what() + "]");
        CloseConnection();
        break;
      }
      if (state != rsComplete) {
        CloseConnection();
        break;
      }
      try {
        ProcessReceive();
      } catch (const std::exception& e) {
        LogException(&e, {});
        Log(lcError, leNone, std::string("Internal error processing request [") + e.what() + "]");
        CloseConnection();
      }
      if (FReturnMemoryAfterSend) {
        FReturnMemoryAfterSend = false;
        ReturnFreeMemoryIfMuch();
      }
    }
    Reset();
    // What the connection's session and statements held is free now.
    ReturnFreeMemoryIfMuch();
  } catch (const std::exception& e) {
    Log(lcError, leNone, std::string("Internal error [") + e.what() + "]");
  }
}

void TBaseThread::Initialize() {
  FInitializingConnection = true;
  FSession = nullptr;
  FCloseAfterSend = false;
  FSuppressReply = false;
  FClientAddress = FSocket->RemoteAddress();
  FClientProcess.clear();
  FClientThread = 0;
  FClientVersion = 0;
  FClientEncrypted = false;
  FClientCompression = 0;
  FRequestCode = 0;
  FFailedLogins = 0;
  if (FClientEncryptionData != nullptr) TDataServer::FreeCipher(FClientEncryptionData);
  FClientEncryptionData = FDataServer->CopyCipher();
}

void TBaseThread::Reset() {
  if (FClientEncryptionData != nullptr) TDataServer::FreeCipher(FClientEncryptionData);
  FClientEncryptionData = nullptr;
  // The buffers stay for the thread's next connection, at one chunk; the
  // request buffer keeps none of this connection's bytes.
  FReader.Forget();
  TrimFrameBuffers();
  FSavedReplies.clear();
  FSavedRequests.clear();
  std::vector<std::uint8_t>().swap(FSpareRequestBuffer);
  FInitializingConnection = false;
  FCloseAfterSend = false;
}

std::int32_t TBaseThread::MaxFrameSize() const {
  const bool loggedIn = !SessionUserName().empty();
  return loggedIn ? FDataServer->Limits().MaxFrameSize
                  : FDataServer->Limits().PreLoginMaxFrameSize;
}

bool TBaseThread::FrameBuffersGrown() const {
  constexpr auto chunk = static_cast<std::size_t>(kFrameChunkSize);
  return FReader.Buffer().capacity() > chunk || FWriter.Buffer().capacity() > chunk;
}

void TBaseThread::TrimFrameBuffers() {
  // The request was read and the reply sent: neither buffer's bytes are
  // needed any more.
  TrimToChunk(FReader.Buffer());
  TrimToChunk(FWriter.Buffer());
  NoteFrameBufferBytes();
}

void TBaseThread::NoteFrameBufferBytes() {
  FFrameBufferBytes.store(FReader.Buffer().capacity() + FWriter.Buffer().capacity());
}

std::int32_t TBaseThread::WaitWhileIdle() {
  std::int32_t idle = FDataServer->Limits().FrameBufferIdleMilliseconds;
  if (idle <= 0 || !FrameBuffersGrown()) return 0;
  // Never past the wait for the request itself.
  const std::int32_t timeout = FDataServer->TimeoutMilliseconds();
  if (timeout > 0) idle = std::min(idle, timeout);
  const std::uint32_t start = GetTicks();
  if (FSocket->WaitForReceived(idle)) return 0;
  TrimFrameBuffers();
  ReturnFreeMemoryIfMuch();
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(TicksElapsed(start, GetTicks()), INT32_MAX));
}

TBaseThread::TReceiveState TBaseThread::Receive(std::int32_t Waited) {
  TReceiveOptions options;
  std::int32_t timeout = FDataServer->TimeoutMilliseconds();
  if (Waited > 0) {
    // The idle wait was part of this wait.
    if (timeout > 0 && Waited >= timeout) return rsTimeOut;
    if (timeout > 0) timeout -= Waited;
  }
  const std::int32_t loginTimeout = FDataServer->Limits().LoginTimeout;
  if (FCountedPending && loginTimeout > 0) {
    // Not logged in yet: only what is left of the log-in time.
    const auto allowed = static_cast<std::uint32_t>(loginTimeout) * 1000u;
    const std::uint32_t spent = TicksElapsed(FAccepted, GetTicks());
    if (spent >= allowed) return rsTimeOut;
    timeout = static_cast<std::int32_t>(
        std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(timeout, 1)), allowed - spent));
  }
  options.TimeOutMilliseconds = timeout;
  options.WholeFrameMilliseconds = timeout;
  options.OwnSignature = GetDataEngine().SignatureDigest();
  options.DefaultSignature = DefaultSignatureDigest();
  options.MaxFrameSize = MaxFrameSize();
  options.KeepGoing = [this] { return !Terminated(); };
  switch (ReceiveFrame(*FSocket, options, FReader.Buffer())) {
    case TReceiveResult::Complete:
      return rsComplete;
    case TReceiveResult::TimeOut:
      return rsTimeOut;
    default:
      return rsFailure;
  }
}

bool TBaseThread::Send() {
  if (Terminated() || !SocketConnected()) return false;
  return SendFrame(*FSocket, FWriter.Frame());
}

void TBaseThread::ProcessReceive() {
  struct TShrink {
    TBaseThread* Self;
    ~TShrink() {
      // A big inflated request gives its memory back now, not when the
      // next request comes: all connections' inflated bodies together are
      // held to the server's budget, which they leave here. The buffers of
      // plain frames and of replies stay (WaitWhileIdle).
      const std::uint8_t code = Self->FReader.Header().Compression;
      const bool inflated = (code < 10 ? code : code % 10) != 0;
      if (inflated && TrimToChunk(Self->FReader.Buffer()))
        Self->FReturnMemoryAfterSend = true;
      Self->FReader.ReleaseInflated();
      Self->NoteFrameBufferBytes();
    }
  } shrink{this};
  try {
    BeginUnpack();
  } catch (const ETarvelEngineError&) {
    // A request that would inflate past what it may is answered with the
    // error; a damaged frame still ends the connection.
    if (!FReader.OverInflated()) throw;
    FReturnMemoryAfterSend = true;
    FRequestCode = FReader.Header().Code;
    ReplyCurrentException();
    if (!Send()) CloseConnection();
    return;
  }
  FSuppressReply = false;
  HandleReceive(FRequestCode, false);
  if (Terminated() || !SocketConnected() || FRequestCode == REQUEST_PING || FSuppressReply)
    return;
  if (!Send() || FCloseAfterSend) CloseConnection();
  FInitializingConnection = false;
}

TBaseThread::TReceiveState TBaseThread::ReceiveCallback() {
  TReceiveState last = rsTimeOut;
  while (!Terminated() && SocketConnected()) {
    last = Receive();
    if (last != rsComplete) return last;
    BeginUnpack();
    if (FRequestCode == REQUEST_CALLBACKRESPONSE) return rsComplete;
    // Another request while the callback waits: served with its own reply.
    // The interrupted reply stays saved by the caller.
    const TFrameWriter pending = FWriter;
    const std::uint16_t pendingCode = FResultCode;
    FSuppressReply = false;
    HandleReceive(FRequestCode, true);
    if (Terminated() || !SocketConnected()) return rsTimeOut;
    if (FRequestCode != REQUEST_PING && !FSuppressReply && !Send()) CloseConnection();
    FWriter = pending;
    FResultCode = pendingCode;
  }
  return last;
}

// ---- frames ------------------------------------------------------------------------------------

std::int32_t TBaseThread::InflateLimit(std::uint16_t Code, std::int32_t MaxFrameSize) {
  switch (Code) {
    case REQUEST_APPENDRECORD:
    case REQUEST_MODIFYRECORD:
    case REQUEST_CREATETABLE:
    case REQUEST_ALTERTABLE:
    case REQUEST_LOADFROMSTREAM:
    case REQUEST_PUTBLOB:
    case REQUEST_CALLBACKRESPONSE:
    case REQUEST_PREPARESTMT:
    case REQUEST_EXECUTESTMT:
    case REQUEST_PROCEDURE:
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_UPDATERECORDBLOCK:
    case REQUEST_DELETERECORDBLOCK:
      return MaxFrameSize;
    default:
      return std::min(MaxFrameSize, kSmallRequestSize);
  }
}

void TBaseThread::BeginUnpack() {
  void* cipher = FClientEncrypted && !FInitializingConnection ? FClientEncryptionData : nullptr;
  TInflateLimits limits;
  limits.MaxBodySize = MaxFrameSize();
  limits.ForCode = [max = limits.MaxBodySize](std::uint16_t Code) {
    return InflateLimit(Code, max);
  };
  limits.Budget = &FDataServer->InflateBudget();
  FReader.BeginUnpack(cipher, limits);
  FRequestCode = FReader.Header().Code;
  FClientCompression = FReader.SenderCompression();
}

void TBaseThread::RaiseDamaged() { GetDataEngine().RaiseError(TARVEL_UNCOMPRESS); }

std::int32_t TBaseThread::Unpack(void* Buffer, std::int32_t BufferSize) {
  return FReader.Unpack(Buffer, BufferSize);
}

std::string TBaseThread::UnpackString() {
  std::string text;
  FReader.UnpackString(text);
  return text;
}

std::vector<std::string> TBaseThread::UnpackList() {
  const auto count = UnpackFixed<std::int32_t>();
  // Each entry takes at least its 4-byte length.
  if (count < 0 || count > FReader.RemainingSize() / 4) RaiseDamaged();
  std::vector<std::string> list;
  list.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) list.push_back(UnpackString());
  return list;
}

void TBaseThread::BeginPack() { FWriter.BeginPack(); }

void TBaseThread::Pack(const void* Buffer, std::int32_t Size) { FWriter.Pack(Buffer, Size); }

void TBaseThread::PackString(const std::string& Text) { FWriter.PackString(Text); }

void TBaseThread::PackList(const std::vector<std::string>& List) {
  PackFixed(static_cast<std::int32_t>(List.size()));
  for (const std::string& text : List) PackString(text);
}

void TBaseThread::EndPack() {
  TFrameOptions options;
  options.Code = FResultCode;
  options.Compression = FClientCompression;
  options.PeerVersion = FClientVersion;
  options.CompressAtChosenLevel = false;
  options.Cipher =
      FClientEncrypted && !FInitializingConnection ? FClientEncryptionData : nullptr;
  KeepReplyBody(FWriter.PlainBody());
  FWriter.EndPack(options);
}

void TBaseThread::SaveReply() { FSavedReplies.push_back({FWriter, FResultCode}); }

void TBaseThread::RestoreReply() {
  if (FSavedReplies.empty()) return;
  FWriter = std::move(FSavedReplies.back().Writer);
  FResultCode = FSavedReplies.back().ResultCode;
  FSavedReplies.pop_back();
}

// The reader moves out whole: its buffer (and every view into it) stays
// where it is.
void TBaseThread::SaveRequest() {
  FSavedRequests.push_back({std::move(FReader), FClientCompression});
  FReader = TFrameReader();
  FReader.Buffer().swap(FSpareRequestBuffer);
}

void TBaseThread::RestoreRequest() {
  if (FSavedRequests.empty()) return;
  std::vector<std::uint8_t>& used = FReader.Buffer();
  if (used.size() > static_cast<std::size_t>(kFrameChunkSize))
    ResizeFrameBuffer(used, kFrameChunkSize, true);
  FSpareRequestBuffer.swap(used);
  FReader = std::move(FSavedRequests.back().Reader);
  FClientCompression = FSavedRequests.back().Compression;
  FSavedRequests.pop_back();
}

// ---- errors ------------------------------------------------------------------------------------

void TBaseThread::PackException(const std::exception* E, std::uint32_t Reference,
                                const TTextMask& Mask) {
  const auto* engineError = dynamic_cast<const ETarvelEngineError*>(E);
  if (engineError != nullptr) {
    PackString(engineError->ErrorUserName);
    PackString(engineError->ErrorDatabaseName);
    PackString(TableNameWithoutExtension(engineError->ErrorTableName));
    PackString(engineError->ErrorFieldName);
    PackString(engineError->ErrorIndexName);
    PackString(Mask ? Mask(engineError->ErrorMessage) : engineError->ErrorMessage);
    PackString(engineError->ErrorProcedureName);
    PackString(engineError->ErrorEventName);
  } else {
    for (int i = 0; i < 5; ++i) PackString({});
    // The exception's own text stays in the server log.
    PackString("Internal server error, reference " + std::to_string(Reference));
    PackString({});
    PackString({});
  }
  if (FClientVersion >= kVersionErrorPosition) {
    PackFixed<std::int32_t>(engineError != nullptr ? engineError->ErrorLine : 0);
    PackFixed<std::int32_t>(engineError != nullptr ? engineError->ErrorColumn : 0);
  }
}

std::uint32_t TBaseThread::LogException(const std::exception* E, const std::string& ExtraText,
                                        const TTextMask& Mask) {
  const auto* engineError = dynamic_cast<const ETarvelEngineError*>(E);
  std::uint32_t reference = 0;
  std::string text;
  if (engineError != nullptr) {
    if (!LogsEngineError(engineError->ErrorCode)) return 0;
    // Built in place: every failed request of a client logs one.
    const char* what = E->what();
    text.reserve(16 + std::strlen(what));
    text = "Engine error [";
    if (Mask)
      text += Mask(what);
    else
      text += what;
    text += ']';
  } else {
    reference = NextErrorReference();
    text = std::string("Engine error [") + (E != nullptr ? E->what() : "unknown") +
           "] reference " + std::to_string(reference);
  }
  if (!ExtraText.empty()) text += " Additional info [" + ExtraText + "]";
  Log(lcError, leNone, text);
  return reference;
}

void TBaseThread::ReplyException(const std::exception* E, const std::string& ExtraText,
                                 const TTextMask& Mask) {
  const std::uint32_t reference = LogException(E, ExtraText, Mask);
  const auto* engineError = dynamic_cast<const ETarvelEngineError*>(E);
  SetResultCode(engineError != nullptr ? engineError->ErrorCode : TARVEL_REMOTEUNKNOWN);
  BeginPack();
  PackException(E, reference, Mask);
  EndPack();
}

void TBaseThread::ReplyCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ReplyException(&e);
  } catch (...) {
    const std::runtime_error unknown("unknown exception");
    ReplyException(&unknown);
  }
}

void TBaseThread::ReplyRefusal(TEngineErrorCode Code) {
  // What LogException and PackException make of that error: its text
  // logged, and in the reply eight empty texts (user, database, table,
  // field, index, message, procedure, event) and line and column 0.
  if (LogsEngineError(Code)) Log(lcError, leNone, RefusalLogText(Code));
  SetResultCode(Code);
  BeginPack();
  for (int i = 0; i < 8; ++i) PackString({});
  if (FClientVersion >= kVersionErrorPosition) {
    PackFixed<std::int32_t>(0);
    PackFixed<std::int32_t>(0);
  }
  EndPack();
}

void TBaseThread::ReplyUnknownRequest() {
  SetResultCode(TARVEL_REMOTEINVREQUEST);
  BeginPack();
  for (int i = 0; i < 8; ++i) PackString({});
  if (FClientVersion >= kVersionErrorPosition) {
    PackFixed<std::int32_t>(0);
    PackFixed<std::int32_t>(0);
  }
  EndPack();
}

bool TBaseThread::CheckSession() {
  if (FSession != nullptr && TSafeObject::IsObject(FSession)) return true;
  ReplyUnknownRequest();
  return false;
}

bool TBaseThread::CheckLoggedIn() {
  if (!FSession->UserName().empty()) return true;
  ReplyUnknownRequest();
  return false;
}

void TBaseThread::HandleReceive(std::uint16_t, bool) { ReplyUnknownRequest(); }

// ---- handshakes ----------------------------------------------------------------------------

namespace {

// The edition text of the connection reply (the client ignores it).
constexpr const char* kEditionText = "TarvelISAM 4.3";
constexpr std::int32_t kServerBuildNumber = 1;
// The largest login block: a length byte and up to 255 characters each for
// the user and the password, rounded up to the cipher's 8-byte blocks.
constexpr std::int32_t kMaxLoginBlock = 520;

}  // namespace

void TBaseThread::ReadConnectRequest() {
  FClientVersion = UnpackFixed<std::int64_t>();
  FClientEncrypted = UnpackBool();
  FClientProcess = UnpackString();
  FClientThread = UnpackFixed<std::int32_t>();
}

std::uint32_t TBaseThread::ReadReconnectRequest() {
  FClientVersion = UnpackFixed<std::int64_t>();
  const auto sessionID = UnpackFixed<std::uint32_t>();
  FClientEncrypted = UnpackBool();
  FClientProcess = UnpackString();
  FClientThread = UnpackFixed<std::int32_t>();
  return sessionID;
}

bool TBaseThread::RejectHandshake(std::uint16_t Result, TLogEventType EventType, const char* Text,
                                  std::uint32_t LoggedSession) {
  SetResultCode(Result);
  // A client refused again and again is summed up in the log.
  if (FDataServer->NoteRefusal(FClientAddress, Text, EventType))
    Log(lcWarning, EventType, Text, nullptr, LoggedSession);
  BeginPack();
  EndPack();
  return false;
}

bool TBaseThread::FinishReconnect(std::uint32_t SessionID, const std::function<bool()>& Reconnect,
                                  const char* NotFoundText, const char* AcceptedText) {
  // A reconnection refused is no failed login: a client whose session the
  // server no longer has (after a restart) logs in anew and must not find
  // its address paused for it.
  if (FDataServer->AddressPaused(FClientAddress) || !Reconnect())
    return RejectHandshake(TARVEL_REMOTECONNECT, leNoSession, NotFoundText, SessionID);
  if (!FDataServer->Config().CheckUserMaxConnections(FSession->UserName()))
    return RejectHandshake(TARVEL_REMOTEMAXCONNECT, leMaxConnect,
                           "Connection rejected, max user connections reached");
  if (!FSession->UserName().empty()) NoteLoggedIn();
  SetResultCode(0);
  Log(lcInformation, leReconnect, AcceptedText);
  BeginPack();
  EndPack();
  return true;
}

void TBaseThread::ReplyConnected(std::uint32_t SessionID) {
  BeginPack();
  PackFixed<std::uint32_t>(SessionID);
  PackFixed<std::int64_t>(TDataServer::kServerVersion);
  if (FClientVersion >= kVersionBuildNumber) PackFixed<std::int32_t>(kServerBuildNumber);
  PackString(kEditionText);
  EndPack();
}

void TBaseThread::ReadLoginRequest(std::string& User, std::string& Password) {
  const auto size = UnpackFixed<std::int32_t>();
  // Sized before the size is trusted: a peer that is not logged in yet
  // never makes the server hold more than a login block.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::clamp(size, 0, kMaxLoginBlock)));
  if (size <= 0 || size > kMaxLoginBlock || Unpack(bytes.data(), size) != size ||
      !ReadLoginBlock(bytes, ConnectionCipher(), User, Password)) {
    std::fill(User.begin(), User.end(), '\0');
    User.clear();
    std::fill(Password.begin(), Password.end(), '\0');
    Password.clear();
  }
  std::fill(bytes.begin(), bytes.end(), 0);
}

void TBaseThread::RefuseLogin(std::uint16_t Result, TLogEventType EventType, const char* Text,
                              const std::string& User) {
  SetResultCode(Result);
  Log(lcWarning, EventType, Text, &User);
  BeginPack();
  EndPack();
}

void TBaseThread::FailLogin(std::uint16_t Result, const char* Text, const std::string& User) {
  ++FFailedLogins;
  FDataServer->NoteLoginFailure(FClientAddress);
  RefuseLogin(Result, leInvalidLogin, Text, User);
  if (FFailedLogins >= FDataServer->Limits().MaxLoginFailures) FCloseAfterSend = true;
}

bool ReadLoginBlock(std::span<const std::uint8_t> Block, void* Cipher, std::string& UserName,
                    std::string& Password) {
  if (Block.empty() || Block.size() % 8 != 0 || Block.size() > kMaxLoginBlock) return false;
  std::vector<std::uint8_t> plain(Block.begin(), Block.end());
  GetDataEngine().Decrypt(Cipher, plain.data(), static_cast<std::int32_t>(plain.size()));
  bool ok = false;
  const std::size_t u = plain[0];
  if (1 + u < plain.size()) {
    const std::size_t p = plain[1 + u];
    if (2 + u + p <= plain.size()) {
      UserName.assign(reinterpret_cast<const char*>(plain.data() + 1), u);
      Password.assign(reinterpret_cast<const char*>(plain.data() + 2 + u), p);
      ok = true;
    }
  }
  std::fill(plain.begin(), plain.end(), 0);
  return ok;
}

void TBaseThread::Log(TLogCategory Category, TLogEventType EventType, const std::string& Text,
                      const std::string* User, std::uint32_t SessionID) {
  const bool live = FSession != nullptr && TSafeObject::IsObject(FSession);
  if (SessionID == 0 && live) SessionID = FSession->ID();
  const std::string user = User != nullptr ? *User : (live ? FSession->UserName() : std::string());
  FDataServer->LogEvent(Now(), Category, EventType, Text, TDataServer::kServerVersion,
                        FClientVersion, FClientAddress, FClientEncrypted, user, FRequestCode,
                        FThreadID, SessionID);
}

}  // namespace tarvel
