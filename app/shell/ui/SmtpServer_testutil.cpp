/*
 * Plays the server side of an SMTP conversation for tests. TLoopbackServer hands each connection
 * to Session, which reads commands line by line, gathers one mail and stores it in FReceived when
 * its data ends. FMutex guards that list between the session and the test calling Received().
 */
#include "app/shell/ui/SmtpServer_testutil.h"

#include <sys/socket.h>

#include <cctype>

namespace tarvel::shell::testing {
namespace {

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
// the test program.
bool SendAll(int fd, const std::string& s) {
  return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Reads one line (without CR LF); false when the peer is gone.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
  // Bytes past the line stay in buffer for the next call, since one recv may bring several lines
  // or half of one.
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

// "MAIL FROM:<ana>" gives "ana"; without both brackets the whole text comes back.
std::string Angle(const std::string& arg) {
  const auto open = arg.find('<'), close = arg.find('>');
  return open == std::string::npos || close == std::string::npos ? arg : arg.substr(open + 1, close - open - 1);
}

}  // namespace

TSmtpServer::TSmtpServer() : FServer([this](int fd, const std::atomic<bool>&) { Session(fd); }) {}

std::vector<TReceivedMail> TSmtpServer::Received() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FReceived;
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
      // A new MAIL drops the previous envelope, so mails sent over one connection don't mix.
      mail = TReceivedMail{};
      mail.From = Angle(line);
    } else if (verb == "RCPT") {
      mail.Recipients.push_back(Angle(line));
    } else if (verb == "DATA") {
      if (!SendAll(fd, "354 go on\r\n")) return;
      while (ReadLine(fd, buffer, line) && line != ".") mail.Data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      // The mail is stored before the 250 goes out, so a client that has its reply finds the mail
      // in Received().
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
