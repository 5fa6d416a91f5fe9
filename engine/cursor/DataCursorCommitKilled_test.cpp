// Processes killed while they commit. Several processes edit one table with
// two secondary indexes, a memo field and a full-text index (appends,
// modifies and deletes, in and out of transactions) while another opens
// and reads it, and one of the editors is killed at a random moment; after
// every kill the others go on reading and writing, the table verifies
// clean, no committed change is lost and the commit the kill cut short is
// seen whole or not at all. Then a commit over two tables (and one over
// one, with a reader in every gap of the making of its journal) is killed
// at each of its writes in turn: the tables show their old state or all
// their new one.
//
// TARVEL_COMMIT_KILL_ROUNDS sets the number of kills of the first test (a
// few by default; several hundred for a long run). A round costs about a
// second under the sanitizers, most of it the three processes opening the
// session and the table afresh; the table is kept near a steady size so
// that the rounds do not grow longer as the run goes on (they did, and 300
// rounds took over ten minutes).

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ScopedSetting_testutil.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/CommitJournal.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::IsConcurrencyRefusal;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr std::uint16_t kNameField = 1;
constexpr std::uint16_t kNotesField = 3;
constexpr std::int32_t kFirstRecords = 12;
// The size about which the editing processes keep the table.
constexpr std::int32_t kSteadyRecords = 150;

// Name and memo follow from the value, so a record read back shows whether
// its three files agree. The memo spans one to five BLOB blocks.
std::string NameFor(std::int32_t Value) {
  return std::string(1, static_cast<char>('a' + Value % 7)) + std::to_string(Value % 1000);
}

testutil::TBytes MemoFor(std::int32_t Value) {
  std::string text;
  for (int i = 0; i <= Value % 5; ++i) text += "nota " + std::to_string(Value) + " " + std::string(90, 'x') + " ";
  return testutil::Text(text);
}

// "Name" (text), "Value" (integer, unique index), "Notes" (memo); indexes by
// name and by value, and a full-text index over name and memo.
void CreateEditsTable(TDataDirectory& Directory, const std::string& TableName) {
  testutil::TKeyTableShape shape;
  shape.ValueIndex = true;
  TCreateTableParams params = testutil::KeyTableParams(shape);
  params.FieldDefinitions.push_back(testutil::MakeField(kNotesField, "Notes", dtBlob, stMemo));
  testutil::LayoutFields(params.FieldDefinitions);
  TIndexDefinitions indexes{};
  indexes[1] = params.IndexDefinitions[1];
  indexes[2] = params.IndexDefinitions[2];
  indexes[kTextIndexPos].KeyFields[0] = kNameField;
  indexes[kTextIndexPos].KeyFields[1] = kNotesField;
  TDataCursor maker(&Directory, false);
  maker.SetTableName(TableName);
  maker.SetExclusive(true);
  maker.CreateTable(0, 1, 0, false, "", "edits", 1024, 512, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(params.FieldDefinitions.size()),
                    params.FieldDefinitions.data(), 2, indexes.data(), false);
}

std::unique_ptr<TDataCursor> OpenEdits(TDataDirectory& Directory, const std::string& TableName) {
  auto cursor = std::make_unique<TDataCursor>(&Directory, false);
  cursor->SetTableName(TableName);
  cursor->OpenCursor(false, false);
  testutil::UseIndex(*cursor, 2);
  return cursor;
}

void AppendValue(TDataCursor& Cursor, std::int32_t Value) {
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  const std::string name = NameFor(Value);
  Cursor.PutField(kNameField, record.data(), name.c_str(), false, false);
  testutil::SetValue(Cursor, record.data(), Value);
  testutil::SetBlob(Cursor, record.data(), kNotesField, MemoFor(Value));
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
}

// Reads the record at Position (1-based, value order) into Record and, for
// a modify, locks it (a delete locks it itself); false when there is none.
bool ReadAt(TDataCursor& Cursor, std::int32_t Position, std::vector<std::uint8_t>& Record,
            bool Lock) {
  return Cursor.SetToRecordNumber(Position) && Cursor.GetCurrentRecord(Record.data(), false) == 0 &&
         (!Lock || Cursor.GetCurrentRecord(Record.data(), true) == 0);
}

void ModifyTo(TDataCursor& Cursor, std::vector<std::uint8_t>& Record, std::int32_t Value) {
  testutil::SetValue(Cursor, Record.data(), Value);
  const std::string name = NameFor(Value);
  Cursor.PutField(kNameField, Record.data(), name.c_str(), false, false);
  testutil::SetBlob(Cursor, Record.data(), kNotesField, MemoFor(Value));
  Cursor.ModifyRecord(Record.data(), true, false, false);
}

