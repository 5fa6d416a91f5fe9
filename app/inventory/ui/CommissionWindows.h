#pragma once
// Registers the commission, range-table, profit-and-discount and bank
// balance and format windows with their interfaces (ClientWindows.h,
// CategoryBankWindows.h). RegisterInventoryWindows calls it.

namespace tarvel::inventory {
void RegisterCommissionWindows();
}
