#pragma once
// TDataFile: the data file of a table (".dat"): its header, its field
// definitions and its records, one record per cache block (TRecord).
//
// File layout (integers little-endian, positions 64-bit):
//
//   +--------------+-----------------------------+----------+----------+---
//   | data header  | FieldCount field definitions| record 1 | record 2 | ...
//   | 512 bytes    | 768 bytes each (TFieldDef.) | RecLen   | RecLen   |
//   +--------------+-----------------------------+----------+----------+---
//   record n starts at 512 + 768 x FieldCount + (n - 1) x RecordLength
//
// The header is never enciphered. For an encrypted table the field
// definition area (as one unit) and each record (as one unit) are
// enciphered with the table's cipher, the chain restarting for every unit.
//
// Data header (TDataHeader, 512 bytes):
//
//   Offset Width Field              Meaning
//   0      4     UpdateStamp        +1 at every header write and stamp update
//   4      4     EmptySpace1        reserved, zero
//   8      1     VersionNum         format version: 6
//   9      16    FileSignature      MD5 digest of the engine signature text
//   25     4     NextFreeRecord     head of the free-record chain, 0 = empty
//   29     4     NextEndingRecord   number the next record appended at the
//                                   end gets (records in the file + 1)
//   33     4     LastRecordID       last record ID issued
//   37     4     LastAutoIncID      last auto-increment value issued
//   41     4     RecordCount        records in use
//   45     2     RecordLength       bytes per physical record
//   47     2     FieldCount         field definitions (1024 at most)
//   49     2     BlobFieldCount     BLOB fields (128 at most)
//   51     4     BlobBlockSize      block size of the table's BLOB file
//   55     4     LastBlobSignature  last BLOB signature issued
//   59     4     IndexPageSize      page size of the table's index file
//   63     8     LastUpdated        IEEE double: local date-time of the last
//                                   header write minus 693,594 days
//   71     101   Description        length byte + up to 100 characters
//   172    1     Encrypted          1 when the table is encrypted
//   173    16    Digest             encrypted table: MD5 of the password,
//                                   enciphered with the cipher keyed by it
//   189    4     LocaleID           0 = the engine's standard order
//   193    2     UserMajorVersion   kept for the application
//   195    2     UserMinorVersion   kept for the application
//   197    1     IsDirty            in-memory flag, written as it stands
//   198    314   EmptySpace2        reserved, zero
//
// Embedded in the on-disk data structures: do not change.
//
// Record IDs and BLOB signatures are issued by raising the header's last
// value by one, wrapping from 2,147,483,647 to 1.
//
// Free-record chain (walked by the cursor's record access): deleting record
// n sets its status 1, its next-free number to the current head (0 when the
// chain was empty) and the head to n; an append takes
// GetNextFreeRecordNumber, and the head moves to that record's next-free
// number (0 for a block appended at the end).
//
// Lock bytes (64-bit offsets beyond any data, from the engine's settings):
// record n is the byte RecordLockByte - n; the table lock covers every
// record byte (RecordLockRange bytes from RecordLockByte - RecordLockRange);
// semaphore n is the byte SemaphoreLockByte - n.
//
// Ownership: made and owned by the shared open table (TTableFileOwner),
// which decides when headers, definitions and buffers are written.
// Threads: used by the table's session thread only; header and definition
// transfers hold the base file's file section.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/BufferedFile.h"
#include "engine/base/EngineTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldDefinition.h"
#include "engine/files/Record.h"
#include "engine/files/TableFileOwner.h"