// What a reader finds: value -> physical record number, walking Index.
// Every record's name and memo must follow from its value.
std::map<std::int32_t, std::int32_t> ValuesByIndex(TDataCursor& Cursor, std::uint8_t Index) {
  testutil::UseIndex(Cursor, Index);
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  std::map<std::int32_t, std::int32_t> found;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) {
    const std::int32_t value = testutil::ValueOf(Cursor, record.data());
    EXPECT_TRUE(found.emplace(value, Cursor.PhysicalRecordNumber()).second)
        << "index " << int(Index) << " gives " << value << " twice";
    if (Index == 0) {
      EXPECT_EQ(testutil::NameOf(Cursor, record.data()), NameFor(value));
      EXPECT_TRUE(testutil::GetBlobBytes(Cursor, record.data(), kNotesField) == MemoFor(value))
          << "the memo of " << value;
    }
  }
  return found;
}

// The values of the table, the same through every index and in physical
// order, each index a sound tree.
std::set<std::int32_t> ReadValues(TDataDirectory& Directory, const std::string& TableName) {
  auto cursor = OpenEdits(Directory, TableName);
  const auto byPrimary = ValuesByIndex(*cursor, 0);
  for (const std::uint8_t index : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}})
    EXPECT_EQ(ValuesByIndex(*cursor, index), byPrimary) << "index " << int(index);
  for (const std::uint8_t index : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    testutil::UseIndex(*cursor, index);
    EXPECT_EQ(cursor->CheckIndexTree(), static_cast<std::int32_t>(byPrimary.size()));
  }
  cursor->CloseCursor(true);
  std::set<std::int32_t> values;
  for (const auto& entry : byPrimary) values.insert(entry.first);
  return values;
}

void ExpectVerifiesClean(TDataDirectory& Directory, const std::string& TableName) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(TableName);
  cursor.SetExclusive(true);
  testutil::TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  EXPECT_TRUE(cursor.RepairTable(true, false, false, false, false, false));
  EXPECT_EQ(recorder.Findings(), std::vector<std::string>{});
}

// ---- several editing processes, one killed --------------------------------

