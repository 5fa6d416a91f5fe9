// Stand-ins for the engine object's error and custom-function members, for
// the tests of this layer while the storage layer does not define them yet.
// Every definition is weak: once the storage library provides the real
// members, they take precedence and this file can go.

#include <cstring>
#include <new>

#include "engine/storage/DataEngine.h"
#include "engine/storage/EngineError.h"

namespace tarvel {
namespace {

// State of the stub, held outside the engine object: details of the last raised error, the
// registered definitions callback and the definitions it delivered.
struct TStubState {
  TEngineErrorCode Code = 0;
  std::string DatabaseName, TableName, Message;
  std::int32_t Line = 0, Column = 0;
  TCallbackPair<pGetFunctionsCallback> GetFunctions;
  std::vector<TFunctionDefinition> Functions;
};

TStubState& Stub() {
  // Constructed on the first call, so it is ready even for a caller that runs during static
  // initialization.
  static TStubState state;
  return state;
}

// Storage with the size and alignment of one engine object. No constructor runs on it here; the
// members below keep their data in Stub(), not in fields of the object.
alignas(TDataEngine) unsigned char gEngineStorage[sizeof(TDataEngine)];

// Byte 0 of FunctionName is the length and the text starts at byte 1. Just ASCII letters are
// folded, by subtracting 32 (97 'a' becomes 65 'A'), so "joined" matches "JOINED"; other bytes
// must be equal.
bool SameName(const TFunctionDefinition& d, const std::string& name) {
  const std::size_t len = d.FunctionName[0];
  if (len != name.size()) return false;
  for (std::size_t i = 0; i < len; ++i) {
    char a = static_cast<char>(d.FunctionName[1 + i]), b = name[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

__attribute__((weak)) TDataEngine& GetDataEngine() {
  return *std::launder(reinterpret_cast<TDataEngine*>(gEngineStorage));
}

// Takes its details from Stub() and ignores the engine argument, so RaiseError has to store them
// before it throws.
__attribute__((weak)) ETarvelEngineError::ETarvelEngineError(TEngineErrorCode errorCode,
                                                             const TDataEngine&)
    : std::runtime_error(Stub().Message) {
  ErrorCode = errorCode;
  ErrorDatabaseName = Stub().DatabaseName;
  ErrorTableName = Stub().TableName;
  ErrorMessage = Stub().Message;
  ErrorLine = Stub().Line;
  ErrorColumn = Stub().Column;
  EngineMessage = Stub().Message;
}

__attribute__((weak)) void TDataEngine::RaiseError(
    TEngineErrorCode ErrorCode, const std::string&, const std::string&,
    const std::string& ErrorDatabaseName, const std::string& ErrorTableName,
    const std::string&, const std::string&, const std::string& ErrorMessage, const std::string&,
    const std::string&, std::int32_t ErrorLine, std::int32_t ErrorColumn) {
  Stub().Code = ErrorCode;
  Stub().DatabaseName = ErrorDatabaseName;
  Stub().TableName = ErrorTableName;
  Stub().Message = ErrorMessage;
  Stub().Line = ErrorLine;
  Stub().Column = ErrorColumn;
  throw ETarvelEngineError(ErrorCode, *this);
}

__attribute__((weak)) void TDataEngine::RaiseError(TEngineErrorCode ErrorCode,
                                                   const std::string& ErrorTableName) {
  // Going through the long form also resets database name, message, line and column, so no detail
  // of an earlier error survives into this one.
  RaiseError(ErrorCode, {}, {}, {}, ErrorTableName, {}, {}, {}, {}, {}, 0, 0);
}

__attribute__((weak)) void TDataEngine::SetGetCustomFunctionsCallback(
    TClientData ClientData, pGetFunctionsCallback Callback) {
  Stub().GetFunctions.ClientData = ClientData;
  Stub().GetFunctions.Callback_ = Callback;
}

__attribute__((weak)) void TDataEngine::LoadFunctionDefinitions() {
  // Clearing first makes a second load replace the list, and leaves it empty when no callback is
  // set.
  Stub().Functions.clear();
  if (!Stub().GetFunctions) return;
  std::vector<TFunctionDefinition> defs(kMaxFunctionDefinitions);
  std::vector<TFunctionDefinition*> ptrs(kMaxFunctionDefinitions);
  for (int i = 0; i < kMaxFunctionDefinitions; ++i) {
    std::memset(&defs[static_cast<std::size_t>(i)], 0, sizeof(TFunctionDefinition));
    ptrs[static_cast<std::size_t>(i)] = &defs[static_cast<std::size_t>(i)];
  }
  std::uint16_t count = 0;
  // The last argument is the highest usable index, not the number of slots.
  Stub().GetFunctions.Callback_(Stub().GetFunctions.ClientData, count, ptrs.data(),
                                kMaxFunctionDefinitions - 1);
  (void)count;
  // The reported count is not consulted: a slot is in use when its name length is not 0. The
  // callback may have replaced pointers in ptrs, and definitions are copied because defs ends with
  // this call.
  for (auto* d : ptrs)
    if (d != nullptr && d->FunctionName[0] != 0) Stub().Functions.push_back(*d);
}

__attribute__((weak)) void TDataEngine::FreeFunctionDefinitions() { Stub().Functions.clear(); }

__attribute__((weak)) TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(
    const std::string& NameOfFunction) const {
  // The first of several equal names wins. The pointer leads into Functions, so the next load or
  // free invalidates it.
  for (auto& d : Stub().Functions)
    if (SameName(d, NameOfFunction)) return &d;
  return nullptr;
}

}  // namespace tarvel
