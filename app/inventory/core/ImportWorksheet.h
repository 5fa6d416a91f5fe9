#pragma once
// The import cost worksheet: the 544-byte record a purchase keeps whole in a
// BLOB (the general worksheet of its header, FTI_PLANILLAIMPORTACION, and
// each line's item worksheet, FDI_DETALLEPLANILLAIMPORTACION), its cost
// grid, and the item worksheet's unit cost, prices from profits and price
// rows.
//
// Cost grid: 21 Currency values; index 0 the exchange factor, 1 to 10 the
// foreign column (1 F.O.B., 2 insurance and freight, 3 C.I.F., 4 tariff,
// 5 nationalisation, 6 customs, 7 commissions, 8 customs agent's fees,
// 9 other costs, 10 total) and i + 10 the national counterpart of i.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/core/ShellSettings.h"

namespace tarvel::inventory {

using shell::Currency;

inline constexpr std::size_t kWorksheetRecordSize = 544;
inline constexpr int kWorksheetGridSize = 21;
inline constexpr int kWorksheetLevels = 6;
inline constexpr int kWorksheetFactorIndex = 0;
inline constexpr int kWorksheetFobIndex = 1;
inline constexpr int kWorksheetForeignTotal = 10;
inline constexpr int kWorksheetNationalTotal = 20;

// The record, texts in UTF-8.
struct TWorksheetRecord {
  std::string Numero;      // offset 0: length byte + up to 30 characters
  std::string Expediente;  // offset 31: length byte + up to 32 characters
  Currency Cantidad = 0;   // 64
  Currency Factor = 0;     // 72
  std::array<Currency, kWorksheetLevels> Utilidad{};  // 80
  std::array<Currency, kWorksheetLevels> Precio{};    // 128, foreign currency
  std::array<bool, kWorksheetLevels> UtilidadPorcentaje{};  // 176
  std::array<Currency, kWorksheetGridSize> Costos{};        // 184
  std::array<Currency, kWorksheetGridSize> Entradas{};      // 352, as typed
  std::array<bool, kWorksheetGridSize> EntradaPorcentaje{}; // 520
};

// Reads a stored record; a shorter one is completed with zeros, bytes past
// 544 are ignored. A text's length byte is clamped to its room; the texts
// are Windows-1252 on disk.
TWorksheetRecord ReadWorksheetRecord(std::string_view Bytes);
// The 544 bytes of Record (texts cut to their room). Raises
// std::invalid_argument for a text with no Windows-1252 form.
std::string WriteWorksheetRecord(const TWorksheetRecord& Record);

// Whether any grid value 1 to 20 (not the factor) is above zero: only then
// is a general worksheet shown.
bool WorksheetHasCosts(const TWorksheetRecord& Record);

// Currency to its real value.
double CurrencyValue(Currency Value);

// The unit cost: Total / Quantity, 0 for a quantity of 0.
double WorksheetUnitCost(double Total, double Quantity);

// The price of a level from its profit: the unit cost when the profit is 0;
// profit + unit for a profit amount (a text without '%'); for a percentage,
// a margin on the price: unit / ((100 - p) / 100), 0 when p is 100.
double PriceFromProfit(std::string_view ProfitText, double Profit, double Unit);

// One price level of the item worksheet as the edits hold it.
struct TProfitLevel {
  std::string ProfitText;
  double Profit = 0;
  double Price = 0;
  bool Dirty = false;  // the price must be recomputed from the profit
};
// Only when FinalCost (Edit10) is above zero: each dirty level in order
// gets its price from its profit and is no longer dirty.
void ApplyProfits(double FinalCost, double Unit, std::array<TProfitLevel, kWorksheetLevels>& Levels);

// The price rows' layout: levels are packed from the top in level order,
// each configured level (a price name set) taking the next of the six
// slots while slots up to NumPrecios remain.
inline constexpr std::array<int, kWorksheetLevels> kPriceSlotTops{45, 74, 103, 132, 161, 190};
inline constexpr int kNoPriceTag = 255;
struct TPriceRowsLayout {
  std::array<bool, kWorksheetLevels> Visible{};
  std::array<int, kWorksheetLevels> Top{};  // the row top of each level (hidden ones too)
  int HiddenHeight = 0;                    // (profit edit height + 10) per hidden level
  int FirstPriceTag = kNoPriceTag;         // 10 x level of the first and last shown
  int LastPriceTag = kNoPriceTag;
};
TPriceRowsLayout PlacePriceRows(const std::array<bool, kWorksheetLevels>& Configured, int NumPrecios,
                                int ProfitEditHeight);

}  // namespace tarvel::inventory
