// Operations that put a rebuilt table in place of a table (repair,
// optimize, alterations, upgrade), run in a child process killed at each of its writes,
// renames and deletions in turn: the next session on the folder finds a
// table that opens, verifies clean, and holds either all its old or all its
// new content, and no journal or work table beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/cursor/OldTable_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

// "T": Id (integer), Name (string of 20), Notes (memo); the automatic
// primary index and "ByName"; 1,024-byte pages. Ids 1..8 with names in
// descending order (with Twins: ids 2k and 2k+1 share a name) and notes of
// up to three blocks.
void MakeTableOf(const TTableFolder& Folder, bool Twins) {
  TSessionOnFolder session(Folder);
  std::vector<TFieldDefinition> fields = {MakeField(1, "Id", dtInteger),
                                          MakeField(2, "Name", dtString, stNone, 20),
                                          MakeField(3, "Notes", dtBlob, stMemo)};
  TIndexDefinitions indexes{};
  SetShortString(indexes[1].IndexName, kMaxIndexNameLength, "ByName");
  indexes[1].KeyFieldCount = 1;
  indexes[1].KeyFields[0] = 2;
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("T");
  cursor.SetExclusive(true);
  cursor.CreateTable(0, 1, 0, false, "", "swap", 1024, 512, 0, TTextIndexParams{}, false,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), 1, indexes.data(),
                     true);
  std::vector<std::uint8_t> record(cursor.RecordSize());
  for (std::int32_t id = 1; id <= 8; ++id) {
    cursor.InitRecord(record.data());
    cursor.PutField(1, record.data(), &id, false, false);
    const std::string name = "nombre" + std::to_string(Twins ? 9 - id / 2 : 10 - id);
    cursor.PutField(2, record.data(), name.c_str(), false, false);
    SetBlob(cursor, record.data(), 3, TBytes(static_cast<std::size_t>(id * 170), std::uint8_t('a' + id)));
    cursor.AppendRecord(record.data(), true, true, false, false, false);
  }
  cursor.CloseCursor(true);
}

void MakeTable(const TTableFolder& Folder) { MakeTableOf(Folder, false); }

std::vector<std::string> TableFiles(const std::string& Table) {
  return {Table + ".dat", Table + ".idx", Table + ".blb"};
}

std::vector<std::string> Bytes(const TTableFolder& Folder, const std::string& Table) {
  std::vector<std::string> bytes;
  for (const std::string& file : TableFiles(Table)) bytes.push_back(FileBytes(Folder.File(file)));
  return bytes;
}

