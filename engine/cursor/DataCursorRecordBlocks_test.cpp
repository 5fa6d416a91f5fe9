// Record blocks: block reads from every starting point, and refresh, add,
// update and delete reporting each record's own outcome in its status byte
// while another session changes the table.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::TSessionOnFolder;
using testutil::TTableFolder;

// A cursor on "Keys" in record-ID order (the order of appending).
struct TKeysCursor {
  // Session is declared before Cursor, so its directory exists when the cursor is built on it and
  // outlives the cursor at destruction.
  TKeysCursor(const TTableFolder& Folder) : Session(Folder), Cursor(&Session.Directory(), false) {
    Cursor.SetTableName("Keys");
    Cursor.OpenCursor(false, false);
    testutil::UseIndex(Cursor, 0);
  }
  // The cursor is closed in the destructor body, while both members are still alive.
  ~TKeysCursor() { Cursor.CloseCursor(true); }
  TSessionOnFolder Session;
  TDataCursor Cursor;
};

// A block of Slots records and bookmarks.
struct TRecordBlock {
  // The vector sizes are computed from RecordSize and BookmarkSize, so these two must stay
  // declared ahead of the vectors: members initialise in declaration order.
  TRecordBlock(TDataCursor& Cursor, std::int32_t Slots)
      : RecordSize(Cursor.RecordSize()),
        BookmarkSize(Cursor.BookmarkSize()),
        Records(static_cast<std::size_t>(Slots) * RecordSize),
        Bookmarks(static_cast<std::size_t>(Slots) * BookmarkSize) {}
  // Slots count from 1 and lie end to end, so slot 3 starts 2 * RecordSize bytes in. Nothing
  // checks the range; the caller keeps Slot between 1 and the number of slots.
  std::uint8_t* Record(std::int32_t Slot) { return Records.data() + (Slot - 1) * RecordSize; }
  std::uint8_t* Bookmark(std::int32_t Slot) { return Bookmarks.data() + (Slot - 1) * BookmarkSize; }
  // The first byte of a record is its outcome. After a refresh or an add 0 means success, while
  // after a delete a record that was removed carries 1.
  std::uint8_t Status(std::int32_t Slot) { return Record(Slot)[0]; }
  // An error code overlays the four bytes after the status byte, so it is only worth reading when
  // the status reports a failure. That offset is not aligned for an integer, hence the memcpy.
  std::int32_t Code(std::int32_t Slot) {
    std::int32_t code = 0;
    std::memcpy(&code, Record(Slot) + 1, 4);
    return code;
  }
  std::int32_t RecordSize;
  std::int32_t BookmarkSize;
  std::vector<std::uint8_t> Records;
  std::vector<std::uint8_t> Bookmarks;
};

class RecordBlocks : public ::testing::Test {
 protected:
  // Each test gets a table of its own with six records: record numbers 1 to 6 hold the values 10
  // to 60, so record n holds 10 * n. The expected lists in the tests rest on this.
  void SetUp() override {
    TSessionOnFolder maker(folder);
    testutil::TKeyTableShape keyTable;
    // The index on Value is what makes a second 10 a key violation in the add test.
    keyTable.ValueIndex = true;
    maker.Close(maker.Create("Keys", testutil::KeyTableParams(keyTable)));
    own = std::make_unique<TKeysCursor>(folder);
    for (std::int32_t value = 10; value <= 60; value += 10)
      testutil::AppendNameValue(own->Cursor, "n" + std::to_string(value), value);
    testutil::UseIndex(own->Cursor, 0);
  }

  TDataCursor& cursor() { return own->Cursor; }

  // Count must not exceed the slots of Block. The fixture's cursor only supplies the field layout
  // here; its position does not matter.
  std::vector<std::int32_t> Values(TRecordBlock& Block, std::int32_t Count) {
    std::vector<std::int32_t> values;
    for (std::int32_t slot = 1; slot <= Count; ++slot)
      values.push_back(testutil::ValueOf(cursor(), Block.Record(slot)));
    return values;
  }

  // Reads the table itself rather than a block, in the order of appending, to show what really was
  // stored. It moves Cursor to the end, so a caller that still needs its position must set it
  // again.
  std::vector<std::int32_t> TableValues(TDataCursor& Cursor) {
    std::vector<std::int32_t> values;
    std::vector<std::uint8_t> buffer(Cursor.RecordSize());
    testutil::UseIndex(Cursor, 0);
    while (Cursor.GetNextRecord(buffer.data()) == 0) values.push_back(testutil::ValueOf(Cursor, buffer.data()));
    return values;
  }

