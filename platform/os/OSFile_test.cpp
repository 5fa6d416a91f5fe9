#include "platform/os/OSFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/KeptViews.h"
#include "platform/os/OSErrors.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::os {
namespace {

using testing::TTestFolder;

// Runs `body` in a child process and returns its exit status (the child
// opens its own descriptors, so it is a second process to the locks).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A child that holds something until told to stop: `hold` runs in the child,
// which then signals readiness and waits on a pipe.
class THoldingChild {
 public:
  explicit THoldingChild(const std::function<bool()>& hold) {
    int ready[2], stop[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(stop), 0);
    FPid = ::fork();
    if (FPid == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      const char ok = hold() ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(stop[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    FStop = stop[1];
    char ok = 'n';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    FHolding = ok == 'y';
  }
  ~THoldingChild() {
    ::close(FStop);
    int status;
    ::waitpid(FPid, &status, 0);
  }
  bool Holding() const { return FHolding; }

 private:
  pid_t FPid = -1;
  int FStop = -1;
  bool FHolding = false;
};

class OSFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.WriteFile("t.dat", "0123456789"); }
  std::string Path() const { return dir / "t.dat"; }
  TTestFolder dir;
};

TEST_F(OSFileTest, ExclusiveOpenIsRefusedAcrossProcesses) {
  THoldingChild child([&] {
    TOSFile* f = new TOSFile;  // kept open until the child exits
    return f->Open(Path(), false, true, false);
  });
  ASSERT_TRUE(child.Holding());
  TOSFile f;
  errno = 0;
  EXPECT_FALSE(f.Open(Path(), false, false, false));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11013);
  EXPECT_FALSE(f.Open(Path(), true, false, false));
  EXPECT_FALSE(f.Open(Path(), false, true, false));
}

TEST_F(OSFileTest, SharedOpensCoexistAndBlockAnExclusiveOne) {
  THoldingChild child([&] {
    TOSFile* f = new TOSFile;
    return f->Open(Path(), false, false, false);
  });
  ASSERT_TRUE(child.Holding());
  TOSFile shared;
  EXPECT_TRUE(shared.Open(Path(), false, false, false));
  TOSFile exclusive;
  EXPECT_FALSE(exclusive.Open(Path(), false, true, false));
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(OSFileTest, ExclusiveOpenIsRefusedWithinOneProcess) {
  TOSFile a, b;
  ASSERT_TRUE(a.Open(Path(), false, true, false));
  EXPECT_FALSE(b.Open(Path(), false, false, false));
  a.Close();
  EXPECT_TRUE(b.Open(Path(), false, false, false));
}

TEST_F(OSFileTest, CreateNeverTruncatesAFileOpenElsewhere) {
  THoldingChild child([&] {
    TOSFile* f = new TOSFile;
    return f->Open(Path(), true, false, false);
  });
  ASSERT_TRUE(child.Holding());
  TOSFile f;
  EXPECT_FALSE(f.Create(Path(), false, false));
  EXPECT_EQ(dir.ReadFile("t.dat"), "0123456789");
}

TEST_F(OSFileTest, CreateTruncatesAndMustBeNewRefusesAnExistingName) {
  TOSFile f;
  EXPECT_FALSE(f.Create(Path(), true, false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dir.ReadFile("t.dat"), "0123456789");
  ASSERT_TRUE(f.Create(Path(), false, false));
  EXPECT_EQ(f.Size(), 0);
  TOSFile g;
  EXPECT_TRUE(g.Create(dir / "new.dat", true, false));
}

TEST_F(OSFileTest, ByteRangeLockConflictsAcrossProcesses) {
  const std::int64_t big = INT64_C(0x7FFFFFFFFFFF0000);
  THoldingChild child([&] {
    TOSFile* f = new TOSFile;
    return f->Open(Path(), false, false, false) && f->LockRange(big, 16);
  });
  ASSERT_TRUE(child.Holding());
  TOSFile f;
  ASSERT_TRUE(f.Open(Path(), false, false, false));
  EXPECT_FALSE(f.LockRange(big + 15, 1));
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_FALSE(f.LockRange(big - 4, 5));
  EXPECT_TRUE(f.RangeLockedByOther(big, 1));
  EXPECT_TRUE(f.LockRange(big + 16, 1));   // just past the held range
  EXPECT_TRUE(f.LockRange(big - 4, 4));    // just before it
}

TEST_F(OSFileTest, ByteRangeLockConflictsBetweenTwoHandlesOfOneProcess) {
  TOSFile a, b;
  ASSERT_TRUE(a.Open(Path(), false, false, false));
  ASSERT_TRUE(b.Open(Path(), false, false, false));
  ASSERT_TRUE(a.LockRange(4294967295 - 10, 1));
  EXPECT_FALSE(b.LockRange(4294967295 - 10, 1));
  ASSERT_TRUE(a.UnlockRange(4294967295 - 10, 1));
  EXPECT_TRUE(b.LockRange(4294967295 - 10, 1));
}

TEST_F(OSFileTest, ClosingAnotherDescriptorKeepsTheLock) {
  TOSFile a;
  ASSERT_TRUE(a.Open(Path(), false, false, false));
  ASSERT_TRUE(a.LockRange(1000, 10));
  {
    TOSFile other;
    ASSERT_TRUE(other.Open(Path(), true, false, false));
    other.Close();  // a POSIX process lock would be dropped here
  }
  EXPECT_EQ(InChild([&] {
              TOSFile f;
              if (!f.Open(Path(), false, false, false)) return 2;
              return f.LockRange(1005, 1) ? 1 : 0;
            }),
            0);
}

TEST_F(OSFileTest, ShareByteLiesAboveEveryEngineLockRange) {
  // The engine's ranges end one byte below its lock bytes; the share byte
  // must not collide with them in either layout.
  TOSFile a, b;
  ASSERT_TRUE(a.Open(Path(), false, false, false));
  ASSERT_TRUE(b.Open(Path(), false, false, false));
  EXPECT_TRUE(a.LockRange(INT64_C(0x7FFFFFFFFFFFFFFF) - 0xFFFF, 0xFFFF));
  EXPECT_TRUE(b.LockRange(INT64_C(0xFFFFFFFF) - 1000, 1000));
  TOSFile ex;
  EXPECT_FALSE(ex.Open(Path(), false, true, false));  // the share byte still works
}

TEST_F(OSFileTest, InvalidRangesAreRefused) {
  TOSFile f;
  ASSERT_TRUE(f.Open(Path(), false, false, false));
  EXPECT_FALSE(f.LockRange(-1, 1));
  EXPECT_FALSE(f.LockRange(0, 0));
  EXPECT_FALSE(f.LockRange(INT64_C(0x7FFFFFFFFFFFFFFF), 2));
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(OSFileTest, ReadsAndWritesAt64BitOffsets) {
  TOSFile f;
  ASSERT_TRUE(f.Open(Path(), false, false, false));
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4, 3), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(f.Read(buf, 16, 8), 2);   // short at the end
  EXPECT_EQ(f.Read(buf, 16, 50), 0);  // past the end
  EXPECT_EQ(f.Write("AB", 2, 12), 2);
  EXPECT_EQ(f.Size(), 14);
  EXPECT_EQ(dir.ReadFile("t.dat"), std::string("0123456789\0\0AB", 14));
  EXPECT_TRUE(f.SetSize(5));
  EXPECT_EQ(f.Size(), 5);
}

TEST_F(OSFileTest, ReadOnlyHandleCannotWrite) {
  TOSFile f;
  ASSERT_TRUE(f.Open(Path(), true, false, false));
  EXPECT_EQ(f.Write("x", 1, 0), -1);
  EXPECT_EQ(ErrnoToEngineCode(errno), 11014);
}

TEST_F(OSFileTest, MissingFileAndFolderAreNotFound) {
  TOSFile f;
  EXPECT_FALSE(f.Open(dir / "none.dat", false, false, false));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11010);
  EXPECT_FALSE(f.Open(dir.Path(), true, false, false));  // a folder is not a file
  EXPECT_FALSE(f.IsOpen());
}

// A FIFO (or device) under a table's name never blocks an open: each way
// of opening it is refused at once with ENODEV. The opens run in a child
// that an alarm kills, so a blocking open fails the test instead of
// hanging it.
TEST_F(OSFileTest, FifoIsRefusedWithoutBlocking) {
  const std::string fifo = dir / "f.idx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int status = InChild([&] {
    ::alarm(5);
    struct Way {
      bool readOnly, exclusive;
    };
    for (const Way& way : {Way{true, false}, Way{false, false}, Way{true, true}, Way{false, true}}) {
      TOSFile f;
      if (f.Open(fifo, way.readOnly, way.exclusive, true) || errno != ENODEV || f.IsOpen()) return 1;
    }
    TOSFile f;
    if (f.Create(fifo, false, true) || errno != ENODEV) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ErrnoToEngineCode(ENODEV), 11023);
}

// Fault injection through the file-system seam.
class TFaultyFileSystem : public TFileSystem {
 public:
  int MaxPerWrite = 1 << 30;  // bytes accepted per call
  int FailWritesAfter = -1;   // calls before writes fail with ENOSPC
  int FailReadsWith = 0;      // errno for reads
  int Calls = 0;
  ssize_t PWrite(int fd, const void* b, std::size_t n, off_t off) override {
    if (FailWritesAfter >= 0 && Calls++ >= FailWritesAfter) {
      errno = ENOSPC;
      return -1;
    }
    return DefaultFileSystem().PWrite(fd, b, std::min<std::size_t>(n, MaxPerWrite), off);
  }
  ssize_t PRead(int fd, void* b, std::size_t n, off_t off) override {
    if (FailReadsWith) {
      errno = FailReadsWith;
      return -1;
    }
    return DefaultFileSystem().PRead(fd, b, std::min<std::size_t>(n, 3), off);
  }
};

class TInstalled {
 public:
  explicit TInstalled(TFileSystem* fs) : FPrevious(SetFileSystem(fs)) {}
  ~TInstalled() { SetFileSystem(FPrevious); }

