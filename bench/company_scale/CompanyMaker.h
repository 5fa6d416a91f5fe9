#pragma once
// The company of the company-scale benchmark: the demo company, then
// copies of its own rows with new keys and dates up to the counts of a
// size (items, clients, suppliers, sales with their lines, purchases with
// theirs), spread evenly over two years in date order.
//
// A company is made once under $TARVEL_TEST_TMP (or /tmp) and kept: its
// folder's name carries the size and the stamp of this maker's source, so
// a changed maker makes its companies again (the folders of older stamps
// are removed).

#include <string>

namespace tarvel::bench {

struct TCompanySize {
  const char* Name;  // "grande", "decimo"
  int Items, Clients, Suppliers, Sales, LinesPerSale, Purchases, LinesPerPurchase;
};

// The company of the issue and the one at a tenth.
const TCompanySize& BigCompany();
const TCompanySize& TenthCompany();

// The first and last days of the two years the documents cover.
int FirstYear();  // the documents run from 1 January of this year
int Years();      // for this many years

// The item code of copy N (1-based) and the client code of copy N.
std::string CopiedItemCode(int N);
std::string CopiedClientCode(int N);

// The company's installation folder (native path), made when missing;
// Made tells whether this call made it.
std::string ScaleCompany(const TCompanySize& Size, bool* Made = nullptr);

}  // namespace tarvel::bench
