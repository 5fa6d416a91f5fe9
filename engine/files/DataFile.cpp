/*
 * Keeps a table's data file in order: the fixed header, the field definitions stored right after
 * it, and the counters and byte locks that govern the records behind them. Opening reads and
 * checks the header first, then the definitions, and only then sets up the buffers. Setters change
 * the header in memory and mark it dirty; WriteHeader and WriteFieldDefinitions put the two parts
 * on disk separately, and each header write moves an update stamp by which other users of the
 * table notice a change. For a remote table the same header and definitions are filled from the
 * server's replies. The owner object supplies the password check, encryption and read-ahead
 * choices.
 */
#include "engine/files/DataFile.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeCore.h"
#include "engine/base/MD5.h"
#include "engine/base/TextRoutines.h"
#include "engine/files/UpdateStamp.h"

namespace tarvel {

namespace {

// Remote replies and the server's version threshold for the password text.
constexpr Currency kPasswordReplyVersion = 41600;  // 4.16

// Numbers run from 1 to INT32_MAX and then start again at 1, so neither 0 nor a negative number
// follows from a positive one.
std::int32_t NextWrapped(std::int32_t Value) { return Value >= INT32_MAX ? 1 : Value + 1; }

// Copies a length-prefixed text field, cutting its length to MaxLength and
// zeroing the bytes after the text.
void CopyShortString(const std::uint8_t* From, std::uint8_t* To, std::uint8_t MaxLength) {
  // The stored length byte is not relied on: with a MaxLength of 40, a length of 255 is cut to 40.
  // To must have room for MaxLength + 1 bytes, all of which are written.
  const std::uint8_t length = std::min(From[0], MaxLength);
  To[0] = length;
  std::memcpy(To + 1, From + 1, length);
  std::memset(To + 1 + length, 0, MaxLength - length);
}

// The members of a field definition that the file stores; To is expected
// to be zero-filled.
void CopyStoredMembers(const TFieldDefinition& From, TFieldDefinition& To) {
  // Both the reading and the writing of definitions go through this list, so a new stored member
  // has to be added here or it is lost in both directions. Members left out, such as FieldPos,
  // ExpressionTokens and the origin texts, stay zero.
  To.FieldNum = From.FieldNum;
  CopyShortString(From.FieldName, To.FieldName, kMaxFieldNameLength);
  CopyShortString(From.Description, To.Description, kMaxDescriptionLength);
  To.DataType = From.DataType;
  To.SubType = From.SubType;
  To.Length = From.Length;
  To.Decimals = From.Decimals;
  To.DataSize = From.DataSize;
  To.DataDecimals = From.DataDecimals;
  To.Offset = From.Offset;
  To.Required = From.Required;
  To.CharCase = From.CharCase;
  CopyShortString(From.Minimum, To.Minimum, kMaxDescriptionLength);
  CopyShortString(From.Maximum, To.Maximum, kMaxDescriptionLength);
  CopyShortString(From.Default, To.Default, kMaxDescriptionLength);
  To.Compression = From.Compression;
  To.Hidden = From.Hidden;
}

// A definition that came over the wire keeps all its members (a query
// result's origin texts among them) but every text is cut to its field and
// the run-time expression handle, meaningless here, is cleared.
void SanitizeRemoteDefinition(TFieldDefinition& Definition) {
  // Only the length byte is lowered; the text bytes stay as they came, since GetShortString does
  // not look past the length.
  auto cut = [](std::uint8_t* field, std::uint8_t max) {
    if (field[0] > max) field[0] = max;
  };
  cut(Definition.FieldName, kMaxFieldNameLength);
  cut(Definition.Description, kMaxDescriptionLength);
  cut(Definition.Minimum, kMaxDescriptionLength);
  cut(Definition.Maximum, kMaxDescriptionLength);
  cut(Definition.Default, kMaxDescriptionLength);
  cut(Definition.FieldOrigin, kMaxDescriptionLength);
  cut(Definition.FieldDatabaseOrigin, kMaxDescriptionLength);
  Definition.ExpressionTokens = 0;
}

bool SameName(const std::string& A, const std::string& B) {
  return CompareTextInsensitive(A, B) == 0;
}

}  // namespace

// ---- free routines ----------------------------------------------------------------

std::string GetShortString(const std::uint8_t* Field, std::uint8_t MaxLength) {
  const std::uint8_t length = std::min(Field[0], MaxLength);
  return std::string(reinterpret_cast<const char*>(Field + 1), length);
}

// Longer text is cut without an error, and the rest of the field is zeroed so that no part of an
// earlier, longer text stays behind. Field needs MaxLength + 1 bytes.
void SetShortString(std::uint8_t* Field, std::uint8_t MaxLength, const std::string& Text) {
  const std::size_t length = std::min<std::size_t>(Text.size(), MaxLength);
  Field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(Field + 1, Text.data(), length);
  std::memset(Field + 1 + length, 0, MaxLength - length);
}

// Each field that is not an expression field takes its data size plus one byte; expression fields
// take no room in the record. The total, record header included, is rounded up to a multiple of 8:
// 38 gives 45 / 8 * 8 = 40, and 40 stays 40. The sum is 64-bit so that large sizes reach the
// caller's limit check without overflowing.
std::int64_t CalculateRecordLength(std::int32_t Count, const TFieldDefinition* Definitions) {
  std::int64_t length = kRecordHeaderSize;
  for (std::int32_t i = 0; i < Count; ++i)
    if (Definitions[i].ExpressionField == 0) length += 1 + std::int64_t{Definitions[i].DataSize};
  return (length + 7) / 8 * 8;
}

// ---- life ---------------------------------------------------------------------------

TDataFile::TDataFile(TTableFileOwner* Owner) : TBufferedFile(Owner), FOwner(Owner) {
  // The two built-in fields live outside FFieldDefinitions and are found by their reserved numbers
  // or names. Their offsets point into the record's own header: the 4-byte ID takes bytes 5 to 8
  // and the 16-byte hash bytes 9 to 24, so these values must follow any change to that layout.
  FRecordIDField.FieldNum = kRecordIDFieldNum;
  SetShortString(FRecordIDField.FieldName, kMaxFieldNameLength, "RecordID");
  FRecordIDField.DataType = dtInteger;
  FRecordIDField.DataSize = 4;
  FRecordIDField.Offset = 5;

  FRecordHashField.FieldNum = kRecordHashFieldNum;
  SetShortString(FRecordHashField.FieldName, kMaxFieldNameLength, "RecordHash");
  FRecordHashField.DataType = dtBytes;
  FRecordHashField.SubType = stRecordHash;
  FRecordHashField.Length = 16;
  FRecordHashField.DataSize = 16;
  FRecordHashField.Offset = 9;
}

TDataFile::~TDataFile() {
  try {
    // An exception must not leave a destructor, as that would end the program, so errors from
    // closing are dropped here. A caller who wants to see them has to call CloseFile first.
    CloseFile();
  } catch (...) {
    // Destruction goes on; the base class releases what is left.
  }
}

std::string TDataFile::ProperFileName() const { return TableName(); }

// Adds the directory and table name to the error. Callers have no code for the case that it
// returns: they go on as if the check had passed.
void TDataFile::RaiseTableError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), TableName(), {}, {}, {}, {},
                             {}, 0, 0);
}

