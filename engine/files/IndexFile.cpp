/*
 * Keeps a table's index header and index definitions in memory and moves them to and from the
 * file, deciphering what is read and enciphering a copy of what is written. Opening reads the
 * header first, since its IndexCount tells how many definitions to take; the two must therefore be
 * saved as a pair. Changes to roots, the free-page head or definitions stay in memory and set a
 * dirty flag, and WriteHeader and WriteIndexDefinitions save what is flagged. One position selects
 * an index's definition, root page and data root page, so these three have to move together.
 * Failures are raised as exceptions.
 */
#include "engine/files/IndexFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/files/DataFile.h"
#include "engine/files/UpdateStamp.h"
#include "engine/base/DataTypes.h"
#include "engine/base/MD5.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// A length-prefixed text of at most MaxLength characters.
std::string ShortString(const std::uint8_t* Field, std::uint8_t MaxLength) {
  // Field[0] is the stored length. A damaged value such as 200 is cut to MaxLength, so the copy
  // stays inside a field of MaxLength + 1 bytes.
  const std::uint8_t length = std::min(Field[0], MaxLength);
  return std::string(reinterpret_cast<const char*>(Field + 1), length);
}

std::string IndexNameOf(const TIndexDefinition& Definition) {
  return ShortString(Definition.IndexName, kMaxIndexNameLength);
}

// Copies a length-prefixed name, cutting it to 60 characters and zeroing
// the bytes after it.
void CopyName(const std::uint8_t* From, std::uint8_t* To) {
  const std::uint8_t length = std::min(From[0], kMaxIndexNameLength);
  // Built in a local buffer, so From and To may be the same field. For a name of 7 characters,
  // bytes 8 to 60 end up zero.
  std::uint8_t name[61] = {};
  name[0] = length;
  std::memcpy(name + 1, From + 1, length);
  std::memcpy(To, name, sizeof(name));
}

// Used in errors only; the stored primary definition keeps an empty name.
constexpr const char* kPrimaryIndexName = "Primary";

}  // namespace

// ---- life ---------------------------------------------------------------------------

TIndexFile::TIndexFile(TTableFileOwner* Owner) : TBufferedFile(Owner), FOwner(Owner) {}

bool TIndexFile::Encrypted() const {
  const TDataFile* dataFile = FOwner->DataFile();
  return dataFile != nullptr && dataFile->Encrypted();
}

TIndexFile::~TIndexFile() {
  // CloseFile without clearing the definitions: nothing reads them again.
  try {
    FIndexesAreDirty = false;
    // The qualified call bypasses this class's CloseFile. An exception leaving a destructor would
    // end the program, hence the catch.
    TBufferedFile::CloseFile();
  } catch (...) {
    // Destruction goes on; the base class releases what is left.
  }
}

std::string TIndexFile::ProperFileName() const { return TableName(); }

// Does not return, and callers depend on that: AddSecondaryIndex, for one, reads the first
// character of a name right after the test for an empty one.
void TIndexFile::RaiseTableError(TEngineErrorCode Code, const std::string& FieldName,
                                 const std::string& IndexName) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), TableName(), FieldName,
                             IndexName, {}, {}, {}, 0, 0);
}

void TIndexFile::RaiseCorruptError() { RaiseTableError(TARVEL_INDEXCORRUPT); }

// Guards the 32-entry arrays of roots, data roots and definitions. IndexPos is unsigned, so the
// upper bound is enough.
void TIndexFile::CheckPos(std::uint8_t IndexPos) const {
  if (IndexPos >= kIndexDefinitionCount) RaiseTableError(TARVEL_INDEXCORRUPT);
}

void TIndexFile::TakePageSize(bool Opening) {
  const TDataFile* dataFile = FOwner->DataFile();
  // A missing data file gives 0, which is handled like a size out of range.
  std::int32_t size = dataFile != nullptr ? dataFile->IndexPageSize() : 0;
  if (!ValidIndexPageSize(size)) {
    if (!Opening) RaiseTableError(TARVEL_INDEXLIMIT);
    size = kDefaultIndexPageSize;
  }
  FPageSize = size;
}

