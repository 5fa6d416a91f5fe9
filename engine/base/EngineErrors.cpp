// TDataEngine's error members: RaiseError, the last-error context, the
// message table lookups and the translation of operating-system errors.

#include <cerrno>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorTable.h"
#include "platform/os/OSErrors.h"

namespace tarvel {

namespace {

constexpr const char* kUnknownErrorText = "An unknown error occurred";
constexpr std::size_t kMaxErrorStringLength = 254;

}  // namespace

void TDataEngine::RaiseError(TEngineErrorCode ErrorCode, const std::string& ErrorRemoteName,
                             const std::string& ErrorUserName,
                             const std::string& ErrorDatabaseName,
                             const std::string& ErrorTableName,
                             const std::string& ErrorFieldName,
                             const std::string& ErrorIndexName,
                             const std::string& ErrorMessage,
                             const std::string& ErrorProcedureName,
                             const std::string& ErrorScheduledEventName, std::int32_t ErrorLine,
                             std::int32_t ErrorColumn) {
  // The lock is held until the exception has been built from the context,
  // so a second thread's error cannot mix into this one's.
  std::lock_guard<TCriticalSection> lock(FErrorSection);
  ClearLastError();
  FLastErrorNumber = ErrorCode;
  FLastOSErrorNumber = FOSErrorNumber;
  FLastNativeOSErrorNumber = FNativeOSErrorNumber;
  FLastSocketErrorNumber = FSocketErrorNumber;
  FLastErrorRemoteName = ErrorRemoteName;
  FLastErrorUserName = ErrorUserName;
  FLastErrorDatabaseName = ErrorDatabaseName;
  FLastErrorTableName = ErrorTableName;
  FLastErrorFieldName = ErrorFieldName;
  FLastErrorIndexName = ErrorIndexName;
  FLastErrorMessage = ErrorMessage;
  FLastErrorProcedureName = ErrorProcedureName;
  FLastErrorEventName = ErrorScheduledEventName;
  FLastErrorLine = ErrorLine;
  FLastErrorColumn = ErrorColumn;
  FOSErrorNumber = 0;
  FNativeOSErrorNumber = 0;
  FSocketErrorNumber = 0;
  throw ETarvelEngineError(ErrorCode, *this);
}

void TDataEngine::RaiseError(TEngineErrorCode ErrorCode, const std::string& ErrorTableName) {
  RaiseError(ErrorCode, {}, {}, {}, ErrorTableName, {}, {}, {}, {}, {}, 0, 0);
}

void TDataEngine::ClearLastError() {
  std::lock_guard<TCriticalSection> lock(FErrorSection);
  FLastErrorNumber = TARVEL_NONE;
  FLastOSErrorNumber = 0;
  FLastNativeOSErrorNumber = 0;
  FLastSocketErrorNumber = 0;
  FLastErrorRemoteName.clear();
  FLastErrorUserName.clear();
  FLastErrorDatabaseName.clear();
  FLastErrorTableName.clear();
  FLastErrorFieldName.clear();
  FLastErrorIndexName.clear();
  FLastErrorMessage.clear();
  FLastErrorProcedureName.clear();
  FLastErrorEventName.clear();
  FLastErrorLine = 0;
  FLastErrorColumn = 0;
}

namespace {

// The message of entry with each placeholder filled by appendItem(text,
// item).
template <typename TAppendItem>
std::string FormatErrorMessage(const TErrorTableEntry* entry, const TAppendItem& appendItem) {
  // Each %s or %u takes the next context item of the entry; "%%" is a
  // literal percent sign. A placeholder without an item stays empty. The
  // text between placeholders goes in whole runs (every failed request of
  // a server client builds its message here).
  std::string result;
  result.reserve(kMaxErrorStringLength + 1);
  std::size_t next = 0;
  const char* run = entry->message;
  const char* p = entry->message;
  for (; *p != '\0'; ++p) {
    if (p[0] != '%') continue;
    if (p[1] == 's' || p[1] == 'u') {
      result.append(run, p);
      if (next < entry->fillCount && next < std::size(entry->fills))
        appendItem(result, entry->fills[next]);
      ++next;
      run = p + 2;
      ++p;
    } else if (p[1] == '%') {
      // The first percent sign stays in the run; the second is skipped.
      result.append(run, p + 1);
      run = p + 2;
      ++p;
    }
  }
  result.append(run, p);
  if (result.size() > kMaxErrorStringLength) result.resize(kMaxErrorStringLength);
  return result;
}

}  // namespace

std::string TDataEngine::GetErrorString(TEngineErrorCode ErrorCode) const {
  const TErrorTableEntry* entry = FindErrorTableEntry(ErrorCode);
  if (entry == nullptr || entry->message[0] == '\0') return kUnknownErrorText;

  std::lock_guard<TCriticalSection> lock(FErrorSection);
  auto appendItem = [this](std::string& Out, ErrorContextItem Item) {
    switch (Item) {
      case ErrorContextItem::ctxTable: Out += FLastErrorTableName; return;
      case ErrorContextItem::ctxIndex: Out += FLastErrorIndexName; return;
      case ErrorContextItem::ctxField: Out += FLastErrorFieldName; return;
      case ErrorContextItem::ctxDatabase: Out += FLastErrorDatabaseName; return;
      case ErrorContextItem::ctxUser: Out += FLastErrorUserName; return;
      case ErrorContextItem::ctxProcedure: Out += FLastErrorProcedureName; return;
      case ErrorContextItem::ctxEvent: Out += FLastErrorEventName; return;
      case ErrorContextItem::ctxRemote: Out += FLastErrorRemoteName; return;
      case ErrorContextItem::ctxMessage: Out += FLastErrorMessage; return;
      // Numbers print as unsigned 32-bit values.
      case ErrorContextItem::ctxLine:
        Out += std::to_string(static_cast<std::uint32_t>(FLastErrorLine));
        return;
      case ErrorContextItem::ctxColumn:
        Out += std::to_string(static_cast<std::uint32_t>(FLastErrorColumn));
        return;
      // The operating system's own error number: the engine code kept in
      // LastOSErrorNumber would only repeat the error's own code.
      case ErrorContextItem::ctxOSError:
        Out += std::to_string(static_cast<std::uint32_t>(FLastNativeOSErrorNumber));
        return;
    }
  };
  return FormatErrorMessage(entry, appendItem);
}

std::string EmptyContextErrorString(TEngineErrorCode ErrorCode) {
  const TErrorTableEntry* entry = FindErrorTableEntry(ErrorCode);
  if (entry == nullptr || entry->message[0] == '\0') return kUnknownErrorText;
  return FormatErrorMessage(entry, [](std::string& Out, ErrorContextItem Item) {
    // Numbers print as 0, texts stay empty.
    if (Item == ErrorContextItem::ctxLine || Item == ErrorContextItem::ctxColumn ||
        Item == ErrorContextItem::ctxOSError)
      Out += '0';
  });
}

void TDataEngine::GetErrorString(TEngineErrorCode ErrorCode, char* Msg) const {
  const std::string text = GetErrorString(ErrorCode);
  std::memcpy(Msg, text.data(), text.size());
  Msg[text.size()] = '\0';
}

std::int32_t TDataEngine::OSError() { return OSError(errno); }

std::int32_t TDataEngine::OSError(int NativeErrno) {
  const std::int32_t code = os::ErrnoToEngineCode(NativeErrno);
  std::lock_guard<TCriticalSection> lock(FErrorSection);
  FOSErrorNumber = code;
  FNativeOSErrorNumber = NativeErrno;
  return code;
}

TEngineErrorCode TDataEngine::ConvertExceptionToCode(const std::exception& E) {
  if (const auto* engineError = dynamic_cast<const ETarvelEngineError*>(&E))
    return engineError->ErrorCode;
  return TARVEL_OSUNKNOWN;
}

std::string TDataEngine::TranslateErrorConstant(std::uint16_t Value) {
  if (Value == TARVEL_NONE) return "TARVEL_NONE";
  const TErrorTableEntry* entry = FindErrorTableEntry(Value);
  return entry != nullptr ? entry->constant : "";
}

std::string TDataEngine::TranslateRequestConstant(std::uint16_t Value) {
  const char* name = FindRequestName(Value);
  return name != nullptr ? name : "";
}

}  // namespace tarvel
