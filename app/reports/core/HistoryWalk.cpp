/*
 * Walks the movement lines of the current data and then of the archived periods, and turns each
 * line into a node with its texts. After Start the caller repeats Fetch, reads the line from
 * Current and calls Next. Fetch moves Consulta over the three queries and, when they are used up,
 * lets SiguientePeriodo run the same queries on the next folder, which sets Consulta back to 0.
 * FRun tells which queries belong to the folder being read. The node filler searches tables it
 * does not own and puts their index back after each search.
 */
#include "app/reports/core/HistoryWalk.h"

#include <functional>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"

namespace tarvel::reports {

// The two folders are copied here, so a later change of the settings does not reach an existing
// walk.
THistoryWalk::THistoryWalk(const THistoryCriteria& Criteria_) : Criteria(Criteria_) {
  DirectorioBase = shell::FolderSettings().DirectorioBase;
  DirectorioHistoria = shell::FolderSettings().DirectorioHistoria;
}

// An exception must not leave a destructor, so errors while closing are dropped. The session stays
// open here; only Close deactivates it.
THistoryWalk::~THistoryWalk() {
  try {
    CerrarConsultas();
  } catch (...) {
  }
}

void THistoryWalk::CrearConsultas() {
  for (std::size_t i = 0; i < FQueries.size(); ++i) {
    // This runs again for each folder, and existing queries are kept and reused.
    if (FQueries[i]) continue;
    FQueries[i] = std::make_unique<TTarvelQuery>(nullptr);
    FQueries[i]->SetName("QueryHistorico" + std::to_string(i));
  }
}

// Queries not yet created are skipped, so this may be called before CrearConsultas.
void THistoryWalk::CerrarConsultas() {
  for (auto& q : FQueries) {
    if (!q) continue;
    if (q->Active()) q->Close();
    if (q->Prepared()) q->UnPrepare();
  }
}

// The queries are closed first because they run in the session that is closed after them.
void THistoryWalk::Close() {
  CerrarConsultas();
  if (shell::TSistemaFiles* files = shell::SistemaFiles())
    if (files->LocalQuerySession->Active()) files->LocalQuerySession->Close();
}

// Index picks the query and its slots in FStatements and FRun. PeriodoInicio and PeriodoFin must
// already hold the days of the folder, as Start and ActivarPeriodo see to, because the date
// parameters are worked out from them.
void THistoryWalk::EjecutarConsulta(int DateMode, int Index, const std::string& Table) {
  TTarvelQuery& q = *FQueries[Index];
  // The query still holds the last folder's statement, so it is closed and unprepared before its
  // session, database and text change.
  if (q.Active()) q.Close();
  if (q.Prepared()) q.UnPrepare();
  if (BeforeStatement) BeforeStatement();
  if (shell::TSistemaFiles* files = shell::SistemaFiles()) {
    TTarvelSession* session = files->LocalQuerySession;
    // The private folder is set only while the session is inactive; a session that is already open
    // keeps the one it has.
    if (!session->Active()) session->SetPrivateDir(DirectorioBase + shell::FolderSettings().DirectorioLocal);
    session->Open();
    q.SetSessionName(session->SessionName());
  }
  q.SetDatabaseName(DirectorioBase + CarpetaConsulta);
  // The text is kept before the statement is prepared, so Statements() still shows it when Prepare
  // or Open raises.
  FStatements[Index] = HistoryStatement(PrefijoConsulta, Table, ArmarWhere(Criteria, DateMode));
  q.SQL().Clear();
  q.SQL().Add(FStatements[Index]);
  const TDateBounds bounds = HistoryDateBounds(Criteria, PeriodoInicio, PeriodoFin);
  q.ParamByName("FechaInic")->SetAsDate(bounds.FechaInic);
  q.ParamByName("FechaFin")->SetAsDate(bounds.FechaFin);
  q.Prepare();
  q.Open();
  // Reached only when Open succeeded, so a query that raised is not taken for one with lines.
  FRun[Index] = true;
}

void THistoryWalk::ConsultarPeriodo(const std::string& Folder, const std::string& Prefix) {
  CrearConsultas();
  CarpetaConsulta = Folder;
  PrefijoConsulta = Prefix;
  Consulta = 0;
  // Cleared before any statement runs, so if one raises, the queries after it count as not run.
  FRun = {};
  FStatements = {};
  // A query that does not run for this folder must not show the rows of
  // the folder read before.
  CerrarConsultas();
  // The index is both the query number and the place in kHistoryTables. Only purchases pass date
  // mode 1, which brings in the book date.
  if (GrupoActivo(Criteria.ListaInventario)) EjecutarConsulta(0, 0, kHistoryTables[0]);
  if (GrupoActivo(Criteria.ListaVentas)) EjecutarConsulta(0, 1, kHistoryTables[1]);
  if (GrupoActivo(Criteria.ListaCompras)) EjecutarConsulta(1, 2, kHistoryTables[2]);
}

// Looks ahead without moving the walk. Queries before Consulta are not looked at, as Fetch has
// already passed them.
bool THistoryWalk::Exhausted() const {
  for (int i = Consulta; i < static_cast<int>(FQueries.size()); ++i)
    if (FRun[i] && FQueries[i] && FQueries[i]->Active() && !FQueries[i]->Eof()) return false;
  return true;
}

void THistoryWalk::Start(const std::string& DataFolder, double Inicio, double Fin) {
  PeriodoInicio = Inicio;
  PeriodoFin = Fin;
  // Dropping the list makes the next need build it again from the current Criteria, and -1 makes
  // index 0 the first period taken.
  Periodos.reset();
  PeriodoActual = -1;
  const TNodoHistorico current{"", Inicio, Fin, DataFolder};
  if (PeriodoEnRango(current, Criteria.ConsultaDesde, Criteria.ConsultaHasta)) {
    ConsultarPeriodo(DataFolder, "");
  } else {
    CarpetaConsulta = DataFolder;
    PrefijoConsulta.clear();
    Consulta = 0;
    // With no query marked as run, the first Fetch passes all three and goes straight to the
    // archived periods.
    FRun = {};
    CerrarConsultas();
  }
}

void THistoryWalk::CargarPeriodos() {
  // An empty list also counts as loaded, so a history without matching periods is searched only
  // once per Start.
  if (Periodos) return;
  if (OnListingPeriods) OnListingPeriods(true);
  // The reports:: qualifier is needed because the method has the same name and hides the free
  // function.
  Periodos = reports::CargarPeriodos(DirectorioBase + DirectorioHistoria, Criteria.ConsultaDesde, Criteria.ConsultaHasta);
  if (OnListingPeriods) OnListingPeriods(false);
}

// Periodos must be loaded and Index must lie inside it; neither is checked here.
void THistoryWalk::ActivarPeriodo(int Index) {
  PeriodoActual = Index;
  const TNodoHistorico& p = (*Periodos)[Index];
  PeriodoInicio = p.Desde;
  PeriodoFin = p.Hasta;
  // The period's folder relative to the installation folder.
  std::string folder = p.Carpeta;
  // EjecutarConsulta puts DirectorioBase in front again, so it is cut off here. What remains looks
  // like Empre001\Historia\PERIODO_1\.
  if (folder.compare(0, DirectorioBase.size(), DirectorioBase) == 0) folder = folder.substr(DirectorioBase.size());
  ConsultarPeriodo(folder, kHistoryPrefix);
}

bool THistoryWalk::SiguientePeriodo() {
  if (!Periodos) {
    CargarPeriodos();
    PeriodoActual = -1;
  }
  const int next = PeriodoActual + 1;
  if (next >= static_cast<int>(Periodos->size())) {
    // Standing at the list's size makes later calls return false too: with three periods the index
    // goes 0, 1, 2 and then stays at 3.
    PeriodoActual = static_cast<int>(Periodos->size());
    return false;
  }
  ActivarPeriodo(next);
  return true;
}

// Does not step past a line by itself: two calls without Next between them stay on the same line.
// Each turn of the outer loop handles one folder, so periods without lines are passed over.
bool THistoryWalk::Fetch() {
  for (;;) {
    while (Consulta < static_cast<int>(FQueries.size())) {
      TTarvelQuery* q = FQueries[Consulta].get();
      if (FRun[Consulta] && q && q->Active() && !q->Eof()) return true;
      ++Consulta;
    }
    if (!SiguientePeriodo()) {
      Consulta = static_cast<int>(FQueries.size());
      return false;
    }
  }
}

// Does nothing once the walk has ended. Call Fetch before using Current again, since this step may
// have reached the end of the query.
void THistoryWalk::Next() {
  if (Consulta < static_cast<int>(FQueries.size()) && FQueries[Consulta]) FQueries[Consulta]->Next();
}

// ---- one line's node -----------------------------------------------------------------------------

THistoryLine ReadHistoryLine(TTarvelQuery& q) {
  // Fields are found by name, so the column order of the statement does not matter.
  auto s = [&q](const char* name) { return q.FieldByName(name)->AsString(); };
  auto f = [&q](const char* name) { return q.FieldByName(name)->AsFloat(); };
  auto i = [&q](const char* name) { return q.FieldByName(name)->AsInteger(); };
  THistoryLine l;
  l.Codigo = s("FDI_CODIGO");
  l.Documento = s("FDI_DOCUMENTO");
  l.Lote = s("FDI_LOTE");
  l.Vendedor = s("FDI_VENDEDORASIGNADO");
  l.CtoCosto = s("FDI_CTOCOSTOSTR");
  l.ClienteProveedor = s("FDI_CLIENTEPROVEEDOR");
  l.Status = i("FDI_STATUS");
  l.Tipo = i("FDI_TIPOOPERACION");
  l.Deposito = i("FDI_DEPOSITOSOURCE");
  l.User = i("FDI_USER");
  l.Autoincrement = i("FDI_AUTOINCREMENT");
  l.Operacion = i("FDI_OPERACION_AUTOINCREMENT");
  l.Cantidad = f("FDI_CANTIDAD");
  l.CantidadPendiente = f("FDI_CANTIDADPENDIENTE");
  l.UndDescarga = f("FDI_UNDDESCARGA");
  l.FechaOperacion = q.FieldByName("FDI_FECHAOPERACION")->AsDateTime();
  l.FechaLibro = q.FieldByName("FDI_FECHALIBRO")->AsDateTime();
  l.CostoOperacion = f("FDI_COSTOOPERACION");
  l.PrecioConDescuento = f("FDI_PRECIOCONDESCUENTO");
  l.MontoImpuesto1 = f("FDI_MONTOIMPUESTO1");
  l.MontoImpuesto2 = f("FDI_MONTOIMPUESTO2");
  l.DescuentoParcial = f("FDI_DESCUENTOPARCIAL");
  l.FactorCambio = f("FDI_FACTORCAMBIO");
  l.CostoDeVentas = f("FDI_COSTODEVENTAS");
  l.PorcentDescuento1 = f("FDI_PORCENTDESCUENTO1");
  l.PorcentDescuento2 = f("FDI_PORCENTDESCUENTO2");
  return l;
}

namespace {
// Runs Found on Table's record of Key searched on Index (the primary when
// empty), putting the table's index back; false when not searched or not found.
bool HistorySeek(TTarvelTable* Table, const std::string& Index, const std::string& Key,
                 const std::function<void()>& Found) {
  if (!Table || !Table->Active() || Key.empty()) return false;
  const std::string saved = Table->IndexName();
  bool found = false;
  try {
    if (saved != Index) Table->SetIndexName(Index);
    found = Table->FindKey({data::TVariant::FromString(Key)});
    // Found runs while the record is still current and the search index is set, so it has to read
    // what it needs there.
    if (found) Found();
  } catch (...) {
    // The table is shared with other code, so its index is put back on an error as well, before
    // the error goes on.
    if (Table->IndexName() != saved) Table->SetIndexName(saved);
    throw;
  }
  if (Table->IndexName() != saved) Table->SetIndexName(saved);
  return found;
}
}  // namespace

std::string HistoryLookup(TTarvelTable* Table, const std::string& Index, const std::string& Key,
                          const std::string& Field) {
  std::string text;
  HistorySeek(Table, Index, Key, [&] {
    // Two field names give a joined text: a code "01" with the description "Ana" becomes "01-Ana".
    // The text stays empty when nothing is found.
    const std::size_t semi = Field.find(';');
    if (semi == std::string::npos)
      text = Table->FieldByName(Field)->AsString();
    else
      text = Table->FieldByName(Field.substr(0, semi))->AsString() + "-" +
             Table->FieldByName(Field.substr(semi + 1))->AsString();
  });
  return text;
}

void THistoryNodeFiller::LlenarNodo(const std::string& Prefix, const std::string& Database, const THistoryLine& l,
                                    TNodoOperaciones& n) {
  // The node is emptied first, so nothing of a line it held before remains.
  n = TNodoOperaciones{};
  if (FTipo == 1 || FTipo == 2) {
    // Lines of the same item in a row cost one search. When an item is not found the cache keeps
    // the previous one, which is why the text below compares the codes again and falls back to the
    // bare code.
    if (l.Codigo != FCodigo) {
      HistorySeek(FTables.Inventario, "", l.Codigo, [this] {
        FCodigo = FTables.Inventario->FieldByName("FI_CODIGO")->AsString();
        FDescripcion = FTables.Inventario->FieldByName("FI_DESCRIPCION")->AsString();
      });
    }
    n.Texto = FCodigo == l.Codigo && !FCodigo.empty() ? l.Codigo + "-" + FDescripcion + " " + l.Lote : l.Codigo;
  } else {
    TTarvelTable* header = FTables.Operaciones;
    std::string found;
    bool headerFound = false;
    if (header) {
      const std::string name = Prefix + "SOperacionInv" + ".DAT";
      // The header table is reopened only when the folder or prefix changes, which in a walk means
      // about once per folder and not once per line.
      if (header->DatabaseName() != Database || header->TableName() != name) {
        header->Close();
        header->SetDatabaseName(Database);
        header->SetTableName(name);
        header->Open();
      }
      if (header->Active()) {
        const std::string saved = header->IndexName();
        if (!saved.empty()) header->SetIndexName("");
        headerFound = header->FindKey({data::TVariant::FromString(std::to_string(l.Operacion))});
        if (headerFound) {
          // Sales and purchases show the contact person; other types show the person responsible.
          found = InTiposVenta(l.Tipo) || InTiposCompra(l.Tipo)
                      ? header->FieldByName("FTI_PERSONACONTACTO")->AsString()
                      : header->FieldByName("FTI_RESPONSABLE")->AsString();
        }
        if (!saved.empty()) header->SetIndexName(saved);
      }
    }
    // A sale or purchase without a header still shows its party code, while other types are left
    // with an empty text.
    if (InTiposVenta(l.Tipo) || InTiposCompra(l.Tipo))
      n.Texto = headerFound ? l.ClienteProveedor + "-" + found : l.ClienteProveedor;
    else
      n.Texto = found;
  }
  double capacidad = 0;
  // The capacity is looked up only for lines of type 4 with a pending quantity; the rest pass 0 to
  // LlenarMontos.
  if (l.Tipo == 4 && l.CantidadPendiente > 0)
    HistorySeek(FTables.Inventario, "", l.Codigo,
                [&] { capacidad = FTables.Inventario->FieldByName("FI_CAPACIDAD")->AsFloat(); });
  LlenarMontos(l, capacidad, n);
  // A number of 0 becomes an empty key, which HistoryLookup answers with an empty text without
  // searching. The user below is treated the same way.
  n.Deposito = HistoryLookup(FTables.Depositos, "", l.Deposito ? std::to_string(l.Deposito) : std::string(),
                             "FDP_DESCRIPCION");
  n.Vendedor = HistoryLookup(FTables.Vendedores, "", l.Vendedor, "FV_CODIGO;FV_DESCRIPCION");
  n.CentroCosto = HistoryLookup(FTables.Centros, "", l.CtoCosto, "CODIGO;DESCRIPCION");
  n.Usuario = HistoryLookup(FTables.Usuarios, "CODIGO", l.User ? std::to_string(l.User) : std::string(), "Descripcion");
}

}  // namespace tarvel::reports
