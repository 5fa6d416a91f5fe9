/*
 * Exercises the index file through its byte layout, its life on disk, its header and definition
 * rules, and its remote reply. Most tests share a fixture that holds one owner and one path;
 * Create and Reopen each put a new file object into the owner, so references and page pointers
 * taken from the previous object are dead afterwards. Changes go through setters and cached pages,
 * reach the disk by FlushBuffers and Close, and are then read back raw, damaged on purpose or
 * opened again. Pages taken with GetPage are handed back with PutBuffer before the file is flushed
 * or closed.
 */
#include "engine/files/IndexFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/files/IndexFile_testutil.h"
#include "engine/base/MD5.h"

namespace tarvel {
namespace {

using indextest::ErrorOf;
using testutil::MakeField;
using indextest::MakeIndex;
using indextest::NameOf;
using indextest::ReadFileBytes;
using indextest::TTempFolder;
using indextest::TTestIndexOwner;
using indextest::WriteFileBytes;

using TBytes = std::vector<std::uint8_t>;

// ---- layouts --------------------------------------------------------------------------

struct TFieldLayout {
  const char* Field;
  // Offset and Size are written out as numbers in each layout table, so a change of a struct
  // member shows up as a mismatch instead of moving the expectation along with it.
  std::size_t Offset;
  std::size_t Size;
  // Sets every byte of the field to 0xFF.
  std::function<void(void*)> Fill;
};

// The lambda fills sizeof the real member, not the Size given, so a wrong Size in the table is
// caught by the byte comparison. It captures nothing and reaches the member through the record
// pointer; filling by bytes also works for members at odd offsets such as 25.
#define LAYOUT(Type, Member, Offset, Size)                                              \
  TFieldLayout {                                                                        \
    #Member, Offset, Size, [](void* Record) {                                           \
      auto* r = static_cast<Type*>(Record);                                             \
      std::memset(reinterpret_cast<std::uint8_t*>(&r->Member), 0xFF, sizeof(r->Member)); \
    }                                                                                   \
  }

// Each field, filled on a zero record, must cover exactly its bytes.
void CheckLayout(const std::vector<TFieldLayout>& Layout, std::size_t RecordSize) {
  // Sums the stated sizes to find gaps: the loop proves each field is where it is said to be, but
  // a member left out of the table would only show as a sum below RecordSize.
  std::size_t covered = 0;
  for (const TFieldLayout& field : Layout) {
    // A fresh zero record for each field keeps the 0xFF bytes of the previous one out of the
    // comparison.
    TBytes record(RecordSize, 0);
    field.Fill(record.data());
    for (std::size_t i = 0; i < RecordSize; ++i) {
      const bool inside = i >= field.Offset && i < field.Offset + field.Size;
      // A failed ASSERT leaves this helper only, so the sum below is then skipped while the
      // calling test goes on.
      ASSERT_EQ(record[i], inside ? 0xFF : 0x00) << field.Field << " byte " << i;
    }
    covered += field.Size;
  }
  EXPECT_EQ(covered, RecordSize);
}

TEST(IndexLayoutTest, IndexHeaderFields) {
  // Each offset is the previous offset plus the previous size: RootPages takes 128 bytes, 32 page
  // numbers of 4 bytes, so DataRootPages starts at 34 + 128 = 162. EmptySpace2 fills the record up
  // to 512, as 291 + 221 = 512.
  CheckLayout({LAYOUT(TIndexHeader, UpdateStamp, 0, 4),
               LAYOUT(TIndexHeader, EmptySpace1, 4, 4),
               LAYOUT(TIndexHeader, VersionNum, 8, 1),
               LAYOUT(TIndexHeader, FileSignature, 9, 16),
               LAYOUT(TIndexHeader, NextFreePage, 25, 4),
               LAYOUT(TIndexHeader, NextEndingPage, 29, 4),
               LAYOUT(TIndexHeader, IndexCount, 33, 1),
               LAYOUT(TIndexHeader, RootPages, 34, 128),
               LAYOUT(TIndexHeader, DataRootPages, 162, 128),
               LAYOUT(TIndexHeader, IsDirty, 290, 1),
               LAYOUT(TIndexHeader, EmptySpace2, 291, 221)},
              512);
}

TEST(IndexLayoutTest, IndexDefinitionFields) {
  // The two names take 61 bytes, one length byte and up to 60 characters. KeyFields holds 128
  // numbers of 2 bytes, hence 259 + 256 = 515 for the member after it.
  CheckLayout({LAYOUT(TIndexDefinition, IndexName, 0, 61),
               LAYOUT(TIndexDefinition, KeySize, 61, 2),
               LAYOUT(TIndexDefinition, KeyForeign, 63, 1),
               LAYOUT(TIndexDefinition, KeyForeignRule, 64, 1),
               LAYOUT(TIndexDefinition, KeyForeignTable, 65, 61),
               LAYOUT(TIndexDefinition, KeyDescending, 126, 1),
               LAYOUT(TIndexDefinition, KeyCaseInsensitive, 127, 1),
               LAYOUT(TIndexDefinition, KeyUnique, 128, 1),
               LAYOUT(TIndexDefinition, KeyCompressionType, 129, 1),
               LAYOUT(TIndexDefinition, KeyFieldCount, 130, 1),
               LAYOUT(TIndexDefinition, KeyDescendingFields, 131, 128),
               LAYOUT(TIndexDefinition, KeyFields, 259, 256),
               LAYOUT(TIndexDefinition, NoKeyStatistics, 515, 1),
               LAYOUT(TIndexDefinition, IndexChanged, 516, 1),
               LAYOUT(TIndexDefinition, RemoveIndex, 517, 1),
               LAYOUT(TIndexDefinition, EmptySpace, 518, 250)},
              768);
}

TEST(IndexLayoutTest, PageHeaderFields) {
  // The 13 bytes here are what BufferSize takes off the page size, and they are where the first
  // key starts in a page image.
  CheckLayout({LAYOUT(TPageHeader, PageType, 0, 1), LAYOUT(TPageHeader, NumberOfKeys, 1, 2),
               LAYOUT(TPageHeader, LeftNumber, 3, 4), LAYOUT(TPageHeader, RightNumber, 7, 4),
               LAYOUT(TPageHeader, CompressedSize, 11, 2)},
              13);
}

// ---- the file ----------------------------------------------------------------------------

class IndexFileTest : public ::testing::Test {
 protected:
  // The field numbers matter to later tests: 1 is a 20-character string, 2 is a BLOB that may not
  // be a key field, 3 is a number, and higher numbers do not exist.
  IndexFileTest() {
    Path = Folder.File("orders.idx");
    Owner.SetFields({MakeField(1, "Name", dtString, 0, 20), MakeField(2, "Notes", dtBlob),
                     MakeField(3, "Total", dtFloat)});
  }

