#pragma once
// Value types shared by the engine and the dataset layer.

#include <cstdint>

namespace tarvel {

// Money and quantity: value x 10,000 in a signed 64-bit integer.
using Currency = std::int64_t;
constexpr Currency kCurrencyScale = 10000;

// Date-times in memory: days since 30 December 1899 with the time as a
// fraction of the day.
using TDateTime = double;

}  // namespace tarvel
