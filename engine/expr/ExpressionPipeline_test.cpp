// Filters and computed expressions from text: parsed, verified and evaluated
// against a record, as a cursor's filter is.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/FilterFolding.h"
#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

struct TColumn {
  std::uint8_t DataType;
  std::int32_t Size;
  std::uint8_t Decimals;
  std::vector<std::uint8_t> Value;
  bool IsNull;
};

// One record: Name 'Ana', Empty (NULL string), Qty 7, Missing (NULL
// integer), Price 2.5, Amount 10.00 (BCD), Day 2020-01-02, Active TRUE.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddText("Name", "Ana");
    AddText("Empty", "");
    AddNumber("Qty", dtInteger, std::int32_t{7});
    AddNumber("Missing", dtInteger, std::int32_t{0}, true);
    AddNumber("Price", dtFloat, 2.5);
    AddNumber("Day", dtDate, std::int32_t{737426});
    AddNumber("Active", dtBoolean, std::int16_t{1});
    TBCDValue BCD;
    CurrToBCDValue(2, BCD, 100000);
    AddNumber("Amount", dtBCD, BCD);
    FColumns["Amount"].Decimals = 2;
  }

  void AddText(const std::string& Name, const std::string& Text) {
    std::vector<std::uint8_t> Bytes(Text.begin(), Text.end());
    Bytes.push_back(0);
    FColumns[Name] = {dtString, 21, 0, Bytes, Text.empty()};
  }
  template <class V>
  void AddNumber(const std::string& Name, std::uint8_t Type, const V& Value, bool IsNull = false) {
    std::vector<std::uint8_t> Bytes(sizeof(V));
    std::memcpy(Bytes.data(), &Value, sizeof(V));
    FColumns[Name] = {Type, static_cast<std::int32_t>(sizeof(V)), 0, Bytes, IsNull};
  }

  static bool Verify(void* ClientData, TExpToken* Field) {
    auto& Columns = static_cast<PipelineTest*>(ClientData)->FColumns;
    const auto It = Columns.find(Field->FFieldName);
    if (It == Columns.end()) return false;
    Field->FDataType = It->second.DataType;
    Field->FSubType = 0;
    Field->SetDataSize(It->second.Size);
    Field->FDataDecimals = It->second.Decimals;
    return true;
  }
  static bool Read(TClientData ClientData, std::uint8_t* /*RecordData*/, TExpToken* Field) {
    const TColumn& C = static_cast<PipelineTest*>(ClientData)->FColumns.at(Field->FFieldName);
    std::memset(Field->FValue, 0, static_cast<std::size_t>(C.Size));
    std::memcpy(Field->FValue, C.Value.data(), C.Value.size());
    if (C.DataType == dtString) Field->SetDataSize(static_cast<std::int32_t>(C.Value.size()));
    Field->FIsNull = C.IsNull;
    return true;
  }

  // The tree of Text, verified as a filter is (booleans transformed,
  // untyped NULLs allowed).
  TExpToken* Prepare(const std::string& Text) {
    TExpressionParser Parser(nullptr);
    Parser.SetExpression(Text, 1, 1);
    Parser.NextToken();
    TExpToken* Root = Parser.ParseExpression1(TParseOptions{pmAllowExtPredicates});
    TExpressionVerifier Verifier(nullptr);
    Verifier.SetFieldCallback(this, &Verify);
    try {
      Verifier.VerifyExpression(Root, true, true);
    } catch (...) {
      FreeExpTokens(Root);
      throw;
    }
    return Root;
  }

  // Whether the record passes the filter Text.
  bool Passes(const std::string& Text) {
    TExpToken* Root = Prepare(Text);
    EvaluateExpTokens(Root, nullptr, this, &Read, 0);
    std::int16_t Word;
    std::memcpy(&Word, Root->FValue, 2);
    FreeExpTokens(Root);
    return NormalizeBoolean(Word) != 0;
  }

  std::map<std::string, TColumn> FColumns;
};

