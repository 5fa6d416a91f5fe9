/*
 * Checks the layout reader from single lines up to whole layouts, comparing the plain descriptions
 * it returns with literal values. The line tests call the splitting and reading steps directly.
 * The module tests build a layout as text, usually the shared head followed by the lines of
 * interest, cut it into lines and pass it to ReadLayoutModule together with an environment that
 * stands in for the field configuration table and the amount format. Positions matter in these
 * texts: the head ends by opening section 2, and button names contain the index of their line. The
 * last test writes real files to a test folder to check file choice and text decoding.
 */
#include "app/records/core/LayoutReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/os/TestFolder_testutil.h"

namespace tarvel::records {
namespace {

// Cuts the text at each LF and keeps the piece after the last one even when it is empty, so
// "a\nb\n" gives "a", "b" and "". The loop condition is <= so that this last piece is pushed. The
// test of an unclosed element list depends on it, since that list runs into the empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    // When no LF is left, end equals text.size(), so pos becomes size + 1 and the loop stops after
    // the last piece.
    pos = end + 1;
  }
  return lines;
}

// Field look-ups of a small configuration table.
TLayoutEnvironment Env(std::map<std::string, TLookupSettings> rows = {}) {
  TLayoutEnvironment env;
  // The lambda holds its own copy of the map because the function object is used after this helper
  // has returned and its parameter is gone. Names are matched exactly here, and a missing row
  // gives nullopt, which is different from a row with empty texts.
  env.FieldLookup = [rows](const std::string& field) -> std::optional<TLookupSettings> {
    auto it = rows.find(field);
    if (it == rows.end()) return std::nullopt;
    return it->second;
  };
  // The expected decimals and the amounts written with a comma in the tests rest on these two
  // values, so they are set here explicitly. FiscalPersonLines stays nullopt until a test fills
  // it.
  env.AmountDecimals = 2;
  env.DecimalSeparator = ',';
  return env;
}

// The default environment is built anew for each call, so a test that changes its own environment
// does not affect later reads.
TLayoutDescription Read(const std::string& text, const TLayoutEnvironment& env = Env()) {
  return ReadLayoutModule(Lines(text), env);
}

// Sections 0 and 1 as the designer writes them.
const std::string kHead =
    "[Form]\n"
    "Object Form1:TForm,0,0,400,300,0,0,,Form1,None,\n"
    "[Window]\n"
    "1Width=400\n"
    "Object Panel1:TEdit,1,1,1,1,0,0,,Panel1,FC_CODIGO,\n"
    "[Controls]\n";

// The first "=" decides before any ":", provided it is not the first character: "a=:b" is a
// property with value ":b", and "QTitulo=a:b=c" is cut at its first "=". In "=:x" the "=" stands
// at position 1 and does not count, so the ":" at position 2 makes a control line, and removing
// "=" from the key "=:" leaves ":". A "[" line is a section even with "=" behind it, and it gives
// no key or value.
TEST(LayoutLineTest, SplitsKeysAndValues) {
  struct Case {
    const char* line;
    TLineKind kind;
    const char* key;
    const char* value;
  } cases[] = {
      {"1Max Length = 10 ", TLineKind::Property, "1MaxLength", "10"},
      {"QTitulo=a:b=c", TLineKind::Property, "QTitulo", "a:b=c"},
      {"Object Edit1 : TQuenzEdit,1,", TLineKind::Control, "ObjectEdit1:", "TQuenzEdit,1,"},
      {"=1 starts with the separator", TLineKind::Other, "", ""},
      {":TQuenzEdit", TLineKind::Other, "", ""},
      {"no separator", TLineKind::Other, "", ""},
      {"[Section]x=1", TLineKind::Section, "", ""},
      {"=:x", TLineKind::Control, ":", "x"},
      {"a=:b", TLineKind::Property, "a", ":b"},
  };
  for (const Case& c : cases) {
    // Names the line under test in the failure message, since all cases share the same three
    // checks.
    SCOPED_TRACE(c.line);
    TLayoutLine line = SplitLayoutLine(c.line);
    EXPECT_EQ(line.Kind, c.kind);
    EXPECT_EQ(line.Key, c.key);
    EXPECT_EQ(line.Value, c.value);
  }
  // Key and value keep 255 characters.
  TLayoutLine longLine = SplitLayoutLine("D" + std::string(300, 'k') + "=" + std::string(300, 'v'));
  // The key is "D" plus 300 letters, 301 characters, and is cut to 255. Both halves are longer
  // than the limit, so each cut is checked on its own.
  EXPECT_EQ(longLine.Key.size(), 255u);
  EXPECT_EQ(longLine.Value, std::string(255, 'v'));
  // Characters, not bytes.
  std::string ene = "\xC3\xB1";
  std::string value;
  for (int i = 0; i < 300; ++i) value += ene;
  // Each ñ takes two bytes in UTF-8: 300 of them are 600 bytes, and the 255 that are kept make
  // 510. A limit counted in bytes would keep 255 bytes and split the last letter.
  EXPECT_EQ(SplitLayoutLine("Q=" + value).Value.size(), 255u * 2);
}

