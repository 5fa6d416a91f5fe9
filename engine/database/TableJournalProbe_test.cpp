// A commit killed at any of its writes, seen by a process that had the table
// open before: its next lock finds the table old or new, never between,
// although it looks for the rollback journal only when the change stamp has
// moved (the commit writes the data header with the new stamp before
// anything else in place).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/CommitJournal.h"
#include "engine/files/Record.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ChangeValue;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TKillAtFileWrite;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

TEST(TableJournalProbe, ReaderOpenBeforeACommitKilledAtAnyWriteSeesItOldOrNew) {
  bool finished = false;
  for (int killAt = 1; killAt <= 40 && !finished; ++killAt) {
    SCOPED_TRACE(killAt);
    TTableFolder folder;
    {
      TSessionOnFolder maker(folder);
      TDataTable* table = maker.Create("Orders", SmallTableParams());
      for (int i = 1; i <= 3; ++i) AppendRecord(*table, i * 10);
      maker.Close(table);
    }
    TChild child([&](TChild& self) {
      TSessionOnFolder session(folder);
      TDataTable* table = session.Open("Orders");
      self.Send('R');
      if (self.Receive() != 'G') return 2;
      table->WriteLockTable();
      ChangeValue(*table, 1, 99);
      ChangeValue(*table, 3, 98);
      {
        TKillAtFileWrite killer(killAt);
        table->FlushBuffers(false, false, false, false, false);
      }
      table->WriteUnlockTable();
      self.Send('D');
      return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'R');
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");  // headers read, no record
    child.Send('G');
    finished = child.Receive() == 'D';
    child.Wait();
    table->ReadLockTable();
    const std::pair<int, int> seen{ReadValue(*table, 1), ReadValue(*table, 3)};
    table->ReadUnlockTable();
    if (finished) {
      EXPECT_EQ(seen, std::make_pair(99, 98));
    } else {
      EXPECT_EQ(seen, std::make_pair(10, 30));
    }
    EXPECT_EQ(ReadValue(*table, 2), 20);
    session.Close(table);
  }
  EXPECT_TRUE(finished);
}

// The data header's stamp (its first four bytes) as the file holds it.
std::int32_t StampOnDisk(const TTableFolder& Folder) {
  const std::vector<std::uint8_t> bytes = testutil::ReadFileBytes(Folder.File("Orders.dat"));
  std::int32_t stamp = 0;
  std::memcpy(&stamp, bytes.data(), sizeof(stamp));
  return stamp;
}

// Appends Value as the cursor does: into the head of the free chain, or
// at the end when the chain is empty; flushes. The caller holds the write
// lock.
void AppendFromChain(TDataTable& Table, std::int32_t Value) {
  const std::int32_t number = Table.GetNextFreeRecordNumber();
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, number, false, 0, record)) throw std::runtime_error("changed");
  Table.SetNextFreeRecordNumber(number <= Table.PhysicalRecordsUsed() ? record->NextFreeNumber() : 0);
  record->SetStatus(0);
  record->SetOriginalNumber(number);
  record->SetID(Table.GetNextRecordID());
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  record->Buffer()[field->Offset] = 1;
  std::memcpy(record->Buffer() + field->Offset + 1, &Value, sizeof(Value));
  record->SetIsDirty(true);
  Table.PutRecord(record);
  Table.IncRecordCount();
  Table.FlushBuffers(false, false, false, false, false);
}

// Deletes record Number into the head of the free chain; flushes.
void DeleteRecordAt(TDataTable& Table, std::int32_t Number) {
  const std::int32_t head = Table.GetNextFreeRecordNumber();
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, Number, false, 0, record)) throw std::runtime_error("changed");
  record->SetStatus(1);
  record->SetNextFreeNumber(head == Table.PhysicalRecordsUsed() + 1 ? 0 : head);
  record->SetIsDirty(true);
  Table.PutRecord(record);
  Table.SetNextFreeRecordNumber(Number);
  Table.DecRecordCount();
  Table.FlushBuffers(false, false, false, false, false);
}

// Once armed, runs Between right after the next read of 512 bytes at
// offset 0 (the first header read of a change detection).
class TAfterHeaderRead : public os::TFileSystem {
 public:
  explicit TAfterHeaderRead(std::function<void()> Between) : FBetween(std::move(Between)) {
    os::SetFileSystem(this);
  }
  ~TAfterHeaderRead() override { os::SetFileSystem(nullptr); }
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    const ssize_t got = os::DefaultFileSystem().PRead(fd, buffer, count, offset);
    if (FBetween && count == 512 && offset == 0) {
      auto between = std::move(FBetween);
      FBetween = nullptr;
      between();
    }
    return got;
  }

 private:
  std::function<void()> FBetween;
};

