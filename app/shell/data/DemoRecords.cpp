#include "app/shell/data/DemoRecords.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

using data::TFieldType;

struct TDemoLookup {
  const char* File;
  const char* Field;
  const char* Order;
};

const std::map<std::string, TDemoLookup>& DemoLookups() {
  static const std::map<std::string, TDemoLookup> lookups{
      {"FC_ZONA", {"Szonas", "FZ_CODIGO", "FZ_DESCRIPCION;"}},
      {"FC_VENDEDOR", {"Svendedores", "FV_CODIGO", "FV_DESCRIPCION;"}},
      {"FI_CATEGORIA", {"Scategoria", "FD_CODIGO", "FD_DESCRIPCION;"}},
  };
  return lookups;
}

const char* FieldKind(TFieldType type) {
  using namespace data;
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return "Alfanumerico";
    case ftAutoInc: return "AutoIncrementado";
    case ftBoolean: return "Booleano";
    case ftDate:
    case ftTime:
    case ftDateTime: return "Fecha";
    case ftGraphic:
    case ftBlob: return "Grafico";
    case ftMemo:
    case ftFmtMemo: return "Memo";
    default: return "Numerico";
  }
}

std::string PrimaryKeyField(const TTableLayout& layout) {
  for (const TIndexLayout& index : layout.Indexes)
    if (index.Name.empty()) return index.Fields.substr(0, index.Fields.find(';'));
  return layout.Fields.empty() ? std::string() : layout.Fields.front().Name;
}

bool Exists(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0;
}

void WriteFile(const std::string& native, const std::string& utf8) {
  std::string bytes;
  if (!os::Utf8ToCp1252(utf8, bytes)) bytes = utf8;
  std::ofstream(native, std::ios::binary) << bytes;
}

// Choice list elements of the demo's coded fields.
const std::map<std::string, std::vector<std::string>>& DemoElements() {
  static const std::map<std::string, std::vector<std::string>> elements{
      {"FC_TIPOCLIENTE", {"Natural", "Jurídica"}},
  };
  return elements;
}

const char* const kFirstNames[] = {"Juan",   "Ana",   "Carlos", "Maria", "Pedro", "Carmen", "Luis",
                                   "Rosa",   "Jose",  "Mary",   "Andres", "Juana", "Diego", "Lucia",
                                   "Miguel", "Sofia", "Carla",  "Jorge", "Elena", "Pablo"};
const char* const kSurnames[] = {"Perez", "Lopez",  "Gomez", "O'Neil", "Rodriguez", "Martinez", "Gil",   "Núñez",
                                 "Castro", "Diaz",  "Torres", "Ramirez", "Suarez",   "Vargas",   "Rojas", "Mendoza"};
constexpr int kFirstCount = sizeof kFirstNames / sizeof *kFirstNames;
constexpr int kSurnameCount = sizeof kSurnames / sizeof *kSurnames;

}  // namespace

const std::vector<std::pair<int, std::string>>& DemoLayoutForms() {
  static const std::vector<std::pair<int, std::string>> forms{
      {0, "Scategoria"}, {1, "Sinventario"},  {2, "Sdepositos"}, {3, "Sproveedor"},
      {4, "Sclientes"},  {5, "Sautorizados"}, {6, "Starjetas"},  {7, "Szonas"},
      {8, "Svendedores"}, {9, "Sbancos"},     {10, "Sconceptos"}, {11, "Sbeneficiario"},
  };
  return forms;
}

