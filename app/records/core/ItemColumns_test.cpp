/*
 * Checks the column rules of the items window against small hand-computed tables: layout texts to
 * columns and cells, lot values over a cost record, stock sums, editor texts, layout files and
 * summed statistics. Record() builds the cost record for the cell and lot tests, and each caller
 * gets its own copy, so a change in one test does not reach another. Money is written in
 * ten-thousandths through kUnit, and padded cells are compared after Trim. Only the layout file
 * test touches the disk, inside a test folder.
 */
#include "app/records/core/ItemColumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "app/shell/core/Exceptions.h"
#include "app/shell/data/CostRecord.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::records {
namespace {

using namespace shell;
// One whole money unit: amounts carry four implied decimals, so 9 * kUnit is 9.00 and a bare 32000
// is 3.20.
constexpr Currency kUnit = 10000;

// Drops leading blanks only, because the cells are right-aligned in 20 characters; a text of
// blanks gives "".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

TEST(ItemColumns, PositionsTitlesAndWidths) {
  const std::array<std::string, 6> labels{"Precio 1 :", "Precio 2 :", "Mayor", "", "Precio 5 :", "Precio 6 :"};
  struct TCase {
    std::string Layout;
    std::vector<int> Positions;
  };
  // The first row has all 21 positions on and still yields 16 columns, since five positions are
  // switches that only change other columns or the layout itself.
  const TCase cases[] = {
      {std::string(21, '1'), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 18, 19, 20}},
      {"000000000000000000100", {19}},
      {"$", {}},
      {" ", {}},
      {"", {}},
      {"12", {1, 2}},                                   // a short text: the rest reads "0"
      {"000000000000111111111", {14, 18, 19, 20}},      // 13, 15, 16, 17 and 21 give none
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layout);
    if (c.Layout == "$") continue;  // never reaches the window: the file reader empties it
    EXPECT_EQ(ComputedPositions(c.Layout), c.Positions);
  }
  EXPECT_EQ(ComputedPositions(std::string(21, '1')).size(), 16u);
  EXPECT_EQ(LayoutChar("12", 3), '0');
  // Positions 1 and 13 are on, so the title of price level 1 gains "con" and the tax name.
  const std::string taxed = "100000000000100000000";
  EXPECT_EQ(ComputedTitle(1, taxed, labels, "I.V.A.", "Existencia"), "Precio 1 : con I.V.A.");
  // Odd positions up to 11 map to level (Position + 1) / 2: position 5 is level 3 and takes the
  // third caption.
  EXPECT_EQ(ComputedTitle(5, "1", labels, "I.V.A.", "Existencia"), "Mayor");
  EXPECT_EQ(ComputedTitle(4, "1", labels, "I.V.A.", "Existencia"), "%Utilidad");
  EXPECT_EQ(ComputedTitle(14, "1", labels, "I.V.A.", "Existencia"), "Existencia");
  EXPECT_EQ(ComputedTitle(18, "1", labels, "", ""), "Costo Anterior");
  EXPECT_EQ(ComputedTitle(19, "1", labels, "", ""), "Costo Actual");
  EXPECT_EQ(ComputedTitle(20, "1", labels, "", ""), "Costo Promedio");
  EXPECT_EQ(ComputedWidth(2), 60);
  EXPECT_EQ(ComputedWidth(3), 90);
  EXPECT_EQ(ComputedWidth(14), 90);
}

// Costs are 9, 12 and 10, and tax 1 is 16 percent. Each level costs 20.00 with 3.20 and 1.00 of
// tax, except level 3, whose price of 0 exercises the margin's zero rule.
TRegCostosBuffer Record() {
  TRegCostosBuffer r{};
  SetCurrency(r.data(), RegCostos::CostoAnterior, 9 * kUnit);
  SetCurrency(r.data(), RegCostos::CostoActual, 12 * kUnit);
  SetCurrency(r.data(), RegCostos::CostoPromedio, 10 * kUnit);
  SetCurrency(r.data(), RegCostos::MontoImpuesto1, 16 * kUnit);
  SetFlag(r.data(), RegCostos::Impuesto1Porcentaje, true);
  for (int l = 1; l <= 6; ++l) {
    std::uint8_t* level = r.data() + RegCostos::Level(l);
    SetCurrency(level, RegNivelPrecio::SinImpuesto, l == 3 ? 0 : 20 * kUnit);
    SetCurrency(level, RegNivelPrecio::Impuesto1, 32000);
    SetCurrency(level, RegNivelPrecio::Impuesto2, 10000);
  }
  return r;
}

