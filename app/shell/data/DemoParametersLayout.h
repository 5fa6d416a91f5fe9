#pragma once
// The general screen layout of the system parameters window,
// "FMASTER80.SYS": the fields of the main row of SSistema on five pages
// (general, taxes, codes, period, names), the standard buttons of the
// record editor (search, include and delete hidden) and the buttons 9
// discount scale, 10 document series and 11 period descriptions. Every
// field it shows has a row in "SSistemaconfig" (the demo's field
// configuration rows, DemoRecords.h).

#include <string>

namespace tarvel::shell {

inline constexpr const char* kParametersLayoutName = "FMASTER80.SYS";

// The layout's text (UTF-8; written in Windows-1252 with CR LF).
std::string DemoParametersLayoutText();

}  // namespace tarvel::shell
