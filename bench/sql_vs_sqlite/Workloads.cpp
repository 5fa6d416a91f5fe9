/*
 * Generates the benchmark's statements as text, in two dialects where the engines differ.
 * BuildWorkloads scales the row counts, draws keys and values from one seeded random stream and
 * returns the workloads in the order they must run, because later ones use tables, rows and
 * indexes left by earlier ones. Each workload separates Setup from Timed statements. Text columns
 * are filled with numbers spelled out in words, which gives the LIKE and text-key queries
 * something to match.
 */
#include "bench/sql_vs_sqlite/Workloads.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace tarvel::sqlbench {
namespace {

const char* const kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                             "five",    "six",     "seven",     "eight",    "nine",
                             "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                             "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries are placeholders: values below 20 are taken from kOnes, so the index here
// starts at 2.
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};
// Patterns of the LIKE workloads: words the texts are made of.
const char* const kPatternWords[] = {
    "one",     "two",      "three",   "four",     "five",     "six",     "seven",   "eight",
    "nine",    "ten",      "eleven",  "twelve",   "thirteen", "fifteen", "twenty",  "thirty",
    "forty",   "fifty",    "sixty",   "seventy",  "eighty",   "ninety",  "hundred", "thousand",
    "een t",   "ty s",     "red n",   "and f",    "ve h"};

// INSERT statements give values by position, and column c is filled with the words for b, so the
// column order matters to Insert and to the INSERT ... SELECT workloads.
const char* const kColumns = " (a INTEGER, b INTEGER, c VARCHAR(80), d INTEGER)";

// All draws come from one stream, so adding or removing a draw changes the values of the workloads
// built after it.
class TGenerator {
 public:
  TGenerator(double Scale, std::uint64_t Seed) : FScale(Scale), FRandom(Seed) {}

  // Rounds to the nearest whole number but not below 1: at scale 0.001 a full count of 1,000 gives
  // 1, and 100 gives 0.1, which is also raised to 1. No table or workload becomes empty.
  std::int64_t Count(std::int64_t Full) const {
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(Full) * FScale));
  }
  // A number from Low to High, both included.
  std::int64_t Pick(std::int64_t Low, std::int64_t High) {
    // High must not be below Low; at High = Low - 1 the remainder would divide by zero. Pick(0,
    // 99) takes the remainder by 100 and so gives 0 to 99.
    return Low + static_cast<std::int64_t>(FRandom() % static_cast<std::uint64_t>(High - Low + 1));
  }
  // The numbers 1 to Count, each exactly once, in random order: working from the back, each place
  // swaps with a random one at or before it.
  std::vector<std::int64_t> Shuffled(std::int64_t Count) {
    std::vector<std::int64_t> values(static_cast<std::size_t>(Count));
    std::iota(values.begin(), values.end(), 1);
    for (std::size_t i = values.size(); i > 1; --i)
      std::swap(values[i - 1], values[static_cast<std::size_t>(Pick(0, static_cast<std::int64_t>(i) - 1))]);
    return values;
  }
  std::string Pattern() {
    return kPatternWords[Pick(0, std::size(kPatternWords) - 1)];
  }

 private:
  double FScale;
  std::mt19937_64 FRandom;
};

TStatement Same(std::string Text, bool ChangesData = false) {
  // Braced initialisers are evaluated left to right, so the first text is copied before the second
  // one moves the string away.
  TStatement statement{Text, std::move(Text), ChangesData};
  return statement;
}
// A query in both dialects: this engine's AVG of integers is an integer
// (the sum divided by the count, truncated), SQLite's a real; SQLite's is
// truncated the same way. Over no values this engine's AVG is 0 and
// SQLite's NULL: SQLite's NULL counts as 0.
TStatement Query(const std::string& Text) {
  std::string theirs;
  std::size_t from = 0;
  for (std::size_t at; (at = Text.find("AVG(", from)) != std::string::npos;) {
    // The argument ends at the first closing parenthesis, so AVG must be in upper case and take a
    // plain column. "SELECT AVG(b) FROM t" becomes "SELECT COALESCE(CAST(AVG(b) AS INTEGER), 0)
    // FROM t".
    const std::size_t close = Text.find(')', at);
    theirs += Text.substr(from, at - from) + "COALESCE(CAST(" + Text.substr(at, close + 1 - at) +
              " AS INTEGER), 0)";
    from = close + 1;
  }
  theirs += Text.substr(from);
  return {Text, theirs, false};
}

