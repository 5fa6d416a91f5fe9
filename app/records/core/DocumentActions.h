#pragma once
// The two writing actions of the operation inquiries: deleting a pending
// document and voiding a sales document in transit. Both work on cursors
// of their own (opened through the central data module) and never on the
// window's browse table; the window reloads its list afterwards.
//
// Each action:
// - reads the header again under its record lock and goes on only when it
//   still has the status the list showed (2 to delete, 4 to void);
//   otherwise nothing changes and the result says so (the window shows
//   standard message 44 and reloads);
// - runs all its writes inside transactions of the databases they touch
//   (data and history), committed together at the end and rolled back on
//   any failure, which is raised again: documents, stock, serials and
//   receivables are as they were.
//
// Delete (pending document): the header record is deleted and its lines
// (FDI_KEYINFO range) get FDI_VISIBLE false; stock is not touched.
//
// Void (sales document in transit; quotes, orders, delivery notes and
// lay-aways): header and lines status 5; the stock the document holds is
// given back (orders: ordered stock; delivery notes: stock, parts of
// compound items, serials; lay-aways: reserved stock); a lay-away's
// receivables are cleared and its payment entries trimmed to what was
// paid; delivered compound items are recorded as a stock discharge of the
// compounds ("NO_DESCARGOS") and a stock charge of their parts
// ("NO_CARGOS").
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"

namespace tarvel::records {

enum class TDocumentActionResult {
  Done,
  NotFound,       // no header with that internal number
  StatusChanged,  // another session changed the document meanwhile
  Cancelled,      // the user declined the lay-away payments question
};

// Progress of the lines: Done of Total; Total is given once before the
// first line (0 when there are none).
using TLinesProgress = std::function<void(int Done, int Total)>;

// Deletes pending document OperationNumber (its lines in the table of
// Kind).
TDocumentActionResult DeletePendingDocument(std::int32_t OperationNumber, int Kind,
                                            const TLinesProgress& Progress = {});

// One entry of a compensating operation: an item, its quantity and cost;
// the unit cost recorded is Cost / Divisor (0 when Divisor is 0).
struct TNodoCompuestoAnular {
  std::string Code;
  double Quantity = 0;
  double Cost = 0;
  double Divisor = 0;
};

// What the void asks of its caller.
struct TVoidHooks {
  // The lay-away payments question ("La transacción tiene abonos por un
  // monto de " + amount + " anular la operación ?"); true only for Yes.
  std::function<bool(const std::string& Question)> ConfirmPayments;
  TLinesProgress Progress;
  // The title of the delivery notes menu item (for the compensating
  // operations' purpose text).
  std::string DeliveryNoteTitle = "Notas de Entrega";
};

// What a void did, for its caller and its tests.
struct TVoidReport {
  TDocumentActionResult Result = TDocumentActionResult::Done;
  Currency LayAwayPayments = 0;
  std::vector<TNodoCompuestoAnular> CompoundList, PartList;
  // The documents of the compensating operations (empty when none).
  std::string DischargeDocument, ChargeDocument;
};

// Voids sales document OperationNumber.
TVoidReport VoidSalesDocument(std::int32_t OperationNumber, const TVoidHooks& Hooks);

// The next number of SSistema's counter CounterField ("NO_DESCARGOS",
// "NO_CARGOS"), zero-padded to the document length; the counter is
// incremented in the same edit. Taken, when given, gets the number.
std::string NextCounterNumber(const std::string& CounterField, int* Taken = nullptr);

// Finishes or drops the voids a killed process or a failed commit left
// between the commits of the history and data databases (VoidMarker.h);
// answers how many markers were taken up. Run when the operations window
// opens.
int FinishLeftVoids();

// The working date of the session (its FechaTrabajo, else today).
double WorkingDate();

}  // namespace tarvel::records
