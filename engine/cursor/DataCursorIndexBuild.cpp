// TDataCursor: adding an index to a table with records (building its keys
// from every record, with progress and the data-lost callback) and
// deleting indexes (their pages returned to the free-page chain).
//
// Key build and data loss. Records that would break a unique index are
// noted during the build and removed only once the build has finished and
// is kept, each with its keys in the other indexes, its BLOBs and full-text
// words, and its slot. A build that stops (the data-lost callback answers
// Continue false) thus restores the index file from its copy with every
// record still in place: data and index files agree after either outcome.
// Without a data-lost callback (and without SuppressKeyViolation) a record
// that breaks a unique index refuses the whole index with the key-violation
// error, and the table is left as it was.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/DataFile.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

constexpr std::int32_t kMaxKeySize = 4106;

// The key bytes of one batch of a key build.
constexpr std::size_t kBuildBatchBytes = 16u << 20;

using TKeyHead = std::pair<std::uint64_t, std::uint32_t>;
using TKeyHeadIt = std::vector<TKeyHead>::iterator;

// Bytes From .. From + 7 of a key as a big-endian number, zeros past its
// end.
std::uint64_t KeyChunk(const std::uint8_t* Key, std::size_t From, std::size_t KeySize) {
  if constexpr (std::endian::native == std::endian::little) {
    if (From + 8 <= KeySize) {
      std::uint64_t value;
      std::memcpy(&value, Key + From, 8);
      return __builtin_bswap64(value);
    }
  }
  std::uint64_t value = 0;
  for (std::size_t b = From; b < From + 8; ++b) value = value << 8 | (b < KeySize ? Key[b] : 0);
  return value;
}

// Below this many pairs a comparison sort beats the byte passes.
constexpr std::ptrdiff_t kRadixSortMin = 64;

// The memory the sorting of a build's batches works in, made once for the
// build: the pairs' second place (grown to the largest batch) and the
// byte counts of each of the eight passes.
struct TChunkSortRoom {
  std::vector<TKeyHead> Scratch;
  std::array<std::array<std::uint32_t, 256>, 8> Counts;
};

// Sorts First .. Last, whose second halves ascend, into the order of the
// pairs: the first halves ascending, equal ones keeping their order. Large
// runs are sorted a byte of the first halves at a time, from the lowest
// byte up, each pass stable, skipping the bytes in which no two first
// halves differ (the high bytes of small numbers, a shared prefix) and
// doing nothing for a run already in order. Room's Scratch holds at least
// Last - First pairs.
void SortChunkRun(TKeyHeadIt First, TKeyHeadIt Last, TChunkSortRoom& Room) {
  const std::ptrdiff_t count = Last - First;
  if (count < kRadixSortMin) {
    std::sort(First, Last);
    return;
  }
  std::uint64_t differ = 0;
  bool ordered = true;
  const std::uint64_t front = First->first;
  for (TKeyHeadIt it = First + 1; it != Last; ++it) {
    differ |= it->first ^ front;
    ordered &= (it - 1)->first <= it->first;
  }
  if (ordered) return;
  std::uint8_t passes[8];
  int passCount = 0;
  for (int b = 0; b < 8; ++b)
    if ((differ >> (8 * b) & 0xff) != 0) passes[passCount++] = static_cast<std::uint8_t>(b);
  auto& counts = Room.Counts;
  for (int p = 0; p < passCount; ++p) counts[p].fill(0);
  for (TKeyHeadIt it = First; it != Last; ++it)
    for (int p = 0; p < passCount; ++p) ++counts[p][it->first >> (8 * passes[p]) & 0xff];
  TKeyHead* from = &*First;
  TKeyHead* to = Room.Scratch.data();
  for (int p = 0; p < passCount; ++p) {
    std::uint32_t at = 0;
    for (std::uint32_t& c : counts[p]) {
      const std::uint32_t n = c;
      c = at;
      at += n;
    }
    const int shift = 8 * passes[p];
    for (std::ptrdiff_t i = 0; i < count; ++i) to[counts[p][from[i].first >> shift & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != &*First) std::copy(from, from + count, First);
}

// Sorts First .. Last, whose first halves hold the keys' bytes From ..
// From + 7 and second halves the keys' places in Keys (ascending), into
// the order of the keys' bytes from From on, equal keys in the order of
// their places. Room's Scratch holds at least Last - First pairs.
void SortKeyChunks(const std::uint8_t* Keys, std::size_t KeySize, TKeyHeadIt First,
                   TKeyHeadIt Last, std::size_t From, TChunkSortRoom& Room) {
  SortChunkRun(First, Last, Room);
  const std::size_t next = From + 8;
  if (next >= KeySize) return;
  while (First != Last) {
    TKeyHeadIt end = First + 1;
    while (end != Last && end->first == First->first) ++end;
    if (end - First > 1) {
      for (TKeyHeadIt it = First; it != end; ++it)
        it->first = KeyChunk(Keys + it->second * KeySize, next, KeySize);
      SortKeyChunks(Keys, KeySize, First, end, next, Room);
    }
    First = end;
  }
}

}  // namespace

std::int32_t TDataCursor::PrepareNewIndex(TIndexDefinition& Definition, bool Primary) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  std::int32_t size = 0;
  std::int32_t count = 0;
  while (count < kMaxKeyFields && Definition.KeyFields[count] != 0) {
    const std::uint16_t number = Definition.KeyFields[count];
    const TFieldDefinition* field = nullptr;
    if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) {
      field = FDataTable->GetFieldDefinitionByPos(number);
    } else {
      for (const auto& candidate : FFieldDefinitions)
        if (candidate->FieldNum == number) field = candidate.get();
    }
    if (field == nullptr) RaiseCursorError(TARVEL_INVALIDFIELDNAME, std::to_string(number));
    size += GetFieldKeySize(*field) + 1;
    ++count;
  }
  const std::string name =
      Primary ? std::string("Primary") : GetShortString(Definition.IndexName, kMaxIndexNameLength);
  if (size > kMaxKeySize || size > IndexPageBufferSize() / 3 || (!Primary && size == 0))
    RaiseCursorError(TARVEL_INVALIDKEY, {}, name);
  Definition.KeyFieldCount = static_cast<std::uint8_t>(count);
  if (Primary) Definition.KeyUnique = 1;
  if (!Primary && Definition.KeyUnique == 0) size += 4;
  Definition.KeySize = static_cast<std::uint16_t>(size);
  return size;
}

