#pragma once
// The demo company's commission schemes and bank accounts:
// - seller V01 and category CAT01 carry a percentage mask, commission
//   values and range tables (V01: volume, profit and overdue tables;
//   CAT01: profits, discounts and its overdue table); V02 and CAT02 keep
//   everything empty;
// - card TJ01 has an income-tax retention table;
// - accounts "0102-0000-0000000001" (no transactions), "...0020" (20) and
//   "...0025" (25) with their statistics records ("6", account) in SFixed,
//   and "...0099", which has none.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

inline constexpr const char* kDemoAccountEmpty = "0102-0000-0000000001";
inline constexpr const char* kDemoAccount20 = "0102-0000-0000000020";
inline constexpr const char* kDemoAccount25 = "0102-0000-0000000025";
inline constexpr const char* kDemoAccountWithoutRecord = "0102-0000-0000000099";

std::vector<TDemoWriter> CommissionDemoWriters();

}  // namespace tarvel::shell
