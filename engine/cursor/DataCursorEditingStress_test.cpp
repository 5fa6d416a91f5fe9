// Several processes editing one table at once: random appends, modifies and
// deletes, some inside transactions that are committed or rolled back. Each
// process logs the changes that took effect; at the end every index holds
// exactly the records of the data file, and the values in the table are
// exactly those the logs leave alive (none lost, none doubled).
//
// Modifies and deletes go to a few records at the start of the name order,
// and a process takes a moment between locking a record and writing it, as
// a user editing would: two processes often want the same record, so an
// edit that did not exclude the other (a lost update) shows as a value
// removed twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/Record.h"

namespace tarvel {
namespace {

using testutil::IsConcurrencyRefusal;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr int kProcesses = 4;
constexpr int kOperations = 1000;
// Modifies and deletes pick among the first kHotRecords records.
constexpr std::int32_t kHotRecords = 6;

// A change that took effect: an append creates Value, a delete removes Old,
// a modify removes Old and creates Value. Values are unique over the whole
// run (process number * 1,000,000 + a counter), so the live set is the
// created values less the removed ones, whatever the order.
struct TChange {
  char Kind;
  std::int32_t Old;
  std::int32_t Value;
};

std::string RandomShortName(std::mt19937& Random) {
  static const std::string alphabet = "abcdefghAB";
  std::string name;
  const int length = 1 + static_cast<int>(Random() % 8);
  for (int i = 0; i < length; ++i) name += alphabet[Random() % alphabet.size()];
  return name;
}

std::string LogName(const TTableFolder& Folder, int Process) {
  return Folder.File("changes" + std::to_string(Process) + ".log");
}

// One editing process. Answers 0, or a code naming what went wrong (the
// unexpected error code is written to the log as an "x" line).
int EditingProcess(TChild& Self, const TTableFolder& Folder, int Process) {
  if (Self.Receive() != 'g') return 2;
  std::ofstream log(LogName(Folder, Process));
  // The folder's short lock waits: a refused lock skips the step.
  TSessionOnFolder session(Folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  testutil::UseIndex(cursor, 1);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  std::mt19937 random(7919 * (Process + 1));
  std::int32_t counter = 0;
  std::vector<TChange> pending;
  bool inTransaction = false;
  int transactionSteps = 0;
  int done = 0;
  auto flush = [&] {
    for (const TChange& change : pending) log << change.Kind << ' ' << change.Old << ' ' << change.Value << '\n';
    pending.clear();
  };
  for (int step = 0; step < kOperations; ++step) {
    unsigned kind = 99;
    try {
      if (!inTransaction && random() % 12 == 0) {
        session.Directory().StartTransaction(false, nullptr);
        inTransaction = true;
        transactionSteps = 2 + static_cast<int>(random() % 10);
      }
      kind = random() % 10;
      if (kind < 4) {
        const std::int32_t value = (Process + 1) * 1000000 + ++counter;
        testutil::AppendNameValue(cursor, RandomShortName(random), value);
        pending.push_back({'a', 0, value});
      } else {
        const std::int32_t count = std::min(cursor.RecordCount(), kHotRecords);
        if (count > 0 && cursor.SetToRecordNumber(1 + static_cast<std::int32_t>(random() % count))) {
          // Read, then (for a change) lock the record as read: a record
          // changed in between gives 8708.
          const bool modify = kind < 7;
          if (cursor.GetCurrentRecord(buffer.data(), false) == 0 &&
              (!modify || cursor.GetCurrentRecord(buffer.data(), true) == 0)) {
            const std::int32_t old = testutil::ValueOf(cursor, buffer.data());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (modify) {
              const std::int32_t value = (Process + 1) * 1000000 + ++counter;
              testutil::SetValue(cursor, buffer.data(), value);
              const std::string name = RandomShortName(random);
              cursor.PutField(1, buffer.data(), name.c_str(), false, false);
              cursor.ModifyRecord(buffer.data(), true, false, false);
              pending.push_back({'m', old, value});
            } else {
              cursor.DeleteRecord(buffer.data(), false);
              pending.push_back({'d', old, 0});
            }
          }
        }
      }
      ++done;
    } catch (const ETarvelEngineError& e) {
      if (!IsConcurrencyRefusal(e.ErrorCode)) {
        log << "x " << e.ErrorCode << " 0\n";
        return 3;
      }
      // Drops the record lock of an edit that did not happen (a lock that
      // was never had may be refused again).
      try {
        cursor.CancelRecord();
      } catch (const ETarvelEngineError& e) {
        if (!IsConcurrencyRefusal(e.ErrorCode) && e.ErrorCode != TARVEL_UNLOCKFAILED) {
          log << "x " << e.ErrorCode << " 2\n";
          return 6;
        }
      }
    }
    if (!inTransaction) {
      flush();
    } else if (--transactionSteps <= 0 || step + 1 == kOperations) {
      if (random() % 3 == 0) {
        session.Directory().RollbackTransaction(false);
        pending.clear();
      } else {
        // A commit that cannot have its write locks yet keeps the
        // transaction: try again.
        for (int attempt = 0;; ++attempt) {
          try {
            session.Directory().CommitTransaction(false, true, false);
            break;
          } catch (const ETarvelEngineError& e) {
            if (!IsConcurrencyRefusal(e.ErrorCode) || attempt == 200) {
              log << "x " << e.ErrorCode << " 1\n";
              return 4;
            }
          }
        }
        flush();
      }
      inTransaction = false;
    }
  }
  cursor.CloseCursor(true);
  log << "e " << done << " 0\n";
  return log.good() ? 0 : 5;
}

TEST(DataCursorEditingStress, ProcessesEditingAtOnceLeaveIndexesEqualToTheDataFile) {
  TTableFolder folder;
  std::vector<std::unique_ptr<TChild>> children;
  for (int process = 0; process < kProcesses; ++process) {
    children.push_back(std::make_unique<TChild>(
        [&folder, process](TChild& Self) { return EditingProcess(Self, folder, process); }));
    ASSERT_TRUE(children.back()->Started());
  }
  {
    TSessionOnFolder maker(folder);
    testutil::TKeyTableShape keyTable;
    keyTable.ValueIndex = true;
    maker.Close(maker.Create("Keys", testutil::KeyTableParams(keyTable)));
  }
  for (auto& child : children) child->Send('g');
  for (int process = 0; process < kProcesses; ++process)
    EXPECT_EQ(children[process]->Wait(), 0) << "process " << process;

  // The values the logs leave alive, each created and removed at most once.
  std::set<std::int32_t> created;
  std::set<std::int32_t> removed;
  int finished = 0;
  for (int process = 0; process < kProcesses; ++process) {
    std::ifstream log(LogName(folder, process));
    char kind = 0;
    std::int32_t old = 0;
    std::int32_t value = 0;
    while (log >> kind >> old >> value) {
      ASSERT_NE(kind, 'x') << "process " << process << " error " << old;
      if (kind == 'e') {
        ++finished;
        EXPECT_GT(old, kOperations / 4) << "process " << process << " did little";
        continue;
      }
      if (kind != 'd') {
        EXPECT_TRUE(created.insert(value).second) << value;
      }
      if (kind != 'a') {
        EXPECT_TRUE(removed.insert(old).second) << "removed twice: " << old;
      }
    }
  }
  EXPECT_EQ(finished, kProcesses);
  std::vector<std::int32_t> expected;
  for (const std::int32_t value : created)
    if (removed.count(value) == 0) expected.push_back(value);
  for (const std::int32_t value : removed) EXPECT_EQ(created.count(value), 1u) << value;

  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  EXPECT_EQ(cursor.TotalRecordCount(), static_cast<std::int32_t>(expected.size()));

  // The data file's records in use, read by number: number -> value.
  std::map<std::int32_t, std::int32_t> physical;
  cursor.ReadLockTable();
  for (std::int32_t number = 1; number <= cursor.PhysicalRecordsUsed(); ++number) {
    TRecord* record = nullptr;
    while (!cursor.GetRecord(number, false, 0, record, false)) {
    }
    if (TDataCursor::GetRecordStatus(record->Buffer()) == kRecordInUse)
      physical.emplace(number, testutil::ValueOf(cursor, record->Buffer()));
    cursor.PutRecord(record);
  }
  cursor.ReadUnlockTable();
  std::vector<std::int32_t> physicalValues;
  for (const auto& [number, value] : physical) physicalValues.push_back(value);
  std::sort(physicalValues.begin(), physicalValues.end());
  EXPECT_EQ(physicalValues, expected);

  // Every index: a sound tree, and a walk giving each record of the data
  // file exactly once; physical order too.
  for (const std::uint8_t pos : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{255}}) {
    testutil::UseIndex(cursor, pos);
    if (pos != 255) {
      EXPECT_EQ(cursor.CheckIndexTree(), static_cast<std::int32_t>(physical.size())) << int(pos);
    }
    EXPECT_EQ(cursor.RecordCount(), static_cast<std::int32_t>(physical.size())) << int(pos);
    std::map<std::int32_t, std::int32_t> walked;
    while (cursor.GetNextRecord(buffer.data()) == 0)
      EXPECT_TRUE(walked.emplace(cursor.PhysicalRecordNumber(), testutil::ValueOf(cursor, buffer.data())).second)
          << "index " << int(pos) << " doubles a record";
    EXPECT_EQ(walked, physical) << "index " << int(pos);
  }
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
