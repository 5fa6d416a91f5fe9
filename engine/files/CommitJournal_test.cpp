#include "engine/files/CommitJournal.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <tuple>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/files/Record.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"

namespace tarvel {
namespace {

using testutil::MakeField;

// Fails writes and cuts with EIO: only the Nth (the others pass), or every
// one from the Nth on.
class TFailingWrites : public os::TFileSystem {
 public:
  TFailingWrites(int FailAt, bool FromThereOn) : FFailAt(FailAt), FFromThereOn(FromThereOn) {
    os::SetFileSystem(this);
  }
  ~TFailingWrites() override { os::SetFileSystem(nullptr); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    if (Fails()) return errno = EIO, -1;
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    if (Fails()) return errno = EIO, -1;
    return os::DefaultFileSystem().FTruncate(fd, length);
  }
  int Steps() const { return FSteps; }

 private:
  bool Fails() {
    ++FSteps;
    return FFromThereOn ? FSteps >= FFailAt : FSteps == FFailAt;
  }
  int FFailAt;
  bool FFromThereOn;
  int FSteps = 0;
};

// Lists the writes that reach one file (by its inode): (offset, count).
struct TWritesToOneFile : os::TFileSystem {
  ino_t Inode = 0;
  std::vector<std::pair<off_t, std::size_t>> Writes;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_ino == Inode) Writes.emplace_back(offset, count);
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
};

class CommitJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner.MakeFiles(Folder.File("customer"));
    const std::vector<TFieldDefinition> fields{MakeField(1, "A", dtInteger)};
    Data().CreateFile();
    const std::uint8_t digest[16] = {};
    Data().UpdateHeader(0, 0, 0, false, digest, {}, 4096, 512, 0);
    Data().SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    Data().WriteHeader(true);
    Data().WriteFieldDefinitions();
    Data().InitializeBuffers();
    for (std::int32_t id = 1; id <= 3; ++id) Fill(Data().GetNextFreeRecordNumber(), id, 0x11);
    Data().FlushBuffers();
    Data().WriteHeader(false);
    Data().CloseFile();
    Old = testutil::ReadFileBytes(DataPath());
  }

  TDataFile& Data() { return *Owner.Data; }
  std::string DataPath() const { return Folder.File("customer.dat"); }
  std::string JournalPath() const { return Folder.File("customer.jnl"); }

  // Record Number (appended when it is the next one) gets ID and Fill.
  void Fill(std::int32_t Number, std::int32_t ID, std::uint8_t Byte, bool New = true) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Data().GetBuffer(nullptr, 0, Number, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    if (New) {
      Data().SetNextFreeRecordNumber(record->NextFreeNumber());
      Data().IncRecordCount();
    }
    record->SetStatus(kRecordInUse);
    record->SetOriginalNumber(Number);
    record->SetID(ID);
    std::memset(record->Buffer() + kRecordHeaderSize, Byte, record->Size() - kRecordHeaderSize);
    record->SetIsDirty(true);
    Data().PutBuffer(record);
  }

  // One commit: record 2 rewritten in place, two records appended, the
  // header written; through a journal. With SideBySide, record 1 is
  // rewritten too, in a flush of its own before the others: the two
  // rewrites cover their range together. Raises what the commit raises.
  void Commit() {
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    TCommitJournal journal;
    journal.SetMaxHeldAppendBytes(MaxHeldAppendBytes);
    journal.SetMaxHeldBytes(MaxHeldBytes);
    journal.Join(&Data(), DataPath(), JournalPath(), true);
    if (SideBySide) {
      Fill(1, 1, 0x21, false);
      Data().FlushBuffers();
    }
    Fill(2, 2, 0x22, false);
    Fill(Data().GetNextFreeRecordNumber(), 4, 0x44);
    Fill(Data().GetNextFreeRecordNumber(), 5, 0x55);
    try {
      Data().FlushBuffers();
      Data().WriteHeader(false);
      // Nothing in place may change before the journal is complete; appends
      // are held too, unless past the bound.
      const std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
      EXPECT_EQ(OldPartOf(now), Old) << "a write in place passed the journal";
      if (MaxHeldAppendBytes > 0) {
        EXPECT_EQ(now, Old) << "an append passed the journal";
      }
      EXPECT_EQ(journal.UsesStore(), MaxHeldBytes == 0);
      journal.Commit("customer");
    } catch (...) {
      journal.Abandon();  // as the tables do when their flush fails
      Data().FreeBuffers();
      Data().CloseFile();
      throw;
    }
    Data().FreeBuffers();
    Data().CloseFile();
  }

  // The bytes past the header area (512 + 768 for one field).
  static std::vector<std::uint8_t> RecordsOf(const std::vector<std::uint8_t>& Bytes) {
    return std::vector<std::uint8_t>(Bytes.begin() + std::min<std::size_t>(Bytes.size(), 1280),
                                     Bytes.end());
  }

  // The bytes of Bytes within the old file's length.
  std::vector<std::uint8_t> OldPartOf(const std::vector<std::uint8_t>& Bytes) const {
    return std::vector<std::uint8_t>(Bytes.begin(),
                                     Bytes.begin() + std::min(Bytes.size(), Old.size()));
  }

  void PutOld() {
    testutil::WriteFileBytes(DataPath(), 0, Old);
    testutil::TruncateFile(DataPath(), static_cast<std::int64_t>(Old.size()));
  }

  testutil::TTempFolder Folder;
  testutil::TTestTableOwner Owner;
  std::vector<std::uint8_t> Old;
  std::int64_t MaxHeldAppendBytes = TCommitJournal::kMaxHeldAppendBytes;
  std::int64_t MaxHeldBytes = TCommitJournal::kMaxHeldBytes;
  bool SideBySide = false;
};

