/*
 * Checks how an index page packs its entries into an image, unpacks them again and keeps its
 * counts while entries come and go. The fixture keeps an index file in a temporary folder. A test
 * stores an index definition at a position, takes a page for that position, appends entries,
 * writes the page to a buffer and reads the buffer into a second page for the same position. Key
 * size, uniqueness and compression come from the definition, so both pages must share the position
 * or the bytes would be split differently. The damage and fuzz tests feed altered images to Read
 * and expect the index's corruption error or a usable page.
 */
#include "engine/files/Page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/files/IndexFile.h"
#include "engine/files/IndexFile_testutil.h"

namespace tarvel {
namespace {

using indextest::ErrorOf;
using indextest::MakeIndex;
using indextest::NewPage;
using indextest::TTestIndexOwner;

using TKey = std::vector<std::uint8_t>;

// A page image of the owner's page size.
using TImage = std::vector<std::uint8_t>;

class PageTest : public ::testing::Test {
 protected:
  PageTest() {
    // Definitions and pages are both reached through Owner.File, so the file has to be made and
    // created before a test body runs.
    Owner.MakeFile(Folder.File("pages.idx"));
    Owner.File->CreateFile();
  }

  // Puts Definition at position Pos and returns a fresh page for it.
  std::unique_ptr<TPage> PageFor(std::uint8_t Pos, const TIndexDefinition& Definition,
                                 std::uint8_t PageType) {
    // The definition has to be stored first: a new page takes its key size, uniqueness and
    // compression from the position it is made for.
    Owner.File->SetIndexDefinition(Pos, Definition);
    auto page = NewPage(*Owner.File, Pos);
    page->SetPageType(PageType);
    return page;
  }

  // Appends Key with Number as the last entry, keeping the counts.
  static void Append(TPage& Page, const TKey& Key, std::int32_t Number) {
    std::int32_t counter = Page.NumberOfKeys();
    // InsertKey puts the key after position counter and moves counter on to the new entry. With
    // three entries counter goes in as 3 and comes out as 4, which is the position the next two
    // calls need.
    Page.InsertKey(Key.data(), counter);
    Page.SetRecordNumber(counter, Number);
    // Comes after the insert because the counts are worked out from the key in its place beside
    // its neighbours. The last argument false also brings the running compressed size up to date;
    // true would change the counts alone.
    Page.UpdateKeyCompression(counter, true, false);
  }

  TImage Write(TPage& Page) {
    // The filler is neither zero nor a likely entry byte, so a byte that Write leaves alone can be
    // told from one it sets to zero.
    TImage image(Owner.PageSize(), 0xEE);
    Page.Write(image.data());
    return image;
  }

  std::unique_ptr<TPage> ReadBack(std::uint8_t Pos, const TImage& Image) {
    // The image doesn't supply the key size, so Pos must be the position of the definition the
    // image was written with.
    auto page = NewPage(*Owner.File, Pos);
    page->Read(Image.data());
    return page;
  }

  static TKey KeyOf(const TPage& Page, std::int32_t Counter) {
    const std::uint8_t* key = Page.GetKey(Counter);
    // Copies the key out, so the result stays valid when the page changes later.
    return TKey(key, key + Page.KeySize());
  }

