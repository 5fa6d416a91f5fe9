/*
 * Runs the SQL dataset against a live engine, with each test repeated for the session kinds. The
 * fixture gives every test a new three-row table. A test sets a text and its parameters, calls
 * ExecSQL or Open, then checks the outcome on the query itself and, through separate queries, in
 * the stored rows, so that checking does not disturb the query under test. The script fixtures add
 * event counters and a prepared list of error answers, which let a test steer a run statement by
 * statement and tell how far it went.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/sql/QueryStatement.h"
#include "platform/data/DBError.h"
#include "platform/data/DataLinks.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using namespace data;

// A session "S" with a database "Datos" of either kind (a local folder or
// a database of a server process) holding "Items" (Id primary key, Name,
// Price money) with three rows, and a query bound to the database.
class QueryBase : public ::testing::Test {
 protected:
  // The kind comes from the derived class because the test parameters differ in shape: two of the
  // suites are parameterised by the kind itself, the third by a tuple that holds it.
  virtual testing::TSessionKind Kind() const = 0;
  void SetUp() override {
    // A client engine, whatever an earlier test in this process left.
    GetDefaultEngine();
    GetEngineInstance()->SetActive(false);
    GetEngineInstance()->SetEngineType(etClient);
    kind = std::make_unique<testing::TKindComponents>(Kind());
    // Borrowed from the components in kind, so this pointer is good only until TearDown resets
    // them.
    database = &kind->Database();
    database->Execute("CREATE TABLE Items (Id INTEGER, Name VARCHAR(20), Price MONEY, PRIMARY KEY (Id))");
    // Later tests compute from these prices, for example 2.5 * 2 = 5 and 3.5 * 2 = 7, and from the
    // keys 1 to 3, which make a further insert of Id 1 a duplicate. Change them and the expected
    // rows change too.
    database->Execute(
        "INSERT INTO Items VALUES (1, 'uno', 1.5); INSERT INTO Items VALUES (2, 'dos', 2.5);"
        "INSERT INTO Items VALUES (3, 'tres', 3.5)");
    query = NewQuery();
  }
  // The query goes first because it is bound to the session and database that kind owns; the
  // engine is stopped when nothing of the test uses it any more.
  void TearDown() override {
    query.reset();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  bool IsRemote() const { return kind->IsRemote(); }
  std::unique_ptr<TTarvelQuery> NewQuery() {
    // Without an owner component the unique_ptr alone decides when the query goes. It finds its
    // session and database by name, so both must exist under these names by the time it is
    // prepared.
    auto q = std::make_unique<TTarvelQuery>(nullptr);
    q->SetSessionName("S");
    q->SetDatabaseName("Datos");
    return q;
  }
  // The rows of a SELECT, one text per row ("field|field").
  std::vector<std::string> Rows(const std::string& Sql) {
    // A query of its own leaves the text, parameters and open result of the query under test as
    // they are. It is destroyed on return, so no cursor stays behind on the table.
    auto q = NewQuery();
    q->SQL().SetText(Sql);
    q->Open();
    std::vector<std::string> rows;
    for (q->First(); !q->Eof(); q->Next()) {
      std::string row;
      for (int i = 0; i < q->FieldCount(); ++i) row += (i ? "|" : "") + q->Fields()[i]->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  // The table name is joined into the text, and the table must have an Id column.
  std::size_t CountOf(const std::string& Table) { return Rows("SELECT Id FROM " + Table).size(); }

  std::unique_ptr<testing::TKindComponents> kind;
  TTarvelDatabase* database = nullptr;
  std::unique_ptr<TTarvelQuery> query;
};

class QueryTest : public QueryBase, public ::testing::WithParamInterface<testing::TSessionKind> {
 protected:
  testing::TSessionKind Kind() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Kinds, QueryTest, testing::kBothSessionKinds, testing::SessionKindName);

using testutil::MessageOf;

// ---- text and parameters

TEST_P(QueryTest, TheTextMakesParametersThatKeepTheirValuesByName) {
  query->SQL().SetText("SELECT * FROM Items WHERE Id = :Id AND Name = :Name");
  EXPECT_EQ(query->Text(), "SELECT * FROM Items WHERE Id = ? AND Name = ?\r\n");
  ASSERT_EQ(query->ParamCount(), 2);
  // The lookup ignores case: "id" finds the parameter made from :Id, and further down :ID takes
  // over its value in the same way.
  query->ParamByName("id")->SetAsInteger(2);
  query->SQL().SetText("SELECT * FROM Items WHERE Name <> :Other OR Id = :ID");
  ASSERT_EQ(query->ParamCount(), 2);
  // The list follows the new text's markers: :Other comes first and is new, so it is null, while
  // :ID comes second and brings the 2 set under the earlier text.
  EXPECT_TRUE(query->Params().Entry(0)->IsNull());
  EXPECT_EQ(query->ParamByName("Id")->AsInteger(), 2);
  EXPECT_EQ(query->Params().Entry(1)->Name(), "Id");  // the old parameter's name came along
  // Without ParamCheck the text changes and the parameters stay.
  query->SetParamCheck(false);
  query->SQL().SetText("SELECT * FROM Items WHERE Id = :Nuevo");
  EXPECT_EQ(query->Text(), "SELECT * FROM Items WHERE Id = ?\r\n");
  // The text now has a single '?', yet the two parameters of the text before it are still there,
  // since ParamCheck off keeps the list from being rebuilt.
  EXPECT_EQ(query->ParamCount(), 2);
}

TEST_P(QueryTest, ParametersReachTheStatementInMarkerOrder) {
  // Marker A stands twice around B, so the three '?' need the values 1, 3, 1 in that order. Rows 1
  // and 3 match, and the ORDER BY makes "uno" the first one.
  query->SQL().SetText("SELECT Id, Name FROM Items WHERE Id = :A OR Id = :B OR Id = :A ORDER BY Id");
  query->ParamByName("A")->SetAsInteger(1);
  query->ParamByName("B")->SetAsInteger(3);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(query->FieldByName("Name")->AsString(), "uno");
}

// Long values reach the engine through the long-value list, dates as day
// numbers, money as its amount.
TEST_P(QueryTest, LongTextDatesAndMoneyReachTheTable) {
  database->Execute("CREATE TABLE Notes (Id INTEGER, Day DATE, Amount MONEY, Body MEMO, Line VARCHAR(20))");
  query->SQL().SetText("INSERT INTO Notes VALUES (:Id, :Day, :Amount, :Body, :Line)");
  TDateTime day = 0;
  ASSERT_TRUE(TryEncodeDate(2026, 12, 13, day));
  // 606 characters, past the 512 at which a string becomes a memo. The last one is outside ASCII
  // but has a Windows-1252 form, so the end of the text also shows whether it was converted and
  // kept.
  const std::string body = std::string(600, 'x') + " fin ñ";
  query->ParamByName("Id")->SetAsInteger(1);
  query->ParamByName("Day")->SetAsDate(day);
  query->ParamByName("Amount")->SetAsCurrency(12345678);  // 1,234.5678
  query->ParamByName("Body")->SetAsString(body);          // longer than 512: a memo
  query->ParamByName("Line")->SetAsString("corta   ");
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 1);
  auto check = NewQuery();
  // Searching by the same date and amount shows that a bound value compares equal to the stored
  // one; the field checks at the end then show that they also read back unchanged.
  check->SQL().SetText("SELECT Id, Day, Amount, Line FROM Notes WHERE Day = :Day AND Amount = :Amount");
  check->ParamByName("Day")->SetAsDate(day);
  check->ParamByName("Amount")->SetAsCurrency(12345678);
  check->Open();
  ASSERT_EQ(check->RecordCount(), 1);
  // The memo arrived whole (read through SQL: BLOB fields of a dataset
  // are read through BLOB streams).
  auto memo = NewQuery();
  memo->SQL().SetText("SELECT Id FROM Notes WHERE Body = :Body");
  memo->ParamByName("Body")->SetAsMemo(body);
  memo->Open();
  EXPECT_EQ(memo->RecordCount(), 1);
  memo->Close();
  // The counter-check: one more character at the very end must find nothing, which proves that the
  // comparison reaches the end of the memo and does not stop at a common beginning.
  memo->ParamByName("Body")->SetAsMemo(body + "x");
  memo->Open();
  EXPECT_EQ(memo->RecordCount(), 0);
  // Stored from "corta   ": the trailing spaces do not come back.
  EXPECT_EQ(check->FieldByName("Line")->AsString(), "corta");
  EXPECT_EQ(check->FieldByName("Day")->AsDateTime(), day);
  EXPECT_EQ(check->FieldByName("Amount")->AsCurrency(), 12345678);
}

TEST_P(QueryTest, TextWithNoWindows1252FormLeavesNoStatement) {
  query->SQL().SetText("DELETE FROM Items");
  // The three bytes E2 98 83 are one UTF-8 character that Windows-1252 lacks, so the conversion
  // made at each text change throws.
  EXPECT_THROW(query->SQL().SetText("DELETE FROM Items WHERE Name = '\xE2\x98\x83'"), EConvertError);
  EXPECT_EQ(query->Text(), "");
  // The DELETE set before the failed change must not linger. If it were still the statement, this
  // call would empty the table instead of raising the error, which the row count below would show.
  EXPECT_EQ(MessageOf([&] { query->ExecSQL(); }), "No SQL statement available");
  EXPECT_EQ(CountOf("Items"), 3u);
}

TEST_P(QueryTest, AMissingParameterIsNamed) {
  query->SQL().SetText("SELECT * FROM Items");
  EXPECT_EQ(MessageOf([&] { query->ParamByName("X"); }), "Parameter 'X' not found");
  query->SetName("Consulta");
  // Once the component has a name, the message begins with it, so an error can be traced to one
  // query among several.
  EXPECT_EQ(MessageOf([&] { query->ParamByName("X"); }), "Consulta: Parameter 'X' not found");
}

// ---- ExecSQL, opening, preparing

TEST_P(QueryTest, ExecSqlOfASelectOpensItsResult) {
  query->SQL().SetText("SELECT Id, Name FROM Items WHERE Id > 1");
  query->ExecSQL();
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(query->SQLStatementType(), TSQLStatementType::stSelect);
  // The open result holds use flag 0. Closing clears it, and as Prepare was not called no other
  // flag is left, so the statement is unprepared and the query lets go of its database.
  EXPECT_TRUE(query->UseFlag(0));
  query->Close();
  EXPECT_FALSE(query->UseFlag(0));
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
}

TEST_P(QueryTest, ExecSqlOfAnUpdateLeavesItClosedWithTheRowsAffected) {
  query->SQL().SetText("UPDATE Items SET Price = Price * 2 WHERE Id >= :Desde");
  query->ParamByName("Desde")->SetAsInteger(2);
  query->ExecSQL();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->RowsAffected(), 2);
  EXPECT_FALSE(query->Prepared());
  EXPECT_FALSE(query->UseFlag(0));
  // Rows 2 and 3 double, 2.5 to 5 and 3.5 to 7; row 1 is below the parameter and keeps 1.5.
  EXPECT_EQ(Rows("SELECT Id, Price FROM Items ORDER BY Id"), (std::vector<std::string>{"1|1.5", "2|5", "3|7"}));
}

TEST_P(QueryTest, OpeningAStatementWithoutResultFails) {
  // No row has Id 99, so the statement itself succeeds and changes nothing. Open fails because a
  // DELETE yields no cursor, and the flag taken for opening must be given back.
  query->SQL().SetText("DELETE FROM Items WHERE Id = 99");
  EXPECT_EQ(MessageOf([&] { query->Open(); }), "Error creating table handle");
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->UseFlag(0));
}

TEST_P(QueryTest, PrepareKeepsOneStatementForEveryRun) {
  query->SQL().SetText("SELECT Name FROM Items WHERE Id = :Id");
  // Unprepared: every run prepares a statement of its own and drops it.
  query->ParamByName("Id")->SetAsInteger(1);
  query->Open();
  EXPECT_NE(query->StmtHandle(), nullptr);
  query->Close();
  EXPECT_EQ(query->StmtHandle(), nullptr);
  query->Prepare();
  // Kept only to compare addresses: use flag 1 holds the statement across Close, so both runs
  // below must show this same object with a new parameter value.
  TQueryStatement* statement = query->StmtHandle();
  ASSERT_NE(statement, nullptr);
  EXPECT_TRUE(query->UseFlag(1));
  for (int id : {2, 3}) {
    query->ParamByName("Id")->SetAsInteger(id);
    query->Open();
    EXPECT_EQ(query->StmtHandle(), statement);
    EXPECT_EQ(query->FieldByName("Name")->AsString(), id == 2 ? "dos" : "tres");
    query->Close();
  }
  EXPECT_TRUE(query->Prepared());
  // The lambda leaves the query open when Prepare throws, which is why Close follows before
  // UnPrepare.
  EXPECT_EQ(MessageOf([&] {
              query->Open();
              query->Prepare();
            }),
            "Cannot perform this operation on an open dataset");
  query->Close();
  query->UnPrepare();
  EXPECT_EQ(query->StmtHandle(), nullptr);
  EXPECT_EQ(query->Database(), nullptr);
}

// The database going away closes and unprepares the query first, so the
// statement never outlives its directory.
TEST_P(QueryTest, ClosingTheDatabaseUnpreparesTheQuery) {
  // One query is prepared but closed (flag 1), the other open without Prepare (flag 0), so that
  // both ways of holding a statement are covered when the database closes.
  query->SQL().SetText("SELECT * FROM Items");
  query->Prepare();
  auto open = NewQuery();
  open->SQL().SetText("SELECT * FROM Items");
  open->Open();
  database->Close();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->StmtHandle(), nullptr);
  EXPECT_FALSE(open->Active());
  EXPECT_FALSE(open->Prepared());
}

TEST_P(QueryTest, AnotherDatabaseOrSessionUnpreparesThePreparedQuery) {
  // Made with the session as its owner; nothing in the test deletes it. Bind points it at the same
  // data as "Datos", as the row read through it below shows.
  auto* other = new TTarvelDatabase(&kind->Session());
  other->SetDatabaseName("Otra");
  kind->Bind(*other);
  query->SQL().SetText("SELECT Name FROM Items WHERE Id = 2");
  query->Prepare();
  // A prepared query that is closed may be moved: it drops its statement first, because a
  // statement belongs to the database it was prepared on. The next Open prepares a new one there.
  query->SetDatabaseName("Otra");
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->StmtHandle(), nullptr);
  EXPECT_EQ(query->DatabaseName(), "Otra");
  query->Open();
  EXPECT_EQ(query->Fields()[0]->AsString(), "dos");
  EXPECT_EQ(query->DBHandle(), other->Handle());
  // An open query keeps its database and its statement.
  EXPECT_NE(MessageOf([&] { query->SetDatabaseName("Datos"); }), "(no error)");
  EXPECT_EQ(query->DatabaseName(), "Otra");
  EXPECT_TRUE(query->Prepared());
  query->Close();
  query->Prepare();
  // The name alone is enough to unprepare; no session called this is made here, and the query goes
  // back to "S" before it prepares again.
  query->SetSessionName("Otra sesion");
  EXPECT_FALSE(query->Prepared());
  query->SetSessionName("S");
  query->Prepare();
  EXPECT_TRUE(query->Prepared());
}

TEST_P(QueryTest, TheTableAndOrderOfTheTextForProviders) {
  // The order is given once by column number and once through the table's alias. Column 2 of the
  // result is Id, so the order becomes "Id;Name" with only Id descending.
  query->SQL().SetText("SELECT Name, Id FROM Items i ORDER BY 2 DESC, i.Name");
  EXPECT_EQ(query->PSGetTableName(), "Items");
  // A column number needs the open result's fields.
  EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);
  query->Open();
  std::unique_ptr<TIndexDef> order = query->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields(), "Id;Name");
  EXPECT_EQ(order->DescFields, "Id");
  query->Close();
  // With two tables there is no single table to name, and without an ORDER BY there is no order to
  // give.
  query->SQL().SetText("SELECT a.Id FROM Items a, Items b");
  EXPECT_EQ(query->PSGetTableName(), "");
  EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);
}

// A provider holds the dataset by its base class: the parameters it sets
// reach the query's own list, and the query closes.
TEST_P(QueryTest, ProviderParametersReachTheQueryThroughItsBaseClass) {
  query->SQL().SetText("SELECT Name FROM Items WHERE Id = :Id");
  query->ParamByName("Id")->SetAsInteger(1);
  query->Open();
  // The call goes through a base reference on purpose: it reaches the query's version only as long
  // as PSSetParams is a virtual override with the same signature.
  TDataSet& provided = *query;
  TParams params;
  params.CreateParam(ftInteger, "Id", TParamType::ptInput)->SetAsInteger(3);
  provided.PSSetParams(&params);
  EXPECT_FALSE(query->Active());
  ASSERT_EQ(query->ParamCount(), 1);
  EXPECT_EQ(query->ParamByName("Id")->AsInteger(), 3);
  query->Open();
  EXPECT_EQ(query->FieldByName("Name")->AsString(), "tres");
  // Without parameters (none, or no list) the query's stay; it still closes.
  TParams none;
  // An empty list and a null pointer are the two ways to pass no parameters. The cast gives both
  // entries one type, without which the braced list would not compile.
  for (TParams* empty : {&none, static_cast<TParams*>(nullptr)}) {
    query->Open();
    provided.PSSetParams(empty);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(query->ParamByName("Id")->AsInteger(), 3);
  }
}

TEST_P(QueryTest, StatementInformationOfAPreparedStatement) {
  struct TCase {
    const char* Sql;
    TSQLStatementType Type;
    const char* Table;
  };
  for (const TCase& c : {TCase{"CREATE INDEX ByName ON Items (Name)", TSQLStatementType::stCreateIndex, "Items"},
                         TCase{"DROP TABLE Items", TSQLStatementType::stDropTable, "Items"},
                         TCase{"UPDATE Items SET Name = 'x'", TSQLStatementType::stUpdate, "Items"},
                         TCase{"SELECT * FROM Items", TSQLStatementType::stSelect, ""}}) {
    query->SQL().SetText(c.Sql);
    // The kind is known only from a prepared statement, so it is stUnknown after each text change
    // until Prepare.
    EXPECT_EQ(query->SQLStatementType(), TSQLStatementType::stUnknown);
    // The statements are prepared and not run, so the DROP TABLE leaves "Items" in place for the
    // cases after it.
    query->Prepare();
    EXPECT_EQ(query->SQLStatementType(), c.Type) << c.Sql;
    EXPECT_EQ(query->TableName(), c.Table) << c.Sql;
    query->UnPrepare();
  }
  // 22 is the last engine kind that has a counterpart; 23 is the first value past it.
  EXPECT_EQ(ConvertStatementType(22), TSQLStatementType::stRestore);
  EXPECT_EQ(ConvertStatementType(23), TSQLStatementType::stUnknown);
}

TEST_P(QueryTest, MaxRowCountReachesAPreparedStatementAtOnce) {
  query->SQL().SetText("SELECT * FROM Items");
  query->Prepare();
  EXPECT_EQ(query->StmtHandle()->MaxNumOfRows(), -1);
  // Set after Prepare, so the limit has to be passed on to the existing statement; otherwise Open
  // would return all three rows instead of two.
  query->SetMaxRowCount(2);
  EXPECT_EQ(query->StmtHandle()->MaxNumOfRows(), 2);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
}

TEST_P(QueryTest, NoStatementTextIsRefused) {
  EXPECT_EQ(MessageOf([&] { query->ExecSQL(); }), "No SQL statement available");
  query->SQL().SetText("");
  EXPECT_EQ(MessageOf([&] { query->Prepare(); }), "No SQL statement available");
  // A failed Prepare keeps its use flag until UnPrepare.
  EXPECT_TRUE(query->UseFlag(1));
  // Needed even though nothing was prepared: it is what clears the flag that the failed Prepare
  // left set.
  query->UnPrepare();
  EXPECT_FALSE(query->UseFlag(1));
}

// ---- live and canned results

TEST_P(QueryTest, ALiveResultEditsTheBaseTable) {
  // Must be set before Open, since the result is made live or canned when the statement runs. Post
  // then writes through the base table's own cursor.
  query->SetRequestLive(true);
  query->SQL().SetText("SELECT * FROM Items WHERE Id = 2");
  query->Open();
  EXPECT_TRUE(query->ResultIsLive());
  ASSERT_TRUE(query->CanModify());
  query->Edit();
  query->FieldByName("Name")->SetAsString("DOS");
  query->Post();
  query->Close();
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 2"), (std::vector<std::string>{"DOS"}));
}

TEST_P(QueryTest, ACannedResultLeavesTheBaseTableAlone) {
  query->SQL().SetText("SELECT Id, Name FROM Items WHERE Id = 2");
  query->Open();
  EXPECT_FALSE(query->ResultIsLive());
  // Whether a canned result can be edited is left open here. If it can, the edit must stay in the
  // engine's own table; if not, Edit must throw. The base row has to remain "dos" either way.
  if (query->CanModify()) {
    query->Edit();
    query->FieldByName("Name")->SetAsString("DOS");
    query->Post();
  } else {
    EXPECT_THROW(query->Edit(), EDatabaseError);
  }
  query->Close();
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 2"), (std::vector<std::string>{"dos"}));
}

TEST_P(QueryTest, AReadOnlyQueryRefusesEdits) {
  // A live result is asked for so that ReadOnly is the setting that makes CanModify false, not a
  // canned result.
  query->SetRequestLive(true);
  query->SetReadOnly(true);
  query->SQL().SetText("SELECT * FROM Items");
  query->Open();
  EXPECT_FALSE(query->CanModify());
  EXPECT_EQ(MessageOf([&] { query->SetReadOnly(false); }), "Cannot perform this operation on an open dataset");
}

// ---- scripts

// "Items" gets 10, 11 (A), then B, then 12 (C).
class ScriptBase : public QueryBase {
 protected:
  // The inherited SetUp must come first, as it creates the query whose events are set here.
  void SetUp() override {
    QueryBase::SetUp();
    query->BeforeExecute = [this](TTarvelQuery*) { ++before; };
    query->AfterExecute = [this](TTarvelQuery*) { ++after; };
  }
  void Script(const std::string& B) {
    query->SQL().SetText(
        "INSERT INTO Items VALUES (10, 'a', 0); INSERT INTO Items VALUES (11, 'a', 0);\r\n" + B +
        ";\r\nINSERT INTO Items VALUES (12, 'c', 0)");
  }
  int before = 0, after = 0;
  std::vector<TAbortAction> answers;  // given in turn; aaContinue after the last
  std::vector<std::string> errors;
  // Installs a handler that records the message before it looks up the answer, so errors.size()
  // already counts the current error and the index is one less. With {aaRetry, aaContinue} the
  // first error gets aaRetry, the second aaContinue, and a third would get aaContinue as well.
  void Answer(std::vector<TAbortAction> Answers) {
    answers = std::move(Answers);
    query->OnQueryError = [this](TTarvelQuery*, const std::exception& E, TAbortAction& Action) {
      errors.push_back(E.what());
      Action = errors.size() <= answers.size() ? answers[errors.size() - 1] : TAbortAction::aaContinue;
    };
  }
};

// B fails while it runs (a duplicate key) or while it is prepared (no
// such table); either way A and C run when the handler answers continue.
class ContinueTest : public ScriptBase,
                     public ::testing::WithParamInterface<std::tuple<testing::TSessionKind, const char*>> {
 protected:
  testing::TSessionKind Kind() const override { return std::get<0>(GetParam()); }
};
class ScriptTest : public ScriptBase, public ::testing::WithParamInterface<testing::TSessionKind> {
 protected:
  testing::TSessionKind Kind() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Kinds, ScriptTest, testing::kBothSessionKinds, testing::SessionKindName);

TEST_P(ContinueTest, RunsTheRestAndSumsTheRows) {
  Script(std::get<1>(GetParam()));
  Answer({TAbortAction::aaContinue});
  query->ExecSQL();
  EXPECT_EQ(errors.size(), 1u);
  // Two rows from A and one from C; B adds none. AfterExecute still fires for B because its error
  // was handled, hence four, and the table grows from 3 rows to 6.
  EXPECT_EQ(query->RowsAffected(), 3);
  EXPECT_EQ(after, 4);
  EXPECT_EQ(CountOf("Items"), 6u);
  // Text shows the first statement again.
  EXPECT_EQ(query->Text(), "INSERT INTO Items VALUES (10, 'a', 0) ");
}

INSTANTIATE_TEST_SUITE_P(FailingB, ContinueTest,
                         ::testing::Combine(testing::kBothSessionKinds,
                                            ::testing::Values("INSERT INTO Items VALUES (1, 'dup', 0)",
                                                              "INSERT INTO Nada VALUES (1)")));

// The statement that did not prepare is never run: no BeforeExecute for it.
TEST_P(ScriptTest, AStatementThatDidNotPrepareIsNotRun) {
  Script("INSERT INTO Nada VALUES (1)");
  Answer({TAbortAction::aaContinue});
  query->ExecSQL();
  // A's two inserts and C. AfterExecute counts one more, since it also fires after the handled
  // error of the statement that was not run.
  EXPECT_EQ(before, 3);
  EXPECT_EQ(after, 4);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Nada' does not exist"), std::string::npos) << errors[0];
}

TEST_P(ScriptTest, RetryRunsTheFailedStatementAgain) {
  Script("INSERT INTO Items VALUES (1, 'dup', 0)");
  Answer({TAbortAction::aaRetry, TAbortAction::aaContinue});
  query->ExecSQL();
  // B fails again when it is retried, because the duplicate key is still there. The second answer,
  // aaContinue, is what ends the repetition.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(before, 5);  // A1, A2, B, B again, C
  EXPECT_EQ(after, 5);
  EXPECT_EQ(query->RowsAffected(), 3);
}

TEST_P(ScriptTest, AbortEndsTheRunSilently) {
  Script("INSERT INTO Items VALUES (1, 'dup', 0)");
  Answer({TAbortAction::aaAbort});
  EXPECT_THROW(query->ExecSQL(), data::EAbort);
  // Only A's two inserts count: aaAbort leaves the run before B's AfterExecute. Those inserts were
  // outside a transaction and stay, giving 3 + 2 rows.
  EXPECT_EQ(after, 2);
  EXPECT_EQ(CountOf("Items"), 5u);  // C did not run
  EXPECT_FALSE(query->UseFlag(0));
}

TEST_P(ScriptTest, AnUnhandledErrorRollsBackTheScriptsTransaction) {
  query->SQL().SetText(
      "START TRANSACTION; INSERT INTO Items VALUES (10, 'a', 0);"
      "INSERT INTO Items VALUES (1, 'dup', 0); INSERT INTO Items VALUES (12, 'c', 0)");
  EXPECT_THROW(query->ExecSQL(), ETarvelEngineError);
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(CountOf("Items"), 3u);
  // START TRANSACTION and the first INSERT completed. The error is raised again without an
  // AfterExecute for the failed statement, and row 10 is undone with the transaction.
  EXPECT_EQ(after, 2);
}

TEST_P(ScriptTest, AbortAlsoRollsBackTheScriptsTransaction) {
  query->SQL().SetText(
      "START TRANSACTION; INSERT INTO Items VALUES (10, 'a', 0); INSERT INTO Items VALUES (1, 'dup', 0)");
  Answer({TAbortAction::aaAbort});
  EXPECT_THROW(query->ExecSQL(), data::EAbort);
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(CountOf("Items"), 3u);
}

TEST_P(ScriptTest, AfterCommitNothingIsRolledBack) {
  query->SQL().SetText(
      "START TRANSACTION; INSERT INTO Items VALUES (10, 'a', 0); COMMIT;"
      "INSERT INTO Items VALUES (1, 'dup', 0)");
  EXPECT_THROW(query->ExecSQL(), ETarvelEngineError);
  // Row 10 was committed before the failure, so it stays: 3 + 1.
  EXPECT_EQ(CountOf("Items"), 4u);
}

// The script holds no START TRANSACTION, so the failed run must leave the transaction to its
// caller, who can still commit row 10 and end with 3 + 1 rows.
TEST_P(ScriptTest, ATransactionTheCallerBeganIsNotRolledBack) {
  database->StartTransaction();
  query->SQL().SetText("INSERT INTO Items VALUES (10, 'a', 0); INSERT INTO Items VALUES (1, 'dup', 0)");
  EXPECT_THROW(query->ExecSQL(), ETarvelEngineError);
  EXPECT_TRUE(database->InTransaction());
  database->Commit();
  EXPECT_EQ(CountOf("Items"), 4u);
}

// The engine reports a parse error of the third statement at its place in
// the whole text: where the same statement fails alone, moved to line 3,
// column 3.
TEST_P(ScriptTest, AParseErrorNamesItsPlaceInTheWholeText) {
  const std::string bad = "UPDATE Items SET Name = 'x'\r\n WHER Id = 1";
  // Runs a text that must fail to parse and returns the line and column reported. ADD_FAILURE is
  // used because FAIL returns without a value and so cannot stand in a lambda that returns one.
  auto positionOf = [&](const std::string& Sql) {
    query->SQL().SetText(Sql);
    try {
      query->ExecSQL();
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_SQLPARSE);
      return std::make_pair(e.ErrorLine, e.ErrorColumn);
    }
    ADD_FAILURE() << "no error";
    return std::make_pair(0, 0);
  };
  const auto alone = positionOf(bad);
  const auto inScript = positionOf(
      "INSERT INTO Items VALUES (10, 'a', 0);\r\n"
      "DELETE FROM Items WHERE Id = 10;\r\n"
      "  " + bad + ";\r\nDELETE FROM Items");
  EXPECT_EQ(inScript.first, alone.first + 2);
  EXPECT_EQ(inScript.second, alone.first == 1 ? alone.second + 2 : alone.second);
  EXPECT_EQ(CountOf("Items"), 3u);  // the INSERT and the DELETE ran; the last did not
}

// A last statement of one character is read and run like any other.
TEST_P(ScriptTest, AOneCharacterLastStatementIsNotSkipped) {
  query->SQL().SetText("DELETE FROM Items WHERE Id = 1;x");
  // "x" is no valid statement, so the error itself proves that it was read. The DELETE before it
  // has already run, leaving two rows.
  EXPECT_THROW(query->ExecSQL(), ETarvelEngineError);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(CountOf("Items"), 2u);
}

TEST_P(ScriptTest, ASelectLastOpensItsResult) {
  query->SQL().SetText("UPDATE Items SET Price = 0 WHERE Id = 1; SELECT Id FROM Items ORDER BY Id");
  query->ExecSQL();
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->RecordCount(), 3);
  EXPECT_EQ(query->RowsAffected(), 1 + 3);  // the SELECT counts its rows
  EXPECT_EQ(after, 2);
  query->Close();
  // The next run notices the statement left prepared is not the first.
  query->ExecSQL();
  EXPECT_EQ(after, 4);
}

// ---- master and detail

TEST_P(QueryTest, ADetailQueryFollowsItsMaster) {
  database->Execute("CREATE TABLE Lines (Item INTEGER, Qty INTEGER)");
  database->Execute("INSERT INTO Lines VALUES (1, 10); INSERT INTO Lines VALUES (1, 11); INSERT INTO Lines VALUES (2, 20)");
  auto master = NewQuery();
  master->SQL().SetText("SELECT Id FROM Items ORDER BY Id");
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  query->SQL().SetText("SELECT Qty FROM Lines WHERE Item = :Id");
  query->SetDataSource(&source);
  master->Open();
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
  master->Next();
  EXPECT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->FieldByName("Qty")->AsInteger(), 20);
  master->Next();
  EXPECT_EQ(query->RecordCount(), 0);
  // The parameter stays unbound: the master is read on every run.
  EXPECT_FALSE(query->ParamByName("Id")->Bound());
  std::vector<TField*> masterFields, detailFields;
  query->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master->FieldByName("Id"));
  // The query selects only Qty and has no field called Id, so there is a master field without a
  // detail field to match.
  EXPECT_TRUE(detailFields.empty());
  // A cycle is refused.
  TDataSource own(nullptr);
  // This source shows the query itself, so taking it as master would make the query follow its own
  // moves.
  own.SetDataSet(query.get());
  EXPECT_EQ(MessageOf([&] { query->SetDataSource(&own); }), "Circular data links are not allowed");
  query->Close();
  // The query belongs to the fixture and outlives the local source and master, so the link is cut
  // before they go out of scope.
  query->SetDataSource(nullptr);
}

// ---- the database's Execute

TEST_P(QueryTest, DatabaseExecuteWithAndWithoutParameters) {
  EXPECT_EQ(database->Execute("DELETE FROM Items WHERE Id = 3"), 1);
  TTarvelParams params;
  params.CreateParam(ftInteger, "Id")->SetAsInteger(4);
  params.CreateParam(ftString, "Nombre")->SetAsString("cuatro");
  // No marker uses this one: values are matched by name, and a parameter left over is ignored.
  params.CreateParam(ftString, "Otro")->SetAsString("no se usa");
  EXPECT_EQ(database->Execute("INSERT INTO Items VALUES (:Id, :Nombre, 0)", &params), 1);
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items ORDER BY Id"), (std::vector<std::string>{"1|uno", "2|dos", "4|cuatro"}));
  // The same list serves a text with its markers in the opposite order, which works only because
  // binding goes by name. Ids 1, 2 and 4 are within the limit of 4, hence three rows.
  EXPECT_EQ(database->Execute("UPDATE Items SET Name = :Nombre WHERE Id <= :Id", &params), 3);
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 2"), (std::vector<std::string>{"cuatro"}));
  // Through a given query, which keeps the outcome.
  auto given = NewQuery();
  // A database name that does not exist here, to show that Execute binds the given query to its
  // own database before running it.
  given->SetDatabaseName("Otra");
  EXPECT_EQ(database->Execute("DELETE FROM Items", nullptr, given.get()), 3);
  EXPECT_EQ(given->DatabaseName(), "Datos");
  EXPECT_EQ(given->RowsAffected(), 3);
}

// ---- events by statement kind

TEST_P(QueryTest, ProgressAndPlanOfTheStatementRun) {
  query->SetGeneratePlan(true);
  int progress = 0;
  query->OnQueryProgress = [&](TTarvelQuery*, std::uint16_t, bool&) { ++progress; };
  query->SQL().SetText("SELECT * FROM Items");
  query->Open();
  EXPECT_GT(query->Plan().Count(), 0);
  EXPECT_GT(progress, 0);
  query->Close();
  progress = 0;
  query->SQL().SetText("UPDATE Items SET Price = 0");
  query->ExecSQL();
  EXPECT_GT(progress, 0);
}

TEST_P(QueryTest, OnGetParamsFiresBeforeADataStatementWithParameters) {
  int fired = 0;
  // The handler supplies the value that is still missing when the run starts, so row 3 is deleted
  // only if the event fires before the parameters are packed. The second DELETE has no parameters
  // and leaves the count at 1.
  query->OnGetParams = [&](TTarvelQuery* Sender) {
    ++fired;
    Sender->ParamByName("Id")->SetAsInteger(3);
  };
  query->SQL().SetText("DELETE FROM Items WHERE Id = :Id");
  query->ExecSQL();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(query->RowsAffected(), 1);
  query->SQL().SetText("DELETE FROM Items");
  query->ExecSQL();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A result saved to a table: the rows as the query shows them, in a new
// table of the query's database, with the save's progress; a query that
// is not open saves nothing.
TEST_P(QueryTest, SaveToTableWritesTheResultAsANewTable) {
  query->SQL().SetText("SELECT Id, Name, Price * 2 AS Doble FROM Items WHERE Id > 1");
  // Tried unprepared here and prepared but closed below; neither may create the table, as the
  // failing SELECT confirms.
  query->SaveToTable("", "Nada");
  query->Prepare();
  query->SaveToTable("", "Nada");
  EXPECT_NE(MessageOf([&] { Rows("SELECT * FROM Nada"); }).find("'Nada' does not exist"), std::string::npos);

  std::vector<std::uint16_t> progress;
  query->OnSaveProgress = [&](TTarvelDataSet*, std::uint16_t Percent) { progress.push_back(Percent); };
  query->Open();
  query->SaveToTable("", "Copia");
  // An ASSERT rather than an EXPECT, because back() on an empty vector is undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(Rows("SELECT Id, Name, Doble FROM Copia ORDER BY Id"),
            (std::vector<std::string>{"2|dos|5", "3|tres|7"}));
  // The copy is a table of its own: the base table's changes stay out.
  database->Execute("UPDATE Items SET Name = 'otro'");
  EXPECT_EQ(Rows("SELECT Id, Name FROM Copia ORDER BY Id"), (std::vector<std::string>{"2|dos", "3|tres"}));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A binary BLOB parameter, zero bytes included, is stored whole and reads
// back through the result's field.
TEST_P(QueryTest, ABlobParameterIsStoredWhole) {
  database->Execute("CREATE TABLE Datos (Id INTEGER, Bytes BLOB)");
  std::string bytes(3000, '\0');
  // The values run from 0 to 250 and start over, so zero bytes occur at 0, 251, 502 and so on, and
  // text ended at the first zero would come back empty. As 251 divides no power of two, a block of
  // such a size that was repeated or misplaced would not match either.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  query->SQL().SetText("INSERT INTO Datos VALUES (:Id, :Bytes)");
  query->ParamByName("Id")->SetAsInteger(1);
  query->ParamByName("Bytes")->SetAsBlob(bytes);
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 1);
  auto check = NewQuery();
  check->SQL().SetText("SELECT Bytes FROM Datos WHERE Id = 1");
  check->Open();
  // The cast is unchecked and relies on the column being declared BLOB.
  EXPECT_EQ(static_cast<data::TBlobField*>(check->FieldByName("Bytes"))->AsBytes(), bytes);
}

}  // namespace
}  // namespace tarvel
