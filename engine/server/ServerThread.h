#pragma once
// TServerThread: the connection handler of the main (data) listener.
//
// Gate (HandleReceive), in order: connect (0), ping (1), reconnect (10)
// and logout (30) whatever the state; every other code needs a live
// session (else 11308) and, unless it arrives during a server callback,
// locks it for the whole request; login (20); every other code needs a
// logged-in session (else 11308) and goes to its handler by code (the
// handler table; a code without a handler gets 11308). The data requests
// plug into the same table.
//
// A numbered request (RequestNumber) that repeats the number and code of
// the last request the session answered gets the kept reply again and is
// not run twice (a reconnected client resending a request whose reply was
// lost).
//
// Rights: a database opened on the server carries its rights; the eleven
// Check...Right routines raise 11288 when the right's bit is missing.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "engine/cursor/CursorTypes.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/server/BaseThread.h"
#include "engine/server/ServerHandles.h"

namespace tarvel {

class TDataCursor;
class TDataDirectory;
class TFilter;
class TQueryStatement;
struct TRequestStructure;
struct TRequestTextParams;
class TDataSession;
class TExpToken;
class TServerSession;

// Limits of a parameter block.
constexpr std::int32_t kMaxRequestParameters = 1023;
constexpr std::int32_t kMaxRequestBlobs = 1024;

// A parameter block as the server holds it: the definitions with the
// server's own slot offsets, one values buffer, and the BLOB values, whose
// index stands in bytes 5 to 8 of their slot.
struct TRequestParameters {
  std::vector<TFieldDefinition> Definitions;
  std::vector<const TFieldDefinition*> Pointers;
  std::vector<std::uint8_t> Values;
  std::vector<std::string> Blobs;
};

// SQL text with the password of every ENCRYPTED WITH clause replaced by a
// quoted row of asterisks (also when the text does not parse).
std::string MaskPasswordClauses(const std::string& SQLText);
// Message with the password clauses masked, and each password text of the
// clauses of SQLText masked wherever it stands.
std::string MaskStatementSecrets(const std::string& Message, const std::string& SQLText);

class TServerThread : public TBaseThread {
 public:
  using THandler = void (TServerThread::*)();
  // The handlers by request code (the data requests add theirs here).
  static const std::unordered_map<std::uint16_t, THandler>& Handlers();
  using THandlerTable = std::unordered_map<std::uint16_t, THandler>;

  using TBaseThread::TBaseThread;

  // The engine session's callbacks; client data is the thread.
  static bool GetPathCallback(void* ClientData, const std::string& DataDirectoryName,
                              std::string& Path);
  static bool GetRightsCallback(void* ClientData, const std::string& DataDirectoryName,
                                std::uint32_t& Rights);
  static bool CheckRightsCallback(void* ClientData, TDataDirectory* DataDirectory,
                                  std::uint8_t RightToCheck);
  static bool PasswordCallback(void* ClientData);
  static bool ProcedureProgressCallback(void* ClientData, const std::string& Status,
                                        std::uint16_t PercentDone, bool& Abort);

  // Raise 11288 (user, database) when the right's bit is not set in the
  // directory's server rights.
  static void CheckRight(std::uint8_t Right, const std::string& UserName,
                         TDataDirectory* Directory);
  static void CheckReadRight(const std::string& U, TDataDirectory* D) { CheckRight(0, U, D); }
  static void CheckInsertRight(const std::string& U, TDataDirectory* D) { CheckRight(1, U, D); }
  static void CheckUpdateRight(const std::string& U, TDataDirectory* D) { CheckRight(2, U, D); }
  static void CheckDeleteRight(const std::string& U, TDataDirectory* D) { CheckRight(3, U, D); }
  static void CheckCreateRight(const std::string& U, TDataDirectory* D) { CheckRight(4, U, D); }
  static void CheckAlterRight(const std::string& U, TDataDirectory* D) { CheckRight(5, U, D); }
  static void CheckDropRight(const std::string& U, TDataDirectory* D) { CheckRight(6, U, D); }
  static void CheckRenameRight(const std::string& U, TDataDirectory* D) { CheckRight(7, U, D); }
  static void CheckMaintainRight(const std::string& U, TDataDirectory* D) { CheckRight(8, U, D); }
  static void CheckBackupRight(const std::string& U, TDataDirectory* D) { CheckRight(9, U, D); }
  static void CheckRestoreRight(const std::string& U, TDataDirectory* D) { CheckRight(10, U, D); }