namespace tarvel {

#pragma pack(push, 1)
struct TDataHeader {
  std::int32_t UpdateStamp;
  std::int32_t EmptySpace1;
  std::uint8_t VersionNum;
  std::uint8_t FileSignature[16];
  std::int32_t NextFreeRecord;
  std::int32_t NextEndingRecord;
  std::int32_t LastRecordID;
  std::int32_t LastAutoIncID;
  std::int32_t RecordCount;
  std::uint16_t RecordLength;
  std::uint16_t FieldCount;
  std::uint16_t BlobFieldCount;
  std::int32_t BlobBlockSize;
  std::int32_t LastBlobSignature;
  std::int32_t IndexPageSize;
  double LastUpdated;
  std::uint8_t Description[101];
  std::uint8_t Encrypted;
  std::uint8_t Digest[16];
  std::int32_t LocaleID;
  std::uint16_t UserMajorVersion;
  std::uint16_t UserMinorVersion;
  std::uint8_t IsDirty;
  std::uint8_t EmptySpace2[314];
};
#pragma pack(pop)
static_assert(sizeof(TDataHeader) == 512);

// Limits of the format. Embedded in the on-disk data structures.
constexpr std::int32_t kDataHeaderSize = 512;
constexpr std::int32_t kFieldDefinitionSize = 768;
constexpr std::uint8_t kTableVersion = 6;
constexpr std::int32_t kMaxFieldCount = 1024;
constexpr std::int32_t kMaxBlobFieldCount = 128;
constexpr std::int32_t kMaxRecordLength = 65534;
// Days between 1 January of year 1 and 30 December 1899: LastUpdated is kept
// on disk with this subtracted.
constexpr double kLastUpdatedBias = 693594.0;
// System field numbers (FieldNum 65535 and 65534).
constexpr std::uint16_t kRecordIDFieldNum = 65535;
constexpr std::uint16_t kRecordHashFieldNum = 65534;

// Lengths of the texts in a field definition and a data header (without
// their length byte).
constexpr std::uint8_t kMaxFieldNameLength = 60;
constexpr std::uint8_t kMaxDescriptionLength = 100;

// A length-prefixed text field (length byte + up to MaxLength characters):
// read with the length cut to MaxLength, write cut to MaxLength.
std::string GetShortString(const std::uint8_t* Field, std::uint8_t MaxLength);
void SetShortString(std::uint8_t* Field, std::uint8_t MaxLength, const std::string& Text);

// The record length of a set of field definitions: 25 + the sum of
// (1 + DataSize) over the stored (non-expression) fields, rounded up to a
// multiple of 8. 64-bit, so any input is safe to compute.
std::int64_t CalculateRecordLength(std::int32_t Count, const TFieldDefinition* Definitions);

class TDataFile : public TBufferedFile {
 public:
  // A local file starts with clean field definitions; the two system
  // definitions are filled. REQUIRES: Owner outlives the file.
  explicit TDataFile(TTableFileOwner* Owner);
  ~TDataFile() override;

  TTableFileOwner* Owner() const { return FOwner; }
  std::string ProperFileName() const override;

  // Creates the file, zeroes the header and definitions, sets version 6,
  // the engine's signature digest and NextEndingRecord 1; header dirty.
  void CreateFile() override;
  // Opens the file and reads and checks the header (version: 12035 for
  // versions 0 to 5, else 12036; signature 12036; FieldCount above 1024:
  // 8961; an encrypted table's digest through the owner), then reads the
  // field definitions and initialises the cache. A failed open closes the
  // file again.
  void OpenFile() override;
  // Frees the field definitions and closes (buffers freed).
  void CloseFile() override;

