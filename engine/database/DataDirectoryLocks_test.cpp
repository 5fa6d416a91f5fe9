/*
 * Checks the lock object of a table folder: the slot list it keeps in a lock file, and the read,
 * write and trans locks taken on tables and on the whole directory. A fixture gives each test a
 * fresh temporary folder and short retry settings, so a refused lock comes back as an error code
 * after a few milliseconds. Several lock objects opened on one folder stand for separate sessions,
 * and conflicts are staged between them. The later tests repeat this with a child process,
 * exchanging single bytes so that each side acts only when the other has reached a known state.
 */
#include "engine/database/DataDirectoryLocks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/FileOps.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::TChild;

// Gives the four bytes low byte first, whatever the byte order of the machine. The cast to
// unsigned comes before the shifts so that negative values split cleanly: -8 becomes F8 FF FF FF.
std::string Int32Bytes(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
          static_cast<char>(u >> 24)};
}

// A lock file image: update count, list size, slots.
std::string LockFileImage(std::int32_t updateCount, const std::vector<std::string>& names) {
  // Each slot is one length byte followed by the name, with no terminator, so names passed in must
  // fit in 255 bytes.
  std::string slots;
  for (const auto& n : names) slots += static_cast<char>(n.size()) + n;
  // The list size counts its own four bytes but not the update count. For {"a", "b"} the slots
  // take 4 bytes, the size field says 8 and the file is 12 bytes long. An empty list has size 4.
  return Int32Bytes(updateCount) + Int32Bytes(static_cast<std::int32_t>(4 + slots.size())) + slots;
}

// Tests in this fixture share one process-wide engine, so what SetUp changes there must be put
// back by TearDown, or later tests would run with it.
class DataDirectoryLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TDataEngine& engine = GetDataEngine();
    // The engine outlives a single test, so only the first test to get here initializes it.
    if (!engine.Initialized()) engine.Initialize("tarvel.lck");
    // The order here is the order TearDown reads back by index: retries before wait time, for
    // read, write and trans in turn.
    saved = {engine.ReadLockRetries, engine.ReadLockWaitTime, engine.WriteLockRetries,
             engine.WriteLockWaitTime, engine.TransLockRetries, engine.TransLockWaitTime};
    // Refusals in these tests are meant: give up after a few quick tries.
    engine.ReadLockRetries = engine.WriteLockRetries = engine.TransLockRetries = 2;
    engine.ReadLockWaitTime = engine.WriteLockWaitTime = engine.TransLockWaitTime = 1;
    const char* root = std::getenv("TARVEL_TEST_TMP");
    // An empty variable counts as unset. Without the check on the first character, the folder
    // would be made relative to the current directory.
    std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    // mkdtemp overwrites the six X's in this buffer with a unique suffix, so the string must be
    // writable and is copied to the folder member only after the call.
    std::string pattern = (base / "locks-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    TDataEngine& engine = GetDataEngine();
    engine.ReadLockRetries = saved[0];
    engine.ReadLockWaitTime = saved[1];
    engine.WriteLockRetries = saved[2];
    engine.WriteLockWaitTime = saved[3];
    engine.TransLockRetries = saved[4];
    engine.TransLockWaitTime = saved[5];
    // Owner rights are added back first, because remove_all cannot delete entries from a folder
    // its owner may not write to.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(folder);
  }

  // A lock object on the folder whose directory lists `tables`.
  std::unique_ptr<TDataDirectoryLocks> Make(std::vector<std::string> tables = {},
                                            std::string dir = {}) {
    // Builds the object without opening it, so that a test can choose the moment of Open, as the
    // two-process tests do. The folder gets a trailing backslash as its delimiter even though the
    // disk path uses slashes.
    TDataDirectoryLocksOwner owner;
    owner.Directory = dir.empty() ? folder + "\\" : dir;
    // The callback holds its own copy of the names, since it is called after this function's
    // parameters are gone.
    owner.ListTableNames = [tables](std::vector<std::string>& list) { list = tables; };
    return std::make_unique<TDataDirectoryLocks>(std::move(owner));
  }
  std::unique_ptr<TDataDirectoryLocks> Opened(std::vector<std::string> tables = {}) {
    auto locks = Make(std::move(tables));
    locks->Open();
    return locks;
  }
  std::string LockFilePath() const { return folder + "/tarvel.lck"; }
  std::string LockFileBytes() const {
    std::vector<std::uint8_t> bytes;
    os::ReadWholeFile(LockFilePath(), bytes, os::DefaultFileSystem());
    return {bytes.begin(), bytes.end()};
  }
  void PutLockFile(const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next Open sees the whole content.
    std::ofstream(LockFilePath(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Keeps the list order, which is also the ID order, so a comparison of the result checks
  // positions as well as names.
  static std::vector<std::string> Names(const TDataDirectoryLocks& locks) {
    std::vector<std::string> names;
    for (const auto& e : locks.DataTableLocksList()) names.push_back(e->TableName());
    return names;
  }

  std::string folder;
  std::array<std::uint16_t, 6> saved{};
};

// ---- the slot list -----------------------------------------------------------------

TEST_F(DataDirectoryLocksTest, NewFolderGetsOneSlotPerListedTableAndASecondObjectReadsThem) {
  auto first = Opened({"Beta", "alpha", "Gamma"});
  EXPECT_FALSE(first->ReadOnly());
  // Creating the file counts as update 1. The slots take 5 + 6 + 6 = 17 bytes, so the stored list
  // size is 21.
  EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"Beta", "alpha", "Gamma"}));
  ASSERT_EQ(first->DataTableLocksList().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(first->DataTableLocksList()[i]->TableID(), static_cast<std::int32_t>(i + 1));

  // The second object does not list the folder: it reads the file.
  auto second = Opened({"other"});
  EXPECT_EQ(Names(*second), (std::vector<std::string>{"Beta", "alpha", "Gamma"}));
  // Opening an existing file leaves the count alone; it moves only when the list is written.
  EXPECT_EQ(second->UpdateCount(), 1);
}

