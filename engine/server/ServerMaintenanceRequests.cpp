// The data requests that create, restructure, check, copy, empty, delete,
// rename and optimize tables, import and export them, add and delete
// indexes, read and write BLOBs through the cursor's BLOB buffers, and add,
// drop and switch filters.
//
// Each starts with a cursor handle; a missing right is reported before any
// other parameter is read. Counts that say how much follows are checked
// against their limits (and what actually arrived) before anything is
// allocated. Objects a request names (filters, BLOB buffers, fields of
// imports and exports) are taken from the cursor's own lists, never from
// values the client sends; a value that names nothing of the cursor gives
// 11308.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTree.h"
#include "engine/files/CommitJournal.h"
#include "engine/files/DataFile.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "engine/sql/TransferFiles.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

namespace fs = std::filesystem;

// Rights by their bit number.
constexpr std::uint8_t kRightInsert = 1;
constexpr std::uint8_t kRightDelete = 3;
// A bit number, not a mask: RightBit turns it into the bit that CheckDestinationRights tests in
// the rights of the target database.
constexpr std::uint8_t kRightCreate = 4;
constexpr std::uint8_t kRightAlter = 5;
constexpr std::uint8_t kRightDrop = 6;
constexpr std::uint8_t kRightRename = 7;
constexpr std::uint8_t kRightMaintain = 8;

// Limits of the lists a request may carry.
constexpr std::int32_t kMaxDefinedFields = 1024;

// From this client version on, the reply to activating a filter carries its execution time ahead
// of the cursor information.
constexpr Currency kVersionFilterExecutionTime = 40600;
// Clients below this version send one more byte in both requests that add a filter, between the
// useExisting and calculateCosts flags. It has to be read and dropped, or calculateCosts would
// take its value.
constexpr Currency kVersionNoSpareFilterByte = 41100;
// From this version on, stream loads carry a mode byte and an error flag, and stream saves a mode
// byte. Older clients send neither and get mode 0.
constexpr Currency kVersionStreamModes = 41700;
// From this version on, requests that add an index end with a flag asking for data-lost callbacks.
constexpr Currency kVersionIndexDataLost = 42500;

// Used where a request contradicts itself or its cursor. Callers rely on it not returning: the
// code after a failed check uses the values that were checked.
[[noreturn]] void RaiseInvalid() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

}  // namespace

// The definitions of a new structure: fields, the 32 index positions and
// how many secondary indexes there are.
struct TRequestStructure {
  std::vector<TFieldDefinition> Fields;
  // make_unique value-initializes the array, so positions that UnpackStructure does not fill have
  // a defined content when the whole array goes to the cursor.
  std::unique_ptr<TIndexDefinitions> Indexes = std::make_unique<TIndexDefinitions>();
  // Leaves out the definition at position 0 and the text index, both of which are sent as well.
  std::uint8_t IndexCount = 0;
};

// The full-text parameters of a request.
struct TRequestTextParams {
  // Tells "no list sent" from "an empty list sent": Params gives a null pointer for the first and
  // a pointer to an empty vector for the second.
  bool HaveWords = false;
  std::vector<std::string> Words;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  // The result points into this object's Words and does not own them, so this object must outlive
  // the engine call that uses it. The handlers keep it as a local for that reason.
  TTextIndexParams Params() const {
    TTextIndexParams params;
    params.StopWords = HaveWords ? &Words : nullptr;
    params.SpaceChars = SpaceChars;
    params.IncludeChars = IncludeChars;
    return params;
  }
};

// ---- shared pieces -----------------------------------------------------------------------------

std::vector<std::uint8_t> TServerThread::UnpackRecord(TDataCursor* Cursor) {
  // The length comes from the open table, not from the request, so later code can address any
  // field of the record within the buffer.
  std::vector<std::uint8_t> record(Cursor->RecordSize(), 0);
  if (Unpack(record.data(), static_cast<std::int32_t>(record.size())) !=
      static_cast<std::int32_t>(record.size()))
    RaiseDamaged();
  return record;
}

// Turns the handle in the request into a filter in two steps: the session's handle table gives the
// object, then the cursor's own list must contain it. A handle of the same session that belongs to
// another cursor's filter therefore fails as an invalid request.
TFilter* TServerThread::RequestFilter(TDataCursor* Cursor) {
  const auto handle = UnpackFixed<std::uint32_t>();
  // The kind given to Get is what justifies the cast: the handle table also serves other kinds of
  // object.
  auto* filter = static_cast<TFilter*>(ServerSession()->Handles().Get(handle, THandleKind::Filter));
  // Only a filter in this cursor's own list (compared, never followed).
  const auto& own = Cursor->Filters();
  if (std::none_of(own.begin(), own.end(), [&](const auto& F) { return F.get() == filter; }))
    RaiseInvalid();
  return filter;
}

// Maps a file name sent by a client to the path AllowedTransferFile permits for this session; an
// empty path means refusal and raises the error code the caller chose. Directory may be null, in
// which case the message has no database name. Holders, when given, receives the directories on
// which the caller must check rights, as ImportExport and CheckBackupName do.
std::string TServerThread::CheckClientFileName(const std::string& FileName,
                                               TDataDirectory* Directory,
                                               TEngineErrorCode Error,
                                               const std::string& TableName,
                                               std::vector<TDataDirectory*>* Holders) {
  const std::string real = AllowedTransferFile(DataSession(), FileName, Directory, Holders);
  if (real.empty())
    GetDataEngine().RaiseError(Error, {}, {}, Directory != nullptr ? Directory->Name() : "",
                               TableName, {}, {},
                               "the file " + FileName +
                                   " lies outside the database and private folders of the session",
                               {}, {}, 0, 0);
  return real;
}


