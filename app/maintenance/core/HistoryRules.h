#pragma once
// The rules of the history moves (bank transactions of closed
// reconciliations, old serial numbers): folder numbers, the bank key, the
// period list's items, which serials stay live, the opening balance.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/ValueTypes.h"

namespace tarvel::maintenance {

// The bank code with a..z in capitals and every character that is not
// A..Z or 0..9 dropped.
std::string BankKey(const std::string& BankCode);

// 1 + the largest n of the entries of Folder (a path text ending in "\")
// named Prefix + n (the integer after the name's first "_"; entries whose
// part is no integer are skipped); 1 when there are none.
int NextFolderNumber(const std::string& Folder, const std::string& Prefix);

// A period item: date text, " ", description, 120 blanks, the number with
// fourteen digits.
std::string PeriodItemText(const std::string& DateText, const std::string& Description, std::int64_t Number);
// The number read back from the item's last 15 characters; 0 when they
// hold none.
std::int64_t PeriodNumberOf(const std::string& Item);
// Whether the checked items are the first ones of the list, one run with
// no gap (an unchecked item followed by a checked one is refused).
bool ConsecutiveChoice(const std::vector<bool>& Checked);

// Whether a serial stays live for the cut-off date: available serials
// (type 2) always; a sale date above 0 decides alone (on or after the
// cut-off stays); else a purchase date above 0 on or after it.
bool ConservarSerial(int Tipo, double FechaCompra, double FechaVenta, double Corte);

// The sign of a bank transaction: -1 for types 0 and 1, +1 otherwise.
inline int TransactionSign(int Tipo) { return (Tipo == 0 || Tipo == 1) ? -1 : 1; }

// The opening-balance row's amount (absolute, Currency rounded half to
// even) and type (3 when the total rounded to four decimals is above 0,
// else 1) for Total = moved balance + previous opening.
struct TOpeningBalance {
  Currency Monto = 0;
  int Tipo = 1;
};
TOpeningBalance OpeningBalanceOf(double Total);

}  // namespace tarvel::maintenance
