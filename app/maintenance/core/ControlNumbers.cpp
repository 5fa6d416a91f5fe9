/*
 * Selects documents by kind, date, series and number, proposes new control numbers for them and
 * writes those back. BindControlQuery and PrepareControlQuery set up the query, which the caller
 * opens before ReadControlRows. A running number passes from row to row through ControlText, so a
 * document of several pages uses up several numbers. RenumberFrom restarts the run at an edited
 * row, and GrabarControles stores the differences.
 */
#include "app/maintenance/core/ControlNumbers.h"

#include <algorithm>
#include <cstdio>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance {

// Type 11 with 00000012 gives FAC00000012; a type outside 11 to 13 gets no prefix.
std::string DocumentText(int Tipo, const std::string& Documento) {
  const char* prefix = Tipo == 11 ? "FAC" : Tipo == 12 ? "DEV" : Tipo == 13 ? "N/E" : "";
  return prefix + Documento;
}

int PagesShown(int Pages) { return Pages < 1 ? 1 : Pages; }

// Advances Number past the pages used: from 100, 3 pages give "100-102" and leave 103; a one-page
// document then gives "103" and leaves 104. Page counts below 2 use one number.
std::string ControlText(std::int64_t& Number, int Pages) {
  std::string text = std::to_string(Number);
  if (Pages >= 2) {
    text += "-" + std::to_string(Number + Pages - 1);
    Number += Pages;
  } else {
    Number += 1;
  }
  return text;
}

namespace {
std::string ControlEightDigits(std::int64_t Value) {
  // Zero padding lets the query compare numbers as text in numeric order up to eight digits: 25
  // becomes 00000025, which sorts before 00000100.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%08lld", static_cast<long long>(Value));
  return buffer;
}
std::string ControlQuoted(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    out += c;
    // Doubling the quote keeps it inside the SQL literal.
    if (c == '\'') out += '\'';
  }
  return out;
}
}  // namespace

std::string ControlQueryText(const TControlQuery& Query) {
  std::string sql =
      "SELECT FTI_AUTOINCREMENT,FTI_TIPO,FTI_DOCUMENTO,FTI_FECHAEMISION,FTI_PERSONACONTACTO,FTI_NUMEROCONTROL,"
      "FTI_TOTALPAGINAS FROM SOperacionInv WHERE (FTI_VISIBLE=TRUE) AND (FTI_TIPO IN ((";
  // A kind that is not chosen leaves 0 in its place, so the list keeps three entries.
  sql += Query.Ventas ? "11" : "0";
  sql += "),(";
  sql += Query.Devoluciones ? "12" : "0";
  sql += "),(";
  sql += Query.NotasEntrega ? "13" : "0";
  sql += "))) ";
  sql += " AND ((FTI_STATUS=1) or (FTI_STATUS=4)) ";
  // The two dates stay parameters, filled in by PrepareControlQuery under these same names.
  sql += " AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ";
  if (Query.SeriesShown) {
    if (Query.Serie == kSinSerie)
      sql += " AND FTI_SERIE=''";
    else
      sql += " AND FTI_SERIE='" + ControlQuoted(Query.Serie) + "'";
  }
  const std::string s = ControlEightDigits(Query.DocInicio), e = ControlEightDigits(Query.DocFinal);
  // A bound of 0 or less leaves that side of the range open.
  if (Query.DocInicio > 0 && Query.DocFinal > 0)
    sql += " AND ((FTI_DOCUMENTO>='" + s + "'" + ")" + " AND (FTI_DOCUMENTO<=" + "'" + e + "'" + "))";
  else if (Query.DocInicio > 0)
    sql += " AND (FTI_DOCUMENTO>='" + s + "'" + ")";
  else if (Query.DocFinal > 0)
    sql += " AND (FTI_DOCUMENTO<='" + e + "'" + ")";
  // Numbers are handed out in row order, so the order must be fixed.
  sql += "ORDER BY FTI_AUTOINCREMENT";
  return sql;
}

void AssignControls(std::vector<TNodoControles>& Rows, std::size_t From, std::int64_t Start) {
  // Start is this function's own copy; ControlText moves it on for each row.
  for (std::size_t i = From; i < Rows.size(); ++i) Rows[i].NuevoControl = ControlText(Start, Rows[i].FTI_TOTALPAGINAS);
}

