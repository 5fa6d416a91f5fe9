// Adding and deleting indexes on a table with records: unique indexes over
// duplicates with and without a data-lost callback, a build stopped by the
// callback, progress, key sizes, deletion by name and of every index; after
// each, every index holds exactly one key per record.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/database/DataSession.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::ErrorOf;
using testutil::TItem;
using testutil::TItemsTable;

std::string FileBytes(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every index's tree checks and holds one key per record.
void ExpectConsistent(TDataCursor& Cursor) {
  const std::uint8_t saved = Cursor.IndexPos();
  for (std::uint8_t pos = 0; pos <= Cursor.IndexCount(); ++pos) {
    SCOPED_TRACE("index " + std::to_string(pos));
    Cursor.InternalSetIndexPos(pos);
    EXPECT_EQ(Cursor.CheckIndexTree(), Cursor.TotalRecordCount());
  }
  Cursor.InternalSetIndexPos(saved);
}

TIndexDefinition UniqueOnGrp() {
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, "UGrp");
  index.KeyFields[0] = testutil::iGrp;
  index.KeyUnique = 1;
  return index;
}

struct TDataLostLog {
  int Calls = 0;
  bool AnswerContinue = true;
  bool AnswerStopAsking = false;
  std::vector<std::string> Context;
};

bool LogDataLost(TClientData ClientData, TDataLossCause Cause, const std::string& ContextInfo,
                 bool& Continue, bool& StopAsking) {
  auto* log = static_cast<TDataLostLog*>(ClientData);
  ++log->Calls;
  EXPECT_EQ(Cause, dlKeyViolation);
  log->Context.push_back(ContextInfo);
  Continue = log->AnswerContinue;
  StopAsking = log->AnswerStopAsking;
  return true;
}

class DataCursorIndexes : public ::testing::Test {
 protected:
  void SetUp() override { table = std::make_unique<TItemsTable>(testutil::GenerateItems(120, 9)); }
  std::set<std::int32_t> Groups() {
    std::set<std::int32_t> groups;
    for (const TItem& item : table->Items()) groups.insert(item.Grp);
    return groups;
  }
  std::unique_ptr<TItemsTable> table;
};

TEST_F(DataCursorIndexes, UniqueIndexOverDuplicatesWithoutCallbackIsRefused) {
  TDataCursor& cursor = table->Cursor();
  const std::int32_t records = cursor.TotalRecordCount();
  const std::uint8_t indexes = cursor.IndexCount();
  TIndexDefinition index = UniqueOnGrp();
  EXPECT_EQ(ErrorOf([&] { cursor.AddSecondaryIndex(index, false, false, false); }),
            TARVEL_KEYVIOL);
  EXPECT_EQ(cursor.TotalRecordCount(), records);
  EXPECT_EQ(cursor.IndexCount(), indexes);
  EXPECT_EQ(static_cast<std::int32_t>(table->Ids().size()), records);
  ExpectConsistent(cursor);
}

TEST_F(DataCursorIndexes, CallbackThatGoesOnRemovesTheViolatingRecords) {
  TDataCursor& cursor = table->Cursor();
  TDataLostLog log;
  cursor.SetDataLostCallback(&log, &LogDataLost);
  TIndexDefinition index = UniqueOnGrp();
  cursor.AddSecondaryIndex(index, false, false, true);
  const auto groups = Groups();
  EXPECT_EQ(cursor.TotalRecordCount(), static_cast<std::int32_t>(groups.size()));
  EXPECT_EQ(log.Calls, static_cast<int>(table->Items().size() - groups.size()));
  EXPECT_EQ(log.Context.front(), "UGrp");
  ExpectConsistent(cursor);
  // The first record of each group stays.
  std::set<std::int32_t> kept;
  for (std::int32_t id : table->Ids()) kept.insert(id);
  std::set<std::int32_t> expected;
  std::set<std::int32_t> seen;
  for (std::size_t i = 0; i < table->Items().size(); ++i)
    if (seen.insert(table->Items()[i].Grp).second) expected.insert(static_cast<int>(i + 1));
  EXPECT_EQ(kept, expected);
}

