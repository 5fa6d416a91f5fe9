#include "engine/files/BufferedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

class TTestOwner : public TBufferedFileOwner {
 public:
  std::string ProperTableName() const override { return "customer"; }
  std::string ProperDataDirectoryName() const override { return "Empre001"; }
  bool InTransaction() const override { return FInTransaction; }
  bool WrittenTo() const override { return FWrittenTo; }
  void SetWrittenTo(bool Value) override { FWrittenTo = Value; }
  bool ForceBufferFlush() const override { return false; }
  bool ReadLockForCacheMiss(TDataCursor*) override {
    ++FMissLocks;
    return FReportChange;
  }

  void DoLog(TDataCursor*, const std::string& Text) override { FLog.push_back(Text); }

  bool FInTransaction = false;
  std::vector<std::string> FLog;
  bool FWrittenTo = false;
  bool FReportChange = false;
  int FMissLocks = 0;
};

// The table-file slots of a small test geometry: a 64-byte header and
// 16-byte blocks, with the limits and counts that tests set.
class TGeometryFile : public TBufferedFile {
 public:
  static constexpr std::int64_t kHeader = 64;
  static constexpr std::int32_t kBlock = 16;

  explicit TGeometryFile(TTestOwner* owner) : TBufferedFile(owner) {}

  std::unique_ptr<TBuffer> CreateBufferObject() override {
    if (FFailCreates) throw std::bad_alloc();
    return std::make_unique<TBuffer>(this);
  }
  void RaiseCorruptError() override { GetDataEngine().RaiseError(TARVEL_FILECORRUPT, TableName()); }
  void CheckSizeLimit() override {
    if (FBlocksUsed >= FMaxBlocks) GetDataEngine().RaiseError(TARVEL_TABLEFULL, TableName());
  }
  void IncrementNextEnding() override { ++FBlocksUsed; }
  std::int32_t CalculateBufferCount() override { return FBufferCount; }
  std::int32_t CalculateReadAheadBuffers() override { return FReadAheadCount; }
  std::int32_t IOBlockSize() const override { return kBlock; }
  std::int32_t BufferSize() const override { return kBlock; }
  std::int64_t HeaderSize() const override { return kHeader; }
  std::int32_t IOBlocksUsed() const override { return FBlocksUsed; }
  std::int32_t LastUpdateStamp() const override { return 0; }
  std::int32_t MRUBuffers() const override { return 2; }
  std::int32_t BufferExpand() const override { return FExpand; }
  std::int32_t GetReadAheadCount(TDataCursor*, std::uint8_t) override { return FReadAhead; }
  // 0: spill (and stop growing a BufferAll cache) at the cache size.
  std::int64_t SpillBudgetBytes() const override { return FGrowthBudget; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(TDataCursor*, bool) override { return true; }
  bool CheckForChanges() override { return false; }

  std::int32_t FBlocksUsed = 0;
  std::int32_t FMaxBlocks = 1 << 30;
  std::int32_t FBufferCount = 8;
  std::int32_t FReadAheadCount = 1;
  std::int32_t FReadAhead = 1;
  std::int32_t FExpand = 4;
  std::int64_t FGrowthBudget = 0;
  bool FFailCreates = false;  // no memory for another buffer
};

// A buffered file over an in-memory disk, with every transfer recorded.
// The disk keeps written bytes and the size reached; reads past that size
// are short.
class TTestFile : public TGeometryFile {
 public:
  struct TTransfer {
    std::int64_t Position;
    std::int32_t Bytes;
  };

  explicit TTestFile(TTestOwner* owner) : TGeometryFile(owner) {}

  // The disk's block Number as bytes (zeros where never written).
  std::vector<std::uint8_t> DiskBlock(std::int32_t number) const {
    std::vector<std::uint8_t> bytes(kBlock, 0);
    const std::int64_t pos = kHeader + (std::int64_t{number} - 1) * kBlock;
    for (std::int32_t i = 0; i < kBlock; ++i) {
      auto it = FDisk.find(pos + i);
      if (it != FDisk.end()) bytes[i] = it->second;
    }
    return bytes;
  }
  void SetDiskBlock(std::int32_t number, std::uint8_t fill) {
    const std::int64_t pos = kHeader + (std::int64_t{number} - 1) * kBlock;
    for (std::int32_t i = 0; i < kBlock; ++i) FDisk[pos + i] = fill;
    FDiskSize = std::max(FDiskSize, pos + kBlock);
  }

  std::vector<TTransfer> FReadsDone, FWritesDone;
  std::map<std::int64_t, std::uint8_t> FDisk;
  std::int64_t FDiskSize = kHeader;
  int FFailWrites = 0;  // the next N writes fail
  int FPassWrites = 0;  // ... after this many more succeed

 protected:
  std::int32_t ReadFileBlocks(std::int64_t Position, std::uint8_t* Buffer,
                              std::int32_t NumBytes) override {
    FReadsDone.push_back({Position, NumBytes});
    const std::int64_t available = std::clamp<std::int64_t>(FDiskSize - Position, 0, NumBytes);
    for (std::int64_t i = 0; i < available; ++i) {
      auto it = FDisk.find(Position + i);
      Buffer[i] = it != FDisk.end() ? it->second : 0;
    }
    return static_cast<std::int32_t>(available);
  }
  void WriteFileBlocks(std::int64_t Position, const std::uint8_t* Buffer, std::int32_t NumBytes,
                       TTransferBytes*) override {
    if (FPassWrites > 0) {
      --FPassWrites;
    } else if (FFailWrites > 0) {
      --FFailWrites;
      GetDataEngine().RaiseError(TARVEL_WRITEERR, TableName());
    }
    FWritesDone.push_back({Position, NumBytes});
    for (std::int32_t i = 0; i < NumBytes; ++i) FDisk[Position + i] = Buffer[i];
    FDiskSize = std::max(FDiskSize, Position + NumBytes);
  }
  void TruncateFileAt(std::int64_t Position) override { FDiskSize = Position; }
};

class BufferedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file.InitializeBuffers(); }

  // Blocks 1..count on disk, block n filled with byte n.
  void MakeBlocks(std::int32_t count) {
    for (std::int32_t n = 1; n <= count; ++n) file.SetDiskBlock(n, static_cast<std::uint8_t>(n));
    file.FBlocksUsed = count;
  }
  TBuffer* Get(std::int32_t number, bool readAhead = false,
               std::uint8_t direction = TBufferedFile::kDirectionNone) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file.GetBuffer(cursor(), 0, number, readAhead, direction, buffer));
    EXPECT_NE(buffer, nullptr);
    return buffer;
  }
  // Gets block number, fills it with fill and puts it back dirty.
  void Change(std::int32_t number, std::uint8_t fill) {
    TBuffer* buffer = Get(number);
    std::memset(buffer->Buffer(), fill, buffer->Size());
    buffer->SetIsDirty(true);
    file.PutBuffer(buffer);
  }
  static TDataCursor* cursor() { return reinterpret_cast<TDataCursor*>(std::uintptr_t{8}); }
  static std::vector<std::uint8_t> Bytes(const TBuffer* buffer) {
    return std::vector<std::uint8_t>(buffer->Buffer(), buffer->Buffer() + buffer->Size());
  }
  static std::vector<std::uint8_t> Filled(std::uint8_t fill) {
    return std::vector<std::uint8_t>(TTestFile::kBlock, fill);
  }
  static TEngineErrorCode ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ETarvelEngineError& e) {
      return e.ErrorCode;
    }
    return 0;
  }

  TTestOwner owner;
  TTestFile file{&owner};
};

TEST_F(BufferedFileTest, AppendGivesAZeroFilledBlockWithoutReading) {
  MakeBlocks(3);
  TBuffer* buffer = Get(4);
  EXPECT_EQ(buffer->Number(), 4);
  EXPECT_EQ(Bytes(buffer), Filled(0));
  EXPECT_EQ(buffer->UseCount(), 1);
  EXPECT_EQ(file.IOBlocksUsed(), 4);
  EXPECT_TRUE(file.FReadsDone.empty());
  EXPECT_EQ(file.CacheHits(), 1);
  file.PutBuffer(buffer);
  EXPECT_TRUE(file.CheckInvariants());
}

TEST_F(BufferedFileTest, AppendPastTheLimitRaisesTableFull) {
  MakeBlocks(2);
  file.FMaxBlocks = 2;
  TBuffer* buffer = nullptr;
  EXPECT_EQ(ErrorOf([&] { file.GetBuffer(cursor(), 0, 3, false, 0, buffer); }), TARVEL_TABLEFULL);
  EXPECT_EQ(file.IOBlocksUsed(), 2);
  EXPECT_EQ(file.BufferCount(), 0);
}

