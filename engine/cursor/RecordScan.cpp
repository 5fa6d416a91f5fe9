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
  // In the table's transaction or under its table lock no read lock is
  // taken (no other user writes the table meanwhile): there is none to give
  // up, and the runs go on over the whole pass.
  const bool readLocks = !table.InTransaction() && !table.TableIsLocked();
  const std::int32_t batch = std::max(1, readLocks ? shown / perLock : shown);
  TRecordRunReader runs(file, &Cursor);
  // The copy a cached record or computed fields are visited in.
  std::vector<std::uint8_t> copy(recordSize);
  // A record's bytes in a run serve the visit in place when they hold the
  // whole record as the cursor reads it: no deciphering, no computed
  // fields.
  const bool inPlace = !file.Encrypted() && !Cursor.HasExpressionFields() &&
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
      const bool stamp = !Cursor.CachedUpdates();
      if (inPlace)
        bytes = runs.TakeBytesForCursor(number, next, batch - inBatch - 1, stamp);
      else
        record = runs.TakeForCursor(number, next, batch - inBatch - 1, stamp,
                                    static_cast<std::int32_t>(recordSize));
      if (runs.Changed() && refreshedAt != number) {
        refreshedAt = number;
        Cursor.CheckForChanges();
        --number;
        continue;
      }
      if (record != nullptr) {
        bytes = record->Buffer();
      } else if (bytes == nullptr) {
        // A cached record that holds the whole record as the cursor reads
        // it is visited in place (Visit copies it before it changes
        // anything); any other in a copy: a commit writes no buffer that
        // is held.
        if (TRecord* cached = runs.TakeCachedForCursor(number, stamp,
                                                       static_cast<std::int32_t>(recordSize))) {
          if (!Cursor.HasExpressionFields() &&
              static_cast<std::size_t>(std::max(cached->BufferSize(), 0)) >= recordSize) {
            bytes = cached->Buffer();
          } else {
            TRecordRunReader::CopyRecord(*cached, copy.data(), static_cast<std::int32_t>(recordSize));
          }
        } else {
          if (!Cursor.GetRecord(number, false, 0, record, true) &&
              !Cursor.GetRecord(number, false, 0, record, true))
            file.RaiseCorruptError();
          TRecordRunReader::CopyRecord(*record, copy.data(), static_cast<std::int32_t>(recordSize));
          Cursor.PutRecord(record);
        }
        if (bytes == nullptr) bytes = copy.data();
      }
      bool more = true;
      if (TDataCursor::GetRecordStatus(bytes) == kRecordInUse) {
        if (Cursor.HasExpressionFields()) {
          if (bytes != copy.data()) std::memcpy(copy.data(), bytes, recordSize);
          Cursor.CalculateExpressionFields(copy.data());
          bytes = copy.data();
        }
        more = Visit(bytes, number);
      }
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
