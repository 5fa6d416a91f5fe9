// TTarvelDatabase: binding, connection, names, transactions and backups.

#include "engine/components/TarvelDatabase.h"

#include <algorithm>

#include "engine/base/PathRoutines.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "platform/data/DBError.h"

namespace tarvel {

namespace {

// Works on its own copy, so the caller's text stays as it was: "C:/Datos" gives "C:\Datos".
std::string ForwardSlashesToBack(std::string Text) {
  std::replace(Text.begin(), Text.end(), '/', '\\');
  return Text;
}

}  // namespace

// The session is chosen in steps: the owner if it is a session, else the default one, which an
// automatically named session under the same owner replaces.
TTarvelDatabase::TTarvelDatabase(data::TComponent* AOwner) : data::TCustomConnection(AOwner) {
  auto* owner = dynamic_cast<TTarvelSession*>(AOwner);
  TTarvelSession* session = owner != nullptr ? owner : GetDefaultEngineSession();
  // A database placed beside an automatically named session belongs to it.
  if (owner == nullptr && AOwner != nullptr) {
    // The loop doesn't stop at the first match, so with several automatically named siblings the
    // last one wins.
    for (int i = 0; i < AOwner->ComponentCount(); ++i) {
      auto* sibling = dynamic_cast<TTarvelSession*>(AOwner->Components(i));
      if (sibling != nullptr && sibling->AutoSessionName()) session = sibling;
    }
  }
  FSession = session;
  FSessionName = session->SessionName();
  session->AddDatabase(this);
  // A session that isn't the owner may be freed first; the notice lets Notification() drop the
  // pointer in time.
  if (owner == nullptr) session->FreeNotification(this);
  FKeepConnection = true;
}

TTarvelDatabase::~TTarvelDatabase() {
  // Marks the component first, so that BindSession returns at once if closing leads back to it.
  Destroying();
  // Close has to run in this destructor, while this class's DoDisconnect can still be reached. An
  // exception leaving a destructor would end the program.
  try {
    Close();
  } catch (...) {
    // The component goes away in any case.
  }
  // Without this the session's list would keep a pointer to a freed database.
  if (FSession != nullptr) {
    FSession->RemoveDatabase(this);
    FSession->RemoveFreeNotification(this);
  }
}

bool TTarvelDatabase::InTransaction() const {
  return FHandle != nullptr && FHandle->InTransaction();
}

std::string TTarvelDatabase::EngineVersion() const { return kEngineVersion; }

void TTarvelDatabase::CheckActive() const {
  if (FHandle == nullptr) data::DatabaseError(SDatabaseClosed, this);
}

void TTarvelDatabase::CheckInactive() const {
  if (FHandle != nullptr) data::DatabaseError(SDatabaseOpen, this);
}

// ---- binding ---------------------------------------------------------------------------

void TTarvelDatabase::BindSession(bool Connecting) {
  if (IsDestroying()) return;
  TTarvelEngine* engine = GetDefaultEngine();
  // Without Connecting the search may find nothing; then the former session stays bound although
  // FSessionName already holds the new name, and the next connect looks it up again.
  TTarvelSession* session =
      Connecting ? engine->GetSessionByName(FSessionName) : engine->FindSession(FSessionName);
  if (session != nullptr && session != FSession) {
    if (FSession != nullptr) {
      FSession->RemoveDatabase(this);
      FSession->RemoveFreeNotification(this);
    }
    FSession = session;
    FSession->FreeNotification(this);
    FSession->AddDatabase(this);
  }
  // A name that was free in the former session may be taken in the new one, so it is checked after
  // the switch. On a clash the name is emptied, the new binding stays and the error goes on to the
  // caller.
  try {
    ValidateName(FDatabaseName);
  } catch (...) {
    FDatabaseName.clear();
    throw;
  }
  // DoConnect uses the session's handle right afterwards, so the session is activated here; a mere
  // change of name leaves it as it is.
  if (Connecting && FSession != nullptr) FSession->SetActive(true);
}

void TTarvelDatabase::Loaded() {
  data::TCustomConnection::Loaded();
  // While loading, the setters only store their values, so the session lookup and the check for
  // duplicate names are made up for here. An open database keeps the session its handle came from.
  if (!Connected()) BindSession(false);
}

void TTarvelDatabase::Notification(data::TComponent* AComponent, data::TOperation Operation) {
  data::TCustomConnection::Notification(AComponent, Operation);
  if (Operation == data::TOperation::opRemove && AComponent == FSession && FSession != nullptr &&
      !FSession->IsDefault()) {
    // Close comes before the pointer is cleared, because DoDisconnect closes the directory through
    // FSession. The null then keeps BindSession from touching the session being removed.
    Close();
    FSession = nullptr;
    FSessionName = "~";  // differs from empty, so that the writer rebinds
    SetSessionName({});
  }
}

// ---- connection --------------------------------------------------------------------------

void TTarvelDatabase::CheckDatabaseName() const {
  // A temporary database may connect without a name.
  if (FDatabaseName.empty() && !FTemporary) data::DatabaseError(SDatabaseNameMissing, this);
}

void TTarvelDatabase::DoConnect() {
  if (Connected()) return;
  // Checked before binding, so a missing name fails without activating the session.
  CheckDatabaseName();
  BindSession(true);
  TDataSession* session = FSession->Handle();
  // A remote session is given only the name on the server; FDatabaseName and FDirectory play no
  // part in opening.
  if (session->IsRemote()) {
    FHandle =
        session->OpenDataDirectory(ToEngine(FRemoteDatabase), {}, FKeepTablesOpen, false, false);
  } else if (IsMemoryDatabase(ToEngine(FDatabaseName))) {
    const std::string name = StripBackslashes(ToEngine(FDatabaseName));
    std::string path;
    // For the in-memory database the session supplies the path, and FDirectory is ignored.
    session->DoGetPath(name, path);
    FHandle = session->OpenDataDirectory(name, path, FKeepTablesOpen, false, false);
  } else {
    FHandle = session->OpenDataDirectory(StripBackslashes(ToEngine(FDatabaseName)),
                                         ToEngine(FDirectory), FKeepTablesOpen, false, false);
  }
  // This handle was opened here, so DoDisconnect has to close it.
  FAcquiredHandle = false;
}

void TTarvelDatabase::DoDisconnect() {
  if (!Connected()) return;
  // The datasets work through the directory, so they go before it is closed.
  CloseDataSets();
  // An acquired handle belongs to the engine: it is forgotten, not closed. One opened here is
  // closed only while its session is still active.
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
  } else if (FSession != nullptr && FSession->Active()) {
    FSession->FHandle->CloseDataDirectory(FHandle, false);
  }
  FHandle = nullptr;
  FRefCount = 0;
}