TEST_F(PipelineTest, FiltersOnOneRecord) {
  struct Case {
    const char* Filter;
    bool Expected;
  };
  const Case Cases[] = {
      {"Qty > 5 AND Name = 'Ana'", true},
      {"Qty > 7 OR Name = 'Bob'", false},
      {"Name NOT LIKE 'A%'", false},
      {"Empty NOT LIKE 'A%'", true},
      {"Empty LIKE 'A%'", false},
      {"Empty < 'B'", true},
      {"Empty = 'B'", false},
      {"Empty IS NULL", true},
      {"Name IS NOT NULL", true},
      {"Missing IS NULL", true},
      {"Missing = Missing", true},
      {"Missing <> 1", true},
      {"Missing > 0", false},
      {"Missing IN (1, NULL)", true},
      {"Missing NOT IN (1, NULL)", false},
      {"Missing BETWEEN 1 AND 5", false},
      {"NOT (Missing BETWEEN 1 AND 5)", true},
      {"Qty IN (1, 7, 9)", true},
      {"Qty NOT BETWEEN 1 AND 6", true},
      {"Day >= '2020-01-01'", true},
      {"Day - '2020-01-01' = 1", true},
      {"Day + 1 = '2020-01-03'", true},
      {"Active", true},
      {"NOT Active", false},
      {"Price * 2 = 5", true},
      {"Qty / 2 = 3.5", true},
      {"Qty MOD 2 = 1", true},
      {"Amount / 4 = 2.5", true},
      {"Amount / 3 > 3.33325 AND Amount / 3 < 3.33335", true},
      {"Amount * Amount = 100", true},
      {"Amount > Price", true},
      {"Name + Empty = 'Ana'", true},
      {"Missing + 1 IS NULL", true},
      {"Qty / 0 IS NULL", true},
      // Conditional functions at boolean positions (transformed into
      // comparisons with TRUE).
      {"NULLIF(Qty, 0)", true},
      {"NULLIF(Qty, 7)", false},
      {"NULLIF(Qty, 7) OR Active", true},
      {"NOT NULLIF(Qty, 7)", true},
      {"IF(Active THEN Qty ELSE 0)", true},
      {"COALESCE(Missing, 0) OR NOT Active", false},
      {"CAST(Price AS BOOLEAN)", true},
  };
  for (const Case& C : Cases) {
    bool Got = false;
    try {
      Got = Passes(C.Filter);
    } catch (const std::exception& E) {
      ADD_FAILURE() << C.Filter << ": " << E.what();
      continue;
    }
    EXPECT_EQ(Got, C.Expected) << C.Filter;
  }
}

struct TFreeTree {
  void operator()(TExpToken* T) const { FreeExpTokens(T); }
};
using TOwnedTree = std::unique_ptr<TExpToken, TFreeTree>;

// Constant lists under an IN token of Tree.
std::int32_t ListsIn(const TExpToken* Tree) {
  if (Tree == nullptr) return 0;
  std::int32_t Count = IsConstantList(Tree) ? 1 : 0;
  Count += ListsIn(Tree->FLeftExpToken) + ListsIn(Tree->FRightExpToken);
  for (const TExpToken* A : Tree->FArgumentExpTokens) Count += ListsIn(A);
  return Count;
}

std::string Numbers(int From, int To) {
  std::string Text;
  for (int I = From; I <= To; ++I) Text += (Text.empty() ? "" : ", ") + std::to_string(I);
  return Text;
}

