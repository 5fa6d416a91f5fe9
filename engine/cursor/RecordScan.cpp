// ScanShownRecords (contract in RecordScan.h).

#include "engine/cursor/RecordScan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/DataFile.h"
#include "engine/files/Record.h"
#include "engine/files/RecordRunReader.h"

namespace tarvel {

void ScanShownRecords(TDataCursor& Cursor, const TShownRecordVisit& Visit) {
  Cursor.CheckForChanges();
  TDataTable& table = *Cursor.DataTable();
  TDataFile& file = *table.DataFile();
  const std::size_t recordSize = Cursor.RecordSize();
  // The record shown after Number (0: before the first); false when none.
  auto next = [&](std::int32_t& Number) {
    if (Cursor.FiltersInEffect()) return Cursor.FilterBitmap().NextBitSet(Number);
    if (Number >= table.PhysicalRecordsUsed()) return false;
    ++Number;
    return true;
  };
  const std::int32_t shown = Cursor.FiltersInEffect() ? Cursor.FilterBitmap().TotalBitsSet()
                                                      : table.PhysicalRecordsUsed();
  const std::int32_t perLock = std::max<std::int32_t>(1, GetDataEngine().MaxReadLockCount);
  const std::int32_t batch = std::max(1, shown / perLock);
  TRecordRunReader runs(file, &Cursor);
  std::vector<std::uint8_t> computed;
  if (Cursor.HasExpressionFields()) computed.resize(recordSize);
  // A record's bytes in a run serve the visit in place when they hold the
  // whole record as the cursor reads it: no deciphering, no computed
  // fields.
  const bool inPlace = !file.Encrypted() && computed.empty() &&
                       recordSize <= static_cast<std::size_t>(std::max(file.IOBlockSize(), 0));
  std::int32_t inBatch = 0, number = 0;
  // The record whose run found the table changed: read again once under
  // the refreshed filters, then through the cache.
  std::int32_t refreshedAt = 0;
  try {
    while (next(number)) {
      // A run takes no record beyond those visited before the lock is
      // given up: the bytes go with the lock.
      TRecord* record = nullptr;
      std::uint8_t* bytes = nullptr;
      if (inPlace) bytes = runs.TakeBytes(number, next, batch - inBatch - 1);
      else record = runs.Take(number, next, batch - inBatch - 1);
      if (runs.Changed() && refreshedAt != number) {
        refreshedAt = number;
        Cursor.CheckForChanges();
        --number;
        continue;
      }
      bool held = false;
      if (bytes != nullptr) {
        // As the scratch record below: the record's own number in bytes 1-4.
        if (!Cursor.CachedUpdates() && bytes[0] != kRecordDeleted) std::memcpy(bytes + 1, &number, 4);
      } else if (record != nullptr) {
        if (!Cursor.CachedUpdates() && record->Status() != kRecordDeleted)
          record->SetOriginalNumber(number);
        record->SetSize(std::max<std::int32_t>(static_cast<std::int32_t>(recordSize), record->Size()));
        bytes = record->Buffer();
      } else {
        if (!Cursor.GetRecord(number, false, 0, record, true) &&
            !Cursor.GetRecord(number, false, 0, record, true))
          file.RaiseCorruptError();
        held = true;
        bytes = record->Buffer();
      }
      bool more = true;
      try {
        if (TDataCursor::GetRecordStatus(bytes) == kRecordInUse) {
          if (!computed.empty()) {
            std::memcpy(computed.data(), bytes, recordSize);
            Cursor.CalculateExpressionFields(computed.data());
            bytes = computed.data();
          }
          more = Visit(bytes, number);
        }
      } catch (...) {
        if (held) Cursor.PutRecord(record);
        throw;
      }
      if (held) Cursor.PutRecord(record);
      if (!more) break;
      if (++inBatch >= batch) {
        inBatch = 0;
        Cursor.ReadUnlockTable();
        runs.Forget();
      }
    }
  } catch (...) {
    Cursor.ReadUnlockTable();
    throw;
  }
  Cursor.ReadUnlockTable();
}

}  // namespace tarvel