void TIndexFile::CreateFile() {
  // Comes before the base class creates anything, so a bad page size raises without leaving a new
  // file behind.
  TakePageSize(false);
  TBufferedFile::CreateFile();
  FHeader = TIndexHeader{};
  std::memset(FIndexDefinitions, 0, sizeof(FIndexDefinitions));
  // The zero definitions are not flagged: WriteIndexDefinitions saves them when forced, or once a
  // definition has been changed.
  FIndexesAreDirty = false;
  FHeader.VersionNum = kIndexVersion;
  MD5DigestToBytes(GetDataEngine().SignatureDigest(), FHeader.FileSignature);
  // Page numbers start at 1 and 0 means no page, so a next ending page of 1 stands for a file
  // without pages.
  FHeader.NextEndingPage = 1;
  MarkHeaderDirty();
}

void TIndexFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    TakePageSize(true);
    // The definitions are all set by ReadIndexDefinitions below, and
    // cleared by CloseFile when the open fails before.
    FHeader = TIndexHeader{};
    ReadHeader();
    // The version is tested before the signature, so a file of an older version is reported as old
    // even when its signature would not match either.
    if (FHeader.VersionNum != kIndexVersion)
      RaiseTableError(TDataEngine::ValidVersion(FHeader.VersionNum) ? TARVEL_OLDVERSION
                                                                     : TARVEL_BADSIGNATURE);
    const TMD5Digest signature = MD5DigestFromBytes(FHeader.FileSignature);
    TMD5Digest defaultDigest;
    MD5String(TDataEngine::kDefaultSignature, defaultDigest);
    // A file signed with the engine's default signature opens too, whatever signature the engine
    // is using now.
    if (signature != GetDataEngine().SignatureDigest() && signature != defaultDigest)
      RaiseTableError(TARVEL_BADSIGNATURE);
    if (FHeader.IndexCount > kMaxSecondaryIndexes) RaiseTableError(TARVEL_HEADERCORRUPT);
    ReadIndexDefinitions();
    // Comes last, after the page size is set and the header has passed its checks, because the
    // buffer sizes follow from FPageSize.
    InitializeBuffers();
  } catch (...) {
    try {
      CloseFile();
    } catch (...) {
      // The open's own error is the one reported.
    }
    // The inner handler has ended by now, so this rethrows the error of the open and not one from
    // CloseFile.
    throw;
  }
}

void TIndexFile::CloseFile() {
  // Cleared before the base class closes, so no old definition remains even if that close raises.
  std::memset(FIndexDefinitions, 0, sizeof(FIndexDefinitions));
  FIndexesAreDirty = false;
  TBufferedFile::CloseFile();
}

// ---- header ------------------------------------------------------------------------

void TIndexFile::SetIndexCount(std::uint8_t Value) {
  if (FHeader.IndexCount == Value) return;
  // The limit keeps position 31, the full-text index, from being counted as a secondary index.
  FHeader.IndexCount = std::min(Value, kMaxSecondaryIndexes);
  MarkHeaderDirty();
}

bool TIndexFile::AutoPrimaryIndex() const {
  return FIndexDefinitions[kPrimaryIndexPos].KeyFields[0] == kKeyFieldRecordID;
}

void TIndexFile::ReadHeader() {
  // Read into a local copy, so a short read leaves FHeader as it was.
  TIndexHeader header;
  if (ReadFileBlocks(0, reinterpret_cast<std::uint8_t*>(&header), kIndexHeaderSize) !=
      kIndexHeaderSize)
    RaiseTableError(TARVEL_READERR);
  if (Encrypted()) FOwner->Decrypt(&header, kIndexHeaderSize);
  FHeader = header;
  // The flag is part of the stored header, and WriteHeader takes its image while the flag is still
  // set. The byte read back can thus be 1 although nothing has changed.
  FHeader.IsDirty = 0;
}

