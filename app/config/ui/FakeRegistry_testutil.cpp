/*
 * Plays the taxpayer registry's web server for tests. The loopback server calls Answer with a
 * connected socket; Answer reads one request, splits it into a TFakeRequest, records it and sends
 * what the handler returns. Requests are recorded on the server's thread and read on the test's,
 * so FMutex guards the list.
 */
#include "app/config/ui/FakeRegistry_testutil.h"

#include <sys/socket.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/os/PathText.h"

namespace tarvel::config::testing {
namespace {

// Splits before decoding, so an encoded '&' or '=' stays part of its value: "a=1%262&b" gives a =
// "1&2" and b = "". Repeated names are all kept.
void ParseValues(const std::string& Text, std::multimap<std::string, std::string>& Values) {
  std::stringstream s(Text);
  for (std::string pair; std::getline(s, pair, '&');) {
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    Values.emplace(PercentDecoded(pair.substr(0, eq)), eq == std::string::npos ? "" : PercentDecoded(pair.substr(eq + 1)));
  }
}

}  // namespace

std::string PercentDecoded(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '+') out += ' ';
    else if (Text[i] == '%' && i + 2 < Text.size()) {
      out += static_cast<char>(std::stoi(Text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += Text[i];
    }
  }
  return out;
}

// The server may call Answer as soon as it exists, so it is built after the handler, mutex and
// list that Answer uses.
TFakeRegistry::TFakeRegistry(THandler Handler)
    : FHandler(std::move(Handler)), FServer([this](int fd, const std::atomic<bool>& stopping) { Answer(fd, stopping); }) {}

std::string TFakeRegistry::Host() const { return "127.0.0.1:" + std::to_string(FServer.Port()); }

std::vector<TFakeRequest> TFakeRegistry::Requests() const {
  // Returns a copy, so callers can walk it while further requests arrive.
  std::lock_guard<std::mutex> lock(FMutex);
  return FRequests;
}

std::vector<TFakeRequest> TFakeRegistry::RequestsTo(const std::string& Path) const {
  std::vector<TFakeRequest> out;
  for (const TFakeRequest& r : Requests())
    if (r.Path == Path) out.push_back(r);
  return out;
}

void TFakeRegistry::Answer(int fd, const std::atomic<bool>& Stopping) {
  std::string data;
  char chunk[4096];
  std::size_t headEnd;
  // A request may arrive in pieces, so reading goes on until the blank line that ends the head.
  // Part of the body may already be in data by then.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  TFakeRequest r;
  std::stringstream head(data.substr(0, headEnd));
  std::string line;
  std::getline(head, line);
  std::stringstream first(line);
  first >> r.Method >> r.Target;
  r.Path = r.Target.substr(0, r.Target.find('?'));
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = os::FoldedAscii(c);
    r.Headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  const std::size_t length = r.Headers.count("content-length") ? std::stoul(r.Headers["content-length"]) : 0;
  r.Body = data.substr(headEnd + 4);
  while (r.Body.size() < length) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    r.Body.append(chunk, static_cast<std::size_t>(n));
  }
  if (const auto q = r.Target.find('?'); q != std::string::npos) ParseValues(r.Target.substr(q + 1), r.Values);
  if (r.Method == "POST") ParseValues(r.Body, r.Values);
  {
    // Recorded before the handler runs, so a delayed answer's request is already visible. The lock
    // ends before the call, which lets a handler use Requests itself.
    std::lock_guard<std::mutex> lock(FMutex);
    FRequests.push_back(r);
  }
  const TFakeResponse a = FHandler(r);
  if (a.DelayMs > 0) {
    // Waits in short steps, so that the server stops promptly.
    for (int waited = 0; waited < a.DelayMs && !Stopping; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string reply = "HTTP/1.1 " + std::to_string(a.Status) + " " + a.Reason + "\r\nContent-Type: " + a.ContentType +
                      "\r\nContent-Length: " + std::to_string(a.Body.size()) + "\r\nConnection: close\r\n";
  for (const std::string& h : a.ExtraHeaders) reply += h + "\r\n";
  reply += "\r\n" + a.Body;
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace tarvel::config::testing
