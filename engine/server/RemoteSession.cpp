// The remote role of the engine session: connection, login, the request
// cycle with one reconnection, callbacks, time-outs, pings and traces.

#include "engine/server/RemoteSession.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/database/EngineCallbacks.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {

namespace {

// Carries out the client's side of a session with a remote server. A request runs from
// StartRemoteRequest through packing, EndPack and SendReceive to unpacking the reply, and ends
// with EndRemoteRequest. One writer and one reader serve the whole session, so a reconnection or a
// callback answer that comes in the middle of a request has to put the writer and the request code
// back. Beside the owner's thread work a ping thread, which sends through the same writer, and an
// idle timer, which shrinks the buffers between requests.
constexpr std::uint16_t kCallbackPassword = 0;
constexpr std::uint16_t kCallbackProcedureProgress = 7;

TDataSession* MakeRemoteSession(TDataEngine* Owner) { return new TRemoteDataSession(Owner); }

// Name and number are joined without a separator: HOST and 512 give HOST512.
std::string ClientProcess() { return GetComputerNameStr() + std::to_string(GetProcessID()); }

// Callers go on to use the values they have just checked, so this must not return; it relies on
// RaiseError throwing.
[[noreturn]] void RaiseDamaged() { GetDataEngine().RaiseError(TARVEL_UNCOMPRESS); }

}  // namespace

void InstallRemoteSessions() {
  static std::once_flag installed;
  // Repeated or simultaneous calls register the maker once.
  std::call_once(installed, [] { SetDataSessionMaker(&MakeRemoteSession); });
}

TRemoteDataSession* RemoteSessionOf(TDataSession* Session) {
  // Gives null for a null pointer and for a session of another class.
  return dynamic_cast<TRemoteDataSession*>(Session);
}

std::uint32_t ClientThreadTag() {
  // Drawn once per process, at the first call, and shared by its threads. Zero is drawn again, so
  // a tag is nonzero.
  static const std::uint32_t tag = [] {
    std::random_device device;
    std::uint32_t value = 0;
    while (value == 0) value = device();
    return value;
  }();
  return tag;
}

void SetShortText(std::uint8_t (&Field)[256], const std::string& Text) {
  // The field is a length byte and up to 255 bytes of text, and longer text is cut. The rest is
  // zero-filled: abc becomes 3, a, b, c and 252 zeros.
  const std::size_t n = std::min<std::size_t>(Text.size(), 255);
  std::memset(Field, 0, sizeof Field);
  Field[0] = static_cast<std::uint8_t>(n);
  std::memcpy(Field + 1, Text.data(), n);
}

std::string GetShortText(const std::uint8_t (&Field)[256]) {
  return std::string(reinterpret_cast<const char*>(Field + 1), Field[0]);
}

namespace {
// Set on a session's ping thread (whose requests leave the idle timer to
// the owner's thread).
thread_local bool tPingThread = false;
}  // namespace

// ---- ping thread ----------------------------------------------------------------------------

// Runs one ping each time it is signalled, until terminated.
class TRemoteDataSession::TPingThread {
 public:
  explicit TPingThread(TRemoteDataSession* Session)
      : FDataSession(Session), FThread([this] { Execute(); }) {}
  ~TPingThread() {
    {
      // FSignalled is set along with FTerminated because Execute waits for the signal alone and
      // looks at the termination flag after waking. The join then lasts until a running ping has
      // returned.
      std::lock_guard<std::mutex> lock(FMutex);
      FTerminated = true;
      FSignalled = true;
    }
    FEvent.notify_one();
    if (FThread.joinable()) FThread.join();
  }
  void Ping() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // A flag, not a count: several calls during one ping lead to one more ping.
      FSignalled = true;
    }
    FEvent.notify_one();
  }

 private:
  void Execute() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(FMutex);
        // The predicate catches a signal given before the wait began and ignores wake-ups without
        // one.
        FEvent.wait(lock, [this] { return FSignalled; });
        FSignalled = false;
        if (FTerminated) return;
      }
      // Called with FMutex released, so that Ping and the destructor need not wait for the network
      // to get the mutex.
      FDataSession->RunPing();
    }
  }

  TRemoteDataSession* FDataSession;
  std::mutex FMutex;
  std::condition_variable FEvent;
  bool FSignalled = false;
  bool FTerminated = false;
  // Must stay the last member: members are initialised in this order, and Execute uses the mutex,
  // the event and the flags as soon as the thread starts.
  std::thread FThread;
};

// ---- life ------------------------------------------------------------------------------------

TRemoteDataSession::TRemoteDataSession(TDataEngine* Owner)
    : TDataSession(Owner), FPingTimer(std::make_unique<TThreadTimer>()) {}

TRemoteDataSession::~TRemoteDataSession() {
  // The ping thread uses the socket, the buffers and the cipher, so it is joined before any of
  // them goes. The timers, whose handlers hold this pointer, go next, and the cipher data last.
  StopPing();
  FPingTimer.reset();
  FIdleTimer.reset();
  if (IsRemote()) Disconnect();
  FreeCryptoData(FEncryptData);
}

void* TRemoteDataSession::TransportCipher() const {
  // Packing and unpacking both ask here, so the two directions change together. While a connection
  // or reconnection is being set up the answer is null even for an encrypted session.
  return IsEncrypted() && !FInitializingConnection ? FEncryptData : nullptr;
}

void TRemoteDataSession::GetRemoteLocation(std::string& Text) const {
  if (!IsRemote())
    Text.clear();
  else
    Text = !FHost.empty() ? FHost : RemoteAddress;
}

void TRemoteDataSession::RaiseRemote(TEngineErrorCode Code, const std::string& UserName) {
  std::string location;
  GetRemoteLocation(location);
  GetDataEngine().RaiseError(Code, location, UserName, {}, {}, {}, {}, {}, {}, {}, 0, 0);
}

