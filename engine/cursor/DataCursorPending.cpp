// TDataCursor: operations that the cursor's own code calls and that other
// work on the cursor provides (key search, ranges, filters, BLOB handles,
// full-text search, index management). Until then each raises 9482 with a
// message naming the operation, so that no caller goes on with a wrong
// answer. Whoever implements one of these in its own file deletes it here.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

namespace {

[[noreturn]] void NotYet(const TDataCursor& Cursor, const char* Operation) {
  Cursor.RaiseCursorError(TARVEL_INTERNALLIMIT, {}, {},
                          std::string(Operation) + " is not available in this build");
}

}  // namespace

// ---- filters (DataCursorFilters.cpp) --------------------------------------------------------------
void TDataCursor::BuildFilterBitmap(TFilter*) { NotYet(*this, "BuildFilterBitmap"); }
void TDataCursor::BuildFilterKeyList() { NotYet(*this, "BuildFilterKeys"); }
void TDataCursor::DeleteFilterKey(const std::uint8_t*) { NotYet(*this, "DeleteFilterKey"); }
bool TDataCursor::VerifyFilterRecord(TFilter*, std::int32_t, const std::uint8_t*) {
  NotYet(*this, "VerifyRecord");
}

void TDataCursor::UpdateRecordBits(std::int32_t, const std::uint8_t*) { NotYet(*this, "UpdateRecordBits"); }
void TDataCursor::DeleteRecordBits(std::int32_t) { NotYet(*this, "DeleteRecordBits"); }
void TDataCursor::UpdateFilterKey(std::int32_t, const std::uint8_t*, const std::uint8_t*) {
  NotYet(*this, "UpdateFilterKey");
}

// ---- index management (DataCursorIndexes.cpp) ----------------------------------------------------------

}  // namespace tarvel
