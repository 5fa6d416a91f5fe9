// Verification and repair: a table of damage fixtures, each with the exact
// lines verification logs; repair fixes what it finds, names every record
// it drops, and leaves a table that verifies clean.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/DataBitmap.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/IndexKeyMap.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;
using TLines = std::vector<std::string>;

// The key table with its unique value index beside the name index.
const TKeyTableShape kValueIndexed = [] {
  TKeyTableShape shape;
  shape.ValueIndex = true;
  return shape;
}();

// "People": names pedro, ana, zoe, luis, bea, carla with values 10..15 in
// records 1..6; "ByName" (position 1) and the unique "ByValue" (2); luis
// (record 4) and carla (record 6) deleted.
void MakePeople(TSessionOnFolder& Session) {
  TKeyTableShape shape;
  shape.ValueIndex = true;
  Session.Close(Session.Create("People", KeyTableParams(shape)));
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  const char* names[] = {"pedro", "ana", "zoe", "luis", "bea", "carla"};
  std::int32_t value = 10;
  for (const char* name : names) AppendNameValue(cursor, name, value++);
  UseIndex(cursor, 2);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    const std::int32_t v = ValueOf(cursor, buffer.data());
    if (v == 13 || v == 15) cursor.DeleteRecord(buffer.data(), false);
  }
}

// Runs Body on an open exclusive cursor of the table and writes every change.
void Damage(TSessionOnFolder& Session, const std::string& Table,
            const std::function<void(TDataCursor&)>& Body) {
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  Body(cursor);
  cursor.FlushBuffers(true, false, true, true, cursor.BlobFieldCount() > 0);
  cursor.CloseCursor(false);
}

// Changes physical record N's bytes in place.
void EditRecord(TDataCursor& Cursor, std::int32_t N,
                const std::function<void(std::uint8_t*)>& Edit) {
  TRecord* record = nullptr;
  while (!Cursor.GetRecord(N, false, 0, record, false)) {
  }
  Edit(record->Buffer());
  record->SetIsDirty(true);
  Cursor.PutRecord(record);
}

struct TRun {
  bool Valid;
  TLines Findings;
  TLines Steps;
};

TRun RunRepair(TSessionOnFolder& Session, const std::string& Table, bool VerifyOnly,
         bool ForceIndexRebuild = false, bool FixBlobSignatures = false,
         bool RecoverDeleted = false) {
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  const bool valid = cursor.RepairTable(VerifyOnly, FixBlobSignatures, false, false,
                                        ForceIndexRebuild, RecoverDeleted);
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_FALSE(cursor.Repairing());
  EXPECT_EQ(recorder.Log.size(), recorder.Findings().size() + 2);
  return {valid, recorder.Findings(), recorder.Steps};
}

std::vector<TRow> Rows(TSessionOnFolder& Session, const std::string& Table) {
  TDataCursor cursor(&Session.Directory(), false);
  cursor.SetTableName(Table);
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  return LiveRowsByID(cursor);
}

const char* const kIndexesInvalid = "Indexes do not match record data and are invalid";

TEST(DataCursorRepair, SoundTableReportsOnlyItsStepsAndWritesNothing) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session);
  const std::string data = FileBytes(folder.File("People.dat"));
  const std::string index = FileBytes(folder.File("People.idx"));
  const TRun run = RunRepair(session, "People", true);
  EXPECT_TRUE(run.Valid);
  EXPECT_EQ(run.Findings, TLines{});
  ASSERT_GE(run.Steps.size(), 6u);
  EXPECT_EQ(run.Steps[0], "Verifying headers: 0");
  EXPECT_EQ(run.Steps[1], "Verifying headers: 100");
  EXPECT_EQ(run.Steps[2], "Verifying record, index, and BLOB data: 0");
  EXPECT_NE(std::find(run.Steps.begin(), run.Steps.end(),
                      "Verifying record, index, and BLOB data: 100"),
            run.Steps.end());
  EXPECT_EQ(run.Steps.back(), "Verifying index data: 100");
  EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
  EXPECT_TRUE(FileBytes(folder.File("People.idx")) == index);
}

