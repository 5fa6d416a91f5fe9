// The table's part of a transaction: a rollback leaves the table files
// byte for byte as they were before the start, however many changes the
// transaction made and whatever the size of the buffer cache.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/CommitJournal.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ErrorOf;
using testutil::TChild;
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

// ---- a process killed inside a commit --------------------------------------

// Kills the process at the Nth write (pwrite or truncate) after it is
// armed: before the write, or after writing half of its bytes. Counts the
// armed writes of LongWrite bytes.
class TKillAtWrite : public os::TFileSystem {
 public:
  TKillAtWrite(int KillAt, bool HalfWrite, std::size_t LongWrite = 0)
      : FKillAt(KillAt), FHalfWrite(HalfWrite), FLongWrite(LongWrite) {
    os::SetFileSystem(this);
  }
  ~TKillAtWrite() override { os::SetFileSystem(nullptr); }
  void Arm() { FArmed = true; }
  int LongWrites() const { return FLongWrites; }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    if (FArmed && count == FLongWrite) ++FLongWrites;
    if (Reached()) {
      if (FHalfWrite) (void)os::DefaultFileSystem().PWrite(fd, buffer, count / 2, offset);
      ::raise(SIGKILL);
    }
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    if (Reached()) ::raise(SIGKILL);
    return os::DefaultFileSystem().FTruncate(fd, length);
  }

 private:
  bool Reached() { return FArmed && ++FWrites == FKillAt; }
  int FKillAt;
  bool FHalfWrite;
  std::size_t FLongWrite;
  bool FArmed = false;
  int FWrites = 0;
  int FLongWrites = 0;
};

constexpr std::int32_t kCommitted = 3;           // records before the transaction
constexpr std::int32_t kTransactionAppends = 5;  // records the transaction appends

// The small table with a MEMO field, so that it has all three files.
TCreateTableParams TableWithBlobs() {
  TCreateTableParams params = SmallTableParams();
  params.FieldDefinitions.push_back(testutil::MakeField(2, "Notes", dtBlob, stMemo));
  testutil::LayoutFields(params.FieldDefinitions);
  return params;
}

// One more page of the primary index and one more BLOB block, changed, as
// an insert that grows the index and stores a BLOB would add them.
void AppendPageAndBlock(TDataTable& Table) {
  TPage* page = nullptr;
  ASSERT_TRUE(Table.GetPage(nullptr, 0, Table.PhysicalPagesUsed() + 1, page));
  page->SetIsDirty(true);
  Table.PutPage(page);
  TBlock* block = nullptr;
  ASSERT_TRUE(Table.GetBlock(nullptr, Table.PhysicalBlocksUsed() + 1, false, 0, block));
  std::memset(block->Buffer(), 0x33, static_cast<std::size_t>(block->Size()));
  block->SetIsDirty(true);
  Table.PutBlock(block);
}

// Each file's size on disk against the size its header describes.
void ExpectFilesEndAtTheirHeaders(const TTableFolder& Folder, const TDataTable& Table) {
  EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(Folder.File("Orders.dat")).size()),
            Table.DataFileSize());
  EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(Folder.File("Orders.idx")).size()),
            Table.IndexFileSize());
  EXPECT_EQ(static_cast<std::int64_t>(ReadFileBytes(Folder.File("Orders.blb")).size()),
            Table.BlobFileSize());
}

