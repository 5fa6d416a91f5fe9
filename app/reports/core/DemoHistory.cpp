/*
 * Builds a demo history of two closed years below a company folder. For each year it creates a set
 * of tables in the period's own folder, writes a few movements with their headers, and finally
 * writes a small binary summary with the period's dates and label. The summary doubles as the sign
 * that a period is finished, so it has to stay the last step. All table work runs in one named
 * session that is opened first and released at the end.
 */
#include "app/reports/core/DemoHistory.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/reports/core/HistoryArchive.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

namespace tarvel::reports {

namespace {

// Session, database and tables are tied together by this name, so all of them must use the same
// constant.
constexpr const char* kDemoHistorySession = "k7DemoHistorySession";

TDateTime DemoHistoryDate(int Year, int Month, int Day) {
  TDateTime date = 0;
  TryEncodeDate(Year, Month, Day, date);
  return date;
}

// One movement, written as a header and a detail line. Documento is a prefix completed with the
// year, "F-" giving "F-2008", and Day falls in June. Purchases and stock movements carry a cost,
// sales a price.
struct TDemoHistoryLine {
  const char* Table;
  int Tipo;
  const char* Documento;
  int Day;
  double Cantidad, Costo, Precio;
  const char* Parte;  // client or supplier
};

// Fills one period folder, which must already exist, through a Session that is already open. The
// database is declared before the tables, so it is destroyed after them.
void WriteDemoHistoryTables(TTarvelSession& Session, const std::string& Folder, int Year) {
  std::string pathText;
  os::PathTextFromNative(Folder + "/", pathText);
  auto database = std::make_unique<TTarvelDatabase>(&Session);
  database->SetSessionName(kDemoHistorySession);
  database->SetDatabaseName("DemoHistoria" + std::to_string(Year));
  database->SetDirectory(pathText);
  database->Open();
  // All five tables are created before any is opened. SDetallePartes gets no rows and exists only
  // as an empty table.
  for (const char* base : {"SOperacionInv", "SDetalleInv", "SDetalleVenta", "SDetalleCompra", "SDetallePartes"}) {
    const shell::TTableLayout* layout = shell::FindTableLayout(base);
    if (!layout) throw std::runtime_error(std::string("sin estructura: ") + base);
    shell::CreateLayoutTable(*database->Handle(), std::string(kHistoryPrefix) + base + ".DAT", *layout);
  }
  // Session and database names have to be set before Open, since they decide where the table name
  // is looked up.
  auto open = [&](const std::string& base, TTarvelTable& t) {
    t.SetSessionName(kDemoHistorySession);
    t.SetDatabaseName(database->DatabaseName());
    t.SetTableName(std::string(kHistoryPrefix) + base + ".DAT");
    t.Open();
  };
  const TDemoHistoryLine lines[] = {
      {"SDetalleVenta", 11, "F-", 10, 2, 0, 150, "CL0001"},   {"SDetalleVenta", 13, "NE-", 12, 1, 0, 145, "CL0001"},
      {"SDetalleCompra", 6, "C-", 5, 10, 90, 0, "P0001"},     {"SDetalleCompra", 7, "DC-", 8, 1, 90, 0, "P0001"},
      {"SDetalleInv", 2, "CA-", 3, 4, 88, 0, ""},             {"SDetalleInv", 4, "AJ-", 20, 1, 92, 0, ""},
  };
  // The header table stays open across the three detail tables, because every detail line adds its
  // own header to it.
  TTarvelTable headers(nullptr);
  open("SOperacionInv", headers);
  for (const char* base : {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"}) {
    TTarvelTable t(nullptr);
    open(base, t);
    for (const TDemoHistoryLine& l : lines) {
      // Each pass takes only the lines of the table now open, so a line naming a table outside the
      // loop's list would never be written.
      if (std::strcmp(l.Table, base) != 0) continue;
      const std::string document = l.Documento + std::to_string(Year);
      const TDateTime date = DemoHistoryDate(Year, 6, l.Day);
      headers.Append();
      headers.FieldByName("FTI_TIPO")->SetAsInteger(l.Tipo);
      headers.FieldByName("FTI_DOCUMENTO")->SetAsString(document);
      headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
      headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
      headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      // Stock movements have no client or supplier; their header names the warehouse instead,
      // while the detail line below keeps the empty text.
      headers.FieldByName("FTI_RESPONSABLE")->SetAsString(*l.Parte ? l.Parte : "Almacén central");
      headers.FieldByName("FTI_PERSONACONTACTO")->SetAsString(l.Tipo >= 9 ? "Cliente de demostración"
                                                                          : "Proveedor Alfa");
      headers.Post();
      // Read after the header's Post, and before the next Append: the detail line stores this
      // number as its link to the header.
      const int operation = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      t.Append();
      t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(operation);
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(document);
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(l.Tipo);
      t.FieldByName("FDI_STATUS")->SetAsInteger(1);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FDI_CODIGO")->SetAsString("ITEM002");
      t.FieldByName("FDI_DESCRIPCION")->SetAsString("Arroz integral 1 Kg");
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(l.Cantidad);
      t.FieldByName("FDI_COSTOOPERACION")->SetAsFloat(l.Costo);
      t.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsFloat(l.Precio);
      // Only lines with a price, the sales, get a cost of sales; 90 equals the unit cost of the
      // purchase lines.
      t.FieldByName("FDI_COSTODEVENTAS")->SetAsFloat(l.Precio > 0 ? 90 : 0);
      t.FieldByName("FDI_FACTORCAMBIO")->SetAsFloat(1);
      t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
      t.FieldByName("FDI_USER")->SetAsInteger(1);
      t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(date);
      // The purchase of 5 June is booked on 6 June, so that operation date and book date differ in
      // one row; the others use the same day for both.
      t.FieldByName("FDI_FECHALIBRO")->SetAsDateTime(l.Tipo == 6 ? date + 1 : date);
      t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(l.Parte);
      if (l.Tipo >= 9) t.FieldByName("FDI_VENDEDORASIGNADO")->SetAsString("V01");
      t.Post();
    }
    t.Close();
  }
  headers.Close();
}

}  // namespace

// Writes the fixed-size summary record: start date at byte 0, end date at 8, label length at 17
// and label text from 18. Byte 16 and the rest of the record stay zero. An existing file is
// replaced.
void WriteResumen(const std::string& Folder, double Desde, double Hasta, const std::string& Periodo) {
  std::array<char, kRegResumenSize> record{};
  std::memcpy(record.data(), &Desde, sizeof Desde);
  std::memcpy(record.data() + 8, &Hasta, sizeof Hasta);
  std::string label;
  // The length byte counts Windows-1252 characters, so convert first: "Año 2008" is 9 bytes in
  // UTF-8 but 8 here. A label that cannot be converted stops the write before the file is opened.
  if (!os::Utf8ToCp1252(Periodo, label)) throw std::runtime_error("etiqueta sin forma Windows-1252");
  // The length has to fit in one byte; a longer label is cut.
  if (label.size() > 255) label.resize(255);
  record[17] = static_cast<char>(label.size());
  std::memcpy(record.data() + 18, label.data(), label.size());
  std::ofstream out(Folder + "/SResumen.DAT", std::ios::binary | std::ios::trunc);
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
  // Catches a file that could not be opened as well as a failed write, since both leave the stream
  // in a failed state.
  if (!out) throw std::runtime_error("no se pudo escribir " + Folder + "/SResumen.DAT");
}

// Can be called again on the same folder: finished periods are left as they are.
void MakeDemoHistory(const std::string& Folder) {
  TTarvelEngine engine(nullptr);
  // An engine that is already active is used as it is; otherwise the lock file name must be set
  // before activation.
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");
    engine.SetActive(true);
  }
  auto session = std::make_unique<TTarvelSession>(nullptr);
  session->SetSessionName(kDemoHistorySession);
  session->Open();
  const std::filesystem::path history = std::filesystem::path(Folder) / "Empre001" / "Historia";
  struct {
    const char* Name;
    int Year;
  } periods[] = {{"PERIODO_1", 2008}, {"PERIODO_2", 2009}};
  for (const auto& p : periods) {
    const std::filesystem::path folder = history / p.Name;
    // A run that stopped halfway left no summary, so its period is not skipped next time.
    if (std::filesystem::exists(folder / "SResumen.DAT")) continue;
    std::filesystem::create_directories(folder);
    WriteDemoHistoryTables(*session, folder.string(), p.Year);
    WriteResumen(folder.string(), DemoHistoryDate(p.Year, 1, 1), DemoHistoryDate(p.Year, 12, 31),
                 "Año " + std::to_string(p.Year));
  }
  // The session must go while the engine still exists; the engine is destroyed when the function
  // returns.
  session.reset();
}

}  // namespace tarvel::reports