 private:
  TFileSystem* FPrevious;
};

// Truncating an empty file is not free on ext4 (its data is written back
// when the file is closed): only a file that has bytes is truncated.
TEST_F(OSFileTest, CreateTruncatesOnlyAFileThatHasBytes) {
  struct TCountingFileSystem : TFileSystem {
    int Truncates = 0;
    int FTruncate(int fd, off_t length) override {
      ++Truncates;
      return DefaultFileSystem().FTruncate(fd, length);
    }
  } counting;
  TInstalled installed(&counting);
  TOSFile f;
  ASSERT_TRUE(f.Create(dir / "new.dat", true, false));
  f.Close();
  ASSERT_TRUE(f.Create(dir / "new.dat", false, false));
  EXPECT_EQ(counting.Truncates, 0);
  ASSERT_TRUE(f.Create(Path(), false, false));
  EXPECT_EQ(counting.Truncates, 1);
  EXPECT_EQ(f.Size(), 0);
}

// Runs Step once, at the first lock request on any descriptor (the share
// lock of an open or create), before the request is made.
struct TAtFirstLock : TFileSystem {
  std::function<void()> Step;
  int FcntlLock(int fd, int cmd, struct flock* lock) override {
    if (Step) std::exchange(Step, nullptr)();
    return DefaultFileSystem().FcntlLock(fd, cmd, lock);
  }
};

// Another handle never finds a file Create makes under its name before
// the creator holds it: such a handle would take a file being made for one
// left behind, and a recovery would delete it.
TEST_F(OSFileTest, CreateNamesANewFileOnlyOnceItIsHeld) {
  for (const bool mustBeNew : {true, false}) {
    SCOPED_TRACE(mustBeNew ? "must be new" : "create or truncate");
    const std::string path = dir / (mustBeNew ? "a.jnl" : "b.jnl");
    TAtFirstLock probe;
    bool found = true;
    probe.Step = [&] {
      TOSFile other;
      found = other.Open(path, false, false, false);
    };
    TInstalled installed(&probe);
    TOSFile f;
    ASSERT_TRUE(f.Create(path, mustBeNew, false));
    EXPECT_FALSE(found);
    EXPECT_TRUE(f.Names(path));
    TOSFile other;
    EXPECT_FALSE(other.Open(path, false, false, false));
    EXPECT_EQ(errno, EAGAIN);
  }
}

// The name passes to another file while Create takes its hold on the one
// it opened: Create holds and empties the file the name names by then,
// never one without a name.
TEST_F(OSFileTest, CreateHoldsTheFileTheNameNamesOnceHeld) {
  dir.WriteFile("other.dat", "abc");
  TAtFirstLock swap;
  swap.Step = [&] { ASSERT_EQ(::rename((dir / "other.dat").c_str(), Path().c_str()), 0); };
  TInstalled installed(&swap);
  TOSFile f;
  ASSERT_TRUE(f.Create(Path(), false, false));
  EXPECT_TRUE(f.Names(Path()));
  EXPECT_EQ(f.Size(), 0);
  EXPECT_EQ(f.Write("x", 1, 0), 1);
  EXPECT_EQ(dir.ReadFile("t.dat"), "x");
}

// A process that holds a file it found under a name deletes the name only
// while it still names that file: another file made under the name since
// stays.
TEST_F(OSFileTest, DeleteHeldFileLeavesAnotherFileUnderTheName) {
  TOSFile held;
  ASSERT_TRUE(held.Open(Path(), false, true, false));
  ASSERT_EQ(::unlink(Path().c_str()), 0);
  EXPECT_FALSE(DeleteHeldFile(Path(), held));
  EXPECT_EQ(errno, ENOENT);
  dir.WriteFile("t.dat", "new");
  EXPECT_FALSE(DeleteHeldFile(Path(), held));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(dir.ReadFile("t.dat"), "new");
  TOSFile now;
  ASSERT_TRUE(now.Open(Path(), false, true, false));
  EXPECT_TRUE(DeleteHeldFile(Path(), now));
  EXPECT_FALSE(FileExists(Path()));
}

// Counts the reads and the views made through it.
struct TReadAndMapCounter : TFileSystem {
  int Reads = 0;
  int Maps = 0;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    ++Reads;
    return DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
  void* MapShared(int fd, std::size_t length) override {
    ++Maps;
    return DefaultFileSystem().MapShared(fd, length);
  }
};

// The head of a file comes from a view shared with the page cache: a write
// through another descriptor (another process's, for the kernel) shows at
// once, and once the view is made no read reaches the file. What the view
// cannot serve is left to a read, and a shortened file gets a new view.
TEST_F(OSFileTest, HeadViewShowsEveryWriteWithoutReads) {
  TReadAndMapCounter counting;
  TInstalled installed(&counting);
  TOSFile reader, writer;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  ASSERT_TRUE(writer.Open(Path(), false, false, false));
  char head[10] = {};
  ASSERT_TRUE(reader.ReadHead(head, 10));
  EXPECT_EQ(std::string(head, 10), "0123456789");
  ASSERT_EQ(writer.Write("AB", 2, 3), 2);
  ASSERT_TRUE(reader.ReadHead(head, 10));
  EXPECT_EQ(std::string(head, 10), "012AB56789");
  EXPECT_EQ(counting.Reads, 0);
  EXPECT_EQ(counting.Maps, 1);

  struct TCase {
    std::int64_t Count;
    bool Served;
  };
  for (const TCase c : {TCase{0, true}, TCase{11, false}, TCase{TOSFile::kHeadViewBytes + 1, false}}) {
    SCOPED_TRACE(c.Count);
    std::vector<char> bytes(static_cast<std::size_t>(c.Count) + 1, 'x');
    EXPECT_EQ(reader.ReadHead(bytes.data(), c.Count), c.Served);
    EXPECT_EQ(bytes.back(), 'x');
  }

  ASSERT_TRUE(writer.Write("abcdefghijklmnop", 16, 0) == 16);
  TOSFile owner;
  ASSERT_TRUE(owner.Open(Path(), false, false, false));
  ASSERT_TRUE(owner.ReadHead(head, 10));
  ASSERT_TRUE(owner.SetSize(4));
  EXPECT_FALSE(owner.ReadHead(head, 10));  // the file is shorter now
  ASSERT_TRUE(owner.ReadHead(head, 4));
  EXPECT_EQ(std::string(head, 4), "abcd");
  EXPECT_EQ(counting.Maps, 3);
  EXPECT_EQ(counting.Reads, 0);

  owner.Close();
  reader.Close();
  writer.Close();
  TOSFile alone;
  ASSERT_TRUE(alone.Open(Path(), false, true, false));
  EXPECT_FALSE(alone.ReadHead(head, 4));
  EXPECT_EQ(counting.Maps, 3);
}

// The contents come from a view shared with the page cache: a write
// through another descriptor shows at once, bytes past the size the view
// last saw make it look at the file's size again (mapping anew only when
// the file outgrew the view), and what lies past the end is left to a
// read, also after the file was shortened.
TEST_F(OSFileTest, ContentsViewShowsWritesAndGrowthWithoutReads) {
  TReadAndMapCounter counting;
  TInstalled installed(&counting);
  TOSFile reader, writer;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  ASSERT_TRUE(writer.Open(Path(), false, false, false));
  char bytes[8] = {};
  ASSERT_TRUE(reader.ReadView(bytes, 4, 3));
  EXPECT_EQ(std::string(bytes, 4), "3456");
  ASSERT_EQ(writer.Write("AB", 2, 4), 2);
  ASSERT_TRUE(reader.ReadView(bytes, 4, 3));
  EXPECT_EQ(std::string(bytes, 4), "3AB6");

  struct TCase {
    std::int64_t Offset, Count;
    bool Served;
  };
  for (const TCase c : {TCase{6, 4, true}, TCase{7, 4, false}, TCase{10, 0, true},
                        TCase{0, TOSFile::kMaxViewRead + 1, false}}) {
    SCOPED_TRACE(c.Offset);
    std::vector<char> out(static_cast<std::size_t>(c.Count) + 1, 'x');
    EXPECT_EQ(reader.ReadView(out.data(), c.Count, c.Offset), c.Served);
    EXPECT_EQ(out.back(), 'x');
  }
  EXPECT_EQ(counting.Maps, 1);

  // Grown within the view's pages, then beyond them.
  ASSERT_EQ(writer.Write("klmnopqrst", 10, 20), 10);
  ASSERT_TRUE(reader.ReadView(bytes, 4, 26));
  EXPECT_EQ(std::string(bytes, 4), "qrst");
  EXPECT_EQ(counting.Maps, 1);
  ASSERT_EQ(writer.Write("Z", 1, 3 * 4096), 1);
  ASSERT_TRUE(reader.ReadView(bytes, 1, 3 * 4096));
  EXPECT_EQ(bytes[0], 'Z');
  EXPECT_EQ(counting.Maps, 2);

  ASSERT_TRUE(writer.ReadView(bytes, 4, 26));
  ASSERT_TRUE(writer.SetSize(8));
  EXPECT_FALSE(writer.ReadView(bytes, 4, 6));  // the file is shorter now
  ASSERT_TRUE(writer.ReadView(bytes, 4, 4));
  EXPECT_EQ(std::string(bytes, 4), "AB67");
  EXPECT_EQ(counting.Reads, 0);

  reader.Close();
  writer.Close();
  const int maps = counting.Maps;
  TOSFile alone;
  ASSERT_TRUE(alone.Open(Path(), false, true, false));
  EXPECT_FALSE(alone.ReadView(bytes, 4, 0));
  EXPECT_EQ(counting.Maps, maps);
}

// Counts the views made and let go through it.
struct TMapCounter : TFileSystem {
  int Maps = 0;
  int Unmaps = 0;
  void* MapShared(int fd, std::size_t length) override {
    ++Maps;
    return DefaultFileSystem().MapShared(fd, length);
  }
  int Unmap(void* address, std::size_t length) override {
    ++Unmaps;
    return DefaultFileSystem().Unmap(address, length);
  }
};

// A file closed and opened again finds the views it had: opening and
// closing it maps and unmaps nothing. What the views serve follows the
// file's size now (changed while it was closed); a file deleted or
// replaced through the file operations lets its views go.
TEST_F(OSFileTest, ViewsWaitForTheFilesNextOpen) {
  TMapCounter counting;
  TInstalled installed(&counting);
  char bytes[8] = {};
  {
    TOSFile f;
    ASSERT_TRUE(f.Open(Path(), true, false, false));
    ASSERT_TRUE(f.ReadHead(bytes, 4));
    ASSERT_TRUE(f.ReadView(bytes, 4, 2));
  }
  EXPECT_EQ(counting.Maps, 2);
  // (Keeping them may have let go the views of an older file.)
  const int unmaps = counting.Unmaps;
  for (int run = 0; run < 3; ++run) {
    TOSFile f;
    ASSERT_TRUE(f.Open(Path(), true, false, false));
    ASSERT_TRUE(f.ReadHead(bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "0123");
    ASSERT_TRUE(f.ReadView(bytes, 4, 6));
    EXPECT_EQ(std::string(bytes, 4), "6789");
  }
  EXPECT_EQ(counting.Maps, 2);
  EXPECT_EQ(counting.Unmaps, unmaps);

  // Shortened while closed: nothing past the end is served.
  {
    TOSFile owner;
    ASSERT_TRUE(owner.Open(Path(), false, true, false));
    ASSERT_TRUE(owner.SetSize(3));
  }
  {
    TOSFile f;
    ASSERT_TRUE(f.Open(Path(), true, false, false));
    EXPECT_FALSE(f.ReadHead(bytes, 4));
    EXPECT_FALSE(f.ReadView(bytes, 2, 2));
    ASSERT_TRUE(f.ReadHead(bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "012");
    ASSERT_TRUE(f.ReadView(bytes, 2, 1));
    EXPECT_EQ(std::string(bytes, 2), "12");
  }
  EXPECT_EQ(counting.Maps, 2);

  // Another file under the name gets views of its own.
  dir.WriteFile("u.dat", "abcdefghij");
  ASSERT_TRUE(ReplaceFile(dir / "u.dat", Path()));
  EXPECT_EQ(counting.Unmaps, unmaps + 2);
  {
    TOSFile f;
    ASSERT_TRUE(f.Open(Path(), true, false, false));
    ASSERT_TRUE(f.ReadHead(bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "abcd");
  }
  EXPECT_EQ(counting.Maps, 3);
  const int beforeDelete = counting.Unmaps;
  ASSERT_TRUE(DeleteFile(Path()));
  EXPECT_EQ(counting.Unmaps, beforeDelete + 1);
}

// The file pages mapped into this process (its resident set's file and
// shared-memory parts, /proc/self/status), in bytes.
std::int64_t MappedFileBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  std::int64_t total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    long long kb = 0;
    if (std::sscanf(line, "RssFile: %lld", &kb) == 1 || std::sscanf(line, "RssShmem: %lld", &kb) == 1)
      total += kb * 1024;
  }
  std::fclose(status);
  return total;
}

// A pass over a file larger than the view may hold gives the view's pages
// back as it goes: the pages mapped into the process stay near
// kViewHeldBytes however large the file, and what the view serves after
// giving them back is still the file's bytes.
TEST_F(OSFileTest, APassThroughTheViewHoldsABoundedPartOfTheFile) {
  constexpr std::int64_t kPage = 4096;
  constexpr std::int64_t kSize = 2 * TOSFile::kViewHeldBytes;
  {
    // Each page starts with its number.
    std::string bytes(static_cast<std::size_t>(kSize), '\0');
    for (std::int64_t page = 0; page < kSize / kPage; ++page)
      std::memcpy(&bytes[static_cast<std::size_t>(page * kPage)], &page, sizeof page);
    TOSFile writer;
    ASSERT_TRUE(writer.Open(Path(), false, false, false));
    ASSERT_EQ(writer.Write(bytes.data(), kSize, 0), kSize);
  }
  TOSFile reader;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  const std::int64_t before = MappedFileBytes();
  ASSERT_GE(before, 0);
  std::int64_t most = 0;
  std::vector<char> chunk(static_cast<std::size_t>(TOSFile::kMaxViewRead));
  auto readPage = [&](std::int64_t Page) {
    std::int64_t number = -1;
    EXPECT_TRUE(reader.ReadView(&number, sizeof number, Page * kPage));
    EXPECT_EQ(number, Page);
  };
  for (std::int64_t at = 0; at < kSize; at += TOSFile::kMaxViewRead) {
    ASSERT_TRUE(reader.ReadView(chunk.data(), TOSFile::kMaxViewRead, at));
    std::int64_t number = -1;
    std::memcpy(&number, chunk.data(), sizeof number);
    ASSERT_EQ(number, at / kPage);
    if (at % (std::int64_t{1} << 20) == 0) most = std::max(most, MappedFileBytes() - before);
  }
  most = std::max(most, MappedFileBytes() - before);
  EXPECT_LT(most, TOSFile::kViewHeldBytes + TOSFile::kViewHeldBytes / 4);
  // Pages given back are the file's again, early and late ones.
  for (std::int64_t page : {std::int64_t{0}, std::int64_t{3}, kSize / kPage / 2, kSize / kPage - 1}) {
    SCOPED_TRACE(page);
    readPage(page);
  }
}

// Reads that go back and forth between a few windows of the view (an
// index page and its records, looked up again and again) keep the view's
// pages however often they come back: only windows not reached before
// count towards kViewHeldBytes. A pass over more windows than that still
// gives them back.
TEST_F(OSFileTest, ReadsReturningToTheSameWindowsKeepTheViewsPages) {
  constexpr std::int64_t kWindows = 12;
  constexpr std::int64_t kHeldWindows = TOSFile::kViewHeldBytes / TOSFile::kViewWindowBytes;
  {
    std::string bytes(static_cast<std::size_t>(kWindows * TOSFile::kViewWindowBytes), '\0');
    for (std::int64_t w = 0; w < kWindows; ++w)
      bytes[static_cast<std::size_t>(w * TOSFile::kViewWindowBytes)] = static_cast<char>('a' + w);
    TOSFile writer;
    ASSERT_TRUE(writer.Open(Path(), false, false, false));
    ASSERT_EQ(writer.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0),
              static_cast<std::int64_t>(bytes.size()));
  }
  struct TCountingFileSystem : TFileSystem {
    int Releases = 0;
    int ReleaseViewPages(void* address, std::size_t length) override {
      ++Releases;
      return DefaultFileSystem().ReleaseViewPages(address, length);
    }
  } counting;
  TInstalled installed(&counting);
  TOSFile reader;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Windows;  // read in turn, over and over
  };
  for (const TCase& c : {TCase{"two windows", {0, 9}}, TCase{"three windows", {3, 11, 7}},
                         TCase{"a read across two windows and one more", {4, 10}}}) {
    SCOPED_TRACE(c.Name);
    const int before = counting.Releases;
    for (std::int64_t round = 0; round < 2 * kHeldWindows; ++round) {
      for (const std::int64_t w : c.Windows) {
        char b = 0;
        ASSERT_TRUE(reader.ReadView(&b, 1, w * TOSFile::kViewWindowBytes));
        ASSERT_EQ(b, static_cast<char>('a' + w));
      }
      if (c.Windows.size() == 2 && c.Windows[0] == 4) {
        char across[2] = {};
        ASSERT_TRUE(reader.ReadView(across, 2, 5 * TOSFile::kViewWindowBytes - 1));
        ASSERT_EQ(across[1], 'f');
      }
    }
    EXPECT_EQ(counting.Releases, before);
  }
}

