#pragma once
// The demo company as `make run` and CrearEmpresaDemo make it: the shell's
// demo (DemoCompany.h) with the demo rows of every layer, the accounting
// voucher templates, the archived history, and then the pass that joins
// the rows up (DemoJoins.h). Run again on the same folder it changes no
// row; on a folder an older maker made it adds what that one lacked.

#include <string>
#include <vector>

#include "app/CrearEmpresaDemo/maker/DemoJoins.h"
#include "app/shell/data/DemoCompany.h"

namespace tarvel::demo {

// Every layer's demo writers, in the order the maker runs them.
std::vector<shell::TDemoWriter> WholeDemoWriters();

struct TWholeDemoReport {
  shell::TDemoReport Tables;
  TDemoJoinReport Joins;
};

// Makes (or completes) the demo company in the native folder Folder; Today
// is the date the fiscal period and the statistics labels are made for.
TWholeDemoReport MakeWholeDemoCompany(const std::string& Folder, TDateTime Today = tarvel::Today());

}  // namespace tarvel::demo
