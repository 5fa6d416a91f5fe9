// B-tree keys through the cursor: random appends and deletes at the
// smallest page size for every compression type, descending keys and a
// Spanish locale, each batch checked against a sorted reference, by the
// tree walk and by record-number positioning.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/files/IndexFormat.h"
#include "engine/files/Page.h"

namespace tarvel {
namespace {

using testutil::TKeyTableShape;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;

// Every record's name and value in the cursor's index order.
std::vector<std::pair<std::string, std::int32_t>> WalkNamesAndValues(TDataCursor& Cursor) {
  std::vector<std::pair<std::string, std::int32_t>> walked;
  std::vector<std::uint8_t> buffer(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(buffer.data()) == 0)
    walked.emplace_back(testutil::NameOf(Cursor, buffer.data()),
                        testutil::ValueOf(Cursor, buffer.data()));
  return walked;
}

struct TKeyCase {
  const char* Name;
  std::uint8_t Compression;
  bool Descending;
  std::int32_t Locale;
};

class DataCursorBTree : public ::testing::TestWithParam<TKeyCase> {};

// The characters keys are drawn from: letters of both cases, Spanish
// letters and a digit, so that locale order and byte order differ.
const std::string kAlphabet = "aAbBcCdhHlLmnN\xF1\xD1o\xE1\xE9z0-";

std::string RandomName(std::mt19937& Random) {
  // Short names from a small alphabet repeat often, so that equal keys
  // (ordered by record ID) and shared prefixes both occur.
  const int length = 1 + static_cast<int>(Random() % 12);
  std::string name;
  for (int i = 0; i < length; ++i) name += kAlphabet[Random() % kAlphabet.size()];
  return name;
}

TEST_P(DataCursorBTree, RandomAppendsAndDeletesKeepTheOrder) {
  const TKeyCase& c = GetParam();
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TKeyTableShape keyTable;
  keyTable.Compression = c.Compression;
  keyTable.Descending = c.Descending;
  keyTable.LocaleID = c.Locale;
  session.Close(session.Create("Keys", testutil::KeyTableParams(keyTable)));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  testutil::UseIndex(cursor, 1);

  // In index order the names must not descend (ascend for a descending
  // index) under the table's collation.
  auto order = [&](const std::string& A, const std::string& B) {
    const int r = c.Locale == 0 ? std::memcmp(A.c_str(), B.c_str(), std::min(A.size(), B.size()) + 1)
                                : LocaleCompareStr(c.Locale, A.c_str(), B.c_str(), false, 0);
    const int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return c.Descending ? -sign : sign;
  };

  std::mt19937 random(1234);
  std::map<std::int32_t, std::string> live;  // Value -> Name
  std::int32_t nextValue = 1;
  std::vector<std::uint8_t> buffer(cursor.RecordSize());
  // Enough keys for trees of several levels at 1,024-byte pages; the last
  // batch deletes down to three keys, merging the tree back to one page.
  constexpr int kBatches = 6;
  constexpr int kAppends = 400;
  constexpr int kDeletes = 150;
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int i = 0; i < kAppends; ++i) {
      const std::string name = RandomName(random);
      testutil::AppendNameValue(cursor, name, nextValue);
      live[nextValue++] = name;
    }
    const int deletes = batch == kBatches - 1 ? static_cast<int>(live.size()) - 3 : kDeletes;
    for (int i = 0; i < deletes; ++i) {
      const auto rank = static_cast<std::int32_t>(1 + random() % live.size());
      ASSERT_TRUE(cursor.SetToRecordNumber(rank));
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), 0);
      const std::int32_t value = testutil::ValueOf(cursor, buffer.data());
      ASSERT_EQ(live.count(value), 1u);
      cursor.DeleteRecord(buffer.data(), true);
      live.erase(value);
    }
    // The walk of the whole tree, for both indexes.
    ASSERT_EQ(cursor.CheckIndexTree(), static_cast<std::int32_t>(live.size()));
    testutil::UseIndex(cursor, 0);
    ASSERT_EQ(cursor.CheckIndexTree(), static_cast<std::int32_t>(live.size()));
    testutil::UseIndex(cursor, 1);

    // A full walk in index order: sorted, and the same names as the
    // reference.
    std::vector<std::string> walked;
    std::vector<std::int32_t> values;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      walked.push_back(testutil::NameOf(cursor, buffer.data()));
      values.push_back(testutil::ValueOf(cursor, buffer.data()));
    }
    ASSERT_EQ(walked.size(), live.size());
    for (std::size_t i = 1; i < walked.size(); ++i)
      ASSERT_LE(order(walked[i - 1], walked[i]), 0) << c.Name << " at " << i;
    std::vector<std::string> reference;
    for (const auto& [value, name] : live) reference.push_back(name);
    std::vector<std::string> sortedWalk = walked;
    std::sort(reference.begin(), reference.end());
    std::sort(sortedWalk.begin(), sortedWalk.end());
    ASSERT_EQ(sortedWalk, reference);
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(live.at(values[i]), walked[i]);

    // Record-number positioning lands where the walk was.
    for (int probe = 0; probe < 50 && !walked.empty(); ++probe) {
      const auto rank = static_cast<std::int32_t>(1 + random() % walked.size());
      ASSERT_TRUE(cursor.SetToRecordNumber(rank));
      EXPECT_EQ(cursor.RecordNumber(), rank);
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), 0);
      EXPECT_EQ(testutil::ValueOf(cursor, buffer.data()), values[rank - 1]);
    }
    // Backwards from the end gives the same order reversed.
    cursor.SetToEnd();
    for (std::size_t i = values.size(); i-- > 0;) {
      ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
      ASSERT_EQ(testutil::ValueOf(cursor, buffer.data()), values[i]);
    }
    EXPECT_EQ(cursor.GetPriorRecord(buffer.data()), TARVEL_BOF);
  }
  cursor.CloseCursor(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataCursorBTree,
    ::testing::Values(TKeyCase{"None", icNone, false, 0},
                      TKeyCase{"DuplicateByte", icDuplicateByte, false, 0},
                      TKeyCase{"TrailingByte", icTrailingByte, false, 0},
                      TKeyCase{"Full", icFull, false, 0},
                      TKeyCase{"Descending", icFull, true, 0},
                      TKeyCase{"Spanish", icNone, false, 3082},
                      TKeyCase{"SpanishDescendingFull", icFull, true, 3082}),
    [](const ::testing::TestParamInfo<TKeyCase>& Info) { return std::string(Info.param.Name); });