bool TIndexFile::WriteHeader(bool ForceHeader) {
  if (!ForceHeader && FHeader.IsDirty == 0) return false;
  // Advanced before the image is taken, so the file carries the new stamp that CheckForChanges in
  // another session will notice.
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  // Enciphering works in place, so it is done on a copy and FHeader stays readable.
  TIndexHeader image = FHeader;
  if (Encrypted()) FOwner->Encrypt(&image, kIndexHeaderSize);
  WriteFileBlocks(0, reinterpret_cast<const std::uint8_t*>(&image), kIndexHeaderSize);
  FOwner->SetWrittenTo(true);
  // Cleared only after the write; if that raises, a dirty header stays dirty and is written by a
  // later call.
  FHeader.IsDirty = 0;
  return true;
}

// Writes nothing itself. A following WriteHeader advances the stamp again, for example 7 to 8 here
// and 8 to 9 there; CheckForChanges tests for a difference, not for a step of one.
void TIndexFile::UpdateHeaderStamp() {
  FHeader.UpdateStamp = StampPlusOne(FHeader.UpdateStamp);
  MarkHeaderDirty();
  FOwner->SetWrittenTo(true);
}

void TIndexFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kIndexVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  std::memset(FHeader.RootPages, 0, sizeof(FHeader.RootPages));
  std::memset(FHeader.DataRootPages, 0, sizeof(FHeader.DataRootPages));
  MarkHeaderDirty();
}

bool TIndexFile::CheckForChanges() {
  // Kept first because ReadHeader replaces the whole of FHeader and clears its dirty flag. Unsaved
  // header changes are lost, so call this with a clean header.
  const std::int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != stamp;
}

std::int32_t TIndexFile::GetRootPageNumber(std::uint8_t IndexPos) const {
  CheckPos(IndexPos);
  return FHeader.RootPages[IndexPos];
}

void TIndexFile::SetRootPageNumber(std::uint8_t IndexPos, std::int32_t Value) {
  CheckPos(IndexPos);
  // Setting the same page again must not dirty the header: the write would advance the stamp and
  // look like a change to other sessions.
  if (FHeader.RootPages[IndexPos] == Value) return;
  FHeader.RootPages[IndexPos] = Value;
  MarkHeaderDirty();
}

std::int32_t TIndexFile::GetDataRootPageNumber(std::uint8_t IndexPos) const {
  CheckPos(IndexPos);
  return FHeader.DataRootPages[IndexPos];
}

void TIndexFile::SetDataRootPageNumber(std::uint8_t IndexPos, std::int32_t Value) {
  CheckPos(IndexPos);
  if (FHeader.DataRootPages[IndexPos] == Value) return;
  FHeader.DataRootPages[IndexPos] = Value;
  MarkHeaderDirty();
}

std::int32_t TIndexFile::GetNextFreePageNumber() const {
  // With NextEndingPage 9 and NextFreePage 4 the result is 4. With NextFreePage 0 it is 9, one
  // past the last page in use.
  return FHeader.NextFreePage != 0 ? FHeader.NextFreePage : FHeader.NextEndingPage;
}

void TIndexFile::SetNextFreePageNumber(std::int32_t Value) {
  if (FHeader.NextFreePage == Value) return;
  FHeader.NextFreePage = Value;
  MarkHeaderDirty();
}

bool TIndexFile::ValidPageNumber(std::int32_t PageNum) const {
  // 0 is accepted because it means no page, as for an index without a root. With NextEndingPage 9,
  // pages 1 to 8 are valid and 9 is not.
  return PageNum == 0 || (PageNum >= 1 && PageNum <= IOBlocksUsed());
}

// ---- definitions -----------------------------------------------------------------------

