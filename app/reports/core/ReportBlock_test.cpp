/*
 * Checks WriteCommonPart from two sides: which slots each variant of the options touches, and what
 * the optional groups put in them. The first test starts from the library's own bytes and looks
 * for changes, slot by slot, against a table with one column per variant. The second asks for
 * every group and reads the values back. Both use the same sample values, which are chosen to
 * differ from the library's bytes.
 */
#include "app/reports/core/ReportBlock.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports {
namespace {

using suite::TRegDllData;

// A value equal to the library's own byte at the same offset would make a written slot look
// untouched, so keep the values distinct when changing them.
TSessionBlockValues Values() {
  TSessionBlockValues v;
  v.PrefijoHistoria = "HIST_";
  v.DirectorioContable = "Conta\\";
  v.EmpresaContable = "E01\\";
  v.CodigoEmpresaContable = "001";
  v.Direccion3 = "Caracas";
  v.IdentidadFiscal1 = "R.I.F.";
  v.IdentidadFiscal2 = "N.I.T.";
  v.Impuesto1Porcentaje = true;
  v.SumarFleteImp1Compras = v.SumarFleteImp1Ventas = true;
  v.Impuesto2Porcentaje = v.SumarFleteImp2Compras = v.SumarFleteImp2Ventas = true;
  v.ContribuyenteEspecial = true;
  v.NombresPrecio = {"Precio 1 :", "Precio 2 :", "Precio 3 :", "Precio 4 :", "Precio 5 :", "Precio 6 :"};
  v.FechaInicioPeriodo = "01/01/2026";
  v.FechaFinalPeriodo = "31/12/2026";
  v.SerialesXDeposito = true;
  v.TipoCosto = 2;
  // No code but a name: this pair separates the two user rules, since the name reaches the block
  // only where the code is not emptied first.
  v.CodigoUsuario = "";
  v.NombreUsuario = "Nadie";
  // The flag is on but there is no default currency, so the writer has to store 0.
  v.FlagMonedas = true;
  v.MonedaDefecto = "";
  return v;
}

// Which slots each variant writes: written ones differ from the library's
// own bytes afterwards (every value above differs from them).
TEST(ReportBlockTest, VariantsWriteTheirColumnAndTheGroupsTheyAsk) {
  // One row per offset, with a column for each variant that says whether the slot must have
  // changed.
  struct Slot {
    std::size_t Offset;
    bool Designer, Windows, WindowsWithAll, Category;
  } slotTable[] = {
      // offset  designer windows +extras category (EmptyUserFirst, no 12060)
      {1280, false, true, true, true},    // history prefix
      {3328, false, false, true, false},  // accounting folder
      {3584, false, false, true, false},
      {3840, false, false, true, false},
      {5383, true, false, false, false},  // address line 3
      {6151, false, false, true, false},  // fiscal labels
      {6407, false, false, true, false},
      {7175, false, false, false, false},  // export name: the window's own
      {7441, true, true, true, true},      // user code (empty)
      {7697, false, true, true, false},    // user name only with a user code, where the code is emptied first
      {9236, false, false, true, false},   // tax details
      {9238, false, false, true, false},
      {9496, false, false, true, false},
      {9755, false, false, true, false},
      {9756, false, false, true, false},  // price names
      {9756 + 5 * 256, false, false, true, false},
      {11548, false, false, true, false},  // fiscal period
      {11804, false, false, true, false},
      {12060, true, true, true, false},  // currency flag
      {12063, false, false, true, false},
      {12321, false, false, true, false},
  };
  // Column points to the Slot member that holds this variant's expectations. The options are given
  // in the order Designer, Extra, EmptyUserFirst, WriteFlagMonedas.
  struct Variant {
    const char* Name;
    TCommonPartOptions Options;
    bool Slot::*Column;
  } variants[] = {
      {"designer", {true, 0, true, true}, &Slot::Designer},
      {"windows", {false, 0, false, true}, &Slot::Windows},
      {"windows with every group", {false, ~0u, false, true}, &Slot::WindowsWithAll},
      {"category window", {false, 0, true, false}, &Slot::Category},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.Name);
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    // Every variant gets a freshly reset block, so a write by one cannot count for the next.
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData block(bytes.data());
    WriteCommonPart(block, Values(), v.Options);
    for (const auto& s : slotTable) {
      SCOPED_TRACE(s.Offset);
      // Compares the first byte of the slot only: changed must equal expected, so both a missing
      // write and an extra one fail.
      EXPECT_EQ(bytes[s.Offset] != suite::LibraryOwnByte(s.Offset), s.*(v.Column));
    }
    // The category window is left out because it does not write the flag, and the byte there is
    // still the library's.
    if (v.Options.WriteFlagMonedas) { EXPECT_EQ(block.ReadByte(12060), 0) << "no default currency, no currency flag"; }
  }
}

TEST(ReportBlockTest, SomeWindowsGroupsCarryTheirValues) {
  std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
  TRegDllData block(bytes.data());
  TSessionBlockValues v = Values();
  // With a default currency the flag is stored as it is; the empty one in Values() would force it
  // to 0.
  v.MonedaDefecto = "BS";
  WriteCommonPart(block, v, {false, ~0u, false, true});
  EXPECT_EQ(block.ReadText(3328), "Conta\\");
  EXPECT_EQ(block.ReadText(3584), "E01\\");
  EXPECT_EQ(block.ReadText(3840), "001");
  EXPECT_EQ(block.ReadText(6151), "R.I.F.");
  // Two steps of 256 from the first name, hence the third.
  EXPECT_EQ(block.ReadText(9756 + 2 * 256), "Precio 3 :");
  EXPECT_EQ(block.ReadText(11804), "31/12/2026");
  EXPECT_EQ(block.ReadByte(12321), 2);
  EXPECT_EQ(block.ReadByte(12060), 1) << "currency flag with a default currency";
  // The sample values leave Activar3D at its default, false, so its complement at 12061 is 1.
  EXPECT_EQ(block.ReadByte(12061), 1) << "3-D look off";
  EXPECT_EQ(block.ReadByte(12062), 0);
}

}  // namespace
}  // namespace tarvel::reports
