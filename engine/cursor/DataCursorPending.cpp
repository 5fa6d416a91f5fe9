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

// ---- key search (DataCursorKeys.cpp) ---------------------------------------------------------
void TDataCursor::GetKeyValues(const std::uint8_t*, std::uint8_t*) { NotYet(*this, "GetKeyValues"); }
std::int32_t TDataCursor::CompareKeys(const std::uint8_t*, const std::uint8_t*, std::int32_t) {
  NotYet(*this, "CompareKeys");
}
bool TDataCursor::SetToKey(const std::uint8_t*, bool, bool) { NotYet(*this, "SetToKey"); }
std::int32_t TDataCursor::CountConsecutiveRecords(TPage*, std::int32_t, std::int32_t, bool) {
  NotYet(*this, "CountConsecutiveRecords");
}

// ---- navigation (DataCursorNavigation.cpp) -----------------------------------------------------
void TDataCursor::RepositionToCurrentKey() { NotYet(*this, "RepositionToCurrentKey"); }
void TDataCursor::MoveToEdgeInRangeOrFilter(bool) { NotYet(*this, "MoveToFirst/MoveToLast"); }
void TDataCursor::MoveByInRangeOrFilter(std::int32_t) { NotYet(*this, "MoveBy"); }

// ---- ranges (DataCursorRanges.cpp) ---------------------------------------------------------------
void TDataCursor::UpdateRangeSequenceNumbersByDescent() {
  NotYet(*this, "UpdateRangeSequenceNumbers");
}
bool TDataCursor::RecordKeyInRange(const std::uint8_t*) { NotYet(*this, "RecordKeyInRange"); }
void TDataCursor::SetRangeBits(const std::uint8_t*, const std::uint8_t*, TDataBitmap&) {
  NotYet(*this, "SetRangeBits");
}

// ---- filters (DataCursorFilters.cpp) --------------------------------------------------------------
void TDataCursor::BuildFilterBitmap(TFilter*) { NotYet(*this, "BuildFilterBitmap"); }
void TDataCursor::BuildFilterKeyList() { NotYet(*this, "BuildFilterKeys"); }
void TDataCursor::DeleteFilterKey(const std::uint8_t*) { NotYet(*this, "DeleteFilterKey"); }
bool TDataCursor::VerifyFilterRecord(TFilter*, std::int32_t, const std::uint8_t*) {
  NotYet(*this, "VerifyRecord");
}

// ---- BLOB handles (DataCursorBlobs.cpp) -------------------------------------------------------------
void TDataCursor::OpenBlob(std::uint16_t, std::uint8_t*, std::uint8_t, bool, bool, std::int32_t&,
                           bool) {
  NotYet(*this, "OpenBlob");
}
void TDataCursor::FreeBlob(std::uint16_t, std::uint8_t*, bool, bool) { NotYet(*this, "FreeBlob"); }
void TDataCursor::GetBlob(std::uint16_t, std::uint8_t*, std::int32_t, void*, std::int32_t,
                          std::int32_t&, bool) {
  NotYet(*this, "GetBlob");
}

// ---- full-text search (DataCursorTextSearch.cpp) ------------------------------------------------------
bool TDataCursor::TextSearch(std::uint16_t, const std::string&, const char*, std::int32_t,
                             const void*, std::int32_t) {
  NotYet(*this, "TextSearch");
}
std::int32_t TDataCursor::TextOccurs(std::uint16_t, const std::string&, const char*, std::int32_t,
                                     const void*, std::int32_t) {
  NotYet(*this, "TextOccurs");
}

// ---- index management (DataCursorIndexes.cpp) ----------------------------------------------------------
void TDataCursor::RebuildPrimaryKeys() { NotYet(*this, "RebuildPrimaryKeys"); }

}  // namespace tarvel
