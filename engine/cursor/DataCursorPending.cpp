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

void TDataCursor::UpdateRecordBits(std::int32_t, const std::uint8_t*) { NotYet(*this, "UpdateRecordBits"); }
void TDataCursor::DeleteRecordBits(std::int32_t) { NotYet(*this, "DeleteRecordBits"); }
void TDataCursor::UpdateFilterKey(std::int32_t, const std::uint8_t*, const std::uint8_t*) {
  NotYet(*this, "UpdateFilterKey");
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

// ---- BLOB and full-text parts of record editing ----------------------------------------------------
void TDataCursor::CopyBlobBlocks(std::uint8_t*, const std::uint8_t*) { NotYet(*this, "CopyBlobBlocks"); }
void TDataCursor::UpdateBlobBlocks(std::uint8_t*, bool, bool) { NotYet(*this, "UpdateBlobBlocks"); }
void TDataCursor::UpdateBlobSignatures(std::uint8_t*, bool) { NotYet(*this, "UpdateBlobSignatures"); }
void TDataCursor::ReleaseBlobHandles(std::uint8_t*) { NotYet(*this, "ReleaseBlobHandles"); }
void TDataCursor::DeleteAllBlobs(std::uint8_t*) { NotYet(*this, "DeleteAllBlobs"); }
bool TDataCursor::WriteBlobBuffers() { NotYet(*this, "WriteBlobBuffers"); }
void TDataCursor::PutBlob(std::uint16_t, std::uint8_t*, std::int32_t, const void*, std::int32_t, bool) {
  NotYet(*this, "PutBlob");
}
// A table without text-indexed fields has no words to keep.
static bool HasTextIndexedFields(const TDataCursor& Cursor) {
  return Cursor.GetIndexDefinition(kTextIndexPos).KeyFieldCount > 0;
}
void TDataCursor::AddTextIndexKeys(const std::uint8_t*, std::int32_t) {
  if (HasTextIndexedFields(*this)) NotYet(*this, "AddTextIndexKeys");
}
bool TDataCursor::UpdateTextIndexKeys(const std::uint8_t*, const std::uint8_t*, std::int32_t) {
  if (HasTextIndexedFields(*this)) NotYet(*this, "UpdateTextIndexKeys");
  return false;
}
void TDataCursor::DeleteTextIndexKeys(const std::uint8_t*, std::int32_t) {
  if (HasTextIndexedFields(*this)) NotYet(*this, "DeleteTextIndexKeys");
}

// ---- index management (DataCursorIndexes.cpp) ----------------------------------------------------------

}  // namespace tarvel
