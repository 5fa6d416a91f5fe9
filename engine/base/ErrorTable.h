#pragma once
// The static message table behind TDataEngine::GetErrorString and
// TranslateErrorConstant / TranslateRequestConstant.

#include <cstdint>
#include <span>

#include "engine/base/ErrorCodes.h"

namespace tarvel {

// Which piece of the last-error context fills a placeholder of a message.
enum class ErrorContextItem : std::uint8_t {
  ctxTable, ctxIndex, ctxField, ctxDatabase, ctxUser, ctxProcedure,
  ctxEvent, ctxRemote, ctxMessage, ctxLine, ctxColumn, ctxOSError,
};

struct TErrorTableEntry {
  TEngineErrorCode code;
  const char* constant;     // "" when the code has no constant name
  const char* message;      // printf-style: %s texts, %u numbers
  ErrorContextItem fills[4];
  std::uint8_t fillCount;
};

// The entry of a code, or nullptr for a code without a message.
const TErrorTableEntry* FindErrorTableEntry(TEngineErrorCode code);
std::span<const TErrorTableEntry> ErrorTableEntries();
// The name of a request code ("REQUEST_PING"), or nullptr.
const char* FindRequestName(std::uint16_t code);

}  // namespace tarvel