TEST(ItemColumns, PriceMarginAndCostCells) {
  TRegCostosBuffer r = Record();
  TItemCellSettings s;
  s.Tax2Active = true;
  struct TCase {
    int Position;
    std::string Layout;
    bool Exento2;
    std::string Cell;
  };
  // With taxes, 20.00 + 3.20 + 1.00 = 24.20, or 23.20 with tax 2 exempt. The margins are 100 - 10
  // / 20 x 100 = 50 and 100 - 12 / 20 x 100 = 40. Position 6 belongs to level 3, where the
  // quotient counts as 0 and leaves 100.
  const TCase cases[] = {
      {1, "1", false, "20.00"},
      {1, "1000000000001", false, "24.20"},   // both taxes
      {1, "1000000000001", true, "23.20"},    // tax 2 exempt
      {2, "11", false, "50.00%"},             // over the average cost 10
      {2, "12", false, "40.00%"},             // over the current cost 12
      {6, "000001", false, "100.00%"},        // a price of 0
      {18, "1", false, "9.00"},
      {19, "1", false, "12.00"},
      {20, "1", false, "10.00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Position) + " " + c.Layout);
    // The record is shared by all rows, so the flag is written each time; otherwise the exempt row
    // would leak into the rows after it.
    SetFlag(r.data(), RegCostos::Exento2, c.Exento2);
    EXPECT_EQ(Trim(RecordCell(c.Position, c.Layout, r.data(), s)), c.Cell);
  }
  // An inactive tax adds nothing even though the level still stores 3.20 for it: 20.00 + 1.00 =
  // 21.00.
  s.Tax1Active = false;
  SetFlag(r.data(), RegCostos::Exento2, false);
  EXPECT_EQ(PriceCell(r.data(), 1, true, s), 21 * kUnit);
  EXPECT_EQ(AmountCell(5 * kUnit, 2).size(), 20u);
  EXPECT_EQ(Trim(StockCell(3.5, false, s)), "4");
  EXPECT_EQ(Trim(StockCell(3.5, true, s)), "3.50");
}

TEST(ItemColumns, LastLotReplacesCostsAndEveryLevel) {
  TItemCellSettings s;
  // The lot's 1.76 of tax is 16 percent of its own price 11.00, and it must come through untouched
  // when there is no factor.
  TLotValues lot{.Costo = 7 * kUnit, .CostoImportado = 2 * kUnit, .PrecioSinImpuesto = 11 * kUnit,
                 .MontoImpuesto1 = 17600, .MontoImpuesto2 = 500, .PrecioImportado = 3 * kUnit};
  struct TCase {
    double Factor;
    Currency Price, Tax1;
  };
  // Without a factor the lot's own price; with factor 4.5 the import price
  // 3 x 4.5 = 13.50 and 16 % of it, 2.16.
  const TCase cases[] = {{0, 11 * kUnit, 17600}, {4.5, 135000, 21600}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Factor);
    TRegCostosBuffer r = Record();
    // Tax 1 has to be non-exempt here, or the 2.16 expected in the factor case would not be
    // computed.
    SetFlag(r.data(), RegCostos::Exento1, false);
    ApplyLotValues(r.data(), lot, c.Factor, s);
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::CostoAnterior), 7 * kUnit);
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::CostoPromedio), 7 * kUnit);
    EXPECT_EQ(GetCurrency(r.data(), RegCostos::CostoFobImportado), 2 * kUnit);
    // The loop covers level 3 as well, whose price starts at 0, to show that every level is
    // overwritten whatever it held.
    for (int l = 1; l <= 6; ++l) {
      const std::uint8_t* level = r.data() + RegCostos::Level(l);
      EXPECT_EQ(GetCurrency(level, RegNivelPrecio::SinImpuesto), c.Price);
      EXPECT_EQ(GetCurrency(level, RegNivelPrecio::Impuesto1), c.Tax1);
      EXPECT_EQ(GetCurrency(level, RegNivelPrecio::Importado), 3 * kUnit);
    }
  }
}

