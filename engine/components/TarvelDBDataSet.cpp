#include "engine/components/TarvelDBDataSet.h"

#include <algorithm>

#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"

namespace tarvel {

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
  if (IsLoading()) {
    FDatabaseName = Value;
    return;
  }
  std::string name = Value;
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == FDatabaseName) return;
  CheckInactive();
  if (FDBFlags.any()) data::DatabaseError(SDatabaseOpen, this);
  FDatabaseName = name;
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

void TTarvelDBDataSet::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  FSessionName = Value;
  DataEvent(data::TDataEvent::dePropertyChange, 0);
}

bool TTarvelDBDataSet::SetUseFlag(int Flag, bool Value) {
  const bool previous = UseFlag(Flag);
  if (Flag < 0 || Flag >= 16) return previous;
  if (Value) {
    if (previous) return previous;
    if (FDBFlags.none()) {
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
  TTarvelDataSet::CloseCursor();
  SetUseFlag(0, false);
}

}  // namespace tarvel
