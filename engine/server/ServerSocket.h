#pragma once
// The server's sockets: TBindServerSocket, a listener that hands each
// accepted connection to a connection thread of its own pool, and
// TDataClientSocket, the server end of one connection.
//
// Pool. Each listener keeps up to ThreadCacheSize idle connection threads
// for reuse; a connection that finds no idle thread gets a new one, and a
// thread whose connection ends goes back to the pool while fewer than
// ThreadCacheSize threads wait there, else it ends. Each pool thread makes
// its connection handler once (the factory) and serves one connection at a
// time with it. Connection threads run at lower-than-normal priority.
//
// Ports are bound with SO_REUSEADDR, so a server that stopped or died can
// bind its ports again at once.
//
// Admission: before a connection is handed over, the Admit hook may refuse
// it (the socket is then closed at once).
//
// Threads: Open and Close are called by the owner; the accept loop runs on
// a thread of its own; Close stops accepting, shuts every live connection
// down and waits for every pool thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/server/RemoteFrame.h"

namespace tarvel {

// The server end of one TCP connection. Close may be called from any
// thread (it shuts the connection down; the descriptor is released when the
// object goes).
class TDataClientSocket final : public TFrameChannel {
 public:
  TDataClientSocket(int Handle, std::string RemoteAddress);
  ~TDataClientSocket() override;
  TDataClientSocket(const TDataClientSocket&) = delete;
  TDataClientSocket& operator=(const TDataClientSocket&) = delete;

  // True when the socket becomes readable (or is closed by the peer) within
  // Timeout milliseconds.
  bool WaitForData(std::int32_t Timeout) override;
  std::int64_t ReadSome(void* Buffer, std::int32_t Size) override;
  std::int64_t ReadSomeWithin(void* Buffer, std::int32_t Size,
                              std::int32_t Milliseconds) override;
  std::int64_t WriteSome(const void* Buffer, std::int32_t Size) override;
  bool IsOpen() const override { return FOpen.load(); }
  void Close();
  const std::string& RemoteAddress() const { return FRemoteAddress; }

 private:
  const int FHandle;
  const std::string FRemoteAddress;
  std::atomic<bool> FOpen{true};
  // The socket's receive time-out (the connection thread's alone).
  std::int32_t FReceiveTimeout = 0;
};

// What a pool thread runs for each connection.
class TConnectionHandler {
 public:
  virtual ~TConnectionHandler() = default;
  // Serves one connection to its end.
  virtual void Serve(TDataClientSocket& Socket) = 0;
  // Asks a connection being served to end soon (the listener closes).
  virtual void Terminate() = 0;
};

class TBindServerSocket {
 public:
  using TThreadFactory = std::function<std::unique_ptr<TConnectionHandler>()>;
  // False refuses the connection (it is closed at once).
  using TAdmit = std::function<bool(const std::string& RemoteAddress)>;

  TBindServerSocket();
  ~TBindServerSocket();
  TBindServerSocket(const TBindServerSocket&) = delete;
  TBindServerSocket& operator=(const TBindServerSocket&) = delete;

  // Local address to bind; empty = all addresses.
  std::string Address;
  std::int32_t Port = 0;
  std::int32_t ThreadCacheSize = 10;
  TThreadFactory ThreadFactory;
  TAdmit Admit;

  // Binds, listens and starts accepting. Raises ESocketError when the port
  // cannot be bound. Port 0 binds a free port (BoundPort tells which).
  void Open();
  // Stops accepting, ends every connection and waits for the threads.
  void Close();
  bool Active() const { return FListenHandle >= 0; }
  std::int32_t BoundPort() const { return FBoundPort; }
  // Idle threads waiting in the pool, and connections being served.
  std::int32_t IdleThreadCount();
  std::int32_t BusyThreadCount();

 private:
  struct TPoolThread;
  void AcceptLoop();
  void Dispatch(int Handle, const std::string& RemoteAddress);
  void PoolThreadLoop(TPoolThread* Self);

  int FListenHandle = -1;
  std::int32_t FBoundPort = 0;
  std::atomic<bool> FStopping{false};
  std::thread FAcceptThread;

  std::mutex FPoolSection;
  std::condition_variable FPoolEvent;
  std::list<std::unique_ptr<TPoolThread>> FThreads;  // guarded by FPoolSection
  std::deque<TPoolThread*> FIdle;                    // guarded by FPoolSection
};

}  // namespace tarvel