  // Another session's cursor places itself on the record holding Value.
  void OtherOnValue(TDataCursor& Other, std::int32_t Value, std::uint8_t* Buffer) {
    // The scan starts again from the top each time, so a value that lies before the current
    // position is found too.
    testutil::UseIndex(Other, 0);
    // On success both the cursor's position and Buffer belong to the record found, which lets the
    // caller go on to lock, change or delete it.
    while (Other.GetNextRecord(Buffer) == 0)
      if (testutil::ValueOf(Other, Buffer) == Value) return;
    // FAIL returns without a value, which is why this helper is void and hands the record back
    // through Buffer.
    FAIL() << "no record holds " << Value;
  }

  // The parameter record giving Name and Value (a null Name is NULL).
  std::vector<std::uint8_t> Params(const char* Name, std::int32_t Value) {
    // Each field takes one flag byte followed by DataSize bytes, with no padding between fields.
    // Flag 1 says a value is given.
    std::vector<std::uint8_t> params;
    for (std::uint16_t pos = 1; pos <= cursor().FieldCount(); ++pos) {
      const TFieldDefinition* field = cursor().GetFieldDefinitionByPos(pos);
      // Zero filling leaves the flag at 0, so a field that neither branch touches goes out as NULL
      // but still takes its full width.
      std::vector<std::uint8_t> bytes(1 + field->DataSize, 0);
      if (pos == 1 && Name != nullptr) {
        bytes[0] = 1;
        // The terminating zero is copied too, so Name and its terminator together must fit in
        // DataSize.
        std::memcpy(bytes.data() + 1, Name, std::strlen(Name) + 1);
      } else if (pos == 2) {
        bytes[0] = 1;
        std::memcpy(bytes.data() + 1, &Value, 4);
      }
      params.insert(params.end(), bytes.begin(), bytes.end());
    }
    return params;
  }

  // The folder is declared before the cursor, so the cursor and its session are gone before the
  // folder is destroyed.
  TTableFolder folder;
  std::unique_ptr<TKeysCursor> own;
};

