// BLOB handles: contents round-trip through record editing and a fresh
// open for sizes around the block capacity, compressed or not, encrypted or
// not; chains stay with their record slot and are reused; handles are
// counted, limited and checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::bfId;
using testutil::bfNotes;
using testutil::bfPicture;
using testutil::ErrorOf;
using testutil::TBlobTable;
using testutil::TBlobTableShape;
using testutil::TBytes;

// Compressible data comes in runs of seven equal letters from 'a' to 'e': bytes 0 to 6 are 'a', 7
// to 13 are 'b', and the pattern repeats after 35. That branch draws nothing from Random, so only
// the incompressible calls advance the generator.
TBytes RandomBytes(std::mt19937& Random, std::size_t Size, bool Compressible) {
  TBytes bytes(Size);
  for (std::size_t i = 0; i < Size; ++i)
    bytes[i] = Compressible ? static_cast<std::uint8_t>('a' + (i / 7) % 5)
                            : static_cast<std::uint8_t>(Random());
  return bytes;
}

// One way of storing the table. Compression and Encrypted are copied into the table's shape, and
// Name becomes the last part of the test's name.
struct TStorageCase {
  const char* Name;
  std::uint8_t Compression;
  bool Encrypted;
};

class DataCursorBlobStorage : public ::testing::TestWithParam<TStorageCase> {};

// Every size is written into a new record, then into the same record again
// at a different size (the chain grows or keeps unused blocks), and read
// back through a cursor opened afterwards.
TEST_P(DataCursorBlobStorage, ContentsRoundTripAroundBlockBoundaries) {
  const TStorageCase& c = GetParam();
  TBlobTableShape shape;
  shape.Compression = c.Compression;
  shape.Encrypted = c.Encrypted;
  shape.BlockSize = 512;
  TBlobTable table(shape);
  // Each block gives up its header, so this is how many BLOB bytes one block of 512 holds.
  const std::int32_t capacity = 512 - kBlockHeaderSize;
  // One byte either side of a full block, exact multiples and a partly filled fourth block catch
  // errors in the block arithmetic; 20000 needs a long chain and 0 needs no bytes at all.
  const std::vector<std::int32_t> sizes = {1,           capacity - 1, capacity,      capacity + 1,
                                           2 * capacity, 3 * capacity + 7, 20000, 0};
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(42);
  std::vector<TBytes> first;
  std::vector<TBytes> second;
  {
    // This scope closes the writing cursor before the checks below, so they cannot be answered
    // from buffers it still held.
    auto cursor = table.Open();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Even entries compress and odd ones do not, so a compressed table meets both kinds of data.
      first.push_back(RandomBytes(random, static_cast<std::size_t>(sizes[i]), i % 2 == 0));
      testutil::AppendBlobRecord(*cursor, static_cast<std::int32_t>(i), "", first.back());
    }
    std::vector<std::uint8_t> record(cursor->RecordSize());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      ASSERT_TRUE(testutil::FindById(*cursor, static_cast<std::int32_t>(i), record.data()));
      EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfNotes), first[i]) << sizes[i];
      // The other size of the table, so that chains both grow and shrink.
      const std::size_t other = sizes.size() - 1 - i;
      second.push_back(RandomBytes(random, static_cast<std::size_t>(sizes[other]), i % 3 == 0));
      ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
      testutil::SetBlob(*cursor, record.data(), bfNotes, second.back());
      // The second BLOB field gets other contents than the first, so bytes that ended up in the
      // wrong field's chain would show in the comparison below.
      testutil::SetBlob(*cursor, record.data(), bfPicture, first[i]);
      cursor->ModifyRecord(record.data(), true, true, false);
    }
  }
  auto cursor = table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_TRUE(testutil::FindById(*cursor, static_cast<std::int32_t>(i), record.data()));
    EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfNotes), second[i]) << i;
    EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfPicture), first[i]) << i;
    std::int32_t size = 0;
    cursor->OpenBlob(bfNotes, record.data(), 1, false, false, size, false);
    // Starts at a value no BLOB can have, so a call that failed to set it would not pass
    // unnoticed.
    std::int32_t reported = -1;
    cursor->GetBlobSize(bfNotes, record.data(), reported, false);
    EXPECT_EQ(reported, static_cast<std::int32_t>(second[i].size()));
    cursor->FreeBlob(bfNotes, record.data(), false, false);
  }
  // Each open above was matched by one free, so a buffer left here would mean a use count that did
  // not return to zero.
  EXPECT_TRUE(cursor->BlobBuffers().empty());
}