// The same with the bound on held appends at 0 (a commit that appends more
// than the bound): appends are written at once, before the journal; with
// the bound on bytes held in memory at 0 (a commit that changes more than
// the bound): the captured writes wait in the temporary file; and with two
// rewrites side by side that make their range's write without its
// before-image.
class CommitJournalFailure
    : public CommitJournalTest,
      public ::testing::WithParamInterface<std::tuple<bool, bool, bool>> {
 protected:
  void SetUp() override {
    CommitJournalTest::SetUp();
    DirectAppends = std::get<0>(GetParam());
    if (DirectAppends) MaxHeldAppendBytes = 0;
    if (std::get<1>(GetParam())) MaxHeldBytes = 0;
    SideBySide = std::get<2>(GetParam());
  }
  bool DirectAppends = false;
};

// A write failing inside a commit is undone at once (the others pass); when
// every write fails from some point on, the journal stays and the next
// recovery puts the file back. At every point the file ends old or new,
// never between.
TEST_P(CommitJournalFailure, AFailureAtAnyWriteLeavesTheFileOldOrNew) {
  Commit();
  const std::vector<std::uint8_t> fresh = testutil::ReadFileBytes(DataPath());
  ASSERT_NE(fresh, Old);
  EXPECT_FALSE(os::FileExists(JournalPath()));
  int steps = 0;
  {
    PutOld();
    TFailingWrites counter(1 << 30, false);
    Commit();
    steps = counter.Steps();
  }
  ASSERT_GE(steps, 5);  // journal, its state, record runs, header, journal cut
  for (bool fromThereOn : {false, true}) {
    for (int failAt = 1; failAt <= steps; ++failAt) {
      SCOPED_TRACE("write " + std::to_string(failAt) + (fromThereOn ? " and on" : " only"));
      PutOld();
      bool raised = false;
      {
        TFailingWrites failing(failAt, fromThereOn);
        try {
          Commit();
        } catch (const ETarvelEngineError& e) {
          raised = true;
          EXPECT_TRUE(e.ErrorCode == TARVEL_WRITEERR) << e.ErrorCode;
        }
      }
      const bool hot = os::FileExists(JournalPath());
      if (hot) {
        os::TOSFile holder;
        ASSERT_TRUE(holder.Open(JournalPath(), false, true, false));
        EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::Busy);
      }
      const TCommitJournal::TRecovery recovery = TCommitJournal::Recover(JournalPath());
      EXPECT_FALSE(os::FileExists(JournalPath()));
      const std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
      if (raised) {
        // Old: appends made at once may stay past the end the old header
        // counts (unused space, cut by the next append or repair) only when
        // even the cut failed.
        EXPECT_EQ(OldPartOf(now), Old);
        if (!fromThereOn || !DirectAppends) {
          EXPECT_EQ(now.size(), Old.size());
        }
      } else {
        // New: the records and the counts (the header's time differs).
        EXPECT_EQ(RecordsOf(now), RecordsOf(fresh));
      }
      if (!fromThereOn) {
        EXPECT_FALSE(hot) << "a single failure is undone by the writer";
      }
      if (recovery == TCommitJournal::TRecovery::RolledBack) {
        EXPECT_TRUE(raised);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HeldAndDirectAppends, CommitJournalFailure,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool()));

// Records rewritten in place a few records apart reach the file in one
// write, which carries the untouched record between them unchanged: a
// commit that changes records scattered over a region makes a write per
// region, not one per record.
TEST_F(CommitJournalTest, NearbyRewritesInPlaceGoToTheFileInOneWrite) {
  TWritesToOneFile writes;
  struct stat st {};
  ASSERT_EQ(::stat(DataPath().c_str(), &st), 0);
  writes.Inode = st.st_ino;
  constexpr std::int64_t kFirstRecord = 1280;
  const auto recordSize = static_cast<std::int64_t>((Old.size() - kFirstRecord) / 3);

  Data().OpenFile();
  Data().InitializeBuffers();
  Data().ReadHeader();
  Fill(1, 1, 0x61, false);
  Fill(3, 3, 0x63, false);
  TCommitJournal journal;
  journal.Join(&Data(), DataPath(), JournalPath(), true);
  Data().FlushBuffers();
  os::SetFileSystem(&writes);
  try {
    journal.Commit("customer");
  } catch (...) {
    os::SetFileSystem(nullptr);
    throw;
  }
  os::SetFileSystem(nullptr);
  Data().FreeBuffers();
  Data().CloseFile();

  ASSERT_EQ(writes.Writes.size(), 1u);
  EXPECT_EQ(writes.Writes[0].first, kFirstRecord);
  EXPECT_EQ(static_cast<std::int64_t>(writes.Writes[0].second), 3 * recordSize);
  const std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
  ASSERT_EQ(now.size(), Old.size());
  for (std::int64_t n = 0; n < 3; ++n) {
    SCOPED_TRACE("record " + std::to_string(n + 1));
    const std::int64_t at = kFirstRecord + n * recordSize;
    const std::uint8_t last = n == 1 ? 0x11 : static_cast<std::uint8_t>(0x61 + n);
    EXPECT_EQ(now[static_cast<std::size_t>(at + recordSize - 1)], last);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(now.begin(), now.begin() + kFirstRecord),
            std::vector<std::uint8_t>(Old.begin(), Old.begin() + kFirstRecord));
  EXPECT_FALSE(os::FileExists(JournalPath()));
}

// Counts the reads of every file but one (by its inode): in a commit, the
// reads of its journal and of its temporary file.
struct TReadsOfOtherFiles : os::TFileSystem {
  ino_t Inode = 0;
  int Reads = 0;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_ino != Inode) ++Reads;
    return os::DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
};

