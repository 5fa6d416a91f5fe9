/*
 * Exercises the BLOB file through real files on disk: a value is written as a chain of blocks,
 * flushed, and then checked both as raw bytes and by reading the chain back. The fixture creates a
 * data file first, because the BLOB file takes its block size and encryption flag from it. Tests
 * that look at stored bytes must flush the blocks and write the header beforehand. Later tests
 * damage the header, the blocks or the file length and expect engine errors or a repair. With
 * 512-byte blocks a block holds 494 data bytes, since its header takes 18.
 */
#include "engine/files/BlobFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <random>

#include "engine/files/BlobBuffer.h"
#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::MakeField;
using testutil::LittleEndian;
using testutil::ReadBlobChain;
using testutil::ReadFileBytes;
using testutil::WriteBlobChain;
using testutil::WriteFileBytes;

// The bytes depend only on Count and Seed, so a test can call it again for the expected value
// instead of keeping a copy.
std::vector<std::uint8_t> Pattern(std::size_t Count, std::uint32_t Seed) {
  std::vector<std::uint8_t> bytes(Count);
  std::mt19937 random(Seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A table with one MEMO field and a BLOB file of BlockSize-byte blocks.
class BlobFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Owner.MakeFiles(Folder.File("orders")); }

  std::string BlobPath() const { return Folder.File("orders.blb"); }
  TBlobFile& Blob() { return *Owner.Blob; }

  // The order matters: the data header must hold BlockSize and the encryption flag before the BLOB
  // file is created from them, and the password must be set before its digest is taken.
  void CreateTable(std::int32_t BlockSize, bool Encrypted = false) {
    TDataFile& data = *Owner.Data;
    data.CreateFile();
    std::uint8_t digest[16] = {};
    if (Encrypted) {
      Owner.SetPassword("blob secret");
      Owner.EncipheredDigest(digest);
    }
    data.UpdateHeader(0, 0, 0, Encrypted, digest, {}, 4096, BlockSize, 0);
    TFieldDefinition memo = MakeField(1, "Notes", dtBlob, stMemo);
    memo.Offset = 25;
    data.SetFieldDefinitions(1, &memo);
    data.WriteHeader(true);
    data.WriteFieldDefinitions();
    data.InitializeBuffers();
    Blob().CreateFile();
    // This forced write raises the stored UpdateStamp from 0 to 1; the layout test counts on it.
    Blob().WriteHeader(true);
    Blob().InitializeBuffers();
  }

  // Blocks go out before the header, and both before the close, so the reopened file and direct
  // reads of the path see the finished chain.
  void FlushAndReopen() {
    Blob().FlushBuffers();
    Blob().WriteHeader(false);
    Blob().CloseFile();
    Blob().OpenFile();
  }

  // Block header fields of block Number as stored (plain tables).
  TBlockHeader StoredBlockHeader(std::int32_t Number, std::int32_t BlockSize) {
    // Reads the file itself, so unflushed changes do not show. Block 3 of 512 bytes starts at 512
    // + 2 x 512 = 1536.
    const auto bytes = ReadFileBytes(BlobPath());
    TBlockHeader header;
    std::memcpy(&header, bytes.data() + 512 + std::size_t(Number - 1) * BlockSize, sizeof(header));
    return header;
  }

  testutil::TTempFolder Folder;
  testutil::TTestTableOwner Owner;
};

// ---- layouts -------------------------------------------------------------------

