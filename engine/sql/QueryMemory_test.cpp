// What a statement costs in memory and time as its lists grow, and what
// running out of memory does to a statement: limits are met while the text
// is read, a long IN list holds a small token per item, UNION branches
// cost the same each, and an allocation that fails reaches the caller as
// the engine's memory error.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <malloc.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer allocator's count of the bytes it has handed out, and
// its hooks run at every allocation and release.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*MallocHook)(const volatile void*, std::size_t), void (*FreeHook)(const volatile void*));
#endif

#include "engine/base/EngineError.h"
#include "engine/base/ScopedSetting_testutil.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/StatementMemory.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlScript_testutil.h"

// Out of memory is injected through the program's operator new.
#include "engine/base/FailingAllocations_testutil.h"

namespace tarvel {
namespace {

using testing::TSqlTestDatabase;
using testutil::gFailing;
using testutil::gFailures;

// A database with the table t (a INTEGER) of a few rows.
class TTinyDatabase : public TSqlTestDatabase {
 public:
  TTinyDatabase() : TSqlTestDatabase(true) {
    RunScript("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3)");
  }
};

// Bytes the heap holds for the program now.
std::int64_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The most bytes the heap held at once since the last ResetPeakHeapBytes
// (every allocation, malloc and operator new alike, is seen); -1 where the
// allocator gives no such count.
#if defined(__SANITIZE_ADDRESS__)
std::atomic<std::int64_t> gPeakHeapBytes{0};
std::atomic<bool> gPeakHookInstalled{false};

void NotePeak(const volatile void*, std::size_t) {
  const auto now = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
  std::int64_t peak = gPeakHeapBytes.load(std::memory_order_relaxed);
  while (now > peak && !gPeakHeapBytes.compare_exchange_weak(peak, now)) {
  }
}
void IgnoreFree(const volatile void*) {}
#endif

void ResetPeakHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  if (!gPeakHookInstalled.exchange(true)) __sanitizer_install_malloc_and_free_hooks(NotePeak, IgnoreFree);
  gPeakHeapBytes = HeapBytesInUse();
#endif
}

std::int64_t PeakHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return gPeakHeapBytes.load();
#else
  return -1;
#endif
}

std::string List(const std::string& Item, int Count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(Count) * (Item.size() + 12));
  for (int i = 0; i < Count; ++i) {
    if (i > 0) text += ", ";
    text += Item.empty() ? std::to_string(i) : Item;
  }
  return text;
}

