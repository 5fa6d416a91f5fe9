// TDataCursor: table streams, the byte image of a cursor's records that
// saving and loading tables, cached updates and remote cursors move.
//
// Table stream (integers little-endian). Embedded in saved streams and in
// the remote protocol: do not change.
//
//   Part           Size  Content
//   signature      16    the engine's signature digest (the digest of the
//                        default signature text is accepted too)
//   version        8     the writer's engine version x 10,000 (43,200 = 4.32)
//   field count    2     number of field entries, at most 1,024
//   field entries        per field: data type (1), data size (2; 1 byte in
//                        streams below version 4.02), data decimals (1),
//                        name length (1), name bytes
//   records              until the end of the data
//
// A record, in modes 1 and 2 preceded by its header:
//
//   record number  4     the record's physical number in the source
//                        (bytes 1-4 of a cache record: 0 for one inserted there)
//   record ID      4
//   record hash    16    only in streams of version 4.18 and later
//   status         1     0 in use, 1 deleted, 3 changed in a cache
//
// then, per field entry: a not-null byte (1 a value follows, 0 NULL) and
// the value: a BLOB as a 4-byte length and that many bytes (uncompressed),
// any other type as the entry's data-size bytes of the stored value.
//
// Loading checks the whole stream before it writes anything: a stream cut
// short inside a record, or one whose counts and lengths do not fit the
// data, raises 11312 and leaves the table as it was.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorProgress.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/expr/ValueConversion.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// The version this engine writes, and the versions the layout changed at.
constexpr Currency kStreamVersion = 43200;
constexpr Currency kTwoByteSizeVersion = 40200;
constexpr Currency kRecordHashVersion = 41800;
// The first server version that takes the mode and error flags.
constexpr Currency kStreamModeVersion = 41700;
constexpr std::int32_t kMaxStreamFields = 1024;
constexpr std::size_t kStagingSize = 65536;

struct TStreamField {
  std::uint8_t DataType = 0;
  std::uint16_t DataSize = 0;
  std::uint8_t DataDecimals = 0;
  std::string Name;
  std::uint16_t FieldPos = 0;  // the cursor's field of that name
  const TFieldDefinition* Field = nullptr;
};

struct TStreamRecordHeader {
  std::int32_t Number = 0;
  std::int32_t ID = 0;
  TMD5Digest Hash{};
  std::uint8_t Status = kRecordInUse;
};