// Regression: a process killed between a commit's block writes and its
// header write left the data file longer than its header, and every later
// open refused the table with 8961. The header is the commit point: the
// table opens with the records of the header, the space past the end of
// each file (data, index and BLOB) is cut off at the next exclusive open,
// and appends go on from there.
TEST(TableCommitKilled, EveryWriteOfACommitLeavesATableThatOpens) {
  TTableFolder folder;
  {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", TableWithBlobs());
    for (std::int32_t i = 1; i <= kCommitted; ++i) AppendRecord(*table, i * 10);
    maker.Close(table);
  }
  const std::vector<std::string> files{"Orders.dat", "Orders.idx", "Orders.blb"};
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& name : files) before.push_back(ReadFileBytes(folder.File(name)));
  int killedCommits = 0;
  bool completed = false;
  for (int killAt = 1; !completed && killAt <= 20; ++killAt) {
    for (bool halfWrite : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
      for (std::size_t f = 0; f < files.size(); ++f) {
        testutil::WriteFileBytes(folder.File(files[f]), 0, before[f]);
        testutil::TruncateFile(folder.File(files[f]), static_cast<std::int64_t>(before[f].size()));
      }
      TChild child([&](TChild&) {
        TKillAtWrite killer(killAt, halfWrite);
        TSessionOnFolder session(folder);
        TDataTable* table = session.Open("Orders");
        session.Directory().StartTransaction(false, nullptr);
        table->WriteLockTable();
        for (std::int32_t i = 1; i <= kTransactionAppends; ++i) {
          AppendRecord(*table, 1000 + i);
          AppendPageAndBlock(*table);
        }
        table->WriteUnlockTable();
        killer.Arm();
        session.Directory().CommitTransaction(false, true, false);
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      if (status == 0) {
        completed = true;
      } else {
        ASSERT_EQ(status, 100) << "the child failed, it was not killed";
        ++killedCommits;
      }

      // Any process opens the table, with every record or with none of the
      // transaction's.
      std::int32_t count = 0;
      {
        TSessionOnFolder reader(folder);
        TDataTable* table = nullptr;
        ASSERT_EQ(ErrorOf([&] { table = reader.Open("Orders"); }), 0);
        count = table->RecordCount();
        ASSERT_TRUE(count == kCommitted || count == kCommitted + kTransactionAppends) << count;
        for (std::int32_t n = 1; n <= count; ++n)
          EXPECT_EQ(ReadValue(*table, n), n <= kCommitted ? n * 10 : 1000 + n - kCommitted);
        reader.Close(table);
      }
      // The next exclusive open cuts what the header does not count; an
      // append goes on after the counted records.
      {
        TSessionOnFolder owner(folder);
        TDataTable* table = owner.Open("Orders", true);
        ExpectFilesEndAtTheirHeaders(folder, *table);
        EXPECT_EQ(AppendRecord(*table, 7), count + 1);
        owner.Close(table);
      }
      TSessionOnFolder again(folder);
      TDataTable* table = again.Open("Orders");
      EXPECT_EQ(table->RecordCount(), count + 1);
      EXPECT_EQ(ReadValue(*table, count + 1), 7);
      again.Close(table);
      if (completed) break;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(killedCommits, 6);  // at least a block run and a header per file
}

// ---- a commit whose ranges go to the files in pieces ----------------------

// Records of about a KiB, every third one changed by the transaction: the
// changes of a table lie closer than the joined gap, so that its data file
// has one before-image of over 1 MiB, which the commit writes in pieces of
// the longest joined write.
constexpr std::int32_t kWideRecords = 1200;
constexpr std::int32_t kWideStep = 3;

TCreateTableParams WideTableParams() {
  TCreateTableParams params = SmallTableParams();
  for (const std::uint16_t field : {2, 3})
    params.FieldDefinitions.push_back(
        testutil::MakeField(field, "Filler" + std::to_string(field), dtBytes, 0, 500));
  testutil::LayoutFields(params.FieldDefinitions);
  return params;
}

// A commit over two tables, each with a range written in pieces, killed at
// each of its writes (whole, and half written): the next process finds
// both tables with every old value or both with every new one, and where
// they are old the journal has put every byte of their files back.
TEST(TableCommitKilled, ACommitOfRangesWrittenInPiecesLeavesBothTablesOldOrNew) {
  TTableFolder folder;
  const std::vector<std::string> tables{"Left", "Right"};
  {
    TSessionOnFolder maker(folder);
    for (const std::string& name : tables) {
      TDataTable* table = maker.Create(name, WideTableParams());
      for (std::int32_t n = 1; n <= kWideRecords; ++n) AppendRecord(*table, n);
      maker.Close(table);
    }
  }
  std::vector<std::string> files;
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& name : tables)
    for (const char* extension : {".dat", ".idx"}) {
      files.push_back(folder.File(name + extension));
      before.push_back(ReadFileBytes(files.back()));
    }
  ASSERT_GT(before[0].size(), std::size_t{1} << 20);
  const auto valueAfter = [](std::int32_t n, bool New) {
    return New && (n - 1) % kWideStep == 0 ? -n : n;
  };
  int kills = 0;
  bool completed = false;
  for (int killAt = 1; !completed && killAt <= 60; ++killAt) {
    for (const bool halfWrite : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
      for (std::size_t f = 0; f < files.size(); ++f) {
        testutil::WriteFileBytes(files[f], 0, before[f]);
        testutil::TruncateFile(files[f], static_cast<std::int64_t>(before[f].size()));
      }
      TChild child([&](TChild& Self) {
        TKillAtWrite killer(killAt, halfWrite, TCommitJournal::kLongestJoinedWrite);
        TSessionOnFolder session(folder);
        std::vector<TDataTable*> opened;
        for (const std::string& name : tables) opened.push_back(session.Open(name));
        session.Directory().StartTransaction(false, nullptr);
        for (TDataTable* table : opened) {
          table->WriteLockTable();
          for (std::int32_t n = 1; n <= kWideRecords; n += kWideStep)
            testutil::ChangeValue(*table, n, valueAfter(n, true));
          table->WriteUnlockTable();
        }
        killer.Arm();
        session.Directory().CommitTransaction(false, true, false);
        Self.Send(static_cast<char>(killer.LongWrites()));
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const char longWrites = child.Receive();
      const int status = child.Wait();
      if (status == 0) {
        completed = true;
        // A whole piece of the longest write in each table's data file.
        EXPECT_GE(longWrites, 2);
      } else {
        ASSERT_EQ(status, 100) << "the child failed, it was not killed";
        ++kills;
      }
      {
        // Opening the tables puts back what a journal holds. Old: every
        // byte of both tables' files as before the commit; new: every value
        // the commit changed, in both.
        TSessionOnFolder reader(folder);
        std::vector<TDataTable*> opened;
        for (const std::string& name : tables) opened.push_back(reader.Open(name));
        const bool isNew = ReadValue(*opened[0], 1) != 1;
        for (std::size_t t = 0; t < opened.size(); ++t) {
          ASSERT_EQ(opened[t]->RecordCount(), kWideRecords);
          std::int32_t wrong = 0;
          for (std::int32_t n = 1; n <= (isNew ? kWideRecords : 1); ++n)
            if (ReadValue(*opened[t], n) != valueAfter(n, isNew)) ++wrong;
          EXPECT_EQ(wrong, 0) << tables[t] << (isNew ? " new" : " old");
        }
        for (TDataTable* table : opened) reader.Close(table);
        EXPECT_TRUE(isNew || status != 0);
        for (std::size_t f = 0; !isNew && f < files.size(); ++f)
          EXPECT_TRUE(ReadFileBytes(files[f]) == before[f]) << files[f];
      }
      if (completed || ::testing::Test::HasFailure()) break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  std::printf("commit of ranges in pieces: %d kills\n", kills);
  // The journal's writes, then each table's pieces and header.
  EXPECT_GE(kills, 2 * 8);
}

}  // namespace
}  // namespace tarvel
