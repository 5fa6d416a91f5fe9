/*
 * Small stateless calculations; ChequeDays only picks the end date and leaves the rounding to
 * DaysTo.
 */
#include "app/records/core/AccountSummaryRules.h"

#include <cmath>
#include <cstdio>

namespace tarvel::records {

TReceivableBucket ReceivableBucket(int TransactionType) {
  switch (TransactionType) {
    case 1: case 2: case 3: return TReceivableBucket::Balance;
    case 5: case 6: case 7: case 11: return TReceivableBucket::Advances;
    default: return TReceivableBucket::None;
  }
}

std::string ChequeDocument(int Origin, const std::string& Cheque, const std::string& DebitNote) {
  return Origin == 1 ? "ND:" + DebitNote : "CH:" + Cheque;
}

std::string ChequeSortText(TDateTime Date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  // Eight digits and the terminator fit; the zero padding makes text order equal date order for
  // four-digit years.
  char text[16];
  std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d", y, m, d);
  return text;
}

// Negative when Date lies after Fallback; a difference of 0.75 gives 1.
int DaysTo(TDateTime Date, TDateTime Fallback) { return static_cast<int>(std::lround(Fallback - Date)); }

int ChequeDays(TDateTime Date, TDateTime Replaced, TDateTime Fallback) {
  return Replaced > 0 ? DaysTo(Date, Replaced) : DaysTo(Date, Fallback);
}

int MeterPercent(int Done, int Count) {
  if (Count <= 0) return 0;
  // Multiplying as double keeps a large Done from overflowing int.
  return static_cast<int>(std::lround(static_cast<double>(Done) * 100.0 / Count));
}

}  // namespace tarvel::records
