#pragma once
// THistoryWalk: the walk of a movement history over the current data and
// the archived periods. Three queries (0 "SDetalleInv", 1 "SDetalleVenta",
// 2 "SDetalleCompra") run per folder: the inventory and sales tables match
// the operation date, the purchases also their book date. A group whose
// list holds no code runs no statement, and its query counts as
// exhausted for that folder.
//
// The walk only moves forward: the current data first (when the current
// period touches the asked range), then, newest first, every archived
// period that touches it (the list is built on first need). It leaves a
// folder only when all three of its queries are at their end, so no line
// is skipped. Each statement's dates are the asked range cut to the
// period read.
//
// The statements run in the query session "k7QuerySession" (the system
// files' LocalQuerySession, its private folder set to DirectorioLocal and
// opened before each run; the program's default session when the system
// files are not made). Close deactivates that session.
//
// Errors of the engine while preparing or opening a statement (a missing
// table in an archived folder) are raised to the caller.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reports/core/HistoryArchive.h"
#include "app/reports/core/MovementHistory.h"

namespace tarvel {
class TTarvelQuery;
class TTarvelTable;
}  // namespace tarvel

namespace tarvel::reports {

inline constexpr std::array<const char*, 3> kHistoryTables = {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"};

class THistoryWalk {
 public:
  explicit THistoryWalk(const THistoryCriteria& Criteria);
  ~THistoryWalk();
  THistoryWalk(const THistoryWalk&) = delete;
  THistoryWalk& operator=(const THistoryWalk&) = delete;

  THistoryCriteria Criteria;
  // Path texts: the installation folder and the company's history folder
  // (relative to it); set from the folder settings at creation.
  std::string DirectorioBase, DirectorioHistoria;

  // Walk state.
  double PeriodoInicio = 0, PeriodoFin = 0;
  std::string CarpetaConsulta, PrefijoConsulta;
  std::optional<std::vector<TNodoHistorico>> Periodos;
  int PeriodoActual = -1;
  int Consulta = 0;  // the query being read
  // Called before each statement opens (the progress meter) and around
  // the listing of the periods (the status line: true before, false after).
  std::function<void()> BeforeStatement;
  std::function<void(bool Loading)> OnListingPeriods;

  // Creates the three queries (once).
  void CrearConsultas();
  // Closes and unprepares the open queries.
  void CerrarConsultas();
  TTarvelQuery* Query(int Index) const { return FQueries[Index].get(); }
  // The statements last run, by query (empty when not run).
  const std::array<std::string, 3>& Statements() const { return FStatements; }

  // Starts on the current data (DataFolder, the current period's days),
  // or, when the current period does not touch the asked range, on the
  // first archived period.
  void Start(const std::string& DataFolder, double Inicio, double Fin);
  // Positions the walk on a line, moving on to the next query and period
  // as needed; false when no line remains.
  bool Fetch();
  // The query holding the current line (after Fetch returned true).
  TTarvelQuery& Current() const { return *FQueries[Consulta]; }
  // Moves the current query to its next line.
  void Next();
  // Whether the queries from the current one on are all at their end.
  bool Exhausted() const;
  // The period list: built when missing.
  void CargarPeriodos();
  // Makes period Index current and runs its statements.
  void ActivarPeriodo(int Index);
  // Moves to the next period of the walk; false when none remains.
  bool SiguientePeriodo();
  // Runs the three tables of one folder.
  void ConsultarPeriodo(const std::string& Folder, const std::string& Prefix);
  // Closes the queries and deactivates the query session.
  void Close();

 private:
  void EjecutarConsulta(int DateMode, int Index, const std::string& Table);
  std::array<std::unique_ptr<TTarvelQuery>, 3> FQueries;
  std::array<bool, 3> FRun{};
  std::array<std::string, 3> FStatements;
};

// ---- one line's node, with its look-ups ----------------------------------------------------------

// The tables a node's texts are looked up in (any may be null or closed).
struct THistoryTables {
  TTarvelTable *Depositos = nullptr, *Vendedores = nullptr, *Inventario = nullptr, *Usuarios = nullptr,
               *Centros = nullptr, *Operaciones = nullptr;
};

// The fields of the current line of Query.
THistoryLine ReadHistoryLine(TTarvelQuery& Query);

// Fills nodes from lines: the look-ups and the item text cache.
class THistoryNodeFiller {
 public:
  THistoryNodeFiller(const THistoryTables& Tables, int TipoHistorico) : FTables(Tables), FTipo(TipoHistorico) {}
  // LlenarNodo: Prefix the folder's table prefix, Database the query's
  // database (the header table is moved to it when on another one).
  void LlenarNodo(const std::string& Prefix, const std::string& Database, const THistoryLine& Line,
                  TNodoOperaciones& Node);
  void ClearCache() { FCodigo.clear(), FDescripcion.clear(); }

 private:
  THistoryTables FTables;
  int FTipo;
  std::string FCodigo, FDescripcion;
};

// The look-up routine: when Table is open and Key not empty, Key is
// searched on Index (the primary when empty) and Field ("A;B" gives A +
// "-" + B) is taken when found; the table's index is put back. Empty
// otherwise.
std::string HistoryLookup(TTarvelTable* Table, const std::string& Index, const std::string& Key,
                          const std::string& Field);

}  // namespace tarvel::reports