  // The rights of a database opened on the server: all for the in-memory
  // database, else the user's configured rights.
  std::int32_t DatabaseRights(const std::string& DatabaseName);

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t RequestCode, bool Callback) override;
  void KeepReplyBody(std::span<const std::uint8_t> Body) override;

  TServerSession* ServerSession() const;
  TDataSession* DataSession() const;
  // The directory a request names by handle (11308 when refused).
  TDataDirectory* DirectoryOf(std::uint32_t Handle);
  // Sends a callback frame of Type with the values PackValues writes, the
  // reply in progress saved and restored around it. With ReadAnswer, waits:
  // serves the client's other requests until its response, which
  // ReadAnswer unpacks; the request in progress is set aside meanwhile
  // and read on afterwards from where its handler stopped (SaveRequest).
  // False when the frame could not be sent or no response came (the
  // connection then closes; ReadAnswer is not called).
  bool CallClient(std::uint16_t Type, const std::function<void()>& PackValues,
                  const std::function<void()>& ReadAnswer = nullptr);
  // A waiting callback took its default without the client's answer.
  void NoteUnanswered() { ++FUnansweredCallbacks; }
  // Replaces the successful reply of request Code, given up for want of
  // a client's answer, by an error that says so.
  void ReplyCancelled(std::uint16_t Code);

  // ---- handshakes -------------------------------------------------------------
  bool HandleConnect();
  bool HandleReconnect();
  void HandleLogin();
  void HandleLogout();

  // ---- session-level requests -------------------------------------------------------
  void HandleSessionParams();
  void HandleDeleteAllMemoryTables();
  void HandleOpenDataDirectory();
  void HandleCloseDataDirectory();
  void HandleAddPassword();
  void HandleDeletePassword();
  void HandleDeleteAllPasswords();
  void HandleModifyUserPassword();
  void HandleGetDatabaseNames();
  void HandleGetProcedureNames();
  void HandleGetDatabaseUser();
  void HandleGetServerName();
  void HandleGetServerDescription();
  void HandleGetDateTime();
  void HandleGetUTCDateTime();

  // A reply with result 0 and no values.
  void ReplyNothing();

  // ---- table maintenance, BLOB and filter requests (ServerMaintenanceRequests.cpp) ----
  static void AddMaintenanceHandlers(std::unordered_map<std::uint16_t, THandler>& Table);
  void HandleCreateTable();
  void HandleAlterTable();
  void HandleRepairTable();
  void HandleUpgradeTable();
  void HandleEmptyTable();
  void HandleDeleteTable();
  void HandleRenameTable();
  void HandleOptimizeTable();
  void HandleCopyTable();
  void HandleImportTable();
  void HandleExportTable();
  void HandleLoadFromStream();
  void HandleSaveToStream();
  void HandleAddPrimaryIndex();
  void HandleAddSecondaryIndex();
  void HandleDeleteIndex();
  void HandleDeleteAllIndexes();
  void HandleTextIndexParams();
  void HandleOpenBlob();
  void HandleFreeBlob();
  void HandleFreeAllBlobs();
  void HandleGetBlob();
  void HandlePutBlob();
  void HandleTruncateBlob();
  void HandleGetBlobSize();
  void HandleAddExpressionFilter();
  void HandleAddCallbackFilter();
  void HandleDropFilter();
  void HandleActivateFilter();
  void HandleDeactivateFilter();

  // ---- backups (ServerMaintenanceRequests.cpp) -----------------------------------------
  static void AddBackupHandlers(std::unordered_map<std::uint16_t, THandler>& Table);
  void HandleBackup();
  void HandleBackupInfo();
  void HandleRestore();
  // A backup file name of the client, checked as CheckClientFileName does
  // (11013 when refused).
  // A backup written (Write) needs the backup right on every database
  // whose folder takes the file.
  std::string CheckBackupName(TDataDirectory* Directory, const std::string& Name,
                              bool Write = false);
  [[noreturn]] static void RefuseBackupName(TDataDirectory* Directory, const std::string& Name);
  // A name in the session's private folder that names no file: a missing
  // backup is handed to the engine as this, never by its path again.
  std::string MissingFileName() const;
  void SetDirectoryCallbacks(TDataDirectory* Directory, bool Progress, bool Log);

