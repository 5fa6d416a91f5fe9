// The engine session: creation defaults and the inside-engine mark.

#include "engine/storage/DataSession.h"

#include "engine/storage/DataEngine.h"
#include "engine/storage/OSRoutines.h"

namespace tarvel {

TDataSession::TDataSession(TDataEngine* Owner)
    : PrivateDirectory(GetTempDirName()), FOwner(Owner) {}

TDataSession::~TDataSession() = default;

void TDataSession::SetInsideEngine(bool Value) {
  if (Value == FInsideEngine) return;
  FInsideEngine = Value;
}

bool TDataSession::IsServer() const {
  return FOwner != nullptr && FOwner->IsServer && !FInsideEngine;
}

}  // namespace tarvel
