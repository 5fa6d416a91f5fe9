/*
 * Creates the demo company on disk: folders, engine tables, their first rows, the accounting
 * package and the extra demo files. MakeDemoCompany walks the table layouts, creates a table that
 * does not exist or adds what an existing one lacks, and then runs the matching writers if the
 * table holds no rows. DemoWriters joins the writers of all demo parts in an order that matters,
 * because some edit rows appended by others. The writers defined here fill the system parameters,
 * the currency, the user and the company record. Running it again keeps the rows that are already
 * there.
 */
#include "app/shell/data/DemoCompany.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/AccountingPackage.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/data/DemoSerials.h"
#include "app/shell/data/DemoStock.h"
#include "app/shell/data/DemoInventoryReports.h"
#include "app/shell/data/DemoBankReports.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/DemoClients.h"
#include "app/shell/data/DemoClientTerms.h"
#include "app/shell/data/DemoCommissions.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// The session, the databases and the tables find one another by this name, so all of them must be
// given the same one.
constexpr const char* kSessionName = "k7DemoSession";

// The company's default folders, relative to the installation folder.
const char* const kFolders[] = {"Empre001\\Data\\",       "Empre001\\Historia\\", "Empre001\\UsersConfig\\",
                                "Empre001\\FileConfig\\", "Empre001\\Tmp\\",      "Empre001\\Reports\\",
                                "EMPRE001\\ConfigR\\",    "EMPRE001\\Iconos\\",   "Metrics\\"};

// Turns a path text with backslashes into a native path below Folder, leaving letter case alone.
// "Empre001\Data\" under "/demo" gives "/demo/Empre001/Data/"; the final slash is kept because
// callers append file names directly.
std::string Join(const std::string& Folder, const std::string& PathText) {
  std::string native = PathText;
  for (char& c : native)
    if (c == '\\') c = '/';
  return Folder + "/" + native;
}

// Creates Folder and then each component of the path text Sub under it;
// an existing component is matched without regard to letter case
// ("EMPRE001\ConfigR\" lands in "Empre001").
void MakeFolders(const std::string& Folder, const std::string& Sub = std::string()) {
  std::string path;
  // Makes every prefix of Folder in turn, parents first. For an absolute path the first prefix is
  // empty and is skipped. A folder that already exists only makes mkdir fail, which is ignored.
  for (std::size_t start = 0; start <= Folder.size();) {
    std::size_t end = Folder.find('/', start);
    if (end == std::string::npos) end = Folder.size();
    path = Folder.substr(0, end);
    if (!path.empty()) ::mkdir(path.c_str(), 0777);
    start = end + 1;
  }
  std::string base;
  os::PathTextFromNative(Folder, base);
  // Each prefix is resolved after its parent has been made, which is what lets a differently cased
  // parent be found. With "Empre001\Data\" the passes make "Empre001" and "Empre001\Data", and the
  // loop ends at the final backslash instead of making an empty component.
  for (std::size_t start = 0; start < Sub.size();) {
    std::size_t end = Sub.find('\\', start);
    if (end == std::string::npos) end = Sub.size();
    ::mkdir(os::NativePath(base + "\\" + Sub.substr(0, end)).c_str(), 0777);
    start = end + 1;
  }
}

// Whether the file exists, its name matched without regard to letter case
// (the engine writes its own extension in lower case).
bool FileExists(const std::string& Native) {
  // A path that cannot be converted counts as absent. MakeDemoCompany uses the answer to choose
  // between creating a table and upgrading it.
  std::string text;
  if (!os::PathTextFromNative(Native, text)) return false;
  struct stat st;
  return ::stat(os::NativePath(text).c_str(), &st) == 0;
}

// Whether the layout is a field configuration table (a master's base name
// + "config", in the configuration folder).
bool IsFieldConfigTable(const TTableLayout& Layout) {
  // The length test requires at least one character before the suffix and keeps the subtraction
  // from wrapping. "Sclientesconfig", for example, qualifies if a layout "Sclientes" is known.
  const std::string& name = Layout.BaseName;
  return Layout.Folder == TTableFolder::Config && name.size() > 6 &&
         name.compare(name.size() - 6, 6, "config") == 0 && FindTableLayout(name.substr(0, name.size() - 6));
}

