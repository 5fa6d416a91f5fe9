// Shared open table: create and open through the directory, index file
// recreation, flushing and change signals, transactions, renames, the
// password check, and the lock rules within one process.

#include "engine/database/DataTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/database/DataCursorHooks.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/DataTypes.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/database/FolderJournals.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ChangeValue;
using testutil::ErrorOf;
using testutil::ReadFileBytes;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

std::int32_t StampOnDisk(const TTableFolder& Folder, const std::string& FileName) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Folder.File(FileName));
  std::int32_t stamp = 0;
  if (bytes.size() >= 4) std::memcpy(&stamp, bytes.data(), 4);
  return stamp;
}

class DataTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSessionOnFolder maker(folder);
    maker.Close(maker.Create("Orders", SmallTableParams()));
  }

  TTableFolder folder;
};

TEST_F(DataTableTest, CreatedTableReopensWithItsFactsAndRecords) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  EXPECT_TRUE(table->IsOpen());
  EXPECT_FALSE(table->MissingIndex());
  EXPECT_EQ(table->FieldCount(), 1);
  EXPECT_EQ(table->RecordSize(), 32);  // 25 + 5, rounded up to 8
  EXPECT_EQ(table->IndexCount(), 0);
  EXPECT_EQ(table->Description(), "small");
  EXPECT_NE(table->DataTableLocks(), nullptr);  // shared: a lock-file slot
  EXPECT_EQ(AppendRecord(*table, 41), 1);
  EXPECT_EQ(AppendRecord(*table, 42), 2);
  user.Close(table);

  TSessionOnFolder again(folder);
  table = again.Open("Orders");
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(ReadValue(*table, 2), 42);
  EXPECT_EQ(table->GetLastRecordID(), 2);
}

// An open asks for the table's swap journals and its rollback journal on one
// listing of the folder (a fresh folder is listed for every question
// otherwise); a swap finished on the way changes the folder, so the rollback
// journal is looked for on a new listing. Under its read lock the open looks
// for the rollback journal once more (a commit may have been killed since
// the first look): a fresh folder is listed for that too.
TEST_F(DataTableTest, AnOpenListsTheFolderOnceForItsJournalsAndAgainAfterASwapIsFinished) {
  TSessionOnFolder user(folder);
  TFolderJournals& journals = user.Directory().FolderJournals();
  const int before = journals.Listings();
  TDataTable* table = user.Open("Orders");
  EXPECT_EQ(journals.Listings(), before + 2);
  user.Close(table);

  // A temporary swap journal a killed process left: dropped by the open.
  TSessionOnFolder again(folder);
  TFolderJournals& listed = again.Directory().FolderJournals();
  std::ofstream(folder.File("Orders.swt")) << "partial";
  const int start = listed.Listings();
  table = again.Open("Orders");
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.swt")));
  EXPECT_EQ(listed.Listings(), start + 3);
  EXPECT_EQ(table->FieldCount(), 1);
}

TEST_F(DataTableTest, ExclusiveTableHasNoLockEntry) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders", true);
  EXPECT_EQ(table->DataTableLocks(), nullptr);
  // No lock-file lock is taken for it.
  EXPECT_FALSE(table->ReadLockTable());
  EXPECT_FALSE(table->WriteLockTable());
}