  // Declared before Owner and therefore destroyed after it: the folder outlives the object that
  // holds the file inside it.
  indextest::TTempFolder Folder;
  TTestIndexOwner Owner;
};

// ---- packing and unpacking -----------------------------------------------------------

struct TPackCase {
  const char* Name;
  std::uint8_t Compression;
  bool Unique;
  // Full length of a key. For a non-unique index this includes the 4-byte record ID at its end.
  std::uint16_t KeySize;
  std::uint8_t PageType;
  // When true, an inner page stores no lower-key counts and reports 0 for them.
  bool NoKeyStatistics;
};

class PagePackTest : public PageTest, public ::testing::WithParamInterface<TPackCase> {};

// Keys with shared prefixes and runs of trailing zeros (before the 4-byte
// record ID for non-unique keys), in ascending order.
std::vector<TKey> MakeKeys(std::uint16_t KeySize, bool Unique, std::mt19937& Random,
                           std::int32_t Count) {
  // Example for a non-unique key of 20 bytes: body is 16. With keep 5 and filled 9, bytes 0 to 4
  // repeat the previous key, bytes 5 to 8 get values from 1 to 3, bytes 9 to 15 are zero and bytes
  // 16 to 19 are the ID.
  std::vector<TKey> keys;
  TKey previous(KeySize, 0);
  for (std::int32_t i = 0; i < Count; ++i) {
    TKey key = previous;
    const std::int32_t body = Unique ? KeySize : KeySize - 4;
    // A non-unique key of 4 bytes has body 0: it is nothing but record ID, so there is nothing to
    // share or to fill here.
    const std::int32_t keep = body > 0 ? static_cast<std::int32_t>(Random() % (body + 1)) : 0;
    const std::int32_t filled =
        keep + (body > keep ? static_cast<std::int32_t>(Random() % (body - keep + 1)) : 0);
    for (std::int32_t b = keep; b < body; ++b)
      key[b] = b < filled ? static_cast<std::uint8_t>(1 + Random() % 3) : 0;
    // A quarter of the ID bytes are forced to zero, so keys whose zeros run on into the ID do
    // occur. Those zeros must not be counted as trailing ones.
    if (!Unique)
      for (std::int32_t b = body; b < KeySize; ++b)
        key[b] = Random() % 4 == 0 ? 0 : static_cast<std::uint8_t>(Random());
    keys.push_back(key);
    previous = key;
  }
  return keys;
}

TEST_P(PagePackTest, EntriesComeBackAfterWriteAndRead) {
  const TPackCase& c = GetParam();
  // The seed depends only on the case, so a failing case fails again with the same keys.
  std::mt19937 random(c.KeySize * 31 + c.Compression);
  auto page = PageFor(1, MakeIndex("ByKey", c.KeySize, c.Unique, c.Compression, {1},
                                   c.NoKeyStatistics),
                      c.PageType);
  std::vector<TKey> keys;
  const std::vector<TKey> candidates = MakeKeys(c.KeySize, c.Unique, random, 4000);
  // Fill until the page is full.
  for (const TKey& key : candidates) {
    // Entry k gets record number (k - 1) * 7 + 1, so the first three get 1, 8 and 15. The check
    // after reading relies on this formula.
    Append(*page, key, static_cast<std::int32_t>(keys.size()) * 7 + 1);
    if (page->PageDataOverflowed()) {
      std::int32_t last = page->NumberOfKeys();
      // Taking an entry out goes in the opposite order to adding one: the counts are corrected
      // while the key is still in the page, and only then is the entry deleted. After DeleteKey
      // its share of the size could no longer be worked out from the page.
      page->UpdateKeyCompression(last, false, false);
      page->DeleteKey(last);
      break;
    }
    keys.push_back(key);
    if (page->IsInner()) page->SetLowerKeyCount(page->NumberOfKeys(), 1000 + page->NumberOfKeys());
  }
  // Guards against a case that fits so few entries that the comparisons below would prove little.
  ASSERT_GT(keys.size(), 2u);
  // The size kept up to date by the appends and the one removal has to equal a count from scratch.
  // PageDataOverflowed relies on this figure while a compressed page is being filled.
  const std::int32_t size = page->CompressedSize();
  page->CalculateCompressedSize();
  EXPECT_EQ(page->CompressedSize(), size) << "incremental size drifted";

  const TImage image = Write(*page);
  EXPECT_FALSE(page->IsDirty());
  auto back = ReadBack(1, image);
  ASSERT_EQ(back->NumberOfKeys(), keys.size());
  EXPECT_EQ(back->PageType(), c.PageType);
  EXPECT_EQ(back->CompressedSize(), page->CompressedSize());
  for (std::size_t i = 1; i <= keys.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i);
    EXPECT_EQ(KeyOf(*back, k), keys[i - 1]) << "entry " << i;
    EXPECT_EQ(back->GetRecordNumber(k), static_cast<std::int32_t>(i - 1) * 7 + 1);
    if (back->IsInner()) {
      // Without statistics the value set while filling is dropped, so 0 comes back instead of 1000
      // + k.
      EXPECT_EQ(back->GetLowerKeyCount(k), c.NoKeyStatistics ? 0 : 1000 + k);
    }
    EXPECT_EQ(back->GetDuplicateCount(k), page->GetDuplicateCount(k));
    EXPECT_EQ(back->GetTrailingCount(k), page->GetTrailingCount(k));
  }
  // Writing what was read gives the same image.
  EXPECT_EQ(Write(*back), image);
}

// A page holding one entry more than its room packs into is refused whole:
// the index's corruption error, and not a byte of the image written.
TEST_P(PagePackTest, AnEntryPastThePagesRoomIsRefusedBeforeAByteIsWritten) {
  const TPackCase& c = GetParam();
  std::mt19937 random(c.KeySize * 17 + c.Compression);
  auto page = PageFor(1, MakeIndex("ByKey", c.KeySize, c.Unique, c.Compression, {1},
                                   c.NoKeyStatistics),
                      c.PageType);
  bool overflowed = false;
  for (const TKey& key : MakeKeys(c.KeySize, c.Unique, random, 4000)) {
    // The entry that overflows the page stays in it here, unlike in the test above, so Write is
    // handed a page that cannot fit.
    Append(*page, key, page->NumberOfKeys() * 3 + 1);
    if (page->IsInner()) page->SetLowerKeyCount(page->NumberOfKeys(), 7);
    if (page->PageDataOverflowed()) {
      overflowed = true;
      break;
    }
  }
  // Makes sure the candidates were enough to overflow the page; otherwise the refusal below would
  // not be tested at all.
  ASSERT_TRUE(overflowed);
  TImage image(Owner.PageSize(), 0xEE);
  EXPECT_EQ(ErrorOf([&] { page->Write(image.data()); }), TARVEL_INDEXCORRUPT);
  // The image still holds its filler from end to end, so the size is checked before the header or
  // an entry is copied.
  EXPECT_EQ(image, TImage(Owner.PageSize(), 0xEE));
}

// Covers the four compression kinds on leaf and inner pages. Two sizes are edge cases: a
// non-unique key of 4 bytes is all record ID, so its trailing count has to be 0, and one of 6
// bytes leaves just 2 bytes that trailing compression may drop.
const TPackCase kPackCases[] = {
    {"LeafNone", icNone, true, 12, ptExternal, false},
    {"LeafDuplicateUnique", icDuplicateByte, true, 20, ptExternal, false},
    {"LeafDuplicateNonUnique", icDuplicateByte, false, 20, ptRootExternal, false},
    {"LeafTrailingUnique", icTrailingByte, true, 20, ptExternal, false},
    {"LeafTrailingNonUnique", icTrailingByte, false, 20, ptExternal, false},
    {"LeafFullUnique", icFull, true, 24, ptExternal, false},
    {"LeafFullNonUnique", icFull, false, 24, ptExternal, false},
    {"LeafFullNonUniqueShortKey", icFull, false, 6, ptExternal, false},
    {"LeafTrailingNonUniqueFourBytes", icTrailingByte, false, 4, ptExternal, false},
    {"LeafFullLongKeys", icFull, false, 300, ptExternal, false},
    {"InnerWithStatistics", icFull, false, 16, ptRoot, false},
    {"InnerWithoutStatistics", icDuplicateByte, true, 16, ptInternal, true},
};

// The case names become part of the test names, so googletest needs them to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Compressions, PagePackTest, ::testing::ValuesIn(kPackCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Moving the upper entries of a full page to another page in one pass
// leaves both pages as moving them one at a time does, into an empty page
// (a split) and after entries already there (whose last key is the first
// moved entry's predecessor): the same slots, counts, sizes and images.
TEST_P(PagePackTest, AppendingEntriesOfAPageIsMovingThemOneByOne) {
  const TPackCase& c = GetParam();
  std::mt19937 random(c.KeySize * 17 + c.Compression);
  const TIndexDefinition definition =
      MakeIndex("ByKey", c.KeySize, c.Unique, c.Compression, {1}, c.NoKeyStatistics);
  auto from = PageFor(1, definition, c.PageType);
  const std::vector<TKey> keys = MakeKeys(c.KeySize, c.Unique, random, 4000);
  // A full page, as a split finds it.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Append(*from, keys[i], static_cast<std::int32_t>(i) * 5 + 3);
    if (from->PageDataOverflowed()) {
      std::int32_t last = from->NumberOfKeys();
      from->UpdateKeyCompression(last, false, false);
      from->DeleteKey(last);
      break;
    }
    if (from->IsInner()) from->SetLowerKeyCount(from->NumberOfKeys(), 2000 + static_cast<int>(i));
  }
  const std::int32_t n = from->NumberOfKeys();
  // With more than four entries, the start positions 1, 2, the middle and n used below are all
  // different.
  ASSERT_GT(n, 4);
  // Taken before anything is moved, to show at the end that AppendEntriesOf only reads its source.
  const TImage fromImage = Write(*from);
  const std::uint8_t targetType = from->IsInner() ? ptInternal : ptExternal;
  for (const std::int32_t already : {0, 3}) {
    // The start positions are the whole page, all but the first entry, the upper half, the last
    // entry and nothing. With n = 10 the middle start is 6, which moves entries 6 to 10; n + 1 is
    // allowed and moves none.
    for (const std::int32_t first : {1, 2, n - n / 2 + 1, n, n + 1}) {
      auto byOne = NewPage(*Owner.File, 1);
      auto byBlock = NewPage(*Owner.File, 1);
      for (TPage* page : {byOne.get(), byBlock.get()}) {
        page->SetPageType(targetType);
        for (std::int32_t i = 0; i < already; ++i) Append(*page, keys[i], 900 + i);
        page->CalculateCompressedSize();
        // Setting up the pages may have marked them dirty. Clearing the flag lets the later
        // comparison show what the move itself does to it, also when nothing is moved.
        page->SetIsDirty(false);
      }
      for (std::int32_t i = first; i <= from->NumberOfKeys(); ++i) {
        std::int32_t pos = byOne->NumberOfKeys();
        byOne->InsertKey(from->GetKey(i), pos);
        byOne->SetRecordNumber(pos, from->GetRecordNumber(i));
        byOne->SetLowerKeyCount(pos, from->GetLowerKeyCount(i));
        // The last argument true updates the counts but leaves the compressed size for a later
        // recount, and AppendEntriesOf is expected to leave the same size behind. That is why the
        // sizes are compared both before and after CalculateCompressedSize.
        byOne->UpdateKeyCompression(pos, true, true);
      }
      byBlock->AppendEntriesOf(*from, first);
      SCOPED_TRACE(::testing::Message() << "already " << already << ", first " << first);
      ASSERT_EQ(byBlock->NumberOfKeys(), byOne->NumberOfKeys());
      EXPECT_EQ(byBlock->IsDirty(), byOne->IsDirty());
      EXPECT_EQ(byBlock->CompressedSize(), byOne->CompressedSize());
      for (std::int32_t k = 1; k <= byOne->NumberOfKeys(); ++k) {
        ASSERT_EQ(KeyOf(*byBlock, k), KeyOf(*byOne, k)) << "entry " << k;
        EXPECT_EQ(byBlock->GetRecordNumber(k), byOne->GetRecordNumber(k)) << "entry " << k;
        EXPECT_EQ(byBlock->GetLowerKeyCount(k), byOne->GetLowerKeyCount(k)) << "entry " << k;
        EXPECT_EQ(byBlock->GetDuplicateCount(k), byOne->GetDuplicateCount(k)) << "entry " << k;
        EXPECT_EQ(byBlock->GetTrailingCount(k), byOne->GetTrailingCount(k)) << "entry " << k;
      }
      byOne->CalculateCompressedSize();
      byBlock->CalculateCompressedSize();
      EXPECT_EQ(byBlock->CompressedSize(), byOne->CompressedSize());
      // A nearly full source added to three entries may not fit, and Write refuses such a page, so
      // the images are compared only when there is room.
      if (!byOne->PageDataOverflowed()) {
        EXPECT_EQ(Write(*byBlock), Write(*byOne));
      }
    }
  }
  // The source is left as it was.
  EXPECT_EQ(Write(*from), fromImage);
}