TEST_F(BlobFileTest, HeaderAndBlockBytesSitAtTheirOffsets) {
  CreateTable(512);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 0x01020304, Pattern(600, 1));
  Blob().SetNextFreeBlockNumber(0);
  Blob().FlushBuffers();
  Blob().WriteHeader(false);
  Blob().CloseFile();

  const auto bytes = ReadFileBytes(BlobPath());
  // 600 bytes need two blocks: 494 in the first and 106 in the second.
  ASSERT_EQ(bytes.size(), 512u + 2 * 512);
  // UpdateStamp is 2 after the forced write in CreateTable and the one above. IsDirty is 1 because
  // the flag is written as it stands in memory. Signature and TotalLength are set in block 1 only;
  // block 2 keeps zeros there.
  struct TCase {
    const char* Field;
    std::size_t Offset, Width;
    std::int64_t Value;
  } cases[] = {
      {"header UpdateStamp", 0, 4, 2},
      {"header EmptySpace1", 4, 4, 0},
      {"header VersionNum", 8, 1, 6},
      {"header NextFreeBlock", 25, 4, 0},
      {"header NextEndingBlock", 29, 4, 3},
      {"header IsDirty", 33, 1, 1},
      {"block 1 PrevNumber", 512 + 0, 4, 0},
      {"block 1 NextNumber", 512 + 4, 4, 2},
      {"block 1 Length", 512 + 8, 2, 494},
      {"block 1 Signature", 512 + 10, 4, 0x01020304},
      {"block 1 TotalLength", 512 + 14, 4, 600},
      {"block 2 PrevNumber", 1024 + 0, 4, 1},
      {"block 2 NextNumber", 1024 + 4, 4, 0},
      {"block 2 Length", 1024 + 8, 2, 106},
      {"block 2 Signature", 1024 + 10, 4, 0},
      {"block 2 TotalLength", 1024 + 14, 4, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LittleEndian(bytes, c.Offset, c.Width), c.Value) << c.Field;
  std::uint8_t signature[16];
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), signature);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 9, signature, 16)) << "FileSignature";
  for (std::size_t i = 34; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << "EmptySpace at " << i;
  const auto data = Pattern(600, 1);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 512 + 18, data.data(), 494)) << "block 1 data";
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1024 + 18, data.data() + 494, 106)) << "block 2 data";
  // Data of block 2 ends at 1024 + 18 + 106 = 1148; the rest of the block must be zero.
  for (std::size_t i = 1024 + 18 + 106; i < 1536; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// ---- chains ----------------------------------------------------------------------

TEST_F(BlobFileTest, ThousandBytesTakeThreeBlocksAndReadBackAfterReopen) {
  CreateTable(512);
  const auto value = Pattern(1000, 7);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 77, value);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(Blob().IOBlocksUsed(), 3);
  FlushAndReopen();

  // 1000 = 494 + 494 + 12: full blocks first, the remainder last, and the total length in the
  // first block alone.
  const std::uint16_t lengths[] = {494, 494, 12};
  const std::int32_t totals[] = {1000, 0, 0};
  for (std::int32_t n = 1; n <= 3; ++n) {
    const TBlockHeader header = StoredBlockHeader(n, 512);
    // The unary plus makes a temporary copy, because EXPECT_EQ takes its arguments by reference
    // and a reference cannot bind to a field of a packed struct.
    EXPECT_EQ(+header.Length, lengths[n - 1]) << "block " << n;
    EXPECT_EQ(+header.TotalLength, totals[n - 1]) << "block " << n;
    EXPECT_EQ(+header.PrevNumber, n - 1) << "block " << n;
    EXPECT_EQ(+header.NextNumber, n < 3 ? n + 1 : 0) << "block " << n;
  }
  // Starts as true so that the check for false passes only if the read really sets it.
  bool changed = true;
  EXPECT_EQ(ReadBlobChain(Blob(), first, 77, changed), value);
  EXPECT_FALSE(changed);
  ReadBlobChain(Blob(), first, 78, changed);
  EXPECT_TRUE(changed) << "another signature: the record changed under the reader";
}

TEST_F(BlobFileTest, ChainsAreReusedInPlaceAndEmptiedChainsKeepTheirBlocks) {
  CreateTable(512);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 1, Pattern(1000, 1));
  std::int32_t other = 0;
  WriteBlobChain(Blob(), other, 2, Pattern(10, 2));
  // The first chain holds blocks 1 to 3, so this one gets block 4 and stands in the way of any
  // growth in sequence.
  EXPECT_EQ(other, 4);

  // Shrinking keeps the chain linked; growing again reuses it.
  WriteBlobChain(Blob(), first, 3, Pattern(100, 3));
  EXPECT_EQ(Blob().IOBlocksUsed(), 4);
  WriteBlobChain(Blob(), first, 4, Pattern(1400, 4));
  EXPECT_EQ(Blob().IOBlocksUsed(), 4) << "three linked blocks hold 1,400 bytes";
  // Three blocks hold 3 x 494 = 1,482 bytes, so 1,500 need one more. Block 4 belongs to the other
  // chain, and the new block becomes number 5.
  WriteBlobChain(Blob(), first, 5, Pattern(1500, 5));
  EXPECT_EQ(Blob().IOBlocksUsed(), 5) << "the fourth block comes from the end";

  // Emptying: total length 0, first block number and signature kept.
  WriteBlobChain(Blob(), first, 6, {});
  FlushAndReopen();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(+StoredBlockHeader(1, 512).TotalLength, 0);
  EXPECT_EQ(+StoredBlockHeader(1, 512).Signature, 6);
  EXPECT_EQ(+StoredBlockHeader(1, 512).NextNumber, 2);
  bool changed;
  EXPECT_TRUE(ReadBlobChain(Blob(), first, 6, changed).empty());
  // The first chain now runs 1, 2, 3, 5 around block 4, whose contents must have stayed as they
  // were.
  EXPECT_EQ(ReadBlobChain(Blob(), other, 2, changed), Pattern(10, 2));
}

