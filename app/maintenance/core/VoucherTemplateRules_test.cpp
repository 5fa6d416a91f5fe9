/*
 * Checks the template rules mostly through tables of cases written with literal kinds and
 * positions, so a shifted list entry or a changed range shows up as a failing number. The panel
 * test is a sequence in which each event starts from the state left by the one before. The label
 * test writes real files into a test folder and reads them back. Loops over cases use SCOPED_TRACE
 * to name the failing case by its indices.
 */
#include "app/maintenance/core/VoucherTemplateRules.h"

#include <gtest/gtest.h>

#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

TEST(VoucherTemplateRules, ChoiceListsOfEachKind) {
  const TTemplateListTexts texts;
  // At is one position looked up in all three lists; a negative At limits the case to the sizes.
  struct Case {
    int Kind;
    std::size_t Operations, Accumulations, Sources;
    int At;
    const char* Operation;
    const char* Accumulation;
    const char* Source;
  };
  // The sizes guard the positions as well: an entry added to a list fails here even if the sampled
  // texts stay the same.
  const Case cases[] = {
      {0, 5, 6, 1, 3, "Ajustes de Existencias  Positivos", "Inventario ", ""},
      {0, 5, 6, 1, 0, "Cargos ", "General", "Monto Operación"},
      {1, 2, 9, 19, 7, "", "Tipo de Proveedor ", "I.V.A."},
      {2, 4, 14, 32, 2, "Apartados  Anulados", "Depositos ", "Ventas Exentas"},
      {2, 4, 14, 32, 7, "", "Tipo de Cliente", "Flete en Ventas"},
      {2, 4, 14, 32, 11, "", "Autorizados", "Comisiones de Venta"},
      {2, 4, 14, 32, 28, "", "", "Gastos de Cobranza :"},
      {3, 9, 9, 15, 4, "Notas de Débito", "Monedas ", "I.V.A."},
      {4, 9, 6, 14, 5, "Notas de Débito", "Tipo de Proveedor", "Total Cancelado"},
      {5, 0, 0, 0, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + " at " + std::to_string(c.At));
    const TTemplateChoiceLists l = TemplateChoiceLists(c.Kind, texts);
    ASSERT_EQ(l.Operaciones.size(), c.Operations);
    ASSERT_EQ(l.Acumulados.size(), c.Accumulations);
    ASSERT_EQ(l.Origenes.size(), c.Sources);
    // Kind 5 has empty lists, so the access to Acumulados[0] further down must not be reached.
    if (c.At < 0) continue;
    // Lists differ in length, so a position past the end of one yields an empty text.
    const auto at = [&c](const std::vector<std::string>& v) {
      return c.At < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(c.At)] : std::string();
    };
    // An empty expected text skips the check here and for the accumulation, while the source is
    // compared in every sampled case.
    if (*c.Operation) {
      EXPECT_EQ(at(l.Operaciones), c.Operation);
    }
    if (*c.Accumulation) {
      EXPECT_EQ(at(l.Acumulados), c.Accumulation);
    }
    // An empty Source therefore asserts that the position is past the end, as for position 3 in
    // the single-entry inventory list.
    EXPECT_EQ(at(l.Origenes), c.Source);
    EXPECT_EQ(l.Acumulados[0], "General");
  }
  TTemplateListTexts renamed;
  renamed.NombreImpuesto1 = "IGV";
  renamed.EtiquetaExento = "Libre";
  renamed.EtiquetaCobranza = "Cobranza";
  // The brackets show which entries pass through MenuTitle, and that the caption arrives with its
  // '&' still in place.
  renamed.MenuTitle = [](const std::string& Caption) { return "[" + Caption + "]"; };
  const TTemplateChoiceLists sales = TemplateChoiceLists(2, renamed);
  EXPECT_EQ(sales.Origenes[8], "IGV");
  EXPECT_EQ(sales.Origenes[28], "Cobranza");
  EXPECT_EQ(sales.Acumulados[5], "[C&lientes]");
  // The label is appended to "Monto " from the ledger table, giving "Monto Libre" at 2.
  EXPECT_EQ(TemplateChoiceLists(3, renamed).Origenes[2], "Monto Libre");
}