// The log of one editing process, one line a step, written unbuffered so
// that a kill loses none: "p kind old new" a change made (outside a
// transaction: about to be made), "c" the changes since the last c or r
// committed, "r" dropped, "x code" an unexpected error, "e n" the end, with
// the steps done after the kill.
class TLog {
 public:
  explicit TLog(const std::string& Path)
      : FFd(::open(Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  ~TLog() {
    if (FFd >= 0) ::close(FFd);
  }
  void Line(char Kind, std::int64_t A = 0, std::int64_t B = 0, std::int64_t C = 0) {
    const std::string text = std::string(1, Kind) + ' ' + std::to_string(A) + ' ' +
                             std::to_string(B) + ' ' + std::to_string(C) + '\n';
    (void)!::write(FFd, text.data(), text.size());
  }

 private:
  int FFd;
};

bool Exists(const std::string& Path) { return ::access(Path.c_str(), F_OK) == 0; }

int EditingSteps(TChild& Self, const TTableFolder& Folder, int Round, int Process, TLog& log);

// An engine error outside the steps (opening the session or the table) is
// logged as unexpected too.
int EditingProcess(TChild& Self, const TTableFolder& Folder, int Round, int Process) {
  TLog log(Folder.File("edits" + std::to_string(Round) + "_" + std::to_string(Process) + ".log"));
  try {
    return EditingSteps(Self, Folder, Round, Process, log);
  } catch (const ETarvelEngineError& e) {
    log.Line('x', e.ErrorCode, 1);
    std::fprintf(stderr, "editing process %d: %s\n", Process, e.what());
    return 6;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editing process %d: %s\n", Process, e.what());
    return 8;
  }
}

int EditingSteps(TChild& Self, const TTableFolder& Folder, int Round, int Process, TLog& log) {
  bool started = false;
  const std::string stopFile = Folder.File("stop"), killedFile = Folder.File("killed");
  TSessionOnFolder session(Folder);
  // The open may meet another process's commit in progress (its journal
  // busy) and be refused after its retries when the machine is loaded: a
  // refusal is tried again, as a user would, until the round's deadline.
  const auto openDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::unique_ptr<TDataCursor> cursor;
  while (cursor == nullptr) {
    try {
      cursor = OpenEdits(session.Directory(), "Edits");
    } catch (const ETarvelEngineError& e) {
      if (!IsConcurrencyRefusal(e.ErrorCode) || std::chrono::steady_clock::now() > openDeadline)
        throw;
    }
  }
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::mt19937 random(static_cast<unsigned>(Round * 131 + Process * 7 + 1));
  const std::int32_t base = (Round * 8 + Process + 1) * 100000;
  std::int32_t counter = 0;
  bool inTransaction = false;
  int transactionSteps = 0;
  int afterKill = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // Stops once told to and a few steps were done after the kill.
    const bool stop = afterKill >= 3 && Exists(stopFile);
    if (stop && !inTransaction) break;
    if (std::chrono::steady_clock::now() > deadline) {
      log.Line('x', -1);
      return 7;
    }
    if (!stop && !inTransaction && random() % 5 == 0) {
      session.Directory().StartTransaction(false, nullptr);
      inTransaction = true;
      transactionSteps = 1 + static_cast<int>(random() % 4);
    }
    const unsigned kind = random() % 20;
    bool loggedAhead = false;
    bool stepDone = false;
    try {
      const std::int32_t count = cursor->RecordCount();
      // Appends outnumber deletes: past kSteadyRecords an append becomes a
      // delete, so that a long run keeps a table of steady size and each
      // round costs the same.
      const bool append = count < 4 || (kind < 8 && count < kSteadyRecords);
      const bool remove = !append && (kind >= 15 || kind < 8);
      if (append) {
        const std::int32_t value = base + ++counter;
        if (!inTransaction) {
          log.Line('p', 'a', 0, value);
          loggedAhead = true;
        }
        AppendValue(*cursor, value);
        if (inTransaction) log.Line('p', 'a', 0, value);
      } else if (ReadAt(*cursor, 1 + static_cast<std::int32_t>(random() % count), record,
                        !remove)) {
        const std::int32_t old = testutil::ValueOf(*cursor, record.data());
        if (!remove) {
          const std::int32_t value = base + ++counter;
          if (!inTransaction) {
            log.Line('p', 'm', old, value);
            loggedAhead = true;
          }
          ModifyTo(*cursor, record, value);
          if (inTransaction) log.Line('p', 'm', old, value);
        } else {
          if (!inTransaction) {
            log.Line('p', 'd', old, 0);
            loggedAhead = true;
          }
          cursor->DeleteRecord(record.data(), false);
          if (inTransaction) log.Line('p', 'd', old, 0);
        }
      }
      if (loggedAhead) log.Line('c');
      stepDone = true;
    } catch (const ETarvelEngineError& e) {
      if (!IsConcurrencyRefusal(e.ErrorCode)) {
        log.Line('x', e.ErrorCode);
        return 3;
      }
      if (loggedAhead) log.Line('r');
      try {
        cursor->CancelRecord();
      } catch (const ETarvelEngineError& e) {
        if (!IsConcurrencyRefusal(e.ErrorCode) && e.ErrorCode != TARVEL_UNLOCKFAILED) {
          log.Line('x', e.ErrorCode);
          return 4;
        }
      }
    }
    if (inTransaction && (--transactionSteps <= 0 || stop)) {
      if (random() % 4 == 0) {
        session.Directory().RollbackTransaction(false);
        log.Line('r');
      } else {
        for (int attempt = 0;; ++attempt) {
          try {
            session.Directory().CommitTransaction(false, true, false);
            break;
          } catch (const ETarvelEngineError& e) {
            if (!IsConcurrencyRefusal(e.ErrorCode) || attempt == 500) {
              log.Line('x', e.ErrorCode);
              return 5;
            }
          }
        }
        log.Line('c');
      }
      inTransaction = false;
    }
    if (stepDone && Exists(killedFile)) ++afterKill;
    if (!started) {
      Self.Send('r');
      started = true;
    }
  }
  cursor->CloseCursor(true);
  log.Line('e', afterKill);
  return 0;
}

// The changes of one process's log: those committed, and those of a group
// it had begun and not finished (only a killed process has one).
struct TLogged {
  std::set<std::int32_t> Created, Removed, OpenCreated, OpenRemoved;
  bool Ended = false;
  std::int64_t StepsAfterKill = 0;
  std::int64_t Error = 0;
};

TLogged ReadLog(const std::string& Path) {
  TLogged result;
  std::ifstream in(Path);
  std::vector<std::pair<std::int64_t, std::int64_t>> group;  // old, new
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    char kind = 0;
    std::int64_t a = 0, b = 0, c = 0;
    fields >> kind >> a >> b >> c;
    switch (kind) {
      case 'p': group.emplace_back(b, a == 'd' ? 0 : c); break;
      case 'c':
        for (const auto& [old, value] : group) {
          if (old != 0) result.Removed.insert(static_cast<std::int32_t>(old));
          if (value != 0) result.Created.insert(static_cast<std::int32_t>(value));
        }
        group.clear();
        break;
      case 'r': group.clear(); break;
      case 'x': result.Error = a; break;
      case 'e':
        result.Ended = true;
        result.StepsAfterKill = a;
        break;
      default: break;
    }
  }
  for (const auto& [old, value] : group) {
    if (old != 0) result.OpenRemoved.insert(static_cast<std::int32_t>(old));
    if (value != 0) result.OpenCreated.insert(static_cast<std::int32_t>(value));
  }
  return result;
}

