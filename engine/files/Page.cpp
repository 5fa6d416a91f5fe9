/*
 * Keeps the entries of one B-tree page unpacked in fixed-size slots and converts them from and to
 * the packed page image. Read deciphers the image where needed, takes the header and lets
 * UnpackEntries fill the slots; Write goes the other way through PackEntries and enciphers last.
 * In between, the entry methods work on slot offsets derived from FKeySize, so Initialize or Clear
 * must have loaded the key attributes first. FCompressedSize runs beside the slots: InsertKey and
 * DeleteKey leave it alone, and the caller keeps it right with UpdateKeyCompression or
 * CalculateCompressedSize before asking PageDataOverflowed.
 */
#include "engine/files/Page.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/files/IndexFile.h"

namespace tarvel {

// Numbers and the page header are copied as native bytes with no swapping, so a big-endian build
// would misread every index file.
static_assert(std::endian::native == std::endian::little,
              "slots and page images hold little-endian integers");

namespace {

// A slot is KeySize + 10 bytes long, so its numbers can lie at any address; memcpy avoids the
// misaligned access a pointer cast would make.
std::int32_t LoadInt32(const std::uint8_t* Bytes) {
  std::int32_t value;
  std::memcpy(&value, Bytes, sizeof(value));
  return value;
}

void StoreInt32(std::uint8_t* Bytes, std::int32_t Value) {
  std::memcpy(Bytes, &Value, sizeof(Value));
}

}  // namespace

TPage::TPage(TIndexFile* Owner) : TBuffer(Owner) { SetSize(0); }

// The cast holds because the constructor accepts nothing but a TIndexFile as owner.
TIndexFile* TPage::IndexFile() const { return static_cast<TIndexFile*>(BufferedFile()); }

// Does not return, and callers rely on that: the code after a failed check runs on as if the check
// had passed.
void TPage::RaiseCorrupt() const {
  const TIndexFile* file = IndexFile();
  GetDataEngine().RaiseError(TARVEL_INDEXCORRUPT, {}, {}, file->ProperDataDirectoryName(),
                             file->TableName(), {}, {}, {}, {}, {}, 0, 0);
}

// ---- header properties ---------------------------------------------------------

void TPage::SetPageType(std::uint8_t Value) {
  if (FHeader.PageType == Value) return;
  FHeader.PageType = Value;
  SetIsDirty(true);
}

// The old byte count must be taken before the header changes. The resize precedes the equality
// test, so the memory is brought to the count even when the number stays the same. With a 5-byte
// key (15-byte slots), going from 2 to 3 entries sizes the memory to 45 bytes and zeroes bytes 30
// to 44.
void TPage::SetNumberOfKeys(std::uint16_t Value) {
  const std::int32_t oldBytes = std::int32_t{FHeader.NumberOfKeys} * SlotSize();
  const std::int32_t newBytes = std::int32_t{Value} * SlotSize();
  SetSize(newBytes);
  // Memory only grows and may hold bytes of earlier entries: new slots
  // start zeroed.
  if (newBytes > oldBytes) std::memset(Buffer() + oldBytes, 0, newBytes - oldBytes);
  if (FHeader.NumberOfKeys == Value) return;
  FHeader.NumberOfKeys = Value;
  SetIsDirty(true);
}

void TPage::SetLeftNumber(std::int32_t Value) {
  if (FHeader.LeftNumber == Value) return;
  FHeader.LeftNumber = Value;
  SetIsDirty(true);
}

void TPage::SetRightNumber(std::int32_t Value) {
  if (FHeader.RightNumber == Value) return;
  FHeader.RightNumber = Value;
  SetIsDirty(true);
}

// ---- derived figures -------------------------------------------------------------

std::int32_t TPage::MaximumKeys() const {
  // With a buffer size of 4,000 and a 5-byte key, an inner page with lower-key counts takes 4000 /
  // 13 = 307 entries and a leaf 4000 / 9 = 444. Compression plays no part in this figure.
  const std::int32_t bufferSize = std::max(IndexFile()->BufferSize(), 0);
  const std::int32_t entry =
      std::int32_t{FKeySize} + (IsInner() && !FNoKeyStatistics ? 8 : 4);
  return bufferSize / entry;
}

std::int32_t TPage::TotalLowerKeyCount() const {
  if (!IsInner()) return FHeader.NumberOfKeys;
  // GetPageKeyCount sums the entries before its argument, so one past the last entry covers them
  // all.
  return GetPageKeyCount(std::int32_t{FHeader.NumberOfKeys} + 1);
}

// Lower-key counts 10, 20 and 30 give 30 for entry 3 and 0 for entry 1, where the loop does not
// run.
std::int32_t TPage::GetPageKeyCount(std::int32_t KeyCounter) const {
  if (!IsInner()) return std::max(KeyCounter - 1, 0);
  const std::int32_t last = std::min(KeyCounter - 1, EntryCount());
  std::int64_t sum = 0;
  for (std::int32_t i = 1; i <= last; ++i) sum += LoadInt32(Slot(i) + FKeySize + 4);
  // The counts come from the file and may add up to more than 32 bits hold, so the sum is kept in
  // 64 bits and limited only here.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

bool TPage::PageDataOverflowed() const {
  // A page filled exactly to the limit has not overflowed. InsertKey does not test this limit, so
  // a page may stand over it in memory until the caller splits it; Write refuses a page whose
  // entries do not fit the image.
  if (IsCompressedLeaf()) return FCompressedSize > IndexFile()->BufferSize();
  return FHeader.NumberOfKeys > MaximumKeys();
}

// ---- slots -----------------------------------------------------------------------------

std::int32_t TPage::EntryCount() const {
  if (FHeader.PageType == ptData) return 0;
  // The bound keeps loops inside the memory when the header counts more entries than there are
  // slots. A slot has at least 10 bytes, even with a zero key size, so the division is defined.
  return std::min<std::int32_t>(FHeader.NumberOfKeys, Size() / SlotSize());
}

// With 3 entries and KeyCounter 1, entries 2 and 3 move up one slot, the new key goes into the
// second slot and KeyCounter comes back as 2.
void TPage::InsertKey(const void* NewBuffer, std::int32_t& KeyCounter) {
  const std::int32_t count = FHeader.NumberOfKeys;
  if (KeyCounter < 0 || KeyCounter > count || count >= UINT16_MAX || !AllEntriesHaveSlots())
    RaiseCorrupt();
  // The resize has to come before the slot address is computed, so that the address belongs to the
  // memory as it stands afterwards and there is room to move the last entry up.
  SetNumberOfKeys(static_cast<std::uint16_t>(count + 1));
  const std::int32_t slot = SlotSize();
  std::uint8_t* at = Buffer() + static_cast<std::size_t>(KeyCounter) * slot;
  const std::size_t after = static_cast<std::size_t>(count - KeyCounter) * slot;
  // A slot at the end comes zeroed from SetNumberOfKeys; one in the
  // middle still holds the entry moved up from it.
  if (after > 0) {
    // Source and target overlap whenever more than one entry moves, hence memmove.
    std::memmove(at + slot, at, after);
    std::memset(at, 0, slot);
  }
  if (FKeySize > 0) std::memcpy(at, NewBuffer, FKeySize);
  ++KeyCounter;
  SetIsDirty(true);
}

void TPage::AppendEntriesOf(const TPage& From, std::int32_t First) {
  const std::int32_t last = From.FHeader.NumberOfKeys;
  const std::int32_t count = FHeader.NumberOfKeys;
  // First may be one past the last entry, which moves nothing. The page cannot be its own source,
  // because resizing it would change the entries being read.
  if (&From == this || From.FKeySize != FKeySize || First < 1 || First > last + 1 ||
      !From.AllEntriesHaveSlots() || !AllEntriesHaveSlots())
    RaiseCorrupt();
  const std::int32_t moved = last - First + 1;
  // Must precede the cast to 16 bits below, which would otherwise cut the new count short.
  if (count + moved > UINT16_MAX) RaiseCorrupt();
  if (moved == 0) return;
  // The new slots come zeroed: what InsertKey leaves of a slot.
  SetNumberOfKeys(static_cast<std::uint16_t>(count + moved));
  const std::int32_t slotSize = SlotSize();
  const std::size_t keyAndNumber = static_cast<std::size_t>(FKeySize) + 4;
  const bool lowerCounts = IsInner() && !FNoKeyStatistics;
  const bool fromInner = From.IsInner();
  const std::uint8_t* from = From.Slot(First);
  std::uint8_t* to = Slot(count + 1);
  for (std::int32_t i = 0; i < moved; ++i, from += slotSize, to += slotSize) {
    // Only key and number are taken over. The duplicate and trailing counts stay zero here, since
    // the first moved entry gets a new predecessor on this page and its old counts would not fit.
    std::memcpy(to, from, keyAndNumber);
    // GetLowerKeyCount of From's entry: 1 on a leaf.
    if (lowerCounts) StoreInt32(to + FKeySize + 4, fromInner ? LoadInt32(from + FKeySize + 4) : 1);
  }
  // FCompressedSize is not adjusted for the moved entries; the caller has to run
  // CalculateCompressedSize before relying on PageDataOverflowed.
  if (IsCompressedLeaf()) {
    // Each entry's counts against its new predecessor, in order.
    for (std::int32_t pos = count + 1; pos <= count + moved; ++pos) {
      std::uint8_t* slot = Slot(pos);
      slot[FKeySize + 8] = ComputeDuplicateCount(pos);
      // The trailing count depends on the duplicate count under icFull, so the duplicate count is
      // stored first.
      slot[FKeySize + 9] = ComputeTrailingCount(pos, slot[FKeySize + 8]);
    }
  } else {
    FCompressedSize = 0;
  }
  SetIsDirty(true);
}

// The counts of this entry and the next, and FCompressedSize, stay as they were; PackEntries works
// them out from the keys again when the page is written.
void TPage::UpdateKey(const void* NewBuffer, std::int32_t KeyCounter) {
  CheckCounter(KeyCounter);
  if (FKeySize > 0) std::memcpy(Slot(KeyCounter), NewBuffer, FKeySize);
  SetIsDirty(true);
}

// Deleting the last of 3 entries leaves KeyCounter at 2, deleting the first leaves it at 1, and
// deleting the only entry leaves it at 0, which is no valid entry. On a compressed leaf
// UpdateKeyCompression must run before this, while the entry is still in its slot.
void TPage::DeleteKey(std::int32_t& KeyCounter) {
  CheckCounter(KeyCounter);
  const std::int32_t count = FHeader.NumberOfKeys;
  if (!AllEntriesHaveSlots()) RaiseCorrupt();
  const std::int32_t slot = SlotSize();
  const std::size_t after = static_cast<std::size_t>(count - KeyCounter) * slot;
  if (after > 0) std::memmove(Slot(KeyCounter), Slot(KeyCounter) + slot, after);
  SetNumberOfKeys(static_cast<std::uint16_t>(count - 1));
  KeyCounter = std::min(KeyCounter, count - 1);
  SetIsDirty(true);
}

std::int32_t TPage::GetRecordNumber(std::int32_t KeyCounter) const {
  // Tested before CheckCounter, which would raise for whatever position is asked of an empty page.
  if (FHeader.NumberOfKeys == 0) return 0;
  CheckCounter(KeyCounter);
  return LoadInt32(Slot(KeyCounter) + FKeySize);
}

void TPage::SetRecordNumber(std::int32_t KeyCounter, std::int32_t Value) {
  if (FHeader.NumberOfKeys == 0) return;
  CheckCounter(KeyCounter);
  StoreInt32(Slot(KeyCounter) + FKeySize, Value);
  SetIsDirty(true);
}

std::int32_t TPage::GetLowerKeyCount(std::int32_t KeyCounter) const {
  if (FHeader.NumberOfKeys == 0) return 0;
  // A leaf entry stands for one key, and the answer comes without checking KeyCounter.
  if (!IsInner()) return 1;
  CheckCounter(KeyCounter);
  return LoadInt32(Slot(KeyCounter) + FKeySize + 4);
}

void TPage::SetLowerKeyCount(std::int32_t KeyCounter, std::int32_t Value) {
  if (FHeader.NumberOfKeys == 0 || !IsInner() || FNoKeyStatistics) return;
  CheckCounter(KeyCounter);
  StoreInt32(Slot(KeyCounter) + FKeySize + 4, Value);
  SetIsDirty(true);
}

void TPage::IncLowerKeyCount(std::int32_t KeyCounter) {
  if (FHeader.NumberOfKeys == 0 || !IsInner() || FNoKeyStatistics) return;
  CheckCounter(KeyCounter);
  // Counts come from the file: wrap instead of overflowing.
  const auto value = static_cast<std::uint32_t>(LoadInt32(Slot(KeyCounter) + FKeySize + 4));
  StoreInt32(Slot(KeyCounter) + FKeySize + 4, static_cast<std::int32_t>(value + 1u));
  SetIsDirty(true);
}

void TPage::DecLowerKeyCount(std::int32_t KeyCounter) {
  if (FHeader.NumberOfKeys == 0 || !IsInner() || FNoKeyStatistics) return;
  CheckCounter(KeyCounter);
  // Unsigned arithmetic makes the step wrap as in IncLowerKeyCount: a stored 0 becomes -1.
  const auto value = static_cast<std::uint32_t>(LoadInt32(Slot(KeyCounter) + FKeySize + 4));
  StoreInt32(Slot(KeyCounter) + FKeySize + 4, static_cast<std::int32_t>(value - 1u));
  SetIsDirty(true);
}

std::uint8_t TPage::GetDuplicateCount(std::int32_t KeyCounter) const {
  CheckCounter(KeyCounter);
  return Slot(KeyCounter)[FKeySize + 8];
}

std::uint8_t TPage::GetTrailingCount(std::int32_t KeyCounter) const {
  CheckCounter(KeyCounter);
  return Slot(KeyCounter)[FKeySize + 9];
}

// ---- compression counts ------------------------------------------------------------------

std::int32_t TPage::KeptTail(std::int32_t DuplicateCount) const {
  // For a non-unique 12-byte key, a duplicate count of 7 leaves 5 bytes and a tail of 4; a count
  // of 8 leaves 4 bytes and no tail, so those bytes are packed as ordinary key bytes.
  return !FKeyUnique && std::int32_t{FKeySize} - DuplicateCount >= 5 ? 4 : 0;
}

std::int32_t TPage::PackedEntrySize(std::uint8_t DuplicateCount,
                                    std::uint8_t TrailingCount) const {
  const std::int32_t keySize = FKeySize;
  if (IsInner()) return keySize + (FNoKeyStatistics ? 4 : 8);
  // The constants are the 4-byte record number plus one byte for each count stored. A 20-byte key
  // with counts 6 and 3 takes 19 bytes under icDuplicateByte, 22 under icTrailingByte and 17 under
  // icFull.
  switch (FKeyCompressionType) {
    case icDuplicateByte:
      return keySize - DuplicateCount + 5;
    case icTrailingByte:
      return keySize - TrailingCount + 5;
    case icFull:
      return keySize - DuplicateCount - TrailingCount + 6;
    default:
      return keySize + 4;
  }
}

std::uint8_t TPage::ComputeDuplicateCount(std::int32_t KeyCounter) const {
  // The first entry shares nothing, so a page can be unpacked without looking at its left sibling.
  if (KeyCounter <= 1) return 0;
  if (FKeyCompressionType != icDuplicateByte && FKeyCompressionType != icFull) return 0;
  const std::uint8_t* key = Slot(KeyCounter);
  const std::uint8_t* previous = Slot(KeyCounter - 1);
  const std::int32_t limit = std::min<std::int32_t>(FKeySize, kMaxCompressionCount);
  std::int32_t d = 0;
  while (d < limit && key[d] == previous[d]) ++d;
  return static_cast<std::uint8_t>(d);
}

std::uint8_t TPage::ComputeTrailingCount(std::int32_t KeyCounter,
                                         std::uint8_t DuplicateCount) const {
  if (FKeyCompressionType != icTrailingByte && FKeyCompressionType != icFull) return 0;
  // icTrailingByte stores no duplicate count, so the whole key before the tail is open to
  // trimming.
  const std::int32_t d = FKeyCompressionType == icFull ? DuplicateCount : 0;
  const std::int32_t keySize = FKeySize;
  // Non-unique keys keep their last 4 bytes (the record ID); with fewer
  // than 5 bytes after the shared ones nothing is left out.
  if (!FKeyUnique && keySize - d < 5) return 0;
  const std::int32_t tail = KeptTail(d);
  // Shared bytes and the tail are excluded, so no byte is left out twice. A non-unique 12-byte key
  // with 2 shared bytes has a span of 6, and the scan runs back from byte 7 to byte 2, stopping at
  // the first non-zero byte.
  const std::int32_t span = std::min(keySize - d - tail, kMaxCompressionCount);
  const std::uint8_t* key = Slot(KeyCounter);
  std::int32_t t = 0;
  while (t < span && key[keySize - tail - 1 - t] == 0) ++t;
  return static_cast<std::uint8_t>(t);
}

// Uses the counts stored in the slot, so the result is only as current as they are.
std::int32_t TPage::PackedSizeOf(std::int32_t KeyCounter) const {
  const std::uint8_t* slot = Slot(KeyCounter);
  return PackedEntrySize(slot[FKeySize + 8], slot[FKeySize + 9]);
}

// Example of an insertion under icDuplicateByte with a 10-byte key: the new entry shares 3 bytes
// and takes 12, while the next goes from 3 shared bytes (12) to 6 (9). The change is 12 - 12 + 9 =
// 9 bytes.
void TPage::UpdateKeyCompression(std::int32_t KeyCounter, bool Inserting, bool CountsOnly) {
  if (!IsCompressedLeaf()) {
    FCompressedSize = 0;
    return;
  }
  CheckCounter(KeyCounter);
  std::int32_t delta = 0;
  if (Inserting) {
    std::uint8_t* slot = Slot(KeyCounter);
    slot[FKeySize + 8] = ComputeDuplicateCount(KeyCounter);
    slot[FKeySize + 9] = ComputeTrailingCount(KeyCounter, slot[FKeySize + 8]);
    delta += PackedSizeOf(KeyCounter);
  } else {
    delta -= PackedSizeOf(KeyCounter);
  }
  const std::int32_t next = KeyCounter + 1;
  if (next <= EntryCount()) {
    // The next entry's old size has to be subtracted before its counts are overwritten.
    delta -= PackedSizeOf(next);
    std::uint8_t* slot = Slot(next);
    if (Inserting) {
      slot[FKeySize + 8] = ComputeDuplicateCount(next);
    } else if (KeyCounter == 1) {
      // It becomes the first entry.
      slot[FKeySize + 8] = 0;
    } else {
      // Its predecessor becomes entry KeyCounter - 1.
      const std::uint8_t* key = slot;
      // ComputeDuplicateCount compares with the slot directly before, which still holds the entry
      // about to be deleted, so the comparison is made here against the one before that.
      const std::uint8_t* previous = Slot(KeyCounter - 1);
      std::int32_t d = 0;
      if (FKeyCompressionType == icDuplicateByte || FKeyCompressionType == icFull) {
        const std::int32_t limit = std::min<std::int32_t>(FKeySize, kMaxCompressionCount);
        while (d < limit && key[d] == previous[d]) ++d;
      }
      slot[FKeySize + 8] = static_cast<std::uint8_t>(d);
    }
    // A changed duplicate count shifts the range in which zeros may be left out, so the trailing
    // count is renewed too.
    slot[FKeySize + 9] = ComputeTrailingCount(next, slot[FKeySize + 8]);
    delta += PackedSizeOf(next);
  }
  SetIsDirty(true);
  if (!CountsOnly) FCompressedSize += delta;
}

void TPage::CalculateCompressedSize() {
  if (!IsCompressedLeaf()) {
    FCompressedSize = 0;
    return;
  }
  std::int32_t size = 0;
  const std::int32_t entries = EntryCount();
  for (std::int32_t i = 1; i <= entries; ++i) size += PackedSizeOf(i);
  FCompressedSize = size;
}

// ---- buffer operations -----------------------------------------------------------------

void TPage::AllocateBuffer() { SetSize(std::max(IndexFile()->BufferSize(), 0)); }

void TPage::Copy(const TBuffer& ToCopy) {
  // Sends a page that arrives as a plain TBuffer to the full copy, so its header and key
  // attributes are not lost.
  if (const auto* page = dynamic_cast<const TPage*>(&ToCopy)) return Copy(*page);
  TBuffer::Copy(ToCopy);
}

void TPage::Copy(const TPage& ToCopy) {
  SetSize(ToCopy.Size());
  // The qualified name is needed: an unqualified call would pick this same overload and recurse
  // without end.
  TBuffer::Copy(ToCopy);
  FHeader = ToCopy.FHeader;
  FKeySize = ToCopy.FKeySize;
  FKeyUnique = ToCopy.FKeyUnique;
  FKeyCompressionType = ToCopy.FKeyCompressionType;
  FNoKeyStatistics = ToCopy.FNoKeyStatistics;
  FCompressedSize = ToCopy.FCompressedSize;
  FDamaged = ToCopy.FDamaged;
}

void TPage::Initialize(std::uint8_t DefinitionPos) {
  TBuffer::Initialize(DefinitionPos);
  Clear(DefinitionPos);
}

void TPage::Clear(std::uint8_t DefinitionPos) {
  // Unsaved changes are dropped here. Read also depends on these flags, as it skips a page that is
  // dirty or flagged.
  SetIsDirty(false);
  SetWriteFlag(false);
  SetReadFlag(false);
  SetSize(0);
  FHeader = TPageHeader{};
  FCompressedSize = 0;
  FDamaged = false;
  FKeySize = 0;
  FKeyUnique = false;
  FKeyCompressionType = icNone;
  FNoKeyStatistics = false;
  // Positions from 32 up would index past the definitions; they keep the zero attributes set
  // above.
  if (DefinitionPos < kIndexDefinitionCount) {
    const TIndexDefinition& definition = IndexFile()->GetIndexDefinition(DefinitionPos);
    FKeySize = definition.KeySize;
    FKeyUnique = definition.KeyUnique != 0;
    FKeyCompressionType = definition.KeyCompressionType;
    FNoKeyStatistics = definition.NoKeyStatistics != 0;
  }
}

// The page is emptied before the error is raised, because RaiseCorrupt does not return. The key
// attributes stay, so the page can be read again.
void TPage::RejectImage() {
  FHeader = TPageHeader{};
  SetSize(0);
  FCompressedSize = 0;
  FDamaged = true;
  SetIsDirty(false);
  RaiseCorrupt();
}

void TPage::Read(const std::uint8_t* ReadBuffer) {
  // Loading the image now would replace unsaved changes or entries a user of the page is standing
  // on.
  if (UseCount() > 0 || IsDirty() || ReadFlag()) {
    SetReadFlag(false);
    return;
  }
  TIndexFile* file = IndexFile();
  const std::int32_t unit = file->IOBlockSize();
  if (unit < kPageHeaderSize) RejectImage();
  const std::uint8_t* image = ReadBuffer;
  std::vector<std::uint8_t> plain;
  if (file->Encrypted()) {
    // ReadBuffer is const and belongs to the caller, so the deciphering works on a copy.
    plain.assign(ReadBuffer, ReadBuffer + unit);
    file->Owner()->Decrypt(plain.data(), unit);
    image = plain.data();
  }
  FDamaged = false;
  std::memcpy(&FHeader, image, kPageHeaderSize);
  // Checked before anything else looks at the type, since IsLeaf and IsInner would both be false
  // for an unknown one.
  if (FHeader.PageType > ptData) RejectImage();
  if (FHeader.PageType == ptData) {
    AllocateBuffer();
    // Limited by both the memory and the image, so neither is overrun when their sizes differ.
    const std::int32_t bytes = std::min(Size(), unit - kPageHeaderSize);
    if (bytes > 0) std::memcpy(Buffer(), image + kPageHeaderSize, bytes);
    FCompressedSize = 0;
  } else {
    UnpackEntries(image);
  }
  SetIsDirty(false);
}

void TPage::UnpackEntries(const std::uint8_t* Image) {
  const std::int32_t count = FHeader.NumberOfKeys;
  const std::int32_t keySize = FKeySize;
  const std::int32_t end = IndexFile()->IOBlockSize();
  const std::int32_t room = end - kPageHeaderSize;
  const bool compressed = IsCompressedLeaf();

  // The fewest bytes one packed entry can take bounds the count before any
  // memory is sized for it.
  std::int32_t smallest = PackedEntrySize(0, 0);
  // Takes the highest counts an entry could claim. Under icFull a 20-byte key gives d = 20 and t =
  // 0, so 6 bytes; a 1,024-byte page has room for 1,011, and a header claiming more than 168
  // entries is refused.
  if (compressed) {
    const std::int32_t d =
        FKeyCompressionType == icTrailingByte ? 0 : std::min(keySize, UINT8_MAX);
    const std::int32_t t =
        FKeyCompressionType == icDuplicateByte ? 0 : std::min(keySize - d, UINT8_MAX);
    smallest = std::max(PackedEntrySize(static_cast<std::uint8_t>(d),
                                        static_cast<std::uint8_t>(t)),
                        5);
  }
  if (static_cast<std::int64_t>(count) * smallest > room) RejectImage();

  // SetNumberOfKeys would mark the page dirty; the header already holds
  // the count, so only the memory is sized here.
  SetSize(count * SlotSize());
  std::memset(Buffer(), 0, static_cast<std::size_t>(count) * SlotSize());

  std::int32_t pos = kPageHeaderSize;
  for (std::int32_t i = 1; i <= count; ++i) {
    std::uint8_t* slot = Slot(i);
    if (!compressed) {
      const std::int32_t size = PackedEntrySize(0, 0);
      // Tested for each entry before its bytes are copied, so the copy cannot run past the image.
      if (pos + size > end) RejectImage();
      std::memcpy(slot, Image + pos, keySize + 4);
      if (IsInner() && !FNoKeyStatistics) std::memcpy(slot + keySize + 4, Image + pos + keySize + 4, 4);
      pos += size;
      continue;
    }
    std::int32_t d = 0, t = 0;
    if (FKeyCompressionType == icDuplicateByte || FKeyCompressionType == icFull) {
      if (pos >= end) RejectImage();
      d = Image[pos++];
    }
    if (FKeyCompressionType == icTrailingByte || FKeyCompressionType == icFull) {
      if (pos >= end) RejectImage();
      t = Image[pos++];
    }
    // The first entry has no predecessor, and Slot(0) would lie before the buffer.
    if (d > keySize || (i == 1 && d != 0)) RejectImage();
    const std::int32_t tail = KeptTail(d);
    if (!FKeyUnique && keySize - d < 5 && t != 0) RejectImage();
    // Ensures that the stored bytes at least cover the tail, so the middle length below cannot go
    // negative.
    if (t > keySize - d - tail) RejectImage();
    const std::int32_t stored = keySize - d - t;
    if (pos + stored + 4 > end) RejectImage();
    // The shared bytes come from the entry just unpacked, so entries can only be restored in
    // order.
    if (d > 0) std::memcpy(slot, Slot(i - 1), d);
    // Under icFull, a non-unique 12-byte key with d = 3 and t = 2 has 7 stored bytes: bytes 3 to 5
    // come from the image, 6 and 7 stay zero, and 8 to 11 are the tail. With two count bytes and
    // the record number the entry takes 13 bytes.
    const std::int32_t middle = stored - tail;
    if (middle > 0) std::memcpy(slot + d, Image + pos, middle);
    // Bytes d + middle .. keySize - tail - 1 are the left-out zeros (the
    // slot was zeroed above).
    if (tail > 0) std::memcpy(slot + keySize - tail, Image + pos + middle, tail);
    pos += stored;
    std::memcpy(slot + keySize, Image + pos, 4);
    pos += 4;
    slot[keySize + 8] = static_cast<std::uint8_t>(d);
    slot[keySize + 9] = static_cast<std::uint8_t>(t);
  }
  // Measured from the bytes consumed; the CompressedSize in the header is not consulted.
  FCompressedSize = compressed ? pos - kPageHeaderSize : 0;
}

// Works in two passes: the first settles counts and total size, the second writes. UnpackEntries
// reads the same layout, so a change to the order of the parts has to be made in both.
std::int32_t TPage::PackEntries(std::uint8_t* Image) {
  const std::int32_t count = FHeader.NumberOfKeys;
  const std::int32_t keySize = FKeySize;
  const std::int32_t room = IndexFile()->IOBlockSize() - kPageHeaderSize;
  // Every entry the header counts must have its slot.
  if (!AllEntriesHaveSlots()) RaiseCorrupt();
  const bool compressed = IsCompressedLeaf();

  // Counts from the keys as they are now, then the size check, before any
  // byte of the image is touched.
  std::int64_t total = 0;
  if (!compressed && (IsInner() || FKeyCompressionType == icNone)) {
    // Every entry packs to the same size, whatever its slot's counts.
    total = static_cast<std::int64_t>(count) * PackedEntrySize(0, 0);
  } else {
    for (std::int32_t i = 1; i <= count; ++i) {
      if (compressed) {
        std::uint8_t* slot = Slot(i);
        slot[keySize + 8] = ComputeDuplicateCount(i);
        slot[keySize + 9] = ComputeTrailingCount(i, slot[keySize + 8]);
      }
      total += PackedSizeOf(i);
    }
  }
  // Raising here leaves both the image and FCompressedSize untouched.
  if (total > room) RaiseCorrupt();
  FCompressedSize = compressed ? static_cast<std::int32_t>(total) : 0;

  std::uint8_t* out = Image + kPageHeaderSize;
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::uint8_t* slot = Slot(i);
    if (!compressed) {
      std::memcpy(out, slot, keySize + 4);
      out += keySize + 4;
      if (IsInner() && !FNoKeyStatistics) {
        std::memcpy(out, slot + keySize + 4, 4);
        out += 4;
      }
      continue;
    }
    const std::int32_t d = slot[keySize + 8];
    const std::int32_t t = slot[keySize + 9];
    if (FKeyCompressionType == icDuplicateByte || FKeyCompressionType == icFull)
      *out++ = static_cast<std::uint8_t>(d);
    if (FKeyCompressionType == icTrailingByte || FKeyCompressionType == icFull)
      *out++ = static_cast<std::uint8_t>(t);
    const std::int32_t tail = KeptTail(d);
    // Under icDuplicateByte t is 0, so middle and tail adjoin and together give every byte after
    // the shared ones.
    const std::int32_t middle = keySize - d - t - tail;
    if (middle > 0) std::memcpy(out, slot + d, middle);
    out += middle;
    if (tail > 0) std::memcpy(out, slot + keySize - tail, tail);
    out += tail;
    std::memcpy(out, slot + keySize, 4);
    out += 4;
  }
  return static_cast<std::int32_t>(total);
}

void TPage::Write(std::uint8_t* WriteBuffer) {
  TIndexFile* file = IndexFile();
  const std::int32_t unit = file->IOBlockSize();
  if (unit < kPageHeaderSize) RaiseCorrupt();
  if (FHeader.PageType == ptData) {
    const std::int32_t bytes = std::max(std::min(Size(), unit - kPageHeaderSize), 0);
    if (bytes > 0) std::memcpy(WriteBuffer + kPageHeaderSize, Buffer(), bytes);
    // The header goes in below.
    std::memset(WriteBuffer + kPageHeaderSize + bytes, 0,
                static_cast<std::size_t>(unit - kPageHeaderSize - bytes));
    FHeader.CompressedSize = 0;
  } else if (FHeader.NumberOfKeys == 0) {
    // Only the entry area matters here: the header copied in below still carries the page type and
    // sibling numbers, which a free page needs for its chain.
    std::memset(WriteBuffer, 0, unit);
    FCompressedSize = 0;
    FHeader.CompressedSize = 0;
  } else {
    // PackEntries checks the fit before it writes a byte, so a page that
    // does not fit leaves the image as it was; the bytes past the packed
    // entries are cleared after it (the header goes in below).
    const std::int32_t packed = PackEntries(WriteBuffer);
    std::memset(WriteBuffer + kPageHeaderSize + packed, 0,
                static_cast<std::size_t>(unit - kPageHeaderSize - packed));
    FHeader.CompressedSize = static_cast<std::uint16_t>(FCompressedSize);
  }
  // Copied last because CompressedSize is settled only by the branches above, and before
  // enciphering because the cipher covers the whole image, header included.
  std::memcpy(WriteBuffer, &FHeader, kPageHeaderSize);
  if (file->Encrypted()) file->Owner()->Encrypt(WriteBuffer, unit);
  // The flags are cleared only once the image is complete, so a page refused by an error above
  // stays dirty and keeps its changes.
  SetWriteFlag(false);
  SetIsDirty(false);
}

}  // namespace tarvel
