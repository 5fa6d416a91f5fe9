/*
 * Pins the information window's search and display rules with tables of inputs and expected
 * results. The filter tests take two steps in order: a filter text is parsed first, and the parsed
 * words then go to the acceptance check. What a rule needs from its surroundings is passed in: a
 * field-name predicate for SQL, format settings for numbers and dates, and text measures that
 * count bytes, so no database, screen or font is involved.
 */
#include "app/records/core/SearchRules.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarvel::records {
namespace {

// The upper bound depends on the first upper-cased character alone: "ca" ends at "D" because 'C'
// is 0x43 and 0x44 is 'D'. "Z" and "9" show that the next code need not be a letter or digit, and
// "ñu" that the case change comes first: Ñ is 0xD1, so the bound is 0xD2, Ò.
TEST(SearchRangeTest, StringRangeFromTextToNextCharacter) {
  struct Case {
    const char* text;
    const char* low;
    const char* high;
  } cases[] = {
      {"ca", "CA", "D"},
      {"juan", "JUAN", "K"},
      {"Z", "Z", "["},
      {"ñu", "ÑU", "Ò"},
      {"9", "9", ":"},
  };
  for (const Case& c : cases) {
    TTextRange r = StringSearchRange(c.text);
    EXPECT_EQ(r.Low, c.low) << c.text;
    EXPECT_EQ(r.High, c.high) << c.text;
  }
}

TEST(SearchRangeTest, NumberAndDateRanges) {
  EXPECT_EQ(IntegerSearchRange("42"), std::make_pair(42, INT32_MAX));
  EXPECT_EQ(IntegerSearchRange("-7"), std::make_pair(-7, INT32_MAX));
  EXPECT_FALSE(IntegerSearchRange("4x"));
  EXPECT_FALSE(IntegerSearchRange("99999999999"));

  auto n = NumberSearchRange("12,5", ',');
  ASSERT_TRUE(n);
  EXPECT_EQ(n->first, 12.5);
  // The sum, 100,000,000,000,011.5, is exact in a double, so plain equality holds here.
  EXPECT_EQ(n->second, 12.5 + 99999999999999.0);
  EXPECT_FALSE(NumberSearchRange("12.5", ','));

  TFormatSettings spanish = SpanishFormatSettings();
  spanish.ShortDateFormat = "dd/mm/yyyy";
  spanish.DateSeparator = '/';
  auto d = DateSearchRange("15/06/2026", spanish);
  ASSERT_TRUE(d);
  TDateTime low = 0, high = 0;
  ASSERT_TRUE(TryEncodeDate(2026, 6, 15, low));
  ASSERT_TRUE(TryEncodeDate(6000, 12, 31, high));
  EXPECT_EQ(d->first, low);
  EXPECT_EQ(d->second, high);
  EXPECT_FALSE(DateSearchRange("31/02/2026", spanish));
}

// Blank parts do not use up the five places: "a,,,,b,c,d,e,f" still yields A to E, and only F is
// dropped. A lone "*" is not a blank part, so it leaves one empty word, whereas ",," leaves none
// yet still sets the every-word mode.
TEST(WordFilterTest, Words) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    bool all;
  } cases[] = {
      {"*JUAN", {"JUAN"}, false},
      {"*juan,,perez", {"JUAN", "PEREZ"}, true},
      {"*A,B", {"A", "B"}, false},
      {"A, ,B,", {"A", "B"}, false},
      {" juan , x", {" JUAN ", " X"}, false},
      {"a,b,c,d,e,f", {"A", "B", "C", "D", "E"}, false},
      {"a,,,,b,c,d,e,f", {"A", "B", "C", "D", "E"}, true},
      {"*", {""}, false},
      {",,", {}, true},
  };
  for (const Case& c : cases) {
    TWordFilter f = ParseFilterWords(c.text);
    EXPECT_EQ(f.Words, c.words) << c.text;
    EXPECT_EQ(f.AllWords, c.all) << c.text;
  }
}