// Handle must not be null, since its name and directory are read at once. The fields are written
// directly because SetDatabaseName would refuse any change with FHandle set, and would refuse a
// path as a name.
void TTarvelDatabase::AcquireHandle(TDataDirectory* Handle) {
  FHandle = Handle;
  FAcquiredHandle = true;
  FDatabaseName = FromEngine(Handle->Name());
  FDirectory = FromEngine(Handle->Directory());
}

// ---- properties ------------------------------------------------------------------------

void TTarvelDatabase::SetDatabaseName(const std::string& Value) {
  // Converted before the comparison, so "a/b" counts as equal to a stored "a\b" and raises nothing
  // even while connected.
  const std::string name = ForwardSlashesToBack(Value);
  if (IsLoading()) {
    FDatabaseName = name;
    return;
  }
  if (FDatabaseName == name) return;
  CheckInactive();
  if (!name.empty() && !FTemporary && IsPathName(ToEngine(name)))
    data::DatabaseErrorFmt(SInvalidDatabaseName, {name}, this);
  // Comes before the assignment, so a refused name leaves the old one in place. It may also free
  // an unused temporary database that holds the name.
  ValidateName(name);
  FDatabaseName = name;
}

void TTarvelDatabase::SetDirectory(const std::string& Value) {
  std::string directory = ForwardSlashesToBack(Value);
  if (IsLoading()) {
    FDirectory = directory;
    return;
  }
  // "C:/Datos/" has become "C:\Datos\" and now loses its end to give "C:\Datos". As this precedes
  // the comparison, setting the same folder in another spelling is accepted while connected.
  directory = FromEngine(StripTrailingBackslashes(ToEngine(directory)));
  if (FDirectory == directory) return;
  CheckInactive();
  FDirectory = directory;
}

