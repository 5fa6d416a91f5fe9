#pragma once
// Rules of the document series window and of the fiscal ranges window that
// need no window.
//
// Thread-safe (plain values).

#include <array>
#include <optional>
#include <string>

namespace tarvel::config {

// The series name that is never added: it stands for every series.
inline constexpr const char* kReservedSeriesName = "TODAS";
inline constexpr const char* kSeriesNotDeleted = "La serie no puede ser eliminada.";

// A series may be added when its name is not empty, not "TODAS" and not a
// series already (Exists).
bool CanAddSeries(const std::string& Name, bool Exists);
// A series may be deleted when the table keeps another one and it is not
// the main series (empty key).
bool CanDeleteSeries(int RowCount, const std::string& Key);

// A digit typed into a next-number cell holding Text: false when the text
// already holds the decimal separator followed by at least Decimals digits
// (the cell is then emptied instead).
bool NumberCellTakesDigit(const std::string& Text, int Decimals, char DecimalSeparator);

// An establishment and emission point "XXX-XXX": once trimmed, seven
// characters, digits but the fourth, which is '-'.
bool ValidEstablishment(const std::string& Text);

// One authorised range of a document kind and its next number.
struct TFiscalRange {
  std::string Name;  // "Rango de Facturas", ...
  long long First = 0, Last = 0, Next = 0;
};

// What the fiscal ranges window validates, in its order.
struct TFiscalData {
  std::string EstablishmentLabel;  // the label's caption
  std::string Establishment;
  std::array<std::string, 5> TypeCodes;  // invoice, credit, debit, delivery note, retention
  std::array<TFiscalRange, 5> Ranges;
};

// The warning of the first item that fails ("Valor asignado a " + item +
// " no es válido."), nullopt when all pass. The establishment's item is its
// label + " (XXX-XXX)", the type codes' "Tipo de Documento", a range's its
// name; a name ending in a colon loses it.
std::optional<std::string> FirstInvalidFiscalItem(const TFiscalData& Data);

}  // namespace tarvel::config