TEST_F(BufferedFileTest, BlockNumbersBelowOneRaiseTheCorruptionError) {
  MakeBlocks(2);
  for (std::int32_t bad : {0, -1}) {
    TBuffer* buffer = nullptr;
    EXPECT_EQ(ErrorOf([&] { file.GetBuffer(cursor(), 0, bad, false, 0, buffer); }),
              TARVEL_FILECORRUPT);
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(BufferedFileTest, MissReadsTheBlockAndAHitDoesNot) {
  MakeBlocks(5);
  TBuffer* buffer = Get(3);
  EXPECT_EQ(Bytes(buffer), Filled(3));
  file.PutBuffer(buffer);
  buffer = Get(3);
  file.PutBuffer(buffer);
  ASSERT_EQ(file.FReadsDone.size(), 1u);
  EXPECT_EQ(file.FReadsDone[0].Position, TTestFile::kHeader + 2 * TTestFile::kBlock);
  EXPECT_EQ(file.CacheMisses(), 1);
  EXPECT_EQ(file.CacheHits(), 1);
  EXPECT_EQ(file.Reads(), 1);
  EXPECT_EQ(file.TotalReads(), TTestFile::kBlock);
  EXPECT_EQ(owner.FMissLocks, 1);
}

TEST_F(BufferedFileTest, ChangeFoundOnAMissAnswersFalse) {
  MakeBlocks(5);
  owner.FReportChange = true;
  TBuffer* buffer = reinterpret_cast<TBuffer*>(std::uintptr_t{16});
  EXPECT_FALSE(file.GetBuffer(cursor(), 0, 2, false, 0, buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_TRUE(file.FReadsDone.empty());
}

// Read-ahead windows: forward from the block, backward ending at it, never
// past either end of the file, each in one read.
struct TReadAheadCase {
  const char* Name;
  std::int32_t Block, Count;
  std::uint8_t Direction;
  std::int32_t FirstRead, BlocksRead;
  friend void PrintTo(const TReadAheadCase& c, std::ostream* os) { *os << c.Name; }
};

class BufferedFileReadAhead : public BufferedFileTest,
                              public ::testing::WithParamInterface<TReadAheadCase> {};

TEST_P(BufferedFileReadAhead, ReadsTheWindowInOneRead) {
  const TReadAheadCase& c = GetParam();
  MakeBlocks(10);
  file.FReadAhead = c.Count;
  TBuffer* buffer = Get(c.Block, true, c.Direction);
  EXPECT_EQ(Bytes(buffer), Filled(static_cast<std::uint8_t>(c.Block)));
  file.PutBuffer(buffer);
  ASSERT_EQ(file.FReadsDone.size(), 1u);
  EXPECT_EQ(file.FReadsDone[0].Position,
            TTestFile::kHeader + std::int64_t{c.FirstRead - 1} * TTestFile::kBlock);
  EXPECT_EQ(file.FReadsDone[0].Bytes, c.BlocksRead * TTestFile::kBlock);
  for (std::int32_t n = c.FirstRead; n < c.FirstRead + c.BlocksRead; ++n) {
    TBuffer* cached = file.FindBuffer(n);
    ASSERT_NE(cached, nullptr) << n;
    EXPECT_EQ(Bytes(cached), Filled(static_cast<std::uint8_t>(n)));
  }
  EXPECT_EQ(file.BufferCount(), c.BlocksRead);
  EXPECT_EQ(file.FirstBuffer()->Number(), c.Block);  // requested block handled last
  EXPECT_TRUE(file.CheckInvariants());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BufferedFileReadAhead,
    ::testing::Values(TReadAheadCase{"Forward", 3, 4, 1, 3, 4},
                      TReadAheadCase{"ForwardAtTheEnd", 9, 4, 1, 9, 2},
                      TReadAheadCase{"Backward", 7, 3, 2, 5, 3},
                      TReadAheadCase{"BackwardAtTheStart", 2, 5, 2, 1, 2},
                      TReadAheadCase{"NoDirectionReadsOne", 4, 4, 0, 4, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BufferedFileTest, ReadAheadLeavesACachedDirtyBlockUnchanged) {
  MakeBlocks(6);
  Change(3, 0xAA);
  file.FReadAhead = 4;
  TBuffer* buffer = Get(1, true, TBufferedFile::kDirectionForward);
  file.PutBuffer(buffer);
  EXPECT_EQ(Bytes(file.FindBuffer(3)), Filled(0xAA));
  EXPECT_TRUE(file.FindBuffer(3)->IsDirty());
  EXPECT_EQ(Bytes(file.FindBuffer(4)), Filled(4));
}

// The read's transfer buffer is kept from one read to the next: a block
// the file holds only in part (appended in a transaction, its end not yet
// written) reads as zeros past the file's end, never as bytes of an
// earlier read.
TEST_F(BufferedFileTest, ABlockCutShortByTheFilesEndReadsZerosPastIt) {
  MakeBlocks(5);
  owner.FInTransaction = true;
  owner.FWrittenTo = true;
  file.FReadAhead = 3;
  file.PutBuffer(Get(1, true, TBufferedFile::kDirectionForward));
  file.FDiskSize -= TTestFile::kBlock / 2;
  TBuffer* buffer = Get(5);
  std::vector<std::uint8_t> expected = Filled(5);
  std::fill(expected.begin() + TTestFile::kBlock / 2, expected.end(), 0);
  EXPECT_EQ(Bytes(buffer), expected);
  file.PutBuffer(buffer);
}

// A buffer shorter than the file's block writes the rest of the block as
// zeros: the run a flush assembles is not cleared first.
TEST(BufferedFileBlocks, AShortBufferWritesTheRestOfItsBlockAsZeros) {
  class TShortBufferFile : public TGeometryFile {
   public:
    using TGeometryFile::TGeometryFile;
    std::int32_t BufferSize() const override { return kBlock - 6; }
  };
  TTestOwner owner;
  TShortBufferFile file(&owner);
  TBuffer buffer(&file);
  std::memset(buffer.Buffer(), 0x11, static_cast<std::size_t>(file.BufferSize()));
  std::vector<std::uint8_t> block(TGeometryFile::kBlock, 0xEE);
  buffer.Write(block.data());
  std::vector<std::uint8_t> expected(TGeometryFile::kBlock, 0);
  std::fill(expected.begin(), expected.begin() + file.BufferSize(), 0x11);
  EXPECT_EQ(block, expected);
}

// Dirty buffers put back are written in runs of adjacent blocks, one write
// per run.
struct TFlushCase {
  const char* Name;
  std::vector<std::int32_t> Blocks;  // put back in this order
  bool Exclusive;
  std::vector<std::pair<std::int32_t, std::int32_t>> Runs;  // first block, length
  friend void PrintTo(const TFlushCase& c, std::ostream* os) { *os << c.Name; }
};

class BufferedFileFlush : public BufferedFileTest,
                          public ::testing::WithParamInterface<TFlushCase> {};

TEST_P(BufferedFileFlush, WritesOneRunPerWrite) {
  const TFlushCase& c = GetParam();
  MakeBlocks(20);
  file.SetExclusive(c.Exclusive);
  for (std::int32_t n : c.Blocks) Change(n, static_cast<std::uint8_t>(0x80 + n));
  EXPECT_EQ(file.WriteQueueCount(), static_cast<std::int32_t>(c.Blocks.size()));
  EXPECT_TRUE(file.FlushBuffers());
  ASSERT_EQ(file.FWritesDone.size(), c.Runs.size());
  for (std::size_t i = 0; i < c.Runs.size(); ++i) {
    EXPECT_EQ(file.FWritesDone[i].Position,
              TTestFile::kHeader + std::int64_t{c.Runs[i].first - 1} * TTestFile::kBlock);
    EXPECT_EQ(file.FWritesDone[i].Bytes, c.Runs[i].second * TTestFile::kBlock);
  }
  EXPECT_EQ(file.Writes(), static_cast<std::int32_t>(c.Runs.size()));
  for (std::int32_t n : c.Blocks) {
    EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(0x80 + n)));
    EXPECT_FALSE(file.FindBuffer(n)->IsDirty());
    EXPECT_FALSE(file.FindBuffer(n)->WriteFlag());
  }
  EXPECT_EQ(file.WriteQueueCount(), 0);
  EXPECT_TRUE(owner.FWrittenTo);
  EXPECT_FALSE(file.FlushBuffers());  // nothing left
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BufferedFileFlush,
    ::testing::Values(
        TFlushCase{"AdjacentSevenEight", {7, 8}, false, {{7, 2}}},
        TFlushCase{"GapSevenNine", {7, 9}, false, {{7, 1}, {9, 1}}},
        TFlushCase{"SharedKeepsPutBackOrder", {8, 7}, false, {{8, 1}, {7, 1}}},
        TFlushCase{"ExclusiveSortsByBlock", {8, 7, 9}, true, {{7, 3}}},
        TFlushCase{"LongRunAndSingles", {2, 3, 4, 5, 10, 12}, false, {{2, 4}, {10, 1}, {12, 1}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A flush puts the buffers it wrote at the head of the chain of the clean
// ones, last written first, before those already there; a queued buffer it
// did not write (held, in exclusive mode) stays in the queued chain. That
// holds however the queued chain came to be ordered: put back in block
// order (appends), touched again after it was queued, or written in block
// order by an exclusive flush.
struct TFlushChainCase {
  const char* Name;
  bool Exclusive;
  // In order: n > 0 changes block n (put back dirty), n < 0 reads block -n
  // and puts it back.
  std::vector<std::int32_t> Steps;
  std::int32_t Held;  // a block held through the flush (0: none)
  std::vector<std::int32_t> Clean;   // the chain of the others afterwards
  std::vector<std::int32_t> Queued;  // the queued chain afterwards
  friend void PrintTo(const TFlushChainCase& c, std::ostream* os) { *os << c.Name; }
};

class BufferedFileFlushChain : public BufferedFileTest,
                               public ::testing::WithParamInterface<TFlushChainCase> {};

TEST_P(BufferedFileFlushChain, WrittenBuffersGoToTheHeadLastWrittenFirst) {
  const TFlushChainCase& c = GetParam();
  MakeBlocks(20);
  file.FBufferCount = 20;
  file.InitializeBuffers();
  file.SetExclusive(c.Exclusive);
  for (std::int32_t n : c.Steps) {
    if (n > 0) Change(n, static_cast<std::uint8_t>(0x40 + n));
    else file.PutBuffer(Get(-n));
  }
  TBuffer* held = c.Held != 0 ? Get(c.Held) : nullptr;
  EXPECT_TRUE(file.FlushBuffers());
  auto chainOf = [](TBuffer* first) {
    std::vector<std::int32_t> numbers;
    for (TBuffer* b = first; b != nullptr; b = b->NextBuffer()) numbers.push_back(b->Number());
    return numbers;
  };
  EXPECT_EQ(chainOf(file.FirstBuffer()), c.Clean);
  EXPECT_EQ(chainOf(file.FirstQueuedBuffer()), c.Queued);
  EXPECT_TRUE(file.CheckInvariants());
  for (std::int32_t n : c.Steps)
    if (n > 0 && n != c.Held) EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(0x40 + n)));
  if (held != nullptr) file.PutBuffer(held);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BufferedFileFlushChain,
    ::testing::Values(
        TFlushChainCase{"AppendsInOrder", false, {-9, 1, 2, 3, 4}, 0, {4, 3, 2, 1, 9}, {}},
        TFlushChainCase{"QueuedBufferTouchedAgain", false, {-9, 1, 2, 3, -1}, 0, {3, 2, 1, 9}, {}},
        TFlushChainCase{"ExclusiveWritesInBlockOrder", true, {-9, 3, 1, 2}, 0, {3, 2, 1, 9}, {}},
        TFlushChainCase{"ExclusiveLeavesAHeldBufferQueued", true, {-9, 1, 2, 3}, 3, {2, 1, 9}, {3}},
        TFlushChainCase{"ExclusiveHeldInTheMiddle", true, {1, 2, 3}, 2, {3, 1}, {2}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A free-standing buffer taken up again is a new buffer of its owner; one
// whose memory is no longer of the owner's buffer size is not taken up.
TEST_F(BufferedFileTest, RenewedBufferIsANewBuffer) {
  TBuffer fresh(&file);
  TBuffer other(&file);
  TBuffer used(&file);
  used.SetIsDirty(true);
  used.SetWriteFlag(true);
  used.SetReadFlag(true);
  used.IncUseCount();
  used.SetNumber(7);
  used.SetNextBuffer(&other);
  used.SetPrevBuffer(&other);
  used.SetInQueuedChain(true);
  used.SetSize(3);
  ASSERT_TRUE(used.Renew());
  EXPECT_EQ(used.IsDirty(), fresh.IsDirty());
  EXPECT_EQ(used.WriteFlag(), fresh.WriteFlag());
  EXPECT_EQ(used.ReadFlag(), fresh.ReadFlag());
  EXPECT_EQ(used.UseCount(), fresh.UseCount());
  EXPECT_EQ(used.Number(), fresh.Number());
  EXPECT_EQ(used.NextBuffer(), fresh.NextBuffer());
  EXPECT_EQ(used.PrevBuffer(), fresh.PrevBuffer());
  EXPECT_EQ(used.InQueuedChain(), fresh.InQueuedChain());
  EXPECT_EQ(used.Size(), fresh.Size());
  EXPECT_EQ(used.BufferSize(), fresh.BufferSize());

  TBuffer grown(&file);
  grown.SetSize(TTestFile::kBlock * 2);
  grown.SetNumber(7);
  EXPECT_FALSE(grown.Renew());
  EXPECT_EQ(grown.Number(), 7);
}

// A buffer re-initialised while queued and changed again stands twice in
// the queue: a shared file writes it once, at its first place, and a stale
// entry (re-initialised, not changed again) not at all.
TEST_F(BufferedFileTest, SharedFlushWritesARequeuedBufferOnceAtItsFirstPlace) {
  MakeBlocks(20);
  Change(9, 0x99);
  Change(5, 0x55);
  Change(7, 0x77);
  Change(12, 0x12);
  for (const std::int32_t n : {9, 12}) {
    TBuffer* buffer = Get(n);
    buffer->Initialize(0);
    if (n == 9) {
      std::memset(buffer->Buffer(), 0x9a, buffer->Size());
      buffer->SetIsDirty(true);
    }
    file.PutBuffer(buffer);
  }
  EXPECT_EQ(file.WriteQueueCount(), 5);
  EXPECT_TRUE(file.FlushBuffers());
  const std::vector<std::int64_t> expected = {9, 5, 7};
  ASSERT_EQ(file.FWritesDone.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(file.FWritesDone[i].Position, TTestFile::kHeader + (expected[i] - 1) * TTestFile::kBlock);
    EXPECT_EQ(file.FWritesDone[i].Bytes, TTestFile::kBlock);
  }
  EXPECT_EQ(file.DiskBlock(9), Filled(0x9a));
  EXPECT_EQ(file.DiskBlock(12), Filled(12));
  for (const std::int32_t n : {5, 7, 9}) EXPECT_FALSE(file.FindBuffer(n)->WriteFlag()) << n;
  EXPECT_EQ(file.WriteQueueCount(), 0);
}

TEST_F(BufferedFileTest, FailedWriteKeepsTheBuffersDirtyAndQueued) {
  MakeBlocks(10);
  Change(2, 0x22);
  Change(3, 0x33);
  Change(7, 0x77);
  file.FFailWrites = 1;
  EXPECT_EQ(ErrorOf([&] { file.FlushBuffers(); }), TARVEL_WRITEERR);
  for (std::int32_t n : {2, 3, 7}) {
    EXPECT_TRUE(file.FindBuffer(n)->IsDirty()) << n;
    EXPECT_TRUE(file.FindBuffer(n)->WriteFlag()) << n;
  }
  EXPECT_EQ(file.WriteQueueCount(), 3);
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.DiskBlock(2), Filled(0x22));
  EXPECT_EQ(file.DiskBlock(7), Filled(0x77));
}

// A write failing after earlier runs of the flush were written: those are
// clean and back in the chain of the others, last written first; the
// failed run stays dirty and queued.
TEST_F(BufferedFileTest, FailedLaterRunLeavesTheWrittenRunsClean) {
  MakeBlocks(10);
  file.PutBuffer(Get(9));
  Change(2, 0x22);
  Change(3, 0x33);
  Change(7, 0x77);
  file.FPassWrites = 1;
  file.FFailWrites = 1;
  EXPECT_EQ(ErrorOf([&] { file.FlushBuffers(); }), TARVEL_WRITEERR);
  EXPECT_EQ(file.DiskBlock(3), Filled(0x33));
  std::vector<std::int32_t> clean;
  for (TBuffer* b = file.FirstBuffer(); b != nullptr; b = b->NextBuffer()) clean.push_back(b->Number());
  EXPECT_EQ(clean, (std::vector<std::int32_t>{3, 2, 9}));
  ASSERT_NE(file.FirstQueuedBuffer(), nullptr);
  EXPECT_EQ(file.FirstQueuedBuffer()->Number(), 7);
  EXPECT_EQ(file.FirstQueuedBuffer()->NextBuffer(), nullptr);
  EXPECT_TRUE(file.FindBuffer(7)->IsDirty());
  EXPECT_EQ(file.WriteQueueCount(), 1);
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.DiskBlock(7), Filled(0x77));
  EXPECT_TRUE(file.CheckInvariants());
}

TEST_F(BufferedFileTest, FlushOfABufferInUseRaisesAndKeepsItQueued) {
  MakeBlocks(10);
  Change(4, 0x44);
  TBuffer* held = Get(4);
  EXPECT_EQ(ErrorOf([&] { file.FlushBuffers(); }), TARVEL_FILECORRUPT);
  EXPECT_TRUE(held->IsDirty());
  EXPECT_EQ(file.WriteQueueCount(), 1);
  file.PutBuffer(held);
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.DiskBlock(4), Filled(0x44));
}

TEST_F(BufferedFileTest, VictimIsTheLeastRecentCleanUnusedBuffer) {
  MakeBlocks(10);
  file.FBufferCount = 3;
  file.FReadAheadCount = 1;
  file.InitializeBuffers();
  TBuffer* held = Get(1);  // in use throughout, least recent of all
  std::memset(held->Buffer(), 0x11, held->Size());
  file.PutBuffer(Get(2));
  file.PutBuffer(Get(3));
  // Full: block 4 takes the place of block 2, never the held block 1.
  file.PutBuffer(Get(4));
  EXPECT_EQ(file.BufferCapacity(), 3);
  EXPECT_NE(file.FindBuffer(1), nullptr);
  EXPECT_EQ(file.FindBuffer(2), nullptr);
  EXPECT_EQ(held->Number(), 1);
  EXPECT_EQ(Bytes(held), Filled(0x11));
  EXPECT_TRUE(file.CheckInvariants());
  file.PutBuffer(held);
}

// A transaction's changes stay queued in the cache; the victim search must
// not walk past them. The queued buffers live in a chain of their own, the
// clean ones in the other, least recent last; they keep the cache's own size
// beside the queued ones (so that the pages every operation passes stay
// cached in a large transaction); a flush moves the written buffers back.
TEST_F(BufferedFileTest, QueuedBuffersAreKeptOutOfTheVictimChain) {
  MakeBlocks(300);
  file.FBufferCount = 20;
  file.FExpand = 1;
  file.FGrowthBudget = 400 * (TTestFile::kBlock + static_cast<std::int64_t>(sizeof(TBuffer)));
  file.InitializeBuffers();
  owner.FInTransaction = true;
  file.PutBuffer(Get(1));  // clean, the least recent of all
  for (std::int32_t n = 2; n <= 201; ++n) Change(n, static_cast<std::uint8_t>(n));
  TBuffer* held = Get(250);
  auto chainOf = [](TBuffer* first) {
    std::vector<std::int32_t> numbers;
    for (TBuffer* b = first; b != nullptr; b = b->NextBuffer()) numbers.push_back(b->Number());
    return numbers;
  };
  EXPECT_EQ(chainOf(file.FirstBuffer()), (std::vector<std::int32_t>{250, 1}));
  ASSERT_EQ(chainOf(file.FirstQueuedBuffer()).size(), 200u);
  EXPECT_EQ(file.FirstQueuedBuffer()->Number(), 201);
  EXPECT_EQ(file.LastQueuedBuffer()->Number(), 2);
  EXPECT_TRUE(file.CheckInvariants());
  // Up to the cache's size of clean buffers beside the 200 queued ones:
  // nothing is pushed out.
  for (std::int32_t n = 202; n <= 219; ++n) file.PutBuffer(Get(n));
  EXPECT_NE(file.FindBuffer(1), nullptr);
  EXPECT_EQ(chainOf(file.FirstBuffer()).size(), 20u);
  // One more miss: block 1 is the victim, the cache does not grow.
  const std::int32_t count = file.BufferCount();
  file.PutBuffer(Get(260));
  EXPECT_EQ(file.FindBuffer(1), nullptr);
  EXPECT_EQ(file.BufferCount(), count);
  EXPECT_EQ(file.SpilledCount(), 0);
  EXPECT_TRUE(file.CheckInvariants());
  // The commit's flush: every queued buffer is written and becomes a victim
  // candidate again.
  owner.FInTransaction = false;
  file.PutBuffer(held);
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.FirstQueuedBuffer(), nullptr);
  EXPECT_EQ(chainOf(file.FirstBuffer()).size(), static_cast<std::size_t>(file.BufferCount()));
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_EQ(file.DiskBlock(201), Filled(201));
}

// A reader that changes nothing may touch a cached block instead of getting
// and putting it back: the chains, their order and the hits then stand as
// after the get and put, whichever chain the block is in and wherever in it.
struct TTouchCase {
  const char* Name;
  std::int32_t Block;
  friend void PrintTo(const TTouchCase& c, std::ostream* os) { *os << c.Name; }
};

class BufferedFileTouch : public BufferedFileTest,
                          public ::testing::WithParamInterface<TTouchCase> {
 protected:
  // Blocks 1-6 read clean (1 the least recent), 7-9 changed in a
  // transaction (queued, 9 the most recent).
  static void Fill(TTestFile& File, TTestOwner& Owner) {
    for (std::int32_t n = 1; n <= 9; ++n) File.SetDiskBlock(n, static_cast<std::uint8_t>(n));
    File.FBlocksUsed = 9;
    File.FBufferCount = 20;
    File.InitializeBuffers();
    Owner.FInTransaction = true;
    for (std::int32_t n = 1; n <= 9; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(File.GetBuffer(cursor(), 0, n, false, TBufferedFile::kDirectionNone, buffer));
      if (n >= 7) buffer->SetIsDirty(true);
      File.PutBuffer(buffer);
    }
  }
  static std::vector<std::int32_t> Chain(TBuffer* First) {
    std::vector<std::int32_t> numbers;
    for (TBuffer* b = First; b != nullptr; b = b->NextBuffer()) numbers.push_back(b->Number());
    return numbers;
  }
};

TEST_P(BufferedFileTouch, LeavesTheCacheAsAGetAndPutBack) {
  const std::int32_t block = GetParam().Block;
  TTestOwner otherOwner;
  TTestFile other{&otherOwner};
  Fill(file, owner);
  Fill(other, otherOwner);
  file.PutBuffer(Get(block));
  ASSERT_TRUE(other.TouchCachedBuffer(other.FindBuffer(block)));
  EXPECT_EQ(Chain(other.FirstBuffer()), Chain(file.FirstBuffer()));
  EXPECT_EQ(Chain(other.FirstQueuedBuffer()), Chain(file.FirstQueuedBuffer()));
  EXPECT_EQ(other.CacheHits(), file.CacheHits());
  EXPECT_EQ(other.FindBuffer(block)->UseCount(), 0);
  EXPECT_TRUE(other.CheckInvariants());
}

INSTANTIATE_TEST_SUITE_P(Blocks, BufferedFileTouch,
                         ::testing::Values(TTouchCase{"least recent clean", 1},
                                           TTouchCase{"clean in the middle", 3},
                                           TTouchCase{"most recent clean", 6},
                                           TTouchCase{"least recent queued", 7},
                                           TTouchCase{"most recent queued", 9}));

// Where the get and put would do more than that, the touch does nothing.
TEST_F(BufferedFileTouch, RefusesAHeldOrUnqueuedDirtyBuffer) {
  Fill(file, owner);
  const std::vector<std::int32_t> before = Chain(file.FirstBuffer());
  const std::int32_t hits = file.CacheHits();
  TBuffer* held = Get(2);
  file.PutBuffer(Get(5));  // block 2 no longer the most recent
  const std::vector<std::int32_t> chain = Chain(file.FirstBuffer());
  EXPECT_FALSE(file.TouchCachedBuffer(held));
  held->SetIsDirty(true);
  held->DecUseCount();  // dirty, not queued, held by no one
  EXPECT_FALSE(file.TouchCachedBuffer(held));
  EXPECT_EQ(Chain(file.FirstBuffer()), chain);
  EXPECT_EQ(file.CacheHits(), hits + 2);
  EXPECT_NE(before, chain);
  held->IncUseCount();
  file.PutBuffer(held);
}

TEST_F(BufferedFileTest, NoVictimAmongDirtyOrHeldBuffersGrowsTheCache) {
  MakeBlocks(10);
  file.FBufferCount = 2;
  file.FReadAheadCount = 1;
  file.FExpand = 4;
  file.InitializeBuffers();
  file.SetExclusive(true);
  file.SetBufferAll(true);  // exclusive mode that never reuses (below its growth limit)
  file.FGrowthBudget = 8 * (TTestFile::kBlock + static_cast<std::int64_t>(sizeof(TBuffer)));
  Change(1, 0x01);
  TBuffer* held = Get(2);
  TBuffer* third = Get(3);
  EXPECT_EQ(file.BufferCapacity(), 6);
  EXPECT_EQ(file.BufferCount(), 3);
  EXPECT_TRUE(file.FWritesDone.empty());
  EXPECT_TRUE(file.FindBuffer(1)->IsDirty());
  file.PutBuffer(held);
  file.PutBuffer(third);
}

// A cache that never reuses a buffer stops growing at its growth limit
// (the larger of its size and the growth budget): past it, its dirty
// buffers are written and reused, so that a query result's index is not
// held in memory whole.
TEST_F(BufferedFileTest, BufferAllStopsGrowingAtItsGrowthLimit) {
  file.FBufferCount = 2;
  file.FExpand = 1;
  file.InitializeBuffers();
  file.SetExclusive(true);
  file.SetBufferAll(true);
  file.FGrowthBudget = 4 * (TTestFile::kBlock + static_cast<std::int64_t>(sizeof(TBuffer)));
  for (std::int32_t n = 1; n <= 4; ++n) Change(n, static_cast<std::uint8_t>(n));
  EXPECT_EQ(file.BufferCount(), 4);
  EXPECT_TRUE(file.FWritesDone.empty());
  for (std::int32_t n = 5; n <= 12; ++n) Change(n, static_cast<std::uint8_t>(n));
  EXPECT_EQ(file.BufferCount(), 4);
  EXPECT_EQ(file.BufferCapacity(), 4);
  EXPECT_FALSE(file.FWritesDone.empty());
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FlushBuffers());
  for (std::int32_t n = 1; n <= 12; ++n) EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(n))) << n;
}

// Inside a transaction the dirty buffers are the transaction's changes: past
// the cache's size they go to the spill file (never to the table file),
// come back when asked for, and reach the table file at the commit's flush.
// A read-ahead over a spilled block leaves the file's older copy out.
class BufferedFileSpill : public BufferedFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A transaction over Blocks blocks, through a cache of Buffers buffers.
  void StartTransaction(std::int32_t Blocks, std::int32_t Buffers) {
    MakeBlocks(Blocks);
    file.FBufferCount = Buffers;
    file.FExpand = 64;
    file.InitializeBuffers();
    file.SetExclusive(GetParam());
    owner.FInTransaction = true;
  }
};

TEST_P(BufferedFileSpill, ChangesPastTheCacheSizeWaitInTheSpillUntilTheCommit) {
  StartTransaction(10, 2);
  for (std::int32_t n = 1; n <= 5; ++n) Change(n, static_cast<std::uint8_t>(0x80 + n));
  Change(11, 0x8B);  // an append
  EXPECT_EQ(file.BufferCapacity(), 2);
  EXPECT_EQ(file.BufferCount(), 2);
  EXPECT_EQ(file.SpilledCount(), 4);
  EXPECT_TRUE(file.FWritesDone.empty());
  EXPECT_TRUE(file.CheckInvariants());
  // Back from the spill as a clean copy that the spill keeps (a queued
  // block goes to the spill to make room for it: the cache held only
  // changes); changed, it leaves the spill, whose copy is then older.
  TBuffer* back = Get(2);
  EXPECT_EQ(Bytes(back), Filled(0x82));
  EXPECT_FALSE(back->IsDirty());
  file.PutBuffer(back);
  EXPECT_TRUE(file.IsSpilled(2));
  EXPECT_EQ(file.SpilledCount(), 5);
  Change(2, 0x92);
  EXPECT_EQ(file.SpilledCount(), 4);
  EXPECT_FALSE(file.IsSpilled(2));
  // A read-ahead over spilled blocks 3 and 4 takes only block 6 from the file.
  file.FReadAhead = 4;
  file.PutBuffer(Get(6, true, TBufferedFile::kDirectionBackward));
  EXPECT_TRUE(file.IsSpilled(3));
  EXPECT_EQ(file.FindBuffer(3), nullptr);
  TBuffer* third = Get(3);
  EXPECT_EQ(Bytes(third), Filled(0x83));
  file.PutBuffer(third);
  EXPECT_TRUE(file.FWritesDone.empty());
  EXPECT_TRUE(file.CheckInvariants());

  // The commit's flush writes every change, cached or spilled.
  owner.FInTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n = 1; n <= 5; ++n)
    EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>((n == 2 ? 0x90 : 0x80) + n))) << n;
  EXPECT_EQ(file.DiskBlock(6), Filled(6));
  EXPECT_EQ(file.DiskBlock(11), Filled(0x8B));
  EXPECT_TRUE(file.CheckInvariants());
}