TEST(VoucherTemplateRules, AccumulationsThatCannotTakeASource) {
  const TTemplateListTexts texts;
  struct Case {
    int Kind, Accumulation, Source;
    bool Refused;
  };
  // The cases sit on the edges of the ranges: purchases refuse 3, 5, 8 and 15 but accept 6 and 16;
  // sales refuse 4, 7, 12 and 24 but accept 3, 8 and 25. Other accumulations and kinds are
  // accepted with sources inside those ranges.
  const Case cases[] = {
      {1, 3, 3, true},   {1, 3, 5, true},   {1, 1, 8, true},   {1, 1, 15, true}, {1, 3, 6, false},
      {1, 3, 16, false}, {1, 2, 3, false},  {1, 0, 3, false},  {2, 1, 4, true},  {2, 3, 7, true},
      {2, 3, 12, true},  {2, 1, 24, true},  {2, 1, 3, false},  {2, 3, 8, false}, {2, 1, 25, false},
      {2, 5, 4, false},  {0, 3, 0, false},  {3, 1, 3, false},  {4, 3, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Accumulation) + "/" + std::to_string(c.Source));
    EXPECT_EQ(!RefusedCombination(c.Kind, c.Accumulation, c.Source, TemplateChoiceLists(c.Kind, texts)).empty(),
              c.Refused);
  }
  // The blank before the full stop is the one that ends the menu title "Inventario ".
  EXPECT_EQ(RefusedCombination(1, 3, 3, TemplateChoiceLists(1, texts)),
            "No es posible acumular las operaciones de Descuento 1 x Inventario .");
}

TEST(VoucherTemplateRules, LinePanel) {
  TLinePanelState p(kComprobanteVentas);
  p.AccountPicked("401001", "Ventas de Contado");
  EXPECT_TRUE(p.AceptarEnabled);
  EXPECT_TRUE(p.AccumulationChanged(1));
  EXPECT_EQ(p.Cuenta, "");
  EXPECT_EQ(p.DescripcionCuenta, "Descripción");
  EXPECT_FALSE(p.AceptarEnabled);
  EXPECT_TRUE(p.DetalleEnabled);
  p.AccumulationChanged(12);  // "Corte Z (Punto Venta)": no detail
  EXPECT_FALSE(p.DetalleEnabled);
  p.AccumulationChanged(0);
  EXPECT_FALSE(p.DetalleEnabled);
  // With accumulation 0 the argument makes no difference: a line without elements needs a general
  // account.
  p.AccountCleared(false);  // "General" without an account
  EXPECT_FALSE(p.AceptarEnabled);
  // Accumulation 5 has elements, so now the argument decides: true blocks acceptance and false
  // allows it.
  p.AccumulationChanged(5);
  p.AccountCleared(true);
  EXPECT_FALSE(p.AceptarEnabled);
  p.AccountCleared(false);
  EXPECT_TRUE(p.AceptarEnabled);
  // The account is still empty here, so a false result disables acceptance; the same result after
  // AccountPicked leaves it enabled.
  p.DetailReturned(false);
  EXPECT_FALSE(p.AceptarEnabled);
  p.AccountPicked("401001", "x");
  p.DetailReturned(false);
  EXPECT_TRUE(p.AceptarEnabled);
  // The additional payment forms' detail.
  p.FormasPagoAvailable = true;
  // 30 is the additional payment source in sales, and 29 its neighbour, which must not enable the
  // list.
  p.SourceChanged(30);
  EXPECT_TRUE(p.FormaPagoEnabled);
  p.SourceChanged(29);
  EXPECT_FALSE(p.FormaPagoEnabled);
  p.FormasPagoAvailable = false;
  // The source is set again because the flag is recomputed inside SourceChanged, not when
  // FormasPagoAvailable changes.
  p.SourceChanged(30);
  EXPECT_FALSE(p.FormaPagoEnabled);

  // Receivables: the retentions lock the source at its first entry.
  TLinePanelState r(kComprobanteCxC);
  // Starts from a source other than 0, so the lock has to move it.
  r.SourceChanged(4);
  r.OperationChanged(6);
  EXPECT_FALSE(r.OrigenEnabled);
  EXPECT_EQ(r.Origen, 0);
  r.OperationChanged(1);
  EXPECT_TRUE(r.OrigenEnabled);
  // In purchases operation 6 is no retention, so neither the source nor its enabled state changes.
  TLinePanelState s(kComprobanteCompras);
  s.SourceChanged(4);
  s.OperationChanged(6);
  EXPECT_TRUE(s.OrigenEnabled);
  EXPECT_EQ(s.Origen, 4);
}