void TDataFile::ZeroHeaderAndDefinitions() {
  FHeader = TDataHeader{};
  FFieldDefinitions.clear();
  FFieldsAreDirty = false;
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  ZeroHeaderAndDefinitions();
  // The header exists only in memory at this point and is marked dirty; it reaches the file with
  // the next WriteHeader. Record numbers start at 1, so a NextEndingRecord of 1 means that no
  // record is used yet.
  FHeader.VersionNum = kTableVersion;
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), FHeader.FileSignature);
  FHeader.NextEndingRecord = 1;
  MarkHeaderDirty();
}

void TDataFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    // What an earlier open left in memory is dropped before the read, so a failure cannot leave
    // old definitions beside a new header.
    ZeroHeaderAndDefinitions();
    ReadHeader();
    if (FHeader.VersionNum != kTableVersion)
      RaiseTableError(TDataEngine::ValidVersion(FHeader.VersionNum) ? TARVEL_OLDVERSION
                                                                     : TARVEL_BADSIGNATURE);
    // A table is accepted with the signature set in this engine or with the default one, so tables
    // made before the signature was changed from the default still open.
    const TMD5Digest signature = MD5DigestFromBytes(FHeader.FileSignature);
    TMD5Digest defaultDigest;
    MD5String(TDataEngine::kDefaultSignature, defaultDigest);
    if (signature != GetDataEngine().SignatureDigest() && signature != defaultDigest)
      RaiseTableError(TARVEL_BADSIGNATURE);
    if (FHeader.FieldCount > kMaxFieldCount) RaiseTableError(TARVEL_HEADERCORRUPT);
    // The password check has to come before the definitions are read, because reading them
    // decrypts them.
    if (Encrypted()) FOwner->VerifyDigest(FHeader.Digest);
    ReadFieldDefinitions();
    InitializeBuffers();
  } catch (...) {
    // The inner try keeps an error from closing away from the outer handler, so that the throw
    // below still passes on the exception that made the open fail.
    try {
      CloseFile();
    } catch (...) {
      // The open's own error is the one reported.
    }
    throw;
  }
}

