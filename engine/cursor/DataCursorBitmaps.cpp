// TDataCursor: the cursor's side of filter bitmaps. The keys that bound a
// condition on the first field of the current index (BuildConditionKeys,
// with the lowest and highest keys and the steps to the neighbouring key
// under the table's locale), and the record-by-record evaluation of what no
// index serves (ScanRecords, EvaluateRecord, GetFilterFieldValue).
//
// A condition key holds the condition's value in the key's first field (its
// not-null byte at 0 and its key bytes from 1); the rest of the key is
// padded so that the range [Low, High] covers every later key field and
// record ID.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/LocaleCompare.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FieldConstantFilter.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpToken.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

// ---- the lowest and highest keys ----------------------------------------------------------------

void TDataCursor::SetKeyExtreme(std::uint8_t* Key, bool Maximum) {
  const std::uint8_t low = (*FCharMap)[0];
  const std::uint8_t high = (*FCharMap)[255];
  if (FIndexPos == kTextIndexPos) {
    for (std::int32_t i = 0; i <= 2; ++i) Key[i] = Maximum ? 255 : 0;
    for (std::int32_t i = 3; i <= 63; ++i) Key[i] = Maximum ? high : low;
    for (std::int32_t i = 64; i < FKeySize; ++i) Key[i] = Maximum ? 255 : 0;
    return;
  }
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) {
    const TFieldDefinition& field = *FKeyFieldDefinitions[i];
    const std::int32_t bytes = GetFieldKeySize(field);
    if (offset + 1 + bytes > FKeySize) break;
    const bool highEnd = FKeyDescendingFields[i] != Maximum;
    Key[offset] = highEnd ? 1 : 0;
    const std::uint8_t fill = field.DataType == dtString ? (highEnd ? high : low)
                                                        : (highEnd ? 255 : 0);
    std::memset(Key + offset + 1, fill, static_cast<std::size_t>(bytes));
    offset += bytes + 1;
  }
  for (std::int32_t b = offset; b < FKeySize; ++b) Key[b] = Maximum ? 255 : 0;
}

void TDataCursor::SetKeyMinimum(std::uint8_t* Key) { SetKeyExtreme(Key, false); }
void TDataCursor::SetKeyMaximum(std::uint8_t* Key) { SetKeyExtreme(Key, true); }

// ---- one step to the neighbouring key ---------------------------------------------------------------

void TDataCursor::KeyByteKind(std::int32_t Pos, bool& Descending, bool& IsString) const {
  Descending = false;
  IsString = false;
  if (FIndexPos == kTextIndexPos) {
    IsString = Pos >= 3 && Pos <= 63;
    return;
  }
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < FKeyFieldCount; ++i) {
    const TFieldDefinition& field = *FKeyFieldDefinitions[i];
    const std::int32_t end = offset + GetFieldKeySize(field) + 1;
    if (Pos < end) {
      Descending = FKeyDescendingFields[i];
      IsString = Pos > offset && field.DataType == dtString;
      return;
    }
    offset = end;
  }
}

std::uint8_t TDataCursor::NeighbourCharacter(std::uint8_t Char, bool Up) const {
  const auto& map = *FCharMap;
  std::int32_t place = 0;
  while (place < 256 && map[place] != Char) ++place;
  if (place == 256) return Char;
  for (std::int32_t p = place + (Up ? 1 : -1); p >= 0 && p <= 255; p += Up ? 1 : -1)
    if (LocaleCompareChar(FLocaleID, static_cast<char>(map[p]), static_cast<char>(Char)) != 0)
      return map[p];
  return Char;
}