// Words match anywhere inside a field text, so JUAN is found in JUANA and 12 in 4125. With ",,"
// there are no words, and the record must be refused although "all words occur" would hold
// trivially.
TEST(WordFilterTest, AcceptsByFieldAndMode) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
    bool accepted;
  } cases[] = {
      {"*juan", {"C001", "JUAN PEREZ"}, true},
      {"*juan", {"C001", "PEDRO"}, false},
      {"*juan,pedro", {"PEDRO GIL", "X"}, true},
      {"*juan,,perez", {"JUAN PEREZ", "X"}, true},
      {"*juan,,perez", {"JUAN GOMEZ", "PEREZ"}, false},  // both words in the same field
      {"*juan,,perez", {"PEREZ", "X", "JUANA PEREZ"}, true},
      {"*o'neil", {"MARY O'NEIL"}, true},
      {"*12", {"", "4125"}, true},
      {",,", {"ANY"}, false},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(FilterAccepts(ParseFilterWords(text), c.fields), c.accepted) << c.text;
  }
}

// No brackets group the joined conditions: "*a,,b,c" gives A AND B OR C, which SQL reads as (A AND
// B) OR C. Commas with no word on one side add no joiner, and a text without words leaves out the
// where-clause, so the statement selects the whole table.
TEST(SqlSearchTest, Statements) {
  const std::vector<std::string> lines{"FC_DESCRIPCION", " FC_CODIGO "};
  auto isField = [](const std::string& name) { return name == "FC_DESCRIPCION" || name == "FC_CODIGO"; };
  const std::string e = "upper(FC_DESCRIPCION+FC_CODIGO) LIKE ";
  struct Case {
    const char* text;
    std::string where;
  } cases[] = {
      {"*ana,,lopez", " Where  (" + e + "'%ANA%' ) AND  (" + e + "'%LOPEZ%' )"},
      {"*juan", " Where  (" + e + "'%JUAN%' )"},
      {"*o'neil", " Where  (" + e + "'%O''NEIL%' )"},
      {"*a,b", " Where  (" + e + "'%A%' ) OR  (" + e + "'%B%' )"},
      {"*a,,b,c", " Where  (" + e + "'%A%' ) AND  (" + e + "'%B%' ) OR  (" + e + "'%C%' )"},
      {"*ana,,", " Where  (" + e + "'%ANA%' )"},  // a text ending in ",," stops after its words
      {"*ana,", " Where  (" + e + "'%ANA%' )"},
      {"*,ana", " Where  (" + e + "'%ANA%' )"},
      {"  *pe*rez  ", " Where  (" + e + "'%PEREZ%' )"},
      {"*", ""},
      {"", ""},
      {"*ñandú", " Where  (" + e + "'%ÑANDÚ%' )"},
  };
  for (const Case& c : cases) {
    auto statement = SqlSearchStatement("Sclientes", lines, c.text, isField);
    ASSERT_TRUE(statement) << c.text;
    EXPECT_EQ(*statement, "Select *  from Sclientes" + c.where + " Order By FC_DESCRIPCION") << c.text;
  }
  // The statement of the example, whole.
  EXPECT_EQ(*SqlSearchStatement("Sclientes", lines, "*ana,,lopez", isField),
            "Select *  from Sclientes Where  (upper(FC_DESCRIPCION+FC_CODIGO) LIKE '%ANA%' ) AND  "
            "(upper(FC_DESCRIPCION+FC_CODIGO) LIKE '%LOPEZ%' ) Order By FC_DESCRIPCION");
}

