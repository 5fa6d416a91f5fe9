/*
 * Exercises TTarvelDatabase from the outside: binding to sessions, name and folder rules,
 * connecting, transactions, backup and restore, and what happens when a connection or session goes
 * away. DatabaseTest builds a named session with one closed database over a temporary folder,
 * while DatabaseKindTest repeats the transaction and backup checks for a local and a remote
 * session. Refusals are checked by running a lambda through MessageOf and comparing the error
 * text. Event handlers append lines to a local log that is compared or searched afterwards. Both
 * fixtures release their components first and deactivate the shared engine last, so that a test
 * does not inherit an active engine.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/data/DBError.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using testutil::MessageOf;

// Turns a native path into the engine's path form. A failed conversion is recorded but does not
// stop the test, so the caller then goes on with whatever the conversion left in text.
std::string PathText(const std::string& Native) {
  std::string text;
  EXPECT_TRUE(os::PathTextFromNative(Native, text));
  return text;
}

// A session "S" with a database "Datos" over a test folder.
class DatabaseTest : public ::testing::Test {
 protected:
  // The session gets its name here because tests later look it up as "S". The database is
  // configured but left closed, so a test that needs a connection opens it itself.
  void SetUp() override {
    session = std::make_unique<TTarvelSession>(nullptr);
    session->SetSessionName("S");
    database = new TTarvelDatabase(session.get());
    database->SetDatabaseName("Datos");
    database->SetDirectory(PathText(folder.Path()));
  }
  // Freeing the session also frees the database it owns. The engine instance is shared by the
  // whole process, so it is switched off only after its session is gone.
  void TearDown() override {
    session.reset();
    GetEngineInstance()->SetActive(false);
  }
  // Members are built in this order and destroyed in reverse, so the hooks are in place before the
  // folder and the session exist and outlast both.
  testing::TFakeHooks hooks;
  os::testing::TTestFolder folder;
  std::unique_ptr<TTarvelSession> session;
  TTarvelDatabase* database = nullptr;  // owned by the session
};

TEST_F(DatabaseTest, CreationBindsToTheOwningOrTheDefaultSession) {
  EXPECT_EQ(database->Session(), session.get());
  EXPECT_EQ(database->SessionName(), "S");
  EXPECT_TRUE(database->KeepConnection());
  EXPECT_EQ(session->DatabaseCount(), 1);
  // Without an owner the database falls back to the default session. Writing a session name moves
  // it, which is why the count of session "S" goes from 1 to 2 below.
  TTarvelDatabase loose(nullptr);
  EXPECT_EQ(loose.Session(), GetDefaultEngineSession());
  EXPECT_EQ(loose.SessionName(), "Default");
  loose.SetSessionName("S");
  EXPECT_EQ(loose.Session(), session.get());
  EXPECT_EQ(session->DatabaseCount(), 2);
  loose.SetDatabaseName("Suelta");
  // Both calls sit in one lambda, so the test fixes the message but not which of the two raises
  // it.
  EXPECT_EQ(MessageOf([&] {
              loose.SetSessionName("Nadie");
              loose.Open();
            }),
            "Session name 'Nadie' is not valid");
}

TEST_F(DatabaseTest, NamesAreNormalised) {
  TTarvelDatabase d(nullptr);
  // Pairs a setter with its getter, so one loop can run rows for different properties against the
  // same object d.
  struct Case {
    std::function<void(const std::string&)> Write;
    std::function<std::string()> Read;
    const char* Written;
    const char* Stored;
  } cases[] = {
      {[&](auto& v) { d.SetDirectory(v); }, [&] { return d.Directory(); }, "D:/Datos/",
       "D:\\Datos"},
      {[&](auto& v) { d.SetDirectory(v); }, [&] { return d.Directory(); }, "D:\\Datos\\\\",
       "D:\\Datos"},
      {[&](auto& v) { d.SetRemoteDatabase(v); }, [&] { return d.RemoteDatabase(); }, "/Ventas/",
       "Ventas"},
      {[&](auto& v) { d.SetDatabaseName(v); }, [&] { return d.DatabaseName(); }, "Memory",
       "Memory"},
  };
  // A row passes when the getter returns the normalised form: "D:/Datos/" is read back with
  // backslashes and without the trailing separator, and "/Ventas/" loses the slash at both ends.
  // The written text is added to the failure output to tell the rows apart.
  for (const Case& c : cases) {
    c.Write(c.Written);
    EXPECT_EQ(c.Read(), c.Stored) << c.Written;
  }
  // A path is no valid name for an ordinary database. The message already shows the backslash, so
  // the name is converted before it is refused.
  EXPECT_EQ(MessageOf([&] { d.SetDatabaseName("C:/Data"); }),
            "Database name 'C:\\Data' is not valid");
  // The temporary flag lifts that refusal, and the same text is now stored in its converted form.
  d.SetTemporary(true);
  d.SetDatabaseName("C:/Data");
  EXPECT_EQ(d.DatabaseName(), "C:\\Data");
  {
    // While loading, the separators are still converted but the trailing one stays, unlike in the
    // first row of the table above.
    data::TLoadingScope scope;
    auto* loading = new TTarvelDatabase(nullptr);
    loading->SetDirectory("D:/Datos/");
    EXPECT_EQ(loading->Directory(), "D:\\Datos\\");  // kept as read
    scope.Add(loading);
    delete loading;
  }
}

TEST_F(DatabaseTest, SettingsOfAConnectedDatabaseAreRefused) {
  // Opening the database also activates its session, though nothing here opened the session
  // directly.
  database->Open();
  EXPECT_TRUE(session->Active());
  // Each entry is one setter call that must be refused while connected. SetDirectory and the
  // others get new values, so a write that slipped through would change the database.
  const std::function<void()> writes[] = {
      [&] { database->SetDatabaseName("Otra"); },   [&] { database->SetDirectory("/otra"); },
      [&] { database->SetRemoteDatabase("Otra"); }, [&] { database->SetSessionName("Default"); },
      [&] { database->SetKeepTablesOpen(false); },  // even unchanged
  };
  for (const auto& write : writes)
    EXPECT_EQ(MessageOf(write), "Cannot perform this operation on an open database");
  // The refused write left the old name in place, so the check comes before the value is stored.
  EXPECT_EQ(database->DatabaseName(), "Datos");
}

// The name is checked on opening, not on creation: an unnamed database can exist but cannot
// connect.
TEST_F(DatabaseTest, ConnectingNeedsANameAndOpensTheFolderOrMemory) {
  TTarvelDatabase unnamed(session.get());
  EXPECT_EQ(MessageOf([&] { unnamed.Open(); }), "Database name is missing");
  database->Open();
  ASSERT_NE(database->Handle(), nullptr);
  EXPECT_EQ(database->Handle()->Name(), "Datos");
  // The open handle reports its folder with a trailing backslash, whereas the Directory property
  // drops one when it is written.
  EXPECT_EQ(database->Handle()->Directory(), PathText(folder.Path()) + "\\");
  TTarvelDatabase memory(session.get());
  // No directory is given here; the name "Memory" alone selects an in-memory database.
  memory.SetDatabaseName("Memory");
  memory.Open();
  EXPECT_TRUE(memory.Handle()->InMemory());
  EXPECT_EQ(memory.Handle()->Name(), "Memory");
}

TEST_F(DatabaseTest, ATemporaryDatabaseNobodyUsesGivesItsNameUp) {
  const std::string path = PathText(folder.Path());
  // No database has this path as its name, so the session makes a temporary one that is named
  // after the path.
  TTarvelDatabase* temporary = session->OpenDatabase(path);
  TTarvelDatabase claimer(session.get());
  EXPECT_EQ(MessageOf([&] { claimer.ValidateName(path); }),
            "Database name '" + path + "' already exists");
  session->CloseDatabase(temporary);  // KeepConnections: stays, unused
  // The three are the fixture's database, the temporary one and claimer.
  EXPECT_EQ(session->DatabaseCount(), 3);
  claimer.ValidateName(path);
  EXPECT_EQ(session->DatabaseCount(), 2);  // the temporary one was freed
  // The fixture's database was never opened in this test, yet its name stays taken: only a
  // temporary database gives its name up.
  EXPECT_EQ(MessageOf([&] { claimer.SetDatabaseName("Datos"); }),
            "Database name 'Datos' already exists");
}

// The suffix "(in)" records whether a handler ran inside the transaction. The expected log has
// none, so the start event comes before the transaction begins and the commit event after it has
// ended. The refused calls in between must add no line, which leaves exactly four entries.
TEST_F(DatabaseTest, TransactionEventsFireAroundTheEngineAndOnlyOnSuccess) {
  std::vector<std::string> log;
  database->OnStartTransaction = [&](TTarvelDatabase* d) {
    log.push_back(d->InTransaction() ? "start (in)" : "start");
  };
  database->OnCommit = [&](TTarvelDatabase* d) {
    log.push_back(d->InTransaction() ? "commit (in)" : "commit");
  };
  database->OnRollback = [&](TTarvelDatabase*) { log.push_back("rollback"); };
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
            "Cannot perform this operation on a closed database");
  database->Open();
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
            "Database 'Datos' already has an active transaction");
  database->Commit();
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(MessageOf([&] { database->Commit(); }), "Database 'Datos' has no active transaction");
  EXPECT_EQ(MessageOf([&] { database->Rollback(); }), "Database 'Datos' has no active transaction");
  database->StartTransaction();
  database->Rollback();
  EXPECT_EQ(log, (std::vector<std::string>{"start", "commit", "start", "rollback"}));
  // The handlers refer to the local log, but the database lives until TearDown, so they are
  // removed before log goes out of scope.
  database->OnStartTransaction = database->OnCommit = database->OnRollback = nullptr;
}

TEST_F(DatabaseTest, BackupAndRestoreReportThroughTheirEventsOnlyDuringTheCall) {
  // Filler bytes are enough here, as the test compares only sizes and contents. The length of 5000
  // reappears in the expected log lines for both backup and restore.
  folder.WriteFile("Clientes.dat", std::string(5000, 'c'));
  folder.WriteFile("Clientes.idx", std::string(1024, 'i'));
  os::testing::TTestFolder target;
  std::vector<std::string> log;
  database->OnBackupProgress = [&](TTarvelDatabase* d, const std::string& step, std::uint16_t p) {
    EXPECT_EQ(d, database);
    log.push_back("progress " + step + " " + std::to_string(p));
  };
  database->OnBackupLog = [&](TTarvelDatabase*, const std::string& text) {
    log.push_back("log " + text);
  };
  data::TStringList tables;
  tables.Add("Clientes");
  const std::string backupName = PathText(target.Path()) + "\\copia.bak";
  // The closed database must refuse the backup before the real one is made under the same file
  // name.
  EXPECT_EQ(MessageOf([&] { database->Backup(backupName, "", 0, tables); }),
            "Cannot perform this operation on a closed database");
  database->Open();
  // The bytes C3 B1 are the UTF-8 form of one non-ASCII letter, so reading the description back
  // below also checks that such text survives the round trip.
  ASSERT_TRUE(database->Backup(backupName, "Copia de a\xC3\xB1o", 6, tables));
  // Matches only the start of a line, because a progress line ends in a number that the test does
  // not want to fix. Searching from position 0 with rfind tests that one position only.
  auto has = [&](const std::string& prefix) {
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("progress Clientes (data)"));
  EXPECT_TRUE(has("log Backing up table Clientes (data) 5000 bytes"));
  log.clear();
  database->Handle()->DoLog("after");  // the callbacks went with the call
  EXPECT_TRUE(log.empty());

  std::string description;
  TDateTime when = 0;
  data::TStringList listed;
  ASSERT_TRUE(database->BackupInfo(backupName, description, when, listed));
  EXPECT_EQ(description, "Copia de a\xC3\xB1o");
  // Text ends each entry with CR LF, so a single table gives one line with its terminator.
  EXPECT_EQ(listed.Text(), "Clientes\r\n");
  // The stamp depends on when the test runs, so only a lower bound can be checked.
  EXPECT_GT(when, 40000);

  // Declared after log and therefore destroyed before it, so its handler needs no clearing, unlike
  // those of the fixture's database at the end. Its folder is the one that holds the backup file,
  // and the table list comes from BackupInfo.
  TTarvelDatabase restored(session.get());
  restored.SetDatabaseName("Destino");
  restored.SetDirectory(PathText(target.Path()));
  restored.OnRestoreLog = [&](TTarvelDatabase*, const std::string& text) {
    log.push_back("restore " + text);
  };
  restored.Open();
  ASSERT_TRUE(restored.Restore(backupName, listed));
  EXPECT_TRUE(has("restore Restoring table Clientes (data) 5000 bytes"));
  EXPECT_EQ(target.ReadFile("Clientes.dat"), std::string(5000, 'c'));
  database->OnBackupProgress = nullptr;
  database->OnBackupLog = nullptr;
}

TEST_F(DatabaseTest, DisconnectingLetsEveryBoundDataSetGoFirst) {
  std::vector<std::string> log;
  data::TComponent first(nullptr), second(nullptr);
  database->Open();
  for (data::TComponent* client : {&first, &second}) {
    // The loop variable client is captured by value, since it changes with each pass; the log and
    // the two components are captured by reference.
    database->RegisterClient(client, [&, client](bool connecting) {
      log.push_back(std::string(client == &first ? "first" : "second") +
                    (database->Connected() ? " (connected)" : ""));
      EXPECT_FALSE(connecting);
      // The callback removes its own registration while Close is still going through the clients,
      // so that walk has to cope with a list that shrinks under it.
      database->UnRegisterClient(client);
    });
  }
  database->Close();
  // The client registered last is told first, and both still see an open connection.
  EXPECT_EQ(log, (std::vector<std::string>{"second (connected)", "first (connected)"}));
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);
}

TEST_F(DatabaseTest, KeepConnectionOffWithNoUsersDisconnects) {
  database->Open();
  // With no data set bound there is nobody left to wait for, so the switch itself closes the
  // connection.
  database->SetKeepConnection(false);
  EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, ADatabaseWhoseSessionGoesReturnsToTheDefaultSession) {
  auto* other = new TTarvelSession(nullptr);
  other->SetSessionName("Otra");
  // Tied to the other session by name only, not owned by it, so deleting that session disconnects
  // this database instead of freeing it.
  TTarvelDatabase loose(nullptr);
  loose.SetSessionName("Otra");
  loose.SetDatabaseName("Suelta");
  loose.SetDirectory(PathText(folder.Path()));
  loose.Open();
  delete other;
  EXPECT_FALSE(loose.Connected());
  EXPECT_EQ(loose.Session(), GetDefaultEngineSession());
  // The fallback empties the stored name, whereas a newly created database without an owner
  // reports "Default".
  EXPECT_EQ(loose.SessionName(), "");
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

TEST_F(DatabaseTest, AStreamedConnectedDatabaseConnectsWhenLoadingEnds) {
  TTarvelDatabase* loaded = nullptr;
  {
    data::TLoadingScope scope;
    loaded = new TTarvelDatabase(session.get());
    // Written before the name and folder that a connection needs. Inside the scope the wish is
    // only remembered, and the connection is made when the scope ends and the properties are
    // complete.
    loaded->SetConnected(true);
    loaded->SetDatabaseName("Cargada");
    loaded->SetDirectory(PathText(folder.Path()) + "\\");
    EXPECT_FALSE(loaded->Connected());
  }
  EXPECT_TRUE(loaded->Connected());
  EXPECT_TRUE(session->Active());
  delete loaded;
}

TEST_F(DatabaseTest, AnAcquiredDirectoryIsOnlyForgottenOnClose) {
  // Opened straight in the engine session, so this open belongs to the test and not to a database
  // component.
  TDataDirectory* directory =
      session->Handle()->OpenDataDirectory("Ajena", PathText(folder.Path()), false, false, true);
  TTarvelDatabase acquired(session.get());
  acquired.AcquireHandle(directory);
  EXPECT_TRUE(acquired.Connected());
  // The component takes its name and folder from the handle it was given.
  EXPECT_EQ(acquired.DatabaseName(), "Ajena");
  EXPECT_EQ(acquired.Directory(), PathText(folder.Path()) + "\\");
  acquired.Close();
  EXPECT_EQ(directory->UseCount(), 1);  // still open in the engine session
  // Closing the component left the test's own use in place, so the test has to end it here.
  session->Handle()->CloseDataDirectory(directory, false);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// The same database operations on a folder of a local session and on a
// database of a server process.
class DatabaseKindTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override { kind = std::make_unique<testing::TKindComponents>(GetParam()); }
  void TearDown() override {
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  static void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
  }
  // Reads the whole file unchanged in binary mode. A file that cannot be opened gives an empty
  // string rather than an error.
  static std::string ReadFile(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::unique_ptr<testing::TKindComponents> kind;
};

TEST_P(DatabaseKindTest, TransactionsAndTheirEvents) {
  // Already connected by the fixture, as StartTransaction succeeds without an Open.
  TTarvelDatabase& database = kind->Database();
  std::vector<std::string> log;
  database.OnStartTransaction = [&](TTarvelDatabase* d) { log.push_back(d->InTransaction() ? "start (in)" : "start"); };
  database.OnCommit = [&](TTarvelDatabase* d) { log.push_back(d->InTransaction() ? "commit (in)" : "commit"); };
  database.OnRollback = [&](TTarvelDatabase*) { log.push_back("rollback"); };
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  // The refusals must carry the same text for both kinds of session.
  EXPECT_EQ(MessageOf([&] { database.StartTransaction(); }), "Database 'Datos' already has an active transaction");
  database.Commit();
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  database.Rollback();
  EXPECT_EQ(MessageOf([&] { database.Rollback(); }), "Database 'Datos' has no active transaction");
  EXPECT_EQ(log, (std::vector<std::string>{"start", "commit", "start", "rollback"}));
  database.OnStartTransaction = database.OnCommit = database.OnRollback = nullptr;
}

// The backup file lies in the database's folder (remote, a server only
// writes and reads backup files inside its databases' folders); it is
// restored into a second database of the same session, the table's files
// byte for byte. Remote, the server's progress and log reach the client's
// events.
TEST_P(DatabaseKindTest, BackupAndRestoreReportThroughTheirEvents) {
  TTarvelDatabase& database = kind->Database();
  {
    // The block ends the exclusive cursor before the next one opens the same table.
    TDataCursor cursor(database.Handle(), false);
    cursor.SetTableName("Clientes");
    cursor.SetExclusive(true);
    std::vector<TFieldDefinition> fields = {testutil::MakeField(1, "Numero", dtInteger),
                                            testutil::MakeField(2, "Nombre", dtString, stNone, 40)};
    TIndexDefinitions indexes{};
    // Key field numbers match the first argument of MakeField, so this index is on Numero.
    indexes[0].KeyFields[0] = 1;
    cursor.CreateTable(0, 1, 0, false, "", "clientes", 1024, 512, 0, TTextIndexParams{}, false,
                       static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(), false);
  }
  {
    TDataCursor cursor(database.Handle(), false);
    cursor.SetTableName("Clientes");
    cursor.OpenCursor(false, false);
    for (std::int32_t n = 1; n <= 50; ++n) {
      // A new zero-filled buffer for each record keeps bytes of the previous name out of the next
      // one. Numero is passed as the address of an integer, Nombre as a null-terminated string.
      std::vector<std::uint8_t> record(cursor.RecordSize());
      cursor.InitRecord(record.data());
      cursor.PutField(1, record.data(), &n, false, false);
      const std::string name = "Cliente " + std::to_string(n);
      cursor.PutField(2, record.data(), name.c_str(), false, false);
      cursor.AppendRecord(record.data(), true, true, false, false, false);
    }
  }
  // Taken once both cursors are gone. Its size goes into the expected log lines and its bytes are
  // the reference for the restored file.
  const std::string data = ReadFile(kind->Folder().File("Clientes.dat"));
  // ReadFile returns an empty string for a missing file, so without this check two missing files
  // would compare as equal.
  ASSERT_FALSE(data.empty());
  std::vector<std::string> log;
  auto has = [&](const std::string& prefix) {
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  database.OnBackupProgress = [&](TTarvelDatabase* d, const std::string& step, std::uint16_t p) {
    EXPECT_EQ(d, &database);
    log.push_back("progress " + step + " " + std::to_string(p));
  };
  database.OnBackupLog = [&](TTarvelDatabase*, const std::string& text) { log.push_back("log " + text); };
  data::TStringList tables;
  tables.Add("Clientes");
  const std::string backupName = kind->Folder().PathText() + "\\copia.bak";
  ASSERT_TRUE(database.Backup(backupName, "Copia de a\xC3\xB1o", 6, tables));
  EXPECT_TRUE(has("progress Clientes (data)"));
  EXPECT_TRUE(has("log Backing up table Clientes (data) " + std::to_string(data.size()) + " bytes"));
  log.clear();

  std::string description;
  TDateTime when = 0;
  data::TStringList listed;
  // Shows that BackupInfo replaces the list it is given instead of appending to it.
  listed.Add("stale");
  ASSERT_TRUE(database.BackupInfo(backupName, description, when, listed));
  EXPECT_EQ(description, "Copia de a\xC3\xB1o");
  EXPECT_EQ(listed.Text(), "Clientes\r\n");
  EXPECT_GT(when, 40000);

  testutil::TTableFolder target;
  std::string targetName;
  // A remote session reaches the target folder through a database name registered at the host, a
  // local one through the path itself; targetName stays empty in the local case.
  if (kind->IsRemote()) targetName = testing::TKindComponents::RegisterDatabase(*kind->Host(), target.PathText());
  // Kept on the heap so that it can be deleted, and its connection ended, before the registration
  // of its folder is withdrawn below.
  auto* restored = new TTarvelDatabase(&kind->Session());
  restored->SetDatabaseName("Restaurada");
  if (kind->IsRemote())
    restored->SetRemoteDatabase(targetName);
  else
    restored->SetDirectory(target.PathText());
  restored->OnRestoreLog = [&](TTarvelDatabase*, const std::string& text) { log.push_back("restore " + text); };
  restored->Open();
  ASSERT_TRUE(restored->Restore(backupName, listed));
  EXPECT_TRUE(has("restore Restoring table Clientes (data) " + std::to_string(data.size()) + " bytes"));
  EXPECT_EQ(ReadFile(target.File("Clientes.dat")), data);
  EXPECT_EQ(ReadFile(target.File("Clientes.idx")), ReadFile(kind->Folder().File("Clientes.idx")));
  restored->OnRestoreLog = nullptr;
  delete restored;
  if (kind->IsRemote()) testing::TKindComponents::UnregisterDatabase(*kind->Host(), targetName);
  // The database outlives the local log, so its handlers are removed first; the refused backup
  // below then runs without them.
  database.OnBackupProgress = nullptr;
  database.OnBackupLog = nullptr;

  // A server writes no backup outside its databases' folders.
  if (kind->IsRemote()) {
    testutil::TTableFolder elsewhere;
    // Caught by hand because the error code matters here and not the text. A call that returns
    // normally is reported as a failure.
    try {
      database.Backup(elsewhere.PathText() + "\\copia.bak", "", 6, tables);
      ADD_FAILURE() << "written";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_OSEACCES);
    }
    // The refusal must also leave no partly written file behind.
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("copia.bak")));
  }
}

// Runs each DatabaseKindTest case once for each kind and puts the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseKindTest, testing::kBothSessionKinds, testing::SessionKindName);

}  // namespace
}  // namespace tarvel
