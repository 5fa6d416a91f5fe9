#pragma once
// What the report library stand-ins share beyond the kit: the company's
// logo and a key range over a table's current index.

#include <QImage>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace tarvel {
class TDataCursor;
class TTarvelTable;
}
namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::reports::libraries {

// The company's FE_LOGO picture (empty when none or unreadable), from the
// company table of the program folder.
QImage CompanyLogo();

// Limits Table to the keys from Desde to Hasta of Field, the first field
// of its current index; an empty bound is open (the table's first or last
// key).
void RangeOnIndex(TTarvelTable& Table, const std::string& Field, const std::string& Desde, const std::string& Hasta);

// The listing a library builds from its block: (common part, block, flag).
using TListingMaker = std::function<suite::TReportListing(const suite::TReportBlock&, const suite::TRegDllData&,
                                                          std::int32_t Flag)>;
// A library's RunReport over its block: records the call, builds the
// listing and runs it in Mode with the margins of Group; every failure is
// shown in an error dialog (nothing leaves).
void RunLibraryReport(const char* Library, std::uint8_t* Block, std::uintptr_t MainWindow, std::int32_t Report,
                      std::int32_t Mode, std::int32_t Flag, int Group, const TListingMaker& Make) noexcept;

// "0"/"1" digits: whether digit At is "1".
bool Digit(const std::string& Digits, std::size_t At);
// The text with A-Z in lower case.
std::string Lower(std::string Text);
// A date text of the block ("dd/mm/yyyy", month first when so set); 0
// when it does not read as a date.
double DateOf(const std::string& Text, bool MonthFirst);
// A date as "dd/mm/yyyy"; empty for 0 and before.
std::string DateText(double Date);
// A field's text; empty when the table has no such field.
std::string FieldText(TTarvelTable& Table, const char* Name);

// The header numbers (FDI_OPERACION_AUTOINCREMENT) of the lines of the
// history table Lines ("SDetalleVenta", "SDetalleCompra") that carry the
// item, or an item of the category; empty when both are empty.
std::set<int> DocumentsWithItem(shell::TSistemaFiles& Files, const suite::TReportBlock& Block, const char* Lines,
                                const std::string& Item, const std::string& Category);

// The data module, or std::runtime_error.
shell::TSistemaFiles& DataModule();

// The read locks of the tables a report reads, each held from the first
// record read to the last instead of taken and dropped around every
// record; LetWritersThrough, called between the report's records, lets an
// announced writer of another session in. The tables must stay open while
// the hold lives (it is released first).
class TReadHold {
 public:
  explicit TReadHold(std::initializer_list<TTarvelTable*> Tables);
  ~TReadHold();
  TReadHold(const TReadHold&) = delete;
  TReadHold& operator=(const TReadHold&) = delete;
  void LetWritersThrough();

 private:
  void Release() noexcept;
  std::vector<TDataCursor*> FCursors;
};

}  // namespace tarvel::reports::libraries
