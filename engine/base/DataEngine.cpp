// TDataEngine: life cycle, signature, versions, custom functions and the
// freeing of the sessions and files it owns.

#include "engine/base/DataEngine.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "engine/base/Locales.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

// ---- accessor -----------------------------------------------------------------

// GetDataEngine returns the process's engine object (ProcessEngine.cpp); the
// engine instance of the component layer wraps it as its Handle.

// ---- life cycle -----------------------------------------------------------------

TDataEngine::TDataEngine() { SetSignature(kDefaultSignature); }

TDataEngine::~TDataEngine() { Reset(); }

void TDataEngine::Initialize(const std::string& LockFile, const std::string& ServerName,
                             const std::string& ServerDescription,
                             const std::string& ServerMainAddress, std::int32_t ServerMainPort,
                             std::int32_t ServerMainThreadCacheSize,
                             const std::string& ServerAdminAddress, std::int32_t ServerAdminPort,
                             std::int32_t ServerAdminThreadCacheSize, bool ServerEncryptedOnly,
                             const std::string& ServerEncryptionPassword,
                             const std::string& ServerConfigFileName,
                             const std::string& ServerConfigPassword) {
  PopulateLocales();
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^ (GetProcessID() << 16) ^ GetTicks());
  // Only the Windows 9x platform (identifier 1) at version 4.0 is Windows 95.
  IsWindows95 = OSPlatformID() == 1 && OSVersionCurr() == 4 * kCurrencyScale;
  LockFileName = LockFile;

  // Limits and lock-byte layout. The lock ranges count downward from the
  // two lock bytes, beyond any data a table file of MaximumFileSize holds.
  // Every process that shares a database must use the same layout: these
  // values are embedded in the locking protocol, do not change them.
  if (LargeFileSupport) {
    MaximumFileSize = 128000000000LL;
    MaximumNumRecords = 1000000000;
    FileLockByte = 0x7FFFFFFFFFFFFFFFLL;
    RecordLockByte = 0x7FFFFFFFFFFFFFFFLL;
  } else {
    MaximumFileSize = 4000000000LL;
    MaximumNumRecords = 200000000;
    FileLockByte = 0xFFFFFFFFLL;
    RecordLockByte = 0xFFFFFFFFLL;
  }
  FileLockRange = 0xFFFF;
  TransLockRange = 4096;
  ReadLockRange = 0xFFFF;
  WriteLockRange = 0xFFFF;
  TransWriteLockRange = 4096LL * 0xFFFF;
  RecordLockRange = MaximumNumRecords;
  SemaphoreLockRange = 1024;
  TransLockByte = FileLockByte - FileLockRange;
  ReadLockByte = TransLockByte - TransLockRange;
  WriteLockByte = ReadLockByte;
  TransWriteLockByte = ReadLockByte;
  SemaphoreLockByte = RecordLockByte - RecordLockRange;

  LoadFunctionDefinitions();
  // Server mode: the database server object is made by the server layer
  // (SetDataServerMaker); a configuration it cannot read stops the start.
  TDataServerArgs args;
  args.Name = ServerName;
  args.Description = ServerDescription;
  args.MainAddress = ServerMainAddress;
  args.MainPort = ServerMainPort;
  args.MainThreadCacheSize = ServerMainThreadCacheSize;
  args.AdminAddress = ServerAdminAddress;
  args.AdminPort = ServerAdminPort;
  args.AdminThreadCacheSize = ServerAdminThreadCacheSize;
  args.EncryptedOnly = ServerEncryptedOnly;
  args.EncryptionPassword = ServerEncryptionPassword;
  args.ConfigFileName = ServerConfigFileName;
  args.ConfigPassword = ServerConfigPassword;
  MakeServer(args);
  FInitialized = true;
}

void TDataEngine::Reset() {
  FServer.reset();
  CloseAllDataSessions();
  FreeFunctionDefinitions();
  {
    std::lock_guard<TCriticalSection> lock(FPhysicalFileListSection);
    FreePhysicalFiles();
  }
  {
    std::lock_guard<TCriticalSection> lock(FMemoryFileListSection);
    FreeMemoryFiles();
  }
  ClearLocales();
  FInitialized = false;
}

void TDataEngine::SetSignature(const std::string& Value) {
  FSignature = Value;
  MD5String(FSignature, FSignatureDigest);
}