  // Returns a reference into Owner.File. The next Create, Reopen or MakeFile destroys that object,
  // so the reference must not be used after one of them.
  TIndexFile& Create() {
    Owner.MakeFile(Path);
    Owner.File->CreateFile();
    return *Owner.File;
  }

  // Starts from a new object with nothing cached, so what a test sees afterwards was read from
  // disk.
  TIndexFile& Reopen() {
    Owner.MakeFile(Path);
    Owner.File->OpenFile();
    return *Owner.File;
  }

  // A table's usual start: automatic primary index, two secondary indexes
  // and the full-text index.
  void AddIndexes(TIndexFile& File) {
    // Zero initialisation leaves the name empty, which the primary index needs: CheckHeader
    // refuses a named one.
    TIndexDefinition primary{};
    primary.KeySize = kAutoPrimaryKeySize;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = kKeyFieldRecordID;
    File.AddPrimaryIndex(primary);
    File.AddSecondaryIndex(MakeIndex("ByName", 66, false, icFull, {1, kKeyFieldRecordID}));
    File.AddSecondaryIndex(MakeIndex("ByTotal", 13, false, icNone, {3}));
    // The full-text index has a fixed position and is set directly. It does not count as a
    // secondary index, so IndexCount is 2 after this method, not 3.
    File.SetIndexDefinition(kTextIndexPos, MakeIndex(kTextIndexName, kTextIndexKeySize, false,
                                                     icFull, {1}, true));
  }

  // Returns copies, since callers compare them after Reopen has destroyed the object they came
  // from.
  std::vector<TIndexDefinition> Definitions(const TIndexFile& File) {
    std::vector<TIndexDefinition> all;
    for (std::uint8_t j = 0; j < kIndexDefinitionCount; ++j)
      all.push_back(File.GetIndexDefinition(j));
    return all;
  }

  // An open keeps the definitions 0..IndexCount and the full-text one byte
  // for byte; the others are empty.
  void ExpectKeptDefinitions(const TIndexFile& File,
                             const std::vector<TIndexDefinition>& Written) {
    const TIndexDefinition empty{};
    for (std::uint8_t j = 0; j < kIndexDefinitionCount; ++j) {
      // With an IndexCount of 2 the positions 0, 1, 2 and the full-text one must match what was
      // written, and 3 to 30 must be all zero.
      const bool kept = j <= File.IndexCount() || j == kTextIndexPos;
      EXPECT_EQ(std::memcmp(&File.GetIndexDefinition(j), kept ? &Written[j] : &empty,
                            sizeof(TIndexDefinition)),
                0)
          << +j;
    }
  }

  // Writes the header and definitions and closes, but the object stays in Owner.File, so its
  // header can still be copied afterwards. Tests that need pages on disk call FlushBuffers before
  // this.
  void Close() {
    Owner.File->WriteHeader(false);
    Owner.File->WriteIndexDefinitions(true);
    Owner.File->CloseFile();
  }