// A repair of a sound table without deleted records writes nothing: the
// files stay the same files (no copy takes their place), and the log and
// steps are the repair's.
TEST(DataCursorRepair, RepairOfASoundTableLeavesItsFilesInPlace) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakeKeyTable(session, "Sound", kValueIndexed,
               {{"pedro", 10}, {"ana", 11}, {"zoe", 12}, {"luis", 13}, {"bea", 14}});
  const std::string data = FileBytes(folder.File("Sound.dat"));
  const std::string index = FileBytes(folder.File("Sound.idx"));
  struct stat before {};
  ASSERT_EQ(::stat(folder.File("Sound.dat").c_str(), &before), 0);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Sound");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  EXPECT_TRUE(cursor.RepairTable(false, false, false, false, false, false));
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_FALSE(cursor.Repairing());
  ASSERT_EQ(recorder.Log.size(), 2u);
  EXPECT_EQ(recorder.Log[0].rfind("Repair of table ", 0), 0u) << recorder.Log[0];
  EXPECT_NE(recorder.Log[0].find(" started at "), std::string::npos) << recorder.Log[0];
  EXPECT_EQ(recorder.Log[1].rfind("Repair of table ", 0), 0u) << recorder.Log[1];
  EXPECT_NE(recorder.Log[1].find(" completed at "), std::string::npos) << recorder.Log[1];
  ASSERT_GE(recorder.Steps.size(), 6u);
  EXPECT_EQ(recorder.Steps[0], "Repairing headers: 0");
  EXPECT_EQ(recorder.Steps[1], "Repairing headers: 100");
  EXPECT_EQ(recorder.Steps[2], "Repairing record, index, and BLOB data: 0");
  EXPECT_NE(std::find(recorder.Steps.begin(), recorder.Steps.end(),
                      "Repairing record, index, and BLOB data: 100"),
            recorder.Steps.end());
  EXPECT_EQ(recorder.Steps.back(), "Repairing index data: 100");
  for (const std::string& step : recorder.Steps) EXPECT_EQ(step.find("Verifying"), std::string::npos);
  struct stat after {};
  ASSERT_EQ(::stat(folder.File("Sound.dat").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(FileBytes(folder.File("Sound.dat")) == data);
  EXPECT_TRUE(FileBytes(folder.File("Sound.idx")) == index);
}

struct TFixture {
  const char* Name;
  std::function<void(TDataCursor&)> Harm;
  TLines Verify;
  // IDs of records repair drops (each named in its log).
  std::vector<std::int32_t> Dropped;
  // Whether verification goes on to check the index trees (only when the
  // record walk found every record's keys); -1: not looked at.
  int IndexTrees = -1;
};

// Key of the current index for a record with Name, Value and record ID.
TDataCursor::TKeyBuffer KeyOf(TDataCursor& C, const char* Name, std::int32_t Value,
                              std::int32_t ID) {
  TDataCursor::TKeyBuffer key{};
  std::vector<std::uint8_t> record(C.RecordSize());
  C.InitRecord(record.data());
  C.PutField(1, record.data(), Name, false, false);
  SetValue(C, record.data(), Value);
  TDataCursor::PutRecordID(ID, record.data());
  C.GetKeyValues(record.data(), key.data());
  return key;
}

// Swaps entries A and B (keys and record numbers) of the current index's
// root page.
void SwapRootEntries(TDataCursor& C, std::int32_t A, std::int32_t B) {
  TPage* page = nullptr;
  ASSERT_TRUE(C.GetPage(C.GetRootPageNumber(), page));
  const std::vector<std::uint8_t> keyA(page->GetKey(A), page->GetKey(A) + C.KeySize());
  const std::vector<std::uint8_t> keyB(page->GetKey(B), page->GetKey(B) + C.KeySize());
  const std::int32_t recordA = page->GetRecordNumber(A);
  page->UpdateKey(keyB.data(), A);
  page->UpdateKey(keyA.data(), B);
  page->SetRecordNumber(A, page->GetRecordNumber(B));
  page->SetRecordNumber(B, recordA);
  page->SetIsDirty(true);
  C.PutPage(page);
}

TEST(DataCursorRepair, DamageFixturesAreReportedAndRepaired) {
  const TFixture fixtures[] = {
      {"duplicate record ID",
       [](TDataCursor& C) { EditRecord(C, 3, [](std::uint8_t* R) { TDataCursor::PutRecordID(1, R); }); },
       {"Record ID 1 for physical record # 3 is invalid", kIndexesInvalid},
       {}},
      {"zero record ID",
       [](TDataCursor& C) { EditRecord(C, 5, [](std::uint8_t* R) { TDataCursor::PutRecordID(0, R); }); },
       {"Record ID 0 for physical record # 5 is invalid", kIndexesInvalid},
       {}},
      {"checksum",
       [](TDataCursor& C) { EditRecord(C, 2, [](std::uint8_t* R) { R[9] ^= 0xFF; }); },
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
        "most likely corrupted"},
       {}},
      {"record count", [](TDataCursor& C) { C.SetTotalRecordCount(99); },
       {"Invalid total record count of 99"},
       {}},
      {"next record ID", [](TDataCursor& C) { C.SetLastRecordID(2); },
       {"Invalid next available record ID of 2"},
       {}},
      {"free-record chain head outside the file", [](TDataCursor& C) { C.SetNextFreeRecordNumber(40); },
       {"Invalid next free record pointer"},
       {}},
      {"index key missing",
       [](TDataCursor& C) {
         UseIndex(C, 1);
         std::uint8_t key[64] = {};
         NameKey(C, "bea", key);
         std::int32_t id = 5;
         std::memcpy(key + 22, &id, 4);  // the record ID tail of a non-unique key
         TDataCursor::TKeyBuffer full{};
         std::vector<std::uint8_t> record(C.RecordSize());
         C.InitRecord(record.data());
         C.PutField(1, record.data(), "bea", false, false);
         TDataCursor::PutRecordID(5, record.data());
         C.GetKeyValues(record.data(), full.data());
         C.DeleteKey(full.data());
       },
       {kIndexesInvalid},
       {},
       0},
      {"index key extra",
       [](TDataCursor& C) {
         UseIndex(C, 1);
         TDataCursor::TKeyBuffer full{};
         std::vector<std::uint8_t> record(C.RecordSize());
         C.InitRecord(record.data());
         C.PutField(1, record.data(), "ghost", false, false);
         TDataCursor::PutRecordID(40, record.data());
         C.GetKeyValues(record.data(), full.data());
         C.InsertKey(full.data(), 2);
       },
       {kIndexesInvalid},
       {},
       1},
      {"unique value twice",
       [](TDataCursor& C) {
         // Record 5 (bea) gets pedro's value behind the indexes' back.
         EditRecord(C, 5, [&](std::uint8_t* R) {
           SetValue(C, R, 10);
           TDataCursor::PutRecordHash(C.CalcRecordHash(R), R);
         });
       },
       {kIndexesInvalid},
       {5}},
      {"index key of a deleted record",
       [](TDataCursor& C) {
         // bea's entry (record 5) points to luis's deleted record 4.
         UseIndex(C, 1);
         const TDataCursor::TKeyBuffer key = KeyOf(C, "bea", 14, 5);
         C.DeleteKey(key.data());
         C.InsertKey(key.data(), 4);
       },
       {kIndexesInvalid},
       {},
       0},
      {"index keys out of order",
       [](TDataCursor& C) {
         // ana, bea, pedro, zoe: ana and bea change places.
         UseIndex(C, 1);
         SwapRootEntries(C, 1, 2);
       },
       {kIndexesInvalid},
       {},
       0},
      {"unique index key twice",
       [](TDataCursor& C) {
         // bea (record 5) takes pedro's value 10, in the record and in
         // the unique index: two entries of the same key.
         EditRecord(C, 5, [&](std::uint8_t* R) {
           SetValue(C, R, 10);
           TDataCursor::PutRecordHash(C.CalcRecordHash(R), R);
         });
         UseIndex(C, 2);
         C.DeleteKey(KeyOf(C, "bea", 14, 5).data());
         C.InsertKey(KeyOf(C, "bea", 10, 5).data(), 5);
       },
       {kIndexesInvalid},
       {5},
       0},
  };
  for (const TFixture& f : fixtures) {
    SCOPED_TRACE(f.Name);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakePeople(session);
    const std::vector<TRow> before = Rows(session, "People");
    Damage(session, "People", f.Harm);
    const std::string data = FileBytes(folder.File("People.dat"));
    const std::string index = FileBytes(folder.File("People.idx"));

    const TRun verify = RunRepair(session, "People", true);
    EXPECT_FALSE(verify.Valid);
    EXPECT_EQ(verify.Findings, f.Verify);
    EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
    EXPECT_TRUE(FileBytes(folder.File("People.idx")) == index);
    if (f.IndexTrees >= 0) {
      const bool trees = std::find(verify.Steps.begin(), verify.Steps.end(),
                                   "Verifying index data: 0") != verify.Steps.end();
      EXPECT_EQ(trees, f.IndexTrees == 1);
    }

    const TRun repair = RunRepair(session, "People", false);
    EXPECT_FALSE(repair.Valid);
    for (std::int32_t id : f.Dropped) {
      const std::string named = "(logical record ID of " + std::to_string(id) +
                                "), error fixed but physical record deleted";
      EXPECT_NE(std::find_if(repair.Findings.begin(), repair.Findings.end(),
                             [&](const std::string& L) { return L.find(named) != std::string::npos; }),
                repair.Findings.end());
    }

    const TRun again = RunRepair(session, "People", true);
    EXPECT_TRUE(again.Valid);
    EXPECT_EQ(again.Findings, TLines{});
    // Every record is still there but the ones the log names; IDs given
    // anew by the repair are the only other change.
    std::vector<TRow> after = Rows(session, "People");
    std::vector<TRow> expected;
    for (const TRow& row : before)
      if (std::find(f.Dropped.begin(), f.Dropped.end(), row.ID) == f.Dropped.end())
        expected.push_back(row);
    ASSERT_EQ(after.size(), expected.size());
    auto byName = [](std::vector<TRow> Rows) {
      std::sort(Rows.begin(), Rows.end(), [](const TRow& A, const TRow& B) { return A.Name < B.Name; });
      for (TRow& r : Rows) r.ID = 0, r.Value = r.Name == "bea" ? 0 : r.Value;
      return Rows;
    };
    EXPECT_EQ(byName(after), byName(expected));
  }
}

