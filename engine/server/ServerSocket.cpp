// The server's listener with its connection-thread pool, and the server end
// of a connection.

#include "engine/server/ServerSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/DataEngine.h"
#include "engine/server/DataSocket.h"

namespace tarvel {

// ---- TDataClientSocket ----------------------------------------------------------------------

TDataClientSocket::TDataClientSocket(int Handle, std::string RemoteAddress)
    : FHandle(Handle), FRemoteAddress(std::move(RemoteAddress)) {
  // Sends small writes at once instead of holding them back to be joined with later ones, which
  // would delay short replies.
  const int one = 1;
  ::setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TDataClientSocket::~TDataClientSocket() {
  // Shut down first, then release. Until the object goes the descriptor number stays taken, so a
  // Close from another thread cannot hit a number the system has given to a new connection.
  Close();
  ::close(FHandle);
}

void TDataClientSocket::Close() {
  // The exchange lets only the first caller shut the connection down. The shutdown also wakes a
  // thread that is blocked reading this socket, which is how the listener's Close ends a live
  // connection.
  if (FOpen.exchange(false)) ::shutdown(FHandle, SHUT_RDWR);
}

bool TDataClientSocket::WaitForData(std::int32_t Timeout) {
  if (!FOpen.load()) return false;
  pollfd p{FHandle, POLLIN, 0};
  for (;;) {
    // A negative Timeout counts as 0, since poll would take it as a wait without end.
    const int rc = ::poll(&p, 1, Timeout < 0 ? 0 : Timeout);
    if (rc < 0 && errno == EINTR) continue;
    // A hang-up or an error also counts as readable; the read that follows then reports it.
    return rc > 0;
  }
}

std::int64_t TDataClientSocket::ReadSome(void* Buffer, std::int32_t Size) {
  if (!FOpen.load()) return -1;
  return ReceiveBlocking(FHandle, Buffer, Size);
}

std::int64_t TDataClientSocket::ReadSomeWithin(void* Buffer, std::int32_t Size,
                                               std::int32_t Milliseconds) {
  if (!FOpen.load()) return -1;
  return ReceiveWithin(FHandle, Buffer, Size, Milliseconds, FReceiveTimeout);
}

std::int64_t TDataClientSocket::WriteSome(const void* Buffer, std::int32_t Size) {
  if (!FOpen.load()) return -1;
  for (;;) {
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return; without
    // it SIGPIPE would by default end the whole process. The call may take fewer bytes than Size,
    // and the caller must send the rest.
    const ssize_t n = ::send(FHandle, Buffer, static_cast<std::size_t>(Size), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// ---- TBindServerSocket ----------------------------------------------------------------------

struct TBindServerSocket::TPoolThread {
  std::thread Thread;
  std::unique_ptr<TConnectionHandler> Handler;
  std::unique_ptr<TDataClientSocket> Pending;  // guarded by the pool lock
  // Points at the socket owned by the thread's own loop, so it must be cleared before that socket
  // is destroyed.
  TDataClientSocket* Current = nullptr;        // guarded by the pool lock
  bool Finished = false;                       // guarded by the pool lock
};

TBindServerSocket::TBindServerSocket() = default;
TBindServerSocket::~TBindServerSocket() { Close(); }

namespace {

[[noreturn]] void RaiseListenError(int ErrorNumber) {
  GetDataEngine().SetSocketErrorNumber(ErrorNumber);
  throw ESocketError(ErrorNumber);
}

std::string PeerAddress(const sockaddr_storage& Peer) {
  char text[INET6_ADDRSTRLEN] = {};
  if (Peer.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(Peer).sin_addr, text, sizeof text);
  } else if (Peer.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(Peer);
    // An IPv4 client seen through an IPv6 socket is written in plain IPv4 form, from the last 4 of
    // the 16 address bytes, so that Admit gets one spelling per client. Other families give an
    // empty text.
    if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
      ::inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    }
  }
  return text;
}

// Connection threads run one step below normal priority.
void SocketLowerThreadPriority() {
  // On Linux the nice value belongs to the thread, so the kernel's thread id is used to leave the
  // rest of the process alone.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // A return of -1 is also a valid priority, so errno is cleared first and alone tells success.
  // Adding 1 lowers the priority: 0 becomes 1.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0) ::setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace

void TBindServerSocket::Open() {
  if (Active()) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(Port);
  if (::getaddrinfo(Address.empty() ? nullptr : Address.c_str(), service.c_str(), &hints,
                    &list) != 0 ||
      list == nullptr)
    RaiseListenError(EADDRNOTAVAIL);
  // Only the first address found is tried. SOCK_CLOEXEC keeps the listener out of programs the
  // process starts.
  const int fd = ::socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
  if (fd < 0) {
    // Copied at once, because the clean-up calls below may change errno.
    const int error = errno;
    ::freeaddrinfo(list);
    RaiseListenError(error);
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, list->ai_addr, list->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
    const int error = errno;
    ::freeaddrinfo(list);
    ::close(fd);
    RaiseListenError(error);
  }
  ::freeaddrinfo(list);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  // Read back from the socket, because with Port 0 the system chooses the number.
  FBoundPort = ntohs(bound.sin_port);
  FListenHandle = fd;
  // The handle and this flag are set before the thread starts, since its loop reads both; the flag
  // is still true after an earlier Close.
  FStopping = false;
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TBindServerSocket::AcceptLoop() {
  while (!FStopping.load()) {
    pollfd p{FListenHandle, POLLIN, 0};
    // Wakes every 100 ms, so that Close, which joins this thread, waits about that long at most
    // for an idle loop.
    const int rc = ::poll(&p, 1, 100);
    if (rc <= 0) continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(FListenHandle, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string address = PeerAddress(peer);
    // Admit runs on the accept thread, so a slow hook holds up every later connection.
    if (FStopping.load() || (Admit && !Admit(address))) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      continue;
    }
    Dispatch(fd, address);
  }
}

void TBindServerSocket::Dispatch(int Handle, const std::string& RemoteAddress) {
  // From here the object owns the descriptor, so each early return closes the connection.
  auto socket = std::make_unique<TDataClientSocket>(Handle, RemoteAddress);
  std::lock_guard<std::mutex> lock(FPoolSection);
  // Threads that left the pool have ended or are about to: join them.
  for (auto it = FThreads.begin(); it != FThreads.end();) {
    if ((*it)->Finished) {
      // Joining under the pool lock cannot deadlock: a thread sets Finished as its last step under
      // this lock, so once the flag is seen here the thread has already let the lock go.
      if ((*it)->Thread.joinable()) (*it)->Thread.join();
      it = FThreads.erase(it);
    } else {
      ++it;
    }
  }
  if (!FIdle.empty()) {
    TPoolThread* idle = FIdle.front();
    FIdle.pop_front();
    idle->Pending = std::move(socket);
    // All idle threads wait on the one event, and waking a single one might pick a thread whose
    // Pending is empty.
    FPoolEvent.notify_all();
    return;
  }
  auto thread = std::make_unique<TPoolThread>();
  thread->Handler = ThreadFactory ? ThreadFactory() : nullptr;
  if (!thread->Handler) return;
  thread->Pending = std::move(socket);
  TPoolThread* self = thread.get();
  FThreads.push_back(std::move(thread));
  self->Thread = std::thread([this, self] { PoolThreadLoop(self); });
}

void TBindServerSocket::PoolThreadLoop(TPoolThread* Self) {
  SocketLowerThreadPriority();
  std::unique_lock<std::mutex> lock(FPoolSection);
  for (;;) {
    FPoolEvent.wait(lock, [&] { return Self->Pending || FStopping.load(); });
    // Reached without a connection only when the listener is stopping; a connection already handed
    // over is still taken.
    if (!Self->Pending) break;
    std::unique_ptr<TDataClientSocket> socket = std::move(Self->Pending);
    Self->Current = socket.get();
    lock.unlock();
    try {
      Self->Handler->Serve(*socket);
    } catch (...) {
      // The handler logs what it can; a connection never takes its thread down.
    }
    socket->Close();
    lock.lock();
    // Cleared under the lock before the socket is destroyed, so that Close never calls into a dead
    // object. The destruction itself runs with the lock free.
    Self->Current = nullptr;
    lock.unlock();
    socket.reset();
    lock.lock();
    // With a ThreadCacheSize of 10, a thread that finds 10 others idle ends here instead of
    // joining them.
    if (FStopping.load() || static_cast<std::int32_t>(FIdle.size()) >= ThreadCacheSize) break;
    FIdle.push_back(Self);
  }
  Self->Finished = true;
}

void TBindServerSocket::Close() {
  if (!Active()) return;
  FStopping = true;
  // The accept thread goes first: after the join nothing polls the listening descriptor, and no
  // new pool thread can be added while the others are being ended.
  if (FAcceptThread.joinable()) FAcceptThread.join();
  ::close(FListenHandle);
  FListenHandle = -1;
  std::list<std::unique_ptr<TPoolThread>> threads;
  {
    std::lock_guard<std::mutex> lock(FPoolSection);
    for (auto& thread : FThreads) {
      thread->Handler->Terminate();
      if (thread->Current != nullptr) thread->Current->Close();
    }
    FIdle.clear();
    FPoolEvent.notify_all();
  }
  // Threads are joined outside the lock: a handler may still be finishing
  // its connection.
  for (;;) {
    std::unique_ptr<TPoolThread> thread;
    {
      std::lock_guard<std::mutex> lock(FPoolSection);
      if (FThreads.empty()) break;
      thread = std::move(FThreads.front());
      FThreads.pop_front();
    }
    // The record is kept until its thread has ended, because the loop still writes Current and
    // Finished to it.
    if (thread->Thread.joinable()) thread->Thread.join();
  }
}

std::int32_t TBindServerSocket::IdleThreadCount() {
  std::lock_guard<std::mutex> lock(FPoolSection);
  return static_cast<std::int32_t>(FIdle.size());
}

std::int32_t TBindServerSocket::BusyThreadCount() {
  std::lock_guard<std::mutex> lock(FPoolSection);
  std::int32_t busy = 0;
  // A connection handed over but not yet picked up by its thread counts as busy too.
  for (const auto& thread : FThreads)
    if (thread->Current != nullptr || thread->Pending) ++busy;
  return busy;
}

}  // namespace tarvel