TEST_F(BlobFileTest, NewBlocksComeFromTheFreeChainFirst) {
  CreateTable(512);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 1, Pattern(1000, 1));  // blocks 1..3
  // Put block 2 at the head of the free chain, linked to nothing.
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(Blob().GetBuffer(nullptr, 0, 3, false, 0, buffer));
  // The next number of a free block becomes the head of the free chain once the block is taken; 0
  // therefore leaves that chain empty.
  static_cast<TBlock*>(buffer)->SetNextNumber(0);
  Blob().PutBuffer(buffer);
  Blob().SetNextFreeBlockNumber(3);
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 3);
  TBlock* block = testutil::GetFreeBlock(Blob());
  EXPECT_EQ(block->Number(), 3);
  // As the end of the old chain, block 3 had previous number 2 and length 12; zeros here show that
  // a reused block does not keep its old header.
  EXPECT_EQ(block->PrevNumber(), 0) << "initialised";
  EXPECT_EQ(block->Length(), 0);
  Blob().PutBuffer(block);
  // With the free pointer back at 0 the answer is NextEndingBlock, which is 4 after three blocks.
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 4) << "chain empty: the end";
}

TEST_F(BlobFileTest, CompressedFieldStoresTheCompressedLength) {
  CreateTable(512);
  TFieldDefinition* field = Owner.Data->GetFieldDefinitionByPos(1);
  // The level is read from the field definition, so both buffers below must be given this field
  // before they compress or decompress.
  field->Compression = 6;
  std::vector<std::uint8_t> text(5000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = "abcabcabd"[i % 9];

  TBlobBuffer blob(nullptr);
  blob.SetFieldDefinition(field);
  blob.SetSize(static_cast<std::int32_t>(text.size()));
  std::memcpy(blob.Buffer(), text.data(), text.size());
  // Works in place: afterwards Size is the compressed length, and that is what the chain stores.
  blob.CompressBuffer();
  ASSERT_GT(blob.Size(), 0);
  ASSERT_LT(blob.Size(), 494) << "fits one block";
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 9,
                 std::vector<std::uint8_t>(blob.Buffer(), blob.Buffer() + blob.Size()));
  FlushAndReopen();
  // The total length counts stored bytes, not the 5,000 bytes of the original text.
  EXPECT_EQ(+StoredBlockHeader(1, 512).TotalLength, blob.Size());

  bool changed;
  const auto stored = ReadBlobChain(Blob(), first, 9, changed);
  TBlobBuffer loaded(nullptr);
  loaded.SetFieldDefinition(field);
  loaded.SetSize(static_cast<std::int32_t>(stored.size()));
  std::memcpy(loaded.Buffer(), stored.data(), stored.size());
  loaded.DecompressBuffer();
  EXPECT_EQ(std::vector<std::uint8_t>(loaded.Buffer(), loaded.Buffer() + loaded.Size()), text);

  // Damaged compressed bytes are an engine error, not a crash.
  loaded.SetSize(40);
  std::memset(loaded.Buffer(), 0x77, 40);
  EXPECT_NE(ErrorOf([&] { loaded.DecompressBuffer(); }), 0);
}

