/*
 * Checks the rules that a table's field and index definitions keep: sizes fit the type, names are
 * found whatever their case, the descending option stays in step with its fields, and values are
 * copied to and from the platform's own definitions. The fixture makes a fresh table before each
 * test, and the tests enter definitions by hand into that table's two collections, so no table is
 * ever opened. Error texts are compared whole, with the table's name as their prefix where the
 * collection raises them.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"

namespace tarvel {
namespace {

using namespace data;

using testutil::MessageOf;

// A table whose index definitions are only those made by hand.
class THandMadeTable : public TTarvelTable {
 public:
  using TTarvelTable::TTarvelTable;
  // GetIndexForFields calls Update first, which would read the indexes of a real table; doing
  // nothing here leaves the hand-made items as the whole list.
  void UpdateIndexDefs() override {}
};

class DefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = std::make_unique<THandMadeTable>(nullptr);
    // The name becomes the prefix of collection errors, as in "Clientes: Field 'Otro' not found",
    // so changing it breaks the expected texts.
    table->SetName("Clientes");
  }
  TTarvelFieldDefs& fields() { return table->TarvelFieldDefs(); }
  TTarvelIndexDefs& indexes() { return table->TarvelIndexDefs(); }
  std::unique_ptr<TTarvelTable> table;
};

TEST_F(DefsTest, CollectionsBelongOnlyToATable) {
  TComponent other(nullptr);
  EXPECT_THROW(TTarvelFieldDefs{&other}, EInvalidCast);
  EXPECT_THROW(TTarvelIndexDefs{&other}, EInvalidCast);
  EXPECT_EQ(fields().DataSet(), table.get());
}

TEST_F(DefsTest, AddChecksTheSizeAgainstTheTypeAndFreesARefusedItem) {
  struct Case {
    TFieldType Type;
    int Size;
    bool Accepted;
  };
  // Sizes lie on both sides of the limits: ftString takes 1 and 512 but refuses 0, -1 and 513;
  // ftBCD takes 0 and 32 but refuses 33; ftInteger takes 0 but refuses 4.
  const Case cases[] = {
      {ftString, 0, false},  {ftString, 1, true},   {ftString, 512, true}, {ftString, 513, false},
      {ftBCD, 0, true},      {ftBCD, 32, true},     {ftBCD, 33, false},    {ftInteger, 0, true},
      {ftInteger, 4, false}, {ftBytes, 16, true},   {ftGuid, 38, true},    {ftString, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.Type) + " " + std::to_string(c.Size));
    // Removes what the previous case left, so that a count of 1 or 0 speaks for this case alone.
    fields().Clear();
    if (c.Accepted) {
      TTarvelFieldDef* def = fields().Add("F", c.Type, c.Size);
      EXPECT_EQ(def->Size(), c.Size);
      EXPECT_EQ(fields().Count(), 1);
    } else {
      EXPECT_EQ(MessageOf([&] { fields().Add("F", c.Type, c.Size); }), "Invalid field size");
      EXPECT_EQ(fields().Count(), 0);
    }
  }
}

TEST_F(DefsTest, AddStoresEveryValueAndFindIgnoresCase) {
  TTarvelFieldDef* def = fields().Add(7, "Nombre", ftString, 40, true, "X", "A", "Z", "Nombre completo",
                                      fcUpperCase, 0);
  // Goes in front of Nombre, which moves to index 1; def still points to the same item, so the
  // checks below can go on using it.
  fields().Insert(0, "Codigo", ftInteger);
  EXPECT_EQ(fields()[0]->Name(), "Codigo");
  EXPECT_EQ(fields().Find("NOMBRE"), def);
  EXPECT_EQ(def->FieldNo(), 7);
  EXPECT_TRUE(def->Required());
  EXPECT_EQ(def->DefaultValue, "X");
  EXPECT_EQ(def->MinValue, "A");
  EXPECT_EQ(def->MaxValue, "Z");
  EXPECT_EQ(def->Description, "Nombre completo");
  EXPECT_EQ(def->CharCase, fcUpperCase);
  EXPECT_EQ(MessageOf([&] { fields().Find("Otro"); }), "Clientes: Field 'Otro' not found");
  EXPECT_EQ(MessageOf([&] { fields().Add("", ftInteger); }), "Clientes: Field name missing");
}

TEST_F(DefsTest, DataTypeSetsTheDefaultSizeAndARefusedSizeStaysStored) {
  const std::pair<TFieldType, int> defaults[] = {{ftString, 20}, {ftBCD, 4},     {ftBytes, 16}, {ftVarBytes, 16},
                                                 {ftFixedChar, 20}, {ftArray, 10}, {ftGuid, 38},  {ftInteger, 0},
                                                 {ftMemo, 0}};
  TTarvelFieldDef* def = fields().Add("F", ftInteger);
  // The order matters: ftGuid leaves 38 just before ftInteger, whose 0 proves that a new type
  // replaces the old size even when it needs none itself.
  for (auto [type, size] : defaults) {
    def->SetDataType(type);
    EXPECT_EQ(def->Size(), size) << FieldTypeName(type);
  }
  def->SetDataType(ftBCD);
  // 40 is above the 32 that ftBCD allows. SetSize stores before it checks, so the 4 set by the
  // type is already gone when the error is raised.
  EXPECT_EQ(MessageOf([&] { def->SetSize(40); }), "Invalid field size");
  EXPECT_EQ(def->Size(), 40);
}

TEST_F(DefsTest, ConstructorRefusesABadSizeBeforeStoringAnything) {
  // FieldNo is the last argument here, while the numbered form of Add takes it first. ftString
  // refuses size 0, and the collection must keep no entry for an object whose constructor threw.
  EXPECT_THROW(TTarvelFieldDef(&fields(), "F", ftString, 0, false, "", "", "", "", fcNoChange, 0, 1),
               EDatabaseError);
  EXPECT_EQ(fields().Count(), 0);
}

TEST_F(DefsTest, AssignBetweenPlatformAndEngineDefinitions) {
  TTarvelFieldDef* def = fields().Add(3, "Importe", ftBCD, 2, true, "0", "-5", "5", "Importe", fcNoChange, 0);
  TFieldDefs platform(table.get());
  TFieldDef* out = platform.AddFieldDef();
  // A value other than 0, so that the 0 found after Assign is known to have been written.
  out->SetPrecision(9);
  out->Assign(*def);
  EXPECT_EQ(out->Name(), "Importe");
  EXPECT_EQ(out->DataType(), ftBCD);
  EXPECT_EQ(out->Size(), 2);
  EXPECT_EQ(out->Precision(), 0);
  EXPECT_EQ(out->FieldNo(), 3);
  EXPECT_TRUE(out->Required());

  TTarvelFieldDef* back = fields().Add("Otro", ftInteger);
  back->DefaultValue = "kept";
  // Differs from the 2 in def, so the 3 found in back must have come from out.
  out->SetSize(3);
  back->Assign(*out);
  EXPECT_EQ(back->Name(), "Importe");
  EXPECT_EQ(back->Size(), 3);
  EXPECT_EQ(back->DefaultValue, "kept");  // a platform definition has none

  TTarvelFieldDef* copy = fields().Add("Copia", ftInteger);
  copy->Assign(*def);
  EXPECT_EQ(copy->DefaultValue, "0");
  EXPECT_EQ(copy->MaxValue, "5");
  EXPECT_THROW(copy->Assign(indexes()), EConvertError);
}

TEST_F(DefsTest, CreateFieldMakesTheFieldOnTheTable) {
  TTarvelFieldDef* code = fields().Add("Codigo", ftFixedChar, 6, true);
  // SetAttributes takes the whole set of bits, so the present ones are passed along; without them
  // faRequired would be lost.
  code->SetAttributes(code->Attributes() | faReadonly);
  // The table owns the new field and frees it, so the test deletes nothing.
  TField* field = code->CreateField(table.get());
  EXPECT_EQ(field->FieldName(), "Codigo");
  EXPECT_EQ(field->DataSet(), table.get());
  EXPECT_EQ(field->Size(), 6);
  EXPECT_TRUE(field->Required());
  EXPECT_TRUE(field->ReadOnly());
  EXPECT_TRUE(static_cast<TStringField*>(field)->FixedChar());
  EXPECT_EQ(fields().Add("Alias", ftString, 5)->CreateField(table.get(), "Otro")->FieldName(), "Otro");
  // The string kinds keep their own type.
  for (TFieldType type : {ftGuid, ftWideString}) {
    TField* other = fields().Add("T" + std::to_string(type), type, 38)->CreateField(table.get());
    EXPECT_EQ(other->DataType(), type);
  }

  TTarvelFieldDef* odd = fields().Add("Raro", ftCursor);
  EXPECT_EQ(odd->FieldClass(), nullptr);
  EXPECT_EQ(MessageOf([&] { odd->CreateField(table.get()); }), "Field 'Raro' is of an unknown type");
}

TEST_F(DefsTest, IndexWritersKeepDescendingFieldsInStep) {
  TTarvelIndexDef* def = indexes().Add("PorNombre", "Nombre;Codigo", 0);
  EXPECT_EQ(def->Options(), 0);
  def->SetDescFields("Nombre");
  EXPECT_EQ(def->Options(), ixDescending);

  TTarvelIndexDef* all = indexes().Add("Todo", "A;B", 0);
  all->SetOptions(ixDescending);
  EXPECT_EQ(all->DescFields(), "A;B");

  TTarvelIndexDef* expr = indexes().Add("Expr", "UPPER(A)", ixExpression);
  EXPECT_EQ(expr->Fields(), "");
  EXPECT_EQ(expr->FieldExpression(), "UPPER(A)");
  // The text is the same as before, yet on an expression index it counts as a change: ixExpression
  // is dropped and Fields() begins to return the text.
  expr->SetFields("UPPER(A)");
  EXPECT_EQ(expr->Options(), 0);
  EXPECT_EQ(expr->Fields(), "UPPER(A)");

  EXPECT_EQ(indexes().Add("", "Codigo", ixPrimary)->DisplayName(), "<Primary>");
  EXPECT_EQ(MessageOf([&] { indexes().Add("pornombre", "X", 0); }), "Clientes: Duplicate index name 'pornombre'");
  EXPECT_EQ(MessageOf([&] { indexes().Find("Falta"); }), "Clientes: Index 'Falta' not found");
}

TEST_F(DefsTest, IndexForFieldsPrefersTheExactIndexAndSkipsUnusableOnes) {
  indexes().Add("Par", "Nombre;Codigo", 0);
  indexes().Add("Prefijo", "NombreCorto", 0);
  indexes().Add("Desc", "Codigo", ixDescending);
  indexes().Add("Nombre", "NOMBRE", 0);
  indexes().Add("Ci", "Ciudad;Pais", ixCaseInsensitive);
  indexes().Add("Cs", "Ciudad", 0);
  struct Case {
    const char* Fields;
    bool CaseInsensitive;
    const char* Expected;  // nullptr: none
  };
  // "Nombre" also begins Par, which was added earlier, but the exact index wins, and "NOMBRE"
  // counts as exact. "Nombr" finds nothing because a longer index must go on with ';'. "Codigo"
  // has just a descending index. "Ciudad" without regard to case passes over Cs, though exact, and
  // takes Ci.
  const Case cases[] = {
      {"Nombre", false, "Nombre"}, {"Nombre;Codigo", false, "Par"}, {"Nombr", false, nullptr},
      {"Codigo", false, nullptr},  {"Ciudad", false, "Cs"},         {"Ciudad", true, "Ci"},
      {"Nombre", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fields);
    TTarvelIndexDef* def = indexes().GetIndexForFields(c.Fields, c.CaseInsensitive);
    if (c.Expected == nullptr)
      EXPECT_EQ(def, nullptr);
    else {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->Name(), c.Expected);
    }
  }
  // With the exact index gone, "Nombre" falls back to Par, whose "Nombre;Codigo" continues it with
  // ';'.
  indexes().Delete(indexes().IndexOf("Nombre"));
  EXPECT_EQ(indexes().FindIndexForFields("Nombre")->Name(), "Par");
  EXPECT_EQ(MessageOf([&] { indexes().FindIndexForFields("Codigo"); }), "Clientes: No index for fields 'Codigo'");
}

TEST_F(DefsTest, IndexAssignFromPlatformResetsTheEngineValues) {
  TIndexDefs platform(table.get());
  TIndexDef* in = platform.Add("Fecha", "Fecha;Numero", ixUnique);
  in->DescFields = "Fecha";
  TTarvelIndexDef* def = indexes().Add("X", "Y", 0, "", icFull, true);
  def->Assign(*in);
  EXPECT_EQ(def->Name(), "Fecha");
  EXPECT_EQ(def->Fields(), "Fecha;Numero");
  EXPECT_EQ(def->DescFields(), "Fecha");
  EXPECT_EQ(def->Options(), ixUnique);  // the writers' order: Options last
  EXPECT_EQ(def->Compression, icNone);
  EXPECT_FALSE(def->NoKeyStatistics);

  TTarvelIndexDef* copy = indexes().Add("Z", "W", 0, "", icFull, true);
  // def took the name "Fecha" from the platform index above, so this lookup returns def.
  copy->Assign(*indexes().Find("Fecha"));
  copy->Compression = icFull;
  TIndexDef* out = platform.AddIndexDef();
  out->Assign(*copy);
  EXPECT_EQ(out->Fields(), "Fecha;Numero");
  EXPECT_EQ(out->DescFields, "Fecha");
}

}  // namespace
}  // namespace tarvel