void TDataFile::CloseFile() {
  // Pointers handed out by the field lookups are invalid from here on.
  FFieldDefinitions.clear();
  TBufferedFile::CloseFile();
}

// ---- header ----------------------------------------------------------------------------

void TDataFile::ReadHeader() {
  // The read goes to a local, so a short read raises with FHeader unchanged. IsDirty is part of
  // the stored image and may have been written while set, so it is cleared after each read.
  TDataHeader header;
  if (ReadFileBlocks(0, reinterpret_cast<std::uint8_t*>(&header), kDataHeaderSize) !=
      kDataHeaderSize)
    RaiseTableError(TARVEL_READERR);
  FHeader = header;
  FHeader.IsDirty = 0;
}

// Writes if the header is dirty or ForceHeader is set, and returns whether it did. The stamp moves
// before the write so that the file carries the new value. IsDirty is cleared only afterwards: if
// the write raises, the header still counts as unsaved and a later call tries again.
bool TDataFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && FHeader.IsDirty == 0) return false;
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  FHeader.LastUpdated = Now() - kLastUpdatedBias;
  WriteFileBlocks(0, reinterpret_cast<const std::uint8_t*>(&FHeader), kDataHeaderSize);
  FOwner->SetWrittenTo(true);
  FHeader.IsDirty = 0;
  return true;
}

// Moves the stamp in memory only. The WriteHeader that follows moves it once more, which does no
// harm because stamps are compared only for being different.
void TDataFile::UpdateHeaderStamp() {
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  MarkHeaderDirty();
  FOwner->SetWrittenTo(true);
}

// Brings the counters back to the state of a table without records, with the next record number at
// 1. Field counts, signature, description and LastBlobSignature are not touched here.
void TDataFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.NextEndingRecord = 1;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  MarkHeaderDirty();
}

// Replaces the whole header in memory with the one in the file and reports whether the stamp
// differs. Changes not yet written are lost, so the header should not be dirty when this is
// called.
bool TDataFile::CheckForChanges() {
  const std::int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

// Reads just the four stamp bytes and leaves FHeader alone, which makes it the cheaper question.
// The assertion holds the stamp at offset 0, where the read expects it. A short read counts as
// moved.
bool TDataFile::StampMovedInFile() {
  std::int32_t stamp = 0;
  static_assert(offsetof(TDataHeader, UpdateStamp) == 0);
  if (ReadFileBlocks(0, reinterpret_cast<std::uint8_t*>(&stamp), sizeof(stamp)) != sizeof(stamp))
    return true;
  return stamp != FHeader.UpdateStamp;
}

// Sets the properties given by the user in one go, in memory only. Counters other than
// LastAutoIncID and everything that belongs to the field layout stay as they are.
void TDataFile::UpdateHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                             std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                             const std::uint8_t (&NewDigest)[16],
                             const std::string& NewDescription, std::int32_t NewIndexPageSize,
                             std::int32_t NewBlobBlockSize, std::int32_t NewLastAutoIncID) {
  FHeader.LocaleID = NewLocaleID;
  FHeader.UserMajorVersion = NewUserMajorVersion;
  FHeader.UserMinorVersion = NewUserMinorVersion;
  FHeader.Encrypted = NewEncrypted ? 1 : 0;
  std::memcpy(FHeader.Digest, NewDigest, sizeof(FHeader.Digest));
  SetShortString(FHeader.Description, kMaxDescriptionLength, NewDescription);
  FHeader.IndexPageSize = NewIndexPageSize;
  FHeader.BlobBlockSize = NewBlobBlockSize;
  FHeader.LastAutoIncID = NewLastAutoIncID;
  MarkHeaderDirty();
}

std::string TDataFile::Description() const {
  return GetShortString(FHeader.Description, kMaxDescriptionLength);
}