// A file system that counts the reads and the view page give-backs.
struct TViewCountingFileSystem : TFileSystem {
  int Reads = 0;
  int Releases = 0;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    ++Reads;
    return DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
  int ReleaseViewPages(void* address, std::size_t length) override {
    ++Releases;
    return DefaultFileSystem().ReleaseViewPages(address, length);
  }
};

// Writes a file of Windows view windows, each starting with its number.
void WriteNumberedWindows(const std::string& Path, std::int64_t Windows) {
  std::string bytes(static_cast<std::size_t>(Windows * TOSFile::kViewWindowBytes), '\0');
  for (std::int64_t w = 0; w < Windows; ++w)
    std::memcpy(&bytes[static_cast<std::size_t>(w * TOSFile::kViewWindowBytes)], &w, sizeof w);
  TOSFile writer;
  ASSERT_TRUE(writer.Open(Path, false, false, false));
  ASSERT_EQ(writer.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0),
            static_cast<std::int64_t>(bytes.size()));
}

constexpr std::int64_t kHeldWindows = TOSFile::kViewHeldBytes / TOSFile::kViewWindowBytes;

// Reads in an order spread over a file twice what the view may hold (the
// records of an index read in its order) keep the windows they reached
// first mapped and read the rest from the file: nothing is given back and
// mapped again, the mapped pages stay within the view's share, and every
// read returns the file's bytes.
TEST_F(OSFileTest, ScatteredReadsBeyondTheHeldWindowsAreReadNotMapped) {
  constexpr std::int64_t kWindows = 2 * kHeldWindows;
  WriteNumberedWindows(Path(), kWindows);
  TViewCountingFileSystem counting;
  TInstalled installed(&counting);
  TOSFile reader;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  const std::int64_t before = MappedFileBytes();
  std::uint64_t seed = 7;
  int fromFile = 0;
  for (int i = 0; i < 3 * static_cast<int>(kWindows); ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const auto w = static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(kWindows));
    const int reads = counting.Reads;
    std::int64_t number = -1;
    ASSERT_TRUE(reader.ReadView(&number, sizeof number, w * TOSFile::kViewWindowBytes));
    ASSERT_EQ(number, w);
    fromFile += counting.Reads - reads;
  }
  EXPECT_EQ(counting.Releases, 0);
  EXPECT_GT(fromFile, 0);
  EXPECT_LT(MappedFileBytes() - before, TOSFile::kViewHeldBytes + TOSFile::kViewHeldBytes / 4);
}