TEST_F(DataDirectoryLocksTest, DirectoryOwnerGivesItsFolderAndTableFiles) {
  std::ofstream(folder + "/Orders.dat") << "x";
  std::ofstream(folder + "/customers.dat") << "x";
  // A file that is not a table must not get a slot, so this name has to be missing from the list
  // below.
  std::ofstream(folder + "/notes.txt") << "x";
  TDataDirectory directory(nullptr, "Shop", folder + "\\");
  TDataDirectoryLocks locks(&directory);
  locks.Open();
  EXPECT_EQ(locks.DataDirectory(), &directory);
  EXPECT_FALSE(locks.ReadOnly());
  std::vector<std::string> names = Names(locks);
  // A directory listing has no guaranteed order, so the names are sorted first. The sort goes by
  // byte value, which puts "Orders" before "customers".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Orders", "customers"}));
  EXPECT_EQ(locks.ProperDataDirectoryName(), folder);
  EXPECT_TRUE(std::filesystem::exists(LockFilePath()));
}

TEST_F(DataDirectoryLocksTest, SlotsAreAppendedOnceAndFoundWithoutRegardToCase) {
  auto a = Opened({"one"});
  auto b = Opened();
  // Slot 1 was filled when the file was created, so the new name is appended as slot 2.
  TDataTableLocks* t = a->AddDataTable("Two");
  EXPECT_EQ(t->TableID(), 2);
  EXPECT_EQ(b->FindDataTable("two"), -1);  // b has not re-read the list yet
  // b re-reads the changed list and gets the same ID, whatever the case.
  EXPECT_EQ(b->AddDataTable("TWO")->TableID(), 2);
  // IDs count from 1 while FindDataTable returns an index from 0, with -1 for a name not in the
  // object's own list. ID 2 is therefore index 1.
  EXPECT_EQ(b->AddDataTable("one")->TableID(), 1);
  // The same entry object comes back, not a second one for the same table, so the lock states kept
  // in it stay in one place.
  EXPECT_EQ(a->AddDataTable("two"), t);
  // The count is 2 after one creation and one append: the three calls that found an existing name
  // wrote nothing, and the first spelling "Two" is kept.
  EXPECT_EQ(LockFileBytes(), LockFileImage(2, {"one", "Two"}));
  // A new object (a later session) sees the same IDs.
  auto c = Opened();
  EXPECT_EQ(c->FindDataTable("two"), 1);
}