TEST_F(DataCursorIndexes, StopAskingAndSuppressingAskOnceOrNever) {
  struct TCase {
    const char* Name;
    bool Callback;
    bool StopAsking;
    bool Suppress;
    int Calls;
  };
  for (const TCase& c : {TCase{"StopAsking", true, true, false, 1},
                         TCase{"SuppressKeyViolation", false, false, true, 0}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    TDataCursor& cursor = table->Cursor();
    TDataLostLog log;
    log.AnswerStopAsking = c.StopAsking;
    if (c.Callback) cursor.SetDataLostCallback(&log, &LogDataLost);
    TIndexDefinition index = UniqueOnGrp();
    cursor.AddSecondaryIndex(index, c.Suppress, false, true);
    EXPECT_EQ(log.Calls, c.Calls);
    EXPECT_EQ(cursor.TotalRecordCount(), static_cast<std::int32_t>(Groups().size()));
    ExpectConsistent(cursor);
  }
}

TEST_F(DataCursorIndexes, BuildStoppedByTheCallbackLeavesTheTableAsItWas) {
  TDataCursor& cursor = table->Cursor();
  // Go on for the first violations, then stop: nothing is removed.
  struct TStopLater {
    int Calls = 0;
  } stop;
  cursor.SetDataLostCallback(&stop, [](TClientData Data, TDataLossCause, const std::string&,
                                       bool& Continue, bool&) {
    Continue = ++static_cast<TStopLater*>(Data)->Calls < 5;
    return true;
  });
  const std::int32_t records = cursor.TotalRecordCount();
  const std::uint8_t indexes = cursor.IndexCount();
  TDataTable& shared = *cursor.DataTable();
  const std::filesystem::path folder = table->Folder().Native();
  std::string indexName;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".idx") indexName = entry.path().string();
  ASSERT_FALSE(indexName.empty());
  shared.FlushBuffers(false, false, false, false, false);
  const std::string indexBefore = FileBytes(indexName);
  TIndexDefinition index = UniqueOnGrp();
  cursor.AddSecondaryIndex(index, false, false, true);
  EXPECT_EQ(stop.Calls, 5);
  EXPECT_EQ(cursor.IndexCount(), indexes);
  EXPECT_EQ(cursor.TotalRecordCount(), records);
  EXPECT_EQ(static_cast<std::int32_t>(table->Ids().size()), records);
  ExpectConsistent(cursor);
  // Nothing of the stopped build is left to be written, nor a copy of
  // the index file beside it.
  shared.FlushBuffers(false, false, false, false, false);
  EXPECT_EQ(FileBytes(indexName), indexBefore);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".ibk") << entry.path();
}

TEST(DataCursorIndexProgress, ReportedAtEachStepAndOnceAtTheEnd) {
  TItemsTable table(testutil::GenerateItems(1000, 3));
  TDataCursor& cursor = table.Cursor();
  table.Session().Session().SetProgress(10);
  std::vector<std::uint16_t> reported;
  cursor.SetProgressCallback(&reported, [](TClientData Data, std::uint16_t Percent) {
    static_cast<std::vector<std::uint16_t>*>(Data)->push_back(Percent);
    return true;
  });
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, "ByActive");
  index.KeyFields[0] = testutil::iActive;
  cursor.AddSecondaryIndex(index, false, true, false);
  EXPECT_EQ(reported, (std::vector<std::uint16_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  ExpectConsistent(cursor);
}

// The build reads the records in runs straight from the file, after
// writing what the cache held: changes made just before it, still in the
// cache of the exclusive table, must give the keys. Every Grp becomes
// 1000 - ID, then an index on Grp must list the records by ID from the
// highest down and hold each record's key as the record now stands.
TEST(DataCursorIndexBuild, ChangesJustMadeGiveTheKeys) {
  TItemsTable table(testutil::GenerateItems(400, 5));
  TDataCursor& cursor = table.Cursor();
  cursor.SetIndexName("");
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), true), 0);
    const std::int32_t grp = 1000 - table.IdOf(buffer.data());
    cursor.PutField(testutil::iGrp, buffer.data(), &grp, false, false);
    cursor.ModifyRecord(buffer.data(), true, false, false);
  }
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, "ByGrp");
  index.KeyFields[0] = testutil::iGrp;
  cursor.AddSecondaryIndex(index, false, false, false);
  ExpectConsistent(cursor);

  cursor.SetIndexName("ByGrp");
  std::vector<std::int32_t> ids;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    ids.push_back(table.IdOf(buffer.data()));
    TDataCursor::TKeyBuffer key{};
    cursor.GetKeyValues(buffer.data(), key.data());
    EXPECT_TRUE(cursor.VerifyIndexKey(key.data(), cursor.PhysicalRecordNumber()))
        << "record " << ids.back();
  }
  std::vector<std::int32_t> expected;
  for (std::int32_t id = 400; id >= 1; --id) expected.push_back(id);
  EXPECT_EQ(ids, expected);
}