// A table of 1,500 records, whose indexes have inner pages: the keys of
// each index by record number come from one walk of its tree; damage below
// the root is found in the record walk as a descent finds it.
// A table "Many" of 1,500 records whose name index is three levels deep at
// 1,024-byte pages.
constexpr std::int32_t kTallRecords = 1500;
void MakeTallTable(TSessionOnFolder& Session) {
  std::vector<TNameValue> rows;
  for (std::int32_t i = 1; i <= kTallRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%05d", (i * 7919) % 10007);
    rows.push_back({name, i});
  }
  MakeKeyTable(Session, "Many", kValueIndexed, rows);
}

TEST(DataCursorRepair, KeysOfATallIndexAreCheckedFromOneWalk) {
  constexpr std::int32_t kRecords = kTallRecords;
  auto make = [](TSessionOnFolder& Session) { MakeTallTable(Session); };
  {
    TTableFolder folder;
    TSessionOnFolder session(folder);
    make(session);
    Damage(session, "Many", [](TDataCursor& C) {
      for (std::uint8_t pos : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(pos);
        UseIndex(C, pos);
        TPage* root = nullptr;
        ASSERT_TRUE(C.GetPage(C.GetRootPageNumber(), root));
        EXPECT_FALSE(root->IsLeaf());
        C.PutPage(root);
        TIndexKeyMap map;
        map.Map(C, kRecords);
        ASSERT_TRUE(map.Mapped);
        const std::uint8_t* keys = map.Keys.get();
        const std::vector<std::uint8_t>& present = map.Present;
        for (std::int32_t n = 1; n <= kRecords; ++n) {
          TRecord* record = nullptr;
          while (!C.GetRecord(n, false, 0, record, false)) {
          }
          TDataCursor::TKeyBuffer key{};
          C.GetKeyValues(record->Buffer(), key.data());
          C.PutRecord(record);
          ASSERT_EQ(present[n], 1) << n;
          ASSERT_EQ(std::memcmp(keys + static_cast<std::size_t>(n) * C.KeySize(), key.data(),
                                C.KeySize()),
                    0)
              << n;
        }
      }
    });
    const TRun verify = RunRepair(session, "Many", true);
    EXPECT_TRUE(verify.Valid);
    EXPECT_EQ(verify.Findings, TLines{});
  }
  struct TTallDamage {
    const char* Name;
    std::function<void(TDataCursor&, TPage& Root)> Harm;
  };
  const TTallDamage damages[] = {
      {"two entries of a leaf point to each other's record",
       [](TDataCursor& C, TPage& Root) {
         // A leaf below the root's second entry.
         std::int32_t number = Root.GetRecordNumber(2);
         TPage* leaf = nullptr;
         for (;;) {
           ASSERT_TRUE(C.GetPage(number, leaf));
           if (leaf->IsLeaf()) break;
           number = leaf->GetRecordNumber(2);
           C.PutPage(leaf);
         }
         const std::int32_t third = leaf->GetRecordNumber(3);
         leaf->SetRecordNumber(3, leaf->GetRecordNumber(4));
         leaf->SetRecordNumber(4, third);
         leaf->SetIsDirty(true);
         C.PutPage(leaf);
       }},
      {"a separator differs from its child's first key",
       [](TDataCursor& C, TPage& Root) {
         TPage* child = nullptr;
         ASSERT_TRUE(C.GetPage(Root.GetRecordNumber(2), child));
         Root.UpdateKey(child->GetKey(2), 2);
         Root.SetIsDirty(true);
         C.PutPage(child);
       }},
  };
  for (const TTallDamage& d : damages) {
    SCOPED_TRACE(d.Name);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    make(session);
    Damage(session, "Many", [&](TDataCursor& C) {
      UseIndex(C, 1);
      TPage* root = nullptr;
      ASSERT_TRUE(C.GetPage(C.GetRootPageNumber(), root));
      d.Harm(C, *root);
      C.PutPage(root);
    });
    const TRun verify = RunRepair(session, "Many", true);
    EXPECT_FALSE(verify.Valid);
    EXPECT_EQ(verify.Findings, TLines{kIndexesInvalid});
    // Found by the record walk: the index trees are not looked at.
    EXPECT_EQ(std::find(verify.Steps.begin(), verify.Steps.end(), "Verifying index data: 0"),
              verify.Steps.end());
    EXPECT_FALSE(RunRepair(session, "Many", false).Valid);
    const TRun again = RunRepair(session, "Many", true);
    EXPECT_TRUE(again.Valid);
    EXPECT_EQ(again.Findings, TLines{});
    EXPECT_EQ(Rows(session, "Many").size(), static_cast<std::size_t>(kRecords));
  }
}