void TDataCursor::AddPrimaryIndex(TIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                                  bool SendProgress, bool SendDataLost) {
  AddIndex(NewIndexDefinition, true, SuppressKeyViolation, SendProgress, SendDataLost);
}

void TDataCursor::AddSecondaryIndex(TIndexDefinition& NewIndexDefinition,
                                    bool SuppressKeyViolation, bool SendProgress,
                                    bool SendDataLost) {
  AddIndex(NewIndexDefinition, false, SuppressKeyViolation, SendProgress, SendDataLost);
}

void TDataCursor::AddIndex(TIndexDefinition& Definition, bool Primary, bool SuppressKeyViolation,
                           bool SendProgress, bool SendDataLost) {
  PrepareNewIndex(Definition, Primary);
  if (IsRemote()) {
    FRemoteDataLostRefused = false;
    RemoteCall(
        *this, Primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX,
        [&] {
          PackPositionBlock();
          Pack(&Definition, static_cast<std::int32_t>(sizeof(TIndexDefinition)));
          const std::uint8_t progress = SendProgress ? 1 : 0;
          Pack(&progress, 1);
          const std::uint8_t dataLost = SendDataLost ? 1 : 0;
          if (RemoteEngineVersion() >= 42500) Pack(&dataLost, 1);
        },
        [&] {
          // Refused a loss of data, the server built no index.
          if (!FRemoteDataLostRefused) {
            if (Primary) FDataTable->AddPrimaryIndex(Definition);
            else FDataTable->AddSecondaryIndex(Definition);
          }
          UnpackCursorInfo();
        });
    return;
  }
  BuildNewIndex(Definition, Primary, SuppressKeyViolation);
}