TEST(BlobBuffer, SizeUseCountsAndSavedContents) {
  TBlobBuffer blob(nullptr);
  EXPECT_TRUE(blob.IsObject());
  EXPECT_FALSE(blob.IsDirty());
  blob.SetSize(0);
  EXPECT_FALSE(blob.IsDirty()) << "no change, not dirty";
  blob.SetSize(4);
  EXPECT_TRUE(blob.IsDirty());
  EXPECT_EQ(blob.Buffer()[3], 0) << "grown zero-filled";
  std::memcpy(blob.Buffer(), "abcd", 4);
  // Keeps "abcd" as the old contents; the size changes that follow must not reach this copy.
  blob.SaveBuffer();
  // Shrinking to 2 and growing to 6 must not bring "cd" back: the bytes regained are zero.
  blob.SetSize(2);
  blob.SetSize(6);
  // The length is passed to the string because the expected value contains zero bytes, at which a
  // plain C string would end.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(blob.Buffer()), 6), std::string("ab\0\0\0\0", 6));
  EXPECT_EQ(blob.OldSize(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.OldBuffer()), 4), "abcd");
  // A negative size counts as 0.
  blob.SetSize(-5);
  EXPECT_EQ(blob.Size(), 0);
  // The use count is already 0 here and must not go below it.
  blob.DecUseCount();
  EXPECT_EQ(blob.UseCount(), 0);
  blob.IncUseCount();
  blob.IncUseCount();
  blob.DecUseCount();
  EXPECT_EQ(blob.UseCount(), 1);
  // Without a compression level, nothing is compressed.
  blob.SetSize(3);
  blob.CompressBuffer();
  EXPECT_EQ(blob.Size(), 3);
}

// ---- block data ----------------------------------------------------------------------

TEST_F(BlobFileTest, BlockDataOperationsRefuseWhatDoesNotFit) {
  CreateTable(512);
  TBlock* block = testutil::GetFreeBlock(Blob());
  const auto bytes = Pattern(494, 3);
  std::vector<std::uint8_t> out(494);
  // The cases share one block and run in order. The full put leaves Length at 494, the refused
  // calls change nothing because the length check comes first, and the final truncation leaves
  // Length at 100. The put at offset 400 fails since 400 + 95 = 495 exceeds 494.
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    TEngineErrorCode Expected;
  } cases[] = {
      {"put a full block", [&] { block->PutBlockData(0, 494, bytes.data()); }, 0},
      {"put one byte too many", [&] { block->PutBlockData(0, 495, bytes.data()); },
       TARVEL_INVALIDBLOBLEN},
      {"put past the end from an offset", [&] { block->PutBlockData(400, 95, bytes.data()); },
       TARVEL_INVALIDBLOBLEN},
      {"get the capacity", [&] { block->GetBlockData(0, 494, out.data()); }, 0},
      {"get more than the capacity", [&] { block->GetBlockData(0, 495, out.data()); },
       TARVEL_INVALIDBLOBLEN},
      {"truncate at the capacity", [&] { block->TruncateBlockData(494); }, TARVEL_INVALIDBLOBLEN},
      {"truncate inside", [&] { block->TruncateBlockData(100); }, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Action), c.Expected) << c.Name;
  EXPECT_EQ(GetDataEngine().LastErrorTableName(), "customer");
  EXPECT_EQ(GetDataEngine().LastErrorDatabaseName(), "Empre001");

  EXPECT_EQ(block->Length(), 100);
  EXPECT_EQ(block->Buffer()[100], 0) << "truncation zeroes the rest";
  EXPECT_EQ(block->Buffer()[99], bytes[99]);
  EXPECT_EQ(block->GetBlockData(0, 494, out.data()), 100) << "Min(LengthToGet, Length)";
  // The count is first limited to min(80, 100) = 80 by Length and then to 494 - 450 = 44 by the
  // capacity. Length is compared with the number of bytes asked for, not with the offset.
  EXPECT_EQ(block->GetBlockData(450, 80, out.data()), 44) << "never past the capacity";
  EXPECT_EQ(block->PutBlockData(10, 5, bytes.data()), 5);
  // A put sets Length to the end of the written range, 10 + 5 = 15, even when the block held more
  // before.
  EXPECT_EQ(block->Length(), 15);
  Blob().PutBuffer(block);
}

