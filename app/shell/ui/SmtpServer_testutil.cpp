#include "app/shell/ui/SmtpServer_testutil.h"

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
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no test socket");
  port = ntohs(a.sin_port);
  return fd;
}

bool SendAll(int fd, const std::string& s) {
  return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Reads one line (without CR LF); false when the peer is gone.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    if (auto eol = buffer.find("\r\n"); eol != std::string::npos) {
      line = buffer.substr(0, eol);
      buffer.erase(0, eol + 2);
      return true;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string Angle(const std::string& arg) {
  const auto open = arg.find('<'), close = arg.find('>');
  return open == std::string::npos || close == std::string::npos ? arg : arg.substr(open + 1, close - open - 1);
}

}  // namespace

int UnusedPort() {
  int port = 0;
  ::close(ListenOnLoopback(port));
  return port;
}

TSmtpServer::TSmtpServer() {
  FListen = ListenOnLoopback(FPort);
  FThread = std::thread([this] { Serve(); });
}

TSmtpServer::~TSmtpServer() {
  FStop = true;
  ::shutdown(FListen, SHUT_RDWR);
  FThread.join();
  ::close(FListen);
}

std::vector<TReceivedMail> TSmtpServer::Received() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FReceived;
}

void TSmtpServer::Serve() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Session(fd);
    ::close(fd);
  }
}

void TSmtpServer::Session(int fd) {
  std::string buffer, line;
  TReceivedMail mail;
  if (!SendAll(fd, "220 prueba ESMTP\r\n")) return;
  while (ReadLine(fd, buffer, line)) {
    std::string verb = line.substr(0, 4);
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string reply = "250 OK\r\n";
    if (verb == "EHLO") {
      reply = "250-prueba\r\n250 8BITMIME\r\n";
    } else if (verb == "MAIL") {
      mail = TReceivedMail{};
      mail.From = Angle(line);
    } else if (verb == "RCPT") {
      mail.Recipients.push_back(Angle(line));
    } else if (verb == "DATA") {
      if (!SendAll(fd, "354 go on\r\n")) return;
      while (ReadLine(fd, buffer, line) && line != ".") mail.Data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      std::lock_guard<std::mutex> lock(FMutex);
      FReceived.push_back(mail);
    } else if (verb == "QUIT") {
      SendAll(fd, "221 bye\r\n");
      return;
    } else if (verb != "HELO" && verb != "RSET" && verb != "NOOP") {
      reply = "502 not here\r\n";
    }
    if (!SendAll(fd, reply)) return;
  }
}

}  // namespace tarvel::shell::testing
