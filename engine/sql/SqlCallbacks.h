#pragma once
// Callback types an SQL statement forwards to its caller (client data
// first). Their Boolean results are not read by the statement.

#include <cstdint>
#include <string>

#include "engine/database/EngineCallbacks.h"

namespace tarvel {

// Progress of table statements: percent done.
using pProgressCallback = bool (*)(TClientData, std::uint16_t PercentDone);
// Progress of an SQL execution; the callback may set Abort to stop it.
using pAbortProgressCallback = bool (*)(TClientData, std::uint16_t PercentDone, bool& Abort);
// Data about to be lost (ALTER TABLE, CREATE INDEX): Cause is the
// TDataLossCause ordinal; the callback decides whether to go on and whether
// to be asked again.
using pDataLostCallback = bool (*)(TClientData, std::uint8_t Cause, const std::string& ContextInfo,
                                   bool& Continue, bool& StopAsking);

}  // namespace tarvel
