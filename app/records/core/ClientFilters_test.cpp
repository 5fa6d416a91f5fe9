/*
 * Runs one table of codes through both filters and compares the whole expression text, blanks
 * included.
 */
#include "app/records/core/ClientFilters.h"

#include <gtest/gtest.h>

namespace tarvel::records {
namespace {

TEST(ClientFilters, CodesAreQuotedWithTheirQuotesDoubled) {
  struct TCase {
    std::string Code, Seller, Zone;
  };
  // The last code carries quotes and an OR of its own, which must all stay inside one quoted
  // constant.
  const TCase cases[] = {
      {"V01", "FC_VENDEDOR = 'V01'  OR FC_COBRADOR = 'V01'", "FC_ZONA = 'V01'"},
      {"", "FC_VENDEDOR = ''  OR FC_COBRADOR = ''", "FC_ZONA = ''"},
      {"O'N", "FC_VENDEDOR = 'O''N'  OR FC_COBRADOR = 'O''N'", "FC_ZONA = 'O''N'"},
      {"x' OR 'a'='a", "FC_VENDEDOR = 'x'' OR ''a''=''a'  OR FC_COBRADOR = 'x'' OR ''a''=''a'",
       "FC_ZONA = 'x'' OR ''a''=''a'"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SellerClientsFilter(c.Code), c.Seller) << c.Code;
    EXPECT_EQ(ZoneClientsFilter(c.Code), c.Zone) << c.Code;
  }
}

}  // namespace
}  // namespace tarvel::records
