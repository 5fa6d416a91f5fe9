/*
 * Applies the parameter rules to plain values: price names are moved up over gaps, and dates and
 * row counts are turned into a yes or no.
 */
#include "app/config/core/ParameterRules.h"

#include "app/shell/core/Utf8.h"

namespace tarvel::config {

std::array<std::string, 6> ClosePriceNames(const std::array<std::string, 6>& Names) {
  std::array<std::string, 6> result;
  std::size_t next = 0;
  for (const std::string& name : Names) {
    std::string t = shell::Utf8::Trim(name);
    // next counts just the names kept, so it cannot run past the six places.
    if (!t.empty()) result[next++] = std::move(t);
  }
  if (next == 0) result[0] = "Precio 1";
  return result;
}

bool PeriodDatesValid(std::optional<double> Start, std::optional<double> End) {
  return Start && End && *End >= *Start;
}

bool DefaultCurrencyEditable(bool EmptyLookupWithCurrencies, long long MasterRows) {
  return EmptyLookupWithCurrencies || MasterRows == 0;
}

}  // namespace tarvel::config
