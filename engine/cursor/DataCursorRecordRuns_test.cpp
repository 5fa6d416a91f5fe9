// ReadNextRecords: blocks of the records a cursor shows, read around the
// cache in runs, hold exactly what GetNextRecord reads one record at a
// time, in every order, range and filter, with the newest copies of some
// records only in the cache, and when another session changes the table
// between two blocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/DataCursorItems_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/IndexFormat.h"

namespace tarvel {
namespace {

using testutil::TItem;
using testutil::TItemsTable;
using TRecords = std::vector<std::vector<std::uint8_t>>;

// The records Cursor shows from its beginning, one GetNextRecord each.
TRecords OneByOne(TDataCursor& Cursor) {
  TRecords records;
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(buffer.data()) == 0) records.push_back(buffer);
  return records;
}

// The records ReadNextRecords hands out from Cursor's position on, Block
// records a call, until the end. Each call fills its block, except the
// last one, which reports the end.
TRecords InBlocks(TDataCursor& Cursor, std::int32_t Block) {
  TRecords records;
  const std::size_t size = static_cast<std::size_t>(Cursor.RecordSize());
  std::vector<std::uint8_t> block(static_cast<std::size_t>(Block) * size);
  for (;;) {
    std::int32_t count = Block;
    const std::uint16_t result = Cursor.ReadNextRecords(count, block.data());
    EXPECT_TRUE(result == 0 ? count == Block : result == TARVEL_EOF && count < Block)
        << "result " << result << ", " << count << " of " << Block;
    // A full block leaves the cursor on its last record, as the reads of
    // one record at a time leave it.
    if (result == 0 && count > 0) {
      const std::uint8_t* last = block.data() + static_cast<std::size_t>(count - 1) * size;
      EXPECT_EQ(std::memcmp(Cursor.CurrentRecordBuffer(), last, size), 0)
          << "the current record after a block of " << Block;
    }
    for (std::int32_t i = 0; i < count; ++i)
      records.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(i * size),
                           block.begin() + static_cast<std::ptrdiff_t>((i + 1) * size));
    if (result != 0) return records;
  }
}

// Walks the cursor's records in record-ID order and applies Change to
// every Every-th one.
template <typename TChange>
void ChangeEvery(TDataCursor& Cursor, int Every, TChange Change) {
  testutil::UseIndex(Cursor, kPrimaryIndexPos);
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  for (int k = 1; Cursor.GetNextRecord(buffer.data()) == 0; ++k)
    if (k % Every == 0) Change(buffer.data());
}

// Items with holes: every tenth record deleted, then new ones appended
// into the freed slots (so that record-ID order runs backwards in the
// file at its end). With ChangedInCache, every seventh record then gets
// another quantity, which an exclusive cursor keeps in its cache.
void Prepare(TItemsTable& Table, bool ChangedInCache) {
  TDataCursor& cursor = Table.Cursor();
  ChangeEvery(cursor, 10, [&](std::uint8_t* Record) { cursor.DeleteRecord(Record, false); });
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  for (const TItem& item : testutil::GenerateItems(120, 77)) {
    testutil::PutItem(cursor, buffer.data(), item);
    cursor.AppendRecord(buffer.data(), true, true, false, false, false);
  }
  if (!ChangedInCache) return;
  ChangeEvery(cursor, 7, [&](std::uint8_t* Record) {
    ASSERT_EQ(cursor.GetCurrentRecord(Record, true), 0);
    const std::int32_t qty = 1000;
    cursor.PutField(testutil::iQty, Record, &qty, false, false);
    cursor.ModifyRecord(Record, true, false, false);
  });
}

struct TShownCase {
  const char* Name;
  std::uint8_t Index;
  const char* Filter;  // null: none
  bool Range;          // groups 3 to 5 of ByGrpQty
};