TEST_P(BufferedFileSpill, RollbackDropsTheSpilledChanges) {
  MakeBlocks(10);
  file.FBufferCount = 2;
  file.InitializeBuffers();
  file.SetExclusive(GetParam());
  owner.FInTransaction = true;
  for (std::int32_t n = 1; n <= 6; ++n) Change(n, 0xEE);
  EXPECT_EQ(file.SpilledCount(), 4);
  file.FreeBuffers();
  owner.FInTransaction = false;
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n = 1; n <= 6; ++n) EXPECT_EQ(Bytes(Get(n)), Filled(n)) << n;
  EXPECT_TRUE(file.FWritesDone.empty());
  for (std::int32_t n = 1; n <= 10; ++n) EXPECT_EQ(file.DiskBlock(n), Filled(n));
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, BufferedFileSpill, ::testing::Bool());

// Counts the transfers of the operating-system files (the test file's own
// disk is a map: these are the spill file's).
class TCountingFileSystem : public os::TFileSystem {
 public:
  TCountingFileSystem() : FPrevious(os::SetFileSystem(this)) {}
  ~TCountingFileSystem() override { os::SetFileSystem(FPrevious); }
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    ++FReads;
    return os::DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    ++FWrites;
    FLargestWrite = std::max(FLargestWrite, count);
    FEnd = std::max<std::int64_t>(FEnd, offset + static_cast<std::int64_t>(count));
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FReads = 0;
  int FWrites = 0;
  std::size_t FLargestWrite = 0;
  // The furthest byte written.
  std::int64_t FEnd = 0;

