#pragma once
// The rules of the items information window that need no window: the
// computed-column layout text and its INFOVENTA files, the cells of the
// computed columns over an item's cost record, the lot override of the
// record, the stock sum, the layout editor's text, the purchases filter
// and the summed statistics of a category.
//
// The layout text ("INFOVENTA" files, first line): 21 digits, 1-based
//   1,3,..,11  "1" show the price of level 1..6
//   2,4,..,12  margin of level 1..6: "0" none, "1" over the average cost,
//              "2" over the current cost
//   13 prices with taxes   14 stock column   15 stock less reserved
//   16 stock less ordered  17 local currency  18,19,20 previous, current,
//   average cost columns   21 saved for all users
// A missing position (a short, hand-edited text) reads "0".
//
// Threads: any (no shared state).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"

namespace tarvel::records {

using shell::Currency;

inline constexpr int kInfoVentaLength = 21;
inline constexpr const char* kInfoVentaGeneralFile = "INFOVENTAGENERAL.k7";

// The character at Position (1-based); '0' past the end.
char LayoutChar(const std::string& Layout, int Position);
inline bool LayoutOn(const std::string& Layout, int Position) { return LayoutChar(Layout, Position) == '1'; }
// Blank after trimming (no computed columns).
bool LayoutBlank(const std::string& Layout);

// The positions that give a column, in increasing order: every position of
// the text whose character is above '0', except 13, 15, 16, 17 and 21.
std::vector<int> ComputedPositions(const std::string& Layout);

// Title and width of the column of Position. PriceLabels are the six
// configured price-level captions ("Precio 1 :" ...), shown as they are.
std::string ComputedTitle(int Position, const std::string& Layout, const std::array<std::string, 6>& PriceLabels,
                          const std::string& Tax1Name, const std::string& StockName);
int ComputedWidth(int Position);

// The session values the cells read.
struct TItemCellSettings {
  int AmountDecimals = 2;
  int QuantityDecimals = 2;
  bool Tax1Active = true;
  bool Tax2Active = false;
};

// "%20.<d>N" of an amount.
std::string AmountCell(Currency Value, int Decimals);
// The price of level Level (1..6) of a restored cost record, with level
// taxes added when WithTaxes (each tax only when active and not exempt).
Currency PriceCell(const std::uint8_t* Record, int Level, bool WithTaxes, const TItemCellSettings& Settings);
// 100 - Cost / Price x 100 with the amount decimals and "%"; cost / price
// counts as 0 when the price is 0.
std::string MarginCell(Currency Price, Currency Cost, int Decimals);
// The cell of a computed position over Record (price, margin or cost;
// the stock column is not computed here).
std::string RecordCell(int Position, const std::string& Layout, const std::uint8_t* Record,
                       const TItemCellSettings& Settings);

// The values of the last active lot that replace a lot item's costs and
// prices.
struct TLotValues {
  Currency Costo = 0, CostoImportado = 0, PrecioSinImpuesto = 0, MontoImpuesto1 = 0, MontoImpuesto2 = 0,
           PrecioImportado = 0;
};
// Writes Lot into Record: the three costs and the three imported costs,
// and every level's price, taxes and import price. With Factor (the
// reference currency's) above 0 and an import price above 0 the price is
// the import price times the factor and the taxes follow the record's tax
// settings; otherwise the lot's own price and taxes.
void ApplyLotValues(std::uint8_t* Record, const TLotValues& Lot, double Factor, const TItemCellSettings& Settings);

// One stock row of an item (SinvDep, FT_TIPO 4).
struct TStockRow {
  bool Visible = true;
  std::string Warehouse;
  double Existencia = 0, Apartada = 0, Pedido = 0;
};
// The stock column's sum over the visible rows of allowed warehouses, less
// reserved stock (position 15) and ordered stock (position 16).
double StockSum(const std::vector<TStockRow>& Rows, const std::string& Layout,
                const std::function<bool(const std::string&)>& Allowed);
// "%20.<d>N" with the quantity decimals, or none for whole units.
std::string StockCell(double Stock, bool Decimals, const TItemCellSettings& Settings);

// ---- INFOVENTA files

// "INFOVENTA" + the user's code without leading zeros + ".k7".
std::string InfoVentaFileName(const std::string& UserCode);
// What the first items window of a run takes from the Metrics folder
// (a path text ending in "\"): the user's file, else the general one; the
// first line of the file found, "" for a first line "$", " " when neither
// exists or the file is empty.
std::string ReadInfoVentaLayout(const std::string& MetricsFolder, const std::string& UserCode);
// Writes Text as the file's one line (Windows-1252, CR LF), replacing it.
// Throws std::runtime_error when it cannot be written.
void WriteInfoVentaFile(const std::string& PathText, const std::string& Text);
// Deletes every "INFOVENTA*.k7" of the folder (the general file too); files
// that cannot be deleted are skipped.
void DeleteInfoVentaFiles(const std::string& MetricsFolder);

// ---- the layout editor

// The editor's controls as they stand.
struct TLayoutEditorState {
  std::array<bool, 6> Precio{};
  std::array<int, 6> Utilidad{};  // combo item 0..2
  bool Impuesto = false, Existencias = true, Apartados = false, Pedidos = false, Moneda = true;
  bool CostoAnterior = false, CostoActual = false, CostoPromedio = false, Usuarios = true;
};
std::string BuildLayoutText(const TLayoutEditorState& State);
// The controls a stored text gives (missing positions "0"; a combo takes
// the digit, clamped to its three items).
TLayoutEditorState LayoutEditorState(const std::string& Layout, TLayoutEditorState Defaults);
// A line of the editor's user list: "%5.5d" of the code, the name and
// description in 100 characters, the group upper-cased.
std::string UserListLine(std::int32_t Code, const std::string& Name, const std::string& Description,
                         const std::string& Group);
// The code (characters 1..5) and group (from character 106) of such a line.
std::int32_t UserListCode(const std::string& Line);
std::string UserListGroup(const std::string& Line);

// ---- item purchases and category statistics

// "FTP_CODEPRODUCTO = '<code>'" with the code's quotes doubled.
std::string PurchasesFilterText(const std::string& ItemCode);

// The statistics titles of items and categories: entries 0..12 named,
// "Estadistica" otherwise.
std::string ItemStatisticsTitle(int Entry);

inline constexpr int kStatisticsBlockValues = 3 * 17 * 21;
inline constexpr int kCategorySummedEntries = 13;
// Adds entries 0..12 of every year and row of Block (3 x 17 x 21 doubles)
// into Sum (the same shape).
void AddItemStatistics(std::vector<double>& Sum, const std::vector<double>& Block);

}  // namespace tarvel::records