void TServerThread::CheckDestinationRights(const std::string& DatabaseName,
                                           const std::string& TableName) {
  // A copy goes into a database by its name, never along a path.
  if (TableName.find_first_of("\\/:") != std::string::npos) RaiseInvalid();
  // Rights are looked up for the target database by name, since the copy may go to a database
  // other than the one the cursor has open.
  const std::int32_t rights = DatabaseRights(DatabaseName);
  // A missing create right and a missing drop right give the same error, naming the user and the
  // database.
  auto refuse = [&] {
    GetDataEngine().RaiseError(TARVEL_REMOTENOTAUTH, {}, SessionUserName(), DatabaseName, {}, {},
                               {}, {}, {}, {}, 0, 0);
  };
  // Tested before the database is looked up, so a user without this right gets the authorization
  // error and not the one for an unknown database.
  if ((rights & RightBit(kRightCreate)) == 0) refuse();
  // Replacing a table there drops it.
  std::string path;
  // The in-memory database is recognized by its name in any letter case and has its path from the
  // session; the other names must be found in the server's configuration, which also fills in the
  // path.
  if (CompareTextInsensitive(DatabaseName, "Memory") == 0) {
    path = ServerSession()->MemoryPath();
  } else if (!FDataServer->Config().CheckForDatabase(SessionUserName(), DatabaseName, path)) {
    GetDataEngine().RaiseError(TARVEL_REMOTENODB, {}, {}, DatabaseName, {}, {}, {}, {}, {}, {}, 0,
                               0);
  }
  // (The in-memory database grants every right: only disk folders matter.)
  std::error_code error;
  // The error_code overload does not throw on a file system failure but returns false.
  const bool exists = fs::exists(
      fs::path(os::NativePath(path)) / (TableName + GetDataEngine().DataExtension), error);
  // Copying to a new name needs the create right alone. If Orders already has a data file there,
  // copying to Orders needs the drop right too.
  if (exists && (rights & RightBit(kRightDrop)) == 0) refuse();
}

// ---- handlers ----------------------------------------------------------------------------------

void TServerThread::AddMaintenanceHandlers(std::unordered_map<std::uint16_t, THandler>& Table) {
  // Maps request codes to member functions. Assignment through the index operator means that a
  // code entered twice keeps its last handler. Three pairs of entries (import and export, the two
  // index additions, the two filter switches) lead to one shared body each, told apart by a bool.
  Table[REQUEST_CREATETABLE] = &TServerThread::HandleCreateTable;
  Table[REQUEST_ALTERTABLE] = &TServerThread::HandleAlterTable;
  Table[REQUEST_REPAIRTABLE] = &TServerThread::HandleRepairTable;
  Table[REQUEST_UPGRADETABLE] = &TServerThread::HandleUpgradeTable;
  Table[REQUEST_EMPTYTABLE] = &TServerThread::HandleEmptyTable;
  Table[REQUEST_DELETETABLE] = &TServerThread::HandleDeleteTable;
  Table[REQUEST_RENAMETABLE] = &TServerThread::HandleRenameTable;
  Table[REQUEST_OPTIMIZETABLE] = &TServerThread::HandleOptimizeTable;
  Table[REQUEST_COPYTABLE] = &TServerThread::HandleCopyTable;
  Table[REQUEST_IMPORTTABLE] = &TServerThread::HandleImportTable;
  Table[REQUEST_EXPORTTABLE] = &TServerThread::HandleExportTable;
  Table[REQUEST_LOADFROMSTREAM] = &TServerThread::HandleLoadFromStream;
  Table[REQUEST_SAVETOSTREAM] = &TServerThread::HandleSaveToStream;
  Table[REQUEST_ADDPRIMARYINDEX] = &TServerThread::HandleAddPrimaryIndex;
  Table[REQUEST_ADDSECONDARYINDEX] = &TServerThread::HandleAddSecondaryIndex;
  Table[REQUEST_DELETEINDEX] = &TServerThread::HandleDeleteIndex;
  Table[REQUEST_DELETEALLINDEXES] = &TServerThread::HandleDeleteAllIndexes;
  Table[REQUEST_TEXTINDEXPARAMS] = &TServerThread::HandleTextIndexParams;
  Table[REQUEST_OPENBLOB] = &TServerThread::HandleOpenBlob;
  Table[REQUEST_FREEBLOB] = &TServerThread::HandleFreeBlob;
  Table[REQUEST_FREEALLBLOBS] = &TServerThread::HandleFreeAllBlobs;
  Table[REQUEST_GETBLOB] = &TServerThread::HandleGetBlob;
  Table[REQUEST_PUTBLOB] = &TServerThread::HandlePutBlob;
  Table[REQUEST_TRUNCATEBLOB] = &TServerThread::HandleTruncateBlob;
  Table[REQUEST_GETBLOBSIZE] = &TServerThread::HandleGetBlobSize;
  Table[REQUEST_ADDEXPRFILTER] = &TServerThread::HandleAddExpressionFilter;
  Table[REQUEST_ADDCALLBACKFILTER] = &TServerThread::HandleAddCallbackFilter;
  Table[REQUEST_DROPFILTER] = &TServerThread::HandleDropFilter;
  Table[REQUEST_ACTIVATEFILTER] = &TServerThread::HandleActivateFilter;
  Table[REQUEST_DEACTIVATEFILTER] = &TServerThread::HandleDeactivateFilter;
}

// ---- lists a request carries ---------------------------------------------------------------------

void TServerThread::UnpackTextParams(TRequestTextParams& Params) {
  // The count has three meanings: -1 says that no word list was sent, 0 that the list is empty,
  // and a positive number how many words follow. Anything below -1 is refused.
  const auto count = UnpackFixed<std::int32_t>();
  Params.HaveWords = count >= 0;
  if (count < -1) RaiseInvalid();
  // Each word takes at least its 4-byte length.
  if (count > 0) {
    // Bounds the reserve by what arrived: with 40 bytes left, at most 10 words are possible, so a
    // huge count fails here and not in the allocation.
    if (count > RemainingRequestSize() / 4) RaiseInvalid();
    Params.Words.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) Params.Words.push_back(UnpackString());
  }
  // Both character sets follow in the request whether or not there was a word list.
  Params.SpaceChars = StrToCharSet(UnpackString());
  Params.IncludeChars = StrToCharSet(UnpackString());
}

// Reads, in this order, the field count, the field definitions, the secondary index count, the
// index definitions from position 0 and last the text index definition. Create and alter requests
// share this layout and call it after their other parameters.
void TServerThread::UnpackStructure(TRequestStructure& Structure) {
  const auto fieldCount = UnpackFixed<std::uint16_t>();
  // Refused before anything is allocated: more fields than a table holds,
  // or more definitions than arrived.
  if (fieldCount > kMaxDefinedFields ||
      fieldCount > RemainingRequestSize() / static_cast<std::int32_t>(sizeof(TFieldDefinition)))
    RaiseInvalid();
  Structure.Fields.resize(fieldCount);
  // Definitions are copied out one by one as fixed-size blocks, so the client and the server must
  // agree on the layout of TFieldDefinition.
  for (auto& field : Structure.Fields) field = UnpackFixed<TFieldDefinition>();
  Structure.IndexCount = UnpackFixed<std::uint8_t>();
  // The count is used as a position in a fixed array just below, so the limit must be tested
  // before the loop.
  if (Structure.IndexCount > kMaxSecondaryIndexes) RaiseInvalid();
  // The loop includes the upper bound because position 0 is not counted: a count of 2 reads
  // positions 0, 1 and 2, and then the text index goes to its own fixed position.
  for (std::int32_t i = 0; i <= Structure.IndexCount; ++i)
    (*Structure.Indexes)[static_cast<std::size_t>(i)] = UnpackFixed<TIndexDefinition>();
  (*Structure.Indexes)[kTextIndexPos] = UnpackFixed<TIndexDefinition>();
}