int KillRounds() {
  const char* text = std::getenv("TARVEL_COMMIT_KILL_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 4;
}

TEST(CommitKilled, ProcessesKilledWhileEditingLeaveTheTableWhole) {
  constexpr int kProcesses = 3;
  TTableFolder folder;
  std::set<std::int32_t> alive;
  {
    TSessionOnFolder maker(folder);
    CreateEditsTable(maker.Directory(), "Edits");
    auto cursor = OpenEdits(maker.Directory(), "Edits");
    for (std::int32_t value = 1; value <= kFirstRecords; ++value) {
      AppendValue(*cursor, value);
      alive.insert(value);
    }
    cursor->CloseCursor(true);
  }
  std::mt19937 random(20261213);
  const int rounds = KillRounds();
  int wholeCommitsSeen = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::remove(folder.File("stop").c_str());
    std::remove(folder.File("killed").c_str());
    std::vector<std::unique_ptr<TChild>> children;
    for (int process = 0; process < kProcesses; ++process) {
      children.push_back(std::make_unique<TChild>(
          [&folder, round, process](TChild& Self) {
            return EditingProcess(Self, folder, round, process);
          }));
      ASSERT_TRUE(children.back()->Started());
    }
    // Beside them a reader opens the table afresh and counts its records
    // until the end of the round (opening a table looks for a journal a
    // killed commit left, while the others make theirs).
    TChild counter([&folder](TChild& Self) {
      bool started = false;
      while (!Exists(folder.File("stop"))) {
        try {
          TSessionOnFolder session(folder);
          auto cursor = OpenEdits(session.Directory(), "Edits");
          (void)cursor->RecordCount();
          cursor->CloseCursor(true);
        } catch (const ETarvelEngineError& e) {
          if (!IsConcurrencyRefusal(e.ErrorCode)) {
            std::fprintf(stderr, "reader: %s\n", e.what());
            return 3;
          }
        }
        if (!started) Self.Send('r');
        started = true;
      }
      return 0;
    });
    ASSERT_TRUE(counter.Started());
    // Every process edits, then one is killed at a random moment.
    EXPECT_EQ(counter.Receive(), 'r');
    for (auto& child : children) EXPECT_EQ(child->Receive(), 'r');
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
    const int victim = static_cast<int>(random() % kProcesses);
    children[victim]->Kill();
    EXPECT_EQ(children[victim]->Wait(), 100);
    { std::ofstream(folder.File("killed")) << "k"; }
    // The others go on: each gets steps done after the kill, then stops.
    { std::ofstream(folder.File("stop")) << "s"; }
    std::set<std::int32_t> created, removed;
    TLogged open;
    for (int process = 0; process < kProcesses; ++process) {
      const TLogged logged = ReadLog(
          folder.File("edits" + std::to_string(round) + "_" + std::to_string(process) + ".log"));
      if (process != victim) {
        EXPECT_EQ(children[process]->Wait(), 0) << "process " << process << " error " << logged.Error;
        const TLogged done = ReadLog(
            folder.File("edits" + std::to_string(round) + "_" + std::to_string(process) + ".log"));
        EXPECT_TRUE(done.Ended) << "process " << process;
        EXPECT_GT(done.StepsAfterKill, 0) << "process " << process << " stopped after the kill";
        EXPECT_TRUE(done.OpenCreated.empty() && done.OpenRemoved.empty());
        created.insert(done.Created.begin(), done.Created.end());
        removed.insert(done.Removed.begin(), done.Removed.end());
      } else {
        EXPECT_EQ(logged.Error, 0);
        created.insert(logged.Created.begin(), logged.Created.end());
        removed.insert(logged.Removed.begin(), logged.Removed.end());
        open = logged;
      }
    }
    EXPECT_EQ(counter.Wait(), 0) << "the reader met an error";
    std::set<std::int32_t> without = alive, with;
    without.insert(created.begin(), created.end());
    for (std::int32_t value : removed) without.erase(value);
    with = without;
    with.insert(open.OpenCreated.begin(), open.OpenCreated.end());
    for (std::int32_t value : open.OpenRemoved) with.erase(value);

    TSessionOnFolder reader(folder);
    const std::set<std::int32_t> found = ReadValues(reader.Directory(), "Edits");
    if (found == with && with != without) ++wholeCommitsSeen;
    EXPECT_TRUE(found == without || found == with)
        << "found " << found.size() << " values, expected " << without.size() << " or "
        << with.size();
    ExpectVerifiesClean(reader.Directory(), "Edits");
    alive = found;
  }
  RecordProperty("WholeCommitsOfKilledProcesses", wholeCommitsSeen);
}