TEST_F(DataTableTest, MissingIndexFileIsRecreatedEmpty) {
  std::filesystem::remove(folder.File("Orders.idx"));
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  EXPECT_TRUE(table->MissingIndex());
  EXPECT_TRUE(std::filesystem::exists(folder.File("Orders.idx")));
  EXPECT_EQ(table->IndexCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.ibk")));
  user.Close(table);
  // The new file is there now; its empty definitions are for repair to
  // rebuild, so only an open without header checks succeeds.
  table = static_cast<TDataTable*>(
      user.Directory().OpenDataTable("Orders", "Orders", false, false, false, false, false, false));
  EXPECT_FALSE(table->MissingIndex());
}

TEST_F(DataTableTest, ShortIndexFileIsKeptAsBackupBeforeRecreation) {
  testutil::TruncateFile(folder.File("Orders.idx"), 100);
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  EXPECT_TRUE(table->MissingIndex());
  ASSERT_TRUE(std::filesystem::exists(folder.File("Orders.ibk")));
  EXPECT_EQ(std::filesystem::file_size(folder.File("Orders.ibk")), 100u);
  EXPECT_GT(std::filesystem::file_size(folder.File("Orders.idx")), 100u);
}

// Regression: a damaged (but complete) index file fails the open and is
// left as it was; only a missing or short file is replaced.
TEST_F(DataTableTest, DamagedIndexHeaderFailsTheOpenAndKeepsTheFile) {
  testutil::WriteFileBytes(folder.File("Orders.idx"), 8, {9});  // version byte
  const std::vector<std::uint8_t> before = ReadFileBytes(folder.File("Orders.idx"));
  TSessionOnFolder user(folder);
  EXPECT_EQ(ErrorOf([&] { user.Open("Orders"); }), TARVEL_BADSIGNATURE);
  EXPECT_EQ(ReadFileBytes(folder.File("Orders.idx")), before);
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.ibk")));
  EXPECT_FALSE(user.Directory().HasOpenTables());
}

// A failed open in a directory that keeps tables open leaves nothing
// holding the table's files.
// An index file that is a FIFO fails the open at once with 11023 instead of
// hanging it (the open runs in a child that an alarm kills).
TEST_F(DataTableTest, IndexFileThatIsAFifoIsRefusedAtOnce) {
  std::filesystem::remove(folder.File("Orders.idx"));
  ASSERT_EQ(::mkfifo(folder.File("Orders.idx").c_str(), 0666), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(5);
    TSessionOnFolder user(folder);
    ::_exit(ErrorOf([&] { user.Open("Orders"); }) == TARVEL_OSENODEV ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A lock file that is a FIFO leaves the folder read-only (tables still
// read), and a write says why: 11023, the device error, not 11013.
TEST_F(DataTableTest, LockFileThatIsAFifoRefusesWritesWithTheDeviceError) {
  {
    TSessionOnFolder writer(folder);
    TDataTable* table = writer.Open("Orders");
    AppendRecord(*table, 7);
    writer.Close(table);
  }
  const std::string lockFile = folder.File(GetDataEngine().LockFileName);
  std::filesystem::remove(lockFile);
  ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(5);
    TSessionOnFolder user(folder);
    TDataTable* table = user.Open("Orders");
    int rc = user.Directory().ReadOnly() && ReadValue(*table, 1) == 7 ? 0 : 2;
    if (rc == 0 && ErrorOf([&] { table->WriteLockTable(); }) != TARVEL_OSENODEV) rc = 3;
    if (rc == 0 && ErrorOf([&] { user.Create("Other", SmallTableParams()); }) != TARVEL_OSENODEV)
      rc = 4;
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Deleting, renaming or restoring a table that another process holds open,
// shared or exclusive, is refused with 11013 as an exclusive open would be,
// and every file of the table stays as it was (that process would otherwise
// go on writing to files that are no longer the table's). Once nobody holds
// it, the same calls succeed.
TEST_F(DataTableTest, TableOpenInAnotherProcessIsNotDeletedRenamedOrRestored) {
  const std::string backupName = folder.PathText() + "\\orders.bak";
  {
    TSessionOnFolder maker(folder);
    ASSERT_TRUE(maker.Directory().Backup(backupName, "", 0, {"Orders"}, false, false));
    // The table now differs from its backup.
    TDataTable* table = maker.Open("Orders");
    AppendRecord(*table, 7);
    maker.Close(table);
  }
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    testutil::TChild child([&](testutil::TChild& self) {
      TSessionOnFolder holder(folder);
      TDataTable* table = holder.Open("Orders", exclusive);
      self.Send('H');
      self.Receive();
      holder.Close(table);
      return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'H');
    const std::vector<std::uint8_t> data = ReadFileBytes(folder.File("Orders.dat"));
    const std::vector<std::uint8_t> index = ReadFileBytes(folder.File("Orders.idx"));
    {
      TSessionOnFolder other(folder);
      TDataDirectory& directory = other.Directory();
      EXPECT_EQ(ErrorOf([&] { directory.DeleteDataTable("Orders"); }), TARVEL_OSEACCES);
      EXPECT_EQ(ErrorOf([&] { directory.RenameDataTable("Orders", &directory, "Moved", false); }),
                TARVEL_OSEACCES);
      EXPECT_FALSE(directory.Restore(backupName, {"Orders"}, false, false));
    }
    EXPECT_EQ(ReadFileBytes(folder.File("Orders.dat")), data);
    EXPECT_EQ(ReadFileBytes(folder.File("Orders.idx")), index);
    EXPECT_FALSE(std::filesystem::exists(folder.File("Moved.dat")));
    child.Send('E');
    EXPECT_EQ(child.Wait(), 0);
  }
  TSessionOnFolder last(folder);
  TDataDirectory& directory = last.Directory();
  EXPECT_TRUE(directory.Restore(backupName, {"Orders"}, false, false));
  TDataTable* restored = last.Open("Orders");
  EXPECT_EQ(restored->RecordCount(), 0);
  last.Close(restored);
  directory.RenameDataTable("Orders", &directory, "Moved", false);
  EXPECT_TRUE(std::filesystem::exists(folder.File("Moved.idx")));
  directory.DeleteDataTable("Moved");
  EXPECT_FALSE(std::filesystem::exists(folder.File("Moved.dat")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.dat")));
}

TEST_F(DataTableTest, FailedOpenInAKeepOpenDirectoryClosesItsFiles) {
  const std::vector<std::uint8_t> good = ReadFileBytes(folder.File("Orders.idx"));
  testutil::WriteFileBytes(folder.File("Orders.idx"), 8, {9});
  TSessionOnFolder keeper(folder, true);
  EXPECT_EQ(ErrorOf([&] { keeper.Open("Orders"); }), TARVEL_BADSIGNATURE);
  testutil::WriteFileBytes(folder.File("Orders.idx"), 0, good);
  TSessionOnFolder other(folder);
  EXPECT_TRUE(other.Open("Orders", true)->IsOpen());
}

TEST_F(DataTableTest, IndexHeaderWriteAlsoMovesTheDataHeaderStamp) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  const std::int32_t dataStamp = StampOnDisk(folder, "Orders.dat");
  table->SetNextFreePageNumber(0);
  table->UpdateHeaderStamps(false, true, false);
  table->FlushBuffers(false, false, false, false, false);
  EXPECT_GT(StampOnDisk(folder, "Orders.idx"), 0);
  EXPECT_EQ(StampOnDisk(folder, "Orders.dat"), dataStamp + 1);
}

TEST_F(DataTableTest, TransactionKeepsChangesInTheCacheUntilCommit) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  AppendRecord(*table, 1);
  const std::vector<std::uint8_t> before = ReadFileBytes(folder.File("Orders.dat"));
  const std::int32_t stamp = table->LastDataUpdateStamp();

  table->StartTransaction();
  ASSERT_TRUE(table->InTransaction());
  AppendRecord(*table, 2);
  table->FlushBuffers(true, true, true, true, true);  // only raises the stamps
  EXPECT_EQ(ReadFileBytes(folder.File("Orders.dat")), before);
  EXPECT_GT(table->LastDataUpdateStamp(), stamp);

  table->RollbackTransaction();
  EXPECT_FALSE(table->InTransaction());
  EXPECT_EQ(table->RecordCount(), 1);  // header re-read from disk

  table->StartTransaction();
  AppendRecord(*table, 3);
  table->CommitTransaction(true, true);
  EXPECT_FALSE(table->InTransaction());
  EXPECT_NE(ReadFileBytes(folder.File("Orders.dat")), before);
  TSessionOnFolder other(folder);
  TDataTable* seen = other.Open("Orders");
  EXPECT_EQ(seen->RecordCount(), 2);
  EXPECT_EQ(ReadValue(*seen, 2), 3);
}

TEST_F(DataTableTest, CheckpointCommitKeepsTheTransactionAndItsRecordLocks) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  AppendRecord(*table, 1);
  table->StartTransaction();
  table->LockRecord(1);
  table->UnlockRecord(1);
  EXPECT_TRUE(table->CheckForTransactionRecordLock(1));
  table->CommitTransaction(false, false);
  EXPECT_TRUE(table->InTransaction());
  EXPECT_TRUE(table->CheckForTransactionRecordLock(1));
  table->CommitTransaction(false, true);
  EXPECT_FALSE(table->CheckForTransactionRecordLock(1));
}

TEST_F(DataTableTest, NextRecordIDWrapsToOne) {
  TSessionOnFolder user(folder);
  TDataTable* table = user.Open("Orders");
  table->SetLastRecordID(INT_MAX);
  EXPECT_EQ(table->GetNextRecordID(), 1);
}

TEST_F(DataTableTest, RenameWithBackupExtensionsReplacesAnOldBackup) {
  {
    std::FILE* f = std::fopen(folder.File("Orders.dbk").c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  const auto dataSize = std::filesystem::file_size(folder.File("Orders.dat"));
  TSessionOnFolder user(folder);
  user.Directory().RenameDataTable("Orders", &user.Directory(), "Orders", true);
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.dat")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("Orders.idx")));
  EXPECT_EQ(std::filesystem::file_size(folder.File("Orders.dbk")), dataSize);
  EXPECT_TRUE(std::filesystem::exists(folder.File("Orders.ibk")));
}

TEST_F(DataTableTest, KeptOpenTableKeepsItsFilesAfterTheLastClose) {
  TSessionOnFolder user(folder, true);
  TDataTable* table = user.Open("Orders");
  user.Close(table);
  ASSERT_TRUE(user.Directory().HasOpenTables());
  EXPECT_TRUE(table->IsOpen());
  EXPECT_TRUE(table->DataFile()->IsOpen());
  EXPECT_EQ(table->UseCount(), 0);
}

// Counts the reads of files and the views made of them.
class TReadAndViewCounter : public os::TFileSystem {
 public:
  TReadAndViewCounter() : FPrevious(os::SetFileSystem(this)) {}
  ~TReadAndViewCounter() override { os::SetFileSystem(FPrevious); }
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    ++Reads;
    return os::DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
  void* MapShared(int fd, std::size_t length) override {
    ++Maps;
    return os::DefaultFileSystem().MapShared(fd, length);
  }
  int Reads = 0;
  int Maps = 0;

 private:
  os::TFileSystem* FPrevious;
};

// An open that reads its headers and closes again maps no view of its
// files (a view costs a flush of the address translations when it goes);
// an open that goes on reading its headers is served from the views, with
// no read, and sees what another session wrote.
TEST_F(DataTableTest, OnlyAnOpenThatGoesOnReadingTakesTheFileViews) {
  // From the first shared open on: a view made then would be kept for the
  // later opens, which would then map nothing whatever they read.
  TReadAndViewCounter counting;
  {
    TSessionOnFolder writer(folder);
    TDataTable* table = writer.Open("Orders");
    AppendRecord(*table, 7);
    writer.Close(table);
  }
  TSessionOnFolder user(folder);
  for (int pass = 0; pass < 2; ++pass) {
    TDataTable* table = user.Open("Orders");
    EXPECT_EQ(ReadValue(*table, 1), 7);
    user.Close(table);
  }
  EXPECT_GT(counting.Reads, 0);
  EXPECT_EQ(counting.Maps, 0);

  TDataTable* table = user.Open("Orders");
  // Each round reads the data and the index header once: more rounds than
  // an open reads without the views (TBufferedFile::kReadsBeforeViews).
  for (int round = 0; round < 16; ++round) table->FreeBuffers(false, true, false);
  const int readsBefore = counting.Reads;
  for (int round = 0; round < 3; ++round) table->FreeBuffers(false, true, false);
  EXPECT_EQ(counting.Reads, readsBefore);
  {
    TSessionOnFolder other(folder);
    TDataTable* theirs = other.Open("Orders");
    ChangeValue(*theirs, 1, 8);
    theirs->FlushBuffers(true, false, false, false, false);
    other.Close(theirs);
  }
  table->FreeBuffers(false, true, false);
  EXPECT_EQ(ReadValue(*table, 1), 8);
  user.Close(table);
}

// A folder on read-only media: every open for writing or creating under
// Root fails with EROFS (root ignores permission bits, so the tests make
// the medium read-only through the file-system seam instead).
class TReadOnlyMedium : public os::TFileSystem {
 public:
  explicit TReadOnlyMedium(std::string Root) : FRoot(std::move(Root)) {
    FPrevious = os::SetFileSystem(this);
  }
  ~TReadOnlyMedium() override { os::SetFileSystem(FPrevious); }
  int Open(const char* path, int flags, mode_t mode) override {
    if (std::string(path).rfind(FRoot, 0) == 0 &&
        ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0)) {
      errno = EROFS;
      return -1;
    }
    return os::DefaultFileSystem().Open(path, flags, mode);
  }

 private:
  std::string FRoot;
  os::TFileSystem* FPrevious = nullptr;
};

// Regression: a read-only table took a write lock, an append and a flush
// without complaint, and the record was gone after a reopen. Every write
// is refused with 11013 where it is made, and the files keep their bytes.
TEST_F(DataTableTest, WritesToAReadOnlyTableAreRefusedAtTheWrite) {
  {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Open("Orders");
    AppendRecord(*table, 41);
    maker.Close(table);
  }
  const std::vector<std::uint8_t> dataBefore = ReadFileBytes(folder.File("Orders.dat"));
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    {
      TReadOnlyMedium medium(folder.Native());
      TSessionOnFolder user(folder);
      TDataTable* table = user.Open("Orders", exclusive);
      ASSERT_TRUE(table->ReadOnly());
      EXPECT_EQ(ReadValue(*table, 1), 41);  // reading works

      EXPECT_EQ(ErrorOf([&] { table->WriteLockTable(); }), TARVEL_OSEACCES);
      TRecord* record = nullptr;
      EXPECT_EQ(ErrorOf([&] { table->GetRecord(nullptr, 2, false, 0, record); }),
                TARVEL_OSEACCES);
      EXPECT_EQ(table->PhysicalRecordsUsed(), 1);

      ASSERT_TRUE(table->GetRecord(nullptr, 1, false, 0, record));
      record->Buffer()[table->GetFieldDefinitionByPos(1)->Offset + 1] = 99;
      record->SetIsDirty(true);
      EXPECT_EQ(ErrorOf([&] { table->PutRecord(record); }), TARVEL_OSEACCES);
      EXPECT_EQ(ReadValue(*table, 1), 41);  // the change was dropped

      table->IncRecordCount();
      EXPECT_EQ(ErrorOf([&] { table->FlushBuffers(false, false, false, false, false); }),
                TARVEL_OSEACCES);
      EXPECT_EQ(table->RecordCount(), 1);  // the header as the file has it
      // With nothing to write, a flush has nothing to refuse.
      table->FlushBuffers(false, false, false, false, false);
      user.Close(table);
    }
    EXPECT_EQ(ReadFileBytes(folder.File("Orders.dat")), dataBefore);
    TSessionOnFolder again(folder);
    TDataTable* table = again.Open("Orders");
    EXPECT_FALSE(table->ReadOnly());
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(ReadValue(*table, 1), 41);
    again.Close(table);
  }
}

TEST(DataTablePassword, EncryptedTableOpensOnlyWithItsPassword) {
  TTableFolder folder;
  TCreateTableParams params = SmallTableParams();
  params.Encrypted = true;
  params.Password = "secret";
  {
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Vault", params);
    EXPECT_TRUE(table->Encrypted());
    AppendRecord(*table, 7);
    maker.Close(table);
  }
  TSessionOnFolder stranger(folder);
  EXPECT_EQ(ErrorOf([&] { stranger.Open("Vault"); }), TARVEL_NOTSUFFTABLERIGHTS);

  TSessionOnFolder owner(folder);
  owner.Session().AddPassword("secret");
  TDataTable* table = owner.Open("Vault");
  EXPECT_EQ(table->Password(), "secret");
  EXPECT_EQ(ReadValue(*table, 1), 7);
}

// ---- locks within one process (two sessions on one folder) ----------------------------

class TableLockTest : public DataTableTest {
 protected:
  void SetUp() override {
    DataTableTest::SetUp();
    first = std::make_unique<TSessionOnFolder>(folder);
    second = std::make_unique<TSessionOnFolder>(folder);
    a = first->Open("Orders");
    for (int i = 1; i <= 6; ++i) AppendRecord(*a, i);
    b = second->Open("Orders");
  }
  void TearDown() override {
    second.reset();
    first.reset();
  }

  std::unique_ptr<TSessionOnFolder> first, second;
  TDataTable* a = nullptr;
  TDataTable* b = nullptr;
};

TEST_F(TableLockTest, RecordLockRules) {
  EXPECT_FALSE(a->LockRecord(5));
  EXPECT_TRUE(a->RecordIsLocked(5));
  EXPECT_EQ(ErrorOf([&] { a->LockRecord(5); }), TARVEL_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { a->LockRecord(0); }), TARVEL_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { b->LockRecord(5); }), TARVEL_RECLOCKFAILED);
  EXPECT_FALSE(b->RecordIsLocked(5));  // a failed lock changes nothing
  EXPECT_EQ(ErrorOf([&] { a->UnlockRecord(4); }), TARVEL_UNLOCKFAILED);
  a->UnlockRecord(5);
  EXPECT_FALSE(a->RecordIsLocked(5));
  b->LockRecord(5);
  EXPECT_TRUE(b->RecordIsLocked(5));
}

TEST_F(TableLockTest, RecordBeyondTheBitmapGrowsIt) {
  const std::int32_t far = TDataTable::kInitialRecordLockBits + 10;
  EXPECT_FALSE(a->CheckForRecordLock(far));
  a->LockRecord(far);
  EXPECT_TRUE(a->CheckForRecordLock(far));
  a->UnlockRecord(far);
  EXPECT_EQ(ErrorOf([&] { a->LockRecord(INT_MAX); }), TARVEL_RECLOCKFAILED);
}

TEST_F(TableLockTest, TableLockExcludesRecordLocks) {
  a->LockRecord(2);
  EXPECT_EQ(ErrorOf([&] { a->LockTable(); }), TARVEL_LOCKED);
  EXPECT_EQ(ErrorOf([&] { b->LockTable(); }), TARVEL_LOCKED);  // a holds record 2
  a->UnlockRecord(2);
  a->LockTable();
  EXPECT_TRUE(a->TableIsLocked());
  EXPECT_FALSE(a->LockRecord(3));  // covered: nothing recorded
  EXPECT_FALSE(a->CheckForRecordLock(3));
  EXPECT_EQ(ErrorOf([&] { b->LockRecord(3); }), TARVEL_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { a->LockTable(); }), TARVEL_LOCKED);
  a->UnlockTable();
  EXPECT_EQ(ErrorOf([&] { a->UnlockTable(); }), TARVEL_UNLOCKFAILED);
  b->LockRecord(3);
}

TEST_F(TableLockTest, TransactionKeepsReleasedLocksUntilItEnds) {
  a->StartTransaction();
  a->LockRecord(5);
  a->UnlockRecord(5);
  EXPECT_FALSE(a->RecordIsLocked(5));
  EXPECT_EQ(ErrorOf([&] { b->LockRecord(5); }), TARVEL_RECLOCKFAILED);
  a->LockRecord(5);  // re-locked at once, no physical lock needed
  EXPECT_TRUE(a->RecordIsLocked(5));
  EXPECT_FALSE(a->CheckForTransactionRecordLock(5));
  a->UnlockRecord(5);
  a->CommitTransaction(false, true);
  b->LockRecord(5);
}

// Intermediate commits of a long statement write its changes but keep
// every record it changed locked for the others until the final commit.
TEST_F(TableLockTest, CheckpointCommitKeepsKeptRecordsLockedForOthers) {
  const std::int32_t records[] = {2, 3, 5};
  a->StartTransaction();
  for (const std::int32_t n : records) {
    a->LockRecord(n);
    a->UnlockRecord(n);
  }
  a->CommitTransaction(false, false);
  a->CommitTransaction(false, false);
  for (const std::int32_t n : records) {
    EXPECT_TRUE(a->CheckForTransactionRecordLock(n)) << n;
    EXPECT_FALSE(a->RecordIsLocked(n)) << n;
    EXPECT_EQ(ErrorOf([&] { b->LockRecord(n); }), TARVEL_RECLOCKFAILED) << n;
  }
  b->LockRecord(4);  // never locked by a
  a->CommitTransaction(false, true);
  for (const std::int32_t n : records) {
    EXPECT_FALSE(a->CheckForTransactionRecordLock(n)) << n;
    b->LockRecord(n);
  }
}

// A commit that keeps its locks (an implicit transaction's intermediate
// commit) leaves every released record kept and locked against others and
// every held record held; the final commit frees the released ones.
TEST_F(TableLockTest, CheckpointKeepsReleasedAndHeldRecordsAndTheEndFreesThem) {
  const std::vector<std::int32_t> released = {3, 4, 9};
  const std::int32_t held = 5;
  a->StartTransaction();
  for (std::int32_t n : {3, 4, 5, 9}) a->LockRecord(n);
  for (std::int32_t n : released) a->UnlockRecord(n);
  for (int checkpoint = 0; checkpoint < 2; ++checkpoint) {
    SCOPED_TRACE("checkpoint " + std::to_string(checkpoint));
    a->CommitTransaction(false, false);
    EXPECT_TRUE(a->InTransaction());
    for (std::int32_t n : released) {
      EXPECT_TRUE(a->CheckForTransactionRecordLock(n)) << n;
      EXPECT_FALSE(a->CheckForRecordLock(n)) << n;
      EXPECT_EQ(ErrorOf([&] { b->LockRecord(n); }), TARVEL_RECLOCKFAILED) << n;
    }
    EXPECT_TRUE(a->CheckForRecordLock(held));
    EXPECT_FALSE(a->CheckForTransactionRecordLock(held));
    EXPECT_EQ(ErrorOf([&] { b->LockRecord(held); }), TARVEL_RECLOCKFAILED);
  }
  a->UnlockRecord(held);
  a->CommitTransaction(false, true);
  for (std::int32_t n : {3, 4, 5, 9}) {
    EXPECT_FALSE(a->CheckForTransactionRecordLock(n)) << n;
    EXPECT_EQ(ErrorOf([&] { b->LockRecord(n); }), 0) << n;
  }
}

TEST_F(TableLockTest, TableUnlockInATransactionHoldsUntilRollback) {
  a->StartTransaction();
  a->LockTable();
  a->UnlockTable();
  EXPECT_FALSE(a->TableIsLocked());
  EXPECT_TRUE(a->TransactionTableLock());
  EXPECT_EQ(ErrorOf([&] { b->LockTable(); }), TARVEL_LOCKED);
  a->RollbackTransaction();
  EXPECT_FALSE(a->TransactionTableLock());
  b->LockTable();
}

TEST_F(TableLockTest, SemaphoreRangeAndConflicts) {
  const std::int32_t last = static_cast<std::int32_t>(GetDataEngine().SemaphoreLockRange);
  EXPECT_FALSE(a->LockSemaphore(0));
  EXPECT_FALSE(a->LockSemaphore(last + 1));
  EXPECT_TRUE(a->LockSemaphore(last));
  EXPECT_FALSE(b->LockSemaphore(last));
  EXPECT_TRUE(b->LockSemaphore(1));  // semaphores do not touch records
  b->LockRecord(1);
  EXPECT_FALSE(b->UnlockSemaphore(0));
  EXPECT_TRUE(a->UnlockSemaphore(last));
  EXPECT_TRUE(b->LockSemaphore(last));
  b->UnlockAllSemaphores();
  EXPECT_FALSE(b->SemaphoreIsLocked(1));
  EXPECT_TRUE(a->LockSemaphore(1));
}

TEST_F(TableLockTest, ClosingTheLastUseReleasesEveryLock) {
  a->LockRecord(2);
  EXPECT_TRUE(a->LockSemaphore(9));
  first->Close(a);
  b->LockRecord(2);
  EXPECT_TRUE(b->LockSemaphore(9));
}

// ---- remote table facts ------------------------------------------------------------------

// The two Booleans that open a table's static facts are one byte each; a
// reply that holds anything else there is refused as damaged before any
// fact is taken.
TEST(DataTableRemote, StaticInfoRefusesAReplyWithoutItsBooleanBytes) {
  using R = testing::TFakeRemoteSession;
  R session;
  session.Replies.push_back({0, 0, {R::Int32(9), R::Byte(0)}});
  TDataDirectory* directory = session.OpenDataDirectory("Sales", "", false, false, true);
  TDataTable table(directory);
  for (const auto& values : {std::vector<std::string>{""},
                             std::vector<std::string>{R::Byte(1), ""}}) {
    session.Replies.push_back({0, 0, values});
    std::uint16_t callbackType = 0;
    session.Receive(callbackType);
    EXPECT_EQ(ErrorOf([&] { table.UnpackStaticTableInfo(); }), TARVEL_REMOTEINVREQUEST);
    EXPECT_FALSE(table.ReadOnly());
  }
}

// ---- table names ---------------------------------------------------------------------------

// A table name given to a directory is a name in its folder, never a path:
// names that would lead out of the folder (delimiters, ".."), name a file by
// its extension alone (".", blank) or hold control characters are refused
// with 11013 by every operation, and nothing outside the folder is touched.
// A name longer than the file system holds gives the same 11013.
TEST(DataDirectoryNames, TableNamesArePlainNamesOfTheFolder) {
  TTableFolder folder;
  std::filesystem::create_directory(folder.File("inner"));
  {
    TSessionOnFolder outer(folder);
    outer.Close(outer.Create("escape", SmallTableParams()));
  }
  const std::vector<std::uint8_t> escapeBytes = ReadFileBytes(folder.File("escape.dat"));
  const TCreateTableParams params = SmallTableParams();
  TDataSession session(&GetDataEngine());
  TDataDirectory* dir =
      session.OpenDataDirectory("Inner", folder.PathText() + "\\inner", false, false, true);
  dir->CloseDataTable(dir->CreateDataTable("inside", &params, false, false), true, false, false,
                      false);
  const std::string bad[] = {"..\\escape", "../escape", "sub\\..\\..\\escape", ".", "..", "",
                             "   ", std::string("a\x01b"), "a\tb", "inside/"};
  for (const std::string& name : bad) {
    SCOPED_TRACE("name '" + name + "'");
    EXPECT_EQ(ErrorOf([&] { dir->CreateDataTable(name, &params, false, false); }),
              TARVEL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] {
                dir->OpenDataTable(name, name, false, false, false, false, false, true);
              }),
              TARVEL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { dir->DeleteDataTable(name); }), TARVEL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { dir->RenameDataTable(name, dir, "moved", false); }),
              TARVEL_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { dir->RenameDataTable("inside", dir, name, false); }),
              TARVEL_OSEACCES);
    EXPECT_FALSE(dir->DataTableExists(name, false, false));
  }
  EXPECT_EQ(ErrorOf([&] { dir->CreateDataTable(std::string(300, 'x'), &params, false, false); }),
            TARVEL_OSEACCES);
  session.CloseDataDirectory(dir, true);
  // The outer table is untouched, the inner folder holds only its own table.
  EXPECT_EQ(ReadFileBytes(folder.File("escape.dat")), escapeBytes);
  EXPECT_TRUE(std::filesystem::exists(folder.File("escape.idx")));
  std::vector<std::string> inner, outerFiles;
  for (const auto& e : std::filesystem::directory_iterator(folder.File("inner")))
    inner.push_back(e.path().filename().string());
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(inner, (std::vector<std::string>{"inside.dat", "inside.idx", "tarvel.lck"}));
  for (const auto& e : std::filesystem::directory_iterator(folder.Native()))
    outerFiles.push_back(e.path().filename().string());
  std::sort(outerFiles.begin(), outerFiles.end());
  EXPECT_EQ(outerFiles, (std::vector<std::string>{"escape.dat", "escape.idx", "inner", "tarvel.lck"}));
}

