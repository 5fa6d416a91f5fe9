// Two processes editing one table through cursors: each sees the other's
// appends, a record changed after it was read gives 8708, a duplicate key
// gives 9729, and record-number positioning agrees with a full walk. Both
// sessions detect changes at every read (strict change detection) and edit
// optimistically (the record hash tells a changed record).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

// Opens the key table with a unique name index in index order.
void OpenKeys(TDataCursor& Cursor) {
  Cursor.SetTableName("Keys");
  Cursor.OpenCursor(false, false);
  testutil::UseIndex(Cursor, 1);
}

// The values of the table in index order.
std::vector<std::int32_t> Walk(TDataCursor& Cursor) {
  std::vector<std::int32_t> values;
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(buffer.data()) == 0) values.push_back(testutil::ValueOf(Cursor, buffer.data()));
  return values;
}

int KeysOtherProcess(TChild& Self, const TTableFolder& Folder) {
  if (Self.Receive() != 'a') return 2;
  TSessionOnFolder session(Folder);
  session.Session().SetLockProtocol(lpOptimistic);
  session.Session().SetStrictChangeDetection(true);
  TDataCursor cursor(&session.Directory(), false);
  OpenKeys(cursor);
  testutil::AppendNameValue(cursor, "alpha", 1);
  Self.Send('b');
  if (Self.Receive() != 'c') return 3;
  // The other process's append is seen.
  if (Walk(cursor) != std::vector<std::int32_t>{1, 2}) return 4;
  // Change "alpha" after the other process read it.
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  if (cursor.GetNextRecord(buffer.data()) != 0) return 5;
  if (cursor.GetCurrentRecord(buffer.data(), true) != 0) return 6;
  testutil::SetValue(cursor, buffer.data(), 10);
  cursor.ModifyRecord(buffer.data(), true, true, false);
  // A duplicate of the other process's key.
  if (ErrorOf([&] { testutil::AppendNameValue(cursor, "beta", 3); }) != TARVEL_KEYVIOL) return 7;
  Self.Send('d');
  if (Self.Receive() != 'z') return 8;
  cursor.CloseCursor(true);
  return 0;
}

TEST(DataCursorEditingProcesses, ChangedRecordDuplicateKeyAndEachOthersAppends) {
  TTableFolder folder;
  TChild child([&](TChild& Self) { return KeysOtherProcess(Self, folder); });
  ASSERT_TRUE(child.Started());
  TSessionOnFolder session(folder);
  session.Session().SetLockProtocol(lpOptimistic);
  session.Session().SetStrictChangeDetection(true);
  testutil::TKeyTableShape keyTable;
  keyTable.Unique = true;
  session.Close(session.Create("Keys", testutil::KeyTableParams(keyTable)));
  TDataCursor cursor(&session.Directory(), false);
  OpenKeys(cursor);

  child.Send('a');
  ASSERT_EQ(child.Receive(), 'b');
  EXPECT_EQ(Walk(cursor), (std::vector<std::int32_t>{1}));
  testutil::AppendNameValue(cursor, "beta", 2);
  // Read "alpha" for editing, then let the other process change it.
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
  child.Send('c');
  ASSERT_EQ(child.Receive(), 'd');
  testutil::SetValue(cursor, buffer.data(), 20);
  EXPECT_EQ(ErrorOf([&] { cursor.ModifyRecord(buffer.data(), true, true, false); }),
            TARVEL_KEYORRECDELETED);
  cursor.CancelRecord();

  // The other process's change and no duplicate.
  const std::vector<std::int32_t> walked = Walk(cursor);
  EXPECT_EQ(walked, (std::vector<std::int32_t>{10, 2}));
  for (std::int32_t rank = 1; rank <= static_cast<std::int32_t>(walked.size()); ++rank) {
    ASSERT_TRUE(cursor.SetToRecordNumber(rank));
    ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), 0);
    EXPECT_EQ(testutil::ValueOf(cursor, buffer.data()), walked[rank - 1]);
  }
  EXPECT_EQ(cursor.CheckIndexTree(), 2);
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
