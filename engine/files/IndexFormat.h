#pragma once
// The on-disk records of a table's index file: the index header, the 32
// index definitions and the page header of a B-tree page.
//
// File layout (integers little-endian; positions 64-bit):
//
//   +-------------------+----------------------------+--------+--------+---
//   | index header      | 32 index definitions       | page 1 | page 2 | ...
//   | 512 bytes at 0    | 768 bytes each, from 512   |        |        |
//   +-------------------+----------------------------+--------+--------+---
//   page n (from 1) starts at 25,088 + (n - 1) x IndexPageSize, where
//   IndexPageSize comes from the table's data header.
//
// For an encrypted table the header (512 bytes), the definition area (one
// unit of 24,576 bytes) and every page (IndexPageSize bytes) are each
// enciphered on their own.
//
// Index positions: 0 the primary index, 1..IndexCount the secondary indexes
// (at most 30), 31 the full-text index "Sys Text". Definitions above
// IndexCount and below 31 are zero on disk.
//
// Embedded in the on-disk data structures: do not change.

#include <cstddef>
#include <cstdint>

namespace tarvel {

// Index header (TIndexHeader, 512 bytes at offset 0):
//
//   Offset Width Field           Meaning
//   0      4     UpdateStamp     raised by one at every header write / stamp
//   4      4     EmptySpace1     reserved
//   8      1     VersionNum      6
//   9      16    FileSignature   MD5 digest of the engine's signature text
//   25     4     NextFreePage    head of the free-page chain, 0 when empty
//   29     4     NextEndingPage  number the next page appended at the end gets
//   33     1     IndexCount      number of secondary indexes (0 to 30)
//   34     128   RootPages       32 x 4: root page per position, 0 none
//   162    128   DataRootPages   32 x 4: first data page per position, 0 none
//   290    1     IsDirty         in-memory flag, cleared whenever read
//   291    221   EmptySpace2     reserved
#pragma pack(push, 1)
struct TIndexHeader {
  std::int32_t UpdateStamp;
  std::int32_t EmptySpace1;
  std::uint8_t VersionNum;
  std::uint8_t FileSignature[16];
  std::int32_t NextFreePage;
  std::int32_t NextEndingPage;
  std::uint8_t IndexCount;
  std::int32_t RootPages[32];
  std::int32_t DataRootPages[32];
  std::uint8_t IsDirty;
  std::uint8_t EmptySpace2[221];
};
#pragma pack(pop)

// Index compression of leaf pages (TIndexCompression).
enum TIndexCompression : std::uint8_t {
  icNone = 0,
  icDuplicateByte = 1,
  icTrailingByte = 2,
  icFull = 3,
};

// Index definition (TIndexDefinition, 768 bytes, stored as a whole):
//
//   Offset Width Field               Meaning
//   0      61    IndexName           length byte + up to 60 characters
//   61     2     KeySize             bytes of one key
//   63     1     KeyForeign          reserved flag, not used
//   64     1     KeyForeignRule      reserved, not used
//   65     61    KeyForeignTable     reserved text, not used
//   126    1     KeyDescending       the whole index is descending
//   127    1     KeyCaseInsensitive  strings compare ignoring case
//   128    1     KeyUnique           keys are unique
//   129    1     KeyCompressionType  TIndexCompression
//   130    1     KeyFieldCount       number of key fields (128 at most)
//   131    128   KeyDescendingFields per key field a descending flag
//   259    256   KeyFields           per key field the field number (16-bit),
//                                    ended by the first 0; 65535 RecordID,
//                                    65534 RecordHash
//   515    1     NoKeyStatistics     inner pages keep no lower-key counts
//   516    1     IndexChanged        work flag: index to be rebuilt
//   517    1     RemoveIndex         work flag: index to be deleted
//   518    250   EmptySpace          reserved, zero
#pragma pack(push, 1)
struct TIndexDefinition {
  std::uint8_t IndexName[61];
  std::uint16_t KeySize;
  std::uint8_t KeyForeign;
  std::uint8_t KeyForeignRule;
  std::uint8_t KeyForeignTable[61];
  std::uint8_t KeyDescending;
  std::uint8_t KeyCaseInsensitive;
  std::uint8_t KeyUnique;
  std::uint8_t KeyCompressionType;
  std::uint8_t KeyFieldCount;
  std::uint8_t KeyDescendingFields[128];  // TDescendingKeyFields
  std::uint16_t KeyFields[128];           // TKeyFields
  std::uint8_t NoKeyStatistics;
  std::uint8_t IndexChanged;
  std::uint8_t RemoveIndex;
  std::uint8_t EmptySpace[250];
};
#pragma pack(pop)

// Page header (TPageHeader, the first 13 bytes of every page):
//
//   Offset Width Field           Meaning
//   0      1     PageType        TPageType
//   1      2     NumberOfKeys    entries on the page
//   3      4     LeftNumber      left sibling page (0 none)
//   7      4     RightNumber     right sibling (0 none); on a free page the
//                                next free page; on a data page the next
//                                data page of the chain
//   11     2     CompressedSize  bytes the packed entries of a compressed
//                                leaf take; 0 otherwise
#pragma pack(push, 1)
struct TPageHeader {
  std::uint8_t PageType;
  std::uint16_t NumberOfKeys;
  std::int32_t LeftNumber;
  std::int32_t RightNumber;
  std::uint16_t CompressedSize;
};
#pragma pack(pop)

// Page types.
enum TPageType : std::uint8_t {
  ptRoot = 0,          // root, inner
  ptInternal = 1,      // inner
  ptExternal = 2,      // leaf
  ptRootExternal = 3,  // root that is also a leaf
  ptData = 4,          // raw bytes of an index's data chain
};

constexpr std::int32_t kIndexHeaderSize = 512;
constexpr std::int32_t kIndexDefinitionSize = 768;
constexpr std::int32_t kIndexDefinitionCount = 32;
constexpr std::int32_t kIndexDefinitionAreaSize = kIndexDefinitionSize * kIndexDefinitionCount;
// Where page 1 starts: header plus definition area (25,088).
constexpr std::int32_t kIndexFileHeaderSize = kIndexHeaderSize + kIndexDefinitionAreaSize;
constexpr std::int32_t kPageHeaderSize = 13;

constexpr std::uint8_t kIndexVersion = 6;
constexpr std::uint8_t kPrimaryIndexPos = 0;
constexpr std::uint8_t kMaxSecondaryIndexes = 30;
constexpr std::uint8_t kTextIndexPos = 31;
constexpr std::uint8_t kNoIndexPos = 255;
constexpr std::int32_t kMaxKeyFields = 128;
constexpr std::uint8_t kMaxIndexNameLength = 60;
constexpr std::uint16_t kKeyFieldRecordID = 65535;    // -1
constexpr std::uint16_t kKeyFieldRecordHash = 65534;  // -2
// The automatic primary index: the record ID (flag byte + 4 bytes).
constexpr std::uint16_t kAutoPrimaryKeySize = 5;
// The largest key a definition may add up to.
constexpr std::int32_t kMaxComputedKeySize = 4106;
// The full-text index at position 31.
constexpr const char* kTextIndexName = "Sys Text";
constexpr std::uint16_t kTextIndexKeySize = 68;
// Index page sizes a table may have.
constexpr std::int32_t kMinIndexPageSize = 1024;
constexpr std::int32_t kMaxIndexPageSize = 16384;
// The page size a damaged data header's page size is repaired to.
constexpr std::int32_t kDefaultIndexPageSize = 4096;

static_assert(sizeof(TIndexHeader) == kIndexHeaderSize);

inline bool ValidIndexPageSize(std::int32_t Size) {
  return Size >= kMinIndexPageSize && Size <= kMaxIndexPageSize;
}
static_assert(sizeof(TIndexDefinition) == kIndexDefinitionSize);
static_assert(sizeof(TPageHeader) == kPageHeaderSize);
static_assert(offsetof(TIndexHeader, IsDirty) == 290);
static_assert(offsetof(TIndexDefinition, NoKeyStatistics) == 515);

}  // namespace tarvel