// Swap journals, work table markers and the files of other tables than
// Table in the folder: what a rebuild may leave behind.
std::vector<std::string> Leftovers(const TTableFolder& Folder, const std::string& Table) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Native())) {
    const std::string extension = entry.path().extension().string();
    const bool swapFile = extension == ".swj" || extension == ".swt" || extension == ".swk";
    const bool tableFile = extension == ".dat" || extension == ".idx" || extension == ".blb";
    if (swapFile || (tableFile && entry.path().stem().string() != Table))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

struct TSwapCase {
  const char* Name;
  const char* Table;
  std::function<void(const TTableFolder&)> Make;
  std::function<void(TDataCursor&)> Run;
};

void Optimize(TDataCursor& Cursor, bool SuppressBackups) {
  Cursor.OptimizeTable("ByName", SuppressBackups, false);
}

// The table's structure as AlterTable takes it.
struct TStructure {
  std::vector<TFieldDefinition> Fields;
  TIndexDefinitions Indexes{};
  std::uint8_t IndexCount = 0;
  std::int32_t PageSize = 0;
  std::string Description;
  bool SuppressBackups = false;
};

// Accepts every loss without being asked again.
bool AcceptLosses(TClientData, TDataLossCause, const std::string&, bool& Continue,
                  bool& StopAsking) {
  Continue = true;
  StopAsking = true;
  return true;
}

void Alter(TDataCursor& Cursor, const std::function<void(TStructure&)>& Change) {
  Cursor.OpenCursor(false, false);
  TStructure s;
  for (std::uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos)
    s.Fields.push_back(*Cursor.GetFieldDefinitionByPos(pos));
  s.IndexCount = Cursor.IndexCount();
  for (std::uint8_t pos = 0; pos <= s.IndexCount; ++pos) s.Indexes[pos] = Cursor.GetIndexDefinition(pos);
  s.Indexes[kTextIndexPos] = Cursor.GetIndexDefinition(kTextIndexPos);
  s.PageSize = Cursor.IndexPageSize();
  s.Description = Cursor.Description();
  Cursor.CloseCursor(false);
  Change(s);
  Cursor.SetDataLostCallback(nullptr, AcceptLosses);
  Cursor.AlterTable(0, 1, 0, false, "", s.Description, s.PageSize, 512, -1, TTextIndexParams{},
                    s.SuppressBackups, false, false, static_cast<std::uint16_t>(s.Fields.size()),
                    s.Fields.data(), s.IndexCount, s.Indexes.data());
}

// A full rebuild: the page size doubles.
void AlterPageSize(TDataCursor& Cursor) {
  Alter(Cursor, [](TStructure& S) { S.PageSize = 2048; });
}

// An index rebuild: a descending index over Id is added.
void AlterIndexes(TDataCursor& Cursor) {
  Alter(Cursor, [](TStructure& S) {
    TIndexDefinition& index = S.Indexes[2];
    SetShortString(index.IndexName, kMaxIndexNameLength, "ById");
    index.KeyFieldCount = 1;
    index.KeyFields[0] = 1;
    index.KeyDescendingFields[0] = 1;
    S.IndexCount = 2;
  });
}

// An index rebuild that discards records: ByName becomes unique over
// twin names; no index backup is kept.
void AlterUniqueName(TDataCursor& Cursor) {
  Alter(Cursor, [](TStructure& S) {
    S.Indexes[1].KeyUnique = 1;
    S.SuppressBackups = true;
  });
}

// In place: a new description and a field renamed.
void AlterNames(TDataCursor& Cursor) {
  Alter(Cursor, [](TStructure& S) {
    S.Description = "renombrada";
    SetShortString(S.Fields[1].FieldName, kMaxFieldNameLength, "Nombre");
  });
}

// T with a record count that its records contradict.
void MakeDamagedTable(const TTableFolder& Folder) {
  MakeTable(Folder);
  WriteFileBytes(Folder.File("T.dat"), offsetof(TDataHeader, RecordCount), {3, 0, 0, 0});
}

const TSwapCase kSwapCases[] = {
    {"repair", "T", MakeDamagedTable,
     [](TDataCursor& C) { C.RepairTable(false, false, false, false, false, false); }},
    {"optimize keeping backups", "T", MakeTable, [](TDataCursor& C) { Optimize(C, false); }},
    {"optimize without backups", "T", MakeTable, [](TDataCursor& C) { Optimize(C, true); }},
    {"full alteration", "T", MakeTable, AlterPageSize},
    {"index alteration", "T", MakeTable, AlterIndexes},
    {"index alteration discarding twins", "T", [](const TTableFolder& F) { MakeTableOf(F, true); },
     AlterUniqueName},
    {"in-place alteration", "T", MakeTable, AlterNames},
    {"upgrade", "Old", [](const TTableFolder& F) { TOldTable{4, 4}.Write(F.Native()); },
     [](TDataCursor& C) { C.UpgradeTable(false, false); }},
};

// Runs the case's operation on Folder in a child process killed at step
// KillAt (0: never); answers the child's exit status (100: killed). With
// Steps, the steps of a child that finished, one a line (TKillAtWrite).
int RunChild(const TSwapCase& Case, const TTableFolder& Folder, int KillAt, bool HalfWrite,
             std::string* Steps = nullptr) {
  TChild child([&](TChild& Self) {
    // The child's private folder (work tables of alterations) goes with
    // the test's folder.
    ::setenv("TARVEL_TEST_TMP", Folder.Native().c_str(), 1);
    TSessionOnFolder session(Folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName(Case.Table);
    cursor.SetExclusive(true);
    TKillAtWrite killer(KillAt, HalfWrite, true);
    Case.Run(cursor);
    if (Steps != nullptr)
      for (char c : killer.Steps()) Self.Send(c);
    return 0;
  });
  if (!child.Started()) return -1;
  if (Steps != nullptr)
    for (char c = child.Receive(); c != 0; c = child.Receive()) *Steps += c;
  return child.Wait();
}

struct TKillPoint {
  int At;
  bool HalfWrite;
};

// The steps to kill the operation at, from the steps of a run that was not
// killed. The long form (TARVEL_LONG_TESTS set): every step, once with a
// whole and once with a half write. The short form: every step that is not
// a write (renames, deletions, truncations), the first write of each run
// of writes to one kind of file (the run's file is left as the step before
// it left it), and a half write at the first write to each kind of file.
std::vector<TKillPoint> KillPoints(const std::string& Steps) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < Steps.size(); at = end + 1) {
    end = Steps.find('\n', at);
    if (end == std::string::npos) end = Steps.size();
    lines.push_back(Steps.substr(at, end - at));
  }
  const bool longForm = std::getenv("TARVEL_LONG_TESTS") != nullptr;
  std::vector<TKillPoint> points;
  std::set<std::string> halfWritten;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    const bool write = lines[i].rfind("write", 0) == 0;
    if (longForm || !write || i == 0 || lines[i - 1] != lines[i]) points.push_back({at, false});
    if (longForm || (write && halfWritten.insert(lines[i]).second)) points.push_back({at, true});
  }
  return points;
}