// A unique primary index on Value: the key check's descent and the
// insertion's place of each key, wherever it falls (first, last, between),
// over trees of several levels; a duplicate is refused with the tree as it
// was, and nothing of its check is left held (the writes of the next append
// would find a page in use).
TEST(DataCursorKeys, UniquePrimaryKeysTakeTheirPlaceInAnyOrder) {
  const struct {
    const char* Name;
    std::function<std::vector<std::int32_t>(std::int32_t)> Order;
  } cases[] = {
      {"ascending",
       [](std::int32_t N) {
         std::vector<std::int32_t> v(static_cast<std::size_t>(N));
         for (std::int32_t i = 0; i < N; ++i) v[static_cast<std::size_t>(i)] = i + 1;
         return v;
       }},
      {"descending",
       [](std::int32_t N) {
         std::vector<std::int32_t> v(static_cast<std::size_t>(N));
         for (std::int32_t i = 0; i < N; ++i) v[static_cast<std::size_t>(i)] = N - i;
         return v;
       }},
      {"from the middle outwards",
       [](std::int32_t N) {
         std::vector<std::int32_t> v;
         for (std::int32_t d = 0; d < N / 2; ++d) {
           v.push_back(N / 2 - d);
           v.push_back(N / 2 + 1 + d);
         }
         return v;
       }},
      {"random",
       [](std::int32_t N) {
         std::vector<std::int32_t> v(static_cast<std::size_t>(N));
         for (std::int32_t i = 0; i < N; ++i) v[static_cast<std::size_t>(i)] = 2 * i + 1;
         std::mt19937 random(77);
         std::shuffle(v.begin(), v.end(), random);
         return v;
       }},
  };
  constexpr std::int32_t kKeys = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableFolder folder;
    TSessionOnFolder session(folder);
    TCreateTableParams params = testutil::KeyTableParams(TKeyTableShape{});
    TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
    primary.KeyFields[0] = 2;
    primary.KeySize = 5;
    session.Close(session.Create("Keys", params));
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    testutil::UseIndex(cursor, kPrimaryIndexPos);
    const std::vector<std::int32_t> values = c.Order(kKeys);
    std::vector<std::int32_t> stored;
    for (std::size_t i = 0; i < values.size(); ++i) {
      testutil::AppendNameValue(cursor, "n" + std::to_string(values[i]), values[i]);
      stored.push_back(values[i]);
      if (i % 250 != 249) continue;
      // The key of an earlier record, the first and the last appended.
      for (const std::int32_t again : {values[i / 2], values[0], values[i]}) {
        try {
          testutil::AppendNameValue(cursor, "again", again);
          ADD_FAILURE() << "duplicate " << again << " appended";
        } catch (const ETarvelEngineError& e) {
          EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
        }
      }
      ASSERT_EQ(cursor.CheckIndexTree(), static_cast<std::int32_t>(stored.size()));
    }
    ASSERT_EQ(cursor.CheckIndexTree(), kKeys);
    std::sort(stored.begin(), stored.end());
    std::vector<std::int32_t> walked;
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      walked.push_back(testutil::ValueOf(cursor, buffer.data()));
      EXPECT_EQ(testutil::NameOf(cursor, buffer.data()), "n" + std::to_string(walked.back()));
    }
    EXPECT_EQ(walked, stored);
    cursor.CloseCursor(true);
  }
}