TEST_F(PageTest, AppendingEntriesOutsideTheSourceIsRefused) {
  auto from = PageFor(1, MakeIndex("Plain", 8, true, icNone), ptExternal);
  auto other = PageFor(2, MakeIndex("Wider", 12, true, icNone), ptExternal);
  for (std::uint8_t i = 1; i <= 3; ++i) Append(*from, TKey(8, i), i);
  auto to = NewPage(*Owner.File, 1);
  to->SetPageType(ptExternal);
  // Cleared so that the last check sees only what the AppendEntriesOf calls do.
  to->SetIsDirty(false);
  // With three entries in the source, 1 to 4 are valid starts. 0 and -1 lie before the first
  // entry, and 5 lies beyond the position just after the last.
  for (const std::int32_t first : {0, 5, -1})
    EXPECT_EQ(ErrorOf([&] { to->AppendEntriesOf(*from, first); }), TARVEL_INDEXCORRUPT)
        << "first " << first;
  // The key sizes differ, 8 against 12 bytes, so the entries cannot be taken over as they are.
  EXPECT_EQ(ErrorOf([&] { other->AppendEntriesOf(*from, 1); }), TARVEL_INDEXCORRUPT);
  // A page cannot be its own source.
  EXPECT_EQ(ErrorOf([&] { from->AppendEntriesOf(*from, 1); }), TARVEL_INDEXCORRUPT);
  EXPECT_EQ(to->NumberOfKeys(), 0);
  // 4 is one past the last of three entries: a valid request to move nothing, which must not mark
  // the page dirty either.
  to->AppendEntriesOf(*from, 4);
  EXPECT_EQ(to->NumberOfKeys(), 0);
  EXPECT_FALSE(to->IsDirty());
}