// Reads a stream front to back; every read is checked against what is left.
class TStreamReader {
 public:
  TStreamReader(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
  // False, reading nothing, when fewer than Bytes remain.
  bool Take(void* Dest, std::size_t Bytes) {
    if (Bytes > Remaining()) return false;
    if (Dest != nullptr && Bytes > 0) std::memcpy(Dest, FData + FPos, Bytes);
    FPos += Bytes;
    return true;
  }
  const std::uint8_t* Here() const { return FData + FPos; }
  std::size_t Remaining() const { return FSize - FPos; }
  std::size_t Position() const { return FPos; }
  std::size_t Size() const { return FSize; }
  void Rewind(std::size_t Position) { FPos = std::min(Position, FSize); }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

// Collects output in a staging buffer of 65,536 bytes that goes to the
// result whenever the next piece would not fit; BLOB bytes go straight to
// the result.
class TStreamWriter {
 public:
  explicit TStreamWriter(std::vector<std::uint8_t>& Result) : FResult(Result) {
    FResult.clear();
    FStaging.reserve(kStagingSize);
  }
  void Put(const void* Bytes, std::size_t Count) {
    if (FStaging.size() + Count > kStagingSize) Flush();
    const auto* p = static_cast<const std::uint8_t*>(Bytes);
    if (Count > kStagingSize) FResult.insert(FResult.end(), p, p + Count);
    else FStaging.insert(FStaging.end(), p, p + Count);
  }
  template <typename T>
  void PutValue(T Value) {
    Put(&Value, sizeof(Value));
  }
  void PutDirect(const void* Bytes, std::size_t Count) {
    Flush();
    const auto* p = static_cast<const std::uint8_t*>(Bytes);
    FResult.insert(FResult.end(), p, p + Count);
  }
  void Flush() {
    FResult.insert(FResult.end(), FStaging.begin(), FStaging.end());
    FStaging.clear();
  }

 private:
  std::vector<std::uint8_t>& FResult;
  std::vector<std::uint8_t> FStaging;
};

// Runs a clean-up step of a failure path; the failure is the one reported.
template <typename TCleanup>
void StreamsCleanupQuietly(TCleanup Cleanup) {
  try {
    Cleanup();
  } catch (...) {
  }
}

[[noreturn]] void StreamError(const TDataCursor& Cursor, const char* Message) {
  Cursor.RaiseCursorError(TARVEL_LOADSTREAMERROR, {}, {}, Message);
}

// The signature, version, field count and field entries; each entry is
// matched by name with a field of the cursor (9985 when there is none).
Currency ReadStreamHeader(TDataCursor& Cursor, TStreamReader& Reader,
                          std::vector<TStreamField>& Fields, bool SkipUnknown,
                          TCursorProgress& Progress) {
  TMD5Digest signature{};
  if (!Reader.Take(&signature, sizeof(signature)))
    StreamError(Cursor, "Invalid signature in stream data");
  TMD5Digest defaultDigest{};
  MD5String(TDataEngine::kDefaultSignature, defaultDigest);
  if (!(signature == GetDataEngine().SignatureDigest()) && !(signature == defaultDigest))
    StreamError(Cursor, "Invalid signature in stream data");
  std::int64_t version = 0;
  if (!Reader.Take(&version, sizeof(version)))
    StreamError(Cursor, "Invalid engine version number in stream data");
  std::uint16_t count = 0;
  if (!Reader.Take(&count, sizeof(count)) || count > kMaxStreamFields)
    StreamError(Cursor, "Invalid field count in stream data");
  Fields.assign(count, TStreamField{});
  for (TStreamField& entry : Fields) {
    bool whole = Reader.Take(&entry.DataType, 1);
    if (version < kTwoByteSizeVersion) {
      std::uint8_t size = 0;
      whole = whole && Reader.Take(&size, 1);
      entry.DataSize = size;
    } else {
      whole = whole && Reader.Take(&entry.DataSize, 2);
    }
    std::uint8_t nameLength = 0;
    whole = whole && Reader.Take(&entry.DataDecimals, 1) && Reader.Take(&nameLength, 1);
    if (whole) {
      entry.Name.resize(nameLength);
      whole = Reader.Take(entry.Name.data(), nameLength);
    }
    if (!whole) StreamError(Cursor, "Invalid field definitions in stream data");
    // A cache table lacks the source's hidden fields: their values are read over.
    if (!SkipUnknown || Cursor.FieldExists(entry.Name)) {
      entry.Field = Cursor.GetFieldDefinitionByName(entry.Name);
      entry.FieldPos = entry.Field->FieldPos;
    }
    Progress.Report(static_cast<std::int64_t>(Reader.Position()),
                    static_cast<std::int64_t>(Reader.Size()));
  }
  return version;
}

// Reads one record: its header (modes 1 and 2) and its values. With
// Record null nothing is stored: the values are only checked to be there
// (the check of the whole stream before the first change). A deleted
// record's values are read over but not stored.
void ReadStreamRecord(TDataCursor& Cursor, TStreamReader& Reader,
                      const std::vector<TStreamField>& Fields, std::uint8_t Mode, bool HasHash,
                      TStreamRecordHeader& Header, std::uint8_t* Record) {
  Header = TStreamRecordHeader{};
  if (Mode != 0) {
    const bool whole = Reader.Take(&Header.Number, 4) && Reader.Take(&Header.ID, 4) &&
                       (!HasHash || Reader.Take(&Header.Hash, sizeof(Header.Hash))) &&
                       Reader.Take(&Header.Status, 1);
    if (!whole) StreamError(Cursor, "Invalid record header in stream data");
    // A record kept with its ID needs one the engine could have given and
    // that leaves the table a next one: the largest 32-bit number would be
    // the table's last ID, which verification rightly calls invalid.
    if (Mode == 1 && Header.Status != kRecordDeleted &&
        (Header.ID <= 0 || Header.ID == INT32_MAX))
      StreamError(Cursor, "Invalid record header in stream data");
  }
  const bool store = Record != nullptr && Header.Status != kRecordDeleted;
  std::vector<std::uint8_t> value;
  for (const TStreamField& entry : Fields) {
    std::uint8_t notNull = 0;
    if (!Reader.Take(&notNull, 1)) StreamError(Cursor, "Invalid NULL byte in stream data");
    if (notNull == 0) {
      if (store && entry.Field != nullptr)
        Cursor.PutField(entry.FieldPos, Record, nullptr, false, false);
      continue;
    }
    if (entry.DataType == dtBlob) {
      std::int32_t length = 0;
      if (!Reader.Take(&length, 4)) StreamError(Cursor, "Invalid BLOB field size in stream data");
      const std::uint8_t* bytes = Reader.Here();
      if (length < 0 || !Reader.Take(nullptr, static_cast<std::size_t>(length)))
        StreamError(Cursor, "Invalid BLOB data value in stream data");
      if (entry.Field == nullptr) continue;
      const TFieldDefinition& field = *entry.Field;
      if (field.DataType == dtBlob) {
        if (!store) continue;
        std::int32_t size = 0;
        Cursor.OpenBlob(entry.FieldPos, Record, 2, false, true, size, false);
        if (length > 0) Cursor.PutBlob(entry.FieldPos, Record, 0, bytes, length, false);
        continue;
      }
      // A BLOB entry fills a text field with its bytes; no other field
      // takes it.
      if (field.DataType != dtString) StreamError(Cursor, "Invalid data value in stream data");
      if (!store) continue;
      value.assign(static_cast<std::size_t>(field.DataSize) + 1, 0);
      std::memcpy(value.data(), bytes,
                  std::min<std::size_t>(static_cast<std::size_t>(length), field.DataSize));
      Cursor.PutField(entry.FieldPos, Record, value.data(), false, false);
      continue;
    }
    const std::uint8_t* bytes = Reader.Here();
    if (!Reader.Take(nullptr, entry.DataSize)) StreamError(Cursor, "Invalid data value in stream data");
    if (entry.Field == nullptr) continue;
    const TFieldDefinition& field = *entry.Field;
    if (field.DataType == dtBlob) StreamError(Cursor, "Invalid data value in stream data");
    // Values of a deleted record are read over. The others are converted
    // in the checking pass too, so that a value no field can take refuses
    // the stream before its first record is written.
    if (Header.Status == kRecordDeleted) continue;
    value.assign(std::max<std::size_t>({entry.DataSize, field.DataSize, kValueTextSize}) + 1, 0);
    std::memcpy(value.data(), bytes, entry.DataSize);
    if ((entry.DataType != field.DataType || entry.DataSize != field.DataSize) &&
        !ConvertDataValue(entry.DataType, entry.DataSize, entry.DataDecimals, field.DataType,
                          field.DataSize, field.DataDecimals, value.data()))
      StreamError(Cursor, "Invalid data value in stream data");
    if (!store) continue;
    Cursor.PutField(entry.FieldPos, Record, value.data(), false, false);
  }
}

// Makes the cursor walk its physical records without a range for the
// duration (mode 2); the destructor puts index, range and filter state back.
class TPhysicalOrder {
 public:
  TPhysicalOrder(TDataCursor& Cursor, bool Active)
      : FCursor(Cursor), FActive(Active), FIndexPos(Cursor.IndexPos()),
        FRangeInEffect(Cursor.RangeInEffect()) {
    if (!FActive) return;
    FCursor.InternalSetIndexPos(kNoIndexPos);
    FCursor.SetRangeInEffect(false);
    FCursor.UpdateFiltersInEffect();
    FCursor.RefreshRangeAndFilters();
  }
  ~TPhysicalOrder() {
    if (!FActive) return;
    FCursor.InternalSetIndexPos(FIndexPos);
    FCursor.SetRangeInEffect(FRangeInEffect);
    FCursor.UpdateFiltersInEffect();
  }
  TPhysicalOrder(const TPhysicalOrder&) = delete;
  TPhysicalOrder& operator=(const TPhysicalOrder&) = delete;

 private:
  TDataCursor& FCursor;
  bool FActive;
  std::uint8_t FIndexPos;
  bool FRangeInEffect;
};

}  // namespace

// ---- saving ------------------------------------------------------------------------------------

void TDataCursor::SaveToStream(std::vector<std::uint8_t>& DestBuffer, std::uint8_t Mode,
                               bool SendProgress) {
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_SAVETOSTREAM,
        [&] {
          PackPositionBlock();
          if (RemoteEngineVersion() >= kStreamModeVersion) Pack(&Mode, 1);
          const std::uint8_t progress = SendProgress ? 1 : 0;
          Pack(&progress, 1);
        },
        [&] {
          std::int32_t size = 0;
          if (Unpack(&size, 4) != 4 || size < 0)
            GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          DestBuffer.assign(static_cast<std::size_t>(size), 0);
          if (Unpack(DestBuffer.data(), size) != size)
            GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackCursorInfo();
        });
    return;
  }

  TStreamWriter out(DestBuffer);
  TCursorProgress progress(*this);
  TPhysicalOrder order(*this, Mode == 2);
  out.Put(&GetDataEngine().SignatureDigest(), sizeof(TMD5Digest));
  out.PutValue<std::int64_t>(kStreamVersion);
  out.PutValue<std::uint16_t>(FFieldCount);
  for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
    const TFieldDefinition* field = GetFieldDefinitionByPos(pos);
    const std::string name = GetShortString(field->FieldName, kMaxFieldNameLength);
    out.PutValue<std::uint8_t>(field->DataType);
    out.PutValue<std::uint16_t>(field->DataSize);
    out.PutValue<std::uint8_t>(field->DataDecimals);
    out.PutValue<std::uint8_t>(static_cast<std::uint8_t>(name.size()));
    out.Put(name.data(), name.size());
  }

  std::vector<std::uint8_t> record(FRecordSize);
  std::vector<std::uint8_t> blob;
  // One record: header (modes 1 and 2) and values. A deleted record (mode
  // 2) keeps its values but its BLOBs are gone: they are written as NULL.
  auto writeRecord = [&](std::uint8_t* Buffer) {
    const bool deleted = GetRecordStatus(Buffer) == kRecordDeleted;
    if (Mode != 0) {
      out.PutValue<std::int32_t>(GetRecordNo(Buffer));
      out.PutValue<std::int32_t>(GetRecordID(Buffer));
      const TMD5Digest hash = GetRecordHash(Buffer);
      out.Put(&hash, sizeof(hash));
      out.PutValue<std::uint8_t>(GetRecordStatus(Buffer));
    }
    for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
      const TFieldDefinition& field = CheckedField(GetFieldDefinitionByPos(pos), FRecordSize);
      bool isBlank = false;
      GetField(pos, Buffer, nullptr, isBlank);
      if (field.DataType == dtBlob && deleted) isBlank = true;
      out.PutValue<std::uint8_t>(isBlank ? 0 : 1);
      if (isBlank) continue;
      if (field.DataType == dtBlob) {
        std::int32_t size = 0;
        OpenBlob(pos, Buffer, 1, false, true, size, false);
        try {
          blob.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
          std::int32_t actual = 0;
          if (size > 0) GetBlob(pos, Buffer, 0, blob.data(), size, actual, false);
          out.PutValue<std::int32_t>(actual);
          out.PutDirect(blob.data(), static_cast<std::size_t>(actual));
        } catch (...) {
          FreeBlob(pos, Buffer, false, true);
          throw;
        }
        FreeBlob(pos, Buffer, false, true);
        continue;
      }
      out.Put(Buffer + field.Offset + 1, field.DataSize);
    }
  };

  if (Mode == 2) {
    CheckForChanges();
    try {
      const std::int32_t used = FDataTable->PhysicalRecordsUsed();
      for (std::int32_t number = 1; number <= used; ++number) {
        TRecord* slot = nullptr;
        while (!GetRecord(number, false, 0, slot, true)) {
        }
        std::memset(record.data(), 0, record.size());
        std::memcpy(record.data(), slot->Buffer(),
                    std::min<std::size_t>(record.size(), static_cast<std::size_t>(slot->Size())));
        PutRecord(slot);
        // Outside a cache a deleted record is a free slot whose bytes 1-4
        // link the free chain: no change to hand on.
        const std::uint8_t status = GetRecordStatus(record.data());
        if (status != kRecordInUse && (status != kRecordDeleted || FCachedUpdates))
          writeRecord(record.data());
        progress.Report(number, used);
      }
    } catch (...) {
      ReadUnlockTable();
      throw;
    }
    ReadUnlockTable();
  } else {
    const std::int32_t total = RecordCount();
    std::int32_t written = 0;
    SetToBegin();
    while (GetNextRecord(record.data()) == 0) {
      PutRecordNo(PhysicalRecordNumber(), record.data());
      writeRecord(record.data());
      progress.Report(++written, total);
    }
  }
  out.Flush();
  progress.Finish();
}

