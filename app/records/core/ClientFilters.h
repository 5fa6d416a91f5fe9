#pragma once
// The filter expressions the sellers and zones windows hand the clients
// window. A code is a quoted text constant with its quotes doubled, so no
// code can change the expression.

#include <string>

namespace tarvel::records {

// "'" + Value with each "'" doubled + "'".
std::string QuotedFilterText(const std::string& Value);
// The clients a seller sells to or collects from:
// "FC_VENDEDOR = '<code>'  OR FC_COBRADOR = '<code>'".
std::string SellerClientsFilter(const std::string& SellerCode);
// The clients of a zone: "FC_ZONA = '<code>'".
std::string ZoneClientsFilter(const std::string& ZoneCode);

}  // namespace tarvel::records