void TIndexFile::ReadIndexDefinitions() {
  const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
  // Position 0 is the primary index, hence the + 1. For IndexCount 2 this is 3 * 768 = 2,304
  // bytes, while the full-text definition starts at 31 * 768 = 23,808. At the limit of 30 the two
  // ranges just meet.
  const std::int32_t used = (count + 1) * kIndexDefinitionSize;
  constexpr std::int32_t textAt = kTextIndexPos * kIndexDefinitionSize;
  std::unique_ptr<std::uint8_t[]> buffer;
  const std::uint8_t* usedBytes = nullptr;
  const std::uint8_t* textBytes = nullptr;
  if (Encrypted()) {
    // The whole area, a unit of the cipher; only the definitions kept
    // below are deciphered.
    buffer.reset(new std::uint8_t[kIndexDefinitionAreaSize]);
    std::uint8_t* const area = buffer.get();
    if (ReadFileBlocks(kIndexHeaderSize, area, kIndexDefinitionAreaSize) !=
        kIndexDefinitionAreaSize)
      RaiseTableError(TARVEL_READERR);
    const TCipherPart parts[] = {{0, used}, {textAt, kIndexDefinitionSize}};
    FOwner->DecryptParts(area, kIndexDefinitionAreaSize, parts);
    usedBytes = area;
    textBytes = area + textAt;
  } else {
    // Only the definitions kept are read; the full-text one ends the area,
    // so an area cut short is still a read error.
    buffer.reset(new std::uint8_t[used + kIndexDefinitionSize]);
    std::uint8_t* const bytes = buffer.get();
    if (ReadFileBlocks(kIndexHeaderSize, bytes, used) != used ||
        ReadFileBlocks(kIndexHeaderSize + textAt, bytes + used, kIndexDefinitionSize) !=
            kIndexDefinitionSize)
      RaiseTableError(TARVEL_READERR);
    usedBytes = bytes;
    textBytes = bytes + used;
  }
  // Reached only after the reads have succeeded, so an error leaves the definitions in memory
  // unchanged.
  std::memcpy(FIndexDefinitions, usedBytes, used);
  // Clears the unused positions between the two parts: for IndexCount 2, the 28 definitions at 3
  // to 30. For 30 the size is 0.
  std::memset(&FIndexDefinitions[count + 1], 0,
              (kTextIndexPos - count - 1) * kIndexDefinitionSize);
  std::memcpy(&FIndexDefinitions[kTextIndexPos], textBytes, kIndexDefinitionSize);
  FIndexesAreDirty = false;
}

bool TIndexFile::WriteIndexDefinitions(bool Force) {
  if (!Force && !FIndexesAreDirty) return false;
  // Starting from zeros keeps leftovers at positions above IndexCount out of the file.
  std::vector<std::uint8_t> area(kIndexDefinitionAreaSize, 0);
  const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (std::int32_t j = 0; j <= count; ++j)
    std::memcpy(area.data() + j * kIndexDefinitionSize, &FIndexDefinitions[j],
                kIndexDefinitionSize);
  std::memcpy(area.data() + kTextIndexPos * kIndexDefinitionSize,
              &FIndexDefinitions[kTextIndexPos], kIndexDefinitionSize);
  // Enciphered as one unit of the full area, the same unit that ReadIndexDefinitions passes to
  // DecryptParts.
  if (Encrypted()) FOwner->Encrypt(area.data(), kIndexDefinitionAreaSize);
  WriteFileBlocks(kIndexHeaderSize, area.data(), kIndexDefinitionAreaSize);
  if (FOwner->ForceBufferFlush()) Flush();
  // Last, so a write or flush that raises leaves the definitions dirty.
  FIndexesAreDirty = false;
  return true;
}

const TIndexDefinition& TIndexFile::GetIndexDefinition(std::uint8_t IndexPos) const {
  CheckPos(IndexPos);
  return FIndexDefinitions[IndexPos];
}

// Does not change IndexCount. A definition placed above it, other than at 31, is not saved until
// the count covers its position.
void TIndexFile::SetIndexDefinition(std::uint8_t IndexPos, const TIndexDefinition& Buffer) {
  CheckPos(IndexPos);
  TIndexDefinition& to = FIndexDefinitions[IndexPos];
  CopyName(Buffer.IndexName, to.IndexName);
  to.KeySize = Buffer.KeySize;
  to.KeyDescending = Buffer.KeyDescending;
  to.KeyCaseInsensitive = Buffer.KeyCaseInsensitive;
  to.KeyUnique = Buffer.KeyUnique;
  to.KeyCompressionType = Buffer.KeyCompressionType;
  to.NoKeyStatistics = Buffer.NoKeyStatistics;
  to.KeyFieldCount = Buffer.KeyFieldCount;
  std::memcpy(to.KeyFields, Buffer.KeyFields, sizeof(to.KeyFields));
  std::memcpy(to.KeyDescendingFields, Buffer.KeyDescendingFields,
              sizeof(to.KeyDescendingFields));
  to.IndexChanged = 0;
  std::memset(to.EmptySpace, 0, sizeof(to.EmptySpace));
  // A tree built for the former key does not fit the new definition, so the index starts again
  // without a root.
  FHeader.RootPages[IndexPos] = 0;
  MarkHeaderDirty();
  FIndexesAreDirty = true;
}

