#pragma once
// The demo documents of the sales and purchase reports: documents of June
// 2010, each with one line of one unit of its item at its total, written
// into the operations' headers ("SOperacionInv") and lines
// ("SDetalleVenta", "SDetalleCompra"). The header writer keeps the number
// it gave each document for the line writer, so headers are written first.

#include <functional>
#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "platform/os/ValueTypes.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::records {

// The exchange factor of every demo document, and the amount of one unit.
inline constexpr Currency kDemoReportUnit = 10000;

// Built by designated initialisers naming the members a document sets;
// every member has its own initialiser, so the others stay empty or at
// their default.
struct TDemoReportDocument {
  int Kind = 0, Status = 1;
  std::string Document{};
  int Day = 14;  // of June 2010
  int User = 1;
  std::string Party{};  // the client or the supplier
  // Sales only: the station, series, batch, zone, seller and hour.
  std::string Station{}, Series{}, Batch{}, Zone{}, Seller{};
  int Hour = 9;  // 0..23
  std::string Item{};
  Currency Total = 0, Balance = 0, Base1 = 0, Tax1 = 0;
  std::vector<TPaymentEntry> Payments{};  // none: no FTI_FORMADEPAGO
};

// A payment of Amount (in currency units: whole units times
// kDemoReportUnit) in national currency.
TPaymentEntry DemoReportPayment(int Kind, Currency Amount, std::string Institution = {}, std::string Detail = {},
                                std::uint8_t Additional = 0);
// Base1 and Tax1 of a total that holds a tax of 10%: the base rounded down
// to hundredths of a unit.
void SplitDemoReportTax(TDemoReportDocument& Document);
TDateTime DemoReportDate(int Day);

// The fields of a header or line that are a kind's own (sales' or
// purchases'), set on the record being appended.
using TDemoReportFields = std::function<void(TTarvelTable& Table, const TDemoReportDocument& Document)>;
// Appends the header of each of Documents: the fields every demo document
// has, Own's, and the payments.
void WriteDemoReportHeaders(TTarvelTable& Table, const std::vector<TDemoReportDocument>& Documents,
                            const TDemoReportFields& Own);
// Appends the line of each of Documents (their headers written before).
void WriteDemoReportLines(TTarvelTable& Table, const std::vector<TDemoReportDocument>& Documents,
                          const TDemoReportFields& Own);

}  // namespace tarvel::records