// Every writer of Layout's table, in the order given: each part of the demo
// adds its own rows to a table it shares with another.
std::vector<const TDemoWriter*> WritersOf(const std::vector<TDemoWriter>& Writers, const TTableLayout& Layout) {
  // The result points into Writers, so that vector must outlive it and must not be changed
  // meanwhile.
  std::vector<const TDemoWriter*> found;
  for (const TDemoWriter& w : Writers) {
    // "*config" is a wildcard that matches every field configuration table; any other name is
    // compared with the layout's name without regard to case.
    if (w.BaseName == "*config" ? IsFieldConfigTable(Layout) : os::SameNameIgnoringCase(w.BaseName, Layout.BaseName))
      found.push_back(&w);
  }
  return found;
}

// Keeps month and day and moves the year.
TDateTime AddYears(TDateTime Date, int Years) {
  int y, m, d;
  DecodeDate(Date, y, m, d);
  TDateTime result = 0;
  // The second try covers 29 February when the target year is not a leap year: 29/02/2024 plus 50
  // years becomes 28/02/2074.
  if (!TryEncodeDate(y + Years, m, d, result)) TryEncodeDate(y + Years, m, d - 1, result);
  return result;
}

// The system parameters' main row with the initial values of the settings
// it feeds.
void WriteMainParameters(TTarvelTable& t) {
  // The three lambdas set a field by name as text, boolean or integer; floating-point fields are
  // set directly. All of them act on the row that Append starts below, so none may be called
  // before it.
  auto s = [&](const char* f, const std::string& v) { t.FieldByName(f)->SetAsString(v); };
  auto b = [&](const char* f, bool v) { t.FieldByName(f)->SetAsBoolean(v); };
  auto i = [&](const char* f, int v) { t.FieldByName(f)->SetAsInteger(v); };
  t.Append();
  s("DUMMYKEY", "");
  // Fills NOMBRE_PRECIO1 to NOMBRE_PRECIO6 with "Precio 1 :" to "Precio 6 :". The pointer from
  // c_str stays valid because the temporary string lives until the call has ended.
  for (int n = 1; n <= 6; ++n) s(("NOMBRE_PRECIO" + std::to_string(n)).c_str(), "Precio " + std::to_string(n) + " :");
  // Must match the code of the row that WriteCurrency adds to Smoneda.
  s("MONEDA_DEFECTO", "BS");
  s("IDENTIDADFISCAL1", "N.I.T.");
  s("IDENTIDADFISCAL2", "R.I.F.");
  b("ACTIVAR_IMPUESTO1", true);
  s("IMPUESTO1", "I.V.A.");
  t.FieldByName("MTO_IMPUESTO1")->SetAsFloat(9);
  b("MTO_IMPUESTO1P", true);
  b("CONTRIBUYENTE_ESPECIAL", false);
  b("UNASOLARETENCION", false);
  b("SUMARFLETEIMP1VENTAS", true);
  b("SUMARFLETEIMP1COMPRAS", true);
  b("ACTIVAR_IMPUESTO2", false);
  s("IMPUESTO2", "I.V.A.");
  t.FieldByName("MTO_IMPUESTO2")->SetAsFloat(0);
  b("MTO_IMPUESTO2P", true);
  b("SUMARFLETEIMP2VENTAS", false);
  b("SUMARFLETEIMP2COMPRAS", false);
  b("UTILIDADENPORCENTAJE", true);
  i("DECIMALESXDEFECTO", 2);
  i("DECIMALES_CANTIDAD", 2);
  b("UTILIZARCTMOSVENTAS", true);
  b("COMISIONVENTASAFTERCANCEL", true);
  b("AJUSTEDETALLADO", false);
  b("SERIALESXDEPOSITO", false);
  // Each name yields two fields, such as AUTOCODEZONA and FILLCODEZONA, and both are switched off.
  for (const char* k : {"CATEGORIA", "INVENTARIO", "ZONA", "CLIENTE", "VENDEDOR", "PROVEEDOR", "CONCEPTO",
                        "BENEFICIARIO"}) {
    b(("AUTOCODE" + std::string(k)).c_str(), false);
    b(("FILLCODE" + std::string(k)).c_str(), false);
  }
  s("ESTADANO2000", "Año 2000");
  s("ESTADANO1999", "Año 1999");
  s("ESTADANO1998", "Año 1998");
  s("NAMEPERIODO", "");
  s("NameGiros", "Giros");
  s("NameNDCliente", "Notas de Débito");
  s("AbreNDCliente", "N/D");
  s("NameNCCliente", "Notas de Crédito");
  s("AbreNCCliente", "N/C");
  s("NameNDProveedor", "Notas de Débito");
  s("AbreNDProveedor", "N/D");
  s("NameNCProveedor", "Notas de Crédito");
  s("AbreNCProveedor", "N/C");
  s("NameComision", "Comisiones");
  s("NameFleteVenta", "Flete");
  s("NameFleteCompra", "Flete");
  s("NameExistencia", "Existencia");
  s("NameClasificacion", "Clasificación");
  s("NameAutorizados", "Autorizados");
  s("NameMatrices", "Matrices");
  b("ACTIVAR_CODIGOUNICO", false);
  i("TIPOCOSTO", 0);
  t.FieldByName("MontoFleteDefecto")->SetAsFloat(0);
  s("TIPO_PERSONAJURIDICA", "");
  i("TIPOSERIE", 0);
  i("NO_FACTURA", 1);
  i("NO_DEVOLUCION", 1);
  i("NO_CONTROL", 1);
  s("ESTADO_NAME", "Estado");
  s("CIUDAD_NAME", "Ciudad");
  s("MUNICIPIO_NAME", "Municipio");
  t.Post();
}