// Builds the column list of an import or export, in the order the client sent. The pointers refer
// to the cursor's own definitions, and the list does not own them. An entry may be null.
std::vector<TFieldDefinition*> TServerThread::UnpackFieldList(TDataCursor* Cursor) {
  const auto count = UnpackFixed<std::uint16_t>();
  // The first limit bounds the size of any list, the second compares it with the bytes that
  // arrived, both before the reserve.
  if (count > kMaxDefinedFields ||
      count > RemainingRequestSize() / static_cast<std::int32_t>(sizeof(TFieldDefinition)))
    RaiseInvalid();
  std::vector<TFieldDefinition*> fields;
  fields.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    // The whole definition is consumed although only its name is used; otherwise the next one
    // would be read from the wrong place.
    const auto definition = UnpackFixed<TFieldDefinition>();
    // The cursor's own definition of the field of that name: offsets and
    // sizes never come from the client. A definition without a name stands
    // for a listed field the client's table lacks: its column is skipped,
    // as a local import skips it.
    const std::string name = GetShortString(definition.FieldName, kMaxFieldNameLength);
    // The null keeps the column's place in the list. Leaving the entry out would shift the columns
    // after it onto the wrong fields.
    fields.push_back(name.empty() ? nullptr : Cursor->GetFieldDefinitionByName(name));
  }
  // A count of zero stands for the whole table: all fields in table order, with positions counted
  // from one.
  if (count == 0)
    for (std::uint16_t i = 1; i <= Cursor->FieldCount(); ++i)
      fields.push_back(Cursor->GetFieldDefinitionByPos(i));
  return fields;
}

// The context and the function are set or cleared together. Handlers call it with false as well,
// because the cursor outlives the request and would otherwise keep a callback that an earlier
// request asked for.
void TServerThread::SetCursorProgress(TDataCursor* Cursor, bool Install) {
  Cursor->SetProgressCallback(Install ? this : nullptr, Install ? &ProgressCallback : nullptr);
}

// ---- tables by name ------------------------------------------------------------------------------

namespace {

// The cursor works on the named table, exclusively.
void ByName(TDataCursor* Cursor, const std::string& TableName) {
  Cursor->SetTableName(TableName);  // (checked by the caller)
  // The callers go on to create, restructure, repair, rename or delete the table as a whole, which
  // rules out other users and a read-only opening.
  Cursor->SetExclusive(true);
  Cursor->SetReadOnly(false);
}

}  // namespace

// Shows the pattern of the handlers that take a table name: take the cursor, check the right, read
// the parameters, point the cursor at the checked name, run the engine call and reply. Each Unpack
// call consumes the next bytes of the request, so the reads must stay in this order even where a
// value is needed much later. A null cursor ends the handler at once.
void TServerThread::HandleCreateTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckCreateRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  const bool temporary = UnpackBool();
  const auto localeID = UnpackFixed<std::int32_t>();
  const auto major = UnpackFixed<std::uint16_t>();
  const auto minor = UnpackFixed<std::uint16_t>();
  const bool encrypted = UnpackBool();
  // Not const, unlike the other strings, because it is overwritten after the table has been
  // created.
  std::string password = UnpackString();
  const std::string description = UnpackString();
  const auto indexPageSize = UnpackFixed<std::int32_t>();
  const auto blobBlockSize = UnpackFixed<std::int32_t>();
  const auto lastAutoInc = UnpackFixed<std::int32_t>();
  TRequestTextParams text;
  UnpackTextParams(text);
  const bool skipExistsCheck = UnpackBool();
  TRequestStructure structure;
  UnpackStructure(structure);
  // The cursor is changed only once the whole request has been read, so a damaged or invalid
  // request leaves its table name and modes as they were.
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  cursor->SetTemporary(temporary);
  cursor->CreateTable(localeID, major, minor, encrypted, password, description, indexPageSize,
                      blobBlockSize, lastAutoInc, text.Params(), skipExistsCheck,
                      static_cast<std::uint16_t>(structure.Fields.size()),
                      structure.Fields.data(), structure.IndexCount, structure.Indexes->data(),
                      false);
  std::fill(password.begin(), password.end(), '\0');
  ReplyNothing();
}

// Reads nearly the same layout as HandleCreateTable, but without the temporary flag, and with
// flags for backups, progress and lost data in place of the existence check. It needs the alter
// right.
void TServerThread::HandleAlterTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckAlterRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  const auto localeID = UnpackFixed<std::int32_t>();
  const auto major = UnpackFixed<std::uint16_t>();
  const auto minor = UnpackFixed<std::uint16_t>();
  const bool encrypted = UnpackBool();
  std::string password = UnpackString();
  const std::string description = UnpackString();
  const auto indexPageSize = UnpackFixed<std::int32_t>();
  const auto blobBlockSize = UnpackFixed<std::int32_t>();
  const auto lastAutoInc = UnpackFixed<std::int32_t>();
  TRequestTextParams text;
  UnpackTextParams(text);
  const bool suppressBackups = UnpackBool();
  const bool sendProgress = UnpackBool();
  const bool sendDataLost = UnpackBool();
  TRequestStructure structure;
  UnpackStructure(structure);
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  // Callbacks have to be in place before AlterTable, which runs to its end within this request.
  SetCursorProgress(cursor, sendProgress);
  // Set to null when the client did not ask, which also takes away a callback left on the cursor
  // by an earlier request.
  cursor->SetDataLostCallback(sendDataLost ? this : nullptr,
                              sendDataLost ? &DataLostCallback : nullptr);
  cursor->AlterTable(localeID, major, minor, encrypted, password, description, indexPageSize,
                     blobBlockSize, lastAutoInc, text.Params(), suppressBackups, false, false,
                     static_cast<std::uint16_t>(structure.Fields.size()), structure.Fields.data(),
                     structure.IndexCount, structure.Indexes->data());
  std::fill(password.begin(), password.end(), '\0');
  ReplyNothing();
}

