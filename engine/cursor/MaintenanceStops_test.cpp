// Repairs and upgrades stopped at each of their reports (an exception out
// of a log, stepped-progress or progress callback): the table is left as it
// was, byte for byte and without work files beside it, or finished, and
// then it verifies clean.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/cursor/OldTable_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

// The stop request a report callback throws.
struct TReportStop {};

// "People": Name and Value, "ByName"; six records.
void MakeSixPeople(const TTableFolder& Folder) {
  TSessionOnFolder session(Folder);
  session.Close(session.Create("People", KeyTableParams({})));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  for (const char* name : {"pedro", "ana", "luis", "bea", "rosa", "juan"})
    AppendNameValue(cursor, name, static_cast<std::int32_t>(std::strlen(name)));
  cursor.CloseCursor(true);
}

// People with a wrong record count and a record whose name changed under
// its checksum.
void MakeDamagedPeople(const TTableFolder& Folder) {
  MakeSixPeople(Folder);
  std::int64_t recordsAt = 0, recordSize = 0, nameAt = 0;
  {
    TSessionOnFolder session(Folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("People");
    cursor.OpenCursor(false, false);
    recordSize = cursor.RecordSize();
    recordsAt = sizeof(TDataHeader) + std::int64_t{cursor.FieldCount()} * sizeof(TFieldDefinition);
    nameAt = cursor.GetFieldDefinitionByPos(1)->Offset + 1;
    cursor.CloseCursor(true);
  }
  const std::string data = Folder.File("People.dat");
  WriteFileBytes(data, offsetof(TDataHeader, RecordCount), {9, 0, 0, 0});
  WriteFileBytes(data, recordsAt + recordSize + nameAt, {'A'});
}

struct TStopCase {
  const char* Name;
  const char* Table;
  std::function<void(const TTableFolder&)> Make;
  std::function<void(TDataCursor&)> Run;
};

const TStopCase kStopCases[] = {
    {"repair", "People", MakeDamagedPeople,
     [](TDataCursor& C) { C.RepairTable(false, false, false, false, false, false); }},
    {"forced index rebuild", "People", MakeSixPeople,
     [](TDataCursor& C) { C.RepairTable(false, false, false, false, true, false); }},
    {"upgrade", "Old", [](const TTableFolder& F) { TOldTable{4, 5}.Write(F.Native()); },
     [](TDataCursor& C) { C.UpgradeTable(false, false); }},
};

// Runs the case on Folder, stopping at report StopAt (0: never); answers
// the number of reports made.
int RunStopped(const TStopCase& Case, const TTableFolder& Folder, int StopAt) {
  TSessionOnFolder session(Folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName(Case.Table);
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  int reports = 0;
  recorder.StopWhen = [&](const std::string&) {
    if (++reports == StopAt) throw TReportStop();
  };
  if (StopAt == 0) Case.Run(cursor);
  else EXPECT_THROW(Case.Run(cursor), TReportStop);
  EXPECT_FALSE(cursor.IsOpen());
  return reports;
}

TEST(MaintenanceStops, AStopLeavesTheTableAsItWasOrFinished) {
  for (const TStopCase& stopCase : kStopCases) {
    SCOPED_TRACE(stopCase.Name);
    int reports = 0;
    std::string finished;
    {
      TTableFolder folder;
      stopCase.Make(folder);
      reports = RunStopped(stopCase, folder, 0);
      finished = TableContent(folder, stopCase.Table);
      ASSERT_EQ(finished.rfind("pages ", 0), 0u) << finished;
    }
    ASSERT_GT(reports, 5);
    for (int stopAt = 1; stopAt <= reports; ++stopAt) {
      SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
      TTableFolder folder;
      stopCase.Make(folder);
      // The table's files (the folder's lock file comes with the first
      // session).
      auto tableFiles = [&] {
        std::vector<std::string> names = FolderFiles(folder.Native());
        std::erase(names, std::string("tarvel.lck"));
        return names;
      };
      const std::vector<std::string> files = tableFiles();
      std::vector<std::string> bytes;
      for (const std::string& file : files) bytes.push_back(FileBytes(folder.File(file)));
      RunStopped(stopCase, folder, stopAt);
      std::vector<std::string> after;
      for (const std::string& file : files) after.push_back(FileBytes(folder.File(file)));
      if (tableFiles() == files && after == bytes) continue;
      EXPECT_EQ(TableContent(folder, stopCase.Table), finished);
    }
  }
}

}  // namespace
}  // namespace tarvel