// ---- one commit over one or two tables, killed at each write ------------------

// The state of a table: its values.
std::set<std::int32_t> StateOf(TDataDirectory& Directory, const std::string& TableName) {
  return ReadValues(Directory, TableName);
}

// The child that stops after each step of making its journal (the hook
// runs in the child only).
TChild* gStopped = nullptr;

void StopAtStep(TCommitJournal::TMakeStep Step) {
  gStopped->Send(static_cast<char>('a' + static_cast<int>(Step)));
  if (gStopped->Receive() != 'g') ::_exit(9);
}

// Tables of six values (1-6) and a transaction over all of them that, in
// each, appends 100, modifies 3 into 300 and deletes 5; its commit is made
// in a child killed at a given step (TKillAtWrite, renames, links and
// deletions counted). SideBySide: the transaction appends 100 and modifies
// 5 into 500, then 4 into 400 instead, so that the commit rewrites records
// side by side that were put back one after the other, last first.
class TKilledCommit {
 public:
  TKilledCommit(const TTableFolder& Folder, std::vector<std::string> Tables,
                bool SideBySide = false)
      : FFolder(Folder), FTables(std::move(Tables)), FSideBySide(SideBySide) {
    for (std::int32_t value = 1; value <= 6; ++value) FBefore.insert(value);
    FAfter = FBefore;
    if (FSideBySide) {
      FAfter.erase(4);
      FAfter.erase(5);
      FAfter.insert(400);
      FAfter.insert(500);
    } else {
      FAfter.erase(3);
      FAfter.erase(5);
      FAfter.insert(300);
    }
    FAfter.insert(100);
    TSessionOnFolder maker(Folder);
    for (const std::string& name : FTables) {
      CreateEditsTable(maker.Directory(), name);
      auto cursor = OpenEdits(maker.Directory(), name);
      for (std::int32_t value : FBefore) AppendValue(*cursor, value);
      cursor->CloseCursor(true);
      for (const char* extension : {".dat", ".idx", ".blb"}) {
        FFiles.push_back(name + extension);
        FSaved.push_back(testutil::ReadFileBytes(Folder.File(FFiles.back())));
      }
    }
  }

  // Puts the tables' files back as made, runs the commit killed at step
  // KillAt and answers the child's status (100 killed, 0 finished). With
  // InTheGaps, the child stops after each step of making its journal and
  // InTheGaps runs there, in this process.
  int Run(int KillAt, bool HalfWrite, const std::function<void()>& InTheGaps = nullptr) {
    for (std::size_t f = 0; f < FFiles.size(); ++f) {
      testutil::WriteFileBytes(FFolder.File(FFiles[f]), 0, FSaved[f]);
      testutil::TruncateFile(FFolder.File(FFiles[f]), static_cast<std::int64_t>(FSaved[f].size()));
    }
    TChild child([&](TChild& Self) {
      TSessionOnFolder session(FFolder);
      std::vector<std::unique_ptr<TDataCursor>> cursors;
      for (const std::string& name : FTables) cursors.push_back(OpenEdits(session.Directory(), name));
      session.Directory().StartTransaction(false, nullptr);
      std::vector<std::uint8_t> record(cursors[0]->RecordSize());
      for (auto& cursor : cursors) try {
        AppendValue(*cursor, 100);
        if (FSideBySide) {
          if (!ReadAt(*cursor, 5, record, true)) return 2;
          ModifyTo(*cursor, record, 500);
          if (!ReadAt(*cursor, 4, record, true)) return 3;
          ModifyTo(*cursor, record, 400);
        } else {
          if (!ReadAt(*cursor, 3, record, true)) return 2;
          ModifyTo(*cursor, record, 300);
          if (!ReadAt(*cursor, 4, record, false)) return 3;  // value 5 (3 moved past it)
          cursor->DeleteRecord(record.data(), false);
        }
      } catch (const ETarvelEngineError& e) {
        std::fprintf(stderr, "edit: %d %s\n", int(e.ErrorCode), e.what());
        return 5;
      }
      if (InTheGaps) {
        gStopped = &Self;
        TCommitJournal::SetStepHook(StopAtStep);
      }
      testutil::TKillAtWrite killer(KillAt, HalfWrite, true);
      try {
        session.Directory().CommitTransaction(false, true, false);
      } catch (const ETarvelEngineError& e) {
        std::fprintf(stderr, "commit: %d\n", int(e.ErrorCode));
        return 4;
      }
      return 0;
    });
    if (!child.Started()) return -1;
    for (char step = child.Receive(); step != 0; step = child.Receive()) {
      ++FGaps;
      InTheGaps();
      child.Send('g');
    }
    return child.Wait();
  }

