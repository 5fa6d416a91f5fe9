// TDataCursor: the checks of table verification and repair on one record
// or one chain: the sorted lists of record IDs and BLOB blocks met, a
// BLOB chain's links and lengths, a record's index keys and full-text
// words.
//
// BLOB chain rules (block layout: engine/files/Block.h): the first block
// carries the record's signature and the BLOB's total length; while data
// remains, each block holds Min(capacity, what remains); every next link
// names a block in use (1..blocks used) not met before in this chain; the
// lengths add up to the total. Blocks past the data are walked for links
// and loops only. Repair cuts a chain at its first bad link and makes the
// total what the chain holds.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

namespace {

// Index is the position of the first element not less than Value, set on a hit and on a miss, so
// inserting there keeps the list sorted. With {3, 7}, 7 answers true and 1, 5 answers false and 1,
// and 9 answers false and 2, the end. An empty list gives false and 0.
bool SortedFind(const std::vector<std::int32_t>& List, std::int32_t Value, std::int32_t& Index) {
  const auto at = std::lower_bound(List.begin(), List.end(), Value);
  Index = static_cast<std::int32_t>(at - List.begin());
  return at != List.end() && *at == Value;
}

}  // namespace

// Relies on FRecordIDList being in ascending order; after a miss, insert at Index to keep it so.
bool TDataCursor::FindRecordID(std::int32_t RecordID, std::int32_t& Index) const {
  return SortedFind(FRecordIDList, RecordID, Index);
}

// The list belongs to the chain being checked: VerifyBlobChain clears it at the start and inserts
// each block at the Index given here.
bool TDataCursor::FindBlockNumber(std::int32_t BlockNumber, std::int32_t& Index) const {
  return SortedFind(FBlockOffsetList, BlockNumber, Index);
}

// Follows the chain while adding up lengths in read. With a capacity of 500 and a total of 1200,
// blocks of 500, 500 and 200 bring read to 500 and 1000 in the loop and to 1200 after it. False
// means that something was found, even if it was repaired; a signature replaced under
// FixBlobSignatures is neither logged nor counted as an error.
bool TDataCursor::VerifyBlobChain(bool VerifyOnly, std::int32_t& FirstBlock,
                                  bool FixBlobSignatures, std::int32_t RecordID,
                                  std::int32_t PhysicalRecordNumber, std::int32_t Signature) {
  // Block 0 means that the record has no chain, so there is nothing to check.
  if (FirstBlock == 0) return true;
  const std::string tail = VerifyOnly ? " (logical record ID of " + std::to_string(RecordID) + ")"
                                      : " (logical record ID of " + std::to_string(RecordID) +
                                            "), " + "error fixed";
  auto log = [&](const char* What) {
    DoLog(std::string(What) + " in BLOB file for physical record # " +
          std::to_string(PhysicalRecordNumber) + tail);
  };
  FBlockOffsetList.clear();
  TBlock* first = nullptr;
  while (!GetBlock(FirstBlock, 1, first, 1)) {
  }
  TBlock* current = first;
  TBlock* extra = nullptr;
  try {
    if (first->Signature() != Signature) {
      if (FixBlobSignatures) {
        first->SetSignature(Signature);
      } else {
        log("Invalid BLOB offset");
        // This return bypasses the releases at the end, so the one block held goes back here. In
        // repair the caller gets 0 through the reference, which detaches the record from a chain
        // carrying another signature.
        PutBlock(first);
        if (!VerifyOnly) FirstBlock = 0;
        return false;
      }
    }
    const std::int64_t total = first->TotalLength();
    std::int64_t read = 0;
    if (!VerifyOnly) first->SetPrevNumber(0);
    // The first block is entered before the walk, so a link back to the start is found as
    // recursive too.
    FBlockOffsetList.push_back(FirstBlock);
    bool ok = true;
    const std::int32_t used = PhysicalBlocksUsed();
    std::int32_t currentNumber = FirstBlock;
    // With a total of 0 the links are not followed and the chain passes with read at 0.
    if (total > 0) {
      while (current->NextNumber() != 0) {
        if (read < total) {
          const std::int64_t expected = std::min<std::int64_t>(current->Capacity(), total - read);
          if (current->Length() != expected) {
            log("Invalid block size");
            // The bad block stays as the last one and its length still counts. With a capacity of
            // 500, a total of 1200 and a second block of 300, the chain is cut after that block
            // and the total becomes 500 + 300 = 800.
            if (!VerifyOnly) current->SetNextNumber(0);
            ok = false;
            break;
          }
        }
        const std::int32_t next = current->NextNumber();
        // Tested before GetBlock, so that a number outside the blocks in use is not asked for.
        if (next <= 0 || next > used) {
          log("Invalid intra-block pointer");
          if (!VerifyOnly) current->SetNextNumber(0);
          ok = false;
          break;
        }
        std::int32_t at = 0;
        // Without this test a loop in the links would keep the walk going forever. The position
        // found is used for the insert below.
        if (FindBlockNumber(next, at)) {
          log("Recursive intra-block pointer");
          if (!VerifyOnly) current->SetNextNumber(0);
          ok = false;
          break;
        }
        FBlockOffsetList.insert(FBlockOffsetList.begin() + at, next);
        if (read < total) read += current->Length();
        while (!GetBlock(next, 1, extra, 1)) {
        }
        if (!VerifyOnly) extra->SetPrevNumber(currentNumber);
        // The next block is already held when the current one is released. The first stays held to
        // the end because its total may still have to change.
        if (current != first) PutBlock(current);
        current = extra;
        currentNumber = next;
        // Ownership has passed to current; clearing extra keeps the handler below from releasing
        // the same block twice.
        extra = nullptr;
      }
    }
    // The loop adds a block only when it moves on, so the block it stopped at is still to be
    // counted.
    if (read < total) read += current->Length();
    // Reported only for a chain with sound links: a chain cut above has had its message already,
    // and its total is corrected without a second one.
    if (ok && read != total) {
      log("BLOB size mismatch");
      if (!VerifyOnly) first->SetTotalLength(static_cast<std::int32_t>(read));
      ok = false;
    } else if (!ok && read != total && !VerifyOnly) {
      // A cut chain keeps what it still holds.
      first->SetTotalLength(static_cast<std::int32_t>(read));
    }
    // In a chain of one block both pointers are the same block, which must go back only once.
    if (current != first) PutBlock(current);
    PutBlock(first);
    return ok;
  } catch (...) {
    if (extra != nullptr) PutBlock(extra);
    if (current != first) PutBlock(current);
    PutBlock(first);
    throw;
  }
}

