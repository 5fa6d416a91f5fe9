#pragma once
// The demo company's commercial terms of client CL0001: price and discount
// agreements of the three kinds (a category one, a general one, one for an
// item, one for a missing item and one for a missing category, an
// invisible one), automatic charges (active and inactive, kind 1, an
// invisible one, a missing item, a percentage and an amount discount, an
// authorised person, a position past the price levels), the authorised
// person "7" and the client's last cut in SFixed.
// Client CL0002 and the quoted code "C'1" have one agreement each.
// MakeDemoCompany (DemoCompany.h) runs these writers.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

inline constexpr const char* kDemoTermsClient = "CL0001";
inline constexpr const char* kDemoTermsCategory = "CAT01";
inline constexpr const char* kDemoTermsPerson = "7";

std::vector<TDemoWriter> ClientTermsDemoWriters();

}  // namespace tarvel::shell