TEST(LayoutLineTest, ControlLineValues) {
  // The key becomes "ObjectEditCodigo:", from which the six-character keyword and the separator
  // are taken off to leave the key name. Blanks around the class and before the first number do no
  // harm, and the text after the ninth comma is dropped.
  TControlLine line = ReadControlLine(SplitLayoutLine(
      "Object EditCodigo:  TQuenzEdit , 10,20,120,21,1,-3,Panel1,Nombre,FC_CODIGO,extra,more"));
  EXPECT_EQ(line.KeyName, "EditCodigo");
  EXPECT_EQ(line.ClassName, "TQuenzEdit");
  EXPECT_FALSE(line.Container);
  EXPECT_EQ(line.Values.Left, 10);
  EXPECT_EQ(line.Values.Top, 20);
  EXPECT_EQ(line.Values.Width, 120);
  EXPECT_EQ(line.Values.Height, 21);
  EXPECT_EQ(line.Values.EditStyle, 1);
  EXPECT_EQ(line.Values.ElementCount, 0);  // negative counts as 0
  EXPECT_EQ(line.Values.ParentName, "Panel1");
  EXPECT_EQ(line.Values.Name, "Nombre");
  EXPECT_EQ(line.Values.FieldName, "FC_CODIGO");

  // An empty value 8 keeps the key's name; a value without its "," is not read.
  TControlLine keyName = ReadControlLine(SplitLayoutLine("Object Edit2:TQuenzEdit,1,2,3,4,0,0,,,FC_X"));
  // The eighth value is empty, so the name falls back to "Edit2" from the key. "FC_X" has no comma
  // after it and is not taken as the ninth value, which leaves the control bound to no field.
  EXPECT_EQ(keyName.Values.Name, "Edit2");
  EXPECT_EQ(keyName.Values.FieldName, "");

  // A container is recognised by the whole value, not by its class name, so the same class
  // followed by a comma reads as an ordinary control line.
  EXPECT_TRUE(ReadControlLine(SplitLayoutLine("Object Box:TScrollBox")).Container);
  EXPECT_FALSE(ReadControlLine(SplitLayoutLine("Object Box:TScrollBox,1,")).Container);
  // A direct caller gets the exception. ReadLayoutModule instead ends its reading and returns what
  // it has so far.
  EXPECT_THROW(ReadControlLine(SplitLayoutLine("Object E:TQuenzEdit,x1,2,3,4,0,0,,E,F,")), std::invalid_argument);
}

// The edit style changes the kind for TQuenzEdit with style 1: style 2 still gives a text edit,
// and a number edit with style 1 stays a number edit. Class names are compared with their letter
// case, so "tquenzedit" is not registered, whereas the "None" of a field name is accepted in any
// case.
TEST(LayoutLineTest, KindsOfClasses) {
  struct Case {
    const char* cls;
    int style;
    TControlKind kind;
  } cases[] = {
      {"TQuenzEdit", 0, ckTextEdit},          {"TQuenzEdit", 1, ckChoiceList},
      {"TQuenzEdit", 2, ckTextEdit},          {"TQuenzNumberEdit", 1, ckNumberEdit},
      {"TQuenzDateEdit", 0, ckDateEdit},      {"TQuenzRadioGroup", 0, ckOptionGroup},
      {"TMemo", 0, ckMemo},                   {"TPanel", 0, ckPicture},
      {"TOvcRotatedLabel", 0, ckRotatedLabel}, {"TGroupBox", 0, ckGroupBox},
      {"TCheckBox", 0, ckCheckBox},           {"TTabSheet", 0, ckContainer},
      {"TEdit", 0, ckNone},                   {"tquenzedit", 0, ckNone},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfClass(c.cls, c.style), c.kind) << c.cls;
  EXPECT_TRUE(IsBoundField("FC_CODIGO"));
  for (const char* none : {"", "None", "NONE", "nOnE"}) EXPECT_FALSE(IsBoundField(none)) << none;
}

