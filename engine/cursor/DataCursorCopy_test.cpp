// Optimize and copy: record order, kept record IDs and counters, backups,
// the indexes a copy takes, hidden fields, and stops before the swap.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TNames = std::vector<std::string>;

// A name/value table with "ByName" and the unique "ByValue", holding
// names in an order that differs from their record order; one record is
// deleted so that the free chain is not empty.
void MakePeople(TSessionOnFolder& Session, const std::string& Name) {
  // With ValueIndex set, the table has ByName at position 1 and ByValue at position 2; the tests
  // below select indexes by these positions.
  TKeyTableShape shape;
  shape.ValueIndex = true;
  Session.Close(Session.Create(Name, KeyTableParams(shape)));
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  const char* names[] = {"pedro", "ana", "zoe", "luis", "bea", "carla"};
  // Values follow the append order: pedro 10, ana 11, zoe 12, luis 13, bea 14, carla 15. Changing
  // the names or the start value breaks the literal lists in the tests below.
  std::int32_t value = 10;
  for (const char* name : names) AppendNameValue(cursor, name, value++);
  UseIndex(cursor, 2);  // delete "luis" (value 13)
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  // Stopping on value 13 leaves both the cursor and the buffer on luis, the record that
  // DeleteRecord is then given.
  while (cursor.GetNextRecord(buffer.data()) == 0)
    if (ValueOf(cursor, buffer.data()) == 13) break;
  cursor.DeleteRecord(buffer.data(), false);
  // A marker value for the counter; the optimize and copy tests look for 77 in the rebuilt table.
  cursor.SetLastAutoIncID(77);
}

// Runs the rebuild once with backups and once without, on a new folder each time. The second order
// is the append order less the deleted luis, the first is alphabetical.
TEST(DataCursorCopy, OptimizeRewritesInIndexOrderKeepingIDsAndCounters) {
  struct TCase {
    const char* Index;
    bool SuppressBackups;
    TNames Order;
  };
  const TCase cases[] = {
      {"ByName", false, {"ana", "bea", "carla", "pedro", "zoe"}},
      {"", true, {"pedro", "ana", "zoe", "bea", "carla"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakePeople(session, "People");
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("People");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false, false);
    // Rows are compared by record ID, so the snapshot stays valid although the rebuild moves the
    // records.
    const auto before = LiveRowsByID(cursor);
    const std::int32_t lastID = cursor.LastRecordID();
    // OptimizeTable opens the table itself and refuses a cursor that is already open.
    cursor.CloseCursor(false);

    TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    // The result is the number of records written: six appended less one deleted.
    EXPECT_EQ(cursor.OptimizeTable(c.Index, c.SuppressBackups, false), 5);
    ASSERT_FALSE(recorder.Progress.empty());
    EXPECT_EQ(recorder.Progress.back(), 100);
    // The walk already reports 100 at its fifth record, so the report after the swap must not
    // repeat it.
    EXPECT_EQ(std::count(recorder.Progress.begin(), recorder.Progress.end(), 100), 1);
    // The exact listing also shows that no work table is left; the .dbk and .ibk files appear when
    // the swap keeps backups.
    EXPECT_EQ(FolderFiles(folder.Native()),
              c.SuppressBackups ? (TNames{"People.dat", "People.idx", "tarvel.lck"})
                                : (TNames{"People.dat", "People.dbk", "People.ibk", "People.idx",
                                          "tarvel.lck"}));

    // The rebuild closed the cursor before swapping files, so this open reads the new table.
    cursor.OpenCursor(false, false);
    TNames order;
    for (const TRow& row : PhysicalRows(cursor)) {
      // The deleted record's slot was not carried over, so no physical row may have another
      // status.
      EXPECT_EQ(row.Status, 0);
      order.push_back(row.Name);
    }
    EXPECT_EQ(order, c.Order);
    EXPECT_EQ(LiveRowsByID(cursor), before);
    EXPECT_EQ(cursor.LastRecordID(), lastID);
    EXPECT_EQ(cursor.LastAutoIncID(), 77);
    EXPECT_EQ(cursor.TotalRecordCount(), 5);
    // Position 0 is checked along with the two named indexes; a tree must hold one entry per live
    // record.
    for (std::uint8_t pos = 0; pos <= 2; ++pos) {
      UseIndex(cursor, pos);
      EXPECT_EQ(cursor.CheckIndexTree(), 5);
    }
  }
}

// With no records the loop reports nothing, so the single 100 comes from the callback that
// OptimizeTable saved before closing the cursor and calls after the swap.
TEST(DataCursorCopy, OptimizingAnEmptyTableSendsOneHundredOnce) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  session.Close(session.Create("Empty", KeyTableParams({})));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Empty");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  EXPECT_EQ(cursor.OptimizeTable("", true, false), 0);
  EXPECT_EQ(recorder.Progress, std::vector<std::uint16_t>{100});
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Empty.dat", "Empty.idx", "tarvel.lck"}));
}

