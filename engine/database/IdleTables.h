#pragma once
// TIdleTableKeeper: gives back the tables that SQL statements left open
// between statements once they have been idle for a while.
//
// A statement opens and closes its source tables; opening a table's three
// files costs more than a point SELECT itself. A local directory therefore
// keeps a source table whose last user closed it (no locks held, files
// open) in its idle list for the engine's KeptTablesIdleTime, and the next
// statement takes it back from there. While a table is kept, another
// process (or session) cannot open it exclusively, so one thread of the
// process closes every table kept longer than the idle time, whatever its
// session is doing.
//
// Threads: directories register here while their idle list is not empty
// and unregister when it empties or they are freed. The keeper's thread
// runs only while some directory is registered. Lock order: the keeper's
// lock, then a directory's idle lock; a directory never calls the keeper
// while it holds its own idle lock. A fork waits for the keeper's lock, so
// that the child finds it free; the child runs a thread of its own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel {

class TDataDirectory;

class TIdleTableKeeper {
 public:
  static TIdleTableKeeper& Instance();
  ~TIdleTableKeeper();

  void Register(TDataDirectory* Directory);
  // After this returns the keeper's thread no longer touches Directory.
  void Unregister(TDataDirectory* Directory);

 private:
  TIdleTableKeeper() = default;
  void Run();
  void BeforeFork();
  void AfterForkInChild();

  std::mutex FMutex;
  std::condition_variable FWake;
  std::vector<TDataDirectory*> FDirectories;  // guarded by FMutex
  std::thread FThread;
  bool FRunning = false;  // the thread's loop goes on; guarded by FMutex
  bool FStarted = false;  // the thread has entered its loop; guarded by FMutex
  std::condition_variable FStartedWake;
  bool FStopping = false;  // guarded by FMutex
};

}  // namespace tarvel