  // Members are destroyed in reverse order, so Owner and its index file are gone before Folder is.
  TTempFolder Folder;
  std::string Path;
  TTestIndexOwner Owner;
};

TEST_F(IndexFileTest, CreatedFileStartsEmptyAndVersioned) {
  TIndexFile& file = Create();
  EXPECT_EQ(+file.Header().VersionNum, 6);
  EXPECT_EQ(+file.Header().NextEndingPage, 1);
  EXPECT_TRUE(file.HeaderIsDirty());
  EXPECT_EQ(file.IOBlocksUsed(), 0);
  // The free chain is empty, so the next page number comes from NextEndingPage, which is 1 because
  // pages count from 1.
  EXPECT_EQ(file.GetNextFreePageNumber(), 1);
  // One header of 512 bytes and 32 definitions of 768 bytes: 512 + 24,576 = 25,088. The first page
  // starts there.
  EXPECT_EQ(file.HeaderSize(), 25088);
  EXPECT_EQ(file.BufferSize(), 1024 - 13);
  TMD5Digest signature = MD5DigestFromBytes(file.Header().FileSignature);
  EXPECT_TRUE(signature == GetDataEngine().SignatureDigest());
  EXPECT_TRUE(file.WriteHeader(false));
  // The first write cleared the dirty state and raised the stamp to 1; without a forced write a
  // clean header is skipped and reports false.
  EXPECT_FALSE(file.WriteHeader(false)) << "clean";
  EXPECT_EQ(+file.Header().UpdateStamp, 1);
  EXPECT_TRUE(Owner.FWrittenTo);
}

TEST_F(IndexFileTest, HeaderDefinitionsAndPagesSurviveReopening) {
  TIndexFile& file = Create();
  AddIndexes(file);
  // Two pages of index 1 written through the cache.
  for (std::int32_t number = 1; number <= 2; ++number) {
    TPage* page = nullptr;
    ASSERT_TRUE(file.GetPage(nullptr, 1, number, page));
    // Page 1 becomes the root and page 2 a leaf, with record number 2 in the root standing for the
    // child page and 77 in the leaf for a record.
    page->SetPageType(number == 1 ? ptRoot : ptExternal);
    std::uint8_t key[66] = {};
    key[0] = 1;
    // Gives page 1 the byte 'B' and page 2 the byte 'C', so the two pages cannot be mistaken for
    // each other after reopening.
    key[1] = static_cast<std::uint8_t>('A' + number);
    key[65] = static_cast<std::uint8_t>(number);
    std::int32_t k = 0;
    page->InsertKey(key, k);
    page->SetRecordNumber(k, number == 1 ? 2 : 77);
    page->SetLowerKeyCount(k, 5);
    // Runs after the key is in place, as the compressed size checked below depends on the key's
    // bytes.
    page->UpdateKeyCompression(k, true, false);
    file.PutBuffer(page);
  }
  file.SetRootPageNumber(1, 1);
  file.SetDataRootPageNumber(kTextIndexPos, 2);
  ASSERT_TRUE(file.FlushBuffers());
  TIndexHeader written;
  const std::vector<TIndexDefinition> definitions = Definitions(file);
  Close();
  // Has to stand between Close and Reopen: the write in Close raises UpdateStamp, so an earlier
  // copy would differ from the disk, and Reopen destroys the object this reference names.
  file.GetHeader(written);

  TIndexFile& again = Reopen();
  ExpectKeptDefinitions(again, definitions);
  TIndexHeader header;
  again.GetHeader(header);
  EXPECT_EQ(std::memcmp(&header, &written, sizeof(header)), 0);
  EXPECT_EQ(again.IndexCount(), 2);
  EXPECT_TRUE(again.AutoPrimaryIndex());
  EXPECT_EQ(again.GetRootPageNumber(1), 1);
  EXPECT_EQ(again.GetDataRootPageNumber(kTextIndexPos), 2);
  // Counts pages only; the 25,088 bytes of header and definitions before them are left out.
  EXPECT_EQ(again.IOBlocksUsed(), 2);
  EXPECT_EQ(NameOf(again.GetIndexDefinition(1)), "ByName");
  EXPECT_EQ(NameOf(again.GetIndexDefinition(2)), "ByTotal");
  EXPECT_EQ(NameOf(again.GetIndexDefinition(kTextIndexPos)), kTextIndexName);
  EXPECT_EQ(+again.GetIndexDefinition(1).KeySize, 66);
  EXPECT_EQ(+again.GetIndexDefinition(1).KeyFields[1], kKeyFieldRecordID);
  // The index was added as "ByName", so the lookup has to ignore case.
  EXPECT_TRUE(again.IndexExists("byname"));
  EXPECT_FALSE(again.IndexExists("ByNothing"));

  TPage* root = nullptr;
  ASSERT_TRUE(again.GetPage(nullptr, 1, 1, root));
  EXPECT_EQ(root->PageType(), ptRoot);
  ASSERT_EQ(root->NumberOfKeys(), 1);
  EXPECT_EQ(root->GetKey(1)[1], 'B');
  EXPECT_EQ(root->GetRecordNumber(1), 2);
  EXPECT_EQ(root->GetLowerKeyCount(1), 5);
  again.PutBuffer(root);
  TPage* leaf = nullptr;
  ASSERT_TRUE(again.GetPage(nullptr, 1, 2, leaf));
  EXPECT_EQ(leaf->GetKey(1)[65], 2);
  EXPECT_EQ(leaf->GetRecordNumber(1), 77);
  // The key has 66 bytes. Taking off 60 zeros leaves 6: the two leading bytes 1 and 'C', and the
  // last four, which hold the record ID.
  EXPECT_EQ(leaf->CompressedSize(), 1 + 1 + 2 + 4 + 4) << "t 60: zeros before the record ID";
  EXPECT_EQ(leaf->GetTrailingCount(1), 60);
  again.PutBuffer(leaf);
}

TEST_F(IndexFileTest, DefinitionsOutsideTheUsedPositionsAreNotWritten) {
  TIndexFile& file = Create();
  AddIndexes(file);
  // Position 20 lies above the IndexCount of 2 and is not the full-text position, so the
  // definition lives in memory but must not reach the disk.
  file.SetIndexDefinition(20, MakeIndex("Stray", 10, true, icNone));
  Close();
  const TBytes bytes = ReadFileBytes(Path);
  ASSERT_GE(bytes.size(), 25088u);
  // Definitions 0 to 2 end at byte 2,816 and the full-text one starts at 24,320; everything
  // between must be zero.
  for (std::size_t i = 512 + 3 * 768; i < 512 + 31 * 768; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[512 + 31 * 768], 8) << "length of \"Sys Text\"";
}

TEST_F(IndexFileTest, EncryptedUnitsDecipherWithTheCipherAlone) {
  // The password comes before Create so that the table already counts as encrypted when the file
  // is made and written.
  Owner.SetPassword("secret");
  TIndexFile& file = Create();
  AddIndexes(file);
  TPage* page = nullptr;
  ASSERT_TRUE(file.GetPage(nullptr, 2, 1, page));
  page->SetPageType(ptRootExternal);
  // The other ten bytes are zero. Index 2 has no compression, so the key is stored with all its 13
  // bytes.
  std::uint8_t key[13] = {1, 0x40, 0x45};
  std::int32_t k = 0;
  page->InsertKey(key, k);
  page->SetRecordNumber(k, 31);
  file.PutBuffer(page);
  file.SetRootPageNumber(2, 1);
  file.FlushBuffers();
  const std::vector<TIndexDefinition> written = Definitions(file);
  Close();

  const TBytes raw = ReadFileBytes(Path);
  // Encryption must not change any size: 25,088 bytes and one page of 1,024.
  ASSERT_EQ(raw.size(), 25088u + 1024u);
  // Header, definition area and page, each deciphered as one unit.
  TBytes header(raw.begin(), raw.begin() + 512);
  TBytes area(raw.begin() + 512, raw.begin() + 25088);
  TBytes image(raw.begin() + 25088, raw.end());
  // Byte 8 is VersionNum, which would read 6 in a plain header.
  EXPECT_NE(header[8], 6) << "the header is not plain";
  Owner.Decrypt(header.data(), 512);
  Owner.Decrypt(area.data(), static_cast<std::int32_t>(area.size()));
  Owner.Decrypt(image.data(), 1024);
  EXPECT_EQ(header[8], 6);
  EXPECT_EQ(header[33], 2) << "IndexCount";
  // Definition 1 starts 768 bytes into the area, and the added 1 skips the length byte of its
  // name.
  EXPECT_EQ(std::memcmp(area.data() + 768 + 1, "ByName", 6), 0);
  EXPECT_EQ(image[0], ptRootExternal);
  EXPECT_EQ(image[1], 1);
  // After the 13-byte page header come the 13 key bytes and then the record number 31 as four
  // bytes, lowest first: 17 bytes, from 13 up to 29.
  EXPECT_EQ(TBytes(image.begin() + 13, image.begin() + 30),
            (TBytes{1, 0x40, 0x45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0}));

  // The full-text definition deciphers from the cipher block before it.
  TIndexFile& again = Reopen();
  ExpectKeptDefinitions(again, written);
  EXPECT_EQ(NameOf(again.GetIndexDefinition(2)), "ByTotal");
  ASSERT_TRUE(again.GetPage(nullptr, 2, 1, page));
  EXPECT_EQ(page->GetRecordNumber(1), 31);
  again.PutBuffer(page);
}

TEST_F(IndexFileTest, DamagedPageStaysRefusedWhileCached) {
  TIndexFile& file = Create();
  AddIndexes(file);
  TPage* page = nullptr;
  ASSERT_TRUE(file.GetPage(nullptr, 2, 1, page));
  page->SetPageType(ptExternal);
  file.PutBuffer(page);
  file.FlushBuffers();
  // The page has to be on disk and the file closed before its bytes are overwritten from outside.
  Close();
  TPageHeader header{};
  header.PageType = ptExternal;
  // A page of 1,024 bytes has 1,011 for keys, so 5,000 keys of 13 bytes cannot fit.
  header.NumberOfKeys = 5000;
  TBytes bytes(sizeof(header));
  std::memcpy(bytes.data(), &header, sizeof(header));
  // Overwrites just the 13 header bytes of page 1, whose image starts right after the definitions.
  WriteFileBytes(Path, 25088, bytes);

  TIndexFile& again = Reopen();
  EXPECT_EQ(ErrorOf([&] { again.GetPage(nullptr, 2, 1, page); }), TARVEL_INDEXCORRUPT);
  // The repeat matters: a buffer left over from the refused read must not be served as a good page
  // the second time.
  EXPECT_EQ(ErrorOf([&] { again.GetPage(nullptr, 2, 1, page); }), TARVEL_INDEXCORRUPT);
  try {
    again.GetPage(nullptr, 2, 1, page);
  } catch (const ETarvelEngineError& error) {
    EXPECT_EQ(error.ErrorTableName, Owner.ProperTableName());
  }
}

TEST_F(IndexFileTest, OpenChecksVersionSignatureAndIndexCount) {
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::uint8_t Byte;
    TEngineErrorCode Code;
  };
  // Each case changes a single byte of a valid file. Position 31 belongs to the full-text index,
  // so 30 secondary indexes are the most, and a count of 31 is refused.
  const TCase cases[] = {
      {"older version", 8, 4, TARVEL_OLDVERSION},
      {"unknown version", 8, 9, TARVEL_BADSIGNATURE},
      {"foreign signature", 9, 0x55, TARVEL_BADSIGNATURE},
      {"31 secondary indexes", 33, 31, TARVEL_HEADERCORRUPT},
  };
  Create();
  Close();
  const TBytes good = ReadFileBytes(Path);
  for (const TCase& c : cases) {
    // Restores the whole valid image first, so that the damage of one case does not leak into the
    // next.
    WriteFileBytes(Path, 0, good);
    WriteFileBytes(Path, static_cast<std::int64_t>(c.Offset), {c.Byte});
    Owner.MakeFile(Path);
    EXPECT_EQ(ErrorOf([&] { Owner.File->OpenFile(); }), c.Code) << c.Name;
    EXPECT_FALSE(Owner.File->IsOpen()) << c.Name;
  }
  // A page size outside 1,024..16,384 is refused by a create; an open takes
  // the default page size instead, so that an open for repair reaches the
  // data header's repair (a normal open refuses the data header's check).
  WriteFileBytes(Path, 0, good);
  Owner.SetPageSize(512);
  Owner.MakeFile(Path);
  EXPECT_EQ(ErrorOf([&] { Owner.File->OpenFile(); }), 0);
  EXPECT_EQ(Owner.File->BufferSize(), kDefaultIndexPageSize - 13);
  Owner.File->CloseFile();
  // Uses a new path while the owner still has the page size of 512, so the create meets the size
  // it must refuse.
  Owner.MakeFile(Folder.File("new.idx"));
  EXPECT_EQ(ErrorOf([&] { Owner.File->CreateFile(); }), TARVEL_INDEXLIMIT);
}

