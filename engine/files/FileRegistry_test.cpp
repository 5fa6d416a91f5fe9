/*
 * Drives a TDataEngine through creating, opening, closing, renaming and deleting files, and checks
 * what its registry of open and in-memory files holds after each step. Each test builds on one
 * fixture, which gives it a fresh engine and a disk folder of its own. A bool picks the in-memory
 * or the disk list in nearly every call, and handles come back as positive numbers while errors
 * are negative codes. The tests pin down the main difference between the two kinds: a closed disk
 * file leaves the registry, whereas a closed in-memory file stays until it is deleted, unless it
 * was created as temporary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/BaseFile.h"
#include "engine/base/DataEngine.h"
#include "engine/base/OSRoutines.h"

namespace tarvel {
namespace {

// Both codes are negative, so a test for a result above 0 is enough to tell a handle from an
// error.
constexpr std::int32_t kInUse = -11013;
constexpr std::int32_t kNotFound = -11010;

class FileRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    // The condition groups as (set and not empty), so an unset variable and an empty one both fall
    // back to /tmp.
    std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string pattern = (base / "registry-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, which is why it gets the
    // string's own buffer and why the folder is read back from that string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The engine lets go of its files before their folder is removed, so tests may end with files
    // still open.
    engine.Reset();
    std::filesystem::remove_all(folder);
  }

  // A disk file name as a path text.
  std::string Disk(const std::string& name) const { return folder + "/" + name; }
  // Only the yes or no of the lookup matters here; the position it reports is dropped.
  bool Registered(const std::string& name, bool isMemory) {
    std::int32_t position = 0;
    return engine.FindFile(name, isMemory, position);
  }
  // Returns a handle or a negative code. The engine may change the read-only flag it is given, but
  // here that change lands in a by-value parameter and is lost, so tests that look at the flag
  // call OpenFile directly.
  std::int32_t Open(const std::string& name, bool isMemory, TBaseFile*& file,
                    bool exclusive = false, bool readOnly = false) {
    bool marked = false;
    return engine.OpenFile(name, isMemory, file, marked, readOnly, exclusive, false, false);
  }

  TDataEngine engine;
  std::string folder;
};

TEST_F(FileRegistryTest, MemoryFileKeepsItsContentsAfterTheLastClose) {
  TBaseFile* file = nullptr;
  const std::int32_t handle = engine.CreateFile("Memory\\a.dat", true, file, false, false);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(file->Write(handle, "hello", 5), 5);
  // One open handle is enough to block the delete.
  EXPECT_EQ(engine.DeleteFile("Memory\\a.dat", true), kInUse);
  EXPECT_EQ(engine.CloseFile(file, true, handle), 0);
  // Written in another case on purpose: names in the registry match regardless of case.
  EXPECT_TRUE(engine.FileExists("memory\\A.DAT", true, false));

  TBaseFile* again = nullptr;
  const std::int32_t second = Open("Memory\\a.dat", true, again);
  ASSERT_GT(second, 0);
  // The same object comes back, not a copy with equal contents.
  EXPECT_EQ(again, file);
  char buffer[5] = {};
  // Reading starts at the first byte although the earlier handle had written up to byte 5, so the
  // position does not carry over from one handle to the next.
  EXPECT_EQ(again->Read(second, buffer, 5), 5);
  // The five bytes fill the buffer and leave no room for a terminating zero, so the length is
  // given explicitly.
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(engine.CloseFile(again, true, second), 0);

  EXPECT_EQ(engine.DeleteFile("Memory\\a.dat", true), 0);
  EXPECT_FALSE(engine.FileExists("Memory\\a.dat", true, false));
  TBaseFile* none = nullptr;
  EXPECT_EQ(Open("Memory\\a.dat", true, none), kNotFound);
  EXPECT_EQ(engine.DeleteFile("Memory\\a.dat", true), kNotFound);
  EXPECT_EQ(engine.RenameFile("Memory\\a.dat", true, "Memory\\b.dat"), kNotFound);
}

TEST_F(FileRegistryTest, TemporaryMemoryFileGoesWithItsLastHandle) {
  TBaseFile* file = nullptr;
  // The fourth argument, true here, makes the file temporary: its last close also removes it from
  // the memory list, where the file of the test above stayed.
  const std::int32_t handle = engine.CreateFile("Memory\\t.dat", true, file, true, false);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(engine.CloseFile(file, true, handle), 0);
  EXPECT_FALSE(Registered("Memory\\t.dat", true));
}

TEST_F(FileRegistryTest, CloseRefusesUnknownFilesAndFilesWithoutHandles) {
  TBaseFile* file = nullptr;
  const std::int32_t handle = engine.CreateFile("Memory\\c.dat", true, file, false, false);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(engine.CloseFile(file, true, handle), 0);
  // The pointer can still be passed because a closed in-memory file stays registered; it is the
  // missing handle that makes the call fail.
  EXPECT_EQ(engine.CloseFile(file, true, handle), kNotFound) << "no open handle left";
  // A file object the engine never registered is refused, even though it was built with that
  // engine.
  TMemoryFile stranger(&engine);
  EXPECT_EQ(engine.CloseFile(&stranger, true, 1), kNotFound);
  EXPECT_EQ(engine.CloseFile(file, false, handle), kNotFound) << "not in the disk list";
}

TEST_F(FileRegistryTest, DiskFilesShareOnlyWhenNeitherSideIsExclusive) {
  const std::string name = Disk("shared.dat");
  TBaseFile* created = nullptr;
  const std::int32_t h0 = engine.CreateFile(name, false, created, false, false);
  ASSERT_GT(h0, 0);
  TBaseFile* other = nullptr;
  EXPECT_EQ(engine.CreateFile(name, false, other, false, false), kInUse);
  EXPECT_EQ(Open(name, false, other), kInUse) << "a created file is exclusive";
  EXPECT_EQ(engine.CloseFile(created, false, h0), 0);
  EXPECT_FALSE(Registered(name, false)) << "a closed disk file leaves the registry";
  EXPECT_TRUE(engine.FileExists(name, false, false)) << "but exists on disk";

  TBaseFile* a = nullptr;
  TBaseFile* b = nullptr;
  // Two opens of one name share a single file object with a use count of 2, yet each caller gets a
  // handle of its own.
  const std::int32_t ha = Open(name, false, a);
  const std::int32_t hb = Open(name, false, b);
  ASSERT_GT(ha, 0);
  ASSERT_GT(hb, 0);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->UseCount(), 2);
  TBaseFile* c = nullptr;
  // Exclusive access is refused because of the two shared handles, the reverse of the case above
  // where the exclusive side came first.
  EXPECT_EQ(Open(name, false, c, /*exclusive=*/true), kInUse);
  EXPECT_EQ(engine.DeleteFile(name, false), kInUse);
  EXPECT_EQ(engine.CloseFile(a, false, ha), 0);
  // The first close only lowers the count from 2 to 1; the entry goes with the second.
  EXPECT_TRUE(Registered(name, false));
  EXPECT_EQ(engine.CloseFile(b, false, hb), 0);
  EXPECT_FALSE(Registered(name, false));

  EXPECT_EQ(engine.DeleteFile(name, false), 0);
  EXPECT_FALSE(engine.FileExists(name, false, false));
}

