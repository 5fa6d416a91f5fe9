/*
 * Owns the process's TDataEngine and switches it on and off under the instance lock, with
 * GetDataEngine as the shortcut to it.
 */
#include "engine/base/EngineInstance.h"

namespace tarvel {

TTarvelEngineInstance::TTarvelEngineInstance() : FHandle(std::make_unique<TDataEngine>()) {}

TTarvelEngineInstance::~TTarvelEngineInstance() {
  if (FHandle && FHandle->Initialized()) FHandle->Reset();
}

bool TTarvelEngineInstance::Active() const {
  std::lock_guard lock(FSection);
  return FHandle->Initialized();
}

void TTarvelEngineInstance::SetActive(bool Value) {
  std::lock_guard lock(FSection);
  // Compared under the lock, so two threads activating at once cause one Initialize.
  if (Value == FHandle->Initialized()) return;
  if (Value)
    FHandle->Initialize(LockFileName);
  else
    FHandle->Reset();
}

TTarvelEngineInstance& GetEngineInstance() {
  static TTarvelEngineInstance instance;
  return instance;
}

TDataEngine& GetDataEngine() { return *GetEngineInstance().Handle(); }

}  // namespace tarvel
