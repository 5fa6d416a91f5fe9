/*
 * Builds the test company once, keeps it as a template and gives each test a fresh copy with the
 * clients and configuration tables open on it. MakeCompany replaces the tables and writes the
 * layout in the first test's folder, and SetUp then empties the folder and fills it from the
 * template. AppendClients is the one place that derives a client's values, so rows added later by
 * a test follow the same pattern as those of the template.
 */
#include "app/records/ui/InfoFixture_testutil.h"

#include <filesystem>
#include <memory>

#include "app/records/ui/EditorFixture_testutil.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records::testing {

using data::TVariant;

namespace {

// AppendClients passes its values by position, so the order of the fields here and the order of
// the values there must change together. The zone, the type, the active flag and FC_OCULTO have no
// index of their own.
shell::TTableLayout ClientsLayout() {
  shell::TTableLayout l;
  l.BaseName = "Sclientes";
  l.Fields = {{"FC_CODIGO", data::ftString, 10, true}, {"FC_DESCRIPCION", data::ftString, 40},
              {"FC_NUMERO", data::ftInteger},        {"FC_SALDO", data::ftFloat},
              {"FC_FECHA", data::ftDate},            {"FC_ZONA", data::ftString, 5},
              {"FC_TIPO", data::ftString, 2},        {"FC_ACTIVO", data::ftBoolean},
              {"FC_OCULTO", data::ftString, 10}};
  l.Indexes = {{"", "FC_CODIGO", data::ixPrimary | data::ixUnique},
               {"DESCRIPCION", "FC_DESCRIPCION", 0},
               {"NUMERO", "FC_NUMERO", 0},
               {"SALDO", "FC_SALDO", 0},
               {"FECHA", "FC_FECHA", 0}};
  return l;
}

// FZ_CODIGO is as wide as the clients' FC_ZONA, the field whose codes are looked up in it.
shell::TTableLayout ZonesLayout() {
  shell::TTableLayout l;
  l.BaseName = "Szonas";
  l.Fields = {{"FZ_CODIGO", data::ftString, 5, true}, {"FZ_DESCRIPCION", data::ftString, 40}};
  l.Indexes = {{"", "FZ_CODIGO", data::ixPrimary | data::ixUnique}};
  return l;
}

}  // namespace

const std::vector<std::string>& InfoFixture::Names() {
  static const std::vector<std::string> names{"ANA",   "CARLOS", "CAMILA", "DANIEL", "JUAN",   "PEDRO", "MARIA",
                                              "LUIS",  "O'NEIL", "ELENA",  "FELIPE", "GLORIA", "HUGO",  "IRENE",
                                              "JORGE", "KARLA",  "LAURA",  "MANUEL", "NORA",   "OSCAR"};
  return names;
}

const std::vector<std::string>& InfoFixture::Surnames() {
  static const std::vector<std::string> names{"PEREZ", "LOPEZ",  "GOMEZ", "DIAZ",  "RUIZ",
                                              "TORRES", "ROMERO", "SOTO",  "VEGA", "ROJAS"};
  return names;
}

// The zero padding makes text order equal number order up to 9999: "C0999" sorts before "C1000",
// where "C999" would sort after it.
std::string InfoFixture::Code(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "C%04d", n);
  return buf;
}

// Client 21 is "CARLOS LOPEZ 21": 21 % 20 = 1 and 21 / 20 = 1. First name and surname repeat after
// 200 clients, so the number at the end keeps the names distinct. n must not be negative, as it
// indexes the lists.
std::string InfoFixture::Name(int n) {
  return Names()[n % 20] + " " + Surnames()[(n / 20) % 10] + " " + std::to_string(n);
}

double InfoFixture::DateOf(int n) { return 43831.0 + n; }  // 1 January 2020 + n days

std::string InfoFixture::DataFolder() const { return Base() + shell::FolderSettings().DirectorioDatos; }
std::string InfoFixture::FormsFolder() const { return Base() + shell::FolderSettings().DirectorioFormas; }

void InfoFixture::WriteText(const std::string& PathText, const std::vector<std::string>& Lines) {
  WriteCp1252Lines(PathText, Lines);
}

