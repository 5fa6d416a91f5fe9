// The remote session's client socket: a connection whose wait a signal
// interrupts.

#include "engine/server/DataSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tarvel {
namespace {

void PauseMilliseconds(int Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// A signal whose handler does nothing, caught without SA_RESTART (as
// libFuzzer's and many programs' timers are): a system call it interrupts
// ends with EINTR.
class TInterruptingSignal {
 public:
  TInterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR2, &action, &FOld);
  }
  ~TInterruptingSignal() { ::sigaction(SIGUSR2, &FOld, nullptr); }
  TInterruptingSignal(const TInterruptingSignal&) = delete;
  TInterruptingSignal& operator=(const TInterruptingSignal&) = delete;

 private:
  struct sigaction FOld {};
};

// A listener on 127.0.0.1 whose queue of connections not yet accepted is
// full: the system drops a new connection's first packet, so its
// connect() waits for the packet to be sent again (a second later).
class TFullListener {
 public:
  TFullListener() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(FListen, 1), 0);
    EXPECT_EQ(::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Port = ntohs(address.sin_port);
    // A backlog of 1 holds two connections.
    for (int& filler : FFillers) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      EXPECT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    for (int i = 0; i < 5000 && Waiting() < 2; ++i) PauseMilliseconds(1);
    EXPECT_EQ(Waiting(), 2) << "the listener's queue is not full";
  }
  ~TFullListener() {
    for (int fd : FFillers) ::close(fd);
    Close();
  }
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;

  // Makes room for one more connection.
  void AcceptOne() { ::close(::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC)); }
  // The connection accepted last, after waiting for it.
  int AcceptLast() {
    int last = -1;
    for (pollfd p{FListen, POLLIN, 0}; ::poll(&p, 1, 5000) > 0; p = {FListen, POLLIN, 0}) {
      if (last >= 0) ::close(last);
      last = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (Waiting() == 0) break;
    }
    return last;
  }
  void Close() {
    if (FListen >= 0) ::close(FListen);
    FListen = -1;
  }
  int Port = 0;

 private:
  // Connections waiting to be accepted (what TCP_INFO reports for a
  // listener).
  unsigned Waiting() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(FListen, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_unacked;
  }
  int FListen = -1;
  int FFillers[2] = {-1, -1};
};

// True once the thread Tid of this process sleeps in connect().
bool SleepsInConnect(pid_t Tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(Tid) + "/syscall");
  long number = -1;
  return static_cast<bool>(file >> number) && number == SYS_connect;
}

TEST(DataSocketTest, AConnectionASignalInterruptsGoesOnToItsOutcome) {
  // The listener makes room (the connection is made) or goes away (the
  // connection is refused) after the signal interrupted the wait.
  struct TCase {
    const char* Name;
    bool Refuse;
  };
  for (const TCase& c : {TCase{"room made", false}, TCase{"listener gone", true}}) {
    SCOPED_TRACE(c.Name);
    TInterruptingSignal signal;
    TFullListener listener;
    std::atomic<pid_t> connecting{0};
    std::atomic<bool> done{false}, interrupted{false};
    const pthread_t client = ::pthread_self();
    std::thread server([&] {
      while (connecting.load() == 0) PauseMilliseconds(1);
      for (int i = 0; i < 10000 && !done.load() && !SleepsInConnect(connecting.load()); ++i)
        PauseMilliseconds(1);
      if (done.load()) return;
      interrupted = ::pthread_kill(client, SIGUSR2) == 0;
      PauseMilliseconds(20);
      if (c.Refuse)
        listener.Close();
      else
        listener.AcceptOne();
      // Signals go on arriving while the connection is being made.
      while (!done.load()) {
        ::pthread_kill(client, SIGUSR2);
        PauseMilliseconds(20);
      }
    });
    TDataSocket socket;
    int error = 0;
    connecting = static_cast<pid_t>(::syscall(SYS_gettid));
    try {
      socket.Open("", "127.0.0.1", listener.Port, "");
    } catch (const ESocketError& e) {
      error = e.ErrorNumber();
    }
    done = true;
    server.join();
    ASSERT_TRUE(interrupted.load()) << "the connection did not wait for the listener";
    if (c.Refuse) {
      EXPECT_EQ(error, ECONNREFUSED);
      EXPECT_FALSE(socket.IsOpen());
      continue;
    }
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(socket.IsOpen());
    // It is the connection the listener holds.
    const int accepted = listener.AcceptLast();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(socket.WriteSome("x", 1), 1);
    char got = 0;
    EXPECT_EQ(::recv(accepted, &got, 1, 0), 1);
    EXPECT_EQ(got, 'x');
    ::close(accepted);
  }
}

}  // namespace
}  // namespace tarvel
