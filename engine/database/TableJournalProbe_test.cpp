// A commit killed at any of its writes, seen by a process that had the table
// open before: its next lock finds the table old or new, never between,
// although it looks for the rollback journal only when the change stamp has
// moved (the commit writes the data header with the new stamp before
// anything else in place).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/Record.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

// Kills the process at its Nth write or cut.
class TKillAtStep : public os::TFileSystem {
 public:
  explicit TKillAtStep(int KillAt) : FKillAt(KillAt) { os::SetFileSystem(this); }
  ~TKillAtStep() override { os::SetFileSystem(nullptr); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    Step();
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    Step();
    return os::DefaultFileSystem().FTruncate(fd, length);
  }

 private:
  void Step() {
    if (++FSteps == FKillAt) ::kill(::getpid(), SIGKILL);
  }
  int FKillAt;
  int FSteps = 0;
};

void ChangeValue(TDataTable& Table, std::int32_t RecordNum, std::int32_t Value) {
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, RecordNum, false, 0, record)) throw std::runtime_error("changed");
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  std::memcpy(record->Buffer() + field->Offset + 1, &Value, sizeof(Value));
  record->SetIsDirty(true);
  Table.PutRecord(record);
}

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
        TKillAtStep killer(killAt);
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

}  // namespace
}  // namespace tarvel