void TDataCursor::StepKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length,
                               bool Up) {
  const std::uint8_t lowest = (*FCharMap)[0];
  const std::uint8_t highest = (*FCharMap)[255];
  auto sameChar = [&](std::uint8_t A, std::uint8_t B) {
    return LocaleCompareChar(FLocaleID, static_cast<char>(A), static_cast<char>(B)) == 0;
  };
  // Moving up in key order means moving down in a descending field's bytes.
  for (;;) {
    if (Pos <= 0) break;
    bool descending = false, isString = false;
    KeyByteKind(Pos, descending, isString);
    const bool bytesUp = Up != descending;
    const std::uint8_t b = Key[Pos];
    bool carry;
    if (isString) carry = sameChar(b, bytesUp ? highest : lowest);
    else carry = b == (bytesUp ? 255 : 0);
    if (!carry) break;
    if (isString) Key[Pos] = bytesUp ? lowest : highest;
    else Key[Pos] = bytesUp ? 0 : 255;
    --Pos;
  }
  bool descending = false, isString = false;
  KeyByteKind(Pos, descending, isString);
  const bool bytesUp = Up != descending;
  const std::uint8_t b = Key[Pos];
  if (isString) {
    if (sameChar(b, bytesUp ? highest : lowest)) {
      if (Up) PadKeyMaximum(Key, Length);
      else PadKeyMinimum(Key, Length);
    } else {
      Key[Pos] = NeighbourCharacter(b, bytesUp);
    }
  } else if (bytesUp) {
    if (b < 255) Key[Pos] = static_cast<std::uint8_t>(b + 1);
    else std::memset(Key, 255, static_cast<std::size_t>(Length));
  } else {
    if (b > 0) Key[Pos] = static_cast<std::uint8_t>(b - 1);
    else std::memset(Key, 0, static_cast<std::size_t>(Length));
  }
}

void TDataCursor::NextKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length) {
  StepKeyValue(Key, Pos, Length, true);
}

void TDataCursor::PriorKeyValue(std::uint8_t* Key, std::int32_t& Pos, std::int32_t Length) {
  StepKeyValue(Key, Pos, Length, false);
}

void TDataCursor::MoveKey(std::uint8_t* Key, const std::uint8_t* Reference, std::int32_t Length,
                          std::uint8_t DataType, bool Up) {
  if (FLocaleID != 0 && DataType == dtString) {
    // One character step need not move a text in the locale's order: step
    // until it has moved (a key that no longer changes has reached its end).
    TKeyBuffer previous;
    for (std::int32_t guard = 0; guard < 256 * 64; ++guard) {
      std::memcpy(previous.data(), Key, FKeySize);
      std::int32_t pos = Length - 1;
      StepKeyValue(Key, pos, Length, Up);
      const std::int32_t r = CompareKeys(Key, Reference, FKeySize);
      if (Up ? r > 0 : r < 0) return;
      if (std::memcmp(previous.data(), Key, FKeySize) == 0) return;
    }
    return;
  }
  const bool isString = DataType == dtString;
  std::int32_t pos = isString ? Length - 1 : Length;
  StepKeyValue(Key, pos, isString ? Length : Length + 1, Up);
}

void TDataCursor::IncrementKey(std::uint8_t* Key, const std::uint8_t* Reference,
                               std::int32_t Length, std::uint8_t DataType) {
  MoveKey(Key, Reference, Length, DataType, true);
}

void TDataCursor::DecrementKey(std::uint8_t* Key, const std::uint8_t* Reference,
                               std::int32_t Length, std::uint8_t DataType) {
  MoveKey(Key, Reference, Length, DataType, false);
}

// ---- the keys of a condition --------------------------------------------------------------------

void TDataCursor::BuildConditionKeys(TExpOperator Operator, std::uint8_t DataType, bool SplitFlag,
                                     bool IsNull, std::uint8_t* HighKey, std::uint8_t* LowKey,
                                     std::int32_t PartialLength, std::int32_t FieldKeySize) {
  const std::int32_t length = PartialLength > 0 ? PartialLength + 1 : FieldKeySize;
  const bool isString = DataType == dtString;
  if (IsNull && !isString && (Operator == eoGE || Operator == eoLE)) Operator = eoEQ;
  const bool descending = FKeyFieldCount > 0 && FKeyDescendingFields[0];
  switch (Operator) {
    case eoGT: case eoLT: case eoGE: case eoLE: {
      if (descending) {
        if (Operator == eoGT) Operator = eoLT;
        else if (Operator == eoLT) Operator = eoGT;
        else if (Operator == eoGE) Operator = eoLE;
        else Operator = eoGE;
      }
      if (Operator == eoGT) {
        if (IsNull && !descending) LowKey[0] = 1;
        if (!IsNull) {
          TKeyBuffer reference;
          std::memcpy(reference.data(), LowKey, FKeySize);
          IncrementKey(LowKey, reference.data(), length, DataType);
        }
      } else if (Operator == eoLT) {
        if (IsNull && descending) LowKey[0] = 1;
        if (!IsNull) {
          TKeyBuffer reference;
          std::memcpy(reference.data(), LowKey, FKeySize);
          DecrementKey(LowKey, reference.data(), length, DataType);
        }
      }
      if (Operator == eoLT || Operator == eoLE) {
        std::memcpy(HighKey, LowKey, FKeySize);
        SetKeyMinimum(LowKey);
      } else {
        SetKeyMaximum(HighKey);
      }
      if (!SplitFlag && !isString &&
          (Operator == eoGT || Operator == eoLT || !IsNull)) {
        LowKey[0] = 1;
        HighKey[0] = 1;
      }
      break;
    }
    case eoEQ: case eoNE:
      std::memcpy(HighKey, LowKey, FKeySize);
      if (Operator == eoNE && IsNull) {
        LowKey[0] = 1;
        HighKey[0] = 1;
      }
      break;
    case eoBETWEEN: case eoNOTBETWEEN:
      if (descending) {
        TKeyBuffer swap;
        std::memcpy(swap.data(), LowKey, FKeySize);
        std::memcpy(LowKey, HighKey, FKeySize);
        std::memcpy(HighKey, swap.data(), FKeySize);
      }
      break;
    default:
      break;
  }
  const std::int32_t from = IsNull ? 1 : (PartialLength > 0 ? PartialLength + 1 : FieldKeySize + 1);
  PadKeyMinimum(LowKey, from);
  PadKeyMaximum(HighKey, from);
}