TEST(DataCursorRecordRuns, BlocksHoldTheRecordsReadOneByOne) {
  const std::vector<TShownCase> cases = {
      {"record-ID order", kPrimaryIndexPos, nullptr, false},
      {"by name", testutil::ixByName, nullptr, false},
      {"record-ID order, filtered", kPrimaryIndexPos, "Grp < 5", false},
      {"by price, filtered", testutil::ixByPrice, "Active", false},
      {"physical order", kNoIndexPos, nullptr, false},
      {"physical order, filtered", kNoIndexPos, "Grp <> 3", false},
      {"range", testutil::ixByGrpQty, nullptr, true},
      {"range, filtered", testutil::ixByGrpQty, "Qty > 0", true},
  };
  for (const bool exclusive : {false, true}) {
    TItemsTable table(testutil::GenerateItems(1500, 5), 1024, exclusive);
    Prepare(table, exclusive);
    TDataCursor& cursor = table.Cursor();
    for (const TShownCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (exclusive ? ", exclusive" : ", shared"));
      testutil::UseIndex(cursor, c.Index);
      TFilter* filter = nullptr;
      if (c.Filter != nullptr) {
        cursor.AddFilter(nullptr, c.Filter, nullptr, true, nullptr, false, true, false, false,
                         filter);
        cursor.ActivateFilter(filter);
      }
      if (c.Range) {
        TItem low, high;
        low.Grp = 3;
        high.Grp = 5;
        const auto begin = table.Buffer(low);
        const auto end = table.Buffer(high);
        cursor.SetRange(false, begin.data(), 1, end.data(), 1);
      }
      const TRecords expected = OneByOne(cursor);
      ASSERT_GT(expected.size(), 100u);
      for (const std::int32_t block : {1, 2, 3, 7, 5000}) {
        SCOPED_TRACE(block);
        cursor.SetToBegin();
        const TRecords read = InBlocks(cursor, block);
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t i = 0; i < read.size(); ++i)
          ASSERT_EQ(read[i], expected[i]) << "record " << i;
      }
      if (c.Range) cursor.ClearRange();
      if (filter != nullptr) cursor.DropFilter(filter, false);
    }
  }
}

// A range of record IDs read in record-ID order, where the records of a
// leaf lie in the file one after the other: the blocks end where the range
// ends, also amid a leaf whose following records a run holds.
TEST(DataCursorRecordRuns, BlocksEndWhereTheRangeEnds) {
  TItemsTable table(testutil::GenerateItems(1500, 5), 1024, false);
  TDataCursor& cursor = table.Cursor();
  testutil::UseIndex(cursor, kPrimaryIndexPos);
  std::vector<std::uint8_t> begin(cursor.RecordSize() + 1, 0);
  std::vector<std::uint8_t> end(cursor.RecordSize() + 1, 0);
  for (const auto& [low, high] : {std::pair{100, 300}, std::pair{1, 37}, std::pair{777, 1401}}) {
    SCOPED_TRACE(testing::Message() << low << " to " << high);
    TDataCursor::PutRecordID(low, begin.data());
    TDataCursor::PutRecordID(high, end.data());
    cursor.SetRange(false, begin.data(), 1, end.data(), 1);
    std::vector<std::int32_t> expected;
    for (std::int32_t id = low; id <= high; ++id) expected.push_back(id);
    for (const std::int32_t block : {2, 7, 5000}) {
      SCOPED_TRACE(block);
      cursor.SetToBegin();
      std::vector<std::int32_t> read;
      for (const auto& record : InBlocks(cursor, block))
        read.push_back(TDataCursor::GetRecordID(record.data()));
      EXPECT_EQ(read, expected);
    }
    cursor.ClearRange();
  }
}

// A cursor whose filters stay in effect through their bitmap alone, none
// of them active (as for a query's result that left physical order for an
// index without its filters being looked at again): its blocks show the
// records of the bitmap only, as its steps one at a time do.
TEST(DataCursorRecordRuns, BlocksShowTheRecordsOfTheFilterBitmap) {
  TItemsTable table(testutil::GenerateItems(1500, 5), 1024, false);
  TDataCursor& cursor = table.Cursor();
  testutil::UseIndex(cursor, kPrimaryIndexPos);
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, "Grp <> 3", nullptr, true, nullptr, false, true, false, false,
                   filter);
  cursor.ActivateFilter(filter);
  // The filter set aside behind the cursor's back: its bitmap stays.
  filter->Deactivate();
  ASSERT_TRUE(cursor.FiltersInEffect());
  const TRecords expected = OneByOne(cursor);
  ASSERT_GT(expected.size(), 100u);
  ASSERT_LT(expected.size(), 1500u);
  for (const std::int32_t block : {2, 7, 5000}) {
    SCOPED_TRACE(block);
    cursor.SetToBegin();
    const TRecords read = InBlocks(cursor, block);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], expected[i]) << "record " << i;
  }
  cursor.DropFilter(filter, false);
}

