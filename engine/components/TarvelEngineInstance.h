#pragma once
// TTarvelEngineInstance: the one object per process between the components
// and the engine object (TDataEngine).
//
// It keeps every engine setting with its default and pushes each into the
// engine, starts and stops the engine, keeps the list of session components
// and forwards the locale, full-text and server administration services.
// Every engine component (TTarvelEngine) forwards to it, so several engine
// components show and change one engine. The first engine component creates
// it and the last one frees it (GetEngineInstance answers nullptr outside
// that span).
//
// Handle is the process's engine object (GetDataEngine), which the engine
// layers use directly; the instance writes its settings into it on creation
// and frees everything the engine held when it is destroyed.
//
// Settings: a write of the value already held does nothing at all; any
// other write while the engine is active raises EDatabaseError
// "Cannot perform this operation when the engine is active" and keeps the
// old value (FilterRecordCounts, Functions and the events excepted). Texts
// are UTF-8 and reach the engine as Windows-1252 (text without such a form
// is refused with EConvertError).
//
// Threads: Active (reading and switching, with OnStartup and OnShutdown)
// runs under the instance lock; the session list and numbers under the
// session-list lock. Both are re-entrant. The rest is used from the
// thread that owns the components.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/ServerAdministration.h"
#include "engine/components/TarvelFunctions.h"
#include "platform/data/DataSet.h"
#include "platform/data/Strings.h"
#include "platform/data/Variant.h"

namespace tarvel {

class TTarvelSession;
class TTarvelDatabase;
class TTarvelParams;
class TTarvelRecord;

enum TEngineType : std::uint8_t { etClient = 0, etServer = 1 };

class TTarvelEngineInstance;
using TEngineNotifyEvent = std::function<void(TTarvelEngineInstance* Sender)>;
// The events of the engine's callbacks (ciphers, compression, full-text
// filters, custom functions, triggers, record errors, server events); what
// each bridge hands over and takes back is in TarvelCallbackBridges.cpp.
// A crypto-init handler makes the state it sets OutData to with
// NewCryptoData (engine/base/Cipher.h): its owner wipes and frees it.
using TCryptoInitEvent =
    std::function<void(TTarvelEngineInstance*, const void* Key, std::int32_t KeyLen, void*& OutData,
                       std::int32_t& OutDataBytes)>;
using TBlockEvent = std::function<void(TTarvelEngineInstance*, void* Data, void* BlockBuffer)>;
using TCryptoResetEvent = std::function<void(TTarvelEngineInstance*, void* Data)>;
using TCompressEvent =
    std::function<void(TTarvelEngineInstance*, const void* InBuffer, std::int32_t InBytes,
                       std::uint8_t Level, void*& OutBuffer, std::int32_t& OutBytes)>;
using TDecompressEvent =
    std::function<void(TTarvelEngineInstance*, const void* InBuffer, std::int32_t InBytes,
                       void*& OutBuffer, std::int32_t& OutBytes)>;
using TTextIndexFilterEvent =
    std::function<void(TTarvelEngineInstance*, const std::string& TableName,
                       const std::string& FieldName, std::string& TextToIndex)>;
using TTextIndexTokenFilterEvent = std::function<void(
    TTarvelEngineInstance*, const std::string& TableName, const std::string& FieldName,
    const std::string& TextIndexToken, bool& Include)>;
// FunctionParams: one parameter per argument, freed after the call.
// Result starts Null; Null or unassigned gives the engine a NULL result.
using TCustomFunctionEvent =
    std::function<void(TTarvelEngineInstance*, const std::string& FunctionName,
                       TTarvelParams* FunctionParams, data::TVariant& Result)>;
// Record triggers and record-error handlers: the session, database and
// record wrappers of the engine session, directory and cursor at work.
using TTriggerEvent = std::function<void(TTarvelEngineInstance*, TTarvelSession* TriggerSession,
                                         TTarvelDatabase* TriggerDatabase,
                                         const std::string& TableName,
                                         TTarvelRecord* CurrentRecord)>;
using TErrorEvent = std::function<void(
    TTarvelEngineInstance*, TTarvelSession* ErrorSession, TTarvelDatabase* ErrorDatabase,
    const std::string& TableName, TTarvelRecord* CurrentRecord, const std::exception* E,
    data::TDataAction& Action)>;
// The database server's notifications (server mode); UserData is the
// application's own object for a connection.
struct TDataLogRecord;
using TServerLogEvent = std::function<void(TTarvelEngineInstance*, const TDataLogRecord& LogRecord)>;
using TServerLogCountEvent = std::function<void(TTarvelEngineInstance*, std::int32_t& LogCount)>;
using TServerLogRecordEvent =
    std::function<void(TTarvelEngineInstance*, std::int32_t Number, TDataLogRecord& LogRecord)>;
using TServerConnectEvent = std::function<void(TTarvelEngineInstance*, bool IsEncrypted,
                                               const std::string& ConnectAddress, void*& UserData)>;
using TServerReconnectEvent = std::function<void(
    TTarvelEngineInstance*, bool IsEncrypted, const std::string& ConnectAddress, void* UserData)>;
using TServerLoginEvent =
    std::function<void(TTarvelEngineInstance*, const std::string& UserName, void* UserData)>;
using TServerLogoutEvent = std::function<void(TTarvelEngineInstance*, void*& UserData)>;
using TServerDisconnectEvent = std::function<void(TTarvelEngineInstance*, void* UserData,
                                                  const std::string& LastConnectAddress)>;
using TServerScheduledEvent =
    std::function<void(TTarvelEngineInstance*, const std::string& EventName, bool& Completed)>;
using TServerProcedureEvent = std::function<void(
    TTarvelEngineInstance*, TTarvelSession* ServerSession, const std::string& ProcedureName)>;

class TTarvelEngineInstance {
 public:
  // Default texts of the settings.
  static constexpr const char* kDefaultLockFileName = "tarvel.lck";
  static constexpr const char* kDefaultServerName = "ORVAND";
  static constexpr const char* kDefaultServerDescription = "TARVEL Database Server";
  static constexpr const char* kDefaultServerConfigFileName = "orvand.scf";