// ---- record-by-record evaluation ----------------------------------------------------------------

bool TDataCursor::GetFilterFieldValue(TClientData ClientData, std::uint8_t* RecordData,
                                      TExpToken* FieldToken) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  if (FieldToken->FDataSource == nullptr)
    FieldToken->FDataSource = static_cast<TExpObject*>(static_cast<TDataCursorServices*>(cursor));
  const TFieldDefinition& field =
      cursor->CheckedField(cursor->FilterFieldDefinition(FieldToken->FFieldNumber), cursor->FRecordSize);
  bool isBlank = false;
  if (field.DataType == dtBlob) {
    cursor->ReadFieldValue(field, RecordData, isBlank, nullptr);
    const bool memo = field.SubType == stMemo;
    if (isBlank) {
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->FValue[0] = 0;
    } else {
      std::int32_t size = 0;
      cursor->OpenBlob(FieldToken->FFieldNumber, RecordData, 1, true, true, size, true);
      try {
        FieldToken->SetDataSize(size + (memo ? 1 : 0));
        std::int32_t actual = 0;
        if (size > 0)
          cursor->GetBlob(FieldToken->FFieldNumber, RecordData, 0, FieldToken->FValue, size, actual,
                          true);
        if (memo) FieldToken->FValue[size] = 0;
      } catch (...) {
        cursor->FreeBlob(FieldToken->FFieldNumber, RecordData, true, true);
        throw;
      }
      cursor->FreeBlob(FieldToken->FFieldNumber, RecordData, true, true);
    }
  } else if (field.DataType == dtString) {
    isBlank = RecordData[field.Offset] == 0;
    const char* text = reinterpret_cast<const char*>(RecordData + field.Offset + 1);
    const std::size_t length = strnlen(text, field.DataSize);
    FieldToken->SetDataSize(static_cast<std::int32_t>(length) + 1);
    std::memcpy(FieldToken->FValue, text, length);
    FieldToken->FValue[length] = 0;
  } else {
    if (FieldToken->ValueBufferSize() < field.DataSize) FieldToken->SetDataSize(field.DataSize);
    cursor->ReadFieldValue(field, RecordData, isBlank, FieldToken->FValue);
  }
  FieldToken->FIsNull = isBlank;
  return true;
}

bool TDataCursor::EvaluateRecord(std::uint8_t* RecordBuffer, std::int32_t RecordNumber,
                                 pFilterFunction Callback, TClientData ClientData, TExpToken* Token,
                                 TDataBitmap& Bitmap) {
  bool passes;
  if (Callback != nullptr) {
    passes = Callback(ClientData, FRecordSize, RecordBuffer, RecordNumber);
  } else {
    EvaluateExpTokens(Token, RecordBuffer, this, &TDataCursor::GetFilterFieldValue, FLocaleID);
    passes = NormalizeBoolean(*reinterpret_cast<const std::uint16_t*>(Token->FValue)) != 0;
  }
  if (!passes && RecordNumber >= 1 && RecordNumber <= Bitmap.BitCount()) Bitmap.ClearBit(RecordNumber);
  return passes;
}

