// The blocking TCP client socket of a remote session.

#include "engine/server/DataSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/DataEngine.h"

namespace tarvel {

// The result is a byte count, 0 once the peer has closed its side, kNothingInTime, or -1 with
// errno set. ReceiveTimeout belongs to the handle and must travel with it from call to call.
std::int64_t ReceiveWithin(int Handle, void* Buffer, std::int32_t Size, std::int32_t Milliseconds,
                           std::int32_t& ReceiveTimeout) {
  int flags = 0;
  // MSG_DONTWAIT covers just this call and leaves the stored time-out alone. Setting SO_RCVTIMEO
  // to zero would mean the opposite, a wait without limit.
  if (Milliseconds <= 0) {
    flags = MSG_DONTWAIT;
  } else if (Milliseconds != ReceiveTimeout) {
    timeval limit{};
    // 1500 milliseconds become 1 second and 500000 microseconds; tv_usec has to stay below a
    // million.
    limit.tv_sec = Milliseconds / 1000;
    limit.tv_usec = static_cast<suseconds_t>(Milliseconds % 1000) * 1000;
    if (::setsockopt(Handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return -1;
    // Recorded only after the system took the value, so a failed call is tried again next time.
    ReceiveTimeout = Milliseconds;
  }
  for (;;) {
    const ssize_t n = ::recv(Handle, Buffer, static_cast<std::size_t>(Size), flags);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TFrameChannel::kNothingInTime;
    return n;
  }
}

std::int64_t ReceiveBlocking(int Handle, void* Buffer, std::int32_t Size) {
  for (;;) {
    const ssize_t n = ::recv(Handle, Buffer, static_cast<std::size_t>(Size), 0);
    // A receive time-out left on the socket ends a wait that goes on.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return n;
  }
}

bool ConnectBlocking(int Handle, const sockaddr* Address, socklen_t Length, int& Error) {
  if (::connect(Handle, Address, Length) == 0) return true;
  if (errno != EINTR) {
    Error = errno;
    return false;
  }
  // A signal ended the wait, not the connection: the system goes on making
  // it. It is writable once made or refused, and its pending error tells
  // which.
  pollfd p{Handle, POLLOUT, 0};
  for (;;) {
    // POLLOUT with no time limit; a further signal just starts the poll again.
    const int rc = ::poll(&p, 1, -1);
    if (rc > 0) break;
    if (rc < 0 && errno != EINTR) {
      Error = errno;
      return false;
    }
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  // If the pending error cannot be read, the reason for that stands in for it and the connection
  // counts as not made.
  if (::getsockopt(Handle, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
  if (pending == 0) return true;
  Error = pending;
  return false;
}

TDataSocket::~TDataSocket() { Close(); }

void TDataSocket::RaiseSocketError(int ErrorNumber) {
  GetDataEngine().SetSocketErrorNumber(ErrorNumber);
  throw ESocketError(ErrorNumber);
}

void TDataSocket::Open(const std::string& Host, const std::string& Address, std::int32_t Port,
                       const std::string& Service) {
  // Allows reopening an open socket and leaves FHandle at -1, which the test after the loop relies
  // on.
  Close();
  const std::string node = !Host.empty() ? Host : Address;
  // A port other than 0 wins over the service name. Port 0 with no service gives "0".
  const std::string service = Port != 0 || Service.empty() ? std::to_string(Port) : Service;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(node.empty() ? nullptr : node.c_str(), service.c_str(), &hints, &list) != 0 ||
      list == nullptr)
    RaiseSocketError(EHOSTUNREACH);
  // Each failed address overwrites this, so the error raised is that of the last one tried.
  int lastError = ECONNREFUSED;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (ConnectBlocking(fd, a->ai_addr, a->ai_addrlen, lastError)) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      FHandle = fd;
      // A new descriptor has no receive time-out. With an old 5000 kept here, ReceiveWithin would
      // skip setting 5000 and wait without limit.
      FReceiveTimeout = 0;
      break;
    }
    ::close(fd);
  }
  // Freed before the raise below, which leaves by exception.
  freeaddrinfo(list);
  if (FHandle < 0) RaiseSocketError(lastError);
}

void TDataSocket::Close() {
  DropReceived();
  if (FHandle >= 0) {
    ::shutdown(FHandle, SHUT_RDWR);
    ::close(FHandle);
    // Makes a second Close, such as the destructor's, skip the system calls.
    FHandle = -1;
  }
}

bool TDataSocket::WaitForData(std::int32_t Milliseconds) {
  if (FHandle < 0) return false;
  pollfd p{FHandle, POLLIN, 0};
  for (;;) {
    // poll takes a negative time as no limit, so it becomes 0 here: look once and return.
    const int rc = ::poll(&p, 1, Milliseconds < 0 ? 0 : Milliseconds);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

std::int64_t TDataSocket::ReadSome(void* Buffer, std::int32_t Size) {
  if (FHandle < 0) return -1;
  const std::int64_t n = ReceiveBlocking(FHandle, Buffer, Size);
  if (n < 0) GetDataEngine().SetSocketErrorNumber(errno);
  return n;
}

std::int64_t TDataSocket::ReadSomeWithin(void* Buffer, std::int32_t Size,
                                         std::int32_t Milliseconds) {
  if (FHandle < 0) return -1;
  const std::int64_t n = ReceiveWithin(FHandle, Buffer, Size, Milliseconds, FReceiveTimeout);
  // Tests for -1 alone, because kNothingInTime is an ordinary outcome and no socket error.
  if (n == -1) GetDataEngine().SetSocketErrorNumber(errno);
  return n;
}

std::int64_t TDataSocket::WriteSome(const void* Buffer, std::int32_t Size) {
  if (FHandle < 0) return -1;
  for (;;) {
    // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE result instead of a SIGPIPE.
    // Fewer bytes than Size may be taken; the caller sends the rest.
    const ssize_t n = ::send(FHandle, Buffer, static_cast<std::size_t>(Size), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) GetDataEngine().SetSocketErrorNumber(errno);
    return n;
  }
}

}  // namespace tarvel