TEST_F(BlobFileTest, BlockHeaderPropertiesMarkDirtyOnlyOnChange) {
  CreateTable(512);
  TBlock* block = testutil::GetFreeBlock(Blob());
  block->SetIsDirty(false);
  // A block fresh from GetFreeBlock has a zeroed header, so writing 0 changes nothing and must
  // leave it clean.
  block->SetSignature(0);
  block->SetNextNumber(0);
  EXPECT_FALSE(block->IsDirty());
  const std::function<void()> writes[] = {
      [&] { block->SetLength(5); },      [&] { block->SetTotalLength(5); },
      [&] { block->SetSignature(5); },   [&] { block->SetPrevNumber(5); },
      [&] { block->SetNextNumber(5); },
  };
  // The flag is cleared before each write, so every setter has to raise it by itself.
  for (const auto& write : writes) {
    block->SetIsDirty(false);
    write();
    EXPECT_TRUE(block->IsDirty());
  }
  TBlock copy(&Blob());
  // Copying from a block takes its header along with the data bytes.
  copy.Copy(*block);
  EXPECT_EQ(copy.NextNumber(), 5);
  EXPECT_EQ(copy.TotalLength(), 5);
  copy.Initialize(0);
  EXPECT_EQ(copy.NextNumber(), 0);
  Blob().PutBuffer(block);
}

// ---- open checks and header repair ------------------------------------------------------

// A block size outside 64..65,536 is refused by a create; an open takes
// the default block size instead, so that an open for repair reaches the
// data header's repair (a normal open refuses the data header's check).
TEST_F(BlobFileTest, OpenRefusesWrongVersionsSignaturesAndBlockSizes) {
  CreateTable(512);
  Blob().CloseFile();
  const auto original = ReadFileBytes(BlobPath());
  // Offset 8 is VersionNum; offset 20 lies inside FileSignature, which fills bytes 9 to 24.
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::vector<std::uint8_t> Bytes;
    TEngineErrorCode Expected;
  } cases[] = {
      {"version 5", 8, {5}, TARVEL_OLDVERSION},
      {"version 7", 8, {7}, TARVEL_BADSIGNATURE},
      {"foreign signature", 20, {0x01}, TARVEL_BADSIGNATURE},
  };
  for (const TCase& c : cases) {
    // Restores the whole file first, so that each case carries its own damage only.
    WriteFileBytes(BlobPath(), 0, original);
    WriteFileBytes(BlobPath(), static_cast<std::int64_t>(c.Offset), c.Bytes);
    EXPECT_EQ(ErrorOf([&] { Blob().OpenFile(); }), c.Expected) << c.Name;
    EXPECT_FALSE(Blob().IsOpen()) << c.Name;
  }
  WriteFileBytes(BlobPath(), 0, original);
  std::uint8_t digest[16] = {};
  // The sizes lie on both sides of the allowed range. 18 would leave no room for data, and 65544
  // would look like 8 if it were cut to 16 bits.
  for (std::int32_t size : {0, 18, 63, 65544, -512, INT32_MAX}) {
    Owner.Data->UpdateHeader(0, 0, 0, false, digest, {}, 4096, size, 0);
    // The refused create must leave the existing file alone, since the open that follows needs its
    // valid header.
    EXPECT_EQ(ErrorOf([&] { Blob().CreateFile(); }), TARVEL_BLOBLIMIT) << size;
    EXPECT_EQ(ErrorOf([&] { Blob().OpenFile(); }), 0) << size;
    EXPECT_EQ(Blob().BufferSize(), kDefaultBlobBlockSize - 18) << size;
    Blob().CloseFile();
  }
  Owner.Data->UpdateHeader(0, 0, 0, false, digest, {}, 4096, 65536, 0);
  EXPECT_EQ(ErrorOf([&] { Blob().OpenFile(); }), 0);
  // The largest block holds 65536 - 18 = 65518 bytes, which still fits the 16-bit Length.
  EXPECT_EQ(Blob().BufferSize(), 65518);
}

