// TDataCursor: record, page and block access through the shared table, the
// free chains of the three files, the B-tree level stacks, the record's
// fixed bytes, header counters and sizes, read-ahead and computed fields.
//
// Free chains: the head sits in the file's header (NextFreeRecord,
// NextFreePage, NextFreeBlock); a free unit names the next one (a record in
// bytes 1-4, a page in RightNumber, a block in NextNumber). A head or link
// read from the file is checked to name a unit of the file (or the one
// just past its end, where a new unit is appended) before it is followed;
// a link outside that gives the file's corruption error.

#include <algorithm>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

template <typename T>
T ReadAt(const std::uint8_t* Buffer, std::size_t Offset) {
  T value;
  std::memcpy(&value, Buffer + Offset, sizeof(T));
  return value;
}

template <typename T>
void WriteAt(std::uint8_t* Buffer, std::size_t Offset, T Value) {
  std::memcpy(Buffer + Offset, &Value, sizeof(T));
}

}  // namespace

// ---- records ----------------------------------------------------------------------------

bool TDataCursor::GetRecord(std::int32_t RecordNum, bool ReadAhead, std::uint8_t Direction,
                            TRecord*& Record, bool SetOriginalNumber) {
  Record = nullptr;
  if (RecordNum < 1 || RecordNum > FDataTable->PhysicalRecordsUsed() + 1)
    FDataTable->DataFile()->RaiseCorruptError();
  if (!FDataTable->GetRecord(this, RecordNum, ReadAhead, Direction, Record)) return false;
  if (SetOriginalNumber && !FCachedUpdates && Record->Status() != kRecordDeleted)
    Record->SetOriginalNumber(RecordNum);
  Record->SetSize(std::max<std::int32_t>(FRecordSize, Record->Size()));
  return true;
}

void TDataCursor::PutRecord(TRecord* Record) {
  if (Record != nullptr) FDataTable->PutRecord(Record);
}

void TDataCursor::GetFreeRecord(TRecord*& Record) {
  Record = nullptr;
  const std::int32_t number = FDataTable->GetNextFreeRecordNumber();
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (number < 1 || number > used + 1) RaiseCursorError(TARVEL_HEADERCORRUPT);
  while (!FDataTable->GetRecord(this, number, false, 0, Record)) {
  }
  if (number <= used) {
    // A record taken from the chain must be free, and its link must name a
    // record of the file.
    const std::int32_t next = Record->NextFreeNumber();
    if (Record->Status() != kRecordDeleted || next < 0 || next > used) {
      PutRecord(Record);
      Record = nullptr;
      FDataTable->DataFile()->RaiseCorruptError();
    }
    FDataTable->SetNextFreeRecordNumber(next);
  } else {
    FDataTable->SetNextFreeRecordNumber(0);
  }
  Record->SetOriginalNumber(number);
}

void TDataCursor::ReleaseRecord(TRecord* Record) {
  Record->SetStatus(kRecordDeleted);
  if (FCachedUpdates) return;
  const std::int32_t head = FDataTable->GetNextFreeRecordNumber();
  const bool emptyChain = head == FDataTable->PhysicalRecordsUsed() + 1;
  Record->SetNextFreeNumber(emptyChain ? 0 : head);
  FDataTable->SetNextFreeRecordNumber(Record->Number());
}

std::uint8_t TDataCursor::GetRecordStatus(const std::uint8_t* RecordBuffer) {
  return RecordBuffer[0];
}

void TDataCursor::PutRecordStatus(std::uint8_t RecordStatus, std::uint8_t* RecordBuffer) {
  RecordBuffer[0] = RecordStatus;
}

std::int32_t TDataCursor::GetRecordNo(const std::uint8_t* RecordBuffer) {
  return ReadAt<std::int32_t>(RecordBuffer, 1);
}

void TDataCursor::PutRecordNo(std::int32_t RecordNo, std::uint8_t* RecordBuffer) {
  WriteAt(RecordBuffer, 1, RecordNo);
}

