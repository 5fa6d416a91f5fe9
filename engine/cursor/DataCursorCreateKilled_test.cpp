#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

// A process killed at any write of a table's creation through a cursor
// (files, definitions, full-text parameter pages) leaves either no table or
// a table that opens, with its parameters readable.
TEST(CreateTableKilled, EveryWriteLeavesNoTableOrOneThatOpens) {
  bool completed = false;
  for (int killAt = 1; !completed && killAt <= 60; ++killAt) {
    for (bool halfWrite : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
      TTableFolder folder;
      TChild child([&](TChild&) {
        TSessionOnFolder session(folder);
        TKillAtWrite killer(killAt, halfWrite);
        CreateEveryTypeTable(session.Directory(), "Every");
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      if (status == 0) completed = true;
      else ASSERT_EQ(status, 100) << "the child failed, it was not killed";

      TSessionOnFolder reader(folder);
      if (!reader.Directory().DataTableExists("Every", false, false)) {
        EXPECT_NE(status, 0);
        continue;
      }
      TDataCursor cursor(&reader.Directory(), false);
      cursor.SetTableName("Every");
      try {
        cursor.OpenCursor(false, false);
        EXPECT_EQ(cursor.FieldCount(), kEveryTypeFieldCount);
        cursor.TextStopWords();
        cursor.CloseCursor(true);
      } catch (const ETarvelEngineError& e) {
        ADD_FAILURE() << "the table does not open: " << e.what();
      }
    }
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tarvel
