#pragma once
// A scripted database server for client tests: a TCP listener on
// 127.0.0.1 and a free port that serves each accepted connection with the
// next script of its list (connections beyond the list are closed at
// once). Scripts read request frames and answer with frames built by the
// shared codec, or drop the connection, or stall.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/RemoteFrame.h"

namespace tarvel::testing {

// One request as the peer received it.
struct TRecordedRequest {
  std::uint16_t Code = 0;
  std::vector<std::uint8_t> Frame;   // the bytes on the wire
  std::vector<std::string> Values;   // the body's values, in order
  std::uint32_t RequestNumber = 0;
  std::uint8_t CodeByte = 0;
};

class TPeerLink {
 public:
  explicit TPeerLink(int Handle) : FHandle(Handle) {}
  // The next request; nothing when the client closed or none arrived
  // within Milliseconds.
  std::optional<TRecordedRequest> Read(int Milliseconds = 30000);
  // Reads the next request and checks nothing; the code, or -1.
  int Expect(std::uint16_t Code, int Milliseconds = 30000);
  // Answers with ResultCode and Values (each packed with its length).
  void Reply(std::uint16_t ResultCode, const std::vector<std::string>& Values = {});
  void SendRaw(const std::vector<std::uint8_t>& Bytes);
  // The reply frame Reply would send.
  std::vector<std::uint8_t> BuildReply(std::uint16_t ResultCode,
                                       const std::vector<std::string>& Values);
  void Close();
  // Frames after this are enciphered with the transport key of Password.
  void Encipher(const std::string& Password);
  ~TPeerLink();

  std::vector<TRecordedRequest>* Log = nullptr;
  std::mutex* LogLock = nullptr;

 private:
  int FHandle;
  void* FCipher = nullptr;
};

class TScriptedPeer {
 public:
  using TScript = std::function<void(TPeerLink&)>;
  explicit TScriptedPeer(std::vector<TScript> Scripts);
  ~TScriptedPeer();
  std::int32_t Port() const { return FPort; }
  int Accepted() const { return FAccepted; }
  std::vector<TRecordedRequest> Requests();
  // The codes of the requests received, in order.
  std::vector<std::uint16_t> Codes();
  // Waits until every script has finished (at most Milliseconds).
  bool WaitDone(int Milliseconds = 30000);

 private:
  void Run();
  std::vector<TScript> FScripts;
  int FListen = -1;
  std::int32_t FPort = 0;
  std::atomic<int> FAccepted{0};
  std::atomic<int> FFinished{0};
  std::atomic<bool> FStop{false};
  std::mutex FLogLock;
  std::vector<TRecordedRequest> FLog;
  std::thread FThread;
};

// Value builders.
std::string I32(std::int32_t Value);
std::string U16(std::uint16_t Value);
std::string U8(std::uint8_t Value);
std::string I64(std::int64_t Value);
std::string Dbl(double Value);
template <typename T>
T As(const std::string& Value) {
  T v{};
  if (Value.size() == sizeof v) std::memcpy(&v, Value.data(), sizeof v);
  return v;
}

// Answers REQUEST_CONNECTPARAMS with session ID, version, build (for 4.23
// on) and an edition text.
void AnswerConnect(TPeerLink& Link, Currency Version = kRemoteEngineVersion,
                   std::int32_t SessionID = 77, std::int32_t Build = 1);
// Answers REQUEST_LOGIN with success.
void AnswerLogin(TPeerLink& Link);

}  // namespace tarvel::testing
