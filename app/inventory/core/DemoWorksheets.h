#pragma once
// The demo company's import worksheets: the purchase CP000001 of the
// operations' demo gets a general worksheet (factor 4.5, costs of 100 in
// foreign currency) and its first line an item worksheet (quantity 10,
// final cost 1,000, profits 25%, 25, 10%, 0, 5 and 50%). The writers run
// after the operations' own on SOperacionInv and SDetalleCompra.

#include <string>
#include <vector>

#include "app/inventory/core/ImportWorksheet.h"

namespace tarvel::shell {
struct TDemoWriter;
}

namespace tarvel::inventory {

inline constexpr const char* kDemoWorksheetPurchase = "CP000001";

TWorksheetRecord DemoGeneralWorksheet();
TWorksheetRecord DemoItemWorksheet();

std::vector<shell::TDemoWriter> WorksheetDemoWriters();

}  // namespace tarvel::inventory
