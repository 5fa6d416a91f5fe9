#pragma once
// The demo company's items for the item lists: four plain items with cost
// records in SFixed, an item with substitutes 1 and 3 (the third an
// unknown code), offers of both kinds and a presentation, and a composite
// of three parts (one whose cost changed since the composition was
// stored) with a row of another kind and an invisible row beside them.
// MakeDemoCompany (DemoCompany.h) runs these writers on empty tables.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

// Item codes of the demo.
inline constexpr const char* kDemoItemWithLists = "ITEM001";  // substitutes, offers
inline constexpr const char* kDemoComposite = "KIT001";       // three parts
inline constexpr const char* kDemoUnknownItem = "NOEXISTE";  // a substitute no item has

std::vector<TDemoWriter> InventoryDemoWriters();

// The item information windows' demo (DemoItemWindows.cpp): a lot item
// whose last active lot is its second, a matrix item of a category of 3
// sizes and 2 colours, a service; warehouses 11 and 12 and one (13) the demo user
// may not see (SUsersFlag); stock rows of ITEM001 in all three and an
// invisible one; two purchases of ITEM001; statistics of ITEM001, ITEM002
// and the lot item.
inline constexpr const char* kDemoLotItem = "LOT001";
inline constexpr const char* kDemoMatrixItem = "MAT001";
inline constexpr const char* kDemoServiceItem = "SRV001";
inline constexpr const char* kDemoMatrixCategory = "CAT08";
inline constexpr const char* kDemoHiddenWarehouse = "13";
inline constexpr const char* kDemoWarehouses[] = {"11", "12", kDemoHiddenWarehouse};
std::vector<TDemoWriter> ItemWindowsDemoWriters();

// The price exchange's offers and presentations of ITEM002 and ITEM003
// (DemoPriceOffers.cpp).
std::vector<TDemoWriter> PriceExchangeDemoWriters();

}  // namespace tarvel::shell
