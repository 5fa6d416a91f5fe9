// Keys of a transaction's appends that go into a non-unique secondary
// index in key order, in batches, rather than at each append. Every read
// inside the transaction, a modify or delete of an appended record, the
// commit (also a commit killed at any write) and the rollback must show the
// index as appends that inserted each key at once show it: the reference is
// the same work on a second table, in a session of its own outside any
// transaction, and the two are compared entry by entry.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::TKeyTableShape;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

constexpr std::uint8_t kPendingByName = 1;

// The pending-key budget for the scope: small budgets make a transaction
// insert its kept keys in several batches between its appends.
class TScopedPendingKeyBudget {
 public:
  explicit TScopedPendingKeyBudget(std::size_t Bytes)
      : FSaved(TDataTable::PendingKeyBudget()) {
    TDataTable::SetPendingKeyBudget(Bytes);
  }
  ~TScopedPendingKeyBudget() { TDataTable::SetPendingKeyBudget(FSaved); }

 private:
  std::size_t FSaved;
};

// Short names from a few letters: equal names (ordered by record ID) and
// shared prefixes are frequent; a Spanish letter and both cases so that
// locale and case-insensitive orders differ from the byte order.
std::string PendingRandomName(std::mt19937& Random) {
  static const std::string kLetters = "abcdhkmNoP\xF1z";
  const int length = 1 + static_cast<int>(Random() % 5);
  std::string name;
  for (int i = 0; i < length; ++i) name += kLetters[Random() % kLetters.size()];
  return name;
}

// A record's place in a read: its name, value and physical number.
std::string PendingToken(TDataCursor& Cursor, const std::uint8_t* Record) {
  return testutil::NameOf(Cursor, Record) + "/" + std::to_string(testutil::ValueOf(Cursor, Record)) +
         "@" + std::to_string(Cursor.PhysicalRecordNumber());
}

// Every entry of the index at Index, in its order, and the tree's own check.
std::vector<std::string> PendingEntries(TDataCursor& Cursor, std::uint8_t Index) {
  testutil::UseIndex(Cursor, Index);
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  std::vector<std::string> out;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) out.push_back(PendingToken(Cursor, record.data()));
  EXPECT_EQ(Cursor.CheckIndexTree(), static_cast<std::int32_t>(out.size()));
  return out;
}

// One table "Keys" in a folder and session of its own, with a cursor on it.
struct TKeysTable {
  explicit TKeysTable(const TKeyTableShape& Shape) : Session(Folder) {
    Session.Close(Session.Create("Keys", testutil::KeyTableParams(Shape)));
    Cursor = Open();
  }
  std::unique_ptr<TDataCursor> Open() {
    auto cursor = std::make_unique<TDataCursor>(&Session.Directory(), false);
    cursor->SetTableName("Keys");
    cursor->OpenCursor(false, false);
    return cursor;
  }
  TTableFolder Folder;
  TSessionOnFolder Session;
  std::unique_ptr<TDataCursor> Cursor;
};

// The table under test (its appends in transactions) beside the reference,
// which takes the same appends, modifies and deletes key by key.
class TPendingKeysPair {
 public:
  explicit TPendingKeysPair(const TKeyTableShape& Shape = {}) : FTested(Shape), FReference(Shape) {}

  TKeysTable& Tested() { return FTested; }
  TKeysTable& Reference() { return FReference; }

