#pragma once
// The demo company's documents of the last three years and the statistics
// they give, part of the pass that joins the demo up (DemoJoins.h):
// - JoinMonthlyDocuments: a processed sales invoice and a processed
//   purchase in every month from January two years before Today up to
//   Today's month (the 10th, or Today when that is earlier), so that the
//   three statistics years and the current fiscal period hold documents;
//   each is added when no document of its kind and number exists.
// - JoinMonthlyBankTransactions: on the demo's bank account
//   0102-0000-0000000020, in every such month a deposit of the month's
//   cash sale ("DP-AAAAMM", the 11th) and the cheque that pays the month's
//   purchase ("CH-AAAAMM", the 12th), each added when the account has no
//   transaction of that number.
// - JoinStatistics: the statistics blocks (SFixed, FX_ESTADISTICA) of the
//   items, categories, warehouses, currencies, sellers, zones, clients,
//   suppliers and cards that the processed documents of those three years
//   name, holding what processing those documents adds (the reverse of
//   what a voiding takes out): a document of Today's month in the current
//   open period (year 0, row 16), an earlier one in its month's row of its
//   year; and the bank accounts' monthly balances, cheques, deposits and
//   notes from their transactions. A block is written only where it is missing or all zeros (a
//   record's own figures stay), and only for records that exist.

#include <string>

#include "platform/os/DateTimeCore.h"

namespace tarvel::demo {

class TDemoTables;
struct TDemoJoinReport;

// The numbers of the monthly documents of Year and Month: "VM-AAAAMM"
// for the sales invoice, "CM-AAAAMM" for the purchase.
std::string MonthlySaleNumber(int Year, int Month);
std::string MonthlyPurchaseNumber(int Year, int Month);

void JoinMonthlyDocuments(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report);
void JoinMonthlyBankTransactions(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report);
void JoinStatistics(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report);

// The statistics slot of a document of Date for a block made on Today:
// Year 0 to 2 (-1 when the date is outside the three years or after
// Today) and Row (the month's row 0 to 11, or 16 for Today's month).
struct TStatisticsSlot {
  int Year = -1, Row = 0;
};
TStatisticsSlot StatisticsSlot(TDateTime Date, TDateTime Today);

}  // namespace tarvel::demo
