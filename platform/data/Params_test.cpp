/*
 * Checks the parameter classes from the outside: values go in through one writer and come back
 * through readers, with type, null state and Bound compared along the way. The fixture gives each
 * test an empty collection and sets the shared format settings first, because several expected
 * texts depend on them. The early tests cover a single parameter; the later ones cover lookup by
 * name, lists of names, copying, and exchange with dataset fields. Where a parameter is reused
 * within a test, the steps build on one another, so their order matters.
 */
#include "platform/data/Params.h"

#include <gtest/gtest.h>

#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/FormatSettings_testutil.h"
#include "platform/data/MemDataSet_testutil.h"
#include "platform/data/Strings.h"

namespace tarvel::data::test {
namespace {

class ParamTest : public ::testing::Test {
 protected:
  // The settings are global state, so they are set before each test. The expected "-12,3456" and
  // "29/02/2024" hold only with these separators and this date order.
  void SetUp() override { FormatSettings() = SpanishFormats(); }
  TParams params;
  // The parameter belongs to the collection, so tests keep the bare pointer and don't delete it.
  // It starts as ftUnknown, which lets the first value choose the type.
  TParam* Make(const std::string& name) { return params.CreateParam(ftUnknown, name, TParamType::ptInput); }
};

TEST_F(ParamTest, ANewParameterIsUnknownNullAndUnbound) {
  TParam* p = Make("A");
  EXPECT_EQ(p->DataType(), ftUnknown);
  EXPECT_TRUE(p->IsNull());
  EXPECT_FALSE(p->Bound());
  EXPECT_TRUE(p->Value().IsEmpty());
  EXPECT_EQ(p->AsInteger(), 0);
  EXPECT_EQ(p->AsFloat(), 0.0);
  EXPECT_EQ(p->AsCurrency(), 0);
  EXPECT_FALSE(p->AsBoolean());
  EXPECT_EQ(p->AsString(), "");
  EXPECT_EQ(p->AsDateTime(), 0.0);
  EXPECT_EQ(p->DisplayName(), "A");
}

TEST_F(ParamTest, AValueGivesItsTypeToAnUntypedParameter) {
  struct Case {
    TVariant Value;
    TFieldType Type;
  };
  const std::vector<Case> cases = {
      {TVariant::FromSmallint(1), ftSmallint}, {TVariant::FromByte(1), ftSmallint},
      {TVariant::FromInt(1), ftInteger},       {TVariant::FromLongWord(1), ftInteger},
      {TVariant::FromSingle(1), ftFloat},      {TVariant::FromDouble(3.5), ftFloat},
      {TVariant::FromCurrency(1), ftBCD},      {TVariant::FromDate(2), ftDateTime},
      {TVariant("x"), ftString},               {TVariant::FromString("x", varString), ftString},
      {TVariant(true), ftBoolean},             {TVariant::FromWord(1), ftWord},
      {TVariant::FromInt64(1), ftLargeint},    {TVariant::Null(), ftUnknown},
  };
  // Each row needs a new parameter: a reused one would keep ftSmallint from the first row. They
  // all share the name "P", so the collection has to accept duplicate names.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TParam* p = Make("P");
    p->SetValue(cases[i].Value);
    EXPECT_EQ(p->DataType(), cases[i].Type);
    // This holds for the Null row too. Bound depends on the value being assigned, not on its being
    // non-null, so that parameter is bound, null and still ftUnknown.
    EXPECT_EQ(p->Bound(), true);
    EXPECT_EQ(p->IsNull(), cases[i].Value.IsNull());
  }
  // A typed parameter keeps its type.
  TParam* p = Make("Q");
  p->SetAsInteger(1);
  p->SetValue(TVariant::FromDouble(2.0));
  EXPECT_EQ(p->DataType(), ftInteger);
  // Unassigned: neither bound nor valued.
  p->SetValue(TVariant());
  EXPECT_FALSE(p->Bound());
  EXPECT_TRUE(p->IsNull());
}

TEST_F(ParamTest, TypedWritersSetTheirTypeAndReadersConvert) {
  TParam* p = Make("P");
  struct Case {
    std::function<void()> Write;
    TFieldType Type;
    // The variant code is checked apart from the field type because the two don't map one to one:
    // ftInteger, ftSmallint and ftWord are all stored as varInteger, and ftCurrency and ftBCD both
    // as varCurrency.
    std::uint16_t VarType;
  };
  TDateTime day;
  // An ASSERT, because the date rows and the later date checks are meaningless if the leap day
  // can't be encoded.
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, day));
  const std::vector<Case> cases = {
      {[&] { p->SetAsBoolean(true); }, ftBoolean, varBoolean},
      {[&] { p->SetAsFloat(0.5); }, ftFloat, varDouble},
      {[&] { p->SetAsCurrency(12345); }, ftCurrency, varCurrency},
      {[&] { p->SetAsBCD(12345); }, ftBCD, varCurrency},
      {[&] { p->SetAsInteger(-7); }, ftInteger, varInteger},
      {[&] { p->SetAsSmallInt(-7); }, ftSmallint, varInteger},
      {[&] { p->SetAsWord(7); }, ftWord, varInteger},
      {[&] { p->SetAsLargeInt(INT64_MIN); }, ftLargeint, varInt64},
      {[&] { p->SetAsString("Año"); }, ftString, varString},
      {[&] { p->SetAsMemo("uno\r\ndós"); }, ftMemo, varString},
      {[&] { p->SetAsBlob(std::string("\x00\xFF", 2)); }, ftBlob, varString},
      {[&] { p->SetAsDate(day); }, ftDate, varDate},
      {[&] { p->SetAsTime(0.5); }, ftTime, varDate},
      {[&] { p->SetAsDateTime(day + 0.5); }, ftDateTime, varDate},
  };
  // One parameter runs through all the rows, so every writer also has to replace the type left by
  // the row before it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    cases[i].Write();
    EXPECT_EQ(p->DataType(), cases[i].Type);
    EXPECT_EQ(p->Value().VarType(), cases[i].VarType);
    EXPECT_TRUE(p->Bound());
    EXPECT_FALSE(p->IsNull());
  }
  // INT64_MIN doesn't fit in 32 bits, so reading it as an integer must throw and not return a
  // cut-off number.
  p->SetAsLargeInt(INT64_MIN);
  EXPECT_EQ(p->AsLargeInt(), INT64_MIN);
  EXPECT_THROW(p->AsInteger(), EConvertError);
  // Currency counts ten-thousandths: -123456 stands for -12.3456, shown with the Spanish decimal
  // comma.
  p->SetAsBCD(-123456);
  EXPECT_EQ(p->AsBCD(), -123456);
  EXPECT_EQ(p->AsString(), "-12,3456");
  p->SetAsBoolean(false);
  EXPECT_EQ(p->AsString(), "False");
  p->SetAsDate(day);
  EXPECT_EQ(p->AsDate(), day);
  EXPECT_EQ(p->AsString(), "29/02/2024");
  // The explicit length keeps the leading zero byte, which would otherwise end the literal. 0xFF
  // can't occur in UTF-8, so an exact round trip shows that blobs bypass the text check.
  p->SetAsBlob(std::string("\x00\xFF\x81", 3));
  EXPECT_EQ(p->AsBlob(), std::string("\x00\xFF\x81", 3));
  // Text keeps the type; Clear keeps Bound.
  p->SetAsInteger(1);
  p->SetText("42");
  EXPECT_EQ(p->DataType(), ftInteger);
  EXPECT_EQ(p->AsInteger(), 42);
  p->Clear();
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());
  EXPECT_EQ(p->AsInteger(), 0);
}