// Names that only ascend and then only descend, each name several times,
// on every compression of the name index at the smallest page size: the
// splits at the right edge of the tree, then at its left edge, leave an
// index that walks in order and verifies clean.
TEST(DataCursorKeys, AscendingThenDescendingRunsOfEqualKeysVerifyClean) {
  constexpr std::int32_t kEach = 900;
  auto name = [](std::int32_t I) {
    const std::string digits = std::to_string(I);
    return "k" + std::string(6 - digits.size(), '0') + digits;
  };
  for (const std::uint8_t compression : {icNone, icDuplicateByte, icTrailingByte, icFull}) {
    SCOPED_TRACE(static_cast<int>(compression));
    TTableFolder folder;
    TSessionOnFolder session(folder);
    TKeyTableShape keyTable;
    keyTable.Compression = compression;
    session.Close(session.Create("Keys", testutil::KeyTableParams(keyTable)));
    std::vector<std::pair<std::string, std::int32_t>> expected;
    {
      TDataCursor cursor(&session.Directory(), false);
      cursor.SetTableName("Keys");
      cursor.SetExclusive(true);
      cursor.OpenCursor(false, false);
      std::int32_t value = 1;
      // Three of each name ascending, then four of each descending.
      for (std::int32_t i = 0; i < kEach; ++i) {
        expected.emplace_back(name(i / 3), value);
        testutil::AppendNameValue(cursor, name(i / 3), value++);
      }
      for (std::int32_t i = kEach; i-- > 0;) {
        expected.emplace_back(name(i / 4), value);
        testutil::AppendNameValue(cursor, name(i / 4), value++);
      }
      for (const std::uint8_t index : {std::uint8_t{0}, std::uint8_t{1}}) {
        testutil::UseIndex(cursor, index);
        EXPECT_EQ(cursor.CheckIndexTree(), 2 * kEach);
      }
      testutil::UseIndex(cursor, 1);
      // Equal names in the order of their record IDs (the order appended).
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& A, const auto& B) { return A.first < B.first; });
      EXPECT_EQ(WalkNamesAndValues(cursor), expected);
      cursor.CloseCursor(true);
    }
    TDataCursor verify(&session.Directory(), false);
    verify.SetTableName("Keys");
    verify.SetExclusive(true);
    testutil::TMaintenanceRecorder recorder;
    recorder.Attach(verify);
    EXPECT_TRUE(verify.RepairTable(true, false, false, false, false, false));
    EXPECT_EQ(recorder.Findings(), std::vector<std::string>{});
  }
}

