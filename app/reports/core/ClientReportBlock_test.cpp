/*
 * Checks the code that fills the report library's parameter block and the small rules around it:
 * report numbers, visible filter rows, aging boxes and their file. The block tests start from a
 * block holding the library's own bytes, apply one change to a common set of choices, run the
 * filler and read the result back at fixed byte offsets. Those offsets and texts are the contract
 * with the library, so a changed expectation here means a changed layout. The other tests call
 * their functions directly with tables of inputs and expected results.
 */
#include "app/reports/core/ClientReportBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports {
namespace {

using suite::TRegDllData;

// Common starting point of the block cases; each case changes only what it is about. The captions
// carry the "&" and the closing ":" of their labels on purpose, since the block must hold them
// without: "&Código" arrives as "Código " and "Activo :" as "Activo ". "Cobrador : " is expected
// unchanged.
TClientReportChoices ClientChoicesBase() {
  TClientReportChoices c;
  c.Caption = "ESTADO DE CUENTA ";
  c.ExportName = "ESTADODECUENTA";
  c.TituloCodigo = "&Código";
  c.TituloNombre = "&Descripción";
  c.TituloStatus = "Activo :";
  c.TituloDireccion = "Dirección :";
  c.TituloRif = "R.I.F.";
  c.TituloNacimiento = "Nacimiento :";
  c.TituloItemCodigo = "Código :";
  c.TituloItemNombre = "Descripción";
  c.FechaDesde = "01/05/2026";
  c.FechaHasta = "31/07/2026";
  c.TituloCobrador = "Cobrador : ";
  c.AbreviaturaNota1 = "N/D";
  c.AbreviaturaNota2 = "N/C";
  return c;
}

// A list of retention codes ("R" + three digits + 4 filler letters: 8
// characters, 9 with its "/").
std::vector<std::pair<std::string, bool>> ClientRetentionItems(int Count, bool AllChecked) {
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < Count; ++i) {
    // Eight characters and the terminator need 9 of the 16 bytes; the fixed code length, and so
    // the slot arithmetic below, holds for indices up to 999.
    char code[16];
    std::snprintf(code, sizeof code, "R%03dXXXX", i);
    items.emplace_back(code, AllChecked || i != 1);  // item 1 unchecked unless all are checked
  }
  return items;
}