// The literals of an IN list are held in constant lists (runs of one type);
// the answer is the one the items would give each as its own constant, in
// the tree walk, after folding (which reads the items in the value's type),
// in the compiled program, after packing for a peer, and with the lists
// expanded back into items for an older peer.
TEST_F(PipelineTest, InListsAnswerAsTheirItemsInEveryForm) {
  struct Case {
    std::string Filter;
    bool Expected;
    std::int32_t Lists;  // constant lists the parsed tree holds
  };
  const Case Cases[] = {
      {"Qty IN (1, 7, 9)", true, 1},
      {"Qty IN (1, 8, 9)", false, 1},
      {"Qty NOT IN (1, 7, 9)", false, 1},
      {"Qty NOT IN (1, 8, 9)", true, 1},
      {"Qty IN (" + Numbers(1000, 1999) + ", 7)", true, 1},
      {"Qty IN (" + Numbers(1000, 1999) + ")", false, 1},
      // Mixed types: a run of each, items compared as the value's type
      // where exact, as their own where not.
      {"Qty IN (7.5, 6.5, 7, 8)", true, 2},
      {"Qty IN (7.5, 6.5, 6, 8)", false, 2},
      {"Qty IN (6.5, 7.5, 7.0)", true, 1},
      {"Qty IN (7.25, 6.75, 99999999999, 99999999998)", false, 2},
      {"Qty IN (99999999999, 99999999998, 7, 8)", true, 2},
      {"Price IN (2, 3, 2.5, 4.5)", true, 2},
      {"Price IN (2, 3, 2.25, 4.5)", false, 2},
      {"Amount IN (9, 10, 11)", true, 1},
      {"Amount NOT IN (9.5, 10.5)", true, 1},
      // NULL in the list stays an item of its own (NULL equals NULL here).
      {"Missing IN (1, 2, NULL)", true, 1},
      {"Missing NOT IN (1, 2, NULL)", false, 1},
      {"Missing IN (1, 2, 3)", false, 1},
      {"Qty IN (NULL, 7, 8)", true, 1},
      // Texts, and texts read as dates where the value is a date.
      {"Name IN ('Bob', 'Ana', 'Eve')", true, 1},
      {"Name IN ('Bob', 'ana', 'Eve')", false, 1},
      {"Name NOT IN ('Bob', 'Eve')", true, 1},
      {"Empty IN ('Bob', 'Eve')", false, 1},
      {"Day IN ('2020-01-01', '2020-01-02')", true, 1},
      {"Day NOT IN ('2020-01-01', '2020-01-03')", true, 1},
      // Items that are not literals keep their place between runs.
      {"Qty IN (1, 2, Qty - 1, 3, 4)", false, 2},
      {"Qty IN (1, 2, Qty, 3, 4)", true, 2},
      {"Qty IN (1, 2) AND Name IN ('Ana', 'Bob')", false, 2},
      {"Qty IN (1, 7) OR Name IN ('x', 'y')", true, 2},
      {"Qty IN (7)", true, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Filter.substr(0, 80));
    TOwnedTree Root(Prepare(C.Filter));
    EXPECT_EQ(ListsIn(Root.get()), C.Lists);
    auto Truth = [&](TExpToken* Tree) {
      EvaluateExpTokens(Tree, nullptr, this, &Read, 0);
      return NormalizeBoolean(static_cast<std::int16_t>(Tree->FValue[0] | (Tree->FValue[1] << 8))) != 0;
    };
    EXPECT_EQ(Truth(Root.get()), C.Expected) << "walk";
    TOwnedTree Folded(FoldExpTokens(Root.get(), this, &Read, false, false, 0));
    EXPECT_EQ(Truth(Folded.get()), C.Expected) << "folded";
    const TExpProgram Program(Folded.get());
    EXPECT_EQ(Program.Passes(nullptr, this, &Read, 0), C.Expected) << "program";
    std::vector<std::uint8_t> Packed;
    const std::int32_t Size = CopyExpTokensToBuffer(Root.get(), Packed);
    TExpToken* Received = nullptr;
    CopyExpTokensFromBuffer({Packed.data(), static_cast<std::size_t>(Size)}, Received);
    TOwnedTree Unpacked(Received);
    EXPECT_TRUE(ExpTokensEqual(Unpacked.get(), Root.get()));
    EXPECT_EQ(Truth(Unpacked.get()), C.Expected) << "unpacked";
    TOwnedTree Copy(CopyExpTokens(Root.get()));
    ExpandConstantLists(Copy.get());
    EXPECT_EQ(ListsIn(Copy.get()), 0);
    EXPECT_EQ(Truth(Copy.get()), C.Expected) << "expanded";
    EXPECT_EQ(ExpTokensToText(Copy.get()), ExpTokensToText(Root.get()));
  }
}

// ---- deep trees ------------------------------------------------------------

// Runs Work on a thread whose stack is StackSize bytes and passes on its
// failure text.
std::string RunOnStack(std::size_t StackSize, const std::function<std::string()>& Work) {
  struct TJob {
    const std::function<std::string()>* Work;
    std::string Result;
  } Job{&Work, {}};
  pthread_attr_t Attributes;
  pthread_attr_init(&Attributes);
  pthread_attr_setstacksize(&Attributes, StackSize);
  pthread_t Thread;
  const int Started = pthread_create(
      &Thread, &Attributes,
      [](void* P) -> void* {
        auto* J = static_cast<TJob*>(P);
        try {
          J->Result = (*J->Work)();
        } catch (const std::exception& E) {
          J->Result = E.what();
        }
        return nullptr;
      },
      &Job);
  pthread_attr_destroy(&Attributes);
  if (Started != 0) return "no thread";
  pthread_join(Thread, nullptr);
  return Job.Result;
}

