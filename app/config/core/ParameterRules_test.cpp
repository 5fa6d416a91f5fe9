/*
 * Tests the parameter rules together with the series and user field rules, calling the functions
 * on plain values with no window or table behind them. Where many inputs share one rule, a local
 * Case table pairs each input with its expected result. The fiscal test instead starts from valid
 * data and adds one fault after another to show which item is reported first.
 */
#include "app/config/core/ParameterRules.h"

#include <gtest/gtest.h>

#include "app/config/core/SeriesRules.h"
#include "app/config/core/UserFieldRules.h"

namespace tarvel::config {
namespace {

using Names = std::array<std::string, 6>;

TEST(ParameterRules, PriceNamesCloseUp) {
  struct Case {
    Names In, Out;
  } cases[] = {
      {{"A", "", "C", "", "", ""}, {"A", "C", "", "", "", ""}},
      {{"", "", "", "", "", ""}, {"Precio 1", "", "", "", "", ""}},
      {{"  ", " B ", "", "", "", "F"}, {"B", "F", "", "", "", ""}},
  };
  // The filled names keep their order: A, gap, C becomes A, C. A name made of blanks counts as a
  // gap.
  for (const Case& c : cases) EXPECT_EQ(ClosePriceNames(c.In), c.Out);
}

TEST(ParameterRules, PeriodDates) {
  EXPECT_TRUE(PeriodDatesValid(100.0, 100.0));
  EXPECT_TRUE(PeriodDatesValid(100.0, 465.0));
  EXPECT_FALSE(PeriodDatesValid(100.0, 99.0));
  EXPECT_FALSE(PeriodDatesValid(std::nullopt, 100.0));
  EXPECT_FALSE(PeriodDatesValid(100.0, std::nullopt));
}

TEST(ParameterRules, DefaultCurrencyLockedOnceMastersHoldRows) {
  EXPECT_TRUE(DefaultCurrencyEditable(false, 0));
  EXPECT_FALSE(DefaultCurrencyEditable(false, 1));
  // Five master rows alone would lock the currency, but the empty look-up wins.
  EXPECT_TRUE(DefaultCurrencyEditable(true, 5));
}

TEST(SeriesRules, AddingAndDeleting) {
  EXPECT_TRUE(CanAddSeries("B", false));
  EXPECT_FALSE(CanAddSeries("TODAS", false));
  EXPECT_FALSE(CanAddSeries("", false));
  EXPECT_FALSE(CanAddSeries("B", true));
  EXPECT_TRUE(CanDeleteSeries(2, "B"));
  EXPECT_FALSE(CanDeleteSeries(2, ""));
  EXPECT_FALSE(CanDeleteSeries(1, "B"));
}

TEST(SeriesRules, NumberCellsAndEstablishment) {
  // With ',' as separator and two decimals, 5,25 is full, 5,2 has room for one more digit, and 525
  // has no decimals yet. Zero decimals refuse a digit right after the separator.
  EXPECT_FALSE(NumberCellTakesDigit("5,25", 2, ','));
  EXPECT_TRUE(NumberCellTakesDigit("5,2", 2, ','));
  EXPECT_TRUE(NumberCellTakesDigit("525", 2, ','));
  EXPECT_FALSE(NumberCellTakesDigit("5,", 0, ','));
  struct Case {
    const char* Text;
    bool Valid;
  } cases[] = {{"123-456", true}, {" 123-456 ", true}, {"123456 ", false}, {"12-3456", false}, {"12a-456", false}};
  // Blanks around the text are tolerated, but a missing or misplaced hyphen is not.
  for (const Case& c : cases) EXPECT_EQ(ValidEstablishment(c.Text), c.Valid) << c.Text;
}

TEST(SeriesRules, FirstInvalidFiscalItemInOrder) {
  TFiscalData d;
  d.EstablishmentLabel = "Establecimiento :";
  d.Establishment = "001-002";
  d.TypeCodes = {"01", "06", "07", "08", "05"};
  const char* names[] = {"Rango de Facturas", "Rango de Notas de Crédito", "Rango de Notas de Débito",
                         "Rango de Notas de Entrega ", "Rango de Retenciones"};
  for (std::size_t i = 0; i < 5; ++i) d.Ranges[i] = {names[i], 1, 100, 1};
  EXPECT_EQ(FirstInvalidFiscalItem(d), std::nullopt);

  TFiscalData t = d;
  t.Ranges[0].Next = 100;  // next equal to last
  EXPECT_EQ(FirstInvalidFiscalItem(t), std::nullopt);
  // From here each new fault sits earlier in the checking order than the last one and takes over
  // the message: range, then document type, then establishment.
  t.Ranges[1].Last = 1;  // first equal to last
  EXPECT_EQ(FirstInvalidFiscalItem(t), "Valor asignado a Rango de Notas de Crédito no es válido.");
  t.TypeCodes[4] = "5";
  EXPECT_EQ(FirstInvalidFiscalItem(t), "Valor asignado a Tipo de Documento no es válido.");
  t.Establishment = "12-3456";
  EXPECT_EQ(FirstInvalidFiscalItem(t), "Valor asignado a Establecimiento (XXX-XXX) no es válido.");
}

TEST(UserFieldRules, NextFreeNameFillsGaps) {
  struct Case {
    std::vector<std::string> Taken;
    const char* Next;
  } cases[] = {
      {{}, "ZZCAMPO_001"},
      {{"ZZCAMPO_001", "ZZCAMPO_003"}, "ZZCAMPO_002"},
      {{"ZZCAMPO_001", "ZZCAMPO_002"}, "ZZCAMPO_003"},
  };
  for (const Case& c : cases) {
    // Plays the part of the look-up of existing names; with 001 and 003 taken, the gap 002 is the
    // name given.
    auto taken = [&](const std::string& n) { return std::find(c.Taken.begin(), c.Taken.end(), n) != c.Taken.end(); };
    EXPECT_EQ(NextUserFieldName(taken), c.Next);
  }
}

TEST(UserFieldRules, StaleCopiesOfTheAuthorisedWorkTable) {
  struct Case {
    const char* File;
    bool LocalIsData;
    bool Stale;
  } cases[] = {
      {"SAuto.DAT", false, true},          {"sauto001.tmp", false, true},
      {"SAuto.DAT", true, false},          {"SAUTO.IDX", true, false},
      {"SAuto001.DAT", true, true},        {"Sautorizados.DAT", true, false},
      {"SAUTORIZADOS.BLB", false, false},  {"Sclientes.DAT", false, false},
  };
  // A plain SAuto file is stale or not depending on LocalIsData, a numbered one is stale with
  // either setting, and Sautorizados is left alone although it begins with the same letters.
  for (const Case& c : cases) EXPECT_EQ(IsStaleAutoCopy(c.File, c.LocalIsData), c.Stale) << c.File;
}

TEST(UserFieldRules, ListEntriesAndTypes) {
  // The '&' goes, a blank is added at the end, and é stays small while the ASCII letters are
  // raised.
  EXPECT_EQ(UserFieldListEntry("&Tarjetas de crédito"), "TARJETAS DE CRéDITO ");
  EXPECT_EQ(UserFieldTables().size(), 12u);
  EXPECT_EQ(UserFieldTypeOf("AutoIncrementado").Type, data::ftAutoInc);
  EXPECT_EQ(UserFieldTypeOf("Alfanumerico").Size, 60);
  // An unknown caption falls back to Alfanumerico.
  EXPECT_EQ(UserFieldTypeOf("desconocido").Text, std::string("Alfanumerico"));
}

}  // namespace
}  // namespace tarvel::config
