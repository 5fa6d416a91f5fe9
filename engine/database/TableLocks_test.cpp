// Record locks, semaphores, change detection and index recreation between
// two real processes on one folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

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

}  // namespace
}  // namespace tarvel