// The walk of an index tree, level by level: a separator other than its
// page's first key and a lower-key count other than its page's are
// faults. A separator below its page's first key but above the keys
// before it leads every descent where it should: the walk alone finds it.
TEST(DataCursorRepair, TheTreeWalkFindsAWrongSeparatorOrLowerKeyCount) {
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&, TPage& Root)> Harm;
  };
  const TCase cases[] = {
      {"a separator is its page's second key",
       [](TDataCursor& C, TPage& Root) {
         TPage* child = nullptr;
         ASSERT_TRUE(C.GetPage(Root.GetRecordNumber(2), child));
         Root.UpdateKey(child->GetKey(2), 2);
         C.PutPage(child);
       }},
      {"a separator lies between two pages' keys",
       [](TDataCursor& C, TPage& Root) {
         // The first key's name with record ID 0 (the names differ from
         // page to page).
         std::vector<std::uint8_t> key(Root.GetKey(2), Root.GetKey(2) + C.KeySize());
         std::fill(key.end() - 4, key.end(), std::uint8_t{0});
         ASSERT_NE(std::memcmp(key.data(), Root.GetKey(2), key.size()), 0);
         Root.UpdateKey(key.data(), 2);
       }},
      {"lower-key counts of two pages",
       [](TDataCursor&, TPage& Root) {
         // The root's total stays: only the two pages' counts are wrong.
         Root.SetLowerKeyCount(1, Root.GetLowerKeyCount(1) + 1);
         Root.SetLowerKeyCount(2, Root.GetLowerKeyCount(2) - 1);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    MakeTallTable(session);
    Damage(session, "Many", [&](TDataCursor& C) {
      UseIndex(C, 1);
      EXPECT_EQ(C.CheckIndexTree(), kTallRecords);
      TPage* root = nullptr;
      ASSERT_TRUE(C.GetPage(C.GetRootPageNumber(), root));
      ASSERT_FALSE(root->IsLeaf());
      c.Harm(C, *root);
      root->SetIsDirty(true);
      C.PutPage(root);
    });
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Many");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false, false);
    UseIndex(cursor, 1);
    try {
      cursor.CheckIndexTree();
      ADD_FAILURE() << "no fault found";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_INDEXCORRUPT);
    }
    cursor.CloseCursor(false);
  }
}