// Rewrites in place captured one flush after another share a range. Where
// they cover it together (records side by side) the range's write is made
// of them alone, without reading its before-image back from the journal;
// where a record between them is untouched, the before-image supplies it.
// Either way the range goes to the file in one write.
TEST_F(CommitJournalTest, RewritesThatCoverTheirRangeTogetherNeedNoBeforeImageRead) {
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Flushes;  // records rewritten, a flush each
    int JournalReads;
  };
  const TCase cases[] = {
      {"side by side", {1, 2}, 0},
      {"side by side, the later first", {3, 2, 1}, 0},
      {"one untouched between", {1, 3}, 1},
  };
  constexpr std::int64_t kFirstRecord = 1280;
  const auto recordSize = static_cast<std::int64_t>((Old.size() - kFirstRecord) / 3);
  std::uint8_t fill = 0x70;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ++fill;
    PutOld();
    struct stat st {};
    ASSERT_EQ(::stat(DataPath().c_str(), &st), 0);
    TReadsOfOtherFiles reads;
    reads.Inode = st.st_ino;
    TWritesToOneFile writes;
    writes.Inode = st.st_ino;
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    TCommitJournal journal;
    journal.Join(&Data(), DataPath(), JournalPath(), true);
    for (const std::int32_t n : c.Flushes) {
      Fill(n, n, fill, false);
      Data().FlushBuffers();
    }
    struct TRestore {
      ~TRestore() { os::SetFileSystem(nullptr); }
    } restore;
    os::SetFileSystem(&reads);
    journal.Commit("customer");
    os::SetFileSystem(nullptr);
    Data().FreeBuffers();
    Data().CloseFile();
    EXPECT_EQ(reads.Reads, c.JournalReads);

    // The same commit once more, its writes counted this time.
    PutOld();
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    TCommitJournal again;
    again.Join(&Data(), DataPath(), JournalPath(), true);
    for (const std::int32_t n : c.Flushes) {
      Fill(n, n, fill, false);
      Data().FlushBuffers();
    }
    os::SetFileSystem(&writes);
    again.Commit("customer");
    os::SetFileSystem(nullptr);
    Data().FreeBuffers();
    Data().CloseFile();
    ASSERT_EQ(writes.Writes.size(), 1u);

    const std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
    ASSERT_EQ(now.size(), Old.size());
    for (std::int32_t n = 1; n <= 3; ++n) {
      SCOPED_TRACE("record " + std::to_string(n));
      const bool rewritten = std::find(c.Flushes.begin(), c.Flushes.end(), n) != c.Flushes.end();
      const std::int64_t at = kFirstRecord + (n - 1) * recordSize;
      std::vector<std::uint8_t> expected(Old.begin() + at, Old.begin() + at + recordSize);
      if (rewritten) std::fill(expected.begin() + kRecordHeaderSize, expected.end(), fill);
      EXPECT_EQ(std::vector<std::uint8_t>(now.begin() + at, now.begin() + at + recordSize),
                expected);
    }
    EXPECT_FALSE(os::FileExists(JournalPath()));
  }
}

