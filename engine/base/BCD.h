#pragma once
// The engine's forms of the BCD conversions of platform/os/BCD.h (the
// layout, CurrToBCDValue and the Try forms live there): a value that does
// not convert raises the engine's error.

#include <cstdint>

#include "engine/base/EngineTypes.h"
#include "platform/os/BCD.h"

namespace tarvel {

// The currency value of a BCD (TryBCDValueToCurr); a damaged value raises
// 8962 TARVEL_FILECORRUPT.
Currency BCDValueToCurr(const TBCDValue& BCD);
// The same over the 34 raw bytes of a record or a value buffer.
Currency BCDValueToCurr(const void* BCD);

// TryScaledIntToCurr; a value outside the currency range raises the
// conversion error "'%s' is not a valid floating point value" with the text
// of the value.
Currency ScaledIntToCurr(std::int64_t Value);

}  // namespace tarvel