void TTarvelDatabase::SetRemoteDatabase(const std::string& Value) {
  // Stripped even while loading, unlike the directory: "/Ventas/" is stored as "Ventas".
  const std::string name = FromEngine(StripBackslashes(ToEngine(ForwardSlashesToBack(Value))));
  if (IsLoading()) {
    FRemoteDatabase = name;
    return;
  }
  if (FRemoteDatabase == name) return;
  CheckInactive();
  FRemoteDatabase = name;
}

void TTarvelDatabase::SetSessionName(const std::string& Value) {
  if (IsLoading()) {
    FSessionName = Value;
    return;
  }
  if (FSessionName == Value) return;
  CheckInactive();
  // Stored first because BindSession searches by this field. If that finds a duplicate database
  // name, the exception leaves the new session name set and the database name empty.
  FSessionName = Value;
  BindSession(false);
}

void TTarvelDatabase::SetKeepConnection(bool Value) {
  if (IsLoading()) {
    FKeepConnection = Value;
    return;
  }
  if (FKeepConnection == Value) return;
  FKeepConnection = Value;
  // With users left the connection stays open; only an unused database is closed at once.
  if (!Value && FRefCount == 0) Close();
}

void TTarvelDatabase::SetKeepTablesOpen(bool Value) {
  if (IsLoading()) {
    FKeepTablesOpen = Value;
    return;
  }
  // There is no test for an unchanged value here, so even setting the same one raises an error
  // while connected. The value is handed over only when the directory is opened, and a later
  // change would not reach it.
  CheckInactive();
  FKeepTablesOpen = Value;
}

void TTarvelDatabase::ValidateName(const std::string& Name) {
  if (Name.empty() || FSession == nullptr) return;
  TTarvelDatabase* other = FSession->FindDatabase(Name);
  // BindSession adds this database to the session before it checks the name, so the search may
  // find this very object; that is no clash.
  if (other == nullptr || other == this) return;
  if (!other->Temporary() || other->RefCount() > 0)
    data::DatabaseErrorFmt(SDuplicateDatabaseName, {Name}, this);
  // The destructor takes the other database out of the session's list, which frees the name.
  // Pointers to it are invalid from here on.
  delete other;
}

// ---- transactions --------------------------------------------------------------------------

void TTarvelDatabase::StartTransaction(const data::TStrings* Tables) {
  CheckActive();
  if (FHandle->InTransaction()) data::DatabaseErrorFmt(STransactionActive, {FDatabaseName}, this);
  // Fires after the checks but before the engine call, so a handler that throws keeps the
  // transaction from starting.
  if (OnStartTransaction) OnStartTransaction(this);
  std::vector<std::string> tables;
  // Null stays null for the engine, while an empty list is passed on as an empty list.
  if (Tables != nullptr) tables = EngineList(*Tables);
  FHandle->StartTransaction(false, Tables != nullptr ? &tables : nullptr);
}

// Uses FHandle without a check of its own, so callers run CheckActive first. A failure leaves by
// exception, which is why Commit and Rollback fire their events only after success.
void TTarvelDatabase::EndTransaction(bool Commit, bool ForceFlush) {
  if (!FHandle->InTransaction()) data::DatabaseErrorFmt(SNoTransaction, {FDatabaseName}, this);
  if (Commit)
    FHandle->CommitTransaction(ForceFlush, true, false);
  else
    FHandle->RollbackTransaction(false);
}

void TTarvelDatabase::Commit(bool ForceFlush) {
  CheckActive();
  EndTransaction(true, ForceFlush);
  if (OnCommit) OnCommit(this);
}

void TTarvelDatabase::Rollback() {
  CheckActive();
  EndTransaction(false, false);
  if (OnRollback) OnRollback(this);
}

// ---- backup and restore ----------------------------------------------------------------------