std::string DemoFieldTitle(const std::string& FieldName) {
  static const std::map<std::string, std::string> titles{
      {"CODIGO", "Código"},        {"DESCRIPCION", "Descripción"},     {"RIF", "R.I.F."},
      {"DIRECCION", "Dirección"},  {"TELEFONO", "Teléfono"},           {"ZONA", "Zona"},
      {"VENDEDOR", "Vendedor"},    {"TIPOCLIENTE", "Tipo de cliente"}, {"DIASCREDITO", "Días de crédito"},
      {"LIMITECREDITO", "Límite de crédito"}, {"FECHAINGRESO", "Fecha de ingreso"}, {"STATUS", "Activo"},
      {"NOTAS", "Notas"},          {"CATEGORIA", "Categoría"},         {"CAPACIDAD", "Capacidad"},
  };
  const std::size_t underscore = FieldName.find('_');
  const std::string rest = underscore == std::string::npos ? FieldName : FieldName.substr(underscore + 1);
  auto it = titles.find(rest);
  if (it != titles.end()) return it->second;
  std::string title = rest;
  for (std::size_t i = 0; i < title.size(); ++i) {
    char& c = title[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = ' ';
  }
  return title;
}

void WriteFieldConfigRows(TTarvelTable& Config, const TTableLayout& Master) {
  const std::string key = PrimaryKeyField(Master);
  for (const TFieldLayout& f : Master.Fields) {
    auto s = [&](const char* name, const std::string& v) { Config.FieldByName(name)->SetAsString(v); };
    auto b = [&](const char* name, bool v) { Config.FieldByName(name)->SetAsBoolean(v); };
    auto i = [&](const char* name, int v) { Config.FieldByName(name)->SetAsInteger(v); };
    const std::string title = DemoFieldTitle(f.Name);
    Config.Append();
    s("FS_CAMPO", f.Name);
    s("FS_TITULO", title);
    s("FS_MENSAJE", "Indique " + title);
    s("FS_TIPO", FieldKind(f.Type));
    b("FS_MODIFICABLE", true);
    i("FS_LONGITUD", f.Type == data::ftString ? f.Size : 0);
    i("FS_DECIMAL", f.Type == data::ftFloat || f.Type == data::ftCurrency ? 2 : 0);
    b("FS_FIJO", f.Name == key);
    b("FS_INFOTITLE", f.Name.size() >= 11 && f.Name.compare(f.Name.size() - 11, 11, "DESCRIPCION") == 0);
    b("FS_EDITPRESENTA", true);
    b("FS_EDIT", f.Name != key);
    b("FS_TRUNCPRESENTA", false);
    auto lookup = DemoLookups().find(f.Name);
    if (lookup != DemoLookups().end()) {
      s("FS_LOOKUPFILE", lookup->second.File);
      s("FS_LOOKUPFIELD", lookup->second.Field);
      s("FS_LOOKUPORDER", lookup->second.Order);
    }
    Config.Post();
  }
}

void WriteDemoZones(TTarvelTable& Zones) {
  const char* const names[] = {"Zona Centro", "Zona Este", "Zona Oeste", "Zona Norte", "Zona Sur"};
  for (int n = 0; n < 5; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "%02d", n + 1);
    Zones.Append();
    Zones.FieldByName("FZ_CODIGO")->SetAsString(code);
    Zones.FieldByName("FZ_DESCRIPCION")->SetAsString(names[n]);
    Zones.Post();
  }
}

void WriteDemoSellers(TTarvelTable& Sellers) {
  const char* const names[] = {"Vendedor Uno", "Vendedor Dos", "Vendedor Tres"};
  for (int n = 0; n < 3; ++n) {
    Sellers.Append();
    Sellers.FieldByName("FV_CODIGO")->SetAsString("V0" + std::to_string(n + 1));
    Sellers.FieldByName("FV_DESCRIPCION")->SetAsString(names[n]);
    Sellers.Post();
  }
}