TEST_F(ParamTest, TextWithNoWindows1252FormIsRefusedAndTheOldValueKept) {
  TParam* p = Make("Nombre");
  // Both ñ and € exist in Windows-1252, so this value is accepted and serves as the old value that
  // each refused write must leave alone.
  p->SetAsString("Peña €");
  const std::vector<std::function<void()>> writes = {
      [&] { p->SetAsString("Ωmega"); },
      [&] { p->SetAsMemo("日本"); },
      [&] { p->SetText("Ωmega"); },
      [&] { p->SetValue(TVariant("Ωmega")); },
      [&] { p->SetValue(TVariant::FromString("\xFF\xFE", varString)); },  // not UTF-8
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      writes[i]();
      // ADD_FAILURE doesn't leave the test, unlike FAIL, so the remaining writers are still tried
      // and the old value is still checked.
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("Windows-1252"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p->AsString(), "Peña €");
    // Matters most for SetAsMemo: a refused text must not leave the parameter as ftMemo.
    EXPECT_EQ(p->DataType(), ftString);
  }
}

TEST_F(ParamTest, WritingDataTypeClearsExceptAtDesignTime) {
  TParam* p = Make("P");
  p->SetAsInteger(5);
  // Writing the type it already has still clears the value; there is no shortcut for an unchanged
  // type.
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());

  TComponent designer(nullptr);
  designer.SetDesigning(true);
  // Declared after its owner, so it is destroyed first and its owner outlives it.
  TParams designed(&designer);
  TParam* q = designed.CreateParam(ftUnknown, "Q", TParamType::ptInput);
  q->SetAsInteger(5);
  q->SetDataType(ftString);
  EXPECT_EQ(q->Value().VarType(), varString);
  EXPECT_EQ(q->AsString(), "5");
  q->SetAsString("abc");
  q->SetDataType(ftInteger);  // does not convert: cleared
  EXPECT_TRUE(q->IsNull());
  q->SetAsFloat(2.5);
  q->SetDataType(ftBlob);  // no variant kind: cleared
  EXPECT_TRUE(q->IsNull());
}