TEST_F(DataDirectoryLocksTest, InMemoryDatabaseKeepsItsLockFileInMemory) {
  // In-memory files are looked up through the shared engine, so the name borrows the unique suffix
  // of the temporary folder. For a folder ending in "locks-Ab12Cd" it is "MemoryLocks-Ab12Cd\".
  const std::string dir = "MemoryLocks" + folder.substr(folder.rfind('-')) + "\\";
  auto make = [&] {
    TDataDirectoryLocksOwner owner;
    owner.Directory = dir;
    owner.InMemory = true;
    owner.ListTableNames = [](std::vector<std::string>& list) { list = {"m"}; };
    auto locks = std::make_unique<TDataDirectoryLocks>(std::move(owner));
    locks->Open();
    return locks;
  };
  auto a = make();
  auto b = make();
  EXPECT_FALSE(a->ReadOnly());
  EXPECT_TRUE(GetDataEngine().FileExists(dir + "tarvel.lck", true, true));
  EXPECT_FALSE(std::filesystem::exists(LockFilePath()));
  EXPECT_EQ(a->AddDataTable("n")->TableID(), 2);
  EXPECT_EQ(b->AddDataTable("N")->TableID(), 2);
  // Two objects on the in-memory file must exclude each other just as they do on disk.
  ASSERT_TRUE(a->AddDataTable("m")->WriteLock(true));
  EXPECT_EQ(ErrorOf([&] { b->AddDataTable("m")->ReadLock(); }), TARVEL_READLOCK);
  a->AddDataTable("m")->WriteUnlock(true);
  EXPECT_TRUE(b->AddDataTable("m")->ReadLock());
  b->AddDataTable("m")->ReadUnlock();
}

// The engine's lock file name: a bare name is a file in each folder, a
// path (either delimiter) the one file of every disk folder; the
// in-memory database keeps the path's name in its own folder.
TEST_F(DataDirectoryLocksTest, ALockFileNameThatIsAPathIsOneFileForEveryFolder) {
  TDataEngine& engine = GetDataEngine();
  // The name is restored by a destructor because a failing ASSERT returns from the test early, and
  // the changed name would then reach the tests that follow.
  struct TRestore {
    std::string Saved = GetDataEngine().LockFileName;
    ~TRestore() { GetDataEngine().LockFileName = Saved; }
  } restore;
  struct TRow {
    std::string LockFile;
    bool InMemory;
    std::string Expected;
    std::string BaseName;
  };
  const TRow rows[] = {
      {"tarvel.lck", false, "C:\\Datos\\tarvel.lck", "tarvel.lck"},
      {"/var/lib/tarvel/comun.lck", false, "/var/lib/tarvel/comun.lck", "comun.lck"},
      {"\\Bloqueos\\comun.lck", false, "\\Bloqueos\\comun.lck", "comun.lck"},
      {"/var/lib/tarvel/comun.lck", true, "C:\\Datos\\comun.lck", "comun.lck"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.LockFile);
    engine.LockFileName = row.LockFile;
    EXPECT_EQ(DirectoryLockFileName("C:\\Datos\\", row.InMemory), row.Expected);
    EXPECT_EQ(LockFileBaseName(), row.BaseName);
  }
  // Two folders on one lock file: a table's write lock in one folder
  // keeps a reader of the table of that name in the other out.
  engine.LockFileName = folder + "/comun.lck";
  // This folder lies inside the fixture's folder, so TearDown removes it as well.
  const std::string other = folder + "/otra";
  std::filesystem::create_directories(other);
  auto a = Make({"t"});
  a->Open();
  // The second object finds the file the first one made and reads "t" from it, so both hold the
  // same ID and their locks meet on the same table.
  auto b = Make({"t"}, other + "\\");
  b->Open();
  EXPECT_FALSE(a->ReadOnly());
  EXPECT_TRUE(std::filesystem::exists(folder + "/comun.lck"));
  EXPECT_FALSE(std::filesystem::exists(other + "/comun.lck"));
  ASSERT_TRUE(a->AddDataTable("t")->WriteLock(true));
  EXPECT_EQ(ErrorOf([&] { b->AddDataTable("t")->ReadLock(); }), TARVEL_READLOCK);
  a->AddDataTable("t")->WriteUnlock(true);
  EXPECT_TRUE(b->AddDataTable("t")->ReadLock());
  b->AddDataTable("t")->ReadUnlock();
}

