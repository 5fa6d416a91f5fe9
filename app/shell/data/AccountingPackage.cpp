/*
 * Builds a small accounting package on disk and points the program's settings at it, as two
 * separate steps. MakeAccountingPackage makes sure the engine is active, opens a session, creates
 * the folders and opens a database on each. Every table then goes through MakeAccountingTable,
 * which creates the file if needed and calls a fill function only when there are no rows.
 * UseAccountingPackage touches no files; it changes the shared folder settings and drops the
 * cached account masks.
 */
#include "app/shell/data/AccountingPackage.h"

#include <sys/stat.h>

#include <memory>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// Ties the databases and tables below to the maker's own session; MakeAccountingTable and
// MakeAccountingPackage must use the same name.
constexpr const char* kAccountingSession = "k7AccountingPackageMaker";

TAccountingPackage MakeDemoAccountingPackage() {
  TAccountingPackage p;
  // Codes are stored bare: under the mask "9.99.999", 101001 reads as 1, 01, 001. The flag is true
  // only on the six-digit accounts; the shorter codes are their groups.
  p.Cuentas = {
      {"1", "ACTIVO", false},
      {"101", "Caja y Bancos", false},
      {"101001", "Caja Principal", true},
      {"101002", "Banco Unión", true},
      {"101003", "Caja Chica", true},
      {"102", "Cuentas por Cobrar", false},
      {"102001", "Clientes", true},
      {"103", "Inventarios", false},
      {"103001", "Mercancía", true},
      {"2", "PASIVO", false},
      {"201", "Cuentas por Pagar", false},
      {"201001", "Proveedores", true},
      {"201002", "Impuesto por Pagar", true},
      {"4", "INGRESOS", false},
      {"401", "Ventas", false},
      {"401001", "Ventas de Contado", true},
      {"401002", "Ventas a Crédito", true},
      {"5", "COSTOS", false},
      {"501", "Costo de Ventas", false},
      {"501001", "Costo de Mercancía", true},
  };
  // The last value is the code of the parent group, empty on the top level: "0101" belongs to
  // "01".
  p.Costos = {
      {"01", "Administración", false, ""},
      {"0101", "Oficina Principal", true, "01"},
      {"0102", "Tienda", true, "01"},
      {"02", "Producción", false, ""},
      {"0201", "Taller", true, "02"},
  };
  p.Documentos = {{"CD", "Comprobante de Diario"}, {"CV", "Comprobante de Ventas"}, {"CC", "Comprobante de Compras"}};
  return p;
}

// Creates the native folder and its missing parents.
void MakeNativeFolders(const std::string& Native) {
  // Calls mkdir at each "/" and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips
  // the empty name before a leading "/". For folders that already exist mkdir fails, and that
  // result is ignored.
  for (std::size_t end = 1; end <= Native.size(); ++end)
    if (end == Native.size() || Native[end] == '/') ::mkdir(Native.substr(0, end).c_str(), 0777);
}

// Makes the table BaseName in the folder (path text ending in "\") of the
// session's database DatabaseName when it is missing, and fills it through
// Fill when it has no rows.
template <class TFill>
void MakeAccountingTable(TTarvelDatabase& Database, const std::string& FolderText, const std::string& BaseName,
                         TFill Fill) {
  // BaseName must have a table layout, because a missing file is created from it.
  const TTableLayout* layout = FindTableLayout(BaseName);
  const std::string file = BaseName + ".DAT";
  if (!os::FileExists(os::NativePath(FolderText + file))) CreateLayoutTable(*Database.Handle(), file, *layout);
  TTarvelTable table(nullptr);
  table.SetSessionName(kAccountingSession);
  table.SetDatabaseName(Database.DatabaseName());
  table.SetTableName(file);
  table.Open();
  // Tested on the open table rather than on whether the file was just created, so a table left
  // empty by an earlier run is filled too. Fill does its own Append and Post.
  if (table.RecordCount() == 0) Fill(table);
  table.Close();
}