// The text dump of an index without its page numbers (the pages of two
// trees of the same shape may be numbered differently): the page kinds,
// key counts and sizes, keys, and the record numbers of the leaves, in the
// dump's order (each inner page before its children).
std::string DumpWithoutPageNumbers(TDataCursor& Cursor, std::uint8_t IndexPos) {
  const std::string dump = Cursor.DumpIndex(IndexPos);
  std::string result;
  bool inner = false;
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t end = dump.find("\r\n", at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    at = end + 2;
    if (const std::size_t hash = line.find("Page # "); hash != std::string::npos) {
      inner = line.rfind("Root Page", 0) == 0 || line.rfind("Internal Page", 0) == 0;
      line.erase(hash + 7);
    } else if (inner && line.rfind("Row/Page Pointer: ", 0) == 0) {
      line = "Row/Page Pointer: child";
    }
    result += line + "\n";
  }
  return result;
}

// A non-unique key build inserts the keys of an empty index in key order
// without searching the pages (each lies above every key so far), filling
// the last leaf between splits and raising the lower-key counts above it
// together: the tree must be the one that inserting the same keys one by
// one gives, for each leaf compression (whose leaves overflow by their
// packed size) and without key statistics. Pages of 1,024 bytes make a
// tree of three levels; the keys come in an order other than the
// records', many sharing their first eight bytes.
struct TBuildCase {
  const char* Name;
  std::uint8_t Compression;
  bool NoKeyStatistics;
};

class DataCursorIndexBuildTree : public ::testing::TestWithParam<TBuildCase> {};

// Builds index (Name, Grp) with Compression and key statistics as asked
// over Items and expects the tree that inserting the same keys one by one
// in key order gives.
void ExpectTreeOfKeyByKeyInsertion(const std::vector<TItem>& items, std::uint8_t Compression,
                                   bool NoKeyStatistics) {
  TIndexDefinition index{};
  SetShortString(index.IndexName, kMaxIndexNameLength, "ByNameGrp");
  index.KeyFields[0] = testutil::iName;
  index.KeyFields[1] = testutil::iGrp;
  index.KeyCompressionType = Compression;
  index.NoKeyStatistics = NoKeyStatistics ? 1 : 0;

  TItemsTable table(items, 1024, true, 0, false);
  TDataCursor& cursor = table.Cursor();
  TIndexDefinition built = index;
  cursor.AddSecondaryIndex(built, false, false, false);
  ExpectConsistent(cursor);
  std::int32_t internalCount = 0, externalCount = 0, keys = 0;
  std::int64_t internalSpace = 0, externalSpace = 0;
  cursor.GetIndexSpaceStats(1, internalCount, internalSpace, externalCount, externalSpace, keys);
  // Leaf entries: every entry less the inner ones.
  EXPECT_EQ(keys - internalSpace / (cursor.GetIndexDefinition(1).KeySize + 8), 3000);
  EXPECT_GE(internalCount, 3);  // a root above inner pages above the leaves

  // The reference: the same index on the same records, its pages freed
  // and its keys inserted again one by one in key order (equal keys in
  // record order, as the build takes them).
  TItemsTable same(items, 1024, true, 0, false);
  TDataCursor& other = same.Cursor();
  TIndexDefinition again = index;
  other.AddSecondaryIndex(again, false, false, false);
  other.InternalSetIndexPos(1);
  const std::int32_t keySize = other.KeySize();
  std::vector<std::pair<std::vector<std::uint8_t>, std::int32_t>> sorted;
  for (std::int32_t number = 1; number <= other.TotalRecordCount(); ++number) {
    TRecord* record = nullptr;
    ASSERT_TRUE(other.GetRecord(number, false, 0, record, true));
    TDataCursor::TKeyBuffer key{};
    other.GetKeyValues(record->Buffer(), key.data());
    other.PutRecord(record);
    sorted.emplace_back(std::vector<std::uint8_t>(key.begin(), key.begin() + keySize), number);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& A, const auto& B) {
    return other.CompareKeys(A.first.data(), B.first.data(), keySize) < 0;
  });
  other.FreeIndexPages(other.GetRootPageNumber());
  other.SetRootPageNumber(0);
  for (const auto& [key, number] : sorted) other.InsertKey(key.data(), number);
  EXPECT_EQ(other.CheckIndexTree(), 3000);
  EXPECT_EQ(DumpWithoutPageNumbers(cursor, 1), DumpWithoutPageNumbers(other, 1));
}