// ---- header repair -------------------------------------------------------------------------

bool CollectLine(TClientData Lines, const std::string& Text) {
  static_cast<std::vector<std::string>*>(Lines)->push_back(Text);
  return true;
}

// A damaged index page size or BLOB block size in the data header fails a
// normal open with 8961, while an open without header checks (the repair's)
// gets through to the header repair, which resets the size to its default
// (4,096 and 512); the repaired table opens normally.
TEST(DataTableRepair, DamagedPageAndBlockSizesAreRepairedToTheirDefaults) {
  TTableFolder folder;
  TCreateTableParams params = SmallTableParams();
  params.FieldDefinitions.push_back(testutil::MakeField(2, "Notes", dtBlob, stMemo));
  testutil::LayoutFields(params.FieldDefinitions);
  params.BlobBlockSize = 1024;
  {
    TSessionOnFolder maker(folder);
    maker.Close(maker.Create("Notes", params));
  }
  constexpr std::int64_t kBlobBlockSizeAt = 51, kIndexPageSizeAt = 59;
  const struct {
    std::int64_t Offset;
    std::int32_t Value;
  } cases[] = {{kIndexPageSizeAt, 0},      {kIndexPageSizeAt, 100000}, {kIndexPageSizeAt, -4096},
               {kBlobBlockSizeAt, 7},      {kBlobBlockSizeAt, -1},     {kBlobBlockSizeAt, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Offset) + ": " + std::to_string(c.Value));
    {
      std::fstream data(folder.File("Notes.dat"), std::ios::binary | std::ios::in | std::ios::out);
      data.seekp(c.Offset);
      data.write(reinterpret_cast<const char*>(&c.Value), 4);
    }
    TSessionOnFolder user(folder);
    std::vector<std::string> lines;
    user.Directory().SetLogCallback(&lines, CollectLine);
    EXPECT_EQ(ErrorOf([&] { user.Open("Notes"); }), TARVEL_HEADERCORRUPT);
    auto* table = static_cast<TDataTable*>(
        user.Directory().OpenDataTable("Notes", "Notes", true, false, false, false, false, false));
    bool dataValid = true, indexValid = false, blobValid = false;
    table->RepairHeaders(nullptr, true, dataValid, indexValid, blobValid);
    EXPECT_FALSE(dataValid);
    const std::string line = c.Offset == kIndexPageSizeAt
                                 ? "Invalid index page size in table header"
                                 : "Invalid BLOB block size in table header";
    EXPECT_EQ(lines, std::vector<std::string>{line});
    lines.clear();
    table->RepairHeaders(nullptr, false, dataValid, indexValid, blobValid);
    EXPECT_EQ(lines, std::vector<std::string>{line + ", error fixed"});
    // The first case resets the page size from 1,024 to 4,096 for good.
    EXPECT_EQ(table->IndexPageSize(), 4096);
    EXPECT_EQ(table->BlobBlockSize(), c.Offset == kBlobBlockSizeAt ? 512 : 1024);
    user.Close(table);
    TDataTable* repaired = nullptr;
    EXPECT_EQ(ErrorOf([&] { repaired = user.Open("Notes"); }), 0);
    if (repaired != nullptr) user.Close(repaired);
  }
}