std::int32_t TDataCursor::GetRecordID(const std::uint8_t* RecordBuffer) {
  return ReadAt<std::int32_t>(RecordBuffer, 5);
}

void TDataCursor::PutRecordID(std::int32_t RecordID, std::uint8_t* RecordBuffer) {
  WriteAt(RecordBuffer, 5, RecordID);
}

TMD5Digest TDataCursor::GetRecordHash(const std::uint8_t* RecordBuffer) {
  return ReadAt<TMD5Digest>(RecordBuffer, 9);
}

void TDataCursor::PutRecordHash(const TMD5Digest& RecordHash, std::uint8_t* RecordBuffer) {
  WriteAt(RecordBuffer, 9, RecordHash);
}

std::int32_t TDataCursor::GetBlobSignature(std::uint16_t FieldNum,
                                           const std::uint8_t* RecordBuffer,
                                           bool UsePhysicalFields) {
  const TFieldDefinition* definition =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  const TFieldDefinition& field = CheckedField(definition, FRecordSize);
  if (field.DataSize < 8) RaiseCursorError(TARVEL_FILECORRUPT);
  return ReadAt<std::int32_t>(RecordBuffer, field.Offset + 5u);
}

void TDataCursor::PutBlobSignature(std::uint16_t FieldNum, std::uint8_t* RecordBuffer,
                                   std::int32_t BlobSignature, bool UsePhysicalFields) {
  const TFieldDefinition* definition =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  const TFieldDefinition& field = CheckedField(definition, FRecordSize);
  if (field.DataSize < 8) RaiseCursorError(TARVEL_FILECORRUPT);
  WriteAt(RecordBuffer, field.Offset + 5u, BlobSignature);
}

// ---- header counters and sizes -----------------------------------------------------------

std::int32_t TDataCursor::LastRecordID() const { return FDataTable->GetLastRecordID(); }
void TDataCursor::SetLastRecordID(std::int32_t Value) { FDataTable->SetLastRecordID(Value); }
std::int32_t TDataCursor::NextRecordID() { return FDataTable->GetNextRecordID(); }
std::int32_t TDataCursor::LastBlobSignature() const { return FDataTable->GetLastBlobSignature(); }
void TDataCursor::SetLastBlobSignature(std::int32_t Value) {
  FDataTable->SetLastBlobSignature(Value);
}
std::int32_t TDataCursor::NextBlobSignature() { return FDataTable->GetNextBlobSignature(); }
std::int32_t TDataCursor::NextFreeRecordNumber() const {
  return FDataTable->GetNextFreeRecordNumber();
}
void TDataCursor::SetNextFreeRecordNumber(std::int32_t Value) {
  FDataTable->SetNextFreeRecordNumber(Value);
}
std::int32_t TDataCursor::PhysicalRecordSize() const { return FDataTable->RecordSize(); }
std::uint16_t TDataCursor::PhysicalFieldCount() const { return FDataTable->FieldCount(); }
std::uint16_t TDataCursor::BlobFieldCount() const { return FDataTable->BlobFieldCount(); }
std::int64_t TDataCursor::DataFileSize() const { return FDataTable->DataFileSize(); }
std::int64_t TDataCursor::IndexFileSize() const { return FDataTable->IndexFileSize(); }
std::int64_t TDataCursor::BlobFileSize() const { return FDataTable->BlobFileSize(); }

std::int64_t TDataCursor::TableSize() {
  if (!FIsOpen) return 0;
  if (!IsRemote()) return DataFileSize() + IndexFileSize() + BlobFileSize();
  std::int64_t size = 0;
  RemoteCall(
      *this, REQUEST_TABLESIZE,
      [&] {
        Pack(&FRemoteID, 4);
      },
      [&] {
        if (Unpack(&size, 8) != 8) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      });
  return size;
}

// ---- pages ------------------------------------------------------------------------------

