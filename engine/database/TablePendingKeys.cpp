// TDataTable: the keys a transaction's appends keep aside for the
// non-unique secondary indexes (see TDataTable::TPendingKeys).

#include <atomic>

#include "engine/base/EngineError.h"
#include "engine/database/DataCursorHooks.h"
#include "engine/database/DataTable.h"

namespace tarvel {

namespace {

// A million keys of about 30 bytes: a transaction of that many appends
// inserts them once, at its commit.
constexpr std::size_t kDefaultPendingKeyBudget = std::size_t{32} << 20;
std::atomic<std::size_t> gPendingKeyBudget{kDefaultPendingKeyBudget};

}  // namespace

void TDataTable::SetPendingKeyBudget(std::size_t Bytes) {
  gPendingKeyBudget = Bytes == 0 ? kDefaultPendingKeyBudget : Bytes;
}

std::size_t TDataTable::PendingKeyBudget() { return gPendingKeyBudget; }

void TDataTable::InsertPendingKeys() {
  if (FInsertingPendingKeys || PendingKeyBytes() == 0) return;
  GetDataCursorHooks().InsertPendingKeys(*this, FPendingKeysCursor);
  // Hooks without a cursor unit put nothing in.
  if (PendingKeyBytes() != 0) RaiseTableError(TARVEL_OSENOMEM);
}

void TDataTable::DropPendingKeys() {
  for (TPendingKeys& keys : FPendingKeys) {
    keys.Entries.clear();
    keys.Entries.shrink_to_fit();
  }
  FPendingKeyBytes = 0;
}

}  // namespace tarvel
