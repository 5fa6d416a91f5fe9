/*
 * Checks how the data engine's callbacks reach handlers assigned on the process's engine instance
 * or on a TTarvelEngine component. Tests built on BridgeTest assign lambdas, then drive the engine
 * through SQL, a table component or a direct engine call, and compare what the handlers were given
 * with what was stored or returned. The handlers sit on one shared instance, so order matters:
 * custom functions are declared before the session is made, events are assigned in the test body,
 * and teardown closes the session before it clears them. RemoteProcedureTest stands apart: it
 * makes its own local or remote session and follows a procedure call from the client's side.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/ErrorText_testutil.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataSession.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelRecordDataSet.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using namespace data;
using Instance = TTarvelEngineInstance;

using testutil::MessageOf;

// A session "B" with a database "Datos" over a test folder; the table
// "Items" (Id primary key, Name) holds 1 "uno" and 2 "dos". The engine's
// callbacks are process-wide: every event and function a test sets goes
// in TearDown.
class BridgeTest : public ::testing::Test {
 protected:
  // The order counts: the instance is made inactive before its engine type is set, and the
  // functions are declared before a session exists. The ASSERT below ends SetUp at once if the
  // folder's path cannot be turned into text, so the table is not created in that case.
  void SetUp() override {
    GetDefaultEngine();
    instance().SetActive(false);
    instance().SetEngineType(etClient);
    DefineFunctions();
    session = std::make_unique<TTarvelSession>(nullptr);
    session->SetSessionName("B");
    // The session is passed as owner and the fixture never deletes the database itself, so this
    // raw pointer must not be used once the session is gone.
    database = new TTarvelDatabase(session.get());
    database->SetDatabaseName("Datos");
    std::string text;
    ASSERT_TRUE(os::PathTextFromNative(folder.Path(), text));
    database->SetDirectory(text);
    database->Execute("CREATE TABLE Items (Id INTEGER, Name VARCHAR(20), PRIMARY KEY (Id))");
    database->Execute("INSERT INTO Items VALUES (1, 'uno'); INSERT INTO Items VALUES (2, 'dos')");
  }
  // The lambdas that tests assign capture locals of the test body by reference, and those locals
  // no longer exist when this runs. A handler left here would be called by the next test with
  // dangling references, so a test that uses a further event of the instance needs its line in
  // this list.
  void TearDown() override {
    session.reset();
    Instance& i = instance();
    i.SetActive(false);
    i.SetOnCryptoInit(nullptr);
    i.SetOnEncryptBlock(nullptr);
    i.SetOnDecryptBlock(nullptr);
    i.SetOnCryptoReset(nullptr);
    i.SetOnCompress(nullptr);
    i.SetOnDecompress(nullptr);
    i.SetOnTextIndexFilter(nullptr);
    i.SetOnTextIndexTokenFilter(nullptr);
    i.SetOnCustomFunction(nullptr);
    i.BeforeInsertTrigger = i.AfterInsertTrigger = nullptr;
    i.BeforeUpdateTrigger = i.AfterUpdateTrigger = nullptr;
    i.BeforeDeleteTrigger = i.AfterDeleteTrigger = nullptr;
    i.OnInsertError = i.OnUpdateError = i.OnDeleteError = nullptr;
    i.OnServerStart = i.OnServerStop = nullptr;
    i.OnServerLogEvent = nullptr;
    i.OnServerLogCount = nullptr;
    i.OnServerLogRecord = nullptr;
    i.OnServerConnect = nullptr;
    i.OnServerReconnect = nullptr;
    i.OnServerLogin = nullptr;
    i.OnServerLogout = nullptr;
    i.OnServerDisconnect = nullptr;
    i.OnServerScheduledEvent = nullptr;
    i.OnServerProcedure = nullptr;
    i.OnStartup = i.OnShutdown = nullptr;
    // Undoes DefineFunctions; without it the functions of one fixture would still be declared when
    // the next test's SetUp runs.
    i.Functions().Clear();
  }
  // Hook for fixtures that need custom functions. SetUp calls it while the instance is inactive
  // and before the session is created, so an override may use instance() but not session or
  // database.
  virtual void DefineFunctions() {}
  Instance& instance() { return *GetEngineInstance(); }

  // The query finds its session and database by the names given in SetUp, not by pointer. It is
  // returned closed, and the caller opens it.
  std::unique_ptr<TTarvelQuery> NewQuery(const std::string& Sql) {
    auto q = std::make_unique<TTarvelQuery>(nullptr);
    q->SetSessionName("B");
    q->SetDatabaseName("Datos");
    q->SQL().SetText(Sql);
    return q;
  }
  // The rows of a SELECT, "field|field" each; NULL as "<null>".
  std::vector<std::string> Rows(const std::string& Sql) {
    // A fresh query for each call, so the rows come from a new SELECT and not from a cursor that a
    // test still holds open.
    auto q = NewQuery(Sql);
    q->Open();
    std::vector<std::string> rows;
    for (q->First(); !q->Eof(); q->Next()) {
      std::string row;
      for (int i = 0; i < q->FieldCount(); ++i) {
        TField* f = q->Fields()[i];
        // The separator goes before each field but the first, so two fields give "3|tres" with no
        // trailing bar. Writing NULL out as a word keeps it apart from an empty text.
        row += (i ? "|" : "") + (f->IsNull() ? std::string("<null>") : f->AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Opens a separate table component each time. It starts on the row with Id 1, which is why tests
  // can call Edit or Delete at once and expect to hit "uno".
  std::unique_ptr<TTarvelTable> OpenItems() {
    auto t = std::make_unique<TTarvelTable>(nullptr);
    t->SetSessionName("B");
    t->SetDatabaseName("Datos");
    t->SetTableName("Items");
    t->Open();
    return t;
  }

  os::testing::TTestFolder folder;
  std::unique_ptr<TTarvelSession> session;
  TTarvelDatabase* database = nullptr;
};

// ---- triggers --------------------------------------------------------------------------------

TEST_F(BridgeTest, ABeforeInsertTriggerSettingAFieldChangesTheStoredRecord) {
  std::vector<std::string> seen;
  // Triggers run for the SQL INSERT and for the table's Post alike, so one handler is expected to
  // see both records.
  instance().BeforeInsertTrigger = [&](Instance* Sender, TTarvelSession* S, TTarvelDatabase* D,
                                       const std::string& Table, TTarvelRecord* R) {
    EXPECT_EQ(Sender, &instance());
    // S and D are compared by their engine handles and not by address, because the handler gets
    // wrapper objects and not the test's own components.
    EXPECT_EQ(S->Handle(), session->Handle());
    EXPECT_EQ(D->Handle(), database->Handle());
    EXPECT_TRUE(R->IsEditing());
    seen.push_back(Table + ":" + R->GetFieldValue("Name").AsString());
    // The name is built from the record's Id, so each stored row proves that the handler worked on
    // its own record: Id 3 gives "cambiado 3" and Id 4 gives "cambiado 4".
    R->SetFieldValue("Name", "cambiado " + R->GetFieldValue("Id").AsString());
  };
  database->Execute("INSERT INTO Items VALUES (3, 'tres')");
  auto t = OpenItems();
  t->Append();
  t->FieldByName("Id")->SetAsInteger(4);
  t->FieldByName("Name")->SetAsString("cuatro");
  t->Post();
  EXPECT_EQ(seen, (std::vector<std::string>{"Items:tres", "Items:cuatro"}));
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items WHERE Id > 2 ORDER BY Id"),
            (std::vector<std::string>{"3|cambiado 3", "4|cambiado 4"}));
}

TEST_F(BridgeTest, AnOrdinaryExceptionInATriggerBecomesEngineError11314) {
  instance().BeforeUpdateTrigger = [](Instance*, TTarvelSession*, TTarvelDatabase*,
                                      const std::string&, TTarvelRecord* R) {
    // The field is changed before the throw on purpose: the last check of the test then shows that
    // a handler which fails halfway leaves nothing of its change in the table.
    R->SetFieldValue("Name", "a medias");
    throw std::runtime_error("no se puede");
  };
  auto t = OpenItems();
  t->Edit();
  t->FieldByName("Name")->SetAsString("otro");
  try {
    t->Post();
    FAIL() << "the update went through";
  } catch (const EEngineDataSetError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_TRIGGERERROR);
    EXPECT_STREQ(e.what(), "TARVEL Engine Error # 11314 An error occurred during a trigger on "
                           "the table 'Items' - no se puede");
  }
  // The engine keeps the table name and the handler's bare text apart from the composed message,
  // so both can still be read after the exception has been caught.
  EXPECT_EQ(GetDataEngine().LastErrorTableName(), "Items");
  EXPECT_EQ(GetDataEngine().LastErrorMessage(), "no se puede");
  // Drops the edit that the failed Post did not complete, before the row is read back through
  // another cursor.
  t->Cancel();
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 1"), std::vector<std::string>{"uno"});
}

TEST_F(BridgeTest, AnEngineErrorInATriggerPassesUnchanged) {
  instance().BeforeDeleteTrigger = [](Instance* Sender, TTarvelSession*, TTarvelDatabase*,
                                      const std::string&, TTarvelRecord*) {
    // The table name given here differs from the trigger's own table. Had the bridge wrapped this
    // error as it does an ordinary exception, the code would be TARVEL_TRIGGERERROR and the last
    // table name "Items" instead of "Otra".
    Sender->Handle()->RaiseError(TARVEL_KEYVIOL, "Otra");
  };
  auto t = OpenItems();
  try {
    t->Delete();
    FAIL() << "the delete went through";
  } catch (const EEngineDataSetError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
  }
  EXPECT_EQ(GetDataEngine().LastErrorTableName(), "Otra");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Items"), std::vector<std::string>{"2"});
}

TEST_F(BridgeTest, TriggersSeeOldAndNewRecordsAndReuseTheirWrappers) {
  std::vector<std::string> calls;
  // Addresses only, gathered to compare identity; nothing is read through these pointers.
  std::vector<const void*> sessions, databases, records;
  // Makes one handler for each stage. Kind has to be captured by copy because the parameter ends
  // when this lambda returns, while the handler runs later; the vectors outlive both and are
  // captured by reference.
  auto note = [&](const std::string& Kind) {
    return [&, Kind](Instance*, TTarvelSession* S, TTarvelDatabase* D, const std::string&,
                     TTarvelRecord* R) {
      sessions.push_back(S);
      databases.push_back(D);
      records.push_back(R);
      // The old value comes through the field and the new one through the record, so a single call
      // shows both sides. An empty or NULL old value is noted as "-".
      const TVariant oldValue = R->FieldByName("Name")->OldValue();
      const std::string old = oldValue.IsEmptyOrNull() ? "-" : oldValue.AsString();
      // The record is editable only in the before step, where a change can still be stored; the
      // after step is noted without " editing".
      calls.push_back(Kind + " " + old + ">" + R->GetFieldValue("Name").AsString() +
                      (R->IsEditing() ? " editing" : ""));
    };
  };
  instance().BeforeUpdateTrigger = note("before");
  instance().AfterUpdateTrigger = note("after");
  auto t = OpenItems();
  t->Edit();
  t->FieldByName("Name")->SetAsString("UNO");
  t->Post();
  // Moves the same cursor on to Id 2, so that the second update tests whether the wrappers made
  // for the first are used again.
  t->Next();
  t->Edit();
  t->FieldByName("Name")->SetAsString("DOS");
  t->Post();
  EXPECT_EQ(calls, (std::vector<std::string>{"before uno>UNO editing", "after uno>UNO",
                                             "before dos>DOS editing", "after dos>DOS"}));
  // One wrapper of each kind for the session, the directory and the cursor.
  for (const auto* list : {&sessions, &databases, &records})
    for (const void* p : *list) EXPECT_EQ(p, list->front());
  // The wrappers hang on the engine's own cursor, database and session objects, which is how a
  // later call finds them again.
  TDataCursor* cursor = t->Handle();
  EXPECT_NE(cursor->CallbackRecordObject(), nullptr);
  EXPECT_NE(database->Handle()->CallbackDatabaseObject(), nullptr);
  EXPECT_NE(session->Handle()->CallbackSessionObject(), nullptr);
}

// ---- record errors ----------------------------------------------------------------------------

// What an insert error handler answers, and what follows.
struct ErrorCase {
  // Used as the suffix of the generated test name, so it must be unique among the cases and made
  // of letters, digits or underscores.
  const char* Name;
  // What the handler writes into its Action argument.
  TDataAction Action;
  bool Raises;           // the insert fails with the key violation
  bool EditingAfter;     // CurrentRecord still in edit state after the handler
  const char* Stored;    // the row with Id 10 afterwards, or ""
};

class InsertErrors : public BridgeTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(InsertErrors, AnswerTheEngine) {
  // Each case inserts a second record with Id 1, which collides with "uno" and brings the engine
  // to the error handler.
  const ErrorCase& c = GetParam();
  TTarvelRecord* current = nullptr;
  int calls = 0;
  instance().OnInsertError = [&](Instance*, TTarvelSession* S, TTarvelDatabase*,
                                 const std::string& Table, TTarvelRecord* R,
                                 const std::exception* E, TDataAction& Action) {
    ++calls;
    // Kept so that the record's state can be looked at after the handler has returned; it also
    // marks for the triggers below that the error has been handled.
    current = R;
    EXPECT_EQ(S->Handle(), session->Handle());
    EXPECT_EQ(Table, "Items");
    // ASSERT inside a lambda leaves only the lambda. Here that keeps the next line from
    // dereferencing a failed cast.
    ASSERT_NE(dynamic_cast<const ETarvelEngineError*>(E), nullptr);
    EXPECT_EQ(dynamic_cast<const ETarvelEngineError*>(E)->ErrorCode, TARVEL_KEYVIOL);
    EXPECT_TRUE(R->IsEditing());
    EXPECT_EQ(R->GetFieldValue("Name").AsString(), "repetido");
    // A retry with the key unchanged would collide again and call the handler once more. Changing
    // Id from 1 to 10 lets the second attempt through, so the handler is called just once.
    if (c.Action == TDataAction::daRetry) R->SetFieldValue("Id", 10);
    // The action arrives preset to daFail, so a handler that leaves it alone lets the error stand.
    EXPECT_EQ(Action, TDataAction::daFail);
    Action = c.Action;
  };
  // Seen at the retry's end: the state the error handler left.
  bool editingAtRetry = false;
  instance().AfterInsertTrigger = [&](Instance*, TTarvelSession*, TTarvelDatabase*,
                                      const std::string&, TTarvelRecord*) {
    editingAtRetry = current != nullptr;
  };
  // While current is null no error has been handled yet, so the pass before the collision records
  // nothing.
  instance().BeforeInsertTrigger = [&](Instance*, TTarvelSession*, TTarvelDatabase*,
                                       const std::string&, TTarvelRecord* R) {
    if (current != nullptr) editingAtRetry = R->IsEditing();
  };
  auto t = OpenItems();
  t->Append();
  t->FieldByName("Id")->SetAsInteger(1);
  t->FieldByName("Name")->SetAsString("repetido");
  bool raised = false;
  // Only the key violation counts as raised. An abort may leave Post as a silent exception of
  // either EAbort type; both are swallowed here and raised stays false, as the Abort case expects.
  try {
    t->Post();
  } catch (const EEngineDataSetError& e) {
    raised = true;
    EXPECT_EQ(e.ErrorCode, TARVEL_KEYVIOL);
  } catch (const tarvel::EAbort&) {
  } catch (const data::EAbort&) {
  }
  EXPECT_EQ(raised, c.Raises);
  EXPECT_EQ(calls, 1);
  // The record object must outlive the handler for this look at it. It belongs to the cursor of t,
  // so t has to stay open until the state has been checked.
  ASSERT_NE(current, nullptr);
  if (c.Action == TDataAction::daRetry) { EXPECT_TRUE(editingAtRetry); }
  EXPECT_EQ(current->IsEditing(), c.EditingAfter);
  // A Post that did not complete leaves the table outside browse state, and the pending record has
  // to be dropped; after a successful retry there is nothing to cancel.
  if (t->State() != TDataSetState::dsBrowse) t->Cancel();
  // An empty Stored stands for no row at all, so the expected list is then empty and does not hold
  // an empty text.
  EXPECT_EQ(Rows("SELECT Name FROM Items WHERE Id = 10"),
            *c.Stored ? std::vector<std::string>{c.Stored} : std::vector<std::string>{});
}

// Gives tests such as Actions/InsertErrors.AnswerTheEngine/Retry. Only the retry stores the row,
// under Id 10; Fail and Abort both store nothing and differ in whether the caller sees the key
// violation.
INSTANTIATE_TEST_SUITE_P(
    Actions, InsertErrors,
    ::testing::Values(ErrorCase{"Fail", TDataAction::daFail, true, false, ""},
                      ErrorCase{"Abort", TDataAction::daAbort, false, false, ""},
                      ErrorCase{"Retry", TDataAction::daRetry, false, false, "repetido"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BridgeTest, AHandlerThatRaisesPassesItsExceptionOn) {
  instance().OnUpdateError = [](Instance*, TTarvelSession*, TTarvelDatabase*, const std::string&,
                                TTarvelRecord*, const std::exception*, TDataAction&) {
    throw std::logic_error("manejador");
  };
  // With names unique, renaming row 1 to "dos" collides with row 2 and so triggers the update
  // error handler.
  database->Execute("CREATE UNIQUE INDEX ByName ON Items (Name)");
  auto t = OpenItems();
  t->Edit();
  t->FieldByName("Name")->SetAsString("dos");
  // The text arrives bare, without the engine error number and wording that an exception thrown in
  // a trigger gets.
  EXPECT_EQ(MessageOf([&] { t->Post(); }), "manejador");
  t->Cancel();
}

// ---- custom functions -----------------------------------------------------------------------

// One result: the function's declared type, the handler's value, and the
// column read back ("<null>" for NULL).
struct ResultCase {
  const char* Name;
  // Read during SetUp by DefineFunctions, so the function is already declared with this type when
  // the query is prepared.
  TFieldType Declared;
  // A function rather than a value, so the variant is made inside the handler on each call.
  std::function<TVariant()> Result;
  // Compared as text through AsString; for a long text only its length is compared.
  std::string Expected;
};

class FunctionResults : public BridgeTest, public ::testing::WithParamInterface<ResultCase> {
 protected:
  // The test parameter is already available during SetUp, so each case declares the function
  // "Valor" with its own result type. The single integer parameter takes the row's Id.
  void DefineFunctions() override {
    TTarvelFunction* f = instance().Functions().CreateFunction(GetParam().Declared, "Valor");
    f->Params().CreateFunctionParam(ftInteger);
  }
};

TEST_P(FunctionResults, ComeBackAsTheDeclaredType) {
  const ResultCase& c = GetParam();
  instance().SetOnCustomFunction(
      [&](Instance*, const std::string& Name, TTarvelParams*, TVariant& Result) {
        // The function is declared and called as "Valor" but the handler gets the name in upper
        // case, so handlers that tell functions apart by name must compare with that form.
        EXPECT_EQ(Name, "VALOR");
        // The result starts as NULL, so a handler that assigns nothing answers NULL.
        EXPECT_TRUE(Result.IsNull());
        Result = c.Result();
      });
  // Long texts by their length, memos as texts.
  const std::string column = c.Declared == ftString && c.Expected.size() > 100
                                 ? "LENGTH(Valor(Id))"
                             : c.Declared == ftMemo ? "CAST(Valor(Id) AS VARCHAR(100))"
                                                    : "Valor(Id)";
  // One row is enough, and it means that exactly one result is checked for each case.
  const std::vector<std::string> rows = Rows("SELECT " + column + " FROM Items WHERE Id = 1");
  ASSERT_EQ(rows.size(), 1u);
  if (column.starts_with("LENGTH"))
    EXPECT_EQ(rows[0], std::to_string(c.Expected.size()));
  else
    EXPECT_EQ(rows[0], c.Expected);
}

// Values are converted to the declared type where that is possible: 2.5 becomes the integer 2, and
// the currency 12345, counted in ten-thousandths, becomes 1.2345. Date 45000.75 is day 45000 after
// 1899-12-30, that is 2023-03-15, and the .75 gives 18:00:00, which a plain date drops. Variant
// kinds that are not accepted, such as Word or OleStr, text that is no number and a number for a
// memo all give NULL and no error.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FunctionResults,
    ::testing::Values(
        ResultCase{"IntegerAsString", ftString, [] { return TVariant(42); }, "42"},
        ResultCase{"LongString", ftString, [] { return TVariant(std::string(600, 'x')); },
                   std::string(600, 'x')},
        ResultCase{"Unassigned", ftString, [] { return TVariant(); }, "<null>"},
        ResultCase{"Null", ftInteger, [] { return TVariant::Null(); }, "<null>"},
        ResultCase{"SmallintAsFloat", ftFloat, [] { return TVariant::FromSmallint(-7); }, "-7"},
        ResultCase{"IntegerAsFloat", ftFloat, [] { return TVariant(7); }, "7"},
        ResultCase{"DoubleAsInteger", ftInteger, [] { return TVariant(2.5); }, "2"},
        ResultCase{"ByteAsInteger", ftInteger, [] { return TVariant::FromByte(200); }, "200"},
        ResultCase{"Int64AsLargeint", ftLargeint,
                   [] { return TVariant(std::int64_t{5000000000}); }, "5000000000"},
        ResultCase{"Int64AsString", ftString, [] { return TVariant(std::int64_t{-9000000000}); },
                   "-9000000000"},
        ResultCase{"WordIsNull", ftInteger, [] { return TVariant::FromWord(5); }, "<null>"},
        ResultCase{"OleStringIsNull", ftString,
                   [] { return TVariant::FromString("x", varOleStr); }, "<null>"},
        ResultCase{"CurrencyAsBCD", ftBCD, [] { return TVariant::FromCurrency(Currency{12345}); },
                   "1.2345"},
        ResultCase{"BooleanAsBoolean", ftBoolean, [] { return TVariant(true); }, "True"},
        ResultCase{"DateAsDate", ftDate, [] { return TVariant::FromDate(45000.75); },
                   "2023-03-15"},
        ResultCase{"DateAsTimestamp", ftDateTime, [] { return TVariant::FromDate(45000.75); },
                   "2023-03-15 18:00:00"},
        ResultCase{"TextAsInteger", ftInteger, [] { return TVariant("123"); }, "123"},
        ResultCase{"LongTextAsInteger", ftInteger,
                   [] { return TVariant(std::string(599, '0') + "5"); }, "5"},
        ResultCase{"TextThatIsNoNumber", ftInteger, [] { return TVariant("abc"); }, "<null>"},
        ResultCase{"TextAsMemo", ftMemo, [] { return TVariant("nota larga"); }, "nota larga"},
        ResultCase{"NumberAsMemoIsNull", ftMemo, [] { return TVariant(3); }, "<null>"}),
    [](const auto& info) { return std::string(info.param.Name); });

class FunctionArguments : public BridgeTest {
 protected:
  void DefineFunctions() override {
    // Four parameters in the order the tests pass them: an integer, two strings and a memo. The
    // integer result lets the handler answer with a length.
    TTarvelFunction* f = instance().Functions().CreateFunction(ftInteger, "Cuenta");
    f->Params().CreateFunctionParam(ftInteger);
    f->Params().CreateFunctionParam(ftString);
    f->Params().CreateFunctionParam(ftString);
    f->Params().CreateFunctionParam(ftMemo);
  }
};

TEST_F(FunctionArguments, ArriveAsParametersFreedAfterTheCall) {
  std::vector<std::string> seen;
  instance().SetOnCustomFunction(
      [&](Instance*, const std::string&, TTarvelParams* P, TVariant& Result) {
        // Guards the fixed index 3 used below; if the count is wrong, only the handler is left and
        // the result stays NULL.
        ASSERT_EQ(P->Count(), 4);
        std::string row;
        for (int i = 0; i < P->Count(); ++i) {
          // The parameters belong to the call, so the handler copies their names and texts into
          // row and keeps no pointer to them.
          TTarvelParam* p = P->Items(i);
          // The expected names show the rule: a column argument is named after table, field and
          // position, as in Items_Id_1, while a constant or an expression gets Param_ and its
          // position.
          row += p->Name() + "=" + (p->IsNull() ? "<null>" : p->AsString()) + ";";
        }
        seen.push_back(row);
        // Answers with the length of the memo argument, so the 700 in each result row shows that
        // the long text arrived whole and not cut to a string field's size.
        Result = static_cast<int>(P->Items(3)->AsString().size());
      });
  const std::string longText(700, 'z');
  EXPECT_EQ(Rows("SELECT Cuenta(Id, Name, NULL, REPEAT('z' FOR 700)) FROM Items"),
            (std::vector<std::string>{"700", "700"}));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Items_Id_1=1;Items_Name_2=uno;Param_3=<null>;Param_4=" + longText + ";",
                      "Items_Id_1=2;Items_Name_2=dos;Param_3=<null>;Param_4=" + longText + ";"}));
}

TEST_F(FunctionArguments, WithoutAHandlerTheResultIsNull) {
  // This handler would answer 1. Setting it first means that a callback which survived the
  // clearing would show up as "1" instead of NULL.
  instance().SetOnCustomFunction([](Instance*, const std::string&, TTarvelParams*, TVariant& R) {
    R = 1;
  });
  instance().SetOnCustomFunction(nullptr);
  // Clearing the event also takes the engine's own callback pointer away, so the engine does not
  // call into an empty handler.
  EXPECT_EQ(GetDataEngine().FFunction.Callback_, nullptr);
  EXPECT_EQ(Rows("SELECT Cuenta(Id, Name, Name, Name) FROM Items WHERE Id = 1"),
            std::vector<std::string>{"<null>"});
}

// ---- cipher and compression -----------------------------------------------------------------

// A cipher of our own: the state is the key's first 8 bytes; a block is
// XORed with it and shifted by one.
struct TToyCipher {
  // Raised by the handlers below, which capture this object. They let a test tell that its events
  // ran and not the engine's built-in cipher.
  int Inits = 0, Blocks = 0, Resets = 0;
  // On the instance or on an engine component.
  template <class Target>
  void Install(Target& I) {
    // Makes the key state. Its memory comes from NewCryptoData and is handed over through Out with
    // its size of 8 bytes; the engine passes it back as Data to the block handlers. At most 8
    // bytes of the key are taken, which keeps the copy within the buffer.
    I.SetOnCryptoInit([this](Instance*, const void* Key, std::int32_t KeyLen, void*& Out,
                             std::int32_t& Bytes) {
      ++Inits;
      auto* state = static_cast<std::uint8_t*>(NewCryptoData(8));
      std::memcpy(state, Key, static_cast<std::size_t>(std::min(KeyLen, 8)));
      Out = state;
      Bytes = 8;
    });
    I.SetOnEncryptBlock([this](Instance*, void* Data, void* Block) {
      ++Blocks;
      auto* b = static_cast<std::uint8_t*>(Block);
      // Works in place on 8 bytes. With data byte 0x41 and key byte 0x0F, the XOR gives 0x4E and
      // the stored byte is 0x4F; the cast makes 255 + 1 wrap to 0.
      for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>((b[i] ^ static_cast<std::uint8_t*>(Data)[i]) + 1);
    });
    I.SetOnDecryptBlock([this](Instance*, void* Data, void* Block) {
      ++Blocks;
      auto* b = static_cast<std::uint8_t*>(Block);
      // Undoes the steps in reverse order: 0x4F - 1 is 0x4E, and XOR with 0x0F gives 0x41 again. A
      // stored 0 wraps back to 255, so every byte value survives the round trip.
      for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>((b[i] - 1) ^ static_cast<std::uint8_t*>(Data)[i]);
    });
    // Only counts: every block is enciphered on its own, so there is no running state to set back.
    I.SetOnCryptoReset([this](Instance*, void*) { ++Resets; });
  }
  template <class Target>
  static void Remove(Target& I) {
    // Needs no cipher object. All four events are cleared together, since encrypting with one
    // cipher and decrypting with another would not give the data back.
    I.SetOnCryptoInit(nullptr);
    I.SetOnEncryptBlock(nullptr);
    I.SetOnDecryptBlock(nullptr);
    I.SetOnCryptoReset(nullptr);
  }
};

TEST_F(BridgeTest, ATableEncipheredByTheEventsReadsBackOnlyWithThem) {
  TToyCipher cipher;
  cipher.Install(instance());
  EXPECT_NE(GetDataEngine().FCryptoInit.Callback_, nullptr);
  // The session must know the password before the table is created and used, as it is the same
  // text that the table is encrypted with.
  session->AddPassword("clave secreta");
  database->Execute(
      "CREATE TABLE Cifrada (Id INTEGER, Texto VARCHAR(30), PRIMARY KEY (Id) "
      "ENCRYPTED WITH 'clave secreta')");
  database->Execute("INSERT INTO Cifrada VALUES (1, 'en claro no se ve')");
  // These counts show that creating and filling the table went through the events; a silent fall
  // back on the built-in cipher would leave them at zero.
  EXPECT_GT(cipher.Inits, 0);
  EXPECT_GT(cipher.Blocks, 0);
  EXPECT_GT(cipher.Resets, 0);
  // Deactivating the instance closes everything, so the table is opened anew with whichever cipher
  // is installed at that moment. The session starts afresh too, which is why it is opened and
  // given the password again before the SELECT.
  auto read = [&] {
    instance().SetActive(false);
    session->Open();
    session->AddPassword("clave secreta");
    return Rows("SELECT Id, Texto FROM Cifrada");
  };
  EXPECT_EQ(read(), std::vector<std::string>{"1|en claro no se ve"});

  // The engine's own cipher cannot read it.
  TToyCipher::Remove(instance());
  EXPECT_EQ(GetDataEngine().FCryptoInit.Callback_, nullptr);
  // Stays empty if the read throws. Either an exception or wrong contents is accepted here; only
  // getting the clear text back would fail the test.
  std::vector<std::string> rows;
  try {
    rows = read();
  } catch (const std::exception&) {
  }
  EXPECT_NE(rows, std::vector<std::string>{"1|en claro no se ve"});

  // With the events back the row is readable, which also shows that the failed attempt did not
  // alter the stored data.
  cipher.Install(instance());
  EXPECT_EQ(read(), std::vector<std::string>{"1|en claro no se ve"});
}

TEST_F(BridgeTest, BlobsCompressedByTheEventsReadBackOnlyWithThem) {
  int compressed = 0, decompressed = 0;
  // "TOY" and the bytes reversed; anything else is no stream of ours.
  auto install = [&] {
    // The level handed to the handler is the 6 of COMPRESS 6 in the column's definition.
    instance().SetOnCompress([&](Instance*, const void* In, std::int32_t InBytes, std::uint8_t Level,
                                 void*& Out, std::int32_t& OutBytes) {
      ++compressed;
      EXPECT_EQ(Level, 6);
      // The block is allocated with new[] and handed over through Out; the handler neither keeps
      // nor frees it. The 3 extra bytes hold the "TOY" mark.
      auto* block = new std::uint8_t[static_cast<std::size_t>(InBytes) + 3];
      std::memcpy(block, "TOY", 3);
      // Copies from the last byte back: "ab" becomes "TOYba", with OutBytes 5.
      for (std::int32_t i = 0; i < InBytes; ++i)
        block[3 + i] = static_cast<const std::uint8_t*>(In)[InBytes - 1 - i];
      Out = block;
      OutBytes = InBytes + 3;
    });
    instance().SetOnDecompress([&](Instance*, const void* In, std::int32_t InBytes, void*& Out,
                                   std::int32_t& OutBytes) {
      ++decompressed;
      // The length is tested first, so memcmp never reads past a shorter input and the subtraction
      // below cannot go negative.
      if (InBytes < 3 || std::memcmp(In, "TOY", 3) != 0) throw std::runtime_error("not ours");
      auto* block = new std::uint8_t[static_cast<std::size_t>(InBytes) - 3];
      // Runs from the end down to index 3, just behind the mark: "TOYba" with 5 bytes reads In[4]
      // and then In[3], giving "ab".
      for (std::int32_t i = 0; i < InBytes - 3; ++i)
        block[i] = static_cast<const std::uint8_t*>(In)[InBytes - 1 - i];
      Out = block;
      OutBytes = InBytes - 3;
    });
  };
  install();
  // A run of one letter reads the same in both directions. The "b" added at the end makes a
  // missing or doubled reversal show.
  const std::string note(300, 'a');
  database->Execute("CREATE TABLE Notas (Id INTEGER, Nota MEMO COMPRESS 6, PRIMARY KEY (Id))");
  database->Execute("INSERT INTO Notas VALUES (1, '" + note + "b')");
  EXPECT_GT(compressed, 0);
  // Deactivating first makes the engine open the table again, so the memo is taken from its
  // compressed form. No password is needed here, so opening the query is enough to start the
  // engine again.
  auto read = [&] {
    instance().SetActive(false);
    return Rows("SELECT CAST(Nota AS VARCHAR(400)) FROM Notas");
  };
  EXPECT_EQ(read(), std::vector<std::string>{note + "b"});
  EXPECT_GT(decompressed, 0);

  instance().SetOnCompress(nullptr);
  instance().SetOnDecompress(nullptr);
  EXPECT_EQ(GetDataEngine().FDecompress.Callback_, nullptr);
  std::vector<std::string> rows;
  // Two outcomes pass: the engine reports TARVEL_UNCOMPRESS, or it returns something other than
  // the text. Any other engine error code fails the check in the handler.
  try {
    rows = read();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_UNCOMPRESS);
  }
  EXPECT_NE(rows, std::vector<std::string>{note + "b"});

  install();
  EXPECT_EQ(read(), std::vector<std::string>{note + "b"});
}

// ---- full-text filters ----------------------------------------------------------------------

TEST_F(BridgeTest, TextIndexFiltersReplaceTheTextAndDropWords) {
  // The two filters are called directly on the engine, so no full-text index has to be built.
  TDataEngine& e = GetDataEngine();
  // The literal is split after the escape because the following "a" is itself a hex digit and
  // would be read as part of it.
  std::string text = "ca\xF1" "a dulce";  // 8-bit text
  std::vector<std::string> seen;
  // Text is both input and output. The engine side holds single-byte text and the handler side
  // UTF-8, so "\xF1" arrives as "\xC3\xB1", and what the handler writes is converted back on
  // return.
  instance().SetOnTextIndexFilter([&](Instance*, const std::string& Table, const std::string& Field,
                                      std::string& Text) {
    seen.push_back(Table + "." + Field + ":" + Text);
    Text = "az\xC3\xBA" "car moreno";  // "azúcar moreno"
  });
  instance().SetOnTextIndexTokenFilter([&](Instance*, const std::string&, const std::string&,
                                           const std::string& Word, bool& Include) {
    seen.push_back("word " + Word);
    // Keeps every word but "moreno"; the answer goes back to the engine through the reference.
    Include = Word != "moreno";
  });
  void* out = nullptr;
  std::int32_t outBytes = 0;
  e.TextIndexFilter("Art\xED" "culos", "Nota", text.data(), static_cast<std::int32_t>(text.size()),
                    out, outBytes);
  ASSERT_NE(out, nullptr);
  // Built from pointer and length, as the buffer is not assumed to end in a zero byte.
  EXPECT_EQ(std::string(static_cast<const char*>(out), static_cast<std::size_t>(outBytes)),
            "az\xFA" "car moreno");
  // The engine may answer with a new buffer or with the very one it was given. Only a new one may
  // be freed, since text owns the other.
  if (out != text.data()) FreeBuffer(out);
  bool include = true;
  e.TextIndexTokenFilter("T", "F", "moreno", include);
  EXPECT_FALSE(include);
  e.TextIndexTokenFilter("T", "F", "az\xFA" "car", include);
  EXPECT_TRUE(include);
  EXPECT_EQ(seen, (std::vector<std::string>{"Art\xC3\xAD" "culos.Nota:ca\xC3\xB1" "a dulce",
                                            "word moreno", "word az\xC3\xBA" "car"}));

  // Cleared, the engine indexes what it was given.
  instance().SetOnTextIndexFilter(nullptr);
  instance().SetOnTextIndexTokenFilter(nullptr);
  // With no handler the input pointer itself comes back, so nothing is copied and there is nothing
  // to free.
  e.TextIndexFilter("T", "F", text.data(), static_cast<std::int32_t>(text.size()), out, outBytes);
  EXPECT_EQ(out, text.data());
  // Set to false beforehand, so that the true expected below can only come from the engine's
  // default and not from a leftover value.
  include = false;
  e.TextIndexTokenFilter("T", "F", "moreno", include);
  EXPECT_TRUE(include);
  // Still the one filter call and the two words from before: the cleared handlers were not called
  // again.
  EXPECT_EQ(seen.size(), 3u);
}

// ---- server events and procedures -------------------------------------------------------------

// Runs Action with the engine object in server mode, as the server's
// threads call it.
void AsServer(const std::function<void(TDataEngine&)>& Action) {
  TDataEngine& e = GetDataEngine();
  // The earlier value is put back on both ways out, and an exception is passed on afterwards.
  // Without that, a throwing action would leave the process-wide engine in server mode for later
  // tests.
  const bool was = e.IsServer;
  e.IsServer = true;
  try {
    Action(e);
  } catch (...) {
    e.IsServer = was;
    throw;
  }
  e.IsServer = was;
}

TEST_F(BridgeTest, ServerEventsReachTheirHandlersAndAnswer) {
  AsServer([&](TDataEngine& e) {
    // Nothing assigned: the engine's defaults.
    e.ServerStart();
    EXPECT_EQ(e.GetServerLogCount(), 0);
    // With no handler the record comes back zeroed; comparing the whole structure covers all its
    // fields at once.
    TDataLogRecord zero{};
    const TDataLogRecord none = e.GetServerLogRecord(3);
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
    EXPECT_EQ(e.ServerConnect(true, "10.0.0.1"), nullptr);
    bool completed = true;
    e.ServerScheduledEvent("Limpieza", completed);
    EXPECT_TRUE(completed);

    std::vector<std::string> calls;
    // Only its address matters: it stands for the server's data for one connection and is compared
    // as a pointer in the later events.
    int userData = 0;
    instance().OnServerStart = [&](Instance* S) { calls.push_back(S == &instance() ? "start" : "?"); };
    instance().OnServerStop = [&](Instance*) { calls.push_back("stop"); };
    instance().OnServerLogEvent = [&](Instance*, const TDataLogRecord& R) {
      calls.push_back("log " + std::to_string(R.EventType));
    };
    instance().OnServerLogCount = [&](Instance*, std::int32_t& Count) { Count = 17; };
    instance().OnServerLogRecord = [&](Instance*, std::int32_t Number, TDataLogRecord& R) {
      // Derived from the requested number, so that 42 for record 21 shows that the number went in
      // and the record came back.
      R.ClientSession = Number * 2;
    };
    // Data is a reference here and in the logout event, so these handlers can set or clear the
    // connection's data. Reconnect, login and disconnect get it by value and can only read it.
    instance().OnServerConnect = [&](Instance*, bool Encrypted, const std::string& Address,
                                     void*& Data) {
      calls.push_back("connect " + Address + (Encrypted ? " cifrado" : ""));
      Data = &userData;
    };
    instance().OnServerReconnect = [&](Instance*, bool, const std::string& Address, void* Data) {
      calls.push_back("reconnect " + Address + (Data == &userData ? " same" : ""));
    };
    instance().OnServerLogin = [&](Instance*, const std::string& User, void* Data) {
      calls.push_back("login " + User + (Data == &userData ? " same" : ""));
    };
    instance().OnServerLogout = [&](Instance*, void*& Data) {
      calls.push_back("logout");
      Data = nullptr;
    };
    instance().OnServerDisconnect = [&](Instance*, void*, const std::string& Last) {
      calls.push_back("disconnect " + Last);
    };
    instance().OnServerScheduledEvent = [&](Instance*, const std::string& Name, bool& Done) {
      calls.push_back("event " + Name);
      Done = false;
    };

    // Follows a connection through its life. The data set at connect has to be the same at
    // reconnect and login, is null once logout has cleared it, and goes in as null at disconnect.
    e.ServerStart();
    TDataLogRecord record{};
    record.EventType = leLogin;
    e.LogServerEvent(record);
    EXPECT_EQ(e.GetServerLogCount(), 17);
    EXPECT_EQ(e.GetServerLogRecord(21).ClientSession, 42);
    TServerUserData data = e.ServerConnect(true, "10.0.0.1");
    EXPECT_EQ(data, &userData);
    e.ServerReconnect(false, "10.0.0.2", data);
    // The user name goes in as single-byte text and is expected in UTF-8 in the list below.
    e.ServerLogin("Jos\xE9", data);
    e.ServerLogout(data);
    EXPECT_EQ(data, nullptr);
    e.ServerDisconnect(data, "10.0.0.2");
    // completed was true until here, so the false afterwards comes from the handler.
    e.ServerScheduledEvent("Limpieza", completed);
    EXPECT_FALSE(completed);
    e.ServerStop();
    // The log count and log record handlers add nothing to this list, as their effect is checked
    // through the returned values.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "start", "log 6", "connect 10.0.0.1 cifrado", "reconnect 10.0.0.2 same",
                         "login Jos\xC3\xA9 same", "logout", "disconnect 10.0.0.2",
                         "event Limpieza", "stop"}));
  });
}

// The request's parameter block as the server hands it over: contiguous
// definitions, the values record and the BLOBs by index.
struct TProcedureInput {
  // BuildParameterBuffers delivers the definitions through pointers, while the request wants one
  // contiguous array, so the test copies them here.
  std::vector<TFieldDefinition> Definitions;
  TParameterBuffers Buffers;
  // Args only points into this object. The object must outlive the call, and its vectors must not
  // change between Fill and the call, since growing one could move its storage.
  void Fill(TServerProcedureArgs& Args) {
    Args.ParamCount = static_cast<std::uint16_t>(Definitions.size());
    Args.ParamDefinitions = Definitions.data();
    Args.ParamValues = Buffers.Values.data();
    Args.ParamValuesSize = static_cast<std::int32_t>(Buffers.Values.size());
    Args.ParamLongValues = &Buffers.LongValues;
  }
};

TEST_F(BridgeTest, AServerProcedureGetsTheClientsParametersAndSendsItsOwnBack) {
  TTarvelParams sent(nullptr);
  sent.CreateParam(ftInteger, "Cantidad")->SetAsInteger(7);
  sent.CreateParam(ftString, "Nombre")->SetAsString("P\xC3\xA9rez");
  // The length is given because the data begins with a zero byte, and a plain C string would end
  // there and be empty.
  sent.CreateParam(ftBlob, "Datos")->SetAsBlob(std::string("\x00\x01\x02", 3));
  TProcedureInput input;
  sent.BuildParameterBuffers(input.Buffers);
  for (const auto& d : input.Buffers.Definitions) input.Definitions.push_back(*d);

  TDataSession dataSession(&GetDataEngine());
  std::vector<std::string> seen;
  TTarvelSession* wrapper = nullptr;
  instance().OnServerProcedure = [&](Instance* Sender, TTarvelSession* S, const std::string& Name) {
    EXPECT_EQ(Sender, &instance());
    EXPECT_EQ(S->Handle(), &dataSession);
    // The session counts as being inside the engine for as long as the handler runs.
    EXPECT_TRUE(dataSession.InsideEngine());
    wrapper = S;
    // The same parameter list serves both ways: it holds the client's values on entry, and what it
    // holds on return is sent back.
    TTarvelParams& p = S->RemoteParams();
    seen.push_back(Name + " " + std::to_string(p.Count()) + " " +
                   std::to_string(p.ParamByName("Cantidad")->AsInteger()) + " " +
                   p.ParamByName("Nombre")->AsString() + " " +
                   std::to_string(p.ParamByName("Datos")->AsBlob().size()));
    // Without this the client's three parameters would be returned along with the two new ones,
    // and the count of 2 below would not hold.
    p.Clear();
    p.CreateParam(ftInteger, "Total")->SetAsInteger(14);
    p.CreateParam(ftMemo, "Informe")->SetAsMemo(std::string(2000, 'r'));
  };
  TServerProcedureArgs args;
  input.Fill(args);
  AsServer([&](TDataEngine& e) { e.ServerProcedure(&dataSession, "Cierre", args); });
  EXPECT_EQ(seen, std::vector<std::string>{"Cierre 3 7 P\xC3\xA9rez 3"});
  ASSERT_EQ(args.ResultParamCount, 2);
  ASSERT_NE(args.ResultStorage, nullptr);

  // What the client reads back into its RemoteParams.
  const auto* defs = static_cast<const TFieldDefinition*>(args.ResultParamDefinitions);
  // The result definitions lie one after another, but LoadFromEngine takes an array of pointers,
  // so one is made for each of the two results.
  const TFieldDefinition* pointers[] = {defs, defs + 1};
  TTarvelParams back(nullptr);
  back.LoadFromEngine(
      2, pointers,
      std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(args.ResultParamValues),
                                    static_cast<std::size_t>(args.ResultParamValuesSize)),
      *static_cast<const std::vector<std::string>*>(args.ResultBlobBuffers));
  // Only the memo travels as a BLOB; the integer Total lies in the values record.
  EXPECT_EQ(args.ResultBlobCount, 1);
  EXPECT_EQ(back.ParamByName("Total")->AsInteger(), 14);
  EXPECT_EQ(back.ParamByName("Informe")->AsString(), std::string(2000, 'r'));

  // The same session wrapper next time; with no handler nothing comes back.
  instance().OnServerProcedure = nullptr;
  // A new argument block, so that zero results cannot be confused with the results the first call
  // left in args.
  TServerProcedureArgs again;
  input.Fill(again);
  AsServer([&](TDataEngine& e) { e.ServerProcedure(&dataSession, "Cierre", again); });
  EXPECT_EQ(again.ResultParamCount, 0);
  EXPECT_EQ(again.ResultStorage, nullptr);
  // The wrapper is still alive after the call and still holds Total and Informe from the earlier
  // handler.
  EXPECT_EQ(wrapper->RemoteParams().Count(), 2);

  // A values record shorter than its definitions say is refused before the
  // handler runs.
  bool ran = false;
  instance().OnServerProcedure = [&](Instance*, TTarvelSession*, const std::string&) { ran = true; };
  TServerProcedureArgs cut;
  input.Fill(cut);
  // Only the stated size is cut and the buffer itself stays whole, so the refusal must come from
  // comparing that size with what the definitions need.
  cut.ParamValuesSize = 3;
  AsServer([&](TDataEngine& e) {
    EXPECT_EQ(MessageOf([&] { e.ServerProcedure(&dataSession, "Cierre", cut); }),
              "Invalid parameter data");
  });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// Two retried inserts in a row with no trigger handler: the second error
// handler sees the second record, not the first one's buffer.
TEST_F(BridgeTest, EachRetriedInsertErrorShowsItsOwnRecord) {
  std::vector<std::string> seen;
  // Each retry takes the next free key, so the stored Ids give the order of the handler calls: 20
  // and 21 for the SQL inserts, 22 and 23 for the table.
  int next = 20;
  instance().OnInsertError = [&](Instance*, TTarvelSession*, TTarvelDatabase*, const std::string&,
                                 TTarvelRecord* R, const std::exception*, TDataAction& Action) {
    seen.push_back(R->GetFieldValue("Name").AsString());
    R->SetFieldValue("Id", next++);
    Action = TDataAction::daRetry;
  };
  // Id 1 is taken, as is Id 2 on the next line, so both inserts succeed only through the handler's
  // retry.
  database->Execute("INSERT INTO Items VALUES (1, 'primero')");
  database->Execute("INSERT INTO Items VALUES (2, 'segundo')");
  // The same cursor twice, and an edit between.
  auto t = OpenItems();
  for (const char* name : {"tercero", "cuarto"}) {
    t->Append();
    // The key 1 always collides. In the first round the handler moves "tercero" to 22.
    t->FieldByName("Id")->SetAsInteger(1);
    t->FieldByName("Name")->SetAsString(name);
    t->Post();
    // Edits the record just inserted, so the cursor must stand on it under its new key and not
    // under the 1 that was posted. That puts the "!" on rows 22 and 23 and leaves Id 1 alone.
    t->Edit();
    t->FieldByName("Name")->SetAsString(std::string(name) + "!");
    t->Post();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"primero", "segundo", "tercero", "cuarto"}));
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items WHERE Id >= 20"),
            (std::vector<std::string>{"20|primero", "21|segundo", "22|tercero!", "23|cuarto!"}));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A second instance made for a while (as tests and tools do) takes the
// engine's callbacks and, when it goes, gives them back to the process's
// instance with the bridges of its assigned events.
TEST_F(BridgeTest, ATemporaryInstanceGivesTheCallbacksBack) {
  instance().SetActive(false);
  // Never expected to run. It gives the process's instance one assigned optional event, whose
  // callback has to be restored later.
  instance().SetOnCompress([](Instance*, const void*, std::int32_t, std::uint8_t, void*&,
                              std::int32_t&) {});
  TDataEngine& e = GetDataEngine();
  {
    // Just constructing an instance makes it the target of the engine's callbacks; the end of this
    // block destroys it and starts the handover.
    Instance fresh;
    EXPECT_EQ(e.FTrigger.ClientData, &fresh);
    EXPECT_EQ(e.FServerProcedure.ClientData, &fresh);
  }
  // Every entry but the last belongs to a callback that is installed although the test assigns no
  // handler for it. FCompress is here only because OnCompress was assigned above.
  const std::vector<void*> always = {
      e.FGetFunctions.ClientData, e.FTrigger.ClientData, e.FError.ClientData,
      e.FServerStart.ClientData, e.FServerStop.ClientData, e.FServerLogEvent.ClientData,
      e.FServerLogCount.ClientData, e.FServerLogRecord.ClientData, e.FServerConnect.ClientData,
      e.FServerReconnect.ClientData, e.FServerLogin.ClientData, e.FServerLogout.ClientData,
      e.FServerDisconnect.ClientData, e.FServerScheduledEvent.ClientData,
      e.FServerProcedure.ClientData, e.FCompress.ClientData};
  for (void* data : always) EXPECT_EQ(data, &instance());
  // Events without a handler on the process's instance must stay without a callback, so that the
  // engine keeps to its own compression and cipher.
  EXPECT_EQ(e.FDecompress.Callback_, nullptr);
  EXPECT_EQ(e.FCryptoInit.Callback_, nullptr);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// The BLOB of a record in the state it had before an update, as the
// before-update handler reads it through the old record. (The cursor
// releases those copies before the after-update step.)
TEST_F(BridgeTest, UpdateTriggersReadTheBlobsOfTheRecordAsItWas) {
  database->Execute("CREATE TABLE Notas (Id INTEGER, Nota MEMO, Nombre VARCHAR(10), PRIMARY KEY (Id))");
  database->Execute("INSERT INTO Notas VALUES (1, 'texto viejo', 'a')");
  std::vector<std::string> seen;
  // Reads the memo of either version of the record. Switching the record's data set to dsOldValue
  // makes the same field call return the earlier contents.
  auto blob = [](TTarvelRecord* R, bool Old) {
    TTarvelRecordDataSet& ds = R->RecordDataSet();
    const TDataSetState saved = Old ? ds.SetTempState(TDataSetState::dsOldValue) : ds.State();
    std::vector<std::uint8_t> bytes;
    // A size of zero or below yields an empty text: max keeps the end of the range from falling
    // before its start.
    const std::int32_t size = R->GetBlobFieldData(R->FieldByName("Nota")->FieldNo(), bytes);
    // The state must be restored before the handler goes on, or its next read of the new value
    // would still get the old record.
    if (Old) ds.RestoreState(saved);
    return std::string(bytes.begin(), bytes.begin() + std::max(size, 0));
  };
  instance().BeforeUpdateTrigger = [&](Instance*, TTarvelSession*, TTarvelDatabase*,
                                       const std::string&, TTarvelRecord* R) {
    seen.push_back("before " + blob(R, true) + " > " + blob(R, false));
  };
  // The memo changes together with an ordinary field, so the stored row checks both kinds of data
  // after the handler has read them.
  database->Execute("UPDATE Notas SET Nota = 'texto nuevo', Nombre = 'b'");
  EXPECT_EQ(seen, std::vector<std::string>{"before texto viejo > texto nuevo"});
  EXPECT_EQ(Rows("SELECT CAST(Nota AS VARCHAR(20)), Nombre FROM Notas"),
            std::vector<std::string>{"texto nuevo|b"});
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// ---- the events on the engine component -----------------------------------------------------

// Each event set on an engine component reaches the engine: the cipher,
// compression, full-text and function events install the engine's
// callback, the rest are the instance's fields; clearing takes it away.
// Setting one event touches no other.
TEST_F(BridgeTest, EachEventSetOnTheEngineComponentReachesTheEngineAndClearsAgain) {
  struct Case {
    const char* Name;
    // Assigns a handler that does nothing when true, and clears the event when false.
    std::function<void(TTarvelEngine&, bool)> Set;
    // Asks the engine and the instance, not the component, so it shows that the setting was passed
    // on.
    std::function<bool()> Reached;
  };
  TDataEngine& e = GetDataEngine();
  Instance& i = instance();
  // Takes any arguments and returns nothing, so this one lambda fits the signature of every event
  // in the list.
  auto noop = [](auto&&...) {};
// For events that the engine calls only when assigned. The instance offers them through a getter,
// hence Name() with brackets, and both the engine's callback and the instance's handler must be
// there.
#define SETTER_CASE(Name, Pair)                                                              \
  Case{#Name, [&](TTarvelEngine& c, bool on) {                                              \
         if (on) c.Set##Name(noop); else c.Set##Name(nullptr);                          \
       },                                                                               \
       [&] { return e.Pair.Callback_ != nullptr && static_cast<bool>(i.Name()); }}
// For events held in a plain field of the instance. There is no engine pointer to test, because
// that callback stays installed whether or not a handler is assigned.
#define FIELD_CASE(Name)                                                                     \
  Case{#Name, [&](TTarvelEngine& c, bool on) {                                              \
         if (on) c.Set##Name(noop); else c.Set##Name(nullptr);                          \
       },                                                                               \
       [&] { return static_cast<bool>(i.Name); }}
  // A new event of the component needs its line here; the loop below then checks it against all
  // the others as well.
  const std::vector<Case> cases = {
      SETTER_CASE(OnCryptoInit, FCryptoInit),
      SETTER_CASE(OnEncryptBlock, FEncryptBlock),
      SETTER_CASE(OnDecryptBlock, FDecryptBlock),
      SETTER_CASE(OnCryptoReset, FCryptoReset),
      SETTER_CASE(OnCompress, FCompress),
      SETTER_CASE(OnDecompress, FDecompress),
      SETTER_CASE(OnTextIndexFilter, FTextIndexFilter),
      SETTER_CASE(OnTextIndexTokenFilter, FTextIndexTokenFilter),
      SETTER_CASE(OnCustomFunction, FFunction),
      FIELD_CASE(BeforeInsertTrigger),
      FIELD_CASE(AfterInsertTrigger),
      FIELD_CASE(BeforeUpdateTrigger),
      FIELD_CASE(AfterUpdateTrigger),
      FIELD_CASE(BeforeDeleteTrigger),
      FIELD_CASE(AfterDeleteTrigger),
      FIELD_CASE(OnInsertError),
      FIELD_CASE(OnUpdateError),
      FIELD_CASE(OnDeleteError),
      FIELD_CASE(OnServerStart),
      FIELD_CASE(OnServerStop),
      FIELD_CASE(OnServerLogEvent),
      FIELD_CASE(OnServerLogCount),
      FIELD_CASE(OnServerLogRecord),
      FIELD_CASE(OnServerConnect),
      FIELD_CASE(OnServerReconnect),
      FIELD_CASE(OnServerLogin),
      FIELD_CASE(OnServerLogout),
      FIELD_CASE(OnServerDisconnect),
      FIELD_CASE(OnServerScheduledEvent),
      FIELD_CASE(OnServerProcedure),
      FIELD_CASE(OnStartup),
      FIELD_CASE(OnShutdown),
  };
#undef SETTER_CASE
#undef FIELD_CASE
  TTarvelEngine component(nullptr);
  // With one event set, each case is asked in turn and must answer true only if it is the same
  // element, told by its address. This catches a setter wired to the wrong event. Clearing at the
  // end of each round lets the next one start with none set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set(component, true);
    for (const Case& other : cases) EXPECT_EQ(other.Reached(), &other == &c) << other.Name;
    c.Set(component, false);
    EXPECT_FALSE(c.Reached());
  }
}

TEST_F(BridgeTest, ATriggerSetOnTheEngineComponentChangesTheStoredRecordUntilCleared) {
  TTarvelEngine component(nullptr);
  int calls = 0;
  component.SetBeforeInsertTrigger([&](Instance* Sender, TTarvelSession*, TTarvelDatabase*,
                                       const std::string&, TTarvelRecord* R) {
    // The sender is the process's instance, not the component on which the handler was set.
    EXPECT_EQ(Sender, &instance());
    ++calls;
    R->SetFieldValue("Name", "cambiado");
  });
  database->Execute("INSERT INTO Items VALUES (3, 'tres')");
  // The second insert is stored as written and the count stays at 1, so clearing on the component
  // removes the handler from the instance.
  component.SetBeforeInsertTrigger(nullptr);
  database->Execute("INSERT INTO Items VALUES (4, 'cuatro')");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items WHERE Id > 2 ORDER BY Id"),
            (std::vector<std::string>{"3|cambiado", "4|cuatro"}));
}

TEST_F(BridgeTest, AnInsertErrorHandlerSetOnTheEngineComponentRetriesTheRecord) {
  TTarvelEngine component(nullptr);
  component.SetOnInsertError([](Instance*, TTarvelSession*, TTarvelDatabase*, const std::string&,
                                TTarvelRecord* R, const std::exception*, TDataAction& Action) {
    // Moves the record from the taken key 1 to a free one, so the retry goes through and the
    // INSERT raises nothing.
    R->SetFieldValue("Id", 30);
    Action = TDataAction::daRetry;
  });
  database->Execute("INSERT INTO Items VALUES (1, 'repetido')");
  EXPECT_EQ(Rows("SELECT Id, Name FROM Items WHERE Id = 30"),
            std::vector<std::string>{"30|repetido"});
}

class ComponentFunction : public BridgeTest {
 protected:
  void DefineFunctions() override {
    // Declares the function on the instance, while the test sets its handler on the component;
    // both must meet in the engine for the query to be answered.
    instance().Functions().CreateFunction(ftInteger, "Doble")->Params().CreateFunctionParam(
        ftInteger);
  }
};

TEST_F(ComponentFunction, ACustomFunctionHandlerSetOnTheEngineComponentAnswersTheQuery) {
  TTarvelEngine component(nullptr);
  component.SetOnCustomFunction([](Instance*, const std::string& Name, TTarvelParams* P,
                                   TVariant& Result) {
    EXPECT_EQ(Name, "DOBLE");
    // Computed from the argument, so the rows 1|2 and 2|4 show that each call got the Id of its
    // own row.
    Result = 2 * P->Items(0)->AsInteger();
  });
  EXPECT_EQ(Rows("SELECT Id, Doble(Id) FROM Items ORDER BY Id"),
            (std::vector<std::string>{"1|2", "2|4"}));
}

TEST_F(BridgeTest, ACipherSetOnTheEngineComponentEnciphersAndReadsBack) {
  TTarvelEngine component(nullptr);
  TToyCipher cipher;
  // The component has setters of the same names as the instance, so the cipher installs on it
  // unchanged.
  cipher.Install(component);
  session->AddPassword("clave");
  database->Execute(
      "CREATE TABLE Cifrada (Id INTEGER, Texto VARCHAR(30), PRIMARY KEY (Id) "
      "ENCRYPTED WITH 'clave')");
  database->Execute("INSERT INTO Cifrada VALUES (1, 'secreto')");
  EXPECT_GT(cipher.Inits, 0);
  EXPECT_GT(cipher.Blocks, 0);
  // Closes everything so that the row is deciphered anew; the session then needs opening and its
  // password once more.
  instance().SetActive(false);
  session->Open();
  session->AddPassword("clave");
  EXPECT_EQ(Rows("SELECT Id, Texto FROM Cifrada"), std::vector<std::string>{"1|secreto"});
  TToyCipher::Remove(component);
  // Removing the events through the component must also take the engine's callbacks away, or they
  // would still lead to handlers that no longer exist.
  EXPECT_EQ(GetDataEngine().FCryptoInit.Callback_, nullptr);
  EXPECT_EQ(GetDataEngine().FEncryptBlock.Callback_, nullptr);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A before-trigger handler that writes a memo through a stream on its
// record: the engine stores what the handler wrote, whether or not the
// application had the memo open, and the stream's BLOB is let go when the
// handler's edit ends, so no BLOB stays open on the table's cursor.
TEST_F(BridgeTest, ATriggerWritingAMemoThroughAStreamStoresItAndLetsItGo) {
  database->Execute("CREATE TABLE Notas (Id INTEGER, Nota MEMO, PRIMARY KEY (Id))");
  database->Execute("INSERT INTO Notas VALUES (1, 'vieja')");
  auto write = [](TTarvelRecord* R, const std::string& Text) {
    // The stream is local to this lambda and is not kept by the handler, so each trigger call
    // writes through a stream of its own.
    auto stream = R->CreateBlobStream(R->FieldByName("Nota"), TBlobStreamMode::bmWrite);
    stream->WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  };
  instance().BeforeInsertTrigger = [&](Instance*, TTarvelSession*, TTarvelDatabase*,
                                       const std::string&, TTarvelRecord* R) {
    write(R, "puesta al insertar " + R->GetFieldValue("Id").AsString());
  };
  instance().BeforeUpdateTrigger = [&](Instance*, TTarvelSession*, TTarvelDatabase*,
                                       const std::string&, TTarvelRecord* R) {
    write(R, "puesta al cambiar " + R->GetFieldValue("Id").AsString());
  };
  // The user's memo is replaced by the handler's text, which is why row 2 is expected as "puesta
  // al insertar 2".
  database->Execute("INSERT INTO Notas VALUES (2, 'del usuario')");
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetSessionName("B");
  t->SetDatabaseName("Datos");
  t->SetTableName("Notas");
  t->Open();
  // Covers both ways of inserting: for Id 3 the memo is never touched, for Id 4 the application
  // has written it before Post. The handler's text must win in both.
  for (int id : {3, 4}) {
    t->Append();
    t->FieldByName("Id")->SetAsInteger(id);
    if (id == 4) t->FieldByName("Nota")->SetAsString("de la tabla");
    t->Post();
  }
  t->First();
  t->Edit();
  // The result is not used; the read opens the memo on the table's cursor before the trigger
  // writes to the same field.
  t->FieldByName("Nota")->AsString();
  t->Post();
  EXPECT_EQ(Rows("SELECT Id, CAST(Nota AS VARCHAR(40)) FROM Notas ORDER BY Id"),
            (std::vector<std::string>{"1|puesta al cambiar 1", "2|puesta al insertar 2",
                                      "3|puesta al insertar 3", "4|puesta al insertar 4"}));
  // Checked while t is still open, since closing it could release the BLOBs and hide one that had
  // been left behind.
  EXPECT_EQ(t->Handle()->BlobBuffers().size(), 0u);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A client's call of a server procedure through the session component, on
// a server process whose engine has no procedure handler (the handler's
// side is the bridge test above): the server takes the packed parameters, an unknown
// procedure is refused by the server, nothing comes back from a procedure
// without a handler, and a local session sends nothing.
class RemoteProcedureTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  // The session components go before the instance is deactivated, as they work on its engine.
  void TearDown() override {
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  // Held by the fixture and not by the test body, so it is released in TearDown even when a test
  // ends early through FAIL or the return for local sessions.
  std::unique_ptr<testing::TKindComponents> kind;
};
INSTANTIATE_TEST_SUITE_P(Kinds, RemoteProcedureTest, testing::kBothSessionKinds, testing::SessionKindName);

TEST_P(RemoteProcedureTest, CallRemoteProcedureSendsTheParametersAndTakesBackTheAnswer) {
  // Never opened, so the call must be refused for that reason before any parameter is looked at.
  TTarvelSession idle(nullptr);
  idle.SetSessionName("Inactiva");
  EXPECT_EQ(MessageOf([&] { idle.CallRemoteProcedure("Cierre"); }),
            "Cannot perform this operation on an inactive session");

  kind = testing::TKindComponents::OnFreshClientEngine(GetParam());
  TTarvelSession& session = kind->Session();
  // Starts from an empty list, so it can be used again before the second call whatever the first
  // one left behind.
  auto fill = [&] {
    TTarvelParams& p = session.RemoteParams();
    p.Clear();
    p.CreateParam(ftInteger, "Cantidad")->SetAsInteger(7);
    p.CreateParam(ftBlob, "Datos")->SetAsBlob(std::string("\x00\x01\x02", 3));
  };
  fill();
  // On a local session the call is accepted but has no effect: the parameters stay as filled,
  // while a completed remote call replaces them.
  if (!kind->IsRemote()) {
    session.CallRemoteProcedure("Cierre");
    EXPECT_EQ(session.RemoteParams().Count(), 2);
    EXPECT_EQ(session.RemoteParamByName("Cantidad")->AsInteger(), 7);
    return;
  }
  try {
    session.CallRemoteProcedure("Cierre");
    FAIL() << "an unknown procedure ran";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 11300);
  }
  // The administrator adds the procedure on the administration port.
  TTarvelSession admin(nullptr);
  // A second session of its own, so the client's session stays open meanwhile. The administration
  // port and encryption are set before it is opened.
  admin.SetSessionName("Admin");
  testing::TKindComponents::SetRemote(admin, *kind->Host());
  admin.SetRemotePort(kind->Host()->AdminPort());
  admin.SetRemoteEncryption(true);
  admin.Open();
  admin.AddRemoteProcedure("Cierre", "Cierre del d\xC3\xAD" "a");
  fill();
  session.CallRemoteProcedure("Cierre");
  // The server's answer replaces the two parameters sent. Without a handler it holds none, so the
  // list ends up empty.
  EXPECT_EQ(session.RemoteParams().Count(), 0);
  // Takes the procedure off the server again, so the definition does not stay behind after the
  // test.
  admin.DeleteRemoteProcedure("Cierre");
}

}  // namespace
}  // namespace tarvel
