/*
 * Rules for setting old records aside: apart from the folder search, they work on their arguments
 * alone and keep no state. PeriodItemText and PeriodNumberOf are a pair, one placing a number
 * behind blanks at the end of a list line and the other reading it back, so the width must change
 * in both together.
 */
#include "app/maintenance/core/HistoryRules.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "platform/os/FileOps.h"

namespace tarvel::maintenance {

std::string BankKey(const std::string& BankCode) {
  std::string key;
  for (char c : BankCode) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

int NextFolderNumber(const std::string& Folder, const std::string& Prefix) {
  std::vector<os::TFoundFile> found;
  int largest = 0;
  if (!os::FindFiles(Folder + Prefix + "*.*", found)) return 1;
  for (const os::TFoundFile& f : found) {
    const auto p = f.Name.find('_');
    if (p == std::string::npos) continue;
    const std::string part = f.Name.substr(p + 1);
    // Nine digits at most keep std::stoi within int; entries Hist_7, Hist_12 and Hist_old give 12
    // as the largest and 13 as the result.
    if (part.empty() || part.size() > 9) continue;
    bool digits = true;
    for (char c : part) digits = digits && c >= '0' && c <= '9';
    if (!digits) continue;
    largest = std::max(largest, std::stoi(part));
  }
  return largest + 1;
}

std::string PeriodItemText(const std::string& DateText, const std::string& Description, std::int64_t Number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%14.14lld", static_cast<long long>(Number));
  return DateText + " " + Description + std::string(120, ' ') + digits;
}

std::int64_t PeriodNumberOf(const std::string& Item) {
  // Fifteen characters cover the fourteen digits and one blank before them, so 42 is read from "
  // 00000000000042"; a minus sign makes the result 0.
  std::string tail = Item.size() > 15 ? Item.substr(Item.size() - 15) : Item;
  const auto b = tail.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  tail = tail.substr(b, tail.find_last_not_of(' ') - b + 1);
  std::int64_t n = 0;
  for (char c : tail) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool ConsecutiveChoice(const std::vector<bool>& Checked) {
  // An empty list, or one with nothing checked, passes too.
  bool gap = false;
  for (bool c : Checked) {
    if (!c)
      gap = true;
    else if (gap)
      return false;
  }
  return true;
}

bool ConservarSerial(int Tipo, double FechaCompra, double FechaVenta, double Corte) {
  if (Tipo == 2) return true;
  bool keep = FechaCompra > 0 && FechaCompra >= Corte;
  if (FechaVenta > 0) keep = FechaVenta >= Corte;
  return keep;
}

TOpeningBalance OpeningBalanceOf(double Total) {
  TOpeningBalance o;
  // Rounding comes before the sign test, so a total of 0.00004 becomes 0 and gets type 1.
  const double rounded = std::nearbyint(Total * 10000.0);
  o.Monto = static_cast<Currency>(std::fabs(rounded));
  o.Tipo = rounded > 0 ? 3 : 1;
  return o;
}

}  // namespace tarvel::maintenance