// The one currency of the demo, with factor 1. Its code is the one WriteMainParameters stores in
// MONEDA_DEFECTO.
void WriteCurrency(TTarvelTable& t) {
  t.Append();
  t.FieldByName("FM_CODE")->SetAsString("BS");
  t.FieldByName("FM_DESCRIPCION")->SetAsString("Bolívares.");
  t.FieldByName("FM_SIMBOLO")->SetAsString("Bs");
  t.FieldByName("FM_FACTOR")->SetAsFloat(1);
  t.Post();
}

// Adds a single user named after the operating system account that runs the program, so the row
// differs from one machine to another.
void WriteUser(TTarvelTable& t) {
  const TDateTime today = Today();
  t.Append();
  t.FieldByName("Nombre")->SetAsString(DemoUserName());
  t.FieldByName("Descripcion")->SetAsString("Usuario de demostración");
  t.FieldByName("FechaCreación")->SetAsDateTime(today);
  // The expiry is counted from the day the table is filled, so a demo made today stays usable for
  // 50 years.
  t.FieldByName("FechaCaduca")->SetAsDateTime(AddYears(today, 50));
  // The key is stored in the form that UserKeyStoredText derives from ClaveEncriptacion, so the
  // stored text depends on the setting in force when the row is written.
  t.FieldByName("Clave")->SetAsString(UserKeyStoredText("DEMO", DataSettings().ClaveEncriptacion));
  t.FieldByName("Status")->SetAsInteger(0);
  t.FieldByName("Horario")->SetAsString(std::string(201, '1'));
  t.FieldByName("Jornada")->SetAsString("1111111");
  t.FieldByName("ArrayPrecios")->SetAsString("111111");
  for (const char* f : {"AccesoUsuario", "AccesoAdm", "AccesoCompras", "AccesoBancos", "AccesoTaller", "AccesoProduc",
                        "ModificaEstadistica", "Activar3D", "AllowSystem", "FlagMonedas", "LoadAllTransaction",
                        "HidePrinter", "PrinterSetup", "ActiveMonedas", "AccesoRestaurant", "MensajesDeTexto",
                        "AccesoHotel", "EnabledEmail"})
    t.FieldByName(f)->SetAsBoolean(true);
  t.FieldByName("AccesoVtas")->SetAsBoolean(false);  // training mode stays off
  t.FieldByName("ForcePreview")->SetAsBoolean(false);
  t.FieldByName("BoldEncabezados")->SetAsString("T");
  t.FieldByName("StatusPOS")->SetAsInteger(0);
  t.FieldByName("StatusRep")->SetAsInteger(0);
  // The company's folders, as for a new user.
  t.FieldByName("Directorio_Datos")->SetAsString("Empre001\\Data\\");
  // The same folder texts appear in kFolders, which creates them, and in WriteCompany. A folder
  // renamed in one place must be renamed in all three.
  t.FieldByName("Directorio_Historia")->SetAsString("Empre001\\Historia\\");
  t.FieldByName("Directorio_Formas")->SetAsString("Empre001\\UsersConfig\\");
  t.FieldByName("Directorio_Sistema")->SetAsString("Empre001\\FileConfig\\");
  t.FieldByName("Directorio_Formatos")->SetAsString("EMPRE001\\ConfigR\\");
  t.FieldByName("Directorio_Reportes")->SetAsString("Empre001\\Reports\\");
  t.FieldByName("Directorio_Local")->SetAsString("Empre001\\Tmp\\");
  // The accounting package beside the company (AccountingPackage.h).
  t.FieldByName("Directorio_Contabilidad")->SetAsString(kDemoAccountingFolder);
  t.FieldByName("Code_Empresa")->SetAsString(kDemoAccountingCompany);
  // The option slots of a new user.
  std::vector<std::uint8_t> slots(kPolicyBufferSize, 0);
  LoadUserModuleOptions(slots, true, -1);
  WriteBlob(t, "FlagTransaccion", std::string(slots.begin(), slots.end()));
  // The administrative menu's permission list, every item available, for
  // the menu this installation's branch role leaves.
  TMenuDataModule menus;
  // Pruning has to come before the list is built, since the list is taken from the entries
  // AdminMenu has at that moment.
  menus.PruneBranchMenus();
  WriteBlob(t, "NameMenuADM", BuildMenuList(MenuPermissionEntries(menus.AdminMenu)));
  t.Post();
}