 private:
  os::TFileSystem* FPrevious;
};

// Blocks go to the spill file in batches (an eighth of a 64-buffer cache:
// 8 blocks a write), and the commit reads adjacent blocks spilled at
// adjacent slots back in one read.
TEST_P(BufferedFileSpill, BlocksSpillInBatchesAndComeBackInRuns) {
  StartTransaction(200, 64);
  TCountingFileSystem counting;
  for (std::int32_t n = 1; n <= 160; ++n) Change(n, static_cast<std::uint8_t>(0x40 + n));
  EXPECT_GE(file.SpilledCount(), 96);
  EXPECT_EQ(file.SpilledCount() % 8, 0);
  EXPECT_EQ(counting.FWrites, file.SpilledCount() / 8);
  EXPECT_LE(file.BufferCount(), 64);
  for (std::int32_t n = 1; n <= 160; ++n)
    EXPECT_TRUE(file.IsSpilled(n) != (file.FindBuffer(n) != nullptr)) << n;
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FWritesDone.empty());
  // Reading every block: the first pass sends the cache's queued blocks to
  // the spill once (the clean copies take the cache's own size back); from
  // then on, a block only read comes back as a clean copy, is never written
  // to the spill again and pushes none out.
  const int spillWrites = counting.FWrites;
  std::vector<int> writesAfterPass;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::int32_t n = 1; n <= 160; ++n) {
      TBuffer* buffer = Get(n);
      EXPECT_EQ(Bytes(buffer), Filled(static_cast<std::uint8_t>(0x40 + n))) << n;
      file.PutBuffer(buffer);
    }
    writesAfterPass.push_back(counting.FWrites - spillWrites);
  }
  EXPECT_LE(writesAfterPass[0], 64 / 8);
  EXPECT_EQ(writesAfterPass[1], writesAfterPass[0]);
  EXPECT_EQ(writesAfterPass[2], writesAfterPass[0]);
  EXPECT_TRUE(file.CheckInvariants());

  owner.FInTransaction = false;
  counting.FReads = 0;
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(counting.FReads, 1);
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n = 1; n <= 200; ++n)
    EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(n <= 160 ? 0x40 + n : n))) << n;
  EXPECT_TRUE(file.CheckInvariants());
}

