// ETarvelEngineError: built from the engine's last-error context.

#include "engine/base/EngineError.h"

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorTable.h"

namespace tarvel {

namespace {

// "TARVEL Engine Error # %u %s" with the code and the engine's message.
std::string ComposeText(TEngineErrorCode ErrorCode, const std::string& EngineMessage) {
  // The code prints in decimal after the fixed prefix, so code 9729 gives "TARVEL Engine Error #
  // 9729 " followed by the message.
  return "TARVEL Engine Error # " + std::to_string(static_cast<unsigned>(ErrorCode)) + " " +
         EngineMessage;
}

}  // namespace

// The context must be in the engine's last-error fields before this runs, because GetErrorString
// reads its fills from there, once for what() and once for EngineMessage. RaiseError still holds
// FErrorSection here and GetErrorString takes it again, so that lock has to be re-entrant.
ETarvelEngineError::ETarvelEngineError(TEngineErrorCode errorCode, const TDataEngine& engine)
    : std::runtime_error(ComposeText(errorCode, engine.GetErrorString(errorCode))),
      ErrorCode(errorCode),
      ErrorRemoteName(engine.FLastErrorRemoteName),
      ErrorUserName(engine.FLastErrorUserName),
      ErrorDatabaseName(engine.FLastErrorDatabaseName),
      ErrorTableName(engine.FLastErrorTableName),
      ErrorFieldName(engine.FLastErrorFieldName),
      ErrorIndexName(engine.FLastErrorIndexName),
      ErrorMessage(engine.FLastErrorMessage),
      ErrorProcedureName(engine.FLastErrorProcedureName),
      ErrorEventName(engine.FLastErrorEventName),
      ErrorLine(engine.FLastErrorLine),
      ErrorColumn(engine.FLastErrorColumn),
      OSErrorCode(engine.FLastOSErrorNumber),
      SocketErrorCode(engine.FLastSocketErrorNumber),
      NativeOSErrorCode(engine.FLastNativeOSErrorNumber),
      EngineMessage(engine.GetErrorString(errorCode)) {}

std::string EmptyContextErrorText(TEngineErrorCode code) {
  return ComposeText(code, EmptyContextErrorString(code));
}

// RaiseError ends in a throw, which is what keeps the noreturn promise of the declaration.
void RaiseEngineError(TEngineErrorCode errorCode) { GetDataEngine().RaiseError(errorCode); }

}  // namespace tarvel