TEST(VoucherTemplateRules, LinesAndTheirDetails) {
  std::vector<TNodoCuenta> lines(3);
  lines[0].IdRenglon = 5;
  lines[1].IdRenglon = 9;
  lines[1].Lado = 1;
  lines[2].IdRenglon = 7;
  // The first three draws collide with existing lines, in an order unlike that of the lines, and
  // 11 is the first free number.
  std::vector<std::int32_t> draws = {9, 5, 7, 11};
  std::size_t next = 0;
  EXPECT_EQ(NewLineId(lines, [&] { return draws[next++]; }), 11);
  EXPECT_EQ(CountSide(lines, 0), 2);
  EXPECT_EQ(CountSide(lines, 1), 1);
  TNodoCuenta l;
  // The blank ending the title is kept, hence the blank before the comma in the expected text.
  l.TextoOperacion = "Facturas ";
  l.TextoAcumulado = "General";
  l.TextoOrigen = "Monto Bruto";
  l.Lado = 1;
  EXPECT_EQ(LineDetailText(l), "Facturas , General, Monto Bruto, Haber");

  std::vector<TNodoParticular> details = {{5, "A", "1"}, {9, "A", "2"}, {5, "B", "3"}, {5, "A", "4"}};
  std::vector<TNodoDetalle> elements = {{"", "A", "a", "x"}, {"", "B", "b", ""}, {"", "C", "c", ""}};
  ApplyLineAccounts(elements, details, 5);
  EXPECT_EQ(elements[0].Cuenta, "4");  // the last match wins
  EXPECT_EQ(elements[1].Cuenta, "3");
  EXPECT_EQ(elements[2].Cuenta, "");
  EXPECT_EQ(DetailsFromElements(elements, 12), (std::vector<TNodoParticular>{{12, "A", "4"}, {12, "B", "3"}}));
  DropDetailsOfLine(details, 5);
  EXPECT_EQ(details, (std::vector<TNodoParticular>{{9, "A", "2"}}));
  EXPECT_EQ(DetailsOfLine(details, 9).size(), 1u);
}