// The generator's result must be unique and made of letters, digits or underscores, as GoogleTest
// builds the test names from it.
INSTANTIATE_TEST_SUITE_P(Storage, DataCursorBlobStorage,
                         ::testing::Values(TStorageCase{"Plain", 0, false},
                                           TStorageCase{"Compressed", 6, false},
                                           TStorageCase{"Encrypted", 0, true},
                                           TStorageCase{"CompressedEncrypted", 9, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DataCursorBlobs, DeletedRecordsChainIsReusedByTheNextAppend) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  std::mt19937 random(7);
  const std::int32_t capacity = 512 - kBlockHeaderSize;
  // Three full blocks for the first record, then a second record whose chain is created after it,
  // so the chain to be reused is not the latest one in the file.
  testutil::AppendBlobRecord(*cursor, 1, "", RandomBytes(random, 3 * capacity, false));
  testutil::AppendBlobRecord(*cursor, 2, "", RandomBytes(random, 10, false));
  std::vector<std::uint8_t> record(cursor->RecordSize());
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  const std::int32_t chain = testutil::BlobFieldValue(*cursor, record.data(), bfNotes);
  ASSERT_GT(chain, 0);
  // Counted while both records exist; the later checks compare against it to prove that the file
  // has not grown.
  const std::int32_t blocks = cursor->PhysicalBlocksUsed();
  cursor->DeleteRecord(record.data(), true);

  // Two full blocks and 5 bytes need three blocks, as many as the deleted record had. The append
  // can thus fit the old chain exactly and has no reason to take a new block.
  const TBytes next = RandomBytes(random, 2 * capacity + 5, false);
  testutil::AppendBlobRecord(*cursor, 3, "", next);
  ASSERT_TRUE(testutil::FindById(*cursor, 3, record.data()));
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), chain);
  EXPECT_EQ(cursor->PhysicalBlocksUsed(), blocks);
  EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfNotes), next);

  // Emptied and posted: the chain and its first block stay, the field is
  // NULL; written again, the same blocks take the bytes.
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  testutil::SetBlob(*cursor, record.data(), bfNotes, {});
  cursor->ModifyRecord(record.data(), true, true, false);
  ASSERT_TRUE(testutil::FindById(*cursor, 3, record.data()));
  bool blank = false;
  // No destination is passed, since only the blank flag matters here.
  cursor->GetField(bfNotes, record.data(), nullptr, blank);
  EXPECT_TRUE(blank);
  // The field is NULL and yet still names the first block. Without that number the next write
  // could not find its old blocks again.
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), chain);
  EXPECT_TRUE(testutil::GetBlobBytes(*cursor, record.data(), bfNotes).empty());
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  testutil::SetBlob(*cursor, record.data(), bfNotes, next);
  cursor->ModifyRecord(record.data(), true, true, false);
  // Neither the emptying nor the second write may add a block.
  EXPECT_EQ(cursor->PhysicalBlocksUsed(), blocks);
  ASSERT_TRUE(testutil::FindById(*cursor, 3, record.data()));
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), chain);
  EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfNotes), next);
}