// A stop (an exception out of the progress callback) before the swap
// leaves the table's files byte for byte and no work table behind.
TEST(DataCursorCopy, StoppedOptimizeLeavesTheTableAsItWas) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session, "People");
  const std::string data = FileBytes(folder.File("People.dat"));
  const std::string index = FileBytes(folder.File("People.idx"));
  // Every report of the walk comes before the swap (the last one too).
  for (std::uint16_t stopAt : {20, 60, 100}) {
    // With five records the walk reports in steps of 20, so the three stops fall after records 1,
    // 3 and 5.
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("People");
    cursor.SetExclusive(true);
    TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    // The exception leaves OptimizeTable through its catch block, which closes both cursors,
    // deletes the work table because the swap has not begun, and throws again.
    recorder.StopWhen = [&](const std::string& Text) {
      if (Text == "progress: " + std::to_string(stopAt)) throw TStop();
    };
    EXPECT_THROW(cursor.OptimizeTable("ByName", false, false), TStop);
    EXPECT_FALSE(cursor.IsOpen());
    // Backups were asked for, yet none may exist: they are made by the swap, which was not
    // reached.
    EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"People.dat", "People.idx", "tarvel.lck"}));
    EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
    EXPECT_TRUE(FileBytes(folder.File("People.idx")) == index);
  }
}

TEST(DataCursorCopy, OptimizeChecksItsPreconditions) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session, "People");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("People");
  // Returns the engine error code, or 0 when the call succeeds, so that a missing check shows up
  // as a mismatch.
  auto errorOf = [&] {
    try {
      cursor.OptimizeTable("", false, false);
    } catch (const ETarvelEngineError& e) {
      return e.ErrorCode;
    }
    return TEngineErrorCode{0};
  };
  // The cursor is closed but not exclusive here. The steps below then change one condition at a
  // time, so that a single check can fail.
  EXPECT_EQ(errorOf(), TARVEL_NEEDEXCLACCESS);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  EXPECT_EQ(errorOf(), TARVEL_TABLEOPEN);
  cursor.CloseCursor(false);
  cursor.SetReadOnly(true);
  EXPECT_EQ(errorOf(), TARVEL_OSEACCES);
  cursor.SetReadOnly(false);
  // The index name is looked up after the table is opened but before the work database is, so the
  // failure has to close the cursor and has no new table to delete.
  try {
    cursor.OptimizeTable("NoSuchIndex", false, false);
    ADD_FAILURE();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_INVALIDINDEXNAME);
  }
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"People.dat", "People.idx", "tarvel.lck"}));
}