// A list past the limit is refused at its first item too many: the error
// is the limit's even when the text goes wrong further on (the rest is not
// read).
TEST(StatementLimits, ListsAreCountedWhileTheyAreRead) {
  TTinyDatabase db;
  const std::string columns = List("a", 1025);
  struct Case {
    std::string Sql;
    const char* Message;
  } cases[] = {
      {"SELECT " + columns + " FROM t WHERE )",
       "SQL parsing error - Maximum number of columns (1024) exceeded in SELECT SQL statement at line "
       "1, column 3080"},
      {"SELECT a FROM t GROUP BY " + columns + " )",
       "SQL parsing error - Maximum number of GROUP BY columns (1024) exceeded in SELECT "
       "SQL statement at line 1, column 3098"},
      {"SELECT a FROM t ORDER BY " + columns + " )",
       "SQL parsing error - Maximum number of ORDER BY columns (1024) exceeded in SELECT "
       "SQL statement at line 1, column 3098"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(db.PrepareError(c.Sql), c.Message);
  }
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string Branches(int Count) {
  std::string sql = "SELECT a FROM t";
  for (int i = 0; i < Count; ++i) sql += " UNION SELECT a FROM t";
  return sql;
}

// Preparing UNION branches costs the same for each: four times the branches
// take about four times as long (a cost growing with the branches before it
// would take sixteen), and past 1,024 branches the statement is refused as
// the text is read.
TEST(StatementLimits, UnionBranchesCostTheSameEachUpToTheirLimit) {
  TTinyDatabase db;
  // The thread's CPU time, the least of three preparations: a busy machine
  // that takes the processor away for a moment does not count.
  auto seconds = [&](int Count) {
    const std::string sql = Branches(Count);
    double least = 0;
    for (int run = 0; run < 3; ++run) {
      const double start = ThreadCpuSeconds();
      auto statement = db.Prepare(sql);
      const double spent = ThreadCpuSeconds() - start;
      if (run == 0 || spent < least) least = spent;
    }
    return least;
  };
  seconds(20);  // warm
  const double few = seconds(100);
  const double many = seconds(400);
  EXPECT_LT(many, few * 8) << few << " s for 100 branches, " << many << " s for 400";
  RecordProperty("SecondsFor400Branches", std::to_string(many));
  EXPECT_EQ(db.PrepareError(Branches(1025) + " )"),
            "SQL parsing error - Maximum number of UNION, INTERSECT or EXCEPT queries (1024) "
            "exceeded in SELECT SQL statement at line 1, column 22545");
}

// Each item of a long IN list costs its token and its value, not a 1 KB
// buffer: 100,000 items stay under 40 MB once the statement is prepared
// (they took 130 MB, 1.3 KB each, when every constant kept 1 KB).
TEST(StatementMemory, LongInListsHoldSmallTokens) {
  constexpr int kItems = 100000;
  TTinyDatabase db;
  const std::string sql = "SELECT a FROM t WHERE a IN (" + List("", kItems) + ")";
  const std::int64_t before = HeapBytesInUse();
  auto statement = db.Prepare(sql);
  const std::int64_t used = HeapBytesInUse() - before;
  RecordProperty("BytesPerItem", static_cast<int>(used / kItems));
  EXPECT_LT(used / kItems, 400) << used << " bytes for " << kItems << " items";
}

// A statement with an IN list of a million items, prepared and run: the
// literals are held packed in a constant list, about 40 bytes an item with
// the statement's own share (267 when each item was a token of its own);
// the most the heap holds at any moment while the statement is prepared and
// run, its folded copy included, stays under 100 MB (511 MB before).
TEST(StatementMemory, AMillionItemInListStaysWithinItsBound) {
  constexpr int kItems = 1000000;
  TTinyDatabase db;
  const std::int64_t before = HeapBytesInUse();
  ResetPeakHeapBytes();
  std::int64_t held = 0;
  {
    const std::string sql = "SELECT a FROM t WHERE a IN (" + List("", kItems) + ")";
    auto statement = std::make_unique<TQueryStatement>(&db.Directory());
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(sql, 1, 1);
    held = HeapBytesInUse() - before - static_cast<std::int64_t>(sql.capacity());
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(testing::ReadRows(*result).size(), 3u);
  }
  const std::int64_t peak = PeakHeapBytes() - before;
  RecordProperty("BytesPerItemHeld", static_cast<int>(held / kItems));
  RecordProperty("PeakMegabytes", static_cast<int>(peak >> 20));
  EXPECT_LT(held / kItems, 60) << held << " bytes held for " << kItems << " items";
  if (peak >= 0) { EXPECT_LT(peak, std::int64_t{100} << 20) << peak << " bytes at the most"; }
}

// The literals of an IN list are held packed; a statement gives the rows
// its items give, in a WHERE on an indexed and an unindexed column, with
// NULLs, mixed types and NOT IN, in a join's condition, and each time a
// prepared statement runs.
TEST(StatementMemory, InListsGiveTheRowsOfTheirItems) {
  TSqlTestDatabase db(true);
  const auto made = db.RunScript(
      "CREATE TABLE p (k INTEGER, v INTEGER, f FLOAT, s VARCHAR(10), PRIMARY KEY (k));"
      "CREATE INDEX pv ON p (v);"
      "INSERT INTO p VALUES (1, 10, 1.5, 'uno');"
      "INSERT INTO p VALUES (2, 20, 2.0, 'dos');"
      "INSERT INTO p VALUES (3, NULL, NULL, NULL);"
      "INSERT INTO p VALUES (4, 40, 4.25, 'cuatro');"
      "CREATE TABLE c (k INTEGER, w INTEGER);"
      "INSERT INTO c VALUES (1, 100); INSERT INTO c VALUES (2, 200); INSERT INTO c VALUES (4, 400)");
  for (const auto& step : made) ASSERT_EQ(step.Error, "") << step.Statement;
  using TRows = std::vector<std::vector<std::string>>;
  const std::string many = List("", 5000);  // 0 .. 4999
  struct Case {
    std::string Sql;
    TRows Rows;
  } cases[] = {
      {"SELECT k FROM p WHERE k IN (4, 2, 99) ORDER BY k", {{"2"}, {"4"}}},
      {"SELECT k FROM p WHERE v IN (10, 40) ORDER BY k", {{"1"}, {"4"}}},
      {"SELECT k FROM p WHERE v NOT IN (10, 40) ORDER BY k", {{"2"}, {"3"}}},
      {"SELECT k FROM p WHERE k NOT IN (1, 2, 3) ORDER BY k", {{"4"}}},
      {"SELECT k FROM p WHERE v IN (" + many + ") ORDER BY k", {{"1"}, {"2"}, {"4"}}},
      {"SELECT k FROM p WHERE k NOT IN (" + many + ") ORDER BY k", {}},
      {"SELECT k FROM p WHERE v IN (NULL, 15, 20) ORDER BY k", {{"2"}, {"3"}}},
      {"SELECT k FROM p WHERE f IN (2, 4, 4.25, 1.25) ORDER BY k", {{"2"}, {"4"}}},
      {"SELECT k FROM p WHERE v IN (10.5, 19.5, 20.0, 40.0) ORDER BY k", {{"2"}, {"4"}}},
      {"SELECT k FROM p WHERE s IN ('uno', 'cuatro', 'x') ORDER BY k", {{"1"}, {"4"}}},
      {"SELECT k FROM p WHERE s IN ('uno', 'cuatro') AND v IN (10, 20) ORDER BY k", {{"1"}}},
      {"SELECT k, v IN (10, 20) FROM p ORDER BY k",
       {{"1", "True"}, {"2", "True"}, {"3", "False"}, {"4", "False"}}},
      {"SELECT p.k, c.w FROM p INNER JOIN c ON c.k = p.k AND c.w IN (100, 400, 500) ORDER BY p.k",
       {{"1", "100"}, {"4", "400"}}},
      {"SELECT p.k, c.w FROM p LEFT OUTER JOIN c ON c.k = p.k AND c.w NOT IN (100, 200) "
       "WHERE p.k IN (1, 4) ORDER BY p.k",
       {{"1", "NULL"}, {"4", "400"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql.substr(0, 100));
    auto statement = std::make_unique<TQueryStatement>(&db.Directory());
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(c.Sql, 1, 1);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(testing::ReadRows(*result), c.Rows);
    }
  }
}

// Every list of a statement counts against the statement's memory limit as
// it is read: select columns, IN items, the values of an INSERT and "?"
// parameters. Under the limit a statement prepares; past it the statement
// is refused with an error naming the limit, its memory still near the
// limit (an IN list of 600,000 expressions took 1.78 GB).
TEST(StatementMemory, EveryListStopsAtTheStatementMemoryLimit) {
  TTinyDatabase db;
  constexpr std::int64_t kLimit = std::int64_t{2} << 20;
  const testutil::TScopedSetting<std::int64_t> limit(StatementMemoryLimit(), kLimit);
  // Each item a few tokens: about 1 KB to 3 KB of memory.
  struct Case {
    const char* Name;
    std::string (*Sql)(int Items);
  } cases[] = {
      {"columns", [](int Items) { return "SELECT " + List("a + a + 1", Items) + " FROM t"; }},
      {"IN items", [](int Items) { return "SELECT a FROM t WHERE a IN (" + List("a + 0", Items) + ")"; }},
      {"IN literals and NULLs",
       [](int Items) { return "SELECT a FROM t WHERE a IN (" + List("NULL, 1.5, 2", Items) + ")"; }},
      {"VALUES", [](int Items) { return "INSERT INTO t VALUES (" + List("a + 0", Items) + ")"; }},
      {"parameters", [](int Items) { return "SELECT a FROM t WHERE a IN (" + List("?", Items) + ")"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Under the limit: no memory error (another error, such as a VALUES
    // row longer than the table, may follow).
    EXPECT_EQ(db.PrepareError(c.Sql(200)).find("Maximum statement memory"), std::string::npos);
    const std::int64_t before = HeapBytesInUse();
    ResetPeakHeapBytes();
    const std::string sql = c.Sql(c.Name == std::string("columns") ? 1024 : 100000);
    const std::string error = db.PrepareError(sql);
    const std::int64_t peak = PeakHeapBytes() - before - static_cast<std::int64_t>(sql.capacity());
    EXPECT_NE(error.find("Maximum statement memory (2097152 bytes) exceeded"), std::string::npos)
        << error;
    if (PeakHeapBytes() >= 0) { EXPECT_LT(peak, 3 * kLimit) << peak << " bytes at the most"; }
  }
}

// A REPEAT result column holds its first 512 characters at every count
// past them; a count past the statement's memory is refused before
// anything is built, whether the count is a constant (while the statement
// is prepared) or comes from a row (REPEAT('x', 2000000000) took 3.9 GB
// and gave one 'x').
TEST(StatementMemory, RepeatBuildsNoMoreThanTheStatementMemory) {
  TTinyDatabase db;
  // The first row's value of the statement's only column, or its error.
  auto firstValue = [&](const std::string& Sql) -> std::string {
    try {
      auto statement = std::make_unique<TQueryStatement>(&db.Directory());
      statement->SetMaxNumOfRows(-1);
      statement->PrepareStatement(Sql, 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      return testing::ReadRows(*result).at(0).at(0);
    } catch (const ETarvelEngineError& e) {
      return "error: " + e.EngineMessage;
    }
  };
  for (const int count : {511, 512, 513, 100000}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(firstValue("SELECT REPEAT('x', " + std::to_string(count) + ") FROM t"),
              std::string(std::min(count, 512), 'x'));
  }
  {
    // At the limit.
    const testutil::TScopedSetting<std::int64_t> limit(StatementMemoryLimit(), 1 << 20);
    const std::string longest = std::to_string(LongestRepeatedText());
    EXPECT_EQ(firstValue("SELECT REPEAT('x', " + longest + ") FROM t"), std::string(512, 'x'));
    EXPECT_EQ(firstValue("SELECT LENGTH(REPEAT('x', a + " + longest + " - 3)) FROM t"),
              std::to_string(LongestRepeatedText() - 2));
    for (const std::string& count : {longest + " + 1", "a + " + longest}) {
      SCOPED_TRACE(count);
      const std::string value = firstValue("SELECT REPEAT('x', " + count + ") FROM t");
      EXPECT_NE(value.find("The result of REPEAT is too large (more than " + longest + " characters)"),
                std::string::npos)
          << value;
    }
  }
  const std::string longest = std::to_string(LongestRepeatedText());
  const std::int64_t before = HeapBytesInUse();
  ResetPeakHeapBytes();
  EXPECT_NE(firstValue("SELECT REPEAT('x', 2000000000) FROM t")
                .find("The result of REPEAT is too large (more than " + longest + " characters)"),
            std::string::npos);
  EXPECT_NE(firstValue("SELECT REPEAT('x', a + 1999999999) FROM t")
                .find("The result of REPEAT is too large (more than " + longest + " characters)"),
            std::string::npos);
  const std::int64_t peak = PeakHeapBytes() - before;
  if (PeakHeapBytes() >= 0) { EXPECT_LT(peak, std::int64_t{16} << 20) << peak << " bytes at the most"; }
}

// Out of memory at an allocation of a prepare (every one up to 16, then
// every few, spread over the whole prepare) gives the engine's memory error
// (11016), never a crash or another exception; a later prepare works.
TEST(StatementMemory, OutOfMemoryIsTheEnginesMemoryError) {
  TTinyDatabase db;
  const std::string sql = "SELECT a, a + 1 FROM t WHERE a IN (" + List("", 200) +
                          ") AND (a > 1 OR a < 5) UNION SELECT a, 2 FROM t";
  int outOfMemory = 0;
  for (long failAt = 0;; failAt += 1 + failAt / 16) {
    SCOPED_TRACE(failAt);
    std::uint16_t code = 0;
    std::string other;
    auto statement = std::make_unique<TQueryStatement>(&db.Directory());
    testutil::FailAllocationsFrom(failAt);
    try {
      statement->PrepareStatement(sql, 1, 1);
    } catch (const ETarvelEngineError& e) {
      code = e.ErrorCode;
    } catch (const std::exception& e) {
      code = 1;
      gFailing = false;
      other = e.what();
    }
    testutil::StopFailingAllocations();
    EXPECT_EQ(other, "");
    if (gFailures == 0) {
      EXPECT_EQ(code, 0);
      break;  // the whole prepare ran before the failure point
    }
    // (A step that can do without what it failed to get, such as a cache,
    // goes on: the prepare may then succeed.)
    if (code != 0) { EXPECT_EQ(code, TARVEL_OSENOMEM); }
    if (code == TARVEL_OSENOMEM) ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 50);
  EXPECT_EQ(db.PrepareError(sql), "");
}

// The injected failure is the arming thread's alone: another thread of
// the program (the idle-table keeper closes tables on its own) allocates and
// frees while the hook is armed and failing, without taking the failure or
// ending it.
TEST(StatementMemory, InjectedFailureTakesOnlyTheArmingThread) {
  // The other thread is made before the hook is armed (making it
  // allocates) and allocates when asked; nothing between arming and
  // disarming allocates on this thread but the allocations under test.
  std::atomic<int> asked{0}, done{0}, otherFailures{0};
  std::thread other([&] {
    for (int seen = 0; seen < 3;) {
      if (asked.load() == seen) {
        std::this_thread::yield();
        continue;
      }
      try {
        auto block = std::make_unique<std::uint8_t[]>(64);
        block[0] = 1;
      } catch (const std::bad_alloc&) {
        ++otherFailures;
      }
      done = ++seen;
    }
  });
  auto allocateElsewhere = [&] {
    const int next = asked.load() + 1;
    asked = next;
    while (done.load() != next) std::this_thread::yield();
  };
  auto allocateHere = [](int Value) {
    try {
      auto p = std::make_unique<int>(Value);
      return *p == Value;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  testutil::FailAllocationsFrom(1);
  allocateElsewhere();
  const bool firstHere = allocateHere(1);  // the one allowed
  allocateElsewhere();
  const bool secondHere = allocateHere(2);
  allocateElsewhere();
  // Still failing here: the other thread's release did not end it.
  const bool thirdHere = allocateHere(3);
  const long failures = testutil::StopFailingAllocations();
  other.join();
  EXPECT_EQ(otherFailures.load(), 0);
  EXPECT_TRUE(firstHere);
  EXPECT_FALSE(secondHere);
  EXPECT_FALSE(thirdHere);
  EXPECT_EQ(failures, 2);
}

}  // namespace
}  // namespace tarvel
