// Record locks, semaphores, change detection and index recreation between
// two real processes on one folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ErrorOf;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

// The table is made and every file closed again before a child is forked,
// so that parent and child each open their own descriptors.
class TwoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", SmallTableParams());
    for (int i = 1; i <= 3; ++i) AppendRecord(*table, i * 10);
    maker.Close(table);
  }

  TTableFolder folder;
};

TEST_F(TwoProcessTest, RecordLockOfOneFailsTheOtherUntilReleased) {
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    table->LockRecord(2);
    self.Send('L');
    if (self.Receive() != 'U') return 2;
    table->UnlockRecord(2);
    self.Send('R');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'L');
  TSessionOnFolder session(folder);  // LockRetries 2, LockWait 2 ms
  TDataTable* table = session.Open("Orders");
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(2); }), TARVEL_RECLOCKFAILED);
  EXPECT_FALSE(table->RecordIsLocked(2));
  // The failed wait left no read lock behind.
  ASSERT_NE(table->DataTableLocks(), nullptr);
  EXPECT_FALSE(table->DataTableLocks()->LockStates().Contains(lsReadLocked));
  table->LockRecord(3);  // other records are free
  child.Send('U');
  ASSERT_EQ(child.Receive(), 'R');
  table->LockRecord(2);
  EXPECT_TRUE(table->RecordIsLocked(2));
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TwoProcessTest, AppendByOneIsSeenByTheOtherAfterChangeDetection) {
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    for (std::int32_t value : {40, 50}) {
      if (self.Receive() != 'A') return 2;
      table->WriteLockTable();
      table->PerformChangeDetection();
      AppendRecord(*table, value);
      table->WriteUnlockTable();
      self.Send('D');
    }
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  EXPECT_EQ(table->RecordCount(), 3);

  child.Send('A');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_EQ(table->RecordCount(), 3);  // the cached header until a lock looks
  EXPECT_TRUE(table->ReadLockTable());
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(ReadValue(*table, 4), 40);
  table->ReadUnlockTable();

  child.Send('A');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_TRUE(table->LockRecord(1));  // its read lock found the change
  table->ReadUnlockTable();
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(ReadValue(*table, 5), 50);
  EXPECT_FALSE(table->ReadLockTable());  // nothing new since
  table->ReadUnlockTable();
  EXPECT_EQ(child.Wait(), 0);
}