  // What the next process finds: every table old, or every table new (New:
  // the commit finished), each verifying clean.
  void Check(bool New) {
    TSessionOnFolder reader(FFolder);
    std::vector<std::set<std::int32_t>> states;
    for (const std::string& name : FTables) states.push_back(StateOf(reader.Directory(), name));
    const auto all = [&](const std::set<std::int32_t>& Values) {
      return std::all_of(states.begin(), states.end(),
                         [&](const auto& State) { return State == Values; });
    };
    EXPECT_TRUE((!New && all(FBefore)) || all(FAfter))
        << "the first table has " << states[0].size() << " values";
    for (const std::string& name : FTables) ExpectVerifiesClean(reader.Directory(), name);
  }

  // Kills the commit at each step in turn until it finishes; answers the
  // kills. InTheGaps (see Run) runs in the runs with whole writes.
  int KillAtEachStep(bool HalfWrites, const std::function<void()>& InTheGaps = nullptr) {
    int kills = 0;
    for (int killAt = 1; killAt <= 200; ++killAt) {
      for (const bool halfWrite : {false, true}) {
        if (halfWrite && !HalfWrites) continue;
        SCOPED_TRACE("killed at step " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
        // The gaps are those of the whole-write run at the same step.
        const int status = Run(killAt, halfWrite, halfWrite ? nullptr : InTheGaps);
        if (status != 0) {
          EXPECT_EQ(status, 100) << "the child failed, it was not killed";
          ++kills;
        }
        Check(status == 0);
        if (status == 0) return kills;
        if (::testing::Test::HasFailure()) return kills;
      }
    }
    ADD_FAILURE() << "the commit never finished";
    return kills;
  }

  const std::vector<std::string>& Tables() const { return FTables; }
  const std::set<std::int32_t>& Before() const { return FBefore; }
  int Gaps() const { return FGaps; }

 private:
  const TTableFolder& FFolder;
  std::vector<std::string> FTables;
  bool FSideBySide = false;
  std::set<std::int32_t> FBefore, FAfter;
  std::vector<std::string> FFiles;
  std::vector<std::vector<std::uint8_t>> FSaved;
  int FGaps = 0;
};

// Opening a table looks for a journal a killed commit left. A reader that
// opened the tables while the writer was making its journal took the
// journal, visible under its name before the writer held it, for such a
// one and deleted it; the writer then wrote the tables in place with no
// journal, and a kill there tore them. So the writer stops after each step
// of making its journal while this process opens and reads the tables:
// those it can open show their old values, whole through every index; a
// refusal (the writer holds the tables or their journal) is what else it
// may meet.
void ReadTheOldTablesInTheGap(const TTableFolder& Folder, const TKilledCommit& Commit) {
  // The writer holds the tables' write ranges: a read lock is refused
  // after a few tries rather than the engine's many.
  testutil::TScopedSetting<std::uint16_t> retries(GetDataEngine().ReadLockRetries, 3);
  TSessionOnFolder reader(Folder);
  for (const std::string& name : Commit.Tables()) {
    try {
      EXPECT_EQ(StateOf(reader.Directory(), name), Commit.Before()) << name;
    } catch (const ETarvelEngineError& e) {
      EXPECT_TRUE(IsConcurrencyRefusal(e.ErrorCode)) << name << ": " << e.ErrorCode;
    }
  }
}

// A commit over one table and one over two, each killed at every step in
// turn with a reader in every gap of the making of its journal; the commit
// over two tables also at half writes, the one over one table so only in
// the long form (TARVEL_LONG_TESTS).
TEST(CommitKilled, ACommitOverTwoTablesKilledAtAnyWriteLeavesBothOldOrBothNew) {
  TTableFolder folder;
  TKilledCommit commit(folder, {"Left", "Right"});
  const int kills =
      commit.KillAtEachStep(true, [&] { ReadTheOldTablesInTheGap(folder, commit); });
  EXPECT_GE(kills, 12);  // each table's three files, headers and the journal
  EXPECT_GT(commit.Gaps(), 0);
  std::printf("commit over two tables: %d kills, %d reads in the gaps\n", kills, commit.Gaps());
}

// A commit whose rewrites lie side by side, each captured on its own (they
// were put back last first) and written together in one write made of them
// alone, killed at each of its writes, whole and half: the table shows its
// old state or all its new one; a reader in every gap of the making of the
// journal finds the old one.
TEST(CommitKilled, RewritesSideBySideKilledAtAnyWriteLeaveTheTableOldOrNew) {
  TTableFolder folder;
  TKilledCommit commit(folder, {"Side"}, true);
  const int kills =
      commit.KillAtEachStep(true, [&] { ReadTheOldTablesInTheGap(folder, commit); });
  EXPECT_GE(kills, 6);  // the three files, their headers and the journal
  EXPECT_GT(commit.Gaps(), 0);
  std::printf("rewrites side by side: %d kills, %d reads in the gaps\n", kills, commit.Gaps());
}

TEST(CommitKilled, AReaderInEveryGapOfMakingTheJournalLeavesTheCommitItsJournal) {
  TTableFolder folder;
  TKilledCommit commit(folder, {"Left"});
  const int kills = commit.KillAtEachStep(std::getenv("TARVEL_LONG_TESTS") != nullptr,
                                          [&] { ReadTheOldTablesInTheGap(folder, commit); });
  EXPECT_GE(kills, 6);
  EXPECT_GT(commit.Gaps(), 0);
  std::printf("commit over one table: %d kills, %d reads in the gaps\n", kills, commit.Gaps());
}

// ---- a transaction's commits through one kept journal -------------------------

// A transaction that commits twice keeping its locks and then ends: the
// first commit leaves its journal named, marked "being written" and
// released, the next ones write over it and the last deletes it. Killed at
// each step in turn (the first commit made the journal longer than the
// second needs), the next process finds the table as before the
// transaction, after its first commit or after its second, and never an
// older state at a later kill; a reader between the commits reads the
// first commit's values; a journal left behind by a kill keeps no writer
// from committing. The second commit appends too: its journal's original
// sizes, and the look for unused space at its first append, are the sizes
// the first commit left known.
class TKeptJournalCommits {
 public:
  explicit TKeptJournalCommits(const TTableFolder& Folder) : FFolder(Folder) {
    for (std::int32_t value = 1; value <= 6; ++value) FStates[0].insert(value);
    FStates[1] = FStates[0];
    FStates[1].erase(3);
    for (std::int32_t value : {300, 100, 101, 102}) FStates[1].insert(value);
    FStates[2] = FStates[1];
    FStates[2].erase(1);
    FStates[2].insert(103);
    TSessionOnFolder maker(Folder);
    CreateEditsTable(maker.Directory(), kTable);
    auto cursor = OpenEdits(maker.Directory(), kTable);
    for (std::int32_t value : FStates[0]) AppendValue(*cursor, value);
    cursor->CloseCursor(true);
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      FFiles.push_back(std::string(kTable) + extension);
      FSaved.push_back(testutil::ReadFileBytes(Folder.File(FFiles.back())));
    }
  }

