#pragma once
// The rows of the stock window without Qt: one TExistencia per warehouse,
// lot or size/colour cell (or warehouse and lot or cell), how many cells a
// mode has and what each is called, the look-up of a row already listed,
// the listing rule, the totals and the type-ahead text.
//
// Warehouse codes are the texts the warehouse and stock tables keep
// ("-1" for an item not kept by warehouse).
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/shell/core/ShellSettings.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::inventory {

using shell::Currency;

inline constexpr const char* kNoWarehouse = "-1";

struct TExistencia {
  std::string Warehouse = kNoWarehouse;
  Currency StockAsRead = 0, Stock = 0, DetailedStock = 0;
  Currency LotPrice = 0;
  std::int32_t LotNumber = 0;
  std::string CellText;
  std::string LocationAsRead, Location;
  std::uint8_t Active = 0;
  Currency UnitCost = 0;
};

// Cells per warehouse: lots or sizes (X) by colours (Y).
struct TStockCounts {
  int X = 1, Y = 1;
};
// Mode 0: 1 x 1. Mode 1: the listed lots (0 when the lot list is
// disabled) when a lots window exists, else 1; by 1. Mode 2: the axis
// counts, a 0 count taken as 1 unless both are 0.
TStockCounts StockCounts(int Mode, bool LotsWindow, int LotCount, int AxisX, int AxisY);
// Cells the progress bar counts: X x Y (X + Y when the product is 0),
// times the warehouses when kept by warehouse.
int ProgressCount(const TStockCounts& Counts, bool ByWarehouse, int Warehouses);

// A listed lot (its text and number).
struct TLotCell {
  std::string Text;
  std::int32_t Number = 0;
};
// The cell text and lot number of cell (I, J), both from 1: mode 1 lot I
// (empty when there is none), mode 2 cell name (I - 1) x Y + (J - 1)
// (empty when there are fewer names), mode 0 none.
TLotCell StockCell(int Mode, int I, int J, int Y, const std::vector<TLotCell>& Lots,
                   const std::vector<std::string>& CellNames);

// The rows already listed by warehouse, cell text and lot number; a cell
// without text matches the warehouse's first row. Constant-time look-up.
class TStockRowIndex {
 public:
  void Clear();
  void Add(const TExistencia& Row, int Index);
  // The index of the matching row, or -1.
  int Find(const std::string& Warehouse, const std::string& CellText, std::int32_t LotNumber) const;

 private:
  std::unordered_map<std::string, int> FByCell, FByWarehouse;
};

// A row is listed when it has stock or a location, and the user may see
// its warehouse.
bool StockRowListed(const TExistencia& Row, bool WarehouseAllowed);

// Reads the stock row (4, Item, Warehouse, Cell, Lot) of SinvDep (primary
// index) into Row: stock, stock as read, detailed stock, location; all 0
// and empty when missing. Refresh first when asked.
void ReadStock(TTarvelTable& Stock, const std::string& Item, TExistencia& Row, bool Refresh = true);
// False exactly when SUsersFlag (primary index) has (User, "2", Warehouse).
bool WarehouseAllowed(TTarvelTable& UsersFlag, const std::string& User, const std::string& Warehouse);

struct TStockTotals {
  Currency Stock = 0, Detailed = 0, Valued = 0;
  // Valued + Detailed x (Valued / Stock) / Capacity, in plain units.
  double CostTotal = 0;
};
// Sums over the rows (each Stock x UnitCost taken to 1/10,000, half to
// even); loose units valued at the package's average cost over its
// capacity (0 when either divisor is 0).
TStockTotals StockTotals(const std::vector<const TExistencia*>& Rows, double Capacity);

// The type-ahead of the row list: letters and digits add to the text while
// the list is unsorted; any other key empties it. The clearing timer is
// started by the first key of a burst and not restarted by later keys.
class TTypeAhead {
 public:
  // Returns whether the timer must be started now.
  bool Key(char32_t Ch, bool Sorted);
  void TimerFired() { FText.clear(); FTimerRunning = false; }
  const std::string& Text() const { return FText; }
  bool TimerRunning() const { return FTimerRunning; }

 private:
  std::string FText;
  bool FTimerRunning = false;
};
// The first row whose cell text begins with Text, ignoring case; -1.
int FirstRowStartingWith(const std::vector<std::string>& CellTexts, const std::string& Text);

}  // namespace tarvel::inventory
