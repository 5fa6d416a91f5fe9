// Execution of the table, index and transaction statements: each maps onto
// one operation of the table cursor (or of the statement's database).

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/files/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/TransferFiles.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// Relays of the cursor's callbacks to the statement's (client data: the
// query).
TQueryStatement& StatementOf(TClientData ClientData) {
  return *static_cast<TDataQuery*>(ClientData)->QueryStatement();
}
// The four relays cast the client data straight back to the query, so they may only be registered
// with the query itself as client data, as SaveResultToTable and the statements below do.
bool RelayProgress(TClientData ClientData, std::uint16_t PercentDone) {
  StatementOf(ClientData).DoProgress(PercentDone);
  return true;
}
bool RelaySteppedProgress(TClientData ClientData, const std::string& Step,
                          std::uint16_t PercentDone) {
  StatementOf(ClientData).DoSteppedProgress(Step, PercentDone);
  return true;
}
// Continue and StopAsking go on by reference, so the answers the statement's handler writes there
// reach the cursor that asked.
bool RelayDataLost(TClientData ClientData, TDataLossCause Cause, const std::string& ContextInfo,
                   bool& Continue, bool& StopAsking) {
  StatementOf(ClientData).DoDataLost(Cause, ContextInfo, Continue, StopAsking);
  return true;
}
bool RelayLog(TClientData ClientData, const std::string& LogMessage) {
  StatementOf(ClientData).DoLog(LogMessage);
  return true;
}

// The prepared definitions as the contiguous arrays the cursor takes.
std::vector<TFieldDefinition> FieldArray(const TDataQuery& Query) {
  // The first FFieldCount definitions must be non-null. The cursor gets copies, so what it writes
  // into the array does not touch the query's own definitions.
  std::vector<TFieldDefinition> fields(Query.FFieldCount);
  for (std::uint16_t i = 0; i < Query.FFieldCount; ++i)
    fields[i] = *Query.FFieldDefinitions[i];
  return fields;
}
// Slot numbers are kept: a definition in slot 3 stays element 3 even when slot 2 is null, because
// a gap is zeroed and not closed up. The array has kQueryIndexSlots elements whatever the number
// of indexes in use.
std::vector<TIndexDefinition> IndexArray(const TDataQuery& Query) {
  std::vector<TIndexDefinition> indexes(kQueryIndexSlots);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (Query.FIndexDefinitions[i] != nullptr)
      indexes[i] = *Query.FIndexDefinitions[i];
    else
      std::memset(&indexes[i], 0, sizeof(TIndexDefinition));
  }
  return indexes;
}

// The full-text parameters of CREATE / ALTER TABLE: the stop words only
// when one of the three was set.
TTextIndexParams TextParams(const TDataQuery& Query) {
  TTextIndexParams params;
  const bool anySet = Query.FStopWordsSet || Query.FSpaceCharsSet || Query.FIncludeCharsSet;
  // This points at the query's own list, so the parameters must not outlive the query. Setting
  // just the space characters is enough to pass the stop words too.
  if (anySet) params.StopWords = &Query.FStopWords;
  params.SpaceChars = Query.FSpaceChars;
  params.IncludeChars = Query.FIncludeChars;
  return params;
}

// Closes a cursor an operation opened, keeping the operation's error.
void CloseQuietly(TDataCursor& Cursor) {
  // Branches that closed the cursor themselves also end up here, so a closed cursor is simply left
  // alone. An error from closing is swallowed because the caller is about to rethrow the one that
  // matters.
  if (!Cursor.IsOpen()) return;
  try {
    Cursor.CloseCursor(true);
  } catch (...) {
  }
}

}  // namespace

void TDataQuery::SaveResultToTable(const std::string& NewDataDirectoryName,
                                   const std::string& NewTableName, bool SendProgress) {
  // An in-place result has no table of its own: its rows are read through the cursor of the master
  // source table. Without such a table the result table is used.
  TDataCursor* cursor = FInPlaceResult && MasterSourceTable() != nullptr
                            ? MasterSourceTable()->FDataCursor
                            : FResultTable;
  if (cursor == nullptr) ExecuteError("There is no result to save");
  cursor->SetProgressCallback(this, &RelayProgress);
  cursor->CopyTable(NewDataDirectoryName, NewTableName, true, SendProgress);
}