// Times are held with the bias subtracted, by WriteHeader and by TakeVariableTableInfo alike, and
// it is added back here. Code that reads the member directly gets the shifted value.
TDateTime TDataFile::LastUpdated() const { return FHeader.LastUpdated + kLastUpdatedBias; }

// ---- counters ----------------------------------------------------------------------------

void TDataFile::SetRecordCount(std::int32_t Value) {
  // An unchanged value must not mark the header dirty, as that would cause a write and move the
  // stamp for nothing. The other counter setters do the same.
  if (FHeader.RecordCount == Value) return;
  FHeader.RecordCount = Value;
  MarkHeaderDirty();
}

void TDataFile::IncRecordCount() {
  // At INT32_MAX the count stays where it is, since adding one would overflow a signed integer;
  // the decrement has the matching guard at the other end.
  if (FHeader.RecordCount < INT32_MAX) SetRecordCount(FHeader.RecordCount + 1);
}

void TDataFile::DecRecordCount() {
  if (FHeader.RecordCount > INT32_MIN) SetRecordCount(FHeader.RecordCount - 1);
}

void TDataFile::SetLastRecordID(std::int32_t Value) {
  if (FHeader.LastRecordID == Value) return;
  FHeader.LastRecordID = Value;
  MarkHeaderDirty();
}

// Takes the next ID and keeps it as the last one used. The file learns of it with the next header
// write. After INT32_MAX the numbers start again at 1.
std::int32_t TDataFile::GetNextRecordID() {
  SetLastRecordID(NextWrapped(FHeader.LastRecordID));
  return FHeader.LastRecordID;
}

void TDataFile::SetLastAutoIncID(std::int32_t Value) {
  if (FHeader.LastAutoIncID == Value) return;
  FHeader.LastAutoIncID = Value;
  MarkHeaderDirty();
}

void TDataFile::SetLastBlobSignature(std::int32_t Value) {
  if (FHeader.LastBlobSignature == Value) return;
  FHeader.LastBlobSignature = Value;
  MarkHeaderDirty();
}

std::int32_t TDataFile::GetNextBlobSignature() {
  SetLastBlobSignature(NextWrapped(FHeader.LastBlobSignature));
  return FHeader.LastBlobSignature;
}

// A freed record is reused before the file grows: with NextFreeRecord 7 and NextEndingRecord 101
// the answer is 7, and with NextFreeRecord 0 it is 101. Nothing is reserved, so asking twice gives
// the same number until the caller moves the free pointer or calls IncrementNextEnding.
std::int32_t TDataFile::GetNextFreeRecordNumber() const {
  return FHeader.NextFreeRecord != 0 ? FHeader.NextFreeRecord : FHeader.NextEndingRecord;
}

void TDataFile::SetNextFreeRecordNumber(std::int32_t Value) {
  if (FHeader.NextFreeRecord == Value) return;
  FHeader.NextFreeRecord = Value;
  MarkHeaderDirty();
}

// ---- field definitions ----------------------------------------------------------------------

void TDataFile::SetFieldDefinitions(std::uint16_t Count, const TFieldDefinition* Definitions) {
  // All limits are checked before anything is changed, so a refused set leaves the old definitions
  // and header in place.
  if (Count > kMaxFieldCount) RaiseTableError(TARVEL_FLDLIMIT);
  std::int32_t blobs = 0;
  for (std::uint16_t i = 0; i < Count; ++i)
    if (Definitions[i].DataType == dtBlob && ++blobs > kMaxBlobFieldCount)
      RaiseTableError(TARVEL_BLOBLIMIT);
  // This check also makes the later cast to 16 bits hold: the length is compared as a 64-bit
  // value, before it is narrowed.
  const std::int64_t recordLength = CalculateRecordLength(Count, Definitions);
  if (recordLength > kMaxRecordLength) RaiseTableError(TARVEL_RECTOOBIG);

  std::vector<std::unique_ptr<TFieldDefinition>> definitions;
  definitions.reserve(Count);
  for (std::uint16_t i = 0; i < Count; ++i)
    definitions.push_back(std::make_unique<TFieldDefinition>(Definitions[i]));
  // The old definitions are freed here, so pointers from earlier lookups must not be used any
  // more. The copies keep their run-time members, unlike definitions read from the file. Header
  // and definitions are both dirty now and are written by separate calls.
  FFieldDefinitions = std::move(definitions);
  FHeader.FieldCount = Count;
  FHeader.BlobFieldCount = static_cast<std::uint16_t>(blobs);
  FHeader.RecordLength = static_cast<std::uint16_t>(recordLength);
  MarkHeaderDirty();
  FFieldsAreDirty = true;
}

