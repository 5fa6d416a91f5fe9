#include "engine/files/BaseFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"
#include "platform/os/FileOps.h"

namespace tarvel {
namespace {

// ---- lock table ---------------------------------------------------------------

class TTableFile : public TBaseFile {
 public:
  // Supplies just the engine object that the base constructor needs; no name is set and nothing is
  // opened, since the lock table works without either.
  TTableFile() : TBaseFile(&GetDataEngine()) {}
};

TEST(BaseFileLockTable, RefusesOverlapsAndEqualStarts) {
  // Held: [100..109] and [200..200].
  const struct {
    std::int64_t Offset, Length;
    bool Granted;
  } cases[] = {
      {100, 1, false},   // same start, other length
      {100, 50, false},  // same start
      {90, 10, true},    // ends one byte before a held range
      {90, 11, false},   // ends on its first byte
      {109, 1, false},   // its last byte
      {110, 90, true},   // fills the gap exactly
      {110, 91, false},  // reaches the next one
      {105, 200, false}, // starts inside
      {50, 500, false},  // covers both
      {201, 1, true},
      {0, 0, false},     // empty range
      {-5, 2, false},    // negative offset
      {INT64_C(0x7FFFFFFFFFFFFFFF), 2, false},  // runs past the largest offset
  };
  // A fresh table serves each case because a granted range would change the later ones: once {90,
  // 10} held 90..99, {90, 11} would be refused for its equal start, not for reaching byte 100. The
  // gap cases turn on End = Offset + Length - 1: 110 + 90 - 1 is 199 and fits, while a length of
  // 91 ends on the held byte 200.
  for (const auto& c : cases) {
    TTableFile f;
    ASSERT_TRUE(f.Lock(100, 10));
    ASSERT_TRUE(f.Lock(200, 1));
    EXPECT_EQ(f.Lock(c.Offset, c.Length), c.Granted) << c.Offset << "+" << c.Length;
  }
}

TEST(BaseFileLockTable, UnlockFindsTheRangeByItsStartOnly) {
  TTableFile f;
  ASSERT_TRUE(f.Lock(300, 5));
  ASSERT_TRUE(f.Lock(100, 5));
  ASSERT_TRUE(f.Lock(200, 5));
  EXPECT_FALSE(f.Unlock(101, 5));  // not held: nothing changes
  EXPECT_EQ(f.LockedRanges().size(), 3u);
  EXPECT_TRUE(f.Unlock(200, 1));  // the length is not compared
  const auto held = f.LockedRanges();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].Start, 100);
  EXPECT_EQ(held[0].End, 104);
  EXPECT_EQ(held[1].Start, 300);
  // The range released with length 1 above was 200..204 as a whole, so all five bytes must be free
  // again here.
  EXPECT_TRUE(f.Lock(200, 5));
  EXPECT_FALSE(f.Unlock(200, 5) && f.Unlock(200, 5));
}

TEST(BaseFileLockTable, KeepsManyRangesSorted) {
  TTableFile f;
  const std::int64_t top = INT64_C(0x7FFFFFFFFFFFFFFF);
  // Steps of two leave a free byte between neighbours, so no two of these locks can join and the
  // table really holds 10000 entries. They arrive in descending order, which means the sorting is
  // the table's work and not the caller's.
  for (std::int64_t n = 1; n <= 10000; ++n) ASSERT_TRUE(f.Lock(top - n * 2, 1));
  EXPECT_FALSE(f.Lock(top - 5000 * 2, 1));
  // Byte top - 9999 is the free one between the locks of n = 5000 (top - 10000) and n = 4999 (top
  // - 9998), so taking it joins both neighbours into one run. LockedRanges still lists that run
  // byte by byte, so the strict ordering below must hold across it too.
  EXPECT_TRUE(f.Lock(top - 5000 * 2 + 1, 1));
  const auto held = f.LockedRanges();
  for (std::size_t i = 1; i < held.size(); ++i) EXPECT_LT(held[i - 1].End, held[i].Start);
}

// Adjacent one-byte locks (a transaction's record locks) share one table
// entry; taking, releasing and releasing runs of them inside a shared entry
// behaves as if every byte had an entry of its own.
class TRunTableFile : public TTableFile {
 public:
  using TBaseFile::HeldLength;
  using TBaseFile::LockRun;
  using TBaseFile::UnlockRun;
};

// Flattens the table into one number per held range so that a whole state can be compared in one
// expectation: a one-byte range gives its start, a longer one its start negated. With 10..12 held
// as bytes and 30..33 as a range the result is {10, 11, 12, -30}. Starts must be above zero, as 0
// has no distinct negative.
std::vector<std::int64_t> HeldBytes(const TBaseFile& f) {
  std::vector<std::int64_t> out;
  for (const TFileLockEntry& e : f.LockedRanges()) {
    EXPECT_EQ(e.Length, e.End - e.Start + 1);
    out.push_back(e.Length == 1 ? e.Start : -e.Start);
  }
  return out;
}

