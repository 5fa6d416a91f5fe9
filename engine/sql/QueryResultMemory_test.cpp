// The memory a canned SELECT takes does not grow with its result: the
// short form of bench/bench_result_memory.cpp. The heap the program holds
// (the sanitizer allocator's count, malloc's otherwise: the resident size
// means little under the sanitizers) is sampled at each progress report of
// a SELECT of rows (with BLOBs or without) sorted into a result on disk,
// for a table and one four times its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/BufferedFile.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel::testing {
namespace {

std::int64_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The most heap in use above what was in use before, while a SELECT of
// every row of a table of Rows rows runs: rows with 4,000-byte memos, or
// without a memo column when WithMemos is false.
std::int64_t SelectPeak(int Rows, bool WithMemos = true) {
  TSqlTestDatabase db(true);
  TSqlTestDatabase privateFolder(true);
  db.Session().SetPrivateDirectory(privateFolder.PathText());
  for (const auto& step : db.RunScript(WithMemos ? "CREATE TABLE Big (Id INTEGER, K INTEGER, Body MEMO)"
                                                 : "CREATE TABLE Big (Id INTEGER, K INTEGER)"))
    EXPECT_EQ(step.Error, "");
  {
    // The rows go in as one transaction: a commit each would be most of
    // the test's time, and the table is the same.
    db.Directory().StartTransaction(false, nullptr);
    TDataCursor cursor(&db.Directory(), false);
    cursor.SetTableName("Big");
    cursor.OpenCursor(false, false);
    std::vector<std::uint8_t> buffer(cursor.RecordSize());
    std::string body(4000, 'b');
    for (std::int32_t id = 1; id <= Rows; ++id) {
      const std::int32_t k = id * 7919 % 1009;
      const std::string number = std::to_string(id);
      body.replace(0, number.size(), number);
      cursor.InitRecord(buffer.data());
      cursor.PutField(1, buffer.data(), &id, false, false);
      cursor.PutField(2, buffer.data(), &k, false, false);
      if (WithMemos) {
        std::int32_t size = 0;
        cursor.OpenBlob(3, buffer.data(), 2, false, false, size, false);
        cursor.PutBlob(3, buffer.data(), 0, body.data(), static_cast<std::int32_t>(body.size()), false);
      }
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
      cursor.FreeAllBlobs(true, false);
    }
    db.Directory().CommitTransaction(false, true, false);
    cursor.CloseCursor(false);
  }
  TQueryStatement statement(&db.Directory());
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement(WithMemos ? "SELECT Id, K, Body FROM Big ORDER BY K DESC, Id"
                                        : "SELECT Id, K FROM Big ORDER BY K DESC, Id",
                             1, 1);
  struct TSamples {
    std::int64_t Before = 0;
    std::int64_t Peak = 0;
  } samples;
  statement.SetAbortProgressCallback(&samples, [](TClientData Data, std::uint16_t, bool&) {
    auto* s = static_cast<TSamples*>(Data);
    s->Peak = std::max(s->Peak, HeapBytesInUse() - s->Before);
    return true;
  });
  TDataCursor* result = nullptr;
  std::string plan;
  samples.Before = HeapBytesInUse();
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  const std::int64_t peak = samples.Peak;
  EXPECT_EQ(statement.RowsAffected(), Rows);
  return peak;
}

TEST(ResultMemory, PeakOfACannedSelectDoesNotGrowWithItsResult) {
  const std::int64_t small = SelectPeak(200);
  const std::int64_t large = SelectPeak(800);  // 2.4 MB more of memos
  // Four times the rows may take a little more of the caches, never the
  // rows themselves.
  EXPECT_LT(large, small + 600'000) << "200 rows: " << small << " bytes, 800 rows: " << large;
}

// The result's index, whose cache may grow past its size, stops at the
// growth budget (set small here, as a result of millions of rows would
// reach the default one): its pages are written and their buffers reused,
// so the index of a large result is not held in memory whole.
TEST(ResultMemory, IndexOfALargeResultIsNotHeldWhole) {
  struct TBudget {
    TBudget() { TBufferedFile::SetSpillBudget(32 * 1024); }
    ~TBudget() { TBufferedFile::SetSpillBudget(std::int64_t{32} << 20); }  // the default
  } budget;
  const std::int64_t small = SelectPeak(2'500, false);
  const std::int64_t large = SelectPeak(10'000, false);  // about 250 KB more of index pages
  EXPECT_LT(large, small + 120'000) << "2,500 rows: " << small << " bytes, 10,000 rows: " << large;
}

}  // namespace
}  // namespace tarvel::testing