TEST_F(RecordBlocks, ReadsFromEveryStartingPoint) {
  struct TCase {
    const char* Name;
    // The count is passed by reference: it goes in as the number of records asked for and comes
    // back as the number read.
    std::function<std::uint16_t(TDataCursor&, std::int32_t&, TRecordBlock&)> Read;
    std::int32_t Asked;
    std::vector<std::int32_t> Expected;
    std::uint16_t Result;
  };
  std::vector<std::uint8_t> bookmarkOf20;
  {
    // Record 2 holds 20. The bookmark is taken once, before the cases run, and serves both
    // bookmark cases.
    cursor().SetToRecordNumber(2);
    bookmarkOf20.resize(cursor().BookmarkSize());
    cursor().GetBookmark(bookmarkOf20.data());
  }
  const std::vector<TCase> cases = {
      {"first, more than the table holds",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         return C.ReadFirstRecordBlock(N, B.Records.data(), B.Bookmarks.data());
       },
       10, {10, 20, 30, 40, 50, 60}, TARVEL_EOF},
      {"first two, then the next three",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // The first read leaves the cursor on 20, so the next block begins with 30. It fills the
         // same buffers from slot 1 again, overwriting 10 and 20.
         std::int32_t two = 2;
         C.ReadFirstRecordBlock(two, B.Records.data(), B.Bookmarks.data());
         return C.ReadNextRecordBlock(N, B.Records.data(), B.Bookmarks.data());
       },
       3, {30, 40, 50}, 0},
      {"prior from the fifth record: the four before it, compacted",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // Record 5 holds 50 and is not part of the result. Ten are asked for and four exist, so
         // they must end up in slots 1 to 4, still in ascending order, with BOF as the result.
         C.SetToRecordNumber(5);
         return C.ReadPriorRecordBlock(N, B.Records.data(), B.Bookmarks.data());
       },
       10, {10, 20, 30, 40}, TARVEL_BOF},
      {"last two",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         return C.ReadLastRecordBlock(N, B.Records.data(), B.Bookmarks.data());
       },
       2, {50, 60}, 0},
      {"last, more than the table holds",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // A block from the end runs out at the front of the table, so a short one reports BOF,
         // not EOF.
         return C.ReadLastRecordBlock(N, B.Records.data(), B.Bookmarks.data());
       },
       8, {10, 20, 30, 40, 50, 60}, TARVEL_BOF},
      {"absolute from the third record",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // The starting record is included: number 3 gives 30 first.
         return C.ReadAbsoluteRecordBlock(3, N, B.Records.data(), B.Bookmarks.data());
       },
       2, {30, 40}, 0},
      {"absolute from the first record",
       [](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         return C.ReadAbsoluteRecordBlock(1, N, B.Records.data(), B.Bookmarks.data());
       },
       2, {10, 20}, 0},
      {"after a bookmark, the position given back",
       [&](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // The offset counts from the bookmarked record, so 1 starts at 30, the one after 20.
         const std::uint16_t result = C.ReadBookmarkRecordBlock(1, bookmarkOf20.data(), true, N,
                                                                B.Records.data(), B.Bookmarks.data());
         // Checked inside the lambda because the bookmark checks below move the cursor. It must
         // stand on 20, not on 50, the last record read.
         EXPECT_EQ(testutil::ValueOf(C, C.CurrentRecordBuffer()), 20);
         return result;
       },
       3, {30, 40, 50}, 0},
      {"after a bookmark, to the end",
       [&](TDataCursor& C, std::int32_t& N, TRecordBlock& B) {
         // Offset 2 from 20 skips 30 and starts at 40; three of the ten asked for are left, hence
         // EOF.
         return C.ReadBookmarkRecordBlock(2, bookmarkOf20.data(), false, N, B.Records.data(),
                                          B.Bookmarks.data());
       },
       10, {40, 50, 60}, TARVEL_EOF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts from the same position, whatever the case before it left behind.
    testutil::UseIndex(cursor(), 0);
    TRecordBlock block(cursor(), c.Asked);
    std::int32_t count = c.Asked;
    EXPECT_EQ(c.Read(cursor(), count, block), c.Result);
    // A fatal check, because the loop below uses count to index Expected.
    ASSERT_EQ(count, static_cast<std::int32_t>(c.Expected.size()));
    EXPECT_EQ(Values(block, count), c.Expected);
    // Each slot's bookmark leads back to its record.
    for (std::int32_t slot = 1; slot <= count; ++slot) {
      ASSERT_TRUE(cursor().SetToBookmark(block.Bookmark(slot), false, false));
      EXPECT_EQ(testutil::ValueOf(cursor(), cursor().CurrentRecordBuffer()), c.Expected[slot - 1]);
    }
  }
  // A bookmark of no record: nothing read.
  std::vector<std::uint8_t> none(cursor().BookmarkSize(), 0xFF);
  // The count must drop from 4 to 0 along with the EOF, so a caller does not take the untouched
  // slots for records.
  TRecordBlock block(cursor(), 4);
  std::int32_t count = 4;
  EXPECT_EQ(cursor().ReadBookmarkRecordBlock(1, none.data(), false, count, block.Records.data(),
                                             block.Bookmarks.data()),
            TARVEL_EOF);
  EXPECT_EQ(count, 0);
}

// Another session deletes 20 and changes 30 to 31: the refresh reports 20
// gone and brings the new 30; deleting the block deletes the records still
// there and reports the one already gone.
TEST_F(RecordBlocks, RefreshAndDeleteReportEachRecord) {
  TRecordBlock block(cursor(), 3);
  std::int32_t count = 3;
  ASSERT_EQ(cursor().ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data()), 0);
  {
    // The inner scope closes the other session's cursor before the refresh, so the changes are
    // complete by then.
    TKeysCursor other(folder);
    std::vector<std::uint8_t> buffer(other.Cursor.RecordSize());
    OtherOnValue(other.Cursor, 20, buffer.data());
    other.Cursor.DeleteRecord(buffer.data(), false);
    OtherOnValue(other.Cursor, 30, buffer.data());
    // The record is read with a lock before it is modified.
    ASSERT_EQ(other.Cursor.GetCurrentRecord(buffer.data(), true), 0);
    testutil::SetValue(other.Cursor, buffer.data(), 31);
    other.Cursor.ModifyRecord(buffer.data(), true, false, false);
  }
  // The refresh overwrites records in place, so it works on a copy. The block keeps the old image
  // of 30, which the delete below needs.
  TRecordBlock refreshed = block;
  cursor().RefreshRecordBlock(3, refreshed.Records.data(), refreshed.Bookmarks.data());
  EXPECT_EQ(refreshed.Status(1), 0);
  EXPECT_EQ(testutil::ValueOf(cursor(), refreshed.Record(1)), 10);
  EXPECT_EQ(refreshed.Status(2), 1);
  EXPECT_EQ(refreshed.Code(2), TARVEL_KEYORRECDELETED);
  EXPECT_EQ(refreshed.Status(3), 0);
  EXPECT_EQ(testutil::ValueOf(cursor(), refreshed.Record(3)), 31);

  // Slot 3 still holds the record as first read: its hash no longer matches.
  std::int32_t deleted = -1;
  cursor().DeleteRecordBlock(3, deleted, block.Records.data(), block.Bookmarks.data());
  // Of 10, 20 and 30 only 10 is deleted by this call: 20 was already gone and 30 has become 31.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(block.Status(1), 1);
  // The status is the same as for slot 1, since the record is gone either way; the code and the
  // count tell that this call did not delete it.
  EXPECT_EQ(block.Status(2), 1);
  EXPECT_EQ(block.Code(2), TARVEL_KEYORRECDELETED);
  // Status 2 marks a record that was refused and is still in the table. The code equals that of
  // slot 2, so only the status tells a changed record from a missing one.
  EXPECT_EQ(block.Status(3), 2);
  EXPECT_EQ(block.Code(3), TARVEL_KEYORRECDELETED);
  EXPECT_EQ(TableValues(cursor()), (std::vector<std::int32_t>{31, 40, 50, 60}));

  // The refreshed copy deletes.
  cursor().DeleteRecordBlock(1, deleted, refreshed.Record(3), refreshed.Bookmark(3));
  // Passing pointers to slot 3 with a count of 1 makes that slot a block of its own. Its image
  // holds 31 and matches the table.
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(TableValues(cursor()), (std::vector<std::int32_t>{40, 50, 60}));
}