// Reads that have moved on from the windows held (a pass past them) are
// read from the file only until kViewMissesBeforeRenewal of them came with
// few reads of the held windows: the view's pages are then given back once
// and the new windows come from the view. Reads that keep coming back to
// the held windows as often keep them.
TEST_F(OSFileTest, TheViewIsRenewedOnlyWhenTheReadsHaveMovedOn) {
  constexpr std::int64_t kWindows = kHeldWindows + 8;
  WriteNumberedWindows(Path(), kWindows);
  TViewCountingFileSystem counting;
  TInstalled installed(&counting);
  struct TCase {
    const char* Name;
    int HeldReadsPerMiss;  // reads of a held window after each one past them
    int Releases;
  };
  for (const TCase& c : {TCase{"moved on", 0, 1}, TCase{"coming back", 1, 0}}) {
    SCOPED_TRACE(c.Name);
    const int releases = counting.Releases;
    TOSFile reader;
    ASSERT_TRUE(reader.Open(Path(), true, false, false));
    auto read = [&](std::int64_t Window) {
      std::int64_t number = -1;
      EXPECT_TRUE(reader.ReadView(&number, sizeof number, Window * TOSFile::kViewWindowBytes));
      EXPECT_EQ(number, Window);
    };
    for (std::int64_t w = 0; w < kHeldWindows; ++w) read(w);
    const int reads = counting.Reads;
    for (std::int64_t i = 0; i < TOSFile::kViewMissesBeforeRenewal; ++i) {
      read(kHeldWindows + i % 8);
      for (int k = 0; k < c.HeldReadsPerMiss; ++k) read(i % kHeldWindows);
    }
    EXPECT_EQ(counting.Releases - releases, c.Releases);
    if (c.Releases == 1) {
      EXPECT_EQ(counting.Reads - reads, TOSFile::kViewMissesBeforeRenewal - 1);
      // The windows read after the renewal come from the view.
      const int after = counting.Reads;
      for (std::int64_t w = kHeldWindows; w < kWindows; ++w) read(w);
      EXPECT_EQ(counting.Reads, after);
    }
    reader.Close();
    ForgetKeptViews(Path());
  }
}

