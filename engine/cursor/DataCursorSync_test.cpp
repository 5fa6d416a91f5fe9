#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

std::int32_t Append(TDataCursor& Cursor, std::int32_t Value) {
  return WriteRecord(Cursor, [&](std::uint8_t* Record) {
    Cursor.PutField(fNumber, Record, &Value, false, false);
  });
}

std::int32_t CurrentValue(TDataCursor& Cursor) {
  std::int32_t value = 0;
  bool blank = true;
  Cursor.GetField(fNumber, Cursor.CurrentRecordBuffer(), &value, blank);
  return blank ? -1 : value;
}

// A child process that appends Count records to "Every" when told ('a'),
// then reports ('b').
int AppendInChild(TChild& Child, const TTableFolder& Folder, std::int32_t Count) {
  if (Child.Receive() != 'a') return 2;
  TSessionOnFolder session(Folder);
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  for (std::int32_t i = 0; i < Count; ++i) Append(cursor, 100 + i);
  cursor.CloseCursor(true);
  Child.Send('b');
  return Child.Receive() == 'z' ? 0 : 3;
}

class DataCursorOtherProcess : public ::testing::TestWithParam<bool> {};

// A physical-order bookmark taken before another process appends records
// still finds its record; the cursor sees the change at its next lock (or,
// with strict change detection, at the operation itself), takes the new
// stamps, recounts and keeps its position.
TEST_P(DataCursorOtherProcess, BookmarkSurvivesAppendsAndTheCursorResynchronises) {
  const bool strict = GetParam();
  TTableFolder folder;
  TChild child([&](TChild& Self) { return AppendInChild(Self, folder, 2); });
  ASSERT_TRUE(child.Started());

  TSessionOnFolder session(folder);
  session.Session().SetStrictChangeDetection(strict);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.SetSourceTable(true);
  cursor.OpenCursor(false, false);
  for (std::int32_t value : {10, 20, 30}) Append(cursor, value);
  cursor.ForceRefresh();
  ASSERT_EQ(cursor.RecordCount(), 3);
  cursor.MoveToFirst();
  cursor.MoveBy(1);
  cursor.RefreshCurrentRecord(1);
  ASSERT_EQ(CurrentValue(cursor), 20);
  std::uint8_t bookmark[4];
  cursor.GetBookmark(bookmark);
  const std::int32_t stampBefore = cursor.LastDataUpdateStamp();

  child.Send('a');
  ASSERT_EQ(child.Receive(), 'b');

  cursor.MoveToFirst();
  cursor.RefreshCurrentRecord(1);
  EXPECT_TRUE(cursor.SetToBookmark(bookmark, false, false));
  EXPECT_EQ(CurrentValue(cursor), 20);
  if (strict) {
    // The operation itself took the read lock and refreshed the cursor.
    EXPECT_EQ(cursor.RecordCount(), 5);
    EXPECT_NE(cursor.LastDataUpdateStamp(), stampBefore);
  }
  cursor.ReadLockTable();
  EXPECT_EQ(cursor.RecordCount(), 5);
  EXPECT_EQ(cursor.LastDataUpdateStamp(), cursor.DataTable()->LastDataUpdateStamp());
  EXPECT_NE(cursor.LastDataUpdateStamp(), stampBefore);
  EXPECT_EQ(CurrentValue(cursor), 20);  // still on its record
  cursor.ReadUnlockTable();
  cursor.MoveToLast();
  cursor.RefreshCurrentRecord(2);
  EXPECT_EQ(CurrentValue(cursor), 101);
  cursor.CloseCursor(true);
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(ChangeDetection, DataCursorOtherProcess, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Strict" : "Lazy"; });

// A page read that misses the cache takes the table read lock; the
// operation's end gives it back. A read lock left behind would make this
// cursor's next write wait for a writer of another process that waits for
// this very read slot. Each operation runs on a cold cache (a session of
// its own).
TEST(DataCursorSync, OperationsLeaveNoReadLockBehind) {
  TTableFolder folder;
  {
    TSessionOnFolder maker(folder);
    testutil::TKeyTableShape keyTable;
    keyTable.ValueIndex = true;
    maker.Close(maker.Create("Keys", testutil::KeyTableParams(keyTable)));
    TDataCursor cursor(&maker.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    for (std::int32_t value = 1; value <= 300; ++value)
      testutil::AppendNameValue(cursor, "n" + std::to_string(value % 37), value);
    cursor.CloseCursor(true);
  }
  struct TCase {
    const char* Name;
    std::function<void(TDataCursor&)> Operation;
  };
  const std::vector<TCase> cases = {
      {"open", [](TDataCursor&) {}},
      {"SetToEnd", [](TDataCursor& Cursor) { Cursor.SetToEnd(); }},
      {"SetToBegin", [](TDataCursor& Cursor) { Cursor.SetToBegin(); }},
      {"SetToRecordNumber", [](TDataCursor& Cursor) { Cursor.SetToRecordNumber(250); }},
      {"GetPriorRecord", [](TDataCursor& Cursor) {
         Cursor.SetToEnd();
         Cursor.GetPriorRecord(nullptr);
       }},
      {"walk", [](TDataCursor& Cursor) {
         Cursor.SetToBegin();
         while (Cursor.GetNextRecord(nullptr) == 0) {
         }
       }},
  };
  for (const TCase& c : cases) {
    TSessionOnFolder session(folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    testutil::UseIndex(cursor, 1);
    c.Operation(cursor);
    ASSERT_NE(cursor.DataTable()->DataTableLocks(), nullptr);
    EXPECT_TRUE(cursor.DataTable()->DataTableLocks()->LockStates() == TLockStates{}) << c.Name;
    cursor.CloseCursor(true);
  }
}

// A walk through an index whose order is not the records' order, on a
// cold cache: a step read brings the records of the entries ahead on its
// leaf into the cache with the one it missed. The next record, changed by
// another process after that, still reads changed when the walk gets to
// it, as the miss it no longer makes would have read it: forward and
// backward, with lazy and strict change detection.
TEST(DataCursorSync, WalkInIndexOrderSeesAChangeAheadOfIt) {
  constexpr std::int32_t kCount = 40;
  auto name = [](std::int32_t K) { return std::string(K < 10 ? "n0" : "n") + std::to_string(K); };
  struct TCase {
    const char* Name;
    bool Forward;
    bool Strict;
  };
  for (const TCase& c : {TCase{"forward", true, false}, TCase{"backward", false, false},
                         TCase{"forward, strict", true, true}}) {
    SCOPED_TRACE(c.Name);
    // The entry after the three the walk reads first.
    const std::int32_t changed = c.Forward ? 3 : kCount - 4;
    TTableFolder folder;
    {
      TSessionOnFolder maker(folder);
      maker.Close(maker.Create("Keys", testutil::KeyTableParams({})));
      TDataCursor cursor(&maker.Directory(), false);
      cursor.SetTableName("Keys");
      cursor.OpenCursor(false, false);
      // Neighbouring names lie 33 records apart: no read-ahead run.
      for (std::int32_t i = 0; i < kCount; ++i) {
        const std::int32_t k = i * 17 % kCount;
        testutil::AppendNameValue(cursor, name(k), k);
      }
      cursor.CloseCursor(true);
    }
    TChild child([&](TChild& Self) {
      if (Self.Receive() != 'a') return 2;
      TSessionOnFolder session(folder);
      TDataCursor cursor(&session.Directory(), false);
      cursor.SetTableName("Keys");
      cursor.OpenCursor(false, false);
      testutil::UseIndex(cursor, 1);
      std::vector<std::uint8_t> buffer(cursor.RecordSize());
      do {
        if (cursor.GetNextRecord(buffer.data()) != 0) return 3;
      } while (testutil::NameOf(cursor, buffer.data()) != name(changed));
      if (cursor.GetCurrentRecord(buffer.data(), true) != 0) return 4;
      testutil::SetValue(cursor, buffer.data(), 1000);
      try {
        cursor.ModifyRecord(buffer.data(), true, true, false);
      } catch (const ETarvelEngineError& e) {
        ADD_FAILURE() << "modify: " << e.ErrorCode;
        return 6;
      }
      cursor.CloseCursor(true);
      Self.Send('b');
      return Self.Receive() == 'z' ? 0 : 5;
    });
    ASSERT_TRUE(child.Started());

    TSessionOnFolder session(folder);
    session.Session().SetStrictChangeDetection(c.Strict);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    testutil::UseIndex(cursor, 1);
    cursor.FreeBuffers(false, false, false);
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    auto step = [&] {
      return c.Forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data());
    };
    if (c.Forward) cursor.SetToBegin();
    else cursor.SetToEnd();
    std::vector<std::int32_t> values;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(step(), 0);
      values.push_back(testutil::ValueOf(cursor, buffer.data()));
    }
    child.Send('a');
    if (child.Receive() != 'b') {
      ADD_FAILURE() << "the other process ended with " << child.Wait();
      continue;
    }
    while (step() == 0) values.push_back(testutil::ValueOf(cursor, buffer.data()));
    std::vector<std::int32_t> expected(kCount);
    for (std::int32_t k = 0; k < kCount; ++k) expected[k] = k == changed ? 1000 : k;
    if (!c.Forward) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);
    cursor.CloseCursor(true);
    child.Send('z');
    EXPECT_EQ(child.Wait(), 0);
  }
}

// Without another user's change nothing is refreshed; an exclusive cursor
// never looks.
TEST(DataCursorSync, ExclusiveCursorTakesNoLocks) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  EXPECT_FALSE(cursor.PerformChangeDetection());
  EXPECT_FALSE(cursor.InternalReadLockTable());
  // An exclusive cursor's flush without ForceFlush only raises the stamps.
  const std::int32_t stamp = cursor.DataTable()->LastDataUpdateStamp();
  cursor.FlushBuffers(false, false, true, false, false);
  EXPECT_GT(cursor.DataTable()->LastDataUpdateStamp(), stamp);
  EXPECT_EQ(cursor.LastDataUpdateStamp(), cursor.DataTable()->LastDataUpdateStamp());
  cursor.CloseCursor(true);
}

