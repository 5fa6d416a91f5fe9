#pragma once
// The rules of the control numbers of sales documents: one number per
// printed page, consecutive from a start number, written into the
// headers' FTI_NUMEROCONTROL.
//
// Control text: a document of fewer than 2 pages takes n; one of p pages
// takes "n-(n+p-1)"; the next document starts at n + max(p, 1).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelQuery;
class TTarvelTable;
}

namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::maintenance {

// One listed document.
struct TNodoControles {
  std::int32_t FTI_AUTOINCREMENT = 0;
  std::int32_t FTI_TOTALPAGINAS = 0;
  std::string Documento;  // "FAC", "DEV" or "N/E" and FTI_DOCUMENTO
  std::string FTI_PERSONACONTACTO;
  double FTI_FECHAEMISION = 0;
  std::string FTI_NUMEROCONTROL;  // as stored
  std::string NuevoControl;
};

// "FAC" (type 11), "DEV" (12), "N/E" (13), nothing else, then Documento.
std::string DocumentText(int Tipo, const std::string& Documento);
// The control text of Number for Pages pages; Number advances past it.
std::string ControlText(std::int64_t& Number, int Pages);
// The pages shown: at least 1.
int PagesShown(int Pages);

// What the query reads.
struct TControlQuery {
  bool Ventas = true, Devoluciones = true, NotasEntrega = false;
  bool SeriesShown = false;
  std::string Serie;  // "<Ninguna>" for documents without a series
  std::int64_t DocInicio = 0, DocFinal = 0;
};
inline constexpr const char* kSinSerie = "<Ninguna>";
// The SELECT over SOperacionInv with the parameters :FechaInic and
// :FechaFin. A quote in the series is doubled, so that the series stays a
// value of the statement.
std::string ControlQueryText(const TControlQuery& Query);

// New control numbers for Rows[From..] starting at Start.
void AssignControls(std::vector<TNodoControles>& Rows, std::size_t From, std::int64_t Start);
// Renumbers from row From, starting at that row's own new control read as
// a whole number; false (nothing changed) when it is none (a page range,
// empty text, a sign) or From is out of range.
bool RenumberFrom(std::vector<TNodoControles>& Rows, std::size_t From);

// Binds Query where the operations are read: a local company through the
// system module's local query session (its private folder DirectorioBase +
// DirectorioLocal) on the folder DirectorioBase + DirectorioTablasHistoria;
// a remote company through the main session on the history database
// (k7DataBaseIII). Files may be null (local folder, default session).
void BindControlQuery(TTarvelQuery& Query, shell::TSistemaFiles* Files);
// Sets the query's text (ControlQueryText) and its two date parameters.
void PrepareControlQuery(TTarvelQuery& Query, const TControlQuery& What, double FechaInic, double FechaFin);
// The rows of the open query from the first, at most Limit of them, with
// their new controls from Start. Progress (may be empty) gets the percent
// of rows read.
std::vector<TNodoControles> ReadControlRows(TTarvelQuery& Query, std::int64_t Start, std::size_t Limit,
                                            const std::function<void(int Percent)>& Progress);
inline constexpr std::size_t kMaxControlRows = 32767;

// Writes the new control of every row whose new control differs from the
// stored one into Headers (open on the operations table, primary index on
// FTI_AUTOINCREMENT); rows whose header is gone are skipped. Answers the
// headers written.
int GrabarControles(TTarvelTable& Headers, const std::vector<TNodoControles>& Rows);

}  // namespace tarvel::maintenance
