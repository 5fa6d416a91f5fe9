/*
 * Checks which transaction types a purchase report offers, and which bytes FillPurchasesBlock
 * leaves in the parameter block for a given set of choices. The block test is a table: each case
 * starts from PurchaseBaseChoices, applies its own small change, fills a fresh block and compares
 * chosen offsets. Every block starts out filled with a marker byte, so a slot that must stay
 * untouched can be told from one written as empty or zero. The slots that come from the session
 * values are checked after every case as well.
 */
#include "app/reports/core/PurchaseReportBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarvel::reports {
namespace {

namespace PBlk = PurchasesBlock;
namespace PLay = suite::RegDllDataLayout;

// A next number of 2 or more means the series has been used, which is what opens purchase orders
// (second argument) and service orders (third argument) in kind 3. Purchases and returns stay
// offered in all the calls below.
TEST(PurchaseReportRulesTest, OfferedTypesByKindAndSeries) {
  using A = std::array<bool, kPurchaseTypeCount>;
  //                                        order  purchase note  return service
  EXPECT_EQ(OfferedPurchaseTypes(3, 2, 5), (A{true, true, true, true, true}));
  // Orders are offered only once their series has been used.
  EXPECT_EQ(OfferedPurchaseTypes(3, 1, 1), (A{false, true, true, true, false}));
  // The two series are judged separately: 0 counts as unused just like 1, so purchase orders stay
  // closed while a service number of 2 opens service orders.
  EXPECT_EQ(OfferedPurchaseTypes(3, 0, 2), (A{false, true, true, true, true}));
  // Used series make no difference outside kind 3: even with both next numbers at 9, orders,
  // delivery notes and service orders stay closed.
  for (int kind : {0, 1, 2, 4, 5}) EXPECT_EQ(OfferedPurchaseTypes(kind, 9, 9), (A{false, true, false, true, false})) << kind;
}

// The starting point of every case: purchases and returns checked, one grouping, no currency, no
// classification and no user restriction. A change here alters what all the cases expect, not only
// the first.
TPurchaseReportChoices PurchaseBaseChoices() {
  TPurchaseReportChoices c;
  c.ExportName = "Reportes de Compras";
  c.Caption = "General de Compras ";
  // The trailing blanks belong to the captions and reach the block: the expected caption list has
  // them before each tab.
  c.TypeCaptions = {"Ordenes de Compra ", "Compras ", "Notas de Entrega ", "Devoluciones ", "Ordenes de Servicio "};
  // Window order is order, purchase, note, return, service. The block's digits put return second
  // and purchase fourth, so this choice reads 01010 in both orders and cannot show a mix-up; the
  // case with 1,1,0,0,1, expected as "10011", does.
  c.TypeChecked = {false, true, false, true, false};
  c.FechaDesde = "01/01/2026";
  c.FechaHasta = "31/12/2026";
  // A grouping code other than 0 goes with its caption; the case that sets 0 expects the text "0"
  // and an untouched caption slot.
  c.Agrupado = 1;
  c.CaptionAgrupado = "Detallar cada transacción";
  // Transit, pending, processed, voided: only processed is set, so the status text is "0010".
  c.Status = {false, false, true, false};
  c.TituloProveedorCodigo = "Código:";
  c.TituloProveedorNombre = "Nombre";
  return c;
}

// Runs each case against its own block. A case lists only the slots it is about; what it does not
// list is not compared, apart from the session slots checked at the end of the loop. The
// 35-character case has accented letters before the cut, so it also fixes that the limit counts
// characters and not UTF-8 bytes.
TEST(PurchaseReportBlockTest, SlotsOfEachChoice) {
  // Change edits a copy of the base choices. Texts and Numbers hold expected contents by offset,
  // and Kept holds offsets whose first byte must still be the marker.
  struct TCase {
    const char* Name;
    std::function<void(TPurchaseReportChoices&)> Change;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::vector<std::pair<std::size_t, std::int64_t>> Numbers;  // bytes; 32-bit at 19242 and 21806
    std::vector<std::size_t> Kept;                               // slots the library's bytes stay in
  } cases[] = {
      {"purchases and returns",
       [](TPurchaseReportChoices&) {},
       {{PBlk::Tipos, "01010"}, {PBlk::TiposTexto, " Compras  Devoluciones  "}, {PBlk::Agrupado, "1"},
        {PBlk::CaptionAgrupado, "Detallar cada transacción"}, {PBlk::Status, "0010"}, {PBlk::Moneda, ""},
        {PBlk::Clasificacion, ""}, {PBlk::Monto, "0"}, {PBlk::TituloProveedorCodigo, "Código:"},
        {PBlk::TituloProveedorItem, ""}, {PBlk::NameND, "Notas de Débito"}, {PBlk::AbreND, "N/D"},
        {PBlk::NameNC, "Notas de Crédito"}, {PBlk::AbreNC, "N/C"}, {PLay::ExportFileName, "Reportes de Compras"},
        {PBlk::TiposCaptions, "Ordenes de Compra \tCompras \tNotas de Entrega \tDevoluciones \tOrdenes de Servicio \t"},
        {PBlk::Opciones, "000000000000000"}},
       {{PBlk::Fiscal, 20}, {PBlk::MonedaCodigo, 0}, {PBlk::Grupo, 0}, {PBlk::Cero, 0}},
       // not written by this window: the accounting folders, the third
       // address line, serials by warehouse, the cost kind; the currency's
       // expression and the classification code without a choice
       {PLay::DirectorioContabilidad, PLay::EmpresaContable, PLay::CodigoEmpresaContable, PLay::Direccion3, 12063, 12321,
        PBlk::Expresar, PBlk::ClasificacionCodigo}},
      {"no grouping radio checked: 0 and the caption left alone",
       [](TPurchaseReportChoices& c) { c.Agrupado = 0; },
       {{PBlk::Agrupado, "0"}},
       {},
       {PBlk::CaptionAgrupado}},
      {"every type, digits in the block's order",
       [](TPurchaseReportChoices& c) { c.TypeChecked = {true, true, false, false, true}; },
       {{PBlk::Tipos, "10011"}, {PBlk::TiposTexto, "Ordenes de Compra  Compras    Ordenes de Servicio "}},
       {},
       {}},
      {"captions cut at 35 characters",
       [](TPurchaseReportChoices& c) { c.TypeCaptions[0] = "Órdenes de Compra de Importación y Nacionales"; },
       {{PBlk::TiposCaptions,
         "Órdenes de Compra de Importación y \tCompras \tNotas de Entrega \tDevoluciones \tOrdenes de Servicio \t"}},
       {},
       {}},
      {"currency and classification",
       [](TPurchaseReportChoices& c) {
         // Without an active currency the base case expects an empty name and code 0 but an
         // untouched Expresar byte; with one, all three slots are written.
         c.MonedaActiva = true;
         c.MonedaCodigo = 2;
         c.Moneda = "Dólar";
         c.Expresar = true;
         // The classification behaves alike: its text slot is written as empty without a choice,
         // while its code slot is written only with one.
         c.ConClasificacion = true;
         c.ClasificacionTexto = "Importados";
         c.ClasificacionCodigo = 4;
       },
       {{PBlk::Moneda, "Dólar"}, {PBlk::Clasificacion, "Importados"}},
       {{PBlk::MonedaCodigo, 2}, {PBlk::Expresar, 1}, {PBlk::ClasificacionCodigo, 4}},
       {}},
      {"the fiscal identifier chosen",
       [](TPurchaseReportChoices& c) { c.Fiscal = 1; },
       {},
       {{PBlk::Fiscal, 1}},
       {}},
      {"the user restriction and the daily dates",
       [](TPurchaseReportChoices& c) {
         // The three parts are the caption, the name and the code, each with a slot of its own.
         c.Usuario = {"Usuario :", "Ana", "7"};
         // A daily report still fills both ends of the range, with the same date in each.
         c.FechaHasta = c.FechaDesde;
       },
       {{PBlk::CaptionUsuario, "Usuario :"}, {PBlk::UsuarioNombre, "Ana"}, {PBlk::UsuarioCodigo, "7"},
        {PBlk::Desde, "01/01/2026"}, {PBlk::Hasta, "01/01/2026"}},
       {},
       {}},
      {"the book's options",
       [](TPurchaseReportChoices& c) {
         // Each option becomes one digit at its own position, whatever the order of assignment: 2
         // at position 0 and 1 at positions 6, 10 and 14 give "200000100010001".
         c.Opciones[PurchaseOption::Impuesto] = 1;
         c.Opciones[PurchaseOption::ModoIva] = 1;
         c.Opciones[PurchaseOption::Condicion] = 2;
         c.Opciones[PurchaseOption::OtrosPagos] = 1;
       },
       {{PBlk::Opciones, "200000100010001"}},
       {},
       {}},
      {"the filter's texts",
       [](TPurchaseReportChoices& c) {
         c.Proveedor = "P0001";
         c.CaptionProveedores = "Proveedores : ";
         c.Item = "ITEM002";
         c.Deposito = "Principal";
         // The warehouse code travels as text, unlike the currency and classification codes, which
         // are 32-bit numbers.
         c.DepositoCodigo = "1";
         c.Centro = "Ventas";
         c.CentroCodigo = "01";
       },
       {{PBlk::Proveedor, "P0001"}, {PBlk::CaptionProveedores, "Proveedores : "}, {PBlk::Item, "ITEM002"},
        {PBlk::Deposito, "Principal"}, {PBlk::DepositoCodigo, "1"}, {PBlk::Centro, "Ventas"}, {PBlk::CentroCodigo, "01"}},
       {},
       {}},
  };
  for (const TCase& c : cases) {
    // 0xAB is neither 0 nor a value expected in a written slot, so it marks bytes the filler did
    // not touch.
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize, 0xAB);
    suite::TRegDllData block(bytes.data());
    TPurchaseReportChoices choices = PurchaseBaseChoices();
    c.Change(choices);
    TSessionBlockValues values;
    values.PrefijoHistoria = "HIST_";
    values.ContribuyenteEspecial = true;
    values.NombresPrecio = {"P1", "P2", "P3", "P4", "P5", "P6"};
    FillPurchasesBlock(block, values, choices);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(block.ReadText(offset), text) << c.Name << " at " << offset;
    for (const auto& [offset, value] : c.Numbers) {
      // These two slots are four bytes wide (19242 to 19245 and 21806 to 21809); a byte read would
      // leave the other three unchecked.
      const std::int64_t got = (offset == PBlk::MonedaCodigo || offset == PBlk::ClasificacionCodigo)
                                   ? block.ReadInt32(offset)
                                   : block.ReadByte(offset);
      EXPECT_EQ(got, value) << c.Name << " at " << offset;
    }
    // Only the first byte of a kept slot is looked at, which is enough because writing even an
    // empty text replaces it.
    for (std::size_t offset : c.Kept) EXPECT_EQ(bytes[offset], 0xAB) << c.Name << " at " << offset;
    // Written by this window whoever is logged in: the history prefix,
    // the special taxpayer, the price names and the user name.
    EXPECT_EQ(block.ReadText(PLay::PrefijoHistoria), "HIST_") << c.Name;
    EXPECT_EQ(block.ReadByte(PLay::ContribuyenteEspecial), 1) << c.Name;
    // The names lie 256 bytes apart, so the sixth is at five steps from the first.
    EXPECT_EQ(block.ReadText(PLay::NombrePrecio1 + 256 * 5), "P6") << c.Name;
    // No user is set in the values, yet the name slot holds an empty text instead of the marker:
    // this window writes the name even without a user code.
    EXPECT_EQ(bytes[PLay::NombreUsuario], 0) << c.Name;
  }
}

}  // namespace
}  // namespace tarvel::reports
