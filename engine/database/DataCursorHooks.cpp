// The built-in cursor hooks: a table read without a cursor.

#include "engine/database/DataCursorHooks.h"

#include <atomic>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {

namespace {

// Answers a table's questions about its cursor while no cursor unit is installed, and holds the
// process-wide pointer to the hooks in force. The pointer starts at the static built-in object and
// changes by atomic exchange, so a reader gets either the old hooks or the new ones.
TDataCursorHooks gBuiltInCursorHooks;
std::atomic<TDataCursorHooks*> gCursorHooks{&gBuiltInCursorHooks};

}  // namespace

std::int32_t TDataCursorHooks::ReadAhead(TDataCursor*, std::int32_t, std::uint8_t) { return 1; }

void TDataCursorHooks::RecordsAhead(TDataCursor*, std::uint8_t, std::int32_t,
                                    std::vector<std::int32_t>&) {}

std::int32_t TDataCursorHooks::GetReadAheadBlocks(TDataCursor*, std::int32_t) { return 1; }

bool TDataCursorHooks::DoLog(TDataCursor*, const std::string&) { return false; }

std::int32_t TDataCursorHooks::LocalUnpack(TDataCursor*, void*, std::int32_t) {
  GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
}

void TDataCursorHooks::InsertPendingKeys(TDataTable&, TDataCursor*) {}

TDataCursorHooks& GetDataCursorHooks() { return *gCursorHooks.load(); }

// Null becomes the built-in object before the exchange, so the answer is never null and can be
// passed back later to restore what was replaced.
TDataCursorHooks* SetDataCursorHooks(TDataCursorHooks* Hooks) {
  return gCursorHooks.exchange(Hooks != nullptr ? Hooks : &gBuiltInCursorHooks);
}

}  // namespace tarvel
