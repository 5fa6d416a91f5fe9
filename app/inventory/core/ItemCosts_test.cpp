/*
 * Checks the cost windows' figures and the reading of lots with Google Test. The CostFigures tests
 * build cost records and lots in memory and compare the computed amounts, labels and refusals; the
 * LotRows tests run LoadLotRows over the lot table that the base fixture provides. Both groups
 * depend on shared settings such as the tax switches and the reference factor, so a test sets
 * these before the call it checks. Record builds the cost record for both groups, with its tax 1
 * switch on to agree with either SetUp.
 */
#include "app/inventory/core/ItemCosts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/inventory/core/InventoryTables_testutil.h"
#include "app/shell/data/DemoStock.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::inventory {
namespace {

namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;
// One whole unit of money as a Currency. Bare amounts below are ten-thousandths, so 333300 stands
// for 33.33.
constexpr Currency kCostUnit = 10000;

// Settings of the cost windows' arithmetic, put back afterwards.
class CostFigures : public ::testing::Test {
 protected:
  // Copies the settings before changing them, because the accessors give references to shared
  // objects and a changed switch would carry over into later tests.
  void SetUp() override {
    common = shell::CommonSettings();
    session = shell::SessionSettings();
    datas = shell::DataSettings();
    captions = shell::LabelCaptions();
    formats = GetFormatSettings();
    GetFormatSettings().DecimalSeparator = '.';
    GetFormatSettings().ThousandSeparator = ',';
    shell::CommonSettings().DefaultAmountDecimals = 2;
    // Mode 0 takes the profit on the price: 125 over a cost of 100 gives 20%, against 25% in mode
    // 1.
    shell::CommonSettings().ProfitCalculationMode = 0;
    shell::CommonSettings().Tax1Active = true;
    // Record leaves the tax 2 switch clear, so tax 2 must be off here, or every record would count
    // as stale.
    shell::DataSettings().ActivarImpuesto2 = false;
  }
  void TearDown() override {
    shell::CommonSettings() = common;
    shell::SessionSettings() = session;
    shell::DataSettings() = datas;
    shell::LabelCaptions() = captions;
    GetFormatSettings() = formats;
  }
  shell::TCommonSettings common;
  shell::TSessionSettings session;
  shell::TDataSettings datas;
  std::array<std::string, 6> captions;
  TFormatSettings formats;
};

// A record with tax 1 on as given and level 1 at Price with the stored
// tax and total.
shell::TRegCostosBuffer Record(Currency Rate, bool Percent, bool Exempt, Currency Price, Currency Tax,
                               Currency Total) {
  shell::TRegCostosBuffer r{};
  shell::SetCurrency(r.data(), RC::MontoImpuesto1, Rate);
  shell::SetFlag(r.data(), RC::Impuesto1Porcentaje, Percent);
  shell::SetFlag(r.data(), RC::Exento1, Exempt);
  shell::SetFlag(r.data(), RC::Impuesto1Activo, true);
  std::uint8_t* l = r.data() + RC::Level(1);
  shell::SetCurrency(l, RN::SinImpuesto, Price);
  shell::SetCurrency(l, RN::Impuesto1, Tax);
  shell::SetCurrency(l, RN::Total, Total);
  // A kind other than 0, so that the reset to 0 by a recomputation is visible.
  l[RN::TipoRedondeo] = 4;
  return r;
}

TEST_F(CostFigures, AStaleLevelShowsItsTaxesRecomputedAndNoRounding) {
  struct Case {
    const char* Name;
    Currency Rate;
    bool Percent, Exempt;
    Currency StoredTax, StoredTotal;
    Currency Tax, Total;
    int Rounding;
  };
  // The first three disagree with themselves: 125 + 10 and 125 + 0 are not 140, and 125 + 15 is
  // not 141. The last adds up to 135 and keeps its tax of 10 although 12% of 125 is 15, since a
  // wrong tax alone causes no recomputation.
  const Case cases[] = {
      {"12% on 125", 12 * kCostUnit, true, false, 10 * kCostUnit, 140 * kCostUnit, 15 * kCostUnit, 140 * kCostUnit, 0},
      {"fixed 3", 3 * kCostUnit, false, false, 0, 140 * kCostUnit, 3 * kCostUnit, 128 * kCostUnit, 0},
      {"exempt", 12 * kCostUnit, true, true, 15 * kCostUnit, 141 * kCostUnit, 0, 125 * kCostUnit, 0},
      {"agreeing record kept", 12 * kCostUnit, true, false, 10 * kCostUnit, 135 * kCostUnit, 10 * kCostUnit, 135 * kCostUnit, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto r = Record(c.Rate, c.Percent, c.Exempt, 125 * kCostUnit, c.StoredTax, c.StoredTotal);
    const TShownCosts shown = LoadShownCosts(r.data(), {1});
    EXPECT_EQ(shown.Levels[0].Impuesto1, c.Tax);
    EXPECT_EQ(shown.Levels[0].Total, c.Total);
    EXPECT_EQ(shown.Levels[0].TipoRedondeo, c.Rounding);
    EXPECT_EQ(shown.Recomputed, c.Rounding == 0);
  }
}

TEST_F(CostFigures, ARecordWrittenUnderOtherTaxSwitchesIsRecomputed) {
  // Agreeing with itself, but tax 2 was off when it was written.
  auto r = Record(12 * kCostUnit, true, false, 100 * kCostUnit, 10 * kCostUnit, 110 * kCostUnit);
  // The stored 100 + 10 = 110 adds up, so the tax 2 switch is the sole reason to recompute. Tax 2
  // has a rate of 0 and adds nothing to the 112.
  shell::DataSettings().ActivarImpuesto2 = true;
  TShownCosts shown = LoadShownCosts(r.data(), {1});
  EXPECT_TRUE(shown.Recomputed);
  EXPECT_EQ(shown.Levels[0].Impuesto1, 12 * kCostUnit);
  EXPECT_EQ(shown.Levels[0].Total, 112 * kCostUnit);
  EXPECT_EQ(shown.Levels[0].TipoRedondeo, 0);
  // Tax 1 off now: its rate shows 0 and the level loses the tax.
  shell::DataSettings().ActivarImpuesto2 = false;
  shell::CommonSettings().Tax1Active = false;
  shown = LoadShownCosts(r.data(), {1});
  EXPECT_EQ(shown.Tax1.Rate, 0);
  EXPECT_EQ(shown.Levels[0].Impuesto1, 0);
  EXPECT_EQ(shown.Levels[0].Total, 100 * kCostUnit);
}

TEST_F(CostFigures, PriceNamesChooseTheLevelsAndTheRedenominatedTotal) {
  // Empty names are skipped but the level numbers stay: the first and third names give 1 and 3,
  // not 1 and 2.
  shell::LabelCaptions() = {"Detal:", "", "Mayor:", "", "", ""};
  EXPECT_EQ(NamedPriceLevels(), (std::vector<int>{1, 3}));
  shell::LabelCaptions() = {"", "", "", "", "", ""};
  EXPECT_EQ(NamedPriceLevels(), (std::vector<int>{1}));

  EXPECT_EQ(TotalFuerte(140 * kCostUnit, 1000), 1400);
  EXPECT_EQ(TotalFuerte(140 * kCostUnit, 0), 0);
  shell::CommonSettings().ReconversionFactor = 1000;
  auto r = Record(12 * kCostUnit, true, false, 125 * kCostUnit, 15 * kCostUnit, 140 * kCostUnit);
  EXPECT_EQ(LoadShownCosts(r.data(), {1}).Levels[0].TotalFuerte, 1400);

  // The dates are passed as text, so the order of day and month is fixed first. The two texts are
  // the days on either side of the limit.
  GetFormatSettings().ShortDateFormat = "dd/mm/yyyy";
  GetFormatSettings().DateSeparator = '/';
  EXPECT_TRUE(BeforeRedenomination("31/12/2007"));
  EXPECT_FALSE(BeforeRedenomination("01/01/2008"));
  shell::SessionSettings().FechaTrabajo = "15/06/2007";
  EXPECT_TRUE(BeforeRedenomination());
}

TEST_F(CostFigures, ProfitLabelsInTheirOtherForm) {
  struct Case {
    bool Percent;
    Currency Price, Cost;
    std::string Label, Equivalent;
  };
  // An amount becomes a margin on the price, 100 - 100 x 80 / 100 = 20 or 100 - 100 x 2 / 3 =
  // 33.33, and a percentage becomes the difference, 100 - 80 = 20.00.
  const Case cases[] = {
      {false, 100 * kCostUnit, 80 * kCostUnit, "20.00%", "20.00%"},
      {true, 100 * kCostUnit, 80 * kCostUnit, "20.00", "20.00"},
      {false, 0, 80 * kCostUnit, "100.00%", "100.00%"},  // no price: C / N counts as 0
      {false, 3 * kCostUnit, 2 * kCostUnit, "33.33%", "33.33%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfitLabelText(c.Percent, c.Price, c.Cost), c.Label);
    EXPECT_EQ(ProfitEquivalentText(c.Percent, c.Price, c.Cost), c.Equivalent);
  }
  EXPECT_EQ(CostProfitText(125 * kCostUnit, 100 * kCostUnit), "20.00%");
  shell::CommonSettings().ProfitCalculationMode = 1;  // markup on cost
  EXPECT_EQ(CostProfitText(125 * kCostUnit, 100 * kCostUnit), "25.00%");
}

TEST_F(CostFigures, LotTaxesByRateTextExemptionAndRounding) {
  struct Case {
    std::string Text;
    bool Exempt;
    int Rounding;
    Currency Rate, Price, Expected;
  };
  // 12% of 33.33 is 3.9996, which stays 39996 or becomes 4.00 depending on Rounding. A text
  // without "%" gives the rate itself, whatever the price.
  const Case cases[] = {
      {"12%", false, 0, 12 * kCostUnit, 333300, 39996},  // 3.9996: four decimals only
      {"12%", false, 3, 12 * kCostUnit, 333300, 40000},  // rounded to the amount decimals
      {"12%", true, 3, 12 * kCostUnit, 333300, 0},
      {"3", false, 0, 3 * kCostUnit, 333300, 3 * kCostUnit},
      {"3", true, 0, 3 * kCostUnit, 333300, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TaxAmount(c.Text, c.Exempt, c.Rounding, c.Rate, c.Price), c.Expected) << c.Text << " " << c.Rounding;
  EXPECT_EQ(LotsFilterText("L'1"), "FL_CODIGO = 'L''1' AND FL_TIPO    = 3 AND FL_VISIBLE = True");
}

// A lot's stored import price whose factor-linked price leaves the range of
// money amounts (a damaged lot row) is refused in the cost record's words.
TEST_F(CostFigures, AnImportPriceOutOfTheMoneyRangeIsRefused) {
  struct Case {
    const char* Name;
    Currency Import;
    double Factor;
  };
  // In Currency the results are 1.8 x 10^19 and 10^20, both above the 64-bit limit of about 9.22 x
  // 10^18.
  const Case cases[] = {
      {"the highest import price doubled", 9000000000000000000, 2},
      {"a huge factor", 1000 * kCostUnit, 1e13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    shell::SessionSettings().FactorMonedaReferencia = c.Factor;
    RegCostosLote lot;
    lot.Niveles[0].Importado = c.Import;
    try {
      // The record carries no tax, so the price alone must cause the refusal.
      ApplyFactorPrice(lot, LotTaxesFrom(Record(0, false, false, 0, 0, 0).data()), false);
      ADD_FAILURE() << "the lot was taken";
    } catch (const shell::ErrorMessages& e) {
      EXPECT_STREQ(e.what(),
                   "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.");
    }
  }
}

// Stored amounts at the ends of the money range: the taxes and totals worked
// out from them leave the range and the record or lot is refused in the
// cost record's words (neither an overflow nor a conversion error).
TEST_F(CostFigures, ExtremeStoredAmountsAreRefusedInTheirTaxesAndTotals) {
  constexpr Currency kHigh = 9000000000000000000;
  const std::string refusal =
      "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.";
  struct Case {
    const char* Name;
    std::function<void()> Run;
  };
  // Each stored amount fits in 64 bits by itself; the results do not. The two negative amounts add
  // up to -1.72 x 10^19, 200% of kHigh is 1.8 x 10^19 before any sum, and a fixed tax of kHigh
  // fails once it is added to the price. The totals of 0 make the shown levels stale.
  const Case cases[] = {
      {"a shown level whose stored price and tax overflow their sum",
       [] { LoadShownCosts(Record(0, false, false, -8400000000000000000, -8800000000000000000, 0).data(), {1}); }},
      {"a shown stale level whose percentage tax leaves the range",
       [] { LoadShownCosts(Record(200 * kCostUnit, true, false, kHigh, 0, 0).data(), {1}); }},
      {"a shown stale level whose fixed tax takes the total out",
       [] { LoadShownCosts(Record(kHigh, false, false, kHigh, 0, 0).data(), {1}); }},
      {"a lot whose stored price and tax overflow their sum",
       [] {
         RegNivelLote level;
         level.SinImpuesto = -8400000000000000000;
         level.Impuesto1 = -8800000000000000000;
         CorrectLotLevel(level, LotTaxesFrom(Record(0, false, false, 0, 0, 0).data()));
       }},
      {"a factor-linked lot price whose percentage tax leaves the range",
       [] {
         // A factor of 1 keeps the linked price itself in range, so the tax is what fails.
         shell::SessionSettings().FactorMonedaReferencia = 1;
         RegCostosLote lot;
         lot.Niveles[0].Importado = kHigh;
         ApplyFactorPrice(lot, LotTaxesFrom(Record(200 * kCostUnit, true, false, 0, 0, 0).data()), false);
       }},
      {"a factor-linked lot price whose fixed tax takes the total out",
       [] {
         shell::SessionSettings().FactorMonedaReferencia = 1;
         RegCostosLote lot;
         lot.Niveles[0].Importado = kHigh;
         ApplyFactorPrice(lot, LotTaxesFrom(Record(kHigh, false, false, 0, 0, 0).data()), false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Run();
      ADD_FAILURE() << "the amounts were taken";
    } catch (const shell::ErrorMessages& e) {
      EXPECT_EQ(e.what(), refusal);
    }
  }
}

TEST_F(CostFigures, LotsAreToldApartByTheirKey) {
  RegCostosLote a, b;
  a.Lote = b.Lote = "X1";
  a.Clave = 1;
  b.Clave = 2;
  a.Costo = 5 * kCostUnit;
  b.Costo = 7 * kCostUnit;
  a.Niveles[0].SinImpuesto = 6 * kCostUnit;
  b.Niveles[0].SinImpuesto = 9 * kCostUnit;
  Currency price = -1, cost = -1;
  GetLotCostAndPrice({&a, &b}, true, "X1", 2, price, cost);
  EXPECT_EQ(price, 9 * kCostUnit);
  EXPECT_EQ(cost, 7 * kCostUnit);
  // A match on Lote alone would still find a lot here. The zeros show that Clave counts too and
  // that the earlier 9 and 7 are overwritten.
  GetLotCostAndPrice({&a, &b}, true, "X1", 3, price, cost);
  EXPECT_EQ(price, 0);
  EXPECT_EQ(cost, 0);
  GetLotCostAndPrice({&a, &b}, false, "X1", 1, price, cost);
  EXPECT_EQ(price, 0);
  EXPECT_EQ(cost, 0);
}

// ---- lots from the lot table of the demo company --------------------------------------------------

class LotRows : public testing::InventoryTablesFixture {
 protected:
  // The base SetUp has to run first, because lots is taken from the inventario it provides.
  void SetUp() override {
    InventoryTablesFixture::SetUp();
    GetFormatSettings().DecimalSeparator = '.';
    shell::CommonSettings().Tax1Active = true;
    shell::DataSettings().ActivarImpuesto2 = false;
    // With a factor of 0 the lots keep their own prices; a test that wants factor-linked prices
    // sets one.
    shell::SessionSettings().FactorMonedaReferencia = 0;
    lots = inventario->FL_INVLOTES;
    record = Record(12 * kCostUnit, true, false, 0, 0, 0);
  }
  std::vector<RegCostosLote> Load(const std::string& Item) {
    std::vector<RegCostosLote> got;
    LoadLotRows(*lots, Item, LotTaxesFrom(record.data()), [&](RegCostosLote l) { got.push_back(std::move(l)); });
    return got;
  }
  // Index is the name the table had before the load. A filter, range or index left behind would
  // change the rows that the table's next user sees.
  void ExpectRestored(const std::string& Index) {
    EXPECT_FALSE(lots->Filtered());
    EXPECT_EQ(lots->Filter(), "");
    EXPECT_FALSE(lots->Ranged());
    EXPECT_EQ(lots->IndexName(), Index);
  }
  // Adds a lot with both prices at 10 and no tax amount, so that the tests vary just what decides
  // whether a row is listed: code, kind and visibility.
  void AddLot(const std::string& Item, const std::string& Lot, int Kind, bool Visible) {
    lots->Append();
    lots->FieldByName("FL_CODIGO")->SetAsString(Item);
    lots->FieldByName("FL_TIPO")->SetAsInteger(Kind);
    lots->FieldByName("FL_VISIBLE")->SetAsBoolean(Visible);
    lots->FieldByName("FL_LOTE")->SetAsString(Lot);
    lots->FieldByName("FL_RANDOM")->SetAsInteger(1);
    lots->FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(10 * kCostUnit);
    lots->FieldByName("FL_PRECIO")->SetAsCurrency(10 * kCostUnit);
    lots->Post();
  }
  TTarvelTable* lots = nullptr;
  shell::TRegCostosBuffer record{};
};

TEST_F(LotRows, VisibleLotsOfTheItemWithAStaleTotalRecomputed) {
  const auto got = Load(shell::kStockDemoLotItem);
  ASSERT_EQ(got.size(), 2u);
  // The price of 100 at 12% gives a tax of 12 and a total of 112, which replaces the stored one.
  const RegCostosLote& stale = got[0];
  EXPECT_EQ(stale.Lote, "B-100");
  EXPECT_EQ(stale.Clave, 101);
  EXPECT_EQ(stale.Costo, 80 * kCostUnit);
  EXPECT_EQ(stale.Niveles[0].Impuesto1, 12 * kCostUnit);
  EXPECT_EQ(stale.Niveles[0].Total, 112 * kCostUnit);  // stored 120
  EXPECT_EQ(stale.Niveles[0].TipoRedondeo, 0);
  EXPECT_EQ(stale.Niveles[0].Utilidad, "20");
  EXPECT_EQ(stale.Niveles[0].UtilidadI, "25%");
  EXPECT_FALSE(stale.Vencimiento.empty());
  EXPECT_EQ(got[1].Lote, "BL-200");
  EXPECT_EQ(got[1].Vencimiento, "");
  EXPECT_EQ(got[1].Niveles[0].Total, 56 * kCostUnit);  // agrees: kept
  EXPECT_EQ(got[1].Niveles[0].SinImpuesto, 50 * kCostUnit);
  ExpectRestored("");
}

TEST_F(LotRows, TheFactorCurrencyPricesALotByItsImportPrice) {
  shell::SessionSettings().FactorMonedaReferencia = 4.5;
  const auto got = Load(shell::kStockDemoLotItem);
  ASSERT_EQ(got.size(), 2u);
  // The tax follows the new price, 12% of 45 = 5.40, for a total of 50.40. The profit keeps four
  // decimals, where the labels show two.
  const RegNivelLote& l = got[1].Niveles[0];
  EXPECT_EQ(l.SinImpuesto, 45 * kCostUnit);
  EXPECT_EQ(l.Impuesto1, 54000);
  EXPECT_EQ(l.Total, 504000);
  EXPECT_EQ(l.TipoRedondeo, 0);
  EXPECT_EQ(l.Utilidad, "11.1111%");  // (45 - 40) / 45, marked: the row's profit is a percentage
  EXPECT_EQ(got[0].Niveles[0].SinImpuesto, 100 * kCostUnit);  // no import price
}

TEST_F(LotRows, TaxTwoSwitchedOnRecomputesEveryLot) {
  shell::DataSettings().ActivarImpuesto2 = true;
  // The record's tax 2 switch stays off while the configuration's is on, which makes even the lot
  // that agreed at 56 be recomputed: 50 + 6 + 2 = 58.
  shell::SetCurrency(record.data(), RC::MontoImpuesto2, 2 * kCostUnit);  // fixed 2 per unit
  const auto got = Load(shell::kStockDemoLotItem);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Niveles[0].Impuesto2, 2 * kCostUnit);
  EXPECT_EQ(got[1].Niveles[0].Total, 58 * kCostUnit);
}

TEST_F(LotRows, AQuotedCodeListsItsOwnLotsAndOtherKindsOrHiddenRowsNone) {
  // L' and L'10 are a shorter and a longer neighbour of L'1, to catch a match by prefix. Q4 has
  // the right code with another kind, and Q5 is hidden.
  AddLot("L'1", "Q1", 3, true);
  AddLot("L'", "Q2", 3, true);
  AddLot("L'10", "Q3", 3, true);
  AddLot("L'1", "Q4", 5, true);
  AddLot("L'1", "Q5", 3, false);
  AddLot("SOLO", "Q6", 5, true);
  AddLot("SOLO", "Q7", 3, false);
  const auto got = Load("L'1");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Lote, "Q1");
  ExpectRestored("");
  EXPECT_TRUE(Load("SOLO").empty());
}

TEST_F(LotRows, AFailureMidwayLeavesTheLotTableAsItWas) {
  int calls = 0;
  // Throwing from Add on the first row stops the load while the table is still filtered and
  // ranged. The error must reach the caller and the table still be restored.
  EXPECT_THROW(LoadLotRows(*lots, shell::kStockDemoLotItem, LotTaxesFrom(record.data()),
                           [&](RegCostosLote) {
                             if (++calls == 1) throw std::runtime_error("lectura");
                           }),
               std::runtime_error);
  ExpectRestored("");
}

}  // namespace
}  // namespace tarvel::inventory