TEST_F(PageTest, CountsReachTheCapOf254AndComeBack) {
  for (const bool unique : {true, false}) {
    const std::uint16_t keySize = 300;
    auto page = PageFor(2, MakeIndex("Long", keySize, unique, icFull), ptExternal);
    // Either count stops at 254 even when more bytes would qualify, and the rest is stored in
    // full. The unique third key ends in 299 zeros: 254 are counted, and 45 zeros are written out
    // after the 'C'.
    TKey first(keySize, 0), second(keySize, 0), third(keySize, 0);
    std::memset(first.data(), 'A', 280);   // 20 trailing zeros (16 before the ID)
    second = first;
    second[281] = 'B';                     // shares 280 bytes: duplicate count capped
    third[0] = 'C';                        // then zeros: trailing count capped
    if (!unique)
      for (TKey* key : {&first, &second, &third}) (*key)[keySize - 1] = 9;
    Append(*page, first, 1);
    Append(*page, second, 2);
    Append(*page, third, 3);
    EXPECT_EQ(page->GetDuplicateCount(2), 254);
    EXPECT_EQ(page->GetDuplicateCount(3), 0);
    EXPECT_EQ(page->GetTrailingCount(3), 254);
    // The zeros start at byte 280. A unique key has them up to its end, 300 - 280 = 20; a
    // non-unique key stops counting before its 4-byte ID, 296 - 280 = 16.
    EXPECT_EQ(page->GetTrailingCount(1), unique ? 20 : 16);

    auto back = ReadBack(2, Write(*page));
    ASSERT_EQ(back->NumberOfKeys(), 3);
    EXPECT_EQ(KeyOf(*back, 1), first);
    EXPECT_EQ(KeyOf(*back, 2), second);
    EXPECT_EQ(KeyOf(*back, 3), third);
  }
}

TEST_F(PageTest, DuplicateBytePacksSharedPrefix) {
  auto page = PageFor(1, MakeIndex("Dup", 4, true, icDuplicateByte), ptExternal);
  Append(*page, {1, 2, 3, 4}, 10);
  Append(*page, {1, 2, 3, 5}, 11);
  // An entry is a count byte, the key bytes not shared with the previous key and a 4-byte record
  // number. The first takes 1 + 4 + 4 = 9 bytes, the second shares three key bytes and takes 1 + 1
  // + 4 = 6, which makes 15.
  EXPECT_EQ(page->CompressedSize(), 15);
  const TImage image = Write(*page);
  const TImage expected = {0, 1, 2, 3, 4, 10, 0, 0, 0, 3, 5, 11, 0, 0, 0};
  // Entries begin right after the 13-byte header, so these 15 bytes are at offsets 13 to 27.
  // Record numbers are stored with the low byte first.
  EXPECT_EQ(TImage(image.begin() + 13, image.begin() + 28), expected);
  TPageHeader header;
  std::memcpy(&header, image.data(), sizeof(header));
  // The unary plus hands EXPECT_EQ a promoted copy of the field instead of a reference to it.
  EXPECT_EQ(+header.CompressedSize, 15);
  EXPECT_EQ(+header.NumberOfKeys, 2);
}

