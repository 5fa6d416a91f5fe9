// Rebuilds of a table with BLOB fields and full-text words: optimize and a
// change of the BLOB block size keep every BLOB's content and every word.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

// At 2,006 bytes the text is larger than one block of 1,024, the size the second test changes to,
// and the different ending shows whether the tail survived.
const std::string kLong = std::string(2000, 'x') + " final";

// The IDs are appended as 3, 1, 2, so physical order differs from ID order. The last record has an
// empty BLOB.
void Fill(TBlobTable& Table) {
  auto cursor = Table.Open();
  AppendBlobRecord(*cursor, 3, "tres palabras", Text(kLong));
  AppendBlobRecord(*cursor, 1, "uno", Text("corto"));
  AppendBlobRecord(*cursor, 2, "dos", {});
}

// Reads through a newly opened cursor. A failed ASSERT_TRUE leaves only this helper; the calling
// test goes on.
void ExpectContent(TBlobTable& Table) {
  auto cursor = Table.Open();
  std::vector<std::uint8_t> record(cursor->RecordSize());
  ASSERT_TRUE(FindById(*cursor, 3, record.data()));
  EXPECT_TRUE(GetBlobBytes(*cursor, record.data(), bfNotes) == Text(kLong));
  ASSERT_TRUE(FindById(*cursor, 1, record.data()));
  EXPECT_TRUE(GetBlobBytes(*cursor, record.data(), bfNotes) == Text("corto"));
  ASSERT_TRUE(FindById(*cursor, 2, record.data()));
  EXPECT_TRUE(GetBlobBytes(*cursor, record.data(), bfNotes).empty());
}

// The recorder must be attached before the run to collect its findings. Both the returned result
// and an empty list of findings are checked, so a failure shows what was found.
bool VerifiesClean(TBlobTable& Table) {
  TDataCursor cursor(&Table.Session().Directory(), false);
  cursor.SetTableName("Blobs");
  cursor.SetExclusive(true);
  TMaintenanceRecorder recorder;
  recorder.Attach(cursor);
  const bool valid = cursor.RepairTable(true, false, false, false, false, false);
  EXPECT_EQ(recorder.Findings(), std::vector<std::string>{});
  return valid;
}

TEST(DataCursorMaintenanceBlobs, OptimizeKeepsBlobsAndWords) {
  TBlobTable table({});
  Fill(table);
  TDataCursor cursor(&table.Session().Directory(), false);
  cursor.SetTableName("Blobs");
  cursor.SetExclusive(true);
  // The expected 3 is the number of records that Fill appended.
  EXPECT_EQ(cursor.OptimizeTable("", true, false), 3);
  EXPECT_TRUE(VerifiesClean(table));
  ExpectContent(table);
}

TEST(DataCursorMaintenanceBlobs, NewBlockSizeRebuildsAndKeepsBlobs) {
  TBlobTable table({});
  Fill(table);
  TDataCursor cursor(&table.Session().Directory(), false);
  cursor.SetTableName("Blobs");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  // The definitions are copied by value while the cursor is open, so they no longer depend on it
  // once it is closed for AlterTable.
  std::vector<TFieldDefinition> fields;
  for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos)
    fields.push_back(*cursor.GetFieldDefinitionByPos(pos));
  TIndexDefinitions indexes{};
  const std::uint8_t count = cursor.IndexCount();
  // The bound is inclusive: IndexCount leaves out the primary index at position 0, so there are
  // count + 1 definitions to copy.
  for (std::uint8_t pos = 0; pos <= count; ++pos) indexes[pos] = cursor.GetIndexDefinition(pos);
  // The text index has a slot of its own outside the counted positions. Without this copy
  // AlterTable would get an empty definition for it.
  indexes[kTextIndexPos] = cursor.GetIndexDefinition(kTextIndexPos);
  const std::int32_t pageSize = cursor.IndexPageSize();
  cursor.CloseCursor(false);
  cursor.AlterTable(0, 1, 0, false, "", "blobs", pageSize, 1024, -1, {}, true, false, false,
                    static_cast<std::uint16_t>(fields.size()), fields.data(), count, indexes.data());
  // Opened again so that the block size is read from the altered table.
  cursor.OpenCursor(false, false);
  EXPECT_EQ(cursor.BlobBlockSize(), 1024);
  cursor.CloseCursor(false);
  EXPECT_TRUE(VerifiesClean(table));
  ExpectContent(table);
}

}  // namespace
}  // namespace tarvel