// The block as the filler leaves it for the cases of the window; a slot a
// case names must read as given, a slot it lists must keep the library's
// own bytes.
TEST(ClientReportBlockTest, SlotsOfEachChoice) {
  // One choice of the window and what it must leave in the block. Change edits a fresh copy of the
  // base choices, so cases don't depend on each other or on their order. The numbers 8209, 8465
  // and 8721 are byte offsets of text slots, which lie 256 apart.
  struct TCase {
    const char* Name;
    std::function<void(TClientReportChoices&)> Change;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::vector<std::pair<std::size_t, std::int64_t>> Numbers;  // bytes; 32-bit at 19242 and 21806
    // Offsets of slots the filler must not touch. This differs from expecting "" in Texts, which
    // asks for a slot written as empty.
    std::vector<std::size_t> LibraryKept;
  } cases[] = {
      {"clients by code, nothing chosen",
       [](TClientReportChoices&) {},
       {{7953, "ESTADO DE CUENTA "}, {7175, "ESTADODECUENTA"}, {12322, "Código "}, {12578, "Descripción "},
        {12834, "Activo "}, {21810, "Dirección "}, {22322, "R.I.F."}, {23090, "Nacimiento "}, {13346, "Código "},
        {14882, "Descripción"}, {8209, ""}, {8977, "001"}, {16674, ""}, {21038, ""},
        {20014, "1111111000000"}, {20270, "10000001"}, {15394, "30\t60\t90"}, {15650, "0"},
        {18978, "CLIENTES "}, {23602, "N/D"}, {23858, "N/C"}, {19246, "Autorizados"}, {13090, "Cobrador : "},
        {15906, ""}, {20526, ""}, {15138, ""}},
       {{9233, 0}, {19234, 1}, {19238, 0}, {19242, 0}, {19240, 0}, {19237, 0}},
       {ClientBlock::Usuario, ClientBlock::UsuarioCodigo, ClientBlock::AutorizadoCodigo, ClientBlock::Retenciones[0],
        ClientBlock::Retenciones[1], ClientBlock::Retenciones[2], ClientBlock::Retenciones[3]}},
      {"suppliers: no birth date or item titles, the supplier note abbreviations",
       [](TClientReportChoices& c) {
         // The base choices still hold a birth date title and item titles, so the untouched slots
         // prove that the supplier side skips them rather than that they were empty. "CLIENTES "
         // at 18978 is expected for suppliers as well.
         c.EsCliente = false;
         c.AbreviaturaNota1 = "N/C P";
         c.AbreviaturaNota2 = "N/D P";
       },
       {{23602, "N/C P"}, {23858, "N/D P"}, {18978, "CLIENTES "}},
       {{19234, 0}},
       {ClientBlock::TituloNacimiento, ClientBlock::TituloItemCodigo, ClientBlock::TituloItemNombre}},
      {"description order: the index name and descriptions in the range",
       [](TClientReportChoices& c) {
         // The order number goes to byte 9233, and the index name at 8209 is filled only in this
         // order; by code it stays empty. Its prefix follows the side: FC_ for clients, FP_ in the
         // supplier case below.
         c.Orden = 1;
         c.Desde = "Comercial Andes";
         c.Hasta = "Ferretería Caribe";
       },
       {{8209, "FC_KEYDESCRIPCION"}, {8465, "Comercial Andes"}, {8721, "Ferretería Caribe"}},
       {{9233, 1}},
       {}},
      {"suppliers by description",
       [](TClientReportChoices& c) {
         c.EsCliente = false;
         c.Orden = 1;
       },
       {{8209, "FP_KEYDESCRIPCION"}},
       {},
       {}},
      {"currency chosen but not activated",
       [](TClientReportChoices& c) {
         // A code and a name are given, yet the block must read 0 and "": the activation flag
         // decides, not the chosen currency. The next case gives the same two values with the flag
         // on and expects 2 and "Dólares".
         c.MonedaActiva = false;
         c.MonedaCodigo = 2;
         c.Moneda = "Dólares";
       },
       {{16674, ""}},
       {{19242, 0}},
       {}},
      {"currency activated, user row, authorised person, classification",
       [](TClientReportChoices& c) {
         c.MonedaActiva = true;
         c.MonedaCodigo = 2;
         c.Moneda = "Dólares";
         c.CaptionMoneda = "Monedas :";
         c.TituloUsuario = "Usuario : ";
         c.UsuarioNombre = "Ana";
         c.UsuarioCodigo = "4";
         c.Autorizado = "Pedro Pérez";
         c.AutorizadoCodigo = "A01";
         c.ConClasificacion = true;
         c.Clasificacion = "Mayor";
         c.ClasificacionCodigo = 3;
       },
       {{16674, "Dólares"}, {14114, "Monedas :"}, {15138, "Usuario : "}, {18466, "Ana"}, {18210, "4"},
        {16162, "Pedro Pérez"}, {16418, "A01"}, {21038, "Mayor"}},
       {{19242, 2}, {21806, 3}},
       {}},
      {"transactions, expense filter, options and buckets",
       [](TClientReportChoices& c) {
         // The alternating flags make a swapped position show up. The text at 20014 starts with
         // these eight flags as 01010101, followed by 2 and 1, the values of TipoEgreso and
         // OrdenEgreso.
         c.Transacciones = {false, true, false, true, false, true, false, true};
         c.TipoEgreso = 2;
         c.OrdenEgreso = 1;
         c.DetalleMov = true;
         c.FechaLibro = true;
         c.Expresar = false;
         c.Consolida = true;
         c.RetencionesIndice = 2;
         c.SaldoAnterior = true;
         c.OtrasRetenciones = false;
         // The three bounds travel as one text joined by tabs, "45\t100\t180".
         c.Vencimientos = {45, 100, 180};
         // The amount is written with a decimal comma and no padding: 1250.5 becomes "1250,5".
         c.Monto = 1250.5;
         c.Vencidas = 1;
         c.Pagos = true;
       },
       {{20014, "0101010121101"}, {20270, "00121000"}, {15394, "45\t100\t180"}, {15650, "1250,5"}},
       {{19237, 1}, {19241, 1}},
       {}},
      {"every retention type checked: no code slots",
       [](TClientReportChoices& c) {
         // With nothing unchecked there is no filter to pass, so all four slots keep the library's
         // bytes even though the list is loaded.
         c.ListaRetencionesCargada = true;
         c.ListaRetenciones = ClientRetentionItems(5, true);
       },
       {},
       {},
       {ClientBlock::Retenciones[0], ClientBlock::Retenciones[1], ClientBlock::Retenciones[2],
        ClientBlock::Retenciones[3]}},
      {"one unchecked of four: the checked codes, the other slots empty",
       [](TClientReportChoices& c) {
         // One unchecked item is enough to have all four slots written: the checked codes, each
         // closed by "/", go into the first and the rest become empty texts.
         c.ListaRetencionesCargada = true;
         c.ListaRetenciones = {{"1", true}, {"2", false}, {"3", true}, {"12", true}};
       },
       {{24626, "1/3/12/"}, {24882, ""}, {25138, ""}, {25394, ""}},
       {},
       {}},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    // Must come before the filler runs: the known pattern is what lets the LibraryKept check tell
    // an untouched byte from a written one.
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData block(bytes.data());
    TClientReportChoices choices = ClientChoicesBase();
    c.Change(choices);
    TSessionBlockValues values;
    FillClientsSuppliersBlock(block, values, choices);
    for (const auto& [at, text] : c.Texts) EXPECT_EQ(block.ReadText(at), text) << c.Name << " at " << at;
    for (const auto& [at, value] : c.Numbers) {
      // These two numbers take four bytes and end where the next text slot begins: 19242 + 4 =
      // 19246 and 21806 + 4 = 21810. The others are single bytes.
      const std::int64_t read = at == 19242 || at == 21806 ? block.ReadInt32(at) : block.ReadByte(at);
      EXPECT_EQ(read, value) << c.Name << " at " << at;
    }
    // Compares the slot byte by byte, since a text read would miss changes behind the text's end.
    // The assertion ends the test at the first difference instead of reporting a whole slot of
    // them.
    for (std::size_t at : c.LibraryKept)
      for (std::size_t i = at; i < at + suite::kTextSlot; ++i)
        ASSERT_EQ(bytes[i], suite::LibraryOwnByte(i)) << c.Name << ": slot " << at << " written";
  }
}