TEST_P(DataCursorIndexBuildTree, TreeIsTheOneKeyByKeyInsertionGives) {
  const TBuildCase& c = GetParam();
  std::vector<TItem> items = testutil::GenerateItems(3000, 8);
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].Name = std::string(1, static_cast<char>('a' + (i * 7919) % 26)) +
                    (i % 2 == 0 ? "-group-" : "") +
                    std::to_string(100000 - static_cast<std::int64_t>(i) * 13 % 9973);
  ExpectTreeOfKeyByKeyInsertion(items, c.Compression, c.NoKeyStatistics);
}

// The keys of a build are sorted eight bytes at a time, large runs a byte
// at a time: keys that all share their first bytes, runs of hundreds of
// keys alike in their first sixteen bytes, keys that differ only in their
// last bytes, and records already in key order must all come out in key
// order, equal names in the order of Grp and then of the records.
TEST(DataCursorIndexBuildSort, KeysSharingLongPrefixesOrAlreadyInOrder) {
  struct TNames {
    const char* Name;
    std::string (*Make)(std::size_t);
  };
  const TNames cases[] = {
      {"SharedPrefixFewNames",
       [](std::size_t i) { return "shared-prefix-" + std::to_string(i * 7 % 500); }},
      {"DifferInTheLastByte",
       [](std::size_t i) {
         return std::string("same-sixteen-by-") + static_cast<char>('a' + (i * 11) % 26);
       }},
      {"InOrder",
       [](std::size_t i) {
         std::string digits = std::to_string(100000 + i);
         return "k" + digits;
       }},
  };
  for (const TNames& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TItem> items = testutil::GenerateItems(3000, 8);
    for (std::size_t i = 0; i < items.size(); ++i) items[i].Name = c.Make(i);
    ExpectTreeOfKeyByKeyInsertion(items, icFull, false);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, DataCursorIndexBuildTree,
    ::testing::Values(TBuildCase{"Plain", icNone, false},
                      TBuildCase{"DuplicateBytes", icDuplicateByte, false},
                      TBuildCase{"TrailingBytes", icTrailingByte, false},
                      TBuildCase{"Full", icFull, false},
                      TBuildCase{"FullNoKeyStatistics", icFull, true}),
    [](const ::testing::TestParamInfo<TBuildCase>& Info) { return std::string(Info.param.Name); });

TEST_F(DataCursorIndexes, KeySizesOutsideTheLimitsAreRefused) {
  TDataCursor& cursor = table->Cursor();
  TIndexDefinition empty{};
  SetShortString(empty.IndexName, kMaxIndexNameLength, "Empty");
  EXPECT_EQ(ErrorOf([&] { cursor.AddSecondaryIndex(empty, false, false, false); }),
            TARVEL_INVALIDKEY);
  TIndexDefinition wide{};
  SetShortString(wide.IndexName, kMaxIndexNameLength, "Wide");
  for (int i = 0; i < 20; ++i) wide.KeyFields[i] = testutil::iName;
  EXPECT_EQ(ErrorOf([&] { cursor.AddSecondaryIndex(wide, false, false, false); }),
            TARVEL_INVALIDKEY);
}

TEST_F(DataCursorIndexes, DeletingByNameAndDeletingAll) {
  TDataCursor& cursor = table->Cursor();
  const std::uint8_t count = cursor.IndexCount();
  cursor.DeleteIndex("  bynameci ");
  EXPECT_EQ(cursor.IndexCount(), count - 1);
  // The later indexes moved down one place.
  EXPECT_EQ(cursor.FindIndexPos("ByGrpQty", false), testutil::ixByGrpQty - 1);
  EXPECT_FALSE(cursor.IndexExists("ByNameCI"));
  ExpectConsistent(cursor);
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteIndex("Nothing"); }), TARVEL_INVALIDINDEXNAME);
  cursor.DeleteAllIndexes();
  EXPECT_EQ(cursor.IndexCount(), 0);
  EXPECT_TRUE(cursor.AutoPrimaryIndex());
  cursor.SetIndexName("");
  EXPECT_EQ(cursor.IndexPos(), kPrimaryIndexPos);
  EXPECT_EQ(static_cast<std::int32_t>(table->Ids().size()), cursor.TotalRecordCount());
  ExpectConsistent(cursor);
}

