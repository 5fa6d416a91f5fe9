/*
 * Builds filter expressions by passing each code through QuotedFilterText and joining the result
 * to fixed field names.
 */
#include "app/records/core/ClientFilters.h"

namespace tarvel::records {

std::string QuotedFilterText(const std::string& Value) {
  std::string out = "'";
  for (char c : Value) {
    out += c;
    // The quote just copied gets a second one: O'N becomes 'O''N'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string SellerClientsFilter(const std::string& SellerCode) {
  const std::string code = QuotedFilterText(SellerCode);
  return "FC_VENDEDOR = " + code + "  OR " + "FC_COBRADOR = " + code;
}

std::string ZoneClientsFilter(const std::string& ZoneCode) { return "FC_ZONA = " + QuotedFilterText(ZoneCode); }

}  // namespace tarvel::records