bool TDataCursor::GetPage(std::int32_t PageNum, TPage*& Page) {
  Page = nullptr;
  // Keys kept aside for the index go in first; the walk that asked for
  // the page starts again, as after a change by another cursor.
  if (InsertPendingKeysOf(FIndexPos) || !FDataTable->GetPage(this, FIndexPos, PageNum, Page)) {
    ++FRefusedFetches;
    return false;
  }
  return true;
}

void TDataCursor::PutPage(TPage* Page) {
  if (Page != nullptr) FDataTable->PutPage(Page);
}

std::int32_t TDataCursor::GetRootPageNumber() const {
  return FDataTable->GetRootPageNumber(FIndexPos);
}

void TDataCursor::SetRootPageNumber(std::int32_t Value) {
  FDataTable->SetRootPageNumber(FIndexPos, Value);
}

bool TDataCursor::GetRootPage(TPage*& Page, bool& Restart) {
  Page = nullptr;
  Restart = false;
  InsertPendingKeysOf(FIndexPos);
  // Every descent starts here: the walk that follows may restart only
  // after a fetch refused from here on.
  FRefusedAtDescent = FRefusedFetches;
  FSiblingRun = 0;
  const std::int32_t root = GetRootPageNumber();
  if (root == 0) return false;
  if (!GetPage(root, Page)) {
    Restart = true;
    return false;
  }
  const std::uint8_t type = Page->PageType();
  if ((type != ptRoot && type != ptRootExternal) || Page->NumberOfKeys() < 1) {
    PutPage(Page);
    Page = nullptr;
    RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  }
  return true;
}

void TDataCursor::GetFreePage(TPage*& Page) { TakeFreePage(FIndexPos, Page); }

TPage* TDataCursor::FetchPage(std::uint8_t IndexPos, std::int32_t PageNum) {
  InsertPendingKeysOf(IndexPos);
  if (PageNum < 1 || PageNum > FDataTable->PhysicalPagesUsed() + 1)
    RaiseCursorError(TARVEL_INDEXCORRUPT);
  TPage* page = nullptr;
  while (!FDataTable->GetPage(this, IndexPos, PageNum, page)) {
  }
  return page;
}

void TDataCursor::TakeFreePage(std::uint8_t IndexPos, TPage*& Page) {
  Page = nullptr;
  TIndexFile* file = FDataTable->IndexFile();
  const std::int32_t number = FDataTable->GetNextFreePageNumber();
  const bool fromChain = number <= FDataTable->PhysicalPagesUsed();
  TPage* page = FetchPage(IndexPos, number);
  if (fromChain) {
    const std::int32_t next = page->RightNumber();
    if (next != 0 && !file->ValidPageNumber(next)) {
      PutPage(page);
      RaiseCursorError(TARVEL_INDEXCORRUPT);
    }
    FDataTable->SetNextFreePageNumber(next);
    // A freed page still holds its old image: it starts again empty.
    page->Initialize(IndexPos);
  } else {
    // A block appended to the file comes from GetBuffer zero-filled and
    // initialised for IndexPos already.
    FDataTable->SetNextFreePageNumber(0);
  }
  page->SetIsDirty(true);
  Page = page;
}

void TDataCursor::ReleasePage(TPage* Page) {
  const std::int32_t head = FDataTable->GetNextFreePageNumber();
  const bool emptyChain = head == FDataTable->PhysicalPagesUsed() + 1;
  Page->SetRightNumber(emptyChain ? 0 : head);
  Page->SetNumberOfKeys(0);
  FDataTable->SetNextFreePageNumber(Page->Number());
}

// A sibling without keys is met only by a walk over a tree that changed
// under it (another user's change, or kept keys put into the index); such a
// change makes a fetch refuse, and the walk starts again. When no fetch has
// refused since the walk's descent began, the tree is as the walk found it
// and the sibling is damage: starting again would meet it again, for ever.
void TDataCursor::RestartAtEmptySibling(bool& Restart) {
  if (FRefusedFetches == FRefusedAtDescent) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  Restart = true;
}