void TDataFile::ReadFieldDefinitions() {
  const std::int32_t count = FHeader.FieldCount;
  // The count comes from the file and sets the size of the buffer and of the read, so it is
  // checked here as well and not only in OpenFile.
  if (count > kMaxFieldCount) RaiseTableError(TARVEL_HEADERCORRUPT);
  const std::int32_t areaSize = count * kFieldDefinitionSize;
  std::vector<std::uint8_t> area(areaSize);
  if (areaSize > 0) {
    if (ReadFileBlocks(kDataHeaderSize, area.data(), areaSize) != areaSize)
      RaiseTableError(TARVEL_READERR);
    // The definitions are encrypted as one block and not one by one, so the whole area has to be
    // read before it can be decrypted.
    if (Encrypted()) FOwner->Decrypt(area.data(), areaSize);
  }
  std::vector<std::unique_ptr<TFieldDefinition>> definitions;
  definitions.reserve(count);
  for (std::int32_t i = 0; i < count; ++i) {
    TFieldDefinition stored;
    std::memcpy(&stored, area.data() + std::size_t(i) * kFieldDefinitionSize, sizeof(stored));
    auto definition = std::make_unique<TFieldDefinition>();
    // Clears padding and run-time members too, as CopyStoredMembers expects a zero-filled target.
    std::memset(definition.get(), 0, sizeof(TFieldDefinition));
    CopyStoredMembers(stored, *definition);
    definitions.push_back(std::move(definition));
  }
  // The new set replaces the old one only when it is complete; an error further up leaves the
  // definitions in memory as they were.
  FFieldDefinitions = std::move(definitions);
  FFieldsAreDirty = false;
}

// Returns whether anything was written. The count is taken from the definitions themselves, while
// a reader uses the header's FieldCount, so after SetFieldDefinitions the header has to be written
// too.
bool TDataFile::WriteFieldDefinitions() {
  if (!FFieldsAreDirty) return false;
  const std::int32_t count = static_cast<std::int32_t>(FFieldDefinitions.size());
  const std::int32_t areaSize = count * kFieldDefinitionSize;
  std::vector<std::uint8_t> area(areaSize, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    TFieldDefinition image;
    // Zeroing the image first keeps stray memory in the padding out of the file.
    std::memset(&image, 0, sizeof(image));
    CopyStoredMembers(*FFieldDefinitions[i], image);
    std::memcpy(area.data() + std::size_t(i) * kFieldDefinitionSize, &image, sizeof(image));
  }
  if (areaSize > 0) {
    // Only the scratch area is encrypted; the definitions in memory stay readable.
    if (Encrypted()) FOwner->Encrypt(area.data(), areaSize);
    WriteFileBlocks(kDataHeaderSize, area.data(), areaSize);
  }
  if (FOwner->ForceBufferFlush()) Flush();
  // Cleared last, so that a write or flush that raises leaves the definitions marked for another
  // try.
  FFieldsAreDirty = false;
  return true;
}

// Positions start at 1, so position 3 is element 2; a position outside the table gives nullptr.
// The built-in fields are matched first because they are not in the list.
TFieldDefinition* TDataFile::GetFieldDefinitionByPos(std::uint16_t FieldIndex) {
  if (FieldIndex == kRecordIDFieldNum) return &FRecordIDField;
  if (FieldIndex == kRecordHashFieldNum) return &FRecordHashField;
  if (FieldIndex < 1 || FieldIndex > FFieldDefinitions.size()) return nullptr;
  return FFieldDefinitions[FieldIndex - 1].get();
}

