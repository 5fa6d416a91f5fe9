#pragma once
// The rules of the commission, profit-and-discount and bank balance
// windows that need no window: which entries the percentage masks mark,
// where the rows of the commission and profit pages go, and the texts of
// a bank account's last reconciliation.
//
// Percentage masks (FD_INDEXPORCENT of the categories, FV_INDEXPORCENT of
// the sellers), bit 0 the lowest:
//   0..5   profit of price level 1..6 is a percentage
//   6..11  discount of price level 1..6 is a percentage
//   12..17 discount of price level 1..6 is active
//   18..23 sales commission of price level 1..6 is a percentage
//   24     the offers commission is a percentage
//   25..30 collection entries 1..6 are percentages
//   31     the last collection entry is a percentage
//
// Threads: any.

#include <array>
#include <cstdint>
#include <string>

#include "app/shell/data/RangeTableRecord.h"

namespace tarvel::inventory {

inline constexpr int kProfitBit = 0;
inline constexpr int kDiscountBit = 6;
inline constexpr int kDiscountActiveBit = 12;
inline constexpr int kSalesCommissionBit = 18;
inline constexpr int kCollectionBit = 25;

inline bool MaskBit(std::uint32_t Mask, int Bit) { return ((Mask >> Bit) & 1U) != 0; }

// The six configured price-level labels (an empty or blank one: the level
// is not configured).
using TPriceLabels = std::array<std::string, 6>;

// A placed row: shown or not, its top (label and entry), its separator's
// top and whether the separator shows, and its hint (empty: the entry keeps
// its own).
struct TPlacedRow {
  bool Visible = false;
  int Top = 0;
  int SeparatorTop = 0;
  bool SeparatorVisible = false;
  int CheckTop = 0;
  std::string Hint;
};

// The sales page of the commission window: rows 0..5 the price levels,
// row 6 the offers. Hidden rows leave their space: the form and the group
// boxes keep their heights.
struct TCommissionLayout {
  std::array<TPlacedRow, 7> Rows;
  int FocusRow = -1;  // the row whose entry takes the focus (-1: none)
  static constexpr int FormHeight = 358;
  static constexpr int GroupHeight = 228;
};
TCommissionLayout PlaceCommissionRows(const TPriceLabels& Labels, bool Activar3D, const std::string& Currency,
                                      bool Editable);

// The profit and discount window: per level its profit row and its
// discount row (whose CheckTop places the level's check box). Each hidden
// level takes its row height + 5 pixels off the form and both groups.
struct TProfitLayout {
  std::array<TPlacedRow, 6> Profit, Discount;
  int FocusLevel = -1;
  int Removed = 0;
  int FormHeight = 322;
  int GroupHeight = 217;
};
TProfitLayout PlaceProfitRows(const TPriceLabels& Labels, bool Activar3D, const std::string& Currency,
                              int RowHeight, bool ProfitEnabled);

// The last reconciliation's labels: an amount as "%20.<decimals>N", a
// count and its amount as "%5d" + " x " + the amount's text.
std::string ReconciliationAmountText(shell::RangeCurrency Amount, int Decimals);
std::string ReconciliationCountText(std::int32_t Count, shell::RangeCurrency Amount, int Decimals);

// How many transactions "Vistazo" lists: the last ones of the account.
inline constexpr int kLastTransactions = 20;

}  // namespace tarvel::inventory
