#pragma once
// Callback types and owned attachments shared by sessions, database
// directories and cursors.
//
// Each callback receives its client data first (handed back exactly as it
// was installed) and answers a Boolean that the engine reads only where the
// caller says so.

#include <cstdint>
#include <exception>
#include <string>

#include "engine/base/DataEngine.h"

namespace tarvel {

// Progress of multi-step work (verify, repair, upgrade, backup, restore):
// Step names the current step.
using pSteppedProgressCallback = bool (*)(TClientData, const std::string& Step,
                                          std::uint16_t PercentDone);
// One line of a verify, repair, upgrade, backup or restore log.
using pLogCallback = bool (*)(TClientData, const std::string& LogMessage);

// Base of the objects that the component layer attaches to a session
// (CallbackSessionObject) or a database directory (CallbackDatabaseObject);
// the session or directory owns the object and frees it with itself.
class TCallbackObject {
 public:
  virtual ~TCallbackObject() = default;
};

// The silent abort: raised when the user declines to go on (for example a
// refused reconnection). Callers report no message for it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace tarvel