// A batch of many small blocks at adjacent slots goes to the spill in
// page-sized writes (a block written again at its slot later then costs
// the system a page, not a large cached run), and they all come back.
TEST_P(BufferedFileSpill, SpillWritesTakeAPageAtMost) {
  constexpr std::int32_t kBlocks = 6000;
  StartTransaction(kBlocks, 4096);
  TCountingFileSystem counting;
  for (std::int32_t n = 1; n <= kBlocks; ++n) Change(n, static_cast<std::uint8_t>(n * 7));
  const std::int32_t perPage = 4096 / TTestFile::kBlock;
  EXPECT_GE(file.SpilledCount(), 2 * perPage);
  EXPECT_EQ(counting.FLargestWrite, std::size_t{4096});
  EXPECT_GE(counting.FWrites, file.SpilledCount() / perPage);
  owner.FInTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  for (std::int32_t n = 1; n <= kBlocks; ++n)
    EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(n * 7))) << n;
}

// Changes to blocks in random order, many of them brought back from the
// spill and spilled again (over their older copy, at their own slot): the
// commit writes each block's last change, and the spill file never holds
// more blocks than the file has, however often they come and go.
TEST_P(BufferedFileSpill, RandomChangesThroughManyBatchesKeepEachBlocksLastChange) {
  constexpr std::int32_t kBlocks = 400;
  MakeBlocks(kBlocks);
  file.FBufferCount = 48;
  file.FExpand = 16;
  file.FReadAhead = 3;
  file.InitializeBuffers();
  file.SetExclusive(GetParam());
  owner.FInTransaction = true;
  std::vector<std::uint8_t> expected(kBlocks + 1);
  for (std::int32_t n = 1; n <= kBlocks; ++n) expected[n] = static_cast<std::uint8_t>(n);
  std::mt19937 random(20261214);
  TCountingFileSystem counting;
  for (int step = 0; step < 6000; ++step) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(random() % kBlocks);
    if (random() % 4 == 0) {
      TBuffer* buffer = Get(n, true, TBufferedFile::kDirectionForward);
      ASSERT_EQ(Bytes(buffer), Filled(expected[n])) << step;
      file.PutBuffer(buffer);
      continue;
    }
    expected[n] = static_cast<std::uint8_t>(random());
    Change(n, expected[n]);
  }
  EXPECT_GT(file.SpilledCount(), 0);
  EXPECT_GT(counting.FWrites, 0);
  EXPECT_LE(counting.FEnd, std::int64_t{kBlocks} * file.IOBlockSize());
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FWritesDone.empty());
  owner.FInTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n = 1; n <= kBlocks; ++n) EXPECT_EQ(file.DiskBlock(n), Filled(expected[n])) << n;
  EXPECT_TRUE(file.CheckInvariants());
}