// The open reads the definitions it keeps; an area cut anywhere before its
// end is still refused.
TEST_F(IndexFileTest, ShortDefinitionAreaIsAReadError) {
  AddIndexes(Create());
  Close();
  // The cuts fall at 612, inside definition 0; at 2,826, ten bytes into the first unused
  // definition; and at 25,087, one byte short. The header stays whole each time. Growing the file
  // from one size to the next fills it with zeros, so it is the length that must be noticed.
  for (std::uintmax_t size : {512u + 100u, 512u + 3u * 768u + 10u, 25088u - 1u}) {
    SCOPED_TRACE(size);
    std::filesystem::resize_file(Path, size);
    Owner.MakeFile(Path);
    EXPECT_EQ(ErrorOf([&] { Owner.File->OpenFile(); }), TARVEL_READERR);
  }
}

TEST_F(IndexFileTest, ClearHeaderKeepsDefinitionsAndDropsPages) {
  TIndexFile& file = Create();
  AddIndexes(file);
  TPage* page = nullptr;
  ASSERT_TRUE(file.GetPage(nullptr, 1, 1, page));
  file.PutBuffer(page);
  file.SetRootPageNumber(1, 1);
  // Puts page 1 on the free chain, so that ClearHeader has a nonzero NextFreePage to reset as well
  // as a root page.
  file.SetNextFreePageNumber(1);
  file.FlushBuffers();
  file.WriteHeader(true);
  // The cached pages go before the header forgets them, as their numbers will be handed out again.
  file.FreeBuffers();
  file.ClearHeader();
  EXPECT_EQ(file.GetRootPageNumber(1), 0);
  EXPECT_EQ(+file.Header().NextFreePage, 0);
  EXPECT_EQ(file.IOBlocksUsed(), 0);
  EXPECT_EQ(+file.Header().UpdateStamp, 0);
  EXPECT_EQ(file.IndexCount(), 2);
  EXPECT_EQ(NameOf(file.GetIndexDefinition(2)), "ByTotal");
  // The cleared header exists in memory only and stays dirty until the next WriteHeader.
  EXPECT_TRUE(file.HeaderIsDirty());
}

