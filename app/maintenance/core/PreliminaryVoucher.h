#pragma once
// The preliminary voucher: what an open voucher template would post for a
// range of dates. The calculation walks the operations of the template's
// area in the company data (inventory, purchases, sales with the cash
// closings, receivables, payables), computes for every line the amount of
// each qualifying record, gives each element account of the line its share
// and leaves on the line's general account what no element account took.
// Nothing is written to any table or file.
//
// The run: pass 1 over the operations ("SOperacionInv" by FTI_KEYREPORT for
// kinds 0 to 2, "Scuentasxcobrar" / "Scuentasxpagar" for kinds 3 and 4);
// pass 2 over "SRetencioncliente" / "SRetencionProveedor" for kinds 3 and 4.
// Kind 5 ("Caja Chica") has no lines and gives nothing.
//
// Values are doubles, as the records' fixed-point amounts turned into
// reals, not rounded unless a step says so (the tax shares of the item
// rows); the printout's totals are Currency.
//
// Threads: main thread only. REQUIRES the central data module connected to
// the company (the tables are opened in the company data folder).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel::maintenance {

using Currency = std::int64_t;  // value x 10,000

// Polled before each record and each item row; true stops the run (the
// window asks "Cancelar operación ?" on a pending key or mouse press). What
// was gathered until then is kept.
using TPreliminaryCancel = std::function<bool()>;
// Progress of a bar: 0 the operations (Count their records), 1 the cash
// closings (computed once per run, the first time a "Corte Z" line needs
// them). Position runs from 1 to Count.
using TPreliminaryProgress = std::function<void(int Bar, std::int64_t Position, std::int64_t Count)>;

struct TPreliminaryHooks {
  TPreliminaryCancel Cancel;      // none: never cancelled
  TPreliminaryProgress Progress;  // none: no progress shown
};

// The result of a run, parallel to the template it was run on.
struct TPreliminaryResult {
  // Per entry of Plantilla.Lineas: the line's calculated amount, what its
  // general account posts (0 for a line without a general account: its
  // element accounts carry everything).
  std::vector<double> Lines;
  // Per entry of Plantilla.Detalles: that element account's share (the
  // entry's working amount), posted on the side of its line.
  std::vector<double> Details;
  // The run was stopped through the cancel hook.
  bool Cancelled = false;
};

// Runs the calculation of Plantilla (its kind, header filter and lines)
// over Desde..Hasta (day counts, both inclusive). Raises the engine's
// error when a table cannot be opened (the tables opened so far are
// closed).
TPreliminaryResult CalculatePreliminary(const TPlantillaComprobante& Plantilla, double Desde, double Hasta,
                                        const TPreliminaryHooks& Hooks = {});

// Writes the line amounts of Result into the lines' MontoCalculado.
// REQUIRES: Result came from a run on Plantilla (same lines).
void ApplyPreliminary(TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result);

// The printout's columns: a line with a general account adds its amount to
// the column of its side (0 debit, 1 credit); every detail entry of a line
// adds its share to the column of that line's side. Each amount enters as
// Currency (rounded half to even at four decimals).
struct TPreliminaryTotals {
  Currency Debe = 0;
  Currency Haber = 0;
};
TPreliminaryTotals PreliminaryTotals(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result);

}  // namespace tarvel::maintenance
