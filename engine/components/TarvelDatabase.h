#pragma once
// TTarvelDatabase: one database of a session for its datasets: on a local
// session a folder of tables (or the in-memory database "Memory"), on a
// remote session a database defined on the server.
//
// While connected it holds an engine directory (Handle), through which
// tables open, transactions run and backups are made. A database is in its
// session's list from creation (or from binding to another session) until
// destruction. Temporary databases are made by a session's OpenDatabase
// for datasets that name a folder; the session frees them.
//
// Names: '/' becomes '\' in DatabaseName, Directory and RemoteDatabase;
// Directory loses its trailing '\' (not while loading), RemoteDatabase its
// leading and trailing ones. A path is no name for a database component
// (only a temporary one takes it). Two databases of a session never share
// a name: a temporary one nobody uses gives the name up and is freed.
//
// Transactions: OnStartTransaction fires before the engine starts one;
// OnCommit and OnRollback only after the engine call succeeded.
// Backup and Restore point the directory's progress and log callbacks at
// this component for the call and remove them afterwards in every case.
//
// Texts are UTF-8 (the engine gets Windows-1252 copies).

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/EngineTypes.h"
#include "engine/database/DataDirectory.h"
#include "platform/data/CustomConnection.h"
#include "platform/data/Strings.h"

namespace tarvel {

class TTarvelSession;
class TTarvelDatabase;
class TTarvelParams;
class TTarvelQuery;

using TDatabaseNotifyEvent = std::function<void(TTarvelDatabase* Sender)>;
using TSteppedProgressEvent = std::function<void(TTarvelDatabase* Sender, const std::string& Step,
                                                 std::uint16_t PercentDone)>;
using TLogEvent = std::function<void(TTarvelDatabase* Sender, const std::string& LogMessage)>;

class TTarvelDatabase : public data::TCustomConnection {
 public:
  // Bound to the owner when it is a session, else to the default session.
  explicit TTarvelDatabase(data::TComponent* AOwner);
  ~TTarvelDatabase() override;
  std::string ClassName() const override { return "TTarvelDatabase"; }

  TDataDirectory* Handle() const { return FHandle; }
  TTarvelSession* Session() const { return FSession; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  int RefCount() const { return FRefCount; }
  bool InTransaction() const;
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  // Binds to a directory the engine made (triggers, error events); not owned.
  void AcquireHandle(TDataDirectory* Handle);

  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& Value);
  const std::string& RemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const std::string& Value);
  bool KeepConnection() const { return FKeepConnection; }
  // Off with nobody using the database: disconnects.
  void SetKeepConnection(bool Value);
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value);  // only while disconnected

  TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;
  TDatabaseNotifyEvent OnStartTransaction, OnCommit, OnRollback;

  // Connects, then runs SQL through Query (or a temporary query freed
  // afterwards in every case) bound to this database, with the values of
  // Params taken by name; answers the rows affected. (TarvelQuery.cpp)
  int Execute(const std::string& SQL, const TTarvelParams* Params = nullptr, TTarvelQuery* Query = nullptr);
  // An empty name or no session: nothing. Another database of the name:
  // a temporary one nobody uses is freed; else "Database name '%s'
  // already exists".
  void ValidateName(const std::string& Name);
  // Tables: nullptr or empty for every table.
  void StartTransaction(const data::TStrings* Tables = nullptr);
  void Commit(bool ForceFlush = false);
  void Rollback();
  bool Backup(const std::string& BackupName, const std::string& BackupDescription,
              std::uint8_t Compression, const data::TStrings& BackupTables);
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                  TDateTime& BackupDateTime, data::TStrings& BackupTables);
  bool Restore(const std::string& BackupName, const data::TStrings& BackupTables);

  void CheckActive() const;
  void CheckInactive() const;
  // Lets every bound dataset go (last first).
  void CloseDataSets() { DisconnectClients(); }

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return FHandle != nullptr; }
  void Loaded() override;
  void Notification(data::TComponent* AComponent, data::TOperation Operation) override;

 private:
  friend class TTarvelSession;
  friend class TTarvelDBDataSet;  // binds a database made before its session
  void BindSession(bool Connecting);
  void CheckDatabaseName() const;
  void EndTransaction(bool Commit, bool ForceFlush);
  static bool BackupProgressCallback(TClientData ClientData, const std::string& Step,
                                     std::uint16_t PercentDone);
  static bool RestoreProgressCallback(TClientData ClientData, const std::string& Step,
                                      std::uint16_t PercentDone);
  static bool BackupLogCallback(TClientData ClientData, const std::string& LogMessage);
  static bool RestoreLogCallback(TClientData ClientData, const std::string& LogMessage);

  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  int FRefCount = 0;
  bool FAcquiredHandle = false;
  TDataDirectory* FHandle = nullptr;
  TTarvelSession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDirectory;
  std::string FRemoteDatabase;
};

}  // namespace tarvel
