/*
 * Gives each test a company folder holding the demo operation documents, and a connected data
 * module on it. SetUp lays the files of a shared template over the test's own copy and then
 * connects; ConnectRemote and MakeDataModules are optional steps a test calls afterwards, in that
 * order when it needs both. The engine instance, format settings, session settings and menu module
 * are global state, so tests of one process share them. TearDown releases the objects from the
 * dependent ones down to the server.
 */
#include "app/records/core/OperationFixture_testutil.h"
#include "platform/os/PathText.h"

#include "app/records/core/DemoOperations.h"
#include "app/records/core/DemoPurchases.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/Fields.h"

#include <filesystem>

namespace tarvel::records::testing {

namespace {

// The company data folder with the operation documents, made once per test
// program and demo company (Company: the test's fresh copy), as the demo
// company itself is: made aside, then renamed into place.
std::filesystem::path OperationsTemplate(const std::filesystem::path& Company) {
  // Later tests of the same process return here at once and leave their Company folder as it is.
  static std::filesystem::path made;
  if (!made.empty()) return made;
  // Bumped whenever the way the template is made changes.
  std::string stamp = "operations-3";
  // Only a document's name and its number of lines enter the stamp, so a change to the demo
  // documents that keeps both needs the number above bumped as well.
  for (const TDemoDocument& d : DemoDocuments()) stamp += d.Document + std::to_string(d.Lines.size());
  std::string registry;
  for (const auto& e : std::filesystem::directory_iterator(Company / "Empre001" / "Data"))
    if (e.is_regular_file()) registry += e.path().filename().string() + std::to_string(e.file_size());
  const std::string name = "demo-operations-" + std::to_string(std::hash<std::string>{}(stamp + registry));
  return made = shell::testing::SharedTestTemplate(name, [&Company](const std::filesystem::path& work) {
    // The operation rows go into tables of their own: the tables they write
    // are made anew, whatever rows the demo company gave them.
    std::vector<shell::TDemoWriter> writers = OperationDemoWriters();
    for (shell::TDemoWriter& w : PurchaseDemoWriters()) writers.push_back(std::move(w));
    // The tables are made inside the test's own company folder and only the finished Data folder
    // goes to work. The engine is deactivated before files are removed, and again before they are
    // copied.
    GetEngineInstance()->SetActive(false);
    for (const auto& e : std::filesystem::directory_iterator(Company / "Empre001" / "Data")) {
      // The name is compared up to and including the dot, so a writer for SDetalleVenta takes
      // SDetalleVenta.DAT and its sibling files with other extensions, but no table whose name
      // merely begins the same way.
      const std::string name = e.path().filename().string();
      for (const shell::TDemoWriter& w : writers)
        if (e.is_regular_file() && os::SameNameIgnoringCase(name.substr(0, w.BaseName.size() + 1), w.BaseName + "."))
          std::filesystem::remove(e.path());
    }
    shell::MakeDemoCompany(Company.string(), writers);
    GetEngineInstance()->SetActive(false);
    std::filesystem::copy(Company / "Empre001" / "Data", work, std::filesystem::copy_options::recursive);
  });
}

}  // namespace

void OperationFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  // Saved before InstallUserFormats changes the global settings; TearDown puts this copy back.
  FSavedFormats = GetFormatSettings();
  shell::InstallUserFormats();
  const std::filesystem::path company = folder.Path();
  const std::filesystem::path from = OperationsTemplate(company);
  GetEngineInstance()->SetActive(false);
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    if (!e.is_regular_file() || e.path().filename() == "operations.done" || e.path().filename() == "k7Server.lck")
      continue;
    // The demo company already has files with some of these names, hence the overwriting. It
    // happens with the engine inactive and before sistema connects.
    std::filesystem::copy_file(e.path(), company / "Empre001" / "Data" / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
  sistema->Connect(true);
  shell::SessionUser().UserCode = "1";
  shell::SessionSettings().NombreUsuario = "DEMO";
  shell::SessionSettings().FechaTrabajo = "14/03/2010";
  shell::SessionSettings().LongitudDocumento = 8;
}

OperationFixture::OperationFixture() = default;
OperationFixture::~OperationFixture() = default;

void OperationFixture::ConnectRemote() {
  // The local connection is dropped before the server starts on the same folder. The new sistema
  // then depends on server, which is why TearDown resets them in that order.
  sistema.reset();
  server = std::make_unique<shell::testing::TServedCompany>(Base(), "Operaciones");
  sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
  // A fatal failure inside a helper only leaves the helper; the macro makes this method return
  // too, so Connect is not tried with half-made settings.
  ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*sistema, server->MainPort(),
                                                         tarvel::testing::TTestServerHost::kAdminName,
                                                         tarvel::testing::TTestServerHost::kAdminPassword, 60));
  sistema->Connect(true);
  // Keeps a test meant for client/server mode from passing on a local connection.
  ASSERT_TRUE(shell::DataSettings().ConexionRemota);
}