bool RenumberFrom(std::vector<TNodoControles>& Rows, std::size_t From) {
  if (From >= Rows.size()) return false;
  const std::string& text = Rows[From].NuevoControl;
  // Eighteen digits always fit in 64 bits, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t start = 0;
  for (char c : text) {
    // Only plain digits are accepted; a range such as "100-102" is refused with the rows
    // unchanged.
    if (c < '0' || c > '9') return false;
    start = start * 10 + (c - '0');
  }
  // The edited row is rewritten too: "100" on a 3-page document becomes "100-102".
  AssignControls(Rows, From, start);
  return true;
}

void BindControlQuery(TTarvelQuery& Query, shell::TSistemaFiles* Files) {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  // A remote connection shares the program's session and database; otherwise the query reads the
  // history folder directly.
  if (Files != nullptr && shell::DataSettings().ConexionRemota) {
    Query.SetSessionName(Files->k7SessionComponent->SessionName());
    Query.SetDatabaseName(Files->k7DataBaseIII->DatabaseName());
    return;
  }
  if (Files != nullptr) {
    TTarvelSession* local = Files->LocalQuerySession;
    // The private folder is set before the session opens, and left alone when it is already
    // active.
    if (!local->Active()) local->SetPrivateDir(folders.DirectorioBase + folders.DirectorioLocal);
    local->Open();
    Query.SetSessionName(local->SessionName());
  }
  Query.SetDatabaseName(folders.DirectorioBase + folders.DirectorioTablasHistoria);
}

void PrepareControlQuery(TTarvelQuery& Query, const TControlQuery& What, double FechaInic, double FechaFin) {
  Query.SQL().Clear();
  Query.SQL().Add(ControlQueryText(What));
  Query.ParamByName("FechaInic")->SetAsDate(FechaInic);
  Query.ParamByName("FechaFin")->SetAsDate(FechaFin);
}

std::vector<TNodoControles> ReadControlRows(TTarvelQuery& Query, std::int64_t Start, std::size_t Limit,
                                            const std::function<void(int Percent)>& Progress) {
  std::vector<TNodoControles> rows;
  if (!Query.Active()) return rows;
  // At least 1, so the percentage never divides by zero.
  const int total = std::max(1, Query.RecordCount());
  for (Query.First(); !Query.Eof() && rows.size() < Limit; Query.Next()) {
    // Reported before the row is added: four records give 0, 25, 50 and 75.
    if (Progress) Progress(static_cast<int>(rows.size() * 100 / static_cast<std::size_t>(total)));
    TNodoControles n;
    n.FTI_AUTOINCREMENT = Query.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    n.FTI_TOTALPAGINAS = Query.FieldByName("FTI_TOTALPAGINAS")->AsInteger();
    n.Documento = DocumentText(Query.FieldByName("FTI_TIPO")->AsInteger(), Query.FieldByName("FTI_DOCUMENTO")->AsString());
    n.FTI_PERSONACONTACTO = Query.FieldByName("FTI_PERSONACONTACTO")->AsString();
    n.FTI_FECHAEMISION = Query.FieldByName("FTI_FECHAEMISION")->AsDateTime();
    n.FTI_NUMEROCONTROL = Query.FieldByName("FTI_NUMEROCONTROL")->AsString();
    n.NuevoControl = ControlText(Start, n.FTI_TOTALPAGINAS);
    rows.push_back(std::move(n));
  }
  return rows;
}

int GrabarControles(TTarvelTable& Headers, const std::vector<TNodoControles>& Rows) {
  int written = 0;
  for (const TNodoControles& row : Rows) {
    // Rows whose number is unchanged are not touched or counted.
    if (row.NuevoControl == row.FTI_NUMEROCONTROL) continue;
    // Edit works on the current record, so the key must be found first; a document that is gone is
    // passed over.
    if (!Headers.FindKey({data::TVariant(row.FTI_AUTOINCREMENT)})) continue;
    Headers.Edit();
    Headers.FieldByName("FTI_NUMEROCONTROL")->SetAsString(row.NuevoControl);
    Headers.Post();
    ++written;
  }
  return written;
}

}  // namespace tarvel::maintenance