TEST_F(IndexFileTest, ChangesByAnotherWriterAreSeen) {
  Create();
  Close();
  // A second owner with its own file object on the same path stands in for another writer; both
  // have the file open at once.
  TTestIndexOwner other;
  other.MakeFile(Path);
  other.File->OpenFile();
  TIndexFile& mine = Reopen();
  EXPECT_FALSE(mine.CheckForChanges());
  // The stamp is raised and the header written, with no page or definition touched, so the header
  // alone must give the change away.
  other.File->UpdateHeaderStamp();
  other.File->WriteHeader(false);
  EXPECT_TRUE(mine.CheckForChanges());
}

TEST_F(IndexFileTest, PageNumbersAndFreeChain) {
  TIndexFile& file = Create();
  // Page 0 means no page, as in an empty root or the end of the free chain, and is therefore valid
  // even in a file without pages.
  EXPECT_TRUE(file.ValidPageNumber(0));
  EXPECT_FALSE(file.ValidPageNumber(1));
  for (std::int32_t n = 1; n <= 3; ++n) {
    TPage* page = nullptr;
    // With no free page the number offered is the one past the end, and getting that page extends
    // the file, so the loop receives 1, 2 and 3.
    ASSERT_TRUE(file.GetPage(nullptr, 0, file.GetNextFreePageNumber(), page));
    EXPECT_EQ(page->Number(), n);
    file.PutBuffer(page);
  }
  EXPECT_TRUE(file.ValidPageNumber(3));
  EXPECT_FALSE(file.ValidPageNumber(4));
  EXPECT_FALSE(file.ValidPageNumber(-1));
  // A page on the free chain is used before the file grows: 2 is offered, not 4.
  file.SetNextFreePageNumber(2);
  EXPECT_EQ(file.GetNextFreePageNumber(), 2);
  // Index positions run from 0 to 31, so 32 is the first one out of range.
  EXPECT_EQ(ErrorOf([&] { (void)file.GetRootPageNumber(32); }), TARVEL_INDEXCORRUPT);
}