// Serves both checking and repairing a table: verifyOnly is passed on to the engine and the
// maintain right is needed either way.
void TServerThread::HandleRepairTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckMaintainRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  const bool verifyOnly = UnpackBool();
  const bool fixBlobSignatures = UnpackBool();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  const bool forceIndexRebuild = UnpackBool();
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  // Repair reports through the stepped callback, not the plain progress callback that
  // SetCursorProgress installs for alter and optimize.
  cursor->SetSteppedProgressCallback(sendProgress ? this : nullptr,
                                     sendProgress ? &SteppedProgressCallback : nullptr);
  cursor->SetLogCallback(sendLog ? this : nullptr, sendLog ? &LogCallback : nullptr);
  // The outcome travels as a bool in a normal reply with result code 0; errors leave the handler
  // as exceptions before any packing starts.
  const bool result =
      cursor->RepairTable(verifyOnly, fixBlobSignatures, false, false, forceIndexRebuild, false);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

// Uses the same right and the same two callbacks as a repair, but has no outcome to return:
// completion is the empty reply, failure an exception.
void TServerThread::HandleUpgradeTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckMaintainRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  cursor->SetSteppedProgressCallback(sendProgress ? this : nullptr,
                                     sendProgress ? &SteppedProgressCallback : nullptr);
  cursor->SetLogCallback(sendLog ? this : nullptr, sendLog ? &LogCallback : nullptr);
  cursor->UpgradeTable(false, false);
  ReplyNothing();
}

// Works on a table the cursor already has open, so the request carries no table name. It needs the
// delete right, since rows go but the table stays.
void TServerThread::HandleEmptyTable() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckDeleteRight(SessionUserName(), cursor->DataDirectory());
  cursor->EmptyTable();
  SetResultCode(0);
  BeginPack();
  // The cursor stays open on a table that has just changed, so the client gets its new state in
  // the same reply.
  PackCursorInfo(cursor);
  EndPack();
}

// Needs the drop right, not the delete right that emptying a table asks for, because the table
// itself goes.
void TServerThread::HandleDeleteTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckDropRight(SessionUserName(), cursor->DataDirectory());
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), UnpackString()));
  cursor->DeleteTable();
  ReplyNothing();
}

void TServerThread::HandleRenameTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckRenameRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  // Both names are read before either is checked.
  const std::string newTableName = UnpackString();
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  // The new name passes the same check as the old one, so a rename cannot lead to a name that the
  // other requests would refuse.
  cursor->RenameTable(CheckedTableName(cursor->DataDirectory(), newTableName));
  ReplyNothing();
}

void TServerThread::HandleOptimizeTable() {
  TDataCursor* cursor = TakeCursor();
  if (cursor == nullptr) return;
  CheckMaintainRight(SessionUserName(), cursor->DataDirectory());
  const std::string tableName = UnpackString();
  // Passed to the engine as it arrived; only the table name goes through CheckedTableName.
  const std::string indexName = UnpackString();
  const bool suppressBackups = UnpackBool();
  const bool sendProgress = UnpackBool();
  ByName(cursor, CheckedTableName(cursor->DataDirectory(), tableName));
  SetCursorProgress(cursor, sendProgress);
  cursor->OptimizeTable(indexName, suppressBackups, false);
  ReplyNothing();
}