TEST_F(PageTest, TrailingByteKeepsTheRecordIdOfNonUniqueKeys) {
  auto page = PageFor(1, MakeIndex("Trail", 12, false, icTrailingByte), ptExternal);
  Append(*page, {0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 5);
  // The eight zeros before the ID shrink to one count byte. The 4 ID bytes and the 4 bytes of
  // record number stay, so the entry takes 1 + 4 + 4 = 9 bytes.
  EXPECT_EQ(page->CompressedSize(), 9);
  const TImage image = Write(*page);
  const TImage expected = {8, 0x11, 0x22, 0x33, 0x44, 5, 0, 0, 0};
  EXPECT_EQ(TImage(image.begin() + 13, image.begin() + 22), expected);
}

// ---- damaged pages --------------------------------------------------------------------

struct TDamageCase {
  const char* Name;
  std::uint8_t Compression;
  bool Unique;
  std::uint8_t PageType;
  std::uint16_t NumberOfKeys;
  // Copied over a zeroed image, so an empty list means that the entries consist of zeros.
  TImage Entries;  // bytes from offset 13
};

class PageDamageTest : public PageTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(PageDamageTest, RaisesIndexCorruptAndLeavesThePageEmpty) {
  const TDamageCase& c = GetParam();
  Owner.File->SetIndexDefinition(1, MakeIndex("K", 8, c.Unique, c.Compression));
  TImage image(Owner.PageSize(), 0);
  TPageHeader header{};
  header.PageType = c.PageType;
  header.NumberOfKeys = c.NumberOfKeys;
  std::memcpy(image.data(), &header, sizeof(header));
  std::copy(c.Entries.begin(), c.Entries.end(), image.begin() + 13);
  auto page = NewPage(*Owner.File, 1);
  EXPECT_EQ(ErrorOf([&] { page->Read(image.data()); }), TARVEL_INDEXCORRUPT);
  // Failure has to leave no half-read entries: the page is marked as damaged and its key count is
  // back at 0, although the header gave another number.
  EXPECT_TRUE(page->Damaged());
  EXPECT_EQ(page->NumberOfKeys(), 0);
}

// Keys are 8 bytes long. An uncompressed leaf entry takes 8 + 4 = 12 bytes, so 1011 / 12 = 84 fit
// and 85 are too many; an inner entry has 4 more for its count, so 63 fit and 64 are too many. A
// non-unique key has only 4 bytes before its ID, so a trailing count of 6 is too high. With both
// counts present they are also limited together: 5 + 4 is more than 8.
const TDamageCase kDamageCases[] = {
    {"DuplicateCountAboveKeySize", icDuplicateByte, true, ptExternal, 2,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 9, 1, 2, 0, 0, 0}},
    {"FirstEntryWithDuplicateCount", icDuplicateByte, true, ptExternal, 1,
     {3, 1, 2, 3, 4, 5, 1, 0, 0, 0}},
    {"TrailingCountAboveKeySize", icTrailingByte, true, ptExternal, 1, {9, 1, 0, 0, 0}},
    {"TrailingCountEatsTheRecordId", icTrailingByte, false, ptExternal, 1, {6, 1, 2, 3, 4, 1, 0, 0, 0}},
    {"FullCountsTogetherAboveKeySize", icFull, true, ptExternal, 2,
     {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 5, 4, 1, 0, 0, 0}},
    {"TooManyUncompressedKeys", icNone, true, ptExternal, 85, {}},
    {"TooManyInnerKeys", icNone, true, ptRoot, 64, {}},
    {"CompressedEntriesRunPastThePage", icDuplicateByte, true, ptExternal, 200, {}},
    {"UnknownPageType", icNone, true, 9, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Damage, PageDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PageTest, FuzzedImagesNeverReadOutsideThePage) {
  std::mt19937 random(20261212);
  const TPackCase configs[] = {
      {"", icNone, true, 10, ptExternal, false},     {"", icDuplicateByte, true, 10, ptExternal, false},
      {"", icTrailingByte, false, 10, ptExternal, false}, {"", icFull, false, 10, ptExternal, false},
      {"", icFull, true, 3, ptExternal, false},      {"", icFull, false, 600, ptExternal, false},
      {"", icNone, true, 10, ptRoot, false},         {"", icNone, true, 10, ptInternal, true},
  };
  std::uint8_t pos = 0;
  // Each kind gets its own position, so one definition does not replace another.
  for (const TPackCase& c : configs) {
    ++pos;
    // A valid page of this kind to mutate.
    auto page = PageFor(pos, MakeIndex("F", c.KeySize, c.Unique, c.Compression, {1},
                                       c.NoKeyStatistics),
                        c.PageType);
    for (const TKey& key : MakeKeys(c.KeySize, c.Unique, random, 40)) {
      Append(*page, key, 1);
      // The long keys can fill the page well before 40 entries are in. The overflowing entry is
      // taken out again, because Write would refuse the page.
      if (page->PageDataOverflowed()) {
        std::int32_t last = page->NumberOfKeys();
        page->UpdateKeyCompression(last, false, false);
        page->DeleteKey(last);
        break;
      }
    }
    const TImage valid = Write(*page);
    for (int round = 0; round < 1500; ++round) {
      // The buffer is exactly one page long and on the heap, so a build with AddressSanitizer
      // reports a read past its end.
      TImage image = valid;
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < flips; ++f) {
        // Mostly the header and the first entries, where counts live.
        const std::size_t at = random() % 2 == 0 ? random() % 64 : random() % image.size();
        image[at] = static_cast<std::uint8_t>(random());
      }
      // Every tenth round replaces the whole image with random bytes, which also covers images
      // that have nothing in common with a valid page.
      if (round % 10 == 0)
        for (auto& b : image) b = static_cast<std::uint8_t>(random());
      auto target = NewPage(*Owner.File, pos);
      const TEngineErrorCode code = ErrorOf([&] { target->Read(image.data()); });
      if (code != 0) {
        ASSERT_EQ(code, TARVEL_INDEXCORRUPT);
        continue;
      }
      // Whatever was accepted can be used and written again.
      // (A data page has no entries to ask for: that is refused.)
      const TEngineErrorCode used = ErrorOf([&] {
        for (std::int32_t k = 1; k <= target->NumberOfKeys(); ++k) {
          (void)target->GetRecordNumber(k);
          (void)target->GetLowerKeyCount(k);
        }
        (void)target->TotalLowerKeyCount();
      });
      // A data page may carry a key count in its header and still be accepted, so a refusal is
      // allowed for that type only. On other accepted pages the entries must be readable without
      // an error.
      ASSERT_TRUE(used == 0 || (used == TARVEL_INDEXCORRUPT && target->PageType() == ptData));
      TImage out(Owner.PageSize());
      const TEngineErrorCode written = ErrorOf([&] { target->Write(out.data()); });
      // Writing may still be refused, for instance when the entries no longer fit, but no other
      // error may come out of it.
      ASSERT_TRUE(written == 0 || written == TARVEL_INDEXCORRUPT);
    }
  }
}