// A sound chain of siblings holds each page of the index file once at
// most, so a walk in one direction that steps to more siblings than the
// file has pages, with no descent between and no change to the index,
// goes round a loop of the damaged chain and would never end. A change
// (the index's update stamp moves with every write of a key, by any
// cursor) may free pages behind the walk and reuse them ahead of it: the
// count starts again from there.
bool TDataCursor::SiblingStepLoops(int Direction) {
  const std::int32_t stamp = FDataTable->LastIndexUpdateStamp();
  if ((FSiblingRun > 0) != (Direction > 0) || stamp != FSiblingRunStamp) FSiblingRun = 0;
  FSiblingRunStamp = stamp;
  FSiblingRun += Direction;
  const std::int64_t steps = FSiblingRun < 0 ? -FSiblingRun : FSiblingRun;
  return steps > std::int64_t{FDataTable->PhysicalPagesUsed()};
}

bool TDataCursor::GetRightPage(TPage*& Page, bool& Restart, std::int32_t& KeyCounter) {
  Restart = false;
  const std::int32_t right = Page->RightNumber();
  if (right == 0) return false;
  TPage* sibling = nullptr;
  if (!GetPage(right, sibling)) {
    Restart = true;
    PutPage(Page);
    Page = nullptr;
    return false;
  }
  PutPage(Page);
  if (sibling->NumberOfKeys() > 0) {
    if (SiblingStepLoops(1)) {
      PutPage(sibling);
      Page = nullptr;
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
    Page = sibling;
    KeyCounter = 1;
    return true;
  }
  PutPage(sibling);
  Page = nullptr;
  RestartAtEmptySibling(Restart);
  return false;
}

bool TDataCursor::GetLeftPage(TPage*& Page, bool& Restart, std::int32_t& KeyCounter) {
  Restart = false;
  const std::int32_t left = Page->LeftNumber();
  if (left == 0) return false;
  TPage* sibling = nullptr;
  if (!GetPage(left, sibling)) {
    Restart = true;
    PutPage(Page);
    Page = nullptr;
    return false;
  }
  PutPage(Page);
  if (sibling->NumberOfKeys() > 0) {
    if (SiblingStepLoops(-1)) {
      PutPage(sibling);
      Page = nullptr;
      RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
    }
    Page = sibling;
    KeyCounter = sibling->NumberOfKeys();
    return true;
  }
  PutPage(sibling);
  Page = nullptr;
  RestartAtEmptySibling(Restart);
  return false;
}

// ---- level stacks -------------------------------------------------------------------------
// FCurIndexLevel is kept within 1..64, so the entry always exists.

std::int32_t TDataCursor::GetParentPage() const { return FParentPages[FCurIndexLevel - 1]; }
void TDataCursor::SetParentPage(std::int32_t Value) { FParentPages[FCurIndexLevel - 1] = Value; }
std::int32_t TDataCursor::GetIndexKeyCounter() const {
  return FIndexKeyCounters[FCurIndexLevel - 1];
}
void TDataCursor::SetIndexKeyCounter(std::int32_t Value) {
  FIndexKeyCounters[FCurIndexLevel - 1] = Value;
}
void TDataCursor::ClearParentPages() { FParentPages.fill(0); }
void TDataCursor::ClearIndexKeyCounters() { FIndexKeyCounters.fill(0); }

// A tree deeper than the stacks can only come from a damaged index.
void TDataCursor::PushIndexLevel() {
  if (FCurIndexLevel >= kMaxIndexLevels) RaiseCursorError(TARVEL_INDEXCORRUPT, {}, FIndexName);
  ++FCurIndexLevel;
}

void TDataCursor::PopIndexLevel() {
  if (FCurIndexLevel > 1) --FCurIndexLevel;
}

void TDataCursor::ClearFilterKeys() {
  FFilterKeys.clear();
  FFilterBoundsValid = false;
}

// ---- blocks --------------------------------------------------------------------------------

bool TDataCursor::GetBlock(std::int32_t BlockNum, std::uint8_t Direction, TBlock*& Block,
                           std::int32_t ReadAheadBlocks) {
  Block = nullptr;
  FReadAheadBlocks = ReadAheadBlocks;
  return FDataTable->GetBlock(this, BlockNum, true, Direction, Block);
}

void TDataCursor::PutBlock(TBlock* Block) {
  if (Block != nullptr) FDataTable->PutBlock(Block);
}

void TDataCursor::GetFreeBlock(TBlock*& Block) {
  Block = nullptr;
  TBlobFile* file = FDataTable->BlobFile();
  const std::int32_t number = FDataTable->GetNextFreeBlockNumber();
  const bool fromChain = number <= FDataTable->PhysicalBlocksUsed();
  if (number < 1) RaiseCursorError(TARVEL_MEMOCORRUPT);
  while (!GetBlock(number, 0, Block, 1)) {
  }
  if (fromChain) {
    const std::int32_t next = Block->NextNumber();
    if (next != 0 && !file->ValidBlockNumber(next)) {
      PutBlock(Block);
      Block = nullptr;
      RaiseCursorError(TARVEL_MEMOCORRUPT);
    }
    FDataTable->SetNextFreeBlockNumber(next);
  } else {
    FDataTable->SetNextFreeBlockNumber(0);
  }
  Block->Initialize(0);
  Block->SetIsDirty(true);
}

std::int32_t TDataCursor::GetBlobBlocksNeeded(std::int32_t TotalBytes, std::int32_t DoneBytes) {
  if (TotalBytes <= 0 || DoneBytes >= TotalBytes) return 1;
  const std::int64_t unit = BlobBlockBufferSize();
  if (unit <= 0) return 1;
  const std::int64_t rest = std::int64_t{TotalBytes} - DoneBytes;
  return static_cast<std::int32_t>((rest + unit - 1) / unit);
}

std::int32_t TDataCursor::GetReadAheadBlocks(std::int32_t Count) const {
  return std::min(FReadAheadBlocks, Count);
}

std::int64_t TDataCursor::GetBlobSpaceUsed() {
  if (BlobFieldCount() == 0) return 0;
  const std::int64_t blockSize = FDataTable->BlobBlockSize();
  const std::int64_t unit = blockSize - kBlockHeaderSize;
  if (unit <= 0) RaiseCursorError(TARVEL_HEADERCORRUPT);
  std::int64_t total = 0;
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  for (std::int32_t number = 1; number <= used; ++number) {
    TRecord* record = nullptr;
    while (!GetRecord(number, true, 1, record, false)) {
    }
    std::vector<std::int32_t> firstBlocks;
    try {
      for (std::uint16_t position = 1; position <= FFieldCount; ++position) {
        const TFieldDefinition& field =
            CheckedField(FFieldDefinitions[position - 1].get(), FDataTable->RecordSize());
        if (field.DataType != dtBlob || field.ExpressionField != 0) continue;
        const std::int32_t first = ReadAt<std::int32_t>(record->Buffer(), field.Offset + 1u);
        if (first > 0) firstBlocks.push_back(first);
      }
    } catch (...) {
      PutRecord(record);
      throw;
    }
    PutRecord(record);
    for (std::int32_t first : firstBlocks) {
      if (!FDataTable->BlobFile()->ValidBlockNumber(first)) RaiseCursorError(TARVEL_MEMOCORRUPT);
      TBlock* block = nullptr;
      while (!GetBlock(first, 1, block, 1)) {
      }
      const std::int64_t length = std::max<std::int32_t>(block->TotalLength(), 0);
      PutBlock(block);
      total += (length + unit - 1) / unit * blockSize;
    }
  }
  // The free chain, guarded against a loop by its length.
  TBlobHeader header{};
  FDataTable->GetBlobHeader(header);
  std::int32_t next = header.NextFreeBlock;
  std::int32_t steps = 0;
  const std::int32_t blocks = FDataTable->PhysicalBlocksUsed();
  while (next != 0) {
    if (!FDataTable->BlobFile()->ValidBlockNumber(next) || ++steps > blocks)
      RaiseCursorError(TARVEL_MEMOCORRUPT);
    TBlock* block = nullptr;
    while (!GetBlock(next, 1, block, 1)) {
    }
    next = block->NextNumber();
    PutBlock(block);
    total += blockSize;
  }
  return total;
}

// ---- read-ahead ------------------------------------------------------------------------------

std::int32_t TDataCursor::ReadAhead(std::int32_t Count, std::uint8_t Direction) {
  std::int32_t result = 1;
  if (IsPhysicalNavigation()) {
    result = CountFilterBitmapRun(Count, Direction);
  } else if (FCurrentPage && FCurrentPage->NumberOfKeys() > 0) {
    result = CountConsecutiveRecords(FCurrentPage.get(), Count, FCurKeyCounter, Direction == 1);
  }
  ++FTotalReadAheads;
  FTotalSizeReadAheads += result;
  return result;
}

void TDataCursor::RecordsAhead(std::uint8_t Direction, std::int32_t Limit,
                               std::vector<std::int32_t>& Numbers) {
  if (FStepReading == 0 || FStepReading != Direction || IsPhysicalNavigation() ||
      !FFilterKeys.empty() || FFiltersInEffect || !FCurrentPage)
    return;
  const std::int32_t keys = FCurrentPage->NumberOfKeys();
  if (FCurKeyCounter < 1 || FCurKeyCounter > keys) return;
  const std::int32_t step = Direction == 1 ? 1 : -1;
  for (std::int32_t k = FCurKeyCounter + step; k >= 1 && k <= keys && Limit > 0; k += step, --Limit)
    Numbers.push_back(FCurrentPage->GetRecordNumber(k));
}

std::int32_t TDataCursor::CountFilterBitmapRun(std::int32_t Count, std::uint8_t Direction) {
  std::int32_t n = 1;
  const std::int32_t bits = FFilterBitmap.BitCount();
  auto within = [bits](std::int32_t b) { return b >= 1 && b <= bits; };
  if (Direction == 1) {
    std::int32_t b = FCurRecordNumber + 1;
    while (n < Count && within(b)) {
      while (n < Count && within(b) && FFilterBitmap.BitSet(b)) {
        ++n;
        ++b;
      }
      ++b;
      const std::int32_t g = b;
      while (n < Count && within(b) && !FFilterBitmap.BitSet(b) && b - g <= Count / 4) ++b;
      if (!(within(b) && FFilterBitmap.BitSet(b))) break;
    }
  } else {
    std::int32_t b = FCurRecordNumber - 1;
    while (n < Count && within(b)) {
      while (n < Count && within(b) && FFilterBitmap.BitSet(b)) {
        ++n;
        --b;
      }
      --b;
      const std::int32_t g = b;
      while (n < Count && within(b) && !FFilterBitmap.BitSet(b) && g - b <= Count / 4) --b;
      if (!(within(b) && FFilterBitmap.BitSet(b))) break;
    }
  }
  return n;
}

// ---- computed fields -------------------------------------------------------------------------

void TDataCursor::CalculateExpressionFields(std::uint8_t* RecordBuffer) {
  if (!FHasExpressionFields || FCalculatingFields) return;
  for (std::uint16_t position = 1; position <= FFieldCount; ++position) {
    const TFieldDefinition& field = *FFieldDefinitions[position - 1];
    if (field.ExpressionField == 0) continue;
    const std::uint32_t handle = field.ExpressionTokens;
    if (handle == 0 || handle > FFieldExpressions.size()) continue;
    TExpToken* tokens = FFieldExpressions[handle - 1];
    if (tokens == nullptr) continue;
    EvaluateExpTokens(tokens, RecordBuffer, this, &TDataCursor::EvaluateFieldCallback, FLocaleID);
    PutField(position, RecordBuffer, tokens->FIsNull ? nullptr : tokens->FValue, true,
             false);
  }
}

}  // namespace tarvel