TEST_F(DataDirectoryLocksTest, UpdateCountWrapsToOne) {
  // The count starts at the largest 32-bit signed value. The next update has to give 1, not a
  // negative number and not 0.
  PutLockFile(LockFileImage(2147483647, {"a"}));
  auto locks = Opened();
  EXPECT_EQ(locks->AddDataTable("b")->TableID(), 2);
  EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"a", "b"}));
}

TEST_F(DataDirectoryLocksTest, TheFourThousandNinetySeventhTableIsRefused) {
  std::vector<std::string> names;
  // Name "t" plus i sits in slot i, so an ID can be checked from the name alone, as with "t17"
  // below.
  for (int i = 1; i <= 4095; ++i) names.push_back("t" + std::to_string(i));
  PutLockFile(LockFileImage(7, names));
  auto locks = Opened();
  // 4,095 slots plus this one make 4,096, the last that fits. The next name is refused, while
  // names already listed are still found.
  EXPECT_EQ(locks->AddDataTable("last")->TableID(), 4096);
  EXPECT_EQ(ErrorOf([&] { locks->AddDataTable("one more"); }), TARVEL_DATABASEFULL);
  EXPECT_EQ(locks->AddDataTable("t17")->TableID(), 17);
  // The refusal left the file as it was and the list region free.
  auto other = Opened();
  EXPECT_EQ(other->DataTableLocksList().size(), 4096u);
  EXPECT_EQ(other->AddDataTable("last")->TableID(), 4096);
}

TEST_F(DataDirectoryLocksTest, DamagedListsAreRefusedAsCorrupt) {
  std::vector<std::string> full;
  for (int i = 0; i < 4097; ++i) full.push_back("x");
  // Each case breaks one rule. Size 10 promises 6 slot bytes where 3 exist. 0x7FFFFFF0 is 16 below
  // 2^31, so adding a larger offset to it would overflow 32 signed bits. Size 8 covers the slot
  // bytes 2, a, b, 7, and the last one announces a name of 7 bytes that is not there. The final
  // list is well formed but one slot too long.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"size below 4", Int32Bytes(1) + Int32Bytes(3)},
      {"negative size", Int32Bytes(1) + Int32Bytes(-8)},
      {"size past the end", Int32Bytes(1) + Int32Bytes(10) + std::string("\2ab", 3)},
      {"huge size", Int32Bytes(1) + Int32Bytes(0x7FFFFFF0)},
      {"slot past the list", Int32Bytes(1) + Int32Bytes(8) + std::string("\2ab\7", 4)},
      {"4,097 slots", LockFileImage(1, full)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutLockFile(c.bytes);
    const auto start = std::chrono::steady_clock::now();
    auto locks = Opened();
    // Refused at once, with no waiting on the damaged list; the bound leaves
    // a loaded machine room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Open itself does not fail on a damaged list and does not turn the object read-only. The
    // error appears when a table is added.
    EXPECT_FALSE(locks->ReadOnly());
    EXPECT_TRUE(locks->DataTableLocksList().empty());
    // Refused every time: the damaged list is never taken as current.
    EXPECT_EQ(ErrorOf([&] { locks->AddDataTable("a"); }), TARVEL_HEADERCORRUPT);
    EXPECT_EQ(ErrorOf([&] { locks->AddDataTable("a"); }), TARVEL_HEADERCORRUPT);
    EXPECT_TRUE(locks->DataTableLocksList().empty());
    // The damaged bytes stay as they were: neither Open nor the refused calls rewrite the file.
    EXPECT_EQ(LockFileBytes(), c.bytes);
  }
}

// A lock file shorter than its 8-byte head (a full disk, or a process killed
// between creating the file and writing it) holds an empty list: the folder
// works, the file is rewritten at once, and new slots follow.
TEST_F(DataDirectoryLocksTest, LockFileShorterThanItsHeadIsAnEmptyListAndIsRewritten) {
  // The lengths are given explicitly because the texts contain zero bytes, at which a plain C
  // string would end. Seven bytes is the longest case, one short of a full head.
  for (const std::string& bytes : {std::string(), std::string("\1", 1),
                                   std::string("\1\0\0\0\4\0\0", 7)}) {
    SCOPED_TRACE(bytes.size());
    PutLockFile(bytes);
    auto locks = Opened({"listed"});
    EXPECT_FALSE(locks->ReadOnly());
    // The file already exists, so the folder is not listed and "listed" gets no slot. Only a newly
    // created file is filled from the table names.
    EXPECT_TRUE(locks->DataTableLocksList().empty());
    EXPECT_EQ(LockFileBytes(), LockFileImage(1, {}));
    TDataTableLocks* entry = nullptr;
    EXPECT_EQ(ErrorOf([&] { entry = locks->AddDataTable("a"); }), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->TableID(), 1);
    // The rewrite of the short file was update 1 and this append is update 2.
    EXPECT_EQ(LockFileBytes(), LockFileImage(2, {"a"}));
    auto second = Opened();
    EXPECT_EQ(Names(*second), (std::vector<std::string>{"a"}));
  }
}

