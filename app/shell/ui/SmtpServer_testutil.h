#pragma once
// A small SMTP server for tests on 127.0.0.1 (a port of its own): it takes
// every message it is given and keeps the envelope and the data.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::shell::testing {

struct TReceivedMail {
  std::string From;
  std::vector<std::string> Recipients;  // as given to RCPT TO, without "<>"
  std::string Data;                     // the message, dots unstuffed, CR LF kept
};

class TSmtpServer {
 public:
  TSmtpServer();
  ~TSmtpServer();
  TSmtpServer(const TSmtpServer&) = delete;
  TSmtpServer& operator=(const TSmtpServer&) = delete;

  int Port() const { return FPort; }
  std::vector<TReceivedMail> Received() const;

 private:
  void Serve();
  void Session(int fd);
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FMutex;
  std::vector<TReceivedMail> FReceived;
  std::thread FThread;
};

// A port on 127.0.0.1 where nothing listens (taken and let go again).
int UnusedPort();

}  // namespace tarvel::shell::testing