TEST(BaseFileLockTable, AdjacentByteLocksShareOneEntry) {
  TRunTableFile f;
  // Record locks are taken downwards from a base byte, as appends do.
  for (std::int64_t n = 1; n <= 100000; ++n) ASSERT_TRUE(f.Lock(1'000'000 - n, 1));
  // The run now covers 900'000..999'999. One entry stands for all of it, while LockedRanges
  // expands it to a range per byte, hence the two different counts.
  EXPECT_EQ(f.LockEntryCount(), 1u);
  EXPECT_EQ(f.LockedRanges().size(), 100000u);
  for (std::int64_t n = 1; n <= 100000; ++n) EXPECT_FALSE(f.Lock(1'000'000 - n, 1));
  EXPECT_FALSE(f.Lock(950'000, 5));   // a range starting inside the run
  EXPECT_FALSE(f.Lock(899'990, 20));  // a range reaching into the run
  EXPECT_TRUE(f.Lock(1'000'000, 3));  // just above it: a range of its own
  EXPECT_TRUE(f.Lock(899'999, 1));    // just below: joins the run
  // The three-byte range at 1'000'000 touches the run but keeps its own entry, because a longer
  // range must be released as a unit; only byte 899'999 was absorbed.
  EXPECT_EQ(f.LockEntryCount(), 2u);
  EXPECT_EQ(f.HeldLength(950'000), 1);
  EXPECT_EQ(f.HeldLength(1'000'000), 3);
  // This byte is held, as the middle of 1'000'000..1'000'002, but no range starts on it, and the
  // length is reported by start only.
  EXPECT_EQ(f.HeldLength(1'000'001), 0);
}

TEST(BaseFileLockTable, ReleasingBytesOfARunKeepsTheOthers) {
  const struct {
    const char* Name;
    std::vector<std::int64_t> Unlock;  // bytes released, in order, from 10..19 held
    std::vector<std::int64_t> Held;
    std::size_t Entries;
  } cases[] = {
      {"first", {10}, {11, 12, 13, 14, 15, 16, 17, 18, 19}, 1},
      {"last", {19}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, 1},
      {"middle", {15}, {10, 11, 12, 13, 14, 16, 17, 18, 19}, 2},
      {"two apart", {12, 16}, {10, 11, 13, 14, 15, 17, 18, 19}, 3},
      {"all", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}, 0},
      {"all, from the middle out", {14, 15, 13, 16, 12, 17, 11, 18, 10, 19}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRunTableFile f;
    // Taken from the top down, so each byte has to join the run at its lower end.
    for (std::int64_t b = 19; b >= 10; --b) ASSERT_TRUE(f.Lock(b, 1));
    ASSERT_FALSE(f.Unlock(9, 1));
    ASSERT_FALSE(f.Unlock(20, 1));
    for (std::int64_t b : c.Unlock) EXPECT_TRUE(f.Unlock(b, 1)) << b;
    // A second release of the same byte must fail even though the bytes around it are still held,
    // which shows that the run was cut and not merely marked. Releasing 12 and 16, for example,
    // leaves the entries 10..11, 13..15 and 17..19.
    for (std::int64_t b : c.Unlock) EXPECT_FALSE(f.Unlock(b, 1)) << b;
    EXPECT_EQ(HeldBytes(f), c.Held);
    EXPECT_EQ(f.LockEntryCount(), c.Entries);
    // Taking the released bytes again joins everything into one run.
    for (std::int64_t b : c.Unlock) EXPECT_TRUE(f.Lock(b, 1)) << b;
    // Each byte put back has to join on both sides where both neighbours are held: 15 between
    // 10..14 and 16..19 turns two entries into one again.
    EXPECT_EQ(f.LockedRanges().size(), 10u);
    EXPECT_EQ(f.LockEntryCount(), 1u);
  }
}

TEST(BaseFileLockTable, UnlockRunChecksEveryByteAndCutsRuns) {
  const struct {
    const char* Name;
    std::int64_t First, Count;
    bool Released;
    std::vector<std::int64_t> Held;  // a range of its own shown negated
  } cases[] = {
      {"whole run", 10, 10, true, {-30}},
      {"its head", 10, 3, true, {13, 14, 15, 16, 17, 18, 19, -30}},
      {"its tail", 17, 3, true, {10, 11, 12, 13, 14, 15, 16, -30}},
      {"its middle", 12, 5, true, {10, 11, 17, 18, 19, -30}},
      {"one byte", 14, 1, true, {10, 11, 12, 13, 15, 16, 17, 18, 19, -30}},
      {"reaches a free byte", 15, 6, false, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -30}},
      {"starts on a free byte", 9, 3, false, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -30}},
      {"covers a longer range", 19, 12, false, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRunTableFile f;
    for (std::int64_t b = 10; b <= 19; ++b) ASSERT_TRUE(f.Lock(b, 1));
    ASSERT_TRUE(f.Lock(30, 4));
    // The held bytes are compared after a refusal as well: 15..20 fails on the free byte 20, and
    // bytes 15..19 must still be held although they come before it.
    EXPECT_EQ(f.UnlockRun(c.First, c.Count), c.Released);
    EXPECT_EQ(HeldBytes(f), c.Held);
  }
  // A run held as pieces (a byte released and taken again in between) is
  // still released whole.
  TRunTableFile f;
  for (std::int64_t b = 10; b <= 19; ++b) ASSERT_TRUE(f.Lock(b, 1));
  ASSERT_TRUE(f.Unlock(15, 1));
  // With 15 free the table holds 10..14 and 16..19. The refusal has to leave both pieces alone, or
  // the release of all ten bytes two lines on would fail.
  EXPECT_FALSE(f.UnlockRun(10, 10));
  ASSERT_TRUE(f.Lock(15, 1));
  EXPECT_TRUE(f.UnlockRun(10, 10));
  EXPECT_EQ(f.LockEntryCount(), 0u);
}

// A run taken at once leaves the table as its bytes locked one by one
// would: joined with the one-byte runs next to it, never with a longer
// range, and nothing taken when any byte is held.
TEST(BaseFileLockTable, LockRunActsAsItsBytesLockedOneByOne) {
  const struct {
    const char* Name;
    std::int64_t First, Count;
    bool Taken;
    std::size_t Entries;  // from 10..19 held as a run, 30..33 as a range
  } cases[] = {
      {"apart from both", 22, 5, true, 3},
      {"just below the run", 5, 5, true, 2},
      {"just above the run", 20, 5, true, 2},
      {"fills the gap to the range", 20, 10, true, 2},
      {"one byte just above the run", 20, 1, true, 2},
      {"just above the range", 34, 3, true, 3},
      {"reaches into the run", 5, 6, false, 2},
      {"starts inside the run", 19, 3, false, 2},
      {"reaches into the range", 25, 6, false, 2},
      {"no bytes", 40, 0, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both tables start in the same state; one takes the bytes in a single call and the other one
    // at a time, so the second supplies the expected result for the first.
    TRunTableFile byRun;
    TRunTableFile byByte;
    for (TRunTableFile* f : {&byRun, &byByte}) {
      for (std::int64_t b = 10; b <= 19; ++b) ASSERT_TRUE(f->Lock(b, 1));
      ASSERT_TRUE(f->Lock(30, 4));
    }
    EXPECT_EQ(byRun.LockRun(c.First, c.Count), c.Taken);
    if (c.Taken) {
      // Joining must not depend on the order of arrival, so the bytes are taken downwards here.
      // For a refused run this table is left as it was, and the comparison below then proves that
      // nothing was taken.
      for (std::int64_t b = c.First + c.Count - 1; b >= c.First; --b) ASSERT_TRUE(byByte.Lock(b, 1));
    }
    EXPECT_EQ(HeldBytes(byRun), HeldBytes(byByte));
    // The count tells joined from merely adjacent: 20..29 extends the run to 10..29 and stops at
    // the range 30..33, giving two entries, while 34..36 sits above that range and remains a
    // third.
    EXPECT_EQ(byRun.LockEntryCount(), c.Entries);
    if (c.Taken) {
      // Its bytes are held: each one is refused, and the run goes with
      // the bytes next to it in one release.
      for (std::int64_t b = c.First; b < c.First + c.Count; ++b) EXPECT_FALSE(byRun.Lock(b, 1)) << b;
      EXPECT_TRUE(byRun.UnlockRun(c.First, c.Count));
      // Eleven is the starting state: the ten bytes of 10..19 and the one range 30..33.
      EXPECT_EQ(byRun.LockedRanges().size(), 11u);
    }
  }
}

// A file kind that also takes its locks outside the table, as a disk file
// takes them in the operating system: in its Lock and in its LockRun, each
// after the table has granted them.
class TOutsideLockFile : public TTableFile {
 public:
  // The qualified call reaches the table without dispatching back to this override. The count
  // rises only after the table has granted the range, so a refusal leaves nothing outside to undo.
  bool Lock(std::int64_t Offset, std::int64_t LockLength) override {
    if (!TBaseFile::Lock(Offset, LockLength)) return false;
    ++OutsideCalls;
    return true;
  }
  // If the base LockRun took its bytes through the virtual Lock, or the base Lock went through the
  // virtual LockRun, the outside lock would be taken twice and the counter would rise by more than
  // one.
  bool LockRun(std::int64_t First, std::int64_t Count) override {
    if (!TBaseFile::LockRun(First, Count)) return false;
    ++OutsideCalls;
    return true;
  }
  int OutsideCalls = 0;
};

TEST(BaseFileLockTable, EachLockOfADerivedFileIsTakenOutsideOnce) {
  const struct {
    const char* Name;
    bool Run;
    std::int64_t Offset, Length;
  } cases[] = {
      {"one byte", false, 10, 1},
      {"one byte joining a held byte", false, 11, 1},
      {"a range", false, 20, 4},
      {"a run", true, 30, 3},
      {"a run of one", true, 40, 1},
  };
  TOutsideLockFile f;
  // Byte 12 is held beforehand so that the second case, byte 11, joins held bytes on both sides
  // once the first case has taken 10.
  ASSERT_TRUE(f.Lock(12, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int before = f.OutsideCalls;
    EXPECT_TRUE(c.Run ? f.LockRun(c.Offset, c.Length) : f.Lock(c.Offset, c.Length));
    EXPECT_EQ(f.OutsideCalls - before, 1);
  }
}

TEST(BaseFileLockTable, ConcurrentRequestsForOneRangeGrantItOnce) {
  TTableFile f;
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Byte 42 is never released, so of the 1600 attempts made by the eight threads exactly one
        // can succeed, whichever thread comes first.
        if (f.Lock(42, 1)) granted++;
        // Thread t uses bytes 1000 + t * 1000 and the 199 above it, so the threads' ranges cannot
        // meet. These inserts change the table while the others contend for byte 42.
        f.Lock(1000 + t * 1000 + i, 1);  // distinct ranges, all granted
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(granted.load(), 1);
  // The adjacent bytes of a thread may share an entry, but the list counts them singly: byte 42
  // plus 8 * 200 gives 1601.
  EXPECT_EQ(f.LockedRanges().size(), 1u + 8 * 200);
}

// ---- handles and positions (in-memory files) ------------------------------------

class MemoryFileTest : public ::testing::Test {
 protected:
  MemoryFileTest() : file(&GetDataEngine()) { handle = file.CreateNew(); }
  // Reads from the start through the fixture's handle and leaves its position at the end of the
  // file, so a test that goes on writing must seek first.
  std::string ReadAll() {
    std::string bytes(static_cast<std::size_t>(file.FileSize()), '\0');
    file.Seek(handle, 0, 0);
    EXPECT_EQ(file.Read(handle, bytes.data(), static_cast<std::int32_t>(bytes.size())),
              static_cast<std::int32_t>(bytes.size()));
    return bytes;
  }
  TMemoryFile file;
  std::int32_t handle = 0;
};

TEST_F(MemoryFileTest, HandleNumbersAreNeverReused) {
  EXPECT_EQ(handle, 1);
  const std::int32_t second = file.Open();
  EXPECT_EQ(second, 2);
  EXPECT_EQ(file.UseCount(), 2);
  file.Close(second);
  file.Close(99);  // unknown: ignored
  EXPECT_EQ(file.UseCount(), 1);
  // Closing handle 2 does not give its number back: the count of handles falls to 1 while the next
  // number is 3. A stale handle therefore cannot come to mean a later open.
  EXPECT_EQ(file.Open(), 3);
}

TEST_F(MemoryFileTest, EachHandleHasItsOwnPosition) {
  ASSERT_EQ(file.Write(handle, "abcdef", 6), 6);
  const std::int32_t other = file.Open();
  char buf[3];
  EXPECT_EQ(file.Read(other, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // A seek of 0 from the current position reports it without moving it. The write took one handle
  // to 6 and the read took the other to 3.
  EXPECT_EQ(file.Seek(handle, 0, 1), 6);
  EXPECT_EQ(file.Seek(other, 0, 1), 3);
}

TEST_F(MemoryFileTest, ReadsAtAndAcrossTheEnd) {
  ASSERT_EQ(file.Write(handle, "0123456789", 10), 10);
  char buf[16];
  EXPECT_EQ(file.Read(handle, buf, 4), 0);  // at the end
  file.Seek(handle, 7, 0);
  EXPECT_EQ(file.Read(handle, buf, 10), 3);  // straddles the end
  EXPECT_EQ(std::string(buf, 3), "789");
  // The position advances by the 3 bytes delivered, not by the 10 requested.
  EXPECT_EQ(file.Seek(handle, 0, 1), 10);
  file.Seek(handle, 20, 0);
  EXPECT_EQ(file.Read(handle, buf, 4), 0);  // beyond the end
  file.Seek(handle, -3, 0);
  EXPECT_EQ(file.Read(handle, buf, 4), 0);  // before the start
  EXPECT_EQ(file.Read(handle, buf, -1), -1);
}

TEST_F(MemoryFileTest, SeekFromTheEndThenEmptyWriteTruncates) {
  const std::string data(1000, 'x');
  ASSERT_EQ(file.Write(handle, data.data(), 1000), 1000);
  // From the end, 1000 - 100 gives 900, and the empty write then makes that position the new size.
  EXPECT_EQ(file.Seek(handle, -100, 2), 900);
  EXPECT_EQ(file.Write(handle, nullptr, 0), 0);
  EXPECT_EQ(file.FileSize(), 900);
}

// All sizes here lie within the first 64 KB block, so the block stays allocated through the
// truncation. The zeros must therefore come from clearing the cut bytes, since no new block is
// added to supply them.
TEST_F(MemoryFileTest, ExtensionAfterTruncationReadsZeros) {
  const std::string data(3000, 'x');
  ASSERT_EQ(file.Write(handle, data.data(), 3000), 3000);
  file.Seek(handle, 1000, 0);
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);  // truncate to 1000
  file.Seek(handle, 2000, 0);
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);  // extend to 2000
  const std::string all = ReadAll();
  EXPECT_EQ(all.substr(0, 1000), std::string(1000, 'x'));
  EXPECT_EQ(all.substr(1000), std::string(1000, '\0'));
  // A write past the end after a truncation: the gap before it reads as
  // zeros, not as the truncated tail.
  file.Seek(handle, 500, 0);
  ASSERT_EQ(file.Write(handle, nullptr, 0), 0);  // truncate to 500
  file.Seek(handle, 2500, 0);
  ASSERT_EQ(file.Write(handle, "yz", 2), 2);
  const std::string again = ReadAll();
  // The write at 2500 adds two bytes, so the size is 2502, with 500..2499 as a gap that was never
  // written after the truncation.
  ASSERT_EQ(again.size(), 2502u);
  EXPECT_EQ(again.substr(0, 500), std::string(500, 'x'));
  EXPECT_EQ(again.substr(500, 2000), std::string(2000, '\0'));
  EXPECT_EQ(again.substr(2500), "yz");
}

TEST_F(MemoryFileTest, WritesAcrossBlockBoundaries) {
  std::string data(3 * TMemoryFile::kBlockSize + 17, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  file.Seek(handle, TMemoryFile::kBlockSize - 5, 0);
  ASSERT_EQ(file.Write(handle, data.data(), static_cast<std::int32_t>(data.size())),
            static_cast<std::int32_t>(data.size()));
  // The data starts 5 bytes before the end of block 0, fills blocks 1 to 3 and puts its last 12
  // bytes in block 4: 5 + 3 * 65536 + 12 is the length written. Those 12 bytes need a whole fifth
  // block.
  EXPECT_EQ(file.FileBufferSize(), 5 * TMemoryFile::kBlockSize);
  const std::string all = ReadAll();
  EXPECT_EQ(all.substr(0, TMemoryFile::kBlockSize - 5),
            std::string(TMemoryFile::kBlockSize - 5, '\0'));
  EXPECT_EQ(all.substr(TMemoryFile::kBlockSize - 5), data);
  // CreateNew starts over empty.
  EXPECT_EQ(file.CreateNew(), 2);
  EXPECT_EQ(file.FileSize(), 0);
  EXPECT_EQ(file.FileBufferSize(), 0);
}

TEST_F(MemoryFileTest, RefusesPositionsTheBlocksCannotHold) {
  // The seek accepts a position before the start; the write is what refuses it, so the error
  // appears there.
  file.Seek(handle, -10, 0);
  EXPECT_EQ(file.Write(handle, "x", 1), -1);
  EXPECT_EQ(file.Write(handle, nullptr, 0), -1);  // no negative size
  file.Seek(handle, INT64_C(0x7FFFFFFF), 0);
  // One byte at 2^31 - 1 would end at 2^31, beyond the limit of 2 GB - 64 KB on in-memory files.
  EXPECT_EQ(file.Write(handle, "x", 1), -1);
  file.Seek(handle, INT64_C(0x7FFFFFFFFFFFFFF0), 0);
  // The position is 15 below the largest 64-bit value, so adding 100 would overflow. It stops at
  // that value instead of wrapping to a negative position.
  EXPECT_EQ(file.Seek(handle, 100, 1), INT64_C(0x7FFFFFFFFFFFFFFF));  // saturates
  EXPECT_EQ(file.Write(handle, "x", 1), -1);
  EXPECT_EQ(file.FileSize(), 0);
  EXPECT_EQ(file.Write(handle, "x", -1), -1);
  EXPECT_EQ(file.Write(77, "x", 1), 0);  // unknown handle
}

// ---- disk files ------------------------------------------------------------------------

class PhysicalFileTest : public ::testing::Test {
 protected:
  // Gives each test its own folder, so files and their locks cannot clash between tests or between
  // runs side by side. mkdtemp replaces the X characters inside templ itself, which is why the
  // folder name is read from templ afterwards.
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/basefile-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    folder = templ;
    ASSERT_TRUE(os::PathTextFromNative(folder, folderText));
    Put("t.dat", "0123456789");
  }
  void TearDown() override {
    // The overload with an error code does not throw on a file system error, so a failed removal
    // does not turn into a test failure.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file and no descriptor is left open when the engine opens it.
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    os::ReadWholeFile(folder + "/" + name, bytes, os::DefaultFileSystem());
    return {bytes.begin(), bytes.end()};
  }
  // The engine takes names in its own text form with backslashes, while Put and Get use the native
  // path with a slash; both lead to the same folder.
  std::string Text(const std::string& name) { return folderText + "\\" + name; }
  // Only prepares the object; the caller opens it. Two calls for one name give two separate
  // objects that share no handle or lock table, so they meet only at the operating system.
  std::unique_ptr<TPhysicalFile> Make(const std::string& name, bool exclusive = false) {
    auto f = std::make_unique<TPhysicalFile>(&GetDataEngine());
    f->SetFileName(Text(name));
    f->SetExclusive(exclusive);
    return f;
  }
  // Exit status of `body` run in a child process.
  static int InChild(const std::function<int()>& body) {
    // The child inherits the parent's descriptors but has to open the file itself to count as
    // another holder, since an inherited descriptor shares the parent's open file description and
    // its locks. _exit skips the exit handlers and buffered output copied from the test program.
    // Expectations in the child would not reach the parent, so the body returns a code.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 stands for a child that did not exit normally, apart from the small codes the bodies
    // return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  std::string folder, folderText;
};

TEST_F(PhysicalFileTest, SecondOpenOnlyAddsAHandle) {
  struct TCountingFs : os::TFileSystem {
    int Opens = 0;
    int Open(const char* p, int flags, mode_t mode) override {
      ++Opens;
      return os::DefaultFileSystem().Open(p, flags, mode);
    }
  } fs;
  os::TFileSystem* previous = os::SetFileSystem(&fs);
  auto f = Make("T.DAT");  // found without regard to case
  const std::int32_t h1 = f->Open();
  const std::int32_t h2 = f->Open();
  // The previous file system goes back before the results are checked, because fs is a local
  // object and must not stay installed once the test returns.
  os::SetFileSystem(previous);
  EXPECT_EQ(h1, 1);
  EXPECT_EQ(h2, 2);
  EXPECT_EQ(fs.Opens, 1);
  EXPECT_EQ(f->UseCount(), 2);
  f->Close(h1);
  EXPECT_TRUE(f->IsPhysicallyOpen());
  // The first close left the operating-system handle open for h2; only the last one may close it.
  f->Close(h2);
  EXPECT_FALSE(f->IsPhysicallyOpen());
}

TEST_F(PhysicalFileTest, ReadOnlyAttributeOpensReadOnlyAndMarked) {
  ASSERT_EQ(::chmod((folder + "/t.dat").c_str(), 0444), 0);
  auto f = Make("t.dat");
  ASSERT_GT(f->Open(), 0);
  // The object was not asked to be read-only; Open finds the attribute and sets both flags itself.
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_TRUE(f->MarkedReadOnly());
  EXPECT_EQ(f->Write(1, "x", 1), -1);
}

TEST_F(PhysicalFileTest, UnwritableMediaOpensReadOnlyWithoutMark) {
  struct TReadOnlyMedia : os::TFileSystem {
    int Open(const char* p, int flags, mode_t mode) override {
      // Only the access mode is compared, as other open flags may be set beside it. Opening for
      // writing fails as on read-only media, while opening for reading passes through. The file's
      // own mode still allows writing, hence no mark.
      if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
      }
      return os::DefaultFileSystem().Open(p, flags, mode);
    }
  } fs;
  os::TFileSystem* previous = os::SetFileSystem(&fs);
  auto f = Make("t.dat");
  const std::int32_t h = f->Open();
  os::SetFileSystem(previous);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_FALSE(f->MarkedReadOnly());
}

TEST_F(PhysicalFileTest, OpenFailuresAreNegatedEngineCodes) {
  auto missing = Make("none.dat");
  EXPECT_EQ(missing->Open(), -TARVEL_OSENOENT);
  // A failed open must not leave a handle entry behind, or the use count would claim a holder that
  // does not exist.
  EXPECT_EQ(missing->UseCount(), 0);

  auto exclusive = Make("t.dat", true);
  ASSERT_GT(exclusive->Open(), 0);
  // A second object in the same process is refused like another process, because the exclusive
  // hold belongs to the open file and not to the process.
  auto shared = Make("t.dat");
  EXPECT_EQ(shared->Open(), -TARVEL_OSEACCES);
  EXPECT_EQ(InChild([&] { return Make("t.dat")->Open() == -TARVEL_OSEACCES ? 0 : 1; }), 0);
}

TEST_F(PhysicalFileTest, FailedOpenLeavesThePendingOSErrorForTheNextRaise) {
  // The object is destroyed at the end of this statement, so the pending error has to outlive both
  // the failed open and the object's cleanup to reach the raise below.
  EXPECT_EQ(Make("none.dat")->Open(), -TARVEL_OSENOENT);
  try {
    GetDataEngine().RaiseError(TARVEL_OSENOENT, "none");
    FAIL() << "RaiseError returned";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.OSErrorCode, TARVEL_OSENOENT);
    EXPECT_EQ(e.NativeOSErrorCode, ENOENT);
  }
}

TEST_F(PhysicalFileTest, ExclusiveRequestNeverFallsBackBesideASharedOpen) {
  auto shared = Make("t.dat");
  ASSERT_GT(shared->Open(), 0);
  EXPECT_EQ(InChild([&] {
              auto f = Make("t.dat", true);
              return f->Open() == -TARVEL_OSEACCES ? 0 : 1;
            }),
            0);
}

TEST_F(PhysicalFileTest, SharedPositionReadWriteAndTruncation) {
  auto f = Make("t.dat");
  const std::int32_t h1 = f->Open();
  const std::int32_t h2 = f->Open();
  EXPECT_EQ(f->Seek(h1, 4, 0), 4);
  char buf[4];
  EXPECT_EQ(f->Read(h2, buf, 3), 3);  // one position for all handles
  EXPECT_EQ(std::string(buf, 3), "456");
  // From the end, 10 - 2 gives 8, so "AB" replaces the last two bytes and the size stays 10 until
  // the empty write at position 5 cuts it.
  EXPECT_EQ(f->Seek(h1, -2, 2), 8);
  EXPECT_EQ(f->Write(h1, "AB", 2), 2);
  EXPECT_EQ(f->Seek(h1, 5, 0), 5);
  EXPECT_EQ(f->Write(h1, nullptr, 0), 0);  // truncates at the position
  EXPECT_EQ(f->FileSize(), 5);
  EXPECT_TRUE(f->Flush(h1));
  EXPECT_EQ(Get("t.dat"), "01234");
}

TEST_F(PhysicalFileTest, LocksConflictBetweenHandlesAndAcrossProcesses) {
  auto f = Make("t.dat");
  ASSERT_GT(f->Open(), 0);
  ASSERT_GT(f->Open(), 0);
  const std::int64_t byte = INT64_C(0x7FFFFFFFFFFEF000);
  // Holds byte - 10 to byte - 1, far beyond the ten bytes of the file: a lock range does not need
  // existing contents. The next request hits its last byte.
  ASSERT_TRUE(f->Lock(byte - 10, 10));
  EXPECT_FALSE(f->Lock(byte - 1, 1));  // same base file, other handle
  EXPECT_EQ(InChild([&] {
              // The child makes its own object, whose lock table is empty, so the refusal of byte
              // - 5 can come only from the operating system.
              auto g = Make("t.dat");
              if (g->Open() <= 0) return 2;
              if (g->Lock(byte - 5, 1)) return 1;   // held by the parent
              return g->Lock(byte, 1) ? 0 : 3;       // just above: free
            }),
            0);
  EXPECT_TRUE(f->Unlock(byte - 10, 10));
  EXPECT_FALSE(f->Unlock(byte - 10, 10));
  EXPECT_EQ(InChild([&] {
              auto g = Make("t.dat");
              return g->Open() > 0 && g->Lock(byte - 5, 1) ? 0 : 1;
            }),
            0);
}

// Bytes within the file come from its shared view at the shared position,
// which moves as a read moves it, without a read of the file; bytes past
// the end, or of a file open exclusively, are left to a read.
TEST_F(PhysicalFileTest, ViewReadsAtThePositionWithoutAReadOfTheFile) {
  struct TCountingFs : os::TFileSystem {
    int Reads = 0;
    ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
      ++Reads;
      return os::DefaultFileSystem().PRead(fd, buffer, count, offset);
    }
  } fs;
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive);
    auto f = Make("t.dat", exclusive);
    const std::int32_t h = f->Open();
    ASSERT_GT(h, 0);
    // Installed after the open, so reads made while opening are not counted.
    os::TFileSystem* previous = os::SetFileSystem(&fs);
    fs.Reads = 0;
    char got[8] = {};
    f->Seek(h, 3, 0);
    const bool viewed = f->ReadView(h, got, 4);
    const std::int64_t after = f->Seek(h, 0, 1);
    // In the exclusive round the position is still 3 and 3 + 4 lies within the ten bytes, so there
    // the refusal comes from the exclusive open and not from the end of the file.
    const bool past = f->ReadView(h, got, 4);  // 7 + 4 bytes: past the end
    const std::int64_t stays = f->Seek(h, 0, 1);
    os::SetFileSystem(previous);
    EXPECT_EQ(viewed, !exclusive);
    if (!exclusive) {
      EXPECT_EQ(std::string(got, 4), "3456");
      EXPECT_EQ(after, 7);
    }
    EXPECT_FALSE(past);
    EXPECT_EQ(stays, after);
    EXPECT_EQ(fs.Reads, 0);
    f->Close(h);
  }
}

// Every lock and unlock is one operating-system call, one-byte ranges
// (read slots, record locks) included.
TEST_F(PhysicalFileTest, EachLockAndUnlockIsOneSystemCall) {
  struct TCountingFs : os::TFileSystem {
    int Locks = 0;
    int FcntlLock(int fd, int cmd, struct flock* lock) override {
      ++Locks;
      return os::DefaultFileSystem().FcntlLock(fd, cmd, lock);
    }
  } fs;
  auto f = Make("t.dat");
  ASSERT_GT(f->Open(), 0);
  const std::int64_t byte = INT64_C(0x7FFFFFFFFFFEF000);
  struct TCase {
    std::int64_t Offset, Length;
  };
  for (const TCase c : {TCase{byte, 1}, TCase{byte - 10, 10}}) {
    SCOPED_TRACE(c.Length);
    // The counter goes in after the open and around the lock and unlock alone, so locks taken
    // while opening do not count.
    os::TFileSystem* previous = os::SetFileSystem(&fs);
    fs.Locks = 0;
    const bool locked = f->Lock(c.Offset, c.Length);
    const int lockCalls = fs.Locks;
    fs.Locks = 0;
    const bool unlocked = f->Unlock(c.Offset, c.Length);
    const int unlockCalls = fs.Locks;
    os::SetFileSystem(previous);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(lockCalls, 1);
    EXPECT_EQ(unlockCalls, 1);
  }
}

TEST_F(PhysicalFileTest, CreateNewEmptiesOnlyFilesNoOneHasOpen) {
  auto other = Make("t.dat");
  ASSERT_GT(other->Open(), 0);
  auto f = Make("t.dat");
  // The refusal must come before the file is emptied; the contents are read back to show that the
  // other holder's bytes survived.
  EXPECT_EQ(f->CreateNew(), -TARVEL_OSEACCES);
  EXPECT_EQ(Get("t.dat"), "0123456789");
  // This is the other object's only handle, so closing it lets go of the file and the same create
  // then succeeds.
  other->Close(1);
  ASSERT_EQ(f->CreateNew(), 1);
  EXPECT_EQ(f->FileSize(), 0);
  EXPECT_FALSE(f->ReadOnly());
}

TEST_F(PhysicalFileTest, TemporaryCreateNeverTouchesAnExistingFile) {
  auto f = Make("t.dat");
  f->SetTemporary(true);
  EXPECT_EQ(f->CreateNew(), -TARVEL_OSEACCES);  // exists
  EXPECT_EQ(Get("t.dat"), "0123456789");
  auto g = Make("tmp0.dat");
  g->SetTemporary(true);
  EXPECT_EQ(g->CreateNew(), 1);
}

TEST_F(PhysicalFileTest, RenameAndDelete) {
  Put("u.dat", "u");
  auto f = Make("t.dat");
  // f has not been opened, so Rename takes its own exclusive hold for the move. After the refusal
  // the object keeps its old name, which the next rename starts from.
  EXPECT_EQ(f->Rename(Text("u.dat")), -TARVEL_OSEACCES);  // target exists
  EXPECT_EQ(f->FileName(), Text("t.dat"));
  EXPECT_EQ(f->Rename(Text("v.dat")), 0);
  EXPECT_EQ(f->FileName(), Text("v.dat"));
  EXPECT_EQ(Get("v.dat"), "0123456789");
  EXPECT_EQ(f->Delete(), 0);
  // The name is kept after a delete, so the second call looks for v.dat again and reports it as
  // not found.
  EXPECT_EQ(f->Delete(), -TARVEL_OSENOENT);
}

}  // namespace
}  // namespace tarvel