 public:
  // Tests: Hook runs with each backup path once it is checked and before it
  // is opened (empty: none).
  static void SetFileCheckedHook(std::function<void(const std::string&)> Hook);
  // The file held open as Held is named Path in log lines (both empty: none).
  void SetHeldFileName(const std::string& Held, const std::string& Path) {
    FHeldFile = Held;
    FHeldPath = Path;
  }

 private:
  static std::function<void(const std::string&)> FFileCheckedHook;
  std::string FHeldFile;
  std::string FHeldPath;
  // The cursor whose change stream is being applied with the cache-error
  // callback installed (HandleLoadFromStream); null otherwise. The
  // callback reads the BLOBs of the record in conflict through it.
  TDataCursor* FCacheErrorCursor = nullptr;

 protected:

  // ---- statement and procedure requests (ServerStatementRequests.cpp) ------------------
  static void AddStatementHandlers(std::unordered_map<std::uint16_t, THandler>& Table);
  // The statement named by the handle that starts the request; null when
  // the request is refused, its error reply made (as TakeCursor; a busy
  // statement still raises).
  TQueryStatement* RequestStatement(std::uint32_t& Handle);
  // A parameter block (at most kMaxRequestParameters parameters and
  // kMaxRequestBlobs BLOB values, else 11308).
  void UnpackParameterBlock(TRequestParameters& Parameters);
  // Writes a parameter block; a BLOB slot's bytes 5 to 8 index Blobs.
  void PackParameterBlock(std::uint16_t Count, const TFieldDefinition* Definitions,
                          const std::uint8_t* Values, std::int32_t ValuesSize,
                          std::span<const std::string> Blobs);
  // The result set's database gets its rights (all for canned results and
  // the in-memory database, else the user's).
  void GiveResultRights(TQueryStatement* Statement);
  void SetStatementCallbacks(TQueryStatement* Statement, bool WantProgress, bool WantDataLost,
                             bool WantLog);
  // The result description of a prepared SELECT.
  void PackResultDescription(TQueryStatement* Statement);
  void HandleCreateStatement();
  void HandlePrepareStatement();
  void HandleExecuteStatement();
  void HandleFreeStatement();
  void HandleSaveResult();
  void HandleProcedure();

  // ---- callbacks to the client (ServerCallbacks.cpp; client data: the thread) -----------
  static bool FilterCallback(TClientData ClientData, std::int32_t RecordSize,
                             std::uint8_t* RecordBuffer, std::int32_t RecordNum);
  // The batch form (callback type 9), for clients that asked for it when
  // they added the filter.
  static void FilterBatchCallback(TClientData ClientData, std::int32_t RecordSize,
                                  std::int32_t Count, const std::uint8_t* Records,
                                  const std::int32_t* Numbers, bool* Answers);
  static bool ProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool AbortProgressCallback(TClientData ClientData, std::uint16_t PercentDone,
                                    bool& Abort);
  static bool SteppedProgressCallback(TClientData ClientData, const std::string& Step,
                                      std::uint16_t PercentDone);
  static bool LogCallback(TClientData ClientData, const std::string& LogMessage);
  static bool DataLostCallback(TClientData ClientData, TDataLossCause Cause,
                               const std::string& ContextInfo, bool& Continue, bool& StopAsking);
  static bool CacheErrorCallback(TClientData ClientData, std::int32_t RecordNumber,
                                 std::uint16_t RecordSize, void* RecordBuffer,
                                 void* OldRecordBuffer, const std::exception& E,
                                 std::uint8_t OperationType, bool Retrying,
                                 std::uint8_t& Response);

  // A file named by the client (import, export, backup, restore): a name
  // without a folder lies in Directory's folder; the result is refused with
  // Error (text Message) unless it lies in one of the session's open
  // database folders or its private folder once ".." and links are
  // resolved, is no link itself and is no table, index, BLOB, lock,
  // journal or backup file.
  // Holders, when given, gets the open databases whose folders hold the
  // file: one that writes the file checks its right on each of them.
  std::string CheckClientFileName(const std::string& FileName, TDataDirectory* Directory,
                                  TEngineErrorCode Error, const std::string& TableName,
                                  std::vector<TDataDirectory*>* Holders = nullptr);

