// INSERT, UPDATE and DELETE through SQL: rows affected, the values stored,
// joins, the implicit transaction and its commit interval.

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/sql/SqlScript_testutil.h"

namespace tarvel {
namespace {

using testing::TScriptResult;
using testing::TSqlTestDatabase;
using TRows = std::vector<std::vector<std::string>>;

TEST(DataChanges, InsertValuesStoresConvertedValues) {
  TSqlTestDatabase db(true);
  const auto results = db.RunScript(
      "CREATE TABLE t (k INTEGER, name VARCHAR(5), amount DECIMAL(10,2), day DATE);"
      "INSERT INTO t (name, k, amount, day) VALUES ('abcdefgh', 7, 2 + 0.5, '2026-12-12')");
  ASSERT_EQ(results[1].Error, "");
  EXPECT_EQ(results[1].RowsAffected, 1);
  EXPECT_EQ(db.TableRows("t"), (TRows{{"7", "abcde", "2.50", "2026-12-12"}}));
}

}  // namespace
}  // namespace tarvel
