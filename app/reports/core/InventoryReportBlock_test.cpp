/*
 * Fills the inventory block from several sets of choices and compares the result with the expected
 * content at literal offsets. Base supplies the choices the cases share, each case changes a few
 * of them, and one loop fills a fresh block per case. Besides texts and numbers it checks ranges
 * that the filler must not touch, by comparing them with the library's own bytes.
 */
#include "app/reports/core/InventoryReportBlock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports {
namespace {

using suite::TRegDllData;
namespace I = InventoryBlock;

// Fields not set here keep the defaults of the struct, which is where the expected "001" at 8977
// and "1001" at 15394 come from.
TInventoryReportChoices Base() {
  TInventoryReportChoices c;
  c.ExportName = "ReporteInv";
  c.Caption = "Operaciones de Inventario ";
  c.TituloCodigo = "Código ";
  c.TituloNombre = "Descripción ";
  c.TituloReferencia = "Referencia ";
  c.TituloStatus = "Activo ";
  c.TituloTipo = "Clasificacion ";
  c.TituloDepositos = "Depositos ";
  c.CaptionCategorias = "Categoría : ";
  c.FechaDesde = "01/01/2026";
  c.FechaHasta = "31/12/2026";
  // In the order of kOperationKinds this switches off 5, 9, 10, 14 and 23, hence "111101110011100"
  // at 20014.
  c.Operaciones = {true, true, true, true, false, true, true, true, false, false, true, true, true, false, false};
  c.CaptionClientes = "Clientes ";
  return c;
}

// The block as the filler leaves it, slot by slot; a slot a case does not
// name is checked only where the case says it keeps the library's bytes.
TEST(InventoryReportBlockTest, SlotsOfEachChoice) {
  struct TText {
    // Offsets are spelled as numbers in the cases, so a shifted constant in InventoryBlock makes a
    // check fail.
    std::size_t Offset;
    std::string Text;
  };
  struct TCase {
    const char* Name;
    std::function<void(TInventoryReportChoices&)> Change;
    std::vector<TText> Texts;
    std::vector<std::pair<std::size_t, std::int64_t>> Numbers;  // bytes; 32-bit at 19242 and 21806
    std::vector<std::pair<std::size_t, std::size_t>> LibraryKept;  // byte ranges [from, to)
  } cases[] = {
      {"no user, no classification, no currency",
       [](TInventoryReportChoices&) {},
       {{7175, "ReporteInv"}, {7953, "Operaciones de Inventario "}, {8209, ""}, {8977, "001"}, {15394, "1001"},
        {12322, "Código "}, {15138, "Depositos "}, {14882, "Categoría : "}, {13346, ""},
        {16674, ""}, {18978, "00000200"}, {20014, "111101110011100"}, {20270, "0010"}, {21038, ""},
        {21294, "Clientes "}, {23090, "Referencia "}, {19758, "Referencia "}, {19246, "01/01/2026"},
        {19502, "31/12/2026"}},
       {{9233, 0}, {19234, 1}, {19237, 0}, {19242, 0}},
       {{22834, 22834 + 256}, {21806, 21810}}},
      {"reference order, user, classification, currency",
       [](TInventoryReportChoices& c) {
         c.Orden = 3;
         c.ConUsuario = true;
         c.UsuarioTexto = "ana - Ana Pérez";
         c.UsuarioCodigo = "4";
         c.ConClasificacion = true;
         c.ClasificacionTexto = "Mayor";
         c.ClasificacionCodigo = 12;
         c.MonedaActiva = true;
         c.Moneda = "Dólares";
         c.MonedaCodigo = 2;
         // With tax choice 1 the options read "11001110": without movement and destination on,
         // classification and currencies off, taxes on, choice 1, detailed on, reference off.
         c.SinMovimiento = c.Destino = c.Impuestos = c.Detallada = true;
         c.ImpuestosIndice = 1;
       },
       {{8209, "FI_KEYREFERENCIA"}, {12322, "Referencia "}, {22834, "ana - Ana Pérez"}, {23090, "4"},
        {21038, "Mayor"}, {16674, "Dólares"}, {18978, "11001110"}},
       {{9233, 3}, {21806, 12}, {19242, 2}},
       {}},
      {"currency chosen but not activated",
       [](TInventoryReportChoices& c) {
         // MonedaActiva stays false, so neither the name nor the code may reach the block.
         c.Moneda = "Dólares";
         c.MonedaCodigo = 2;
       },
       {{16674, ""}},
       {{19242, 0}},
       {}},
      {"brand through a list control",
       [](TInventoryReportChoices& c) {
         c.Marca = "Acme";
         c.MarcaIndice = "3";
         c.Orden = 2;
         // The folder part of the typed name must be dropped.
         c.ExportName = "carpeta\\Inventario";
       },
       {{16162, "Acme"}, {16418, "3"}, {8209, "FI_KEYCAT_CODIGO"}, {7175, "Inventario"}},
       {{9233, 2}},
       {}},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    // The block starts with the library's own bytes, so any byte the filler leaves alone can be
    // recognised afterwards.
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData block(bytes.data());
    TInventoryReportChoices choices = Base();
    c.Change(choices);
    TSessionBlockValues values;
    values.CodigoUsuario = "7";
    values.NombreUsuario = "Ana";
    FillInventoryBlock(block, values, choices);
    for (const TText& t : c.Texts) EXPECT_EQ(block.ReadText(t.Offset), t.Text) << c.Name << " " << t.Offset;
    for (const auto& [offset, value] : c.Numbers) {
      // Two of the numbers are 32-bit values; the others take a single byte.
      const std::int64_t read = offset == I::MonedaCodigo || offset == I::ClasificacionCodigo
                                    ? block.ReadInt32(offset)
                                    : block.ReadByte(offset);
      EXPECT_EQ(read, value) << c.Name << " " << offset;
    }
    // The upper end is excluded: 21806 to 21810 covers the four bytes of the classification code.
    // The first differing byte ends the whole test, which avoids up to 256 reports for one slot.
    for (const auto& [from, to] : c.LibraryKept)
      for (std::size_t at = from; at < to; ++at)
        ASSERT_EQ(bytes[at], suite::LibraryOwnByte(at)) << c.Name << " " << at;
    // The last two checks concern the common part and hold for every case, whatever its choices.
    EXPECT_EQ(block.ReadText(7441), "7") << c.Name;
    EXPECT_EQ(bytes[5383], suite::LibraryOwnByte(5383)) << c.Name << ": no third address line";
  }
}

}  // namespace
}  // namespace tarvel::reports