// ---- loading -----------------------------------------------------------------------------------

void TDataCursor::LoadFromStream(const std::uint8_t* SourceBuffer, std::int32_t SourceBufferSize,
                                 std::uint8_t Mode, bool SendProgress, bool SendErrors) {
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_LOADFROMSTREAM,
        [&] {
          PackPositionBlock();
          const std::int32_t size = std::max(SourceBufferSize, 0);
          Pack(&size, 4);
          Pack(SourceBuffer, size);
          const bool newServer = RemoteEngineVersion() >= kStreamModeVersion;
          if (newServer) Pack(&Mode, 1);
          std::uint8_t flag = SendProgress ? 1 : 0;
          Pack(&flag, 1);
          flag = SendErrors ? 1 : 0;
          if (newServer) Pack(&flag, 1);
        },
        [&] {
          UnpackCursorInfo();
        });
    return;
  }

  TCursorProgress progress(*this);
  if (SourceBufferSize < 1 || SourceBuffer == nullptr) {
    progress.Finish();
    return;
  }
  TStreamReader reader(SourceBuffer, static_cast<std::size_t>(SourceBufferSize));
  std::vector<TStreamField> fields;
  const Currency version = ReadStreamHeader(*this, reader, fields, FStreamSkipsUnknownFields, progress);
  // The cursor's fields the stream gives values for; a modify keeps the
  // destination's values of the others.
  std::vector<bool> covered(static_cast<std::size_t>(FFieldCount) + 1, false);
  for (const TStreamField& entry : fields)
    if (entry.Field != nullptr && entry.FieldPos <= FFieldCount) covered[entry.FieldPos] = true;
  const bool hasHash = version >= kRecordHashVersion;
  if (Mode == 0 && fields.empty() && reader.Remaining() > 0)
    StreamError(*this, "Invalid field count in stream data");

  // Every record must be whole before the first one is written.
  const std::size_t firstRecord = reader.Position();
  TStreamRecordHeader header;
  while (reader.Remaining() > 0) ReadStreamRecord(*this, reader, fields, Mode, hasHash, header, nullptr);
  reader.Rewind(firstRecord);

  if (reader.Remaining() > 0) {
    TPhysicalOrder order(*this, Mode == 2);
    const bool savedSuppress = FSuppressRecordIDs;
    FSuppressRecordIDs = Mode == 1;
    std::vector<std::uint8_t> record(FRecordSize);
    std::vector<std::uint8_t> old(FRecordSize);
    try {
      while (reader.Remaining() > 0) {
        InitRecord(record.data());
        ReadStreamRecord(*this, reader, fields, Mode, hasHash, header, record.data());
        if (Mode != 0 && !hasHash && header.Status != kRecordDeleted)
          header.Hash = CalcRecordHash(record.data());
        if (Mode == 0) {
          AppendRecord(record.data(), false, true, false, false, false);
        } else if (Mode == 1) {
          // A deleted record has no values to keep.
          if (header.Status != kRecordDeleted) {
            PutRecordNo(header.Number, record.data());
            PutRecordID(header.ID, record.data());
            PutRecordHash(header.Hash, record.data());
            AppendRecord(record.data(), false, false, false, false, true);
          }
        } else if (header.Number != 0 || header.Status != kRecordDeleted) {
          PutRecordID(header.ID, record.data());
          PutRecordHash(header.Hash, record.data());
          ApplyStreamChange(header.Number, header.Status, record.data(), old.data(), covered);
        }
        if (BlobFieldCount() > 0) FreeAllBlobs(false, true);
        progress.Report(static_cast<std::int64_t>(reader.Position()),
                        static_cast<std::int64_t>(reader.Size()));
      }
    } catch (...) {
      FSuppressRecordIDs = savedSuppress;
      StreamsCleanupQuietly([&] {
        if (BlobFieldCount() > 0) FreeAllBlobs(false, true);
      });
      throw;
    }
    FSuppressRecordIDs = savedSuppress;
  }
  // Every mode refreshes: an exclusive cursor would otherwise go on with
  // the record count it had before the load.
  ForceRefresh();
  progress.Finish();
}

