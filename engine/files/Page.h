#pragma once
// TPage: the cache buffer of one B-tree page of an index file (TIndexFile).
//
// In memory the page's entries sit unpacked in fixed-size slots, so that
// search, insertion and removal work on fixed offsets; packing (and the
// leaf compression) happens only when the page is written.
//
// Entry slot in memory (KeySize + 10 bytes, entries 1..NumberOfKeys):
//
//   Offset       Width    Content
//   0            KeySize  key bytes
//   KeySize      4        row or page number: the record number on a leaf,
//                         the child page number on an inner page
//   KeySize + 4  4        lower-key count: on inner pages with key
//                         statistics, the number of keys under that child
//   KeySize + 8  1        duplicate count: leading bytes shared with the
//                         previous key (compressed leaves)
//   KeySize + 9  1        trailing count: trailing zero bytes left out
//                         (compressed leaves)
//
// Packed entries on disk, one after another from offset 13 of the page
// (d = duplicate count, t = trailing count, integers little-endian):
//
//   Page         Compression      Packed entry                        Bytes
//   inner (0,1)  any              key, child page, lower-key count    KeySize + 8
//                                 (the count left out with            (KeySize + 4)
//                                 NoKeyStatistics)
//   leaf (2,3)   icNone           key, record number                  KeySize + 4
//   leaf         icDuplicateByte  d, key[d..KeySize-1], record number KeySize - d + 5
//   leaf         icTrailingByte   t, key[0..KeySize-t-1], record      KeySize - t + 5
//                                 number
//   leaf         icFull           d, t, key[d..KeySize-t-1], record   KeySize - d - t + 6
//                                 number
//
// For non-unique keys (which end with the 4-byte record ID) the trailing
// zeros are counted before those last 4 bytes, which are always stored:
// the stored key bytes are key[d..KeySize-t-5] followed by the key's last 4
// bytes. Under icFull this holds when KeySize - d is 5 or more; below that
// t is 0. Both counts are at most 254. The first entry of a page has d = 0.
// A page of type 4 (data page) holds BufferSize raw bytes after its header
// instead of entries.
//
// Damage: a page whose type, number of keys, counts or packed lengths do not
// fit the page raises the index corruption error (8965) when read; the page
// is then left empty and marked Damaged, so that a later hit of the cached
// page is refused too (TIndexFile::GetPage). Nothing is read or written
// outside the page image or the slots.
//
// Threads: belongs to its file; used by the table's session thread only.

#include <cstddef>
#include <cstdint>

#include "engine/files/Buffer.h"
#include "engine/files/IndexFormat.h"

namespace tarvel {

class TIndexFile;

class TPage : public TBuffer {
 public:
  // Slot bytes beyond the key: number, lower-key count, the two counts.
  static constexpr std::int32_t kSlotExtra = 10;
  // The largest duplicate or trailing count.
  static constexpr std::int32_t kMaxCompressionCount = 254;

  // REQUIRES: Owner is a TIndexFile that outlives the page.
  explicit TPage(TIndexFile* Owner);

  const TPageHeader& Header() const { return FHeader; }
  // Setters mark the page dirty when the value changes.
  std::uint8_t PageType() const { return FHeader.PageType; }
  void SetPageType(std::uint8_t Value);
  std::uint16_t NumberOfKeys() const { return FHeader.NumberOfKeys; }
  // Also resizes the entry memory to Value x (KeySize + 10); new slots are
  // zero.
  void SetNumberOfKeys(std::uint16_t Value);
  std::int32_t LeftNumber() const { return FHeader.LeftNumber; }
  void SetLeftNumber(std::int32_t Value);
  std::int32_t RightNumber() const { return FHeader.RightNumber; }
  void SetRightNumber(std::int32_t Value);
  // Bytes the packed entries of a compressed leaf take; 0 otherwise.
  std::int32_t CompressedSize() const { return FCompressedSize; }

  // Key attributes, copied from the index definition by Initialize.
  std::uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  std::uint8_t KeyCompressionType() const { return FKeyCompressionType; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }

  bool IsLeaf() const { return FHeader.PageType == ptExternal || FHeader.PageType == ptRootExternal; }
  bool IsInner() const { return FHeader.PageType == ptRoot || FHeader.PageType == ptInternal; }
  // A leaf whose index compresses its keys.
  bool IsCompressedLeaf() const { return IsLeaf() && FKeyCompressionType != icNone; }
  // Set when the last read found the page damaged (the page is then empty).
  bool Damaged() const { return FDamaged; }