  // The transaction in a child killed at step KillAt (0: never); answers
  // its status (100 killed, 0 finished). Between the two commits the child
  // waits while this process reads the table.
  int Run(int KillAt) {
    for (std::size_t f = 0; f < FFiles.size(); ++f) {
      testutil::WriteFileBytes(FFolder.File(FFiles[f]), 0, FSaved[f]);
      testutil::TruncateFile(FFolder.File(FFiles[f]), static_cast<std::int64_t>(FSaved[f].size()));
    }
    TChild child([&](TChild& Self) {
      TSessionOnFolder session(FFolder);
      auto cursor = OpenEdits(session.Directory(), kTable);
      std::vector<std::string> tables{kTable};
      session.Directory().StartTransaction(false, &tables);
      std::vector<std::uint8_t> record(cursor->RecordSize());
      testutil::TKillAtWrite killer(KillAt, false, true);
      try {
        for (std::int32_t value : {100, 101, 102}) AppendValue(*cursor, value);
        if (!ReadAt(*cursor, 3, record, true)) return 2;
        ModifyTo(*cursor, record, 300);
        session.Directory().CommitTransaction(false, false, false);
        Self.Send('k');
        if (Self.Receive() != 'g') return 3;
        if (!ReadAt(*cursor, 1, record, false)) return 4;
        cursor->DeleteRecord(record.data(), false);
        AppendValue(*cursor, 103);
        session.Directory().CommitTransaction(false, true, false);
      } catch (const ETarvelEngineError& e) {
        std::fprintf(stderr, "transaction: %d %s\n", int(e.ErrorCode), e.what());
        return 5;
      }
      return 0;
    });
    if (!child.Started()) return -1;
    for (char step = child.Receive(); step != 0; step = child.Receive()) {
      ++FReadsBetween;
      TSessionOnFolder reader(FFolder);
      EXPECT_EQ(StateOf(reader.Directory(), kTable), FStates[1]) << "between the commits";
      child.Send('g');
    }
    return child.Wait();
  }

