// The database directory: table list, shared table life, registration of
// cursors and statements, callbacks and the remote request steps.

#include "engine/database/DataDirectory.h"

#include "engine/database/IdleTables.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cstdlib>

#include "engine/base/Comparers.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/files/CommitJournal.h"
#include "engine/files/FileHandle.h"
#include "engine/database/TableSwap.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// Keeps one shared object per open table in a list sorted by name, and opens, creates, closes,
// renames, swaps and deletes tables through it. A closed table may move to one of two side lists,
// idle source tables or emptied results, from which a later open or result takes it back.
// Operations that need a table's files to themselves first empty those lists of its name. Cursors
// and statements register here and are freed before the tables they use. For a remote session,
// listing and existence checks become requests that pass through RemoteRequest, SendReceive and
// Receive.
constexpr std::uint16_t REQUEST_GETTABLENAMES_CODE = 50;
constexpr std::uint16_t REQUEST_TABLEEXISTS_CODE = 450;
// Server callback types that a directory answers while it waits for a reply.
constexpr std::uint16_t kCallbackSteppedProgress = 4;
constexpr std::uint16_t kCallbackLog = 5;
// Most names a remote table list may announce; a larger count is damage.
constexpr std::int32_t kMaxRemoteTableNames = 1 << 20;

// Counts bytes, not characters. A text shorter than Count comes back whole.
std::string FirstChars(const std::string& Text, std::size_t Count) {
  return Text.substr(0, std::min(Text.size(), Count));
}

// The extension of a file name (from the last "." after the last "\"),
// with its dot; empty when there is none.
std::string FileExtension(const std::string& Name) {
  // Slashes and colons end the folder part as well. In C:\a.b\orders the last dot (position 4)
  // lies before the last delimiter (position 6), so the answer is empty and not ".b\orders".
  std::size_t slash = Name.find_last_of("\\/:");
  std::size_t dot = Name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Name.substr(dot);
}

}  // namespace

// ---- life ------------------------------------------------------------------------------

TDataDirectory::TDataDirectory(TDataSession* Owner, const std::string& NewName,
                               const std::string& NewDirectory)
    : FDataSession(Owner),
      FName(FirstChars(NewName, kMaxNameLength)),
      FDirectory(NewDirectory),
      FFolderJournals(NewDirectory) {
  // A remote directory takes no locks and recovers no files here. The locks are opened first
  // because they decide FReadOnly, and recovery, which changes files, must not run in a read-only
  // folder. When the hooks supply no locks object, FReadOnly keeps its initial value.
  if (!IsRemote()) {
    FLocks = GetDataDirectoryHooks().NewDataDirectoryLocks(this);
    if (FLocks) {
      FLocks->Open();
      FReadOnly = FLocks->ReadOnly();
      if (FReadOnly) FReadOnlyError = FLocks->ReadOnlyError();
    }
    // Table swaps that a killed process left midway are finished before
    // any table of the folder is used.
    if (!InMemory() && !FDirectory.empty() && !FReadOnly) TTableSwap::RecoverFolder(FDirectory);
  }
}

// The order matters: open work is rolled back and reset while every list is still intact, then
// statements and cursors go before the tables they use, and the locks go last. Exceptions from the
// rollback and the reset are swallowed so that the freeing is reached in any case.
TDataDirectory::~TDataDirectory() {
  InvalidateObject();
  try {
    if (!IsRemote() && FInTransaction) GetDataDirectoryHooks().RollbackTransaction(this);
  } catch (...) {
    // Freeing goes on; the tables' own close releases their locks.
  }
  try {
    Reset();
  } catch (...) {
  }
  // From here on Unregister does nothing, so a client that removes itself while it is being
  // deleted leaves the lists alone; the loops below take the entries out themselves.
  FFreeing = true;
  FreeQueryStatements();
  FreeDataCursors();
  FTransactionDataTableList.clear();
  // The keeper must forget this directory before the idle tables and the members go, since it
  // holds a pointer to it. FIdleRegistered is set by the first table kept idle, so a directory
  // that kept none skips the call.
  if (FIdleRegistered) TIdleTableKeeper::Instance().Unregister(this);
  GiveBackAllIdleTables();
  FSpareResultTables.clear();
  FreeDataTables();
  FLocks.reset();
  FCallbackDatabaseObject.reset();
}

// ---- computed properties ----------------------------------------------------------------

bool TDataDirectory::IsRemote() const { return FDataSession != nullptr && FDataSession->IsRemote(); }
bool TDataDirectory::IsEncrypted() const {
  return FDataSession != nullptr && FDataSession->IsEncrypted();
}
bool TDataDirectory::Connected() const {
  return FDataSession != nullptr && FDataSession->Connected();
}
bool TDataDirectory::InMemory() const { return IsMemoryName(FName); }
// Without a session there is nothing to wait for, so progress reads as complete.
std::uint16_t TDataDirectory::ProgressPercent() const {
  return FDataSession != nullptr ? FDataSession->ProgressPercent() : 100;
}
Currency TDataDirectory::RemoteEngineVersion() const {
  return FDataSession != nullptr ? FDataSession->RemoteEngineVersion() : 0;
}
std::int32_t TDataDirectory::RemoteEngineBuildNumber() const {
  return FDataSession != nullptr ? FDataSession->RemoteEngineBuildNumber() : 0;
}