// Two databases are involved and both are checked: the create right on the source here, then the
// rights on the target in CheckDestinationRights. The copy starts only when both checks have
// passed.
void TServerThread::HandleCopyTable() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  TDataDirectory* source = cursor->DataDirectory();
  CheckCreateRight(SessionUserName(), source);
  const std::string databaseName = UnpackString();
  const std::string newTableName = UnpackString();
  const bool copyIndexes = UnpackBool();
  const bool sendProgress = UnpackBool();
  // An empty database name means the source's own database, so the source's name stands in for the
  // check, while CopyTable below still receives the empty name.
  CheckDestinationRights(databaseName.empty() ? source->Name() : databaseName, newTableName);
  SetCursorProgress(cursor, sendProgress);
  cursor->CopyTable(databaseName, newTableName, copyIndexes, false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

// ---- import, export, streams ---------------------------------------------------------------------

void TServerThread::ImportExport(bool Import) {
  // Import and export share one request layout, so one body reads it and the flag decides the
  // right, the error code, the way the file is opened and the engine call.
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // An export writes a file: it needs the right to create one.
  if (Import) CheckInsertRight(SessionUserName(), cursor->DataDirectory());
  else CheckCreateRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  const std::string fileName = UnpackString();
  // Sent as 16 bits, of which the low byte is used: 0x002C gives a comma. The decimal separator is
  // treated the same way.
  const auto delimiter = UnpackFixed<std::uint16_t>();
  const std::vector<TFieldDefinition*> fields = UnpackFieldList(cursor);
  const std::string dateFormat = UnpackString();
  const std::string timeFormat = UnpackString();
  const auto decSeparator = UnpackFixed<std::uint16_t>();
  const bool headers = UnpackBool();
  const bool sendProgress = UnpackBool();
  // Chosen before the file name is checked, so that a refused path and a file that cannot be
  // opened report the same kind of error.
  const TEngineErrorCode error = Import ? TARVEL_IMPORTERROR : TARVEL_EXPORTERROR;
  std::vector<TDataDirectory*> holders;
  const std::string path =
      CheckClientFileName(fileName, cursor->DataDirectory(), error, cursor->TableName(), &holders);
  // The file is written into each holder's folder: the user needs the
  // right there too, not only on the table's database.
  if (!Import)
    for (TDataDirectory* holder : holders) CheckCreateRight(SessionUserName(), holder);
  // Opens the checked path, for writing when exporting, and calls the lambda if that fails. From
  // here on the engine gets file.Name() and not the path.
  THeldFile file(path, !Import, [&] {
    GetDataEngine().RaiseError(error, {}, {}, cursor->DataDirectory()->Name(),
                               cursor->TableName(), {}, {},
                               "the file " + fileName + " cannot be opened", {}, {}, 0, 0);
  });
  SetCursorProgress(cursor, sendProgress);
  // The cast loses nothing for a list the client sent, as UnpackFieldList refuses more than 1024
  // entries.
  const auto count = static_cast<std::uint16_t>(fields.size());
  // The engine calls take a non-const array while the list is const here. Null entries in it mark
  // columns to skip.
  auto* definitions = const_cast<TFieldDefinition**>(fields.data());
  if (Import)
    cursor->ImportTable(file.Name(), static_cast<char>(delimiter & 0xFF), count, definitions,
                        dateFormat, timeFormat, static_cast<char>(decSeparator & 0xFF), headers,
                        false);
  else
    cursor->ExportTable(file.Name(), static_cast<char>(delimiter & 0xFF), count, definitions,
                        dateFormat, timeFormat, static_cast<char>(decSeparator & 0xFF), headers,
                        false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleImportTable() { ImportExport(true); }

void TServerThread::HandleExportTable() { ImportExport(false); }

void TServerThread::HandleLoadFromStream() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckInsertRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  const auto size = UnpackFixed<std::int32_t>();
  // Tested before the allocation: the size cannot be negative or larger than what is left of the
  // request.
  if (size < 0 || size > RemainingRequestSize()) RaiseInvalid();
  std::vector<std::uint8_t> stream(static_cast<std::size_t>(size));
  if (Unpack(stream.data(), size) != size) RaiseDamaged();
  // The default for clients that do not send a mode.
  std::uint8_t mode = 0;
  if (FClientVersion >= kVersionStreamModes) mode = UnpackFixed<std::uint8_t>();
  const bool sendProgress = UnpackBool();
  bool sendErrors = false;
  // The error flag comes after the progress flag, so the two newer fields enclose an older one.
  // The version therefore has to be tested twice, and the tests cannot be merged.
  if (FClientVersion >= kVersionStreamModes) sendErrors = UnpackBool();
  SetCursorProgress(cursor, sendProgress);
  // Error callbacks take effect in mode 2 only; in other modes the client's flag is read and then
  // ignored.
  const bool errors = mode == 2 && sendErrors;
  cursor->SetCacheErrorCallback(errors ? this : nullptr, errors ? &CacheErrorCallback : nullptr);
  // A callback's wait may serve another load of this client: each puts
  // back the cursor of the one it interrupted.
  struct TCacheErrorCursor {
    // A reference to the thread's own member, so the destructor writes back to it.
    TDataCursor*& Slot;
    // A copy of the value the member had on entry, taken before the assignment below. For nested
    // loads A and B, B saves A's cursor and puts it back when it ends.
    TDataCursor* const Saved;
    // Runs on exceptions as well, so a failed load does not leave the member naming its cursor.
    ~TCacheErrorCursor() { Slot = Saved; }
  } restore{FCacheErrorCursor, FCacheErrorCursor};
  // Null when no error callback is installed, so that a cursor of an interrupted load is not taken
  // for this one's.
  FCacheErrorCursor = errors ? cursor : nullptr;
  cursor->LoadFromStream(stream.data(), size, mode, false, false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleSaveToStream() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  UnpackPositionBlock(cursor);
  std::uint8_t mode = 0;
  if (FClientVersion >= kVersionStreamModes) mode = UnpackFixed<std::uint8_t>();
  const bool sendProgress = UnpackBool();
  SetCursorProgress(cursor, sendProgress);
  std::vector<std::uint8_t> stream;
  // The stream is built completely before the reply is begun, so an error while saving is raised
  // with nothing packed yet.
  cursor->SaveToStream(stream, mode, false);
  SetResultCode(0);
  BeginPack();
  // The length goes first, as in a load request, so that the client knows where the stream ends
  // and the cursor information begins.
  PackFixed(static_cast<std::int32_t>(stream.size()));
  Pack(stream.data(), static_cast<std::int32_t>(stream.size()));
  PackCursorInfo(cursor);
  EndPack();
}

// ---- indexes -------------------------------------------------------------------------------------

void TServerThread::AddIndex(bool Primary) {
  // Primary and secondary indexes share this request layout; only the final engine call differs.
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckCreateRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  auto definition = UnpackFixed<TIndexDefinition>();
  const bool sendProgress = UnpackBool();
  bool sendDataLost = false;
  // Older clients end the request after the progress flag, so reading this byte from them would
  // run past the end.
  if (FClientVersion >= kVersionIndexDataLost) sendDataLost = UnpackBool();
  SetCursorProgress(cursor, sendProgress);
  // For clients that sent no flag this clears the callback and leaves none from an earlier
  // request.
  cursor->SetDataLostCallback(sendDataLost ? this : nullptr,
                              sendDataLost ? &DataLostCallback : nullptr);
  if (Primary)
    cursor->AddPrimaryIndex(definition, false, false, false);
  else
    cursor->AddSecondaryIndex(definition, false, false, false);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleAddPrimaryIndex() { AddIndex(true); }

void TServerThread::HandleAddSecondaryIndex() { AddIndex(false); }

void TServerThread::HandleDeleteIndex() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // Removing an index counts as dropping, whereas adding one needs the create right.
  CheckDropRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  cursor->DeleteIndex(UnpackString());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleDeleteAllIndexes() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  CheckDropRight(SessionUserName(), cursor->DataDirectory());
  UnpackPositionBlock(cursor);
  // Takes no index name, so nothing but the position block follows the cursor handle in the
  // request.
  cursor->DeleteAllIndexes();
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleTextIndexParams() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // Fills the cursor's stop words and character sets, which the lines below read back, so it has
  // to come first.
  cursor->GetTextIndexParams();
  const TLocaleStringList& words = cursor->TextStopWords();
  SetResultCode(0);
  BeginPack();
  // The reply has the layout that UnpackTextParams reads: count, words, space characters, include
  // characters. An empty list is sent as 0, never as -1.
  PackFixed<std::int32_t>(words.Count());
  for (std::int32_t i = 0; i < words.Count(); ++i) PackString(words.Strings(i));
  PackString(CharSetToStr(cursor->TextSpaceChars()));
  PackString(CharSetToStr(cursor->TextIncludeChars()));
  EndPack();
}

// ---- BLOBs ---------------------------------------------------------------------------------------

namespace {

// A BLOB operation on a field that must hold a handle of one of the
// cursor's own buffers.
void CheckOwnBlob(TDataCursor* Cursor, std::uint16_t FieldNum, const std::uint8_t* Record,
                  bool UsePhysicalFields) {
  if (!Cursor->ValidBlobHandle(FieldNum, Record, UsePhysicalFields)) RaiseInvalid();
}

}  // namespace

// Opens a BLOB and returns its whole contents in the same reply. The record comes from the client,
// the cursor works on that copy, and the copy is sent back so that the client's record carries
// what opening wrote into it. CheckOwnBlob is not called, as the field need not hold a buffer
// handle yet; the cursor's own error is translated instead.
void TServerThread::HandleOpenBlob() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const auto mode = UnpackFixed<std::uint8_t>();
  const bool usePhysical = UnpackBool();
  std::int32_t size = 0;
  try {
    cursor->OpenBlob(fieldNum, record.data(), mode, usePhysical, false, size, false);
  } catch (const ETarvelEngineError& e) {
    // A negative value that is no buffer of this cursor.
    if (e.ErrorCode == TARVEL_INVALIDBLOBOFFSET) RaiseInvalid();
    // Other engine errors keep their own code and go on to the caller.
    throw;
  }
  SetResultCode(0);
  BeginPack();
  Pack(record.data(), static_cast<std::int32_t>(record.size()));
  // The size goes out as OpenBlob gave it, while the room for the contents below is clamped to
  // zero or more.
  PackFixed(size);
  // The contents go from the cursor's buffer straight into the reply.
  std::uint8_t* contents = BeginValue(std::max(size, 0));
  // Stays 0 when there is nothing to read, so EndValue closes an empty value and the reply keeps
  // its layout.
  std::int32_t actual = 0;
  if (size > 0) cursor->GetBlob(fieldNum, record.data(), 0, contents, size, actual, usePhysical);
  EndValue(actual);
  EndPack();
}

void TServerThread::HandleFreeBlob() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const bool usePhysical = UnpackBool();
  // Comes before the engine call because the handle in the record was sent by the client; one that
  // is not the cursor's own must not reach FreeBlob.
  CheckOwnBlob(cursor, fieldNum, record.data(), usePhysical);
  cursor->FreeBlob(fieldNum, record.data(), usePhysical, false);
  ReplyNothing();
}

void TServerThread::HandleFreeAllBlobs() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // No record and no handle are involved: the cursor releases its own buffers, so there is nothing
  // to compare.
  cursor->FreeAllBlobs(UnpackBool(), false);
  ReplyNothing();
}