// A filter whose answer the program changes after the cursor built its
// bitmap: the records it now turns away are found only when the block
// reaches them, in the middle of a leaf's run. Each such record is the one
// a block reaches at its last slot, which the record after it then takes;
// the cursor's current record after each block is that last record,
// whatever it read on the way.
struct TTurnedAway {
  std::set<std::int32_t> Ids;
};

bool NotTurnedAway(TClientData ClientData, std::int32_t, std::uint8_t* RecordBuffer,
                   std::int32_t) {
  const auto& turned = *static_cast<const TTurnedAway*>(ClientData);
  return turned.Ids.count(TDataCursor::GetRecordID(RecordBuffer)) == 0;
}

TEST(DataCursorRecordRuns, RecordsTurnedAwayWithinABlockLeaveTheLastOneCurrent) {
  const std::int32_t block = 10;
  // Shared: the records the cursor wrote do not all stay in its cache, so
  // that the blocks read most of them in runs.
  TItemsTable table(testutil::GenerateItems(400, 11), 1024, false);
  TDataCursor& cursor = table.Cursor();
  testutil::UseIndex(cursor, kPrimaryIndexPos);
  TTurnedAway turned;
  TFilter* filter = nullptr;
  cursor.AddFilter(&turned, "", nullptr, false, &NotTurnedAway, false, false, false, false,
                   filter);
  cursor.ActivateFilter(filter);
  // Built with every record shown. From now on the record that the k-th
  // block (k = 2, 3, ...) reaches at its last slot is turned away: the
  // blocks before it took (k - 1) * block records and passed over k - 2,
  // so it is record k * (block + 1) - 2, and the one after it takes the
  // last slot.
  for (std::int32_t k = 2; k <= 30; ++k) turned.Ids.insert(k * (block + 1) - 2);
  const std::size_t size = static_cast<std::size_t>(cursor.RecordSize());
  std::vector<std::uint8_t> records(static_cast<std::size_t>(block) * size);
  std::vector<std::uint8_t> current(size);
  std::vector<std::int32_t> read;
  cursor.SetToBegin();
  for (;;) {
    std::int32_t count = block;
    const std::uint16_t result = cursor.ReadNextRecords(count, records.data());
    for (std::int32_t i = 0; i < count; ++i)
      read.push_back(TDataCursor::GetRecordID(records.data() + static_cast<std::size_t>(i) * size));
    if (result != 0) break;
    ASSERT_EQ(count, block);
    ASSERT_EQ(cursor.GetCurrentRecord(current.data(), false), 0);
    const std::uint8_t* last = records.data() + static_cast<std::size_t>(block - 1) * size;
    ASSERT_EQ(TDataCursor::GetRecordID(current.data()), TDataCursor::GetRecordID(last))
        << "after the block ending at record " << read.size();
    ASSERT_EQ(std::memcmp(current.data(), last, size), 0);
  }
  std::vector<std::int32_t> expected;
  for (std::int32_t id = 1; id <= 400; ++id)
    if (turned.Ids.count(id) == 0) expected.push_back(id);
  EXPECT_EQ(read, expected);
  cursor.DropFilter(filter, false);
}

