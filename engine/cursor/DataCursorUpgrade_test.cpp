// Upgrade of tables of the older formats, made by the old-table writer from
// their layouts: values, BLOB chains and signatures, reserved field names,
// the kept old files, and the closing repair.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/BCD.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/cursor/OldTable_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TNames = std::vector<std::string>;

// For each version a new folder gets an old table of 10 records, an exclusive cursor upgrades it,
// and a second cursor verifies the result and reads it back. Expected values come from the same
// old object that wrote the table, so the writer and the checks cannot drift apart.
TEST(DataCursorUpgrade, OlderVersionsUpgradeAndVerifyClean) {
  for (std::uint8_t version : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(int(version));
    TTableFolder folder;
    const TOldTable old{version, 10};
    old.Write(folder.Native());
    // Read before the upgrade, because afterwards the same names hold the new format. The three
    // strings are compared below with the kept .dup, .iup and .bup files.
    const std::string oldData = FileBytes(folder.File("Old.dat"));
    const std::string oldIndex = FileBytes(folder.File("Old.idx"));
    const std::string oldBlob = FileBytes(folder.File("Old.blb"));
    TSessionOnFolder session(folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Old");
    cursor.SetExclusive(true);
    TMaintenanceRecorder recorder;
    recorder.Attach(cursor);
    cursor.UpgradeTable(false, false);
    // An ASSERT, since front() and back() on an empty log would be undefined.
    ASSERT_GE(recorder.Log.size(), 2u);
    // rfind with position 0 matches only at the start of the line, which makes this a prefix test
    // that ignores the time at the end.
    EXPECT_EQ(recorder.Log.front().rfind("Upgrade of table Old to version 4.00 started at ", 0), 0u);
    EXPECT_EQ(recorder.Log.back().rfind("Upgrade of table Old to version 4.00 completed at ", 0), 0u);
    const TNames& log = recorder.Log;
    // Looks for a whole line anywhere in the log, so the order of the messages between the first
    // and the last is not tested.
    auto has = [&](const std::string& Line) { return std::find(log.begin(), log.end(), Line) != log.end(); };
    EXPECT_TRUE(has("Field name 'recordid' is a reserved field name and has been changed to '_recordid'"));
    EXPECT_TRUE(has("Field definitions of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("10 records of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("Index definitions of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(has("BLOB header of Old upgraded to latest table version 4.00"));
    EXPECT_TRUE(FileBytes(folder.File("Old.dup")) == oldData);
    EXPECT_TRUE(FileBytes(folder.File("Old.iup")) == oldIndex);
    EXPECT_TRUE(FileBytes(folder.File("Old.bup")) == oldBlob);

    // The table verifies clean and holds every value.
    TDataCursor check(&session.Directory(), false);
    check.SetTableName("Old");
    check.SetExclusive(true);
    TMaintenanceRecorder verify;
    verify.Attach(check);
    EXPECT_TRUE(check.RepairTable(true, false, false, false, false, false));
    EXPECT_EQ(verify.Findings(), TNames{});
    check.OpenCursor(false, false);
    EXPECT_EQ(check.Description(), "vieja");
    EXPECT_EQ(check.TotalRecordCount(), 10);
    EXPECT_EQ(check.IndexCount(), 1);
    EXPECT_EQ(GetShortString(check.GetFieldDefinitionByPos(1)->FieldName, 60), "_recordid");
    EXPECT_EQ(GetShortString(check.GetIndexDefinition(1).IndexName, 60), "ByAmount");
    // Two signatures per record, so 10 records end at 20.
    if (version <= 3) { EXPECT_EQ(check.LastBlobSignature(), 20); }
    std::vector<std::uint8_t> record(check.RecordSize());
    std::int32_t n = 0;
    // Goes by physical record number, 1 up to the number used; the check after the loop requires
    // exactly 10, so a lost or an extra record shows.
    while (n < check.PhysicalRecordsUsed()) {
      ++n;
      TRecord* stored = nullptr;
      // GetRecord answers false when the record was not obtained, and the call is repeated until
      // it is.
      while (!check.GetRecord(n, false, 0, stored, true)) {
      }
      // The copy lets the record go back at once; the field and BLOB reads below work on the copy.
      std::memcpy(record.data(), stored->Buffer(), record.size());
      check.PutRecord(stored);
      char name[16] = {};
      bool blank = true;
      check.GetField(1, record.data(), name, blank);
      EXPECT_EQ(std::string(name), old.Name(n));
      std::uint8_t bcd[34] = {};
      check.GetField(2, record.data(), bcd, blank);
      EXPECT_EQ(BCDValueToCurr(bcd), old.Amount(n));
      const TBytes memo = GetBlobBytes(check, record.data(), 3);
      EXPECT_EQ(std::string(memo.begin(), memo.end()), old.Memo(n));
      // Record 1 has signature 1 here, record 2 has 3 and record 10 has 19: the odd one of each
      // record's pair.
      EXPECT_EQ(check.GetBlobSignature(3, record.data(), false), (n - 1) * 2 + 1);
    }
    EXPECT_EQ(n, 10);
  }
}

// The log must hold this one line and nothing else, without the started and completed lines of a
// real upgrade.
TEST(DataCursorUpgrade, CurrentTableIsOnlyLogged) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  session.Close(session.Create("Now", SmallTableParams()));
  const std::string data = FileBytes(folder.File("Now.dat"));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Now");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  cursor.UpgradeTable(false, false);
  EXPECT_EQ(recorder.Log, TNames{"Now is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_TRUE(FileBytes(folder.File("Now.dat")) == data);
  // The exact listing proves that no .dup or .iup file was left behind.
  EXPECT_EQ(FolderFiles(folder.Native()), (TNames{"Now.dat", "Now.idx", "tarvel.lck"}));
}

// Needs no open table. The date and time words match in any case and follow the word, not the
// field type: DATE on a time stamp gives CURRENT_DATE. Numbers are rewritten, 2.50 to 2.5, and an
// unknown word such as someday passes unchanged.
TEST(DataCursorUpgrade, ConvertOldDefaultText) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TDataCursor cursor(&session.Directory(), false);
  struct TCase { std::string Text; std::uint8_t Type; std::string Expected; };
  const TCase cases[] = {
      {"", dtDate, ""},         {"abc", dtString, "abc"},   {"date", dtDate, "CURRENT_DATE"},
      {"Time", dtTime, "CURRENT_TIME"}, {"now", dtTimeStamp, "CURRENT_TIMESTAMP"},
      {"DATE", dtTimeStamp, "CURRENT_DATE"}, {"2.50", dtFloat, "2.5"}, {"3.25", dtBCD, "3.25"},
      {"someday", dtDate, "someday"},
  };
  for (const TCase& c : cases) EXPECT_EQ(cursor.ConvertOldDefaultText(c.Text, c.Type), c.Expected) << c.Text;
  // Text for a float field has to be a number; it is not passed through as someday is for a date.
  EXPECT_ANY_THROW(cursor.ConvertOldDefaultText("x1", dtFloat));
}

}  // namespace
}  // namespace tarvel