  // ---- pieces the maintenance requests share ----------------------------------------
  // The object named by the handle that starts the request, as CursorOf,
  // OpenCursorOf and DirectoryOf find it; null when the request is refused
  // (a handle value of another size than 4 bytes: 15002; a handle refused:
  // 11308), its error reply then made as the error raised would have made
  // it, and the handler returns. A refused handle is what most invalid
  // requests come to: answered without raising, it costs no unwinding.
  // Handle, when given, gets the handle read.
  TDataCursor* TakeCursor(std::uint32_t* Handle = nullptr);
  TDataCursor* TakeOpenCursor();
  TDataDirectory* TakeDirectory(std::uint32_t* Handle = nullptr);
  // A record buffer of exactly the cursor's record size.
  std::vector<std::uint8_t> UnpackRecord(TDataCursor* Cursor);
  // The filter a request names, when it is one of Cursor's (else 11308).
  TFilter* RequestFilter(TDataCursor* Cursor);
  // The text-index parameter block and the definition lists of 470 and 480.
  void UnpackTextParams(TRequestTextParams& Params);
  void UnpackStructure(TRequestStructure& Structure);
  // The field list of 560 and 570, as the cursor's own definitions.
  std::vector<TFieldDefinition*> UnpackFieldList(TDataCursor* Cursor);
  // Installs (Install) or removes the server's callbacks on a cursor.
  void SetCursorProgress(TDataCursor* Cursor, bool Install);
  void ImportExport(bool Import);
  void AddIndex(bool Primary);
  void SwitchFilter(bool Active);
  // A copy into DatabaseName needs drCreate there, and drDrop when it
  // replaces a table of that name (11288 otherwise).
  void CheckDestinationRights(const std::string& DatabaseName, const std::string& TableName);
  // ---- values and blocks shared by the data requests (ServerDataBlocks.cpp) ----------
  // Byte layouts in ServerDataBlocks.h.
  //
  // A value that must be exactly Size bytes: a record, bookmark or key of
  // the cursor's sizes (15002 when the client sent another length).
  void UnpackExact(void* Buffer, std::int32_t Size);
  // The cursor a request names by handle (11308 when refused).
  TDataCursor* CursorOf(std::uint32_t Handle);
  // As CursorOf, for the requests that need the cursor's table open: a
  // closed cursor is an invalid request (11308).
  TDataCursor* OpenCursorOf(std::uint32_t Handle);
  // Reads the position block and puts the cursor where the client shows it
  // (TDataCursor::VerifyBookmarkPosition).
  void UnpackPositionBlock(TDataCursor* Cursor);
  // The prologue of most cursor requests: the open cursor of the request's
  // handle (TakeOpenCursor: null when refused), placed where the client's
  // position block says.
  TDataCursor* PositionedCursor();
  void PackCursorInfo(TDataCursor* Cursor);
  // One record of a read: Result, the cursor information and the record's
  // bytes, packed as PackFixed, PackCursorInfo and Pack would pack them.
  void PackReadRecord(TDataCursor* Cursor, std::uint16_t Result,
                      std::span<const std::uint8_t> Record);
  void PackStaticTableInfo(TDataCursor* Cursor);
  void PackResultSetInfo(std::uint32_t CursorHandle, TDataCursor* Cursor);
  void PackResultSetFields(TDataCursor* Cursor);
  // An expression tree as a token buffer (size, bytes), renumbered on the
  // wire for clients of 4.05 and older; the tree itself is left as it was.
  void PackTokenBuffer(TExpToken* Tokens);
  // A tree sent by the client (size, bytes) in the current numbering;
  // null for size 0. The caller frees it (FreeExpTokens).
  TExpToken* UnpackTokenBuffer();
  // The table password a reply may carry: Password when this session gave
  // it itself (ADDPASSWORD), else an empty text.
  std::string PasswordForClient(const std::string& Password) const;
  // The table name of a request, checked: a name carrying a path must stay
  // inside the cursor's database (ServerTableNames.h).
  std::string CheckedTableName(TDataDirectory* Directory, const std::string& TableName) const;

