#pragma once
// TDataEngine: the one engine object of the process.
//
// It holds every engine-wide setting, the limits and 64-bit lock-byte layout
// that Initialize derives from LargeFileSupport, the registry of open disk and
// in-memory files, the engine sessions, the locale list, the custom function
// definitions, the last-error context, and the callback pairs through which
// an application can replace or observe cipher, compression, full-text
// filtering, custom functions, triggers and errors.
//
// Threads: the object is shared by all threads. Five locks guard it (locale,
// error, disk-file list, memory-file list, session list); no operation holds
// two of them at once. Settings are written only while the engine is not
// initialized and only read afterwards, so they take no lock.
//
// The members are implemented in several units: DataEngine.cpp (life cycle,
// custom functions), EngineErrors.cpp (RaiseError and the message table), and
// the units of the services that the engine object offers (locales, cipher,
// compression, word lists), all in this layer. Two groups live with the
// layers that own their objects: the file registry in engine/files
// (FileRegistry.cpp) and sessions, triggers and errors in engine/database
// (DataEngineSessions.cpp). Only code linked with those layers calls them.
//
// The engine owns base files and sessions, types of higher layers, through
// TEngineOwned: each object carries the deleter of the layer that made it, so
// this layer frees them (Reset, the destructor) without knowing their types.

#include <array>
#include <bitset>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/EngineTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/ServerAdministration.h"
#include "engine/base/ServerTypes.h"

namespace tarvel {

// An object of a higher layer owned by the engine, freed by its own layer's
// deleter.
template <class T>
using TEngineOwned = std::unique_ptr<T, void (*)(T*)>;

class TBaseFile;
class TDataLocale;
struct TLocaleName;
struct TFormatSettings;
using TLocaleSettings = TFormatSettings;
class TDataSession;
class TDataDirectory;
class TDataCursor;
class TDataEngine;
class TLocaleStringList;
// A set of byte values: bit n for byte value n (also declared, identically,
// in TextRoutines.h).
using TCharSet = std::bitset<256>;

// Critical sections of the engine: recursive, as the platform's were.
using TCriticalSection = std::recursive_mutex;

// One custom function definition (260 bytes), made and filled by the
// application's get-functions callback.
#pragma pack(push, 1)
struct TFunctionDefinition {
  std::uint8_t FunctionName[129];  // length byte + up to 128 characters
  std::uint8_t ResultType;
  std::uint8_t ResultSubType;
  std::uint8_t ParamCount;
  std::uint8_t ParamDefinitions[64][2];  // data type, sub type per parameter
};
#pragma pack(pop)
static_assert(sizeof(TFunctionDefinition) == 260);

constexpr int kMaxFunctionDefinitions = 1024;

// Callback types. Each receives its client data first; the Boolean answer is
// not read by the engine.
using TClientData = void*;
using pCryptoInitCallback = bool (*)(TClientData, const void* Key, std::int32_t KeyLen,
                                     void*& OutData, std::int32_t& OutDataBytes);
using pEncryptBlockCallback = bool (*)(TClientData, void* Data, void* BlockBuffer);
using pDecryptBlockCallback = bool (*)(TClientData, void* Data, void* BlockBuffer);
using pCryptoResetCallback = bool (*)(TClientData, void* Data);
using pCompressCallback = bool (*)(TClientData, const void* InBuffer, std::int32_t InBytes,
                                   std::uint8_t Level, void*& OutBuffer,
                                   std::int32_t& OutBytes);
using pDecompressCallback = bool (*)(TClientData, const void* InBuffer, std::int32_t InBytes,
                                     void*& OutBuffer, std::int32_t& OutBytes);
using pTextIndexFilterCallback = bool (*)(TClientData, const std::string& TableName,
                                          const std::string& FieldName,
                                          std::string& TextToIndex);
using pTextIndexTokenFilterCallback = bool (*)(TClientData, const std::string& TableName,
                                               const std::string& FieldName,
                                               const std::string& TextIndexToken,
                                               bool& Include);
using pGetFunctionsCallback = bool (*)(TClientData, std::uint16_t& FunctionCount,
                                       TFunctionDefinition** Definitions,
                                       std::int32_t DefinitionsHigh);
using pFunctionCallback = bool (*)(TClientData, const std::string& FunctionName,
                                   std::uint16_t ParamCount, const void* const* ParamDefinitions,
                                   std::int32_t ParamDefinitionsHigh, const void* ParamValues,
                                   std::uint8_t ResultType, std::uint8_t ResultSubType,
                                   std::int32_t& ResultSize, void*& ResultBuffer);
using pTriggerCallback = bool (*)(TClientData, std::uint8_t TriggerType, TDataSession* DataSession,
                                  TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                                  std::int32_t RecordNumber, void* RecordBuffer,
                                  void* OldRecordBuffer);
using pErrorCallback = bool (*)(TClientData, std::uint8_t ErrorType, TDataSession* DataSession,
                                TDataDirectory* DataDirectory, TDataCursor* DataCursor,
                                std::int32_t RecordNumber, void* RecordBuffer,
                                const std::exception* E, std::uint8_t& Response);

template <typename Callback>
struct TCallbackPair {
  TClientData ClientData = nullptr;
  Callback Callback_ = nullptr;
  explicit operator bool() const { return Callback_ != nullptr; }
};

class TDataEngine {
 public:
  // The default signature text (10 characters). Safe objects always carry
  // this text; file headers, streams and backups use the current Signature.
  static constexpr const char* kDefaultSignature = "TarvelISAM";