// Needs the sistema of SetUp or ConnectRemote. ConnectRemote replaces that object, so it has to
// come before this call, not after.
void OperationFixture::MakeDataModules() {
  bancos = std::make_unique<shell::TBancosFiles>(nullptr);
  clientes = std::make_unique<shell::TClientesFiles>(nullptr);
  inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
  menus = std::make_unique<shell::TMenuDataModule>();
  shell::MenuDataModule() = menus.get();
  trans = std::make_unique<shell::TDataModuleTrans>(nullptr);
  sistema->SistemaOpenFiles();
}

void OperationFixture::TearDown() {
  trans.reset();
  inventario.reset();
  clientes.reset();
  bancos.reset();
  // The global pointer is cleared before its object is destroyed, and only if this fixture set it.
  // The resets do nothing for members a test never created.
  if (menus) shell::MenuDataModule() = nullptr;
  menus.reset();
  sistema.reset();
  server.reset();
  otherSession.reset();
  GetFormatSettings() = FSavedFormats;
  DemoCompanyFixture::TearDown();
}

std::unique_ptr<TTarvelTable> OperationFixture::Open(const std::string& File, const std::string& Index) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t->SetTableName(File);
  t->Open();
  if (!Index.empty()) t->SetIndexName(Index);
  return t;
}

std::unique_ptr<TTarvelTable> OperationFixture::OpenOther(const std::string& File) {
  // One session serves all calls of a test; the retry and wait settings are kept low so that a
  // lock conflict is reported soon instead of holding up the test.
  if (!otherSession) {
    otherSession = std::make_unique<TTarvelSession>(nullptr);
    otherSession->SetSessionName("OtroUsuario");
    otherSession->SetLockRetryCount(1);
    otherSession->SetLockWaitTime(10);
  }
  auto t = std::make_unique<TTarvelTable>(nullptr);
  // The table finds its session by this name, so it must match the one given above.
  t->SetSessionName("OtroUsuario");
  t->SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t->SetTableName(File);
  t->Open();
  return t;
}

std::string OperationFixture::Dump(const std::string& File) {
  auto t = Open(File);
  std::string out;
  for (t->First(); !t->Eof(); t->Next()) {
    // Each field is followed by '|', the last one too, so empty fields still show in a comparison.
    for (int i = 0; i < t->FieldCount(); ++i) out += t->Fields()[i]->AsString() + "|";
    out += "\n";
  }
  return out;
}

std::string OperationFixture::DumpAll() {
  std::string out;
  // The file name heads each block, so a difference between two dumps can be traced to its table.
  for (const char* f : {"SOperacionInv.DAT", "SDetalleVenta.DAT", "SDetalleInv.DAT", "SinvDep.DAT", "SFixed.DAT",
                        "Sseriales.DAT", "Scuentasxcobrar.DAT", "SSistema.DAT"})
    out += std::string(f) + "\n" + Dump(f);
  return out;
}

}  // namespace tarvel::records::testing