// ---- creation ----------------------------------------------------------------------------

// A process killed at any write of a table's creation leaves either no
// table under the name or the whole table: never a data file without its
// index or BLOB file, nor one whose index file is half written. The child
// dies at its Nth write, for N = 0, 1, ... until the creation completes.
TEST(DataTableCreate, ProcessKilledAtAnyWriteLeavesNoHalfMadeTable) {
  class TDieAtWrite : public os::TFileSystem {
   public:
    explicit TDieAtWrite(int Writes) : FLeft(Writes) {}
    ssize_t PWrite(int Fd, const void* Buffer, std::size_t Count, off_t Offset) override {
      if (FLeft-- == 0) ::_exit(3);
      return os::DefaultFileSystem().PWrite(Fd, Buffer, Count, Offset);
    }

   private:
    int FLeft;
  };
  TTableFolder folder;
  { TSessionOnFolder lockFileMaker(folder); }
  TCreateTableParams params = SmallTableParams();
  params.FieldDefinitions.push_back(testutil::MakeField(2, "Notes", dtBlob, stMemo));
  testutil::LayoutFields(params.FieldDefinitions);
  namespace fs = std::filesystem;
  for (int writes = 0;; ++writes) {
    ASSERT_LT(writes, 200);
    SCOPED_TRACE("killed at write " + std::to_string(writes));
    const pid_t pid = ::fork();
    if (pid == 0) {
      TDieAtWrite die(writes);
      try {
        TSessionOnFolder session(folder);
        os::SetFileSystem(&die);
        session.Create("Made", params);
      } catch (const ETarvelEngineError& e) {
        std::fprintf(stderr, "create raised %u: %s\n", e.ErrorCode, e.what());
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == 3) << code;
    if (code == 0) { EXPECT_TRUE(fs::exists(folder.File("Made.dat"))); }
    if (fs::exists(folder.File("Made.dat"))) {
      EXPECT_TRUE(fs::exists(folder.File("Made.idx")));
      EXPECT_TRUE(fs::exists(folder.File("Made.blb")));
      TSessionOnFolder user(folder);
      TDataTable* table = nullptr;
      EXPECT_EQ(ErrorOf([&] { table = user.Open("Made"); }), 0);
      if (table != nullptr) {
        EXPECT_FALSE(table->MissingIndex());
        user.Close(table);
      }
    }
    if (code == 0) break;
    for (const auto& entry : fs::directory_iterator(folder.Native())) {
      const std::string name = entry.path().filename().string();
      if (name != "tarvel.lck") fs::remove(entry.path());
    }
  }
}

// ---- what the table asks of its cursor ------------------------------------------------------

// Cursor hooks that answer fixed counts, collect log lines and serve a
// local reply, recording the cursor they were asked about.
class TRecordingCursorHooks : public TDataCursorHooks {
 public:
  std::int32_t ReadAhead(TDataCursor* DataCursor, std::int32_t Count,
                         std::uint8_t Direction) override {
    Asked = DataCursor;
    LastCount = Count;
    LastDirection = Direction;
    return RecordAnswer;
  }
  std::int32_t GetReadAheadBlocks(TDataCursor* DataCursor, std::int32_t Count) override {
    Asked = DataCursor;
    return std::min(BlockAnswer, Count);
  }
  bool DoLog(TDataCursor* DataCursor, const std::string& Text) override {
    Asked = DataCursor;
    Lines.push_back(Text);
    return true;
  }
  std::int32_t LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                           std::int32_t BufferSize) override {
    Asked = DataCursor;
    const std::int32_t count = std::min<std::int32_t>(BufferSize, 4);
    std::memcpy(Buffer, "\x2a\0\0\0", static_cast<std::size_t>(count));
    return count;
  }
  TDataCursor* Asked = nullptr;
  std::int32_t LastCount = 0;
  std::uint8_t LastDirection = 0;
  std::int32_t RecordAnswer = 0;
  std::int32_t BlockAnswer = 0;
  std::vector<std::string> Lines;
};