  void Append(std::int32_t Count) {
    for (std::int32_t i = 0; i < Count; ++i) {
      const std::string name = PendingRandomName(FRandom);
      for (TKeysTable* t : {&FTested, &FReference}) {
        testutil::UseIndex(*t->Cursor, 0);
        testutil::AppendNameValue(*t->Cursor, name, FNextValue);
      }
      ++FNextValue;
    }
  }
  // Renames the record at Position (1-based, physical order) or deletes it.
  void Change(std::int32_t Position, bool Delete) {
    const std::string name = PendingRandomName(FRandom);
    for (TKeysTable* t : {&FTested, &FReference}) {
      SCOPED_TRACE(t == &FTested ? "tested" : "reference");
      TDataCursor& c = *t->Cursor;
      testutil::UseIndex(c, 0);
      std::vector<std::uint8_t> record(c.RecordSize());
      ASSERT_TRUE(c.SetToRecordNumber(Position));
      ASSERT_EQ(c.GetCurrentRecord(record.data(), false), 0);
      if (!Delete) {
        ASSERT_EQ(c.GetCurrentRecord(record.data(), true), 0);
      }
      try {
        if (Delete) {
          c.DeleteRecord(record.data(), false);
        } else {
          c.PutField(1, record.data(), name.c_str(), false, false);
          c.ModifyRecord(record.data(), true, false, false);
        }
      } catch (const ETarvelEngineError& e) {
        FAIL() << (Delete ? "delete of " : "rename of ") << Position << ": " << e.ErrorCode;
      }
    }
  }
  // Appends as one statement does: through a cursor of its own on the
  // tested table, closed after. Answers the table (open while its
  // transaction runs).
  TDataTable* AppendStatement(std::int32_t Count) {
    std::unique_ptr<TDataCursor> cursor = FTested.Open();
    for (std::int32_t i = 0; i < Count; ++i) {
      const std::string name = PendingRandomName(FRandom);
      for (TDataCursor* c : {cursor.get(), FReference.Cursor.get()}) {
        testutil::UseIndex(*c, 0);
        testutil::AppendNameValue(*c, name, FNextValue);
      }
      ++FNextValue;
    }
    TDataTable* table = cursor->DataTable();
    cursor->CloseCursor(true);
    return table;
  }
  void Start() { FTested.Session.Directory().StartTransaction(false, nullptr); }
  void Commit() { FTested.Session.Directory().CommitTransaction(true, true, false); }
  void Rollback() { FTested.Session.Directory().RollbackTransaction(false); }

  // The index by name of both tables read in a session of its own, which
  // sees only what reached the files.
  void ExpectFilesAlike() {
    std::vector<std::string> entries[2];
    TKeysTable* tables[2] = {&FTested, &FReference};
    for (int i = 0; i < 2; ++i) {
      TSessionOnFolder reader(tables[i]->Folder);
      TDataCursor cursor(&reader.Directory(), false);
      cursor.SetTableName("Keys");
      cursor.OpenCursor(false, false);
      entries[i] = PendingEntries(cursor, kPendingByName);
      cursor.CloseCursor(true);
    }
    EXPECT_EQ(entries[0], entries[1]);
  }

 private:
  TKeysTable FTested;
  TKeysTable FReference;
  std::mt19937 FRandom{91};
  std::int32_t FNextValue = 1;
};

// ---- reads inside the transaction ---------------------------------------------------------

// The names reads look for: below, among and above the table's names.
const char* const kPendingProbes[] = {"", "a", "ab", "d", "h", "ko", "m", "o", "zz", "\xF1", "\xFF"};

struct TPendingReadCase {
  const char* Name;
  std::function<std::vector<std::string>(TDataCursor&)> Read;
};