  TDataEngine();
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // ---- life cycle -------------------------------------------------------
  // Initialize builds the locale list, seeds the C library's random-number
  // generator, stores LockFile as LockFileName, sets the limits and the
  // lock-byte layout from LargeFileSupport and loads the custom function
  // definitions. The server arguments are for the database server object,
  // which the server layer makes in server mode. Reset closes every session,
  // frees the function definitions, every disk and in-memory file (the
  // contents of in-memory tables are lost) and the locales. Neither checks
  // or refuses anything; settings are written only while not initialized.
  void Initialize(const std::string& LockFile, const std::string& ServerName = {},
                  const std::string& ServerDescription = {},
                  const std::string& ServerMainAddress = {}, std::int32_t ServerMainPort = 0,
                  std::int32_t ServerMainThreadCacheSize = 0,
                  const std::string& ServerAdminAddress = {}, std::int32_t ServerAdminPort = 0,
                  std::int32_t ServerAdminThreadCacheSize = 0, bool ServerEncryptedOnly = false,
                  const std::string& ServerEncryptionPassword = {},
                  const std::string& ServerConfigFileName = {},
                  const std::string& ServerConfigPassword = {});
  void Reset();
  bool Initialized() const { return FInitialized; }

  // ---- versions of table files -----------------------------------------
  static bool ValidVersion(std::uint8_t VersionByte);
  static std::string VersionToStr(std::uint8_t VersionByte);

  // ---- signature ----------------------------------------------------------
  const std::string& Signature() const { return FSignature; }
  void SetSignature(const std::string& Value);
  const TMD5Digest& SignatureDigest() const { return FSignatureDigest; }

  // ---- errors (EngineErrors.cpp) -----------------------------------------
  [[noreturn]] void RaiseError(TEngineErrorCode ErrorCode, const std::string& ErrorRemoteName,
                               const std::string& ErrorUserName,
                               const std::string& ErrorDatabaseName,
                               const std::string& ErrorTableName,
                               const std::string& ErrorFieldName,
                               const std::string& ErrorIndexName,
                               const std::string& ErrorMessage,
                               const std::string& ErrorProcedureName,
                               const std::string& ErrorScheduledEventName,
                               std::int32_t ErrorLine, std::int32_t ErrorColumn);
  // Short forms for the common cases: only the table name, or table plus
  // one more name.
  [[noreturn]] void RaiseError(TEngineErrorCode ErrorCode, const std::string& ErrorTableName = {});
  // Writes at most 254 characters of the message of ErrorCode, filled from
  // the last-error context, and a terminating zero into Msg (255 bytes).
  void GetErrorString(TEngineErrorCode ErrorCode, char* Msg) const;
  std::string GetErrorString(TEngineErrorCode ErrorCode) const;
  // Translates the operating system's last error (errno) into an engine
  // code, stores it as pending and returns it. The errno itself is kept
  // beside it for message 11047.
  std::int32_t OSError();
  std::int32_t OSError(int NativeErrno);
  static TEngineErrorCode ConvertExceptionToCode(const std::exception& E);
  static std::string TranslateErrorConstant(std::uint16_t Value);
  static std::string TranslateRequestConstant(std::uint16_t Value);
  void LockErrors() const { FErrorSection.lock(); }
  void UnlockErrors() const { FErrorSection.unlock(); }
  void ClearLastError();
  void SetSocketErrorNumber(std::int32_t Value) { FSocketErrorNumber = Value; }

