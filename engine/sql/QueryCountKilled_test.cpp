// Processes killed while they change two tables: three writers and two
// readers work on two tables with indexes and memos through SQL, in SQL
// transactions, in transactions of the directory and without, and one of
// them is killed at a random moment in each round. After every kill each
// table's stored record count must be the number of records a scan finds
// (and what SELECT COUNT(*) answers), and the table must verify clean.
//
// The short form runs a few rounds; TARVEL_LONG_TESTS=1 runs many (and
// TARVEL_COUNT_KILL_ROUNDS sets their number).

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunSqlScript;
using testing::TScriptResult;
using testutil::IsConcurrencyRefusal;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

const char* const kTables[] = {"Uno", "Dos"};
// The size about which the writers keep each table.
constexpr int kSteadyRows = 120;

bool Exists(const std::string& Path) { return ::access(Path.c_str(), F_OK) == 0; }

int Rounds() {
  if (const char* text = std::getenv("TARVEL_COUNT_KILL_ROUNDS"); text != nullptr && std::atoi(text) > 0)
    return std::atoi(text);
  return std::getenv("TARVEL_LONG_TESTS") != nullptr ? 60 : 3;
}

std::string Memo(std::mt19937& Random, int Id) {
  std::string text;
  const int parts = 1 + static_cast<int>(Random() % 12);
  for (int i = 0; i < parts; ++i) text += "nota " + std::to_string(Id) + " " + std::string(60, 'a' + i % 26) + " ";
  return text;
}

// The first error of Results that is not a refusal of a busy table ("" when
// none), and whether any statement was refused.
std::string Unexpected(const std::vector<TScriptResult>& Results, bool& Refused) {
  for (const TScriptResult& r : Results) {
    if (r.ErrorCode == 0) continue;
    if (IsConcurrencyRefusal(r.ErrorCode)) {
      Refused = true;
      continue;
    }
    return r.Statement + ": " + r.Error;
  }
  return {};
}

// One writer: inserts (with memos), updates and deletes on both tables,
// each group of statements in an SQL transaction, in a transaction of the
// directory, or alone.
int Writer(TChild& Self, const TTableFolder& Folder, int Round, int Process) {
  std::mt19937 random(static_cast<unsigned>(Round * 977 + Process * 31 + 5));
  TSessionOnFolder session(Folder);
  TDataDirectory& directory = session.Directory();
  const std::string stop = Folder.File("stop");
  int next = (Round * 8 + Process + 1) * 100000;
  bool started = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Exists(stop)) {
    if (std::chrono::steady_clock::now() > deadline) return 7;
    std::string group;
    const int statements = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < statements; ++s) {
      const std::string table = kTables[random() % 2];
      const unsigned kind = random() % 10;
      if (kind < 5) {
        const int id = ++next;
        group += "INSERT INTO " + table + " (Id, Name, Notes, Extra) VALUES (" + std::to_string(id) + ", 'n" +
                 std::to_string(id % 97) + "', '" + Memo(random, id) + "', '" +
                 (random() % 2 != 0 ? Memo(random, -id) : std::string()) + "');";
      } else if (kind < 7) {
        group += "UPDATE " + table + " SET Notes = '" + Memo(random, next) + "', Name = 'u" +
                 std::to_string(random() % 50) + "' WHERE MOD(Id, 13) = " + std::to_string(random() % 13) +
                 " AND MOD(Id, 5) = " + std::to_string(random() % 5) + ";";
      } else {
        // Deletes keep the table about its steady size.
        group += "DELETE FROM " + table + " WHERE MOD(Id, " + std::to_string(kSteadyRows / 4) + ") = " +
                 std::to_string(random() % (kSteadyRows / 4)) + ";";
      }
    }
    const unsigned mode = random() % 3;
    std::string unexpected;
    bool refused = false;
    try {
      if (mode == 0) {
        const bool rollback = random() % 5 == 0;
        auto results = RunSqlScript(directory, "START TRANSACTION;" + group);
        unexpected = Unexpected(results, refused);
        results = RunSqlScript(directory, refused || rollback ? "ROLLBACK" : "COMMIT");
        if (unexpected.empty()) unexpected = Unexpected(results, refused);
      } else if (mode == 1) {
        directory.StartTransaction(false, nullptr);
        unexpected = Unexpected(RunSqlScript(directory, group), refused);
        if (refused || random() % 5 == 0) {
          directory.RollbackTransaction(false);
        } else {
          for (int attempt = 0;; ++attempt) {
            try {
              directory.CommitTransaction(false, true, false);
              break;
            } catch (const ETarvelEngineError& e) {
              if (!IsConcurrencyRefusal(e.ErrorCode) || attempt == 200) throw;
            }
          }
        }
      } else {
        unexpected = Unexpected(RunSqlScript(directory, group), refused);
      }
    } catch (const ETarvelEngineError& e) {
      if (!IsConcurrencyRefusal(e.ErrorCode)) unexpected = e.what();
      try {
        directory.RollbackTransaction(false);
      } catch (const ETarvelEngineError&) {
      }
    }
    if (!unexpected.empty()) {
      std::fprintf(stderr, "writer %d: %s\n", Process, unexpected.c_str());
      return 3;
    }
    if (!started) Self.Send('r');
    started = true;
  }
  return 0;
}