std::string TRemoteDataSession::GetRemoteEngineVersion() const {
  const Currency v = RemoteEngineVersion();
  std::string text = std::to_string(v / 10000);
  // Adding 10000 and dropping the first digit keeps the fraction's leading zeros: 500 becomes
  // 10500 and then 0500. A version of 42300 gives 4.23, and 45000 gives 4.5, which the padding
  // makes 4.50.
  std::string fraction = std::to_string(10000 + (v < 0 ? -v : v) % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  while (text.size() < 4) text += "0";
  return text + " Build " + std::to_string(RemoteEngineBuildNumber());
}

// ---- connection ------------------------------------------------------------------------------

void TRemoteDataSession::OpenSocket(TTraceEventType EventType) {
  const std::uint32_t start = GetTicks();
  try {
    FSocket = std::make_unique<TDataSocket>();
    FSocket->Open(FHost, RemoteAddress, RemotePort, FService);
    SetConnected(true);
    if (FTracing) DoTrace(EventType, TicksElapsed(start, GetTicks()));
    // The transport key is made for a new connection only; a reconnection goes on with the one it
    // has, so a changed password takes effect at the next Connect.
    if (EventType == teConnect) {
      FreeCryptoData(FEncryptData);
      FEncryptDataSize = 0;
      TMD5Digest digest;
      MD5String(EncryptPassword(), digest);
      GetDataEngine().CryptoInit(&digest, 16, FEncryptData, FEncryptDataSize);
    }
  } catch (...) {
    // Whatever failed, be it the socket or the cipher, the half-made connection is dropped and the
    // caller sees a connection error.
    Disconnect();
    RaiseRemote(TARVEL_REMOTECONNECT);
  }
}

void TRemoteDataSession::Connect() {
  if (Connected()) return;
  // A new connection forgets the old session's number and its refusal to be asked. The version has
  // to be zero before the first request, since EndPack passes it on as the peer's version and this
  // server's is not known yet.
  FReconnectStopAsking = false;
  FSessionLost = false;
  FRemoteID = 0;
  SetRemoteEngineVersion(0);
  SetRemoteEngineBuildNumber(0);
  OpenSocket(teConnect);
  // Cleared on both ways out below; left set, it would make TransportCipher return null for the
  // requests that follow.
  FInitializingConnection = true;
  try {
    SendConnectParams();
  } catch (...) {
    FInitializingConnection = false;
    throw;
  }
  FInitializingConnection = false;
}

void TRemoteDataSession::SendConnectParams() {
  StartRemoteRequest();
  try {
    SetRequestCode(REQUEST_CONNECTPARAMS);
    BeginPack();
    const Currency version = kRemoteEngineVersion;
    Pack(&version, 8);
    PackClientIdentity();
    SendConnectionRequest();
    std::int32_t id = 0;
    Currency serverVersion = 0;
    std::int32_t build = 0;
    // The reply's order is fixed: session number, version, the build from servers new enough to
    // send it, then the edition, which is read and dropped.
    UnpackFixed(id);
    UnpackFixed(serverVersion);
    if (serverVersion >= kVersionBuildNumber) UnpackFixed(build);
    std::string edition;
    UnpackString(edition);
    // Stored once the whole reply has been unpacked, so a damaged reply leaves the values Connect
    // has reset.
    FRemoteID = id;
    SetRemoteEngineVersion(serverVersion);
    SetRemoteEngineBuildNumber(build);
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
}

void TRemoteDataSession::Reconnect() {
  // Unlike Connect this keeps FRemoteID and the server's version, because it resumes the session
  // that the server knows by that number.
  if (Connected()) return;
  OpenSocket(teReconnect);
  FInitializingConnection = true;
  try {
    SendReconnectParams();
  } catch (...) {
    FInitializingConnection = false;
    throw;
  }
  FInitializingConnection = false;
}

void TRemoteDataSession::SendReconnectParams() {
  // The interrupted request is put back afterwards, so that it can be sent
  // again byte for byte: it waits in the reconnection's writer while the
  // reconnection is packed in that writer's buffer (swapped, not copied:
  // a copy of the request buffer both ways cost more than the rest of a
  // reconnection).
  // (A reconnection inside one, from a callback's request, takes a writer
  // of its own.) Under the session lock, as every request: the idle trim
  // of the buffers waits for it.
  StartRemoteRequest();
  std::unique_ptr<TFrameWriter> spare = std::move(FReconnectWriter);
  if (!spare) spare = std::make_unique<TFrameWriter>();
  std::swap(FWriter, *spare);
  struct TRestore {
    TRemoteDataSession* Session;
    std::unique_ptr<TFrameWriter>& Spare;
    std::uint16_t Code;
    // Runs on an exception too. EndRemoteRequest comes last because the open request keeps the
    // idle trim away from the writers while they are swapped back.
    ~TRestore() {
      std::swap(Session->FWriter, *Spare);
      Session->FReconnectWriter = std::move(Spare);
      Session->SetRequestCode(Code);
      Session->EndRemoteRequest();
    }
  } restore{this, spare, GetRequestCode()};

  SetRequestCode(REQUEST_RECONNECT);
  BeginPack();
  const Currency version = kRemoteEngineVersion;
  Pack(&version, 8);
  Pack(&FRemoteID, 4);
  PackClientIdentity();
  SendConnectionRequest();
}

void TRemoteDataSession::PackClientIdentity() {
  // Both connection requests end with these three values, so a change of their order or size
  // changes both messages.
  const std::uint8_t encrypted = IsEncrypted() ? 1 : 0;
  Pack(&encrypted, 1);
  PackString(ClientProcess());
  const std::uint32_t tag = ClientThreadTag();
  Pack(&tag, 4);
}

void TRemoteDataSession::SendConnectionRequest() {
  EndPack();
  // Send and Receive are called directly because SendReceive answers a failure with a
  // reconnection, and this may already be part of one.
  Send();
  std::uint16_t callbackType = 0;
  Receive(callbackType);
  if (GetResultCode() != 0) {
    const std::uint16_t code = GetResultCode();
    // A reconnection the server answers with the connection error finds
    // no session of this number there.
    if (GetRequestCode() == REQUEST_RECONNECT && code == TARVEL_REMOTECONNECT) FSessionLost = true;
    Disconnect();
    RaiseRemote(code);
  }
}

void TRemoteDataSession::Disconnect() {
  if (Connected()) {
    if (FSocket) FSocket->Close();
    if (FTracing) DoTrace(teDisconnect, 0);
    SetConnected(false);
  }
  // Outside the test, since a socket whose Open failed exists without the session being marked
  // connected. This also makes repeated calls harmless.
  FSocket.reset();
}

bool TRemoteDataSession::CheckReconnect(bool& Continue, bool& StopAsking) {
  const auto& slot = ReconnectCallback();
  // The result tells whether a callback is set, not what it answered. Without one the flags keep
  // the caller's values, and HandleReconnect goes on to reconnect unasked.
  if (!slot) return false;
  slot.Callback_(slot.ClientData, Continue, StopAsking);
  return true;
}

void TRemoteDataSession::HandleReconnect() {
  if (FReconnectStopAsking) throw EAbort();
  bool cont = true;
  bool stopAsking = FReconnectStopAsking;
  if (CheckReconnect(cont, stopAsking)) {
    // The wish not to be asked again counts only together with a refusal. From then on the check
    // at the top aborts without asking, until Connect clears the flag.
    if (!cont) {
      FReconnectStopAsking = stopAsking;
      throw EAbort();
    }
    FReconnectStopAsking = false;
  }
  Reconnect();
}

void TRemoteDataSession::CheckForConnection(bool Interactive) {
  if (Connected()) return;
  // A ping passes false, so that the reconnection callback is not called from the ping thread.
  if (Interactive)
    HandleReconnect();
  else
    Reconnect();
}

// ---- login -------------------------------------------------------------------------------------

bool TRemoteDataSession::DoLogin() {
  // The callback is asked only if the name or the password is empty. False means that there is no
  // callback or that it declined.
  if (!FUserName.empty() && !FPassword.empty()) return true;
  const auto& slot = LoginCallback();
  if (!slot) return false;
  return slot.Callback_(slot.ClientData, FUserName, FPassword);
}

void TRemoteDataSession::Login() {
  int invalid = 0;
  bool firstPass = true;
  // A round sends one login. A refusal as invalid clears the name and the password, so the next
  // round has to get new ones from the callback. The third such refusal, a missing callback or a
  // declined one closes the connection and raises the error.
  for (;;) {
    const bool useSet = firstPass && !FUserName.empty() && !FPassword.empty();
    firstPass = false;
    if (!useSet && !DoLogin()) {
      const std::string user = FUserName;
      Disconnect();
      RaiseRemote(TARVEL_REMOTEINVLOGIN, user);
    }
    const std::string user = FUserName;
    // The block gives each length a single byte, hence the limit of 255.
    if (FUserName.size() > 255 || FPassword.size() > 255) {
      Disconnect();
      RaiseRemote(TARVEL_REMOTEINVLOGIN, user);
    }
    // The login block: lengths and texts, zero-filled to a multiple of 8,
    // enciphered with the transport key in every case.
    const std::size_t u = FUserName.size();
    const std::size_t p = FPassword.size();
    // A name of 5 and a password of 6 bytes need 13 with their length bytes; (13 + 7) / 8 * 8
    // makes 16. Byte 0 holds 5, bytes 1 to 5 the name, byte 6 holds 6, bytes 7 to 12 the password,
    // and three zeros follow.
    const std::int32_t size = static_cast<std::int32_t>((u + p + 2 + 7) / 8 * 8);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0);
    block[0] = static_cast<std::uint8_t>(u);
    std::memcpy(block.data() + 1, FUserName.data(), u);
    block[u + 1] = static_cast<std::uint8_t>(p);
    std::memcpy(block.data() + u + 2, FPassword.data(), p);
    if (FEncryptData != nullptr) GetDataEngine().Encrypt(FEncryptData, block.data(), size);

    std::uint16_t code = 0;
    StartRemoteRequest();
    try {
      SetRequestCode(REQUEST_LOGIN);
      BeginPack();
      Pack(&size, 4);
      Pack(block.data(), size);
      EndPack();
      Send();
      std::uint16_t callbackType = 0;
      Receive(callbackType);
      // Taken while the request is still open: afterwards the idle trim may drop the reply, and
      // GetResultCode would then give 0, which reads as success.
      code = GetResultCode();
    } catch (...) {
      std::memset(block.data(), 0, block.size());
      EndRemoteRequest();
      throw;
    }
    std::memset(block.data(), 0, block.size());
    EndRemoteRequest();
    if (code == 0) {
      // Has to precede StartPing, which does nothing for a session that is not logged in.
      SetLoggedIn(true);
      StartPing();
      return;
    }
    if (code == TARVEL_REMOTEINVLOGIN) {
      FUserName.clear();
      FPassword.clear();
      if (++invalid >= 3) {
        Disconnect();
        RaiseRemote(TARVEL_REMOTEINVLOGIN, user);
      }
      continue;
    }
    Disconnect();
    RaiseRemote(code, user);
  }
}

void TRemoteDataSession::Logout() {
  if (!LoggedIn()) return;
  // Stopped before the request begins: StopPing waits for a ping in progress, and that ping may
  // itself be waiting for the session lock this request would hold.
  StopPing();
  bool sent = false;
  try {
    StartRemoteRequest();
    try {
      CheckForConnection(true);
      SetRequestCode(REQUEST_LOGOUT);
      BeginPack();
      EndPack();
      // No reply is awaited. If sending fails, the same frame goes out once more after a
      // reconnection, and any exception on the way is dropped so that a logout does not throw.
      sent = SendPacket();
      if (!sent) {
        HandleReconnect();
        sent = SendPacket();
      }
    } catch (...) {
    }
    EndRemoteRequest();
  } catch (...) {
  }
  // The login mark is cleared only if the request went out; the connection is closed in either
  // case.
  if (sent) SetLoggedIn(false);
  Disconnect();
}

void TRemoteDataSession::SetSessionParams() {
  if (!IsRemote()) return;
  TDataSession::SetSessionParams();
}

void TRemoteDataSession::RemoveAllRemoteMemoryTables() {
  // An older server is not sent this request at all, and the call ends quietly.
  if (!IsRemote() || RemoteEngineVersion() < kVersionMemoryTables) return;
  StartRemoteRequest();
  try {
    SetRequestCode(REQUEST_DELALLMEMTABLES);
    BeginPack();
    PackString(GetComputerNameStr());
    EndPack();
    SendReceive();
    CheckForException();
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
}

// ---- the request cycle -------------------------------------------------------------------------

void TRemoteDataSession::StartRemoteRequest() {
  TDataSession::StartRemoteRequest();
  std::lock_guard<std::mutex> idle(FIdleSection);
  // Requests nest, for instance a reconnection within a request, so their depth is counted.
  // FIdleSection guards the count against the timer's thread.
  ++FRequestDepth;
}

void TRemoteDataSession::EndRemoteRequest() {
  bool last = false;
  {
    std::lock_guard<std::mutex> idle(FIdleSection);
    // Only the outermost end starts the idle period; the reply of an inner request's owner may
    // still be needed.
    last = --FRequestDepth == 0;
    if (last) {
      FLastRequestEnd.store(GetTicks());
      NoteFrameBufferBytes();
    }
  }
  // The timer is the owner's to start and stop: a ping leaves it alone.
  if (last && !tPingThread) {
    // The timer is created when a buffer first outgrows one chunk, so a session with small frames
    // has none.
    if (FrameBuffersGrown()) {
      if (!FIdleTimer) {
        FIdleTimer = std::make_unique<TThreadTimer>();
        FIdleTimer->SetInterval(kFrameBufferIdleMilliseconds);
        FIdleTimer->SetOnTimer([this](TThreadTimer*) { TrimIdleFrameBuffers(); });
      }
      FIdleTimer->SetEnabled(true);
    } else if (FIdleTimer) {
      FIdleTimer->SetEnabled(false);
    }
  }
  TDataSession::EndRemoteRequest();
}

bool TRemoteDataSession::FrameBuffersGrown() const {
  constexpr auto chunk = static_cast<std::size_t>(kFrameChunkSize);
  return FWriter.Buffer().size() > chunk || FReader.Buffer().capacity() > chunk;
}

void TRemoteDataSession::TrimFrameBuffers() {
  ResizeFrameBuffer(FWriter.Buffer(), kFrameChunkSize, true);
  if (FReader.Buffer().capacity() > static_cast<std::size_t>(kFrameChunkSize)) {
    FReader.Clear();
    // Clearing the reader loses its reply. With the mark gone, a late Unpack raises an error
    // instead of reading the emptied buffer.
    FHaveReply = false;
  }
  NoteFrameBufferBytes();
}

void TRemoteDataSession::NoteFrameBufferBytes() {
  // The reconnection's writer is included here although TrimFrameBuffers leaves it as it is.
  FFrameBufferBytes.store(FWriter.Buffer().capacity() + FReader.Buffer().capacity() +
                          (FReconnectWriter ? FReconnectWriter->Buffer().capacity() : 0));
}

void TRemoteDataSession::TrimIdleFrameBuffers() {
  // Held throughout the trim, so a request that starts meanwhile waits in StartRemoteRequest and
  // does not pack into a buffer being shrunk.
  std::lock_guard<std::mutex> idle(FIdleSection);
  if (FRequestDepth != 0) return;
  // A short request may have ended just before the timer fired, so the time since the last end is
  // measured again.
  if (TicksElapsed(FLastRequestEnd.load(), GetTicks()) < kFrameBufferIdleMilliseconds) return;
  TrimFrameBuffers();
}

std::uint16_t TRemoteDataSession::GetResultCode() const {
  // Without a reply this is 0, the same as success, so it tells something only after a completed
  // Receive.
  return FHaveReply ? FReader.Header().Code : 0;
}

void TRemoteDataSession::BeginPack() { FWriter.BeginPack(); }

void TRemoteDataSession::Pack(const void* Buffer, std::int32_t Size) { FWriter.Pack(Buffer, Size); }

void TRemoteDataSession::PackString(const std::string& Text) { FWriter.PackString(Text); }

void TRemoteDataSession::EndPack() {
  TFrameOptions options;
  options.Code = GetRequestCode();
  options.Compression = RemoteCompression;
  options.PeerVersion = RemoteEngineVersion();
  options.CompressAtChosenLevel = true;
  options.Cipher = TransportCipher();
  // The number is taken on packing, not on sending, so a request sent again after a reconnection
  // keeps its number. The reconnection packed in between takes one of its own. A ping takes none
  // and leaves the counter alone.
  if (options.Code != REQUEST_PING) options.RequestNumber = ++FRequestNumber;
  FWriter.EndPack(options);
  // Kept apart because the writer's own header changes as soon as another request is packed.
  FWriter.Header().Write(FLastRequestHeader.data());
}

std::array<std::uint8_t, TDataSession::kRequestHeaderSize> TRemoteDataSession::LastRequestHeader()
    const {
  return FLastRequestHeader;
}

void TRemoteDataSession::DoSendProgress(std::int32_t NumBytes, std::uint16_t PercentDone) {
  // FPinging is set for as long as RunPing works, so the progress callbacks are not entered from
  // the ping thread.
  if (FPinging) return;
  const auto& slot = SendCallback();
  if (slot) slot.Callback_(slot.ClientData, NumBytes, PercentDone);
}

void TRemoteDataSession::DoReceiveProgress(std::int32_t NumBytes, std::uint16_t PercentDone) {
  if (FPinging) return;
  const auto& slot = ReceiveCallback();
  if (slot) slot.Callback_(slot.ClientData, NumBytes, PercentDone);
}

bool TRemoteDataSession::SendPacket() {
  // A missing socket, a failed send and an exception, even one from a progress callback, all end
  // as false. The callers decide whether to reconnect or raise.
  try {
    const std::uint32_t start = GetTicks();
    const auto frame = FWriter.Frame();
    const auto total = static_cast<std::int64_t>(frame.size());
    DoSendProgress(0, 0);
    std::int64_t lastPercent = 0;
    if (!FSocket) return false;
    const bool ok = SendFrame(*FSocket, frame, [&](std::int32_t sent) {
      const std::int64_t percent = sent * 100 / total;
      if (percent >= lastPercent + ProgressPercent() && percent < 100) {
        DoSendProgress(sent, static_cast<std::uint16_t>(percent));
        lastPercent = percent;
      }
    });
    if (!ok) return false;
    DoSendProgress(static_cast<std::int32_t>(total), 100);
    if (FTracing) DoTrace(teRequest, TicksElapsed(start, GetTicks()));
    return true;
  } catch (...) {
    return false;
  }
}

TReceiveResult TRemoteDataSession::ReceivePacket() {
  try {
    if (!FSocket) return TReceiveResult::Failure;
    const std::uint32_t start = GetTicks();
    TReceiveOptions options;
    // The time-out is kept in seconds: 30 becomes 30000 ms.
    options.TimeOutMilliseconds = static_cast<std::int32_t>(TimeOut()) * 1000;
    options.OwnSignature = GetDataEngine().SignatureDigest();
    options.DefaultSignature = DefaultSignatureDigest();
    options.MaxFrameSize = FMaxReplySize;
    std::int64_t lastPercent = 0;
    std::int32_t total = 0;
    options.Progress = [&](std::int32_t got) {
      if (got == 0) {
        DoReceiveProgress(0, 0);
        return;
      }
      // The first report after the wait comes with the signature and the
      // size in the buffer: the frame's total is its size field (bytes 16
      // to 19), not the bytes the buffer holds so far.
      if (total == 0) {
        const std::vector<std::uint8_t>& bytes = FReader.Buffer();
        if (bytes.size() < 20) return;
        std::uint32_t size = 0;
        // The lowest byte comes first: 00 10 00 00 gives 4096, whatever the host's byte order.
        for (int i = 0; i < 4; ++i) size |= std::uint32_t{bytes[16 + i]} << (8 * i);
        total = static_cast<std::int32_t>(size);
      }
      if (total <= 0) return;
      const std::int64_t percent = std::int64_t{got} * 100 / total;
      // The step counts from the last percentage reported. With a step of 10 and a total of 4096,
      // 500 bytes report 12, and the next report waits for at least 22, so 1000 bytes report 24.
      // The 100 is left to the call after the frame is complete.
      if (percent >= lastPercent + ProgressPercent() && percent < 100) {
        DoReceiveProgress(got, static_cast<std::uint16_t>(percent));
        lastPercent = percent;
      }
    };
    // The new frame is received into the old reply's buffer, so the old reply is given up first.
    // The mark returns only after BeginUnpack has accepted the frame.
    FHaveReply = false;
    const TReceiveResult result = ReceiveFrame(*FSocket, options, FReader.Buffer());
    if (result != TReceiveResult::Complete) return result;
    DoReceiveProgress(static_cast<std::int32_t>(FReader.Buffer().size()), 100);
    FReader.BeginUnpack(TransportCipher(), FMaxReplySize);
    FHaveReply = true;
    if (FTracing) DoTrace(teReply, TicksElapsed(start, GetTicks()));
    return TReceiveResult::Complete;
  } catch (...) {
    // A frame that cannot be unpacked is treated like a broken connection.
    return TReceiveResult::Failure;
  }
}

void TRemoteDataSession::Send() {
  if (!SendPacket()) {
    Disconnect();
    RaiseRemote(TARVEL_REMOTECOMMLOST);
  }
}

bool TRemoteDataSession::DoTimeout(bool& StayConnected) {
  const auto& slot = TimeoutCallback();
  // As in CheckReconnect, the result says whether a callback is set, and its answer comes back in
  // StayConnected.
  if (!slot) return false;
  slot.Callback_(slot.ClientData, StayConnected);
  return true;
}

void TRemoteDataSession::Receive(std::uint16_t& CallbackType) {
  // Goes round again after a time-out the user chose to wait out and after a callback answered
  // here; any other reply ends the loop and stays in the reader.
  for (;;) {
    const TReceiveResult result = ReceivePacket();
    if (result == TReceiveResult::Failure) {
      Disconnect();
      RaiseRemote(TARVEL_REMOTECOMMLOST);
    }
    if (result == TReceiveResult::TimeOut) {
      bool stayConnected = false;
      if (!DoTimeout(stayConnected)) {
        Disconnect();
        RaiseRemote(TARVEL_REMOTECOMMLOST);
      }
      if (!stayConnected) {
        // A user's decision not to wait is an abort, not an error of the connection; SendReceive
        // tells the two apart and does not reconnect after this one.
        Disconnect();
        throw EAbort();
      }
      continue;
    }
    if (GetResultCode() != kResultCallback) return;
    UnpackFixed(CallbackType);
    // A callback of another type goes back to the caller, with its type in CallbackType and the
    // reading position just behind it.
    if (CallbackType != kCallbackPassword && CallbackType != kCallbackProcedureProgress) return;
    // The interrupted request stays as it was, so that it can be resent
    // (the callbacks may send requests of their own).
    const TFrameWriter savedWriter = FWriter;
    const std::uint16_t savedCode = GetRequestCode();
    struct TRestore {
      TRemoteDataSession* Session;
      const TFrameWriter& Writer;
      std::uint16_t Code;
      // Runs at the end of the round, after the answer has been sent, and also when the callback
      // or Send throws, so that a retry finds the original request in the writer.
      ~TRestore() {
        Session->FWriter = Writer;
        Session->SetRequestCode(Code);
      }
    } restore{this, savedWriter, savedCode};
    std::uint8_t response = 0;
    if (CallbackType == kCallbackPassword) {
      response = AskForPassword() ? 1 : 0;
    } else if (CallbackType == kCallbackProcedureProgress) {
      std::string status;
      std::uint16_t percent = 0;
      std::uint8_t abortFlag = 0;
      // All three values are read before the callback runs, because a request sent from it would
      // replace the reply in the reader.
      UnpackString(status);
      UnpackFixed(percent);
      UnpackFixed(abortFlag);
      // The server's flag is the starting value; what the callback leaves in it is sent back.
      bool abort = abortFlag != 0;
      DoProcedureProgress(status, percent, abort);
      response = abort ? 1 : 0;
    }
    SetRequestCode(REQUEST_CALLBACKRESPONSE);
    BeginPack();
    Pack(&response, 1);
    EndPack();
    Send();
  }
}

void TRemoteDataSession::SendReceive() {
  // At most two attempts are made. The request is not packed again: Reconnect restores the writer,
  // so the second Send sends the same frame.
  for (int attempt = 0;; ++attempt) {
    try {
      Send();
      std::uint16_t callbackType = 0;
      Receive(callbackType);
      return;
    } catch (const EAbort&) {
      RaiseRemote(TARVEL_REMOTECOMMLOST);
    } catch (const std::exception&) {
      if (attempt > 0) throw;
      // A declined reconnection ends the request as a lost connection.
      try {
        HandleReconnect();
      } catch (const EAbort&) {
        RaiseRemote(TARVEL_REMOTECOMMLOST);
      }
    }
  }
}

std::int32_t TRemoteDataSession::Unpack(void* Buffer, std::int32_t BufferSize) {
  if (!FHaveReply) RaiseDamaged();
  return FReader.Unpack(Buffer, BufferSize);
}

void TRemoteDataSession::UnpackString(std::string& Text) {
  if (!FHaveReply) RaiseDamaged();
  FReader.UnpackString(Text);
}

std::span<const std::uint8_t> TRemoteDataSession::UnpackView() {
  if (!FHaveReply) RaiseDamaged();
  // The view points into the reader's buffer, so it must be used or copied before the next reply,
  // a trim or TakeReceiveBuffer.
  return FReader.UnpackView();
}

std::int32_t TRemoteDataSession::SkipUnpack() {
  if (!FHaveReply) RaiseDamaged();
  return FReader.SkipUnpack();
}

void TRemoteDataSession::TakeReply(std::vector<std::uint8_t> Frame) {
  // The frame is taken over as if it had just arrived, and reading starts at its first value. If
  // BeginUnpack throws, the session is left without a reply.
  FHaveReply = false;
  FReader.Buffer() = std::move(Frame);
  FReader.BeginUnpack(TransportCipher(), FMaxReplySize);
  FHaveReply = true;
}

namespace {

// Keeps a full copy of the packed request, which is moved back, with its code, when the object is
// destroyed. The object refers to the session and its writer and so must be destroyed before the
// session.
class TKeptFrame final : public TKeptRequest {
 public:
  TKeptFrame(TRemoteDataSession* Session, TFrameWriter& Writer)
      : FSession(Session), FWriter(Writer), FSaved(Writer), FCode(Session->GetRequestCode()) {}
  ~TKeptFrame() override {
    FWriter = std::move(FSaved);
    FSession->SetRequestCode(FCode);
  }

 private:
  TRemoteDataSession* FSession;
  TFrameWriter& FWriter;
  TFrameWriter FSaved;
  std::uint16_t FCode;
};

}  // namespace

std::unique_ptr<TKeptRequest> TRemoteDataSession::KeepRequest() {
  return std::make_unique<TKeptFrame>(this, FWriter);
}

std::int32_t TRemoteDataSession::RemainingReplySize() const {
  return FHaveReply ? FReader.RemainingSize() : 0;
}

void TRemoteDataSession::UnpackException() {
  std::string texts[8];
  // The eight texts come first in the body and are passed on in the order received; the location
  // is the client's own and not part of the reply.
  for (auto& t : texts) UnpackString(t);
  std::int32_t line = 0;
  std::int32_t column = 0;
  // Older servers send no position; line and column then stay 0.
  if (RemoteEngineVersion() >= kVersionErrorPosition) {
    UnpackFixed(line);
    UnpackFixed(column);
  }
  std::string location;
  GetRemoteLocation(location);
  GetDataEngine().RaiseError(GetResultCode(), location, texts[0], texts[1], texts[2], texts[3],
                             texts[4], texts[5], texts[6], texts[7], line, column);
}

const std::uint8_t* TRemoteDataSession::GetReceiveBuffer() const {
  return FHaveReply ? FReader.Buffer().data() : nullptr;
}

std::int32_t TRemoteDataSession::ReceiveBufferSize() const {
  return FHaveReply ? FReader.Header().TotalSize : 0;
}

// The buffer given in exchange keeps its size: the next reply is received
// over its old bytes, not into storage that has to be zero-filled first.
bool TRemoteDataSession::TakeReceiveBuffer(std::vector<std::uint8_t>& Into) {
  if (!FHaveReply) return false;
  const auto size = static_cast<std::size_t>(FReader.Header().TotalSize);
  // A header that claims more bytes than the buffer holds is refused before anything changes, so
  // the reply stays readable.
  if (size > FReader.Buffer().size()) return false;
  // After the swap the reader holds the caller's old bytes, which must not be read as a reply.
  FHaveReply = false;
  Into.swap(FReader.Buffer());
  Into.resize(size);
  // Storage an earlier, much larger reply grew (a BLOB's) is not handed on
  // whole: the taker keeps it as long as it keeps the reply, beyond the
  // reach of the session's trim of idle buffers.
  if (Into.capacity() > 2 * size + static_cast<std::size_t>(kFrameChunkSize)) Into.shrink_to_fit();
  return true;
}

// ---- pinging ---------------------------------------------------------------------------------

void TRemoteDataSession::SetPing(bool Value) {
  if (Value == RemotePing) return;
  RemotePing = Value;
  // Before the login StartPing does nothing, and Login calls it again once the session is logged
  // in.
  if (Value)
    StartPing();
  else
    StopPing();
}

void TRemoteDataSession::SetPingInterval(std::uint16_t Value) {
  if (Value == RemotePingInterval) return;
  RemotePingInterval = Value;
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(FPingLock);
    running = FPingThread != nullptr;
  }
  // FPingLock has been released by now, because StopPing and StartPing lock it themselves and a
  // std::mutex cannot be locked twice by one thread.
  if (running) {
    StopPing();
    StartPing();
  }
}

void TRemoteDataSession::StartPing() {
  if (!LoggedIn() || !RemotePing) return;
  // Ends an earlier ping thread first, so that there is at most one. The timer is enabled last,
  // when the thread it signals exists.
  StopPing();
  {
    std::lock_guard<std::mutex> lock(FPingLock);
    FPingThread = std::make_unique<TPingThread>(this);
  }
  FPingTimer->SetOnTimer([this](TThreadTimer*) { DoPingTimer(); });
  // Widened before the multiplication: 60 seconds are 60000 ms, and 66 already exceed what 16 bits
  // hold.
  FPingTimer->SetInterval(static_cast<std::uint32_t>(RemotePingInterval) * 1000);
  FPingTimer->SetEnabled(true);
}

void TRemoteDataSession::StopPing() {
  if (FPingTimer) FPingTimer->SetEnabled(false);
  std::unique_ptr<TPingThread> doomed;
  {
    std::lock_guard<std::mutex> lock(FPingLock);
    // Moved out under the lock but destroyed after it: the join can last as long as a ping, and
    // DoPingTimer needs the same lock. As it joins, StopPing must not be called from the ping
    // thread.
    doomed = std::move(FPingThread);
  }
  doomed.reset();  // waits for a ping in progress
  // A signal discarded by the termination does not reach RunPing, and the flag it left set would
  // make DoPingTimer skip later pings.
  FPinging = false;
}

void TRemoteDataSession::DoPingTimer() {
  // A tick that finds the previous ping still waiting or running is skipped, so pings do not pile
  // up behind a long request.
  if (FPinging.exchange(true)) return;
  std::lock_guard<std::mutex> lock(FPingLock);
  if (FPingThread)
    FPingThread->Ping();
  else
    FPinging = false;
}

void TRemoteDataSession::RunPing() {
  tPingThread = true;
  try {
    StartRemoteRequest();
    try {
      CheckForConnection(false);
      SetRequestCode(REQUEST_PING);
      BeginPack();
      EndPack();
      // A ping awaits no reply. After a failed send it reconnects once without asking; the
      // reconnection puts the ping's frame back in the writer, so SendPacket can simply be
      // repeated.
      if (!SendPacket()) {
        Disconnect();
        Reconnect();
        SendPacket();
      }
    } catch (...) {
    }
    EndRemoteRequest();
  } catch (...) {
  }
  FPinging = false;
}

// ---- traces ------------------------------------------------------------------------------------

void TRemoteDataSession::DoTrace(TTraceEventType EventType, std::uint32_t ElapsedTime) {
  const auto& slot = TraceCallback();
  if (!slot) return;
  TDataTraceRecord record;
  // Fields that do not apply stay zero: a connection event carries neither request nor reply
  // details.
  std::memset(&record, 0, sizeof record);
  record.DateTime = Now();
  record.EventType = EventType;
  record.ElapsedTime = ElapsedTime;
  record.RemoteEncryption = IsEncrypted() ? 1 : 0;
  record.RemoteCompression = RemoteCompression;
  SetShortText(record.RemoteHost, FHost);
  SetShortText(record.RemoteAddress, RemoteAddress);
  record.RemotePort = RemotePort;
  SetShortText(record.RemoteService, FService);
  SetShortText(record.RemoteUser, FUserName);
  // The details come from the headers of the writer and the reader, so the event has to be traced
  // before another frame is packed or received.
  if (EventType == teRequest) {
    record.RemoteRequestID = FWriter.Header().Code;
    SetShortText(record.RemoteRequestName,
                 TDataEngine::TranslateRequestConstant(FWriter.Header().Code));
    record.RemoteRequestSize = FWriter.Header().TotalSize;
  } else if (EventType == teReply) {
    record.RemoteReplyResultID = FReader.Header().Code;
    SetShortText(record.RemoteReplyResultName,
                 TDataEngine::TranslateErrorConstant(FReader.Header().Code));
    record.RemoteReplySize = FReader.Header().TotalSize;
  }
  // DoTrace runs inside the try blocks of SendPacket and ReceivePacket, where an exception from
  // the callback would pass for a failed transfer.
  try {
    slot.Callback_(slot.ClientData, record);
  } catch (...) {
  }
}

// ---- remote procedures -------------------------------------------------------------------------

namespace {

bool IsBlobParameter(const TFieldDefinition& Definition) { return Definition.DataType == 3; }

std::int32_t SlotInt32(const std::uint8_t* Slot) {
  std::int32_t v;
  // Copied because the number sits one byte into its slot and may not be aligned.
  std::memcpy(&v, Slot, 4);
  return v;
}

}  // namespace

void TRemoteDataSession::PackParameters(const TProcedureParameters& Parameters) {
  const auto count = static_cast<std::uint16_t>(Parameters.Definitions.size());
  Pack(&count, 2);
  for (const TFieldDefinition& d : Parameters.Definitions) Pack(&d, sizeof d);
  // The values follow the definitions in the same order, and a BLOB's bytes come directly after
  // its slot.
  for (const TFieldDefinition& d : Parameters.Definitions) {
    // A slot is one byte longer than its data. For a BLOB of DataSize 8 it has 9 bytes: the length
    // at 1 to 4 and the index into Blobs at 5 to 8.
    const std::size_t slot = std::size_t{d.DataSize} + 1;
    if (std::size_t{d.Offset} + slot > Parameters.Record.size())
      GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    const std::uint8_t* bytes = Parameters.Record.data() + d.Offset;
    Pack(bytes, static_cast<std::int32_t>(slot));
    if (!IsBlobParameter(d)) continue;
    if (d.DataSize < 8) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    const std::int32_t length = SlotInt32(bytes + 1);
    const std::int32_t index = SlotInt32(bytes + 5);
    if (length <= 0) {
      // The empty value keeps the sequence whole, since the reading side expects one after every
      // BLOB slot.
      Pack(nullptr, 0);
      continue;
    }
    // Blobs may hold more bytes than the slot's length, and only that many are sent; a length
    // beyond the BLOB's size or an index outside the list is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= Parameters.Blobs.size() ||
        static_cast<std::size_t>(length) > Parameters.Blobs[static_cast<std::size_t>(index)].size())
      GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    Pack(Parameters.Blobs[static_cast<std::size_t>(index)].data(), length);
  }
}