// A process takes its lock while a commit a killed process left is hot:
// its change detection reads that commit's data header, and another
// process (a reader opening the table) puts the commit back before this
// one looks for the journal, which it then does not find. The header read
// was kept: the append that followed counted the put-back commit's record
// as well (the stored record count one more than the records) and took
// its records from that commit's free chain.
TEST(TableJournalProbe, AHeaderReadBeforeAnotherProcessPutsTheCommitBackIsReadAgain) {
  bool reached = false;
  for (int killAt = 1; killAt <= 40 && !reached; ++killAt) {
    SCOPED_TRACE(killAt);
    TTableFolder folder;
    {
      // 10, 30, 40 in use; record 2 heads the free chain.
      TSessionOnFolder maker(folder);
      TDataTable* table = maker.Create("Orders", SmallTableParams());
      for (int i = 1; i <= 4; ++i) AppendRecord(*table, i * 10);
      DeleteRecordAt(*table, 2);
      maker.Close(table);
    }
    const std::int32_t stamp = StampOnDisk(folder);
    // Made before this process opens the table (it must not share its
    // descriptors); it appends 50 into record 2 and is killed.
    TChild killed([&](TChild& self) {
      TSessionOnFolder session(folder);
      TDataTable* table = session.Open("Orders");
      self.Send('R');
      if (self.Receive() != 'G') return 2;
      table->WriteLockTable();
      TKillAtFileWrite killer(killAt);
      AppendFromChain(*table, 50);
      return 0;
    });
    ASSERT_TRUE(killed.Started());
    ASSERT_EQ(killed.Receive(), 'R');
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");  // headers read, no record
    killed.Send('G');
    const bool finished = killed.Wait() == 0;
    // Wanted: the commit's header in place, its journal hot.
    const std::string journal = folder.File("Orders.jnl");
    if (finished || StampOnDisk(folder) == stamp || !std::filesystem::exists(journal)) {
      session.Close(table);
      if (finished) break;
      continue;
    }
    reached = true;
    {
      TAfterHeaderRead otherProcess([&] {
        EXPECT_EQ(TCommitJournal::RecoverNative(journal), TCommitJournal::TRecovery::RolledBack);
      });
      table->WriteLockTable();
    }
    AppendFromChain(*table, 60);
    table->WriteUnlockTable();
    session.Close(table);

    TSessionOnFolder reader(folder);
    TDataTable* orders = reader.Open("Orders");
    orders->ReadLockTable();
    std::multiset<std::int32_t> values;
    for (std::int32_t n = 1; n <= orders->PhysicalRecordsUsed(); ++n) {
      TRecord* record = nullptr;
      ASSERT_TRUE(orders->GetRecord(nullptr, n, false, 0, record));
      const bool inUse = record->Status() == 0;
      orders->PutRecord(record);
      if (inUse) values.insert(ReadValue(*orders, n));
    }
    EXPECT_EQ(orders->RecordCount(), static_cast<std::int32_t>(values.size()))
        << "the stored record count against a scan";
    EXPECT_EQ(values, (std::multiset<std::int32_t>{10, 30, 40, 60}));
    // 60 went into record 2, the head of the chain the files hold.
    EXPECT_EQ(ReadValue(*orders, 2), 60);
    orders->ReadUnlockTable();
    reader.Close(orders);
  }
  EXPECT_TRUE(reached) << "no kill left the commit's header in place with its journal";
}

// The stored count of Orders against its records in use, and their values.
void ExpectCountAndValues(const TTableFolder& Folder, const std::multiset<std::int32_t>& Expected) {
  TSessionOnFolder reader(Folder);
  TDataTable* orders = reader.Open("Orders");
  orders->ReadLockTable();
  std::multiset<std::int32_t> values;
  for (std::int32_t n = 1; n <= orders->PhysicalRecordsUsed(); ++n) {
    TRecord* record = nullptr;
    ASSERT_TRUE(orders->GetRecord(nullptr, n, false, 0, record));
    const bool inUse = record->Status() == 0;
    orders->PutRecord(record);
    if (inUse) values.insert(ReadValue(*orders, n));
  }
  EXPECT_EQ(orders->RecordCount(), static_cast<std::int32_t>(values.size()))
      << "the stored record count against a scan";
  EXPECT_EQ(values, Expected);
  orders->ReadUnlockTable();
  reader.Close(orders);
}

// A process opens the table while another commits to it, and the other is
// killed after it wrote the data header in place: the open had looked for
// a journal before (there was none yet) and read the headers under its
// read lock after the kill, so it held the killed commit's headers with
// their stamp, which its next lock found unmoved. Its next commit put the
// killed one back first (taking the journal's name) and then wrote its own
// changes, made on the killed commit's header: the record count one more
// than the records.
TEST(TableJournalProbe, AnOpenDuringACommitKilledAfterItsHeaderLooksForTheJournalUnderItsLock) {
  bool reached = false;
  for (int killAt = 1; killAt <= 40 && !reached; ++killAt) {
    SCOPED_TRACE(killAt);
    TTableFolder folder;
    {
      TSessionOnFolder maker(folder);
      TDataTable* table = maker.Create("Orders", SmallTableParams());
      for (int i = 1; i <= 4; ++i) AppendRecord(*table, i * 10);
      DeleteRecordAt(*table, 2);
      maker.Close(table);
    }
    const std::int32_t stamp = StampOnDisk(folder);
    const std::string journal = folder.File("Orders.jnl");
    TChild killed([&](TChild& self) {
      TSessionOnFolder session(folder);
      TDataTable* table = session.Open("Orders");
      self.Send('R');
      if (self.Receive() != 'G') return 2;
      table->WriteLockTable();
      TKillAtFileWrite killer(killAt);
      AppendFromChain(*table, 50);
      return 0;
    });
    ASSERT_TRUE(killed.Started());
    ASSERT_EQ(killed.Receive(), 'R');
    bool finished = false, wanted = false;
    TSessionOnFolder session(folder);
    TDataTable* table = nullptr;
    {
      // The commit runs and is killed while the open reads the data
      // header the first time (before its read lock).
      TAfterHeaderRead commitNow([&] {
        killed.Send('G');
        finished = killed.Wait() == 0;
        wanted = !finished && StampOnDisk(folder) != stamp && std::filesystem::exists(journal);
      });
      table = session.Open("Orders");
    }
    if (!wanted) {
      session.Close(table);
      if (finished) break;
      continue;
    }
    reached = true;
    table->WriteLockTable();
    AppendFromChain(*table, 60);
    table->WriteUnlockTable();
    session.Close(table);
    ExpectCountAndValues(folder, {10, 30, 40, 60});
  }
  EXPECT_TRUE(reached) << "no kill left the commit's header in place with its journal";
}

}  // namespace
}  // namespace tarvel