TEST_F(ParamTest, FindingByNameIgnoresCaseInTheUsersLanguage) {
  TComponent query(nullptr);
  query.SetName("Consulta");
  TParams owned(&query);
  owned.CreateParam(ftDate, "Fecha", TParamType::ptInput);
  owned.CreateParam(ftString, "ñandú", TParamType::ptInput);
  EXPECT_EQ(owned.FindParam("FECHA"), owned[0]);
  EXPECT_EQ(owned.FindParam("ÑANDÚ"), owned[1]);
  // Only letter case is ignored. Accents count, so "nandu" doesn't find "ñandú".
  EXPECT_EQ(owned.FindParam("nandu"), nullptr);
  try {
    owned.ParamByName("Hasta");
    FAIL();
  } catch (const EDatabaseError& e) {
    // The "Consulta: " prefix comes from the owning component's name.
    EXPECT_STREQ(e.what(), "Consulta: Parameter 'Hasta' not found");
  }
  EXPECT_THROW(params.ParamByName("x"), EDatabaseError);
}

TEST_F(ParamTest, ParamValuesReadAndWriteSeveralNames) {
  Make("A")->SetAsInteger(1);
  Make("B")->SetAsString("dos");
  const TVariant v = params.ParamValues("A;B");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.ArrayHighBound(), 1);
  EXPECT_EQ(v[0].AsInteger(), 1);
  EXPECT_EQ(v[1].AsString(), "dos");
  // Blanks around ';' are ignored and elements follow the order of the names, not of the
  // collection: element 0, "tres", goes to B and element 1, 4, goes to A.
  params.SetParamValues("b ; a", TVariant::FromArray({TVariant("tres"), TVariant(4)}));
  EXPECT_EQ(params.ParamByName("A")->AsInteger(), 4);
  EXPECT_EQ(params.ParamByName("B")->AsString(), "tres");
  params.SetParamValues("A", TVariant(9));
  EXPECT_EQ(params.ParamValues("a").AsInteger(), 9);
  // One unknown name fails the whole read, even though A exists.
  EXPECT_THROW(params.ParamValues("A;C"), EDatabaseError);
}

