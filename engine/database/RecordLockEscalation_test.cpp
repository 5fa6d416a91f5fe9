// A transaction's record locks held through one operating-system lock of
// the table's whole record range while no other process has the table
// open, between real processes: what another process may lock before,
// during and after that, and once the transaction ends by commit, rollback
// or a kill in its commit.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ChangeValue;
using testutil::ErrorOf;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TKillAtFileWrite;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr std::int32_t kRecords = 40;
constexpr std::int32_t kEscalateAfter = 8;
// Changed before the escalation (fewer than kEscalateAfter), up to it, and
// after another process opened the table.
const std::vector<std::int32_t> kBefore = {2, 4, 6};
const std::vector<std::int32_t> kUpTo = {8, 10, 12, 14, 16, 18, 20};
const std::vector<std::int32_t> kAfter = {21, 23, 25, 27, 29, 31, 33, 35, 37, 39};

std::int32_t OldValue(std::int32_t Record) { return Record * 10; }
std::int32_t NewValue(std::int32_t Record) { return Record * 10 + 1; }

// Whether a descriptor of the data file at Path that holds no share byte
// (so the holder takes it for no open) can lock record Record's byte; the
// lock is released at once.
bool RawLockable(const std::string& Path, std::int32_t Record) {
  const int fd = ::open(Path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = GetDataEngine().RecordLockByte - Record;
  fl.l_len = 1;
  const bool locked = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
  ::close(fd);
  return locked;
}

enum class TEnd { Commit, Rollback, KillInCommit };

class RecordLockEscalationTest : public ::testing::TestWithParam<TEnd> {
 protected:
  void SetUp() override {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", SmallTableParams());
    for (std::int32_t n = 1; n <= kRecords; ++n) AppendRecord(*table, OldValue(n));
    maker.Close(table);
  }

  std::string Data() const { return folder.File("Orders.dat"); }

  // Expects each changed record refused to Table (a short wait: it would
  // stay refused) and each other record given within the retries of a
  // session that waits as users' sessions do.
  void ExpectOnlyChangedLocked(TDataTable& Table, TDataSession& Session,
                               const std::set<std::int32_t>& Changed) {
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      const bool changed = Changed.count(n) != 0;
      Session.SetLockRetries(changed ? 0 : 15);
      Session.SetLockWait(changed ? 0 : 100);
      const int error = ErrorOf([&] { Table.LockRecord(n); });
      if (changed) {
        // A change is made only under the record's lock.
        EXPECT_EQ(error, TARVEL_RECLOCKFAILED) << n;
      } else {
        EXPECT_EQ(error, 0) << n;
        if (error == 0) Table.UnlockRecord(n);
      }
    }
    // A lock taken leaves the table read-locked, which a commit waits for.
    Table.ReadUnlockTable();
  }

  TTableFolder folder;
};

TEST_P(RecordLockEscalationTest, OthersLockOnlyUnchangedRecordsBeforeDuringAndAfterAndAllAtTheEnd) {
  const TEnd end = GetParam();
  TChild child([&](TChild& self) {
    GetDataEngine().RecordLockEscalation = kEscalateAfter;
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders");
    session.Directory().StartTransaction(false, nullptr);
    auto change = [&](const std::vector<std::int32_t>& Records) {
      for (std::int32_t n : Records) {
        table->LockRecord(n);
        ChangeValue(*table, n, NewValue(n));
        table->UnlockRecord(n);
      }
    };
    change(kBefore);
    self.Send(table->DataFile()->RegionEscalated() ? 'e' : 'B');
    if (self.Receive() != 'U') return 2;
    change(kUpTo);
    self.Send(table->DataFile()->RegionEscalated() ? 'E' : 'n');
    if (self.Receive() != 'A') return 3;
    change(kAfter);
    self.Send(table->DataFile()->RegionEscalated() ? 'e' : 'A');
    if (self.Receive() != 'F') return 4;
    if (end == TEnd::Rollback) {
      session.Directory().RollbackTransaction(false);
    } else {
      // The kill comes after the journal and the first change are written.
      std::unique_ptr<TKillAtFileWrite> killer;
      if (end == TEnd::KillInCommit) killer = std::make_unique<TKillAtFileWrite>(3);
      session.Directory().CommitTransaction(false, true, false);
    }
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  std::set<std::int32_t> changed(kBefore.begin(), kBefore.end());

  // Before: the record locks are the operating system's one by one.
  ASSERT_EQ(child.Receive(), 'B');
  {
    TSessionOnFolder other(folder);
    TDataTable* table = other.Open("Orders");
    ExpectOnlyChangedLocked(*table, other.Session(), changed);
    other.Close(table);
  }
  child.Send('U');

  // Escalated while nobody else has the file open: every record byte is
  // held, as a descriptor that opens nothing finds.
  ASSERT_EQ(child.Receive(), 'E');
  changed.insert(kUpTo.begin(), kUpTo.end());
  EXPECT_FALSE(RawLockable(Data(), 1));
  EXPECT_FALSE(RawLockable(Data(), kRecords));
  // A process that opens the table now gets any unchanged record within
  // its retries, never a changed one.
  TSessionOnFolder other(folder);
  TDataTable* table = other.Open("Orders");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] {
              other.Session().SetLockRetries(15);
              other.Session().SetLockWait(100);
              table->LockRecord(1);
            }),
            0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  if (table->RecordIsLocked(1)) table->UnlockRecord(1);
  table->ReadUnlockTable();
  ExpectOnlyChangedLocked(*table, other.Session(), changed);

  // After: the table is open here, so the transaction's further locks are
  // the operating system's one by one again.
  child.Send('A');
  ASSERT_EQ(child.Receive(), 'A');
  changed.insert(kAfter.begin(), kAfter.end());
  ExpectOnlyChangedLocked(*table, other.Session(), changed);
  for (std::int32_t n : changed) EXPECT_FALSE(RawLockable(Data(), n)) << n;
  EXPECT_TRUE(RawLockable(Data(), 3));

  child.Send('F');
  if (end == TEnd::KillInCommit) {
    EXPECT_EQ(child.Wait(), 100);
  } else {
    ASSERT_EQ(child.Receive(), 'D');
  }
  // Every record is free; the table holds the transaction's values after a
  // commit and the old ones otherwise (the journal undoing the killed
  // commit's writes at the read lock that finds it).
  ExpectOnlyChangedLocked(*table, other.Session(), {});
  table->ReadLockTable();
  for (std::int32_t n = 1; n <= kRecords; ++n) {
    const bool newValue = end == TEnd::Commit && changed.count(n) != 0;
    EXPECT_EQ(ReadValue(*table, n), newValue ? NewValue(n) : OldValue(n)) << n;
  }
  table->ReadUnlockTable();
  child.Send('E');
  if (end != TEnd::KillInCommit) {
    EXPECT_EQ(child.Wait(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordLockEscalationTest,
                         ::testing::Values(TEnd::Commit, TEnd::Rollback, TEnd::KillInCommit),
                         [](const ::testing::TestParamInfo<TEnd>& Info) {
                           switch (Info.param) {
                             case TEnd::Commit: return std::string("Commit");
                             case TEnd::Rollback: return std::string("Rollback");
                             default: return std::string("KillInCommit");
                           }
                         });

}  // namespace
}  // namespace tarvel