// The sums an owner's share keeps (SpillRoom reads them instead of walking
// the files) against a walk over its files.
void ExpectShareCountsItsFiles(TTestOwner& Owner, const std::string& When) {
  std::int64_t budget = 0, held = 0;
  int cameBack = 0;
  for (TBufferedFile* f : Owner.SpillShare().Files()) {
    budget += static_cast<TGeometryFile*>(f)->SpillBudgetBytes();
    held += f->HeldBytes();
    cameBack += f->SpillCameBack() ? 1 : 0;
  }
  const TSpillShare& share = Owner.SpillShare();
  EXPECT_EQ(share.BudgetBytes(), budget) << When;
  EXPECT_EQ(share.HeldBytes(), held) << When;
  EXPECT_EQ(share.CameBackFiles(), cameBack) << When;
}

// A full cache takes its least recent clean buffer for a miss or an append
// and puts it back under the new number at once, holding as many buffers as
// before; it grows only while no buffer may be taken (a transaction's
// changes). Throughout, the owner's share counts exactly what its files
// hold, and the recycled buffers carry their new blocks' bytes.
TEST_F(BufferedFileTest, RecycledVictimsKeepTheShareCountingTheFiles) {
  MakeBlocks(40);
  file.FBufferCount = 8;
  file.FGrowthBudget = 64 * (TTestFile::kBlock + static_cast<std::int64_t>(sizeof(TBuffer)));
  file.InitializeBuffers();
  TTestFile other{&owner};
  other.InitializeBuffers();
  TBuffer* held = nullptr;
  ASSERT_TRUE(other.GetBuffer(cursor(), 0, 1, false, TBufferedFile::kDirectionNone, held));
  other.PutBuffer(held);
  for (std::int32_t n = 1; n <= 40; ++n) {
    TBuffer* buffer = Get(n);
    EXPECT_EQ(Bytes(buffer), Filled(static_cast<std::uint8_t>(n))) << n;
    file.PutBuffer(buffer);
  }
  EXPECT_EQ(file.BufferCount(), 8);
  EXPECT_EQ(file.FindBuffer(32), nullptr) << "the least recent went first";
  ASSERT_NE(file.FindBuffer(33), nullptr);
  ExpectShareCountsItsFiles(owner, "misses in a full cache");

  // Appends while changes stay cached: the changed buffers are never taken,
  // the cache grows.
  owner.FInTransaction = true;
  for (std::int32_t n = 41; n <= 60; ++n) Change(n, static_cast<std::uint8_t>(n));
  EXPECT_GT(file.BufferCount(), 20);
  ExpectShareCountsItsFiles(owner, "appends kept cached");
  const std::int32_t capacity = file.BufferCapacity();
  owner.FInTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());

  // Written, the appended buffers are clean: later appends, each written
  // before the next as outside a transaction, fill the cache to its size
  // and then take them.
  for (std::int32_t n = 61; n <= 100; ++n) {
    Change(n, static_cast<std::uint8_t>(n));
    EXPECT_TRUE(file.FlushBuffers());
  }
  EXPECT_EQ(file.BufferCapacity(), capacity);
  EXPECT_EQ(file.BufferCount(), capacity);
  ExpectShareCountsItsFiles(owner, "appends taking written buffers");
  for (std::int32_t n = 41; n <= 100; ++n)
    EXPECT_EQ(file.DiskBlock(n), Filled(static_cast<std::uint8_t>(n))) << n;
  EXPECT_TRUE(file.CheckInvariants());
}

// Two files of one owner share their spill budgets. One takes appended
// blocks that never come back (a table's records); the other has blocks
// changed in random order, brought back from the spill and changed again
// (an index's pages): it grows past its own budget into the room the first
// one leaves, the first one spills down to an eighth of its budget, the
// two together stay within the sum of their budgets, and the commit writes
// every block's last change. The sums the share keeps stay those of its
// files throughout, also as a third file comes and goes.
TEST_P(BufferedFileSpill, FilesOfOneOwnerShareTheBudgetWithTheFileWhoseBlocksComeBack) {
  constexpr std::int32_t kPages = 600;
  constexpr std::int64_t kOwnBuffers = 96;
  TTestFile& pages = file;
  TTestFile records{&owner};
  MakeBlocks(kPages);
  for (TTestFile* f : {&pages, &records}) {
    f->FBufferCount = 8;
    f->FExpand = 16;
    f->InitializeBuffers();
    f->SetExclusive(GetParam());
  }
  owner.FInTransaction = true;
  const std::int64_t perBuffer = TTestFile::kBlock + static_cast<std::int64_t>(sizeof(TBuffer));
  for (TTestFile* f : {&pages, &records}) f->FGrowthBudget = kOwnBuffers * perBuffer;
  std::vector<std::uint8_t> expected(kPages + 1);
  for (std::int32_t n = 1; n <= kPages; ++n) expected[n] = static_cast<std::uint8_t>(n);
  std::mt19937 random(20261215);
  std::int64_t mostPages = 0;
  for (std::int32_t step = 1; step <= 8000; ++step) {
    TBuffer* appended = nullptr;
    ASSERT_TRUE(records.GetBuffer(cursor(), 0, records.IOBlocksUsed() + 1, false,
                                  TBufferedFile::kDirectionNone, appended));
    std::memset(appended->Buffer(), static_cast<std::uint8_t>(step), appended->Size());
    appended->SetIsDirty(true);
    records.PutBuffer(appended);
    const std::int32_t n = 1 + static_cast<std::int32_t>(random() % kPages);
    expected[n] = static_cast<std::uint8_t>(random());
    Change(n, expected[n]);
    ASSERT_LE(pages.HeldBytes() + records.HeldBytes(), 2 * kOwnBuffers * perBuffer) << step;
    mostPages = std::max<std::int64_t>(mostPages, pages.BufferCount());
    if (step % 1000 == 0) ExpectShareCountsItsFiles(owner, "step " + std::to_string(step));
  }
  {
    TTestFile blobs{&owner};
    blobs.InitializeBuffers();
    blobs.FGrowthBudget = kOwnBuffers * perBuffer;
    for (int i = 0; i < 40; ++i) {
      TBuffer* appended = nullptr;
      ASSERT_TRUE(blobs.GetBuffer(cursor(), 0, blobs.IOBlocksUsed() + 1, false,
                                  TBufferedFile::kDirectionNone, appended));
      appended->SetIsDirty(true);
      blobs.PutBuffer(appended);
    }
    ExpectShareCountsItsFiles(owner, "with a third file");
  }
  ExpectShareCountsItsFiles(owner, "the third file gone");
  EXPECT_TRUE(pages.SpillCameBack());
  EXPECT_FALSE(records.SpillCameBack());
  EXPECT_GT(records.SpilledCount(), 0);
  EXPECT_GT(mostPages, kOwnBuffers + kOwnBuffers / 2);
  EXPECT_LE(records.BufferCount(), kOwnBuffers / 8 + kOwnBuffers / 64 + 1);
  EXPECT_TRUE(pages.CheckInvariants());
  EXPECT_TRUE(records.CheckInvariants());
  EXPECT_TRUE(pages.FWritesDone.empty());
  EXPECT_TRUE(records.FWritesDone.empty());

  owner.FInTransaction = false;
  EXPECT_TRUE(pages.FlushBuffers());
  EXPECT_TRUE(records.FlushBuffers());
  EXPECT_FALSE(pages.SpillCameBack());
  ExpectShareCountsItsFiles(owner, "after the commit");
  for (std::int32_t n = 1; n <= kPages; ++n) EXPECT_EQ(pages.DiskBlock(n), Filled(expected[n])) << n;
  ASSERT_EQ(records.IOBlocksUsed(), 8000);
  for (std::int32_t n = 1; n <= 8000; ++n)
    EXPECT_EQ(records.DiskBlock(n), Filled(static_cast<std::uint8_t>(n))) << n;
}

