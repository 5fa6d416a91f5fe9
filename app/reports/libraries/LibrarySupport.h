#pragma once
// What the report library stand-ins share beyond the kit: the company's
// logo and a key range over a table's current index.

#include <QImage>
#include <string>

#include "platform/suite/ReportKit.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::reports::libraries {

// The company's FE_LOGO picture (empty when none or unreadable).
QImage CompanyLogo(shell::TSistemaFiles& Files, const suite::TReportBlock& Block);

// Limits Table to the keys from Desde to Hasta of Field, the first field
// of its current index; an empty bound is open (the table's first or last
// key).
void RangeOnIndex(TTarvelTable& Table, const std::string& Field, const std::string& Desde, const std::string& Hasta);

// The data module, or std::runtime_error.
shell::TSistemaFiles& DataModule();

}  // namespace tarvel::reports::libraries