TEST_F(IndexFileTest, HeaderCheckRaisesAtTheFirstBrokenRule) {
  TIndexFile& file = Create();
  AddIndexes(file);
  TPage* page = nullptr;
  ASSERT_TRUE(file.GetPage(nullptr, 0, 1, page));
  page->SetIsDirty(true);  // written, as the pages of an opened table are
  file.PutBuffer(page);
  file.FlushBuffers();
  EXPECT_EQ(ErrorOf([&] { file.CheckHeader(); }), 0);

  struct TCase {
    const char* Name;
    std::function<void(TIndexFile&)> Break;
  };
  const TCase cases[] = {
      {"free page past the end", [](TIndexFile& f) { f.SetNextFreePageNumber(2); }},
      {"root page past the end", [](TIndexFile& f) { f.SetRootPageNumber(2, 9); }},
      {"data root past the end", [](TIndexFile& f) { f.SetDataRootPageNumber(31, 9); }},
      {"secondary name", [](TIndexFile& f) {
         f.SetIndexDefinition(1, MakeIndex("9lives", 26, false, icFull, {1, kKeyFieldRecordID}));
       }},
      {"duplicate name", [](TIndexFile& f) {
         // Collides with "ByName" because names are compared without regard to case or the
         // trailing space.
         f.SetIndexDefinition(2, MakeIndex("BYNAME ", 9, false, icNone, {3}));
       }},
      {"named primary", [](TIndexFile& f) {
         f.SetIndexDefinition(0, MakeIndex("P", 5, true, icNone, {kKeyFieldRecordID}));
       }},
      {"BLOB key field", [](TIndexFile& f) {
         f.SetIndexDefinition(2, MakeIndex("ByNotes", 9, false, icNone, {2}));
       }},
      {"unknown field", [](TIndexFile& f) {
         f.SetIndexDefinition(2, MakeIndex("ByNine", 9, false, icNone, {9}));
       }},
      {"field after the end", [](TIndexFile& f) {
         TIndexDefinition d = MakeIndex("Gap", 9, false, icNone, {3});
         // KeyFieldCount is 1, so the slots read 3, 0, 1 and the last one is filled beyond the
         // count.
         d.KeyFields[2] = 1;
         f.SetIndexDefinition(2, d);
       }},
      {"no key fields", [](TIndexFile& f) {
         f.SetIndexDefinition(2, MakeIndex("Empty", 9, false, icNone, {}));
       }},
      {"key wider than a third of a page", [](TIndexFile& f) {
         // Twenty times the 20-character field needs at least 400 bytes, more than a third of a
         // 1,024-byte page, about 341. The KeySize of 9 would fit, so the breach lies in the
         // fields.
         f.SetIndexDefinition(2, MakeIndex("Wide", 9, false, icNone,
                                           std::vector<std::uint16_t>(20, 1)));
       }},
      {"text index renamed", [](TIndexFile& f) {
         f.SetIndexDefinition(31, MakeIndex("Words", 68, false, icFull, {1}, true));
       }},
      {"text index on a number", [](TIndexFile& f) {
         // Field 3 is a number, while full-text indexing needs text.
         f.SetIndexDefinition(31, MakeIndex(kTextIndexName, 68, false, icFull, {3}, true));
       }},
  };
  for (const TCase& c : cases) {
    // Every case gets a new file, since a broken header would otherwise spoil the next one. This
    // ends the life of the object behind file, so the loop goes through Owner.File.
    Create();
    AddIndexes(*Owner.File);
    // Gives the file its page 1, so that page 2 in the first case is exactly one past the end.
    ASSERT_TRUE(Owner.File->GetPage(nullptr, 0, 1, page));
    Owner.File->PutBuffer(page);
    c.Break(*Owner.File);
    EXPECT_EQ(ErrorOf([&] { Owner.File->CheckHeader(); }), TARVEL_HEADERCORRUPT) << c.Name;
    EXPECT_FALSE(Owner.File->RepairHeader(nullptr, true)) << c.Name;
  }
}

// ---- index definitions ----------------------------------------------------------------------

