// Running out of memory while a cursor's filter is added, its bitmaps built
// or its records read: the caller gets the engine's memory error (11016),
// never another exception or a crash, and the cursor goes on working.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/cursor/Filter.h"

// Out of memory is injected through the program's operator new.
#include "engine/base/FailingAllocations_testutil.h"

namespace tarvel {
namespace {

using testutil::TItemsTable;

// What one attempt ended with: the engine error's code (0: none), and the
// text of any other exception.
struct TAttempt {
  TEngineErrorCode Code = 0;
  std::string Other;
  std::vector<std::int32_t> Ids;
};

// Adds Text as a filter, activates it and reads the records that pass.
// With FailAt >= 0, allocations fail from the FailAt-th on.
TAttempt FilterAndRead(TItemsTable& Table, const std::string& Text, long FailAt = -1) {
  TAttempt attempt;
  TDataCursor& cursor = Table.Cursor();
  TFilter* filter = nullptr;
  // The test's own buffers are made before any allocation may fail.
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  attempt.Ids.reserve(Table.Items().size());
  testutil::FailAllocationsFrom(FailAt);
  try {
    cursor.AddFilter(nullptr, Text, nullptr, true, nullptr, false, true, false, false, filter);
    cursor.ActivateFilter(filter);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) attempt.Ids.push_back(Table.IdOf(buffer.data()));
  } catch (const ETarvelEngineError& e) {
    attempt.Code = e.ErrorCode;
  } catch (const std::exception& e) {
    attempt.Other = e.what();
  }
  testutil::StopFailingAllocations();
  if (filter != nullptr) cursor.DropFilter(filter, false);
  std::sort(attempt.Ids.begin(), attempt.Ids.end());
  return attempt;
}

// Out of memory at every allocation (then every few) from adding the filter
// to reading its last record, for filters the optimizer answers from an
// index, from bitmaps built by evaluating records, and from both.
TEST(FilterMemory, OutOfMemoryInAFilterIsTheEnginesMemoryError) {
  TItemsTable table(testutil::GenerateItems(60, 5));
  for (const std::string text :
       {"Grp IN (1, 3, 5) OR Qty > 5", "UPPER(Name) LIKE '%B%' AND Price > 10",
        "Name + 'x' <> 'abx' AND Qty BETWEEN -5 AND 5"}) {
    SCOPED_TRACE(text);
    const std::vector<std::int32_t> expected = FilterAndRead(table, text).Ids;
    ASSERT_FALSE(expected.empty());
    int outOfMemory = 0;
    for (long failAt = 0;; failAt += 1 + failAt / 16) {
      SCOPED_TRACE(failAt);
      const TAttempt attempt = FilterAndRead(table, text, failAt);
      const long failures = testutil::gFailures.load();
      EXPECT_EQ(attempt.Other, "");
      if (failures == 0) {
        EXPECT_EQ(attempt.Code, 0);
        EXPECT_EQ(attempt.Ids, expected);
        break;  // everything ran before the failure point
      }
      // (A step that can do without what it failed to get goes on.)
      if (attempt.Code != 0) EXPECT_EQ(attempt.Code, TARVEL_OSENOMEM);
      if (attempt.Code == 0) EXPECT_EQ(attempt.Ids, expected);
      if (attempt.Code == TARVEL_OSENOMEM) ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 10);
    EXPECT_EQ(FilterAndRead(table, text).Ids, expected);
  }
}

}  // namespace
}  // namespace tarvel