// Keeps KeySize, KeyFieldCount and the root page, so the existing tree stays in use. The new field
// numbers must therefore describe the same keys, as after a renumbering of the table's fields.
void TIndexFile::UpdateIndexDefinition(std::uint8_t IndexPos, const TIndexDefinition& Buffer) {
  CheckPos(IndexPos);
  TIndexDefinition& to = FIndexDefinitions[IndexPos];
  CopyName(Buffer.IndexName, to.IndexName);
  std::memcpy(to.KeyFields, Buffer.KeyFields, sizeof(to.KeyFields));
  std::memcpy(to.KeyDescendingFields, Buffer.KeyDescendingFields,
              sizeof(to.KeyDescendingFields));
  FIndexesAreDirty = true;
}

void TIndexFile::CheckKeyFields(const TIndexDefinition& Definition,
                                const std::string& IndexName) {
  const std::int32_t count = std::min<std::int32_t>(Definition.KeyFieldCount, kMaxKeyFields);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint16_t number = Definition.KeyFields[k];
    // A 0 ends the list of key fields before KeyFieldCount is reached.
    if (number == 0) break;
    // These two numbers stand for record values rather than table fields, so there is no field
    // definition to look up.
    if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) continue;
    TDataFile* dataFile = FOwner->DataFile();
    // A number without a field definition passes here; this check is about BLOB fields only.
    const TFieldDefinition* field =
        dataFile != nullptr ? dataFile->GetFieldDefinitionByNumber(number) : nullptr;
    if (field != nullptr && field->DataType == dtBlob)
      RaiseTableError(TARVEL_SEARCHCOLREQD, ShortString(field->FieldName, 60), IndexName);
  }
}

void TIndexFile::MakeAutoPrimaryIndex(TIndexDefinition& Definition) {
  std::memset(&Definition, 0, sizeof(Definition));
  Definition.KeySize = kAutoPrimaryKeySize;
  Definition.KeyUnique = 1;
  Definition.KeyCompressionType = icNone;
  Definition.KeyFieldCount = 1;
  // This number is what AutoPrimaryIndex tests. The zeros behind it end the key field list.
  Definition.KeyFields[0] = kKeyFieldRecordID;
}

