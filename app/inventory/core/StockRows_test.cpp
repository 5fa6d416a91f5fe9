/*
 * Tests the stock window's rules on two levels. The plain tests pass hand-made rows and counts
 * straight to the functions and need no tables, while the fixture test reads rows and user
 * permissions from the demo tables. The plain tests build on local state as they go, so the order
 * of their steps matters: the index fills up, the two total rows are reused and the typing state
 * carries over from key to key.
 */
#include "app/inventory/core/StockRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/InventoryTables_testutil.h"
#include "app/shell/data/DemoStock.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::inventory {
namespace {

// One whole unit of a Currency, which counts in 1/10,000: 5 * kStockUnit is 5.0000, and a bare 1
// is 0.0001.
constexpr Currency kStockUnit = 10000;

TEST(StockCells, CountsAndNamesByMode) {
  struct Case {
    int Mode;
    bool LotsWindow;
    int Lots, X, Y;
    TStockCounts Expected;
  };
  // The zero counts are the edges: a lots window with no lots gives 0 x 1, mode 2 turns 4 x 0 into
  // 4 x 1, but 0 x 0 stays empty.
  const Case cases[] = {
      {0, false, 0, 5, 5, {1, 1}},  {1, true, 3, 0, 0, {3, 1}}, {1, true, 0, 0, 0, {0, 1}},
      {1, false, 0, 0, 0, {1, 1}},  {2, false, 0, 2, 3, {2, 3}}, {2, false, 0, 4, 0, {4, 1}},
      {2, false, 0, 0, 3, {1, 3}},  {2, false, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    const TStockCounts got = StockCounts(c.Mode, c.LotsWindow, c.Lots, c.X, c.Y);
    EXPECT_EQ(got.X, c.Expected.X) << c.Mode << " " << c.X << "x" << c.Y;
    EXPECT_EQ(got.Y, c.Expected.Y) << c.Mode << " " << c.X << "x" << c.Y;
  }
  // 2 x 3 cells in 50 warehouses make 300. For 0 x 1 the product is 0, so the sum 1 is used, and
  // the 50 is ignored without warehouses.
  EXPECT_EQ(ProgressCount({2, 3}, true, 50), 300);
  EXPECT_EQ(ProgressCount({0, 1}, false, 50), 1);

  const std::vector<std::string> names{"S/Rojo", "S/Verde", "S/Azul", "M/Rojo", "M/Verde", "M/Azul"};
  // Cell (2, 1) with Y = 3 is name 1 x 3 + 0 = 3, counted from 0. Cell (3, 1) below gives 6, one
  // past the last name, and so an empty text.
  EXPECT_EQ(StockCell(2, 2, 1, 3, {}, names).Text, "M/Rojo");
  EXPECT_EQ(StockCell(2, 1, 3, 3, {}, names).Text, "S/Azul");
  EXPECT_EQ(StockCell(2, 3, 1, 3, {}, names).Text, "");
  const std::vector<TLotCell> lots{{"B-100", 101}, {"BL-200", 202}};
  EXPECT_EQ(StockCell(1, 2, 1, 1, lots, names).Number, 202);
  EXPECT_EQ(StockCell(1, 3, 1, 1, lots, names).Text, "");
  EXPECT_EQ(StockCell(0, 1, 1, 1, lots, names).Text, "");
}

TEST(StockCells, ExistingRowsByWarehouseCellAndLot) {
  TStockRowIndex index;
  TExistencia a, b, c;
  a.Warehouse = "71";
  b.Warehouse = "71";
  b.CellText = "BL-200";
  b.LotNumber = 202;
  c.Warehouse = "72";
  c.CellText = "BL-200";
  c.LotNumber = 203;
  // The order of adding counts: row 0 is the first of warehouse 71, so a search without text
  // returns it and not row 1.
  index.Add(a, 0);
  index.Add(b, 1);
  index.Add(c, 2);
  EXPECT_EQ(index.Find("71", "", 0), 0);
  EXPECT_EQ(index.Find("72", "", 0), 2);
  EXPECT_EQ(index.Find("71", "BL-200", 202), 1);
  EXPECT_EQ(index.Find("71", "BL-200", 203), -1);  // same lot text, another number
  EXPECT_EQ(index.Find("73", "", 0), -1);
  index.Clear();
  EXPECT_EQ(index.Find("71", "", 0), -1);
}

TEST(StockCells, ListingRuleTotalsAndTypeAhead) {
  TExistencia none, placed, stocked;
  placed.Location = "Pasillo";
  // Negative stock must be listed too, so the rule is "not zero" and not "above zero".
  stocked.Stock = -kStockUnit;
  EXPECT_FALSE(StockRowListed(none, true));
  EXPECT_TRUE(StockRowListed(placed, true));
  EXPECT_TRUE(StockRowListed(stocked, true));
  EXPECT_FALSE(StockRowListed(stocked, false));

  // 10 packages at 5.00, 4 loose units, capacity 8: 50 + 4 x 5 / 8.
  TExistencia r1, r2;
  r1.Stock = 6 * kStockUnit;
  r1.UnitCost = 5 * kStockUnit;
  r1.DetailedStock = 4 * kStockUnit;
  r2.Stock = 4 * kStockUnit;
  r2.UnitCost = 5 * kStockUnit;
  // The null pointer between the rows must be skipped without changing the sums.
  TStockTotals t = StockTotals({&r1, nullptr, &r2}, 8);
  EXPECT_EQ(t.Stock, 10 * kStockUnit);
  EXPECT_EQ(t.Detailed, 4 * kStockUnit);
  EXPECT_EQ(t.Valued, 50 * kStockUnit);
  EXPECT_DOUBLE_EQ(t.CostTotal, 52.5);
  // Capacity 0 drops the loose units' share and leaves the 50 of the packages, with no division by
  // zero.
  EXPECT_DOUBLE_EQ(StockTotals({&r1, &r2}, 0).CostTotal, 50);
  // Each product taken to 1/10,000, ties to even: 0.0001 x 0.5 and 0.0003 x 0.5.
  r1 = {};
  r2 = {};
  r1.Stock = 1;
  r1.UnitCost = 5000;
  r2.Stock = 3;
  r2.UnitCost = 5000;
  // The products are 0.5 and 1.5 ten-thousandths, which go to 0 and 2. Rounding halves up would
  // give 1 + 2 = 3.
  EXPECT_EQ(StockTotals({&r1, &r2}, 1).Valued, 2);
  r1.Stock = 0;
  r2.Stock = 0;
  r1.DetailedStock = kStockUnit;
  EXPECT_EQ(StockTotals({&r1, &r2}, 1).CostTotal, 0);  // no stock: no average

  TTypeAhead typing;
  EXPECT_TRUE(typing.Key(U'B', false));   // the first key starts the timer
  EXPECT_FALSE(typing.Key(U'l', false));  // later keys do not
  EXPECT_EQ(typing.Text(), "Bl");
  EXPECT_EQ(FirstRowStartingWith({"B-100", "BL-200"}, typing.Text()), 1);
  EXPECT_EQ(FirstRowStartingWith({"B-100", "BL-200"}, "B"), 0);
  EXPECT_EQ(FirstRowStartingWith({"B-100"}, "X"), -1);
  // Firing also ends the burst, so the next key asks for the timer again.
  typing.TimerFired();
  EXPECT_EQ(typing.Text(), "");
  EXPECT_TRUE(typing.Key(U'C', false));
  // The dash empties the text but leaves the timer running, hence false.
  EXPECT_FALSE(typing.Key(U'-', false));
  EXPECT_EQ(typing.Text(), "");
  EXPECT_FALSE(typing.Key(U'D', true));  // a sorted list takes no type-ahead
  EXPECT_EQ(typing.Text(), "");
}

using StockTables = testing::InventoryTablesFixture;

TEST_F(StockTables, StockIsFoundByItemWarehouseCellAndLot) {
  struct Case {
    std::string Item, Warehouse, Cell;
    int Lot;
    Currency Stock, Detailed;
    std::string Location;
  };
  const Case cases[] = {
      {shell::kDemoWarehouseItem, "71", "", 0, 10 * kStockUnit, 4 * kStockUnit, "Pasillo 3"},
      {shell::kDemoWarehouseItem, "72", "", 0, 0, 0, ""},
      {shell::kDemoWarehouseItem, "74", "", 0, 0, 0, ""},
      {shell::kStockDemoLotItem, "-1", "BL-200", 202, 9 * kStockUnit, 0, ""},
      {shell::kStockDemoLotItem, "-1", "BL-200", 203, 0, 0, ""},
      {shell::kStockDemoMatrixItem, "72", "M/Azul", 0, 12 * kStockUnit, 0, ""},
  };
  for (const Case& c : cases) {
    TExistencia row;
    row.Warehouse = c.Warehouse;
    row.CellText = c.Cell;
    row.LotNumber = c.Lot;
    // An old value, so that a missing row proves ReadStock empties the location and doesn't just
    // leave it alone.
    row.Location = "viejo";
    ReadStock(*inventario->FT_INVDEPO, c.Item, row);
    EXPECT_EQ(row.Stock, c.Stock) << c.Item << " " << c.Warehouse << " " << c.Cell;
    EXPECT_EQ(row.StockAsRead, c.Stock);
    EXPECT_EQ(row.DetailedStock, c.Detailed);
    EXPECT_EQ(row.Location, c.Location);
  }
  EXPECT_TRUE(WarehouseAllowed(*files->FUsersFlag, "1", "71"));
  EXPECT_FALSE(WarehouseAllowed(*files->FUsersFlag, "1", "73"));
  // User 2 has no row for warehouse 73, and a missing row means allowed.
  EXPECT_TRUE(WarehouseAllowed(*files->FUsersFlag, "2", "73"));
}

}  // namespace
}  // namespace tarvel::inventory