// An enciphered table, read in blocks by another session that has never
// read its records: the records come deciphered, as one at a time.
TEST(DataCursorRecordRuns, EncipheredRecordsComeDeciphered) {
  testutil::TTableFolder folder;
  testutil::TSessionOnFolder writerSession(folder);
  const std::string password = "secreto";
  testutil::CreateEveryTypeTable(writerSession.Directory(), "Every", password);
  TDataCursor writer(&writerSession.Directory(), false);
  writer.SetTableName("Every");
  writer.OpenCursor(false, false);
  for (std::int32_t k = 1; k <= 300; ++k)
    testutil::WriteRecord(writer, [&](std::uint8_t* Record) {
      const std::string name = "name " + std::to_string(k * 7);
      writer.PutField(testutil::fName, Record, name.c_str(), false, false);
      writer.PutField(testutil::fNumber, Record, &k, false, false);
    });
  writer.CloseCursor(true);

  testutil::TSessionOnFolder readerSession(folder);
  readerSession.Session().AddPassword(password);
  TDataCursor reader(&readerSession.Directory(), false);
  reader.SetTableName("Every");
  reader.SetSourceTable(true);  // physical order: the records were written without keys
  reader.OpenCursor(false, false);
  reader.SetToBegin();
  // In blocks first, so that no record is in the reader's cache yet.
  const TRecords read = InBlocks(reader, 64);
  const TRecords expected = OneByOne(reader);
  ASSERT_EQ(expected.size(), 300u);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], expected[i]) << "record " << i;
  std::int32_t number = 0;
  bool blank = true;
  reader.GetField(testutil::fNumber, read[299].data(), &number, blank);
  EXPECT_FALSE(blank);
  EXPECT_EQ(number, 300);
  reader.CloseCursor(true);
}

// Another session deletes, changes and appends records past the first
// block: the next blocks go on from the last record handed out and show
// the table as it is now.
TEST(DataCursorRecordRuns, ChangesBetweenBlocksAreSeen) {
  testutil::TTableFolder folder;
  testutil::TSessionOnFolder maker(folder);
  maker.Close(maker.Create("Items", testutil::ItemsTableParams()));
  auto open = [](testutil::TSessionOnFolder& Session) {
    auto cursor = std::make_unique<TDataCursor>(&Session.Directory(), false);
    cursor->SetTableName("Items");
    cursor->OpenCursor(false, false);
    testutil::UseIndex(*cursor, kPrimaryIndexPos);
    return cursor;
  };
  testutil::TSessionOnFolder ours(folder);
  auto cursor = open(ours);
  std::vector<std::uint8_t> buffer(cursor->RecordSize());
  for (const TItem& item : testutil::GenerateItems(1200, 9)) {
    testutil::PutItem(*cursor, buffer.data(), item);
    cursor->AppendRecord(buffer.data(), true, true, false, false, false);
  }
  cursor->SetToBegin();
  const std::int32_t first = 100;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(first) * buffer.size());
  std::int32_t count = first;
  ASSERT_EQ(cursor->ReadNextRecords(count, block.data()), 0);
  ASSERT_EQ(count, first);
  const std::int32_t lastId =
      TDataCursor::GetRecordID(block.data() + static_cast<std::size_t>(first - 1) * buffer.size());
  {
    testutil::TSessionOnFolder other(folder);
    auto theirs = open(other);
    ChangeEvery(*theirs, 9, [&](std::uint8_t* Record) {
      if (TDataCursor::GetRecordID(Record) % 2 == 0) {
        theirs->DeleteRecord(Record, false);
        return;
      }
      ASSERT_EQ(theirs->GetCurrentRecord(Record, true), 0);
      const std::int32_t qty = -7;
      theirs->PutField(testutil::iQty, Record, &qty, false, false);
      theirs->ModifyRecord(Record, true, false, false);
    });
    for (const TItem& item : testutil::GenerateItems(30, 10)) {
      testutil::PutItem(*theirs, buffer.data(), item);
      theirs->AppendRecord(buffer.data(), true, true, false, false, false);
    }
    theirs->CloseCursor(true);
  }
  TRecords expected;
  {
    auto fresh = open(ours);
    for (auto& record : OneByOne(*fresh))
      if (TDataCursor::GetRecordID(record.data()) > lastId) expected.push_back(record);
    fresh->CloseCursor(true);
  }
  const TRecords rest = InBlocks(*cursor, 64);
  ASSERT_EQ(rest.size(), expected.size());
  for (std::size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], expected[i]) << "record " << i;
  cursor->CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