// Each table is closed again before the next step, and the zones and clients tables are replaced
// before they are opened, so their rows start from nothing.
void InfoFixture::MakeCompany(const std::string& BaseText) {
  const std::string data = BaseText + shell::FolderSettings().DirectorioDatos;
  ReplaceTable(data, ClientsLayout());
  ReplaceTable(data, ZonesLayout());
  TTarvelTable zones(nullptr);
  zones.SetDatabaseName(data);
  zones.SetTableName("Szonas.DAT");
  zones.Open();
  zones.AppendRecord({TVariant("01"), TVariant("Centro")});
  zones.AppendRecord({TVariant("02"), TVariant("Oriente")});
  zones.Close();

  TTarvelTable clients(nullptr);
  clients.SetDatabaseName(data);
  clients.SetTableName("Sclientes.DAT");
  clients.Open();
  AppendClients(clients, 1, Count);
  clients.Close();

  TTarvelTable config(nullptr);
  config.SetDatabaseName(BaseText + shell::FolderSettings().DirectorioSistema);
  config.SetTableName("Sclientesconfig.DAT");
  config.Open();
  // A row for FC_ZONA that the demo company already has is edited in place; otherwise one is
  // appended with its key field filled in.
  if (config.FindKey({TVariant("FC_ZONA")})) config.Edit();
  else {
    config.Append();
    config.FieldByName("FS_CAMPO")->SetAsString("FC_ZONA");
  }
  config.FieldByName("FS_LOOKUPFILE")->SetAsString("Szonas");
  config.FieldByName("FS_LOOKUPFIELD")->SetAsString("FZ_CODIGO");
  config.FieldByName("FS_LOOKUPORDER")->SetAsString("FZ_DESCRIPCION;FZ_CODIGO;");
  config.Post();
  config.Close();

  // The controls carry the field names of ClientsLayout. FC_OCULTO has no control, and EditNada
  // names None instead of a field, which gives tests a field without a control and a control
  // without a field.
  WriteCp1252Lines(
      BaseText + shell::FolderSettings().DirectorioFormas + "FMASTER04.SYS",
      {"[Form]", "Object Form1:TForm,0,0,600,400,0,0,,Form1,None,", "[Window]", "1Width=600", "[Controls]",
       "Object E1:TQuenzEdit,10,10,100,21,0,0,,EditCodigo,FC_CODIGO,", "1MaxLength=10", "QTitle=Código",
       "9Label=Código:", "Object E2:TQuenzEdit,10,40,300,21,0,0,,EditNombre,FC_DESCRIPCION,", "1MaxLength=40",
       "QTitle=Nombre", "Object N1:TQuenzNumberEdit,10,70,90,21,0,0,,EditNumero,FC_NUMERO,", "E1=0",
       "QTitle=Número", "Object N2:TQuenzNumberEdit,10,100,90,21,0,0,,EditSaldo,FC_SALDO,", "E1=1",
       "QTitle=Saldo", "Object D1:TQuenzDateEdit,10,130,90,21,0,0,,EditFecha,FC_FECHA,", "QTitle=Fecha",
       "Object Z1:TQuenzEdit,10,160,120,21,0,0,,ComboZona,FC_ZONA,", "QTitle=Zona",
       "Object T1:TQuenzEdit,10,190,90,21,1,2,,ComboTipo,FC_TIPO,", "QTitle=Tipo", "HItems=2", "Natural",
       "Jurídica", ")", "Object K1:TCheckBox,10,220,90,21,0,0,,CheckActivo,FC_ACTIVO,", "DCaption=Activo",
       "QTitle=Activo", "Object X1:TQuenzEdit,10,250,90,21,0,0,,EditNada,None,", "QTitle=No llega",
       "[Controles2]", "[Palette]", "9=1 0Estadísticas", "8=1 1No llega"});
}

void InfoFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  // The company is made once for every test program of the build (in the
  // first test's folder, then kept aside); each test starts from a copy.
  namespace fs = std::filesystem;
  // The name's number goes up whenever MakeCompany writes something else.
  static const fs::path made = shell::testing::SharedTestTemplate(
      shell::testing::DemoCompanyTemplateName() + "-info-1-" + std::to_string(Count), [this](const fs::path& work) {
        // The base SetUp has put the demo company into this folder, so MakeCompany can work in it
        // directly. The engine is set inactive before the files are copied away.
        MakeCompany(Base());
        GetEngineInstance()->SetActive(false);
        fs::copy(folder.Path(), work, fs::copy_options::recursive);
      });
  // The folder still holds the demo company, and fs::copy without an overwrite option fails on a
  // file that exists, so it is emptied first.
  for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
  fs::copy(made, folder.Path(), fs::copy_options::recursive);
  // The program's formats, as it installs them at start-up.
  FSavedFormats = GetFormatSettings();
  // Must follow the saving of the old formats, which TearDown puts back.
  shell::InstallUserFormats();
  ui::testing::EnsureApplication();
  clients.SetDatabaseName(DataFolder());
  clients.SetTableName("Sclientes.DAT");
  clients.Open();
  clients.First();
  config.SetDatabaseName(Base() + shell::FolderSettings().DirectorioSistema);
  config.SetTableName("Sclientesconfig.DAT");
  config.Open();
}

// The test for 7 comes before the one for even and odd: client 14 gets zone "99" although it is
// even, with balance 21.0, type "0" and active true; client 3 gets "01", 4.5, "1" and false.
void InfoFixture::AppendClients(TTarvelTable& Table, int First, int Last) {
  for (int n = First; n <= Last; ++n) {
    const char* zone = n % 7 == 0 ? "99" : (n % 2 ? "01" : "02");
    Table.AppendRecord({TVariant(Code(n)), TVariant(Name(n)), TVariant(n), TVariant(n * 1.5), TVariant(DateOf(n)),
                        TVariant(zone), TVariant(std::to_string(n % 2)), TVariant(n % 2 == 0),
                        TVariant("oculto")});
  }
}

// FC_CODIGO is a unique key and clients 1 to Count exist already, so First should start above
// Count.
void InfoFixture::AddClients(int First, int Last) { AppendClients(clients, First, Last); }

// The module is reset first and given its table, window and file before Load runs. It keeps a
// pointer to the fixture's own config table, so it should not be used after the test's TearDown.
void InfoFixture::LoadLayout(TLoadModule& Module, QWidget* Window) {
  Module.Reset();
  Module.ConfigTable = &config;
  Module.Window = Window;
  Module.FileName = ChooseLayoutFile(FormsFolder(), 4, 1, "");
  Module.Load();
}

// The tables are closed before the base class takes down the company they lie in.
void InfoFixture::TearDown() {
  clients.Close();
  config.Close();
  GetFormatSettings() = FSavedFormats;
  DemoCompanyFixture::TearDown();
}

}  // namespace tarvel::records::testing
