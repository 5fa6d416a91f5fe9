// Statements over a table whose index file is damaged beyond its header:
// each statement gives its rows or an engine error, and a statement that
// stops on the damage (while its WHERE filter is being placed and costed,
// or while its rows are being made) frees every token it had made. The
// program's leak check at exit catches a tree that an error left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cursor/Maintenance_testutil.h"
#include "engine/base/EngineError.h"
#include "engine/sql/QueryTables_testutil.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::RunAll;
using testing::RunSelect;
using testing::TSqlTestDatabase;

void WriteBytes(const std::string& NativePath, const std::string& Bytes) {
  std::ofstream out(NativePath, std::ios::binary | std::ios::trunc);
  out << Bytes;
}

// t (a INTEGER, b VARCHAR(20), primary key a, index on b), 60 rows.
std::string SixtyRows() {
  std::string script =
      "CREATE TABLE t (a INTEGER, b VARCHAR(20), PRIMARY KEY (a));"
      "CREATE INDEX ByB ON t (b);";
  for (int i = 1; i <= 60; ++i)
    script += "INSERT INTO t VALUES (" + std::to_string(i * 7 % 101) + ", 'nombre " +
              std::to_string(i) + "');";
  return script;
}

// Statements whose WHERE conditions become filters costed on the indexes,
// and ones that fold rows into groups.
const char* const kStatements[] = {
    "SELECT * FROM t WHERE a = 49",
    "SELECT a, b FROM t WHERE a BETWEEN 10 AND 40",
    "SELECT * FROM t WHERE b = 'nombre 7'",
    "SELECT * FROM t WHERE a > 5 AND b < 'nombre 3'",
    "SELECT b FROM t ORDER BY b DESC",
    "SELECT COUNT(*), MAX(b) FROM t WHERE a < 90"};

// The engine message of the error Sql raises (run with its plan, so that
// its filters are costed on the indexes), empty when it gives its rows.
std::string SelectError(TDataDirectory& Directory, const std::string& Sql) {
  try {
    RunSelect(Directory, Sql, false, true);
  } catch (const ETarvelEngineError& e) {
    return e.EngineMessage.empty() ? std::string("(no message)") : e.EngineMessage;
  }
  return {};
}

TEST(DamagedIndexFile, StatementsGiveRowsOrAnErrorAndFreeTheirTokens) {
  TSqlTestDatabase db(true);
  RunAll(db, SixtyRows());
  const std::string path = db.NativeFile("t.idx");
  const std::string sound = testutil::FileBytes(path);
  ASSERT_GT(sound.size(), 33280u + 24u);
  // Damage: a run of bytes of one value in the index pages of the primary
  // key and of ByB (the pages a key search and the filters' costs read),
  // and the file cut short there.
  struct TDamage {
    std::size_t Offset;
    char Byte;
    bool Cut;
  };
  const TDamage damages[] = {{29184, '\xFF', false}, {29184, '\x00', false},
                             {33280, '\xFF', false}, {33280, '\xA5', false},
                             {29184, 0, true}};
  int errors = 0;
  for (const TDamage& d : damages) {
    SCOPED_TRACE("offset " + std::to_string(d.Offset) + (d.Cut ? " cut" : ""));
    std::string bytes = sound;
    if (d.Cut)
      bytes.resize(d.Offset);
    else
      bytes.replace(d.Offset, std::min<std::size_t>(24, bytes.size() - d.Offset),
                    std::min<std::size_t>(24, bytes.size() - d.Offset), d.Byte);
    WriteBytes(path, bytes);
    // A session of its own reads the files as they now are.
    TSqlTestDatabase reader(db);
    for (const char* sql : kStatements)
      if (!SelectError(reader.Directory(), sql).empty()) ++errors;
  }
  WriteBytes(path, sound);
  // Some damage must stop statements, or the test shows nothing.
  EXPECT_GT(errors, 0);
  TSqlTestDatabase reader(db);
  const auto after = RunAll(reader, "SELECT COUNT(*) FROM t WHERE a = 49");
  EXPECT_EQ(after[0].Rows, (std::vector<std::vector<std::string>>{{"1"}}));
}

}  // namespace
}  // namespace tarvel
