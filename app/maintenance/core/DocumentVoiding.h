#pragma once
// The voiding of a sales invoice, sales return, purchase or purchase
// return, and the look-ups of its window.
//
// A voiding (VoidDocument) works on cursors of its own, opened through the
// central data module: the document's header is read again under its
// record lock, which is held until the end; then, in order, the posted
// test, the checks (lines, balances, credit notes, assemblies), the copy
// into the voided-documents folder (CopiarAnulacion), the removal of the
// ledger entries (AnularCuentas), the release of payment references and
// retentions (AnularPagos), the marking of the header with the reversal of
// its statistics (MarcarDocumento, RestaurarAdelantos) and the reversal of
// its lines (ReversarLineas: stock, lots, parts of assembled items, the
// operations their sale generated, serials, average costs, statistics).
//
// All or nothing: every write to the company's folders runs in one
// transaction of each database it touches, every write to the
// voided-documents folder in one transaction of that folder's database
// (k7DataBaseIV). A refusal or any failure rolls both back. The archive
// commits first, then the company's data; a marker file in the
// voided-documents folder ("ANULANDO.TXT", the archive header's and the
// document's numbers) is written before the archive commits and removed
// after the data committed, so that RecoverInterruptedVoiding, run when
// the window opens, deletes an archive copy whose document was not voided
// (a process killed between the two commits). A failure of the data
// commit deletes the archive copy at once.
//
// BLOB and memo fields are archived whole.
//
// Threads: main thread only. REQUIRES the central data module connected.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/VoidingRules.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::maintenance {

// The series choice of the window: whether series are in use (the combo
// is shown and enabled) and its text ("<Ninguna>" for none).
inline constexpr const char* kNoSeries = "<Ninguna>";
struct TVoidSeries {
  bool InUse = false;
  std::string Text = kNoSeries;
};

// The series of SSistema: the DUMMYKEY of every record after the first
// (empty when it holds one record or none).
std::vector<std::string> SeriesList();

// What BuscarDocumento shows of a found document.
struct TFoundDocument {
  std::int32_t Autoincrement = 0;  // 0: not found
  double Date = 0;
  std::string Client;  // FTI_RESPONSABLE + "-" + FTI_PERSONACONTACTO
  Currency Amount = 0; // FTI_TOTALNETO x FTI_FACTORCAMBIO
  std::string Series;
};
// By number (Autoincrement below 1: the key (type, 1, Number), with
// series in use the first row of that range whose series matches) or by
// Autoincrement.
TFoundDocument BuscarDocumento(int Kind, const std::string& Number, std::int32_t Autoincrement,
                               const TVoidSeries& Series);

// The posted templates: the header record of every "*.CON" file of the
// data folder whose kind is 1 or 2 and whose posted-up-to date is set.
std::vector<TNodoContabilizado> LoadPostedTemplates();

enum class TVoidOutcome {
  Done,
  NotFound,  // no header with that number
  Posted,    // "Este documento ya fue contabilizado, no puede ser anulado."
  Refused,   // "El Documento no puede ser anulado." + Reason
};

struct TVoidResult {
  TVoidOutcome Outcome = TVoidOutcome::Done;
  std::string Reason;  // the credit-notes reason text, else empty
  std::int32_t ArchiveNumber = 0;  // the archive header's FTI_AUTOINCREMENT
};

inline constexpr const char* kVoidedContact = "****ANULADO****";
inline constexpr const char* kPostedMessage = "Este documento ya fue contabilizado, no puede ser anulado.";
inline constexpr const char* kRefusedMessage = "El Documento no puede ser anulado.";
inline constexpr const char* kVoidDoneMessage = "Proceso concluido con éxito.";
inline constexpr const char* kVoidMarkerFile = "ANULANDO.TXT";

struct TVoidRequest {
  int Kind = kVoidSale;
  std::int32_t Autoincrement = 0;  // the document found by BuscarDocumento
  TVoidSeries Series;
  std::vector<std::string> Reason;  // the reason memo's lines
  // The posted templates (LoadPostedTemplates once per window).
  const std::vector<TNodoContabilizado>* Templates = nullptr;
  // Lines done of Total, before the first line and after each.
  std::function<void(int Done, int Total)> Progress;
  // The check of a sale's assembled lines: the share of its lines checked
  // in percent (truncated), 0 before the first line and after each; -1
  // when the check ends (the status-bar meter is hidden then).
  std::function<void(int Percent)> CheckProgress;
  // Called after each named step ("CopiarAnulacion", "AnularCuentas",
  // "AnularPagos", "MarcarDocumento", "ReversarLineas", "archivo" after
  // the archive's commit); a throw there fails the voiding at that point.
  std::function<void(const std::string& Step)> AfterStep;
};

// Voids the document. Refusals change nothing; an engine or file error is
// raised after both folders were rolled back.
TVoidResult VoidDocument(const TVoidRequest& Request);

// The voided-documents folder (path text ending in "\"): DirectorioBase +
// DirectorioDatos + DirectorioAnulaciones.
std::string VoidArchiveFolder();
// A cursor of its own on an archive table ("SOperacionInv",
// "SDetalleInv", "SDetallePartes", "Sseriales"), open, in the database
// of the voided-documents folder (k7DataBaseIV).
std::unique_ptr<TTarvelTable> OpenVoidArchiveTable(const std::string& Base);
// Makes the four archive tables where missing, each whole or not at all
// (another process making one at the same time is no failure): locally in
// the voided-documents folder (made too), with k7DataBaseIV bound to it;
// through a server in the folder its voided-documents database
// (BaseDatosAnulacionesRemota) names, which the server's administrator
// registers and which must not be the data folder. The folder on this
// machine is made either way: it keeps the voiding's marker.
void PrepareVoidArchive();
// Deletes the archive copy a voiding killed between its two commits left
// (see above); removes the marker. Answers whether a copy was deleted.
bool RecoverInterruptedVoiding();

}  // namespace tarvel::maintenance
