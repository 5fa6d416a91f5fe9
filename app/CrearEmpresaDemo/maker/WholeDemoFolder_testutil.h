#pragma once
// The whole demo company the maker's tests share: made once per test
// program, for a fixed day, in a folder of its own that lives until the
// program ends. Tests that change it work on a copy.

#include <string>

#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::demo::testing {

// The day the shared demo is made for, 14/02/2031: not the day the tests
// run, and one whose year is neither the parameters' initial captions' nor
// the fixed dates' of the demo rows.
TDateTime DemoTestDay();

// The native folder of the shared demo, made on the first call.
const std::string& WholeDemoFolder();
// What making it reported.
const TWholeDemoReport& WholeDemoMade();

}  // namespace tarvel::demo::testing