TEST(DataCursorBlobs, OpenHandlesAreCountedAndLimited) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  // One record more than the limit, so the last is left over when every handle is in use.
  std::vector<std::vector<std::uint8_t>> records(TDataCursor::kMaxOpenBlobs + 1,
                                                 std::vector<std::uint8_t>(cursor->RecordSize()));
  for (auto& record : records) cursor->InitRecord(record.data());
  std::int32_t size = -1;
  // A field with no chain opens empty; the same field of the same buffer
  // opens the same buffer again and needs two frees.
  cursor->OpenBlob(bfNotes, records[0].data(), 2, false, false, size, false);
  EXPECT_EQ(size, 0);
  // An open field holds the negated handle, hence the negative value. It is kept to show that the
  // second open and the first free leave it unchanged.
  const std::int32_t handle = testutil::BlobFieldValue(*cursor, records[0].data(), bfNotes);
  EXPECT_LT(handle, 0);
  cursor->OpenBlob(bfNotes, records[0].data(), 2, false, false, size, false);
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, records[0].data(), bfNotes), handle);
  EXPECT_EQ(cursor->BlobBuffers().size(), 1u);
  cursor->FreeBlob(bfNotes, records[0].data(), false, false);
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, records[0].data(), bfNotes), handle);
  cursor->FreeBlob(bfNotes, records[0].data(), false, false);
  // With the last use gone the field returns to 0, the block number it had before the open, as
  // nothing was written.
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, records[0].data(), bfNotes), 0);
  EXPECT_TRUE(cursor->BlobBuffers().empty());

  // Record 0 was fully freed above, so this loop opens exactly kMaxOpenBlobs buffers.
  for (std::int32_t i = 0; i < TDataCursor::kMaxOpenBlobs; ++i)
    cursor->OpenBlob(bfNotes, records[i].data(), 2, false, false, size, false);
  std::uint8_t* last = records.back().data();
  // The refused open leaves the field of the last record at 0, which is why the same record can be
  // opened once another has been freed.
  EXPECT_EQ(ErrorOf([&] { cursor->OpenBlob(bfNotes, last, 2, false, false, size, false); }),
            TARVEL_OPENBLOBLIMIT);
  cursor->FreeBlob(bfNotes, records[5].data(), false, false);
  cursor->OpenBlob(bfNotes, last, 2, false, false, size, false);
  // Every open buffer has a handle of its own.
  std::vector<std::int32_t> handles;
  for (const auto& buffer : cursor->BlobBuffers()) handles.push_back(buffer->Handle());
  // Sorting brings equal handles next to each other, so adjacent_find reports any duplicate.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  // Forced, because these buffers were opened by the caller and an unforced call would keep them.
  cursor->FreeAllBlobs(true, true);
}