  // The state the next process finds (0, 1 or 2), each verifying clean;
  // then a transaction of its own commits over whatever journal the kill
  // left, which is gone afterwards. -1 for any other state.
  int Check() {
    TSessionOnFolder reader(FFolder);
    const std::set<std::int32_t> found = StateOf(reader.Directory(), kTable);
    ExpectVerifiesClean(reader.Directory(), kTable);
    int state = -1;
    for (int s = 0; s < 3; ++s)
      if (found == FStates[s]) state = s;
    {
      auto cursor = OpenEdits(reader.Directory(), kTable);
      std::vector<std::string> tables{kTable};
      reader.Directory().StartTransaction(false, &tables);
      AppendValue(*cursor, 7);
      reader.Directory().CommitTransaction(false, true, false);
      cursor->CloseCursor(true);
    }
    std::set<std::int32_t> withSeven = found;
    withSeven.insert(7);
    EXPECT_EQ(StateOf(reader.Directory(), kTable), withSeven);
    EXPECT_FALSE(Exists(FFolder.File(std::string(kTable) + TCommitJournal::kJournalExtension)));
    return state;
  }

  int ReadsBetween() const { return FReadsBetween; }

 private:
  static constexpr const char* kTable = "Kept";
  const TTableFolder& FFolder;
  std::set<std::int32_t> FStates[3];
  std::vector<std::string> FFiles;
  std::vector<std::vector<std::uint8_t>> FSaved;
  int FReadsBetween = 0;
};

TEST(CommitKilled, CommitsOfOneTransactionThroughOneKeptJournalKilledAtAnyWrite) {
  TTableFolder folder;
  TKeptJournalCommits commits(folder);
  int last = 0, kills = 0, afterFirst = 0;
  for (int killAt = 1; killAt <= 300; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    const int status = commits.Run(killAt);
    const int state = commits.Check();
    EXPECT_GE(state, last) << "an older state after a later kill";
    last = std::max(last, state);
    if (status == 0) {
      EXPECT_EQ(state, 2);
      break;
    }
    EXPECT_EQ(status, 100) << "the child failed, it was not killed";
    ++kills;
    if (state == 1) ++afterFirst;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(last, 2) << "the transaction never finished";
  // The second commit's own steps: its journal written over the kept one,
  // cut, marked complete, its writes, marked again, its name deleted.
  EXPECT_GE(afterFirst, 4);
  EXPECT_GT(commits.ReadsBetween(), 0);
  std::printf("kept journal: %d kills, %d of them after the first commit\n", kills, afterFirst);
}

// ---- space an interrupted append left ---------------------------------------

// Bytes past each file's header count (a whole and a half record, a page, a
// block and a half) are what an append killed before its header write
// leaves. Verify and repair agree with the open: one note a file, no fault;
// the repair cuts the space and leaves the indexes as they are.
TEST(CommitKilled, SpacePastTheHeadersIsANoteAndRepairCutsItWithoutRebuildingIndexes) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEditsTable(session.Directory(), "Edits");
  {
    auto cursor = OpenEdits(session.Directory(), "Edits");
    for (std::int32_t value = 1; value <= 5; ++value) AppendValue(*cursor, value);
    cursor->CloseCursor(true);
  }
  const struct {
    const char* File;
    std::size_t Extra;
  } files[] = {{"Edits.dat", 60}, {"Edits.idx", 1024}, {"Edits.blb", 768}};
  std::vector<std::vector<std::uint8_t>> sound;
  for (const auto& f : files) {
    sound.push_back(testutil::ReadFileBytes(folder.File(f.File)));
    std::vector<std::uint8_t> longer = sound.back();
    longer.resize(longer.size() + f.Extra, 0x5A);
    testutil::WriteFileBytes(folder.File(f.File), 0, longer);
  }
  const std::set<std::int32_t> values{1, 2, 3, 4, 5};
  for (const bool verifyOnly : {true, false}) {
    SCOPED_TRACE(verifyOnly ? "verify" : "repair");
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Edits");
    cursor.SetExclusive(true);
    testutil::TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    EXPECT_TRUE(cursor.RepairTable(verifyOnly, false, false, true, false, false));
    const std::vector<std::string> findings = recorder.Findings();
    ASSERT_EQ(findings.size(), 3u) << ::testing::PrintToString(findings);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(findings[i].rfind("Unused space of " + std::to_string(files[i].Extra) + " bytes", 0), 0u)
          << findings[i];
      EXPECT_EQ(findings[i].find(", cut off") != std::string::npos, !verifyOnly) << findings[i];
    }
  }
  // Cut back to what the headers count.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(testutil::ReadFileBytes(folder.File(files[i].File)).size(), sound[i].size())
        << files[i].File;
  EXPECT_EQ(ReadValues(session.Directory(), "Edits"), values);
}

}  // namespace
}  // namespace tarvel