// A lock file whose first write fails (a full disk) is removed again, so
// that it is not left short; the folder then works read-only, and the next
// object creates the file.
TEST_F(DataDirectoryLocksTest, FailedFirstWriteRemovesTheNewLockFile) {
  // Only positioned writes fail. Creating and removing the file go through the inherited calls, so
  // the lock file really appears on disk before its first write is refused.
  class TFullDisk : public os::TFileSystem {
   public:
    ssize_t PWrite(int, const void*, std::size_t, off_t) override {
      errno = ENOSPC;
      return -1;
    }
  } fullDisk;
  os::TFileSystem* previous = os::SetFileSystem(&fullDisk);
  auto failed = Opened({"T"});
  // The real file system is put back before any check, since the replacement is a local object and
  // must not stay installed after the test returns.
  os::SetFileSystem(previous);
  EXPECT_TRUE(failed->ReadOnly());
  EXPECT_FALSE(std::filesystem::exists(LockFilePath()));
  failed.reset();
  auto later = Opened({"T"});
  EXPECT_FALSE(later->ReadOnly());
  EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"T"}));
}

TEST_F(DataDirectoryLocksTest, SlotReadStopsAtTheBufferEnd) {
  // Reading and writing a slot needs no owning lock object, so none is given.
  TDataTableLocks entry(nullptr);
  const std::uint8_t good[] = {3, 'a', 'b', 'c', 9};
  // The result is the number of bytes used: one length byte plus three for the name. The trailing
  // 9 belongs to whatever follows.
  EXPECT_EQ(entry.Read(good), 4);
  EXPECT_EQ(entry.TableName(), "abc");
  const std::uint8_t cut[] = {5, 'x', 'y'};
  // Length 5 needs six bytes and only three are there. A slot that does not fit returns 0 and
  // leaves the earlier name in place, which the check below confirms.
  EXPECT_EQ(entry.Read(cut), 0);
  EXPECT_EQ(entry.Read({}), 0);
  EXPECT_EQ(entry.TableName(), "abc");
  // The writer caps a name at 255 bytes.
  entry.SetTableName(std::string(300, 'n'));
  std::vector<std::uint8_t> slot(entry.SlotSize());
  // 256 is the length byte plus 255 characters of the 300 that were set. A longer name would not
  // fit the single length byte.
  EXPECT_EQ(entry.Write(slot.data()), 256);
  EXPECT_EQ(slot[0], 255);
}

// ---- read-only folders ------------------------------------------------------------------

TEST_F(DataDirectoryLocksTest, ReadOnlyLockFileLocksNothingAndLeavesTheListAlone) {
  PutLockFile(LockFileImage(3, {"a", "b"}));
  ASSERT_EQ(::chmod(LockFilePath().c_str(), 0444), 0);
  auto locks = Opened();
  ASSERT_TRUE(locks->ReadOnly());
  EXPECT_TRUE(locks->DataTableLocksList().empty());  // never read
  TDataTableLocks* t = locks->AddDataTable("c");
  // The file's two slots were never read, so numbering starts at 1 here. An ID from a read-only
  // object does not have to match the slot in the file.
  EXPECT_EQ(t->TableID(), 1);
  EXPECT_EQ(LockFileBytes(), LockFileImage(3, {"a", "b"}));
  // Two read-only objects never exclude each other.
  auto other = Opened();
  TDataTableLocks* u = other->AddDataTable("c");
  EXPECT_TRUE(t->WriteLock(true));
  EXPECT_TRUE(u->WriteLock(true));
  EXPECT_TRUE(u->TransLock() == false);  // already held through WriteLock
  locks->TransLockDataDirectory();
  other->TransWriteLockDataDirectory();
  t->WriteUnlock(true);
  u->WriteUnlock(true);
  locks->TransUnlockDataDirectory();
  other->TransWriteUnlockDataDirectory();
}