void TDataCursor::BuildNewIndex(TIndexDefinition& Definition, bool Primary,
                                bool SuppressKeyViolation) {
  InternalBackupIndex(FDataDirectory);
  const std::uint8_t saved = FIndexPos;
  bool Continue = true;
  bool StopAsking = false;
  std::vector<std::int32_t> discards;
  auto finish = [&] {
    ClearRange();
    InternalSetIndexPos(saved);
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
    SetToBegin();
  };
  bool restored = false;
  auto restoreCopy = [&] {
    if (restored) return;
    restored = true;
    InternalSetIndexPos(kNoIndexPos);
    InternalRestoreIndex(FDataDirectory, false, true);
    FDataTable->FreeBuffers(false, true, true);
  };
  try {
    if (Primary) {
      if (AutoPrimaryIndex()) {
        // Its pages are freed while the old definition still describes them.
        InternalSetIndexPos(kPrimaryIndexPos);
        if (GetRootPageNumber() != 0) FreeIndexPages(GetRootPageNumber());
        InternalSetIndexPos(kNoIndexPos);
      }
      FDataTable->AddPrimaryIndex(Definition);
    } else {
      FDataTable->AddSecondaryIndex(Definition);
    }
    const std::uint8_t newPos = Primary ? kPrimaryIndexPos : IndexCount();
    std::uint16_t lastReported = 0;
    const std::uint16_t step = std::max<std::uint16_t>(1, ProgressPercent());
    if (RecordCount() > 0 || TotalRecordCount() > 0) {
      std::vector<std::uint8_t> record(FRecordSize);
      TKeyBuffer key{};
      // A key that cannot be built or inserted: refused whole without a
      // data-lost callback, else the callback is asked; a key violation
      // the callback lets go drops its record once the build is kept.
      auto keyFailed = [&](const ETarvelEngineError& e, std::int32_t Number) {
        if (e.ErrorCode == TARVEL_KEYVIOL) {
          if (FDataLostCallback == nullptr) {
            // Refused whole: nothing is removed without being asked.
            restoreCopy();
            throw;
          }
          if (!StopAsking) DoDataLost(dlKeyViolation, e.ErrorIndexName, Continue, StopAsking);
          if (Continue) discards.push_back(Number);
        } else {
          if (FDataLostCallback == nullptr) {
            restoreCopy();
            throw;
          }
          if (!StopAsking) DoDataLost(dlUnknown, std::string(), Continue, StopAsking);
        }
      };
      // The keys of a batch of records are inserted in key order, equal
      // keys in record order: the descents follow one another through the
      // tree instead of jumping over pages the cache no longer holds, and
      // of records with the same unique key the lowest-numbered is kept,
      // as when keys go in record by record. Batches bound the memory.
      InternalSetIndexPos(newPos);
      const auto keySize = static_cast<std::size_t>(FKeySize);
      const std::size_t batchKeys =
          std::max<std::size_t>(1, kBuildBatchBytes / std::max<std::size_t>(1, keySize));
      // Room for the first batch at once: grown by doubling, the key
      // buffer would be copied a few times over and each larger copy
      // would touch fresh memory again.
      const std::size_t expected = std::min<std::size_t>(
          batchKeys, static_cast<std::size_t>(std::max<std::int32_t>(
                         1, std::max(RecordCount(), FDataTable->PhysicalRecordsUsed()))));
      std::vector<std::uint8_t> keys;
      std::vector<std::int32_t> numbers;
      keys.reserve(expected * keySize);
      numbers.reserve(expected);
      std::vector<std::uint32_t> order;
      std::unique_ptr<TChunkSortRoom> sortRoom;
      auto insertBatch = [&] {
        InternalSetIndexPos(newPos);
        order.resize(numbers.size());
        if (FKeyBytewise) {
          // Keys that compare as plain bytes are sorted eight bytes at a
          // time, read as one number: first on their first eight bytes,
          // then each run that begins alike on the next eight, and so on.
          // Equal numbers keep the batch order (the pair's second half), so
          // the order is that of a stable sort of the whole keys.
          std::vector<std::pair<std::uint64_t, std::uint32_t>> heads(numbers.size());
          for (std::uint32_t i = 0; i < heads.size(); ++i)
            heads[i] = {KeyChunk(keys.data() + i * keySize, 0, keySize), i};
          if (sortRoom == nullptr) sortRoom = std::make_unique<TChunkSortRoom>();
          if (sortRoom->Scratch.size() < heads.size()) sortRoom->Scratch.resize(heads.size());
          SortKeyChunks(keys.data(), keySize, heads.begin(), heads.end(), 0, *sortRoom);
          for (std::size_t i = 0; i < heads.size(); ++i) order[i] = heads[i].second;
        } else {
          for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
          std::stable_sort(order.begin(), order.end(), [&](std::uint32_t A, std::uint32_t B) {
            return CompareKeys(keys.data() + A * keySize, keys.data() + B * keySize, FKeySize) < 0;
          });
        }
        // A non-unique key ends with the record ID, which the comparison
        // takes bytewise: into an index that this batch began empty, a key
        // whose record ID differs from the key before it (in key order) is
        // above every key inserted so far.
        const bool ascending = !FKeyUnique && keySize >= 4 && GetRootPageNumber() == 0;
        const std::uint8_t* previous = nullptr;
        TKeyAppendRun run;
        try {
          for (std::size_t at = 0; at < order.size(); ++at) {
            if (!Continue) break;
            // Keys in key order lie scattered through the batch: the one
            // a few steps on, and its record number, are fetched while this
            // one goes in.
            if (at + 8 < order.size()) {
              const std::uint32_t next = order[at + 8];
              const std::uint8_t* ahead = keys.data() + next * keySize;
              __builtin_prefetch(ahead);
              __builtin_prefetch(ahead + keySize - 1);
              __builtin_prefetch(numbers.data() + next);
            }
            const std::uint32_t i = order[at];
            const std::int32_t number = numbers[i];
            const std::uint8_t* built = keys.data() + i * keySize;
            try {
              if (!FKeyUnique) {
                if (ascending && previous != nullptr &&
                    std::memcmp(previous + keySize - 4, built + keySize - 4, 4) != 0) {
                  AppendKeyAboveAll(run, built, number);
                } else {
                  EndKeyAppendRun(run);
                  InsertKey(built, number);
                }
              } else {
                std::memcpy(key.data(), built, keySize);
                if (KeyExists(key.data())) {
                  if (SuppressKeyViolation) discards.push_back(number);
                  else RaiseKeyViolation();
                } else {
                  InsertKey(key.data(), number);
                }
              }
            } catch (const ETarvelEngineError& e) {
              EndKeyAppendRun(run);
              keyFailed(e, number);
            }
            previous = built;
          }
          EndKeyAppendRun(run);
        } catch (...) {
          ReleaseKeyAppendRun(run);
          throw;
        }
        keys.clear();
        numbers.clear();
      };
      // Every record is read, in runs of consecutive records.
      TRecordRunReader runs(*FDataTable->DataFile(), this);
      std::int32_t records = 0;  // the file's records, as the loop last read them
      auto following = [&](std::int32_t& Number) {
        if (Number >= records) return false;
        ++Number;
        return true;
      };
      for (std::int32_t number = 1; number <= (records = FDataTable->PhysicalRecordsUsed()); ++number) {
        bool inUse = false;
        if (const TRecord* read = runs.Take(number, following)) {
          inUse = read->Status() != kRecordDeleted;
          std::memcpy(record.data(), read->Buffer(),
                      std::min<std::size_t>(record.size(),
                                            static_cast<std::size_t>(read->BufferSize())));
        } else {
          InternalSetIndexPos(kNoIndexPos);
          TRecord* stored = nullptr;
          if (!GetRecord(number, true, 1, stored, true) && !GetRecord(number, true, 1, stored, true))
            RaiseCursorError(TARVEL_FILECORRUPT);
          inUse = stored->Status() != kRecordDeleted;
          std::memcpy(record.data(), stored->Buffer(),
                      std::min<std::size_t>(record.size(),
                                            static_cast<std::size_t>(stored->BufferSize())));
          PutRecord(stored);
          InternalSetIndexPos(newPos);
        }
        if (inUse) {
          try {
            GetKeyValues(record.data(), key.data());
            keys.insert(keys.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(keySize));
            numbers.push_back(number);
          } catch (const ETarvelEngineError& e) {
            keyFailed(e, number);
          }
        }
        const std::int32_t used = std::max<std::int32_t>(1, FDataTable->PhysicalRecordsUsed());
        const auto percent =
            static_cast<std::uint16_t>(static_cast<std::int64_t>(number) * 100 / used);
        if (percent >= lastReported + step) {
          DoProgress(percent);
          lastReported = percent;
        }
        if (numbers.size() >= batchKeys) insertBatch();
        if (!Continue) break;
      }
      if (Continue) insertBatch();
      // Records go in record order, whatever order their keys met.
      std::sort(discards.begin(), discards.end());
    }
    InternalSetIndexPos(kNoIndexPos);
    if (lastReported != 100) DoProgress(100);
    if (Continue) {
      for (std::int32_t number : discards) DiscardViolatingRecord(number, newPos);
      FlushBuffers(false, false, true, true, true);
      restored = true;
      InternalRestoreIndex(FDataDirectory, true, true);
    } else {
      restoreCopy();
    }
  } catch (...) {
    try {
      restoreCopy();
      finish();
    } catch (...) {
      InternalSetIndexPos(saved);
      UpdateFiltersInEffect();
    }
    throw;
  }
  finish();
}

