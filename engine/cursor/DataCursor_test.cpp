#include "engine/cursor/DataCursor.h"

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::TSessionOnFolder;
using testutil::TTableFolder;

TEST(DataCursorOpen, OpensAndClosesASmallTable) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  session.Close(session.Create("Small", testutil::SmallTableParams()));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Small.dat");
  EXPECT_EQ(cursor.TableName(), "Small");
  cursor.OpenCursor(false, false);
  EXPECT_TRUE(cursor.IsOpen());
  EXPECT_EQ(cursor.FieldCount(), 1);
  EXPECT_EQ(cursor.IndexPos(), 0);
  EXPECT_EQ(cursor.RecordCount(), 0);
  cursor.CloseCursor(true);
  EXPECT_FALSE(cursor.IsOpen());
}

}  // namespace
}  // namespace tarvel
