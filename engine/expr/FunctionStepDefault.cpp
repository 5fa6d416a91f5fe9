// The function step until the built-in functions unit provides it: a
// function token keeps the value it holds. The built-in functions unit
// defines EvaluateFunction itself and removes this file.

#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel {

void EvaluateFunction(TExpToken* /*Token*/, std::uint8_t* /*RecordData*/,
                      TClientData /*ClientData*/, pEvaluateFieldCallback /*FieldCallback*/,
                      std::int32_t /*LocaleID*/) {}

}  // namespace tarvel