void TServerThread::HandleGetBlob() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const auto offset = UnpackFixed<std::int32_t>();
  const auto readBytes = UnpackFixed<std::int32_t>();
  const bool usePhysical = UnpackBool();
  CheckOwnBlob(cursor, fieldNum, record.data(), usePhysical);
  // The buffer holds at most what the BLOB has past the offset.
  std::int32_t size = 0;
  // The actual size is fetched first so that the allocation follows the BLOB and not the number of
  // bytes the client asks for.
  cursor->GetBlobSize(fieldNum, record.data(), size, usePhysical);
  // With a BLOB of 100 bytes, offset 90 and 50 bytes asked for, the room is min(50, 10) = 10; at
  // offset 120 it is min(50, -20), raised to 0. Negative input also gives 0, and testing the
  // offset first keeps the subtraction from overflowing.
  const std::int32_t room =
      offset >= 0 && readBytes >= 0 ? std::max(0, std::min(readBytes, size - offset)) : 0;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room));
  std::int32_t actual = 0;
  // A negative count is handed on unchanged, with an empty buffer, so that the cursor sees what
  // the client asked for and not a harmless zero.
  cursor->GetBlob(fieldNum, record.data(), offset, buffer.data(), readBytes < 0 ? readBytes : room,
                  actual, usePhysical);
  SetResultCode(0);
  BeginPack();
  // The number of bytes actually read goes first and bounds the data after it; it can be less than
  // the client asked for.
  PackFixed(actual);
  Pack(buffer.data(), actual);
  EndPack();
}

void TServerThread::HandlePutBlob() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const auto offset = UnpackFixed<std::int32_t>();
  const auto writeBytes = UnpackFixed<std::int32_t>();
  // The data lies inside this request, so a count beyond the remaining bytes is refused before the
  // buffer is allocated.
  if (writeBytes < 0 || writeBytes > RemainingRequestSize()) RaiseInvalid();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(writeBytes));
  if (Unpack(data.data(), writeBytes) != writeBytes) RaiseDamaged();
  const bool usePhysical = UnpackBool();
  // The flag it needs comes after the data in the request, so the check can run only once the data
  // has been read, but still before anything is written.
  CheckOwnBlob(cursor, fieldNum, record.data(), usePhysical);
  cursor->PutBlob(fieldNum, record.data(), offset, data.data(), writeBytes, usePhysical);
  SetResultCode(0);
  BeginPack();
  // The record goes back because the cursor was given it to modify; the client must continue with
  // this version.
  Pack(record.data(), static_cast<std::int32_t>(record.size()));
  EndPack();
}

void TServerThread::HandleTruncateBlob() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const auto newBytes = UnpackFixed<std::int32_t>();
  const bool usePhysical = UnpackBool();
  CheckOwnBlob(cursor, fieldNum, record.data(), usePhysical);
  // The new length is passed on as sent; the checks here cover only the handle in the record.
  cursor->TruncateBlob(fieldNum, record.data(), newBytes, usePhysical);
  SetResultCode(0);
  BeginPack();
  Pack(record.data(), static_cast<std::int32_t>(record.size()));
  EndPack();
}

void TServerThread::HandleGetBlobSize() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  const auto fieldNum = UnpackFixed<std::uint16_t>();
  std::vector<std::uint8_t> record = UnpackRecord(cursor);
  const bool usePhysical = UnpackBool();
  CheckOwnBlob(cursor, fieldNum, record.data(), usePhysical);
  std::int32_t size = 0;
  // Read-only use of the record, so the reply holds the size alone and the record is not sent
  // back.
  cursor->GetBlobSize(fieldNum, record.data(), size, usePhysical);
  SetResultCode(0);
  BeginPack();
  PackFixed(size);
  EndPack();
}

// ---- filters -------------------------------------------------------------------------------------