TEST(LayoutModuleTest, PropertyCodesByKind) {
  // One layout with a control for each class and the property codes that belong to it. Thirteen
  // control lines follow the head and ten give a control. The rotated label, the group box and the
  // TEdit give none, so the indexes below follow the order of the first ten lines. The TEdit of
  // the head stands in section 1 and does not count either.
  TLayoutDescription d = Read(kHead +
                              "Object E1:TQuenzEdit,10,20,100,21,0,0,,EditCodigo,FC_CODIGO,\n"
                              "1MaxLength=10\n"
                              "6Text=ABC\n"
                              "DHint=Código del cliente\n"
                              "9Caption=Código :\n"
                              "QTitle=Código\n"
                              "PTag=77\n"
                              "41Font.Color=255\n"
                              "42Font.Height=-11\n"
                              "43Font.Name=Arial\n"
                              "44Font.Style=1011\n"
                              "AOffset=3\n"
                              "BOffset=4\n"
                              "CLabel=1\n"
                              "#Sombra=1\n"
                              "$Range=10\n"
                              "@Range=10\n"
                              "ZUnknown=1\n"
                              "Object N1:TQuenzNumberEdit,0,0,80,21,0,0,,NumLimite,FC_LIMITE,\n"
                              "E1TipoDato=1\n"
                              "E2=-5,5\n"
                              "E3=1000\n"
                              "E4=12,756\n"
                              "Object N2:TQuenzNumberEdit,0,0,80,21,0,0,,NumDias,FC_DIAS,\n"
                              "E1TipoDato=0\n"
                              "E4=12,75\n"
                              "Object N3:TQuenzNumberEdit,0,0,80,21,0,0,,NumOtro,FC_OTRO,\n"
                              "E5=1\n"
                              "Object D1:TQuenzDateEdit,0,0,80,21,0,0,,FechaIngreso,FC_FECHA,\n"
                              "G1=01/01/2000\n"
                              "G2=31/12/2030\n"
                              "G3=15/06/2026\n"
                              "Object C1:TQuenzEdit,0,0,80,21,1,2,,Tipo,FC_TIPO,\n"
                              "HItems=2\n"
                              "  Natural  \n"
                              "Jurídica\n"
                              ")\n"
                              "NItemIndex=1\n"
                              "Object R1:TQuenzRadioGroup,0,0,80,21,0,0,,Grupo,FC_GRUPO,\n"
                              "HItems=2\n"
                              "A\n"
                              "B\n"
                              ")\n"
                              "MItemIndex=1\n"
                              "Object K1:TCheckBox,0,0,80,21,0,0,,Activo,FC_STATUS,\n"
                              "MChecked=1\n"
                              "Object M1:TMemo,0,0,80,21,0,0,,Notas,FC_NOTAS,\n"
                              "KTabStop=1\n"
                              "Object P1:TPanel,0,0,80,21,0,0,,Foto,FC_FOTO,\n"
                              "Object L1:TOvcRotatedLabel,0,0,80,21,0,0,,Rotulo,FC_ROTULO,\n"
                              "QTitle=No llega\n"
                              "Object G1:TGroupBox,0,0,80,21,0,0,,Marco,FC_MARCO,\n"
                              "Object X1:TEdit,0,0,80,21,0,0,,Otro,FC_X,\n");
  // An ASSERT ends the test here when the count is wrong, so the indexing below never goes past
  // the end of the vector.
  ASSERT_EQ(d.Controls.size(), 10u);
  const TLayoutControl& e = d.Controls[0];
  EXPECT_EQ(e.Kind, ckTextEdit);
  EXPECT_EQ(e.Values.Name, "EditCodigo");
  EXPECT_EQ(e.Values.FieldName, "FC_CODIGO");
  EXPECT_EQ(e.MaxLength(), 10);
  EXPECT_EQ(e.DefaultText, "ABC");
  // The line says "Hint" and the look-up asks for "hint": property names are found without regard
  // to letter case.
  EXPECT_EQ(e.TextProperty("hint"), "Código del cliente");
  EXPECT_EQ(e.LabelText, "Código :");
  EXPECT_EQ(e.Title, "Código");
  EXPECT_EQ(e.Tag(), 77);
  EXPECT_EQ(e.Font.Color, 255);
  EXPECT_EQ(e.Font.Height, -11);
  EXPECT_EQ(e.Font.Name, "Arial");
  EXPECT_TRUE(e.Font.Assigned);
  // The style "1011" is read by position: bold 1, italic 0, underline 1, strike-out 1.
  EXPECT_TRUE(e.Font.Bold);
  EXPECT_FALSE(e.Font.Italic);
  EXPECT_TRUE(e.Font.Underline);
  EXPECT_TRUE(e.Font.StrikeOut);
  // The record editor's codes and unknown codes are not kept.
  std::vector<std::string> codes;
  for (const TLayoutProperty& p : e.Properties) codes.push_back(p.Code);
  // The list keeps the order of the file, and "41" to "44" count as codes of two characters. The
  // seven lines with A, B, C, #, $, @ and Z leave no entry, although they belong to the same
  // control.
  EXPECT_EQ(codes, (std::vector<std::string>{"1", "6", "D", "9", "Q", "P", "41", "42", "43", "44"}));
  EXPECT_EQ(e.Properties[0].Name, "MaxLength");

  const TLayoutControl& reals = d.Controls[1];
  EXPECT_EQ(reals.Kind, ckNumberEdit);
  EXPECT_EQ(reals.TipoDato, 1);
  // Amounts are compared in ten-thousandths: "-5,5" is -55000, "1000" is 10000000 and "12,756" is
  // 127560.
  EXPECT_EQ(reals.MinValue, -55000);
  EXPECT_EQ(reals.MaxValue, 10000000);
  // The two decimals come from AmountDecimals in the environment, not from the three written in
  // "12,756". The value keeps its third decimal and ShownText keeps the text as written.
  EXPECT_EQ(reals.Decimals, 2);
  EXPECT_EQ(reals.Value, 127560);
  EXPECT_EQ(reals.ShownText, "12,756");
  const TLayoutControl& whole = d.Controls[2];
  EXPECT_EQ(whole.TipoDato, 0);
  EXPECT_EQ(whole.Decimals, 0);  // whole numbers: 0 whatever the value's decimals
  EXPECT_EQ(whole.ShownText, "12,75");
  // This control has no "E1" line, so it also checks that TipoDato starts as 1 and that "E5" takes
  // the decimals of the environment.
  EXPECT_EQ(d.Controls[3].Decimals, 2);  // "E5" on a "Reales" edit

  const TLayoutControl& date = d.Controls[4];
  EXPECT_EQ(date.Kind, ckDateEdit);
  EXPECT_EQ(date.EarliestDate, "01/01/2000");
  EXPECT_EQ(date.LatestDate, "31/12/2030");
  EXPECT_EQ(date.CurrentDate, "15/06/2026");
  // "G3" fills two fields, the current date and the shown text, both as written, with no
  // conversion to a date.
  EXPECT_EQ(date.ShownText, "15/06/2026");

  const TLayoutControl& choice = d.Controls[5];
  EXPECT_EQ(choice.Kind, ckChoiceList);
  EXPECT_EQ(choice.Values.ElementCount, 2);
  // The element lines are trimmed, so "  Natural  " loses its blanks. The ")" ends the list and is
  // consumed, and the "N" line after it is read as a property again.
  EXPECT_EQ(choice.Elements, (std::vector<std::string>{"Natural", "Jurídica"}));
  EXPECT_EQ(choice.ItemIndex(), 1);
  EXPECT_EQ(choice.DefaultText, "1");

  const TLayoutControl& group = d.Controls[6];
  EXPECT_EQ(group.Kind, ckOptionGroup);
  // The control line gives an element count of 0, yet both items are kept: the items come from the
  // lines after "H", not from that count.
  EXPECT_EQ(group.Elements, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(group.DefaultText, "1");

  EXPECT_EQ(d.Controls[7].Kind, ckCheckBox);
  // The same code "M" set an option index on the group above, while on a check box it gives the
  // checked state as "1" or "0".
  EXPECT_EQ(d.Controls[7].DefaultText, "1");
  EXPECT_EQ(d.Controls[8].Kind, ckMemo);
  EXPECT_EQ(d.Controls[8].IntegerProperty("TabStop"), 1);
  // Pictures are described; rotated labels, group boxes and unregistered
  // classes give nothing, and their property lines reach no other control.
  EXPECT_EQ(d.Controls.back().Kind, ckPicture);
  EXPECT_TRUE(d.Controls.back().Title.empty());
}

TEST(LayoutModuleTest, PictureIsDescribed) {
  TLayoutDescription d = Read(kHead + "Object P1:TPanel,0,0,80,21,0,0,,Foto,FC_FOTO,\n");
  ASSERT_EQ(d.Controls.size(), 1u);
  EXPECT_EQ(d.Controls[0].Kind, ckPicture);
}

// Each of the first four characters switches on its style when it is "1"; another character, such
// as the "2" in "2121", leaves it off, which gives italic and strike-out. Missing characters count
// as off, and the fifth one in "00011" is ignored. Even an empty value marks the font as assigned.
TEST(LayoutModuleTest, FontStyleFromFirstFourCharacters) {
  struct Case {
    const char* value;
    bool bold, italic, underline, strike;
  } cases[] = {
      {"0100", false, true, false, false}, {"", false, false, false, false}, {"1", true, false, false, false},
      {"00011", false, false, false, true}, {"2121", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TLayoutDescription d =
        Read(kHead + "Object E1:TQuenzEdit,0,0,1,1,0,0,,E1,FC_CODIGO,\n44Font.Style=" + c.value + "\n");
    ASSERT_EQ(d.Controls.size(), 1u);
    const TLayoutFont& f = d.Controls[0].Font;
    EXPECT_TRUE(f.Assigned);
    EXPECT_EQ(f.Bold, c.bold);
    EXPECT_EQ(f.Italic, c.italic);
    EXPECT_EQ(f.Underline, c.underline);
    EXPECT_EQ(f.StrikeOut, c.strike);
  }
}

// A line bound to no field must also stop being the target of property lines. Otherwise the title
// "No aplica" and the length 99 would land on E1, the last control that was kept. The empty field
// name of L3 works like "None", so its caption is dropped too.
TEST(LayoutModuleTest, NoneSkipsTheLineAndItsProperties) {
  TLayoutDescription d = Read(kHead +
                              "Object E1:TQuenzEdit,0,0,1,1,0,0,,E1,FC_CODIGO,\n"
                              "QTitle=Código\n"
                              "Object L1:TQuenzEdit,0,0,1,1,0,0,,Etiqueta,None,\n"
                              "QTitle=No aplica\n"
                              "1MaxLength=99\n"
                              "Object L2:TQuenzEdit,0,0,1,1,0,0,,Otra,nOnE,\n"
                              "Object L3:TQuenzEdit,0,0,1,1,0,0,,Vacia,,\n"
                              "9Caption=Sin campo\n"
                              "Object E2:TQuenzEdit,0,0,1,1,0,0,,E2,FC_DESCRIPCION,\n"
                              "QTitle=Descripción\n");
  ASSERT_EQ(d.Controls.size(), 2u);
  EXPECT_EQ(d.Controls[0].Title, "Código");
  EXPECT_EQ(d.Controls[0].MaxLength(), 0);
  EXPECT_TRUE(d.Controls[0].LabelText.empty());
  EXPECT_EQ(d.Controls[1].Title, "Descripción");
}

// The scroll box line has no commas and gives no control, but it still ends the properties of E1.
// Without that, "Caja" would become the title of E1.
TEST(LayoutModuleTest, ContainersCreateNothingAndSkipTheirProperties) {
  TLayoutDescription d = Read(kHead +
                              "Object E1:TQuenzEdit,0,0,1,1,0,0,,E1,FC_CODIGO,\n"
                              "Object S1:TScrollBox\n"
                              "QTitle=Caja\n"
                              "Object E2:TQuenzEdit,0,0,1,1,0,0,,E2,FC_DESCRIPCION,\n");
  ASSERT_EQ(d.Controls.size(), 2u);
  EXPECT_TRUE(d.Controls[0].Title.empty());
}

TEST(LayoutModuleTest, LookupsFromTheFieldConfiguration) {
  // The texts stand in the order of the struct: file, field, order, filter, index. The first row
  // is complete, the next two each lack one of the two texts a look-up needs.
  TLookupSettings zona{"Szonas", "FZ_CODIGO", "FZ_DESCRIPCION;FZ_CODIGO;", "", "FZ_KEYDESCRIPCION"};
  TLookupSettings noField{"Svendedores", "", "FV_DESCRIPCION;", "", ""};
  TLookupSettings noFile{"", "FV_CODIGO", "", "", ""};
  TLayoutDescription d = Read(kHead +
                                  "Object E1:TQuenzEdit,0,0,1,1,0,0,,Zona,FC_ZONA,\n"
                                  "Object E2:TQuenzNumberEdit,0,0,1,1,0,0,,Vendedor,FC_VENDEDOR,\n"
                                  "Object E3:TQuenzEdit,0,0,1,1,1,0,,Cobrador,FC_COBRADOR,\n"
                                  "Object E4:TQuenzEdit,0,0,1,1,0,0,,Codigo,FC_CODIGO,\n"
                                  "Object E5:TGroupBox,0,0,1,1,0,0,,Marco,FC_ZONA,\n",
                              Env({{"FC_ZONA", zona}, {"FC_VENDEDOR", noField}, {"FC_COBRADOR", noFile}}));
  ASSERT_EQ(d.Controls.size(), 5u);
  EXPECT_EQ(d.Controls[0].Kind, ckLookup);
  EXPECT_EQ(d.Controls[0].Lookup.File, "Szonas");
  EXPECT_EQ(d.Controls[0].Lookup.Index, "FZ_KEYDESCRIPCION");
  EXPECT_EQ(d.Controls[1].Kind, ckNumberEdit);  // FS_LOOKUPFIELD empty: the class's control
  // The settings are copied to the control even when they do not make it a look-up, so a filled
  // Lookup.File alone does not mean kind 11. HasLookup or the kind has to be asked.
  EXPECT_EQ(d.Controls[1].Lookup.File, "Svendedores");
  EXPECT_EQ(d.Controls[2].Kind, ckChoiceList);
  EXPECT_EQ(d.Controls[3].Kind, ckTextEdit);  // no configuration row
  // A group box gives no control by itself in this module. It gives one here because the field's
  // look-up replaces the kind of the class before that rule applies.
  EXPECT_EQ(d.Controls[4].Kind, ckLookup);    // any class, when the field has a look-up
}

// A name counts once its ";" is reached, so "FZ_CODIGO" alone gives no column, while a lone ";"
// closes an empty name and gives one empty column.
TEST(LayoutModuleTest, LookupDisplayColumns) {
  struct Case {
    const char* order;
    std::vector<std::string> fields;
  } cases[] = {
      {"FZ_DESCRIPCION;FZ_CODIGO", {"FZ_DESCRIPCION"}},
      {"FZ_DESCRIPCION;FZ_CODIGO;", {"FZ_DESCRIPCION", "FZ_CODIGO"}},
      {"", {}},
      {"FZ_CODIGO", {}},
      {";", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupDisplayFields(c.order), c.fields) << c.order;
}

TEST(LayoutModuleTest, ElementsAndTheFiscalFile) {
  const std::string text = kHead +
                           "Object C1:TQuenzEdit,0,0,1,1,1,3,,Retencion,FP_TIPORETENCION,\n"
                           "HItems=2\n"
                           "Uno\n"
                           "Dos\n"
                           ")\n"
                           "QTitle=Tipo\n"
                           "Object C2:TQuenzEdit,0,0,1,1,0,2,,Texto,FP_OTRO,\n"
                           "HItems=2\n"
                           "Perdido\n"
                           ")\n"
                           "Object C3:TQuenzRadioGroup,0,0,1,1,0,2,,Grupo,FP_GRUPO,\n"
                           "HItems=2\n"
                           "Sin cierre\n";
  TLayoutDescription plain = Read(text);
  ASSERT_EQ(plain.Controls.size(), 3u);
  // The control line announces three elements and the file holds two; the list takes what stands
  // before the ")" and is not filled up.
  EXPECT_EQ(plain.Controls[0].Elements, (std::vector<std::string>{"Uno", "Dos"}));
  EXPECT_FALSE(plain.Controls[0].ElementsFromFiscalFile);
  EXPECT_EQ(plain.Controls[0].ItemIndex(), 0);  // a filled choice list selects its first item
  EXPECT_EQ(plain.Controls[0].Title, "Tipo");
  // The lines still have to be consumed for a kind that has no items, so that reading goes on
  // after the ")".
  EXPECT_TRUE(plain.Controls[1].Elements.empty());  // a text edit's elements are read and dropped
  // No ")" follows, so the list runs to the end of the lines and includes the empty piece left by
  // the last LF.
  EXPECT_EQ(plain.Controls[2].Elements, (std::vector<std::string>{"Sin cierre", ""}));

  TLayoutEnvironment env = Env();
  env.FiscalPersonLines = std::vector<std::string>{"PNR#Persona natural residente#1", "Sin marcas", "X#Solo una",
                                                   "#"};
  // The same text is read again with the fiscal lines added, so any difference from the plain
  // reading comes from them. "PNR#Persona natural residente#1" gives the text between the marks,
  // "X#Solo una" the text after its one mark, and "#" an empty item that is kept.
  TLayoutDescription fiscal = Read(text, env);
  ASSERT_EQ(fiscal.Controls.size(), 3u);
  EXPECT_EQ(fiscal.Controls[0].Elements,
            (std::vector<std::string>{"Persona natural residente", "Sin marcas", "Solo una", ""}));
  EXPECT_TRUE(fiscal.Controls[0].ElementsFromFiscalFile);
  EXPECT_EQ(fiscal.Controls[0].Title, "Tipo");  // the element lines are ignored as plain lines
  // Other fields keep the layout's elements.
  EXPECT_EQ(fiscal.Controls[2].Elements, plain.Controls[2].Elements);

  // Field name compared in capitals.
  TLayoutDescription lower =
      Read(kHead + "Object C1:TQuenzEdit,0,0,1,1,1,3,,R,fp_TipoRetencion,\nHItems=1\nUno\n)\n", env);
  ASSERT_EQ(lower.Controls.size(), 1u);
  EXPECT_TRUE(lower.Controls[0].ElementsFromFiscalFile);
}

TEST(LayoutModuleTest, PaletteButtonsOfSectionFour) {
  // The head takes line indexes 0 to 5 and ends in section 2, so "[Extra]" opens section 3 and
  // "[Palette]" section 4 at index 8. Inside section 4 a "[" line opens nothing: it is one more
  // line without "=" and is skipped. Also skipped are "13=", which has no visibility character,
  // and the lines whose number is empty or a letter.
  TLayoutDescription d = Read(kHead +
                              "Object E1:TQuenzEdit,0,0,1,1,0,0,,E1,FC_CODIGO,\n"
                              "[Extra]\n"
                              "[Palette]\n"
                              "8=1 1Ocho\n"       // line 9: 8 or below is skipped
                              "9=1 0Imprimir\n"   // line 10
                              "12=0 1Estado de cuenta\n"
                              "13=\n"
                              "=1 1Sin numero\n"
                              "x=1 1Letra\n"
                              "[Más]\n"
                              "10=1 1Después\n");
  ASSERT_EQ(d.Controls.size(), 1u);
  ASSERT_EQ(d.Buttons.size(), 3u);
  EXPECT_EQ(d.Buttons[0].Number, 10);  // last line first; section 4 runs to the end
  EXPECT_EQ(d.Buttons[0].Hint, "Después");
  EXPECT_EQ(d.Buttons[1].Number, 12);
  EXPECT_FALSE(d.Buttons[1].Enabled);
  // The name is "Button", line index 11 and edit flag "1". The button's number 12 is not part of
  // it.
  EXPECT_EQ(d.Buttons[1].Name, "Button111");
  const TPaletteButton& nine = d.Buttons[2];
  EXPECT_EQ(nine.Number, 9);
  EXPECT_TRUE(nine.Enabled);
  EXPECT_EQ(nine.Hint, "Imprimir");
  EXPECT_EQ(nine.LineIndex, 10);
  // Line index 10 followed by edit flag "0", not an index of 100.
  EXPECT_EQ(nine.Name, "Button100");
}

TEST(LayoutModuleTest, SectionsBeforeTwoAndAFileEndingInSectionTwo) {
  // The count starts at the first "[" line, so E0 stands before section 0, and E1 to E3 lie in
  // sections 0 and 1. None of them becomes a control, although each is bound to a field.
  TLayoutDescription d = Read(
      "Object E0:TQuenzEdit,0,0,1,1,0,0,,Antes,FC_ANTES,\n"
      "[Form]\n"
      "Object E1:TQuenzEdit,0,0,1,1,0,0,,Cero,FC_CERO,\n"
      "Object E2:TQuenzEdit,0,0,1,1,0,0,,CeroBis,FC_CERO2,\n"
      "[Window]\n"
      "Object E3:TQuenzEdit,0,0,1,1,0,0,,Uno,FC_UNO,\n"
      "[Controls]\n"
      "Object E4:TQuenzEdit,0,0,1,1,0,0,,Dos,FC_DOS,\n"
      "QTitle=Dos");
  ASSERT_EQ(d.Controls.size(), 1u);
  EXPECT_EQ(d.Controls[0].Values.Name, "Dos");
  // The last line has no LF after it and its property is applied all the same.
  EXPECT_EQ(d.Controls[0].Title, "Dos");
  EXPECT_TRUE(d.Buttons.empty());

  TLayoutDescription three = Read(kHead + "Object E1:TQuenzEdit,0,0,1,1,0,0,,A,FC_A,\n[More]\n"
                                          "Object E2:TCheckBox,0,0,1,1,0,0,,B,FC_B,\n");
  // Section 3 follows the same rules as section 2, and its controls are added to the same list.
  ASSERT_EQ(three.Controls.size(), 2u);
  EXPECT_EQ(three.Controls[1].Kind, ckCheckBox);
}

TEST(LayoutModuleTest, AValueThatIsNoNumberEndsTheReading) {
  TLayoutDescription d = Read(kHead +
                              "Object E1:TQuenzEdit,0,0,1,1,0,0,,A,FC_A,\n"
                              "1MaxLength=diez\n"
                              "QTitle=No llega\n"
                              "Object E2:TQuenzEdit,0,0,1,1,0,0,,B,FC_B,\n"
                              "[Palette]\n"
                              "9=1 1Nueve\n");
  // E1 was kept before its "1MaxLength=diez" failed, so it stays in the result, while its later
  // title and the control E2 are not read.
  ASSERT_EQ(d.Controls.size(), 1u);
  EXPECT_TRUE(d.Controls[0].Title.empty());
  EXPECT_TRUE(d.Buttons.empty());
  // An amount that does not read in the locale's form as well.
  TLayoutDescription amount =
      Read(kHead + "Object N:TQuenzNumberEdit,0,0,1,1,0,0,,N,FC_N,\nE2=1.5x\nQTitle=No\n");
  ASSERT_EQ(amount.Controls.size(), 1u);
  // The failing "E2" line leaves the minimum unset rather than zero, and the title line after it
  // is not reached.
  EXPECT_FALSE(amount.Controls[0].MinValue);
  EXPECT_TRUE(amount.Controls[0].Title.empty());
}

TEST(LayoutFileTest, PerUserFileBeforeTheGeneralOne) {
  os::testing::TTestFolder folder;
  const std::string base = folder.Path() + "/";
  // Binary mode writes the CR LF pairs exactly as given. The stream is a temporary that closes at
  // the end of the statement, so the file is complete before the next check looks for it.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(base + name, std::ios::binary) << bytes;
  };
  // The form number has two digits and the user code is not padded: form 4 and user 17 give
  // "0417", form 1 and user 3 give "013". The suffix "X" appears for form 1 and is left out for
  // form 4.
  EXPECT_EQ(UserLayoutFileName(4, 17, "X"), "SCUSER0417.SYS");
  EXPECT_EQ(UserLayoutFileName(1, 3, "X"), "SCUSERX013.SYS");
  EXPECT_EQ(GeneralLayoutFileName(11, "X"), "FMASTER11.SYS");
  EXPECT_EQ(GeneralLayoutFileName(1, "X"), "FMASTERX01.SYS");

  std::string folderText = base;  // native folder of plain names
  // Neither file exists yet, and the path of the general file is still returned. A caller must be
  // ready for a path that cannot be opened.
  EXPECT_EQ(ChooseLayoutFile(folderText, 4, 1, ""), folderText + "FMASTER04.SYS");
  write("FMASTER04.SYS", "[a]\r\n");
  EXPECT_EQ(ChooseLayoutFile(folderText, 4, 1, ""), folderText + "FMASTER04.SYS");
  write("SCUSER041.SYS", "[a]\r\n");
  EXPECT_EQ(ChooseLayoutFile(folderText, 4, 1, ""), folderText + "SCUSER041.SYS");
  // The file for user 1 exists by now, but user 2 has none of its own and gets the general one.
  EXPECT_EQ(ChooseLayoutFile(folderText, 4, 2, ""), folderText + "FMASTER04.SYS");

  // Windows-1252 text with CR LF or LF line ends.
  write("t.txt", "C\xF3" "digo\r\nDos\nTres\r\n");
  // The byte F3 is ó in Windows-1252 and comes back as UTF-8. Its literal is split after the
  // escape because the "d" that follows would otherwise be read as another hex digit.
  auto lines = ReadTextLines(folderText + "t.txt");
  ASSERT_TRUE(lines);
  // The line end after "Tres" does not add an empty line, unlike the Lines helper above.
  EXPECT_EQ(*lines, (std::vector<std::string>{"Código", "Dos", "Tres"}));
  EXPECT_FALSE(ReadTextLines(folderText + "missing.txt"));
}

}  // namespace
}  // namespace tarvel::records
