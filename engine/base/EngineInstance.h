#pragma once
// TTarvelEngineInstance: the process's engine instance, the owner of the one
// TDataEngine that GetDataEngine returns.
//
// The dataset components configure the engine through this instance: they
// write the engine object's settings while it is inactive and switch it on
// and off with SetActive. Only that much lives here; the rest of the
// instance (events, functions, server administration) belongs to the
// component layer above the engine.
//
// Threads: Active and SetActive are taken under the instance lock.

#include <memory>
#include <mutex>
#include <string>

#include "engine/base/DataEngine.h"

namespace tarvel {

class TTarvelEngineInstance {
 public:
  TTarvelEngineInstance();
  ~TTarvelEngineInstance();
  TTarvelEngineInstance(const TTarvelEngineInstance&) = delete;
  TTarvelEngineInstance& operator=(const TTarvelEngineInstance&) = delete;

  // The engine object, created and freed with the instance.
  TDataEngine* Handle() const { return FHandle.get(); }

  // The engine's Initialized flag.
  bool Active() const;
  // True: initializes the engine with LockFileName (its settings must have
  // been written before); false: resets it. Setting the current state again
  // does nothing.
  void SetActive(bool Value);

  // The lock file name handed to TDataEngine::Initialize.
  std::string LockFileName = "tarvel.lck";

  void LockInstance() const { FSection.lock(); }
  void UnlockInstance() const { FSection.unlock(); }

 private:
  std::unique_ptr<TDataEngine> FHandle;
  mutable std::recursive_mutex FSection;
};

// The process's engine instance, made on first use.
TTarvelEngineInstance& GetEngineInstance();

}  // namespace tarvel
