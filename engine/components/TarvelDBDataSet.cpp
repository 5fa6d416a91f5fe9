/*
 * Connects a dataset to the database named by its session and database names, and holds that
 * database only while something needs it. Needs are bits in FDBFlags: the cursor holds bit 0,
 * transactions and provider statements bit 6. SetUseFlag opens the database and registers the
 * dataset as its client when the first bit is set, and reverses both when the last is cleared.
 * FDatabase is therefore normally null while no bit is set, and the names can change only then.
 */
#include "engine/components/TarvelDBDataSet.h"

#include <algorithm>

#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"

namespace tarvel {

// DestroyDataSet comes first, while the database is still held. The test then catches a hold that
// outlives the cursor, such as bit 6 of a transaction not yet ended.
TTarvelDBDataSet::~TTarvelDBDataSet() {
  DestroyDataSet();
  if (FDatabase != nullptr) {
    FDatabase->UnRegisterClient(this);
    CloseDatabase(FDatabase);
    FDatabase = nullptr;
  }
}

TDataDirectory* TTarvelDBDataSet::DBHandle() const {
  return FDatabase == nullptr ? nullptr : FDatabase->Handle();
}

TTarvelSession* TTarvelDBDataSet::DBSession() const {
  if (FDatabase != nullptr) return FDatabase->Session();
  TTarvelSession* session = GetDefaultEngine()->FindSession(FSessionName);
  return session != nullptr ? session : GetDefaultEngineSession();
}

void TTarvelDBDataSet::SetDatabaseName(const std::string& Value) {
  // While loading, the name is stored as given, with no slash conversion, state check or change
  // event.
  if (IsLoading()) {
    FDatabaseName = Value;
    return;
  }
  std::string name = Value;
  // Converting before the comparison makes "a/b" equal to a stored "a\b", so setting it again
  // neither unprepares the statement nor raises an event.
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == FDatabaseName) return;
  CheckInactive();
  UnprepareStatement();
  if (FDBFlags.any()) data::DatabaseError(SDatabaseOpen, this);
  FDatabaseName = name;
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

void TTarvelDBDataSet::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  UnprepareStatement();
  FSessionName = Value;
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

// Returns the bit's earlier state so that a caller can restore it. A Flag outside 0 to 15 changes
// nothing.
bool TTarvelDBDataSet::SetUseFlag(int Flag, bool Value) {
  const bool previous = UseFlag(Flag);
  if (Flag < 0 || Flag >= 16) return previous;
  if (Value) {
    if (previous) return previous;
    if (FDBFlags.none()) {
      // Must precede OpenDatabase, which looks the name up through the named session.
      BindDatabaseSession();
      FDatabase = OpenDatabase();
      FDatabase->RegisterClient(this, [this](bool Connecting) {
        if (!Connecting) Disconnect();
      });
    }
    FDBFlags.set(static_cast<std::size_t>(Flag));
  } else if (previous) {
    FDBFlags.reset(static_cast<std::size_t>(Flag));
    if (FDBFlags.none() && FDatabase != nullptr) {
      TTarvelDatabase* database = FDatabase;
      // The field is cleared before the calls below, so code they run finds no database held here.
      FDatabase = nullptr;
      database->UnRegisterClient(this);
      CloseDatabase(database);
    }
  }
  return previous;
}

void TTarvelDBDataSet::BindDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TTarvelSession* session = GetDefaultEngine()->FindSession(FSessionName);
  // A database the named session already has takes precedence; only otherwise is the default
  // session's database of that name bound.
  if (session == nullptr || session->FindDatabase(FDatabaseName) != nullptr) return;
  TTarvelDatabase* database = GetDefaultEngineSession()->FindDatabase(FDatabaseName);
  if (database != nullptr) database->BindSession(true);
}

TTarvelDatabase* TTarvelDBDataSet::OpenDatabase() {
  return GetDefaultEngine()->GetSessionByName(FSessionName)->OpenDatabase(FDatabaseName);
}

void TTarvelDBDataSet::CloseDatabase(TTarvelDatabase* Database) {
  if (Database != nullptr) Database->Session()->CloseDatabase(Database);
}

void TTarvelDBDataSet::OpenCursor(bool InfoQuery) {
  SetUseFlag(0, true);
  TTarvelDataSet::OpenCursor(InfoQuery);
}

void TTarvelDBDataSet::CloseCursor() {
  // The cursor closes before bit 0 is cleared, as clearing the last bit closes the database.
  TTarvelDataSet::CloseCursor();
  SetUseFlag(0, false);
}

// ---- provider operations -----------------------------------------------------------------

void TTarvelDBDataSet::PSGetAttributes(std::vector<data::TPacketAttribute>& List) {
  TTarvelDataSet::PSGetAttributes(List);
}

bool TTarvelDBDataSet::PSInTransaction() {
  // Looks the database up by name instead of using FDatabase, so the answer does not depend on
  // this dataset holding a bit.
  TTarvelSession* session = GetDefaultEngine()->GetSessionByName(FSessionName);
  TTarvelDatabase* database = session->FindDatabase(FDatabaseName);
  return database != nullptr && database->InTransaction();
}

void TTarvelDBDataSet::PSStartTransaction() {
  SetUseFlag(6, true);
  try {
    FDatabase->StartTransaction(nullptr);
  } catch (...) {
    SetUseFlag(6, false);
    throw;
  }
}

void TTarvelDBDataSet::PSEndTransaction(bool Commit) {
  try {
    if (FDatabase != nullptr) FDatabase->EndTransaction(Commit, true);
  } catch (...) {
    SetUseFlag(6, false);
    throw;
  }
  SetUseFlag(6, false);
}

int TTarvelDBDataSet::PSExecuteStatement(const std::string& SQL, data::TParams* Params,
                                         std::unique_ptr<data::TDataSet>* ResultSet) {
  // Within a transaction bit 6 is already set, so wasSet is true and the database stays held
  // afterwards. Otherwise the bit lasts for this call only.
  const bool wasSet = SetUseFlag(6, true);
  int rows = 0;
  try {
    std::unique_ptr<TTarvelParams> params;
    if (Params != nullptr && Params->Count() > 0) {
      params = std::make_unique<TTarvelParams>();
      for (int i = 0; i < Params->Count(); ++i) {
        const data::TParam* source = (*Params)[i];
        params->CreateParam(source->DataType(), source->Name())->Assign(*source);
      }
    }
    if (ResultSet != nullptr) {
      auto query = std::make_unique<TTarvelQuery>(nullptr);
      // Ownership moves to the caller's pointer before execution, so the raw pointer is kept to
      // pass to Execute.
      TTarvelQuery* result = query.get();
      *ResultSet = std::move(query);
      rows = FDatabase->Execute(SQL, params.get(), result);
    } else {
      rows = FDatabase->Execute(SQL, params.get());
    }
  } catch (...) {
    SetUseFlag(6, wasSet);
    throw;
  }
  SetUseFlag(6, wasSet);
  return rows;
}

}  // namespace tarvel
