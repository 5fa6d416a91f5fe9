// The preliminary voucher over the tables of a demo company with a month
// of operations of every kind (DemoVoucherMonth.h).

#include "app/maintenance/core/PreliminaryVoucher.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/maintenance/core/DemoVoucherMonth.h"
#include "app/maintenance/core/MaintenanceFixture_testutil.h"

namespace tarvel::maintenance {
namespace {

// Gives each test the tables of the base fixture with the demo month added, so the amounts
// expected below are fixed sums over those rows. A row added to or changed in the demo month can
// move the expected figures of several cases at once.
class PreliminaryVoucherTest : public testing::MaintenanceFixture {
 protected:
  void SetUp() override {
    MaintenanceFixture::SetUp();
    AddVoucherMonthDemoRows(DataFolder());
  }
};

// Filled by position as {Operacion, Acumulado, Origen, Elementos}: {0, 2, 0, {"1"}} is operation
// 0, accumulation 2, origin 0 with an account for element "1" alone.
struct MonthLine {
  int Operacion = 0, Acumulado = 0, Origen = 0;
  std::vector<std::string> Elementos = {};
};

// The line has a general account, so Lines[0] shows what no element account took. Where the
// elements cover the whole amount, the line is expected to be 0.
TPlantillaComprobante MonthTemplate(int Kind, const MonthLine& L, int Filtro = 0) {
  TPlantillaComprobante p;
  p.Cabecera.TipoComprobante = Kind;
  p.Cabecera.FiltroPago = static_cast<std::uint8_t>(Filtro);
  TNodoCuenta line;
  line.IndiceOperacion = L.Operacion;
  line.IndiceAcumulado = L.Acumulado;
  line.IndiceOrigen = L.Origen;
  line.CuentaGeneral = "110101";
  line.IdRenglon = 11;
  p.Lineas.push_back(line);
  // The 11 ties each detail entry to the line's IdRenglon above; the order of Elementos is the
  // order in which the shares come back in Details.
  for (const std::string& e : L.Elementos) p.Detalles.push_back({11, e, "210101"});
  return p;
}

// The run returns unrounded doubles, so amounts are brought to cents before the exact comparison:
// a sum a hair off 14.4 becomes 1440 / 100, the same double as the literal 14.4.
double MonthCents(double v) { return std::round(v * 100.0) / 100.0; }

// Runs a template of one line per case, so a wrong amount points to one combination of kind,
// operation, accumulation and origin.
TEST_F(PreliminaryVoucherTest, EveryKindOverTheMonth) {
  struct Case {
    const char* Name;
    int Kind;
    MonthLine Line;
    double Linea;
    std::vector<double> Elementos = {};
    int Filtro = 0;
    double Desde = kVoucherMonthFirst;
  };
  // Some rows check each other. The charges are 200 in one sum and 80 + 120 by warehouse; supplier
  // invoices 1,120 and expenses 300 give 1,420 together; starting one day later takes the closings
  // from 1,700 to 1,100. In the foreign purchase, 880 / (1,000 / 1,100) = 968, x 4.5 = 4,356, + 20
  // = 4,376, and the other 1,000 makes 5,376.
  const std::vector<Case> cases = {
      {"negative adjustments", kComprobanteInventario, {4, 0, 0}, 150},
      {"charges leave the voided one out", kComprobanteInventario, {0, 0, 0}, 200},
      {"charges by warehouse", kComprobanteInventario, {0, 2, 0, {"1"}}, 80, {120}},
      // 1,000 + ((900 - freight 20) / (1 - 100 / 1,100) x 4.5 + 20): the demo adds the freight to the base
      {"taxed purchases, one with discounts and freight in a foreign currency", kComprobanteCompras, {0, 0, 1},
       5376},
      {"purchases paid in cash", kComprobanteCompras, {0, 0, 10}, 1070},
      {"purchase retentions by their code", kComprobanteCompras, {0, 4, 14, {"1"}}, 0, {50}},
      {"purchase tax by warehouse", kComprobanteCompras, {0, 2, 6, {"1", "2"}}, 0, {558, 48}},
      {"purchase returns", kComprobanteCompras, {1, 0, 0}, 120},
      {"sales in cash less the change", kComprobanteVentas, {0, 0, 14}, 312},
      {"lay-aways", kComprobanteVentas, {1, 0, 12}, 200},
      {"voided lay-aways", kComprobanteVentas, {2, 0, 12}, 150},
      {"financing interest", kComprobanteVentas, {0, 0, 25}, 50},
      {"cost of sales by warehouse", kComprobanteVentas, {0, 2, 10, {"1", "2"}}, 0, {880, 200}},
      {"sales returns", kComprobanteVentas, {3, 0, 0}, 100},
      {"cash closings of type 1 within the dates", kComprobanteVentas, {0, 12, 0}, 1700},
      {"a closing that starts before the start date is left out", kComprobanteVentas, {0, 12, 0}, 1100, {}, 0,
       kVoucherMonthFirst + 1},
      {"cash of the closings", kComprobanteVentas, {0, 12, 14}, 1482},
      {"client invoices", kComprobanteCxC, {0, 0, 0}, 560},
      {"client payments leave the bounced cheque out", kComprobanteCxC, {1, 0, 0}, 300},
      {"client payments in cash", kComprobanteCxC, {1, 0, 7}, 100},
      {"client advances by transfer", kComprobanteCxC, {2, 0, 13}, 150},
      {"debit notes by document type", kComprobanteCxC, {4, 2, 0, {"1", "2"}}, 0, {200, 15}},
      {"ordinary client retentions", kComprobanteCxC, {6, 0, 0}, 9},
      {"client VAT retentions", kComprobanteCxC, {7, 0, 0}, 12},
      {"reversal of VAT retentions counts every document", kComprobanteCxC, {8, 0, 0}, 1525},
      {"supplier invoices and expenses", kComprobanteCxP, {0, 0, 0}, 1420},
      {"supplier invoices only", kComprobanteCxP, {0, 0, 0}, 1120, {}, 1},
      {"supplier expenses only", kComprobanteCxP, {0, 0, 0}, 300, {}, 2},
      {"supplier payments in cheques", kComprobanteCxP, {1, 0, 7}, 1070},
      {"ordinary supplier retentions less the subtrahend", kComprobanteCxP, {6, 0, 0}, 50},
      {"supplier VAT retentions", kComprobanteCxP, {7, 0, 0}, 14.4},
  };
  for (const Case& c : cases) {
    // The rows share the same checks, so the name is what tells in a failure which of them broke.
    SCOPED_TRACE(c.Name);
    const TPlantillaComprobante p = MonthTemplate(c.Kind, c.Line, c.Filtro);
    const TPreliminaryResult r = CalculatePreliminary(p, c.Desde, kVoucherMonthLast);
    EXPECT_FALSE(r.Cancelled);
    // The size checks are ASSERTs because the next lines index the vectors; a failure there ends
    // the whole test, and the later rows do not run.
    ASSERT_EQ(r.Lines.size(), 1u);
    EXPECT_EQ(MonthCents(r.Lines[0]), c.Linea);
    ASSERT_EQ(r.Details.size(), c.Elementos.size());
    for (std::size_t i = 0; i < c.Elementos.size(); ++i) EXPECT_EQ(MonthCents(r.Details[i]), c.Elementos[i]);
  }
}

// Three runs of the same template: one counts polls and records without stopping, one stops at the
// first poll, one at the third.
TEST_F(PreliminaryVoucherTest, CancelStopsTheRunAndKeepsWhatWasGathered) {
  const TPlantillaComprobante p = MonthTemplate(kComprobanteVentas, {0, 2, 10, {"1", "2"}});
  int polls = 0;
  TPreliminaryHooks counting;
  counting.Cancel = [&] {
    ++polls;
    return false;
  };
  std::int64_t shown = 0;
  counting.Progress = [&](int Bar, std::int64_t Position, std::int64_t) {
    // Bar 1 is left out so that shown ends as the last position among the operations.
    if (Bar == 0) shown = Position;
  };
  const TPreliminaryResult full = CalculatePreliminary(p, kVoucherMonthFirst, kVoucherMonthLast, counting);
  ASSERT_FALSE(full.Cancelled);
  // More than three records means more than three polls, so the stop at the third poll below falls
  // inside the run and not after its end.
  ASSERT_GT(shown, 3);
  ASSERT_GT(polls, shown);  // records and item rows

  // Stopped at the first poll: nothing gathered.
  int asked = 0;
  TPreliminaryHooks stopAtOnce;
  // Keeps counting after it has answered true, so asked == 1 proves that the run does not poll
  // again.
  stopAtOnce.Cancel = [&] { return ++asked >= 1; };
  const TPreliminaryResult none = CalculatePreliminary(p, kVoucherMonthFirst, kVoucherMonthLast, stopAtOnce);
  EXPECT_TRUE(none.Cancelled);
  EXPECT_EQ(asked, 1);
  // The vector still has one entry per detail of the template, at zero: a stopped run keeps the
  // shape of its result.
  EXPECT_EQ(none.Details, (std::vector<double>{0, 0}));

  // Stopped early: part of the rows, and no poll after the answer.
  asked = 0;
  const int stopAt = 3;
  TPreliminaryHooks halfway;
  halfway.Cancel = [&] { return ++asked >= stopAt; };
  const TPreliminaryResult part = CalculatePreliminary(p, kVoucherMonthFirst, kVoucherMonthLast, halfway);
  EXPECT_TRUE(part.Cancelled);
  EXPECT_EQ(asked, stopAt);
  // Strictly less: the records not reached would have added cost. The full run gives 880 + 200 =
  // 1,080, as in the case by warehouse above.
  EXPECT_LT(part.Details[0] + part.Details[1], full.Details[0] + full.Details[1]);
}

// One line on each side over the same sales, to show that each amount enters the column of its own
// line.
TEST_F(PreliminaryVoucherTest, TotalsOfTheRun) {
  TPlantillaComprobante p = MonthTemplate(kComprobanteVentas, {0, 0, 14});
  // Copied from the debit line to keep its operation and account; the number, side and origin are
  // then changed.
  TNodoCuenta credit = p.Lineas[0];
  credit.IdRenglon = 12;
  credit.Lado = 1;
  credit.IndiceOrigen = 13;  // "Total Cancelado": the card and the retention too
  p.Lineas.push_back(credit);
  const TPreliminaryResult r = CalculatePreliminary(p, kVoucherMonthFirst, kVoucherMonthLast);
  const TPreliminaryTotals t = PreliminaryTotals(p, r);
  EXPECT_EQ(t.Debe, 312 * 10000);
  // Currency is the value x 10,000, so 112 + 560 + 1,188 = 1,860 is expected as 18,600,000.
  EXPECT_EQ(t.Haber, (112 + 560 + 1188) * 10000);
  ApplyPreliminary(p, r);
  EXPECT_EQ(p.Lineas[1].MontoCalculado, 1860);
}

}  // namespace
}  // namespace tarvel::maintenance