// A view kept over a close keeps the windows it held: the file opened again
// serves them from the view, not by reads.
TEST_F(OSFileTest, AViewKeptOverACloseKeepsItsWindows) {
  WriteNumberedWindows(Path(), kHeldWindows + 1);
  TViewCountingFileSystem counting;
  TInstalled installed(&counting);
  TOSFile reader;
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  std::int64_t number = -1;
  for (std::int64_t w = 0; w < kHeldWindows; ++w)
    ASSERT_TRUE(reader.ReadView(&number, sizeof number, w * TOSFile::kViewWindowBytes));
  reader.Close();
  ASSERT_TRUE(reader.Open(Path(), true, false, false));
  const int reads = counting.Reads;
  for (std::int64_t w : {std::int64_t{0}, kHeldWindows / 2, kHeldWindows - 1}) {
    ASSERT_TRUE(reader.ReadView(&number, sizeof number, w * TOSFile::kViewWindowBytes));
    EXPECT_EQ(number, w);
  }
  EXPECT_EQ(counting.Reads, reads);
  reader.Close();
  ForgetKeptViews(Path());
}

TEST_F(OSFileTest, ShortTransfersAreCompletedAndFailuresReported) {
  TOSFile f;
  ASSERT_TRUE(f.Open(Path(), false, false, false));
  TFaultyFileSystem faulty;
  TInstalled installed(&faulty);

  faulty.MaxPerWrite = 3;
  EXPECT_EQ(f.Write("abcdefgh", 8, 0), 8);
  char buf[8];
  EXPECT_EQ(f.Read(buf, 8, 0), 8);  // reads come 3 bytes at a time
  EXPECT_EQ(std::string(buf, 8), "abcdefgh");

  faulty.Calls = 0;
  faulty.FailWritesAfter = 2;  // 6 bytes, then a full disk
  EXPECT_EQ(f.Write("ABCDEFGH", 8, 0), 6);
  EXPECT_EQ(errno, ENOSPC);
  faulty.Calls = 0;
  faulty.FailWritesAfter = 0;
  EXPECT_EQ(f.Write("x", 1, 0), -1);

  faulty.FailReadsWith = EIO;
  EXPECT_EQ(f.Read(buf, 8, 0), -1);
  EXPECT_EQ(ErrnoToEngineCode(errno), 11047);
}

}  // namespace
}  // namespace tarvel::os
