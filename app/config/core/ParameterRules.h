#pragma once
// Rules of the system parameters window that need no window: the price
// level names closed up before a save, the check of the fiscal period's
// dates, and the default-currency rule.
//
// Thread-safe (plain values).

#include <array>
#include <optional>
#include <string>

namespace tarvel::config {

// The six price level names as saved: the non-empty trimmed names in level
// order, then empty names; "Precio 1" for level 1 when all six are empty.
std::array<std::string, 6> ClosePriceNames(const std::array<std::string, 6>& Names);

// The fiscal period passes when both dates are there (nullopt: the control
// is missing or its text is no date) and the end is not before the start.
bool PeriodDatesValid(std::optional<double> Start, std::optional<double> End);

// Whether the default currency may be changed while editing: a look-up
// combo whose text is empty and whose currencies table has rows may always
// be filled; otherwise only while suppliers, clients, items and bank
// accounts are all empty (MasterRows is their sum).
bool DefaultCurrencyEditable(bool EmptyLookupWithCurrencies, long long MasterRows);

}  // namespace tarvel::config