// The data header of a commit (with its new change stamp) goes to the file
// before anything else, and only then: it is not written again in its place
// among the others. The file ends with the new header.
TEST_F(CommitJournalTest, TheDataHeaderGoesToTheFileFirstAndOnlyThen) {
  struct stat st {};
  ASSERT_EQ(::stat(DataPath().c_str(), &st), 0);
  TWritesToOneFile writes;
  writes.Inode = st.st_ino;
  Data().OpenFile();
  Data().InitializeBuffers();
  Data().ReadHeader();
  TCommitJournal journal;
  journal.Join(&Data(), DataPath(), JournalPath(), true);
  Fill(2, 2, 0x22, false);
  Fill(Data().GetNextFreeRecordNumber(), 4, 0x44);
  Data().FlushBuffers();
  Data().WriteHeader(false);
  struct TRestore {
    ~TRestore() { os::SetFileSystem(nullptr); }
  } restore;
  os::SetFileSystem(&writes);
  journal.Commit("customer");
  os::SetFileSystem(nullptr);
  Data().FreeBuffers();
  Data().CloseFile();

  ASSERT_FALSE(writes.Writes.empty());
  EXPECT_EQ(writes.Writes[0], (std::pair<off_t, std::size_t>(0, kDataHeaderSize)));
  EXPECT_EQ(std::count_if(writes.Writes.begin(), writes.Writes.end(),
                          [](const auto& W) { return W.first < static_cast<off_t>(kDataHeaderSize); }),
            1);
  Data().OpenFile();
  Data().ReadHeader();
  EXPECT_EQ(Data().IOBlocksUsed(), 4);
  Data().CloseFile();
}

// Counts the size look-ups (fstat) of one file (by its inode).
struct TSizeLookUps : os::TFileSystem {
  ino_t Inode = 0;
  int Count = 0;
  int FStat(int fd, struct stat* st) override {
    const int result = os::DefaultFileSystem().FStat(fd, st);
    if (result == 0 && st->st_ino == Inode) ++Count;
    return result;
  }
};

// A commit that keeps its transaction leaves the size of each file it wrote
// known, as the file has it on disk (its appends, and a cut of unused space
// past the end that its first append made, counted), so that the next
// commit and its first append ask the file nothing; every commit forgets it
// at its start, also for a file it does not write, and only a kept one
// knows it again. A commit whose appends went to the file at once leaves
// it to be asked.
TEST_F(CommitJournalTest, AKeptCommitLeavesTheSizeOnDiskKnownToTheNextCommitOnly) {
  struct TCase {
    const char* Name;
    bool Keep;
    bool DirectAppends;
    std::size_t UnusedBytes;  // past the end before the commit
  };
  const TCase cases[] = {
      {"kept", true, false, 0},
      {"kept, unused space cut first", true, false, 1000},
      {"not kept", false, false, 0},
      {"kept, appends made at once", true, true, 0},
  };
  struct stat st {};
  ASSERT_EQ(::stat(DataPath().c_str(), &st), 0);
  TSizeLookUps lookUps;
  lookUps.Inode = st.st_ino;
  struct TRestore {
    ~TRestore() { os::SetFileSystem(nullptr); }
  } restore;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PutOld();
    if (c.UnusedBytes > 0)
      testutil::WriteFileBytes(DataPath(), static_cast<std::int64_t>(Old.size()),
                               std::vector<std::uint8_t>(c.UnusedBytes, 0x77));
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    TKeptJournal kept;
    {
      TCommitJournal journal;
      if (c.DirectAppends) journal.SetMaxHeldAppendBytes(0);
      journal.Join(&Data(), DataPath(), JournalPath(), true);
      Fill(2, 2, 0x22, false);
      Fill(Data().GetNextFreeRecordNumber(), 4, 0x44);
      Fill(Data().GetNextFreeRecordNumber(), 5, 0x55);
      Data().FlushBuffers();
      Data().WriteHeader(false);
      journal.Commit("customer", &kept, c.Keep);
    }
    const std::vector<std::uint8_t> first = testutil::ReadFileBytes(DataPath());
    EXPECT_EQ(first.size(), Old.size() + 2 * (RecordsOf(Old).size() / 3));
    const bool known = c.Keep && !c.DirectAppends;
    EXPECT_EQ(Data().KnownSizeOnDisk(), known ? static_cast<std::int64_t>(first.size()) : -1);
    // The next commit: one more record, its first append and its journal
    // ask the file's size only when it is not known.
    lookUps.Count = 0;
    os::SetFileSystem(&lookUps);
    {
      TCommitJournal journal;
      journal.Join(&Data(), DataPath(), JournalPath(), true);
      Fill(Data().GetNextFreeRecordNumber(), 6, 0x66);
      Data().FlushBuffers();
      Data().WriteHeader(false);
      journal.Commit("customer", &kept, c.Keep);
    }
    os::SetFileSystem(nullptr);
    EXPECT_EQ(lookUps.Count == 0, known) << lookUps.Count << " size look-ups";
    const std::vector<std::uint8_t> second = testutil::ReadFileBytes(DataPath());
    EXPECT_EQ(second.size(), first.size() + RecordsOf(Old).size() / 3);
    // This one held its appends.
    EXPECT_EQ(Data().KnownSizeOnDisk(), c.Keep ? static_cast<std::int64_t>(second.size()) : -1);
    // A commit that writes nothing to the file forgets its size all the
    // same when it does not keep its transaction.
    {
      TCommitJournal journal;
      journal.Join(&Data(), DataPath(), JournalPath(), true);
      journal.Commit("customer", &kept, false);
    }
    EXPECT_EQ(Data().KnownSizeOnDisk(), -1);
    kept.Drop();
    Data().FreeBuffers();
    Data().CloseFile();
    EXPECT_FALSE(os::FileExists(JournalPath()));
  }
}

