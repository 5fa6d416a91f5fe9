/*
 * Checks the rules that turn the sales report form's choices into a report request, and then the
 * byte block that carries the request. The rule tests feed tables of inputs to free functions and
 * share no state. The block test takes one base set of choices, lets each case change a fresh
 * copy, fills a new block from it and reads the slots back by offset.
 */
#include "app/reports/core/SalesReportBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarvel::reports {
namespace {

namespace S = SalesBlock;

// The cases fill TUserRestrictionInput by position, so reordering its fields would change their
// meaning. The first flag selects the daily rule. Without it the fifth value, the permission,
// decides between the logged-in user and the filter's three strings after it. With it the ninth
// value, the user row being shown, decides, and the last three strings are used.
TEST(SalesReportRulesTest, UserRestrictionOfEachReport) {
  struct TCase {
    const char* Name;
    TUserRestrictionInput In;
    TUserRestriction Out;
  } cases[] = {
      {"no permission: own name and code whatever the filter held",
       {false, "7", "Ana", "Usuario :", false, "", "Pedro", "9", false, "", "", ""},
       {"Usuario :", "Ana", "7"}},
      {"permission, a user picked in the filter",
       {false, "7", "Ana", "Usuario :", true, "Usuario : ", "Pedro", "9", false, "", "", ""},
       {"Usuario : ", "Pedro", "9"}},
      {"permission, the filter's box emptied: no restriction although the code is held",
       {false, "7", "Ana", "Usuario :", true, "Usuario : ", "", "9", false, "", "", ""},
       {"Usuario : ", "", ""}},
      {"nobody logged in", {false, "", "", "Usuario :", false, "", "", "", false, "", "", ""}, {"", "", ""}},
      {"daily, no permission: own user",
       {true, "7", "Ana", "Usuario :", false, "", "", "", false, "", "", ""},
       {"Usuario :", "Ana", "7"}},
      {"daily, the user row shown, nobody picked",
       {true, "7", "Ana", "Usuario :", false, "", "", "", true, "Usuario : ", "", ""},
       {"Usuario : ", "", ""}},
      {"daily, the user row shown, a user picked",
       {true, "7", "Ana", "Usuario :", false, "", "", "", true, "Usuario : ", "Pedro", "9"},
       {"Usuario : ", "Pedro", "9"}},
      {"daily, nobody logged in", {true, "", "", "Usuario :", false, "", "", "", false, "Usuario : ", "", ""},
       {"", "", ""}},
  };
  for (const TCase& c : cases) {
    // The name decides whether a picked user counts: with an empty name and code "9" still held,
    // the expected code is empty too.
    const TUserRestriction r = ResolveUserRestriction(c.In);
    EXPECT_EQ(r.Caption, c.Out.Caption) << c.Name;
    EXPECT_EQ(r.Name, c.Out.Name) << c.Name;
    EXPECT_EQ(r.Code, c.Out.Code) << c.Name;
  }
}

TEST(SalesReportRulesTest, DailyDatesHoursAndReportNumbers) {
  struct TDates {
    std::string Desde, Hasta;
    bool Fiscal;
    std::string WantDesde, WantHasta;
  } dates[] = {
      {"15/06/2026", "30/06/2026", false, "15/06/2026", "15/06/2026"},
      {"", "30/06/2026", false, "01/01/2026", "01/01/2026"},
      {"15/06/2026", "", true, "15/06/2026", "31/12/2026"},
      {"15/06/2026", "20/06/2026", true, "15/06/2026", "20/06/2026"},
  };
  // Each row is copied because CompleteDailyDates rewrites both dates in place. Without the fiscal
  // flag the end follows the start, so 15/06 to 30/06 becomes 15/06 alone. With the flag a given
  // end is kept and an empty one takes the last argument, 31/12/2026.
  for (TDates d : dates) {
    CompleteDailyDates(d.Desde, d.Hasta, d.Fiscal, "01/01/2026", "31/12/2026");
    EXPECT_EQ(d.Desde, d.WantDesde);
    EXPECT_EQ(d.Hasta, d.WantHasta);
  }
  // Hour and minute are capped separately at 12 and 59, so "15:75" gives "12:59". The text is read
  // by position: " 7: 5" becomes "07:05", while the shorter "7:5" falls back to "00:00", as
  // letters and an empty text do.
  const std::pair<const char*, const char*> hours[] = {
      {"15:75", "12:59"}, {"08:30", "08:30"}, {"", "00:00"}, {"7:5", "00:00"}, {" 7: 5", "07:05"},
      {"12:60", "12:59"}, {"ab:cd", "00:00"}};
  for (const auto& [typed, left] : hours) EXPECT_EQ(NormalizeHour(typed), left) << typed;
  // A blank is refused as a key although NormalizeHour reads blanks inside a text. Code 8 is
  // Backspace, which must pass or a typed hour could not be corrected.
  for (char32_t k : {U'a', U'Z', U'-', U' '}) EXPECT_FALSE(HourKeyAccepted(k));
  for (char32_t k : {U'0', U'9', U':', U'.', char32_t(8)}) EXPECT_TRUE(HourKeyAccepted(k));
  EXPECT_EQ(HourRangeText("08:30", "A.M.", "06:00", "P.M."), "@08:30A.M.-06:00P.M.");
  // The second argument is the format: report 4 becomes 13 or 15 under formats 1 and 2 and has no
  // number under 3. Format 0 keeps the report's own number.
  EXPECT_EQ(SalesReportNumber(4, 0), 4);
  EXPECT_EQ(SalesReportNumber(4, 1), 13);
  EXPECT_EQ(SalesReportNumber(4, 2), 15);
  EXPECT_EQ(SalesReportNumber(4, 3), std::nullopt) << "a designed format runs nothing";
  EXPECT_EQ(SalesReportNumber(7, 0), 7);
  EXPECT_EQ(SalesReportNumber(2, 0), 2);
}

TEST(SalesReportRulesTest, OfferedTypesByGroupAndCounters) {
  // A counter still at 1 means that kind of document was never issued, which takes its type off
  // the offer. Invoices and returns stay on offer even then. Group 0 offers just invoices,
  // layaways and returns although these counters are above 1.
  const TDocumentCounters never{1, 1, 1, 1, 1}, numbered{5, 2, 3, 4, 6};
  //                          quote inv  batch lay  note  order ret
  using A = std::array<bool, kSalesTypeCount>;
  EXPECT_EQ(OfferedSalesTypes(3, numbered), (A{true, true, true, true, true, true, true}));
  EXPECT_EQ(OfferedSalesTypes(3, never), (A{false, true, false, false, false, false, true}));
  EXPECT_EQ(OfferedSalesTypes(0, numbered), (A{false, true, false, true, false, false, true}));
}

TEST(SalesReportRulesTest, FilterRowsOfEachKind) {
  TFilterData all;
  all.Clientes = all.Autorizados = all.AutorizadosTool = all.Depositos = all.Vendedores = all.VendedorCaption =
      all.Zonas = all.ZonaCaption = all.Tarjetas = all.PermisoUsuario = all.UsuarioConectado = true;
  all.Parametros = 3;
  struct TCase {
    bool Purchases;
    int Kind;
    // categories items clients suppliers authorised warehouses sellers zones cards user centre class series
    const char* Rows;
    bool Agrupar;
  } cases[] = {
      {false, 0, "0010111111011", true},  {false, 1, "1111011001010", false}, {false, 2, "1111111111010", true},
      {false, 3, "0010111111011", true},  {false, 4, "0010011111010", false}, {true, 0, "0001010001010", true},
      {true, 1, "1101010001010", false},  {true, 2, "1101010001010", true},   {true, 3, "0001010001010", true},
      {true, 4, "0001010001010", false},  {true, 5, "0001010001010", false},
  };
  for (const TCase& c : cases) {
    // One digit for each row, in the order of the comment in TCase: sales kind 0 gives
    // "0010111111011", so categories, items, suppliers and cost centre are hidden.
    const TFilterLayout l = FilterRows(c.Purchases, c.Kind, all);
    std::string rows;
    for (bool b : l.Shown) rows += b ? '1' : '0';
    EXPECT_EQ(rows, c.Rows) << (c.Purchases ? "purchases " : "sales ") << c.Kind;
    EXPECT_EQ(l.Agrupar, c.Agrupar) << (c.Purchases ? "purchases " : "sales ") << c.Kind;
  }
  // Kind 1: authorised persons, zones, cards, cost centre and series rows
  // and the grouping box hidden; the window loses 85 % of it.
  const TFilterLayout k1 = FilterRows(false, 1, all);
  const int hidden = FilterHiddenHeight(k1, 21, 150);
  EXPECT_EQ(hidden, 5 * 30 + 150);
  EXPECT_EQ(FilterShrink(hidden), 255);
  // Tables without records hide their rows.
  TFilterData none;
  none.Depositos = true;
  const TFilterLayout empty = FilterRows(false, 2, none);
  EXPECT_FALSE(empty.Shown[kRowClientes]);
  EXPECT_FALSE(empty.Shown[kRowVendedores]);
  EXPECT_TRUE(empty.Shown[kRowDepositos]);
}

TEST(SalesReportRulesTest, SeriesListEndsWithTodas) {
  // Series "0" is listed as "<Ninguna>". Alone it is the selection; once another series exists,
  // "Todas" is added last and selected, here index 3 of four entries.
  EXPECT_EQ(SeriesList({"0"}).Items, std::vector<std::string>{"<Ninguna>"});
  EXPECT_EQ(SeriesList({"0"}).Selected, 0);
  const TSeriesList s = SeriesList({"0", "A", "B"});
  EXPECT_EQ(s.Items, (std::vector<std::string>{"<Ninguna>", "A", "B", "Todas"}));
  EXPECT_EQ(s.Selected, 3);
  for (int code : {3, 4, 8, 11, 12}) EXPECT_TRUE(GroupingAllowsSubtotals(code)) << code;
  for (int code : {0, 1, 2, 9, 10}) EXPECT_FALSE(GroupingAllowsSubtotals(code)) << code;
}

// Starting point of the block cases, without hour range, currency, classification or user
// restriction. A value changed here shifts the expectations of the cases that do not set it
// themselves.
TSalesReportChoices BaseChoices() {
  TSalesReportChoices c;
  c.ExportName = "ReporteVta";
  c.Caption = "General de Ventas ";
  c.TypeCaptions = {"Presupuestos ", "Facturas ", "Facturas en Lote ", "Apartados ", "Notas de Entrega ",
                    "Pedidos ", "Devoluciones "};
  // The ticks are in the form's order, at 1 and 6. The block has its own order with invoices and
  // returns first, which is why Tipos is expected as "1100000".
  c.TypeChecked = {false, true, false, false, false, false, true};
  c.FechaDesde = "01/01/2026";
  c.FechaHasta = "31/12/2026";
  c.CaptionAgrupado = "Detallar cada transacción";
  c.Status = {false, false, true, false};
  return c;
}

TEST(SalesReportBlockTest, SlotsOfEachChoice) {
  struct TCase {
    const char* Name;
    std::function<void(TSalesReportChoices&)> Change;
    std::vector<std::pair<std::size_t, std::string>> Texts;
    std::vector<std::pair<std::size_t, std::int64_t>> Numbers;  // bytes; 32-bit at 19242 and 21806
    std::vector<std::size_t> Kept;                               // slots the library's bytes stay in
  } cases[] = {
      {"invoices and returns alone",
       [](TSalesReportChoices&) {},
       {{S::Tipos, "1100000"}, {S::TiposTexto, "Facturas  Devoluciones      "}, {S::Agrupado, "1"},
        {S::CaptionAgrupado, "Detallar cada transacción"}, {S::Status, "0010"}, {S::Cero, "0"},
        {S::Moneda, ""}, {S::Clasificacion, ""}, {S::TipoUtilidad, "0"}, {S::AbreND, "N/D"},
        {S::TiposCaptions, "Facturas \tDevoluciones \tApartados \tPresupuestos \tPedidos \tFacturas en Lote "
                           "\tNotas de Entrega \t"}},
       {{S::Fiscal, 20}, {S::MonedaCodigo, 0}},
       {S::Serie, S::ClasificacionCodigo}},
      {"a card erased with Backspace, a warehouse erased the same way",
       [](TSalesReportChoices& c) {
         // Both names are empty with their codes still held. The card's code must go out empty
         // with its name, whereas the warehouse keeps code "1"; the two follow different rules.
         c.Tarjeta = "";
         c.TarjetaCodigo = "02";
         c.Deposito = "";
         c.DepositoCodigo = "1";
       },
       {{S::Tarjeta, ""}, {S::TarjetaCodigo, ""}, {S::Deposito, ""}, {S::DepositoCodigo, "1"}},
       {},
       {}},
      {"a card kept",
       [](TSalesReportChoices& c) {
         c.Tarjeta = "VISA";
         c.TarjetaCodigo = "02";
       },
       {{S::Tarjeta, "VISA"}, {S::TarjetaCodigo, "02"}},
       {},
       {}},
      {"the hour range replaces the suppliers caption",
       [](TSalesReportChoices& c) {
         c.CaptionProveedores = "Proveedores : ";
         c.HorasShown = true;
         c.HoraInicio = "08:30";
         c.HoraFinal = "06:00";
         c.HoraFinalHalf = "P.M.";
       },
       {{S::ProveedoresHoras, "@08:30A.M.-06:00P.M."}},
       {},
       {}},
      {"no hour range: the suppliers caption",
       [](TSalesReportChoices& c) { c.CaptionProveedores = "Proveedores : "; },
       {{S::ProveedoresHoras, "Proveedores : "}},
       {},
       {}},
      {"currency, series, classification, no grouping radio",
       [](TSalesReportChoices& c) {
         c.MonedaActiva = true;
         c.MonedaCodigo = 2;
         c.Moneda = "Dólar";
         c.Expresar = true;
         c.Serie = "Todas";
         c.ConClasificacion = true;
         c.ClasificacionTexto = "General";
         c.ClasificacionCodigo = 4;
         c.Agrupado = 0;
       },
       {{S::Moneda, "Dólar"}, {S::Serie, "Todas"}, {S::Clasificacion, "General"}, {S::Agrupado, "0"}},
       {{S::MonedaCodigo, 2}, {S::Expresar, 1}, {S::ClasificacionCodigo, 4}},
       {S::CaptionAgrupado}},
      {"the user restriction",
       [](TSalesReportChoices& c) { c.Usuario = {"Usuario :", "Ana", "7"}; },
       {{S::CaptionUsuario, "Usuario :"}, {S::UsuarioNombre, "Ana"}, {S::UsuarioCodigo, "7"}},
       {},
       {}},
  };
  for (const TCase& c : cases) {
    // Zeros could not tell an untouched slot from one written as empty, so the memory starts as
    // 0xAB. The block works directly on this vector, which must therefore outlive it.
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize, 0xAB);
    suite::TRegDllData block(bytes.data());
    TSalesReportChoices choices = BaseChoices();
    c.Change(choices);
    TSessionBlockValues values;
    values.CodigoUsuario = "7";
    values.NombreUsuario = "Ana";
    FillSalesBlock(block, values, choices);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(block.ReadText(offset), text) << c.Name << " at " << offset;
    for (const auto& [offset, value] : c.Numbers) {
      const std::int64_t got = (offset == S::MonedaCodigo || offset == S::ClasificacionCodigo)
                                   ? block.ReadInt32(offset)
                                   : block.ReadByte(offset);
      EXPECT_EQ(got, value) << c.Name << " at " << offset;
    }
    for (std::size_t offset : c.Kept) EXPECT_EQ(bytes[offset], 0xAB) << c.Name << " at " << offset;
    // Holds for each case: the session's user goes into its own slot even without a user
    // restriction, and the options text is 30 characters long.
    EXPECT_EQ(block.ReadText(suite::RegDllDataLayout::CodigoUsuario), "7");
    EXPECT_EQ(block.ReadText(S::Opciones).size(), 30u);
  }
}

}  // namespace
}  // namespace tarvel::reports