TEST(DataCursorBlobs, HandleChecksAndByteOperations) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  std::uint8_t bytes[16] = {};
  std::int32_t actual = -1;
  std::int32_t size = 0;
  // A field value with the codes expected from opening it and from reading it; 0 stands for no
  // error.
  struct TCase {
    const char* Name;
    std::int32_t FieldValue;
    TEngineErrorCode Open;
    TEngineErrorCode Read;
  };
  // The same bad value gives two codes. Reading and freeing look up the handle and raise an
  // invalid handle, while opening finds -77 unusable as a block number and raises an invalid
  // offset. Zero has no buffer to read from but is a proper empty BLOB to open.
  const TCase cases[] = {
      {"UnknownHandle", -77, TARVEL_INVALIDBLOBOFFSET, TARVEL_INVALIDBLOBHANDLE},
      {"SmallestInteger", std::numeric_limits<std::int32_t>::min(), TARVEL_INVALIDBLOBOFFSET,
       TARVEL_INVALIDBLOBHANDLE},
      {"NoChain", 0, 0, TARVEL_INVALIDBLOBHANDLE},
  };
  // The read and the free come before the open, because a successful open would put a live handle
  // in the field and they would no longer fail.
  for (const TCase& c : cases) {
    cursor->InitRecord(record.data());
    cursor->PutField(bfNotes, record.data(), &c.FieldValue, false, false);
    EXPECT_EQ(ErrorOf([&] { cursor->GetBlob(bfNotes, record.data(), 0, bytes, 4, actual, false); }),
              c.Read)
        << c.Name;
    EXPECT_EQ(ErrorOf([&] { cursor->FreeBlob(bfNotes, record.data(), false, false); }),
              TARVEL_INVALIDBLOBHANDLE)
        << c.Name;
    EXPECT_EQ(ErrorOf([&] { cursor->OpenBlob(bfNotes, record.data(), 2, false, false, size, false); }),
              c.Open)
        << c.Name;
  }
  // The id field is not a BLOB, so the type check in BlobField refuses it before its bytes are
  // looked at.
  EXPECT_EQ(ErrorOf([&] { cursor->OpenBlob(bfId, record.data(), 2, false, false, size, false); }),
            TARVEL_INVALIDBLOBHANDLE);
  // The last case left an empty BLOB open for writing.
  const std::uint8_t abc[3] = {'a', 'b', 'c'};
  // Writing 3 bytes at offset 5 of an empty BLOB makes it 8 long. The five bytes in front were
  // never written and must read as zeros.
  cursor->PutBlob(bfNotes, record.data(), 5, abc, 3, false);
  std::int32_t length = 0;
  cursor->GetBlobSize(bfNotes, record.data(), length, false);
  EXPECT_EQ(length, 8);
  // The first byte of the field is its null state; it has to turn to 1 with the first bytes
  // written, before any post.
  EXPECT_EQ(record[cursor->GetFieldDefinition(bfNotes)->Offset], 1);
  cursor->GetBlob(bfNotes, record.data(), 0, bytes, 16, actual, false);
  EXPECT_EQ(actual, 8);
  const std::uint8_t expected[8] = {0, 0, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  // 8 is the size itself, thus the first offset with nothing left to read; 9 lies beyond it and -1
  // before the start. All three report 0 bytes without an error.
  for (std::int32_t offset : {8, 9, -1}) {
    cursor->GetBlob(bfNotes, record.data(), offset, bytes, 4, actual, false);
    EXPECT_EQ(actual, 0) << offset;
  }
  EXPECT_EQ(ErrorOf([&] { cursor->PutBlob(bfNotes, record.data(), -1, abc, 3, false); }),
            TARVEL_INVALIDBLOBOFFSET);
  // The offset alone fits an int32 but its sum with 3 does not, so this fails unless the end is
  // worked out in a wider type.
  EXPECT_EQ(ErrorOf([&] {
              cursor->PutBlob(bfNotes, record.data(), std::numeric_limits<std::int32_t>::max(), abc,
                              3, false);
            }),
            TARVEL_INVALIDBLOBOFFSET);
  cursor->TruncateBlob(bfNotes, record.data(), 6, false);
  cursor->GetBlobSize(bfNotes, record.data(), length, false);
  EXPECT_EQ(length, 6);
  // Cut to nothing, the BLOB becomes NULL but keeps its handle, and the free below still finds the
  // buffer.
  cursor->TruncateBlob(bfNotes, record.data(), 0, false);
  EXPECT_EQ(record[cursor->GetFieldDefinition(bfNotes)->Offset], 0);
  cursor->FreeBlob(bfNotes, record.data(), false, false);

  // Opened for reading: writes change nothing.
  testutil::AppendBlobRecord(*cursor, 1, "", testutil::Text("hola"));
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  // Mode 1 makes PutBlob and TruncateBlob return without an error, so the contents and the dirty
  // flag show whether anything happened.
  cursor->OpenBlob(bfNotes, record.data(), 1, false, false, size, false);
  cursor->PutBlob(bfNotes, record.data(), 0, abc, 3, false);
  cursor->TruncateBlob(bfNotes, record.data(), 1, false);
  cursor->GetBlob(bfNotes, record.data(), 0, bytes, 16, actual, false);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(actual)), "hola");
  EXPECT_FALSE(cursor->BlobBuffers().front()->IsDirty());
  cursor->FreeBlob(bfNotes, record.data(), false, false);
}

// A caller that keeps a compressed BLOB open across the post goes on
// reading what it wrote, not the stored (compressed) bytes.
TEST(DataCursorBlobs, OpenCompressedBlobKeepsItsContentAfterTheWrite) {
  TBlobTableShape shape;
  shape.Compression = 6;
  TBlobTable table(shape);
  auto cursor = table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  std::int32_t id = 1;
  cursor->PutField(bfId, record.data(), &id, false, false);
  // A long run of one letter compresses to far less than 3000 bytes, so a buffer left holding the
  // stored form would differ in both length and content.
  const std::string text(3000, 'z');
  std::int32_t size = 0;
  cursor->OpenBlob(bfNotes, record.data(), 2, false, false, size, false);
  cursor->PutBlob(bfNotes, record.data(), 0, text.data(), static_cast<std::int32_t>(text.size()),
                  false);
  cursor->AppendRecord(record.data(), true, true, false, false, false);
  // The post must leave the caller's buffer open, otherwise the reads below would raise an invalid
  // handle.
  ASSERT_EQ(cursor->BlobBuffers().size(), 1u);
  std::int32_t length = 0;
  cursor->GetBlobSize(bfNotes, record.data(), length, false);
  EXPECT_EQ(length, 3000);
  std::string back(3000, ' ');
  std::int32_t actual = 0;
  cursor->GetBlob(bfNotes, record.data(), 0, back.data(), 3000, actual, false);
  EXPECT_EQ(actual, 3000);
  EXPECT_EQ(back, text);
  cursor->FreeBlob(bfNotes, record.data(), false, false);
  // The field held 0 before the open. A positive number after the free shows that the post gave
  // the buffer the first block of its new chain.
  EXPECT_GT(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), 0);
}