  // Writes the defaults into the engine object (which must be inactive)
  // and installs the callbacks that are always present (custom function
  // definitions, trigger, error, the twelve server events).
  TTarvelEngineInstance();
  // Active := False, then frees every registered session and removes every
  // callback it installed from the engine object (which outlives it); when
  // another instance is the process's one, that one installs its own again.
  ~TTarvelEngineInstance();
  TTarvelEngineInstance(const TTarvelEngineInstance&) = delete;
  TTarvelEngineInstance& operator=(const TTarvelEngineInstance&) = delete;

  TDataEngine* Handle() const { return FHandle; }

  // ---- life ----------------------------------------------------------------------
  // The fields back to the defaults (not through the setters, the engine
  // object untouched); Functions emptied; the events but OnStartup and
  // OnShutdown cleared; CreateTempTablesInDatabase kept.
  void SetDefaults();
  void LockInstance() const { FSection.lock(); }
  void UnlockInstance() const { FSection.unlock(); }
  void CheckEngineActive() const;
  void CheckEngineInactive() const;
  // The engine's Initialized flag, under the instance lock.
  bool Active() const;
  // True: OnStartup, TDataEngine::Initialize, the two listeners. False:
  // every session closed (last first), TDataEngine::Reset, OnShutdown.
  // The current state again: nothing.
  void SetActive(bool Value);
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}

  // ---- settings ------------------------------------------------------------------
  TEngineType EngineType() const { return FEngineType; }
  void SetEngineType(TEngineType Value);
  const std::string& EngineSignature() const { return FEngineSignature; }
  void SetEngineSignature(const std::string& Value);
  bool LargeFileSupport() const { return FLargeFileSupport; }
  void SetLargeFileSupport(bool Value);
  bool FilterRecordCounts() const { return FFilterRecordCounts; }
  void SetFilterRecordCounts(bool Value) { FFilterRecordCounts = Value; }
  const std::string& LockFileName() const { return FLockFileName; }
  void SetLockFileName(const std::string& Value);

