#pragma once
// The rules of a client's account summary, without a screen: which total a
// receivable counts in, the returned cheques' texts and ages, and the
// meter's percentage.

#include <string>

#include "platform/os/DateTimeCore.h"

namespace tarvel::records {

// Where a receivable's pending amount counts: types 1 to 3 in the pending
// balance, 5, 6, 7 and 11 in the advances and credit notes, others nowhere.
enum class TReceivableBucket { None, Balance, Advances };
TReceivableBucket ReceivableBucket(int TransactionType);

// A returned cheque's document: "ND:" + the debit note when it comes from
// one (Origin 1), else "CH:" + the cheque number.
std::string ChequeDocument(int Origin, const std::string& Cheque, const std::string& DebitNote);
// The sort text of a cheque row: its date as "%4.4d%2.2d%2.2d".
std::string ChequeSortText(TDateTime Date);
// The age of a cheque in whole days (to the nearest): up to its
// replacement when it was replaced (Replaced after day 0), else up to
// Fallback (today).
int ChequeDays(TDateTime Date, TDateTime Replaced, TDateTime Fallback);
// Whole days from Date to Fallback (to the nearest).
int DaysTo(TDateTime Date, TDateTime Fallback);
// Done x 100 / Count to the nearest whole percent (0 for no records).
int MeterPercent(int Done, int Count);

}  // namespace tarvel::records