TEST_F(DataDirectoryLocksTest, FolderWhereNoLockFileCanBeMadeIsReadOnly) {
  // The missing folder is not created by Open, and its absence gives a read-only object instead of
  // an error.
  auto locks = Make({"a"}, folder + "\\missing\\");
  locks->Open();
  EXPECT_TRUE(locks->ReadOnly());
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

// ---- table and directory locks in one process ---------------------------------------------

TEST_F(DataDirectoryLocksTest, ReadersShareATableAndAWriterExcludesThem) {
  auto a = Opened({"t", "u"});
  auto b = Opened();
  auto c = Opened();
  TDataTableLocks* ra = a->AddDataTable("t");
  TDataTableLocks* rb = b->AddDataTable("t");
  TDataTableLocks* w = c->AddDataTable("t");
  EXPECT_TRUE(ra->ReadLock());
  EXPECT_TRUE(rb->ReadLock());
  // A refusal arrives as an error, not as a return value. WriteLock returns whether it newly took
  // the trans byte, so the false results below are locks that were obtained without it.
  EXPECT_EQ(ErrorOf([&] { w->WriteLock(false); }), TARVEL_WRITELOCK);
  EXPECT_TRUE(w->LockStates().Empty());
  // Another table is free.
  EXPECT_FALSE(c->AddDataTable("u")->WriteLock(false));
  ra->ReadUnlock();
  rb->ReadUnlock();
  EXPECT_FALSE(w->WriteLock(false));
  EXPECT_EQ(w->LockStates(), TLockStates{lsWriteLocked});
  EXPECT_EQ(ErrorOf([&] { ra->ReadLock(); }), TARVEL_READLOCK);
  // A refused call leaves no state behind, so the same entry can simply try again once the writer
  // has gone.
  EXPECT_TRUE(ra->LockStates().Empty());
  w->WriteUnlock(false);
  EXPECT_TRUE(ra->ReadLock());
  ra->ReadUnlock();
}

TEST_F(DataDirectoryLocksTest, ReadLockTakesNothingWhileWriteOrTransLocked) {
  auto a = Opened({"t"});
  auto b = Opened();
  TDataTableLocks* t = a->AddDataTable("t");
  TDataTableLocks* other = b->AddDataTable("t");
  EXPECT_TRUE(t->WriteLock(true));  // the trans byte was newly taken
  EXPECT_EQ(t->LockStates(), (TLockStates{lsWriteLocked, lsTransLocked}));
  // The entry's own write lock already covers reading. False tells the caller that nothing was
  // taken, so there is no matching ReadUnlock to make.
  EXPECT_FALSE(t->ReadLock());
  EXPECT_FALSE(t->WriteLock(true));
  EXPECT_EQ(t->LockStates(), (TLockStates{lsWriteLocked, lsTransLocked}));
  t->WriteUnlock(false);  // keeps the trans byte
  EXPECT_EQ(t->LockStates(), TLockStates{lsTransLocked});
  EXPECT_FALSE(t->ReadLock());
  EXPECT_FALSE(t->WriteLock(true));  // trans byte already held: no change check
  EXPECT_EQ(ErrorOf([&] { other->TransLock(); }), TARVEL_TRANSLOCK);
  t->WriteUnlock(true);
  EXPECT_TRUE(t->LockStates().Empty());
  EXPECT_TRUE(other->TransLock());
  other->TransUnlock();
}

TEST_F(DataDirectoryLocksTest, FailedWriteLockGivesBackTheTransByteItTook) {
  auto a = Opened({"t"});
  auto b = Opened();
  TDataTableLocks* reader = a->AddDataTable("t");
  TDataTableLocks* writer = b->AddDataTable("t");
  ASSERT_TRUE(reader->ReadLock());
  // The reader does not block the trans byte, so that is taken first and the call then fails on
  // the write part. The error is therefore the write lock's, and the byte has to be handed back.
  EXPECT_EQ(ErrorOf([&] { writer->WriteLock(true); }), TARVEL_WRITELOCK);
  EXPECT_TRUE(writer->LockStates().Empty());
  EXPECT_TRUE(reader->TransLock());  // the trans byte is free again
  // A trans byte held before the call stays held.
  reader->TransUnlock();
  reader->ReadUnlock();
  ASSERT_TRUE(writer->TransLock());
  ASSERT_TRUE(reader->ReadLock());
  EXPECT_EQ(ErrorOf([&] { writer->WriteLock(true); }), TARVEL_WRITELOCK);
  // Only a byte taken by the failing call itself is given back. This one came from the separate
  // TransLock and still belongs to the caller.
  EXPECT_EQ(writer->LockStates(), TLockStates{lsTransLocked});
  reader->ReadUnlock();
  writer->TransUnlock();
}

TEST_F(DataDirectoryLocksTest, DirectoryLocksCoverEveryTable) {
  auto a = Opened({"t", "u"});
  auto b = Opened();
  TDataTableLocks* bt = b->AddDataTable("t");
  TDataTableLocks* bu = b->AddDataTable("u");

  a->TransLockDataDirectory();
  for (const auto& e : a->DataTableLocksList())
    EXPECT_EQ(e->LockStates(), TLockStates{lsTransLocked});
  EXPECT_EQ(ErrorOf([&] { bu->TransLock(); }), TARVEL_TRANSLOCK);
  EXPECT_EQ(ErrorOf([&] { b->TransLockDataDirectory(); }), TARVEL_TRANSLOCK);
  EXPECT_TRUE(bt->ReadLock());  // readers are not kept out by a transaction
  // Table calls of a's entries take nothing, also for an entry added now.
  TDataTableLocks* av = a->AddDataTable("v");
  EXPECT_EQ(av->LockStates(), TLockStates{lsTransLocked});
  EXPECT_FALSE(a->DataTableLocksList()[0]->ReadLock());
  EXPECT_FALSE(a->DataTableLocksList()[0]->TransLock());

  // The commit's trans-write lock waits for the readers ...
  EXPECT_EQ(ErrorOf([&] { a->TransWriteLockDataDirectory(); }), TARVEL_TRANSLOCK);
  bt->ReadUnlock();
  a->TransWriteLockDataDirectory();
  for (const auto& e : a->DataTableLocksList())
    EXPECT_EQ(e->LockStates(), (TLockStates{lsWriteLocked, lsTransLocked}));
  // ... and keeps them out of every table.
  EXPECT_EQ(ErrorOf([&] { bt->ReadLock(); }), TARVEL_READLOCK);
  EXPECT_EQ(ErrorOf([&] { bu->ReadLock(); }), TARVEL_READLOCK);
  // Released in the reverse order of taking: first the write part, then the trans lock under it.
  a->TransWriteUnlockDataDirectory();
  a->TransUnlockDataDirectory();
  for (const auto& e : a->DataTableLocksList()) EXPECT_TRUE(e->LockStates().Empty());
  EXPECT_TRUE(bu->TransLock());
  bu->TransUnlock();
}

TEST_F(DataDirectoryLocksTest, DestroyingTheObjectDropsItsLocks) {
  auto b = Opened({"t"});
  {
    auto a = Opened();
    // No unlock follows. The end of the block destroys the object with both locks still held, and
    // the read lock after it works only if they went with it.
    ASSERT_TRUE(a->AddDataTable("t")->WriteLock(true));
  }
  EXPECT_TRUE(b->AddDataTable("t")->ReadLock());
}

// ---- two processes on one folder ------------------------------------------------------------

TEST_F(DataDirectoryLocksTest, TwoProcessesGetTheSameTableIDs) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
  // The lambda runs in the child process and its return value is what Wait reports. The parent
  // makes its own lock object after the child has started, so neither side works with an object of
  // the other.
  TChild child([&](TChild& self) {
    auto locks = Make({"base"});
    self.Receive();  // start together
    locks->Open();
    // The child adds the names from the back while the parent adds them from the front, so both
    // append new slots and both run into names the other has already added.
    for (auto it = names.rbegin(); it != names.rend(); ++it) locks->AddDataTable(*it);
    // A second pass sends the IDs, each as one byte; the highest possible is 7. Slots are never
    // renumbered, so these values no longer change.
    for (const auto& n : names) self.Send(static_cast<char>(locks->AddDataTable(n)->TableID()));
    return 0;
  });
  ASSERT_TRUE(child.Started());
  auto locks = Make({"base"});
  child.Send('g');
  locks->Open();
  for (const auto& n : names) locks->AddDataTable(n);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(child.Receive(), static_cast<char>(locks->AddDataTable(n)->TableID()));
  }
  EXPECT_EQ(child.Wait(), 0);
  // One slot per name, each name once.
  auto later = Opened();
  ASSERT_EQ(later->DataTableLocksList().size(), 7u);
  EXPECT_EQ(later->FindDataTable("base"), 0);
  // "base" holds index 0 from the creation of the file, whichever process made it, so the six
  // added names must all lie behind it.
  for (const auto& n : names) EXPECT_GE(later->FindDataTable(n), 1);
}