// Edges of the key search on a small table.
TEST(DataCursorKeys, SoftSeeksAndEdges) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TKeyTableShape keyTable;
  keyTable.Unique = true;
  session.Close(session.Create("Keys", testutil::KeyTableParams(keyTable)));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  testutil::UseIndex(cursor, 1);
  std::vector<std::uint8_t> buffer(cursor.RecordSize());

  // An empty index: a soft seek clears the position and answers false.
  TDataCursor::TKeyBuffer key{};
  testutil::NameKey(cursor, "m", key.data());
  EXPECT_FALSE(cursor.SetToKey(key.data(), true, false));
  EXPECT_TRUE(cursor.IsBOF() && cursor.IsEOF());
  cursor.SetToBegin();
  EXPECT_EQ(cursor.GetNextRecord(buffer.data()), TARVEL_EOF);
  EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), TARVEL_NOCURRREC);

  for (const char* name : {"d", "b", "f"}) testutil::AppendNameValue(cursor, name, name[0]);
  // A duplicate key of the unique index is refused and leaves no trace.
  try {
    testutil::AppendNameValue(cursor, "b", 99);
    FAIL() << "duplicate appended";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
  }
  EXPECT_EQ(cursor.CheckIndexTree(), 3);
  EXPECT_EQ(cursor.TotalRecordCount(), 3);

  testutil::NameKey(cursor, "c", key.data());
  EXPECT_FALSE(cursor.SetToKey(key.data(), true, false));
  EXPECT_EQ(cursor.RecordNumber(), 2);  // "d"
  EXPECT_FALSE(cursor.SetToKey(key.data(), false, false));
  testutil::NameKey(cursor, "z", key.data());
  EXPECT_FALSE(cursor.SetToKey(key.data(), true, false));
  EXPECT_TRUE(cursor.IsEOF());
  EXPECT_EQ(cursor.RecordNumber(), 3);
  testutil::NameKey(cursor, "b", key.data());
  EXPECT_TRUE(cursor.SetToKey(key.data(), false, false));
  EXPECT_TRUE(cursor.FindKey(key.data()));

  // Partial keys: the prefix padded low and high.
  TDataCursor::TKeyBuffer low{};
  TDataCursor::TKeyBuffer high{};
  // A search on an empty prefix of Name: its not-null byte and no
  // characters.
  testutil::NameKey(cursor, "", low.data());
  low[0] = 1;
  high = low;
  cursor.PadKeyMinimum(low.data(), 1);
  cursor.PadKeyMaximum(high.data(), 1);
  testutil::NameKey(cursor, "b", key.data());
  EXPECT_LT(cursor.CompareKeys(low.data(), key.data(), cursor.KeySize()), 0);
  EXPECT_GT(cursor.CompareKeys(high.data(), key.data(), cursor.KeySize()), 0);

  // Positioning past the ends.
  cursor.SetToSequenceNumber(0);
  EXPECT_TRUE(cursor.IsBOF());
  cursor.SetToSequenceNumber(4);
  EXPECT_TRUE(cursor.IsEOF());
  cursor.SetToBegin();
  cursor.MoveBy(5);
  EXPECT_TRUE(cursor.IsEOF());
  EXPECT_EQ(cursor.RecordNumber(), 3);
  cursor.CloseCursor(true);
}