TEST(VoucherTemplateRules, ElementSources) {
  struct Case {
    int Kind, Accumulation;
    TElementSource::TKind Source;
    const char* Table;
    int BuiltIn;
  };
  // Covers the cost centres at their three positions and the pairs without a source: "General",
  // position 12 in sales and position 6 in payables, one past the end of that list.
  const Case cases[] = {
      {0, 0, TElementSource::None, "", 0},          {0, 1, TElementSource::Table, "Scategoria", 0},
      {2, 3, TElementSource::Table, "Sinventario", 0}, {1, 4, TElementSource::Table, "Sclasificacion", 0},
      {0, 5, TElementSource::Table, "k7CCostos", 0}, {1, 8, TElementSource::Table, "k7CCostos", 0},
      {2, 13, TElementSource::Table, "k7CCostos", 0}, {1, 5, TElementSource::Table, "Sproveedor", 0},
      {1, 7, TElementSource::BuiltIn, "", 1},        {2, 7, TElementSource::BuiltIn, "", 2},
      {2, 8, TElementSource::Table, "SSistema", 0},  {2, 11, TElementSource::Table, "Sautorizados", 0},
      {2, 12, TElementSource::None, "", 0},          {3, 2, TElementSource::BuiltIn, "", 3},
      {3, 3, TElementSource::Table, "Sclientes", 0}, {4, 3, TElementSource::Table, "Sproveedor", 0},
      {3, 5, TElementSource::BuiltIn, "", 2},        {4, 5, TElementSource::BuiltIn, "", 1},
      {3, 8, TElementSource::Table, "Sautorizados", 0}, {4, 6, TElementSource::None, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Accumulation));
    const TElementSource s = ElementSource(c.Kind, c.Accumulation);
    EXPECT_EQ(s.Kind, c.Source);
    EXPECT_EQ(s.TableName, c.Table);
    EXPECT_EQ(s.BuiltInList, c.BuiltIn);
  }
  const TElementSource costs = ElementSource(0, 5);
  EXPECT_TRUE(costs.AccountingFolder);
  EXPECT_EQ(costs.FilterField, "MOVIMIENTO");
  EXPECT_TRUE(ElementSource(0, 1).Suffixed);
  // Warehouses have no display field, unlike the categories or the items.
  EXPECT_EQ(ElementSource(0, 2).DisplayField, "");
  const std::vector<TNodoDetalle> docs = BuiltInElements(3);
  ASSERT_EQ(docs.size(), 5u);
  // The code is the position as text, so the fifth document type has "4".
  EXPECT_EQ(docs[4].Codigo, "4");
  EXPECT_EQ(docs[4].Descripcion, "Diferencia cambiaria");
  EXPECT_EQ(BuiltInElements(2)[1].Descripcion, "Consumidor Final.");
  EXPECT_EQ(BuiltInElements(1).size(), 2u);
}

TEST(VoucherTemplateRules, DescriptionFilterAndCobranzaLabel) {
  // Dots, slashes and other punctuation disappear without a replacement, so "a/b:c*d?.CON" closes
  // up to "abcdCON".
  const std::pair<const char*, const char*> cases[] = {
      {"Ventas Contado", "Ventas Contado"}, {"..\\x", "x"}, {"a/b:c*d?.CON", "abcdCON"}, {"Año 2026", "Ao 2026"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(FilterTemplateDescription(in), out);

  os::testing::TTestFolder dir;
  // The folder is still empty, so this is the case of the missing file.
  EXPECT_EQ(ReadCobranzaLabel(dir / "SFinanciamiento.CFG"), "Gastos de Cobranza :");
  std::string record(1112, '\0');
  // The byte at 352 holds the length and the text starts at 353.
  record[352] = 8;
  record.replace(353, 8, "Cobranza");
  dir.WriteFile("SFinanciamiento.CFG", record);
  EXPECT_EQ(ReadCobranzaLabel(dir / "SFinanciamiento.CFG"), "Cobranza");
  // The length stays 8, so the label is made of blanks rather than empty and still gives the
  // fallback.
  record.replace(353, 8, "        ");
  dir.WriteFile("SFinanciamiento.CFG", record);
  EXPECT_EQ(ReadCobranzaLabel(dir / "SFinanciamiento.CFG"), "Gastos de Cobranza :");
  // 400 bytes reach past the label field but are short of a full record, so the content is
  // ignored.
  dir.WriteFile("SFinanciamiento.CFG", std::string(400, 'x'));
  EXPECT_EQ(ReadCobranzaLabel(dir / "SFinanciamiento.CFG"), "Gastos de Cobranza :");
}

}  // namespace
}  // namespace tarvel::maintenance