// A joined range longer than the longest write goes to the file in pieces
// of that length, each with the rewrites that reach into it laid over its
// before-image (a rewrite across a piece's border lands in both), and a
// piece that no rewrite reaches is not written; never a write per record.
// Sizes are in half records from the first record.
TEST_F(CommitJournalTest, ALongJoinedRangeGoesToTheFileInPieces) {
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Rewritten;  // of records 1..6
    std::int32_t PieceHalves;
    std::vector<std::pair<std::int32_t, std::int32_t>> Writes;  // (at, length) in halves
  };
  const TCase cases[] = {
      {"two whole pieces", {1, 2, 3, 5, 6}, 6, {{0, 6}, {6, 6}}},
      {"borders inside records", {1, 2, 3, 5, 6}, 3, {{0, 3}, {3, 3}, {6, 3}, {9, 3}}},
      {"an untouched piece", {1, 6}, 4, {{0, 4}, {8, 4}}},
  };
  struct TRestore {
    ~TRestore() {
      os::SetFileSystem(nullptr);
      TCommitJournal::SetLongestJoinedWrite(TCommitJournal::kLongestJoinedWrite);
    }
  } restore;
  constexpr std::int64_t kFirstRecord = 1280;
  const auto recordSize = static_cast<std::int64_t>((Old.size() - kFirstRecord) / 3);
  ASSERT_EQ(recordSize % 2, 0);
  const std::int64_t half = recordSize / 2;
  // Six records of 0x11.
  Data().OpenFile();
  Data().InitializeBuffers();
  Data().ReadHeader();
  for (std::int32_t id = 4; id <= 6; ++id) Fill(Data().GetNextFreeRecordNumber(), id, 0x11);
  Data().FlushBuffers();
  Data().WriteHeader(false);
  Data().FreeBuffers();
  Data().CloseFile();
  const std::vector<std::uint8_t> six = testutil::ReadFileBytes(DataPath());
  std::uint8_t fill = 0x60;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ++fill;
    testutil::WriteFileBytes(DataPath(), 0, six);
    TWritesToOneFile writes;
    struct stat st {};
    ASSERT_EQ(::stat(DataPath().c_str(), &st), 0);
    writes.Inode = st.st_ino;
    TCommitJournal::SetLongestJoinedWrite(static_cast<std::int32_t>(c.PieceHalves * half));
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    for (const std::int32_t n : c.Rewritten) Fill(n, n, fill, false);
    TCommitJournal journal;
    journal.Join(&Data(), DataPath(), JournalPath(), true);
    Data().FlushBuffers();
    os::SetFileSystem(&writes);
    journal.Commit("customer");
    os::SetFileSystem(nullptr);
    Data().FreeBuffers();
    Data().CloseFile();

    std::vector<std::pair<off_t, std::size_t>> expected;
    for (const auto& [at, length] : c.Writes)
      expected.emplace_back(static_cast<off_t>(kFirstRecord + at * half),
                            static_cast<std::size_t>(length * half));
    EXPECT_EQ(writes.Writes, expected);
    const std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
    ASSERT_EQ(now.size(), six.size());
    for (std::int32_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE("record " + std::to_string(n));
      const bool rewritten =
          std::find(c.Rewritten.begin(), c.Rewritten.end(), n) != c.Rewritten.end();
      const std::int64_t at = kFirstRecord + (n - 1) * recordSize;
      const std::vector<std::uint8_t> record(now.begin() + at, now.begin() + at + recordSize);
      const std::vector<std::uint8_t> before(six.begin() + at, six.begin() + at + recordSize);
      // A rewritten record keeps its header (status, number, ID) and has
      // every byte after it filled.
      std::vector<std::uint8_t> expectedRecord = before;
      if (rewritten)
        std::fill(expectedRecord.begin() + kRecordHeaderSize, expectedRecord.end(), fill);
      EXPECT_EQ(record, expectedRecord);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(now.begin(), now.begin() + kFirstRecord),
              std::vector<std::uint8_t>(six.begin(), six.begin() + kFirstRecord));
    EXPECT_FALSE(os::FileExists(JournalPath()));
  }
}