  TEngineErrorCode LastErrorNumber() const { return FLastErrorNumber; }
  std::int32_t LastOSErrorNumber() const { return FLastOSErrorNumber; }
  std::int32_t LastSocketErrorNumber() const { return FLastSocketErrorNumber; }
  std::int32_t LastNativeOSErrorNumber() const { return FLastNativeOSErrorNumber; }
  const std::string& LastErrorRemoteName() const { return FLastErrorRemoteName; }
  const std::string& LastErrorUserName() const { return FLastErrorUserName; }
  const std::string& LastErrorDatabaseName() const { return FLastErrorDatabaseName; }
  const std::string& LastErrorTableName() const { return FLastErrorTableName; }
  const std::string& LastErrorFieldName() const { return FLastErrorFieldName; }
  const std::string& LastErrorIndexName() const { return FLastErrorIndexName; }
  const std::string& LastErrorMessage() const { return FLastErrorMessage; }
  const std::string& LastErrorProcedureName() const { return FLastErrorProcedureName; }
  const std::string& LastErrorEventName() const { return FLastErrorEventName; }
  std::int32_t LastErrorLine() const { return FLastErrorLine; }
  std::int32_t LastErrorColumn() const { return FLastErrorColumn; }

  // ---- sessions (engine/database) -------------------------------------------
  void StartDataSession(TDataSession*& Value);
  void CloseDataSession(TDataSession* Value);
  void CloseAllDataSessions();
  void LockDataSessions() { FDataSessionSection.lock(); }
  void UnlockDataSessions() { FDataSessionSection.unlock(); }
  std::size_t DataSessionCount() const { return FDataSessionList.size(); }