// A statement's held read lock outlives the reads inside it, so a writer of
// another process is kept out; once the writer announces itself (its trans
// byte), the reader's next look between rows lets it in, and the hold comes
// back, with the writer's change seen, once the writer is done.
TEST_F(TwoProcessTest, HeldReadLockKeepsWritersOutUntilOneAnnouncesItself) {
  TChild child([&](TChild& self) {
    GetDataEngine().WriteLockRetries = 2;
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    if (self.Receive() != 'W') return 2;
    // The reader holds its lock: the write lock is refused.
    const bool refused = ErrorOf([&] { table->WriteLockTable(); }) == TARVEL_WRITELOCK;
    self.Send(refused ? 'R' : 'G');
    if (self.Receive() != 'T') return 2;
    table->DataTableLocks()->TransLock();
    self.Send('T');
    if (self.Receive() != 'A') return 2;
    table->WriteLockTable();
    table->PerformChangeDetection();
    AppendRecord(*table, 40);
    table->WriteUnlockTable();
    table->DataTableLocks()->TransUnlock();
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  ASSERT_NE(table->DataTableLocks(), nullptr);
  auto readLocked = [&] { return table->DataTableLocks()->LockStates().Contains(lsReadLocked); };
  auto look = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(TDataTable::kReadHoldCheckMs + 10));
    return table->LetWritersThrough();
  };

  table->HoldReadLock();
  // A read inside the statement takes and drops the lock as usual...
  table->ReadLockTable();
  table->ReadUnlockTable();
  EXPECT_TRUE(readLocked());  // ...and the hold keeps it.
  EXPECT_EQ(ReadValue(*table, 3), 30);
  child.Send('W');
  EXPECT_EQ(child.Receive(), 'R');
  EXPECT_FALSE(look());  // nobody announced: the lock stays
  EXPECT_TRUE(readLocked());

  child.Send('T');
  ASSERT_EQ(child.Receive(), 'T');
  look();
  EXPECT_FALSE(readLocked());  // the writer's turn
  child.Send('A');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_TRUE(look());  // taken back: the append is seen
  EXPECT_TRUE(readLocked());
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(ReadValue(*table, 4), 40);
  table->ReleaseReadLock();
  EXPECT_FALSE(readLocked());
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

// A statement's read scope keeps the lock its first read dropped until the
// scope ends, so the reads inside it make no lock calls of their own;
// scopes nest. An announced writer gets the lock dropped at the next
// unlock, and the scope goes on with a lock per operation.
TEST_F(TwoProcessTest, ReadScopeKeepsItsFirstLockUntilItsEndOrAnAnnouncedWriter) {
  TChild child([&](TChild& self) {
    GetDataEngine().WriteLockRetries = 2;
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    if (self.Receive() != 'W') return 2;
    const bool refused = ErrorOf([&] { table->WriteLockTable(); }) == TARVEL_WRITELOCK;
    self.Send(refused ? 'R' : 'G');
    if (self.Receive() != 'T') return 2;
    table->DataTableLocks()->TransLock();
    self.Send('T');
    if (self.Receive() != 'A') return 2;
    table->WriteLockTable();
    table->PerformChangeDetection();
    AppendRecord(*table, 40);
    table->WriteUnlockTable();
    table->DataTableLocks()->TransUnlock();
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  ASSERT_NE(table->DataTableLocks(), nullptr);
  auto readLocked = [&] { return table->DataTableLocks()->LockStates().Contains(lsReadLocked); };
  auto read = [&] {
    const bool changed = table->ReadLockTable();
    table->ReadUnlockTable();
    return changed;
  };

  // Nothing read: nothing kept.
  table->BeginReadScope();
  table->EndReadScope();
  EXPECT_FALSE(readLocked());

  table->BeginReadScope();
  table->BeginReadScope();
  read();
  EXPECT_TRUE(readLocked());
  EXPECT_EQ(ReadValue(*table, 3), 30);
  read();
  table->EndReadScope();
  EXPECT_TRUE(readLocked());  // the outer scope still reads
  child.Send('W');
  EXPECT_EQ(child.Receive(), 'R');

  child.Send('T');
  ASSERT_EQ(child.Receive(), 'T');
  std::this_thread::sleep_for(std::chrono::milliseconds(TDataTable::kReadHoldCheckMs + 10));
  read();
  EXPECT_FALSE(readLocked());  // the writer's turn
  child.Send('A');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_TRUE(read());  // its own lock found the append
  EXPECT_FALSE(readLocked());
  EXPECT_EQ(table->RecordCount(), 4);
  table->EndReadScope();
  EXPECT_FALSE(readLocked());

  // A hold inside a scope: its release leaves the lock to the scope.
  table->BeginReadScope();
  table->HoldReadLock();
  read();
  table->ReleaseReadLock();
  EXPECT_TRUE(readLocked());
  table->EndReadScope();
  EXPECT_FALSE(readLocked());
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TwoProcessTest, MissingIndexIsReportedToTheProcessThatOpens) {
  std::filesystem::remove(folder.File("Orders.idx"));
  TChild child([&](TChild&) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    if (!table->MissingIndex()) return 2;
    return ReadValue(*table, 3) == 30 ? 0 : 3;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.File("Orders.idx")));
  TSessionOnFolder session(folder);
  auto* table = static_cast<TDataTable*>(session.Directory().OpenDataTable(
      "Orders", "Orders", false, false, false, false, false, false));
  EXPECT_FALSE(table->MissingIndex());
}

TEST_F(TwoProcessTest, SemaphoreHeldByOneIsRefusedToTheOther) {
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    if (!table->LockSemaphore(7)) return 2;
    self.Send('S');
    if (self.Receive() != 'U') return 3;
    if (!table->UnlockSemaphore(7)) return 4;
    self.Send('R');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'S');
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  EXPECT_FALSE(table->LockSemaphore(7));
  EXPECT_TRUE(table->LockSemaphore(8));
  table->LockRecord(7);  // semaphore 7 is not record 7
  child.Send('U');
  ASSERT_EQ(child.Receive(), 'R');
  EXPECT_TRUE(table->LockSemaphore(7));
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

// A transaction keeps the records its user released locked until commit,
// which frees them all; a record the user still holds stays locked, even
// between released neighbours.
TEST_F(TwoProcessTest, CommitFreesTheTransactionsRecordsAndKeepsTheUsersOwn) {
  const std::vector<std::int32_t> released = {2, 3, 4, 5, 6, 8, 11};
  const std::int32_t kept = 7;
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    session.Directory().StartTransaction(false, nullptr);
    table->LockRecord(kept);
    for (std::int32_t n : released) table->LockRecord(n);
    for (std::int32_t n : released) table->UnlockRecord(n);
    self.Send('T');
    if (self.Receive() != 'C') return 2;
    session.Directory().CommitTransaction(false, true, false);
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'T');
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  for (std::int32_t n : released)
    EXPECT_EQ(ErrorOf([&] { table->LockRecord(n); }), TARVEL_RECLOCKFAILED) << n;
  child.Send('C');
  ASSERT_EQ(child.Receive(), 'D');
  for (std::int32_t n : released) {
    EXPECT_EQ(ErrorOf([&] { table->LockRecord(n); }), 0) << n;
    EXPECT_TRUE(table->RecordIsLocked(n)) << n;
  }
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(kept); }), TARVEL_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { table->LockRecord(1); }), 0);
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