void TDataCursor::DiscardViolatingRecord(std::int32_t RecordNumber, std::uint8_t NewIndexPos) {
  TRecord* slot = nullptr;
  InternalSetIndexPos(kNoIndexPos);
  while (!GetRecord(RecordNumber, false, 0, slot, true)) {
  }
  try {
    slot->SetIsDirty(true);
    TKeyBuffer key{};
    for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos) {
      if (pos == NewIndexPos) continue;
      InternalSetIndexPos(pos);
      GetKeyValues(slot->Buffer(), key.data());
      DeleteKey(key.data());
    }
    InternalSetIndexPos(kNoIndexPos);
    DecRecordCount();
    if (BlobFieldCount() > 0) {
      DeleteAllBlobs(slot->Buffer());
      DeleteTextIndexKeys(slot->Buffer(), RecordNumber);
      UpdateBlobSignatures(slot->Buffer(), true);
      WriteBlobBuffers();
      UpdateBlobBlocks(slot->Buffer(), false, true);
      FreeAllBlobs(false, true);
    } else {
      DeleteTextIndexKeys(slot->Buffer(), RecordNumber);
    }
    ReleaseRecord(slot);
  } catch (...) {
    PutRecord(slot);
    throw;
  }
  PutRecord(slot);
}

// ---- deleting ---------------------------------------------------------------------------------------