// Looks for the number stored with the field, which need not be its position. A hit also sets
// FieldPos, because that member is not stored and is zero after the definitions are read.
TFieldDefinition* TDataFile::GetFieldDefinitionByNumber(std::uint16_t FieldNum) {
  if (FieldNum == kRecordIDFieldNum) return &FRecordIDField;
  if (FieldNum == kRecordHashFieldNum) return &FRecordHashField;
  for (std::size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (FFieldDefinitions[i]->FieldNum == FieldNum) {
      FFieldDefinitions[i]->FieldPos = static_cast<std::uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

// Case is ignored, and the two built-in names are tried first, so a table field with one of these
// names would not be found. Like the search by number, it sets FieldPos on a hit.
TFieldDefinition* TDataFile::GetFieldDefinitionByName(const std::string& NameOfField) {
  if (SameName(NameOfField, "RecordID")) return &FRecordIDField;
  if (SameName(NameOfField, "RecordHash")) return &FRecordHashField;
  for (std::size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (SameName(GetShortString(FFieldDefinitions[i]->FieldName, kMaxFieldNameLength),
                 NameOfField)) {
      FFieldDefinitions[i]->FieldPos = static_cast<std::uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

// For a table field this returns the position, counted from 1, and not the FieldNum stored in the
// definition. The result therefore belongs with GetFieldDefinitionByPos and not with
// GetFieldDefinitionByNumber. An unknown name gives 0.
std::uint16_t TDataFile::GetFieldNumber(const std::string& NameOfField) {
  if (SameName(NameOfField, "RecordID")) return kRecordIDFieldNum;
  if (SameName(NameOfField, "RecordHash")) return kRecordHashFieldNum;
  for (std::size_t i = 0; i < FFieldDefinitions.size(); ++i)
    if (SameName(GetShortString(FFieldDefinitions[i]->FieldName, kMaxFieldNameLength),
                 NameOfField))
      return static_cast<std::uint16_t>(i + 1);
  return 0;
}

// Takes over only members that leave the record layout alone; type, length, data size and offset
// keep their values, so RecordLength stays valid. A position outside the table is ignored without
// an error.
void TDataFile::UpdateFieldDefinitionByPos(std::uint16_t FieldIndex,
                                           const TFieldDefinition& Buffer) {
  if (FieldIndex < 1 || FieldIndex > FFieldDefinitions.size()) return;
  TFieldDefinition& definition = *FFieldDefinitions[FieldIndex - 1];
  definition.FieldNum = Buffer.FieldNum;
  CopyShortString(Buffer.FieldName, definition.FieldName, kMaxFieldNameLength);
  definition.SubType = Buffer.SubType;
  CopyShortString(Buffer.Description, definition.Description, kMaxDescriptionLength);
  definition.Required = Buffer.Required;
  CopyShortString(Buffer.Minimum, definition.Minimum, kMaxDescriptionLength);
  CopyShortString(Buffer.Maximum, definition.Maximum, kMaxDescriptionLength);
  CopyShortString(Buffer.Default, definition.Default, kMaxDescriptionLength);
  FFieldsAreDirty = true;
}

// ---- locks ---------------------------------------------------------------------------------

bool TDataFile::LockRecord(std::int32_t RecordToLock) {
  const TDataEngine& engine = GetDataEngine();
  // A record number outside the range gives false, the same answer as a lock that was not granted.
  // Record n is represented by the single byte at RecordLockByte - n, so record 1 lies just below
  // RecordLockByte and record 3 two bytes further down.
  if (RecordToLock < 1 || RecordToLock > engine.RecordLockRange) return false;
  return LockRegion(engine.RecordLockByte - RecordToLock, 1, true);
}

bool TDataFile::UnlockRecord(std::int32_t RecordToUnlock) {
  const TDataEngine& engine = GetDataEngine();
  if (RecordToUnlock < 1 || RecordToUnlock > engine.RecordLockRange) return false;
  return LockRegion(engine.RecordLockByte - RecordToUnlock, 1, false);
}

bool TDataFile::UnlockRecords(std::int32_t First, std::int32_t Last) {
  const TDataEngine& engine = GetDataEngine();
  if (First < 1 || Last < First || Last > engine.RecordLockRange) return false;
  // Record n's byte is RecordLockByte - n: the run's bytes go downwards.
  return UnlockRegionRun(engine.RecordLockByte - Last, static_cast<std::int64_t>(Last) - First + 1);
}

bool TDataFile::LockRecords(std::int32_t First, std::int32_t Last) {
  const TDataEngine& engine = GetDataEngine();
  if (First < 1 || Last < First || Last > engine.RecordLockRange) return false;
  // The run starts at the byte of the highest record: records 3 to 5 lie at RecordLockByte - 5 to
  // RecordLockByte - 3, a length of 3.
  return LockRegionRun(engine.RecordLockByte - Last, static_cast<std::int64_t>(Last) - First + 1);
}

bool TDataFile::LockTable() {
  const TDataEngine& engine = GetDataEngine();
  if (engine.RecordLockRange < 1) return false;
  // Covers the bytes of all lockable records at once: with a range of 1000 it runs from
  // RecordLockByte - 1000 to RecordLockByte - 1. A record lock held by someone else lies inside
  // it, which is how the two kinds of lock exclude each other.
  return LockRegion(engine.RecordLockByte - engine.RecordLockRange, engine.RecordLockRange, true);
}

bool TDataFile::EscalateRecordLocks() {
  const TDataEngine& engine = GetDataEngine();
  if (engine.RecordLockRange < 1) return false;
  // Names the same region as LockTable, so both must change together; GiveBackRecordLocks is the
  // counterpart.
  return EscalateRegion(engine.RecordLockByte - engine.RecordLockRange, engine.RecordLockRange);
}

void TDataFile::GiveBackRecordLocks() { GiveBackEscalatedRegion(); }

bool TDataFile::UnlockTable() {
  const TDataEngine& engine = GetDataEngine();
  if (engine.RecordLockRange < 1) return false;
  // Start and length must equal those used in LockTable, so that exactly the locked region is
  // released.
  return LockRegion(engine.RecordLockByte - engine.RecordLockRange, engine.RecordLockRange,
                    false);
}

bool TDataFile::LockSemaphore(std::int32_t SemaphoreToLock) {
  const TDataEngine& engine = GetDataEngine();
  if (SemaphoreToLock < 1 || SemaphoreToLock > engine.SemaphoreLockRange) return false;
  // Semaphores use the same downward numbering but a base byte and range of their own.
  return LockRegion(engine.SemaphoreLockByte - SemaphoreToLock, 1, true);
}

bool TDataFile::UnlockSemaphore(std::int32_t SemaphoreToUnlock) {
  const TDataEngine& engine = GetDataEngine();
  if (SemaphoreToUnlock < 1 || SemaphoreToUnlock > engine.SemaphoreLockRange) return false;
  return LockRegion(engine.SemaphoreLockByte - SemaphoreToUnlock, 1, false);
}

// ---- remote tables ---------------------------------------------------------------------------

void TDataFile::UnpackStaticTableInfo() {
  // The reply is read strictly in the order in which it was packed: header, password text, then
  // one definition per field. Header and definitions are collected in locals and taken over
  // together at the end, so a reply that breaks off does not leave the two out of step.
  TDataHeader header;
  if (FOwner->Unpack(&header, sizeof(header)) != kDataHeaderSize)
    GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  // Servers below this version send no password text. Reading one anyway would consume the start
  // of the definitions and shift everything after it.
  if (FOwner->RemoteEngineVersion() >= kPasswordReplyVersion) {
    std::string password;
    FOwner->UnpackString(password);
    FOwner->InitializePassword(password);
  }
  // The count decides how many definitions are read and reserved, so it is limited before the
  // loop.
  if (header.FieldCount > kMaxFieldCount) RaiseTableError(TARVEL_HEADERCORRUPT);
  std::vector<std::unique_ptr<TFieldDefinition>> definitions;
  definitions.reserve(header.FieldCount);
  for (std::int32_t i = 0; i < header.FieldCount; ++i) {
    auto definition = std::make_unique<TFieldDefinition>();
    if (FOwner->Unpack(definition.get(), sizeof(TFieldDefinition)) != kFieldDefinitionSize)
      GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
    SanitizeRemoteDefinition(*definition);
    definitions.push_back(std::move(definition));
  }
  FHeader = header;
  FFieldDefinitions = std::move(definitions);
  FFieldsAreDirty = false;
}

// Takes four values in a fixed order, 4 + 4 + 8 + 4 = 20 bytes, from whichever source Read stands
// for. All of them go to locals first, so a reply cut short raises before the header is touched.
template <typename ReadParameter>
void TDataFile::UnpackVariable(ReadParameter&& Read) {
  std::int32_t recordsUsed = 0, lastAutoInc = 0, recordCount = 0;
  double lastUpdated = 0;
  auto take = [&](void* buffer, std::int32_t size) {
    if (Read(buffer, size) != size) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  };
  take(&recordsUsed, sizeof(recordsUsed));
  take(&lastAutoInc, sizeof(lastAutoInc));
  take(&lastUpdated, sizeof(lastUpdated));
  take(&recordCount, sizeof(recordCount));
  TakeVariableTableInfo(recordsUsed, lastAutoInc, lastUpdated, recordCount);
}

void TDataFile::TakeVariableTableInfo(std::int32_t RecordsUsed, std::int32_t LastAutoInc,
                                      double LastUpdated, std::int32_t RecordCount) {
  // INT32_MAX is refused because the next line adds one. With 10 records used, NextEndingRecord
  // becomes 11, and IOBlocksUsed gives 10 again.
  if (RecordsUsed < 0 || RecordsUsed == INT32_MAX) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  FHeader.NextEndingRecord = RecordsUsed + 1;
  FHeader.LastAutoIncID = LastAutoInc;
  FHeader.LastUpdated = LastUpdated - kLastUpdatedBias;
  FHeader.RecordCount = RecordCount;
}

void TDataFile::UnpackVariableTableInfo() {
  UnpackVariable(
      [this](void* buffer, std::int32_t size) { return FOwner->Unpack(buffer, size); });
}

void TDataFile::LocalUnpackVariableTableInfo(TDataCursor* DataCursor) {
  UnpackVariable([this, DataCursor](void* buffer, std::int32_t size) {
    return FOwner->LocalUnpack(DataCursor, buffer, size);
  });
}

// ---- cache slots --------------------------------------------------------------------------------

std::unique_ptr<TBuffer> TDataFile::CreateBufferObject() {
  return std::make_unique<TRecord>(this);
}

void TDataFile::RaiseCorruptError() { RaiseTableError(TARVEL_FILECORRUPT); }

void TDataFile::CheckSizeLimit() {
  const TDataEngine& engine = GetDataEngine();
  // IOBlocksUsed and FileSize worked out from the header here, as their
  // own bodies do: every append asks, and their calls cost more than the
  // sums.
  const std::int32_t used = FHeader.NextEndingRecord > 0 ? FHeader.NextEndingRecord - 1 : 0;
  // Repeats the sums of HeaderSize and IOBlocksUsed, so a change to either of them has to be made
  // here as well. The 64-bit factors keep the product of record count and length from overflowing.
  const std::int64_t fileSize = kDataHeaderSize +
                                std::int64_t{kFieldDefinitionSize} * FHeader.FieldCount +
                                std::int64_t{used} * FHeader.RecordLength;
  // With a maximum of 100 records, a NextEndingRecord of 100 means 99 used and passes, while 101
  // means 100 used and is refused. The last condition keeps a number free for IncrementNextEnding
  // to move to.
  if (used >= engine.MaximumNumRecords || fileSize > engine.MaximumFileSize ||
      FHeader.NextEndingRecord >= INT32_MAX)
    RaiseTableError(TARVEL_TABLEFULL);
}

void TDataFile::IncrementNextEnding() {
  // At INT32_MAX the number stays as it is; CheckSizeLimit refuses an append before that point, so
  // it has to be called first.
  if (FHeader.NextEndingRecord < INT32_MAX) ++FHeader.NextEndingRecord;
  MarkHeaderDirty();
}

std::int32_t TDataFile::CalculateBufferCount() {
  const TDataEngine& engine = GetDataEngine();
  return CalculateBufferCountFor(BufferSize(), engine.MaxDataBufferSize,
                                 engine.MaxDataBufferCount, sizeof(TRecord));
}

std::int32_t TDataFile::CalculateReadAheadBuffers() {
  // A quarter of the buffers may be filled ahead, so that read-ahead does not push out most of
  // what is cached: 40 give 10, and 3 would give 0 and are raised to 1.
  return std::max(BufferCapacity() / 4, 1);
}

std::int64_t TDataFile::HeaderSize() const {
  // The size depends on the number of fields, so a different FieldCount also moves the place where
  // record 1 begins.
  return kDataHeaderSize + std::int64_t{kFieldDefinitionSize} * FHeader.FieldCount;
}

std::int32_t TDataFile::IOBlocksUsed() const {
  // Counts record places in the file, freed ones included, so it can be higher than RecordCount. A
  // NextEndingRecord of 0 or less counts as an empty file.
  return FHeader.NextEndingRecord > 0 ? FHeader.NextEndingRecord - 1 : 0;
}

std::int32_t TDataFile::GetReadAheadCount(TDataCursor* DataCursor, std::uint8_t Direction) {
  // The owner decides which records come next for the cursor; the file only passes its own
  // read-ahead limit.
  return FOwner->RecordReadAhead(DataCursor, Direction, ReadAheadBuffers());
}

void TDataFile::GetBlocksAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                               std::int32_t Limit, std::vector<std::int32_t>& Numbers) {
  FOwner->RecordsAhead(DataCursor, Direction, Limit, Numbers);
}

}  // namespace tarvel
