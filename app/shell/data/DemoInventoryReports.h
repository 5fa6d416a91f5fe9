#pragma once
// The demo company's rows for the inventory reports: every category gets
// its status and kind (FD_STATUS, FD_CLASIFICACION), and two more
// categories join: "CAT04" (services) and "CAT05" (inactive). MakeDemoCompany
// runs these writers after the category rows of DemoRecords.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

std::vector<TDemoWriter> InventoryReportDemoWriters();

}  // namespace tarvel::shell