TEST_F(FileRegistryTest, ASecondOpenCannotChangeTheAccessModeOfAnOpenFile) {
  const std::string name = Disk("mode.dat");
  // The unnamed stream is destroyed at the end of the statement, so the text is written and the
  // file closed before the engine opens it.
  std::ofstream(name) << "x";
  TBaseFile* first = nullptr;
  const std::int32_t h1 = Open(name, false, first, false, /*readOnly=*/true);
  ASSERT_GT(h1, 0);
  ASSERT_TRUE(first->ReadOnly());
  TBaseFile* second = nullptr;
  // The flag goes in as false, a request for write access, and must come back true because the
  // open file's mode wins.
  bool marked = false, readOnly = false;
  const std::int32_t h2 =
      engine.OpenFile(name, false, second, marked, readOnly, false, false, false);
  ASSERT_GT(h2, 0);
  EXPECT_TRUE(readOnly) << "the shared file was opened read-only";
  EXPECT_TRUE(first->ReadOnly());
  engine.CloseFile(first, false, h1);
  engine.CloseFile(second, false, h2);

  // And the other way round: a read-only request on a writable open file
  // stays read-only for its caller, without changing the file's mode.
  const std::int32_t h3 = Open(name, false, first);
  ASSERT_GT(h3, 0);
  readOnly = true;
  const std::int32_t h4 =
      engine.OpenFile(name, false, second, marked, readOnly, false, false, false);
  ASSERT_GT(h4, 0);
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(first->ReadOnly());
  engine.CloseFile(first, false, h3);
  engine.CloseFile(second, false, h4);
}