void TServerThread::HandleAddExpressionFilter() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // A raw tree that this handler owns until AddFilter has made a filter of it. Each way out before
  // that point has to free it, hence the two try blocks. It may be null.
  TExpToken* tokens = UnpackTokenBuffer();
  bool useExisting = false, calculateCosts = false;
  try {
    UnpackBool();  // FreeTokens: the rebuilt tree is the server's own and goes with its filter
    useExisting = UnpackBool();
    // Skips the spare byte of older clients, so that the next read finds calculateCosts.
    if (FClientVersion < kVersionNoSpareFilterByte) UnpackBool();
    calculateCosts = UnpackBool();
  } catch (...) {
    FreeExpTokens(tokens);
    throw;
  }
  TFilter* filter = nullptr;
  if (tokens != nullptr) {
    // Remembered to tell, after an exception, whether the cursor had already taken the tree: if
    // its list has grown, the filter owns the tokens and freeing them here would free them twice.
    const std::size_t before = cursor->Filters().size();
    try {
      cursor->AddFilter(nullptr, {}, tokens, true, nullptr, useExisting, calculateCosts, false,
                        false, filter);
    } catch (...) {
      // Refused before a filter took the tree over.
      if (cursor->Filters().size() == before && filter == nullptr) FreeExpTokens(tokens);
      throw;
    }
  }
  // Handle 0 with level 0 is the answer when no filter was made, for instance when the request
  // held no tokens.
  std::uint32_t handle = 0;
  std::uint8_t level = 0;
  if (filter != nullptr) {
    // The filter is registered together with its cursor. The client knows it only by this number,
    // which RequestFilter later resolves.
    handle = ServerSession()->Handles().Add(THandleKind::Filter, filter, cursor);
    level = static_cast<std::uint8_t>(filter->OptimizeLevel());
  }
  SetResultCode(0);
  BeginPack();
  PackFixed(handle);
  PackFixed(level);
  EndPack();
}

void TServerThread::HandleAddCallbackFilter() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // No expression tree arrives here; the client itself decides about records, through
  // FilterCallback.
  const bool useExisting = UnpackBool();
  if (FClientVersion < kVersionNoSpareFilterByte) UnpackBool();
  const bool calculateCosts = UnpackBool();
  // Our clients add a flags byte: bit 0, the callback's answers depend on
  // the record alone (TDataCursor::AddFilter); bit 1, the client answers
  // batches of records (callback type 9, ServerCallbacks.cpp). Other
  // clients end the request here.
  const std::uint8_t flags = RemainingRequestSize() > 0 ? UnpackFixed<std::uint8_t>() : 0;
  TFilter* filter = nullptr;
  // This thread is the callback's context and there are no tokens, so nothing has to be freed if
  // the call throws.
  cursor->AddFilter(this, {}, nullptr, false, &FilterCallback, useExisting, calculateCosts, false,
                    false, filter, (flags & kCallbackFilterRecordBound) != 0);
  // Batches are an addition to the callback for single records, installed only for clients that
  // said they can answer them. Flags of 2 give batches without the record-bound promise, 3 gives
  // both.
  if (filter != nullptr && (flags & kCallbackFilterBatches) != 0)
    filter->SetBatchFunction(&FilterBatchCallback);
  const std::uint32_t handle =
      filter != nullptr ? ServerSession()->Handles().Add(THandleKind::Filter, filter, cursor) : 0;
  SetResultCode(0);
  BeginPack();
  PackFixed(handle);
  EndPack();
}

void TServerThread::HandleDropFilter() {
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  // Has to come first: a drop while the cursor is at work could take away a filter that is in use.
  CheckCursorNotBusy(cursor);
  UnpackPositionBlock(cursor);
  TFilter* filter = RequestFilter(cursor);
  cursor->DropFilter(filter, false);
  // Done after the drop, so a drop that throws leaves the handle usable. Without this step the
  // number would still lead to a filter that is gone.
  ServerSession()->Handles().RemoveObject(filter);
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::SwitchFilter(bool Active) {
  // Shared by the activate and deactivate requests, which have the same layout; the replies differ
  // by one field for newer clients.
  TDataCursor* cursor = TakeOpenCursor();
  if (cursor == nullptr) return;
  UnpackPositionBlock(cursor);
  TFilter* filter = RequestFilter(cursor);
  if (Active)
    cursor->ActivateFilter(filter);
  else
    cursor->DeactivateFilter(filter);
  SetResultCode(0);
  BeginPack();
  // The time stands before the cursor information. A client that does not expect it would read
  // those eight bytes as the start of the cursor information, so both the direction and the
  // version are tested.
  if (Active && FClientVersion >= kVersionFilterExecutionTime)
    PackFixed<double>(cursor->FilterExecutionTime());
  PackCursorInfo(cursor);
  EndPack();
}

void TServerThread::HandleActivateFilter() { SwitchFilter(true); }

void TServerThread::HandleDeactivateFilter() { SwitchFilter(false); }

}  // namespace tarvel

// ---- backups -----------------------------------------------------------------------------------