// Builds the key of each word in the record's indexed fields and looks it up. KeyCount rises for
// each word, whether its key is there or not, and a missing key does not stop the work, so the
// count stays complete. The cursor is left on the text index.
bool TDataCursor::VerifyTextIndexKeys(std::uint8_t* RecordBuffer, std::int32_t RecordNumber,
                                      std::int32_t& KeyCount) {
  const TIndexDefinition& definition = FDataTable->GetIndexDefinition(kTextIndexPos);
  // Without a first key field there is no text index, and the index position is not touched.
  if (definition.KeyFields[0] == 0) return true;
  InternalSetIndexPos(kTextIndexPos);
  const std::int32_t id = GetRecordID(RecordBuffer);
  const std::int32_t recordSize = FDataTable->RecordSize();
  TKeyBuffer key{};
  auto check = [&](const TFieldDefinition& Field, const char* Text, std::int32_t Length) {
    std::vector<std::string> words;
    IndexWords(GetShortString(Field.FieldName, kMaxFieldNameLength), Text, Length, true, words);
    bool all = true;
    for (const std::string& word : words) {
      // The record ID goes into the key, so the same word in two records makes two different keys.
      MakeTextKey(TextKeyFieldNumber(Field), word, id, key.data());
      ++KeyCount;
      if (!VerifyIndexKey(key.data(), RecordNumber)) all = false;
    }
    return all;
  };
  bool all = true;
  for (std::int32_t i = 0; i < kMaxKeyFields && definition.KeyFields[i] != 0; ++i) {
    const std::uint16_t number = definition.KeyFields[i];
    const TFieldDefinition& field =
        CheckedField(FDataTable->GetFieldDefinitionByNumber(number), recordSize);
    // The byte at Offset is the field's flag and the value starts one byte later. A flag of 0 is
    // NULL, which has no words.
    if (RecordBuffer[field.Offset] == 0) continue;
    if (field.DataType == dtString) {
      const char* text = reinterpret_cast<const char*>(RecordBuffer + field.Offset + 1);
      // Bounded by DataSize, so text without a closing zero is not read past the field.
      const auto length = static_cast<std::int32_t>(strnlen(text, field.DataSize));
      if (!check(field, text, length)) all = false;
    } else if (field.DataType == dtBlob) {
      std::int32_t size = 0;
      // The BLOB opened here is freed on both ways out, after the check and when it throws.
      OpenBlob(number, RecordBuffer, 2, true, true, size, false);
      try {
        const TBlobBuffer& buffer = OpenBlobBuffer(number, RecordBuffer, true);
        if (!check(field, reinterpret_cast<const char*>(buffer.Buffer()), buffer.Size()))
          all = false;
      } catch (...) {
        FreeBlob(number, RecordBuffer, true, true);
        throw;
      }
      FreeBlob(number, RecordBuffer, true, true);
    }
  }
  return all;
}

// Removes a record together with its index keys, text keys and BLOBs. The keys are worked out from
// the record's own buffer, so the slot is released only after they are gone. The caller's index
// position is restored on success and on failure.
void TDataCursor::DiscardRecord(std::int32_t RecordNumber, std::uint8_t IndexCount,
                                bool LowerCount) {
  TRecord* slot = nullptr;
  while (!GetRecord(RecordNumber, false, 0, slot, true)) {
  }
  const std::uint8_t savedIndexPos = FIndexPos;
  try {
    std::uint8_t* buffer = slot->Buffer();
    slot->SetIsDirty(true);
    TKeyBuffer key{};
    // Covers positions 0 to IndexCount - 1; with an IndexCount of 0 no ordinary key is deleted.
    for (std::uint8_t pos = 0; pos < IndexCount; ++pos) {
      InternalSetIndexPos(pos);
      // The buffer is shared by all the indexes; clearing it keeps bytes of a longer key from
      // trailing a shorter one.
      key.fill(0);
      GetKeyValues(buffer, key.data());
      DeleteKey(key.data());
    }
    // LowerCount is false when the record is not part of the table's count.
    if (LowerCount) DecRecordCount();
    if (BlobFieldCount() > 0) {
      DeleteAllBlobs(buffer);
      DeleteTextIndexKeys(buffer, RecordNumber);
      UpdateBlobSignatures(buffer, true);
      WriteBlobBuffers();
      UpdateBlobBlocks(buffer, false, true);
      FreeAllBlobs(false, true);
    } else {
      // The text index can cover string fields as well, so its keys have to go even in a table
      // without BLOB fields.
      DeleteTextIndexKeys(buffer, RecordNumber);
    }
    ReleaseRecord(slot);
  } catch (...) {
    PutRecord(slot);
    InternalSetIndexPos(savedIndexPos);
    throw;
  }
  PutRecord(slot);
  InternalSetIndexPos(savedIndexPos);
}

}  // namespace tarvel