TEST_F(RecordBlocks, AddAndUpdateReportKeyViolationsAndChangedRecords) {
  TRecordBlock added(cursor(), 1);
  std::vector<std::uint8_t> params = Params("nuevo", 70);
  // Starting at -1 shows that the call itself sets the count.
  std::int32_t done = -1;
  cursor().AddRecordBlock(done, params.data(), static_cast<std::int32_t>(params.size()),
                          added.Record(1), added.Bookmark(1));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(added.Status(1), 0);
  // The bookmark handed back must lead to the stored record, so the values are read from the table
  // and not from the returned block.
  ASSERT_TRUE(cursor().SetToBookmark(added.Bookmark(1), false, false));
  EXPECT_EQ(testutil::NameOf(cursor(), cursor().CurrentRecordBuffer()), "nuevo");
  EXPECT_EQ(testutil::ValueOf(cursor(), cursor().CurrentRecordBuffer()), 70);

  // Value is a unique key: 10 is taken.
  params = Params(nullptr, 10);
  cursor().AddRecordBlock(done, params.data(), static_cast<std::int32_t>(params.size()),
                          added.Record(1), added.Bookmark(1));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(added.Status(1), 2);
  EXPECT_EQ(added.Code(1), TARVEL_KEYVIOL);

  // A parameter record shorter than the fields is a bad request.
  try {
    // One byte less cuts into the last field. The whole request is malformed, so it throws instead
    // of reporting through a status byte.
    cursor().AddRecordBlock(done, params.data(), static_cast<std::int32_t>(params.size()) - 1,
                            added.Record(1), added.Bookmark(1));
    ADD_FAILURE() << "took a short parameter record";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }

  // The client read 10 and 20; another session changes 20 meanwhile.
  TRecordBlock block(cursor(), 2);
  std::int32_t count = 2;
  cursor().ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data());
  // This session stays open to the end of the test, as it also checks for a leftover lock.
  TKeysCursor other(folder);
  std::vector<std::uint8_t> buffer(other.Cursor.RecordSize());
  OtherOnValue(other.Cursor, 20, buffer.data());
  ASSERT_EQ(other.Cursor.GetCurrentRecord(buffer.data(), true), 0);
  testutil::SetValue(other.Cursor, buffer.data(), 21);
  other.Cursor.ModifyRecord(buffer.data(), true, false, false);

  params = Params("diez", 11);
  // The block still holds 10 as first read, which matches the table, so the update to 11 goes
  // through.
  cursor().UpdateRecordBlock(done, params.data(), static_cast<std::int32_t>(params.size()),
                             block.Record(1), block.Bookmark(1));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(block.Status(1), 0);
  params = Params("veinte", 22);
  cursor().UpdateRecordBlock(done, params.data(), static_cast<std::int32_t>(params.size()),
                             block.Record(2), block.Bookmark(2));
  // Slot 2 holds 20 while the table now holds 21, so the update to 22 is refused and the other
  // session's change survives.
  EXPECT_EQ(done, 0);
  EXPECT_EQ(block.Status(2), 2);
  EXPECT_EQ(block.Code(2), TARVEL_KEYORRECDELETED);
  EXPECT_EQ(TableValues(cursor()), (std::vector<std::int32_t>{11, 21, 30, 40, 50, 60, 70}));

  // The refused update left no record lock: the other session edits 21.
  OtherOnValue(other.Cursor, 21, buffer.data());
  // Asking for the lock must succeed at once; a lock still held by the refused update would show
  // here as a nonzero result.
  ASSERT_EQ(other.Cursor.GetCurrentRecord(buffer.data(), true), 0);
  // Gives up the edit without writing, so 21 stays as it is.
  other.Cursor.CancelRecord();
}

