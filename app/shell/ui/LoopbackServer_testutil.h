#pragma once
// A TCP server for tests on 127.0.0.1 (a port the system chooses): one
// thread accepts the connections one after the other and hands each to
// Serve, which talks to the peer; the connection is closed afterwards.

#include <atomic>
#include <functional>
#include <thread>

namespace tarvel::shell::testing {

class TLoopbackServer {
 public:
  // Serve(fd, stopping) runs on the server's thread for each connection.
  using TServe = std::function<void(int Fd, const std::atomic<bool>& Stopping)>;
  explicit TLoopbackServer(TServe Serve);
  // Stops accepting and waits for the connection being served.
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return FPort; }

 private:
  TServe FServe;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens (taken and let go again).
int UnusedPort();

}  // namespace tarvel::shell::testing