void TDataQuery::ExecuteTableStatement() {
  if (FResultTable == nullptr || FResultDataDirectory == nullptr)
    ExecuteError("Internal error: no table located for " + QueryTypeToStr(FQueryType) +
                 " statement");
  TDataCursor& cursor = *FResultTable;
  const std::string tableName = cursor.TableName();
  if (FOnlyIfExists || FOnlyIfNotExists) {
    // For an index statement this tests the table. DROP INDEX IF EXISTS on a missing table
    // therefore ends here without error, and on a present table its branch tests the index as
    // well.
    const bool exists = FResultDataDirectory->DataTableExists(tableName, false, false);
    // CREATE INDEX ... IF NOT EXISTS names an index, not the table.
    if (FOnlyIfExists && !exists) return;
    if (FOnlyIfNotExists && exists && FQueryType != qtCreateIndex) return;
  }
  cursor.SetSystemOpen(false);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  // Exclusive is the default for the statements below. CREATE INDEX lowers it for its first look
  // at the table, and EXPORT and IMPORT replace it with what the statement asked for.
  cursor.SetExclusive(true);
  // Every open here is closed before the statement ends, also on error.
  try {
    switch (FQueryType) {
      case qtCreateTable: {
        std::vector<TFieldDefinition> fields = FieldArray(*this);
        std::vector<TIndexDefinition> indexes = IndexArray(*this);
        cursor.CreateTable(FLocaleID, FUserMajorVersion, FUserMinorVersion, FEncrypted,
                           FEncryptionPassword, FDescription, FIndexPageSize, FBlobBlockSize,
                           FLastAutoInc, TextParams(*this), false, FFieldCount, fields.data(),
                           FIndexCount, indexes.data(), false);
        break;
      }
      case qtCreateIndex: {
        // The new index sits in slot FIndexCount itself, not the one before it: with a count of 1
        // it is FIndexDefinitions[1].
        TIndexDefinition& definition = *FIndexDefinitions[FIndexCount];
        // The first open is shared and only looks for the index, so IF NOT EXISTS can find it
        // without needing the table alone. The cursor is then closed and opened again, because the
        // exclusive setting has to be in place before the open.
        cursor.SetExclusive(false);
        cursor.OpenCursor(false, false);
        if (FOnlyIfNotExists &&
            cursor.IndexExists(GetShortString(definition.IndexName, kMaxIndexNameLength))) {
          // Returning from here skips the closing at the end of the method, so the cursor is
          // closed first.
          cursor.CloseCursor(true);
          return;
        }
        cursor.CloseCursor(true);
        cursor.SetExclusive(true);
        cursor.OpenCursor(false, false);
        cursor.SetProgressCallback(this, &RelayProgress);
        cursor.SetDataLostCallback(this, &RelayDataLost);
        cursor.AddSecondaryIndex(definition, false, false, false);
        cursor.CloseCursor(true);
        break;
      }
      case qtAlterTable: {
        // Without a structural change the table is not opened or rewritten, and the statement
        // succeeds.
        if (!FStructureAltered) break;
        std::vector<TFieldDefinition> fields = FieldArray(*this);
        std::vector<TIndexDefinition> indexes = IndexArray(*this);
        cursor.SetProgressCallback(this, &RelayProgress);
        cursor.SetDataLostCallback(this, &RelayDataLost);
        TTextIndexParams text;
        // When none of the three was set, AlterTable gets default-built parameters. CREATE TABLE
        // differs: it passes the query's space and include characters in either case.
        if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) text = TextParams(*this);
        cursor.AlterTable(FLocaleID, FUserMajorVersion, FUserMinorVersion, FEncrypted,
                          FEncryptionPassword, FDescription, FIndexPageSize, FBlobBlockSize,
                          FLastAutoInc, text, FNoBackups, false, false, FFieldCount,
                          fields.data(), FIndexCount, indexes.data());
        break;
      }
      case qtEmptyTable:
        cursor.OpenCursor(false, false);
        // The count is taken before the table is emptied, since afterwards the rows to report are
        // gone.
        FRowsAffected = cursor.RecordCount();
        cursor.EmptyTable();
        cursor.CloseCursor(true);
        break;
      case qtOptimizeTable:
        cursor.SetProgressCallback(this, &RelayProgress);
        // The cursor is still closed at this call. The result counts the rows kept: six inserted
        // and one deleted give 5.
        FRowsAffected = cursor.OptimizeTable(FResultIndexName, FNoBackups, false);
        break;
      case qtExportTable:
      case qtImportTable:
        ExecuteExportImport();
        break;
      case qtVerifyTable:
      case qtRepairTable:
        cursor.SetSteppedProgressCallback(this, &RelaySteppedProgress);
        cursor.SetLogCallback(this, &RelayLog);
        // Both statements run the same check. The first argument set to true makes it report only
        // and leave the files unchanged; FORCEINDEXREBUILD has a meaning for REPAIR alone.
        if (FQueryType == qtVerifyTable)
          cursor.RepairTable(true, false, false, false, false, false);
        else
          cursor.RepairTable(false, false, false, false, FForceIndexRebuild, false);
        break;
      case qtUpgradeTable:
        cursor.SetSteppedProgressCallback(this, &RelaySteppedProgress);
        cursor.SetLogCallback(this, &RelayLog);
        cursor.UpgradeTable(false, false);
        break;
      case qtDropTable:
        cursor.DeleteTable();
        break;
      case qtRenameTable:
        cursor.RenameTable(FNewResultTableName);
        break;
      case qtDropIndex: {
        cursor.OpenCursor(false, false);
        // PRIMARY, in any letter case, stands for the primary key, which DeleteIndex takes as an
        // empty name. With IF EXISTS, a primary index that AutoPrimaryIndex reports as automatic
        // is left in place and the statement succeeds.
        if (CompareTextInsensitive(FResultIndexName, "PRIMARY") != 0) {
          if (!FOnlyIfExists || cursor.IndexExists(FResultIndexName))
            cursor.DeleteIndex(FResultIndexName);
        } else if (!FOnlyIfExists || !cursor.AutoPrimaryIndex()) {
          cursor.DeleteIndex("");
        }
        cursor.CloseCursor(true);
        break;
      }
      default:
        ExecuteError("Internal error: " + QueryTypeToStr(FQueryType) +
                     " is not a table statement");
    }
  } catch (...) {
    CloseQuietly(cursor);
    throw;
  }
  CloseQuietly(cursor);
}

