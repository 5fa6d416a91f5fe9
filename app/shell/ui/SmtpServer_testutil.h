#pragma once
// A small SMTP server for tests on 127.0.0.1 (a port of its own): it takes
// every message it is given and keeps the envelope and the data.

#include <mutex>
#include <string>
#include <vector>

#include "app/shell/ui/LoopbackServer_testutil.h"

namespace tarvel::shell::testing {

struct TReceivedMail {
  std::string From;
  std::vector<std::string> Recipients;  // as given to RCPT TO, without "<>"
  std::string Data;                     // the message, dots unstuffed, CR LF kept
};

class TSmtpServer {
 public:
  TSmtpServer();
  TSmtpServer(const TSmtpServer&) = delete;
  TSmtpServer& operator=(const TSmtpServer&) = delete;

  int Port() const { return FServer.Port(); }
  std::vector<TReceivedMail> Received() const;

 private:
  void Session(int fd);
  mutable std::mutex FMutex;
  std::vector<TReceivedMail> FReceived;
  TLoopbackServer FServer;  // last: stopped before the rest goes
};

}  // namespace tarvel::shell::testing
