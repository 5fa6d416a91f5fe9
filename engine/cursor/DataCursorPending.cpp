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

// ---- index management (DataCursorIndexes.cpp) ----------------------------------------------------------

}  // namespace tarvel