// ---- versions of table files ------------------------------------------------------

bool TDataEngine::ValidVersion(std::uint8_t VersionByte) { return VersionByte <= 6; }

std::string TDataEngine::VersionToStr(std::uint8_t VersionByte) {
  static constexpr const char* kVersions[] = {"1.00", "1.02", "1.04", "1.08",
                                              "2.00", "3.00", "4.00"};
  return ValidVersion(VersionByte) ? kVersions[VersionByte] : "";
}

// ---- sessions ------------------------------------------------------------------------

void TDataEngine::CloseAllDataSessions() {
  std::lock_guard<TCriticalSection> lock(FDataSessionSection);
  while (!FDataSessionList.empty()) {
    TEngineOwned<TDataSession> doomed = std::move(FDataSessionList.back());
    FDataSessionList.pop_back();
    doomed.reset();
  }
}

// ---- file lists -------------------------------------------------------------------------

void TDataEngine::FreePhysicalFiles() {
  while (!FPhysicalFileList.empty()) {
    TEngineOwned<TBaseFile> doomed = std::move(FPhysicalFileList.back());
    FPhysicalFileList.pop_back();
    doomed.reset();
  }
}

void TDataEngine::FreeMemoryFiles() {
  while (!FMemoryFileList.empty()) {
    TEngineOwned<TBaseFile> doomed = std::move(FMemoryFileList.back());
    FMemoryFileList.pop_back();
    doomed.reset();
  }
}

// ---- custom functions ---------------------------------------------------------------------

void TDataEngine::SetGetCustomFunctionsCallback(TClientData ClientData,
                                                pGetFunctionsCallback Callback) {
  FGetFunctions.ClientData = ClientData;
  FGetFunctions.Callback_ = Callback;
}

void TDataEngine::SetCustomFunctionCallback(TClientData ClientData, pFunctionCallback Callback) {
  FFunction.ClientData = ClientData;
  FFunction.Callback_ = Callback;
}

void TDataEngine::LoadFunctionDefinitions() {
  if (!FGetFunctions) return;
  std::uint16_t count = FFunctionCount;
  FGetFunctions.Callback_(FGetFunctions.ClientData, count, FFunctionDefinitions.data(),
                          kMaxFunctionDefinitions - 1);
  // The application answers with the count of entries it filled; more than
  // the array holds cannot be true, and an entry left null is not counted.
  count = std::min<std::uint16_t>(count, kMaxFunctionDefinitions);
  std::uint16_t filled = 0;
  while (filled < count && FFunctionDefinitions[filled] != nullptr) ++filled;
  FFunctionCount = filled;
}

void TDataEngine::FreeFunctionDefinitions() {
  for (auto& definition : FFunctionDefinitions) {
    delete definition;
    definition = nullptr;
  }
  FFunctionCount = 0;
}

TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(std::uint16_t FunctionIndex) const {
  if (FunctionIndex == 0 || FunctionIndex > FFunctionCount) return nullptr;
  return FFunctionDefinitions[FunctionIndex - 1];
}

TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(
    const std::string& NameOfFunction) const {
  for (std::uint16_t i = 0; i < FFunctionCount; ++i) {
    TFunctionDefinition* definition = FFunctionDefinitions[i];
    if (definition == nullptr) continue;
    const std::size_t length = std::min<std::size_t>(definition->FunctionName[0], 128);
    const std::string name(reinterpret_cast<const char*>(definition->FunctionName + 1), length);
    const bool same = CompareTextInsensitive(name, NameOfFunction) == 0;
    if (same) return definition;
  }
  return nullptr;
}

void TDataEngine::CustomFunction(const std::string& FunctionName, std::uint16_t ParamCount,
                                 const void* const* ParamDefinitions,
                                 std::int32_t ParamDefinitionsHigh, const void* ParamValues,
                                 std::uint8_t ResultType, std::uint8_t ResultSubType,
                                 std::int32_t& ResultSize, void*& ResultBuffer) {
  ResultBuffer = nullptr;
  if (!FFunction) return;
  FFunction.Callback_(FFunction.ClientData, FunctionName, ParamCount, ParamDefinitions,
                      ParamDefinitionsHigh, ParamValues, ResultType, ResultSubType, ResultSize,
                      ResultBuffer);
}

}  // namespace tarvel