std::string TDataDirectory::ProperDataDirectoryName() const {
  bool server = FDataSession != nullptr && FDataSession->DataEngine() != nullptr &&
                FDataSession->DataEngine()->IsServer;
  if (IsRemote() || server) return FName;
  std::string name = FDirectory;
  if (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

// The count saturates instead of wrapping: at 65,535 a further call leaves it there, where a wrap
// to 0 would make a directory in use look unused.
void TDataDirectory::IncUseCount() {
  if (FUseCount < 0xFFFF) ++FUseCount;
}

// Stops at 0, so a surplus call cannot wrap the unsigned count to 65,535.
void TDataDirectory::DecUseCount() {
  if (FUseCount > 0) --FUseCount;
}

// ---- resetting and freeing ----------------------------------------------------------------

void TDataDirectory::Reset() {
  DropLeftover();
  // The earlier value is restored rather than false, so that a Reset nested in another does not
  // end the outer one's state. While the flag is set KeepForNextStatement refuses to keep
  // anything, which would otherwise outlive the reset.
  const bool resetting = FResetting;
  FResetting = true;
  try {
    ResetQueryStatements();
    ResetDataCursors();
    ResetDataTables();
  } catch (...) {
    FResetting = resetting;
    throw;
  }
  FResetting = resetting;
}

void TDataDirectory::ResetQueryStatements() {
  // Walked by index with the size read anew at each step: a Reset that registers a further client
  // may move the vector's storage, which would invalidate an iterator.
  for (std::size_t i = 0; i < FQueryStatementList.size(); ++i) FQueryStatementList[i]->Reset();
}

void TDataDirectory::ResetDataCursors() {
  for (std::size_t i = 0; i < FDataCursorList.size(); ++i) FDataCursorList[i]->Reset();
}

void TDataDirectory::ResetDataTables() {
  for (const auto& table : FDataTableList) table->Reset();
}

void TDataDirectory::FreeQueryStatements() {
  while (!FQueryStatementList.empty()) {
    // The entry leaves the list before its object is deleted, so the list never holds a pointer to
    // a freed client. The last one registered goes first.
    TDirectoryClient* statement = FQueryStatementList.back();
    FQueryStatementList.pop_back();
    delete statement;
  }
}

void TDataDirectory::FreeDataCursors() {
  while (!FDataCursorList.empty()) {
    TDirectoryClient* cursor = FDataCursorList.back();
    FDataCursorList.pop_back();
    delete cursor;
  }
}

void TDataDirectory::FreeDataTables() {
  while (!FDataTableList.empty()) {
    // Moved out and popped before it is freed, so that anything the table's destructor asks of
    // this directory sees a list without it and without a null entry.
    std::unique_ptr<TDirectoryTable> table = std::move(FDataTableList.back());
    FDataTableList.pop_back();
    table.reset();
  }
}

// ---- the sorted table list -------------------------------------------------------------------

bool TDataDirectory::FindOpenDataTable(const std::string& Name, std::int32_t& Index) const {
  // Binary search. On a miss Index is the place where Name has to be inserted to keep the order,
  // and callers rely on that. For D in the list A, C, E: middle 1 (C) moves low to 2, middle 2 (E)
  // moves high to 1, and Index is 2. An empty list starts with high at -1 and gives 0.
  std::int32_t low = 0;
  std::int32_t high = static_cast<std::int32_t>(FDataTableList.size()) - 1;
  while (low <= high) {
    std::int32_t middle = low + (high - low) / 2;
    int order = CompareTableNames(FDataTableList[middle]->TableName(), Name);
    if (order == 0) {
      Index = middle;
      return true;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  Index = low;
  return false;
}

// Invariant: DataTableList is ordered by CompareTableNames and holds each
// name once (checked in debug builds after every insertion).
void TDataDirectory::CheckTableListOrder() const {
#ifndef NDEBUG
  for (std::size_t i = 1; i < FDataTableList.size(); ++i)
    assert(CompareTableNames(FDataTableList[i - 1]->TableName(), FDataTableList[i]->TableName()) <
           0);
#endif
}

// Compares addresses only and never reads through Table, so a pointer to an object already freed
// can be asked about. Answers -1 when the table is not in the list.
std::int32_t TDataDirectory::IndexOfDataTable(const TDirectoryTable* Table) const {
  for (std::size_t i = 0; i < FDataTableList.size(); ++i)
    if (FDataTableList[i].get() == Table) return static_cast<std::int32_t>(i);
  return -1;
}

// Every refusal in this unit ends here. In a read-only directory the reason found when the locks
// were opened is reported, whatever the check that failed; otherwise it is a plain access error.
void TDataDirectory::RaiseAccess(const std::string& TableName) const {
  GetDataEngine().RaiseError(FReadOnly ? FReadOnlyError : TARVEL_OSEACCES, {}, {},
                             ProperDataDirectoryName(), TableName, {},
                             {}, {}, {}, {}, 0, 0);
}

void TDataDirectory::CheckNotReadOnly(const std::string& TableName) const {
  if (FReadOnly) RaiseAccess(TableName);
}

// Names reach the file system as Directory + name + extension: a delimiter
// or a ".." would lead out of the folder, and "." or a blank name would make
// files named only by their extension.
bool TDataDirectory::IsTableName(const std::string& TableName) {
  // Both flags start true and are cleared by the first character that disproves them, so an empty
  // name keeps both and is refused. Dots inside a longer name are harmless: "a..b" passes while
  // ".." does not.
  bool onlyDots = true;
  bool blank = true;
  for (const char c : TableName) {
    // Through unsigned char, because where char is signed a byte from 0x80 up is negative and
    // would count as a control character below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || byte < 0x20 || byte == 0x7F) return false;
    if (c != '.') onlyDots = false;
    if (c != ' ') blank = false;
  }
  return !blank && !onlyDots;
}

void TDataDirectory::CheckTableName(const std::string& TableName) const {
  if (!IsTableName(TableName)) RaiseAccess(TableName);
}

// ---- table operations ------------------------------------------------------------------------

void TDataDirectory::ListTableNames(std::vector<std::string>& TableNameList,
                                    bool PartialDirectory) {
  TableNameList.clear();
  if (IsRemote()) {
    // Names are gathered in a local list and handed over only when the request has ended, so a
    // reply that breaks off leaves the caller's list empty rather than half filled.
    std::vector<std::string> names;
    RemoteRequest(REQUEST_GETTABLENAMES_CODE, [] {}, [&] {
      std::int32_t count = 0;
      // The count is checked before the loop trusts it: a negative one or one above 1,048,576 ends
      // the request as an invalid reply.
      if (Unpack(&count, 4) != 4 || count < 0 || count > kMaxRemoteTableNames)
        GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        UnpackString(name);
        names.push_back(std::move(name));
      }
    });
    TableNameList = std::move(names);
    return;
  }
  // Emptied results waiting for reuse are let go first, so that the file search does not list them
  // as tables.
  FSpareResultTables.clear();
  const std::string& extension = GetDataEngine().DataExtension;
  std::string mask;
  if (PartialDirectory) {
    std::string folder = FDirectory;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    mask = folder + "*\\*" + extension;
  } else {
    mask = FDirectory + "*" + extension;
  }
  GetDataDirectoryHooks().GetFileNames(InMemory(), mask, TableNameList);
}

TDirectoryTable* TDataDirectory::CreateDataTable(const std::string& TableName,
                                                 const TCreateTableParams* Params,
                                                 bool /*IsResultSet*/, bool IsTemporary) {
  // The name and the read-only state are checked before anything is given up. Then whatever may
  // still hold files of this name, the leftover, an idle table or a spare result, is released, so
  // that the new files meet no open handle.
  CheckTableName(TableName);
  CheckNotReadOnly(TableName);
  DropLeftover();
  GiveBackIdleTable(TableName);
  DropSpareResultTable(TableName);
  std::int32_t index = 0;
  if (FindOpenDataTable(TableName, index)) {
    TDirectoryTable* table = FDataTableList[index].get();
    // A listed table may be recreated in place only when nobody uses it and no transaction holds
    // it. The same object is then used again, which keeps the one entry per name.
    if (table->UseCount() > 0 || table->InTransaction()) RaiseAccess(TableName);
    table->SetExclusive(true);
    table->SetTemporary(IsTemporary);
    table->CreateTable(Params);
    return table;
  }
  std::unique_ptr<TDirectoryTable> table = GetDataDirectoryHooks().NewDataTable(this);
  table->SetTableName(TableName);
  table->SetExclusive(true);
  table->SetTemporary(IsTemporary);
  table->CreateTable(Params);  // a failure frees the new object
  // The index from the failed lookup is still the right place, as long as nothing between the two
  // changes the list. The table is entered only after its files exist, so a failed create leaves
  // the list as it was.
  FDataTableList.insert(FDataTableList.begin() + index, std::move(table));
  CheckTableListOrder();
  return FDataTableList[index].get();
}

TDirectoryTable* TDataDirectory::OpenDataTable(const std::string& ExistingTableName,
                                               const std::string& ExistingErrorTableName,
                                               bool IsExclusive, bool IsTemporary,
                                               bool IsResultSet, bool IsSourceTable,
                                               bool IsSystemOpen, bool DoHeaderChecks) {
  CheckTableName(ExistingTableName);
  if (IsExclusive) DropLeftover();
  DropSpareResultTable(ExistingTableName);
  // True when both flags are set or neither is: a live result's base table, or a plain open.
  // CloseDataTable tests the same equality before it lowers the count, so the two must be changed
  // together.
  bool countClient = IsSourceTable == IsResultSet;
  // Result sets stay out of the transaction, and a restricted transaction takes in no table merely
  // because it was opened.
  bool joinTransaction = FInTransaction && !FRestrictedTransaction && !IsResultSet;
  std::int32_t index = 0;
  bool found = FindOpenDataTable(ExistingTableName, index);
  if (found && !IsSystemOpen && IsExclusive && FKeepTablesOpen) {
    // A table that only this directory keeps open (no user, no
    // transaction) is closed here so that the session can have it alone.
    TDirectoryTable* kept = FDataTableList[index].get();
    if (kept->UseCount() == 0 && !kept->InTransaction()) {
      std::unique_ptr<TDirectoryTable> doomed = std::move(FDataTableList[index]);
      // Erasing the entry at index leaves index as the insertion place of the same name, so the
      // code below can go on as after a failed lookup.
      FDataTableList.erase(FDataTableList.begin() + index);
      doomed.reset();
      found = false;
    }
  }
  if (!found) {
    if (std::unique_ptr<TDirectoryTable> idle = TakeIdleTable(ExistingTableName)) {
      if (IsSystemOpen || IsExclusive || IsTemporary) {
        // A system, exclusive or temporary open does not take over the kept object. Its files are
        // closed and it is freed at the end of this block, and a new object is made further down.
        idle->CloseIdleFiles();
      } else {
        // The source table kept since an earlier statement: its files are
        // open and it holds no lock, as a table kept by KeepTablesOpen.
        TDirectoryTable* table = idle.get();
        table->SetErrorTableName(ExistingErrorTableName);
        table->SetTemporary(false);
        FDataTableList.insert(FDataTableList.begin() + index, std::move(idle));
        CheckTableListOrder();
        try {
          table->OpenTable(false, DoHeaderChecks);
          if (joinTransaction) table->StartTransaction();
        } catch (...) {
          // The table is already listed when its open fails, so it has to be taken out again. It
          // is looked up by address because its position may have changed meanwhile, and it stays
          // if something else has come to use it or a transaction holds it.
          std::int32_t at = IndexOfDataTable(table);
          if (at >= 0 && table->UseCount() == 0 && !table->InTransaction()) {
            std::unique_ptr<TDirectoryTable> doomed = std::move(FDataTableList[at]);
            FDataTableList.erase(FDataTableList.begin() + at);
            doomed->CloseIdleFiles();
          }
          throw;
        }
        if (countClient) table->IncClientUseCount();
        return table;
      }
    }
  }
  if (found) {
    TDirectoryTable* table = FDataTableList[index].get();
    // A system open of a listed table borrows the object as it is: no use is counted and nothing
    // is reopened.
    if (IsSystemOpen) return table;
    if (table->UseCount() > 0 || table->InTransaction() || FKeepTablesOpen) {
      // Exclusive use, asked for now or already in force, shuts out a second user. The exception
      // is a table with no users that only a transaction still holds: with UseCount 0 and
      // InTransaction true the condition is false and the open goes on.
      if ((table->Exclusive() || IsExclusive) &&
          (table->UseCount() > 0 || !table->InTransaction()))
        RaiseAccess(ExistingErrorTableName.empty() ? ExistingTableName : ExistingErrorTableName);
      table->OpenTable(false, DoHeaderChecks);
    } else {
      // Nobody uses the listed object, so the flags of its last use are replaced before it is
      // opened again.
      table->SetExclusive(IsExclusive);
      table->SetTemporary(IsTemporary);
      table->OpenTable(false, DoHeaderChecks);
      if (joinTransaction) table->StartTransaction();
    }
    if (countClient) table->IncClientUseCount();
    return table;
  }
  std::unique_ptr<TDirectoryTable> table = GetDataDirectoryHooks().NewDataTable(this);
  table->SetTableName(ExistingTableName);
  table->SetErrorTableName(ExistingErrorTableName);
  table->SetExclusive(IsExclusive);
  table->SetTemporary(IsTemporary);
  table->SetReadOnly(FReadOnly);
  table->OpenTable(IsSystemOpen, DoHeaderChecks);  // failures free the new object
  if (!IsSystemOpen && countClient) table->IncClientUseCount();
  if (joinTransaction) table->StartTransaction();
  // Entered last: until this line the local pointer owns the table, so a failure in the open or in
  // joining the transaction frees it and leaves the list unchanged.
  FDataTableList.insert(FDataTableList.begin() + index, std::move(table));
  CheckTableListOrder();
  return FDataTableList[index].get();
}

void TDataDirectory::CloseDataTable(TDirectoryTable* ExistingDataTable, bool FreeIfTemporary,
                                    bool IsResultSet, bool IsSourceTable, bool IsSystemOpen) {
  std::int32_t index = IndexOfDataTable(ExistingDataTable);
  if (index < 0) {
    // The object is not ours: its name is not read (it may be gone).
    GetDataEngine().RaiseError(TARVEL_OSENOENT, {}, {}, ProperDataDirectoryName(), {}, {}, {},
                               {}, {}, {}, 0, 0);
  }
  TDirectoryTable* table = ExistingDataTable;
  // The entry is erased first and the table freed when doomed goes out of scope, so its destructor
  // runs against a consistent list. The lambda reads index by reference, which must still point at
  // this table when it is called.
  auto freeEntry = [&] {
    std::unique_ptr<TDirectoryTable> doomed = std::move(FDataTableList[index]);
    FDataTableList.erase(FDataTableList.begin() + index);
  };
  if (IsSystemOpen) {
    table->CloseTable(FreeIfTemporary, true);
    if (table->UseCount() == 0 && !table->InTransaction()) freeEntry();
    return;
  }
  // The last close of a small temporary result keeps it, emptied, for the
  // next result of the same layout.
  if (IsResultSet && !IsSourceTable && FreeIfTemporary && !FFreeing && !FInTransaction &&
      table->UseCount() == 1 && !table->InTransaction() && table->Exclusive() &&
      table->KeepEmptyForReuse()) {
    std::unique_ptr<TDirectoryTable> kept = std::move(FDataTableList[index]);
    FDataTableList.erase(FDataTableList.begin() + index);
    kept->SetErrorTableName({});
    // The newest result stands at the back. When the list exceeds kSpareResultTables the front
    // one, the oldest, is freed.
    FSpareResultTables.push_back(std::move(kept));
    if (FSpareResultTables.size() > kSpareResultTables)
      FSpareResultTables.erase(FSpareResultTables.begin());
    return;
  }
  // The last close of a shared source table (a live result's base table
  // too) of a local directory keeps the table for the next statement (see
  // IdleTables.h).
  const bool keepIdle = IsSourceTable && !FKeepTablesOpen &&
                        table->UseCount() == 1 && !table->InTransaction() &&
                        !table->Exclusive() && GetDataEngine().KeptTablesIdleTime > 0 &&
                        !IsRemote();
  // FKeepingIdleTable is up only while CloseTable runs and is lowered on both ways out; left up
  // after a failure, it would mark the next, unrelated close as one that keeps the table.
  if (table->UseCount() > 0) {
    FKeepingIdleTable = keepIdle;
    try {
      table->CloseTable(FreeIfTemporary, false);
    } catch (...) {
      FKeepingIdleTable = false;
      throw;
    }
    FKeepingIdleTable = false;
  }
  // The conditions are tested again because they were judged before the close: only a table that
  // is really without users and outside a transaction may become idle.
  if (keepIdle && table->UseCount() == 0 && !table->InTransaction()) {
    if (IsSourceTable == IsResultSet) table->DecClientUseCount();
    std::unique_ptr<TDirectoryTable> kept = std::move(FDataTableList[index]);
    FDataTableList.erase(FDataTableList.begin() + index);
    {
      std::lock_guard lock(FIdleLock);
      // The time of the close is stored with the table, and GiveBackIdleTables measures its age
      // from it. The lock is needed because the keeper also works on this list, and it is released
      // before the keeper is called.
      FIdleTables.push_back({std::move(kept), std::chrono::steady_clock::now()});
    }
    FIdleRegistered = true;
    TIdleTableKeeper::Instance().Register(this);
    return;
  }
  // A table without users is freed unless a transaction still needs it or KeepTablesOpen holds it;
  // an exclusive one is not held open that way, as it would shut out others. A table that stays
  // only has its client count lowered, by the same test that raised it.
  if (table->UseCount() == 0 && !table->InTransaction() &&
      (!FKeepTablesOpen || table->Exclusive())) {
    freeEntry();
  } else if (IsSourceTable == IsResultSet) {
    table->DecClientUseCount();
  }
}

// Clears the way for an operation on a table's files and answers its index in the list, or -1 when
// it is not open. A table in use is refused. The index holds only until the list next changes.
std::int32_t TDataDirectory::PrepareRenameOrDelete(const std::string& ExistingTableName) {
  CheckTableName(ExistingTableName);
  CheckNotReadOnly(ExistingTableName);
  DropLeftover();
  GiveBackIdleTable(ExistingTableName);
  DropSpareResultTable(ExistingTableName);
  std::int32_t index = 0;
  if (!FindOpenDataTable(ExistingTableName, index)) return -1;
  TDirectoryTable* table = FDataTableList[index].get();
  if (table->UseCount() > 0) RaiseAccess(ExistingTableName);
  if (FKeepTablesOpen) {
    // The flag is down for this one close, which has to let go of the files although the directory
    // otherwise keeps its tables open. Both ways out raise it again.
    FKeepTablesOpen = false;
    try {
      table->CloseTable(true, false);
    } catch (...) {
      FKeepTablesOpen = true;
      throw;
    }
    FKeepTablesOpen = true;
  }
  return index;
}

void TDataDirectory::RenameDataTable(const std::string& ExistingTableName,
                                     TDataDirectory* NewDataDirectory,
                                     const std::string& NewTableName, bool BackupExtensions) {
  CheckTableName(NewTableName);
  std::int32_t index = PrepareRenameOrDelete(ExistingTableName);
  // The table is not open, so an object outside the list does the renaming and is freed at the
  // end.
  if (index < 0) {
    std::unique_ptr<TDirectoryTable> temporary = GetDataDirectoryHooks().NewDataTable(this);
    temporary->SetTableName(ExistingTableName);
    temporary->RenameTable(NewDataDirectory, NewTableName, BackupExtensions);
    return;
  }
  // The list holds each name once: a rename onto the name of another open
  // table of this list is refused before any file moves.
  std::int32_t other = 0;
  if (FindOpenDataTable(NewTableName, other) && other != index) RaiseAccess(NewTableName);
  FDataTableList[index]->RenameTable(NewDataDirectory, NewTableName, BackupExtensions);
  // Move the entry to the place of its new name.
  std::unique_ptr<TDirectoryTable> table = std::move(FDataTableList[index]);
  // A changed name would break the sorted order if the entry stayed where it is, and the binary
  // search would then miss tables. It is therefore erased first, and the place for the new name is
  // searched in the list without it.
  FDataTableList.erase(FDataTableList.begin() + index);
  table->SetTableName(NewTableName);
  std::int32_t newIndex = 0;
  FindOpenDataTable(NewTableName, newIndex);
  FDataTableList.insert(FDataTableList.begin() + newIndex, std::move(table));
  CheckTableListOrder();
}

void TDataDirectory::SwapDataTable(const std::string& TableName, TDataDirectory* WorkDirectory,
                                   const std::string& WorkTableName, TSwapSaving Saving) {
  SwapDataTable(TableName, WorkDirectory, WorkTableName, Saving, Saving, Saving);
}

void TDataDirectory::SwapDataTable(const std::string& TableName, TDataDirectory* WorkDirectory,
                                   const std::string& WorkTableName, TSwapSaving DataSaving,
                                   TSwapSaving IndexSaving, TSwapSaving BlobSaving) {
  CheckTableName(TableName);
  // Both tables are closed here if they are only kept open, and refused if in use, before any file
  // moves.
  PrepareRenameOrDelete(TableName);
  WorkDirectory->PrepareRenameOrDelete(WorkTableName);
  const TDataEngine& engine = GetDataEngine();
  struct Kind {
    const std::string& Ext;
    const std::string& BackupExt;
    const std::string& UpgradeExt;
  };
  const Kind kinds[] = {
      {engine.DataExtension, engine.DataBackupExtension, engine.DataUpgradeExtension},
      {engine.IndexExtension, engine.IndexBackupExtension, engine.IndexUpgradeExtension},
      {engine.BlobExtension, engine.BlobBackupExtension, engine.BlobUpgradeExtension}};
  const std::string& dataExt = engine.DataExtension;
  // A work table of another folder first comes into this one under a free
  // name, so that the swap is made of renames within the folder (a folder
  // on another file system refuses this step, before any file of the table
  // moved).
  std::string newFolder = WorkDirectory->Directory(), newName = WorkTableName;
  // Declared outside the block so that the mark lives until the function ends, and so over the
  // swap itself and not just over the moves into this folder.
  TWorkTableMark mark;
  if (newFolder != FDirectory) {
    newName = ExtractTableName(GetTempDataTableName(), dataExt);
    mark.Set(FDirectory, newName, InMemory());
    for (const Kind& kind : kinds) {
      TEngineFile work;
      work.SetFileName(newFolder + ForceFileExt(WorkTableName, dataExt, kind.Ext));
      work.SetInMemory(WorkDirectory->InMemory());
      // A table need not have all three files; a kind the work table lacks is passed over.
      if (work.Exists()) work.RenameFile(FDirectory + ForceFileExt(newName, dataExt, kind.Ext));
    }
    newFolder = FDirectory;
  }
  TTableSwap swap(FDirectory, TableName, InMemory());
  const TSwapSaving savings[] = {DataSaving, IndexSaving, BlobSaving};
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    const Kind& kind = kinds[k];
    const TSwapSaving saving = savings[k];
    TSwapFile file;
    file.Current = FDirectory + ForceFileExt(TableName, dataExt, kind.Ext);
    file.New = newFolder + ForceFileExt(newName, dataExt, kind.Ext);
    // With Delete, Saved stays empty: no file name is given under which the current file is to be
    // kept.
    if (saving != TSwapSaving::Delete)
      file.Saved = FDirectory + ForceFileExt(TableName, dataExt,
                                             saving == TSwapSaving::Backup ? kind.BackupExt
                                                                           : kind.UpgradeExt);
    // An upgrade of a table in memory leaves an earlier upgrade's file be.
    file.ReplaceSaved = saving != TSwapSaving::Upgrade || !InMemory();
    swap.Add(file);
  }
  // Until here the files were only listed, so the swap handles data, indexes and BLOBs as one
  // step.
  swap.Run();
  // Both shared objects (closed) describe files that moved.
  std::int32_t index = 0;
  // Each name is looked up just before its erase. When WorkDirectory is this directory, the first
  // erase can shift the second table, and an index taken earlier would remove the wrong one.
  if (WorkDirectory->FindOpenDataTable(WorkTableName, index))
    WorkDirectory->FDataTableList.erase(WorkDirectory->FDataTableList.begin() + index);
  if (FindOpenDataTable(TableName, index)) FDataTableList.erase(FDataTableList.begin() + index);
}

void TDataDirectory::DeleteDataTable(const std::string& ExistingTableName) {
  std::int32_t index = PrepareRenameOrDelete(ExistingTableName);
  // As in a rename, a table that is not open is handled by an object that never enters the list.
  if (index < 0) {
    std::unique_ptr<TDirectoryTable> temporary = GetDataDirectoryHooks().NewDataTable(this);
    temporary->SetTableName(ExistingTableName);
    temporary->DeleteTable();
    return;
  }
  FDataTableList[index]->DeleteTable();
  FDataTableList.erase(FDataTableList.begin() + index);
}

bool TDataDirectory::DataTableExists(const std::string& SearchTableName, bool OpenOnly,
                                     bool IsTemporary) {
  TDataEngine& engine = GetDataEngine();
  const std::string& extension = IsTemporary ? engine.DataTempExtension : engine.DataExtension;
  std::string name = FirstChars(ExtractTableName(SearchTableName, extension), kMaxNameLength);
  std::int32_t index = 0;
  // The open list is asked first, since it needs neither a request nor a file access. OpenOnly
  // ends the search there.
  if (FindOpenDataTable(name, index)) return true;
  if (OpenOnly) return false;
  // A kept result table is gone to everyone but the next result.
  DropSpareResultTable(name);
  if (IsRemote()) {
    bool exists = false;
    RemoteRequest(REQUEST_TABLEEXISTS_CODE, [&] { PackString(SearchTableName); }, [&] {
      std::uint8_t answer = 0;
      if (Unpack(&answer, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      exists = answer != 0;
    });
    return exists;
  }
  // A path is no table of this directory (and is never looked up outside it).
  if (!IsTableName(SearchTableName)) return false;
  // A swap broken off midway may have left the table's file under another name; finishing it first
  // keeps the answer from being a false no. This changes files, so a read-only directory skips it.
  if (!IsTemporary && !InMemory() && !FReadOnly) TTableSwap::Recover(FDirectory, name);
  std::string fileName = ForceFileExt(SearchTableName, engine.DataExtension, extension);
  return GetDataDirectoryHooks().FileExists(FDirectory + fileName, InMemory(), false);
}

std::string TDataDirectory::GetTempDataTableName() {
  // Widened to 64 bits before the absolute value is taken, since the lowest 32-bit number has no
  // positive counterpart in 32 bits. At most five digits go into the prefix: thread 1234567 and
  // number 7 give the name 123457.
  std::int64_t id = static_cast<std::int32_t>(GetThreadID());
  std::string prefix = FirstChars(std::to_string(std::llabs(id)), 5);
  const std::string& extension = GetDataEngine().DataExtension;
  // The search starts after the last name this directory handed out, so
  // that making many work tables in a row (one per UNION branch) does not
  // test every name taken before; it still tries all 65,536 numbers.
  for (std::uint32_t i = 0; i <= 0xFFFF; ++i) {
    // The mask wraps the search round: starting at 65,535, the second number tried is 0.
    const std::uint32_t n = (FNextTempNumber + i) & 0xFFFF;
    std::string candidate = prefix + std::to_string(n) + extension;
    if (!DataTableExists(candidate, false, true)) {
      FNextTempNumber = (n + 1) & 0xFFFF;
      return candidate;
    }
  }
  // Every number of the 16-bit counter is taken.
  RaiseAccess(prefix + "0" + extension);
}

// ---- source tables kept between statements --------------------------------------------------

std::unique_ptr<TDirectoryTable> TDataDirectory::TakeIdleTable(const std::string& TableName) {
  // Hands the table over with its files still open. The caller becomes its owner and either puts
  // it in the open list or closes its files. Null when no table of that name is idle.
  std::lock_guard lock(FIdleLock);
  for (std::size_t i = 0; i < FIdleTables.size(); ++i) {
    if (CompareTableNames(FIdleTables[i].Table->TableName(), TableName) == 0) {
      std::unique_ptr<TDirectoryTable> table = std::move(FIdleTables[i].Table);
      FIdleTables.erase(FIdleTables.begin() + static_cast<std::ptrdiff_t>(i));
      return table;
    }
  }
  return nullptr;
}

void TDataDirectory::DropSpareResultTable(const std::string& TableName) {
  for (std::size_t i = 0; i < FSpareResultTables.size(); ++i) {
    if (CompareTableNames(FSpareResultTables[i]->TableName(), TableName) != 0) continue;
    std::unique_ptr<TDirectoryTable> table = std::move(FSpareResultTables[i]);
    FSpareResultTables.erase(FSpareResultTables.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

TDirectoryTable* TDataDirectory::TakeSpareResultTable(const TCreateTableParams& Params) {
  return TakeSpareResultTableIf(
      [&](const TDirectoryTable& Table) { return Table.SameLayout(Params); });
}

TDirectoryTable* TDataDirectory::TakeSpareResultTable(const std::vector<std::uint8_t>& ResultInput) {
  return TakeSpareResultTableIf(
      [&](const TDirectoryTable& Table) { return Table.MadeFromResultInput(ResultInput); });
}

template <class TMatch>
TDirectoryTable* TDataDirectory::TakeSpareResultTableIf(const TMatch& Matches) {
  // Inside a transaction, in a read-only directory or for a remote session a result is always made
  // anew.
  if (FReadOnly || FInTransaction || IsRemote()) return nullptr;
  // Runs from the back, so that of several matching tables the one kept most recently is taken.
  for (std::size_t i = FSpareResultTables.size(); i-- > 0;) {
    if (!Matches(*FSpareResultTables[i])) continue;
    // Taken out of the spare list before it is opened: if the open fails, the table is freed and
    // is not offered again.
    std::unique_ptr<TDirectoryTable> table = std::move(FSpareResultTables[i]);
    FSpareResultTables.erase(FSpareResultTables.begin() + static_cast<std::ptrdiff_t>(i));
    std::int32_t index = 0;
    // A kept table's name is never open (opens and creates drop it first).
    if (FindOpenDataTable(table->TableName(), index)) return nullptr;
    table->OpenTable(false, false);
    FDataTableList.insert(FDataTableList.begin() + index, std::move(table));
    CheckTableListOrder();
    return FDataTableList[index].get();
  }
  return nullptr;
}

void TDataDirectory::GiveBackIdleTable(const std::string& TableName) {
  if (std::unique_ptr<TDirectoryTable> table = TakeIdleTable(TableName)) table->CloseIdleFiles();
}

bool TDataDirectory::GiveBackIdleTables(std::chrono::steady_clock::time_point Now) {
  const auto idle = std::chrono::milliseconds(GetDataEngine().KeptTablesIdleTime);
  // The files are closed under the idle lock: a table leaves the list only
  // once its files are closed, so that the session's own give-back of a
  // table (before a delete, a create or an exclusive open) waits for the
  // keeper's instead of finding neither the kept table nor closed files.
  std::lock_guard lock(FIdleLock);
  // Backwards, so that an erase moves only entries already looked at.
  for (std::size_t i = FIdleTables.size(); i-- > 0;) {
    // The limit itself counts as expired: with an idle time of 5,000 ms a table closed 4,999 ms
    // ago stays and one closed 5,000 ms ago is given back.
    if (Now - FIdleTables[i].Since < idle) continue;
    std::unique_ptr<TDirectoryTable> table = std::move(FIdleTables[i].Table);
    FIdleTables.erase(FIdleTables.begin() + static_cast<std::ptrdiff_t>(i));
    table->CloseIdleFiles();
  }
  // Tells the caller whether idle tables remain that will need another call.
  return !FIdleTables.empty();
}

void TDataDirectory::GiveBackAllIdleTables() {
  std::vector<TIdleTable> all;
  {
    std::lock_guard lock(FIdleLock);
    // The list is emptied in one step under the lock and the files are closed after it, so the
    // lock is not held during that file work.
    all.swap(FIdleTables);
  }
  for (auto& entry : all) entry.Table->CloseIdleFiles();
}

std::size_t TDataDirectory::IdleTableCount() {
  std::lock_guard lock(FIdleLock);
  return FIdleTables.size();
}

void TDataDirectory::CloseUnusedTables() {
  for (std::size_t i = FDataTableList.size(); i-- > 0;) {
    // A close may take more than its own entry out of the list, so the index is checked against
    // the present size before it is used.
    if (i >= FDataTableList.size()) continue;
    TDirectoryTable* table = FDataTableList[i].get();
    if (table->UseCount() == 0) CloseDataTable(table, true, false, false, false);
  }
}

// ---- what one statement leaves for the next ------------------------------------------------

void TDataDirectory::KeepForNextStatement(std::unique_ptr<TStatementLeftover> Leftover) {
  DropLeftover();
  // The previous leftover is dropped in any case. A new one is kept only within a local
  // transaction; otherwise the parameter still owns it and frees it on return.
  if (!FInTransaction || FFreeing || FResetting || IsRemote()) return;
  FLeftover = std::move(Leftover);
}

void TDataDirectory::DropLeftoverNow() {
  // Out of the directory first: what its freeing closes may call back here.
  std::unique_ptr<TStatementLeftover> doomed = std::move(FLeftover);
}

// ---- registration --------------------------------------------------------------------------

void TDataDirectory::AddDataCursor(TDirectoryClient* Cursor) {
  if (Cursor != nullptr) FDataCursorList.push_back(Cursor);
}

void TDataDirectory::AddQueryStatement(TDirectoryClient* Statement) {
  if (Statement != nullptr) FQueryStatementList.push_back(Statement);
}

void TDataDirectory::Unregister(std::vector<TDirectoryClient*>& List, TDirectoryClient* Object) {
  // While the directory frees its clients it empties the lists itself, and a search here would be
  // wasted.
  if (FFreeing) return;
  auto it = std::find(List.begin(), List.end(), Object);
  if (it != List.end()) List.erase(it);
}

void TDataDirectory::RemoveDataCursor(TDirectoryClient* Cursor) {
  Unregister(FDataCursorList, Cursor);
}

void TDataDirectory::RemoveQueryStatement(TDirectoryClient* Statement) {
  Unregister(FQueryStatementList, Statement);
}

// ---- callbacks ---------------------------------------------------------------------------------

void TDataDirectory::CheckCallbacks(TClientData NewClientData) {
  // Only the client data changes, and only where a callback is set. Cursors and statements are
  // told as well, since they hold callbacks of their own.
  if (FSteppedProgress) FSteppedProgress.ClientData = NewClientData;
  for (std::size_t i = 0; i < FDataCursorList.size(); ++i)
    FDataCursorList[i]->CheckCallbacks(NewClientData);
  for (std::size_t i = 0; i < FQueryStatementList.size(); ++i)
    FQueryStatementList[i]->CheckCallbacks(NewClientData);
}

void TDataDirectory::SetSteppedProgressCallback(TClientData ClientData,
                                                pSteppedProgressCallback Callback) {
  FSteppedProgress = {ClientData, Callback};
}

void TDataDirectory::SetLogCallback(TClientData ClientData, pLogCallback Callback) {
  FLog = {ClientData, Callback};
}

void TDataDirectory::DoSteppedProgress(const std::string& Text, std::uint16_t PercentDone) {
  if (!FSteppedProgress) return;
  // The text of a remote step is passed on as it came, because the sending side has already worded
  // it.
  if (IsRemote()) {
    FSteppedProgress.Callback_(FSteppedProgress.ClientData, Text, PercentDone);
    return;
  }
  const TDataEngine& engine = GetDataEngine();
  // Locally Text is a file name. The extension tells which part of the table is being worked on,
  // so the data file of orders is reported as "orders (data)". A file of another kind is not
  // reported at all.
  std::string extension = FileExtension(Text);
  std::string name = ExtractTableName(Text);
  std::string step;
  if (CompareTextInsensitive(extension, engine.DataExtension) == 0)
    step = name + " (data)";
  else if (CompareTextInsensitive(extension, engine.IndexExtension) == 0)
    step = name + " (indexes)";
  else if (CompareTextInsensitive(extension, engine.BlobExtension) == 0)
    step = name + " (BLOBs)";
  else
    return;
  FSteppedProgress.Callback_(FSteppedProgress.ClientData, step, PercentDone);
}

void TDataDirectory::DoLog(const std::string& Text) {
  if (FLog) FLog.Callback_(FLog.ClientData, Text);
}

// ---- remote request steps ---------------------------------------------------------------------

void TDataDirectory::StartRemoteRequest() { FDataSession->StartRemoteRequest(); }
void TDataDirectory::EndRemoteRequest() { FDataSession->EndRemoteRequest(); }
void TDataDirectory::CheckForConnection() { FDataSession->CheckForConnection(true); }
void TDataDirectory::SetRequestCode(std::uint16_t Code) { FDataSession->SetRequestCode(Code); }
void TDataDirectory::BeginPack() { FDataSession->BeginPack(); }
void TDataDirectory::Pack(const void* Buffer, std::int32_t Size) {
  FDataSession->Pack(Buffer, Size);
}
void TDataDirectory::PackString(const std::string& Text) { FDataSession->PackString(Text); }
void TDataDirectory::EndPack() { FDataSession->EndPack(); }
void TDataDirectory::Send() { FDataSession->Send(); }
std::int32_t TDataDirectory::Unpack(void* Buffer, std::int32_t BufferSize) {
  return FDataSession->Unpack(Buffer, BufferSize);
}
void TDataDirectory::UnpackString(std::string& Text) { FDataSession->UnpackString(Text); }
void TDataDirectory::CheckForException() { FDataSession->CheckForException(); }

void TDataDirectory::Receive() {
  // The server may send any number of callbacks before its real reply. Each is answered and the
  // next message awaited; the loop ends with the first message that is no callback, or with a
  // callback of a type not handled here.
  for (;;) {
    std::uint16_t callbackType = 0;
    FDataSession->Receive(callbackType);
    if (FDataSession->GetResultCode() != TARVEL_REMOTECALLBACK) return;
    if (callbackType == kCallbackSteppedProgress) {
      std::string text;
      std::uint16_t percent = 0;
      UnpackString(text);
      // A percentage that is not two bytes long means the message cannot be read further.
      if (Unpack(&percent, 2) != 2) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      DoSteppedProgress(text, percent);
    } else if (callbackType == kCallbackLog) {
      std::string text;
      UnpackString(text);
      DoLog(text);
    } else {
      return;
    }
  }
}

void TDataDirectory::SendReceive() {
  // At most two tries. When the first fails, the session reconnects and the request is sent again
  // without being packed again; when the second fails, its exception goes to the caller.
  for (int attempt = 0;; ++attempt) {
    try {
      Send();
      Receive();
      // Only the exchange has succeeded here. An error the server reports in its reply is raised
      // later, by CheckForException, and so is not taken for a lost connection and sent twice.
      return;
    } catch (const EAbort&) {
      std::string location;
      FDataSession->GetRemoteLocation(location);
      GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST, location, {}, {}, {}, {}, {}, {}, {},
                                 {}, 0, 0);
    } catch (...) {
      if (attempt > 0) throw;
      // A declined reconnection ends the request as a lost connection.
      try {
        FDataSession->HandleReconnect();
      } catch (const EAbort&) {
        std::string location;
        FDataSession->GetRemoteLocation(location);
        GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST, location, {}, {}, {}, {}, {}, {}, {},
                                   {}, 0, 0);
      }
    }
  }
}

template <typename PackValues, typename UnpackValues>
void TDataDirectory::RemoteRequest(std::uint16_t RequestCode, PackValues pack,
                                   UnpackValues unpack) {
  // Stands before the try: if the start itself fails there is no request to end. After it, each
  // way out ends the request exactly once.
  StartRemoteRequest();
  try {
    CheckForConnection();
    SetRequestCode(RequestCode);
    BeginPack();
    // The directory's remote ID comes first in the request, ahead of the values the caller packs.
    Pack(&FRemoteID, 4);
    pack();
    EndPack();
    SendReceive();
    // Must come before unpack, which would otherwise read an error reply as if it were the values
    // asked for.
    CheckForException();
    unpack();
  } catch (...) {
    EndRemoteRequest();
    throw;
  }
  EndRemoteRequest();
}

}  // namespace tarvel