// Fails every write of the operating-system files while it lives (the
// test file's own disk is a map: these are the spill file's).
class TFailingSpillWrites : public os::TFileSystem {
 public:
  TFailingSpillWrites() : FPrevious(os::SetFileSystem(this)) {}
  ~TFailingSpillWrites() override { os::SetFileSystem(FPrevious); }
  ssize_t PWrite(int, const void*, std::size_t, off_t) override {
    errno = EIO;
    return -1;
  }

 private:
  os::TFileSystem* FPrevious;
};

// A spill write that fails spills nothing and loses nothing: the blocks of
// the batch, among them blocks spilled before and changed since (which go
// back to their own slot), stay queued with their last change, and the
// commit writes every block's last change.
TEST_P(BufferedFileSpill, FailedSpillWriteKeepsEveryChangeQueued) {
  StartTransaction(40, 8);
  std::vector<std::uint8_t> expected(41);
  for (std::int32_t n = 1; n <= 40; ++n) expected[n] = static_cast<std::uint8_t>(n);
  auto change = [&](std::int32_t n, std::uint8_t fill) {
    Change(n, fill);
    expected[n] = fill;
  };
  for (std::int32_t n = 1; n <= 24; ++n) change(n, static_cast<std::uint8_t>(0x40 + n));
  // Back from the spill and changed: the cache now holds only these, each
  // with a slot of its own in the spill.
  for (std::int32_t n = 1; n <= 8; ++n) change(n, static_cast<std::uint8_t>(0x80 + n));
  const std::int32_t spilled = file.SpilledCount();
  {
    TFailingSpillWrites failing;
    EXPECT_EQ(ErrorOf([&] { change(30, 0xC0); }), TARVEL_WRITEERR);
  }
  EXPECT_EQ(file.SpilledCount(), spilled);
  for (std::int32_t n = 1; n <= 8; ++n) EXPECT_FALSE(file.IsSpilled(n)) << n;
  EXPECT_TRUE(file.CheckInvariants());
  for (std::int32_t n = 25; n <= 40; ++n) change(n, static_cast<std::uint8_t>(0xC0 + n - 24));
  for (std::int32_t n = 1; n <= 8; ++n) {
    TBuffer* buffer = Get(n);
    EXPECT_EQ(Bytes(buffer), Filled(expected[n])) << n;
    file.PutBuffer(buffer);
  }
  owner.FInTransaction = false;
  EXPECT_TRUE(file.FlushBuffers());
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n = 1; n <= 40; ++n) EXPECT_EQ(file.DiskBlock(n), Filled(expected[n])) << n;
  EXPECT_TRUE(file.CheckInvariants());
}

TEST_F(BufferedFileTest, ExclusiveMissWithNoCleanBufferFlushesThenReuses) {
  MakeBlocks(10);
  file.FBufferCount = 2;
  file.InitializeBuffers();
  file.SetExclusive(true);
  Change(1, 0x01);
  Change(2, 0x02);
  TBuffer* buffer = Get(5);
  EXPECT_EQ(file.BufferCapacity(), 2);
  ASSERT_EQ(file.FWritesDone.size(), 1u);  // blocks 1 and 2 in one run
  EXPECT_EQ(file.DiskBlock(1), Filled(0x01));
  EXPECT_EQ(file.FindBuffer(1), nullptr);  // the least recent clean one
  EXPECT_NE(file.FindBuffer(2), nullptr);
  EXPECT_EQ(Bytes(buffer), Filled(5));
  file.PutBuffer(buffer);
  EXPECT_TRUE(file.CheckInvariants());
}

// Inside a transaction, with every buffer in use (nothing to spill), an
// exclusive miss must not write the changes to make room (a rollback could
// not take them back): the cache grows; when it cannot, the miss fails with
// the out-of-memory error and leaves the cache whole.
TEST_F(BufferedFileTest, ExclusiveMissInATransactionWithEveryBufferHeldGrows) {
  MakeBlocks(10);
  file.FBufferCount = 2;
  file.FExpand = 4;
  file.InitializeBuffers();
  file.SetExclusive(true);
  owner.FInTransaction = true;
  std::vector<TBuffer*> held;
  for (std::int32_t n : {1, 2, 3}) {
    held.push_back(Get(n));
    std::memset(held.back()->Buffer(), n, held.back()->Size());
    held.back()->SetIsDirty(true);
  }
  EXPECT_EQ(file.BufferCapacity(), 6);
  EXPECT_TRUE(file.FWritesDone.empty());
  EXPECT_EQ(file.SpilledCount(), 0);
  for (std::int32_t n : {4, 5, 6}) held.push_back(Get(n));
  file.FFailCreates = true;
  EXPECT_EQ(ErrorOf([&] { Get(7); }), TARVEL_OSENOMEM);
  EXPECT_EQ(ErrorOf([&] { Get(11); }), TARVEL_OSENOMEM);
  EXPECT_EQ(file.FBlocksUsed, 10);  // the failed append did not count
  EXPECT_TRUE(file.CheckInvariants());
  EXPECT_TRUE(file.FWritesDone.empty());
  for (TBuffer* b : held) file.PutBuffer(b);

  // The rollback: the cache is dropped and the disk never saw a change.
  file.FreeBuffers();
  file.FFailCreates = false;
  owner.FInTransaction = false;
  for (std::int32_t n = 1; n <= 10; ++n) EXPECT_EQ(file.DiskBlock(n), Filled(n));
  EXPECT_EQ(file.FDiskSize, TTestFile::kHeader + 10 * TTestFile::kBlock);
}

// A flush that runs during a read-ahead (to make room in exclusive mode)
// writes a block inside the read's window: the read's older bytes of that
// block must not replace the written ones.
TEST_F(BufferedFileTest, BlockWrittenDuringAReadKeepsItsNewBytes) {
  MakeBlocks(10);
  file.FBufferCount = 2;
  file.FExpand = 4;
  file.InitializeBuffers();
  file.SetExclusive(true);
  Change(5, 0x55);  // inside the window, least recently used
  Change(9, 0x99);  // outside the window
  file.FReadAhead = 3;
  TBuffer* buffer = Get(4, true, TBufferedFile::kDirectionForward);  // reads 4, 5, 6
  EXPECT_EQ(Bytes(buffer), Filled(4));
  file.PutBuffer(buffer);
  EXPECT_EQ(file.DiskBlock(5), Filled(0x55));
  buffer = Get(5);
  EXPECT_EQ(Bytes(buffer), Filled(0x55));
  file.PutBuffer(buffer);
  EXPECT_TRUE(file.CheckInvariants());
}

// A read that stops inside the requested block is an error unless the block
// may exist only in the cache; read-ahead past the end of the file never is.
struct TShortReadCase {
  const char* Name;
  bool Exclusive, InTransaction, WrittenTo;
  std::int32_t Block;  // requested, with read-ahead of 3 forward
  bool Raises;
  friend void PrintTo(const TShortReadCase& c, std::ostream* os) { *os << c.Name; }
};

class BufferedFileShortRead : public BufferedFileTest,
                              public ::testing::WithParamInterface<TShortReadCase> {};