TEST_F(BlobFileTest, FreePointerBeyondTheFileFailsTheCheckAndIsRepaired) {
  CreateTable(512);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 1, Pattern(600, 1));  // two blocks
  // The file has two blocks, so 9 is out of range while 0, meaning an empty free chain, stays
  // valid.
  Blob().SetNextFreeBlockNumber(9);
  Blob().FlushBuffers();
  Blob().WriteHeader(false);
  EXPECT_FALSE(Blob().ValidBlockNumber(9));
  EXPECT_TRUE(Blob().ValidBlockNumber(2));
  EXPECT_TRUE(Blob().ValidBlockNumber(0));
  EXPECT_FALSE(Blob().ValidBlockNumber(-1));
  EXPECT_EQ(ErrorOf([&] { Blob().CheckHeader(); }), TARVEL_HEADERCORRUPT);

  // Leaves the header, block 1 and 100 bytes of block 2, while NextEndingBlock still counts two
  // blocks. Together with the free pointer 9 this gives the three problems logged below.
  testutil::TruncateFile(BlobPath(), 512 + 512 + 100);  // half a block cut off
  // With VerifyOnly the problems are logged but stay, so the second call finds them again and
  // fixes them.
  EXPECT_FALSE(Blob().RepairHeader(nullptr, true));
  EXPECT_EQ(Owner.Log, (std::vector<std::string>{
                           "BLOB blocks not aligned on even block size boundaries",
                           "Physical BLOB block count not correct",
                           "Invalid free BLOB block pointer in header"}));
  Owner.Log.clear();
  EXPECT_FALSE(Blob().RepairHeader(nullptr, false));
  EXPECT_EQ(Owner.Log.back(), "Invalid free BLOB block pointer in header, error fixed");
  EXPECT_EQ(ReadFileBytes(BlobPath()).size(), 1024u);
  EXPECT_EQ(Blob().IOBlocksUsed(), 1);
  // The free pointer is back at 0, so this is NextEndingBlock, corrected to 2 for the one whole
  // block left.
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 2);
  EXPECT_NO_THROW(Blob().CheckHeader());
  Owner.Log.clear();
  EXPECT_TRUE(Blob().RepairHeader(nullptr, true));
}

TEST_F(BlobFileTest, ClearHeaderEmptiesTheBlocks) {
  CreateTable(512);
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 1, Pattern(1000, 1));
  Blob().FlushBuffers();
  Blob().FreeBuffers();
  // A free pointer set on purpose: ClearHeader must reset it too, or the next block number below
  // would be 2 instead of 1.
  Blob().SetNextFreeBlockNumber(2);
  Blob().ClearHeader();
  Blob().WriteHeader(false);
  EXPECT_EQ(ReadFileBytes(BlobPath()).size(), 512u);
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 1);
  EXPECT_EQ(Blob().IOBlocksUsed(), 0);
  // Clearing sets the stamp back to 0, and the header write after it counts 1.
  EXPECT_EQ(Blob().LastUpdateStamp(), 1);
}

// ---- encryption ------------------------------------------------------------------------

TEST_F(BlobFileTest, EncryptedHeaderAndBlocksDecipherWithTheCipherAlone) {
  // A 256-byte block holds 238 data bytes, so the 500-byte value fills three blocks.
  CreateTable(256, true);
  const auto value = Pattern(500, 11);  // 238 + 238 + 24
  std::int32_t first = 0;
  WriteBlobChain(Blob(), first, 1234, value);
  FlushAndReopen();

  auto bytes = ReadFileBytes(BlobPath());
  ASSERT_EQ(bytes.size(), 512u + 3 * 256);
  EXPECT_NE(bytes[8], 6) << "the header is enciphered";
  TMD5Digest key;
  // The cipher key is the 16-byte MD5 digest of the table's password.
  MD5String("blob secret", key);
  std::uint8_t keyBytes[16];
  MD5DigestToBytes(key, keyBytes);
  void* cipher = nullptr;
  std::int32_t cipherBytes = 0;
  GetDataEngine().CryptoInit(keyBytes, 16, cipher, cipherBytes);
  // The header and each block were enciphered as separate units, so each is deciphered by its own
  // call with exactly its own size.
  GetDataEngine().Decrypt(cipher, bytes.data(), 512);
  for (std::size_t n = 0; n < 3; ++n)
    GetDataEngine().Decrypt(cipher, bytes.data() + 512 + n * 256, 256);
  FreeCryptoData(cipher);
  EXPECT_EQ(bytes[8], 6);
  EXPECT_EQ(LittleEndian(bytes, 29, 4), 4) << "NextEndingBlock";
  EXPECT_EQ(LittleEndian(bytes, 512 + 10, 4), 1234) << "signature";
  EXPECT_EQ(LittleEndian(bytes, 512 + 14, 4), 500) << "total length";
  // Offset 1024 = 512 + 2 x 256 is the start of block 3, which holds the last 500 - 476 = 24
  // bytes.
  EXPECT_EQ(LittleEndian(bytes, 1024 + 8, 2), 24) << "last block's length";
  EXPECT_EQ(0, std::memcmp(bytes.data() + 512 + 18, value.data(), 238));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 1024 + 18, value.data() + 476, 24));

  bool changed;
  EXPECT_EQ(ReadBlobChain(Blob(), first, 1234, changed), value);
}