// A stored import price whose factor-linked price leaves the range of money
// amounts (a damaged lot row) is refused in the cost record's words.
TEST(ItemColumns, AnImportPriceOutOfTheMoneyRangeIsRefused) {
  struct TCase {
    const char* Name;
    Currency Import;
    double Factor;
  };
  // Both products leave a signed 64-bit amount, which ends near 9.22e18: 9e18 x 2 = 1.8e19, and
  // 1000.00 is 1e7 units, times 1e13 = 1e20.
  const TCase cases[] = {
      {"the highest import price doubled", 9000000000000000000, 2},
      {"a huge factor", 1000 * kUnit, 1e13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRegCostosBuffer r = Record();
    TLotValues lot{.PrecioImportado = c.Import};
    try {
      ApplyLotValues(r.data(), lot, c.Factor, TItemCellSettings{});
      // Without this line a call that returns normally would let the test pass, as the message is
      // compared only in the handler.
      ADD_FAILURE() << "the lot was taken";
    } catch (const ErrorMessages& e) {
      EXPECT_STREQ(e.what(),
                   "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.");
    }
  }
}

// A factor-linked price in range whose percentage tax leaves the money range
// is refused in the cost record's words, not as a conversion error.
TEST(ItemColumns, ATaxOutOfTheMoneyRangeIsRefused) {
  TRegCostosBuffer r = Record();
  // At 200 percent the tax on 9e18 is 1.8e19, out of range, while the price itself times a factor
  // of 1 still fits. This reaches the tax step rather than the price step.
  SetCurrency(r.data(), RegCostos::MontoImpuesto1, 200 * kUnit);
  TLotValues lot{.PrecioImportado = 9000000000000000000};
  try {
    ApplyLotValues(r.data(), lot, 1, TItemCellSettings{});
    ADD_FAILURE() << "the lot was taken";
  } catch (const ErrorMessages& e) {
    EXPECT_STREQ(e.what(),
                 "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.");
  }
}

TEST(ItemColumns, StockSumsVisibleAllowedRowsLessReservedAndOrdered) {
  // Only the first and third rows count, the second being invisible and the fourth in a refused
  // warehouse. Stock is 10 + 5 = 15, reserved 2 + 1 = 3 and ordered 3 + 1 = 4, which gives 15, 12,
  // 11 and 8.
  const std::vector<TStockRow> rows{{true, "1", 10, 2, 3}, {false, "1", 100, 0, 0}, {true, "2", 5, 1, 1},
                                    {true, "HIDDEN", 50, 0, 0}};
  auto allowed = [](const std::string& w) { return w != "HIDDEN"; };
  struct TCase {
    std::string Layout;
    double Sum;
  };
  const TCase cases[] = {{"00000000000001", 15},
                         {"000000000000011", 12},
                         {"0000000000000101", 11},
                         {"0000000000000111", 8}};
  for (const TCase& c : cases) EXPECT_EQ(StockSum(rows, c.Layout, allowed), c.Sum) << c.Layout;
}

TEST(ItemColumns, EditorTextAndStoredStates) {
  TLayoutEditorState fresh;
  fresh.Precio.fill(true);
  // Six "10" pairs (price on, no margin), then positions 13 to 21, where the default state turns
  // on stock, local currency and all users.
  EXPECT_EQ(BuildLayoutText(fresh), "101010101010" "010010001");
  // The text has 19 characters, so positions 20 and 21 are missing and read as off, although the
  // defaults passed in have Usuarios on.
  TLayoutEditorState stored = LayoutEditorState("1211000000000100000", fresh);
  EXPECT_TRUE(stored.Precio[0]);
  EXPECT_EQ(stored.Utilidad[0], 2);
  EXPECT_EQ(stored.Utilidad[1], 1);
  EXPECT_FALSE(stored.Precio[2]);
  EXPECT_TRUE(stored.Existencias);
  EXPECT_FALSE(stored.Usuarios);  // missing positions read "0"
  // A blank text keeps the defaults, unlike a short one, whose missing positions are off.
  EXPECT_EQ(LayoutEditorState("  ", fresh).Precio[5], true);
  // The digit 9 has no combo item and gives item 0, not the nearest item 2.
  EXPECT_EQ(LayoutEditorState("19", fresh).Utilidad[0], 0);

  const std::string line = UserListLine(7, "Ana", "Ventas", "caja");
  EXPECT_EQ(line.substr(0, 5), "00007");
  EXPECT_EQ(UserListCode(line), 7);
  EXPECT_EQ(UserListGroup(line), "CAJA");
  EXPECT_EQ(line.substr(5, 10), "Ana-Ventas");
}

// Binary mode keeps the CR LF pair and the Windows-1252 bytes as they are on disk.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(os::NativePathFromUtf8(Path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ItemColumns, InfoVentaFilesUserBeforeGeneral) {
  // The steps build on each other: each one relies on the files left by those before it.
  os::testing::TTestFolder folder;
  const std::string m = folder.Path() + "\\";
  EXPECT_EQ(InfoVentaFileName("007"), "INFOVENTA7.k7");
  EXPECT_EQ(ReadInfoVentaLayout(m, "7"), " ");
  WriteInfoVentaFile(m + kInfoVentaGeneralFile, "111");
  EXPECT_EQ(ReadAll(m + kInfoVentaGeneralFile), "111\r\n");
  EXPECT_EQ(ReadInfoVentaLayout(m, "7"), "111");
  WriteInfoVentaFile(m + "INFOVENTA7.k7", "$");
  // The user's file wins even when its "$" empties the layout; user 12, with no file yet, still
  // gets the general one.
  EXPECT_EQ(ReadInfoVentaLayout(m, "7"), "");
  EXPECT_EQ(ReadInfoVentaLayout(m, "12"), "111");
  WriteInfoVentaFile(m + "INFOVENTA12.k7", "Ñ");
  EXPECT_EQ(ReadAll(m + "INFOVENTA12.k7"), "\xD1\r\n");
  EXPECT_EQ(ReadInfoVentaLayout(m, "12"), "Ñ");
  DeleteInfoVentaFiles(m);
  for (const char* f : {"INFOVENTA7.k7", "INFOVENTA12.k7", kInfoVentaGeneralFile})
    EXPECT_FALSE(os::FileExists(os::NativePathFromUtf8(m + f))) << f;
}

TEST(ItemColumns, PurchasesFilterAndCategoryStatistics) {
  EXPECT_EQ(PurchasesFilterText("AB'C"), "FTP_CODEPRODUCTO = 'AB''C'");
  std::vector<double> sum(kStatisticsBlockValues, 0), block(kStatisticsBlockValues, 0);
  // Each value is its entry number plus 0.5, so a sum shows which entry it came from.
  for (int i = 0; i < kStatisticsBlockValues; ++i) block[static_cast<std::size_t>(i)] = i % 21 + 0.5;
  AddItemStatistics(sum, block);
  AddItemStatistics(sum, block);
  // Start of the last row of the last year. Two additions make entry 12 there 2 x 12.5 = 25, and
  // entry 0 of the first row 2 x 0.5 = 1.
  const std::size_t at = (2 * 17 + 16) * 21;
  EXPECT_EQ(sum[at + 12], 25.0);
  EXPECT_EQ(sum[at + 13], 0.0);  // entries 13..20 are never summed
  EXPECT_EQ(sum[0], 1.0);
}

}  // namespace
}  // namespace tarvel::records
