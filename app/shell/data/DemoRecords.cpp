/*
 * Makes the demo company's master data: rows for code and configuration tables, screen layout
 * files, list files and numbered clients. The table layouts drive much of it, since
 * WriteFieldConfigRows and DemoLayoutText both walk a master's fields and take their titles from
 * DemoFieldTitle, so labels and configuration agree. WriteDemoFiles turns the layout texts into
 * files and leaves existing ones alone. FillDemoClients works apart from the writers, with its own
 * session and database, and opens a client table that must already be there. Values come from
 * field names and running numbers, not from chance, so the same input gives the same data.
 */
#include "app/shell/data/DemoRecords.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoParametersLayout.h"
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

// Names the table a coded field looks into, the field that holds the code there, and the sort
// order, which ends in a semicolon. WriteFieldConfigRows copies the three into the FS_LOOKUP
// fields.
struct TDemoLookup {
  const char* File;
  const char* Field;
  const char* Order;
};

// Keyed by the full field name with its prefix, unlike the titles, which are found without it. A
// field that is not listed gets no lookup values in its configuration row.
const std::map<std::string, TDemoLookup>& DemoLookups() {
  static const std::map<std::string, TDemoLookup> lookups{
      {"FC_ZONA", {"Szonas", "FZ_CODIGO", "FZ_DESCRIPCION;"}},
      {"FC_VENDEDOR", {"Svendedores", "FV_CODIGO", "FV_DESCRIPCION;"}},
      {"FI_CATEGORIA", {"Scategoria", "FD_CODIGO", "FD_DESCRIPCION;"}},
      {"MONEDA_DEFECTO", {"Smoneda", "FM_CODE", "FM_DESCRIPCION;"}},
  };
  return lookups;
}

// The returned words are stored as data in FS_TIPO, so changing a spelling changes the rows. Types
// not named here, whole and real numbers among them, fall to "Numerico".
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

// The index without a name is taken as the primary one, and its first field as the key: "A;B"
// gives "A", and a single field comes back whole because find then returns npos. Without such an
// index the first field stands in, and a layout without fields gives an empty name.
std::string PrimaryKeyField(const TTableLayout& layout) {
  for (const TIndexLayout& index : layout.Indexes)
    if (index.Name.empty()) return index.Fields.substr(0, index.Fields.find(';'));
  return layout.Fields.empty() ? std::string() : layout.Fields.front().Name;
}

// True for a folder as well as a file. Any failure of stat counts as absent, not just a missing
// path.
bool Exists(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0;
}

// Converts the text to Windows-1252 and keeps the UTF-8 bytes if the conversion fails. Binary mode
// leaves the CR LF pairs as they are. An existing file is replaced, so callers test Exists first,
// and the folder must be there because ofstream does not make one.
void WriteFile(const std::string& native, const std::string& utf8) {
  std::string bytes;
  if (!os::Utf8ToCp1252(utf8, bytes)) bytes = utf8;
  std::ofstream(native, std::ios::binary) << bytes;
}

// Choice list elements of the demo's coded fields.
const std::map<std::string, std::vector<std::string>>& DemoElements() {
  // A field listed here becomes a choice list in DemoLayoutText whatever its type, with the
  // elements in this order. FillDemoClients stores 0 or 1 in FC_TIPOCLIENTE.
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
// The counts follow the arrays: 20 first names and 16 surnames make 320 pairs. Adding a name
// changes what DemoClientName returns for numbers already in use.
constexpr int kFirstCount = sizeof kFirstNames / sizeof *kFirstNames;
constexpr int kSurnameCount = sizeof kSurnames / sizeof *kSurnames;

}  // namespace

// The number becomes the two digits in the layout file's name and also picks the detail buttons in
// DemoLayoutText, so renumbering a form affects both.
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
  // Cuts at the first underscore, so "FC_DIASCREDITO" is looked up as "DIASCREDITO" and gives
  // "Días de crédito". The prefix does not matter: "FZ_CODIGO" and "FV_CODIGO" share a title. A
  // name without an underscore is used whole.
  const std::size_t underscore = FieldName.find('_');
  const std::string rest = underscore == std::string::npos ? FieldName : FieldName.substr(underscore + 1);
  auto it = titles.find(rest);
  if (it != titles.end()) return it->second;
  std::string title = rest;
  // Builds a title for names missing from the list: the first letter is raised if it is a plain a
  // to z, the later ones go through FoldedAscii, and remaining underscores become spaces.
  for (std::size_t i = 0; i < title.size(); ++i) {
    char& c = title[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0) c = os::FoldedAscii(c);
    if (c == '_') c = ' ';
  }
  return title;
}