void TDataCursor::FreeIndexPages(std::int32_t PageNumber) {
  if (PageNumber < 1 || PageNumber > FDataTable->PhysicalPagesUsed())
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  TPage* page = FetchPage(FIndexPos, PageNumber);
  std::vector<std::int32_t> children;
  if (!page->IsLeaf())
    for (std::int32_t i = 1; i <= page->NumberOfKeys(); ++i)
      children.push_back(page->GetRecordNumber(i));
  PutPage(page);
  for (std::int32_t child : children) FreeIndexPages(child);
  page = FetchPage(FIndexPos, PageNumber);
  ReleasePage(page);
  PutPage(page);
}

void TDataCursor::DeleteIndex(const std::string& DeleteIndexName) {
  CheckExclusive();
  CheckNotReadOnly();
  const std::int32_t pos = FindIndexPos(DeleteIndexName, true);
  if (pos < 0) RaiseCursorError(TARVEL_INVALIDINDEXNAME, {}, DeleteIndexName);
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_DELETEINDEX,
        [&] {
          PackPositionBlock();
          PackString(DeleteIndexName);
        },
        [&] {
          ClearRange();
          DeleteIndexByPos(static_cast<std::uint8_t>(pos), true, true);
          FIndexPos = kUnsetIndexPos;
          InternalSetIndexPos(kPrimaryIndexPos);
          UnpackCursorInfo();
        });
    return;
  }
  ClearRange();
  DeleteIndexByPos(static_cast<std::uint8_t>(pos), true, true);
  FIndexPos = kUnsetIndexPos;
  InternalSetIndexPos(kPrimaryIndexPos);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  SetToBegin();
}

void TDataCursor::DeleteIndexByPos(std::uint8_t CurIndexPos, bool AddPrimaryIfNeeded,
                                   bool AdjustIndexDefinitions) {
  const bool definedPrimary = CurIndexPos == kPrimaryIndexPos && !AutoPrimaryIndex();
  if (!IsRemote() && !(CurIndexPos == kPrimaryIndexPos && AutoPrimaryIndex())) {
    const std::uint8_t saved = FIndexPos;
    InternalSetIndexPos(CurIndexPos);
    try {
      const std::int32_t root = GetRootPageNumber();
      if (root != 0) FreeIndexPages(root);
    } catch (...) {
      InternalSetIndexPos(saved);
      throw;
    }
    InternalSetIndexPos(saved);
  }
  FDataTable->DeleteIndex(CurIndexPos, AdjustIndexDefinitions);
  // The definitions moved: the current position's definition is loaded again.
  const std::uint8_t current = FIndexPos;
  FIndexPos = kUnsetIndexPos;
  InternalSetIndexPos(current > IndexCount() && current != kNoIndexPos && current != kTextIndexPos
                          ? kPrimaryIndexPos
                          : current);
  if (!IsRemote() && definedPrimary && AddPrimaryIfNeeded) {
    const std::uint8_t saved = FIndexPos;
    InternalSetIndexPos(kPrimaryIndexPos);
    RebuildPrimaryKeys();
    InternalSetIndexPos(saved);
  }
}

void TDataCursor::DeleteAllIndexes() {
  CheckExclusive();
  CheckNotReadOnly();
  auto deleteAll = [&] {
    ClearRange();
    for (std::int32_t pos = IndexCount(); pos >= 0; --pos)
      DeleteIndexByPos(static_cast<std::uint8_t>(pos), true, true);
    FIndexPos = kUnsetIndexPos;
    InternalSetIndexPos(kPrimaryIndexPos);
  };
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_DELETEALLINDEXES, [&] { PackPositionBlock(); },
        [&] {
          deleteAll();
          UnpackCursorInfo();
        });
    return;
  }
  deleteAll();
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  SetToBegin();
}

}  // namespace tarvel