// ---- entry operations ------------------------------------------------------------------

TEST_F(PageTest, InsertAndDeleteMoveEntriesAndKeepCounters) {
  auto page = PageFor(1, MakeIndex("Ops", 2, true, icNone), ptExternal);
  // Asking for an attribute of an empty page gives 0, whereas asking for a key there raises an
  // error, as the end of this test shows.
  EXPECT_EQ(page->GetRecordNumber(1), 0) << "empty page";
  page->SetRecordNumber(1, 5);  // does nothing on an empty page
  EXPECT_EQ(page->NumberOfKeys(), 0);
  EXPECT_EQ(page->GetLowerKeyCount(1), 0);

  // k is where the new entry goes after, with 0 meaning the front, and InsertKey changes it to the
  // new entry's position. Inserting b, then a at 0, then c at 2 gives a, b, c.
  std::int32_t k = 0;
  const std::uint8_t b[2] = {'b', 0}, a[2] = {'a', 0}, c[2] = {'c', 0};
  page->InsertKey(b, k);
  EXPECT_EQ(k, 1);
  page->SetRecordNumber(k, 2);
  k = 0;
  page->InsertKey(a, k);
  EXPECT_EQ(k, 1);
  page->SetRecordNumber(k, 1);
  k = 2;
  page->InsertKey(c, k);
  EXPECT_EQ(k, 3);
  page->SetRecordNumber(k, 3);
  ASSERT_EQ(page->NumberOfKeys(), 3);
  for (std::int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(page->GetKey(i)[0], 'a' + i - 1);
    EXPECT_EQ(page->GetRecordNumber(i), i);
    EXPECT_EQ(page->GetLowerKeyCount(i), 1) << "leaf";
    // The keys counted before entry i. On a leaf an entry counts as 1, so this is i - 1.
    EXPECT_EQ(page->GetPageKeyCount(i), i - 1);
  }
  EXPECT_EQ(page->TotalLowerKeyCount(), 3);

  k = 2;
  page->DeleteKey(k);
  // Entry 3 has moved down to position 2, so k already points to the entry after the deleted one.
  EXPECT_EQ(k, 2);
  EXPECT_EQ(page->GetKey(2)[0], 'c');
  k = 2;
  page->DeleteKey(k);
  EXPECT_EQ(k, 1) << "clamped to the new count";
  k = 1;
  page->DeleteKey(k);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(page->NumberOfKeys(), 0);

  EXPECT_EQ(ErrorOf([&] { (void)page->GetKey(1); }), TARVEL_INDEXCORRUPT);
  // The page is empty, so 0 is the only position a key can go after; 2 would leave a gap.
  k = 2;
  EXPECT_EQ(ErrorOf([&] { page->InsertKey(a, k); }), TARVEL_INDEXCORRUPT);
}

// A new entry's record number and lower-key count start at zero wherever
// it goes, also into slots that held entries before (at the end, after a
// removal; in the middle, where an entry moved up from).
TEST_F(PageTest, InsertedEntriesStartWithZeroAttributes) {
  auto page = PageFor(1, MakeIndex("Slots", 2, true, icNone), ptInternal);
  const std::uint8_t keys[3][2] = {{'a', 0}, {'b', 0}, {'c', 0}};
  // Entries 1 to 3 get record numbers 101 to 103 and a lower-key count of 7, values that would be
  // recognised if a reused slot still held them.
  for (const auto& key : keys) {
    std::int32_t k = page->NumberOfKeys();
    page->InsertKey(key, k);
    page->SetRecordNumber(k, 100 + k);
    page->SetLowerKeyCount(k, 7);
  }
  std::int32_t k = 3;
  page->DeleteKey(k);
  // Slot 3 held record number 103 until the deletion, and the new entry lands in that slot.
  k = 2;
  page->InsertKey(keys[2], k);
  ASSERT_EQ(k, 3);
  EXPECT_EQ(page->GetRecordNumber(3), 0);
  EXPECT_EQ(page->GetLowerKeyCount(3), 0);
  // The new entry takes slot 2 from b, whose record number 102 and count 7 must move up to slot 3
  // with its key.
  k = 1;
  page->InsertKey(keys[0], k);
  ASSERT_EQ(k, 2);
  EXPECT_EQ(page->GetRecordNumber(2), 0);
  EXPECT_EQ(page->GetLowerKeyCount(2), 0);
  EXPECT_EQ(page->GetRecordNumber(3), 102) << "moved up";
  EXPECT_EQ(page->GetLowerKeyCount(3), 7);
}