// What a commit finds under its journal's name before it makes its own: a
// journal a killed commit left complete is rolled back first (its
// before-image lies where this commit writes nothing, so only the rollback
// puts it back); one left unfinished is dropped; one another handle holds
// makes the commit fail with the file as it was.
TEST_F(CommitJournalTest, AJournalUnderTheNameIsDealtWithBeforeTheCommit) {
  Commit();
  const std::vector<std::uint8_t> fresh = testutil::ReadFileBytes(DataPath());
  // The value bytes of record 1, which the commit leaves alone.
  const std::int64_t spot = 1280 + 26;
  const std::vector<std::uint8_t> original(Old.begin() + spot, Old.begin() + spot + 4);
  auto journalBytes = [&](std::uint32_t State) {
    std::vector<std::uint8_t> out;
    auto put = [&](const void* Data, std::size_t Size) {
      const auto* bytes = static_cast<const std::uint8_t*>(Data);
      out.insert(out.end(), bytes, bytes + Size);
    };
    auto text = [&](const std::string& Text) {
      const auto length = static_cast<std::uint16_t>(Text.size());
      put(&length, 2);
      put(Text.data(), Text.size());
    };
    const std::uint32_t one = 1;
    const std::uint8_t dataFile = 1;
    const auto size = static_cast<std::int64_t>(Old.size());
    const std::int32_t length = 4;
    put("TJNL", 4);
    put(&one, 4);
    put(&State, 4);
    const std::size_t totalAt = out.size();
    put(&size, 8);  // the total, set below
    put(&one, 4);
    text("customer.jnl");
    put(&one, 4);
    text("customer.dat");
    put(&dataFile, 1);
    put(&size, 8);
    put(&one, 4);
    put(&spot, 8);
    put(&length, 4);
    put(original.data(), original.size());
    const auto total = static_cast<std::int64_t>(out.size());
    std::memcpy(out.data() + totalAt, &total, 8);
    return out;
  };
  const std::vector<std::uint8_t> garbage(4, 0xEE);
  const std::vector<std::uint8_t> clean = Old;
  // The file as the killed commit left it: the spot changed.
  std::copy(garbage.begin(), garbage.end(), Old.begin() + spot);
  const struct {
    const char* Name;
    std::uint32_t State;
    bool Held;
    bool Commits;
    bool SpotRestored;
  } cases[] = {
      {"complete, left by a killed commit", 1, false, true, true},
      {"unfinished", 0, false, true, false},
      {"held by another handle", 1, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PutOld();
    {
      const std::vector<std::uint8_t> bytes = journalBytes(c.State);
      std::ofstream(JournalPath(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    os::TOSFile holder;
    if (c.Held) {
      ASSERT_TRUE(holder.Open(JournalPath(), false, true, false));
    }
    bool committed = true;
    try {
      Commit();
    } catch (const ETarvelEngineError& e) {
      committed = false;
      EXPECT_EQ(e.ErrorCode, TARVEL_WRITEERR);
    }
    EXPECT_EQ(committed, c.Commits);
    std::vector<std::uint8_t> now = testutil::ReadFileBytes(DataPath());
    ASSERT_GE(now.size(), static_cast<std::size_t>(spot + 4));
    const std::vector<std::uint8_t> atSpot(now.begin() + spot, now.begin() + spot + 4);
    EXPECT_EQ(atSpot, c.SpotRestored ? original : garbage);
    if (c.Commits) {
      std::copy(original.begin(), original.end(), now.begin() + spot);
      EXPECT_EQ(RecordsOf(now), RecordsOf(fresh));
      EXPECT_FALSE(os::FileExists(JournalPath()));
    } else {
      EXPECT_EQ(now, Old);
      EXPECT_TRUE(os::FileExists(JournalPath()));
    }
    holder.Close();
    os::DeleteFile(JournalPath());
  }
}

// A recovery opens a journal its writer was done with, and before it holds
// it the writer's name passes to the journal of the next commit: the
// recovery must not delete that one (the next commit would write its
// tables in place without a journal). Likewise a journal another handle
// holds is never deleted.
TEST_F(CommitJournalTest, ARecoveryDeletesOnlyTheJournalItHolds) {
  struct TNextCommitAtLock : os::TFileSystem {
    std::string Journal;
    bool Done = false;
    int FcntlLock(int fd, int cmd, struct flock* lock) override {
      if (!Done) {
        Done = true;
        const std::string next = Journal + ".next";
        std::ofstream(next, std::ios::binary) << "next";
        EXPECT_EQ(::rename(next.c_str(), Journal.c_str()), 0);
      }
      return os::DefaultFileSystem().FcntlLock(fd, cmd, lock);
    }
  };
  for (const bool owner : {false, true}) {
    SCOPED_TRACE(owner ? "owner" : "reader");
    std::ofstream(JournalPath(), std::ios::binary) << "done";
    {
      TNextCommitAtLock next;
      next.Journal = JournalPath();
      os::SetFileSystem(&next);
      EXPECT_EQ(TCommitJournal::Recover(JournalPath(), owner), TCommitJournal::TRecovery::Busy);
      os::SetFileSystem(nullptr);
    }
    EXPECT_EQ(testutil::ReadFileBytes(JournalPath()), (std::vector<std::uint8_t>{'n', 'e', 'x', 't'}));
    os::TOSFile holder;
    ASSERT_TRUE(holder.Open(JournalPath(), false, true, false));
    EXPECT_EQ(TCommitJournal::Recover(JournalPath(), owner), TCommitJournal::TRecovery::Busy);
    EXPECT_TRUE(os::FileExists(JournalPath()));
    holder.Close();
    EXPECT_EQ(TCommitJournal::Recover(JournalPath(), owner),
              owner ? TCommitJournal::TRecovery::Dropped : TCommitJournal::TRecovery::Left);
    EXPECT_EQ(os::FileExists(JournalPath()), !owner);
    os::DeleteFile(JournalPath());
  }
}

// Fails every read from the Nth on with EIO.
class TFailingReads : public os::TFileSystem {
 public:
  explicit TFailingReads(int FailAt) : FFailAt(FailAt) { os::SetFileSystem(this); }
  ~TFailingReads() override { os::SetFileSystem(nullptr); }
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (++FSteps >= FFailAt) return errno = EIO, -1;
    return os::DefaultFileSystem().PRead(fd, buffer, count, offset);
  }
  int Steps() const { return FSteps; }

 private:
  int FFailAt;
  int FSteps = 0;
};

// A recovery reads the journal in pieces: a journal many pieces long (a
// commit that rewrote hundreds of records in place) is put back whole; cut
// short anywhere it is dropped without touching the file; a read that fails
// leaves it (Failed) and the file as it was, for a later recovery.
TEST_F(CommitJournalTest, AJournalOfManyPiecesIsPutBackWholeOrDropped) {
  constexpr std::int32_t kRecords = 2000;
  constexpr std::size_t kPiece = 1024;
  struct TPiece {
    ~TPiece() {
      TCommitJournal::SetRecoveryPiece(std::size_t{4} << 20);
      TCommitJournal::SetJoinedGap(TCommitJournal::kJoinedGap);
    }
  } restore;
  TCommitJournal::SetRecoveryPiece(kPiece);
  // A before-image per record rewritten: a journal of many ranges.
  TCommitJournal::SetJoinedGap(0);
  // The table grows to kRecords records, then a commit rewrites every one.
  Data().OpenFile();
  Data().InitializeBuffers();
  Data().ReadHeader();
  while (Data().GetNextFreeRecordNumber() <= kRecords)
    Fill(Data().GetNextFreeRecordNumber(), Data().GetNextFreeRecordNumber(), 0x11);
  Data().FlushBuffers();
  Data().WriteHeader(false);
  Data().FreeBuffers();
  Data().CloseFile();
  const std::vector<std::uint8_t> before = testutil::ReadFileBytes(DataPath());
  int steps = 0;
  auto rewriteAll = [&](int FailAt) {
    TFailingWrites failing(FailAt, true);
    struct TCount {
      TFailingWrites& Failing;
      int& Steps;
      ~TCount() { Steps = Failing.Steps(); }
    } count{failing, steps};
    Data().OpenFile();
    Data().InitializeBuffers();
    Data().ReadHeader();
    for (std::int32_t n = 1; n <= kRecords; n += 2) Fill(n, n, 0x77, false);
    TCommitJournal journal;
    journal.Join(&Data(), DataPath(), JournalPath(), true);
    bool raised = false;
    try {
      Data().FlushBuffers();
      Data().WriteHeader(false);
      journal.Commit("customer");
    } catch (const ETarvelEngineError&) {
      raised = true;
      journal.Abandon();
    }
    Data().FreeBuffers();
    Data().CloseFile();
    return raised;
  };
  // The writes of the commit: the journal, its state, then the file's.
  ASSERT_FALSE(rewriteAll(1 << 30));
  const int commitSteps = steps;
  const std::vector<std::uint8_t> after = testutil::ReadFileBytes(DataPath());
  ASSERT_NE(after, before);
  int hotJournals = 0;
  // Failing from the first write in place, one in the middle, the last.
  for (const int failAt : {3, commitSteps / 2, commitSteps - 1, commitSteps}) {
    SCOPED_TRACE("writes fail from " + std::to_string(failAt));
    testutil::WriteFileBytes(DataPath(), 0, before);
    testutil::TruncateFile(DataPath(), static_cast<std::int64_t>(before.size()));
    // The last write (the journal's state after the commit) failing
    // leaves the commit done.
    EXPECT_EQ(rewriteAll(failAt), failAt < commitSteps);
    if (!os::FileExists(JournalPath())) continue;
    ++hotJournals;
    const std::vector<std::uint8_t> hot = testutil::ReadFileBytes(JournalPath());
    ASSERT_GT(hot.size(), 8 * kPiece);
    const std::vector<std::uint8_t> torn = testutil::ReadFileBytes(DataPath());
    // Cut short at a piece's edge, inside a piece, one byte short: dropped,
    // the file untouched.
    for (const std::size_t length : {kPiece, kPiece + 1, 3 * kPiece - 7, hot.size() - 1}) {
      SCOPED_TRACE("journal cut to " + std::to_string(length));
      std::ofstream(JournalPath()).flush();
      testutil::WriteFileBytes(JournalPath(), 0, hot);
      testutil::TruncateFile(JournalPath(), static_cast<std::int64_t>(length));
      EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::Left);
      EXPECT_EQ(TCommitJournal::Recover(JournalPath(), true), TCommitJournal::TRecovery::Dropped);
      EXPECT_FALSE(os::FileExists(JournalPath()));
      EXPECT_EQ(testutil::ReadFileBytes(DataPath()), torn);
    }
    // Whole again: a read failing while the journal is checked leaves it
    // and the file; failing while the file is put back, it leaves the
    // journal for the next recovery, which ends the put-back.
    std::ofstream(JournalPath()).flush();
    testutil::WriteFileBytes(JournalPath(), 0, hot);
    const int checkReads = static_cast<int>(hot.size() / kPiece);
    for (const int readFailsAt : {1, checkReads / 2, checkReads + 3}) {
      SCOPED_TRACE("reads fail from " + std::to_string(readFailsAt));
      TFailingReads failing(readFailsAt);
      EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::Failed);
      EXPECT_TRUE(os::FileExists(JournalPath()));
      if (readFailsAt <= checkReads) {
        EXPECT_EQ(testutil::ReadFileBytes(DataPath()), torn);
      }
    }
    EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::RolledBack);
    EXPECT_FALSE(os::FileExists(JournalPath()));
    EXPECT_EQ(testutil::ReadFileBytes(DataPath()), before);
  }
  EXPECT_GT(hotJournals, 0);
}

