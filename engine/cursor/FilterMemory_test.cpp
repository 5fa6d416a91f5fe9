// Running out of memory while a cursor's filter is added, its bitmaps built
// or its records read: the caller gets the engine's memory error (11016),
// never another exception or a crash, and the cursor goes on working.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataTable_testutil.h"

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
      if (attempt.Code != 0) { EXPECT_EQ(attempt.Code, TARVEL_OSENOMEM); }
      if (attempt.Code == 0) { EXPECT_EQ(attempt.Ids, expected); }
      if (attempt.Code == TARVEL_OSENOMEM) ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 10);
    EXPECT_EQ(FilterAndRead(table, text).Ids, expected);
  }
}

// A joined table's read-only cursor keeps its filter's bitmap for each value
// the filter's constant was bound to. Running out of memory while one is
// kept keeps none half made: binding that value again shows its records.
TEST(FilterMemory, OutOfMemoryWhileABitmapIsKeptKeepsNoneHalfMade) {
  TItemsTable table(testutil::GenerateItems(60, 5), 1024, false);
  TDataCursor cursor(&table.Session().Directory(), false);
  cursor.SetTableName("Items");
  cursor.SetReadOnly(true);
  cursor.SetSourceTable(true);  // physical order, as a joined table
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  auto expected = [&](std::int32_t Grp) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < table.Items().size(); ++i)
      if (table.Items()[i].Grp == Grp) ids.push_back(static_cast<std::int32_t>(i + 1));
    return ids;
  };
  ASSERT_FALSE(expected(3).empty());
  int outOfMemory = 0;
  for (long failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    // A new filter each time: it keeps no bitmap yet.
    TFilter* filter = nullptr;
    cursor.AddFilter(nullptr, "Grp = 0", nullptr, true, nullptr, false, false, false, false,
                     filter);
    cursor.ActivateFilter(filter);
    ASSERT_EQ(filter->OptimizeLevel(), olFull);
    TExpToken* constant = filter->FilterTokens()->FRightExpToken;
    ASSERT_TRUE(constant != nullptr && constant->FTokenType == etCONST &&
                constant->FDataSize == 4);
    // The constant takes Bound's value at each re-binding, as a join's
    // constant takes the joining row's value.
    TExpToken bound;
    bound.Copy(*constant);
    bound.FUpperExpToken = nullptr;
    constant->FParamExpToken = &bound;
    auto idsFor = [&](std::int32_t Grp) {
      std::memcpy(bound.FValue, &Grp, sizeof(Grp));
      std::vector<std::int32_t> ids;
      ids.reserve(table.Items().size());
      cursor.ResetFilterToBegin(filter, nullptr, nullptr, 0);
      while (cursor.GetNextRecord(buffer.data()) == 0) ids.push_back(table.IdOf(buffer.data()));
      return ids;
    };
    testutil::FailAllocationsFrom(failAt);
    bool failed = false;
    try {
      idsFor(3);
    } catch (...) {
      failed = true;
    }
    const long failures = testutil::StopFailingAllocations();
    if (failed) ++outOfMemory;
    EXPECT_EQ(idsFor(3), expected(3));
    EXPECT_EQ(idsFor(4), expected(4));
    EXPECT_EQ(idsFor(3), expected(3));
    constant->FParamExpToken = nullptr;
    cursor.DropFilter(filter, false);
    if (failures == 0) break;  // the binding ran before the failure point
  }
  EXPECT_GT(outOfMemory, 0);
  cursor.CloseCursor(false);
}

// A table file made or opened while memory runs out at any allocation
// either gives its handle or raises, and leaves no handle record behind
// (the leak checker counts what is lost at the program's end). The folder's
// path is long enough that the file's own steps allocate.
TEST(FileMemory, AFileMadeOrOpenedOutOfMemoryLeavesNoHandleRecord) {
  testutil::TTableFolder folder;
  const std::string name = folder.File("made-out-of-memory.dat");
  ASSERT_GT(folder.Native().size(), 16u);
  struct TCase {
    const char* What;
    TOSFileHandle (*Run)(const std::string&);
  };
  const TCase cases[] = {
      {"made", [](const std::string& N) { return CreateOSFile(N, false, false); }},
      {"opened", [](const std::string& N) { return OpenOSFileAt(N, false, false, false, false); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    int outOfMemory = 0;
    for (long failAt = 0;; ++failAt) {
      TOSFileHandle handle = kInvalidOSFileHandle;
      testutil::FailAllocationsFrom(failAt);
      try {
        handle = c.Run(name);
      } catch (const std::bad_alloc&) {
        ++outOfMemory;
      }
      const long failures = testutil::StopFailingAllocations();
      if (handle != kInvalidOSFileHandle) {
        EXPECT_TRUE(CloseOSFile(handle));
      }
      if (failures == 0) {
        EXPECT_NE(handle, kInvalidOSFileHandle);
        break;  // the whole step ran before the failure point
      }
    }
    EXPECT_GT(outOfMemory, 0);
  }
}

}  // namespace
}  // namespace tarvel