// Parses Text as a filter expression on a thread whose stack is StackBytes
// and hands Then, on that thread, the tree, or the parse error's message
// (the tree then null); passes on Then's failure text.
std::string ParseOnStack(
    const std::string& Text, std::size_t StackBytes,
    const std::function<std::string(TOwnedTree Root, const std::string& Error)>& Then) {
  return RunOnStack(StackBytes, [&]() -> std::string {
    TExpressionParser Parser(nullptr);
    Parser.FErrorContext = "filter expression";
    Parser.SetExpression(Text, 1, 1);
    Parser.NextToken();
    TOwnedTree Root;
    try {
      Root.reset(Parser.ParseExpression1(TParseOptions{pmAllowExtPredicates}));
    } catch (const ETarvelEngineError& E) {
      return Then(nullptr, E.ErrorMessage);
    }
    return Then(std::move(Root), {});
  });
}

// Count terms joined by Operator (" OR ", " + ").
std::string Chain(const std::string& Term, const std::string& Operator, int Count) {
  std::string Text = Term;
  for (int I = 1; I < Count; ++I) Text += Operator + Term;
  return Text;
}

enum class TStage { Parse, Verify };

struct TDeepCase {
  const char* Name;
  std::string Filter;
  std::int32_t Depth;    // of the verified tree; 0: refused
  TStage RefusedBy;      // when refused
  bool Passes;           // the record's result otherwise
};

// One depth limit for every tree: the parser and the verifier refuse what
// the unpacker would refuse, and at the limit every walk (parse, verify,
// fold, evaluate, pack, unpack, copy, render, free) works on a quarter of
// the default thread stack, also under the sanitizers (an unoptimised,
// sanitized parse takes about 10 KB of stack per level of nesting).
TEST_F(PipelineTest, DeepTreesAtAndPastTheLimit) {
  ASSERT_EQ(kMaxExpTreeDepth, 512);
  std::string Abs;
  for (int I = 0; I < 150; ++I) Abs += "ABS(";
  const std::string Close(150, ')');
  const TDeepCase Cases[] = {
      // k operators of a chain above a comparison: k + 2 levels.
      {"510 ORs", Chain("Qty = 1", " OR ", 510) + " OR Qty = 7", 512, {}, true},
      {"511 ORs", Chain("Qty = 1", " OR ", 512), 0, TStage::Parse, false},
      {"510 ANDs", Chain("Qty > 1", " AND ", 511), 512, {}, true},
      {"510 additions", Chain("1", " + ", 510) + " + Qty = 517", 512, {}, true},
      {"511 additions", Chain("1", " + ", 511) + " + Qty = 518", 0, TStage::Parse, false},
      {"510 products", "Qty = " + Chain("1", " * ", 511), 512, {}, false},
      // A boolean field gets its comparison with TRUE one level down.
      {"510 ORs of a field", Chain("Active", " OR ", 511), 512, {}, true},
      {"511 ORs of a field", Chain("Active", " OR ", 512), 0, TStage::Verify, false},
      // ... and a function call with all its arguments.
      {"COALESCE after 509 ORs", "COALESCE(Active, Active) OR " + Chain("Qty = 1", " OR ", 509),
       512, {}, true},
      {"COALESCE after 510 ORs", "COALESCE(Active, Active) OR " + Chain("Qty = 1", " OR ", 510),
       0, TStage::Verify, false},
      // Nesting and a chain together, neither too deep alone.
      {"nested chain", Abs + Chain("Qty", " + ", 361) + Close + " > 0", 512, {}, true},
      {"nested chain too deep", Abs + Chain("Qty", " + ", 362) + Close + " > 0", 0,
       TStage::Parse, false},
      {"100,000 terms", Chain("Qty = 1", " OR ", 100000), 0, TStage::Parse, false},
      {"100,000 additions", Chain("1", "+", 100000) + " = 1", 0, TStage::Parse, false},
  };
  for (const TDeepCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Check = [&](TOwnedTree Root, const std::string& Error) -> std::string {
      if (!Error.empty()) {
        if (C.Depth != 0 || C.RefusedBy != TStage::Parse) return "parse: " + Error;
        if (Error != "Expression too deep (more than 512 levels) in filter expression")
          return "parse message: " + Error;
        return {};
      }
      TExpressionVerifier Verifier(nullptr);
      Verifier.FErrorContext = "filter expression";
      Verifier.SetFieldCallback(this, &Verify);
      try {
        Verifier.VerifyExpression(Root.get(), true, true);
      } catch (const ETarvelEngineError& E) {
        if (C.Depth != 0 || C.RefusedBy != TStage::Verify) return "verify: " + E.ErrorMessage;
        if (E.ErrorMessage != "Expression too deep (more than 512 levels) in filter expression")
          return "verify message: " + E.ErrorMessage;
        return {};
      }
      if (C.Depth == 0) return "accepted";
      if (ExpTreeDepth(Root.get()) != C.Depth)
        return "depth " + std::to_string(ExpTreeDepth(Root.get()));
      EvaluateExpTokens(Root.get(), nullptr, this, &Read, 0);
      const bool Unfolded = Root->FValue[0] != 0;
      TOwnedTree Folded(FoldExpTokens(Root.get(), this, &Read, false, false, 0));
      EvaluateExpTokens(Folded.get(), nullptr, this, &Read, 0);
      const bool FoldedResult = Folded->FValue[0] != 0;
      std::vector<std::uint8_t> Packed;
      const std::int32_t Size = CopyExpTokensToBuffer(Root.get(), Packed);
      TExpToken* Received = nullptr;
      CopyExpTokensFromBuffer({Packed.data(), static_cast<std::size_t>(Size)}, Received);
      TOwnedTree Unpacked(Received);
      if (!ExpTokensEqual(Unpacked.get(), Root.get())) return "unpacked tree differs";
      TOwnedTree Copy(CopyExpTokens(Root.get()));
      if (ExpTokensToText(Copy.get()).empty()) return "no text";
      if (FindFirstFieldToken(Copy.get()) == nullptr) return "no field";
      if (Unfolded != C.Passes || FoldedResult != C.Passes) return "wrong result";
      return {};
    };
    EXPECT_EQ(ParseOnStack(C.Filter, 2 << 20, Check), "");
  }
}