void TIndexFile::AddPrimaryIndex(const TIndexDefinition& NewIndexDefinition) {
  const TIndexDefinition& current = FIndexDefinitions[kPrimaryIndexPos];
  // An empty position or the automatic index may be replaced; a user-defined one has to go through
  // DeleteIndex first.
  if (current.KeyFields[0] != 0 && !AutoPrimaryIndex())
    RaiseTableError(TARVEL_PRIMARYKEYREDEFINE, {}, kPrimaryIndexName);
  if (NewIndexDefinition.KeyFieldCount > kMaxKeyFields)
    RaiseTableError(TARVEL_INDEXLIMIT, {}, kPrimaryIndexName);
  CheckKeyFields(NewIndexDefinition, kPrimaryIndexName);

  TIndexDefinition& to = FIndexDefinitions[kPrimaryIndexPos];
  // Also leaves the name empty. NewIndexDefinition must not refer to this stored definition, which
  // is wiped here before the copies.
  std::memset(&to, 0, sizeof(to));
  to.KeySize = NewIndexDefinition.KeySize;
  to.KeyDescending = NewIndexDefinition.KeyDescending;
  to.KeyCaseInsensitive = NewIndexDefinition.KeyCaseInsensitive;
  to.KeyUnique = 1;
  to.KeyCompressionType = NewIndexDefinition.KeyCompressionType;
  to.NoKeyStatistics = NewIndexDefinition.NoKeyStatistics;
  to.KeyFieldCount = NewIndexDefinition.KeyFieldCount;
  std::memcpy(to.KeyFields, NewIndexDefinition.KeyFields, sizeof(to.KeyFields));
  std::memcpy(to.KeyDescendingFields, NewIndexDefinition.KeyDescendingFields,
              sizeof(to.KeyDescendingFields));
  FHeader.RootPages[kPrimaryIndexPos] = 0;
  FHeader.DataRootPages[kPrimaryIndexPos] = 0;
  MarkHeaderDirty();
  FIndexesAreDirty = true;
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition& NewIndexDefinition) {
  const std::string name = IndexNameOf(NewIndexDefinition);
  if (FHeader.IndexCount >= kMaxSecondaryIndexes ||
      NewIndexDefinition.KeyFieldCount > kMaxKeyFields)
    RaiseTableError(TARVEL_INDEXLIMIT, {}, name);
  const std::string trimmed = TrimText(name);
  // Has to precede the next test, which looks at the first character.
  if (trimmed.empty()) RaiseTableError(TARVEL_INDEXNAMEREQUIRED, {}, name);
  if (!IsIdentStartChar(trimmed[0])) RaiseTableError(TARVEL_INVALIDINDEXNAME, {}, name);
  // Starts at 1 because the primary index has no name. Both sides are trimmed, so " ByDate"
  // clashes with "bydate", although the name is stored untrimmed.
  for (std::int32_t j = 1; j <= FHeader.IndexCount; ++j)
    if (CompareTextInsensitive(TrimText(IndexNameOf(FIndexDefinitions[j])), trimmed) == 0)
      RaiseTableError(TARVEL_INDEXEXISTS, {}, name);
  CheckKeyFields(NewIndexDefinition, name);

  // The checks above have passed, so nothing was changed if one raised. IndexCount is below 30
  // here, so the new position is at most 30 and leaves 31 alone.
  const std::uint8_t pos = static_cast<std::uint8_t>(FHeader.IndexCount + 1);
  FIndexDefinitions[pos] = NewIndexDefinition;
  // The copy above took the name field as given; this cuts the length and zeroes the bytes after
  // the name.
  CopyName(NewIndexDefinition.IndexName, FIndexDefinitions[pos].IndexName);
  FHeader.IndexCount = pos;
  FHeader.RootPages[pos] = 0;
  FHeader.DataRootPages[pos] = 0;
  MarkHeaderDirty();
  FIndexesAreDirty = true;
}

// Forgets root pages without putting the index's pages on the free-page chain. A caller that wants
// them reused must release them first, while the root is still known.
void TIndexFile::DeleteIndex(std::uint8_t IndexPos, bool AdjustIndexDefinitions) {
  CheckPos(IndexPos);
  if (AdjustIndexDefinitions && IndexPos >= 1 && IndexPos <= kMaxSecondaryIndexes) {
    // Deleting position 2 of 4 moves 3 to 2 and 4 to 3, leaving IndexCount 3. Positions held
    // elsewhere for later indexes are then one too high. The last step copies 30 to 29, so the
    // full-text index at 31 does not move.
    for (std::int32_t j = IndexPos; j < kMaxSecondaryIndexes; ++j) {
      FIndexDefinitions[j] = FIndexDefinitions[j + 1];
      FHeader.RootPages[j] = FHeader.RootPages[j + 1];
      FHeader.DataRootPages[j] = FHeader.DataRootPages[j + 1];
    }
    std::memset(&FIndexDefinitions[kMaxSecondaryIndexes], 0, sizeof(TIndexDefinition));
    FHeader.RootPages[kMaxSecondaryIndexes] = 0;
    FHeader.DataRootPages[kMaxSecondaryIndexes] = 0;
    if (FHeader.IndexCount > 0) --FHeader.IndexCount;
  } else if (!(IndexPos == kPrimaryIndexPos && AutoPrimaryIndex())) {
    // The definition of a secondary or full-text index stays, so the index can be rebuilt from it.
    FHeader.RootPages[IndexPos] = 0;
    // A table keeps a primary index this way, and AddPrimaryIndex will accept a new one again.
    if (IndexPos == kPrimaryIndexPos) MakeAutoPrimaryIndex(FIndexDefinitions[kPrimaryIndexPos]);
  }
  MarkHeaderDirty();
  FIndexesAreDirty = true;
}

