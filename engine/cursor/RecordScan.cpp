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

namespace tarvel {

namespace {
// The bytes one read of a run takes from the data file (as a filter's
// record scan reads).
constexpr std::int32_t kRunBytes = 64 * 1024;
}  // namespace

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
  const std::int32_t blockSize = std::max<std::int32_t>(file.IOBlockSize(), 1);
  const std::int32_t runLimit = std::max<std::int32_t>(1, kRunBytes / blockSize);
  std::vector<std::uint8_t> run;
  std::vector<std::uint8_t> computed;
  if (Cursor.HasExpressionFields()) computed.resize(recordSize);
  std::unique_ptr<TRecord> scratch;
  std::int32_t runFirst = 0, runCount = 0, inBatch = 0, number = 0;
  // The record whose run found the table changed: read again once under
  // the refreshed filters, then through the cache.
  std::int32_t refreshedAt = 0;
  try {
    while (next(number)) {
      if (number < runFirst || number >= runFirst + runCount) {
        // The run ends at the last record to visit within its reach, and
        // takes no record beyond those visited before the lock is given up:
        // the run goes with the lock, so bytes read for later records would
        // only be read again.
        std::int32_t last = number, probe = number;
        for (std::int32_t more = batch - inBatch - 1;
             more > 0 && next(probe) && probe - number < runLimit; --more)
          last = probe;
        runFirst = number;
        runCount = file.ReadUncachedBlocks(&Cursor, number, last - number + 1, run);
        if (runCount < 0) {
          runCount = 0;
          if (refreshedAt != number) {
            refreshedAt = number;
            Cursor.CheckForChanges();
            --number;
            continue;
          }
        }
      }
      TRecord* record = nullptr;
      bool held = false;
      if (number >= runFirst && number < runFirst + runCount && file.FindBuffer(number) == nullptr) {
        // The scratch record is never held, dirty or queued: each Read
        // replaces its file bytes.
        if (!scratch) scratch = table.CreateRecord();
        scratch->Read(run.data() + static_cast<std::size_t>(number - runFirst) * blockSize);
        if (!Cursor.CachedUpdates() && scratch->Status() != kRecordDeleted)
          scratch->SetOriginalNumber(number);
        scratch->SetSize(std::max<std::int32_t>(static_cast<std::int32_t>(recordSize), scratch->Size()));
        record = scratch.get();
      } else {
        if (!Cursor.GetRecord(number, false, 0, record, true) &&
            !Cursor.GetRecord(number, false, 0, record, true))
          file.RaiseCorruptError();
        held = true;
      }
      bool more = true;
      try {
        std::uint8_t* bytes = record->Buffer();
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
        runCount = 0;
      }
    }
  } catch (...) {
    Cursor.ReadUnlockTable();
    throw;
  }
  Cursor.ReadUnlockTable();
}

}  // namespace tarvel