// A BLOB parameter's bytes lie after the fields; its offset and length are
// checked against the parameter record's size.
TEST(RecordBlocksBlob, AddWritesTheBlobBytes) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  testutil::CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  const std::string text = "texto del campo BLOB";
  // Builds a parameter record with the given BLOB offset and length, right or wrong, and returns
  // it with the position where the fields end and the BLOB bytes begin.
  auto params = [&](std::int32_t BlobOffset, std::int32_t BlobLength) {
    std::vector<std::uint8_t> bytes;
    std::size_t blobAt = 0;
    for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition* field = cursor.GetFieldDefinitionByPos(pos);
      if (field->DataType == dtBlob) {
        // Any BLOB field takes nine bytes here: the flag, a four-byte length and a four-byte
        // offset. Only the position of the one under test is remembered; the others stay NULL.
        if (pos == testutil::fBlob) blobAt = bytes.size();
        bytes.resize(bytes.size() + 9, 0);
        continue;
      }
      std::vector<std::uint8_t> value(1 + field->DataSize, 0);
      if (pos == testutil::fNumber) {
        const std::int32_t number = 7;
        value[0] = 1;
        std::memcpy(value.data() + 1, &number, 4);
      }
      bytes.insert(bytes.end(), value.begin(), value.end());
    }
    // Filled in after the loop, once the field's place is known. The length comes first, at +1,
    // and the offset follows at +5.
    bytes[blobAt] = 1;
    std::memcpy(bytes.data() + blobAt + 1, &BlobLength, 4);
    std::memcpy(bytes.data() + blobAt + 5, &BlobOffset, 4);
    // Taken before the text is appended, so it is the offset of the text's first byte.
    const auto end = static_cast<std::int32_t>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return std::make_pair(bytes, end);
  };
  std::vector<std::uint8_t> record(cursor.RecordSize());
  std::vector<std::uint8_t> bookmark(cursor.BookmarkSize());
  std::int32_t added = 0;
  // A length of 4 would fit within the 20 bytes of text, so it is the offset that is wrong: once
  // negative, once far past the end.
  for (const auto& [offset, length] : {std::pair<std::int32_t, std::int32_t>{-1, 4}, {1000000, 4}}) {
    auto bytes = params(offset, length).first;
    EXPECT_THROW(cursor.AddRecordBlock(added, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                       record.data(), bookmark.data()),
                 ETarvelEngineError);
  }
  // The bytes follow the fields.
  const std::int32_t fieldsEnd = params(0, 0).second;
  // The end of the fields does not depend on the arguments, so a first call with zeros finds the
  // offset and this second call uses it.
  auto good = params(fieldsEnd, static_cast<std::int32_t>(text.size())).first;
  cursor.AddRecordBlock(added, good.data(), static_cast<std::int32_t>(good.size()), record.data(),
                        bookmark.data());
  ASSERT_EQ(added, 1);
  ASSERT_TRUE(cursor.SetToBookmark(bookmark.data(), false, false));
  std::vector<std::uint8_t> current(cursor.RecordSize());
  ASSERT_EQ(cursor.GetCurrentRecord(current.data(), false), 0);
  std::int32_t size = 0;
  // Opening the BLOB gives its size, which is needed to allocate the buffer before the bytes are
  // fetched.
  cursor.OpenBlob(testutil::fBlob, current.data(), 1, false, false, size, false);
  std::string read(static_cast<std::size_t>(size), '\0');
  std::int32_t actual = 0;
  cursor.GetBlob(testutil::fBlob, current.data(), 0, read.data(), size, actual, false);
  // The open BLOB is released before the cursor is closed.
  cursor.FreeBlob(testutil::fBlob, current.data(), false, false);
  EXPECT_EQ(read, text);
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
