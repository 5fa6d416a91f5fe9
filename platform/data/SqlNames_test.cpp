/*
 * Runs the two readers of SQL text over rows of statements with the names expected from each. The
 * table test needs only the text, while the order test also opens a two-field memory dataset,
 * because an ORDER BY item may be a column number that has to be looked up among the fields. Both
 * tests attach the statement to a failure, so the row at fault shows in the output.
 */
#include "platform/data/SqlNames.h"

#include <gtest/gtest.h>

#include "platform/data/MemDataSet_testutil.h"

namespace tarvel::data {
namespace {

// An empty Table marks a statement that yields no single table. It must not be nullptr, since it
// is compared with a std::string.
struct TableCase {
  const char* Sql;
  const char* Table;
};

TEST(SqlNames, TheTableOfAStatement) {
  // The rows with a FROM inside a literal, a comment or a subselect would give x or Otra if the
  // reader simply took the first FROM in the text.
  const TableCase cases[] = {
      {"SELECT * FROM Items", "Items"},
      {"select Id from items where Id > 1", "items"},
      {"SELECT * FROM \"Mis Datos\" ORDER BY Id", "Mis Datos"},
      {"SELECT * FROM [Mis Datos] m WHERE m.Id = 1", "Mis Datos"},
      {"SELECT i.Id FROM Items AS i", "Items"},
      {"SELECT i.Id FROM Items i ORDER BY 1", "Items"},
      {"DELETE FROM Items WHERE Id = 3", "Items"},
      {"SELECT * FROM Items; SELECT * FROM Otra", "Items"},
      {"SELECT 'FROM x' AS a FROM Items", "Items"},
      {"SELECT /* FROM x */ a FROM -- FROM y\n Items", "Items"},
      {"SELECT (SELECT MAX(Id) FROM Otra) FROM Items", "Items"},
      {"SELECT * FROM \"db\".\"Items\" x", "db.Items"},
      {"SELECT * FROM Items, Otra", ""},
      {"SELECT * FROM Items i JOIN Otra o ON i.Id = o.Id", ""},
      {"SELECT * FROM Items INNER JOIN Otra ON Items.Id = Otra.Id", ""},
      {"SELECT * FROM Items LEFT OUTER JOIN Otra ON Items.Id = Otra.Id", ""},
      {"SELECT * FROM (SELECT * FROM Items) s", ""},
      {"SELECT 1 + 1", ""},
      {"UPDATE Items SET Name = 'x'", ""},
      {"", ""},
  };
  for (const TableCase& c : cases) EXPECT_EQ(GetTableNameFromSQL(c.Sql), c.Table) << c.Sql;
}

// Desc and CaseIns are looked at only when Fields is not nullptr.
struct OrderCase {
  const char* Sql;
  const char* Fields;  // nullptr: no index
  const char* Desc;
  const char* CaseIns;
};

TEST(SqlNames, TheOrderOfAStatement) {
  test::TMemDataSet d;
  // The order of these two calls fixes the column numbers: Id is 1 and Name is 2, so "ORDER BY 2,
  // 1 DESC" must give "Name;Id", and 0 and 3 name no field.
  d.FieldDefs().Add("Id", ftInteger);
  d.FieldDefs().Add("Name", ftString, 20);
  d.Open();
  const OrderCase cases[] = {
      {"SELECT * FROM Items ORDER BY Name", "Name", "", ""},
      {"SELECT * FROM Items ORDER BY Name DESC, Id", "Name;Id", "Name", ""},
      {"SELECT * FROM Items order by Name ascending, Id descending", "Name;Id", "Id", ""},
      {"SELECT * FROM Items i ORDER BY i.Name, \"i\".\"Id\" DESC", "Name;Id", "Id", ""},
      {"SELECT * FROM Items ORDER BY \"Nombre largo\"", "Nombre largo", "", ""},
      {"SELECT * FROM Items ORDER BY 2, 1 DESC", "Name;Id", "Id", ""},
      {"SELECT * FROM Items ORDER BY Name NOCASE", "Name", "", "Name"},
      {"SELECT * FROM Items ORDER BY Id; SELECT * FROM Otra ORDER BY Name", "Id", "", ""},
      {"SELECT * FROM Items ORDER BY 3", nullptr, "", ""},
      {"SELECT * FROM Items ORDER BY 0", nullptr, "", ""},
      {"SELECT * FROM Items ORDER BY Id + 1", nullptr, "", ""},
      {"SELECT * FROM Items ORDER BY UPPER(Name)", nullptr, "", ""},
      {"SELECT * FROM Items", nullptr, "", ""},
      {"SELECT * FROM (SELECT * FROM Items ORDER BY Id) s", nullptr, "", ""},
      {"SELECT 'ORDER BY Id' FROM Items", nullptr, "", ""},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::unique_ptr<TIndexDef> index = GetIndexForOrderBy(c.Sql, &d);
    if (c.Fields == nullptr) {
      EXPECT_EQ(index, nullptr);
      continue;
    }
    // Stops the test on nullptr, because the lines below read through index.
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Fields(), c.Fields);
    EXPECT_EQ(index->DescFields, c.Desc);
    EXPECT_EQ(index->CaseInsFields, c.CaseIns);
    EXPECT_EQ(index->Name(), "");
  }
  // Column numbers need the dataset.
  EXPECT_EQ(GetIndexForOrderBy("SELECT * FROM Items ORDER BY 1", nullptr), nullptr);
}

}  // namespace
}  // namespace tarvel::data