void TDataQuery::ExecuteExportImport() {
  TDataCursor& cursor = *FResultTable;
  // This overrides the exclusive default of ExecuteTableStatement. Without EXCLUSIVE, a table that
  // another session has open can still be exported.
  cursor.SetExclusive(FResultExclusive);
  // A server session keeps the file inside the session's own folders, and
  // writing one needs the right to create files there.
  TDataSession* session = DataSession();
  if (FQueryType == qtExportTable && session != nullptr && session->IsServer())
    session->DoCheckRights(cursor.DataDirectory(), drCreate);
  // Declared here so that it lives until the transfer is over; CheckTransferFile leaves it empty
  // for a local session.
  std::unique_ptr<THeldFile> held;
  const std::string file = CheckTransferFile(FResultFile, held);
  // The file is checked before the table is opened, so a refused file costs no open.
  cursor.OpenCursor(false, false);
  // With no column list, FFields is filled with the table's fields just for the lookup below and
  // cleared again, on error too. Left filled, it would pass for a list written in the statement at
  // the next execution.
  const bool allFields = FFields == nullptr || FFields->empty();
  if (allFields) {
    if (FFields == nullptr) FFields = std::make_unique<std::vector<std::string>>();
    for (std::uint16_t i = 1; i <= cursor.FieldCount(); ++i)
      FFields->push_back(
          GetShortString(cursor.GetFieldDefinitionByPos(i)->FieldName, kMaxFieldNameLength));
  }
  std::vector<TFieldDefinition*> fields;
  try {
    // The order of the list is the order of the columns in the file: COLUMNS (name, k) puts name
    // first. An unknown name throws.
    for (const std::string& name : *FFields) fields.push_back(cursor.GetFieldDefinitionByName(name));
  } catch (...) {
    if (allFields) FFields->clear();
    throw;
  }
  if (allFields) FFields->clear();
  cursor.SetProgressCallback(this, &RelayProgress);
  const auto count = static_cast<std::uint16_t>(fields.size());
  if (FQueryType == qtExportTable)
    FRowsAffected = cursor.ExportTable(file, FDelimiter, count, fields.data(), FDateFormat,
                                       FTimeFormat, FDecSeparator, FHeaders, false);
  else
    FRowsAffected = cursor.ImportTable(file, FDelimiter, count, fields.data(), FDateFormat,
                                       FTimeFormat, FDecSeparator, FHeaders, false);
  cursor.CloseCursor(true);
}

std::string TDataQuery::CheckTransferFile(const std::string& FileName,
                                          std::unique_ptr<THeldFile>& Held) const {
  // A local process reads and writes the files its user names.
  TDataSession* session = DataSession();
  if (session == nullptr || !session->IsServer()) return FileName;
  // (A name in SQL is a full path: nothing to take it relative to.)
  std::vector<TDataDirectory*> holders;
  const std::string path = AllowedTransferFile(session, FileName, nullptr, &holders);
  if (path.empty())
    ExecuteError("The file " + FileName +
                 " lies outside the database and private folders of the session");
  // A file written into a database's folder needs the right to create
  // files there, as the statement would need through that database.
  if (FQueryType == qtExportTable)
    for (TDataDirectory* holder : holders) session->DoCheckRights(holder, drCreate);
  // The checked path is opened, not the name as written, but the error quotes the statement's own
  // name.
  Held = std::make_unique<THeldFile>(
      path, FQueryType == qtExportTable,
      [&] { ExecuteError("The file " + FileName + " cannot be opened"); }, FileName);
  // The transfer must use the held file's name, so that it works on the file that was checked.
  return Held->Name();
}

void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory* directory = DataDirectory();
  const std::string name = FQueryStatement->ProperDataDirectoryName();
  switch (FQueryType) {
    case qtStartTransaction:
      // A second START TRANSACTION is an error here, not a nested transaction; ROLLBACK and COMMIT
      // in turn need one in progress.
      if (directory->InTransaction())
        ExecuteError("Transaction already in progress for " + name + " database");
      // The query keeps ownership of the table list and lends it for the call.
      directory->StartTransaction(false, FTransactionTables.get());
      break;
    case qtRollback:
      if (!directory->InTransaction())
        ExecuteError("No transaction in progress for " + name + " database");
      directory->RollbackTransaction(false);
      break;
    case qtCommit:
      if (!directory->InTransaction())
        ExecuteError("No transaction in progress for " + name + " database");
      directory->CommitTransaction(FCommitFlush, true, false);
      break;
    // Other statement types pass through without effect, whereas ExecuteTableStatement raises an
    // error for a type it does not know.
    default:
      break;
  }
}

}  // namespace tarvel