namespace {

// One row per field of Master in its open, empty configuration table.
void WriteFieldConfigRows(TTarvelTable& Config, const TTableLayout& Master) {
  // Worked out once for all fields. The field that matches it is marked fixed and not editable
  // below, while the others are editable.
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
    // The length is kept for ftString alone; other types get 0, even the other text types that
    // FieldKind calls "Alfanumerico".
    i("FS_LONGITUD", f.Type == data::ftString ? f.Size : 0);
    i("FS_DECIMAL", f.Type == data::ftFloat || f.Type == data::ftCurrency ? 2 : 0);
    b("FS_FIJO", f.Name == key);
    // Tests whether the name ends in the 11 letters of "DESCRIPCION"; "FC_DESCRIPCION" matches
    // from position 3. The size test has to come first, since size() - 11 would wrap round for a
    // shorter name and compare would throw.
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

// Rows of a code table: Prefix + "CODIGO" and Prefix + "DESCRIPCION".
void WriteCodeRows(TTarvelTable& Table, const std::string& Prefix,
                   std::initializer_list<std::pair<const char*, const char*>> Rows) {
  // Appends without looking for the code, so the codes must be new to the table. The prefix has to
  // include its underscore, as in "FZ_".
  for (const auto& [code, name] : Rows) {
    Table.Append();
    Table.FieldByName(Prefix + "CODIGO")->SetAsString(code);
    Table.FieldByName(Prefix + "DESCRIPCION")->SetAsString(name);
    Table.Post();
  }
}

}  // namespace

// The key is a table name, or in the last entry a pattern for all the configuration tables. The
// writers expect an open table that does not hold these rows yet.
std::vector<TDemoWriter> MasterDemoWriters() {
  return {
      {"Szonas",
       [](TTarvelTable& t, const TTableLayout&) {
         WriteCodeRows(t, "FZ_", {{"01", "Zona Centro"}, {"02", "Zona Este"}, {"03", "Zona Oeste"},
                                  {"04", "Zona Norte"}, {"05", "Zona Sur"}});
       }},
      {"Svendedores",
       [](TTarvelTable& t, const TTableLayout&) {
         WriteCodeRows(t, "FV_", {{"V01", "Vendedor Uno"}, {"V02", "Vendedor Dos"}, {"V03", "Vendedor Tres"}});
       }},
      {"Scategoria",
       [](TTarvelTable& t, const TTableLayout&) {
         // The demo items refer to these codes: the lot item belongs to "CAT01" and the service to
         // "CAT02".
         WriteCodeRows(t, "FD_", {{"CAT01", "Alimentos"}, {"CAT02", "Ferretería"}, {"CAT03", "Papelería"}});
       }},
      {"*config",
       [](TTarvelTable& t, const TTableLayout& Config) {
         // Drops the six letters of "config" to find the master: "SSistemaconfig" gives
         // "SSistema". If no layout has that name, the table stays without rows.
         const std::string& name = Config.BaseName;
         if (const TTableLayout* master = FindTableLayout(name.substr(0, name.size() - 6)))
           WriteFieldConfigRows(t, *master);
       }},
  };
}

std::string DemoLayoutText(int FormNumber, const TTableLayout& Master) {
  // One column of fields inside the group box "Marco1": each label right
  // of the box's left edge, its field at kFieldLeft, a row of kRowHeight
  // pixels per line of the field. Window and box grow with the rows.
  constexpr int kFieldLeft = 160, kLabelOffset = -150, kRowHeight = 26, kFirstTop = 24;
  // Holds what the first pass decides about a control. Field points into Master.Fields, so the
  // layout must stay unchanged while the text is built. Height is in pixels, Rows in layout rows.
  struct TDemoControl {
    const TFieldLayout* Field;
    std::string Class;
    int Style, Width, Height, Rows;
  };
  std::vector<TDemoControl> controls;
  int rows = 0;
  // The first pass just collects controls and counts rows, because the heights of form and box are
  // written before the first control and depend on the total.
  for (const TFieldLayout& f : Master.Fields) {
    using namespace data;
    TDemoControl c{&f, "", 0, 120, 21, 1};
    switch (f.Type) {
      // Eight pixels a character, for at least 4 characters and at most 300 pixels: size 2 gives
      // 32, size 10 gives 80, size 60 would give 480 and is cut to 300.
      case ftString: c.Class = "TQuenzEdit"; c.Width = std::min(300, 8 * std::max(4, f.Size)); break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftFloat:
      case ftCurrency: c.Class = "TQuenzNumberEdit"; break;
      case ftDate:
      case ftDateTime: c.Class = "TQuenzDateEdit"; c.Width = 90; break;
      case ftBoolean: c.Class = "TCheckBox"; c.Width = 200; break;
      // Rows must cover the height: 3 rows of 26 make 78 pixels for a memo of 60, and the picture
      // panel's 5 rows make 130 for 120.
      case ftMemo: c.Class = "TMemo"; c.Width = 300; c.Height = 60; c.Rows = 3; break;
      case ftGraphic: c.Class = "TPanel"; c.Width = 120; c.Height = 120; c.Rows = 5; break;
      // This continue belongs to the field loop, not the switch, so a type without a control, such
      // as ftBlob, is left out and takes up no row.
      default: continue;
    }
    // Runs after the switch so that it overrides the class chosen by type: FC_TIPOCLIENTE becomes
    // an edit with style 1 and a list, even if stored as a number.
    if (DemoElements().count(f.Name) != 0) {
      c.Class = "TQuenzEdit";
      c.Style = 1;
      c.Width = 160;
    }
    controls.push_back(c);
    rows += c.Rows;
  }
  const int boxWidth = 590;
  // Ten rows give 24 + 260 + 8 = 292 for the box, and so 392 for the form.
  const int boxHeight = kFirstTop + kRowHeight * rows + 8;
  const int formWidth = boxWidth + 30;
  // The record editor's tool bar and status bar take about 80 pixels.
  const int formHeight = boxHeight + 100;

  std::string t;
  auto line = [&](const std::string& text) { t += text + "\r\n"; };
  auto n = [](int v) { return std::to_string(v); };
  line("[FORMA]");
  line("Object Form1:TForm,0,0," + n(formWidth) + "," + n(formHeight) + ",0,0,,Form1,None,");
  line("[VENTANA]");
  line("1Width=" + n(formWidth));
  line("1Height=" + n(formHeight));
  line("[CONTROLES]");
  line("Object Marco1:TGroupBox,8,8," + n(boxWidth) + "," + n(boxHeight) + ",0,0,,Marco1,None,");
  line("1Width=" + n(boxWidth));
  line("1Height=" + n(boxHeight));
  line("DCaption=Datos");
  // row counts layout rows and order counts controls. They drift apart after the first memo or
  // picture, so neither can replace the other.
  int row = 0, order = 0;
  for (const TDemoControl& c : controls) {
    const TFieldLayout& f = *c.Field;
    const auto elements = DemoElements().find(f.Name);
    const int count = elements != DemoElements().end() ? static_cast<int>(elements->second.size()) : 0;
    const std::string title = DemoFieldTitle(f.Name);
    const std::string name = "Edit" + f.Name;
    // With two single-row fields and then a memo, the memo stands at 24 + 52 = 76 and the next
    // field at 24 + 26 * 5 = 154.
    const int top = kFirstTop + kRowHeight * row;
    if (c.Class == "TMemo" || c.Class == "TPanel") {
      // Memos and pictures have no attached label: a plain one beside them.
      const std::string caption = title + " :";
      line("Object Label" + f.Name + ":TOvcRotatedLabel,10," + n(top + 2) + ",0,0,0,0,Marco1,Label" + f.Name +
           ",None,");
      // Estimates 7 pixels for each byte. An accented letter takes two bytes in UTF-8, so such
      // captions come out slightly wider than their letter count suggests.
      line("1Width=" + n(7 * static_cast<int>(caption.size())));
      line("1Height=17");
      line("DCaption=" + caption);
    }
    // The count is 0 for a field without a choice list. Otherwise it must match the HItems line
    // and the element lines below.
    line("Object " + name + ":" + c.Class + "," + n(kFieldLeft) + "," + n(top) + "," + n(c.Width) + "," +
         n(c.Height) + "," + n(c.Style) + "," + n(count) + ",Marco1," + name + "," + f.Name + ",");
    // Every field is editable (Tag 1) and takes the focus in row order.
    line("PTag=1");
    line("1HelpContext=" + n(++order));
    // The attached label stands at 160 - 150 = 10, in line with the separate labels of memos and
    // pictures. A check box has its own caption instead.
    if (c.Class != "TCheckBox" && c.Class != "TMemo" && c.Class != "TPanel") {
      line("A=" + n(kLabelOffset));
      line("B=15");
      line("C=1");
    }
    line("9Caption=" + title + " :");
    line("QTitle=" + title);
    line("DHint=" + title);
    // Limits typed text to the field's size. Choice lists get no limit, since their shown elements
    // need not fit the stored size.
    if (f.Type == data::ftString && elements == DemoElements().end()) line("1MaxLength=" + n(f.Size));
    if (c.Class == "TQuenzNumberEdit") {
      // Float and currency fields are edited as reals, the other numeric types as whole numbers.
      const bool whole = f.Type != data::ftFloat && f.Type != data::ftCurrency;
      line(std::string("E1TipoDato=") + (whole ? "0" : "1"));
    }
    if (c.Class == "TCheckBox") line("6Caption=" + title);
    // The element lines follow their count directly, and ")" ends the list.
    if (elements != DemoElements().end()) {
      line("HItems=" + n(count));
      for (const std::string& e : elements->second) line(e);
      line(")");
    }
    row += c.Rows;
  }
  line("[PANEL]");
  line("[PALETA]");
  // The editor's standard buttons (the information windows use only the
  // palette buttons above 8).
  for (const char* b : {"0=1 0Anterior", "1=1 0Siguiente", "2=1 0Cancelar", "3=1 0Imprimir", "4=1 0Búsqueda",
                        "5=1 0Incluir", "6=1 0Modificar", "7=1 0Eliminar", "8=1 1Grabar"})
    line(b);
  // The detail actions of the client side's information windows.
  static const std::map<int, std::vector<std::string>> kDetailButtons{
      {0,
       {"9=1 0Productos", "10=1 0Utilidad y Descuento", "11=1 0Comisiones:", "12=1 0Matrices",
        "13=1 0Reportes de Inventario", "14=1 0Estadísticas", "15=1 0Reporte de Categorias"}},
      {1,
       {"9=1 0Costos y Precios", "10=1 0Existencia:", "11=1 0Sustitutos", "12=1 0Ofertas", "13=1 0Seriales",
        "14=1 0Compras", "15=1 0Reportes de Inventario", "16=1 0Estadísticas", "18=1 0Códigos Únicos",
        "19=1 0Histórico de Movimientos"}},
      {4,
       {"9=1 0Reportes de Clientes", "10=1 0Descuentos Pronto Pago", "11=1 0Cargos Fijos", "12=1 0Autorizados:",
        "13=1 0Convenios de Precios", "14=1 0Reportes de Ventas", "15=1 0Estadísticas", "17=1 0Artículos Comprados",
        "18=1 0Histórico de Movimientos", "19=1 0Resumen de Cuenta", "20=1 0Mensaje de Texto"}},
      {3,
       {"9=1 0Reportes de Proveedores", "10=1 0Descuentos Pronto Pago", "11=1 0Artículos Comprados",
        "12=1 0Reportes de Compras", "13=1 0Estadísticas", "15=1 0Histórico de Movimientos", "16=1 0Mensaje de Texto"}},
      {6, {"9=1 0Retención I.S.L.R.", "10=1 0Reportes de Ventas", "11=1 0Estadísticas"}},
      {7, {"9=1 0Clientes", "10=1 0Reportes de Ventas", "11=1 0Estadísticas"}},
      {8,
       {"9=1 0Clientes", "10=1 0Comisiones de Ventas", "11=1 0Comisiones de Cobranza", "12=1 0Comisiones por Volumen",
        "13=1 0Comisiones por Utilidad", "14=1 0Reportes de Ventas", "15=1 0Estadísticas", "17=1 0Mensaje de Texto"}},
      {9, {"9=1 0Saldos", "10=1 0Formatos de Impresión", "11=1 0Reportes de Bancos", "12=1 0Estadísticas",
           "13=1 0Cuentas Contables"}},
      {10, {"9=1 0Operaciones", "10=1 0Reportes de Bancos", "11=1 0Estadísticas"}},
  };
  // Forms 2 and 5 have no entry and end with the standard buttons; form 11 gets its lines from the
  // test below.
  if (auto buttons = kDetailButtons.find(FormNumber); buttons != kDetailButtons.end())
    for (const std::string& b : buttons->second) line(b);
  if (FormNumber == 11) {
    line("9=1 0Reportes");
    line("10=1 1Estadísticas");
    line("11=1 2Cuentas contables");
  }
  return t;
}

// Writes the files that are missing and returns their names without the folder, so a second run on
// the same folder returns an empty list. The UsersConfig and Data folders must exist; just the
// FISCAL folder is made here.
std::vector<std::string> WriteDemoFiles(const std::string& Folder) {
  std::vector<std::string> written;
  const std::string suffix = FolderSettings().SufijoTabla;
  const std::string forms = Folder + "/Empre001/UsersConfig/";
  for (const auto& [number, master] : DemoLayoutForms()) {
    const TTableLayout* layout = FindTableLayout(master);
    // A master without a known layout is skipped, and the other forms are still written.
    if (layout == nullptr) continue;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", number);
    // Forms 0 and 1 carry the table suffix before the digits; the others do not, so form 4 is
    // "FMASTER04.SYS" whatever the suffix.
    const std::string name = "FMASTER" + (number <= 1 ? suffix : std::string()) + digits + ".SYS";
    // A file already there is kept, so a layout changed by hand survives another run.
    if (Exists(forms + name)) continue;
    WriteFile(forms + name, DemoLayoutText(number, *layout));
    written.push_back(name);
  }
  if (!Exists(forms + kParametersLayoutName)) {
    WriteFile(forms + kParametersLayoutName, DemoParametersLayoutText());
    written.push_back(kParametersLayoutName);
  }
  const std::string data = Folder + "/Empre001/Data/";
  // Each list file names the description field first and the code second, one per line. The
  // inventory list takes the table suffix in its name, the client list does not.
  const std::pair<std::string, std::string> lists[] = {
      {"Sclientes.SQL", "FC_DESCRIPCION\r\nFC_CODIGO\r\n"},
      {"Sinventario" + suffix + ".SQL", "FI_DESCRIPCION\r\nFI_CODIGO\r\n"},
  };
  for (const auto& [name, text] : lists) {
    if (Exists(data + name)) continue;
    WriteFile(data + name, text);
    written.push_back(name);
  }
  // The fiscal person types: short name '#' long name, one per line.
  const std::string fiscal = data + "FISCAL/";
  // The folder is made just before its one file. The result of mkdir is ignored, so a folder that
  // already exists does no harm.
  if (!Exists(fiscal + "SPersRetencion.TXT")) {
    ::mkdir(fiscal.c_str(), 0777);
    WriteFile(fiscal + "SPersRetencion.TXT",
              "PNR#Persona Natural Residente#\r\nPNNR#Persona Natural No Residente#\r\n"
              "PJD#Persona Juridica Domiciliada#\r\nPJND#Persona Juridica No Domiciliada#\r\n");
    written.push_back("SPersRetencion.TXT");
  }
  return written;
}

// Number starts at 1; 0 would index before the arrays. First names change fastest: 1 is "Juan
// Perez", 2 "Ana Perez", 21 "Juan Lopez" and 320 "Pablo Mendoza", the last of the 320 plain pairs.
std::string DemoClientName(int Number) {
  const int i = Number - 1;
  std::string name = std::string(kFirstNames[i % kFirstCount]) + " " + kSurnames[(i / kFirstCount) % kSurnameCount];
  const int block = i / (kFirstCount * kSurnameCount);
  // Odd blocks of 320 add a second surname: 321 has block 1 and i = 320, so (1 + 320) % 16 = 1
  // picks "Lopez" and gives "Juan Perez Lopez". Even blocks add none, so 641 is "Juan Perez" again
  // and names are not unique.
  if (block % 2 == 1) name += std::string(" ") + kSurnames[(block + i) % kSurnameCount];
  return name;
}

// Adds Count clients after the numbered ones already stored. A Count of 0 or less adds nothing and
// starts no transaction.
void FillDemoClients(const std::string& Folder, int Count) {
  TTarvelEngine engine(nullptr);
  // An engine that is already active is used as it stands. Otherwise the lock file name is set
  // before the engine is activated.
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");
    engine.SetActive(true);
  }
  const char* kSession = "k7DemoClientsSession";
  // Session, database and table are tied together by name: the database and the table repeat
  // kSession, and the table repeats the database name. They are opened from the outside in.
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
    // Lives in an inner block so that the table is closed and destroyed before the database and
    // session it uses.
    TTarvelTable t(nullptr);
    t.SetSessionName(kSession);
    t.SetDatabaseName("DemoClients");
    t.SetTableName("Sclientes.DAT");
    t.Open();
    // Numbered after the "C" + six digits clients the table holds (the
    // demo's own clients sort after them).
    t.SetRange({data::TVariant(std::string("C000000"))}, {data::TVariant(std::string("C999999"))});
    // With 250 clients in the range, the new ones start at C000251. Counting stands in for finding
    // the highest number, so it relies on the existing numbers running from 1 without gaps.
    const int first = t.RecordCount() + 1;
    // The range must go before rows are added, since it served just for the count.
    t.CancelRange();
    TDateTime start = 0;
    TryEncodeDate(2020, 1, 1, start);
    // The fields are fetched once, outside the loop, which spares a dozen lookups by name for each
    // client. The pointers are used just while the table is open.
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
      // The remainder keeps the number at eight digits: client 251 gets 30000000 + 1757 and the
      // last digit 1, "J-30001757-1".
      std::snprintf(buffer, sizeof buffer, "J-%08d-%d", 30000000 + n * 7 % 9999991, n % 10);
      rif->SetAsString(buffer);
      address->SetAsString("Calle " + std::to_string(n % 120 + 1) + ", Local " + std::to_string(n % 37 + 1));
      // Client 251 gives 251 * 7919 = 1987669, so "0212-1987669". The remainder keeps it to seven
      // digits.
      std::snprintf(buffer, sizeof buffer, "0212-%07d", (n * 7919) % 10000000);
      phone->SetAsString(buffer);
      // Zones run from 01 to 05, the codes written by MasterDemoWriters. Each 97th client gets 99,
      // which has no row there, so the data includes a zone code that cannot be found.
      std::snprintf(buffer, sizeof buffer, "%02d", n % 97 == 0 ? 99 : n % 5 + 1);
      zone->SetAsString(buffer);
      seller->SetAsString("V0" + std::to_string(n % 3 + 1));
      type->SetAsInteger(n % 2);
      // 91 is 7 * 13, so the result is one of 13 multiples of 7 from 0 to 84: client 12 gets 84,
      // 13 gets 0 and 14 gets 7.
      days->SetAsInteger(n * 7 % 91);
      limit->SetAsCurrency(static_cast<Currency>(n % 100) * 10005000);  // (n % 100) x 1,000.50
      // The entry dates move on one day per client and start again after 2000.
      date->SetAsDateTime(start + n % 2000);
      // Each tenth client is inactive, so lists that filter by status have something to leave out.
      status->SetAsBoolean(n % 10 != 0);
      t.Post();
      // Closes the batch opened above, after its thousandth row or after the last client. With
      // Count 1500 it commits after 1000 and 1500 rows; without the second test the last 500 would
      // stay in an open transaction.
      if ((n - first) % 1000 == 999 || n == first + Count - 1) database->Commit();
    }
    t.Close();
  }
  // The database was created with the session as its owner, so it goes first and the session after
  // it.
  database.reset();
  session.reset();
}

}  // namespace tarvel::shell