// Includes position 0, so an empty name matches an unnamed primary index. Names are not trimmed
// here, unlike in AddSecondaryIndex.
bool TIndexFile::IndexExists(const std::string& NewName) const {
  const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (std::int32_t j = 0; j <= count; ++j)
    if (CompareTextInsensitive(IndexNameOf(FIndexDefinitions[j]), NewName) == 0) return true;
  return false;
}

// ---- pages ---------------------------------------------------------------------------------

bool TIndexFile::GetPage(TDataCursor* DataCursor, std::uint8_t DefinitionPos,
                         std::int32_t PageNum, TPage*& PageToGet) {
  PageToGet = nullptr;
  TBuffer* buffer = nullptr;
  if (!GetBuffer(DataCursor, DefinitionPos, PageNum, false, kDirectionNone, buffer)) return false;
  // The cast holds because CreateBufferObject fills the cache with TPage objects.
  auto* page = static_cast<TPage*>(buffer);
  if (page->Damaged()) {
    // Put back before raising, since the caller receives no pointer with which to do it.
    PutBuffer(page);
    RaiseCorruptError();
  }
  PageToGet = page;
  return true;
}

// ---- remote tables -----------------------------------------------------------------------------

void TIndexFile::UnpackStaticTableInfo() {
  TIndexHeader header;
  if (FOwner->Unpack(&header, kIndexHeaderSize) != kIndexHeaderSize)
    GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  // Must come before the loop: the count is a byte and could otherwise lead past the 32 local
  // definitions.
  if (header.IndexCount > kMaxSecondaryIndexes) RaiseTableError(TARVEL_HEADERCORRUPT);
  TIndexDefinition definitions[kIndexDefinitionCount] = {};
  auto take = [this, &definitions](std::int32_t j) {
    if (FOwner->Unpack(&definitions[j], kIndexDefinitionSize) != kIndexDefinitionSize)
      GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  };
  // Values are taken in the order of the reply. For IndexCount 2 these are the header, then
  // definitions 0, 1, 2 and 31.
  for (std::int32_t j = 0; j <= header.IndexCount; ++j) take(j);
  take(kTextIndexPos);
  // Stored only once the whole reply has been unpacked, so an error midway leaves the former
  // header and definitions in place.
  FHeader = header;
  FHeader.IsDirty = 0;
  std::memcpy(FIndexDefinitions, definitions, sizeof(FIndexDefinitions));
  FIndexesAreDirty = false;
}

// ---- the cache's slots ---------------------------------------------------------------------------

std::unique_ptr<TBuffer> TIndexFile::CreateBufferObject() { return std::make_unique<TPage>(this); }

void TIndexFile::CheckSizeLimit() {
  // The page number has a limit of its own: IncrementNextEnding stops at INT32_MAX, after which no
  // new page could get a number.
  if (FileSize() > GetDataEngine().MaximumFileSize || FHeader.NextEndingPage >= INT32_MAX)
    RaiseTableError(TARVEL_TABLEFULL);
}

void TIndexFile::IncrementNextEnding() {
  // Stops at the limit because overflow of a signed integer is undefined.
  if (FHeader.NextEndingPage < INT32_MAX) ++FHeader.NextEndingPage;
  MarkHeaderDirty();
}

std::int32_t TIndexFile::CalculateBufferCount() {
  const TDataEngine& engine = GetDataEngine();
  // BufferSize depends on FPageSize, so TakePageSize has to run before this.
  return CalculateBufferCountFor(BufferSize(), engine.MaxIndexBufferSize,
                                 engine.MaxIndexBufferCount, sizeof(TPage));
}

std::int32_t TIndexFile::IOBlocksUsed() const {
  // NextEndingPage 9 means 8 pages in use. A zeroed header gives 0 instead of -1.
  return FHeader.NextEndingPage > 0 ? FHeader.NextEndingPage - 1 : 0;
}

}  // namespace tarvel