// Lower-key counts near the largest 32-bit number would carry a key's
// sequence number past what an index can hold: each descent that adds them
// up reports the index damaged instead.
TEST(DataCursorRepair, LowerKeyCountsBeyondAnIndexsSizeAreDamage) {
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&)> Run;
  };
  const TCase cases[] = {
      {"the last key", [](TDataCursor& C) { C.SetToEnd(); }},
      {"a key search",
       [](TDataCursor& C) {
         TDataCursor::TKeyBuffer key{};
         NameKey(C, "n09999", key.data());
         C.SetToKey(key.data(), true, false);
       }},
      {"a range's count",
       [](TDataCursor& C) {
         TDataCursor::TKeyBuffer low{};
         TDataCursor::TKeyBuffer high{};
         NameKey(C, "n00000", low.data());
         NameKey(C, "n09999", high.data());
         C.CountKeysInRange(low.data(), high.data());
       }},
  };
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakeTallTable(session);
  Damage(session, "Many", [&](TDataCursor& C) {
    UseIndex(C, 1);
    TPage* root = nullptr;
    ASSERT_TRUE(C.GetPage(C.GetRootPageNumber(), root));
    ASSERT_FALSE(root->IsLeaf());
    for (std::int32_t k = 1; k <= root->NumberOfKeys(); ++k)
      root->SetLowerKeyCount(k, INT32_MAX - 5);
    root->SetIsDirty(true);
    C.PutPage(root);
  });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Many");
    cursor.OpenCursor(false, false);
    UseIndex(cursor, 1);
    try {
      c.Run(cursor);
      ADD_FAILURE() << "no damage reported";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_INDEXCORRUPT);
    }
    cursor.CloseCursor(false);
  }
}