// The codes of the checked items go into the four slots; a slot moves on
// once an append has made it longer than 240 characters.
TEST(ClientReportBlockTest, RetentionCodesSpreadOverTheSlotsAt240Characters) {
  // Lengths are those of the four slots after Count checked codes. After 26 codes a slot holds 234
  // characters, still not above 240, so the 27th joins it and makes 243. Four slots take 4 x 27 =
  // 108 codes, which leaves 32 of the 140 without a place.
  struct TCase {
    const char* Name;
    int Count;
    std::array<std::size_t, 4> Lengths;
  } cases[] = {
      // 9 characters a code: 27 codes make 243 > 240, the 28th starts slot 2.
      {"27 codes fill the first slot past 240", 27, {243, 0, 0, 0}},
      {"one more code than the first slot takes", 28, {243, 9, 0, 0}},
      {"four slots and codes beyond them dropped", 140, {243, 243, 243, 243}},
  };
  for (const TCase& c : cases) {
    auto items = ClientRetentionItems(c.Count + 1, false);  // item 1 unchecked: Count checked
    const TRetentionSlots retentions = AnexarRetenciones(true, items);
    ASSERT_TRUE(retentions.Written) << c.Name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(retentions.Slots[i].size(), c.Lengths[i]) << c.Name << " slot " << i;
  }
  // The slots as written in the block, code by code.
  std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
  suite::ResetLibraryBlock(bytes.data());
  TRegDllData block(bytes.data());
  TClientReportChoices choices = ClientChoicesBase();
  choices.ListaRetencionesCargada = true;
  choices.ListaRetenciones = ClientRetentionItems(30, false);
  FillClientsSuppliersBlock(block, {}, choices);
  std::string first, second;
  // Rebuilds the expected texts independently of the code under test. n counts only checked items,
  // so the first slot gets items 0 and 2 to 27, and the second gets items 28 and 29, 18
  // characters.
  for (int i = 0, n = 0; i < 30; ++i) {
    if (i == 1) continue;
    char code[16];
    std::snprintf(code, sizeof code, "R%03dXXXX/", i);
    (n++ < 27 ? first : second) += code;
  }
  EXPECT_EQ(block.ReadText(24626), first);
  EXPECT_EQ(block.ReadText(24882), second);
  EXPECT_EQ(block.ReadText(25138), "");
  // A list never loaded passes nothing, whatever it holds.
  EXPECT_FALSE(AnexarRetenciones(false, ClientRetentionItems(3, false)).Written);
  // A code that would pass 255 characters is cut at the slot's end.
  const TRetentionSlots longCode = AnexarRetenciones(true, {{std::string(300, 'A'), true}, {"B", false}});
  // The unchecked "B" is needed, because a list with every item checked writes no slots. The long
  // code is cut from 300 to 255 characters and its remainder does not run on into the second slot.
  EXPECT_EQ(longCode.Slots[0].size(), 255u);
  EXPECT_EQ(longCode.Slots[1], "");
}