  // BufferSize div (KeySize + 8) on an inner page with key statistics, else
  // BufferSize div (KeySize + 4).
  std::int32_t MaximumKeys() const;
  // On a leaf NumberOfKeys; on an inner page the sum of the lower-key
  // counts (saturated at the largest 32-bit value).
  std::int32_t TotalLowerKeyCount() const;
  // Keys before entry KeyCounter: KeyCounter - 1 on a leaf, the sum of the
  // lower-key counts of the entries before it on an inner page.
  std::int32_t GetPageKeyCount(std::int32_t KeyCounter) const;
  // True when the page must be split: on inner pages and uncompressed leaves
  // when NumberOfKeys exceeds MaximumKeys; on compressed leaves when
  // CompressedSize exceeds BufferSize.
  bool PageDataOverflowed() const;

  // ---- entries (KeyCounter is 1-based) -------------------------------------
  // Entry operations raise the index corruption error for a KeyCounter
  // outside the page's entries (a caller's fault, never an access outside
  // the slots). Every change marks the page dirty.
  // The KeySize key bytes of entry KeyCounter.
  const std::uint8_t* GetKey(std::int32_t KeyCounter) const {
    CheckCounter(KeyCounter);
    return Slot(KeyCounter);
  }
  // Inserts a slot after entry KeyCounter (0: before the first), moving
  // later entries up; NumberOfKeys + 1; copies KeySize bytes of NewBuffer
  // into it; KeyCounter becomes the new entry's position. The other members
  // of the slot are zero for the caller to fill. A page already holding
  // 65,535 entries raises the corruption error.
  void InsertKey(const void* NewBuffer, std::int32_t& KeyCounter);
  // Entries First .. NumberOfKeys of From (a page of the same index) after
  // this page's entries, in their order, each as InsertKey at the end,
  // SetRecordNumber and SetLowerKeyCount with From's values and
  // UpdateKeyCompression(its position, true, true) would put it, in one
  // pass over the slots. From is not changed. Raises the corruption error
  // for a First outside 1 .. From's NumberOfKeys + 1, a different key size
  // or more than 65,535 entries.
  void AppendEntriesOf(const TPage& From, std::int32_t First);
  // Overwrites the key bytes of entry KeyCounter.
  void UpdateKey(const void* NewBuffer, std::int32_t KeyCounter);
  // Removes entry KeyCounter, moving later entries down; NumberOfKeys - 1;
  // KeyCounter is clamped to the new NumberOfKeys.
  void DeleteKey(std::int32_t& KeyCounter);
  // The row or page number; 0 from an empty page. Setting on an empty page
  // does nothing.
  std::int32_t GetRecordNumber(std::int32_t KeyCounter) const;
  void SetRecordNumber(std::int32_t KeyCounter, std::int32_t Value);
  // 1 on a leaf, 0 on an empty page, else the stored count.
  std::int32_t GetLowerKeyCount(std::int32_t KeyCounter) const;
  // These act only on a non-empty inner page with key statistics.
  void SetLowerKeyCount(std::int32_t KeyCounter, std::int32_t Value);
  void IncLowerKeyCount(std::int32_t KeyCounter);
  void DecLowerKeyCount(std::int32_t KeyCounter);
  // The stored counts of entry KeyCounter (compressed leaves).
  std::uint8_t GetDuplicateCount(std::int32_t KeyCounter) const;
  std::uint8_t GetTrailingCount(std::int32_t KeyCounter) const;

  // ---- compression counts ---------------------------------------------------
  // Called after inserting or before deleting entry KeyCounter of a
  // compressed leaf: recomputes the counts of that entry (when Inserting)
  // and of the entry after it (whose predecessor changes) and adjusts
  // CompressedSize by the old and new packed sizes. With CountsOnly the
  // counts are recomputed and CompressedSize is left for a later
  // CalculateCompressedSize. No effect on other pages.
  void UpdateKeyCompression(std::int32_t KeyCounter, bool Inserting, bool CountsOnly);
  // CompressedSize := the sum of the packed sizes from the stored counts of
  // all entries (0 unless a compressed leaf).
  void CalculateCompressedSize();

