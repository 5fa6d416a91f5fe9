// Directory transactions between two real processes on one folder: what one
// process changes inside a transaction stays its own until commit, and a
// rollback brings both processes back to the state before the transaction.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr std::int32_t kAutoIncBefore = 5;
constexpr std::int32_t kAutoIncInTransaction = 77;

// Orders holds three records (10, 20, 30) and a last auto-increment value of
// kAutoIncBefore; every file is closed again before a child is forked, so
// that parent and child each open their own descriptors.
class TransactionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", SmallTableParams());
    for (int i = 1; i <= 3; ++i) AppendRecord(*table, i * 10);
    table->SetLastAutoIncID(kAutoIncBefore);
    table->FlushBuffers(false, true, false, false, false);
    maker.Close(table);
  }

  // In the child: starts a transaction over every table, then appends record
  // 4 (value 40) and raises the auto-increment counter under the table's
  // write lock, as a cursor's insert would.
  static void ChangeInTransaction(TSessionOnFolder& Session, TDataTable& Table) {
    Session.Directory().StartTransaction(false, nullptr);
    Table.WriteLockTable();
    AppendRecord(Table, 40);
    Table.SetLastAutoIncID(kAutoIncInTransaction);
    Table.FlushBuffers(false, true, false, false, false);
    Table.WriteUnlockTable();
  }

  // In the parent: the other process's transaction is not visible, neither
  // through the read lock's change detection nor in the headers.
  static void ExpectStateBefore(TDataTable& Table) {
    Table.ReadLockTable();
    EXPECT_EQ(Table.RecordCount(), 3);
    EXPECT_EQ(Table.GetLastAutoIncID(), kAutoIncBefore);
    EXPECT_EQ(ReadValue(Table, 3), 30);
    Table.ReadUnlockTable();
  }

  TTableFolder folder;
};

TEST_F(TransactionProcessTest, ChangesInATransactionAreSeenByTheOtherOnlyAfterCommit) {
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    ChangeInTransaction(session, *table);
    // The own process sees its changes inside the transaction.
    if (table->RecordCount() != 4 || ReadValue(*table, 4) != 40) return 2;
    self.Send('T');
    if (self.Receive() != 'C') return 3;
    session.Directory().CommitTransaction(false, true, false);
    if (session.Directory().InTransaction() || table->InTransaction()) return 4;
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'T');
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  ExpectStateBefore(*table);

  child.Send('C');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_TRUE(table->ReadLockTable());  // the commit changed the table
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(ReadValue(*table, 4), 40);
  EXPECT_EQ(table->GetLastAutoIncID(), kAutoIncInTransaction);
  table->ReadUnlockTable();
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TransactionProcessTest, RollbackRestoresHeadersAndRecordsForBothProcesses) {
  TChild child([&](TChild& self) {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    ChangeInTransaction(session, *table);
    self.Send('T');
    if (self.Receive() != 'R') return 2;
    session.Directory().RollbackTransaction(false);
    if (session.Directory().InTransaction() || table->InTransaction()) return 3;
    // The rollback itself brings its headers back, before any lock would
    // let change detection re-read them.
    if (table->RecordCount() != 3 || table->GetLastAutoIncID() != kAutoIncBefore) return 4;
    self.Send('B');
    if (self.Receive() != 'A') return 5;
    // The rolled-back record number is free again for a committed append.
    table->WriteLockTable();
    const std::int32_t number = AppendRecord(*table, 50);
    table->WriteUnlockTable();
    if (number != 4) return 6;
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'T');
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  ExpectStateBefore(*table);

  child.Send('R');
  ASSERT_EQ(child.Receive(), 'B');
  ExpectStateBefore(*table);

  child.Send('A');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_TRUE(table->ReadLockTable());
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(ReadValue(*table, 4), 50);
  EXPECT_EQ(table->GetLastAutoIncID(), kAutoIncBefore);
  table->ReadUnlockTable();
  child.Send('E');
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace tarvel
