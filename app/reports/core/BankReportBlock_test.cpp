/*
 * Checks which bytes FillBankBlock writes and which it leaves alone, along with the number
 * BankReportNumber gives for the same choices. One loop runs a table of cases: a case starts from
 * BankChoicesBase, applies its own change, fills a block that already holds the library's bytes,
 * and is then read back by offset. Starting from those bytes rather than from zeros is what lets
 * the test tell a slot left alone from a slot written empty. Many expected offsets are plain
 * numbers, so a changed constant in BankBlock shows up here too.
 */
#include "app/reports/core/BankReportBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports {
namespace {

using suite::TRegDllData;

// Members not set here keep the defaults of TBankReportChoices, so the status is 5 and the six
// kinds are on. TituloStatus has its trailing colon because the filler drops it: "Activa :" is
// expected back as "Activa ", while TituloProveedor keeps its colon in the block.
TBankReportChoices BankChoicesBase() {
  TBankReportChoices c;
  c.ExportName = "TRANSACCIONES";
  c.Caption = "TRANSACCIONES ";
  c.TituloCodigo = "No. Cuenta ";
  c.TituloNombre = "Descripción ";
  c.TituloStatus = "Activa :";
  c.TituloTelefonos = "Teléfonos";
  c.DirectorioHistoria = "Empre001\\Historia\\";
  c.FechaDesde = "01/01/2026";
  c.FechaHasta = "31/12/2026";
  c.TituloProveedor = "Proveedores  :";
  c.Centro = "";
  return c;
}

// The block as the filler leaves it, for the cases the bank reports turn
// on; a slot a case names must read as given, a range it lists must keep
// the library's own bytes.
TEST(BankReportBlockTest, SlotsOfEachChoice) {
  // A case checks only what it lists, so an empty list means that nothing of that sort is
  // compared, not that the block must be empty there.
  struct TCase {
    const char* Name;
    std::function<void(TBankReportChoices&)> Change;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::vector<std::pair<std::size_t, std::int64_t>> Numbers;  // bytes; 32-bit at 19242 and 21806
    std::vector<std::size_t> LibraryKept;                       // slots (256 bytes) left alone
    int Report;
  } cases[] = {
      {"order by code, nothing picked in the filter",
       [](TBankReportChoices&) {},
       {{7175, "TRANSACCIONES"}, {7953, "TRANSACCIONES "}, {8977, "001"}, {12322, "No. Cuenta "},
        {12834, "Activa "}, {13858, "Teléfonos"}, {14114, ""}, {15138, "0"}, {16162, "01/01/2026"},
        {16930, "31/12/2026"}, {16674, ""}, {18210, "00"}, {18466, "0"}, {18722, "Empre001\\Historia\\"},
        {18978, "0"}, {20014, "111111"}, {20270, "5"}, {9756, "0"}, {10012, "00"}, {10268, ""}, {21810, ""},
        {22322, "Proveedores  :"}, {10780, ""}, {19758, ""}},
       {{9233, 0}, {19234, 1}, {19235, 0}, {19239, 0}, {19240, 0}, {19241, 0}, {19242, 0}, {21806, 0}},
       {BankBlock::IndexName, BankBlock::Usuario, BankBlock::UsuarioCodigo, BankBlock::Concepto, BankBlock::ConceptoCodigo, BankBlock::Beneficiario,
        BankBlock::BeneficiarioCodigo, BankBlock::ClasificacionCodigo, BankBlock::ClasificacionNombre, BankBlock::NombreClasificacion},
       1},
      {"description order grouped by beneficiaries, typed beneficiary",
       [](TBankReportChoices& c) {
         // A beneficiary typed by hand has a text but no code: 17442 must then be written empty,
         // whereas the first case, with no text, leaves both slots alone.
         c.Orden = 1;
         c.Agrupado = 1;
         c.BeneficiarioTexto = "Luz";
       },
       {{8209, "FBB_KEYDESCRIPCION"}, {14626, "Luz"}, {17442, ""}, {18978, "1"}},
       {{9233, 1}},
       {},
       1},
      {"description order grouped by banks",
       [](TBankReportChoices& c) { c.Orden = 1; },
       {{8209, "FB_KEYNOMBRE"}},
       {},
       {},
       1},
      {"concepts by description, a type before <Todas>, two options",
       [](TBankReportChoices& c) {
         // Agrupado stays 0 as in the case above, yet the index name differs, so it is the kind
         // that selects FBC_KEYDESCRIPCION here. TipoIndice is expected as the text "2", not as a
         // number.
         c.Kind = 3;
         c.Orden = 1;
         c.ConTipo = true;
         c.TipoIndice = 2;
         c.TipoTexto = "Ingreso";
         c.Conceptos = true;
         c.Detalle = true;
         c.Categoria = "NOMINA";
       },
       {{8209, "FBC_KEYDESCRIPCION"}, {10268, "2"}, {21810, "Ingreso"}, {10012, "11"}, {10524, "NOMINA"}},
       {},
       {},
       3},
      {"the date order sends report 5 and order byte 0",
       [](TBankReportChoices& c) {
         // Both orders are asked for and the date order wins: the order byte goes back to 0 and
         // the index name slot is not touched, although Orden is 1.
         c.Orden = 1;
         c.OrdenFecha = true;
       },
       {{15138, "1"}},
       {{9233, 0}},
       {BankBlock::IndexName},
       5},
      {"bank-debit box hidden but checked; deposits out; status Conciliadas",
       [](TBankReportChoices& c) {
         // The digits follow the index of Tipos, so turning off index 2 alone gives "110111";
         // index 4, the bank debits, still counts as chosen.
         c.Tipos = {true, true, false, true, true, true};
         c.Status = 1;
         c.Activos = {true, false, false};
       },
       {{20014, "110111"}, {20270, "1"}, {8977, "100"}},
       {},
       {},
       1},
      {"user, concept picked, amount, classification, currency",
       [](TBankReportChoices& c) {
         // The amount goes out as text with the default ',' separator, so 1250.5 reads "1250,5".
         c.UsuarioTexto = "Ana";
         c.UsuarioCodigo = "4";
         c.ConceptoTexto = "Nómina";
         c.ConceptoCodigo = "NOM";
         c.Monto = 1250.5;
         c.TipoMonto = 1;
         c.ConClasificacion = true;
         c.ClasificacionCodigo = "3";
         c.ClasificacionNombre = "Mayor";
         c.NombreClasificacion = "Clasificación";
         c.MonedaActiva = true;
         c.Moneda = "Dólares";
         c.MonedaCodigo = 2;
         c.CaptionMoneda = "Monedas :";
         c.Separados = {true, false};
         c.Documento = "CH-1";
         c.Proveedor = "P001";
         c.Centro = "01.02";
       },
       {{13090, "Ana"}, {15394, "4"}, {13602, "Nómina"}, {16418, "NOM"}, {9756, "1250,5"}, {21038, "3"},
        {22834, "Mayor"}, {23090, "Clasificación"}, {16674, "Dólares"}, {14114, "Monedas :"}, {18210, "10"},
        {20782, "CH-1"}, {22066, "P001"}, {22578, "01.02"}},
       {{21806, 1}, {19242, 2}},
       {},
       1},
  };
  // The buffer is built anew for each case, so a slot written by one case can't satisfy the next.
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData block(bytes.data());
    TBankReportChoices choices = BankChoicesBase();
    // The change must come before the fill, since the filler and BankReportNumber both work from
    // the finished choices.
    c.Change(choices);
    TSessionBlockValues values;
    values.DirectorioContable = "Conta\\";
    FillBankBlock(block, values, choices);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(block.ReadText(offset), text) << c.Name << " " << offset;
    for (const auto& [offset, value] : c.Numbers) {
      // These two fields are four bytes wide; reading one byte would miss a wrong value in the
      // other three.
      const std::int64_t read =
          offset == BankBlock::MonedaCodigo || offset == BankBlock::TipoMonto ? block.ReadInt32(offset) : block.ReadByte(offset);
      EXPECT_EQ(read, value) << c.Name << " " << offset;
    }
    // Compares the whole 256 bytes, since a text check would stop seeing changes after the end of
    // the text. ASSERT ends the test at the first differing byte instead of reporting up to 256
    // failures for one slot.
    for (std::size_t slot : c.LibraryKept)
      for (std::size_t at = slot; at < slot + 256; ++at)
        ASSERT_EQ(bytes[at], suite::LibraryOwnByte(at)) << c.Name << " " << slot;
    EXPECT_EQ(BankReportNumber(choices), c.Report) << c.Name;
    // No logged-in user: both user slots of the common part are empty.
    EXPECT_EQ(block.ReadText(7441), "") << c.Name;
    EXPECT_EQ(block.ReadText(7697), "") << c.Name;
    // The accounting folder set above must arrive at 3328, which shows that the common part was
    // written with its accounting folders.
    EXPECT_EQ(block.ReadText(3328), "Conta\\") << c.Name;
    // Single bytes the filler must step over. For example, 9237 lies between the tax bytes 9236
    // and 9238, so writing those as one run would fail here.
    for (std::size_t kept : {5383u, 6151u, 9237u, 12063u})
      EXPECT_EQ(bytes[kept], suite::LibraryOwnByte(kept)) << c.Name << " " << kept;
  }
}

}  // namespace
}  // namespace tarvel::reports