  // ---- header ---------------------------------------------------------------
  void ReadHeader() override;
  bool WriteHeader(bool ForceHeader) override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  bool CheckForChanges() override;
  // Reads the stamp alone (from the file's view of its header where it has
  // one) and changes nothing.
  bool StampMovedInFile() override;
  // The header and field rules (HeaderCheckData.cpp): CheckHeader raises
  // TARVEL_HEADERCORRUPT at the first broken rule (TARVEL_CANNOTLOADLDDRV
  // for a locale the system does not know). RepairHeader logs one line per
  // problem through the owner's DoLog, fixes the in-memory header and
  // definitions unless VerifyOnly (cutting a partial record off the file's
  // end), and returns true only when nothing was wrong; what it fixed
  // passes CheckHeader. Both recompute DataSize and DataDecimals of every
  // definition.
  void CheckHeader() override;
  bool RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) override;
  void GetHeader(TDataHeader& Header) const { Header = FHeader; }
  void UpdateHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                    std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                    const std::uint8_t (&NewDigest)[16], const std::string& NewDescription,
                    std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                    std::int32_t NewLastAutoIncID);

  // ---- header properties ----------------------------------------------------------
  std::string Description() const;
  // Date-time (days since 30 December 1899) of the last header write.
  TDateTime LastUpdated() const;
  bool Encrypted() const { return FHeader.Encrypted != 0; }
  std::int32_t RecordCount() const { return FHeader.RecordCount; }
  void SetRecordCount(std::int32_t Value);
  std::uint16_t FieldCount() const { return FHeader.FieldCount; }
  std::uint16_t BlobFieldCount() const { return FHeader.BlobFieldCount; }
  std::int32_t BlobBlockSize() const { return FHeader.BlobBlockSize; }
  std::int32_t IndexPageSize() const { return FHeader.IndexPageSize; }
  std::int32_t LocaleID() const { return FHeader.LocaleID; }
  std::uint16_t UserMajorVersion() const { return FHeader.UserMajorVersion; }
  std::uint16_t UserMinorVersion() const { return FHeader.UserMinorVersion; }
  std::uint8_t VersionNum() const { return FHeader.VersionNum; }
  std::int32_t RecordLength() const { return FHeader.RecordLength; }
  bool HeaderIsDirty() const { return FHeader.IsDirty != 0; }
  bool FieldsAreDirty() const { return FFieldsAreDirty; }

  // ---- counters (each marks the header dirty when it changes) ----------------------
  void IncRecordCount();
  void DecRecordCount();
  std::int32_t GetLastRecordID() const { return FHeader.LastRecordID; }
  void SetLastRecordID(std::int32_t Value);
  // LastRecordID + 1, wrapping from 2,147,483,647 to 1; stored and returned.
  std::int32_t GetNextRecordID();
  std::int32_t GetLastAutoIncID() const { return FHeader.LastAutoIncID; }
  void SetLastAutoIncID(std::int32_t Value);
  std::int32_t GetLastBlobSignature() const { return FHeader.LastBlobSignature; }
  void SetLastBlobSignature(std::int32_t Value);
  std::int32_t GetNextBlobSignature();
  // Where the next record goes: the free chain's head, else the end.
  std::int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(std::int32_t Value);

  // ---- field definitions --------------------------------------------------------------
  // Replaces all definitions with copies of Definitions[0..Count-1]; counts
  // the BLOB fields (a 129th raises TARVEL_BLOBLIMIT) and computes
  // RecordLength (above 65,534 raises TARVEL_RECTOOBIG); more than 1024
  // definitions raise TARVEL_FLDLIMIT. Header and definitions become dirty.
  // REQUIRES: the Offset values are laid out (VerifyFieldDefinitions).
  void SetFieldDefinitions(std::uint16_t Count, const TFieldDefinition* Definitions);
  void ReadFieldDefinitions();
  bool WriteFieldDefinitions();
  // Position 1..FieldCount, or 65535 / 65534 for the system definitions;
  // null otherwise. The pointers stay valid until the definitions are
  // replaced or the file is closed.
  TFieldDefinition* GetFieldDefinitionByPos(std::uint16_t FieldIndex);
  // By FieldNum (system numbers as above), recording its position in
  // FieldPos; null when none.
  TFieldDefinition* GetFieldDefinitionByNumber(std::uint16_t FieldNum);
  // "RecordID" and "RecordHash" (any letter case) give the system
  // definitions; else the first definition whose name matches ignoring case
  // (FieldPos recorded), or null.
  TFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField);
  // 65535 / 65534 for the system names, else the matching position, 0 when
  // none.
  std::uint16_t GetFieldNumber(const std::string& NameOfField);
  // Replaces FieldNum, FieldName, SubType, Description, Required, Minimum,
  // Maximum and Default of the definition at FieldIndex (1..FieldCount; other
  // positions are ignored); definitions dirty.
  void UpdateFieldDefinitionByPos(std::uint16_t FieldIndex, const TFieldDefinition& Buffer);

  // ---- locks (true on success; never wait) ------------------------------------------
  // Record numbers 1..RecordLockRange and semaphores 1..SemaphoreLockRange;
  // other numbers are refused (false), as their bytes belong to other locks.
  bool LockRecord(std::int32_t RecordToLock);
  bool UnlockRecord(std::int32_t RecordToUnlock);
  // Releases the locks of records First..Last, each held, at once; false,
  // with none released, when any of them is not held.
  bool UnlockRecords(std::int32_t First, std::int32_t Last);
  // Takes the locks of records First..Last at once; false, with none
  // taken, when any of them is held.
  bool LockRecords(std::int32_t First, std::int32_t Last);
  bool LockTable();
  bool UnlockTable();
  // The record locks held through the table lock's bytes while no other
  // process has the file open (TPhysicalFile::EscalateLocks); true when so
  // held. GiveBackRecordLocks leaves the exact record bytes locked again.
  bool EscalateRecordLocks();
  void GiveBackRecordLocks();
  bool LockSemaphore(std::int32_t SemaphoreToLock);
  bool UnlockSemaphore(std::int32_t SemaphoreToUnlock);

  // ---- remote tables -----------------------------------------------------------------
  // Header (512 bytes); from server version 4.16 a password text for the
  // table's password object; then FieldCount definitions of 768 bytes. A
  // parameter of another size raises TARVEL_UNCOMPRESS, a FieldCount above
  // 1024 TARVEL_HEADERCORRUPT.
  void UnpackStaticTableInfo();
  // Physical records used, LastAutoIncID, LastUpdated (plain date-time) and
  // RecordCount, from the session's reply or the cursor's copy of its own.
  void UnpackVariableTableInfo();
  void LocalUnpackVariableTableInfo(TDataCursor* DataCursor);
  // The same four values read by the caller from a reply of its own (a
  // cursor reading a read-ahead reply in one pass); checked as above.
  void TakeVariableTableInfo(std::int32_t RecordsUsed, std::int32_t LastAutoInc,
                             double LastUpdated, std::int32_t RecordCount);

  // ---- cache slots ----------------------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBufferObject() override;
  void RaiseCorruptError() override;
  void CheckSizeLimit() override;
  void IncrementNextEnding() override;
  std::int32_t CalculateBufferCount() override;
  std::int32_t CalculateReadAheadBuffers() override;
  std::int32_t IOBlockSize() const override { return FHeader.RecordLength; }
  std::int32_t BufferSize() const override { return FHeader.RecordLength; }
  std::int64_t HeaderSize() const override;
  std::int32_t IOBlocksUsed() const override;
  std::int32_t LastUpdateStamp() const override { return FHeader.UpdateStamp; }
  std::int32_t MRUBuffers() const override { return 4; }
  std::int32_t BufferExpand() const override { return 64; }
  std::int32_t GetReadAheadCount(TDataCursor* DataCursor, std::uint8_t Direction) override;
  void GetBlocksAhead(TDataCursor* DataCursor, std::uint8_t Direction, std::int32_t Limit,
                      std::vector<std::int32_t>& Numbers) override;

  // Raises Code naming the table and its database.
  [[noreturn]] void RaiseTableError(TEngineErrorCode Code) const;

 private:
  void ZeroHeaderAndDefinitions();
  void MarkHeaderDirty() { FHeader.IsDirty = 1; }
  template <typename ReadParameter>
  void UnpackVariable(ReadParameter&& Read);

  TTableFileOwner* const FOwner;
  TDataHeader FHeader{};
  bool FFieldsAreDirty = false;
  // Positions 1..FieldCount at index 0..FieldCount-1.
  std::vector<std::unique_ptr<TFieldDefinition>> FFieldDefinitions;
  TFieldDefinition FRecordIDField{};
  TFieldDefinition FRecordHashField{};
};

}  // namespace tarvel