// A leaf whose right sibling holds no keys: a walk that steps onto the
// sibling starts again from the root only when the tree changed since its
// descent; on a tree that has not changed it would meet the same sibling for
// ever, so each walk reports the index damaged instead. Each walk runs in a
// child that an alarm ends, so a walk that starts again for ever fails the
// test rather than hanging it.
TEST(DataCursorRepair, AWalkMeetingASiblingWithoutKeysReportsTheDamage) {
  TTableFolder folder;
  {
    TSessionOnFolder session(folder);
    MakeTallTable(session);
  }
  // The name of the first leaf's last key: the keys between it and the
  // emptied sibling's first lead a search to the end of the first leaf.
  std::string lastName;
  {
    TSessionOnFolder session(folder);
    Damage(session, "Many", [&](TDataCursor& C) {
      UseIndex(C, 1);
      std::int32_t number = C.GetRootPageNumber();
      TPage* page = nullptr;
      for (;;) {
        ASSERT_TRUE(C.GetPage(number, page));
        if (page->IsLeaf()) break;
        number = page->GetRecordNumber(1);
        C.PutPage(page);
      }
      TRecord* record = nullptr;
      while (!C.GetRecord(page->GetRecordNumber(page->NumberOfKeys()), false, 0, record, false)) {
      }
      lastName = NameOf(C, record->Buffer());
      C.PutRecord(record);
      TPage* sibling = nullptr;
      ASSERT_NE(page->RightNumber(), 0);
      ASSERT_TRUE(C.GetPage(page->RightNumber(), sibling));
      ASSERT_GT(sibling->NumberOfKeys(), 0);
      sibling->SetNumberOfKeys(0);
      sibling->SetIsDirty(true);
      C.PutPage(sibling);
      C.PutPage(page);
    });
  }
  ASSERT_FALSE(lastName.empty());
  auto readAll = [](TDataCursor& C, bool Forward) {
    std::vector<std::uint8_t> buffer(C.RecordSize());
    for (std::int32_t n = 0; n <= kTallRecords; ++n)
      if ((Forward ? C.GetNextRecord(buffer.data()) : C.GetPriorRecord(buffer.data())) != 0)
        return;
  };
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&, const std::string& LastName)> Walk;
  };
  const TCase cases[] = {
      {"next records", [&](TDataCursor& C, const std::string&) { readAll(C, true); }},
      {"prior records",
       [&](TDataCursor& C, const std::string&) {
         C.SetToEnd();
         readAll(C, false);
       }},
      {"next records in a range",
       [&](TDataCursor& C, const std::string&) {
         TDataCursor::TKeyBuffer low{};
         TDataCursor::TKeyBuffer high{};
         NameKey(C, "n00000", low.data());
         NameKey(C, "n99999", high.data());
         C.SetRange(true, low.data(), 0, high.data(), 0);
         C.SetToBegin();
         readAll(C, true);
       }},
      {"a search between the leaf's last key and its sibling",
       [](TDataCursor& C, const std::string& LastName) {
         TDataCursor::TKeyBuffer key{};
         NameKey(C, LastName + "0", key.data());
         C.SetToKey(key.data(), true, false);
       }},
      {"a range's bitmap",
       [](TDataCursor& C, const std::string&) {
         TDataCursor::TKeyBuffer low{};
         TDataCursor::TKeyBuffer high{};
         NameKey(C, "n00000", low.data());
         NameKey(C, "n99999", high.data());
         TDataBitmap bits;
         bits.SetBitCount(kTallRecords);
         C.SetRangeBits(low.data(), high.data(), bits);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(10);
      int rc = 1;
      try {
        TSessionOnFolder session(folder);
        TDataCursor cursor(&session.Directory(), false);
        cursor.SetTableName("Many");
        cursor.OpenCursor(false, false);
        UseIndex(cursor, 1);
        c.Walk(cursor, lastName);
      } catch (const ETarvelEngineError& e) {
        rc = e.ErrorCode == TARVEL_INDEXCORRUPT ? 0 : 2;
      } catch (...) {
        rc = 3;
      }
      ::_exit(rc);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status)));
  }
}

// The first two leaves linked into a loop both ways (the second's right
// sibling is the first, the first's left sibling the second): a walk in
// either direction would go round it for ever, stepping from one sound page
// to the next, so each walk reports the index damaged once it has stepped to
// more siblings than the index file has pages.
TEST(DataCursorRepair, AWalkRoundALoopOfSiblingsReportsTheDamage) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakeTallTable(session);
  Damage(session, "Many", [&](TDataCursor& C) {
    UseIndex(C, 1);
    std::int32_t number = C.GetRootPageNumber();
    TPage* first = nullptr;
    for (;;) {
      ASSERT_TRUE(C.GetPage(number, first));
      if (first->IsLeaf()) break;
      number = first->GetRecordNumber(1);
      C.PutPage(first);
    }
    ASSERT_NE(first->RightNumber(), 0);
    TPage* second = nullptr;
    ASSERT_TRUE(C.GetPage(first->RightNumber(), second));
    second->SetRightNumber(first->Number());
    first->SetLeftNumber(second->Number());
    second->SetIsDirty(true);
    first->SetIsDirty(true);
    C.PutPage(second);
    C.PutPage(first);
  });
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forwards" : "backwards");
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Many");
    cursor.OpenCursor(false, false);
    UseIndex(cursor, 1);
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    std::int64_t read = 0;
    try {
      if (forward) cursor.SetToBegin();
      else cursor.SetToEnd();
      while ((forward ? cursor.GetNextRecord(buffer.data())
                      : cursor.GetPriorRecord(buffer.data())) == 0 &&
             ++read < 100 * std::int64_t{kTallRecords}) {
      }
      ADD_FAILURE() << "no damage reported after " << read << " records";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_INDEXCORRUPT);
    }
    cursor.CloseCursor(false);
  }
}