namespace tarvel {

namespace {

constexpr std::uint8_t kRightBackup = 9;
// Guards reading a backup's description and table list as well as restoring from it.
constexpr std::uint8_t kRightRestore = 10;

}  // namespace

// Registers the requests that work on a whole database. Their handlers take a directory, not a
// cursor.
void TServerThread::AddBackupHandlers(std::unordered_map<std::uint16_t, THandler>& Table) {
  Table[REQUEST_BACKUP] = &TServerThread::HandleBackup;
  Table[REQUEST_BACKUPINFO] = &TServerThread::HandleBackupInfo;
  Table[REQUEST_RESTORE] = &TServerThread::HandleRestore;
}

// Turns a backup name from the client into a checked path, and with Write also requires the backup
// right on each directory that holds the file. The path is only checked here, not opened; the
// handlers open it right afterwards through THeldFile.
std::string TServerThread::CheckBackupName(TDataDirectory* Directory, const std::string& Name,
                                           bool Write) {
  // (A name that is refused gets the access error of backup files.)
  std::string path;
  std::vector<TDataDirectory*> holders;
  try {
    // The holders are collected here even for reading, but are used only when writing.
    path = CheckClientFileName(Name, Directory, TARVEL_OSEACCES, Name, &holders);
  } catch (const ETarvelEngineError&) {
    // Replaces whatever the check raised, including its explanatory text, with the plain access
    // error.
    RefuseBackupName(Directory, Name);
  }
  if (Write)
    for (TDataDirectory* holder : holders) CheckRight(kRightBackup, SessionUserName(), holder);
  // An empty hook is skipped. It runs after all checks and before the handler opens the file.
  if (FFileCheckedHook) FFileCheckedHook(path);
  return path;
}

// Used for a refused name and also for a file that cannot be opened, so the client gets the same
// error in both cases.
void TServerThread::RefuseBackupName(TDataDirectory* Directory, const std::string& Name) {
  GetDataEngine().RaiseError(TARVEL_OSEACCES, {}, {}, Directory->Name(), Name, {}, {}, {}, {}, {},
                             0, 0);
}

// A path given to THeldFile by the two requests that read a backup, for the case that the file is
// not there.
std::string TServerThread::MissingFileName() const {
  // The private folder is this session's alone: nobody places a file there.
  return ServerSession()->PrivateFolder() + "/missing";
}

// Static, so one hook serves all server threads; it is empty until SetFileCheckedHook is called.
std::function<void(const std::string&)> TServerThread::FFileCheckedHook;

// Passing an empty function takes the hook away again.
void TServerThread::SetFileCheckedHook(std::function<void(const std::string&)> Hook) {
  FFileCheckedHook = std::move(Hook);
}

// Sets or clears each callback together with its context. On its own it leaves them installed, so
// the handlers pair it with TDirectoryCallbacksGuard.
void TServerThread::SetDirectoryCallbacks(TDataDirectory* Directory, bool Progress, bool Log) {
  Directory->SetSteppedProgressCallback(Progress ? this : nullptr,
                                        Progress ? &SteppedProgressCallback : nullptr);
  Directory->SetLogCallback(Log ? this : nullptr, Log ? &LogCallback : nullptr);
}

namespace {

// While a held file is worked on, log lines name it by its checked path.
class THeldNameGuard {
 public:
  // Tells the thread both names: the one the engine works with and the checked path to show
  // instead.
  THeldNameGuard(TServerThread& Thread, const std::string& Held, const std::string& Path)
      : FThread(Thread) {
    FThread.SetHeldFileName(Held, Path);
  }
  // A copy would clear the names when it went out of scope, while the work on the file was still
  // going on.
  THeldNameGuard(const THeldNameGuard&) = delete;
  THeldNameGuard& operator=(const THeldNameGuard&) = delete;
  // Two empty names end the substitution, also when the operation throws.
  ~THeldNameGuard() { FThread.SetHeldFileName({}, {}); }

 private:
  TServerThread& FThread;
};

// Only takes callbacks away; SetDirectoryCallbacks installs them. Keeping the removal in a
// destructor covers both a normal return and an exception from the engine.
class TDirectoryCallbacksGuard {
 public:
  explicit TDirectoryCallbacksGuard(TDataDirectory* Directory) : FDirectory(Directory) {}
  TDirectoryCallbacksGuard(const TDirectoryCallbacksGuard&) = delete;
  TDirectoryCallbacksGuard& operator=(const TDirectoryCallbacksGuard&) = delete;
  ~TDirectoryCallbacksGuard() {
    FDirectory->SetSteppedProgressCallback(nullptr, nullptr);
    FDirectory->SetLogCallback(nullptr, nullptr);
  }

 private:
  // Not owned: the directory must outlive the request's scope.
  TDataDirectory* FDirectory;
};

}  // namespace

void TServerThread::HandleBackup() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  // The right on the database comes before any parameter is read; CheckBackupName later adds the
  // rights on the directories that hold the file.
  CheckRight(kRightBackup, SessionUserName(), directory);
  const std::string name = UnpackString();
  const std::string description = UnpackString();
  const auto compression = UnpackFixed<std::uint8_t>();
  const std::vector<std::string> tables = UnpackList();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  // Called for its refusal alone, the returned name is not used. All names are tested before the
  // file is opened, so a bad one leaves no file behind. An empty list passes.
  for (const std::string& table : tables) CheckedTableName(directory, table);
  const std::string path = CheckBackupName(directory, name, true);
  // Opened for writing. The locals from here on are destroyed in reverse order: first the
  // callbacks go, then the substituted name, and the held file last, so nothing refers to a file
  // that is already closed.
  const THeldFile file(path, true, [&] { RefuseBackupName(directory, name); });
  const THeldNameGuard held(*this, file.Name(), path);
  SetDirectoryCallbacks(directory, sendProgress, sendLog);
  // The callbacks name this thread: they go when the request ends, so that
  // a later operation of the directory, served by another thread after a
  // reconnection, never reaches this one.
  const TDirectoryCallbacksGuard callbacks(directory);
  const bool result =
      directory->Backup(file.Name(), description, compression, tables, false, false);
  // An unfinished backup is not left behind. The path is given so that the file is removed only if
  // it is still the one found there.
  if (!result) file.RemoveIfStill(path);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

void TServerThread::HandleBackupInfo() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  // Asks for the restore right, as the request shows what a backup contains.
  CheckRight(kRightRestore, SessionUserName(), directory);
  const std::string name = UnpackString();
  const std::string path = CheckBackupName(directory, name);
  const THeldFile file(path, false, [&] { RefuseBackupName(directory, name); },
                       MissingFileName());
  // Initialized here because the reply has the same fields whatever the result: on false the
  // client still gets a description, a date and a list.
  std::string description;
  TDateTime dateTime = 0;
  std::vector<std::string> tables;
  const bool result = directory->BackupInfo(file.Name(), description, dateTime, tables);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  PackString(description);
  PackFixed<double>(dateTime);
  PackList(tables);
  EndPack();
}

void TServerThread::HandleRestore() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  CheckRight(kRightRestore, SessionUserName(), directory);
  const std::string name = UnpackString();
  const std::vector<std::string> tables = UnpackList();
  const bool sendProgress = UnpackBool();
  const bool sendLog = UnpackBool();
  // The names come from the client and are checked against this directory before the backup file
  // is opened.
  for (const std::string& table : tables) CheckedTableName(directory, table);
  const std::string path = CheckBackupName(directory, name);
  const THeldFile file(path, false, [&] { RefuseBackupName(directory, name); },
                       MissingFileName());
  // Restoring can log, so it needs the name substitution that HandleBackupInfo does without.
  const THeldNameGuard held(*this, file.Name(), path);
  SetDirectoryCallbacks(directory, sendProgress, sendLog);
  // The callbacks name this thread: they go when the request ends, so that
  // a later operation of the directory, served by another thread after a
  // reconnection, never reaches this one.
  const TDirectoryCallbacksGuard callbacks(directory);
  // A false result is sent as a normal reply, and no file is removed, because the backup was there
  // before the request.
  const bool result = directory->Restore(file.Name(), tables, false, false);
  SetResultCode(0);
  BeginPack();
  PackBool(result);
  EndPack();
}

}  // namespace tarvel