// The lock another process holds over record Record's byte of the data
// file at Path, as the operating system reports it: {first byte, length},
// {0, 0} when none.
std::pair<std::int64_t, std::int64_t> LockOverRecord(const std::string& Path,
                                                     std::int32_t Record) {
  const int fd = ::open(Path.c_str(), O_RDWR);
  if (fd < 0) return {-1, -1};
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = GetDataEngine().RecordLockByte - Record;
  fl.l_len = 1;
  const int result = ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  if (result != 0) return {-1, -1};
  if (fl.l_type == F_UNLCK) return {0, 0};
  return {fl.l_start, fl.l_len};
}

// Records appended in a transaction: while they are only in the
// appender's cache every other session finds the table lock refused; once
// a commit has written them (a checkpoint too), their bytes are held as
// the one range the operating system makes of adjacent byte locks; the
// end of the transaction, commit or rollback, releases every one.
TEST_F(TwoProcessTest, RecordsAppendedInATransactionAreLockedOnceOthersCanReachThem) {
  const struct {
    const char* Name;
    bool Restricted;
    bool RollBack;
  } cases[] = {
      {"restricted, committed", true, false},
      {"restricted, rolled back", true, true},
      {"unrestricted, committed", false, false},
  };
  constexpr std::int32_t kBefore = 3;     // records before the transaction
  constexpr std::int32_t kFirst = 40;     // appended before the checkpoint
  constexpr std::int32_t kSecond = 10;    // and after it
  int tablesMade = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A table of its own for each case, made and closed before the fork.
    const std::string name = "Appends" + std::to_string(++tablesMade);
    {
      TSessionOnFolder maker(folder);
      TDataTable* created = maker.Create(name, SmallTableParams());
      for (std::int32_t i = 1; i <= kBefore; ++i) AppendRecord(*created, i);
      maker.Close(created);
    }
    TChild child([&](TChild& self) {
      TSessionOnFolder session(folder);
      TDataTable* table = session.Open(name);
      const std::vector<std::string> tables = {name};
      session.Directory().StartTransaction(false, c.Restricted ? &tables : nullptr);
      auto append = [&](std::int32_t Count) {
        for (std::int32_t i = 0; i < Count; ++i) {
          const std::int32_t number = table->GetNextFreeRecordNumber();
          table->LockRecord(number);
          AppendRecord(*table, 1000 + number);
          table->UnlockRecord(number);
        }
      };
      append(kFirst);
      self.Send('A');
      if (self.Receive() != 'K') return 2;
      session.Directory().CommitTransaction(false, false, false);
      self.Send('C');
      if (self.Receive() != 'M') return 3;
      append(kSecond);
      if (c.RollBack) {
        session.Directory().RollbackTransaction(false);
      } else {
        session.Directory().CommitTransaction(false, true, false);
      }
      self.Send('D');
      self.Receive();
      return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'A');
    const std::string data = folder.File(name + ".dat");
    const std::int64_t base = GetDataEngine().RecordLockByte;
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open(name);
    EXPECT_EQ(ErrorOf([&] { table->LockTable(); }), TARVEL_LOCKED);
    child.Send('K');
    ASSERT_EQ(child.Receive(), 'C');
    const std::int32_t first = kBefore + 1, last = kBefore + kFirst;
    EXPECT_EQ(LockOverRecord(data, first),
              (std::pair<std::int64_t, std::int64_t>{base - last, kFirst}));
    for (std::int32_t n : {first, first + 1, last})
      EXPECT_EQ(ErrorOf([&] { table->LockRecord(n); }), TARVEL_RECLOCKFAILED) << n;
    EXPECT_EQ(ErrorOf([&] { table->LockTable(); }), TARVEL_LOCKED);
    child.Send('M');
    ASSERT_EQ(child.Receive(), 'D');
    for (std::int32_t n = first; n <= last + kSecond; ++n)
      EXPECT_EQ(LockOverRecord(data, n), (std::pair<std::int64_t, std::int64_t>{0, 0})) << n;
    EXPECT_EQ(ErrorOf([&] { table->LockTable(); }), 0);
    table->UnlockTable();
    child.Send('E');
    EXPECT_EQ(child.Wait(), 0);
  }
}