// A record buffer read before another cursor rewrote the BLOB still opens:
// the chain's signature no longer matches, the record is read again and
// its new chain loaded. Once the record is deleted the open fails.
TEST(DataCursorBlobs, StaleRecordBufferRereadsTheRecordOnce) {
  TBlobTable table(TBlobTableShape{});
  // Two cursors on one table: one keeps an old copy of the record while the other changes it.
  auto reader = table.Open();
  auto writer = table.Open();
  testutil::AppendBlobRecord(*writer, 1, "", testutil::Text("primera version"));
  std::vector<std::uint8_t> stale(reader->RecordSize());
  // From here on this buffer is not read again by the test, so its signature is the one from
  // before the rewrite.
  ASSERT_TRUE(testutil::FindById(*reader, 1, stale.data()));

  std::vector<std::uint8_t> record(writer->RecordSize());
  ASSERT_TRUE(testutil::FindById(*writer, 1, record.data()));
  ASSERT_EQ(writer->GetCurrentRecord(record.data(), true), 0);
  testutil::SetBlob(*writer, record.data(), bfNotes, testutil::Text("segunda"));
  writer->ModifyRecord(record.data(), true, true, false);
  // Opening through the old buffer must return the new text, which is possible only if the record
  // was read again.
  EXPECT_EQ(testutil::GetBlobBytes(*reader, stale.data(), bfNotes), testutil::Text("segunda"));

  ASSERT_TRUE(testutil::FindById(*writer, 1, record.data()));
  writer->DeleteRecord(record.data(), true);
  std::int32_t size = 0;
  // The old buffer again leads to a fresh read, but the record found there is no longer the live
  // one, so the open raises instead of returning bytes.
  EXPECT_EQ(ErrorOf([&] { reader->OpenBlob(bfNotes, stale.data(), 1, false, false, size, false); }),
            TARVEL_KEYORRECDELETED);
  // The buffer joins the cursor's list only after a successful load, so a failed open leaves none
  // behind.
  EXPECT_TRUE(reader->BlobBuffers().empty());
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// Damaged chains are refused with the chain's error, never read past a
// block or followed around a loop.
TEST(DataCursorBlobs, DamagedChainsAreRefused) {
  using TDamage = std::function<void(TDataCursor&, std::int32_t First, std::int32_t Second)>;
  // Edits one block in place. GetBlock is repeated until it succeeds, the dirty mark makes the
  // change count, and PutBlock has to give the block back before the test goes on.
  auto patch = [](TDataCursor& Cursor, std::int32_t Number, const std::function<void(TBlock&)>& Change) {
    TBlock* block = nullptr;
    while (!Cursor.GetBlock(Number, 1, block, 1)) {
    }
    Change(*block);
    block->SetIsDirty(true);
    Cursor.PutBlock(block);
  };
  // A name for the trace, the damage to do given the chain's first two blocks, and the error the
  // next open must raise.
  struct TCase {
    const char* Name;
    TDamage Damage;
    TEngineErrorCode Expected;
  };
  const TCase cases[] = {
      {"LoopBackToTheFirstBlock",
       [&](TDataCursor& C, std::int32_t First, std::int32_t Second) {
         // The second block points back to the first, so a reader that merely follows the links
         // would go round without end.
         patch(C, Second, [&](TBlock& B) { B.SetNextNumber(First); });
       },
       TARVEL_MEMOCORRUPT},
      {"NextBlockOutsideTheFile",
       [&](TDataCursor& C, std::int32_t First, std::int32_t) {
         // A number beyond the blocks in use, which cannot belong to the chain.
         patch(C, First, [&](TBlock& B) { B.SetNextNumber(C.PhysicalBlocksUsed() + 3); });
       },
       TARVEL_MEMOCORRUPT},
      {"ChainShorterThanItsLength",
       [&](TDataCursor& C, std::int32_t, std::int32_t Second) {
         // The chain now ends after two of its four blocks while its length still promises four
         // blocks of bytes, so the error is the early end and not a bad link.
         patch(C, Second, [&](TBlock& B) { B.SetNextNumber(0); });
       },
       TARVEL_ENDOFBLOB},
      {"LengthBeyondTheFile",
       [&](TDataCursor& C, std::int32_t First, std::int32_t) {
         // The length claims far more bytes than this small table can hold; it must be refused
         // rather than used as a size to load.
         patch(C, First, [&](TBlock& B) { B.SetTotalLength(std::numeric_limits<std::int32_t>::max()); });
       },
       TARVEL_MEMOCORRUPT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlobTable table(TBlobTableShape{});
    auto cursor = table.Open();
    std::mt19937 random(3);
    // Four full blocks, so the second one has a successor that the damage can cut off or redirect.
    testutil::AppendBlobRecord(*cursor, 1, "", RandomBytes(random, 4 * (512 - kBlockHeaderSize), false));
    std::vector<std::uint8_t> record(cursor->RecordSize());
    ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
    const std::int32_t first = testutil::BlobFieldValue(*cursor, record.data(), bfNotes);
    TBlock* block = nullptr;
    while (!cursor->GetBlock(first, 1, block, 1)) {
    }
    // The number is copied while the block is still held, then the block is given back before the
    // damage is done.
    const std::int32_t second = block->NextNumber();
    cursor->PutBlock(block);
    c.Damage(*cursor, first, second);
    std::int32_t size = 0;
    EXPECT_EQ(ErrorOf([&] { cursor->OpenBlob(bfNotes, record.data(), 1, false, false, size, false); }),
              c.Expected);
    EXPECT_TRUE(cursor->BlobBuffers().empty());
    // A refused open must leave the record as it was, with the block number and not a handle in
    // the field.
    EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), first);
  }
  // A first block outside the file.
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize());
  cursor->InitRecord(record.data());
  // The table has no records, so block 40 lies outside the file. This tests the first link, which
  // comes from the record and not from another block.
  const std::int32_t outside = 40;
  cursor->PutField(bfNotes, record.data(), &outside, false, false);
  std::int32_t size = 0;
  EXPECT_EQ(ErrorOf([&] { cursor->OpenBlob(bfNotes, record.data(), 1, false, false, size, false); }),
            TARVEL_MEMOCORRUPT);
}