TStatement Begin() { return {"START TRANSACTION", "BEGIN", false}; }
TStatement Commit() { return {"COMMIT", "COMMIT", false}; }

TWorkload Named(const char* Title, std::int64_t Rows) {
  TWorkload workload;
  workload.Title = Title;
  workload.Rows = Rows;
  return workload;
}

// Adds the quotes and nothing else, so the text must not contain a quote; the generated words and
// patterns have none.
std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

// B also supplies the text column through NumberWords, so it must not be negative.
TStatement Insert(const std::string& Table, std::int64_t A, std::int64_t B, std::int64_t D) {
  return Same("INSERT INTO " + Table + " VALUES (" + std::to_string(A) + ", " + std::to_string(B) +
                  ", " + Quoted(NumberWords(B)) + ", " + std::to_string(D) + ")",
              true);
}

std::string Range(const std::string& Column, std::int64_t Low, std::int64_t High) {
  return Column + " BETWEEN " + std::to_string(Low) + " AND " + std::to_string(High);
}

}  // namespace

// Splits off thousands, then hundreds, then tens, and leaves out parts that are zero: 21345 gives
// "twenty one thousand three hundred forty five". "zero" appears only for 0 itself. Value must not
// be negative, as it indexes the word tables.
std::string NumberWords(std::int64_t Value) {
  if (Value >= 1000) {
    std::string text = NumberWords(Value / 1000) + " thousand";
    return Value % 1000 != 0 ? text + " " + NumberWords(Value % 1000) : text;
  }
  if (Value >= 100) {
    std::string text = std::string(kOnes[Value / 100]) + " hundred";
    return Value % 100 != 0 ? text + " " + NumberWords(Value % 100) : text;
  }
  if (Value >= 20) {
    std::string text = kTens[Value / 10];
    return Value % 10 != 0 ? text + " " + kOnes[Value % 10] : text;
  }
  return kOnes[Value];
}