// The number normally equals the kind. Kind 0 run alone gives 20, kind 3 with payments gives 4,
// the same as kind 4, and kind 6 adds ten times its type: type 3 gives 6 + 30 = 36. Payments leave
// kind 5 at 5.
TEST(ClientReportBlockTest, ReportNumbers) {
  struct TCase {
    int Kind;
    bool Pagos;
    int Tipo;
    bool Alone;
    int Expected;
  } cases[] = {
      {0, false, -1, false, 0}, {0, false, -1, true, 20}, {1, false, -1, false, 1}, {2, false, -1, false, 2},
      {3, false, -1, false, 3}, {3, true, -1, false, 4},  {4, false, -1, false, 4}, {5, true, -1, false, 5},
      {6, false, 0, false, 6},  {6, false, 1, false, 16}, {6, false, 3, false, 36}, {6, false, 4, false, 46},
      {8, false, -1, false, 8},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ClientReportNumber(c.Kind, c.Pagos, c.Tipo, c.Alone), c.Expected) << "kind " << c.Kind;
}

// Every flag is switched on, so a hidden row can only be due to the side or the kind. For
// suppliers the first four rows and the sixth stay hidden in all the kinds tried; the last row
// shows in every case.
TEST(ClientReportBlockTest, SupplierFilterRowsNeverShowTheClientRows) {
  TClientFilterData everything;
  everything.Kind = 1;
  everything.Autorizados = everything.AutorizadosTool = everything.Vendedores = everything.Zonas = true;
  everything.TituloVendedor = everything.TituloCobrador = everything.TituloZona = everything.TituloNacimiento = true;
  everything.PermisoUsuario = everything.UsuarioConectado = everything.ClasificacionActiva = true;
  everything.PermisoCentro = everything.Contabilidad = true;
  struct TCase {
    bool Supplier;
    int Kind;
    std::array<bool, kClientFilterRowCount> Shown;
  } cases[] = {
      {false, 1, {true, true, true, true, true, false, true, true}},
      {false, 0, {false, true, true, true, false, true, false, true}},
      {false, 7, {true, true, true, true, false, true, false, true}},
      {true, 1, {false, false, false, false, true, false, true, true}},
      {true, 0, {false, false, false, false, false, false, false, true}},
      {true, 8, {false, false, false, false, true, false, true, true}},
  };
  for (const TCase& c : cases) {
    TClientFilterData d = everything;
    d.EsProveedor = c.Supplier;
    d.Kind = c.Kind;
    EXPECT_EQ(ClientFilterRows(d), c.Shown) << (c.Supplier ? "suppliers" : "clients") << " kind " << c.Kind;
  }
}