class TInstalledCursorHooks {
 public:
  explicit TInstalledCursorHooks(TDataCursorHooks* Hooks)
      : FPrevious(SetDataCursorHooks(Hooks)) {}
  ~TInstalledCursorHooks() { SetDataCursorHooks(FPrevious); }

 private:
  TDataCursorHooks* FPrevious;
};

// The table's read-ahead counts, log lines and local reply come from the
// cursor it serves (kept within 1..the read-ahead buffers); without a
// cursor a read takes one block, a log line goes to the directory's log and
// there is no local reply (11308).
TEST_F(DataTableTest, ReadAheadLogAndLocalReplyComeFromTheCursor) {
  TRecordingCursorHooks hooks;
  TInstalledCursorHooks installed(&hooks);
  TSessionOnFolder user(folder);
  std::vector<std::string> directoryLines;
  user.Directory().SetLogCallback(&directoryLines, CollectLine);
  TDataTable* table = user.Open("Orders");
  int cursorObject = 0;
  auto* cursor = reinterpret_cast<TDataCursor*>(&cursorObject);

  const struct {
    std::int32_t Answer, Buffers, Expected;
  } counts[] = {{5, 8, 5}, {100, 8, 8}, {0, 8, 1}, {-3, 8, 1}, {5, 1, 1}};
  for (const auto& c : counts) {
    hooks.RecordAnswer = c.Answer;
    EXPECT_EQ(table->RecordReadAhead(cursor, 2, c.Buffers), c.Expected) << c.Answer;
  }
  EXPECT_EQ(hooks.Asked, cursor);
  EXPECT_EQ(hooks.LastDirection, 2);
  EXPECT_EQ(table->RecordReadAhead(nullptr, 1, 8), 1);
  hooks.BlockAnswer = 3;
  EXPECT_EQ(table->BlobReadAheadBlocks(cursor), 3);
  hooks.BlockAnswer = 0;
  EXPECT_EQ(table->BlobReadAheadBlocks(cursor), 1);
  EXPECT_EQ(table->BlobReadAheadBlocks(nullptr), 1);

  table->DoLog(cursor, "to the cursor");
  table->DoLog(nullptr, "to the directory");
  EXPECT_EQ(hooks.Lines, std::vector<std::string>{"to the cursor"});
  EXPECT_EQ(directoryLines, std::vector<std::string>{"to the directory"});

  std::int32_t value = 0;
  EXPECT_EQ(table->LocalUnpack(cursor, &value, 4), 4);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ErrorOf([&] { table->LocalUnpack(nullptr, &value, 4); }), TARVEL_REMOTEINVREQUEST);
  user.Close(table);
}

// With the built-in hooks (no cursor unit), a line for a cursor still
// reaches the directory's log.
TEST_F(DataTableTest, LogLineNoCursorTakesGoesToTheDirectory) {
  TSessionOnFolder user(folder);
  std::vector<std::string> lines;
  user.Directory().SetLogCallback(&lines, CollectLine);
  TDataTable* table = user.Open("Orders");
  int cursorObject = 0;
  table->DoLog(reinterpret_cast<TDataCursor*>(&cursorObject), "line");
  EXPECT_EQ(lines, std::vector<std::string>{"line"});
  user.Close(table);
}

}  // namespace
}  // namespace tarvel