// Cancelling keeps the caller's changed BLOBs open and releases the rest,
// an empty (NULL) one too; releasing handles and private copies leave the
// chains as they are.
TEST(DataCursorBlobs, CancelReleaseAndCopies) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  testutil::AppendBlobRecord(*cursor, 1, "", testutil::Text("original"));
  std::vector<std::uint8_t> record(cursor->RecordSize());
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  // Kept so that the end of the release can be compared with the chain the record started with.
  const std::int32_t chain = testutil::BlobFieldValue(*cursor, record.data(), bfNotes);
  std::int32_t size = 0;
  cursor->OpenBlob(bfNotes, record.data(), 2, false, false, size, false);
  cursor->OpenBlob(bfPicture, record.data(), 2, false, false, size, false);
  // Only the notes are changed. The picture stays clean and empty, which gives the cancel one BLOB
  // to keep and one to release.
  cursor->PutBlob(bfNotes, record.data(), 0, "X", 1, false);
  cursor->CancelAllBlobs(record.data());
  ASSERT_EQ(cursor->BlobBuffers().size(), 1u);
  EXPECT_LT(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), 0);
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfPicture), 0);
  // Releasing drops the changed buffer without writing it, so the field gets its old chain back
  // and the "X" is lost.
  cursor->ReleaseBlobHandles(record.data());
  EXPECT_TRUE(cursor->BlobBuffers().empty());
  EXPECT_EQ(testutil::BlobFieldValue(*cursor, record.data(), bfNotes), chain);

  cursor->CreateBlobCopies(record.data(), false);
  // The table has two BLOB fields, and the empty one gets a copy as well.
  ASSERT_EQ(cursor->BlobBuffers().size(), 2u);
  // Copies are opened with mode 3, so this write is ignored and WriteBlobBuffers then has nothing
  // to report.
  cursor->PutBlob(bfNotes, record.data(), 0, "Y", 1, false);
  EXPECT_FALSE(cursor->WriteBlobBuffers());
  cursor->FreeAllBlobs(true, true);
  // Freeing all buffers left their handles in this record, so it must be read again before its
  // BLOB can be opened. The original text shows that neither "X" nor "Y" reached the table.
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  EXPECT_EQ(testutil::GetBlobBytes(*cursor, record.data(), bfNotes), testutil::Text("original"));
}

}  // namespace
}  // namespace tarvel
