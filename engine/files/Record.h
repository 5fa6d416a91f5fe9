#pragma once
// TRecord: the cache buffer of one physical record of a data file
// (TDataFile). Its bytes are the record's RecordLength bytes.
//
// Record layout (RecordLength bytes, a multiple of 8; integers little-endian):
//
//   Offset Width Content
//   0      1     status: 0 in use, 1 deleted (in the free chain),
//                3 appended or modified in the cache table of cached updates
//   1      4     status 1: next free record (0 ends the chain);
//                otherwise the record's own number (OriginalNumber)
//   5      4     record ID (system field RecordID)
//   9      16    record hash (system field RecordHash): MD5 of bytes 25..end
//   25     ...   the fields, each at its Offset: a flag byte (1 = has a
//                value, 0 = NULL) followed by DataSize value bytes
//
// Embedded in the on-disk data structures: do not change.
//
// For an encrypted table the whole record is enciphered on disk as one unit:
// Read deciphers the file bytes before taking them, Write enciphers the copy
// it hands out.
//
// Threads: belongs to its file; used by the table's session thread only.

#include <cstdint>

#include "engine/files/Buffer.h"
#include "engine/base/EngineTypes.h"

namespace tarvel {

class TDataFile;

// Record status byte values.
constexpr std::uint8_t kRecordInUse = 0;
constexpr std::uint8_t kRecordDeleted = 1;
constexpr std::uint8_t kRecordCached = 3;
// Bytes before the first field: status, number, ID and hash.
constexpr std::int32_t kRecordHeaderSize = 25;

class TRecord : public TBuffer {
 public:
  // REQUIRES: Owner is a TDataFile. The memory always holds at least the
  // 25 bytes of the record header, so the properties below stay inside it
  // whatever RecordLength the header gives.
  explicit TRecord(TDataFile* Owner);

  std::uint8_t Status() const;
  void SetStatus(std::uint8_t Value);  // marks dirty
  // Bytes 1-4 while the status is 1 (deleted), else 0.
  std::int32_t NextFreeNumber() const;
  void SetNextFreeNumber(std::int32_t Value);  // marks dirty
  std::int32_t OriginalNumber() const;
  void SetOriginalNumber(std::int32_t Value);  // does not mark dirty
  std::int32_t ID() const;
  void SetID(std::int32_t Value);  // marks dirty
  TMD5Digest Hash() const;
  void SetHash(const TMD5Digest& Value);  // marks dirty

  // ReadBuffer holds the file's RecordLength bytes: deciphered (encrypted
  // table) into a copy, then taken as TBuffer::Read takes them.
  void Read(const std::uint8_t* ReadBuffer) override;
  // Copies out as TBuffer::Write, then enciphers the copy (encrypted table).
  void Write(std::uint8_t* WriteBuffer) override;

 private:
  TDataFile* DataFile() const;
};

}  // namespace tarvel
