// The names of the aggregate functions.

#include <string_view>

#include "engine/expr/BuiltinFunctions.h"

namespace tarvel {

// Scans a small constant table and compares byte by byte, folding only ASCII letters, so "Sum" and
// "SUM" both give eoSUM whatever the locale.
TExpOperator AggregateOperatorOfName(const std::string& Name) {
  static constexpr struct {
    const char* Name;
    TExpOperator Operator;
  } kAggregates[] = {
      {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
      {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
  };
  for (const auto& A : kAggregates) {
    const std::string_view Wanted(A.Name);
    // Equal lengths keep Wanted[i] in range below and rule out prefixes: "RUN" does not match
    // RUNSUM.
    if (Name.size() != Wanted.size()) continue;
    bool Same = true;
    for (std::size_t i = 0; i < Name.size() && Same; ++i) {
      char C = Name[i];
      if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
      Same = C == Wanted[i];
    }
    if (Same) return A.Operator;
  }
  return eoNOTDEFINED;
}

}  // namespace tarvel
