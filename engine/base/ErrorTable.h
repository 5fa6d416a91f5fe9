#pragma once
// The static message table behind TDataEngine::GetErrorString and
// TranslateErrorConstant / TranslateRequestConstant.

#include <cstdint>
#include <span>
#include <string>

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
// The message of a code as an error raised with an empty context shows it
// (its texts empty, its numbers 0), and the whole text of such an error
// (ETarvelEngineError::what()). Unlike GetErrorString they read none of
// the engine's last-error context: the server builds the replies of the
// requests it refuses with them, without raising.
std::string EmptyContextErrorString(TEngineErrorCode code);
std::string EmptyContextErrorText(TEngineErrorCode code);
// The name of a request code ("REQUEST_PING"), or nullptr.
const char* FindRequestName(std::uint16_t code);

}  // namespace tarvel