// ---- remote --------------------------------------------------------------------------

TEST_F(BlobFileTest, StaticTableInfoFromTheReply) {
  TBlobHeader header{};
  header.VersionNum = 6;
  header.NextEndingBlock = 12;
  Owner.Reply = {testutil::Param(header)};
  Blob().UnpackStaticTableInfo();
  // The free pointer in the reply is 0, so the number comes from NextEndingBlock.
  EXPECT_EQ(Blob().GetNextFreeBlockNumber(), 12);
  // One byte short of the 512-byte header, which must be refused rather than read past its end.
  Owner.Reply = {std::vector<std::uint8_t>(511)};
  EXPECT_EQ(ErrorOf([&] { Blob().UnpackStaticTableInfo(); }), TARVEL_UNCOMPRESS);
}

// ---- damage ---------------------------------------------------------------------------

TEST_F(BlobFileTest, RandomBlockAndHeaderBytesNeverCrash) {
  CreateTable(128);
  // Blocks of 128 bytes hold 110, so values of 100, 250 and 400 bytes take 1, 3 and 4 blocks:
  // eight in all.
  std::vector<std::int32_t> firsts(3, 0);
  for (std::size_t i = 0; i < firsts.size(); ++i)
    WriteBlobChain(Blob(), firsts[i], static_cast<std::int32_t>(i + 1),
                   Pattern(100 + 150 * i, static_cast<std::uint32_t>(i)));
  Blob().FlushBuffers();
  Blob().WriteHeader(false);
  Blob().CloseFile();
  const auto original = ReadFileBytes(BlobPath());

  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(1215);
  int opened = 0;
  for (int round = 0; round < 150; ++round) {
    auto bytes = original;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < changes; ++k) {
      // Mostly block headers, sometimes the file header's counters or any byte.
      std::size_t pos;
      switch (random() % 3) {
        case 0: pos = 512 + (random() % 7) * 128 + random() % 18; break;
        // Bytes 25 to 32 are NextFreeBlock and NextEndingBlock.
        case 1: pos = 25 + random() % 8; break;
        default: pos = random() % bytes.size(); break;
      }
      bytes[pos] = static_cast<std::uint8_t>(random());
    }
    // An earlier round may have made the file longer, and the write below replaces only the bytes
    // it covers.
    testutil::TruncateFile(BlobPath(), 0);
    WriteFileBytes(BlobPath(), 0, bytes);
    try {
      Blob().OpenFile();
    } catch (const ETarvelEngineError&) {
      // A refused open is a valid outcome and has already closed the file, so the round ends here.
      continue;
    }
    ++opened;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      bool changed;
      // Only engine errors are accepted; any other exception fails the test.
      try {
        ReadBlobChain(Blob(), firsts[i], static_cast<std::int32_t>(i + 1), changed);
      } catch (const ETarvelEngineError&) {
      }
      try {
        // A copy, because the write takes the first block number by reference and later rounds
        // need the original.
        std::int32_t first = firsts[i];
        WriteBlobChain(Blob(), first, 9, Pattern(300, 9));
      } catch (const ETarvelEngineError&) {
      }
    }
    try {
      Blob().CheckHeader();
    } catch (const ETarvelEngineError&) {
    }
    // Stands outside any try block: checking a damaged header must report problems through the log
    // and its result, not by an exception.
    Blob().RepairHeader(nullptr, true);
    try {
      Blob().FlushBuffers();
    } catch (const ETarvelEngineError&) {
    }
    EXPECT_TRUE(Blob().CheckInvariants());
    Blob().CloseFile();
  }
  // Guards against a test that passes because nearly every round stopped at the open.
  EXPECT_GT(opened, 30) << "most damage still opens and is then handled";
}

}  // namespace
}  // namespace tarvel