std::string DemoLayoutText(int FormNumber, const TTableLayout& Master) {
  std::string t;
  auto line = [&](const std::string& text) { t += text + "\r\n"; };
  line("[FORMA]");
  line("Object Form1:TForm,0,0,620,440,0,0,,Form1,None,");
  line("[VENTANA]");
  line("1Width=620");
  line("1Height=440");
  line("[CONTROLES]");
  line("Object Marco1:TGroupBox,4,4,600,400,0,0,,Marco1,None,");
  line("DCaption=Datos");
  int row = 0;
  for (const TFieldLayout& f : Master.Fields) {
    using namespace data;
    std::string cls;
    int style = 0, width = 120, height = 21;
    const auto elements = DemoElements().find(f.Name);
    switch (f.Type) {
      case ftString: cls = "TQuenzEdit"; width = std::min(300, 8 * std::max(4, f.Size)); break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftFloat:
      case ftCurrency: cls = "TQuenzNumberEdit"; break;
      case ftDate:
      case ftDateTime: cls = "TQuenzDateEdit"; width = 90; break;
      case ftBoolean: cls = "TCheckBox"; break;
      case ftMemo: cls = "TMemo"; width = 300; height = 60; break;
      case ftGraphic: cls = "TPanel"; width = 120; height = 120; break;
      default: continue;
    }
    if (elements != DemoElements().end()) {
      cls = "TQuenzEdit";
      style = 1;
    }
    const int count = elements != DemoElements().end() ? static_cast<int>(elements->second.size()) : 0;
    const std::string title = DemoFieldTitle(f.Name);
    const std::string name = "Edit" + f.Name;
    line("Object " + name + ":" + cls + "," + std::to_string(150) + "," + std::to_string(16 + 26 * row) + "," +
         std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(style) + "," +
         std::to_string(count) + ",Marco1," + name + "," + f.Name + ",");
    line("9Caption=" + title + " :");
    line("QTitle=" + title);
    line("DHint=" + title);
    line("PTag=" + std::to_string(row + 1));
    if (f.Type == data::ftString && elements == DemoElements().end()) line("1MaxLength=" + std::to_string(f.Size));
    if (cls == "TQuenzNumberEdit") {
      const bool whole = f.Type != data::ftFloat && f.Type != data::ftCurrency;
      line(std::string("E1TipoDato=") + (whole ? "0" : "1"));
    }
    if (cls == "TCheckBox") line("6Caption=" + title);
    if (elements != DemoElements().end()) {
      line("HItems=" + std::to_string(count));
      for (const std::string& e : elements->second) line(e);
      line(")");
    }
    row += f.Type == data::ftMemo ? 3 : f.Type == data::ftGraphic ? 5 : 1;
  }
  line("[PANEL]");
  line("[PALETA]");
  if (FormNumber == 4) {
    line("9=1 0Estado de cuenta");
    line("10=1 1Movimientos");
  }
  if (FormNumber == 11) {
    line("9=1 0Reportes");
    line("10=1 1Estadísticas");
    line("11=1 2Cuentas contables");
  }
  return t;
}

std::vector<std::string> WriteDemoFiles(const std::string& Folder) {
  std::vector<std::string> written;
  const std::string suffix = FolderSettings().SufijoTabla;
  const std::string forms = Folder + "/Empre001/UsersConfig/";
  for (const auto& [number, master] : DemoLayoutForms()) {
    const TTableLayout* layout = FindTableLayout(master);
    if (layout == nullptr) continue;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", number);
    const std::string name = "FMASTER" + (number == 1 ? suffix : std::string()) + digits + ".SYS";
    if (Exists(forms + name)) continue;
    WriteFile(forms + name, DemoLayoutText(number, *layout));
    written.push_back(name);
  }
  const std::string data = Folder + "/Empre001/Data/";
  const std::pair<std::string, std::string> lists[] = {
      {"Sclientes.SQL", "FC_DESCRIPCION\r\nFC_CODIGO\r\n"},
      {"Sinventario" + suffix + ".SQL", "FI_DESCRIPCION\r\nFI_CODIGO\r\n"},
  };
  for (const auto& [name, text] : lists) {
    if (Exists(data + name)) continue;
    WriteFile(data + name, text);
    written.push_back(name);
  }
  return written;
}

