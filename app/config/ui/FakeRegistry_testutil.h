#pragma once
// A fake taxpayer registry for tests: an HTTP server on 127.0.0.1 (its own
// thread and port) that answers each request through a handler and keeps
// every request it got.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/ui/LoopbackServer_testutil.h"

namespace tarvel::config::testing {

struct TFakeRequest {
  std::string Method;   // "GET", "POST"
  std::string Target;   // path and query as sent
  std::string Path;     // before '?'
  std::map<std::string, std::string> Headers;  // lower-case names
  std::string Body;
  // The query's (or the form body's) values, percent-decoded.
  std::multimap<std::string, std::string> Values;
};

struct TFakeResponse {
  int Status = 200;
  std::string Reason = "OK";
  std::string ContentType = "text/html; charset=utf-8";
  std::string Body;
  std::vector<std::string> ExtraHeaders;  // "Set-Cookie: a=b"
  int DelayMs = 0;                        // before anything is sent
};

class TFakeRegistry {
 public:
  using THandler = std::function<TFakeResponse(const TFakeRequest&)>;
  explicit TFakeRegistry(THandler Handler);
  TFakeRegistry(const TFakeRegistry&) = delete;
  TFakeRegistry& operator=(const TFakeRegistry&) = delete;

  // "127.0.0.1:<port>"
  std::string Host() const;
  std::vector<TFakeRequest> Requests() const;
  // The requests whose path is Path.
  std::vector<TFakeRequest> RequestsTo(const std::string& Path) const;

 private:
  void Answer(int fd, const std::atomic<bool>& Stopping);
  THandler FHandler;
  mutable std::mutex FMutex;
  std::vector<TFakeRequest> FRequests;
  shell::testing::TLoopbackServer FServer;  // last: stopped before the rest goes
};

// Percent-decodes a query or form value ('+' is a blank).
std::string PercentDecoded(const std::string& Text);

}  // namespace tarvel::config::testing
