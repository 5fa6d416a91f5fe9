#pragma once
// TIndexFile: the buffered file (TBufferedFile) of a table's index file. It
// keeps the index header (root page of each index, free-page chain), the 32
// index definitions and the cache of B-tree pages (TPage). The formats are
// in IndexFormat.h (file, header, definitions) and Page.h (pages, entries).
//
// Cache geometry: IOBlockSize = IndexPageSize (from the table's data
// header), BufferSize = IndexPageSize - 13, HeaderSize = 25,088,
// IOBlocksUsed = NextEndingPage - 1, MRUBuffers 2, BufferExpand 4, one
// read-ahead buffer.
//
// Free-page chain (walked by the cursor's page access): a released page
// gets RightNumber := the current head (0 when the chain was empty) and no
// keys, and becomes the head (SetNextFreePageNumber). A page is taken from
// GetNextFreePageNumber: the head, or past the end (the cache appends a
// page); the head then moves to the page's RightNumber.
//
// Life: created with the table (CreateFile, then definitions and header
// written by the shared table's flush) or opened and checked with it
// (OpenFile); header and definitions are written by the table's flush
// after the dirty pages; closed with the table.
//
// Threads: used under the shared table's locks by the thread of its
// session; header and definition transfers hold the base file's file
// section.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/files/BufferedFile.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldDefinition.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/Page.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel {

class TIndexFile : public TBufferedFile {
 public:
  // The owner is the shared open table, as for the data and BLOB files: the
  // index page size, the encryption flag and the fields come from its data
  // file; units are enciphered through its Encrypt and Decrypt; remote
  // facts come from its Unpack.
  // REQUIRES: Owner outlives the file.
  explicit TIndexFile(TTableFileOwner* Owner);
  ~TIndexFile() override;

  TTableFileOwner* Owner() const { return FOwner; }
  // The name errors carry: the table's.
  std::string ProperFileName() const override;

  // Creates the file: zero header and definitions, VersionNum 6, the
  // engine's signature digest, NextEndingPage 1, header dirty. An index
  // page size outside 1,024..16,384 raises 9487.
  void CreateFile() override;
  // Opens and reads the header; raises 12035 for versions 0 to 5, 12036
  // for other versions or a foreign signature, 8961 for an IndexCount
  // above 30, 9487 for an index page size outside 1,024..16,384. Then reads
  // the definitions and sets up the cache. A failed open closes the file.
  void OpenFile() override;
  // Zeroes the definitions and closes (pages freed).
  void CloseFile() override;

  // ---- header --------------------------------------------------------------
  const TIndexHeader& Header() const { return FHeader; }
  void GetHeader(TIndexHeader& Header) const { Header = FHeader; }
  std::uint8_t IndexCount() const { return FHeader.IndexCount; }
  // Dirty on change. REQUIRES: Value <= 30.
  void SetIndexCount(std::uint8_t Value);
  // Position 0 holds the automatic primary index (first key field RecordID).
  bool AutoPrimaryIndex() const;
  // The data header's flag (false without a data file).
  bool Encrypted() const;
  bool HeaderIsDirty() const { return FHeader.IsDirty != 0; }
  bool IndexesAreDirty() const { return FIndexesAreDirty; }