std::vector<TWorkload> BuildWorkloads(double Scale, std::uint64_t Seed) {
  TGenerator g(Scale, Seed);
  const std::int64_t n1 = g.Count(1'000);    // rows of t1
  const std::int64_t n2 = g.Count(100'000);  // rows of t2
  const std::int64_t n3 = g.Count(100'000);  // rows of t3
  constexpr std::int64_t kUnits = 110;       // t1..t3 use units 0 .. 99
  constexpr std::int64_t kAreas = 10;
  std::vector<TWorkload> all;

  {
    TWorkload w = Named("INSERTs, each its own transaction", n1);
    w.Setup.push_back(Same(std::string("CREATE TABLE t1") + kColumns));
    for (std::int64_t a = 1; a <= n1; ++a)
      w.Timed.push_back(Insert("t1", a, g.Pick(0, n2 - 1), g.Pick(0, 99)));
    w.TouchedTables = {"t1"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("INSERTs in one transaction", n2);
    w.Setup.push_back(Same(std::string("CREATE TABLE t2") + kColumns));
    // The transaction's start and commit are part of the timed work, so the cost of the single
    // commit is counted.
    w.Timed.push_back(Begin());
    for (std::int64_t a = 1; a <= n2; ++a)
      w.Timed.push_back(Insert("t2", a, g.Pick(0, n2 - 1), g.Pick(0, 99)));
    w.Timed.push_back(Commit());
    w.TouchedTables = {"t2"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("INSERTs in random key order, indexed table", n3);
    w.Setup.push_back(Same(std::string("CREATE TABLE t3") + kColumns));
    // Made before the inserts, so each timed insert also has to maintain the index.
    w.Setup.push_back(Same("CREATE INDEX i3a ON t3 (a)"));
    w.Timed.push_back(Begin());
    for (const std::int64_t a : g.Shuffled(n3))
      w.Timed.push_back(Insert("t3", a, g.Pick(0, n3 - 1), g.Pick(0, 99)));
    w.Timed.push_back(Commit());
    w.TouchedTables = {"t3"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("unindexed range COUNT/AVG", g.Count(100));
    // One hundredth of b's range, 1,000 values at full scale, so a query meets about 1% of the
    // rows. No index on b exists until the CREATE INDEX workload, which must stay after the scans.
    const std::int64_t width = std::max<std::int64_t>(1, n2 / 100);
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      const std::int64_t low = g.Pick(0, n2 - 1);
      w.Timed.push_back(Query("SELECT COUNT(*), AVG(b) FROM t2 WHERE b >= " + std::to_string(low) +
                             " AND b < " + std::to_string(low + width)));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("LIKE '%x%' scans", g.Count(50));
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(
          Query("SELECT COUNT(*), AVG(b) FROM t2 WHERE c LIKE " + Quoted("%" + g.Pattern() + "%")));
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("CREATE INDEX on three columns", n2);
    w.Timed = {Same("CREATE INDEX i2a ON t2 (a)"), Same("CREATE INDEX i2b ON t2 (b)"),
               Same("CREATE INDEX i2c ON t2 (c)")};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("indexed BETWEEN COUNT/AVG", g.Count(50'000));
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      const std::int64_t low = g.Pick(0, n2 - 1);
      // BETWEEN includes both ends, so low + 99 covers 100 values. As b is drawn from as many
      // values as t2 has rows, that is about 100 rows, or fewer near the top of the range.
      w.Timed.push_back(Query("SELECT COUNT(*), AVG(a) FROM t2 WHERE " + Range("b", low, low + 99)));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("point SELECTs by integer key", g.Count(100'000));
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(Same("SELECT b, c FROM t2 WHERE a = " + std::to_string(g.Pick(1, n2))));
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("point SELECTs by text key", g.Count(50'000));
    // Searches for the words of a number from b's range. Since b was drawn at random, a text may
    // match no row, one or several.
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(
          Same("SELECT a, b FROM t2 WHERE c = " + Quoted(NumberWords(g.Pick(0, n2 - 1)))));
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("unindexed range UPDATEs", g.Count(1'000));
    w.Timed.push_back(Begin());
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      const std::int64_t low = g.Pick(1, n1);
      // Up to ten rows by key in t1, which has no index on a. Only b changes, so column c no
      // longer spells out b in these rows.
      w.Timed.push_back(Same("UPDATE t1 SET b = b + 7 WHERE a >= " + std::to_string(low) +
                                 " AND a < " + std::to_string(low + 10),
                             true));
    }
    w.Timed.push_back(Commit());
    w.TouchedTables = {"t1"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("UPDATEs of an integer by key", g.Count(100'000));
    w.Timed.push_back(Begin());
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(Same("UPDATE t2 SET b = " + std::to_string(g.Pick(0, n2 - 1)) +
                                 " WHERE a = " + std::to_string(g.Pick(1, n2)),
                             true));
    w.Timed.push_back(Commit());
    w.TouchedTables = {"t2"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("UPDATEs of a text by key", g.Count(100'000));
    w.Timed.push_back(Begin());
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(Same("UPDATE t2 SET c = " + Quoted(NumberWords(g.Pick(0, n2 - 1))) +
                                 " WHERE a = " + std::to_string(g.Pick(1, n2)),
                             true));
    w.Timed.push_back(Commit());
    w.TouchedTables = {"t2"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("LIKE with ORDER BY and TOP 10", g.Count(100));
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      // a is unique in t2, so ordering by it after b settles ties. Without it the engines could
      // pick different rows for the first ten, and the checksums would differ.
      const std::string query =
          "SELECT a, b, c FROM t2 WHERE c LIKE " + Quoted("%" + g.Pattern() + "%") + " ORDER BY b, a";
      w.Timed.push_back({query + " TOP 10", query + " LIMIT 10", false});
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("GROUP BY with aggregates", g.Count(50));
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      const std::int64_t low = g.Pick(1, n2);
      // A fifth of the key range, 20,001 keys at full scale, or fewer when low is near the end.
      // The text goes through Query because it contains AVG.
      w.Timed.push_back(
          Query("SELECT d, COUNT(*), SUM(b), MIN(a), MAX(c), AVG(b) FROM t2 WHERE " +
               Range("a", low, low + n2 / 5) + " GROUP BY d"));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("three-table inner joins with GROUP BY", g.Count(2'000));
    // The LEFT JOIN and IN workloads further down read units too, so this setup has to run before
    // them.
    w.Setup = {Same("CREATE TABLE units (u INTEGER, uname VARCHAR(24), area INTEGER)"),
               Same("CREATE TABLE areas (ar INTEGER, aname VARCHAR(24))"),
               Same("CREATE INDEX iu ON units (u)"), Same("CREATE INDEX iar ON areas (ar)"),
               Begin()};
    // The area is the unit's last digit, for example unit 23 in area 3, which puts 11 units in
    // each of the 10 areas.
    for (std::int64_t u = 0; u < kUnits; ++u)
      w.Setup.push_back(Same("INSERT INTO units VALUES (" + std::to_string(u) + ", " +
                             Quoted("unit " + NumberWords(u)) + ", " +
                             std::to_string(u % kAreas) + ")"));
    for (std::int64_t a = 0; a < kAreas; ++a)
      w.Setup.push_back(Same("INSERT INTO areas VALUES (" + std::to_string(a) + ", " +
                             Quoted("area " + NumberWords(a)) + ")"));
    w.Setup.push_back(Commit());
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      const std::int64_t low = g.Pick(1, n2);
      w.Timed.push_back(Same(
          "SELECT areas.aname, COUNT(*), SUM(t2.b) FROM t2 INNER JOIN units ON t2.d = units.u "
          "INNER JOIN areas ON units.area = areas.ar WHERE " +
          Range("t2.a", low, low + 99) + " GROUP BY areas.aname"));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("LEFT JOINs with GROUP BY", g.Count(2'000));
    w.Setup = {Same("CREATE INDEX i1d ON t1 (d)")};
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      // Low stops at 105 so that the five units stay within 0 to 109. Units 100 to 109 have no
      // rows in t1, so they exercise the join's unmatched side.
      const std::int64_t low = g.Pick(0, kUnits - 5);
      w.Timed.push_back(
          Same("SELECT units.u, COUNT(t1.a), SUM(t1.b) FROM units LEFT OUTER JOIN t1 "
               "ON units.u = t1.d WHERE " +
               Range("units.u", low, low + 4) + " GROUP BY units.u"));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("IN (SELECT ...)", g.Count(100));
    // Area 3 selects units 3, 13, ... 93 and 103. The last has no rows in t2, so about one row in
    // ten matches.
    for (std::int64_t i = 0; i < w.Rows; ++i)
      w.Timed.push_back(
          Same("SELECT COUNT(*), SUM(b) FROM t2 WHERE d IN (SELECT u FROM units WHERE area = " +
               std::to_string(g.Pick(0, kAreas - 1)) + ")"));
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("UNIONs", g.Count(2'000));
    for (std::int64_t i = 0; i < w.Rows; ++i) {
      // The smaller table limits the start, so both sides have a row at low. Each side gives at
      // most five rows, and UNION drops pairs that occur in both.
      const std::int64_t low = g.Pick(1, std::min(n2, n3));
      w.Timed.push_back(Same("SELECT a, b FROM t2 WHERE " + Range("a", low, low + 4) +
                             " UNION SELECT a, b FROM t3 WHERE " + Range("a", low, low + 4)));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("deletes and refills", n3);
    // Keys 1 to half are deleted and as many rows put back with random keys from that range, so a
    // is no longer unique in t3 afterwards. The earlier workloads on t3 ran with unique keys.
    const std::int64_t half = std::max<std::int64_t>(1, n3 / 2);
    w.Timed.push_back(Same("DELETE FROM t3 WHERE a <= " + std::to_string(half), true));
    w.Timed.push_back(Begin());
    for (std::int64_t i = 0; i < half; ++i)
      w.Timed.push_back(Insert("t3", g.Pick(1, half), g.Pick(0, n3 - 1), g.Pick(0, 99)));
    w.Timed.push_back(Commit());
    // Also matches "seventeen" and "seventy", since the pattern looks for the letters anywhere in
    // the text.
    w.Timed.push_back(Same("DELETE FROM t3 WHERE c LIKE '%seven%'", true));
    w.Timed.push_back(Same("INSERT INTO t3 SELECT a, b, c, d FROM t1", true));
    w.TouchedTables = {"t3"};
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("DROP TABLE of six tables", 6 * n1);
    // Creating, filling and indexing the tables is untimed setup; only the six drops are measured.
    for (int k = 1; k <= 6; ++k) {
      const std::string name = "x" + std::to_string(k);
      w.Setup.push_back(Same("CREATE TABLE " + name + kColumns));
      w.Setup.push_back(Same("INSERT INTO " + name + " SELECT a, b, c, d FROM t1"));
      w.Setup.push_back(Same("CREATE INDEX i" + name + " ON " + name + " (a)"));
      w.Timed.push_back(Same("DROP TABLE " + name));
    }
    all.push_back(std::move(w));
  }
  {
    TWorkload w = Named("INSERT ... SELECT", n2);
    w.Setup.push_back(Same(std::string("CREATE TABLE t4") + kColumns));
    // The first two columns are swapped on purpose of position: t2's b lands in t4's a, and t2's a
    // in t4's b.
    w.Timed.push_back(Same("INSERT INTO t4 SELECT b, a, c, d FROM t2", true));
    w.TouchedTables = {"t4"};
    all.push_back(std::move(w));
  }
  return all;
}

}  // namespace tarvel::sqlbench
