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

// A process killed at any write of the full-text parameters a cursor
// writes at close (the parameter pages, then the index and data headers)
// leaves a table that opens with either the old or the new parameters.
TEST(TextParamsKilled, EveryWriteLeavesOldOrNewParameters) {
  bool completed = false;
  int killed = 0;
  // The table is made once; each run starts on a copy of its files.
  TTableFolder made;
  {
    TSessionOnFolder maker(made);
    CreateEveryTypeTable(maker.Directory(), "Every");
  }
  for (int killAt = 1; !completed && killAt <= 40; ++killAt) {
    for (bool halfWrite : {false, true}) {
      SCOPED_TRACE("killed at write " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
      TTableFolder folder;
      CopyFolderFiles(made, folder);
      TChild child([&](TChild&) {
        TSessionOnFolder session(folder);
        TDataCursor cursor(&session.Directory(), false);
        cursor.SetTableName("Every");
        cursor.OpenCursor(false, false);
        TLocaleStringList words;
        for (int i = 0; i < 400; ++i) words.Add("palabra" + std::to_string(i));
        TCharSet space;
        space.set(' ');
        cursor.SetTextIndexParams(&words, space, space);
        TKillAtWrite killer(killAt, halfWrite);
        cursor.CloseCursor(true);
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      if (status == 0) completed = true;
      else {
        ASSERT_EQ(status, 100) << "the child failed, it was not killed";
        ++killed;
      }
      TSessionOnFolder reader(folder);
      TDataCursor cursor(&reader.Directory(), false);
      cursor.SetTableName("Every");
      try {
        cursor.OpenCursor(false, false);
        const std::int32_t count = cursor.TextStopWords().Count();
        EXPECT_TRUE(count == 22 || count == 400) << count;
        if (status == 0) { EXPECT_EQ(count, 400); }
        cursor.CloseCursor(true);
      } catch (const ETarvelEngineError& e) {
        ADD_FAILURE() << "the table does not open: " << e.what();
      }
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(killed, 2);
}

}  // namespace
}  // namespace tarvel