// Appends company "001", whose name and initials come from kInstallation instead of being fixed
// here.
void WriteCompany(TTarvelTable& t) {
  auto s = [&](const char* f, const std::string& v) { t.FieldByName(f)->SetAsString(v); };
  t.Append();
  s("FE_CODIGO", "001");
  s("FE_DESCRIPCION", kInstallation.NombreEmpresa);
  s("FE_SIGLAS", kInstallation.SiglasEmpresa);
  s("FE_DIRLOCAL", "Empre001\\Tmp\\");
  s("FE_DIRDATOS", "Empre001\\Data\\");
  s("FE_DIRHISTORIA", "Empre001\\Historia\\");
  s("FE_DIRFORMAS", "Empre001\\UsersConfig\\");
  s("FE_DIRSISTEMA", "Empre001\\FileConfig\\");
  s("FE_DIRFORMATOS", "EMPRE001\\ConfigR\\");
  s("FE_DIRREPORTES", "Empre001\\Reports\\");
  t.FieldByName("FE_STATUS")->SetAsBoolean(false);
  t.FieldByName("FE_LOGOREPORTE")->SetAsBoolean(false);
  t.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(false);
  t.FieldByName("FE_MAINPORT")->SetAsInteger(12005);
  t.FieldByName("FE_ADMINPORT")->SetAsInteger(12006);
  t.FieldByName("FE_TIMEOUT")->SetAsInteger(300);
  t.FieldByName("FE_PINGINTERVAL")->SetAsInteger(60);
  t.FieldByName("FE_COMPRESSION")->SetAsInteger(0);
  t.Post();
}

}  // namespace

// The four tables the shell itself needs. The adapter drops the layout argument, which none of
// these writers uses.
std::vector<TDemoWriter> ShellDemoWriters() {
  const auto plain = [](void (*Write)(TTarvelTable&)) {
    return [Write](TTarvelTable& Table, const TTableLayout&) { Write(Table); };
  };
  return {
      {"SSistema", plain(WriteMainParameters)},
      {"Smoneda", plain(WriteCurrency)},
      {"SUsuarios", plain(WriteUser)},
      {"SEmpresas", plain(WriteCompany)},
  };
}

// The order of the lists is the order in which writers of the same table run. Client rows must
// precede CommissionDemoWriters, which edits card "TJ01", and the commission rows must precede
// BankReportDemoWriters, which edits the transactions appended there. Move a list only after
// checking which tables it shares.
std::vector<TDemoWriter> DemoWriters() {
  std::vector<TDemoWriter> all = ShellDemoWriters();
  for (TDemoWriter& w : MasterDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : InventoryDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : ItemWindowsDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : StockDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : ClientDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : ClientTermsDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : CommissionDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : SerialDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : InventoryReportDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : BankReportDemoWriters()) all.push_back(std::move(w));
  for (TDemoWriter& w : PriceExchangeDemoWriters()) all.push_back(std::move(w));
  return all;
}