// One reader: opens the tables afresh and counts and reads their rows.
int Reader(TChild& Self, const TTableFolder& Folder) {
  bool started = false;
  const std::string stop = Folder.File("stop");
  while (!Exists(stop)) {
    try {
      TSessionOnFolder session(Folder);
      bool refused = false;
      const std::string unexpected = Unexpected(
          RunSqlScript(session.Directory(),
                       "SELECT COUNT(*) FROM Uno; SELECT Id, Name, Notes FROM Dos WHERE Name > 'm'"),
          refused);
      if (!unexpected.empty()) {
        std::fprintf(stderr, "reader: %s\n", unexpected.c_str());
        return 3;
      }
    } catch (const ETarvelEngineError& e) {
      if (!IsConcurrencyRefusal(e.ErrorCode)) {
        std::fprintf(stderr, "reader: %s\n", e.what());
        return 4;
      }
    }
    if (!started) Self.Send('r');
    started = true;
  }
  return 0;
}

// The stored count of Table, the records a scan finds and SELECT COUNT(*);
// the findings of its verification.
void CheckTable(TDataDirectory& Directory, const std::string& Table, int& Rows) {
  SCOPED_TRACE(Table);
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Table);
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> record(cursor.RecordSize());
  std::int32_t scanned = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) ++scanned;
  EXPECT_EQ(cursor.TotalRecordCount(), scanned) << "the stored record count against a scan";
  cursor.CloseCursor(true);
  const auto counted = RunSqlScript(Directory, "SELECT COUNT(*) FROM " + Table);
  ASSERT_EQ(counted[0].Error, "");
  EXPECT_EQ(counted[0].Rows, (std::vector<std::vector<std::string>>{{std::to_string(scanned)}}));
  TDataCursor verifier(&Directory, false);
  verifier.SetTableName(Table);
  verifier.SetExclusive(true);
  testutil::TMaintenanceRecorder recorder;
  recorder.Attach(verifier);
  EXPECT_TRUE(verifier.RepairTable(true, false, false, false, false, false));
  EXPECT_EQ(recorder.Findings(), std::vector<std::string>{});
  Rows = scanned;
}

TEST(RecordCountKilled, AfterEveryKillEachTablesStoredCountIsItsRows) {
  constexpr int kWriters = 3, kReaders = 2;
  TTableFolder folder;
  {
    TSessionOnFolder maker(folder);
    std::string script;
    for (const char* table : kTables)
      script += std::string("CREATE TABLE ") + table +
                " (Id INTEGER, Name VARCHAR(20), Notes MEMO, Extra MEMO, PRIMARY KEY (Id));"
                "CREATE INDEX " + table + "ByName ON " + table + " (Name);";
    for (const TScriptResult& r : RunSqlScript(maker.Directory(), script)) ASSERT_EQ(r.Error, "") << r.Statement;
  }
  std::mt19937 random(20261216);
  const int rounds = Rounds();
  long totalRows = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::remove(folder.File("stop").c_str());
    std::vector<std::unique_ptr<TChild>> children;
    for (int process = 0; process < kWriters + kReaders; ++process) {
      children.push_back(std::make_unique<TChild>([&folder, round, process](TChild& Self) {
        return process < kWriters ? Writer(Self, folder, round, process) : Reader(Self, folder);
      }));
      ASSERT_TRUE(children.back()->Started());
    }
    for (auto& child : children) EXPECT_EQ(child->Receive(), 'r');
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
    // Mostly a writer; now and then a reader (which may be putting back
    // what a killed writer left).
    const int victim = random() % 5 == 0 ? kWriters + static_cast<int>(random() % kReaders)
                                          : static_cast<int>(random() % kWriters);
    children[victim]->Kill();
    EXPECT_EQ(children[victim]->Wait(), 100);
    { std::ofstream(folder.File("stop")) << "s"; }
    for (int process = 0; process < kWriters + kReaders; ++process) {
      if (process != victim) {
        EXPECT_EQ(children[process]->Wait(), 0) << "process " << process;
      }
    }
    children.clear();
    TSessionOnFolder checker(folder);
    for (const char* table : kTables) {
      int rows = 0;
      CheckTable(checker.Directory(), table, rows);
      totalRows += rows;
    }
  }
  // The writers did change the tables.
  EXPECT_GT(totalRows, 0);
  RecordProperty("RowsSeenAfterKills", totalRows);
}

}  // namespace
}  // namespace tarvel
