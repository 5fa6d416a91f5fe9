// The record functions of the preliminary voucher, one table of cases per
// kind of template, exact to the cent.

#include "app/maintenance/core/PreliminaryRecords.h"
#include "app/maintenance/core/PreliminaryVoucher_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvel::maintenance {
namespace {

// Dates are day serials held as doubles, so whole days are added with plain arithmetic and
// compared with plain >= and <=.
constexpr double kDay = 40603;  // 01/03/2011
// The end date is inclusive: kDay + 30 is 31 March, the last day of the same month. Cases dated
// kLastDay must count and cases dated kLastDay + 1 must not.
constexpr double kLastDay = kDay + 30;

using PrelimLine = testing::TOneLine;

// Both getters return references to the members, so a source has to stay alive while the
// calculator works on its record. Tests fill the members directly before they run the record.
struct PrelimSource : IPreliminaryOperationSource {
  TPreliminaryPayments Pagos{};
  std::vector<TPreliminaryRow> Renglones;
  const TPreliminaryPayments& Payments() override { return Pagos; }
  const std::vector<TPreliminaryRow>& Rows() override { return Renglones; }
};

// Clase defaults to 0, an ordinary payment. Additional forms pass 1 as the third argument, because
// a kind alone does not set the two apart.
TPreliminaryPayment PrelimPay(int Tipo, double Monto, std::uint8_t Clase = 0, std::string Codigo = {},
                              bool Clasificada = false) {
  TPreliminaryPayment p;
  p.Tipo = Tipo;
  p.Monto = Monto;
  p.Clase = Clase;
  p.Codigo = std::move(Codigo);
  p.Clasificada = Clasificada;
  return p;
}

// The two prices equal the cost, so a row is worth Cantidad x Costo whether a case reads costs or
// prices: 2 units at 25 give 50.
TPreliminaryRow PrelimRow(std::string Codigo, std::string Deposito, double Cantidad, double Costo) {
  TPreliminaryRow r;
  r.Codigo = std::move(Codigo);
  r.Deposito = std::move(Deposito);
  // Built from r.Deposito because the parameter was moved from on the line above. A test that
  // changes Deposito later leaves the old cost centre in place.
  r.CentroCosto = "CC" + r.Deposito;
  r.Cantidad = Cantidad;
  r.CostoOperacion = Costo;
  r.PrecioSinDescuento = r.PrecioConDescuento = Costo;
  return r;
}

// Fixed answers in place of the tables: items A1 and A2 share one category and any other item
// falls in the second. Only client C1 has a type; the others get "0", the value for none.
TPreliminaryLookups PrelimLookups() {
  TPreliminaryLookups l;
  l.Categoria = [](const std::string& item) { return item == "A1" || item == "A2" ? std::string("CAT-A") : "CAT-B"; };
  l.TipoProveedor = [](const std::string&) { return std::string("1"); };
  l.TipoCliente = [](const std::string& c) { return c == "C1" ? std::string("2") : "0"; };
  l.ZonaCliente = [](const std::string&) { return std::string("Z1"); };
  return l;
}

// Removes binary noise before the exact comparisons, yet still shows a broken remainder rule: a
// leftover of 0.009 that should have become 0 would round to 0.01 and fail.
double Cents(double v) { return std::round(v * 100.0) / 100.0; }

// The line's amount and the element amounts by code, to the cent.
void ExpectPrelimAmounts(const TPreliminaryResult& Result, double Linea, const std::vector<double>& Elementos) {
  // The templates used here have one line, so its amount is at index 0. This is what stays on the
  // general account after the elements took their shares, not the record's full amount.
  EXPECT_EQ(Cents(Result.Lines[0]), Linea);
  // ASSERT rather than EXPECT: with a different size the loop below could read past the end of
  // Details. Amounts are matched by position, in the order of the line's element codes.
  ASSERT_EQ(Result.Details.size(), Elementos.size());
  for (std::size_t i = 0; i < Elementos.size(); ++i) EXPECT_EQ(Cents(Result.Details[i]), Elementos[i]);
}

// Runs one operation with its rows and payments through a one-line
// template of Kind and checks its amounts.
void ExpectPrelimOperation(int Kind, const PrelimLine& Line, int Filtro, const TPreliminaryOperation& Op,
                           const std::vector<TPreliminaryRow>& Rows, const std::vector<TPreliminaryPayment>& Pagos,
                           double Linea, const std::vector<double>& Elementos) {
  PrelimSource src;
  src.Renglones = Rows;
  // The payments array has ten fixed entries, so a case may give at most ten. Entries it does not
  // give keep amount 0 and add nothing to a sum.
  for (std::size_t i = 0; i < Pagos.size(); ++i) src.Pagos[i] = Pagos[i];
  TPreliminarySettings S;
  // The classification that stands for the system's own. Purchase cases expect the key "9" when it
  // replaces the classification of the operation, which is "4" there.
  S.ClasificacionRetencion = "9";
  // The calculator holds a reference to the template, so this must be a named object that outlives
  // it; a temporary passed to the constructor would leave the reference dangling.
  const TPlantillaComprobante p = testing::OneLineTemplate(Kind, Line, Filtro);  // the calculator keeps it
  TPreliminaryCalculator calc(p, kDay, kLastDay, S, PrelimLookups());
  calc.Operation(Op, src);
  ExpectPrelimAmounts(calc.Result(), Linea, Elementos);
}

// ---- inventory

TPreliminaryOperation PrelimStock(int Tipo, double Costo, double Fecha = kDay + 5) {
  // The defaults pass the date, status and visibility tests, so a case that expects 0 gets it from
  // the one thing it changes.
  TPreliminaryOperation o;
  o.Tipo = Tipo;
  o.TotalCosto = Costo;
  o.Fecha = Fecha;
  o.Status = 1;
  o.Clasificacion = "3";
  return o;
}

// Checks which operations a line accepts and how its amount is split among keys taken from the
// rows or the header. A is the header's total cost; the shares come from the rows, so the two need
// not agree and the difference stays on the general account.
TEST(PreliminaryRecords, Inventory) {
  struct Case {
    const char* Name;
    PrelimLine Line;
    TPreliminaryOperation Op;
    std::vector<TPreliminaryRow> Rows;
    double Linea;
    std::vector<double> Elementos;
  };
  TPreliminaryOperation voided = PrelimStock(2, 80);
  voided.Status = 2;
  TPreliminaryOperation hidden = PrelimStock(2, 80);
  hidden.Visible = false;
  // Cost -30 with quantity 5 tells the two readings apart: as a row of type 4 it counts 30 once,
  // not 150. With the other row's 2 x 20 = 40, the elements take 70 of 190 and the general account
  // keeps 120.
  TPreliminaryRow adjustment = PrelimRow("A1", "1", 5, -30);
  adjustment.TipoOperacion = 4;  // carries its total cost
  // A line reads as its type, its accumulation (0 is General), its amount source, then the general
  // account and the element codes. In the first category case the rows give 2 x 25 = 50 and 1 x 50
  // = 50; 100.009 - 100 = 0.009 is within 0.01, so the general account gets 0 instead of a stray
  // cent.
  const std::vector<Case> cases = {
      {"negative adjustment -150 posts 150", {4, 0, 0}, PrelimStock(4, -150), {}, 150, {}},
      {"negative adjustment line ignores a positive one", {4, 0, 0}, PrelimStock(4, 150), {}, 0, {}},
      {"positive adjustment", {3, 0, 0}, PrelimStock(4, 150), {}, 150, {}},
      {"charges take type 2", {0, 0, 0}, PrelimStock(2, 80), {}, 80, {}},
      {"discharges take type 3", {1, 0, 0}, PrelimStock(3, 80), {}, 80, {}},
      {"transfers take type 1", {2, 0, 0}, PrelimStock(1, 80), {}, 80, {}},
      {"charges skip type 3", {0, 0, 0}, PrelimStock(3, 80), {}, 0, {}},
      {"dated on the end date counts", {0, 0, 0}, PrelimStock(2, 80, kLastDay), {}, 80, {}},
      {"dated the day after does not", {0, 0, 0}, PrelimStock(2, 80, kLastDay + 1), {}, 0, {}},
      {"dated on the start date counts", {0, 0, 0}, PrelimStock(2, 80, kDay), {}, 80, {}},
      {"voided left out", {0, 0, 0}, voided, {}, 0, {}},
      {"hidden left out", {0, 0, 0}, hidden, {}, 0, {}},
      {"every category with an account: 0 within 0.01 on the general account",
       {0, 1, 0, "1101", {"CAT-A", "CAT-B"}}, PrelimStock(2, 100.009),
       {PrelimRow("A1", "1", 2, 25), PrelimRow("B1", "1", 1, 50)}, 0, {50, 50}},
      {"a category without an account leaves its share on the general account", {0, 1, 0, "1101", {"CAT-A"}},
       PrelimStock(2, 100), {PrelimRow("A1", "1", 2, 25), PrelimRow("B1", "1", 1, 50)}, 50, {50}},
      {"no general account posts through the elements only", {0, 1, 0, "", {"CAT-A"}}, PrelimStock(2, 100),
       {PrelimRow("A1", "1", 2, 25), PrelimRow("B1", "1", 1, 50)}, 0, {50}},
      {"negative adjustment by warehouse: rows negated, an adjustment row carries its total",
       {4, 2, 0, "1101", {"1", "2"}}, PrelimStock(4, -190), {adjustment, PrelimRow("A2", "2", 2, -20)}, 120, {30, 40}},
      {"items", {0, 3, 0, "1101", {"B1"}}, PrelimStock(2, 100),
       {PrelimRow("A1", "1", 2, 25), PrelimRow("B1", "1", 1, 50)}, 50, {50}},
      {"classification is a header key", {0, 4, 0, "1101", {"3"}}, PrelimStock(2, 100), {}, 0, {100}},
      {"cost centres", {0, 5, 0, "1101", {"CC2"}}, PrelimStock(2, 100),
       {PrelimRow("A1", "1", 2, 25), PrelimRow("B1", "2", 1, 50)}, 50, {50}},
  };
  for (const Case& c : cases) {
    // The checks run inside helpers, so without the trace a failure would give the helper's line
    // but not the case that caused it.
    SCOPED_TRACE(c.Name);
    ExpectPrelimOperation(kComprobanteInventario, c.Line, 0, c.Op, c.Rows, {}, c.Linea, c.Elementos);
  }
}

// ---- purchases

TPreliminaryOperation PrelimPurchase(double Factor = 1) {
  // Both currencies are "1", so payments are multiplied by Factor unless a case changes one of
  // them. The supplier and classification are set because some lines use them as header keys.
  TPreliminaryOperation o;
  o.Tipo = 6;
  o.Status = 1;
  o.Fecha = kDay + 3;
  o.Factor = Factor;
  o.Moneda = o.MonedaPago = "1";
  o.Responsable = "P1";
  o.Clasificacion = "4";
  return o;
}

TEST(PreliminaryRecords, Purchases) {
  // Factor 2 makes a forgotten conversion visible: the base of 1,000 must post 2,000 and the tax
  // of 120 must post 240.
  TPreliminaryOperation taxed = PrelimPurchase(2);
  taxed.TotalBruto = 1000;
  taxed.Base1 = 1000;
  taxed.Impuesto1 = 120;
  // The base of 900 is already net of the discount. Dividing by 1 - 100/1,100 brings it back to
  // 990 before the discount, and the exempt part is what remains of the gross 1,100, which is 110.
  TPreliminaryOperation discounted = PrelimPurchase();
  discounted.TotalBruto = 1100;
  discounted.Descuento1 = 100;
  discounted.Base1 = 900;
  discounted.Impuesto1 = 108;
  // The header tax is one cent below the sum of the rounded shares: 1.01 x 3 = 3.03 against 3.02.
  // The last row takes 3.02 - 2.02 = 1.00, so the shares add up to the header and nothing is left
  // on the general account.
  TPreliminaryOperation threeRows = PrelimPurchase();
  threeRows.Impuesto1 = 3.02;
  std::vector<TPreliminaryRow> taxRows(3, PrelimRow("A1", "1", 1, 8.375));
  // 1.005 has no exact binary form and Cents alone would turn it into 1.00. The expected 1.01
  // therefore has to come from the calculator's own half-up rounding.
  for (TPreliminaryRow& r : taxRows) r.Impuesto1 = 1.005;
  // Separate warehouses give each row its own detail entry; in a shared one the shares would be
  // summed and the missing cent could not be placed.
  taxRows[1].Deposito = "2";
  taxRows[2].Deposito = "3";
  // The discount of 10 at factor 3 gives 30. It belongs to the header, so it must go out once and
  // not once per row: warehouse "1" has no entry in the case, "2" takes all 30 and "3" gets 0.
  TPreliminaryOperation freightDisc = PrelimPurchase(3);
  freightDisc.Descuento1 = 10;
  // Priced in currency "2" but paid in "1": the payment of 500 is already in local money, and
  // applying factor 4 again would give 2,000.
  TPreliminaryOperation foreign = PrelimPurchase(4);
  foreign.Moneda = "2";
  TPreliminaryOperation returned = PrelimPurchase();
  returned.Tipo = 7;
  returned.TotalCosto = 40;
  // The open balance is what the filters look at: filter 1 (cash) drops this purchase and filter 2
  // (credit) keeps it. Cost and balance are both 40, so the cases that read the balance expect 40
  // as well.
  TPreliminaryOperation onCredit = PrelimPurchase();
  onCredit.TotalCosto = 40;
  onCredit.Saldo = 40;
  // The freight of 5 differs from the balance of 40, so reading the wrong header field for source
  // 8 shows at once.
  TPreliminaryOperation owedWithFreight = onCredit;
  owedWithFreight.Flete = 5;
  const std::vector<TPreliminaryRow> warehouses = {PrelimRow("A1", "1", 1, 10), PrelimRow("A2", "2", 1, 10),
                                                   PrelimRow("A3", "3", 1, 10)};
  struct Case {
    const char* Name;
    PrelimLine Line;
    TPreliminaryOperation Op;
    std::vector<TPreliminaryRow> Rows;
    std::vector<TPreliminaryPayment> Pagos;
    double Linea;
    std::vector<double> Elementos;
    // Last and with a default, so that cases without a filter can leave it out of their
    // initializer.
    int Filtro = 0;
  };
  // Retentions are payments of kind 4, and each goes to the entry of its own code: 15 to R1 and 5
  // to R2, while the 80 of kind 0 is no part of the amount. When classification is the key for
  // another source, the last kind-4 entry decides: if it is classified the key is "9", and if an
  // unclassified one follows, the operation's "4" is used.
  const std::vector<Case> cases = {
      {"taxed purchases: 1,000 x f", {0, 0, 1}, taxed, {}, {}, 2000, {}},
      {"tax 1 x f", {0, 0, 6}, taxed, {}, {}, 240, {}},
      {"discounted taxed purchases: 900 / (1 - 100/1,100) = 990", {0, 0, 1}, discounted, {}, {}, 990, {}},
      {"discounted exempt purchases: 1,100 - 990", {0, 0, 2}, discounted, {}, {}, 110, {}},
      {"three rounded tax shares give the last row 0.01 less", {0, 2, 6, "1101", {"1", "2", "3"}}, threeRows,
       taxRows, {}, 0, {1.01, 1.01, 1.00}},
      {"\"Descuento 1\" by warehouse: once, to the first row with an account", {0, 2, 3, "1101", {"2", "3"}},
       freightDisc, warehouses, {}, 0, {30, 0}},
      {"\"Descuento 1\" by cost centre: 0 to the elements, all on the general account",
       {0, 8, 3, "1101", {"CC1", "CC2"}}, freightDisc, warehouses, {}, 30, {0, 0}},
      {"foreign currency paid in local currency: payments with factor 1", {0, 0, 10}, foreign, {},
       {PrelimPay(0, 500)}, 500, {}},
      {"same currency: payments with the factor", {0, 0, 10}, PrelimPurchase(4), {}, {PrelimPay(0, 500)}, 2000, {}},
      {"returns are not negated", {1, 0, 0}, returned, {}, {}, 40, {}},
      {"cash filter leaves out a balance", {0, 0, 0}, onCredit, {}, {}, 0, {}, 1},
      {"credit filter keeps a balance", {0, 0, 0}, onCredit, {}, {}, 40, {}, 2},
      {"retentions by classification: each entry to its own code",
       {0, 4, 14, "1101", {"R1", "R2"}}, PrelimPurchase(), {},
       {PrelimPay(4, 15, 0, "R1"), PrelimPay(4, 5, 0, "R2"), PrelimPay(0, 80)}, 0, {15, 5}},
      {"additional forms of the line's code", {0, 0, 17, "1101", {}, 12}, PrelimPurchase(), {},
       {PrelimPay(12, 30, 1), PrelimPay(13, 99, 1), PrelimPay(0, 7)}, 30, {}},
      {"suppliers are a header key", {0, 5, 8, "1101", {"P1"}}, onCredit, {}, {}, 0, {40}},
      {"the balance by warehouse gives the balance, not the freight", {0, 2, 8, "1101", {"2"}}, owedWithFreight,
       warehouses, {}, 0, {40}},
      {"classification: the system's when the last retention entry is classified", {0, 4, 8, "1101", {"9", "4"}},
       onCredit, {}, {PrelimPay(4, 5, 0, "R1", true)}, 0, {40, 0}},
      {"classification: the operation's otherwise", {0, 4, 8, "1101", {"9", "4"}}, onCredit, {},
       {PrelimPay(4, 5, 0, "R1", true), PrelimPay(4, 5, 0, "R2")}, 0, {0, 40}},
      {"supplier types from the supplier", {0, 7, 8, "1101", {"1"}}, onCredit, {}, {}, 0, {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectPrelimOperation(kComprobanteCompras, c.Line, c.Filtro, c.Op, c.Rows, c.Pagos, c.Linea, c.Elementos);
  }
}

// The same entries go through both sums, since the code numbers differ between them: code 5 means
// kind 4 for an operation (7) but kind 5 for a document (300), and an operation reaches kind 5
// through code 50.
TEST(PreliminaryRecords, PaymentSums) {
  TPreliminaryPayments p{};
  p[0] = PrelimPay(0, 100);
  p[1] = PrelimPay(1, 50);
  p[2] = PrelimPay(4, 7);
  p[3] = PrelimPay(5, 300);
  p[4] = PrelimPay(7, 11);
  p[5] = PrelimPay(83, 3);
  p[6] = PrelimPay(44, 9);
  // Class 1 keeps this entry out of the ordinary codes. It counts in an operation's grand total
  // and in AdditionalPayments, but not in a document's total.
  p[7] = PrelimPay(12, 20, 1);
  // The negative amount separates the totals: operations add everything, 500 + 20 - 24 + 0 = 496
  // with the entries as given, while documents skip the negative and the class-1 entry and reach
  // 480.
  p[8] = PrelimPay(0, -4);
  struct Case {
    int Codigo;
    double Operacion, Documento;
  };
  // Operations: 0 takes every entry (the negative one too); documents:
  // kinds 4, 7 and unknown count for "Total Cancelado" only.
  for (const Case& c : std::vector<Case>{{0, 496, 480},
                                         {1, 100, 100},
                                         {2, 50, 50},
                                         {5, 7, 300},
                                         {50, 300, 0},
                                         {7, 11, 0},
                                         {83, 3, 0},
                                         {44, 0, 0}}) {
    SCOPED_TRACE(c.Codigo);
    // Exact equality holds because the amounts are whole numbers, which doubles add without error.
    EXPECT_EQ(OperationPayments(p, c.Codigo), c.Operacion);
    EXPECT_EQ(DocumentPayments(p, c.Codigo), c.Documento);
  }
  EXPECT_EQ(AdditionalPayments(p, 12), 20);
  EXPECT_EQ(AdditionalPayments(p, 13), 0);
}

// ---- sales

TPreliminaryOperation PrelimSale(int Tipo = 11, int Status = 1) {
  // Type 11 with status 1 is the ordinary sale of these cases. A lay-away is type 14, and status 5
  // marks it voided.
  TPreliminaryOperation o;
  o.Tipo = Tipo;
  o.Status = Status;
  o.Fecha = kDay + 10;
  o.Factor = 1;
  o.Moneda = o.MonedaPago = "1";
  return o;
}

// Covers the change given back, lay-aways, header amounts against row amounts, and keys taken from
// the client or the seller. The cases share one set of rows, so a case without element codes must
// be unaffected by them.
TEST(PreliminaryRecords, Sales) {
  TPreliminaryOperation change = PrelimSale();
  change.TotalBruto = 100;
  // The change is taken off both the cash and the total paid: 120 - 20 = 100, and 120 + 30 - 20 =
  // 130.
  change.Vuelto = 20;
  // The three header amounts differ, so a mixed-up source shows. Each goes whole to warehouse "2",
  // the first row with an entry, and the later row gets 0.
  TPreliminaryOperation warehouse = PrelimSale();
  warehouse.Descuento1 = 12;
  warehouse.Flete = 8;
  warehouse.FinIntereses = 5;
  std::vector<TPreliminaryRow> rows = {PrelimRow("A1", "1", 1, 10), PrelimRow("A2", "2", 2, 10),
                                       PrelimRow("A3", "3", 3, 10)};
  // This cost is per unit, so cost of sales is split by quantity: 2 x 4 = 8 for warehouse "2" and
  // 3 x 4 = 12 for "3".
  for (TPreliminaryRow& r : rows) r.CostoVentas = 4;
  // Only this row has a seller with a detail entry. Its 2 x 10 = 20 goes there and the other 40 of
  // the sale's 60 stays on the general account.
  rows[1].Vendedor = "V2";
  TPreliminaryOperation financed = PrelimSale();
  financed.FinIntereses = 5;
  financed.FinManejo = 2;
  financed.FinCobranza = 1;
  TPreliminaryOperation clientSale = PrelimSale();
  // Matches the rows' total of 10 + 20 + 30, so the seller split leaves a remainder that the rows
  // explain.
  clientSale.TotalBruto = 60;
  clientSale.Responsable = "C1";
  struct Case {
    const char* Name;
    PrelimLine Line;
    TPreliminaryOperation Op;
    std::vector<TPreliminaryPayment> Pagos;
    double Linea;
    std::vector<double> Elementos;
  };
  // The lay-away operations are built by lambdas called on the spot, since each is used once. The
  // same voided lay-away is run against line types 2 and 1, and must count in the first and give 0
  // in the second.
  const std::vector<Case> cases = {
      {"cash of a sale of 100 paid with 120: the change of 20 is not cash", {0, 0, 14}, change,
       {PrelimPay(0, 120)}, 100, {}},
      {"paid total less the change", {0, 0, 13}, change, {PrelimPay(0, 120), PrelimPay(1, 30)}, 130, {}},
      {"a voided lay-away counts as voided", {2, 0, 12}, [] {
         TPreliminaryOperation o = PrelimSale(14, 5);
         o.Saldo = 70;
         return o;
       }(), {}, 70, {}},
      {"a lay-away counts as lay-away", {1, 0, 12}, [] {
         TPreliminaryOperation o = PrelimSale(14);
         o.Saldo = 70;
         return o;
       }(), {}, 70, {}},
      {"a voided lay-away is no lay-away", {1, 0, 12}, [] {
         TPreliminaryOperation o = PrelimSale(14, 5);
         o.Saldo = 70;
         return o;
       }(), {}, 0, {}},
      {"\"Descuento 1\" by warehouse: the first row with an account", {0, 2, 4, "1101", {"2", "3"}}, warehouse, {},
       0, {12, 0}},
      {"freight by warehouse", {0, 2, 7, "1101", {"2", "3"}}, warehouse, {}, 0, {8, 0}},
      {"financing interest by warehouse", {0, 2, 25, "1101", {"2", "3"}}, warehouse, {}, 0, {5, 0}},
      {"cost of sales row by row", {0, 2, 10, "1101", {"2", "3"}}, warehouse, {}, 0, {8, 12}},
      {"financing sources", {0, 0, 26}, financed, {}, 2, {}},
      {"collection charges", {0, 0, 28}, financed, {}, 1, {}},
      {"paid by financing", {0, 0, 29}, PrelimSale(), {PrelimPay(5, 40), PrelimPay(0, 10)}, 40, {}},
      {"non-monetary 4", {0, 0, 22}, PrelimSale(), {PrelimPay(83, 6)}, 6, {}},
      {"client types", {0, 7, 0, "1101", {"2"}}, clientSale, {}, 0, {60}},
      {"sellers are an item key", {0, 10, 0, "1101", {"V2"}}, clientSale, {}, 40, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectPrelimOperation(kComprobanteVentas, c.Line, 0, c.Op, rows, c.Pagos, c.Linea, c.Elementos);
  }
}

// Checks the running slots first, then how a line picks one by its source. The figures are chosen
// so that the slots read below hold different values.
TEST(PreliminaryRecords, CashClosings) {
  TPreliminarySlots slots{};
  TPreliminaryClosing c;
  c.Bruto = 1000;
  c.Flete = 20;
  c.Descuento = 50;
  c.Impuesto1 = 120;
  c.Efectivo = 600;
  c.Cheque = 200;
  c.Cesta3 = 10;
  c.Cesta4 = 7;
  c.Apartados = 30;
  AddClosing(slots, c);
  // A second closing shows that the derived slots are recomputed from the running sums. Adding to
  // them instead would leave slot 16 at 840 + 1,680 = 2,520.
  AddClosing(slots, c);
  EXPECT_EQ(slots[16], 1680);  // lay-aways and slots 7 to 13, not slot 17
  // 1,090 is one closing's gross plus freight less discount plus tax: 1,000 + 20 - 50 + 120. Slot
  // 18 is what the receipts in slot 16 do not cover: 2,180 - 1,680 = 500.
  EXPECT_EQ(slots[18], 2 * 1090 - 1680);
  EXPECT_EQ(slots[17], 14);

  // A "Corte Z" line takes the slot of its source, set once, not added:
  // every sales record gives the same amount.
  PrelimSource src;
  int computed = 0;
  // The explicit return type matters: a lambda without it would return the array by value, and the
  // reference passed on by std::function would point to a dead temporary.
  const std::function<const TPreliminarySlots&()> closings = [&]() -> const TPreliminarySlots& {
    ++computed;
    return slots;
  };
  struct Case {
    int Origen;
    double Linea;
  };
  // Sources 10 and 3 have no slot and must give 0. Source 0 reads the gross of both closings,
  // 2,000; adding per record instead of setting would make it 4,000.
  for (const Case& k : std::vector<Case>{{0, 2000}, {14, 1200}, {13, 1680}, {12, 500}, {22, 14}, {10, 0}, {3, 0}}) {
    SCOPED_TRACE(k.Origen);
    const TPlantillaComprobante p = testing::OneLineTemplate(kComprobanteVentas, {0, 12, k.Origen});
    // The look-ups are empty functions, and calling one would throw std::bad_function_call, so
    // this accumulation has to work without them.
    TPreliminaryCalculator calc(p, kDay, kLastDay, {}, {});
    TPreliminaryOperation outside = PrelimSale(13);
    outside.Fecha = kLastDay + 40;  // the filters do not apply
    calc.Operation(outside, src, closings);
    calc.Operation(PrelimSale(), src, closings);
    EXPECT_EQ(calc.Result().Lines[0], k.Linea);
  }
  // No sales record at all: the line stays 0.
  const TPlantillaComprobante p = testing::OneLineTemplate(kComprobanteVentas, {0, 12, 0});
  TPreliminaryCalculator none(p, kDay, kLastDay, {}, {});
  // Reading Lines[0] before any record relies on the constructor having sized the result to the
  // template's lines.
  EXPECT_EQ(none.Result().Lines[0], 0);
}

// ---- receivables and payables

TPreliminaryDocument PrelimDoc(int Tipo, double Monto) {
  TPreliminaryDocument d;
  d.VieneDe = 1;
  d.Fecha = kDay + 2;
  d.TipoTransaccion = Tipo;
  d.MontoDocumento = Monto;
  d.Factor = 1;
  d.Moneda = "1";
  d.Codigo = "C1";
  d.TipoOperacion = "3";
  return d;
}

TEST(PreliminaryRecords, ReceivablesAndPayables) {
  TPreliminaryDocument bounced = PrelimDoc(9, 200);
  bounced.ChequeDevuelto = true;
  // The flag wins over the last payment's type: this note is keyed "1" although UltAbono says "2".
  // The interest note below has no flag and so keeps "2".
  TPreliminaryDocument debitNote = PrelimDoc(2, 200);
  debitNote.ChequeDevuelto = true;
  debitNote.UltAbono = "2";
  TPreliminaryDocument interest = PrelimDoc(2, 15);
  interest.UltAbono = "2";
  TPreliminaryDocument foreign = PrelimDoc(4, 400);
  foreign.Moneda = "2";
  foreign.Factor = 4;
  // In pass 2 the ordinary retention posts 30 - 5 = 25. Source 11 of an invoice in pass 1 posts
  // the full 30, without taking off the 5.
  TPreliminaryDocument retention = PrelimDoc(1, 0);
  retention.MontoRetencion = 30;
  retention.Sustraendo = 5;
  // The net retention is what gets converted: (30 - 5) x 1.2345 = 30.8625, posted as 30.86. The
  // foreign amount of 10 is not the figure multiplied.
  TPreliminaryDocument foreignRetention = retention;
  foreignRetention.MontoMonedaExt = 10;
  foreignRetention.Factor = 1.2345;
  TPreliminaryDocument vatRetention = PrelimDoc(1, 0);
  vatRetention.MontoRetencion = -12;
  TPreliminaryDocument fromElsewhere = PrelimDoc(1, 100);
  fromElsewhere.VieneDe = 4;
  TPreliminaryDocument converted = PrelimDoc(1, 100);
  converted.Converted = true;
  // With two taxes the taxed part is 100 + 50 = 150 and the exempt part 224 - 150 - 18 = 56. With
  // one tax only the first base counts, which gives 100.
  TPreliminaryDocument taxed = PrelimDoc(1, 224);
  taxed.Base1 = 100;
  taxed.Impuesto1 = 12;
  taxed.Base2 = 50;
  taxed.Impuesto2 = 6;
  struct Case {
    const char* Name;
    int Kind;
    PrelimLine Line;
    TPreliminaryDocument Doc;
    int Phase;
    std::vector<TPreliminaryPayment> Pagos;
    double Linea;
    std::vector<double> Elementos;
    int Filtro = 0;
    bool DosImpuestos = false;
  };
  // Source 7 depends on the kind of template: for receivables it reads payments of kind 0, for
  // payables those of kind 1, which is why the last case expects 90 and not 5.
  const std::vector<Case> cases = {
      {"a negative client invoice counts with its absolute value", kComprobanteCxC, {0, 0, 0}, PrelimDoc(1, -500),
       0, {}, 500, {}},
      {"a negative supplier invoice counts as stored", kComprobanteCxP, {0, 0, 0}, PrelimDoc(1, -500), 0, {}, -500,
       {}},
      {"a bounced cheque is not a payment", kComprobanteCxC, {1, 0, 0}, bounced, 0, {}, 0, {}},
      {"a payment of type 9", kComprobanteCxC, {1, 0, 0}, PrelimDoc(9, 200), 0, {}, 200, {}},
      {"the bounced cheque's debit note is keyed \"1\"", kComprobanteCxC, {4, 2, 0, "1101", {"1", "2"}}, debitNote,
       0, {}, 0, {200, 0}},
      {"a debit note keyed by its last payment's type", kComprobanteCxC, {4, 2, 0, "1101", {"1", "2"}}, interest, 0,
       {}, 0, {0, 15}},
      {"a payment in the default currency: factor 1", kComprobanteCxC, {1, 0, 7}, PrelimDoc(4, 400), 0,
       {PrelimPay(0, 400)}, 400, {}},
      {"a payment in another currency: its factor", kComprobanteCxC, {1, 0, 7}, foreign, 0, {PrelimPay(0, 400)},
       1600, {}},
      {"payments of another transaction type give 0", kComprobanteCxC, {8, 0, 6}, PrelimDoc(4, 400), 0,
       {PrelimPay(0, 400)}, 0, {}},
      {"an invoice's retention gives 0 in pass 2", kComprobanteCxC, {0, 0, 0}, retention, 1, {}, 0, {}},
      {"an ordinary retention in pass 2", kComprobanteCxC, {6, 0, 0}, retention, 1, {}, 25, {}},
      {"an ordinary retention in another currency: rounded", kComprobanteCxP, {6, 0, 0}, foreignRetention, 1, {},
       30.86, {}},
      {"retentions are not read in pass 1", kComprobanteCxC, {6, 0, 0}, retention, 0, {}, 0, {}},
      {"a VAT retention", kComprobanteCxP, {7, 0, 0}, vatRetention, 1, {}, 12, {}},
      {"reversal of VAT retentions: every document in pass 1", kComprobanteCxC, {8, 0, 0}, PrelimDoc(3, 70), 0, {},
       70, {}},
      {"reversal of VAT retentions: 0 in pass 2", kComprobanteCxC, {8, 0, 0}, retention, 1, {}, 0, {}},
      {"payables from purchases", kComprobanteCxP, {0, 0, 0}, fromElsewhere, 0, {}, 100, {}},
      {"receivables only from sales", kComprobanteCxC, {0, 0, 0}, fromElsewhere, 0, {}, 0, {}},
      {"\"Egreso\" keeps the unconverted", kComprobanteCxP, {0, 0, 0}, converted, 0, {}, 0, {}, 1},
      {"\"Gasto\" keeps the converted", kComprobanteCxP, {0, 0, 0}, converted, 0, {}, 100, {}, 2},
      {"exempt amount with two taxes", kComprobanteCxC, {0, 0, 2}, taxed, 0, {}, 56, {}, 0, true},
      {"taxed amount with two taxes", kComprobanteCxC, {0, 0, 1}, taxed, 0, {}, 150, {}, 0, true},
      {"taxed amount with one tax", kComprobanteCxC, {0, 0, 1}, taxed, 0, {}, 100, {}},
      {"invoice retentions by the system classification", kComprobanteCxC, {0, 1, 11, "1101", {"9"}}, retention, 0,
       {}, 0, {30}},
      {"client types", kComprobanteCxC, {0, 5, 0, "1101", {"2"}}, PrelimDoc(1, 90), 0, {}, 0, {90}},
      {"zones", kComprobanteCxC, {0, 6, 0, "", {"Z1"}}, PrelimDoc(1, 90), 0, {}, 0, {90}},
      {"supplier payments in cheques (kind 4 sources one lower)", kComprobanteCxP, {1, 0, 7}, PrelimDoc(4, 90), 0,
       {PrelimPay(1, 90), PrelimPay(0, 5)}, 90, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPreliminarySettings s;
    // Equal to the currency PrelimDoc sets, so payments count with factor 1 unless a case changes
    // the currency. Then the factor applies: 400 x 4 = 1,600.
    s.MonedaDefecto = "1";
    s.ClasificacionRetencionCliente = "9";
    s.DosImpuestos = c.DosImpuestos;
    TPreliminaryPayments pagos{};
    for (std::size_t i = 0; i < c.Pagos.size(); ++i) pagos[i] = c.Pagos[i];
    const TPlantillaComprobante p = testing::OneLineTemplate(c.Kind, c.Line, c.Filtro);
    TPreliminaryCalculator calc(p, kDay, kLastDay, s, PrelimLookups());
    // One call is one pass. The same retention record gives 25 in phase 1 and 0 in phase 0, so a
    // caller has to pass the phase that fits the record.
    calc.Document(c.Doc, pagos, c.Phase);
    ExpectPrelimAmounts(calc.Result(), c.Linea, c.Elementos);
  }
}

TEST(PreliminaryRecords, PaymentEntriesFromTheBlob) {
  // Ten entries of 168 bytes, all zero; entry n starts at n x 168, so the writes below fill
  // entries 1 and 2.
  std::string blob(1680, '\0');
  // Writes the low byte first, whatever the byte order of the machine running the test. Masking
  // each shifted value also gives the right bytes for negative numbers.
  auto put32 = [&](std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) blob[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put64 = [&](std::size_t at, std::int64_t v) {
    for (int i = 0; i < 8; ++i) blob[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(168, 4);
  // The code is stored as a length byte followed by its characters, so 2 here makes the decoder
  // read "R7" and stop.
  blob[168 + 4] = 2;
  blob[168 + 5] = 'R';
  blob[168 + 6] = '7';
  blob[168 + 136] = 1;
  // Amounts are 64-bit integers in ten-thousandths: 125000 / 10000 = 12.5. The -10000 of the next
  // entry checks that the sign survives.
  put64(168 + 152, 125000);  // 12.5
  put32(336, 31);
  blob[336 + 121] = 1;
  put64(336 + 152, -10000);
  const TPreliminaryPayments p = DecodePreliminaryPayments(blob);
  EXPECT_EQ(p[1].Tipo, 4);
  EXPECT_EQ(p[1].Codigo, "R7");
  EXPECT_TRUE(p[1].Clasificada);
  EXPECT_EQ(p[1].Monto, 12.5);
  EXPECT_EQ(p[2].Clase, 1);
  EXPECT_EQ(p[2].Monto, -1);
  EXPECT_EQ(DecodePreliminaryPayments(std::string(10, '\0'))[0].Monto, 0);  // short BLOB
}

// Totals are integers in ten-thousandths, so 10.005 is kept as 100050 and not rounded to the cent.
TEST(PreliminaryRecords, Totals) {
  TPlantillaComprobante p = testing::OneLineTemplate(kComprobanteVentas, {0, 5, 0, "1101", {"C1", "C2"}});
  // A copy of the first line, turned into a credit line with its own number; the detail pushed
  // below carries the same 8, which ties it to this line.
  TNodoCuenta credit = p.Lineas[0];
  credit.IdRenglon = 8;
  credit.Lado = 1;
  credit.CuentaGeneral = "";
  p.Lineas.push_back(credit);
  p.Detalles.push_back({8, "C1", "4101"});
  TPreliminaryResult r;
  r.Lines = {10.005, 99};  // the second line has no general account: not printed
  r.Details = {1.25, 2.5, 13.755};
  const TPreliminaryTotals t = PreliminaryTotals(p, r);
  EXPECT_EQ(t.Debe, 100050 + 12500 + 25000);
  EXPECT_EQ(t.Haber, 137550);
  ApplyPreliminary(p, r);
  // The line's amount is written to the template even though the totals leave it out for want of a
  // general account.
  EXPECT_EQ(p.Lineas[1].MontoCalculado, 99);
}

}  // namespace
}  // namespace tarvel::maintenance
