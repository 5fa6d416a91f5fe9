#include "app/shell/ui/LoopbackServer_testutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvel::shell::testing {
namespace {

int ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back.
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no test socket");
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

int UnusedPort() {
  int port = 0;
  ::close(ListenOnLoopback(port));
  return port;
}

TLoopbackServer::TLoopbackServer(TServe Serve) : FServe(std::move(Serve)) {
  FListen = ListenOnLoopback(FPort);
  FThread = std::thread([this] {
    while (!FStop) {
      pollfd p{FListen, POLLIN, 0};
      // The wait ends after 50 ms at the latest, so an idle thread soon sees FStop.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      FServe(fd, FStop);
      ::close(fd);
    }
  });
}

TLoopbackServer::~TLoopbackServer() {
  FStop = true;
  ::shutdown(FListen, SHUT_RDWR);
  // FListen is closed after the join because the thread uses it until then.
  FThread.join();
  ::close(FListen);
}

}  // namespace tarvel::shell::testing
