/*
 * Holds the arithmetic and lookups behind a list of stock rows per warehouse and cell. StockCounts
 * sizes the grid, ProgressCount turns that into a number of steps, and StockCell names each cell.
 * ReadStock fills a row's figures from the table, TStockRowIndex finds rows again by key, and
 * StockTotals adds them up. Quantities and costs are Currency integers scaled by 10000.
 */
#include "app/inventory/core/StockRows.h"

#include "app/shell/core/CommonRoutines.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/Int128.h"

namespace tarvel::inventory {

using data::TVariant;

// In mode 2 an unused axis counts as 1 when the other is used, so 3 and 0 become 3 x 1. Two unused
// axes stay 0.
TStockCounts StockCounts(int Mode, bool LotsWindow, int LotCount, int AxisX, int AxisY) {
  if (Mode == 1) return {LotsWindow ? LotCount : 1, 1};
  if (Mode == 2) {
    TStockCounts c{AxisX, AxisY};
    if (c.X + c.Y != 0) {
      if (c.X == 0) c.X = 1;
      if (c.Y == 0) c.Y = 1;
    }
    return c;
  }
  return {};
}

int ProgressCount(const TStockCounts& Counts, bool ByWarehouse, int Warehouses) {
  int n = Counts.X * Counts.Y;
  if (n == 0) n = Counts.X + Counts.Y;
  return ByWarehouse ? n * Warehouses : n;
}

TLotCell StockCell(int Mode, int I, int J, int Y, const std::vector<TLotCell>& Lots,
                   const std::vector<std::string>& CellNames) {
  if (Mode == 1) {
    if (I >= 1 && I <= static_cast<int>(Lots.size())) return Lots[static_cast<std::size_t>(I - 1)];
    return {};
  }
  if (Mode == 2) {
    const int n = (I - 1) * Y + (J - 1);
    if (n >= 0 && n < static_cast<int>(CellNames.size())) return {CellNames[static_cast<std::size_t>(n)], 0};
  }
  return {};
}

namespace {
// The zero characters keep the parts apart: "A" with "BC" and "AB" with "C" get different keys.
std::string CellKey(const std::string& Warehouse, const std::string& CellText, std::int32_t LotNumber) {
  std::string key = Warehouse;
  key += '\0';
  key += CellText;
  key += '\0';
  key += std::to_string(LotNumber);
  return key;
}
}  // namespace

void TStockRowIndex::Clear() {
  FByCell.clear();
  FByWarehouse.clear();
}

// emplace does not overwrite, so a later row of the same warehouse leaves the earlier entry in
// place.
void TStockRowIndex::Add(const TExistencia& Row, int Index) {
  FByCell.emplace(CellKey(Row.Warehouse, Row.CellText, Row.LotNumber), Index);
  FByWarehouse.emplace(Row.Warehouse, Index);
}

int TStockRowIndex::Find(const std::string& Warehouse, const std::string& CellText, std::int32_t LotNumber) const {
  // Without a cell text the lot number is ignored and the warehouse alone decides.
  if (CellText.empty()) {
    const auto it = FByWarehouse.find(Warehouse);
    return it == FByWarehouse.end() ? -1 : it->second;
  }
  const auto it = FByCell.find(CellKey(Warehouse, CellText, LotNumber));
  return it == FByCell.end() ? -1 : it->second;
}

bool StockRowListed(const TExistencia& Row, bool WarehouseAllowed) {
  return (Row.Stock != 0 || !Row.Location.empty()) && WarehouseAllowed;
}

void ReadStock(TTarvelTable& Stock, const std::string& Item, TExistencia& Row, bool Refresh) {
  // Cleared first, so a row without a stock record ends with zeros and no location.
  Row.Stock = Row.StockAsRead = Row.DetailedStock = 0;
  Row.Location.clear();
  if (Refresh) Stock.Refresh();
  if (!Stock.FindKey({TVariant(4), TVariant(Item), TVariant(Row.Warehouse), TVariant(Row.CellText),
                      TVariant(static_cast<int>(Row.LotNumber))}))
    return;
  Row.Stock = shell::CurrFromReal(Stock.FieldByName("FT_EXISTENCIA")->AsFloat());
  Row.StockAsRead = Row.Stock;
  Row.DetailedStock = shell::CurrFromReal(Stock.FieldByName("FT_EXISTENCIADETALLADA")->AsFloat());
  Row.Location = Stock.FieldByName("FT_PUESTO")->AsString();
}

bool WarehouseAllowed(TTarvelTable& UsersFlag, const std::string& User, const std::string& Warehouse) {
  // A record found here forbids the warehouse; having none allows it.
  return !UsersFlag.FindKey({TVariant(User), TVariant(std::string("2")), TVariant(Warehouse)});
}

TStockTotals StockTotals(const std::vector<const TExistencia*>& Rows, double Capacity) {
  TStockTotals t;
  for (const TExistencia* r : Rows) {
    if (r == nullptr) continue;
    t.Stock += r->Stock;
    t.Detailed += r->DetailedStock;
    // Both factors are scaled, so one 10000 is divided out: 15000 x 5000 gives 7500, or 0.75. The
    // product needs 128 bits.
    t.Valued += static_cast<Currency>(DivideRoundEven(static_cast<Int128>(r->Stock) * r->UnitCost, 10000));
  }
  const double average = shell::SafeDivide(shell::CurrToReal(t.Valued), shell::CurrToReal(t.Stock));
  t.CostTotal = shell::CurrToReal(t.Valued) +
                shell::CurrToReal(t.Detailed) * shell::SafeDivide(average, Capacity);
  return t;
}

bool TTypeAhead::Key(char32_t Ch, bool Sorted) {
  const bool letter = (Ch >= U'0' && Ch <= U'9') || (Ch >= U'A' && Ch <= U'Z') || (Ch >= U'a' && Ch <= U'z');
  if (!letter || Sorted) {
    FText.clear();
    return false;
  }
  FText += static_cast<char>(Ch);
  // True only when the caller has to start the timer; further keys just extend the text.
  if (FTimerRunning) return false;
  FTimerRunning = true;
  return true;
}

int FirstRowStartingWith(const std::vector<std::string>& CellTexts, const std::string& Text) {
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  const std::string wanted = upper(Text);
  for (std::size_t i = 0; i < CellTexts.size(); ++i)
    if (upper(CellTexts[i]).rfind(wanted, 0) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace tarvel::inventory