namespace {

// Points the directory's progress and log callbacks at the database for
// the life of the object.
class TCallbackScope {
 public:
  TCallbackScope(TDataDirectory* Directory, TTarvelDatabase* Database,
                 pSteppedProgressCallback Progress, pLogCallback Log)
      : FDirectory(Directory) {
    // The database travels along as client data, and the static callbacks cast it back to reach
    // its events.
    FDirectory->SetSteppedProgressCallback(Database, Progress);
    FDirectory->SetLogCallback(Database, Log);
  }
  ~TCallbackScope() {
    // Sets null instead of putting earlier callbacks back, so two of these scopes can't be nested
    // on one directory.
    FDirectory->SetSteppedProgressCallback(nullptr, nullptr);
    FDirectory->SetLogCallback(nullptr, nullptr);
  }
  // A copy would clear the callbacks as soon as the first of the two objects died, while the other
  // still needed them.
  TCallbackScope(const TCallbackScope&) = delete;
  TCallbackScope& operator=(const TCallbackScope&) = delete;

 private:
  TDataDirectory* FDirectory;
};

}  // namespace

bool TTarvelDatabase::Backup(const std::string& BackupName, const std::string& BackupDescription,
                             std::uint8_t Compression, const data::TStrings& BackupTables) {
  CheckActive();
  const std::string name = ToEngine(BackupName);
  const std::string description = ToEngine(BackupDescription);
  const std::vector<std::string> tables = EngineList(BackupTables);
  // Made after the texts are converted and destroyed after the engine call has returned or thrown,
  // so the callbacks are in place just for the call. The two flags passed below tell the engine
  // whether handlers are assigned.
  TCallbackScope scope(FHandle, this, &TTarvelDatabase::BackupProgressCallback,
                       &TTarvelDatabase::BackupLogCallback);
  return FHandle->Backup(name, description, Compression, tables,
                         static_cast<bool>(OnBackupProgress), static_cast<bool>(OnBackupLog));
}

bool TTarvelDatabase::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                 TDateTime& BackupDateTime, data::TStrings& BackupTables) {
  CheckActive();
  std::string description;
  std::vector<std::string> tables;
  TDateTime dateTime = 0;
  // The engine fills local variables, so an exception leaves the caller's arguments untouched. A
  // false result still overwrites them with whatever the call left.
  const bool result = FHandle->BackupInfo(ToEngine(BackupName), description, dateTime, tables);
  BackupDescription = FromEngine(description);
  BackupDateTime = dateTime;
  AssignEngineList(tables, BackupTables);
  return result;
}

bool TTarvelDatabase::Restore(const std::string& BackupName, const data::TStrings& BackupTables) {
  CheckActive();
  const std::string name = ToEngine(BackupName);
  const std::vector<std::string> tables = EngineList(BackupTables);
  // Same arrangement as in Backup, but with the restore callbacks, so the backup events stay
  // silent.
  TCallbackScope scope(FHandle, this, &TTarvelDatabase::RestoreProgressCallback,
                       &TTarvelDatabase::RestoreLogCallback);
  return FHandle->Restore(name, tables, static_cast<bool>(OnRestoreProgress),
                          static_cast<bool>(OnRestoreLog));
}

bool TTarvelDatabase::BackupProgressCallback(TClientData ClientData, const std::string& Step,
                                             std::uint16_t PercentDone) {
  auto* database = static_cast<TTarvelDatabase*>(ClientData);
  // The callback is installed even without a handler, and calling an empty std::function would
  // throw. The handler returns nothing, so the answer to the engine is true in either case.
  if (database->OnBackupProgress)
    database->OnBackupProgress(database, FromEngine(Step), PercentDone);
  return true;
}

bool TTarvelDatabase::RestoreProgressCallback(TClientData ClientData, const std::string& Step,
                                              std::uint16_t PercentDone) {
  auto* database = static_cast<TTarvelDatabase*>(ClientData);
  if (database->OnRestoreProgress)
    database->OnRestoreProgress(database, FromEngine(Step), PercentDone);
  return true;
}

bool TTarvelDatabase::BackupLogCallback(TClientData ClientData, const std::string& LogMessage) {
  auto* database = static_cast<TTarvelDatabase*>(ClientData);
  if (database->OnBackupLog) database->OnBackupLog(database, FromEngine(LogMessage));
  return true;
}

bool TTarvelDatabase::RestoreLogCallback(TClientData ClientData, const std::string& LogMessage) {
  auto* database = static_cast<TTarvelDatabase*>(ClientData);
  // The message comes in the engine's encoding and is converted before the handler sees it.
  if (database->OnRestoreLog) database->OnRestoreLog(database, FromEngine(LogMessage));
  return true;
}

}  // namespace tarvel
