// A commit killed at any of its writes, seen by a process that had the table
// open before: its next lock finds the table old or new, never between,
// although it looks for the rollback journal only when the change stamp has
// moved (the commit writes the data header with the new stamp before
// anything else in place).

#include <gtest/gtest.h>

#include <utility>

#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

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

}  // namespace
}  // namespace tarvel