// One change of a mode-2 stream, tried again while the cache-error
// handling answers 2. Number: the destination's physical record (0 for an
// append); Record: the stream's values with its ID and hash.
void TDataCursor::ApplyStreamChange(std::int32_t Number, std::uint8_t Status,
                                    std::uint8_t* Record, std::uint8_t* Old,
                                    const std::vector<bool>& Covered) {
  const std::uint8_t operation = Number == 0 ? 0 : (Status == kRecordDeleted ? 2 : 1);
  bool retrying = false;
  for (;;) {
    std::memset(Old, 0, FRecordSize);
    bool locked = false;
    try {
      if (operation == 0) {
        AppendRecord(Record, false, true, false, false, false);
      } else {
        GoToPhysicalRecord(Number);
        if (operation == 2) {
          if (GetCurrentRecord(Old, false) != 0 || PhysicalRecordNumber() != Number)
            RaiseCursorError(TARVEL_KEYORRECDELETED);
          DeleteRecord(Record, false);
        } else {
          // The stream's hash is the version the change was based on: a
          // record changed since gives 8708.
          // The record as it is now is the old one, also for a conflict.
          if (GetCurrentRecord(Old, false) != 0) RaiseCursorError(TARVEL_KEYORRECDELETED);
          std::vector<std::uint8_t> probe(Record, Record + FRecordSize);
          locked = true;  // CancelRecord releases what the read may have locked
          if (GetCurrentRecord(probe.data(), true) != 0 || PhysicalRecordNumber() != Number)
            RaiseCursorError(TARVEL_KEYORRECDELETED);
          for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
            if (Covered[pos]) continue;
            const TFieldDefinition& field = CheckedField(GetFieldDefinitionByPos(pos), FRecordSize);
            if (field.ExpressionField != 0) continue;
            std::memcpy(Record + field.Offset, Old + field.Offset,
                        static_cast<std::size_t>(field.DataSize) + 1);
          }
          ModifyRecord(Record, true, false, false);
        }
      }
      return;
    } catch (const EAbort&) {
      if (locked) StreamsCleanupQuietly([&] { CancelRecord(); });
      throw;
    } catch (const std::exception& e) {
      if (locked) StreamsCleanupQuietly([&] { CancelRecord(); });
      std::uint8_t response = 0;
      CacheError(Number, Record, Old, e, operation, retrying, response);
      if (response == 0) throw;
      if (response == 1) throw EAbort();
      if (response != 2) return;
      retrying = true;
    }
  }
}

// Positions a physical-order cursor on record Number and reads it; a
// record that is no longer in use gives 8708.
void TDataCursor::GoToPhysicalRecord(std::int32_t Number) {
  CheckForChanges();
  try {
    if (Number < 1 || Number > FDataTable->PhysicalRecordsUsed())
      RaiseCursorError(TARVEL_KEYORRECDELETED);
    SetToPhysicalRecordNumber(Number);
    RefreshCurrentRecord(0);
    if (PhysicalRecordNumber() != Number ||
        GetRecordStatus(FCurrentRecord->Buffer()) == kRecordDeleted)
      RaiseCursorError(TARVEL_KEYORRECDELETED);
  } catch (...) {
    ReadUnlockTable();
    throw;
  }
  ReadUnlockTable();
}

}  // namespace tarvel