  // 512 bytes at offset 0 (deciphered for an encrypted table); IsDirty
  // cleared. A short read raises 9217.
  void ReadHeader() override;
  // When ForceHeader or dirty: UpdateStamp + 1, the header (an enciphered
  // copy for an encrypted table) written at 0, table written to, clean;
  // true. Otherwise false.
  bool WriteHeader(bool ForceHeader) override;
  // UpdateStamp + 1, dirty, table written to.
  void UpdateHeaderStamp() override;
  // Truncates after the header area; VersionNum 6, UpdateStamp 0,
  // NextEndingPage 1, NextFreePage 0, every root and data root page 0;
  // dirty. Definitions and IndexCount stay.
  void ClearHeader() override;
  // Re-reads the header; true when UpdateStamp changed.
  bool CheckForChanges() override;
  // The header and definition rules (HeaderCheckIndex.cpp), in order:
  // NextFreePage a valid page number; for positions 0..IndexCount: a
  // secondary index named with an identifier-start character, at most 60
  // characters, its trimmed name unique among the secondary indexes; the
  // primary index unnamed, unique, with a first key field; KeyFieldCount
  // 1..128; key fields ended by a 0 followed by 0, each a non-BLOB field of
  // the table (1 + its key bytes), RecordID (5) or RecordHash (17), adding
  // up to 1..4,106 and at most BufferSize div 3; valid root and data root
  // pages. Position 31: named "Sys Text", KeySize 68, icFull,
  // NoKeyStatistics, at most 128 key fields that are string or MEMO fields,
  // valid root and data root pages. Raises 8961 at the first broken rule.
  void CheckHeader() override;
  // Examines every rule of CheckHeader, and also that KeySize and
  // KeyFieldCount match the key fields found; logs one line per problem
  // through the owner's
  // DoLog and, unless VerifyOnly, fixes the definitions (removing indexes
  // whose keys cannot be rebuilt), sets VersionNum 6 and marks header and
  // definitions dirty. True only when nothing was wrong. A false result
  // asks the caller to rebuild all indexes; what it fixed passes
  // CheckHeader.
  bool RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) override;

  // Root page and first data page of the index at IndexPos (0..31); a
  // change marks the header dirty. Other positions raise 8965.
  std::int32_t GetRootPageNumber(std::uint8_t IndexPos) const;
  void SetRootPageNumber(std::uint8_t IndexPos, std::int32_t Value);
  std::int32_t GetDataRootPageNumber(std::uint8_t IndexPos) const;
  void SetDataRootPageNumber(std::uint8_t IndexPos, std::int32_t Value);
  // NextFreePage when not 0, else NextEndingPage.
  std::int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(std::int32_t Value);
  // 0, or 1..IOBlocksUsed.
  bool ValidPageNumber(std::int32_t PageNum) const;

  // ---- definitions ------------------------------------------------------------
  // 24,576 bytes at offset 512 in one read (deciphered for an encrypted
  // table); definitions 0..IndexCount and 31 are taken, the others zero;
  // clean.
  void ReadIndexDefinitions();
  // When Force or dirty: a zero-filled 24,576-byte image holding
  // definitions 0..IndexCount and 31 (enciphered for an encrypted table) at
  // offset 512, flushed to the operating system when the session's
  // ForceBufferFlush is set; clean; true. Otherwise false.
  bool WriteIndexDefinitions(bool Force);
  // The definition in memory. IndexPos 0..31, else 8965.
  const TIndexDefinition& GetIndexDefinition(std::uint8_t IndexPos) const;
  // Copies name, KeySize, the descending, case, unique and compression
  // settings, NoKeyStatistics, KeyFieldCount, KeyFields and
  // KeyDescendingFields; clears IndexChanged and EmptySpace; the index's
  // root page becomes 0; header and definitions dirty.
  void SetIndexDefinition(std::uint8_t IndexPos, const TIndexDefinition& Buffer);
  // Copies only the name, KeyFields and KeyDescendingFields; definitions
  // dirty.
  void UpdateIndexDefinition(std::uint8_t IndexPos, const TIndexDefinition& Buffer);
  // Position 0 from NewIndexDefinition, always unique, root and data root 0.
  // Raises (index name "Primary") 9993 when a user-defined primary index
  // exists, 9487 for more than 128 key fields, 12292 naming a BLOB key
  // field.
  void AddPrimaryIndex(const TIndexDefinition& NewIndexDefinition);
  // IndexCount + 1 and the definition at that position, root and data root
  // 0. Raises, naming the index: 9487 when 30 secondary indexes exist or
  // more than 128 key fields are given; 10010 for an empty name; 10022 for
  // a name not starting with a letter, an underscore or a character 128 to
  // 254; 10027 when a secondary index of the same trimmed name (ignoring
  // case) exists; 12292 for a BLOB key field.
  void AddSecondaryIndex(const TIndexDefinition& NewIndexDefinition);
  // With AdjustIndexDefinitions and IndexPos 1..30: positions IndexPos + 1
  // to 30 move down one place (definitions, root and data root pages),
  // position 30 is cleared and IndexCount - 1. Otherwise: the automatic
  // primary index at 0 is left alone; any other index's root page becomes
  // 0, and a user-defined primary index is replaced by the automatic one.
  // Header and definitions dirty in every case.
  void DeleteIndex(std::uint8_t IndexPos, bool AdjustIndexDefinitions);
  // A definition among 0..IndexCount has that name, ignoring case.
  bool IndexExists(const std::string& NewName) const;

  // ---- pages ----------------------------------------------------------------------
  // GetBuffer for page PageNum as a TPage. False (and no page) only when
  // change detection found another user's change. A cached page whose last
  // read found it damaged is put back and raises 8965.
  bool GetPage(TDataCursor* DataCursor, std::uint8_t DefinitionPos, std::int32_t PageNum,
               TPage*& PageToGet);

  // ---- remote tables ------------------------------------------------------------------
  // The header (512 bytes), then definitions 0..IndexCount and 31 (768
  // bytes each) from the session's reply. A value of another size raises
  // 15002; an IndexCount above 30 raises 8961.
  void UnpackStaticTableInfo();

  // ---- the cache's slots ----------------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBufferObject() override;
  // Raises 8965 naming table and database.
  [[noreturn]] void RaiseCorruptError() override;
  // 9479 when FileSize exceeds the engine's MaximumFileSize.
  void CheckSizeLimit() override;
  void IncrementNextEnding() override;
  std::int32_t CalculateBufferCount() override;
  std::int32_t CalculateReadAheadBuffers() override { return 1; }
  std::int32_t IOBlockSize() const override { return FPageSize; }
  std::int32_t BufferSize() const override {
    return FPageSize > kPageHeaderSize ? FPageSize - kPageHeaderSize : 0;
  }
  std::int64_t HeaderSize() const override { return kIndexFileHeaderSize; }
  std::int32_t IOBlocksUsed() const override;
  std::int32_t LastUpdateStamp() const override { return FHeader.UpdateStamp; }
  std::int32_t MRUBuffers() const override { return 2; }
  std::int32_t BufferExpand() const override { return 4; }

 private:
  // Raises Code naming table and database (and Index, when given).
  [[noreturn]] void RaiseTableError(TEngineErrorCode Code, const std::string& FieldName = {},
                                    const std::string& IndexName = {}) const;
  void CheckPos(std::uint8_t IndexPos) const;
  // Takes IndexPageSize from the data header. Outside the allowed range a
  // new file raises 9487; an existing one is opened with the default page
  // size, so that an open for repair reaches the data header's repair (a
  // normal open refuses the header in the data file's CheckHeader).
  void TakePageSize(bool Opening);
  // Whole pages after the header area in a file of FileSize bytes.
  std::int64_t PagesInFile(std::int64_t FileSize) const;
  void MarkHeaderDirty() { FHeader.IsDirty = 1; }
  // Raises 12292 naming the first BLOB key field of Definition.
  void CheckKeyFields(const TIndexDefinition& Definition, const std::string& IndexName);
  // The automatic primary index's definition.
  static void MakeAutoPrimaryIndex(TIndexDefinition& Definition);

  TTableFileOwner* const FOwner;
  TIndexHeader FHeader{};
  bool FIndexesAreDirty = false;
  TIndexDefinition FIndexDefinitions[kIndexDefinitionCount]{};
  std::int32_t FPageSize = 0;
};

}  // namespace tarvel