// One test per operation, so that they run side by side.
class SwapKilled : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SwapKilled, EveryStepLeavesTheOldOrTheNewTable) {
  const TSwapCase& swapCase = kSwapCases[GetParam()];
  SCOPED_TRACE(swapCase.Name);
  // The table is made once; each run starts on a copy of its files.
  TTableFolder made;
  swapCase.Make(made);
  std::string oldContent, newContent, steps;
  {
    TTableFolder before, after;
    CopyFolderFiles(made, before);
    oldContent = TableContent(before, swapCase.Table);
    // The steps are those of a run on the table as made, as in every
    // killed run.
    CopyFolderFiles(made, after);
    ASSERT_EQ(RunChild(swapCase, after, 0, false, &steps), 0);
    newContent = TableContent(after, swapCase.Table);
    ASSERT_NE(newContent, oldContent);
    ASSERT_EQ(newContent.rfind("pages ", 0), 0u) << newContent;
  }
  const bool oldOpens = oldContent.rfind("pages ", 0) == 0;
  // Kills the child at step KillAt (past the last step: it finishes) and
  // checks the table the next session finds.
  auto killAndCheck = [&](int KillAt, bool HalfWrite, int Status) {
    SCOPED_TRACE("killed at step " + std::to_string(KillAt) + (HalfWrite ? ", half" : ""));
    TTableFolder folder;
    CopyFolderFiles(made, folder);
    const std::vector<std::string> madeBytes = Bytes(folder, swapCase.Table);
    const int status = RunChild(swapCase, folder, KillAt, HalfWrite);
    ASSERT_EQ(status, Status) << (Status == 100 ? "the child was not killed" : "the child did not finish");
    // The session of the check is the next open.
    const std::string content = TableContent(folder, swapCase.Table);
    const bool asBefore =
        oldOpens ? content == oldContent : Bytes(folder, swapCase.Table) == madeBytes;
    if (status == 0 || !asBefore) {
      EXPECT_EQ(content, newContent);
    }
    EXPECT_EQ(Leftovers(folder, swapCase.Table), std::vector<std::string>{});
  };
  const std::vector<TKillPoint> points = KillPoints(steps);
  for (const TKillPoint& point : points) {
    killAndCheck(point.At, point.HalfWrite, 100);
    if (HasFatalFailure()) return;
  }
  const int stepCount = static_cast<int>(std::count(steps.begin(), steps.end(), '\n'));
  killAndCheck(stepCount + 1, false, 0);
  EXPECT_GT(points.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Operations, SwapKilled,
                         ::testing::Range<std::size_t>(0, std::size(kSwapCases)),
                         [](const ::testing::TestParamInfo<std::size_t>& Info) {
                           std::string name;
                           for (char c : std::string(kSwapCases[Info.param].Name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace tarvel