// Takes the name of the effective user, then the USER variable, then "Administrador", moving on
// whenever the name so far is empty.
std::string DemoUserName() {
  std::string name;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) name = pw->pw_name;
  if (name.empty()) {
    if (const char* user = std::getenv("USER")) name = user;
  }
  if (name.empty()) name = "Administrador";
  // The limit of 24 counts characters, not bytes, so the text is decoded before the cut; cutting
  // the bytes could split an accented letter.
  std::u32string chars = Utf8::Decode(name);
  if (chars.size() > 24) chars.resize(24);
  return Utf8::Encode(chars);
}

TDemoReport MakeDemoCompany(const std::string& Folder, const std::vector<TDemoWriter>& Writers) {
  TDemoReport report;
  // Folders come first because the databases opened below are pointed at them.
  for (const char* f : kFolders) MakeFolders(Folder, f);

  TTarvelEngine engine(nullptr);
  // An engine that is already active is left as it is; otherwise the lock file name is set before
  // activation.
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");  // as the program's engine names it
    engine.SetActive(true);
  }
  auto session = std::make_unique<TTarvelSession>(nullptr);
  session->SetSessionName(kSessionName);
  session->Open();

  // Gives the native folder of a table kind, ending in a slash. History tables share the Data
  // folder, and kinds not listed go to the installation folder itself.
  auto folderOf = [&](TTableFolder Kind) -> std::string {
    switch (Kind) {
      case TTableFolder::Data:
      case TTableFolder::History: return Join(Folder, "Empre001\\Data\\");
      case TTableFolder::Config: return Join(Folder, "Empre001\\FileConfig\\");
      default: return Folder + "/";
    }
  };
  int databases = 0;
  for (const TTableLayout& layout : TableLayouts()) {
    // Accounting tables are skipped here; MakeAccountingPackage is called for that folder at the
    // end.
    if (!layout.Installed || layout.Folder == TTableFolder::Accounting) continue;
    const std::string native = folderOf(layout.Folder);
    std::string pathText;
    os::PathTextFromNative(native, pathText);
    auto* database = new TTarvelDatabase(session.get());
    database->SetSessionName(kSessionName);
    // The counter gives every pass its own name (Demo1, Demo2 and so on), by which the table below
    // finds its database.
    database->SetDatabaseName("Demo" + std::to_string(++databases));
    database->SetDirectory(pathText);
    database->Open();

    const std::string file = TableFileName(layout);
    bool empty = false;
    // A new table is created from the layout. An existing one is kept and brought up to the
    // layout, and every change or refusal is reported as file name, dot, field or index name.
    if (!FileExists(native + file)) {
      CreateLayoutTable(*database->Handle(), file, layout);
      report.TablesCreated.push_back(file);
    } else {
      const TLayoutUpgrade upgrade = AddMissingLayoutFields(*database->Handle(), file, layout);
      for (const std::string& f : upgrade.FieldsAdded) report.FieldsAdded.push_back(file + "." + f);
      for (const std::string& f : upgrade.FieldsChanged) report.FieldsChanged.push_back(file + "." + f);
      for (const std::string& i : upgrade.IndexesChanged) report.IndexesChanged.push_back(file + "." + i);
      for (const std::string& f : upgrade.Refused) report.Refused.push_back(file + "." + f);
    }
    TTarvelTable table(nullptr);
    table.SetSessionName(kSessionName);
    table.SetDatabaseName(database->DatabaseName());
    table.SetTableName(file);
    table.Open();
    // Tested once, before any writer runs. Testing it again for each writer would shut out the
    // second writer of a shared table, such as the one that reconciles Stransbanco after its 45
    // rows are added. A table that already has rows is left alone, so a repeated run neither
    // duplicates nor overwrites them.
    empty = table.RecordCount() == 0;
    if (empty) {
      const std::vector<const TDemoWriter*> writers = WritersOf(Writers, layout);
      for (const TDemoWriter* writer : writers) writer->Write(table, layout);
      // Lists the table as soon as one writer matched it, even if that writer found no row to
      // edit.
      if (!writers.empty()) report.RowsWritten.push_back(file);
    }
    // The table is closed before the database it works through is deleted.
    table.Close();
    delete database;
  }
  // The session ends once the last database is gone, and before the accounting package and the
  // demo files are made.
  session.reset();
  MakeAccountingPackage(Join(Folder, kDemoAccountingFolder));
  WriteDemoFiles(Folder);
  return report;
}

}  // namespace tarvel::shell
