#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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
        TKillAtWrite killer(killAt, halfWrite, true);  // renames and deletions too
        CreateEveryTypeTable(session.Directory(), "Every");
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      if (status == 0) completed = true;
      else ASSERT_EQ(status, 100) << "the child failed, it was not killed";

      TSessionOnFolder reader(folder);
      // Opening the folder removed what the killed create staged: no
      // staged file, no marker, no index or BLOB file without its data file.
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
        names.insert(entry.path().filename().string());
      for (const std::string& name : names) {
        EXPECT_EQ(name.find(".crt"), std::string::npos) << name;
        EXPECT_EQ(name.find(".crk"), std::string::npos) << name;
      }
      if (names.count("Every.dat") == 0) {
        EXPECT_EQ(names.count("Every.idx"), 0u);
        EXPECT_EQ(names.count("Every.blb"), 0u);
      }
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