  std::int32_t MaxTableDataBufferSize() const { return FMaxTableDataBufferSize; }
  void SetMaxTableDataBufferSize(std::int32_t Value);  // floor 8192
  std::int32_t MaxTableDataBufferCount() const { return FMaxTableDataBufferCount; }
  void SetMaxTableDataBufferCount(std::int32_t Value);  // floor 16
  std::int32_t MaxTableIndexBufferSize() const { return FMaxTableIndexBufferSize; }
  void SetMaxTableIndexBufferSize(std::int32_t Value);  // floor 32768
  std::int32_t MaxTableIndexBufferCount() const { return FMaxTableIndexBufferCount; }
  void SetMaxTableIndexBufferCount(std::int32_t Value);  // floor 8
  std::int32_t MaxTableBlobBufferSize() const { return FMaxTableBlobBufferSize; }
  void SetMaxTableBlobBufferSize(std::int32_t Value);  // floor 8192
  std::int32_t MaxTableBlobBufferCount() const { return FMaxTableBlobBufferCount; }
  void SetMaxTableBlobBufferCount(std::int32_t Value);  // floor 32

  // The twelve extensions. A value whose first character is not "." gets
  // one in front; an empty value is refused with EDatabaseError
  // "Invalid extension".
  enum TExtension {
    exData,
    exIndex,
    exBlob,
    exDataBackup,
    exIndexBackup,
    exBlobBackup,
    exDataUpgrade,
    exIndexUpgrade,
    exBlobUpgrade,
    exDataTemp,
    exIndexTemp,
    exBlobTemp,
    kExtensionCount
  };
  const std::string& Extension(TExtension Which) const { return FExtensions[Which]; }
  void SetExtension(TExtension Which, const std::string& Value);
  const std::string& TableDataExtension() const { return FExtensions[exData]; }
  void SetTableDataExtension(const std::string& Value) { SetExtension(exData, Value); }

