#pragma once
// ETarvelEngineError: the one exception that leaves the engine.
//
// It is raised only through TDataEngine::RaiseError (or RaiseEngineError),
// which copies the engine's last-error context into the exception while the
// engine's error lock is held, so one exception always carries the complete
// context of its own error.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/base/ErrorCodes.h"

namespace tarvel {

class TDataEngine;

class ETarvelEngineError : public std::runtime_error {
 public:
  // Builds the exception from the engine's current last-error context.
  // REQUIRES: the caller holds the engine's error lock.
  ETarvelEngineError(TEngineErrorCode errorCode, const TDataEngine& engine);

  TEngineErrorCode ErrorCode = 0;
  std::string ErrorRemoteName;
  std::string ErrorUserName;
  std::string ErrorDatabaseName;
  std::string ErrorTableName;
  std::string ErrorFieldName;
  std::string ErrorIndexName;
  std::string ErrorMessage;
  std::string ErrorProcedureName;
  std::string ErrorEventName;
  std::int32_t ErrorLine = 0;
  std::int32_t ErrorColumn = 0;
  std::int32_t OSErrorCode = 0;
  std::int32_t SocketErrorCode = 0;
  // The operating system's own error number (errno) of the failure behind
  // OSErrorCode, when there was one; message 11047 shows it.
  std::int32_t NativeOSErrorCode = 0;

  // The translated message alone (without the "TARVEL Engine Error # "
  // prefix), as GetErrorString gave it.
  std::string EngineMessage;
};

// Raises ETarvelEngineError for ErrorCode with an empty context, through
// GetDataEngine().RaiseError (which records it as the last error).
[[noreturn]] void RaiseEngineError(TEngineErrorCode errorCode);

}  // namespace tarvel
