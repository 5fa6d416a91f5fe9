#pragma once
// What the template and preliminary voucher printouts print, without the
// report: the bands in order and their texts, the element descriptions and
// the totals.
//
// Bands: for each line of the template (display order) one line band, then
// one element band per detail entry whose IdRenglon is the line's (in the
// order of Detalles).
//   Template printout: line band = the general account through the mask,
//   the line's stored account description, LineDetailText; element band =
//   the element account through the mask, its description in the chart
//   ("Descripción no Disponible" when not there), and the element: its
//   code when its source shows it, a blank, its description.
//   Preliminary printout: line band = the general account through the mask,
//   the line's account description and, only when the line has a general
//   account, its calculated amount on the column of its side (0 debit, 1
//   credit); element band = the element account through the mask, the
//   account's description + "-" + the element (as above), and the entry's
//   amount on the column of its line's side.
// The totals add each printed amount as Currency (four decimals); the
// difference is debits less credits. Amounts print as "%16.2N", trimmed.
//
// Element descriptions: by template kind and accumulation, a table of the
// company data folder (some with the table-name suffix), the cost centres
// of the accounting package, or a built-in list looked up by the code as a
// position; a code not found, a position that does not exist, or an
// accumulation without a source print "Descripción no disponible".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/PreliminaryVoucher.h"
#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::maintenance {

inline constexpr const char* kElementNotAvailable = "Descripción no disponible";
inline constexpr const char* kAccountNotAvailable = "Descripción no Disponible";
inline constexpr const char* kVoucherReportTitle = "Comprobante contable";

struct TPrintElementSource {
  enum TKind { None, Table, List } Kind = None;
  std::string TableName;  // base name
  bool Suffixed = false;
  bool AccountingFolder = false;
  std::string KeyField, DescriptionField;
  bool CodeShown = false;
  std::vector<std::string> Entries;  // List
};
TPrintElementSource PrintElementSource(int Kind, int Accumulation);

// Looks element codes up, each table opened once (through the central data
// module) and closed when the describer goes.
class TElementDescriber {
 public:
  TElementDescriber();
  ~TElementDescriber();
  TElementDescriber(const TElementDescriber&) = delete;
  TElementDescriber& operator=(const TElementDescriber&) = delete;
  // The element as printed: its code when shown, a blank, its description.
  std::string Describe(int Kind, int Accumulation, const std::string& Code);

 private:
  TTarvelTable* TableOf(const TPrintElementSource& Source);
  std::map<std::string, std::unique_ptr<TTarvelTable>> FTables;
};

struct TVoucherBand {
  bool Linea = true;  // a line band, else an element band
  std::string Cuenta;
  std::string Descripcion;
  std::string Detalle;  // template printout
  bool ConMonto = false;
  double Monto = 0;
  int Lado = 0;  // the column: 0 debit, 1 credit
};

struct TVoucherLookups {
  // The account code through the chart's mask.
  std::function<std::string(const std::string& Code)> Mask;
  // The account's description in the chart; false when not there.
  std::function<bool(const std::string& Code, std::string& Description)> Account;
  // The element as printed (TElementDescriber::Describe).
  std::function<std::string(int Kind, int Accumulation, const std::string& Code)> Element;
};

std::vector<TVoucherBand> TemplateBands(const TPlantillaComprobante& Plantilla, const TVoucherLookups& Lookups);
// Result: the calculation's amounts (parallel to Lineas and Detalles;
// missing entries count 0).
std::vector<TVoucherBand> PreliminaryBands(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result,
                                           const TVoucherLookups& Lookups);

struct TVoucherSummary {
  int Bandas = 0;
  Currency Debe = 0;
  Currency Haber = 0;
  Currency Diferencia() const { return Debe - Haber; }
};
TVoucherSummary SummaryOf(const std::vector<TVoucherBand>& Bands);

// "%16.2N" of Amount, trimmed.
std::string VoucherAmountText(double Amount);

}  // namespace tarvel::maintenance