TEST_F(PageTest, InnerPagesSumLowerKeyCounts) {
  auto page = PageFor(1, MakeIndex("Inner", 4, true, icNone), ptInternal);
  const std::uint8_t key[4] = {};
  for (std::int32_t i = 0; i < 3; ++i) {
    std::int32_t k = i;
    page->InsertKey(key, k);
    page->SetLowerKeyCount(k, 10 * (i + 1));
  }
  // The counts are 10, 20 and 30 before these two calls and 10, 21 and 29 after them.
  page->IncLowerKeyCount(2);
  page->DecLowerKeyCount(3);
  EXPECT_EQ(page->GetLowerKeyCount(2), 21);
  EXPECT_EQ(page->TotalLowerKeyCount(), 10 + 21 + 29);
  EXPECT_EQ(page->GetPageKeyCount(1), 0);
  // Sums the counts of the entries before the third: 10 + 21 = 31.
  EXPECT_EQ(page->GetPageKeyCount(3), 31);
  // An inner entry with statistics takes 4 bytes of key, 4 of record number and 4 of count, which
  // gives 84 entries in 1011 bytes.
  EXPECT_EQ(page->MaximumKeys(), 1011 / 12);
}

TEST_F(PageTest, InnerPageWithoutKeyStatisticsKeepsNoCounts) {
  auto page = PageFor(1, MakeIndex("NoStats", 6, true, icNone, {1}, true), ptRoot);
  const std::uint8_t key[6] = {1};
  std::int32_t k = 0;
  page->InsertKey(key, k);
  page->SetLowerKeyCount(k, 50);
  page->IncLowerKeyCount(k);
  EXPECT_EQ(page->GetLowerKeyCount(1), 0);
  // Without statistics the 4 count bytes fall away: 6 + 4 = 10 bytes an entry, so 101 entries fit.
  EXPECT_EQ(page->MaximumKeys(), 1011 / 10);
}

TEST_F(PageTest, OverflowIsTheKeyCountOrTheCompressedSize) {
  auto plain = PageFor(1, MakeIndex("Plain", 100, true, icNone), ptExternal);
  std::mt19937 random(7);
  TKey key(100, 1);
  // An entry takes 100 + 4 = 104 bytes, so nine fit in the 1011 bytes and the tenth is one too
  // many. Without compression the key count alone decides this.
  for (std::int32_t i = 0; i < plain->MaximumKeys(); ++i) Append(*plain, key, i);
  EXPECT_FALSE(plain->PageDataOverflowed());
  Append(*plain, key, 99);
  EXPECT_TRUE(plain->PageDataOverflowed());
  TImage image(Owner.PageSize(), 0x5A);
  EXPECT_EQ(ErrorOf([&] { plain->Write(image.data()); }), TARVEL_INDEXCORRUPT);
  EXPECT_EQ(image, TImage(Owner.PageSize(), 0x5A)) << "nothing written";

  auto packed = PageFor(2, MakeIndex("Packed", 100, true, icDuplicateByte), ptExternal);
  std::int32_t n = 0;
  while (!packed->PageDataOverflowed()) {
    // Random keys share next to nothing, so an entry takes about 105 bytes with its count byte,
    // and the compressed size passes 1011 at about the tenth.
    TKey k(100, 0);
    for (auto& byte : k) byte = static_cast<std::uint8_t>(random());
    Append(*packed, k, ++n);
  }
  EXPECT_GT(packed->CompressedSize(), 1011);
  EXPECT_GT(n, packed->MaximumKeys() - 1);
}

TEST_F(PageTest, IncrementalCountsMatchARecount) {
  auto page = PageFor(3, MakeIndex("Mixed", 10, false, icFull), ptExternal);
  std::mt19937 random(99);
  for (int step = 0; step < 400; ++step) {
    const std::int32_t n = page->NumberOfKeys();
    // Keys are added only while there are at most 60, so the page never holds more than 61. An
    // entry takes at most 2 + 10 + 4 = 16 bytes, and 61 * 16 = 976 stays within the page's 1011.
    if (n > 0 && (random() % 3 == 0 || n > 60)) {
      std::int32_t k = 1 + static_cast<std::int32_t>(random() % n);
      page->UpdateKeyCompression(k, false, false);
      page->DeleteKey(k);
    } else {
      TKey key(10, 0);
      const std::int32_t used = static_cast<std::int32_t>(random() % 7);
      // Bytes of 0 and 1 only, so that neighbours often share a prefix and end in zeros, and an
      // insert or a deletion in the middle often changes the duplicate count of the entry after
      // it.
      for (std::int32_t b = 0; b < used; ++b) key[b] = static_cast<std::uint8_t>(random() % 2);
      key[9] = static_cast<std::uint8_t>(random() % 3);
      std::int32_t k = static_cast<std::int32_t>(random() % (n + 1));
      page->InsertKey(key.data(), k);
      page->UpdateKeyCompression(k, true, false);
    }
    const std::int32_t running = page->CompressedSize();
    page->CalculateCompressedSize();
    ASSERT_EQ(page->CompressedSize(), running) << "step " << step;
  }
  // Counts only: the size is left for the recount.
  std::int32_t k = 0;
  const TKey key(10, 0);
  const std::int32_t before = page->CompressedSize();
  page->InsertKey(key.data(), k);
  page->UpdateKeyCompression(k, true, true);
  EXPECT_EQ(page->CompressedSize(), before);
  page->CalculateCompressedSize();
  EXPECT_GT(page->CompressedSize(), before);
}

TEST_F(PageTest, StaleCountsAreRecomputedWhenWritten) {
  auto page = PageFor(1, MakeIndex("Stale", 4, true, icDuplicateByte), ptExternal);
  Append(*page, {1, 2, 3, 4}, 1);
  Append(*page, {1, 2, 3, 5}, 2);
  // The first key changes without a count update: the second entry's
  // duplicate count (3) no longer holds.
  const std::uint8_t other[4] = {9, 9, 9, 9};
  page->UpdateKey(other, 1);
  // With the old count of 3 kept, the second key would come back as 9, 9, 9, 5. Write has to work
  // the counts out again from the keys the page holds now.
  auto back = ReadBack(1, Write(*page));
  EXPECT_EQ(KeyOf(*back, 2), (TKey{1, 2, 3, 5}));
}