// A NULL first key field sorts before every value ascending, after them
// descending.
TEST(DataCursorKeys, NullSortsFirstAscendingAndLastDescending) {
  for (const bool descending : {false, true}) {
    TTableFolder folder;
    TSessionOnFolder session(folder);
    TKeyTableShape keyTable;
    keyTable.Descending = descending;
    session.Close(session.Create("Keys", testutil::KeyTableParams(keyTable)));
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName("Keys");
    cursor.OpenCursor(false, false);
    testutil::UseIndex(cursor, 1);
    testutil::AppendNameValue(cursor, "a", 1);
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    cursor.InitRecord(buffer.data());
    const std::int32_t value = 2;
    cursor.PutField(2, buffer.data(), &value, false, false);
    cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    testutil::AppendNameValue(cursor, "b", 3);
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
    EXPECT_EQ(testutil::ValueOf(cursor, buffer.data()), descending ? 3 : 2);
    cursor.SetToEnd();
    ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
    EXPECT_EQ(testutil::ValueOf(cursor, buffer.data()), descending ? 2 : 3);
    cursor.CloseCursor(true);
  }
}

// A key of two fields, the first ascending and the second descending: the
// second field's direction orders the records of equal first fields, and
// stays so after the cursor has gone through other indexes.
TEST(DataCursorKeys, SecondFieldDescendingOrdersWithinEqualFirstFields) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  TCreateTableParams params = testutil::KeyTableParams(TKeyTableShape{});
  TIndexDefinition& byName = params.IndexDefinitions[1];
  byName.KeyFieldCount = 2;
  byName.KeyFields[1] = 2;
  byName.KeyDescending = 1;
  byName.KeyDescendingFields[1] = 1;
  byName.KeySize = 22 + 5 + 4;
  session.Close(session.Create("Keys", params));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  testutil::UseIndex(cursor, 1);
  // Each append goes through every index.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::int32_t>>{
           {"a", 1}, {"b", 2}, {"a", 3}, {"a", 2}})
    testutil::AppendNameValue(cursor, name, value);
  testutil::UseIndex(cursor, 0);
  testutil::UseIndex(cursor, 1);
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"a", 3}, {"a", 2}, {"a", 1}, {"b", 2}};
  EXPECT_EQ(WalkNamesAndValues(cursor), expected);
  cursor.CloseCursor(true);
}

// A page taken for an index is blank, whether appended at the file's end or
// taken back from the free chain after it held keys: every byte zero, no
// keys, no neighbour, the index's key attributes, marked changed.
TEST(DataCursorKeys, FreePageIsBlankWhetherAppendedOrTakenFromTheChain) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  session.Close(session.Create("Keys", testutil::KeyTableParams(TKeyTableShape{})));
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.SetExclusive(true);
  cursor.OpenCursor(false, false);
  testutil::UseIndex(cursor, 1);
  auto expectBlank = [&](TPage* Page) {
    EXPECT_EQ(Page->PageType(), 0);
    EXPECT_EQ(Page->NumberOfKeys(), 0);
    EXPECT_EQ(Page->RightNumber(), 0);
    EXPECT_EQ(Page->KeySize(), cursor.KeySize());
    EXPECT_TRUE(Page->IsDirty());
    const std::uint8_t* bytes = Page->Buffer();
    EXPECT_EQ(std::count(bytes, bytes + Page->BufferSize(), 0), Page->BufferSize());
  };
  const std::int32_t pagesBefore = cursor.PhysicalPagesUsed();
  TPage* page = nullptr;
  cursor.GetFreePage(page);
  ASSERT_NE(page, nullptr);
  const std::int32_t number = page->Number();
  ASSERT_EQ(number, pagesBefore + 1);
  {
    SCOPED_TRACE("appended");
    expectBlank(page);
  }
  page->SetPageType(ptExternal);
  page->SetNumberOfKeys(3);
  std::memset(page->Buffer(), 0xA5, static_cast<std::size_t>(page->BufferSize()));
  cursor.ReleasePage(page);
  cursor.PutPage(page);
  cursor.GetFreePage(page);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->Number(), number);
  {
    SCOPED_TRACE("from the free chain");
    expectBlank(page);
  }
  cursor.PutPage(page);
}

}  // namespace
}  // namespace tarvel