TEST_F(FileRegistryTest, FailedOpenLeavesTheRegistryUnchanged) {
  TBaseFile* file = nullptr;
  EXPECT_EQ(Open(Disk("missing.dat"), false, file), kNotFound);
  EXPECT_FALSE(Registered(Disk("missing.dat"), false));
  // Any negative code will do here, as the reason for the failure is not part of the rule being
  // tested.
  EXPECT_LT(engine.CreateFile(Disk("no-such-folder/x.dat"), false, file, false, false), 0);
  // Covers both failed calls: neither may leave a file in the caller's pointer.
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(Registered(Disk("no-such-folder/x.dat"), false));
}

TEST_F(FileRegistryTest, TemporaryDiskFileIsDeletedAtItsLastClose) {
  const std::string name = Disk("temp.dat");
  TBaseFile* file = nullptr;
  const std::int32_t handle = engine.CreateFile(name, false, file, true, false);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(engine.CloseFile(file, false, handle), 0);
  EXPECT_FALSE(engine.FileExists(name, false, false));
}

TEST_F(FileRegistryTest, RenameKeepsTheListSorted) {
  TBaseFile* file = nullptr;
  for (const char* name : {"Memory\\b.dat", "Memory\\d.dat", "Memory\\f.dat"}) {
    const std::int32_t h = engine.CreateFile(name, true, file, false, false);
    ASSERT_GT(h, 0);
    engine.CloseFile(file, true, h);
  }
  // Differs from the registered d.dat only in case, so the new name counts as taken although that
  // file is closed.
  EXPECT_EQ(engine.RenameFile("Memory\\b.dat", true, "Memory\\D.DAT"), kInUse);
  EXPECT_TRUE(Registered("Memory\\b.dat", true));

  // Moves the entry from first place to last. Left in its old place, it would make the list below
  // read z, d, f.
  EXPECT_EQ(engine.RenameFile("Memory\\b.dat", true, "Memory\\z.dat"), 0);
  EXPECT_FALSE(Registered("Memory\\b.dat", true));
  EXPECT_TRUE(Registered("Memory\\z.dat", true));
  EXPECT_TRUE(Registered("Memory\\d.dat", true));
  EXPECT_TRUE(Registered("Memory\\f.dat", true));

  std::vector<std::string> names;
  // The result is compared unsorted, so this checks the order of the list itself.
  engine.GetFileNames(true, "*", true, true, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Memory\\d.dat", "Memory\\f.dat", "Memory\\z.dat"}));

  // An open file is not renamed.
  const std::int32_t h = Open("Memory\\d.dat", true, file);
  ASSERT_GT(h, 0);
  EXPECT_EQ(engine.RenameFile("Memory\\d.dat", true, "Memory\\e.dat"), kInUse);
  engine.CloseFile(file, true, h);
}

TEST_F(FileRegistryTest, UnregisteredDiskFilesAreRenamedAndDeletedOnDisk) {
  const std::string name = Disk("plain.dat");
  std::ofstream(name) << "x";
  // The file was made outside the engine and has no registry entry, so these calls have to work on
  // the disk directly.
  EXPECT_EQ(engine.RenameFile(name, false, Disk("moved.dat")), 0);
  EXPECT_FALSE(engine.FileExists(name, false, false));
  EXPECT_TRUE(engine.FileExists(Disk("moved.dat"), false, false));
  EXPECT_EQ(engine.DeleteFile(Disk("moved.dat"), false), 0);
  EXPECT_FALSE(engine.FileExists(Disk("moved.dat"), false, false));
  EXPECT_EQ(engine.DeleteFile(Disk("moved.dat"), false), kNotFound);
}

TEST_F(FileRegistryTest, MemoryFileNamesByMask) {
  TBaseFile* file = nullptr;
  for (const char* name : {"Memory\\Orders.dat", "Memory\\Orders.idx", "Memory\\clients.DAT"}) {
    const std::int32_t h = engine.CreateFile(name, true, file, false, false);
    ASSERT_GT(h, 0);
    engine.CloseFile(file, true, h);
  }
  const struct {
    bool path, extensions;
    std::vector<std::string> names;
  } cases[] = {
      {false, true, {"clients.DAT", "Orders.dat"}},
      {false, false, {"clients", "Orders"}},
      {true, true, {"Memory\\clients.DAT", "Memory\\Orders.dat"}},
      {true, false, {"Memory\\clients", "Memory\\Orders"}},
  };
  for (const auto& c : cases) {
    // The old entry must be gone afterwards: the call replaces the list and does not append to it.
    std::vector<std::string> names{"stale"};
    engine.GetFileNames(true, "*.dat", c.path, c.extensions, names);
    EXPECT_EQ(names, c.names) << c.path << c.extensions;
  }
}

TEST_F(FileRegistryTest, DiskFileNamesByMask) {
  std::ofstream(Disk("one.dat")) << "1";
  std::ofstream(Disk("two.dat")) << "2";
  std::ofstream(Disk("three.idx")) << "3";
  std::vector<std::string> names;
  // Asks for paths, yet plain names are expected: for disk files the folder is not put in front.
  // Sorting follows because a directory listing has no fixed order.
  engine.GetFileNames(false, Disk("*.dat"), true, true, names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.dat", "two.dat"}));
  engine.GetFileNames(false, Disk("*.dat"), false, false, names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
}

TEST_F(FileRegistryTest, TempFileNameCountsPastExistingNames) {
  // The name is at most five leading digits of the thread ID, then a counter: ID 1234567 gives
  // "123450.tmp", then "123451.tmp" once the first exists.
  const std::string expected0 =
      folder + "\\" + std::to_string(GetThreadID()).substr(0, 5) + "0.tmp";
  EXPECT_EQ(engine.GetTempFileName(folder, ".tmp", false, false), expected0);
  std::ofstream(Disk(std::to_string(GetThreadID()).substr(0, 5) + "0.tmp")) << "x";
  const std::string expected1 =
      folder + "\\" + std::to_string(GetThreadID()).substr(0, 5) + "1.tmp";
  EXPECT_EQ(engine.GetTempFileName(folder, ".tmp", false, false), expected1);

  // In-memory names count only registered files.
  TBaseFile* file = nullptr;
  const std::string memory0 = engine.GetTempFileName("Memory", ".dat", true, false);
  EXPECT_EQ(memory0, "Memory\\" + std::to_string(GetThreadID()).substr(0, 5) + "0.dat");
  const std::int32_t h = engine.CreateFile(memory0, true, file, false, false);
  ASSERT_GT(h, 0);
  EXPECT_NE(engine.GetTempFileName("Memory", ".dat", true, false), memory0);
  engine.CloseFile(file, true, h);
}

TEST_F(FileRegistryTest, ResetFreesEveryFile) {
  TBaseFile* file = nullptr;
  ASSERT_GT(engine.CreateFile("Memory\\r.dat", true, file, false, false), 0);
  ASSERT_GT(engine.CreateFile(Disk("r.dat"), false, file, false, false), 0);
  // Both files still have an open handle here, which does not keep them in the registry. The disk
  // file itself remains because it was not created as temporary.
  engine.Reset();
  EXPECT_FALSE(Registered("Memory\\r.dat", true));
  EXPECT_FALSE(Registered(Disk("r.dat"), false));
  EXPECT_TRUE(engine.FileExists(Disk("r.dat"), false, false));
}

// Many threads opening and closing one disk file and one in-memory file
// shared: the list lock keeps the registry and the use counts consistent.
TEST_F(FileRegistryTest, ConcurrentSharedOpensKeepTheRegistryConsistent) {
  const std::string disk = Disk("busy.dat");
  std::ofstream(disk) << "x";
  TBaseFile* memory = nullptr;
  const std::int32_t h = engine.CreateFile("Memory\\busy.dat", true, memory, false, false);
  ASSERT_GT(h, 0);
  // Closed before the threads start, since a created file is exclusive and a handle left open
  // would also spoil the final use count of 0.
  engine.CloseFile(memory, true, h);

  // Threads only count their failures, over 6 x 100 x 2 = 1,200 open and close pairs, and the main
  // thread checks the total once after joining them.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        for (bool isMemory : {false, true}) {
          const std::string name = isMemory ? "Memory\\busy.dat" : disk;
          TBaseFile* file = nullptr;
          bool marked = false, readOnly = false;
          const std::int32_t handle =
              engine.OpenFile(name, isMemory, file, marked, readOnly, false, false, false);
          // A failed open is counted without trying to close, because there is no handle to give
          // back.
          if (handle <= 0 || engine.CloseFile(file, isMemory, handle) != 0) ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(Registered(disk, false));
  ASSERT_TRUE(Registered("Memory\\busy.dat", true));
  // The pointer from the creation is still usable, as the in-memory file stayed registered
  // throughout.
  EXPECT_EQ(memory->UseCount(), 0);
}

}  // namespace
}  // namespace tarvel