// Movement and Group say which optional fields to write: accounts take MOVIMIENTO, cost centres
// MOVIMIENTO and CGRUPO, document types neither.
void AppendAccountingRows(TTarvelTable& Table, const std::vector<TAccountingRow>& Rows, bool Movement, bool Group) {
  for (const TAccountingRow& r : Rows) {
    Table.Append();
    Table.FieldByName("CODIGO")->SetAsString(r.Codigo);
    Table.FieldByName("DESCRIPCION")->SetAsString(r.Descripcion);
    if (Movement) Table.FieldByName("MOVIMIENTO")->SetAsBoolean(r.Movimiento);
    if (Group) Table.FieldByName("CGRUPO")->SetAsString(r.Grupo);
    Table.Post();
  }
}

}  // namespace

const TAccountingPackage& DemoAccountingPackage() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const TAccountingPackage demo = MakeDemoAccountingPackage();
  return demo;
}

void MakeAccountingPackage(const std::string& Root, const TAccountingPackage& Package) {
  TTarvelEngine engine(nullptr);
  // An engine that is already active keeps its settings; the lock file name is set only ahead of
  // an activation made here.
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");
    engine.SetActive(true);
  }
  // Declared before the databases so that it is destroyed after them; they are opened in it.
  auto session = std::make_unique<TTarvelSession>(nullptr);
  session->SetSessionName(kAccountingSession);
  session->Open();
  std::string rootText;
  // Paths are put together as path text with backslashes and turned into native ones only to
  // create the folders.
  os::PathTextFromNative(Root, rootText);
  rootText += "\\";
  const std::string systemText = rootText + "DataSistema\\";
  const std::string dataText = rootText + Package.CompanyFolder + "\\DATA\\";
  MakeNativeFolders(os::NativePath(systemText));
  MakeNativeFolders(os::NativePath(dataText));

  int databases = 0;
  const auto database = [&](const std::string& FolderText) {
    auto d = std::make_unique<TTarvelDatabase>(session.get());
    d->SetSessionName(kAccountingSession);
    // The counter gives each database its own name within the session: Accounting1 for the system
    // folder, Accounting2 for the company's.
    d->SetDatabaseName("Accounting" + std::to_string(++databases));
    d->SetDirectory(FolderText);
    d->Open();
    return d;
  };
  {
    auto system = database(systemText);
    // The company file is shared by the packages under one root. Once it holds a row, a second
    // package with another company folder gets its own data tables but no row here.
    MakeAccountingTable(*system, systemText, "k7CEmpresas", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("CODIGO")->SetAsString(Package.CompanyCode);
      t.FieldByName("DESCRIPCION")->SetAsString("Empresa de demostración");
      // Stored with the closing backslash, the same form UseAccountingPackage gives
      // EmpresaContable.
      t.FieldByName("DIRDATOS")->SetAsString(Package.CompanyFolder + "\\");
      t.FieldByName("FORMATO_CUENTA")->SetAsString(Package.FormatoCuenta);
      t.FieldByName("SEPARADOR")->SetAsString(Package.Separador);
      t.Post();
    });
  }
  auto data = database(dataText);
  MakeAccountingTable(*data, dataText, "k7CCuentas",
                      [&](TTarvelTable& t) { AppendAccountingRows(t, Package.Cuentas, true, false); });
  MakeAccountingTable(*data, dataText, "k7CCostos",
                      [&](TTarvelTable& t) { AppendAccountingRows(t, Package.Costos, true, true); });
  MakeAccountingTable(*data, dataText, "k7CDocumentos",
                      [&](TTarvelTable& t) { AppendAccountingRows(t, Package.Documentos, false, false); });
  // The empty fill leaves the table without rows, on later runs as well.
  MakeAccountingTable(*data, dataText, "k7CAuxiliares", [](TTarvelTable&) {});
}

void UseAccountingPackage(const std::string& RootPathText, const TAccountingPackage& Package) {
  TFolderSettings& f = FolderSettings();
  f.DirectorioContable = RootPathText;
  f.CodigoEmpresaContable = Package.CompanyCode;
  f.EmpresaContable = Package.CompanyFolder + "\\";
  // Both copies of the mask are emptied, or the format of the previously used company would go on
  // being applied to this one's accounts.
  FormatoCuentaContable().clear();
  CommonSettings().AccountCodeMask.clear();
}

}  // namespace tarvel::shell