// A record appended in a transaction and locked again by its user stays
// locked after a rollback, as any record a user holds does; the others
// appended are free.
TEST_F(TwoProcessTest, RollbackKeepsTheLockAUserHoldsOnAnAppendedRecord) {
  constexpr std::int32_t kHeld = 6;  // of the records 4..8 appended
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    const std::vector<std::string> tables = {"Orders"};
    session.Directory().StartTransaction(false, &tables);
    for (std::int32_t i = 0; i < 5; ++i) {
      const std::int32_t number = table->GetNextFreeRecordNumber();
      table->LockRecord(number);
      AppendRecord(*table, number);
      table->UnlockRecord(number);
    }
    table->LockRecord(kHeld);
    session.Directory().RollbackTransaction(false);
    self.Send('R');
    if (self.Receive() != 'U') return 2;
    table->UnlockRecord(kHeld);
    self.Send('F');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'R');
  const std::string data = folder.File("Orders.dat");
  const std::int64_t base = GetDataEngine().RecordLockByte;
  for (std::int32_t n = 4; n <= 8; ++n) {
    const auto expected = n == kHeld ? std::pair<std::int64_t, std::int64_t>{base - n, 1}
                                     : std::pair<std::int64_t, std::int64_t>{0, 0};
    EXPECT_EQ(LockOverRecord(data, n), expected) << n;
  }
  child.Send('U');
  ASSERT_EQ(child.Receive(), 'F');
  EXPECT_EQ(LockOverRecord(data, kHeld), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace tarvel
