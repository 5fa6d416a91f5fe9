// The table's part of a transaction: a rollback leaves the table files
// byte for byte as they were before the start, however many changes the
// transaction made and whatever the size of the buffer cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ReadFileBytes;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr std::int32_t kRecordsBefore = 300;
// More changes than a default data cache holds, so that the cache fills.
constexpr std::int32_t kChanges = 700;

struct TRollbackCase {
  bool Exclusive;
  bool TinyCache;  // a data cache of one buffer
  bool Append;     // else every record is modified
};

std::ostream& operator<<(std::ostream& Out, const TRollbackCase& Case) {
  return Out << (Case.Exclusive ? "exclusive" : "shared") << '/'
             << (Case.TinyCache ? "tiny cache" : "default cache") << '/'
             << (Case.Append ? "append" : "modify");
}

void WriteValue(TDataTable& Table, std::int32_t RecordNum, std::int32_t Value) {
  TRecord* record = nullptr;
  ASSERT_TRUE(Table.GetRecord(nullptr, RecordNum, false, 0, record));
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  std::memcpy(record->Buffer() + field->Offset + 1, &Value, sizeof(Value));
  record->SetIsDirty(true);
  Table.PutRecord(record);
  Table.FlushBuffers(false, false, false, false, false);
}

class TableRollback : public ::testing::TestWithParam<TRollbackCase> {
 protected:
  void SetUp() override {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", SmallTableParams());
    for (std::int32_t i = 1; i <= kRecordsBefore; ++i) AppendRecord(*table, i);
    maker.Close(table);
    savedBufferSize = GetDataEngine().MaxDataBufferSize;
  }
  void TearDown() override { GetDataEngine().MaxDataBufferSize = savedBufferSize; }

  std::vector<std::uint8_t> DataBytes() const { return ReadFileBytes(folder.File("Orders.dat")); }
  std::vector<std::uint8_t> IndexBytes() const {
    return ReadFileBytes(folder.File("Orders.idx"));
  }

  TTableFolder folder;
  std::int32_t savedBufferSize = 0;
};

TEST_P(TableRollback, LeavesTheFilesAsTheyWereBeforeTheStart) {
  const TRollbackCase c = GetParam();
  const std::vector<std::uint8_t> dataBefore = DataBytes();
  const std::vector<std::uint8_t> indexBefore = IndexBytes();
  if (c.TinyCache) GetDataEngine().MaxDataBufferSize = 1;
  {
    TSessionOnFolder user(folder);
    TDataTable* table = user.Open("Orders", c.Exclusive);
    ASSERT_NE(table, nullptr);
    ASSERT_LT(table->DataFile()->BufferCapacity(), kChanges);  // the cache fills
    if (c.TinyCache) {
      ASSERT_EQ(table->DataFile()->BufferCapacity(), 1);
    }
    user.Directory().StartTransaction(false, nullptr);
    table->WriteLockTable();
    for (std::int32_t i = 1; i <= kChanges; ++i) {
      if (c.Append) {
        AppendRecord(*table, 100000 + i);
      } else {
        WriteValue(*table, (i - 1) % kRecordsBefore + 1, 100000 + i);
      }
    }
    table->WriteUnlockTable();
    // The table sees its own changes.
    EXPECT_EQ(table->RecordCount(), kRecordsBefore + (c.Append ? kChanges : 0));
    // Record 1 was last written by change 1 + 2 x kRecordsBefore.
    EXPECT_EQ(ReadValue(*table, 1), c.Append ? 1 : 100001 + 2 * kRecordsBefore);
    user.Directory().RollbackTransaction(false);
    EXPECT_TRUE(DataBytes() == dataBefore);
    EXPECT_TRUE(IndexBytes() == indexBefore);
    EXPECT_EQ(table->RecordCount(), kRecordsBefore);
    EXPECT_EQ(ReadValue(*table, 1), 1);
    user.Close(table);
  }
  EXPECT_TRUE(DataBytes() == dataBefore);
  EXPECT_TRUE(IndexBytes() == indexBefore);

  // A shared open with the header checks passes and finds the old records.
  GetDataEngine().MaxDataBufferSize = savedBufferSize;
  TSessionOnFolder reader(folder);
  TDataTable* table = reader.Open("Orders");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RecordCount(), kRecordsBefore);
  EXPECT_EQ(table->PhysicalRecordsUsed(), kRecordsBefore);
  for (std::int32_t n : {1, kRecordsBefore / 2, kRecordsBefore}) EXPECT_EQ(ReadValue(*table, n), n);
  reader.Close(table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableRollback,
    ::testing::Values(TRollbackCase{true, true, false}, TRollbackCase{true, true, true},
                      TRollbackCase{true, false, false}, TRollbackCase{true, false, true},
                      TRollbackCase{false, true, false}, TRollbackCase{false, true, true},
                      TRollbackCase{false, false, false}, TRollbackCase{false, false, true}));

}  // namespace
}  // namespace tarvel
