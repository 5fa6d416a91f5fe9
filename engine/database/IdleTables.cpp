#include "engine/database/IdleTables.h"

#include <pthread.h>

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

TIdleTableKeeper& TIdleTableKeeper::Instance() {
  static TIdleTableKeeper keeper;
  static const bool forkHandlers = [] {
    // A fork copies only the forking thread: the keeper's lock must not be
    // copied held by the keeper's thread, which the child does not have.
    ::pthread_atfork([] { keeper.BeforeFork(); }, [] { keeper.FMutex.unlock(); },
                     [] { keeper.AfterForkInChild(); });
    return true;
  }();
  (void)forkHandlers;
  return keeper;
}

void TIdleTableKeeper::BeforeFork() {
  FMutex.lock();
  // A thread that has left its loop may still be ending (freeing what it
  // held): the fork waits for it, as it waits for a running thread to be
  // back in its wait.
  if (!FRunning && FThread.joinable()) FThread.join();
}

void TIdleTableKeeper::AfterForkInChild() {
  // The parent's thread does not run here: its handle is dropped unjoined
  // (and never destroyed), and the next registration starts the child's own
  // thread for the directories the child inherited.
  if (FThread.joinable()) new std::thread(std::move(FThread));
  FRunning = false;
  FMutex.unlock();
}

TIdleTableKeeper::~TIdleTableKeeper() {
  std::unique_lock lock(FMutex);
  FStopping = true;
  FWake.notify_all();
  lock.unlock();
  if (FThread.joinable()) FThread.join();
}

void TIdleTableKeeper::Register(TDataDirectory* Directory) {
  std::unique_lock lock(FMutex);
  if (FStopping) return;
  if (std::find(FDirectories.begin(), FDirectories.end(), Directory) == FDirectories.end())
    FDirectories.push_back(Directory);
  if (FRunning) return;
  // A thread that found the list empty has left its loop; it ends without
  // touching anything else.
  if (FThread.joinable()) FThread.join();
  FRunning = true;
  FStarted = false;
  FThread = std::thread([this] { Run(); });
  // Once the thread runs its loop it is past its own start-up, which a fork
  // must not copy half done.
  FStartedWake.wait(lock, [this] { return FStarted; });
}

void TIdleTableKeeper::Unregister(TDataDirectory* Directory) {
  std::lock_guard lock(FMutex);
  FDirectories.erase(std::remove(FDirectories.begin(), FDirectories.end(), Directory),
                     FDirectories.end());
}

void TIdleTableKeeper::Run() {
  std::unique_lock lock(FMutex);
  FStarted = true;
  FStartedWake.notify_all();
  while (!FStopping && !FDirectories.empty()) {
    const std::uint32_t idle = std::max<std::uint32_t>(GetDataEngine().KeptTablesIdleTime, 1);
    // A table is given back between its idle time and a quarter more.
    const auto step = std::chrono::milliseconds(std::clamp<std::uint32_t>(idle / 4, 10, 500));
    FWake.wait_for(lock, step, [this] { return FStopping; });
    if (FStopping) break;
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = FDirectories.size(); i-- > 0;) {
      if (!FDirectories[i]->GiveBackIdleTables(now)) FDirectories.erase(FDirectories.begin() + i);
    }
  }
  FRunning = false;
}

}  // namespace tarvel