std::vector<TPendingReadCase> PendingReadCases() {
  return {
      {"walk forward", [](TDataCursor& c) { return PendingEntries(c, kPendingByName); }},
      {"walk backward",
       [](TDataCursor& c) {
         testutil::UseIndex(c, kPendingByName);
         std::vector<std::uint8_t> record(c.RecordSize());
         std::vector<std::string> out;
         c.SetToEnd();
         while (c.GetPriorRecord(record.data()) == 0) out.push_back(PendingToken(c, record.data()));
         return out;
       }},
      {"seek, then next and prior",
       [](TDataCursor& c) {
         testutil::UseIndex(c, kPendingByName);
         std::vector<std::uint8_t> record(c.RecordSize());
         std::vector<std::string> out;
         for (const char* probe : kPendingProbes) {
           TDataCursor::TKeyBuffer key{};
           testutil::NameKey(c, probe, key.data());
           out.push_back(std::string("seek ") + probe + (c.SetToKey(key.data(), true, false) ? " found" : ""));
           if (c.GetCurrentRecord(record.data(), false) == 0) out.push_back(PendingToken(c, record.data()));
           for (int i = 0; i < 3 && c.GetNextRecord(record.data()) == 0; ++i)
             out.push_back(PendingToken(c, record.data()));
           for (int i = 0; i < 5 && c.GetPriorRecord(record.data()) == 0; ++i)
             out.push_back(PendingToken(c, record.data()));
         }
         return out;
       }},
      {"ranges",
       [](TDataCursor& c) {
         testutil::UseIndex(c, kPendingByName);
         std::vector<std::uint8_t> begin(c.RecordSize()), end(c.RecordSize()), record(c.RecordSize());
         std::vector<std::string> out;
         for (std::size_t i = 0; i + 2 < std::size(kPendingProbes); i += 2) {
           c.InitRecord(begin.data());
           c.InitRecord(end.data());
           c.PutField(1, begin.data(), kPendingProbes[i], false, false);
           c.PutField(1, end.data(), kPendingProbes[i + 2], false, false);
           c.SetRange(false, begin.data(), 1, end.data(), 1);
           out.push_back("count " + std::to_string(c.RecordCount()));
           c.SetToBegin();
           while (c.GetNextRecord(record.data()) == 0) out.push_back(PendingToken(c, record.data()));
           c.ResetRange();
         }
         return out;
       }},
      {"record numbers",
       [](TDataCursor& c) {
         testutil::UseIndex(c, kPendingByName);
         std::vector<std::uint8_t> record(c.RecordSize());
         std::vector<std::string> out{"count " + std::to_string(c.RecordCount())};
         for (std::int32_t n = 1; n <= c.RecordCount(); n += 17)
           if (c.SetToRecordNumber(n) && c.GetCurrentRecord(record.data(), false) == 0)
             out.push_back(std::to_string(n) + " " + PendingToken(c, record.data()));
         return out;
       }},
  };
}

struct TPendingReadParams {
  const char* Name;
  std::size_t Budget;       // 0: the default
  bool ThroughAnotherCursor;  // else through the appending cursor
};

class PendingKeysReads : public ::testing::TestWithParam<TPendingReadParams> {};