TEST_F(PageTest, DataPagesKeepRawBytesAndCopyTakesEverything) {
  auto page = PageFor(31, MakeIndex("Sys Text", 68, false, icFull, {}, true), ptData);
  // A data page has a raw buffer in place of entries. Its size is the page's 1024 bytes less the
  // 13-byte header.
  page->AllocateBuffer();
  ASSERT_EQ(page->Size(), 1011);
  for (std::int32_t i = 0; i < page->Size(); ++i) page->Buffer()[i] = static_cast<std::uint8_t>(i);
  page->SetRightNumber(12);
  const TImage image = Write(*page);
  auto back = ReadBack(31, image);
  EXPECT_EQ(back->PageType(), ptData);
  EXPECT_EQ(back->RightNumber(), 12);
  ASSERT_EQ(back->Size(), 1011);
  EXPECT_EQ(std::memcmp(back->Buffer(), page->Buffer(), 1011), 0);

  // Made for another position on purpose: Copy must bring over the key attributes as well as the
  // contents, or the key size would not be 68.
  auto copy = NewPage(*Owner.File, 0);
  copy->Copy(*back);
  EXPECT_EQ(copy->KeySize(), 68);
  EXPECT_EQ(copy->RightNumber(), 12);
  EXPECT_EQ(Write(*copy), image);
}

TEST_F(PageTest, EmptyPagesWriteOnlyTheirHeader) {
  auto page = PageFor(1, MakeIndex("E", 4, true, icNone), ptExternal);
  page->SetLeftNumber(3);
  const TImage image = Write(*page);
  // The low byte of the left page number is at offset 3 of the header.
  EXPECT_EQ(image[3], 3);
  // Write is given a buffer full of filler, so zeros here mean that it also clears the part of the
  // image it has no entries for.
  EXPECT_EQ(TImage(image.begin() + 13, image.end()), TImage(Owner.PageSize() - 13, 0));
}

// Clear leaves the memory of the page's last use in place: nothing of it may
// show through. A cleared page takes the attributes of its new index and,
// filled again, reads and writes as a fresh page filled the same way.
TEST_F(PageTest, ClearedPageShowsNothingOfItsLastUse) {
  Owner.File->SetIndexDefinition(2, MakeIndex("Short", 4, false, icFull));
  auto page = PageFor(1, MakeIndex("Long", 40, true, icDuplicateByte), ptInternal);
  for (std::uint8_t i = 1; i <= 20; ++i) {
    std::int32_t k = page->NumberOfKeys();
    const TKey key(40, i);
    page->InsertKey(key.data(), k);
    page->SetRecordNumber(k, 1000 + i);
    page->SetLowerKeyCount(k, 7);
  }
  page->SetLeftNumber(4);
  page->SetWriteFlag(true);
  page->SetReadFlag(true);
  ASSERT_TRUE(page->IsDirty());

  // Position 2 differs from the page's old index in key size, uniqueness and compression, so an
  // attribute that is not taken over shows up below.
  page->Clear(2);
  EXPECT_EQ(page->NumberOfKeys(), 0);
  EXPECT_EQ(page->Size(), 0);
  EXPECT_EQ(page->PageType(), 0);
  EXPECT_EQ(page->LeftNumber(), 0);
  EXPECT_EQ(page->CompressedSize(), 0);
  EXPECT_FALSE(page->IsDirty());
  EXPECT_FALSE(page->WriteFlag());
  EXPECT_FALSE(page->ReadFlag());
  EXPECT_EQ(page->KeySize(), 4);
  EXPECT_FALSE(page->KeyUnique());
  EXPECT_EQ(page->KeyCompressionType(), icFull);
  EXPECT_EQ(page->GetRecordNumber(1), 0);
  EXPECT_EQ(ErrorOf([&] { (void)page->GetKey(1); }), TARVEL_INDEXCORRUPT);

  auto fresh = NewPage(*Owner.File, 2);
  // The same steps on both pages, so a difference between them can only come from what the cleared
  // page held before.
  for (TPage* p : {page.get(), fresh.get()}) {
    p->SetPageType(ptExternal);
    const std::uint8_t key[4] = {0, 0, 0, 9};
    std::int32_t k = 0;
    p->InsertKey(key, k);
    p->UpdateKeyCompression(k, true, false);
  }
  EXPECT_EQ(page->GetRecordNumber(1), 0);
  EXPECT_EQ(page->GetDuplicateCount(1), fresh->GetDuplicateCount(1));
  EXPECT_EQ(page->GetTrailingCount(1), fresh->GetTrailingCount(1));
  EXPECT_EQ(page->CompressedSize(), fresh->CompressedSize());
  EXPECT_EQ(Write(*page), Write(*fresh));
}

TEST_F(PageTest, UnusedPositionsGiveZeroAttributes) {
  // Position 0 is given a key size of 9 so that a high position wrongly mapped to it would show up
  // as 9 instead of 0.
  Owner.File->SetIndexDefinition(0, MakeIndex("", 9, true, icFull));
  for (const std::uint8_t pos : {std::uint8_t{128}, std::uint8_t{255}}) {
    auto page = NewPage(*Owner.File, pos);
    EXPECT_EQ(page->KeySize(), 0);
    EXPECT_FALSE(page->KeyUnique());
  }
  EXPECT_EQ(NewPage(*Owner.File, 0)->KeySize(), 9);
}

}  // namespace
}  // namespace tarvel
