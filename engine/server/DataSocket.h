#pragma once
// TDataSocket: the blocking TCP client socket of a remote session.
//
// Open resolves the host name (or, when it is empty, the address; or, when
// the port is 0, the service name) and connects. Socket errors raise
// ESocketError ("Socket Error") after the error number was stored as the
// engine's pending socket error number; the frame transfer routines use the
// non-raising channel operations.
//
// Threads: one thread at a time (the session lock serialises its users).

#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/server/RemoteFrame.h"

namespace tarvel {

class ESocketError : public std::runtime_error {
 public:
  explicit ESocketError(int ErrorNumber)
      : std::runtime_error("Socket Error"), FErrorNumber(ErrorNumber) {}
  int ErrorNumber() const { return FErrorNumber; }

 private:
  int FErrorNumber;
};

// Receives at most Size bytes on the blocking socket Handle, waiting at
// most Milliseconds (0: not at all) for the first: the wait is the
// socket's receive time-out, so waiting and reading take one system call.
// The time-out is set only when it changes; ReceiveTimeout holds what it
// was set to (0: none). Answers as TFrameChannel::ReadSomeWithin; errno
// tells a failure.
std::int64_t ReceiveWithin(int Handle, void* Buffer, std::int32_t Size, std::int32_t Milliseconds,
                           std::int32_t& ReceiveTimeout);
// Receives at most Size bytes on Handle, waiting as long as it takes
// whatever receive time-out ReceiveWithin left on it.
std::int64_t ReceiveBlocking(int Handle, void* Buffer, std::int32_t Size);

// Connects the blocking socket Handle to Address, waiting as long as a
// blocking connect waits. A signal caught meanwhile does not end it: the
// system goes on making the connection (POSIX), so the wait goes on until
// it is made or refused. False, with the error number in Error, when it is
// not made.
bool ConnectBlocking(int Handle, const sockaddr* Address, socklen_t Length, int& Error);

class TDataSocket final : public TFrameChannel {
 public:
  TDataSocket() = default;
  ~TDataSocket() override;
  TDataSocket(const TDataSocket&) = delete;
  TDataSocket& operator=(const TDataSocket&) = delete;

  // Raises ESocketError when no address answers.
  void Open(const std::string& Host, const std::string& Address, std::int32_t Port,
            const std::string& Service);
  void Close();

  // True when the socket becomes readable (or is closed by the peer) within
  // Milliseconds.
  bool WaitForData(std::int32_t Milliseconds) override;
  std::int64_t ReadSome(void* Buffer, std::int32_t Size) override;
  std::int64_t ReadSomeWithin(void* Buffer, std::int32_t Size,
                              std::int32_t Milliseconds) override;
  std::int64_t WriteSome(const void* Buffer, std::int32_t Size) override;
  bool IsOpen() const override { return FHandle >= 0; }

 private:
  [[noreturn]] void RaiseSocketError(int ErrorNumber);
  int FHandle = -1;
  std::int32_t FReceiveTimeout = 0;
};

}  // namespace tarvel