  bool CreateTempTablesInDatabase() const { return FCreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool Value);
  // Above 100: ignored (the held value goes to the engine again).
  std::uint8_t TableFilterIndexThreshhold() const { return FTableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(std::uint8_t Value);

  enum TLockSetting {
    lsReadWaitTime,
    lsReadRetryCount,
    lsWriteWaitTime,
    lsWriteRetryCount,
    lsTransWaitTime,
    lsTransRetryCount,
    kLockSettingCount
  };
  std::uint16_t LockSetting(TLockSetting Which) const { return FLockSettings[Which]; }
  void SetLockSetting(TLockSetting Which, std::uint16_t Value);
  // 0 is ignored.
  std::uint16_t TableMaxReadLockCount() const { return FTableMaxReadLockCount; }
  void SetTableMaxReadLockCount(std::uint16_t Value);

  // Server settings, handed to the engine at activation.
  const std::string& ServerName() const { return FServerName; }
  void SetServerName(const std::string& Value);
  const std::string& ServerDescription() const { return FServerDescription; }
  void SetServerDescription(const std::string& Value);
  const std::string& ServerMainAddress() const { return FServerMainAddress; }
  void SetServerMainAddress(const std::string& Value);
  std::int32_t ServerMainPort() const { return FServerMainPort; }
  void SetServerMainPort(std::int32_t Value);
  std::int32_t ServerMainThreadCacheSize() const { return FServerMainThreadCacheSize; }
  void SetServerMainThreadCacheSize(std::int32_t Value);
  const std::string& ServerAdminAddress() const { return FServerAdminAddress; }
  void SetServerAdminAddress(const std::string& Value);
  std::int32_t ServerAdminPort() const { return FServerAdminPort; }
  void SetServerAdminPort(std::int32_t Value);
  std::int32_t ServerAdminThreadCacheSize() const { return FServerAdminThreadCacheSize; }
  void SetServerAdminThreadCacheSize(std::int32_t Value);
  bool ServerEncryptedOnly() const { return FServerEncryptedOnly; }
  void SetServerEncryptedOnly(bool Value);
  // The two passwords default to the engine's transport password
  // (TDataSession::kDefaultEncryptPassword). Never logged or shown.
  const std::string& ServerEncryptionPassword() const { return FServerEncryptionPassword; }
  void SetServerEncryptionPassword(const std::string& Value);
  const std::string& ServerConfigFileName() const { return FServerConfigFileName; }
  void SetServerConfigFileName(const std::string& Value);
  const std::string& ServerConfigPassword() const { return FServerConfigPassword; }
  void SetServerConfigPassword(const std::string& Value);

  // ---- custom functions -------------------------------------------------------------
  // The definitions the engine reads when it starts (changes are refused
  // while it is active). SetFunctions copies Value.
  TTarvelFunctions& Functions() { return FFunctions; }
  void SetFunctions(const TTarvelFunctions& Value) { FFunctions.Assign(Value); }

  // ---- events --------------------------------------------------------------------
  // The first nine setters store the handler and install its bridge in the
  // engine while it is assigned, or remove it when cleared, so that the
  // engine falls back to its own cipher, zlib compression, unfiltered
  // full-text indexing or NULL function results. The others are plain
  // fields that may change at any time, also while the engine is active.
  // Handlers run on whichever thread the engine calls them.
  void SetOnCryptoInit(TCryptoInitEvent Value);
  void SetOnEncryptBlock(TBlockEvent Value);
  void SetOnDecryptBlock(TBlockEvent Value);
  void SetOnCryptoReset(TCryptoResetEvent Value);
  void SetOnCompress(TCompressEvent Value);
  void SetOnDecompress(TDecompressEvent Value);
  void SetOnTextIndexFilter(TTextIndexFilterEvent Value);
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value);
  void SetOnCustomFunction(TCustomFunctionEvent Value);
  const TCryptoInitEvent& OnCryptoInit() const { return FOnCryptoInit; }
  const TBlockEvent& OnEncryptBlock() const { return FOnEncryptBlock; }
  const TBlockEvent& OnDecryptBlock() const { return FOnDecryptBlock; }
  const TCryptoResetEvent& OnCryptoReset() const { return FOnCryptoReset; }
  const TCompressEvent& OnCompress() const { return FOnCompress; }
  const TDecompressEvent& OnDecompress() const { return FOnDecompress; }
  const TTextIndexFilterEvent& OnTextIndexFilter() const { return FOnTextIndexFilter; }
  const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const {
    return FOnTextIndexTokenFilter;
  }
  const TCustomFunctionEvent& OnCustomFunction() const { return FOnCustomFunction; }
  TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger;
  TErrorEvent OnInsertError;
  TTriggerEvent BeforeUpdateTrigger, AfterUpdateTrigger;
  TErrorEvent OnUpdateError;
  TTriggerEvent BeforeDeleteTrigger, AfterDeleteTrigger;
  TErrorEvent OnDeleteError;
  TEngineNotifyEvent OnServerStart, OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerReconnectEvent OnServerReconnect;
  TServerLoginEvent OnServerLogin;
  TServerLogoutEvent OnServerLogout;
  TServerDisconnectEvent OnServerDisconnect;
  TServerScheduledEvent OnServerScheduledEvent;
  TServerProcedureEvent OnServerProcedure;
  TEngineNotifyEvent OnStartup, OnShutdown;

  // ---- sessions ------------------------------------------------------------------
  // The first session registered becomes the default session.
  void AddSession(TTarvelSession* ASession);
  void RemoveSession(TTarvelSession* ASession);
  void CloseAllSessions();
  void FreeAllSessions();
  int SessionCount() const;
  // A bad index raises EDatabaseError "List index out of bounds (%d)".
  TTarvelSession* GetSession(int Index) const;
  // Empty name: the default session. Else the first session of that name
  // without regard to case, or nullptr.
  TTarvelSession* FindSession(const std::string& SessionName) const;
  // As FindSession; none raises "Session name '%s' is not valid".
  TTarvelSession* GetSessionByName(const std::string& SessionName) const;
  void GetSessionNames(data::TStrings& List) const;
  int AllocSessionNumber();
  void FreeSessionNumber(int Number);
  // Finds the session or makes one of that name, then activates it.
  TTarvelSession* OpenSession(const std::string& SessionName);

