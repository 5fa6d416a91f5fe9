#pragma once
// One small adapter per SQL engine: open a database in a folder, execute a
// statement text, hand each result row to a checksum, report the rows a
// data-changing statement touched. Both adapters normalise values the same
// way before hashing (ResultChecksum.h), so equal results give equal sums.

#include <cstdint>
#include <memory>
#include <string>

#include "bench/sql_vs_sqlite/ResultChecksum.h"

namespace tarvel::sqlbench {

class TEngineAdapter {
 public:
  virtual ~TEngineAdapter() = default;
  virtual const char* Name() const = 0;
  // Opens a new database in Folder (an empty, existing folder).
  virtual void Open(const std::string& Folder) = 0;
  virtual void Close() = 0;
  // Prepares and executes Sql; every result row goes to Rows. Returns the
  // number of rows a data-changing statement inserted, changed or deleted
  // (meaningless for other statements). Failures raise std::runtime_error
  // with the engine's message.
  virtual std::int64_t Execute(const std::string& Sql, TStatementChecksum& Rows) = 0;
};

// This engine through its SQL statement object, on a database folder of
// its own; temporary result tables go to a private folder beside it.
std::unique_ptr<TEngineAdapter> MakeOurEngine();

// SQLite on one database file with synchronous writes off and a page cache
// of CacheKiB kibibytes.
std::unique_ptr<TEngineAdapter> MakeSqliteEngine(std::int64_t CacheKiB);

}  // namespace tarvel::sqlbench