TEST_P(BufferedFileShortRead, RaisesOnlyForMissingBytesOfTheRequestedBlock) {
  const TShortReadCase& c = GetParam();
  MakeBlocks(2);
  file.FBlocksUsed = 4;  // blocks 3 and 4 are not on disk
  file.SetExclusive(c.Exclusive);
  owner.FInTransaction = c.InTransaction;
  owner.FWrittenTo = c.WrittenTo;
  file.FReadAhead = 3;
  TBuffer* buffer = nullptr;
  const TEngineErrorCode error =
      ErrorOf([&] { file.GetBuffer(cursor(), 0, c.Block, true, 1, buffer); });
  if (c.Raises) {
    EXPECT_EQ(error, TARVEL_READERR);
  } else {
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Bytes(buffer), Filled(c.Block <= 2 ? static_cast<std::uint8_t>(c.Block) : 0));
    for (std::int32_t n = c.Block + 1; n <= 4; ++n)
      EXPECT_EQ(file.FindBuffer(n), nullptr) << n;  // no bytes for it: not cached
    file.PutBuffer(buffer);
  }
  EXPECT_EQ(file.FReadsDone.size(), 1u);
  EXPECT_TRUE(file.CheckInvariants());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BufferedFileShortRead,
    ::testing::Values(TShortReadCase{"ReadAheadPastTheEndShared", false, false, false, 2, false},
                      TShortReadCase{"MissingBlockShared", false, false, true, 3, true},
                      TShortReadCase{"MissingBlockExclusiveUnwritten", true, false, false, 3, true},
                      TShortReadCase{"MissingBlockExclusiveWritten", true, false, true, 3, false},
                      TShortReadCase{"MissingBlockInTransaction", false, true, true, 3, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BufferedFileTest, FreedCacheLeavesAHeldBufferValidUntilPutBack) {
  MakeBlocks(5);
  TBuffer* held = Get(2);
  file.PutBuffer(Get(3));
  file.FreeBuffers();
  EXPECT_EQ(file.BufferCount(), 0);
  EXPECT_EQ(file.FirstBuffer(), nullptr);
  EXPECT_EQ(Bytes(held), Filled(2));  // still readable (ASan would object)
  file.PutBuffer(held);               // releases it
  TBuffer* again = Get(2);
  EXPECT_EQ(Bytes(again), Filled(2));
  file.PutBuffer(again);
  EXPECT_TRUE(file.CheckInvariants());
}

TEST_F(BufferedFileTest, AdjustBuffersFreesOnlyCleanUnusedBuffers) {
  MakeBlocks(20);
  file.FBufferCount = 2;
  file.FExpand = 8;
  file.InitializeBuffers();
  // Shared mode: queued buffers are never victims, so the cache grows.
  for (std::int32_t n = 1; n <= 4; ++n) Change(n, static_cast<std::uint8_t>(n));
  TBuffer* held = Get(5);
  for (std::int32_t n = 6; n <= 8; ++n) file.PutBuffer(Get(n));
  ASSERT_EQ(file.BufferCount(), 8);
  file.AdjustBuffers();
  // Four dirty and one held stay; the clean ones go.
  EXPECT_EQ(file.BufferCount(), 5);
  EXPECT_EQ(file.BufferCapacity(), 5);
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_NE(file.FindBuffer(n), nullptr) << n;
  EXPECT_TRUE(file.CheckInvariants());
  file.PutBuffer(held);
  EXPECT_TRUE(file.FlushBuffers());
  file.AdjustBuffers();
  EXPECT_EQ(file.BufferCount(), 2);
  EXPECT_EQ(file.BufferCapacity(), 2);
}

TEST_F(BufferedFileTest, PositionsBeyondFourGigabytesAre64Bit) {
  file.FBlocksUsed = 300000000;  // 300 million blocks of 16 bytes: 4.8 GB
  TBuffer* last = Get(300000001);
  std::memset(last->Buffer(), 0x5A, last->Size());
  last->SetIsDirty(true);
  file.PutBuffer(last);
  EXPECT_TRUE(file.FlushBuffers());
  ASSERT_EQ(file.FWritesDone.size(), 1u);
  EXPECT_EQ(file.FWritesDone[0].Position, TTestFile::kHeader + std::int64_t{300000000} * 16);
  EXPECT_EQ(file.FileSize(), TTestFile::kHeader + std::int64_t{300000001} * 16);
}

TEST_F(BufferedFileTest, ClearHeaderTruncatesAfterTheHeader) {
  MakeBlocks(4);
  file.ClearHeader();
  EXPECT_EQ(file.FDiskSize, TTestFile::kHeader);
  EXPECT_TRUE(owner.FWrittenTo);
}

TEST(BufferedFileBufferCount, FollowsTheMemoryLimit) {
  struct TCase {
    std::int32_t BufferSize, MaxSize, MaxCount;
    std::size_t ObjectSize;
    std::int32_t Expected;
  };
  struct TProbe : TBufferedFile {
    using TBufferedFile::CalculateBufferCountFor;
  };
  for (const TCase& c : {TCase{100, 32768, 8192, 28, 256}, TCase{100, 32768, 10, 28, 10},
                         TCase{40000, 32768, 8192, 28, 1}, TCase{0, 32768, 77, 28, 77}}) {
    EXPECT_EQ(TProbe::CalculateBufferCountFor(c.BufferSize, c.MaxSize, c.MaxCount, c.ObjectSize),
              c.Expected);
  }
}

// Random gets, changes, put-backs, flushes, frees and adjustments in both
// modes, against a model of the file's blocks: every block read back through
// the cache holds its latest bytes, the disk holds them after a flush, and
// the cache's invariants hold throughout.
class BufferedFileRandom : public BufferedFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BufferedFileRandom, CacheAgreesWithAModelOfTheFile) {
  const bool exclusive = GetParam();
  MakeBlocks(40);
  file.SetExclusive(exclusive);
  file.FBufferCount = 6;
  file.FReadAheadCount = 2;
  file.FExpand = 3;
  file.InitializeBuffers();
  std::map<std::int32_t, std::uint8_t> model;
  for (std::int32_t n = 1; n <= 40; ++n) model[n] = static_cast<std::uint8_t>(n);
  std::mt19937 random(exclusive ? 7 : 11);
  std::vector<TBuffer*> held;
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(random() % 20);
    if (op < 10) {
      const std::int32_t n =
          static_cast<std::int32_t>(random() % (file.IOBlocksUsed() + 1)) + 1;
      file.FReadAhead = static_cast<std::int32_t>(random() % 4) + 1;
      TBuffer* buffer = Get(n, true, static_cast<std::uint8_t>(random() % 3));
      ASSERT_EQ(buffer->Number(), n);
      const bool appended = !model.count(n);
      if (appended) model[n] = 0;
      ASSERT_EQ(Bytes(buffer), Filled(model[n])) << "block " << n << " step " << step;
      // An appended block is always written by its holder.
      if (appended || random() % 2) {
        const auto fill = static_cast<std::uint8_t>(random());
        std::memset(buffer->Buffer(), fill, buffer->Size());
        buffer->SetIsDirty(true);
        model[n] = fill;
      }
      held.push_back(buffer);
    } else if (op < 16 && !held.empty()) {
      const std::size_t i = random() % held.size();
      file.PutBuffer(held[i]);
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (op < 18 && held.empty()) {
      file.FlushBuffers();
      for (const auto& [n, fill] : model) {
        const TBuffer* cached = file.FindBuffer(n);
        if (cached == nullptr || !cached->IsDirty()) {
          ASSERT_EQ(file.DiskBlock(n), Filled(fill)) << n;
        }
      }
    } else if (op == 18) {
      file.AdjustBuffers();
    } else if (held.empty() && file.WriteQueueCount() == 0 && !exclusive) {
      file.FreeBuffers();
    }
    ASSERT_TRUE(file.CheckInvariants()) << "step " << step;
    while (held.size() > 3) {
      file.PutBuffer(held.front());
      held.erase(held.begin());
    }
  }
  for (TBuffer* buffer : held) file.PutBuffer(buffer);
  file.FlushBuffers();
  for (const auto& [n, fill] : model) EXPECT_EQ(file.DiskBlock(n), Filled(fill)) << n;
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferedFileRandom, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exclusive" : "Shared"; });

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// The cache over real engine files (in memory and on disk): runs written by
// one cache are read back by a fresh one after the file was closed.
class BufferedFileOnEngineFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::string base = root != nullptr && *root != 0 ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string pattern = base + "/bufferedfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    ASSERT_TRUE(os::PathTextFromNative(folder, folderText));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::unique_ptr<TGeometryFile> Make() {
    auto file = std::make_unique<TGeometryFile>(&owner);
    file->SetFileName(folderText + "\\blocks.dat");
    file->SetInMemory(GetParam());
    file->FBufferCount = 16;
    file->InitializeBuffers();
    return file;
  }
  std::string folder, folderText;
  TTestOwner owner;
};

TEST_P(BufferedFileOnEngineFiles, BlocksWrittenInRunsReadBackAfterReopen) {
  {
    auto file = Make();
    file->CreateFile();
    file->Write(std::string(TGeometryFile::kHeader, 'H').data(), TGeometryFile::kHeader);
    for (std::int32_t n = 1; n <= 12; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file->GetBuffer(nullptr, 0, n, false, 0, buffer));
      std::memset(buffer->Buffer(), 0x40 + n, buffer->Size());
      buffer->SetIsDirty(true);
      file->PutBuffer(buffer);
    }
    EXPECT_TRUE(file->FlushBuffers());
    EXPECT_EQ(file->Writes(), 1);
    EXPECT_EQ(file->GetSize(), file->FileSize());
    file->CloseFile();
  }
  auto file = Make();
  file->FBlocksUsed = 12;
  file->FReadAhead = 4;
  file->OpenFile();
  for (std::int32_t n : {5, 12, 1, 8}) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, n, true, TBufferedFile::kDirectionForward, buffer));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer->Buffer(), buffer->Buffer() + buffer->Size()),
              std::vector<std::uint8_t>(TGeometryFile::kBlock, static_cast<std::uint8_t>(0x40 + n)));
    file->PutBuffer(buffer);
  }
  EXPECT_EQ(file->Reads(), 3);  // 5..8, 12, 1..4; 8 was read ahead
  file->CloseFile();
}

INSTANTIATE_TEST_SUITE_P(Storage, BufferedFileOnEngineFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "OnDisk"; });

}  // namespace
}  // namespace tarvel