TEST(DataCursorIndexDiagnostics, DumpStatsAndChecks) {
  TItemsTable empty({});
  EXPECT_EQ(empty.Cursor().DumpIndex(testutil::ixByName), "");

  TItemsTable table(testutil::GenerateItems(300, 4));
  TDataCursor& cursor = table.Cursor();
  const std::string dump = cursor.DumpIndex(testutil::ixByGrpQty);
  EXPECT_EQ(dump.rfind("\r\n\r\nRoot Page # ", 0), 0u);
  EXPECT_NE(dump.find("External Page # "), std::string::npos);
  std::int32_t internalCount = 0, externalCount = 0, keys = 0;
  std::int64_t internalSpace = 0, externalSpace = 0;
  cursor.GetIndexSpaceStats(testutil::ixByGrpQty, internalCount, internalSpace, externalCount,
                            externalSpace, keys);
  EXPECT_EQ(keys - internalSpace / (cursor.GetIndexDefinition(testutil::ixByGrpQty).KeySize + 8),
            cursor.TotalRecordCount());
  EXPECT_GE(internalCount, 1);
  EXPECT_GE(externalCount, 2);
  std::int32_t freeInternal = 0, freeExternal = 0;
  std::int64_t freeInternalSpace = 0, freeExternalSpace = 0;
  cursor.GetIndexFreeSpaceStats(testutil::ixByGrpQty, freeInternal, freeInternalSpace,
                                freeExternal, freeExternalSpace);
  EXPECT_EQ(freeExternal, externalCount);
  EXPECT_EQ(freeExternalSpace + externalSpace,
            std::int64_t{externalCount} * cursor.IndexPageBufferSize());
  cursor.InternalSetIndexPos(testutil::ixByGrpQty);
  EXPECT_TRUE(cursor.VerifyIndexPage(cursor.GetRootPageNumber(), nullptr,
                                     cursor.TotalRecordCount()));
  EXPECT_FALSE(cursor.VerifyIndexPage(cursor.GetRootPageNumber(), nullptr,
                                      cursor.TotalRecordCount() + 1));
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  TDataCursor::TKeyBuffer key{};
  cursor.GetKeyValues(buffer.data(), key.data());
  const std::int32_t number = cursor.PhysicalRecordNumber();
  EXPECT_TRUE(cursor.VerifyIndexKey(key.data(), number));
  EXPECT_FALSE(cursor.VerifyIndexKey(key.data(), number + 1));
}

}  // namespace
}  // namespace tarvel
