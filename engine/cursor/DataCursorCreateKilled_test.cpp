#include <gtest/gtest.h>

#include <csignal>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

using namespace testutil;

// Kills the process at the Nth write (pwrite or truncate): before the
// write, or after writing half of its bytes.
class TKillAtWrite : public os::TFileSystem {
 public:
  TKillAtWrite(int KillAt, bool HalfWrite) : FKillAt(KillAt), FHalfWrite(HalfWrite) {
    os::SetFileSystem(this);
  }
  ~TKillAtWrite() override { os::SetFileSystem(nullptr); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    if (++FWrites == FKillAt) {
      if (FHalfWrite) (void)os::DefaultFileSystem().PWrite(fd, buffer, count / 2, offset);
      ::raise(SIGKILL);
    }
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    if (++FWrites == FKillAt) ::raise(SIGKILL);
    return os::DefaultFileSystem().FTruncate(fd, length);
  }

 private:
  int FKillAt;
  bool FHalfWrite;
  int FWrites = 0;
};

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