std::string DemoClientName(int Number) {
  const int i = Number - 1;
  std::string name = std::string(kFirstNames[i % kFirstCount]) + " " + kSurnames[(i / kFirstCount) % kSurnameCount];
  const int block = i / (kFirstCount * kSurnameCount);
  if (block % 2 == 1) name += std::string(" ") + kSurnames[(block + i) % kSurnameCount];
  return name;
}

void FillDemoClients(const std::string& Folder, int Count) {
  TTarvelEngine engine(nullptr);
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");
    engine.SetActive(true);
  }
  const char* kSession = "k7DemoClientsSession";
  auto session = std::make_unique<TTarvelSession>(nullptr);
  session->SetSessionName(kSession);
  session->Open();
  std::string pathText;
  os::PathTextFromNative(Folder + "/Empre001/Data/", pathText);
  auto database = std::make_unique<TTarvelDatabase>(session.get());
  database->SetSessionName(kSession);
  database->SetDatabaseName("DemoClients");
  database->SetDirectory(pathText);
  database->Open();
  {
    TTarvelTable t(nullptr);
    t.SetSessionName(kSession);
    t.SetDatabaseName("DemoClients");
    t.SetTableName("Sclientes.DAT");
    t.Open();
    const int first = t.RecordCount() + 1;
    TDateTime start = 0;
    TryEncodeDate(2020, 1, 1, start);
    data::TField* code = t.FieldByName("FC_CODIGO");
    data::TField* description = t.FieldByName("FC_DESCRIPCION");
    data::TField* rif = t.FieldByName("FC_RIF");
    data::TField* address = t.FieldByName("FC_DIRECCION");
    data::TField* phone = t.FieldByName("FC_TELEFONO");
    data::TField* zone = t.FieldByName("FC_ZONA");
    data::TField* seller = t.FieldByName("FC_VENDEDOR");
    data::TField* type = t.FieldByName("FC_TIPOCLIENTE");
    data::TField* days = t.FieldByName("FC_DIASCREDITO");
    data::TField* limit = t.FieldByName("FC_LIMITECREDITO");
    data::TField* date = t.FieldByName("FC_FECHAINGRESO");
    data::TField* status = t.FieldByName("FC_STATUS");
    char buffer[32];
    for (int n = first; n < first + Count; ++n) {
      // A thousand rows a transaction: one flush for each.
      if ((n - first) % 1000 == 0) database->StartTransaction();
      t.Append();
      std::snprintf(buffer, sizeof buffer, "C%06d", n);
      code->SetAsString(buffer);
      description->SetAsString(DemoClientName(n));
      std::snprintf(buffer, sizeof buffer, "J-%08d-%d", 30000000 + n * 7 % 9999991, n % 10);
      rif->SetAsString(buffer);
      address->SetAsString("Calle " + std::to_string(n % 120 + 1) + ", Local " + std::to_string(n % 37 + 1));
      std::snprintf(buffer, sizeof buffer, "0212-%07d", (n * 7919) % 10000000);
      phone->SetAsString(buffer);
      std::snprintf(buffer, sizeof buffer, "%02d", n % 97 == 0 ? 99 : n % 5 + 1);
      zone->SetAsString(buffer);
      seller->SetAsString("V0" + std::to_string(n % 3 + 1));
      type->SetAsInteger(n % 2);
      days->SetAsInteger(n * 7 % 91);
      limit->SetAsCurrency(static_cast<Currency>(n % 100) * 10005000);  // (n % 100) x 1,000.50
      date->SetAsDateTime(start + n % 2000);
      status->SetAsBoolean(n % 10 != 0);
      t.Post();
      if ((n - first) % 1000 == 999 || n == first + Count - 1) database->Commit();
    }
    t.Close();
  }
  database.reset();
  session.reset();
}

}  // namespace tarvel::shell