TEST_F(ParamTest, AssignCopiesParametersFieldsAndLines) {
  TParam* a = Make("A");
  a->SetAsCurrency(15000);
  TParams other;
  // Starts as ptUnknown so that Assign may take over ptInput; any other ParamType would be kept.
  TParam* b = other.CreateParam(ftUnknown, "", TParamType::ptUnknown);
  b->Assign(*a);
  EXPECT_EQ(b->Name(), "A");
  EXPECT_EQ(b->DataType(), ftCurrency);
  EXPECT_EQ(b->ParamType(), TParamType::ptInput);
  EXPECT_EQ(b->AsCurrency(), 15000);
  EXPECT_TRUE(b->Bound());
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_TRUE(params.IsEqual(other));
  b->SetName("a");  // names compare with their case
  EXPECT_FALSE(a->IsEqual(*b));
  a->Clear();
  // This also turns the name back from "a" to "A", since Assign copies it.
  b->Assign(*a);
  EXPECT_TRUE(b->IsNull());
  EXPECT_TRUE(b->Bound());

  // AssignValues: only the parameters of the same name.
  TParams target;
  target.CreateParam(ftUnknown, "a", TParamType::ptInput);
  target.CreateParam(ftInteger, "Z", TParamType::ptInput)->SetAsInteger(3);
  TParams source;
  source.CreateParam(ftUnknown, "A", TParamType::ptInput)->SetAsString("x");
  source.CreateParam(ftUnknown, "Other", TParamType::ptInput)->SetAsInteger(8);
  target.AssignValues(source);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(target[0]->AsString(), "x");
  // "a" matched "A" without regard to case, and the assignment then copied the source's spelling.
  EXPECT_EQ(target[0]->Name(), "A");
  EXPECT_EQ(target[1]->AsInteger(), 3);

  TStringList lines;
  // The memo text comes back with CR LF after every line, the last one included, although the
  // input had a bare LF and no final break.
  lines.SetText("uno\ndós");
  b->Assign(lines);
  EXPECT_EQ(b->DataType(), ftMemo);
  EXPECT_EQ(b->AsMemo(), "uno\r\ndós\r\n");

  // The collection copy.
  TParams copy;
  copy.Assign(target);
  EXPECT_TRUE(copy.IsEqual(target));
}

TEST_F(ParamTest, FieldsAndParametersExchangeValues) {
  TMemDataSet d;
  d.FieldDefs().Add("Nombre", ftString, 20);
  d.FieldDefs().Add("Total", ftBCD, 4);
  d.FieldDefs().Add("Codigo", ftFixedChar, 3);
  d.Open();
  d.Append();
  d.FieldByName("Nombre")->SetAsString("Muñoz");
  // -5 is -0.0005, the smallest currency step below zero, so any rounding on the way would show
  // up.
  d.FieldByName("Total")->SetAsCurrency(-5);
  // The empty name shows that AssignField fills it in from the field.
  TParam* p = Make("");
  p->AssignField(d.FieldByName("Nombre"));
  EXPECT_EQ(p->Name(), "Nombre");
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_EQ(p->AsString(), "Muñoz");
  EXPECT_TRUE(p->Bound());
  p->Assign(*d.FieldByName("Total"));
  EXPECT_EQ(p->DataType(), ftBCD);
  EXPECT_EQ(p->AsCurrency(), -5);
  p->Assign(*d.FieldByName("Codigo"));  // null field: null parameter, still bound
  EXPECT_EQ(p->DataType(), ftFixedChar);
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());

  TParam* q = Make("Q");
  q->SetAsString("Peña");
  // The opposite direction: a field takes its value from a parameter, and further down a cleared
  // parameter makes the field null.
  d.FieldByName("Nombre")->Assign(*q);
  EXPECT_EQ(d.FieldByName("Nombre")->AsString(), "Peña");
  q->Clear();
  d.FieldByName("Nombre")->Assign(*q);
  EXPECT_TRUE(d.FieldByName("Nombre")->IsNull());
  d.Cancel();
}

}  // namespace
}  // namespace tarvel::data::test