TEST_F(IndexFileTest, SecondaryIndexRulesRaiseNamingTheIndex) {
  TIndexFile& file = Create();
  AddIndexes(file);
  // One more than the 128 slots of KeyFields.
  std::vector<std::uint16_t> tooMany(129, 1);
  struct TCase {
    TIndexDefinition Definition;
    TEngineErrorCode Code;
    const char* Field;
  };
  const TCase cases[] = {
      {MakeIndex("1st", 10, true, icNone), TARVEL_INVALIDINDEXNAME, ""},
      {MakeIndex("  ", 10, true, icNone), TARVEL_INDEXNAMEREQUIRED, ""},
      {MakeIndex(" byname ", 10, true, icNone), TARVEL_INDEXEXISTS, ""},
      {MakeIndex("ByNotes", 10, true, icNone, {1, 2}), TARVEL_SEARCHCOLREQD, "Notes"},
      {MakeIndex("Wide", 10, true, icNone, tooMany), TARVEL_INDEXLIMIT, ""},
  };
  for (const TCase& c : cases) {
    try {
      file.AddSecondaryIndex(c.Definition);
      ADD_FAILURE() << NameOf(c.Definition) << " accepted";
    } catch (const ETarvelEngineError& error) {
      EXPECT_EQ(error.ErrorCode, c.Code) << NameOf(c.Definition);
      // The error carries the name as the caller gave it, spaces included, even though the
      // comparison ignores them.
      EXPECT_EQ(error.ErrorIndexName, NameOf(c.Definition));
      EXPECT_EQ(error.ErrorFieldName, c.Field);
    }
  }
  EXPECT_EQ(file.IndexCount(), 2);
  file.AddSecondaryIndex(MakeIndex("_under", 10, true, icNone));
  // A leading underscore and a leading byte above ASCII are both accepted, unlike a digit. The
  // escape ends before the t, which is not a hex digit.
  file.AddSecondaryIndex(MakeIndex("\xC9tat", 10, true, icNone));
  // Four indexes exist by now, so 26 more fill positions 5 to 30 and the next one is over the
  // limit.
  for (int i = file.IndexCount(); i < 30; ++i)
    file.AddSecondaryIndex(MakeIndex("Idx" + std::to_string(i), 10, true, icNone));
  EXPECT_EQ(ErrorOf([&] { file.AddSecondaryIndex(MakeIndex("Extra", 10, true, icNone)); }),
            TARVEL_INDEXLIMIT);
}

TEST_F(IndexFileTest, PrimaryIndexReplacesOnlyTheAutomaticOne) {
  TIndexFile& file = Create();
  AddIndexes(file);
  file.SetRootPageNumber(0, 0);
  TIndexDefinition blob = MakeIndex("", 9, false, icNone, {2});
  try {
    file.AddPrimaryIndex(blob);
    ADD_FAILURE();
  } catch (const ETarvelEngineError& error) {
    EXPECT_EQ(error.ErrorCode, TARVEL_SEARCHCOLREQD);
    // The primary index has no stored name, so errors call it "Primary".
    EXPECT_EQ(error.ErrorIndexName, "Primary");
  }
  // Carries a name and is not unique on purpose: AddPrimaryIndex must drop the name and force
  // uniqueness.
  TIndexDefinition user = MakeIndex("Named", 9, false, icTrailingByte, {1});
  file.AddPrimaryIndex(user);
  EXPECT_FALSE(file.AutoPrimaryIndex());
  EXPECT_EQ(NameOf(file.GetIndexDefinition(0)), "");
  EXPECT_EQ(+file.GetIndexDefinition(0).KeyUnique, 1) << "always unique";
  EXPECT_EQ(+file.GetIndexDefinition(0).KeyCompressionType, icTrailingByte);
  // The primary index is no longer the automatic one, so it cannot be replaced without being
  // deleted first.
  EXPECT_EQ(ErrorOf([&] { file.AddPrimaryIndex(user); }), TARVEL_PRIMARYKEYREDEFINE);

  // Deleting it brings back the automatic one.
  file.SetRootPageNumber(0, 4);
  file.DeleteIndex(0, true);
  EXPECT_TRUE(file.AutoPrimaryIndex());
  EXPECT_EQ(file.GetRootPageNumber(0), 0);
  EXPECT_EQ(+file.GetIndexDefinition(0).KeySize, 5);
  EXPECT_EQ(+file.GetIndexDefinition(0).KeyFieldCount, 1);
  // The automatic one is left alone, root page included.
  file.SetRootPageNumber(0, 4);
  file.DeleteIndex(0, false);
  EXPECT_EQ(file.GetRootPageNumber(0), 4);
}

