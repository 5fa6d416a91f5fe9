// A process that works on a table it opened exclusively, killed at any of
// its writes (those of its spill file included): the next opener finds the
// table as it was before the work or as the work left it, never between.
// The work overflows the small caches set here, so that the cache would
// have to write to make room.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/BufferedFile.h"
#include "engine/files/Record.h"
#include "platform/os/FileSystem.h"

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

constexpr std::int32_t kOldRecords = 3;
constexpr std::int32_t kAppended = 120;

// The value record n holds after the work (n past the old records: an
// appended one). With Rewrite, every third appended record and every old
// one are changed again once all are appended: records long gone to the
// spill come back and are spilled again over their older copy.
std::int32_t ValueAfter(std::int32_t n, bool Rewrite) {
  if (n <= kOldRecords) return Rewrite ? n * 10 + 2 : n * 10 + 1;
  const std::int32_t i = n - kOldRecords - 1;
  return Rewrite && i % 3 == 0 ? 5000 + i : 1000 + i;
}

// The work: every old record changed, then records appended, as an
// exclusive user does it (the header stamps raised, no flush until the
// close); with Rewrite, then the changes of ValueAfter.
void Work(TDataTable& Table, bool Rewrite) {
  for (std::int32_t n = 1; n <= kOldRecords; ++n) ChangeValue(Table, n, n * 10 + 1);
  for (std::int32_t i = 0; i < kAppended; ++i) {
    const std::int32_t number = Table.GetNextFreeRecordNumber();
    TRecord* record = nullptr;
    if (!Table.GetRecord(nullptr, number, false, 0, record)) throw std::runtime_error("changed");
    record->SetStatus(0);
    record->SetOriginalNumber(number);
    record->SetID(Table.GetNextRecordID());
    const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
    const std::int32_t value = 1000 + i;
    record->Buffer()[field->Offset] = 1;
    std::memcpy(record->Buffer() + field->Offset + 1, &value, sizeof(value));
    record->SetIsDirty(true);
    Table.PutRecord(record);
    Table.IncRecordCount();
    Table.UpdateHeaderStamps(true, false, false);
  }
  if (!Rewrite) return;
  for (std::int32_t i = 0; i < kAppended; i += 3)
    ChangeValue(Table, kOldRecords + 1 + i, ValueAfter(kOldRecords + 1 + i, true));
  for (std::int32_t n = 1; n <= kOldRecords; ++n) ChangeValue(Table, n, ValueAfter(n, true));
  Table.UpdateHeaderStamps(true, false, false);
}

// The table before the work: the old records.
void MakeTable(const TTableFolder& Folder) {
  TSessionOnFolder maker(Folder);
  TDataTable* table = maker.Create("Orders", SmallTableParams());
  for (std::int32_t n = 1; n <= kOldRecords; ++n) AppendRecord(*table, n * 10);
  maker.Close(table);
}

// Runs the work in a child killed at its KillAt-th write, on a copy of the
// table made (Made), and checks what the next opener finds. Answers
// whether the child finished.
bool KillAndCheck(const TTableFolder& Made, int KillAt, bool Rewrite) {
  SCOPED_TRACE(KillAt);
  TTableFolder folder;
  testutil::CopyFolderFiles(Made, folder);
  TChild child([&](TChild&) {
    GetDataEngine().MaxDataBufferSize = 1024;  // a few records
    TBufferedFile::SetSpillBudget(0);           // spill past them
    TSessionOnFolder session(folder);
    TDataTable* table = session.Open("Orders", true);
    TKillAtFileWrite killer(KillAt);
    Work(*table, Rewrite);
    session.Close(table);
    return 0;
  });
  EXPECT_TRUE(child.Started());
  const bool finished = child.Wait() == 0;
  TSessionOnFolder session(folder);
  TDataTable* table = session.Open("Orders");
  const std::int32_t count = table->RecordCount();
  std::vector<std::int32_t> values;
  for (std::int32_t n = 1; n <= count; ++n) values.push_back(ReadValue(*table, n));
  session.Close(table);
  std::vector<std::int32_t> before, after;
  for (std::int32_t n = 1; n <= kOldRecords; ++n) before.push_back(n * 10);
  for (std::int32_t n = 1; n <= kOldRecords + kAppended; ++n) after.push_back(ValueAfter(n, Rewrite));
  if (finished) {
    EXPECT_EQ(values, after);
  } else {
    EXPECT_TRUE(values == before || values == after)
        << count << " records, the first " << (values.empty() ? 0 : values[0]);
  }
  return finished;
}

// Every fifth write up to the end of the work, then each of the last ones
// (the close's commit); every write with TARVEL_EXCLUSIVE_KILL_ALL set.
void KillAtTheWorksWrites(bool Rewrite) {
  const int stride = std::getenv("TARVEL_EXCLUSIVE_KILL_ALL") != nullptr ? 1 : 5;
  TTableFolder made;
  MakeTable(made);
  int end = 0;
  for (int killAt = 1; killAt <= 4000 && end == 0 && !::testing::Test::HasFailure();
       killAt += stride)
    if (KillAndCheck(made, killAt, Rewrite)) end = killAt;
  ASSERT_GT(end, 0) << "the work never finished";
  for (int killAt = std::max(1, end - 16); killAt < end && !::testing::Test::HasFailure(); ++killAt)
    if ((killAt - 1) % stride != 0) KillAndCheck(made, killAt, Rewrite);
}

TEST(ExclusiveTableKilled, NextOpenerFindsTheTableBeforeOrAfterTheWork) {
  KillAtTheWorksWrites(false);
}

// The same with records rewritten after they went to the spill: the spill
// writes over a block's older copy, and the commit (the data file and its
// index, through the journal) is killed at each of its writes in turn.
TEST(ExclusiveTableKilled, NextOpenerFindsTheTableBeforeOrAfterRewritesOfSpilledRecords) {
  KillAtTheWorksWrites(true);
}

}  // namespace
}  // namespace tarvel