  // ---- database requests (ServerDatabaseRequests.cpp) --------------------------------
  static void AddDatabaseRequests(std::unordered_map<std::uint16_t, THandler>& Table);
  void HandleGetTableNames();
  void HandleStartTransaction();
  void HandleCommitTransaction();
  void HandleRollbackTransaction();
  void HandleTableExists();

  // ---- cursor and record requests (ServerCursorRequests.cpp) -------------------------
  static void AddCursorRequests(std::unordered_map<std::uint16_t, THandler>& Table);
  void HandleCreateCursor();
  void HandleOpenCursor();
  void HandleCloseCursor();
  void HandleFreeCursor();
  void HandleSetIndexName();
  void HandleSetToBegin();
  void HandleSetToEnd();
  void HandleSetToRecordNumber();
  void HandleSetToCursor();
  void HandleRefresh();
  void HandleSetToBookmark();
  void HandleFind();
  void HandleLocate();
  void HandleSetRange();
  void HandleResetRange();
  void HandleGetCurrentRecord();
  void HandleCloneCurrentRecord();
  void HandleGetNextRecord();
  void HandleGetPriorRecord();
  void HandleAppendRecord();
  void HandleModifyRecord();
  void HandleDeleteRecord();
  void HandleCancelRecord();
  void HandleFlushBuffers();
  void HandleFlushOSBuffers();
  void HandleLockTable();
  void HandleUnlockTable();
  void HandleUnlockRecord();
  void HandleLockSemaphore();
  void HandleUnlockSemaphore();
  void HandleGetDataHeader();
  void HandleTableSize();
  void HandleReadRecordBlock();
  void HandleRefreshRecordBlock();
  void HandleAddRecordBlock();
  void HandleUpdateRecordBlock();
  void HandleDeleteRecordBlock();
  // GETNEXTRECORD / GETPRIORRECORD.
  void ReadRecords(bool Forward);
  // Applies the BLOB buffer list of APPENDRECORD / MODIFYRECORD to Record.
  void ApplyBlobBufferList(TDataCursor* Cursor, std::uint8_t* Record);
  // ADDRECORDBLOCK / UPDATERECORDBLOCK.
  void WriteRecordBlock(bool Add);

 private:
  bool FKeeping = false;
  std::vector<std::uint8_t> FKeptBody;

  // ---- objects busy under a callback ------------------------------------------------
  // The request in hand notes each database, cursor, statement and filter
  // it names. While its operation waits on a callback to the client (and
  // serves the client's nested requests), those objects are busy: a nested
  // request may not free or close them, nor the database or statement they
  // belong to, since the waiting operation goes on with them afterwards.
  struct TNamedObject {
    THandleKind Kind;
    const void* Object;
  };
  std::vector<TNamedObject> FRequestObjects;
  std::vector<TNamedObject> FBusyObjects;
  // Callbacks waiting for their answer on this connection, innermost last.
  std::int32_t FCallbackWaits = 0;
  // Waiting callbacks that got no answer from the client (the connection
  // was lost, or the thread is ending) and took their safe default
  // instead: a request during which this grows was given up, whatever its
  // handler made of the default (see HandleReceive).
  std::uint32_t FUnansweredCallbacks = 0;
  // A log-out arrived while a callback waited: the session ends once the
  // waiting requests have unwound, when the connection is reset.
  bool FLogoutPending = false;
  void NoteRequestObject(THandleKind Kind, const void* Object);
  bool IsBusy(THandleKind Kind, const void* Object) const;
  // Whether request Code may name a busy cursor (it neither moves nor
  // changes it).
  static bool LeavesCursorAlone(std::uint16_t Code);
  // 11308 when Cursor is busy.
  void CheckCursorNotBusy(const TDataCursor* Cursor) const;
  // 11308 when Statement or its result cursor is busy.
  void CheckStatementNotBusy(TQueryStatement* Statement) const;
  // 11308 when Directory, or a busy cursor or statement of it, is busy.
  void CheckDirectoryNotBusy(const TDataDirectory* Directory) const;
};

}  // namespace tarvel