// A tree made by hand deeper than the limit: the verifier refuses it
// before its walk goes deeper, and it is freed without recursion.
TEST(DeepTrees, HandMadeTreesPastTheLimit) {
  TExpToken* Root = nullptr;
  for (int I = 0; I < 100000; ++I) {
    auto* T = new TExpToken();
    T->FTokenType = Root ? etUNARY : etFIELD;
    T->FTokenOperator = Root ? eoNOT : eoNOTDEFINED;
    T->FTokenLiteral = Root ? "NOT" : "Active";
    T->FLeftExpToken = Root;
    Root = T;
  }
  EXPECT_EQ(ExpTreeDepth(Root), 100000);
  TExpressionVerifier Verifier(nullptr);
  Verifier.FErrorContext = "filter expression";
  try {
    Verifier.VerifyExpression(Root, true, true);
    ADD_FAILURE() << "verified";
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorMessage, "Expression too deep (more than 512 levels) in filter expression");
  }
  FreeExpTokens(Root);
  EXPECT_EQ(Root, nullptr);
}

// Nesting from outside input on a thread with a small stack: the parse
// ends with the nesting error before the stack runs out, in any build
// (where the stack has room for the whole nesting, the text parses).
TEST(DeepTrees, NestingOnASmallStackIsRefusedNotOverflowed) {
  const std::string TooDeep =
      "Expression nested too deeply (more than 200 levels of parentheses, functions or "
      "sub-queries) in filter expression";
  std::string Calls;
  for (int I = 0; I < 200; ++I) Calls += "UPPER(";
  struct TNestingCase {
    const char* Name;
    std::string Text;
    bool BeyondTheLimit;  // refused on any stack
  };
  const TNestingCase Cases[] = {
      {"parentheses at the limit", std::string(199, '(') + "1" + std::string(199, ')'), false},
      {"functions at the limit", Calls.substr(6) + "'x'" + std::string(199, ')'), false},
      {"functions past the limit", Calls + "a" + std::string(200, ')'), true},
      {"5,000 parentheses", std::string(5000, '(') + "1" + std::string(5000, ')'), true},
  };
  for (const TNestingCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Check = [&](TOwnedTree, const std::string& Error) {
      if (!Error.empty()) return Error == TooDeep ? std::string() : "message: " + Error;
      return std::string(C.BeyondTheLimit ? "accepted" : "");
    };
    EXPECT_EQ(ParseOnStack(C.Text, 256 << 10, Check), "");
  }
}

}  // namespace
}  // namespace tarvel