  // ---- file registry (engine/files) --------------------------------------
  // Disk files and in-memory files, each list sorted by CompareFileNames and
  // guarded by its own lock (every operation below but FindFile takes it).
  // Results: 0 or a handle number (> 0) on success, else a negated engine
  // error code: -11010 for an unknown in-memory file or a close of a file
  // that is not registered or has no handle, -11013 for a file in use, an
  // exclusive clash or a rename onto a registered name, any other from the
  // base file's own operation. A base file whose CreateNew or Open fails or
  // raises is freed and the list is unchanged (NewFile is then null).
  // OpenFile of a file that already has handles shares it without changing
  // its access mode; IsReadOnly then answers true when either the file or
  // the request is read-only. CloseFile finds ExistingFile by identity.
  // FindFile: binary search; REQUIRES the caller to hold the list's lock.
  bool FindFile(const std::string& Value, bool IsMemory, std::int32_t& IndexPos);
  bool FileExists(const std::string& Value, bool IsMemory, bool IsHidden);
  // FileExists that also gives the native path of a disk file found on
  // disk (OSFileFound); empty when the file is in the lists or not found.
  bool FileExists(const std::string& Value, bool IsMemory, bool IsHidden, std::string& FoundNative);
  std::int32_t CreateFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                          bool IsTemporary, bool IsHidden);
  // FoundNative: the native path a check of existence just found the disk
  // file at (FileExists); a first open takes it while it still names a file
  // (TPhysicalFile::OpenFound). Empty: the name is looked up.
  std::int32_t OpenFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                        bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                        bool IsTemporary, bool IsHidden, const std::string& FoundNative = std::string());
  // FileExists followed by OpenFile, as one step: the list is searched once,
  // under one hold of its lock, and a disk file that is not listed is
  // looked up on disk once and opened where it was found. A file neither
  // listed nor on disk gives -11010 (errno as the look-up left it).
  std::int32_t OpenExistingFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                                bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                                bool IsTemporary, bool IsHidden);
  std::int32_t CloseFile(TBaseFile* ExistingFile, bool IsMemory, std::int32_t FileHandle);
  std::int32_t RenameFile(const std::string& Value, bool IsMemory, const std::string& NewName);
  std::int32_t DeleteFile(const std::string& Value, bool IsMemory);
  void GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                    bool IncludeExtensions, std::vector<std::string>& List);
  std::string GetTempFileName(const std::string& TempDirectory, const std::string& Extension,
                              bool IsMemory, bool IsHidden);
  void FreePhysicalFiles();
  void FreeMemoryFiles();
  void LockPhysicalFileList() { FPhysicalFileListSection.lock(); }
  void UnlockPhysicalFileList() { FPhysicalFileListSection.unlock(); }
  void LockMemoryFileList() { FMemoryFileListSection.lock(); }
  void UnlockMemoryFileList() { FMemoryFileListSection.unlock(); }

  // ---- custom functions (DataEngine.cpp) ----------------------------------
  void SetGetCustomFunctionsCallback(TClientData ClientData, pGetFunctionsCallback Callback);
  void SetCustomFunctionCallback(TClientData ClientData, pFunctionCallback Callback);
  // Asks the get-functions callback (when installed) to fill the
  // definitions array (highest index 1023) and the count. Each definition it
  // stores is a `new TFunctionDefinition` that the engine owns from then on;
  // FunctionCount counts the filled entries from position 1 up to the first
  // empty one, never more than the callback answered.
  void LoadFunctionDefinitions();
  // Deletes every definition and sets FunctionCount to 0.
  void FreeFunctionDefinitions();
  std::uint16_t FunctionCount() const { return FFunctionCount; }
  TFunctionDefinition* GetFunctionDefinitionByPos(std::uint16_t FunctionIndex) const;
  TFunctionDefinition* GetFunctionDefinitionByName(const std::string& NameOfFunction) const;
  void CustomFunction(const std::string& FunctionName, std::uint16_t ParamCount,
                      const void* const* ParamDefinitions, std::int32_t ParamDefinitionsHigh,
                      const void* ParamValues, std::uint8_t ResultType,
                      std::uint8_t ResultSubType, std::int32_t& ResultSize,
                      void*& ResultBuffer);

  // ---- triggers and errors (engine/database) --------------------------------
  void SetTriggerCallback(TClientData ClientData, pTriggerCallback Callback);
  void SetErrorCallback(TClientData ClientData, pErrorCallback Callback);
  void Trigger(std::uint8_t TriggerType, TDataSession* DataSession,
               TDataDirectory* DataDirectory, TDataCursor* DataCursor,
               std::int32_t RecordNumber, void* RecordBuffer, void* OldRecordBuffer);
  void Error(std::uint8_t ErrorType, TDataSession* DataSession, TDataDirectory* DataDirectory,
             TDataCursor* DataCursor, std::int32_t RecordNumber, void* RecordBuffer,
             const std::exception* E, std::uint8_t& Response);

  // ---- cipher (Cipher.cpp) --------------------------------------------------
  void SetCryptoInitCallback(TClientData ClientData, pCryptoInitCallback Callback);
  void SetEncryptBlockCallback(TClientData ClientData, pEncryptBlockCallback Callback);
  void SetDecryptBlockCallback(TClientData ClientData, pDecryptBlockCallback Callback);
  void SetCryptoResetCallback(TClientData ClientData, pCryptoResetCallback Callback);
  // OutData is a heap block (allocated with operator new[] of bytes) that the
  // caller frees with FreeCryptoData.
  void CryptoInit(const void* Key, std::int32_t KeyLen, void*& OutData,
                  std::int32_t& OutDataBytes);
  void EncryptBlock(void* Data, void* BlockBuffer);
  void DecryptBlock(void* Data, void* BlockBuffer);
  void CryptoReset(void* Data);
  void Encrypt(void* Data, void* Buffer, std::int32_t BufferSize);
  void Decrypt(void* Data, void* Buffer, std::int32_t BufferSize);
  // Deciphers only Parts of a buffer of BufferSize bytes that Encrypt made
  // as one unit: afterwards the bytes of each part are those Decrypt of the
  // whole buffer leaves there; the bytes outside the parts are unspecified.
  // Parts are ascending and do not overlap; a part is widened to whole
  // blocks and cut at the buffer's last whole block. The built-in cipher
  // deciphers the parts' blocks alone (CBC: a block needs only the cipher
  // block before it, or the initial vector); with installed block callbacks
  // the whole buffer is deciphered, since their chain is their own.
  void DecryptParts(void* Data, void* Buffer, std::int32_t BufferSize,
                    std::span<const TCipherPart> Parts);

  // ---- compression (CompressionEngine.cpp) ----------------------------------
  void SetCompressCallback(TClientData ClientData, pCompressCallback Callback);
  void SetDecompressCallback(TClientData ClientData, pDecompressCallback Callback);
  // OutBuffer is a heap block that the caller frees with FreeBuffer.
  // Decompress raises TARVEL_UNCOMPRESS when the bytes inflate to more than
  // MaxOutBytes (zlib stops there; an installed callback is checked after).
  void Compress(const void* InBuffer, std::int32_t InBytes, std::uint8_t Level,
                void*& OutBuffer, std::int32_t& OutBytes);
  void Decompress(const void* InBuffer, std::int32_t InBytes, void*& OutBuffer,
                  std::int32_t& OutBytes, std::int64_t MaxOutBytes = INT32_MAX);

  // ---- compressed file copies (CompressedCopy.cpp) ----------------------------
  // Progress of a copy: the file name and the percent done.
  using pCopyFileCallback = bool (*)(TClientData, const std::string& FileName,
                                     std::uint16_t PercentDone);
  // Each returns 0, or the negated engine error code with which the file
  // registry refused to create or open the named file; other failures raise.
  std::int32_t CopyToFile(TBaseFile* FromFile, std::int32_t FromHandle, bool ToIsMemory,
                          const std::string& ToName, std::uint8_t Compression,
                          TClientData ClientData, pCopyFileCallback CopyFileCallback,
                          std::uint16_t ProgressPercent);
  std::int32_t CopyFromFile(TBaseFile* ToFile, std::int32_t ToHandle, bool FromIsMemory,
                            const std::string& FromName, TClientData ClientData,
                            pCopyFileCallback CopyFileCallback, std::uint16_t ProgressPercent);
  std::int32_t CopyToHandle(TBaseFile* FromFile, std::int32_t FromHandle, TBaseFile* ToFile,
                            std::int32_t ToHandle, std::uint8_t Compression,
                            TClientData ClientData, pCopyFileCallback CopyFileCallback,
                            std::uint16_t ProgressPercent);
  std::int32_t CopyFromHandle(TBaseFile* ToFile, std::int32_t ToHandle, TBaseFile* FromFile,
                              std::int32_t FromHandle, std::int64_t TotalBytes,
                              TClientData ClientData, pCopyFileCallback CopyFileCallback,
                              std::uint16_t ProgressPercent);
  std::int32_t SkipFromHandle(TBaseFile* FromFile, std::int32_t FromHandle,
                              std::int64_t TotalBytes);

  // ---- full-text word lists (TextIndex.cpp) -------------------------------------
  void SetTextIndexFilterCallback(TClientData ClientData, pTextIndexFilterCallback Callback);
  void SetTextIndexTokenFilterCallback(TClientData ClientData,
                                       pTextIndexTokenFilterCallback Callback);
  // Splits the first WordBufferSize bytes of WordBuffer into words (see
  // TextIndex.h) and fills WordList, which it clears first; each word's
  // object is its occurrence count (Occurrences) or the position of its
  // first occurrence.
  void BuildWordList(const std::string& TableName, const std::string& FieldName,
                     const char* WordBuffer, std::int32_t WordBufferSize,
                     TLocaleStringList& WordList, const TCharSet& SpaceChars,
                     const TCharSet& IncludeChars, bool Occurrences, bool PartialWords);
  // Appends the 22 default stop words to StopWordsList and returns the
  // default space and include characters.
  void GetDefaultTextIndexParams(std::vector<std::string>& StopWordsList,
                                 TCharSet& TextSpaceChars, TCharSet& TextIncludeChars);
  TCharSet GetDefaultTextIndexSpaceChars();
  TCharSet GetDefaultTextIndexIncludeChars();
  // Without a filter callback OutBuffer/OutBytes are InBuffer/InBytes; with
  // one, OutBuffer is a new heap block (free it with FreeBuffer, only when it
  // differs from InBuffer) holding the rewritten text. A raising callback
  // leaves the text as it was.
  void TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                       void* InBuffer, std::int32_t InBytes, void*& OutBuffer,
                       std::int32_t& OutBytes);
  // Include is true without a callback or when the callback raises.
  void TextIndexTokenFilter(const std::string& TableName, const std::string& FieldName,
                            const std::string& TextIndexToken, bool& Include);

  // ---- locales (Locales.cpp) ---------------------------------------------------
  const std::vector<std::unique_ptr<TDataLocale>>& LocaleList() const { return FLocaleList; }
  void LockLocale() { FLocaleSection.lock(); }
  void UnlockLocale() { FLocaleSection.unlock(); }
  void PopulateLocales();
  void ClearLocales();
  // True for 0 and for an ID the host reports as installed.
  bool IsValidLocale(std::int32_t LocaleID) const;
  // Look-ups by Name (case-insensitive) and by ID over the list; unknown
  // names and IDs give false, 0 or an empty text, never an error.
  bool IsValidLocaleConstant(const std::string& LocaleConstant) const;
  std::int32_t ConvertLocaleConstantToID(const std::string& LocaleConstant) const;
  std::string ConvertIDToLocaleConstant(std::int32_t LocaleID) const;
  // The character map of the first entry with the ID; entry 0's (the
  // identity) when none has it. Valid until ClearLocales.
  const std::array<std::uint8_t, 256>& GetLocaleCharMap(std::int32_t LocaleID) const;
  // Every entry's Name with its ID, in list order (List is cleared first).
  void GetLocaleNames(std::vector<TLocaleName>& List) const;
  void GetDefaultLocaleSettings(std::int32_t LocaleID, TLocaleSettings& LocaleSettings) const;
  // Copy the process-wide formats out and in. Callers that switch them for
  // a while hold LockLocaleSettings and restore them before unlocking.
  void GetLocaleSettings(TLocaleSettings& LocaleSettings) const;
  void SetLocaleSettings(const TLocaleSettings& NewLocaleSettings);
  void LockLocaleSettings() const { FLocaleSection.lock(); }
  void UnlockLocaleSettings() const { FLocaleSection.unlock(); }


  // ---- server administration facade (DataEngineServer.cpp) -------------------
  // In server mode the engine owns the server object (made by the server
  // layer and handed over with SetServer; freed by Reset). Outside server
  // mode, or without a server object, every operation below does nothing and
  // a query answers 0, false, an empty list or none. In server mode each
  // forwards to the server's configuration or to the server object; a
  // refusal raises the engine error named beside it with the server's name
  // as the remote name and the named items as context. Errors raised by the
  // configuration or the server pass unchanged. Operations that fill a list
  // clear it first.
  void SetServer(std::unique_ptr<TDataServerBase> Server);
  // The maker Initialize calls in server mode (none: no server object).
  static void SetDataServerMaker(TDataServerMaker Maker);
  static bool HasDataServerMaker();
  TDataServerBase* Server() const { return FServer.get(); }

  void GetServerUserNames(TNameList& List);
  // 11291 unknown user.
  void GetServerUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections);
  // 11290 empty name; 11292 the user exists.
  void AddServerUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections);
  // 11291 unknown user (also ModifyServerUserPassword, DeleteServerUser).
  void ModifyServerUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections);
  void ModifyServerUserPassword(const std::string& UserName, const std::string& UserPassword);
  void DeleteServerUser(const std::string& UserName);

  void GetServerDatabaseNames(TNameList& List);
  // 11294 unknown database.
  void GetServerDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath);
  // 11293 empty name, "Memory" or "Remote_Query" (any case), or a directory
  // that cannot be made; 11295 the database exists.
  void AddServerDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath);
  // 11293 a directory that cannot be made; otherwise 11294.
  void ModifyServerDatabase(const std::string& DatabaseName,
                            const std::string& DatabaseDescription,
                            const std::string& ServerPath);
  void DeleteServerDatabase(const std::string& DatabaseName);
  void GetServerDatabaseUserNames(const std::string& DatabaseName, TNameList& List);
  // 11294 unknown database (checked first); 11297 unknown entry (11298 for
  // an entry that exists, on add).
  void GetServerDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             std::int32_t& UserRights);
  void AddServerDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             std::int32_t RightsToAssign);
  void ModifyServerDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser, std::int32_t RightsToAssign);
  void DeleteServerDatabaseUser(const std::string& DatabaseName,
                                const std::string& AuthorizedUser);

  void GetServerProcedureNames(TNameList& List);
  // 11300 unknown procedure; 11299 empty name and 11301 existing one on add.
  void GetServerProcedure(const std::string& ProcedureName, std::string& ProcedureDescription);
  void AddServerProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription);
  void ModifyServerProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription);
  void DeleteServerProcedure(const std::string& ProcedureName);
  void GetServerProcedureUserNames(const std::string& ProcedureName, TNameList& List);
  // 11300 unknown procedure (checked first); 11303 unknown entry (11304 for
  // an existing one, on add).
  void GetServerProcedureUser(const std::string& ProcedureName,
                              const std::string& AuthorizedUser, std::int32_t& UserRights);
  void AddServerProcedureUser(const std::string& ProcedureName,
                              const std::string& AuthorizedUser, std::int32_t RightsToAssign);
  void ModifyServerProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser,
                                 std::int32_t RightsToAssign);
  void DeleteServerProcedureUser(const std::string& ProcedureName,
                                 const std::string& AuthorizedUser);

  void GetServerEventNames(TNameList& List);
  // 11306 unknown event; 11305 empty name and 11307 existing one on add.
  // The in-progress flag is not passed on.
  void GetServerEvent(const std::string& EventName, TEventSettings& Settings,
                      TDateTime& EventLastRun);
  void AddServerEvent(const std::string& EventName, const TEventSettings& Settings);
  void ModifyServerEvent(const std::string& EventName, const TEventSettings& Settings);
  void DeleteServerEvent(const std::string& EventName);

  void GetServerConfig(bool& DenyLogins, std::uint16_t& MaxConnections,
                       std::uint16_t& ConnectTimeout, std::uint16_t& DeadSessionInterval,
                       std::uint16_t& DeadSessionExpires, std::uint16_t& MaxDeadSessions,
                       std::string& TempDirectory, TNameList& AuthorizedAddresses,
                       TNameList& BlockedAddresses);
  // A ConnectTimeout below 60 becomes 60; then the dead-session timer ticks
  // every DeadSessionInterval x 1,000 milliseconds.
  void ModifyServerConfig(bool DenyLogins, std::uint16_t MaxConnections,
                          std::uint16_t ConnectTimeout, std::uint16_t DeadSessionInterval,
                          std::uint16_t DeadSessionExpires, std::uint16_t MaxDeadSessions,
                          const std::string& TempDirectory,
                          const TNameList& AuthorizedAddresses,
                          const TNameList& BlockedAddresses);

  void StartAdminServer();
  void StopAdminServer();
  void StartMainServer();
  void StopMainServer();
  TDateTime GetServerUTCDateTime();
  std::int64_t GetServerUpTime();
  double GetServerMemoryUsage();
  std::int32_t GetServerSessionCount();
  std::int32_t GetServerConnectedSessionCount();
  bool GetServerSessionInfo(std::int32_t SessionNum, TServerSessionInfo& Info);
  bool DisconnectServerSession(std::int32_t SessionID);
  bool RemoveServerSession(std::int32_t SessionID);

  // ---- server events (DataEngineServer.cpp) ------------------------------------
  // Each setter stores the callback with its client data; none is installed
  // by default. Each event fires only in server mode with its callback
  // installed.
  void SetServerStartCallback(TClientData ClientData, pServerNotifyCallback Callback);
  void SetServerStopCallback(TClientData ClientData, pServerNotifyCallback Callback);
  void SetServerLogEventCallback(TClientData ClientData, pServerLogEventCallback Callback);
  void SetServerLogCountCallback(TClientData ClientData, pServerLogCountCallback Callback);
  void SetServerLogRecordCallback(TClientData ClientData, pServerLogRecordCallback Callback);
  void SetServerConnectCallback(TClientData ClientData, pServerConnectCallback Callback);
  void SetServerReconnectCallback(TClientData ClientData, pServerReconnectCallback Callback);
  void SetServerLoginCallback(TClientData ClientData, pServerLoginCallback Callback);
  void SetServerLogoutCallback(TClientData ClientData, pServerLogoutCallback Callback);
  void SetServerDisconnectCallback(TClientData ClientData, pServerDisconnectCallback Callback);
  void SetServerScheduledEventCallback(TClientData ClientData,
                                       pServerScheduledEventCallback Callback);
  void SetServerProcedureCallback(TClientData ClientData, pServerProcedureCallback Callback);

  void ServerStart();
  void ServerStop();
  // Passes a copy of the record.
  void LogServerEvent(const TDataLogRecord& LogRecord);
  // 0 unless the callback sets the count.
  std::int32_t GetServerLogCount();
  // A zero-filled record that the callback may fill.
  TDataLogRecord GetServerLogRecord(std::int32_t Number);
  // The user data object the callback gives; none otherwise.
  TServerUserData ServerConnect(bool IsEncrypted, const std::string& ConnectAddress);
  void ServerReconnect(bool IsEncrypted, const std::string& ConnectAddress,
                       TServerUserData UserData);
  void ServerLogin(const std::string& UserName, TServerUserData UserData);
  void ServerLogout(TServerUserData& UserData);
  void ServerDisconnect(TServerUserData UserData, const std::string& LastConnectAddress);
  // The callback decides Completed; without one it stays as the caller set
  // it.
  void ServerScheduledEvent(const std::string& EventName, bool& Completed);
  // Sets the result counts to 0 and the result references to none; then,
  // with the callback installed, marks DataSession as working inside the
  // engine around the call (also when it raises). Lives in engine/database
  // (DataEngineServerProcedure.cpp), which owns the session.
  void ServerProcedure(TDataSession* DataSession, const std::string& ProcedureName,
                       TServerProcedureArgs& Args);

  // ---- settings ---------------------------------------------------------------
  bool IsServer = false;
  bool IsWindows95 = false;
  bool LargeFileSupport = false;
  bool TempTablesInDataDirectory = false;
  // Milliseconds a local directory keeps an SQL statement's source table
  // open after its last user closed it, for the next statement; 0 closes
  // it at once. Another process's exclusive open of the table fails while
  // it is kept.
  std::uint32_t KeptTablesIdleTime = 1000;
  std::int64_t MaximumFileSize = 0;
  std::int32_t MaximumNumRecords = 0;
  std::string LockFileName = "tarvel.lck";

  // Lock-byte layout, set by Initialize.
  std::int64_t FileLockByte = 0, RecordLockByte = 0, FileLockRange = 0, TransLockRange = 0,
               ReadLockRange = 0, WriteLockRange = 0, TransWriteLockRange = 0,
               RecordLockRange = 0, TransLockByte = 0, ReadLockByte = 0, WriteLockByte = 0,
               TransWriteLockByte = 0, SemaphoreLockByte = 0, SemaphoreLockRange = 0;

  std::string DataExtension = ".dat", IndexExtension = ".idx", BlobExtension = ".blb";
  std::string DataBackupExtension = ".dbk", IndexBackupExtension = ".ibk",
              BlobBackupExtension = ".bbk";
  std::string DataUpgradeExtension = ".dup", IndexUpgradeExtension = ".iup",
              BlobUpgradeExtension = ".bup";
  std::string DataTempExtension = ".dat", IndexTempExtension = ".idx",
              BlobTempExtension = ".blb";

  std::int32_t MaxDataBufferSize = 32768, MaxDataBufferCount = 8192;
  std::int32_t MaxIndexBufferSize = 65536, MaxIndexBufferCount = 8192;
  std::int32_t MaxBlobBufferSize = 32768, MaxBlobBufferCount = 8192;
  std::uint8_t FilterIndexThreshhold = 1;
  std::uint16_t ReadLockWaitTime = 3, ReadLockRetries = 32768;
  std::uint16_t WriteLockWaitTime = 3, WriteLockRetries = 32768;
  std::uint16_t TransLockWaitTime = 3, TransLockRetries = 32768;
  std::uint16_t MaxReadLockCount = 100;
  // Record locks a transaction takes on one table after which, while no
  // other process has the table's data file open, the operating system
  // holds the table's whole record-lock range in one lock instead of one
  // per run of records (the exact records stay in the process's own lock
  // table, and the exact bytes are given back within a fraction of a second
  // once another process opens the file); 0 never.
  std::int32_t RecordLockEscalation = 512;

  // ---- callback pairs (read by the units that offer each service) ----------
  TCallbackPair<pCryptoInitCallback> FCryptoInit;
  TCallbackPair<pEncryptBlockCallback> FEncryptBlock;
  TCallbackPair<pDecryptBlockCallback> FDecryptBlock;
  TCallbackPair<pCryptoResetCallback> FCryptoReset;
  TCallbackPair<pCompressCallback> FCompress;
  TCallbackPair<pDecompressCallback> FDecompress;
  TCallbackPair<pTextIndexFilterCallback> FTextIndexFilter;
  TCallbackPair<pTextIndexTokenFilterCallback> FTextIndexTokenFilter;
  TCallbackPair<pFunctionCallback> FFunction;
  TCallbackPair<pGetFunctionsCallback> FGetFunctions;
  TCallbackPair<pTriggerCallback> FTrigger;
  TCallbackPair<pErrorCallback> FError;
  TCallbackPair<pServerNotifyCallback> FServerStart, FServerStop;
  TCallbackPair<pServerLogEventCallback> FServerLogEvent;
  TCallbackPair<pServerLogCountCallback> FServerLogCount;
  TCallbackPair<pServerLogRecordCallback> FServerLogRecord;
  TCallbackPair<pServerConnectCallback> FServerConnect;
  TCallbackPair<pServerReconnectCallback> FServerReconnect;
  TCallbackPair<pServerLoginCallback> FServerLogin;
  TCallbackPair<pServerLogoutCallback> FServerLogout;
  TCallbackPair<pServerDisconnectCallback> FServerDisconnect;
  TCallbackPair<pServerScheduledEventCallback> FServerScheduledEvent;
  TCallbackPair<pServerProcedureCallback> FServerProcedure;

 private:
  friend class ETarvelEngineError;

  bool FInitialized = false;
  mutable TCriticalSection FLocaleSection;
  mutable TCriticalSection FErrorSection;

  // Pending numbers, consumed by RaiseError.
  std::int32_t FOSErrorNumber = 0;
  std::int32_t FNativeOSErrorNumber = 0;
  std::int32_t FSocketErrorNumber = 0;

  // Last-error context.
  TEngineErrorCode FLastErrorNumber = 0;
  std::int32_t FLastOSErrorNumber = 0;
  std::int32_t FLastSocketErrorNumber = 0;
  std::int32_t FLastNativeOSErrorNumber = 0;
  std::string FLastErrorRemoteName, FLastErrorUserName, FLastErrorDatabaseName,
      FLastErrorTableName, FLastErrorFieldName, FLastErrorIndexName, FLastErrorMessage,
      FLastErrorProcedureName, FLastErrorEventName;
  std::int32_t FLastErrorLine = 0;
  std::int32_t FLastErrorColumn = 0;

  std::vector<std::unique_ptr<TDataLocale>> FLocaleList;

  // OpenFile's work once the list was searched: Listed and position are
  // FindFile's answer. REQUIRES the list's lock.
  std::int32_t OpenAt(const std::string& Value, bool IsMemory, bool Listed, std::int32_t position,
                      TBaseFile*& NewFile, bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                      bool IsTemporary, bool IsHidden, const std::string& FoundNative);

  // File registry: owned base files, each list sorted by CompareFileNames.
  std::vector<TEngineOwned<TBaseFile>> FPhysicalFileList;
  TCriticalSection FPhysicalFileListSection;
  std::vector<TEngineOwned<TBaseFile>> FMemoryFileList;
  TCriticalSection FMemoryFileListSection;

  std::string FSignature;
  TMD5Digest FSignatureDigest;

  std::uint16_t FFunctionCount = 0;
  std::array<TFunctionDefinition*, kMaxFunctionDefinitions> FFunctionDefinitions{};

  std::vector<TEngineOwned<TDataSession>> FDataSessionList;
  TCriticalSection FDataSessionSection;

  std::unique_ptr<TDataServerBase> FServer;
  // The server object when the engine is a server, else null.
  TDataServerBase* ActiveServer() const { return IsServer ? FServer.get() : nullptr; }
  void MakeServer(const TDataServerArgs& Args);
};

// The engine object of the process: the handle of the engine instance.
TDataEngine& GetDataEngine();

}  // namespace tarvel
