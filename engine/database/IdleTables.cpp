#include "engine/database/IdleTables.h"

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

TIdleTableKeeper& TIdleTableKeeper::Instance() {
  static TIdleTableKeeper keeper;
  return keeper;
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
  if (std::find(FDirectories.begin(), FDirectories.end(), Directory) != FDirectories.end())
    return;
  FDirectories.push_back(Directory);
  if (FRunning) return;
  // A thread that found the list empty has left its loop; it ends without
  // touching anything else.
  if (FThread.joinable()) FThread.join();
  FRunning = true;
  FThread = std::thread([this] { Run(); });
}

void TIdleTableKeeper::Unregister(TDataDirectory* Directory) {
  std::lock_guard lock(FMutex);
  FDirectories.erase(std::remove(FDirectories.begin(), FDirectories.end(), Directory),
                     FDirectories.end());
}

void TIdleTableKeeper::Run() {
  std::unique_lock lock(FMutex);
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
