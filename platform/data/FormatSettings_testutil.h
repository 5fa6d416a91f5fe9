#pragma once
// The formats of a Spanish user, as the shell sets them at start-up: the
// dataset tests' texts ("0,1", "31/12/2023", "12,50 €") are written in them.

#include "platform/data/FormatSettings.h"

namespace tarvel::data::test {

inline TFormatSettings SpanishFormats() { return SpanishFormatSettings(); }

}  // namespace tarvel::data::test