TEST(DataCursorCopy, CopyTakesTheRecordsInCursorOrderAndTheIndexesAsked) {
  for (bool copyIndexes : {true, false}) {
    SCOPED_TRACE(copyIndexes);
    TTableFolder folder;
    TTableFolder other;
    TSessionOnFolder session(folder);
    MakePeople(session, "People");
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("People");
    cursor.OpenCursor(false, false);
    // CopyTable walks the source in the cursor's active index, so choosing ByName here gives the
    // copy its alphabetical physical order.
    UseIndex(cursor, 1);
    const auto before = LiveRowsByID(cursor);
    TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    cursor.CopyTable(other.PathText(), "Copy", copyIndexes, false);
    EXPECT_EQ(recorder.Progress.back(), 100);
    // CopyTable closes the source only if it opened it itself.
    EXPECT_TRUE(cursor.IsOpen());
    cursor.CloseCursor(false);
    EXPECT_EQ(FolderFiles(other.Native()), (TNames{"Copy.dat", "Copy.idx", "tarvel.lck"}));

    TSessionOnFolder otherSession(other);
    TDataCursor copy(&otherSession.Directory(), false);
    copy.SetTableName("Copy");
    copy.SetExclusive(true);
    copy.OpenCursor(false, false);
    TNames order;
    for (const TRow& row : PhysicalRows(copy)) order.push_back(row.Name);
    EXPECT_EQ(order, (TNames{"ana", "bea", "carla", "pedro", "zoe"}));
    EXPECT_EQ(LiveRowsByID(copy), before);
    EXPECT_EQ(copy.LastAutoIncID(), 77);
    // IndexCount leaves out position 0: three definitions taken give 2. Without indexes the copy
    // is created from zeroed definitions and must report an automatic primary index.
    EXPECT_EQ(copy.IndexCount(), copyIndexes ? 2 : 0);
    EXPECT_TRUE(copyIndexes || copy.AutoPrimaryIndex());
    for (std::uint8_t pos = 0; pos <= copy.IndexCount(); ++pos) {
      UseIndex(copy, pos);
      EXPECT_EQ(copy.CheckIndexTree(), 5);
    }
  }
}

// A hidden field that is not the last one is left out and the fields
// after it keep their values; an index on the hidden field is left out.
TEST(DataCursorCopy, CopyLeavesOutAHiddenFieldBeforeOthers) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session, "People");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("People");
  cursor.OpenCursor(false, false);
  // Name is at position 1, so hiding it moves Value from field number 2 to 1 in the copy, and
  // index keys must be renumbered to match.
  TFieldDefinition name = *cursor.GetFieldDefinitionByPos(1);
  name.Hidden = 1;
  cursor.UpdateFieldDefinitionByPos(1, name);
  cursor.CopyTable("", "Copy", true, false);
  cursor.CloseCursor(false);

  TDataCursor copy(&session.Directory(), false);
  copy.SetTableName("Copy");
  copy.SetExclusive(true);
  copy.OpenCursor(false, false);
  ASSERT_EQ(copy.FieldCount(), 1);
  EXPECT_EQ(GetShortString(copy.GetFieldDefinitionByPos(1)->FieldName, 60), "Value");
  EXPECT_EQ(copy.IndexCount(), 1);  // "ByValue" only
  // ByName is dropped because its key field has no new number, and ByValue moves up from position
  // 2 to 1.
  EXPECT_EQ(GetShortString(copy.GetIndexDefinition(1).IndexName, 60), "ByValue");
  std::vector<std::int32_t> values;
  std::vector<std::uint8_t> buffer(copy.RecordSize());
  UseIndex(copy, 1);
  while (copy.GetNextRecord(buffer.data()) == 0) {
    std::int32_t value = 0;
    bool blank = true;
    copy.GetField(1, buffer.data(), &value, blank);
    values.push_back(value);
  }
  // Read through ByValue, the values come in ascending order; 13 is missing because luis was
  // deleted.
  EXPECT_EQ(values, (std::vector<std::int32_t>{10, 11, 12, 14, 15}));
}

}  // namespace
}  // namespace tarvel
