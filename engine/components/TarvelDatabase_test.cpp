#include "engine/components/TarvelDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/database/DataDirectory_testutil.h"
#include "platform/data/DBError.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string PathText(const std::string& Native) {
  std::string text;
  EXPECT_TRUE(os::PathTextFromNative(Native, text));
  return text;
}

// A session "S" with a database "Datos" over a test folder.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TTarvelSession>(nullptr);
    session->SetSessionName("S");
    database = new TTarvelDatabase(session.get());
    database->SetDatabaseName("Datos");
    database->SetDirectory(PathText(folder.Path()));
  }
  void TearDown() override {
    session.reset();
    GetEngineInstance()->SetActive(false);
  }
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
  TTarvelDatabase loose(nullptr);
  EXPECT_EQ(loose.Session(), GetDefaultEngineSession());
  EXPECT_EQ(loose.SessionName(), "Default");
  loose.SetSessionName("S");
  EXPECT_EQ(loose.Session(), session.get());
  EXPECT_EQ(session->DatabaseCount(), 2);
  loose.SetDatabaseName("Suelta");
  EXPECT_EQ(MessageOf([&] {
              loose.SetSessionName("Nadie");
              loose.Open();
            }),
            "Session name 'Nadie' is not valid");
}

TEST_F(DatabaseTest, NamesAreNormalised) {
  TTarvelDatabase d(nullptr);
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
  for (const Case& c : cases) {
    c.Write(c.Written);
    EXPECT_EQ(c.Read(), c.Stored) << c.Written;
  }
  EXPECT_EQ(MessageOf([&] { d.SetDatabaseName("C:/Data"); }),
            "Database name 'C:\\Data' is not valid");
  d.SetTemporary(true);
  d.SetDatabaseName("C:/Data");
  EXPECT_EQ(d.DatabaseName(), "C:\\Data");
  {
    data::TLoadingScope scope;
    auto* loading = new TTarvelDatabase(nullptr);
    loading->SetDirectory("D:/Datos/");
    EXPECT_EQ(loading->Directory(), "D:\\Datos\\");  // kept as read
    scope.Add(loading);
    delete loading;
  }
}

TEST_F(DatabaseTest, SettingsOfAConnectedDatabaseAreRefused) {
  database->Open();
  EXPECT_TRUE(session->Active());
  const std::function<void()> writes[] = {
      [&] { database->SetDatabaseName("Otra"); },   [&] { database->SetDirectory("/otra"); },
      [&] { database->SetRemoteDatabase("Otra"); }, [&] { database->SetSessionName("Default"); },
      [&] { database->SetKeepTablesOpen(false); },  // even unchanged
  };
  for (const auto& write : writes)
    EXPECT_EQ(MessageOf(write), "Cannot perform this operation on an open database");
  EXPECT_EQ(database->DatabaseName(), "Datos");
}

TEST_F(DatabaseTest, ConnectingNeedsANameAndOpensTheFolderOrMemory) {
  TTarvelDatabase unnamed(session.get());
  EXPECT_EQ(MessageOf([&] { unnamed.Open(); }), "Database name is missing");
  database->Open();
  ASSERT_NE(database->Handle(), nullptr);
  EXPECT_EQ(database->Handle()->Name(), "Datos");
  EXPECT_EQ(database->Handle()->Directory(), PathText(folder.Path()) + "\\");
  TTarvelDatabase memory(session.get());
  memory.SetDatabaseName("Memory");
  memory.Open();
  EXPECT_TRUE(memory.Handle()->InMemory());
  EXPECT_EQ(memory.Handle()->Name(), "Memory");
}

TEST_F(DatabaseTest, ATemporaryDatabaseNobodyUsesGivesItsNameUp) {
  const std::string path = PathText(folder.Path());
  TTarvelDatabase* temporary = session->OpenDatabase(path);
  TTarvelDatabase claimer(session.get());
  EXPECT_EQ(MessageOf([&] { claimer.ValidateName(path); }),
            "Database name '" + path + "' already exists");
  session->CloseDatabase(temporary);  // KeepConnections: stays, unused
  EXPECT_EQ(session->DatabaseCount(), 3);
  claimer.ValidateName(path);
  EXPECT_EQ(session->DatabaseCount(), 2);  // the temporary one was freed
  EXPECT_EQ(MessageOf([&] { claimer.SetDatabaseName("Datos"); }),
            "Database name 'Datos' already exists");
}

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
  database->OnStartTransaction = database->OnCommit = database->OnRollback = nullptr;
}

TEST_F(DatabaseTest, BackupAndRestoreReportThroughTheirEventsOnlyDuringTheCall) {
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
  EXPECT_EQ(MessageOf([&] { database->Backup(backupName, "", 0, tables); }),
            "Cannot perform this operation on a closed database");
  database->Open();
  ASSERT_TRUE(database->Backup(backupName, "Copia de a\xC3\xB1o", 6, tables));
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
  EXPECT_EQ(listed.Text(), "Clientes\r\n");
  EXPECT_GT(when, 40000);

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
    database->RegisterClient(client, [&, client](bool connecting) {
      log.push_back(std::string(client == &first ? "first" : "second") +
                    (database->Connected() ? " (connected)" : ""));
      EXPECT_FALSE(connecting);
      database->UnRegisterClient(client);
    });
  }
  database->Close();
  EXPECT_EQ(log, (std::vector<std::string>{"second (connected)", "first (connected)"}));
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);
}

TEST_F(DatabaseTest, KeepConnectionOffWithNoUsersDisconnects) {
  database->Open();
  database->SetKeepConnection(false);
  EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, ADatabaseWhoseSessionGoesReturnsToTheDefaultSession) {
  auto* other = new TTarvelSession(nullptr);
  other->SetSessionName("Otra");
  TTarvelDatabase loose(nullptr);
  loose.SetSessionName("Otra");
  loose.SetDatabaseName("Suelta");
  loose.SetDirectory(PathText(folder.Path()));
  loose.Open();
  delete other;
  EXPECT_FALSE(loose.Connected());
  EXPECT_EQ(loose.Session(), GetDefaultEngineSession());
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
  TDataDirectory* directory =
      session->Handle()->OpenDataDirectory("Ajena", PathText(folder.Path()), false, false, true);
  TTarvelDatabase acquired(session.get());
  acquired.AcquireHandle(directory);
  EXPECT_TRUE(acquired.Connected());
  EXPECT_EQ(acquired.DatabaseName(), "Ajena");
  EXPECT_EQ(acquired.Directory(), PathText(folder.Path()) + "\\");
  acquired.Close();
  EXPECT_EQ(directory->UseCount(), 1);  // still open in the engine session
  session->Handle()->CloseDataDirectory(directory, false);
}

}  // namespace
}  // namespace tarvel