// A journal that does not read back whole, or names a file outside its
// folder, changes nothing: a recovery leaves it (only a complete one is
// ever deleted by a reader), the owner of its tables drops it.
TEST_F(CommitJournalTest, ADamagedJournalIsDroppedWithoutTouchingFiles) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  };
  auto journalFor = [](const std::string& FileName) {
    std::vector<std::uint8_t> out{'T', 'J', 'N', 'L', 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<std::uint8_t> rest{0, 0, 0, 0, 1, 0, 0, 0};  // no names, one file
    rest.push_back(static_cast<std::uint8_t>(FileName.size()));
    rest.push_back(0);
    rest.insert(rest.end(), FileName.begin(), FileName.end());
    rest.push_back(1);  // the data file
    for (int i = 0; i < 8; ++i) rest.push_back(i == 0 ? 4 : 0);  // original size 4
    for (int i = 0; i < 4; ++i) rest.push_back(0);                // no ranges
    const std::int64_t total = static_cast<std::int64_t>(out.size() + 8 + rest.size());
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  std::vector<std::uint8_t> cut = journalFor("customer.dat");
  cut.pop_back();
  const TCase cases[] = {
      {"empty", {}},
      {"cut short", cut},
      {"outside its folder", journalFor("../customer.dat")},
      {"not complete", [&] {
         auto bytes = journalFor("customer.dat");
         bytes[8] = 0;
         return bytes;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(JournalPath()).flush();
    testutil::WriteFileBytes(JournalPath(), 0, c.Bytes);
    testutil::TruncateFile(JournalPath(), static_cast<std::int64_t>(c.Bytes.size()));
    EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::Left);
    EXPECT_TRUE(os::FileExists(JournalPath()));
    EXPECT_EQ(TCommitJournal::Recover(JournalPath(), true), TCommitJournal::TRecovery::Dropped);
    EXPECT_FALSE(os::FileExists(JournalPath()));
    EXPECT_EQ(testutil::ReadFileBytes(DataPath()), Old);
  }
  // The same journal whole: the file is cut to its original size.
  const std::vector<std::uint8_t> whole = journalFor("customer.dat");
  std::ofstream(JournalPath()).flush();
  testutil::WriteFileBytes(JournalPath(), 0, whole);
  EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::RolledBack);
  EXPECT_EQ(testutil::ReadFileBytes(DataPath()).size(), 4u);
  EXPECT_EQ(TCommitJournal::Recover(JournalPath()), TCommitJournal::TRecovery::None);
}

}  // namespace
}  // namespace tarvel
