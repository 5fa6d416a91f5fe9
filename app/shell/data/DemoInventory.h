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

}  // namespace tarvel::shell