void TRemoteDataSession::UnpackParameters(TProcedureParameters& Parameters) {
  Parameters = {};
  std::uint16_t count = 0;
  UnpackFixed(count);
  // Every definition takes its whole size of the reply: a count the reply
  // cannot hold is refused before room for it is made (65,535 of them are
  // 50 MB).
  if (std::size_t{count} * sizeof(TFieldDefinition) >
      static_cast<std::size_t>(std::max(RemainingReplySize(), 0)))
    RaiseDamaged();
  std::vector<TFieldDefinition> definitions(count);
  std::size_t recordSize = 0;
  for (TFieldDefinition& d : definitions) {
    UnpackFixed(d);
    // The record is as long as its slots together: data sizes of 4 and 8 give 5 + 9 = 14. The
    // offsets come from the reply and are checked against this sum below.
    recordSize += std::size_t{d.DataSize} + 1;
  }
  std::vector<std::uint8_t> record(recordSize, 0);
  std::vector<std::vector<std::uint8_t>> blobs;
  struct TBlobSlot {
    std::size_t Offset;
    std::int32_t Index;
    std::int32_t Length;
  };
  std::vector<TBlobSlot> blobSlots;
  for (const TFieldDefinition& d : definitions) {
    const std::size_t slot = std::size_t{d.DataSize} + 1;
    if (std::size_t{d.Offset} + slot > record.size()) RaiseDamaged();
    std::uint8_t* bytes = record.data() + d.Offset;
    Unpack(bytes, static_cast<std::int32_t>(slot));
    if (!IsBlobParameter(d)) continue;
    if (d.DataSize < 8) RaiseDamaged();
    const std::int32_t length = SlotInt32(bytes + 1);
    // Checked before the allocation, so a damaged length cannot ask for more memory than the reply
    // has bytes left.
    if (length < 0 || length > RemainingReplySize()) RaiseDamaged();
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(length));
    const std::int32_t got = Unpack(blob.data(), length);
    blob.resize(static_cast<std::size_t>(got));
    blobSlots.push_back({d.Offset, static_cast<std::int32_t>(blobs.size()), got});
    blobs.push_back(std::move(blob));
  }
  // Each BLOB slot names its bytes by their index in the list (written
  // last, so that no other slot of a damaged block can overwrite it).
  for (const TBlobSlot& b : blobSlots) {
    std::memcpy(record.data() + b.Offset + 1, &b.Length, 4);
    std::memcpy(record.data() + b.Offset + 5, &b.Index, 4);
  }
  // Handed over only after everything was read; a damaged reply leaves Parameters empty, as set at
  // the start.
  Parameters.Definitions = std::move(definitions);
  Parameters.Record = std::move(record);
  Parameters.Blobs = std::move(blobs);
}

void TRemoteDataSession::CallRemoteProcedure(const std::string& ProcedureName,
                                             const TProcedureParameters& In,
                                             TProcedureParameters& Out) {
  // Cleared before In is packed, so In and Out must be different objects. Out stays empty if the
  // call fails or the session is not remote.
  Out = {};
  if (!IsRemote()) return;
  TProcedureParameters result;
  StartRemoteRequest();
  try {
    CheckForConnection(true);
    SetRequestCode(REQUEST_PROCEDURE);
    BeginPack();
    PackString(ProcedureName);
    PackParameters(In);
    EndPack();
    SendReceive();
    CheckForException();
    // Has to come before EndRemoteRequest, after which the idle trim may drop the reply.
    UnpackParameters(result);
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
  Out = std::move(result);
}

}  // namespace tarvel