// A sound walk may step to more siblings than the index file has pages
// when the tree changes under it: a cursor that does not look for changes
// (as a statement's source cursor while the statement changes its own
// table) walks forwards on the values while a second cursor of the same
// table deletes the lowest record behind it and appends a new highest
// ahead of it at every step, so that leaves freed behind the walk come back
// as new leaves ahead of it. The walk meets no damage and ends once the
// appends stop.
TEST(DataCursorRepair, AWalkOverLeavesFreedAndReusedAheadOfItIsNoLoop) {
  constexpr std::int32_t kRecords = 150, kChanges = 1250;
  TTableFolder folder;
  TSessionOnFolder session(folder);
  std::vector<TNameValue> rows;
  for (std::int32_t i = 1; i <= kRecords; ++i) rows.push_back({"n" + std::to_string(i), i});
  MakeKeyTable(session, "Churn", kValueIndexed, rows);
  TDataCursor walker(&session.Directory(), false);
  walker.SetTableName("Churn");
  walker.OpenCursor(false, false);
  walker.SetNoCursorChangeDetection(true);
  UseIndex(walker, 2);
  TDataCursor changer(&session.Directory(), false);
  changer.SetTableName("Churn");
  changer.OpenCursor(false, false);
  UseIndex(changer, 2);
  std::vector<std::uint8_t> row(walker.RecordSize()), other(changer.RecordSize());
  const std::int32_t pages = walker.PhysicalPagesUsed();
  std::int32_t next = kRecords + 1, read = 0, last = 0;
  walker.SetToBegin();
  while (walker.GetNextRecord(row.data()) == 0) {
    const std::int32_t value = ValueOf(walker, row.data());
    ASSERT_GT(value, last);
    last = value;
    // The lowest record is deleted a third of the table behind the walk.
    if (++read > kRecords / 3 && next <= kRecords + kChanges) {
      changer.SetToBegin();
      ASSERT_EQ(changer.GetNextRecord(other.data()), 0);
      changer.DeleteRecord(other.data(), false);
      AppendNameValue(changer, "m" + std::to_string(next), next);
      ++next;
    }
  }
  EXPECT_EQ(last, kRecords + kChanges);
  // Pages came back: the walk stepped over many more leaves than the file
  // holds pages.
  EXPECT_LT(walker.PhysicalPagesUsed(), 2 * pages);
  EXPECT_GT(read, kChanges);
  walker.CloseCursor(false);
  changer.CloseCursor(false);
}

// Repair puts every deleted record into the chain once, from the highest
// record number down, whatever the chain held.
TEST(DataCursorRepair, RepairRebuildsTheDeletedRecordChain) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session);
  // A chain that loops: record 6 links to itself.
  Damage(session, "People", [](TDataCursor& C) {
    EditRecord(C, 6, [](std::uint8_t* R) { TDataCursor::PutRecordNo(6, R); });
  });
  RunRepair(session, "People", false);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("People");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.NextFreeRecordNumber(), 6);
  const std::vector<TRow> rows = PhysicalRows(cursor);
  EXPECT_EQ(rows[5].Status, 1);
  EXPECT_EQ(rows[3].Status, 1);
  TRecord* record = nullptr;
  while (!cursor.GetRecord(6, false, 0, record, false)) {
  }
  EXPECT_EQ(record->NextFreeNumber(), 4);
  cursor.PutRecord(record);
  while (!cursor.GetRecord(4, false, 0, record, false)) {
  }
  EXPECT_EQ(record->NextFreeNumber(), 0);
  cursor.PutRecord(record);
}

TEST(DataCursorRepair, ForcedRebuildOfASoundTableIsNoFinding) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session);
  const TRun verify = RunRepair(session, "People", true, true);
  EXPECT_TRUE(verify.Valid);
  EXPECT_EQ(verify.Findings, TLines{kIndexesInvalid});
  const TRun repair = RunRepair(session, "People", false, true);
  EXPECT_TRUE(repair.Valid);
  EXPECT_EQ(repair.Findings, TLines{});
  EXPECT_NE(std::find(repair.Steps.begin(), repair.Steps.end(), "Rebuilding indexes: 100"),
            repair.Steps.end());
  EXPECT_TRUE(RunRepair(session, "People", true).Valid);
}

// Undeleting records is a repair: asked together with verification it
// writes nothing.
TEST(DataCursorRepair, RecoverDeletedRecords) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session);
  const std::string data = FileBytes(folder.File("People.dat"));
  const TRun verify = RunRepair(session, "People", true, false, false, true);
  EXPECT_TRUE(verify.Valid);
  EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
  const TRun repair = RunRepair(session, "People", false, false, false, true);
  EXPECT_EQ(repair.Findings, TLines{"Record count adjusted to reflect undeleted records"});
  EXPECT_EQ(Rows(session, "People").size(), 6u);
  EXPECT_TRUE(RunRepair(session, "People", true).Valid);
}

