/*
 * Computes where the commission and profit rows go and formats the reconciliation texts, without
 * touching a window. Both placing functions walk the price levels in order and give each
 * configured one the next free top from a fixed table, so shown rows close up with no gaps. The
 * caller applies the returned layout.
 */
#include "app/inventory/core/CommissionLayout.h"

#include "app/shell/core/CommonRoutines.h"
#include "platform/os/Format.h"

namespace tarvel::inventory {
namespace {

constexpr std::array<int, 7> kCommissionTops = {16, 45, 75, 104, 133, 163, 192};
constexpr std::array<int, 6> kProfitTops = {24, 54, 85, 115, 146, 176};

// A label made of blanks counts as empty.
bool Configured(const std::string& Label) { return Label.find_first_not_of(' ') != std::string::npos; }

std::string LevelHint(const std::string& Lead, const std::string& Currency, const std::string& Label) {
  return Lead + Currency + " o %) para " + shell::StripTrailingColon(Label);
}

TPlacedRow Placed(int Top, bool Activar3D) {
  TPlacedRow r;
  r.Visible = true;
  r.Top = Top;
  r.SeparatorTop = Top + 5;
  r.SeparatorVisible = !Activar3D;
  r.CheckTop = Top + 1;
  return r;
}

}  // namespace

TCommissionLayout PlaceCommissionRows(const TPriceLabels& Labels, bool Activar3D, const std::string& Currency,
                                      bool Editable) {
  TCommissionLayout l;
  int placed = 0;
  for (int row = 0; row < 7; ++row) {
    const bool offers = row == 6;
    if (!offers && !Configured(Labels[static_cast<std::size_t>(row)])) continue;
    TPlacedRow& r = l.Rows[static_cast<std::size_t>(row)];
    // The counter moves on for placed rows alone: with level 2 blank, level 3 takes top 45. The
    // offers row is always placed, after the last level shown.
    r = Placed(kCommissionTops[static_cast<std::size_t>(placed++)], Activar3D);
    if (Editable && l.FocusRow < 0) l.FocusRow = row;
    if (!offers) r.Hint = LevelHint("Indique comisiones (", Currency, Labels[static_cast<std::size_t>(row)]);
  }
  return l;
}

TProfitLayout PlaceProfitRows(const TPriceLabels& Labels, bool Activar3D, const std::string& Currency,
                              int RowHeight, bool ProfitEnabled) {
  TProfitLayout l;
  int placed = 0;
  for (std::size_t level = 0; level < 6; ++level) {
    if (!Configured(Labels[level])) {
      // Two hidden levels with a row height of 24 remove 2 * 29 = 58, leaving a form of 322 - 58 =
      // 264.
      l.Removed += RowHeight + 5;
      continue;
    }
    const int top = kProfitTops[static_cast<std::size_t>(placed++)];
    l.Profit[level] = Placed(top, Activar3D);
    l.Profit[level].Hint = LevelHint("Indique utilidad (", Currency, Labels[level]);
    l.Discount[level] = Placed(top, Activar3D);
    l.Discount[level].Hint = LevelHint("Indique descuento (", Currency, Labels[level]);
    if (ProfitEnabled && l.FocusLevel < 0) l.FocusLevel = static_cast<int>(level);
  }
  l.FormHeight -= l.Removed;
  l.GroupHeight -= l.Removed;
  return l;
}

std::string ReconciliationAmountText(shell::RangeCurrency Amount, int Decimals) {
  // Amounts count ten-thousandths, so a raw 125000 is formatted as 12.5.
  return os::Format("%20." + std::to_string(Decimals) + "N", {static_cast<double>(Amount) / 10000.0});
}

std::string ReconciliationCountText(std::int32_t Count, shell::RangeCurrency Amount, int Decimals) {
  return os::Format("%5d", {Count}) + " x " + ReconciliationAmountText(Amount, Decimals);
}

}  // namespace tarvel::inventory
