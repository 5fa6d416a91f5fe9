#pragma once
// The demo company's rows for the inventory reports: every category gets
// its status and kind (FD_STATUS, FD_CLASIFICACION), and two more
// categories join: "CAT11" (services) and "CAT12" (inactive). MakeDemoCompany
// runs these writers after the category rows of DemoRecords.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

std::vector<TDemoWriter> InventoryReportDemoWriters();

// Lines of every operation kind for the demo item "ITEM002" in March 2010
// (document "MOV" + the kind), processed, one per kind in its lines table
// ("SDetalleInv" kinds 1 to 4, "SDetalleCompra" 5 to 8 and 23,
// "SDetalleVenta" 9 to 14). The program's demo maker runs them after the
// operations' own writers.
std::vector<TDemoWriter> InventoryReportLineWriters();

}  // namespace tarvel::shell