TEST_P(PendingKeysReads, ReadsInTheTransactionSeeTheAppendedKeys) {
  const TPendingReadParams& p = GetParam();
  TScopedPendingKeyBudget budget(p.Budget);
  for (const TPendingReadCase& read : PendingReadCases()) {
    SCOPED_TRACE(read.Name);
    TPendingKeysPair pair;
    pair.Append(120);
    pair.Start();
    auto other = pair.Tested().Open();
    TDataCursor& reader = p.ThroughAnotherCursor ? *other : *pair.Tested().Cursor;
    // Reads between rounds of appends: each finds kept keys and keys of
    // earlier rounds already in the tree.
    for (int round = 0; round < 2; ++round) {
      pair.Append(120);
      EXPECT_EQ(read.Read(reader), read.Read(*pair.Reference().Cursor)) << "round " << round;
    }
    other->CloseCursor(true);
    pair.Rollback();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, PendingKeysReads,
    ::testing::Values(TPendingReadParams{"AllKept", 0, false}, TPendingReadParams{"AllKeptOtherCursor", 0, true},
                      TPendingReadParams{"Batches", 1500, false},
                      TPendingReadParams{"BatchesOtherCursor", 1500, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- commit and rollback ------------------------------------------------------------------

struct TPendingShapeCase {
  const char* Name;
  TKeyTableShape Shape;
  std::size_t Budget;
};

TKeyTableShape PendingShapeOf(std::uint8_t Compression, bool Descending, bool CaseInsensitive,
                       std::int32_t Locale) {
  TKeyTableShape shape;
  shape.Compression = Compression;
  shape.Descending = Descending;
  shape.CaseInsensitive = CaseInsensitive;
  shape.LocaleID = Locale;
  shape.ValueIndex = true;  // a unique index beside, which keeps checking at once
  return shape;
}

class PendingKeysCommit : public ::testing::TestWithParam<TPendingShapeCase> {};

// Appends, then renames and deletes of appended and of older records (each
// puts the kept keys in first), more appends, the commit: the index in the
// files equals the one built key by key.
TEST_P(PendingKeysCommit, CommitLeavesTheIndexOfKeyByKeyAppends) {
  const TPendingShapeCase& c = GetParam();
  TScopedPendingKeyBudget budget(c.Budget);
  TPendingKeysPair pair(c.Shape);
  pair.Append(100);
  pair.Start();
  pair.Append(300);
  for (std::int32_t position : {350, 20, 250, 399, 5}) pair.Change(position, false);
  for (std::int32_t position : {380, 10, 300}) pair.Change(position, true);
  pair.Append(300);
  // The cursors stay open: the commit itself puts the kept keys in.
  pair.Commit();
  pair.ExpectFilesAlike();
}

TEST_P(PendingKeysCommit, RollbackLeavesTheIndexAsBefore) {
  const TPendingShapeCase& c = GetParam();
  TScopedPendingKeyBudget budget(c.Budget);
  TPendingKeysPair pair(c.Shape);
  pair.Append(150);
  const std::vector<std::string> before = PendingEntries(*pair.Tested().Cursor, kPendingByName);
  pair.Start();
  pair.Append(300);
  pair.Change(200, false);
  pair.Append(300);
  pair.Rollback();
  EXPECT_EQ(PendingEntries(*pair.Tested().Cursor, kPendingByName), before);
  // Nothing kept from the rolled back appends reaches a later commit.
  TDataCursor& cursor = *pair.Tested().Cursor;
  pair.Start();
  testutil::UseIndex(cursor, 0);
  testutil::AppendNameValue(cursor, "after", 100000);
  pair.Commit();
  const std::vector<std::string> after = PendingEntries(cursor, kPendingByName);
  ASSERT_EQ(after.size(), before.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PendingKeysCommit,
    ::testing::Values(TPendingShapeCase{"Bytes", PendingShapeOf(icNone, false, false, 0), 0},
                      TPendingShapeCase{"BytesInBatches", PendingShapeOf(icNone, false, false, 0), 2000},
                      TPendingShapeCase{"DescendingCompressed", PendingShapeOf(icFull, true, false, 0), 2000},
                      TPendingShapeCase{"CaseInsensitive", PendingShapeOf(icNone, false, true, 0), 0},
                      TPendingShapeCase{"SpanishLocale", PendingShapeOf(icDuplicateByte, false, false, 3082), 2000}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- cursors that close inside the transaction --------------------------------------------

struct TClosedCursorsCase {
  const char* Name;
  std::size_t Budget;  // 0: the default
  bool ReadBetween;    // a read through another cursor between the statements
  bool Rollback;       // else the commit
};

class PendingKeysClosedCursors : public ::testing::TestWithParam<TClosedCursorsCase> {};

// Every statement of the transaction opens a cursor, appends and closes it,
// as a row INSERT does, and no cursor of the table is open at the end: the
// kept keys stay with the table from one statement to the next, and a read,
// the commit (which opens a cursor to put them in) and the rollback find
// them as the reference's key-by-key appends.
TEST_P(PendingKeysClosedCursors, KeysOfClosedCursorsStayWithTheTableToTheEnd) {
  const TClosedCursorsCase& c = GetParam();
  TScopedPendingKeyBudget budget(c.Budget);
  TPendingKeysPair pair;
  pair.Append(60);
  const std::vector<std::string> before = PendingEntries(*pair.Tested().Cursor, kPendingByName);
  pair.Tested().Cursor->CloseCursor(true);
  pair.Start();
  TDataTable* table = nullptr;
  for (int statement = 0; statement < 12; ++statement) {
    table = pair.AppendStatement(25);
    if (c.ReadBetween && statement == 5) {
      std::unique_ptr<TDataCursor> reader = pair.Tested().Open();
      EXPECT_EQ(PendingEntries(*reader, kPendingByName),
                PendingEntries(*pair.Reference().Cursor, kPendingByName));
      reader->CloseCursor(true);
      EXPECT_EQ(table->PendingKeyBytes(), 0u) << "the read put every kept key in";
    }
  }
  // The closes put nothing in: the statements' keys wait as one batch; a
  // small budget keeps at most the budget and the entry that passed it.
  if (c.Budget == 0) EXPECT_GT(table->PendingKeyBytes(), 0u);
  else EXPECT_LE(table->PendingKeyBytes(), c.Budget + 64);
  if (c.Rollback) {
    pair.Rollback();
    pair.Tested().Cursor->OpenCursor(false, false);
    EXPECT_EQ(PendingEntries(*pair.Tested().Cursor, kPendingByName), before);
    return;
  }
  pair.Commit();
  pair.ExpectFilesAlike();
  pair.Tested().Cursor->OpenCursor(false, false);
  EXPECT_EQ(PendingEntries(*pair.Tested().Cursor, kPendingByName),
            PendingEntries(*pair.Reference().Cursor, kPendingByName));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PendingKeysClosedCursors,
    ::testing::Values(TClosedCursorsCase{"Commit", 0, false, false},
                      TClosedCursorsCase{"ReadBetweenThenCommit", 0, true, false},
                      TClosedCursorsCase{"BatchesThenCommit", 1500, false, false},
                      TClosedCursorsCase{"Rollback", 0, false, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- a commit killed at any write -----------------------------------------------------------

// A transaction that only appends (all its keys kept until the commit) is
// committed in a child killed at each write in turn: the next process finds
// the index as before the transaction or as built key by key, whole.
TEST(PendingKeysKilled, ACommitOfAppendsKilledAtAnyWriteLeavesTheOldOrTheNewIndex) {
  TKeysTable reference(TKeyTableShape{});
  TTableFolder folder;
  std::mt19937 random(7);
  {
    TSessionOnFolder maker(folder);
    maker.Close(maker.Create("Keys", testutil::KeyTableParams(TKeyTableShape{})));
    TDataCursor cursor(&maker.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    for (std::int32_t value = 1; value <= 80; ++value) {
      const std::string name = PendingRandomName(random);
      testutil::AppendNameValue(cursor, name, value);
      testutil::AppendNameValue(*reference.Cursor, name, value);
    }
    cursor.CloseCursor(true);
  }
  std::vector<std::vector<std::uint8_t>> saved;
  for (const char* file : {"Keys.dat", "Keys.idx"}) saved.push_back(testutil::ReadFileBytes(folder.File(file)));
  auto read = [&] {
    TSessionOnFolder reader(folder);
    TDataCursor cursor(&reader.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    std::vector<std::string> entries = PendingEntries(cursor, kPendingByName);
    EXPECT_EQ(PendingEntries(cursor, 0).size(), entries.size());
    cursor.CloseCursor(true);
    return entries;
  };
  const std::vector<std::string> before = read();
  // The reference takes the same appends the child makes.
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back(PendingRandomName(random));
  for (std::size_t i = 0; i < names.size(); ++i)
    testutil::AppendNameValue(*reference.Cursor, names[i], 1000 + static_cast<std::int32_t>(i));
  const std::vector<std::string> after = PendingEntries(*reference.Cursor, kPendingByName);
  int kills = 0;
  for (int killAt = 1; killAt <= 400; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    const int status = testutil::RunKilledAtWrite(
        killAt,
        [&] {
          const char* files[] = {"Keys.dat", "Keys.idx"};
          for (std::size_t f = 0; f < saved.size(); ++f) {
            testutil::WriteFileBytes(folder.File(files[f]), 0, saved[f]);
            testutil::TruncateFile(folder.File(files[f]), static_cast<std::int64_t>(saved[f].size()));
          }
        },
        [&] {
          TSessionOnFolder session(folder);
          TDataCursor cursor(&session.Directory(), false);
          cursor.SetTableName("Keys");
          cursor.OpenCursor(false, false);
          session.Directory().StartTransaction(false, nullptr);
          for (std::size_t i = 0; i < names.size(); ++i)
            testutil::AppendNameValue(cursor, names[i], 1000 + static_cast<std::int32_t>(i));
          session.Directory().CommitTransaction(false, true, false);
          return 0;
        },
        folder.File("notes.txt"));
    const std::vector<std::string> found = read();
    if (status == 0) {
      EXPECT_EQ(found, after);
      break;
    }
    ASSERT_EQ(status, 100) << "the child failed, it was not killed";
    ++kills;
    EXPECT_TRUE(found == before || found == after) << found.size() << " entries";
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(kills, 4);
  std::printf("commit of appends: %d kills\n", kills);
}


// ---- a commit of closed statements killed at any write ------------------------------------

struct TStatementsKilledCase {
  const char* Name;
  int Tables;
};

class PendingKeysStatementsKilled : public ::testing::TestWithParam<TStatementsKilledCase> {};

// What a process finds in one table: the entries of its index by name,
// after both indexes were checked against a scan of the records in
// physical order (by name: the scan ordered by name and record number; by
// value: ordered by value; each a sound tree of as many keys). A
// disagreement answers a single "fault" entry, which equals no state.
std::vector<std::string> StatementsTableState(TDataDirectory& Directory, const std::string& Table) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Table);
  cursor.OpenCursor(false, false);
  struct TRow {
    std::string Name;
    std::int32_t Value;
    std::int32_t Number;
    std::string Token;
  };
  std::vector<TRow> rows;
  std::vector<std::uint8_t> record(cursor.RecordSize());
  testutil::UseIndex(cursor, kNoIndexPos);
  while (cursor.GetNextRecord(record.data()) == 0)
    rows.push_back({testutil::NameOf(cursor, record.data()), testutil::ValueOf(cursor, record.data()),
                    cursor.PhysicalRecordNumber(), PendingToken(cursor, record.data())});
  std::vector<std::string> fault;
  auto walk = [&](std::uint8_t Index, auto Less) {
    std::sort(rows.begin(), rows.end(), Less);
    std::vector<std::string> expected;
    for (const TRow& row : rows) expected.push_back(row.Token);
    testutil::UseIndex(cursor, Index);
    std::vector<std::string> found;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) found.push_back(PendingToken(cursor, record.data()));
    const std::int32_t keys = cursor.CheckIndexTree();
    if (found != expected || keys != static_cast<std::int32_t>(rows.size()))
      fault = {"fault: " + Table + " index " + std::to_string(Index) + " walks " +
               std::to_string(found.size()) + " entries, its tree holds " + std::to_string(keys) +
               ", the scan finds " + std::to_string(rows.size())};
    return found;
  };
  std::vector<std::string> byName = walk(kPendingByName, [](const TRow& A, const TRow& B) {
    return std::tie(A.Name, A.Number) < std::tie(B.Name, B.Number);
  });
  walk(2, [](const TRow& A, const TRow& B) { return A.Value < B.Value; });
  cursor.CloseCursor(true);
  return fault.empty() ? byName : fault;
}

using TStatementsState = std::vector<std::vector<std::string>>;

TStatementsState StatementsState(const TTableFolder& Folder, const std::vector<std::string>& Tables) {
  TSessionOnFolder session(Folder);
  TStatementsState state;
  for (const std::string& table : Tables) state.push_back(StatementsTableState(session.Directory(), table));
  return state;
}

// A transaction appends to indexed tables through statements, each a
// cursor of its own closed after its appends (as row INSERTs do), so that
// at the COMMIT no cursor is open and the keys of the index by name are
// kept with the tables alone; the commit is made in a child killed at each
// of its writes in turn (in-place rewrites and appends of the data and
// index files, the journal's writes, links and deletions). After each kill
// two processes open the tables at once (one of them rolls a hot journal
// back), then a third: each finds every table old or every table new,
// whole, its indexes agreeing with a scan.
TEST_P(PendingKeysStatementsKilled, ACommitOfClosedStatementsKilledAtAnyWriteLeavesTheTablesOldOrNew) {
  const TStatementsKilledCase& c = GetParam();
  constexpr int kStatements = 4;
  constexpr int kRowsPerStatement = 30;
  std::vector<std::string> tables;
  for (int t = 0; t < c.Tables; ++t) tables.push_back("Keys" + std::to_string(t));
  TTableFolder folder, referenceFolder;
  std::mt19937 random(19);
  std::vector<std::string> files;
  std::vector<std::vector<std::uint8_t>> saved;
  {
    // Both folders get the same tables of 100 records; the reference then
    // takes the transaction's appends key by key, outside any transaction.
    TSessionOnFolder session(folder), reference(referenceFolder);
    std::vector<std::unique_ptr<TDataCursor>> cursors, references;
    for (const std::string& table : tables) {
      for (TSessionOnFolder* s : {&session, &reference}) {
        s->Close(s->Create(table, testutil::KeyTableParams(PendingShapeOf(icNone, false, false, 0))));
        auto cursor = std::make_unique<TDataCursor>(&s->Directory(), false);
        cursor->SetTableName(table);
        cursor->OpenCursor(false, false);
        (s == &session ? cursors : references).push_back(std::move(cursor));
      }
    }
    std::int32_t value = 1;
    for (std::size_t t = 0; t < tables.size(); ++t)
      for (int i = 0; i < 100; ++i, ++value) {
        const std::string name = PendingRandomName(random);
        testutil::AppendNameValue(*cursors[t], name, value);
        testutil::AppendNameValue(*references[t], name, value);
      }
    for (auto& cursor : cursors) cursor->CloseCursor(true);
    for (const std::string& table : tables)
      for (const char* extension : {".dat", ".idx"}) {
        files.push_back(table + extension);
        saved.push_back(testutil::ReadFileBytes(folder.File(files.back())));
      }
  }
  // The statements, table after table: names and the first value of each.
  struct TStatement {
    std::size_t Table;
    std::int32_t FirstValue;
    std::vector<std::string> Names;
  };
  std::vector<TStatement> statements;
  std::int32_t nextValue = 1000;
  for (int s = 0; s < kStatements; ++s)
    for (std::size_t t = 0; t < tables.size(); ++t) {
      TStatement statement{t, nextValue, {}};
      for (int i = 0; i < kRowsPerStatement; ++i) statement.Names.push_back(PendingRandomName(random));
      nextValue += kRowsPerStatement;
      statements.push_back(std::move(statement));
    }
  const TStatementsState before = StatementsState(folder, tables);
  {
    TSessionOnFolder reference(referenceFolder);
    std::vector<std::unique_ptr<TDataCursor>> cursors;
    for (const std::string& table : tables) {
      cursors.push_back(std::make_unique<TDataCursor>(&reference.Directory(), false));
      cursors.back()->SetTableName(table);
      cursors.back()->OpenCursor(false, false);
    }
    for (const TStatement& s : statements)
      for (std::size_t i = 0; i < s.Names.size(); ++i)
        testutil::AppendNameValue(*cursors[s.Table], s.Names[i], s.FirstValue + static_cast<std::int32_t>(i));
    for (auto& cursor : cursors) cursor->CloseCursor(true);
  }
  const TStatementsState after = StatementsState(referenceFolder, tables);
  ASSERT_NE(before, after);
  for (const auto& entries : after) ASSERT_FALSE(entries.empty() || entries[0].rfind("fault", 0) == 0);
  // 0: every table old, 1: every table new, 2: anything else.
  auto kindOf = [&](const TStatementsState& State) { return State == before ? 0 : State == after ? 1 : 2; };
  // The kind of state a process finds (a refusal while another process
  // rolls a journal back is tried again); 3: an error.
  auto readKind = [&] {
    for (int attempt = 0;; ++attempt) {
      try {
        const TStatementsState state = StatementsState(folder, tables);
        const int kind = kindOf(state);
        if (kind == 2)
          for (const auto& entries : state)
            std::fprintf(stderr, "reader %d: %zu entries%s%s\n", int(::getpid()), entries.size(),
                         entries.empty() ? "" : ", first ", entries.empty() ? "" : entries[0].c_str());
        return kind;
      } catch (const ETarvelEngineError& e) {
        if (!testutil::IsConcurrencyRefusal(e.ErrorCode) || attempt == 50) {
          std::fprintf(stderr, "reader %d: %s\n", int(::getpid()), e.what());
          return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  };

  int kills = 0;
  std::vector<std::string> notes;
  for (int killAt = 1; killAt <= 300; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    const int status = testutil::RunKilledAtWrite(
        killAt,
        [&] {
          for (std::size_t f = 0; f < files.size(); ++f) {
            testutil::WriteFileBytes(folder.File(files[f]), 0, saved[f]);
            testutil::TruncateFile(folder.File(files[f]), static_cast<std::int64_t>(saved[f].size()));
          }
          // What the readers of the last kill left of its journal goes: each
          // commit starts from the same files.
          for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
            if (entry.path().extension() == ".jnl") std::filesystem::remove(entry.path());
        },
        [&] {
          try {
            TSessionOnFolder session(folder);
            session.Directory().StartTransaction(false, nullptr);
            std::vector<TDataTable*> opened(tables.size(), nullptr);
            for (const TStatement& s : statements) {
              TDataCursor cursor(&session.Directory(), false);
              cursor.SetTableName(tables[s.Table]);
              cursor.OpenCursor(false, false);
              testutil::UseIndex(cursor, 0);
              for (std::size_t i = 0; i < s.Names.size(); ++i)
                testutil::AppendNameValue(cursor, s.Names[i], s.FirstValue + static_cast<std::int32_t>(i));
              opened[s.Table] = cursor.DataTable();
              cursor.CloseCursor(true);
            }
            // The closes put nothing in: the tables keep the keys.
            for (TDataTable* table : opened)
              if (table == nullptr || table->PendingKeyBytes() == 0) return 2;
            session.Directory().CommitTransaction(false, true, false);
          } catch (const ETarvelEngineError& e) {
            std::fprintf(stderr, "commit: %s\n", e.what());
            return 3;
          }
          return 0;
        },
        folder.File("notes.txt"), &notes);
    ASSERT_TRUE(status == 0 || status == 100) << "the child failed (" << status << "), it was not killed";
    // Two processes open the tables at once, then a third after them.
    testutil::TChild other([&](testutil::TChild&) { return 10 + readKind(); });
    const int here = readKind();
    const int there = other.Wait() - 10;
    const int last = readKind();
    EXPECT_TRUE(last == 0 || last == 1) << "a table is torn or unreadable (" << last << ")";
    EXPECT_EQ(here, last) << "this process, beside another";
    EXPECT_EQ(there, last) << "the other process";
    if (status == 0) {
      EXPECT_EQ(last, 1);
      break;
    }
    ++kills;
    if (::testing::Test::HasFailure()) break;
  }
  // Every step of the whole commit was a kill point, and the steps were
  // in-place rewrites and appends of both files of every table.
  if (::testing::Test::HasFailure()) return;
  EXPECT_EQ(static_cast<std::size_t>(kills), notes.size());
  for (const char* step : {"rewrite .dat", "write .dat", "rewrite .idx", "write .idx"})
    EXPECT_GE(std::count(notes.begin(), notes.end(), step), step[0] == 'r' ? c.Tables : 1) << step;
  std::printf("commit of closed statements over %d table(s): %d kills\n", c.Tables, kills);
}

INSTANTIATE_TEST_SUITE_P(Tables, PendingKeysStatementsKilled,
                         ::testing::Values(TStatementsKilledCase{"OneTable", 1},
                                           TStatementsKilledCase{"TwoTables", 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace tarvel