  // ---- locales and full text (no activity check) ------------------------------------
  bool IsValidLocale(std::int32_t LocaleID) const;
  bool IsValidLocaleConstant(const std::string& LocaleConstant) const;
  std::int32_t ConvertLocaleConstantToID(const std::string& LocaleConstant) const;
  std::string ConvertIDToLocaleConstant(std::int32_t LocaleID) const;
  // Emptied; each locale name with its ID as the item's object.
  void GetLocaleNames(data::TStrings& List) const;
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     const std::string& WordBuffer, TTarvelStringList& WordList,
                     const std::string& SpaceChars, const std::string& IncludeChars,
                     bool Occurrences, bool PartialWords);
  // Appends the 22 default stop words; the two texts become the default
  // character sets, each as its member characters from code 1 to 255.
  void GetDefaultTextIndexParams(data::TStrings& StopWordsList, std::string& TextSpaceChars,
                                 std::string& TextIncludeChars);

  // ---- server administration --------------------------------------------------------
  // Each checks that the engine is active, then forwards to the database
  // server of this process. A client engine (or one without a server)
  // does nothing: lists come back empty, outputs unchanged, results 0 or
  // false. Texts converted, rights and event days as ComponentRoutines.h.
  // The server layer installs its administration here in server mode.
  void SetServerAdministration(TServerAdministration* Value) { FServerAdministration = Value; }
  TServerAdministration* ServerAdministration() const { return FServerAdministration; }
  TComponentAdministration Administration();

 private:
  // The bridges (TarvelCallbackBridges.cpp).
  void InstallCallbacks();
  void RemoveCallbacks();
  // Installs the bridges of the first nine events that are assigned, or
  // removes them all (SetDefaults clears them).
  void InstallEventBridges();
  void RemoveEventBridges();
  void CheckSetting() const;
  std::string* EngineExtension(TExtension Which) const;
  template <class T>
  bool Unchanged(const T& Field, const T& Value) const {
    return Field == Value;
  }
  void StringSetting(std::string& Field, const std::string& Value);

  TDataEngine* FHandle;
  mutable std::recursive_mutex FSection;
  mutable std::recursive_mutex FSessionSection;
  std::vector<TTarvelSession*> FSessions;
  std::vector<bool> FSessionNumbers;
  TServerAdministration* FServerAdministration = DefaultServerAdministration();

  TEngineType FEngineType = etClient;
  std::string FEngineSignature;
  bool FLargeFileSupport = false;
  bool FFilterRecordCounts = true;
  std::string FLockFileName;
  std::int32_t FMaxTableDataBufferSize = 0, FMaxTableDataBufferCount = 0;
  std::int32_t FMaxTableIndexBufferSize = 0, FMaxTableIndexBufferCount = 0;
  std::int32_t FMaxTableBlobBufferSize = 0, FMaxTableBlobBufferCount = 0;
  std::string FExtensions[kExtensionCount];
  bool FCreateTempTablesInDatabase = false;
  std::uint8_t FTableFilterIndexThreshhold = 1;
  std::uint16_t FLockSettings[kLockSettingCount] = {};
  std::uint16_t FTableMaxReadLockCount = 100;
  std::string FServerName, FServerDescription, FServerMainAddress;
  std::int32_t FServerMainPort = 0, FServerMainThreadCacheSize = 0;
  std::string FServerAdminAddress;
  std::int32_t FServerAdminPort = 0, FServerAdminThreadCacheSize = 0;
  bool FServerEncryptedOnly = false;
  std::string FServerEncryptionPassword, FServerConfigFileName, FServerConfigPassword;

  TCryptoInitEvent FOnCryptoInit;
  TBlockEvent FOnEncryptBlock, FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCustomFunctionEvent FOnCustomFunction;
  TTarvelFunctions FFunctions;
};

}  // namespace tarvel
