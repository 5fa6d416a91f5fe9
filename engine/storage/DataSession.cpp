// The engine session: creation defaults and the inside-engine mark.

#include "engine/storage/DataSession.h"

#include <cstdlib>

#include "engine/storage/DataEngine.h"

namespace tarvel {

namespace {

// The system's temporary folder as a path text ending in the delimiter.
std::string SystemTempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string result = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (result.back() != '/' && result.back() != '\\') result.push_back('/');
  return result;
}

}  // namespace

TDataSession::TDataSession(TDataEngine* Owner)
    : PrivateDirectory(SystemTempDirectory()), FOwner(Owner) {}

TDataSession::~TDataSession() = default;

void TDataSession::SetInsideEngine(bool Value) {
  if (Value == FInsideEngine) return;
  FInsideEngine = Value;
}

bool TDataSession::IsServer() const {
  return FOwner != nullptr && FOwner->IsServer && !FInsideEngine;
}

}  // namespace tarvel