// The lines become part of the statement unquoted, so each must be exactly a field name once
// trimmed. One failing line, even an empty one after a valid one, refuses the whole statement.
TEST(SqlSearchTest, EveryLineMustNameAField) {
  auto isField = [](const std::string& name) { return name == "FC_DESCRIPCION" || name == "FC_CODIGO"; };
  for (const std::vector<std::string>& lines : std::vector<std::vector<std::string>>{
           {},
           {"FC_DESCRIPCION", "FC_CODIGO) LIKE '%' OR 1=1 --"},
           {"FC_DESCRIPCION", ""},
           {"FC_NOEXISTE"},
           {"FC_DESCRIPCION; DROP TABLE Sclientes"},
       }) {
    EXPECT_FALSE(SqlSearchStatement("Sclientes", lines, "*ana", isField)) << lines.size();
  }
  // An empty predicate has to be noticed before it is used, since calling it would throw
  // std::bad_function_call.
  EXPECT_FALSE(SqlSearchStatement("Sclientes", {"FC_CODIGO"}, "*ana", nullptr));
}

// Positions are counted in the text as it grows: with "9.9.9", "123" becomes "1.23" at position 2,
// and its new length of 4 lets position 4 give "1.2.3". Counting goes by characters, not bytes: ñ
// is two bytes but takes one place.
TEST(CellTextTest, CodeMask) {
  struct Case {
    const char* mask;
    const char* value;
    const char* result;
  } cases[] = {
      {"99-999", "12345", "12-345"}, {"99-999", "12", "12"},     {"99-999", "123", "12-3"},
      {"9.9.9", "123", "1.2.3"},     {"", "123", "123"},         {"A999", "123", "A123"},
      {"A999", "", ""},              {"99-99-99", "ñ1234", "ñ1-23-4"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyCodeMask(c.mask, c.value), c.result) << c.mask << " " << c.value;
}

TEST(CellTextTest, Numbers) {
  EXPECT_EQ(IntegerCellText(42), std::string(98, '0') + "42");
  // The sign comes on top of the 100 digits, so this text is 101 characters long.
  EXPECT_EQ(IntegerCellText(-5), "-" + std::string(99, '0') + "5");
  EXPECT_EQ(IntegerCellText(0).size(), 100u);

  TFormatSettings s = SpanishFormatSettings();
  auto trimmed = [](std::string t) { return t.substr(t.find_first_not_of(' ')); };
  // 2.675 is stored slightly below its decimal value and must still give 2,68, so rounding has to
  // follow the decimal reading. -0.001 rounds to zero and must lose its sign.
  struct FloatCase {
    double value;
    int decimals;
    const char* text;
  } floats[] = {
      {1234567.875, 2, "1.234.567,88"}, {2.675, 2, "2,68"}, {-0.001, 2, "0,00"}, {0.5, 0, "1"},
      {-1234.5, 1, "-1.234,5"},         {999.995, 2, "1.000,00"}, {0, 3, "0,000"}, {1e15, 0, "1.000.000.000.000.000"},
  };
  for (const FloatCase& c : floats) {
    std::string text = NumberCellText(c.value, c.decimals, s);
    EXPECT_EQ(text.size(), 100u) << c.value;
    EXPECT_EQ(trimmed(text), c.text) << c.value;
  }
  // Currency counts ten-thousandths: 12350 is 1.2350 and gives 1,24 at two decimals.
  struct CurrencyCase {
    Currency value;
    int decimals;
    const char* text;
  } currencies[] = {
      {12345, 2, "1,23"}, {12350, 2, "1,24"}, {-12350, 2, "-1,24"}, {12345678900000, 2, "1.234.567.890,00"},
      {5000, 0, "1"},     {12345, 4, "1,2345"},
  };
  for (const CurrencyCase& c : currencies) EXPECT_EQ(trimmed(CurrencyCellText(c.value, c.decimals, s)), c.text);
  EXPECT_EQ(MemoToLine("uno\r\ndos\rtres\ncuatro"), "uno-dos-trescuatro");
}

// The two measures differ so that a result shows which one was used. A date measures 10 x 6 + 20 =
// 80 on the active window, which covers the 50 of "Fecha", so the form decides: 10 x 7 + 20 = 90.
// A label of 20 letters needs 140 and wins.
TEST(ColumnWidthTest, ByType) {
  // Six pixels a character on the active window, seven on the form.
  TTextMeasure m{[](std::string_view t) { return static_cast<int>(t.size()) * 6; },
                 [](std::string_view t) { return static_cast<int>(t.size()) * 7; }};
  using namespace data;
  EXPECT_EQ(ColumnWidth(ftInteger, "Días", 0, 4, 8, m), 5 * 6 + 20);  // "Días" is five bytes
  EXPECT_EQ(ColumnWidth(ftCurrency, "Límite", 0, 0, 8, m), 22 * 6 + 20);
  EXPECT_EQ(ColumnWidth(ftFloat, std::string(30, 'x'), 0, 0, 8, m), 30 * 6 + 20);
  EXPECT_EQ(ColumnWidth(ftDate, "Fecha", 0, 0, 8, m), 10 * 7 + 20);
  EXPECT_EQ(ColumnWidth(ftDate, std::string(20, 'x'), 0, 0, 8, m), 20 * 6 + 20);
  EXPECT_EQ(ColumnWidth(ftDateTime, "F", 0, 0, 8, m), 11 * 7 + 20);
  EXPECT_EQ(ColumnWidth(ftString, "Nombre", 0, 30, 8, m), 240);
  EXPECT_EQ(ColumnWidth(ftString, "Nombre", 90, 30, 8, m), 90);
}

// FC_ZONA has no label text: kind 0 falls back to the title, but kind 2 does not and is "00150"
// alone. For the number edit kind 2 is empty although kind 1 gives "0". From "Código :" only the
// colon goes; the blank before it stays.
TEST(ColumnWidthTest, LayoutFieldInfo) {
  TTextMeasure m{[](std::string_view t) { return static_cast<int>(t.size()) * 6; },
                 [](std::string_view t) { return static_cast<int>(t.size()) * 7; }};
  std::vector<TLayoutControl> controls(5);
  controls[0].Kind = ckTextEdit;
  controls[0].Values.FieldName = "FC_CODIGO";
  controls[0].LabelText = "Código :";
  controls[0].Title = "Cod";
  controls[0].Properties.push_back({"1", "MaxLength", "10"});
  controls[1].Kind = ckLookup;
  controls[1].Values.FieldName = "FC_ZONA";
  controls[1].Values.Width = 150;
  controls[1].Title = "Zona";
  controls[2].Kind = ckNumberEdit;
  controls[2].Values.FieldName = "FC_LIMITE";
  controls[2].Values.Name = "FC_DECIMALES";
  controls[2].Properties.push_back({"P", "Tag", "10000"});
  controls[3].Kind = ckCheckBox;
  controls[3].Values.FieldName = "FC_STATUS";
  controls[3].Values.Name = "Activo";
  controls[4].Kind = ckMemo;
  controls[4].Values.FieldName = "FC_NOTAS";
  struct Case {
    const char* field;
    int kind;
    const char* info;
  } cases[] = {
      {"FC_CODIGO", 0, "Código "}, {"FC_CODIGO", 1, "80"},  {"FC_CODIGO", 2, "00080Código "},
      {"FC_CODIGO", 3, "10"},      {"FC_CODIGO", 4, ""},    {"FC_ZONA", 0, "Zona"},
      {"FC_ZONA", 1, "150"},       {"FC_ZONA", 2, "00150"}, {"FC_LIMITE", 1, "0"},
      {"FC_LIMITE", 2, ""},        {"FC_LIMITE", 4, "FC_DECIMALES"}, {"FC_STATUS", 1, "36"},
      {"FC_NOTAS", 1, "320"},      {"FC_OTRO", 0, ""},      {"FC_OTRO", 1, "0"},
      {"FC_OTRO", 2, ""},          {"FC_OTRO", 3, "40"},    {"FC_OTRO", 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutFieldInfo(controls, c.field, c.kind, 8, m), c.info) << c.field << " " << c.kind;
}

}  // namespace
}  // namespace tarvel::records