void TDataCursor::ScanRecords(TDataBitmap& Bitmap, TExpToken* Token, pFilterFunction Callback,
                              TClientData ClientData, TExpOperator UpperOperator,
                              pFilterBatchFunction Batch) {
  const std::uint8_t saved = FIndexPos;
  auto restore = [&] {
    InternalSetIndexPos(saved);
    UpdateFiltersInEffect();
    ReadUnlockTable();
  };
  InternalSetIndexPos(kNoIndexPos);
  try {
    const std::int32_t bits = Bitmap.BitCount();
    const std::int32_t perLock = std::max<std::int32_t>(1, GetDataEngine().MaxReadLockCount);
    std::int32_t batch;
    if (UpperOperator == eoAND) {
      batch = std::max(1, Bitmap.TotalBitsSet() / perLock);
    } else {
      Bitmap.SetBits();
      batch = std::max(1, bits / perLock);
    }
    std::vector<std::uint8_t> copy;
    if (FHasExpressionFields) copy.resize(FRecordSize);
    // The expression laid out once as a program for every record of the scan.
    std::unique_ptr<TExpProgram> program;
    // A condition of fields and constants alone is tested on the record's
    // bytes; a condition that begins with such conjuncts rejects on them
    // first, on the bytes where the run holds them, and the program
    // decides the records they pass.
    std::unique_ptr<TFieldConstantFilter> direct;
    std::unique_ptr<TFieldConstantFilter> leading;
    if (Callback == nullptr && Token != nullptr) {
      bool whole = false;
      std::unique_ptr<TFieldConstantFilter> tester =
          FHasExpressionFields ? nullptr : TFieldConstantFilter::MakeLeading(Token, *this, whole);
      if (whole) direct = std::move(tester);
      else if (FHasExpressionFields) direct = TFieldConstantFilter::Make(Token, *this);
      else leading = std::move(tester);
      if (direct == nullptr) program = std::make_unique<TExpProgram>(Token);
    }
    // The bytes of a run are looked at in place when the file is not
    // enciphered and a block holds a whole record: a record rejected there
    // is never copied.
    TFieldConstantFilter* inPlace = direct != nullptr ? direct.get() : leading.get();
    if (FDataTable->DataFile()->Encrypted() || FDataTable->DataFile()->IOBlockSize() < FRecordSize)
      inPlace = nullptr;
    std::int32_t inBatch = 0;
    std::int32_t number = 0;
    // Reads ahead over the records the scan will examine: the read-ahead of
    // physical order follows the filter bitmap from the current record, so
    // both stand for the scan while it runs.
    TDataBitmap savedFilterBitmap;
    savedFilterBitmap.Assign(FFilterBitmap);
    FFilterBitmap.Assign(Bitmap);
    const std::int32_t savedRecordNumber = FCurRecordNumber;
    struct TScanState {
      TDataCursor& Cursor;
      TDataBitmap& Scan;
      TDataBitmap& Saved;
      std::int32_t SavedNumber;
      ~TScanState() {
        Scan.Assign(Cursor.FilterBitmap());
        Cursor.FilterBitmap().Assign(Saved);
        Cursor.FCurRecordNumber = SavedNumber;
      }
    } scanState{*this, Bitmap, savedFilterBitmap, savedRecordNumber};
    TDataBitmap& scan = FFilterBitmap;
    // The records waiting for the batch callback: copies, so that they
    // outlive the runs and the read locks they were read under.
    const bool batched = Batch != nullptr && Callback != nullptr;
    const std::int32_t batchLimit = std::max<std::int32_t>(
        1, std::min(kFilterBatchRecords, kFilterBatchBytes / std::max<std::int32_t>(FRecordSize, 1)));
    std::vector<std::uint8_t> pendingRecords;
    std::vector<std::int32_t> pendingNumbers;
    auto decidePending = [&] {
      if (pendingNumbers.empty()) return;
      const auto count = static_cast<std::int32_t>(pendingNumbers.size());
      std::unique_ptr<bool[]> answers(new bool[static_cast<std::size_t>(count)]());
      Batch(ClientData, FRecordSize, count, pendingRecords.data(), pendingNumbers.data(),
            answers.get());
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t n = pendingNumbers[static_cast<std::size_t>(i)];
        if (!answers[static_cast<std::size_t>(i)] && n >= 1 && n <= scan.BitCount()) scan.ClearBit(n);
      }
      pendingRecords.clear();
      pendingNumbers.clear();
    };
    // Records are read in runs of those the scan examines and evaluated
    // from the run's bytes; a run lives only while the read lock that it
    // was read under is held.
    // The records that pass are kept with the data file as the runs read
    // them, so that reading them next (in index order, one by one) costs
    // no read: the last scan's are the ones kept.
    TRecordRunReader runs(*FDataTable->DataFile(), this);
    FDataTable->DataFile()->ForgetKeptBlocks();
    auto examined = [&](std::int32_t& Number) { return scan.NextBitSet(Number); };
    while (scan.NextBitSet(number)) {
      FCurRecordNumber = number - 1;
      if (inPlace != nullptr) {
        // The file's own bytes (no number stamped in them, so that a record
        // kept below is kept as the file holds it).
        if (const std::uint8_t* bytes = runs.TakeBytes(number, examined)) {
          if (bytes[0] == kRecordDeleted || !inPlace->Passes(bytes)) {
            scan.ClearBit(number);
            if (++inBatch >= batch) {
              inBatch = 0;
              ReadUnlockTable();
              runs.Forget();
            }
            continue;
          }
        }
      }
      TRecord* record = runs.TakeForCursor(number, examined, std::numeric_limits<std::int32_t>::max(),
                                           !FCachedUpdates, FRecordSize);
      bool held = false;
      // A test of the record's bytes alone uses nothing of the cache while
      // it looks at them: a cached record is looked at where it lies.
      if (record == nullptr && direct != nullptr && !FHasExpressionFields)
        record = runs.TakeCachedForCursor(number, !FCachedUpdates, FRecordSize);
      if (record == nullptr) {
        if (!GetRecord(number, true, 1, record, true) && !GetRecord(number, true, 1, record, true))
          RaiseCursorError(TARVEL_FILECORRUPT);
        held = true;
      }
      try {
        if (record->Status() == kRecordDeleted) {
          scan.ClearBit(number);
        } else {
          std::uint8_t* buffer = record->Buffer();
          if (FHasExpressionFields) {
            TRecordRunReader::CopyRecord(*record, copy.data(), FRecordSize);
            CalculateExpressionFields(copy.data());
            buffer = copy.data();
          }
          try {
            bool passes;
            if (direct != nullptr) {
              passes = direct->Passes(buffer);
              if (!passes) scan.ClearBit(number);
            } else if (leading != nullptr && !leading->Passes(buffer)) {
              passes = false;
              scan.ClearBit(number);
            } else if (program != nullptr) {
              passes = program->Passes(buffer, this, &TDataCursor::GetFilterFieldValue, FLocaleID);
              if (!passes) scan.ClearBit(number);
            } else if (batched) {
              // Decided with its batch; kept or not, it is read again later.
              pendingRecords.insert(pendingRecords.end(), buffer, buffer + FRecordSize);
              pendingNumbers.push_back(number);
              passes = false;
            } else {
              passes = EvaluateRecord(buffer, number, Callback, ClientData, Token, scan);
            }
            if (passes && !held) runs.KeepTaken(number);
          } catch (const ETarvelEngineError& e) {
            if (e.ErrorCode != TARVEL_KEYORRECDELETED) throw;
            scan.ClearBit(number);
          }
        }
      } catch (...) {
        if (held) PutRecord(record);
        throw;
      }
      if (held) PutRecord(record);
      if (static_cast<std::int32_t>(pendingNumbers.size()) >= batchLimit) decidePending();
      if (++inBatch >= batch) {
        inBatch = 0;
        ReadUnlockTable();
        runs.Forget();
      }
    }
    decidePending();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TDataCursor::ClearFreeRecordBits(TDataBitmap& Bitmap) {
  const std::uint8_t saved = FIndexPos;
  auto restore = [&] {
    InternalSetIndexPos(saved);
    UpdateFiltersInEffect();
    ReadUnlockTable();
  };
  InternalSetIndexPos(kNoIndexPos);
  try {
    const std::int32_t perLock = std::max<std::int32_t>(1, GetDataEngine().MaxReadLockCount);
    const std::int32_t batch = std::max(1, Bitmap.TotalBitsSet() / perLock);
    std::int32_t inBatch = 0;
    std::int32_t number = 0;
    while (Bitmap.NextBitSet(number)) {
      TRecord* record = nullptr;
      if (!GetRecord(number, true, 1, record, true) && !GetRecord(number, true, 1, record, true))
        RaiseCursorError(TARVEL_FILECORRUPT);
      if (record->Status() == kRecordDeleted) Bitmap.ClearBit(number);
      PutRecord(record);
      if (++inBatch >= batch) {
        inBatch = 0;
        ReadUnlockTable();
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace tarvel