// The names and values a walk in name order reads.
std::vector<std::pair<std::string, std::int32_t>> WalkByName(TDataCursor& Cursor) {
  testutil::UseIndex(Cursor, 1);
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  std::vector<std::pair<std::string, std::int32_t>> out;
  while (Cursor.GetNextRecord(buffer.data()) == 0)
    out.emplace_back(testutil::NameOf(Cursor, buffer.data()),
                     testutil::ValueOf(Cursor, buffer.data()));
  return out;
}

// Cursors of one session on one table share the table the first opened:
// each sees the others' writes at its next walk, closing the first leaves
// the others reading and writing, and a cursor opened beside them after
// another process changed the table reads the change (strict detection:
// at its first operation).
TEST(DataCursorSync, CursorsOfASessionShareTheOpenTable) {
  using TRows = std::vector<std::pair<std::string, std::int32_t>>;
  TTableFolder folder;
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'a') return 2;
    TSessionOnFolder session(folder);
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    testutil::AppendNameValue(cursor, "c", 3);
    cursor.CloseCursor(true);
    Self.Send('b');
    return Self.Receive() == 'z' ? 0 : 3;
  });
  ASSERT_TRUE(child.Started());
  {
    TSessionOnFolder maker(folder);
    maker.Close(maker.Create("Keys", testutil::KeyTableParams({})));
  }
  TSessionOnFolder session(folder);
  session.Session().SetStrictChangeDetection(true);
  auto open = [&](TDataCursor& Cursor) {
    Cursor.SetTableName("Keys");
    Cursor.OpenCursor(false, false);
  };
  TDataCursor first(&session.Directory(), false);
  open(first);
  testutil::AppendNameValue(first, "b", 2);
  testutil::AppendNameValue(first, "d", 4);

  TDataCursor second(&session.Directory(), false);
  open(second);
  EXPECT_EQ(second.DataTable(), first.DataTable());
  EXPECT_EQ(second.RecordCount(), 2);
  EXPECT_EQ(WalkByName(second), (TRows{{"b", 2}, {"d", 4}}));

  testutil::AppendNameValue(first, "a", 1);
  testutil::AppendNameValue(first, "e", 5);
  EXPECT_EQ(WalkByName(second), (TRows{{"a", 1}, {"b", 2}, {"d", 4}, {"e", 5}}));
  EXPECT_EQ(second.RecordCount(), 4);
  testutil::AppendNameValue(second, "f", 6);
  EXPECT_EQ(WalkByName(first), (TRows{{"a", 1}, {"b", 2}, {"d", 4}, {"e", 5}, {"f", 6}}));

  first.CloseCursor(true);
  EXPECT_EQ(WalkByName(second), (TRows{{"a", 1}, {"b", 2}, {"d", 4}, {"e", 5}, {"f", 6}}));
  testutil::AppendNameValue(second, "g", 7);

  child.Send('a');
  ASSERT_EQ(child.Receive(), 'b');
  const TRows all = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}};
  TDataCursor third(&session.Directory(), false);
  open(third);
  EXPECT_EQ(third.DataTable(), second.DataTable());
  EXPECT_EQ(WalkByName(third), all);
  EXPECT_EQ(third.RecordCount(), 7);
  EXPECT_EQ(WalkByName(second), all);
  third.CloseCursor(true);
  second.CloseCursor(true);
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);

  // What the cursors wrote reached the files.
  TSessionOnFolder reader(folder);
  TDataCursor fresh(&reader.Directory(), false);
  fresh.SetTableName("Keys");
  fresh.OpenCursor(false, false);
  EXPECT_EQ(WalkByName(fresh), all);
  fresh.CloseCursor(true);
}

// A damaged field definition (a table opened without header checks) is
// refused before any byte moves.
TEST(DataCursorFields, DamagedOffsetIsRefused) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  TFieldDefinition broken = *cursor.GetFieldDefinitionByPos(fBig);
  broken.Offset = static_cast<std::uint16_t>(cursor.RecordSize() - 4);
  cursor.UpdateFieldDefinitionByPos(fBig, broken);
  std::vector<std::uint8_t> record(cursor.RecordSize(), 0);
  std::int64_t value = 1;
  bool blank = false;
  try {
    cursor.PutField(fBig, record.data(), &value, false, false);
    ADD_FAILURE() << "wrote past the record";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_FILECORRUPT);
  }
  EXPECT_THROW(cursor.GetField(fBig, record.data(), &value, blank), ETarvelEngineError);
  broken.Offset = 3;  // inside the record header
  cursor.UpdateFieldDefinitionByPos(fBig, broken);
  EXPECT_THROW(cursor.GetField(fBig, record.data(), &value, blank), ETarvelEngineError);
  EXPECT_THROW(cursor.GetFieldDefinitionByPos(0), ETarvelEngineError);
  EXPECT_THROW(cursor.GetFieldDefinitionByName("Nada"), ETarvelEngineError);
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