TEST_F(IndexFileTest, DeletingSecondaryIndexesMovesTheLaterOnesDown) {
  TIndexFile& file = Create();
  AddIndexes(file);
  file.AddSecondaryIndex(MakeIndex("Third", 10, true, icNone));
  // The page numbers are mere markers that show whether both roots move together with their
  // definition; no such pages exist.
  file.SetRootPageNumber(3, 33);
  file.SetDataRootPageNumber(3, 34);
  file.DeleteIndex(2, true);
  EXPECT_EQ(file.IndexCount(), 2);
  EXPECT_EQ(NameOf(file.GetIndexDefinition(2)), "Third");
  EXPECT_EQ(file.GetRootPageNumber(2), 33);
  EXPECT_EQ(file.GetDataRootPageNumber(2), 34);
  EXPECT_EQ(+file.GetIndexDefinition(3).KeySize, 0);

  for (int i = file.IndexCount(); i < 30; ++i) {
    // Name and root page both encode the position: position 3 gets "N3" and 103, position 30 gets
    // "N30" and 130.
    file.AddSecondaryIndex(MakeIndex("N" + std::to_string(i + 1), 10, true, icNone));
    file.SetRootPageNumber(static_cast<std::uint8_t>(i + 1), 100 + i + 1);
  }
  ASSERT_EQ(file.IndexCount(), 30);
  file.DeleteIndex(5, true);
  EXPECT_EQ(file.IndexCount(), 29);
  // After the removal of position 5 each later index sits one lower, so position 5 holds "N6" with
  // root page 106 and position 29 holds "N30" with 130.
  for (std::uint8_t j = 5; j <= 29; ++j) {
    EXPECT_EQ(NameOf(file.GetIndexDefinition(j)), "N" + std::to_string(j + 1));
    EXPECT_EQ(file.GetRootPageNumber(j), 100 + j + 1);
  }
  // The last position must be emptied, or the moved index would remain there twice.
  EXPECT_EQ(+file.GetIndexDefinition(30).KeySize, 0);
  EXPECT_EQ(file.GetRootPageNumber(30), 0);

  // Without adjusting only the root page goes.
  file.DeleteIndex(7, false);
  EXPECT_EQ(file.GetRootPageNumber(7), 0);
  EXPECT_EQ(NameOf(file.GetIndexDefinition(7)), "N8");
  EXPECT_EQ(file.IndexCount(), 29);
}

TEST_F(IndexFileTest, SetAndUpdateDefinitionCopyTheirMembers) {
  TIndexFile& file = Create();
  AddIndexes(file);
  file.SetRootPageNumber(1, 8);
  TIndexDefinition changed = MakeIndex("Renamed", 40, true, icDuplicateByte, {3, 1});
  changed.IndexChanged = 1;
  changed.EmptySpace[0] = 7;
  changed.KeyForeign = 1;
  file.SetIndexDefinition(1, changed);
  // Refers to the stored definition itself, so the later UpdateIndexDefinition shows through it
  // too.
  const TIndexDefinition& now = file.GetIndexDefinition(1);
  EXPECT_EQ(NameOf(now), "Renamed");
  EXPECT_EQ(+now.KeySize, 40);
  // IndexChanged, EmptySpace and KeyForeign were set in the source but are not taken over, and the
  // root page is dropped with the old definition.
  EXPECT_EQ(+now.IndexChanged, 0);
  EXPECT_EQ(+now.EmptySpace[0], 0);
  EXPECT_EQ(+now.KeyForeign, 0);
  EXPECT_EQ(file.GetRootPageNumber(1), 0);
  EXPECT_TRUE(file.IndexesAreDirty());

  TIndexDefinition renumbered = MakeIndex("Again", 99, false, icNone, {4, 2});
  file.UpdateIndexDefinition(1, renumbered);
  EXPECT_EQ(NameOf(now), "Again");
  EXPECT_EQ(+now.KeyFields[0], 4);
  EXPECT_EQ(+now.KeySize, 40) << "only names and fields change";
}

// ---- remote tables ------------------------------------------------------------------------------

template <typename T>
TBytes BytesOf(const T& Value) {
  // Copies the object's raw bytes, which suits plain records such as the header and the
  // definitions.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&Value);
  return TBytes(bytes, bytes + sizeof(T));
}

TEST_F(IndexFileTest, RemoteReplyFillsHeaderAndDefinitions) {
  Owner.MakeFile(Path);
  TIndexHeader header{};
  header.VersionNum = 6;
  header.IndexCount = 1;
  header.NextEndingPage = 40;
  header.RootPages[1] = 12;
  // The queue order is the reply order: header, definitions 0 to IndexCount, then the full-text
  // one. With an IndexCount of 1 that makes four values, and all must be consumed.
  Owner.Reply.push_back(BytesOf(header));
  Owner.Reply.push_back(BytesOf(MakeIndex("", 5, true, icNone, {kKeyFieldRecordID})));
  Owner.Reply.push_back(BytesOf(MakeIndex("ByName", 30, false, icFull)));
  Owner.Reply.push_back(BytesOf(MakeIndex(kTextIndexName, 68, false, icFull, {}, true)));
  Owner.File->UnpackStaticTableInfo();
  EXPECT_TRUE(Owner.Reply.empty());
  EXPECT_EQ(Owner.File->IndexCount(), 1);
  EXPECT_EQ(Owner.File->GetRootPageNumber(1), 12);
  EXPECT_TRUE(Owner.File->AutoPrimaryIndex());
  EXPECT_EQ(NameOf(Owner.File->GetIndexDefinition(1)), "ByName");
  EXPECT_EQ(NameOf(Owner.File->GetIndexDefinition(31)), kTextIndexName);

  // A short value and a header with too many indexes are refused.
  Owner.Reply = {TBytes(100, 0)};
  EXPECT_EQ(ErrorOf([&] { Owner.File->UnpackStaticTableInfo(); }), TARVEL_UNCOMPRESS);
  header.IndexCount = 31;
  // Nothing follows the header in the queue, so the count has to be refused before any definition
  // is read.
  Owner.Reply = {BytesOf(header)};
  EXPECT_EQ(ErrorOf([&] { Owner.File->UnpackStaticTableInfo(); }), TARVEL_HEADERCORRUPT);
  EXPECT_EQ(Owner.File->GetRootPageNumber(1), 12) << "unchanged by a refused reply";
}

}  // namespace
}  // namespace tarvel