// A stop (an exception out of a callback) during verification leaves the
// files as they were and the cursor closed; after a stopped repair a new
// repair leaves a table that verifies clean.
TEST(DataCursorRepair, StopsLeaveTheTableUsable) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  MakePeople(session);
  Damage(session, "People", [](TDataCursor& C) { C.SetTotalRecordCount(99); });
  const std::string data = FileBytes(folder.File("People.dat"));
  const std::string index = FileBytes(folder.File("People.idx"));
  const TRun full = RunRepair(session, "People", true, true);
  for (bool verifyOnly : {true, false}) {
    for (const std::string& step : full.Steps) {
      SCOPED_TRACE(step);
      TDataCursor cursor(&session.Directory(), false);
      cursor.SetTableName("People");
      cursor.SetExclusive(true);
      TMaintenanceRecorder recorder;
      recorder.Attach(cursor);
      std::string stopAt = "step: " + step;
      if (!verifyOnly) stopAt.replace(stopAt.find("Verifying"), 9, "Repairing");
      recorder.StopWhen = [&](const std::string& Text) {
        if (Text == stopAt) throw TStop();
      };
      try {
        cursor.RepairTable(verifyOnly, false, false, false, true, false);
      } catch (const TStop&) {
      }
      EXPECT_FALSE(cursor.IsOpen());
      EXPECT_FALSE(cursor.Repairing());
      if (verifyOnly) {
        EXPECT_TRUE(FileBytes(folder.File("People.dat")) == data);
        EXPECT_TRUE(FileBytes(folder.File("People.idx")) == index);
      } else {
        RunRepair(session, "People", false);
        EXPECT_TRUE(RunRepair(session, "People", true).Valid);
        EXPECT_EQ(Rows(session, "People").size(), 4u);
      }
    }
  }
}

// BLOB chains and full-text words (a memo and a string indexed by words).
// The memo is indexed by its words, so a damaged memo also fails the word
// check.
TEST(DataCursorRepair, BlobAndTextDamage) {
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&, const TTableFolder*)> Harm;
    TLines Verify;
    bool FixSignatures;
  };
  const TCase cases[] = {
      {"BLOB offset past the file",
       [](TDataCursor& C, const TTableFolder*) {
         const std::uint16_t offset = C.GetPhysicalFieldDefinitionByPos(bfNotes)->Offset;
         EditRecord(C, 2, [&](std::uint8_t* R) {
           std::int32_t block = 9999;
           std::memcpy(R + offset + 1, &block, 4);
         });
       },
       {"Invalid BLOB offset into BLOB file for physical record # 2 (logical record ID of 2)",
        kIndexesInvalid},
       false},
      {"first block of another BLOB",
       [](TDataCursor& C, const TTableFolder*) {
         const std::uint16_t offset = C.GetPhysicalFieldDefinitionByPos(bfNotes)->Offset;
         EditRecord(C, 2, [&](std::uint8_t* R) {
           std::int32_t signature = 0;
           std::memcpy(&signature, R + offset + 5, 4);
           signature += 1000;
           std::memcpy(R + offset + 5, &signature, 4);
           TDataCursor::PutRecordHash(C.CalcRecordHash(R), R);
         });
       },
       {"Invalid BLOB offset in BLOB file for physical record # 2 (logical record ID of 2)",
        kIndexesInvalid},
       false},
      {"total length too long",
       [](TDataCursor& C, const TTableFolder*) {
         TRecord* record = nullptr;
         while (!C.GetRecord(1, false, 0, record, false)) {
         }
         std::int32_t block = 0;
         std::memcpy(&block, record->Buffer() + C.GetPhysicalFieldDefinitionByPos(bfNotes)->Offset + 1, 4);
         C.PutRecord(record);
         TBlock* first = nullptr;
         while (!C.GetBlock(block, 1, first, 1)) {
         }
         first->SetTotalLength(first->TotalLength() + 7);
         C.PutBlock(first);
       },
       {"BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1)",
        kIndexesInvalid},
       false},
      {"stale word",
       [](TDataCursor& C, const TTableFolder*) {
         C.InternalSetIndexPos(kTextIndexPos);
         TDataCursor::TKeyBuffer key{};
         key[0] = 1;
         key[2] = bfName;
         std::memcpy(key.data() + 3, "GHOST", 5);
         key[64] = 0x80;
         key[67] = 9;
         C.InsertKey(key.data(), 1);
       },
       {kIndexesInvalid},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlobTable table({});
    {
      auto cursor = table.Open();
      AppendBlobRecord(*cursor, 1, "uno dos", Text(std::string(1500, 'a') + " palabra"));
      AppendBlobRecord(*cursor, 2, "tres", Text("cuatro cinco"));
      AppendBlobRecord(*cursor, 3, "seis", {});
    }
    TSessionOnFolder& session = table.Session();
    EXPECT_TRUE(RunRepair(session, "Blobs", true).Valid);
    Damage(session, "Blobs", [&](TDataCursor& C) { c.Harm(C, nullptr); });
    const TRun verify = RunRepair(session, "Blobs", true);
    EXPECT_FALSE(verify.Valid);
    EXPECT_EQ(verify.Findings, c.Verify);
    RunRepair(session, "Blobs", false, false, c.FixSignatures);
    const TRun again = RunRepair(session, "Blobs", true);
    EXPECT_TRUE(again.Valid);
    EXPECT_EQ(again.Findings, TLines{});
  }
}

}  // namespace
}  // namespace tarvel