TEST(ClientReportBlockTest, AgingBucketsCascadeAndTheirFile) {
  // Tag counts boxes from 1, so tag 2 is the second value of Before, which already holds the
  // number typed. With 45 in box 4, box 5 becomes 46, and the cascade stops there because 90 in
  // box 6 is already larger.
  struct TCase {
    const char* Name;
    TAgingBoxes Before;
    int Tag;
    TAgingBoxes After;
  } cases[] = {
      {"100 in box 2 raises every bound after it", {1, 100, 31, 60, 61, 90, 91}, 2, {1, 100, 101, 102, 103, 104, 105}},
      {"a smaller upper bound lowers only its own next box", {1, 30, 31, 45, 61, 90, 91}, 4, {1, 30, 31, 45, 46, 90, 91}},
      {"an equal value is left", {1, 30, 31, 60, 61, 61, 91}, 6, {1, 30, 31, 60, 61, 61, 62}},
  };
  for (const TCase& c : cases) {
    TAgingBoxes boxes = c.Before;
    AgingBoxExit(boxes, c.Tag);
    EXPECT_EQ(boxes, c.After) << c.Name;
  }
  EXPECT_EQ(AgingFileName(false), "SVenceC.k7");
  EXPECT_EQ(AgingFileName(true), "SVenceP.k7");
  // Only boxes 2 to 7 go into the file, one per line; box 1 is not stored, and reading the text
  // back leaves it at 1.
  EXPECT_EQ(AgingFileText({1, 45, 46, 100, 101, 180, 181}), "45\r\n46\r\n100\r\n101\r\n180\r\n181\r\n");
  TAgingBoxes read = kAgingDefaults;
  ReadAgingFile("45\r\n46\r\n100\r\n101\r\n180\r\n181\r\n", read);
  EXPECT_EQ(read, (TAgingBoxes{1, 45, 46, 100, 101, 180, 181}));
  // A line that is no number ends the reading; the boxes read keep their values.
  read = kAgingDefaults;
  // Bare line feeds are accepted too. The 40 stays in box 2 while box 3 keeps 31: reading stores
  // the numbers as they come and does not run the cascade of AgingBoxExit.
  ReadAgingFile("40\nxx\n70\n", read);
  EXPECT_EQ(read, (TAgingBoxes{1, 40, 31, 60, 61, 90, 91}));
  // So does a number no box holds (a day count from 0 to 9999).
  const struct {
    const char* Text;
    TAgingBoxes Read;
  } outside[] = {
      {"40\r\n-1\r\n70\r\n", {1, 40, 31, 60, 61, 90, 91}},
      {"0\r\n10000\r\n", {1, 0, 31, 60, 61, 90, 91}},
      {"9999\r\n2147483647\r\n", {1, 9999, 31, 60, 61, 90, 91}},
      {"45\r\n46\r\n99999999999\r\n", {1, 45, 46, 60, 61, 90, 91}},
  };
  for (const auto& c : outside) {
    // Start from the defaults each time, or values read from the previous text would hide a box
    // that was not left alone.
    read = kAgingDefaults;
    ReadAgingFile(c.Text, read);
    EXPECT_EQ(read, c.Read) << c.Text;
  }
}

}  // namespace
}  // namespace tarvel::reports