  // ---- buffer operations ------------------------------------------------------
  // Sizes the memory to BufferSize (for data pages).
  void AllocateBuffer();
  // Size, bytes, header and key attributes of another page (a buffer of
  // another kind: TBuffer::Copy).
  void Copy(const TBuffer& ToCopy) override;
  // The same for a page known as one (a cursor's copy of its leaf at every
  // step), without finding out its kind.
  void Copy(const TPage& ToCopy);
  // The base clearing plus a zero header and no entries; the key attributes
  // come from the file's index definition at DefinitionPos (0..31);
  // other positions (128, 255) give zero attributes.
  void Initialize(std::uint8_t DefinitionPos) override;
  // Initialize without zero-filling the memory, for a page that only ever
  // holds entries (a cursor's copy of the leaf it stands on): no entry is
  // read beyond NumberOfKeys, and the slots come back filled or zeroed by
  // Copy, Read, SetNumberOfKeys and InsertKey. Not for a page that is
  // written to its file or used as a data page.
  void Clear(std::uint8_t DefinitionPos);
  // ReadBuffer holds the file's IndexPageSize bytes. Skipped while the page
  // is in use, dirty or flagged (the flag is cleared); otherwise deciphers a
  // copy for an encrypted table, takes the header and unpacks the entries
  // (a data page takes its raw bytes); clean. Damage raises 8965 (above).
  void Read(const std::uint8_t* ReadBuffer) override;
  // Header and packed entries into WriteBuffer (IndexPageSize bytes; the
  // rest of the image zero), enciphered for an encrypted table; clears the
  // dirty and write flags. The counts of a compressed leaf are recomputed
  // from the keys while packing, so stale counts never reach the disk. A
  // page whose packed entries do not fit raises 8965 and writes nothing.
  void Write(std::uint8_t* WriteBuffer) override;

  // Packed size of an entry on this page with the given counts.
  std::int32_t PackedEntrySize(std::uint8_t DuplicateCount, std::uint8_t TrailingCount) const;

 private:
  TIndexFile* IndexFile() const;
  std::int32_t SlotSize() const { return std::int32_t{FKeySize} + kSlotExtra; }
  std::uint8_t* Slot(std::int32_t KeyCounter) {
    return Buffer() + static_cast<std::size_t>(KeyCounter - 1) * SlotSize();
  }
  const std::uint8_t* Slot(std::int32_t KeyCounter) const {
    return Buffer() + static_cast<std::size_t>(KeyCounter - 1) * SlotSize();
  }
  // Entries that have their slot: NumberOfKeys, bounded by the memory in
  // use (0 on a data page, whose memory holds raw bytes).
  std::int32_t EntryCount() const;
  // EntryCount() == NumberOfKeys, without dividing.
  bool AllEntriesHaveSlots() const {
    return FHeader.PageType == ptData
               ? FHeader.NumberOfKeys == 0
               : static_cast<std::int64_t>(FHeader.NumberOfKeys) * SlotSize() <= Size();
  }
  // Raises the corruption error unless 1 <= KeyCounter <= EntryCount
  // (tested without dividing: the slot must end within the memory in use).
  void CheckCounter(std::int32_t KeyCounter) const {
    if (KeyCounter < 1 || KeyCounter > FHeader.NumberOfKeys || FHeader.PageType == ptData ||
        static_cast<std::int64_t>(KeyCounter) * SlotSize() > Size())
      RaiseCorrupt();
  }
  [[noreturn]] void RaiseCorrupt() const;
  // Bytes of the key kept as a tail under trailing compression (4 for
  // non-unique keys when KeySize - d is 5 or more, else 0).
  std::int32_t KeptTail(std::int32_t DuplicateCount) const;
  // The counts entry KeyCounter should have given its predecessor.
  std::uint8_t ComputeDuplicateCount(std::int32_t KeyCounter) const;
  std::uint8_t ComputeTrailingCount(std::int32_t KeyCounter, std::uint8_t DuplicateCount) const;
  std::int32_t PackedSizeOf(std::int32_t KeyCounter) const;
  void UnpackEntries(const std::uint8_t* Image);
  // Packs into Image + 13; returns the bytes packed.
  std::int32_t PackEntries(std::uint8_t* Image);
  // Empty page, damage flag set, then the corruption error.
  [[noreturn]] void RejectImage();

  TPageHeader FHeader{};
  std::uint16_t FKeySize = 0;
  bool FKeyUnique = false;
  std::uint8_t FKeyCompressionType = icNone;
  bool FNoKeyStatistics = false;
  // Running CompressedSize (may pass the 16-bit header field while the page
  // overflows before a split).
  std::int32_t FCompressedSize = 0;
  bool FDamaged = false;
};

}  // namespace tarvel