TEST_F(DataDirectoryLocksTest, WriterInAnotherProcessExcludesReadersWhileItHoldsTheLock) {
  // The steps go by letter: w, the child holds the write lock; r, the parent was refused; u, the
  // child let go; x, the parent is reading; y, the parent has stopped. Results are sent as bytes
  // because a failed EXPECT in the child would not count in the parent's test, and each early
  // return has its own number to show where the exchange broke.
  TChild child([&](TChild& self) {
    auto locks = Make({"t"});
    locks->Open();
    TDataTableLocks* t = locks->AddDataTable("t");
    if (!t->WriteLock(true)) return 1;
    self.Send('w');
    if (self.Receive() != 'r') return 2;
    t->WriteUnlock(true);
    self.Send('u');
    if (self.Receive() != 'x') return 3;
    // Now the parent reads: a writer is kept out.
    self.Send(static_cast<char>(ErrorOf([&] { t->WriteLock(false); }) == TARVEL_WRITELOCK));
    if (self.Receive() != 'y') return 4;
    // An error code of 0 means that the call went through, so this sends 1 for a lock obtained.
    self.Send(static_cast<char>(ErrorOf([&] { t->WriteLock(false); }) == 0));
    t->WriteUnlock(false);
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'w');
  auto locks = Opened();
  TDataTableLocks* t = locks->AddDataTable("t");
  EXPECT_EQ(t->TableID(), 1);
  EXPECT_EQ(ErrorOf([&] { t->ReadLock(); }), TARVEL_READLOCK);
  EXPECT_TRUE(t->LockStates().Empty());
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'u');
  EXPECT_TRUE(t->ReadLock());
  child.Send('x');
  EXPECT_EQ(child.Receive(), 1);  // the child's write lock was refused
  t->ReadUnlock();
  child.Send('y');
  EXPECT_EQ(child.Receive(), 1);  // and obtained once the reader left
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(DataDirectoryLocksTest, TransLocksConflictAcrossProcesses) {
  // The child holds one table's trans lock from t until f; after d the parent holds the
  // directory's. Neither side moves on before the other's byte arrives, so the refusals do not
  // depend on timing.
  TChild child([&](TChild& self) {
    auto locks = Make({"t", "u"});
    locks->Open();
    TDataTableLocks* t = locks->AddDataTable("t");
    if (!t->TransLock()) return 1;
    self.Send('t');
    if (self.Receive() != 'n') return 2;
    t->TransUnlock();
    self.Send('f');
    if (self.Receive() != 'd') return 3;
    // The parent holds the directory trans lock: every table is taken.
    const bool refused = ErrorOf([&] { locks->AddDataTable("u")->TransLock(); }) ==
                         TARVEL_TRANSLOCK;
    self.Send(static_cast<char>(refused));
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 't');
  auto locks = Opened();
  EXPECT_EQ(ErrorOf([&] { locks->AddDataTable("t")->TransLock(); }), TARVEL_TRANSLOCK);
  EXPECT_EQ(ErrorOf([&] { locks->TransLockDataDirectory(); }), TARVEL_TRANSLOCK);
  // True means newly taken. The refused directory lock just before must therefore have left
  // nothing held on this table, even though only "t" was in conflict.
  EXPECT_TRUE(locks->AddDataTable("u")->TransLock());
  locks->AddDataTable("u")->TransUnlock();
  child.Send('n');
  ASSERT_EQ(child.Receive(), 'f');
  locks->TransLockDataDirectory();
  child.Send('d');
  EXPECT_EQ(child.Receive(), 1);
  EXPECT_EQ(child.Wait(), 0);
  // Released only after the child has exited, so the lock is certainly held while the child makes
  // its attempt.
  locks->TransUnlockDataDirectory();
}

}  // namespace
}  // namespace tarvel
