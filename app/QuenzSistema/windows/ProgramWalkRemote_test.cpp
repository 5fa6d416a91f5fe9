// The program walked once more with the demo company in client/server
// mode: each run of the child gets a database server process of its own
// (started here, on writable databases over the child's copy of the demo
// company), the company record is switched to the server as the company
// file window does, and the walk reaches every window class the local walk
// reaches (the table below: each class by the path that first reaches it),
// opening each once without taking its actions. A shard fails as the local
// walk does (ProgramWalk_test.cpp): the child's ending, a sanitizer report,
// a failed check, an unexpected message; and on a window reached while the
// program's session is not the server's.
//
// One shard:   ctest -R 'ProgramWalkRemote/RemoteShard.Walks/1' -V
// One path:    TARVEL_WALK_ONLY='item:Sistema_MenuUsuarios > button:B_Info' \
//              ./tarvel_program_windows_tests --gtest_filter='ProgramWalkRemote/RemoteShard.Walks/0'

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/reports/core/ReportLibrary.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Strings.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRemoteShards = 2;
constexpr const char* kAdminPassword = "Clave7";

// Every window class the local walk reaches, by the path that first reaches
// it there ("CLASS" lines of its journals).
struct TWalkClass {
  const char* Class;
  const char* Path;
};
const std::vector<TWalkClass>& WalkClasses() {
  static const std::vector<TWalkClass> table = {
      {"TConfigMainForm", "item:Sistema_Configuracion"},
      {"Tk7TipoRetencionForm", "item:Sistema_MenuRetenciones"},
      {"TUsersMainForm", "item:Sistema_MenuUsuarios"},
      {"TRecupera_Datos", "item:Sistema_MenuRecupera"},
      {"TQuenzConsolidarForm", "item:Menu_ConfigComprobantes"},
      {"TQuenzConsultarAnulacionForm", "item:Consultar_AnulacionesVta"},
      {"TQuenzConfigFilesNewForm", "item:Sistema_Configuracion > button:ConfigBtn"},
      {"TQuenzCalculator", "item:Sistema_Configuracion > menu:SystemMenuButton/Calculadora CTRL+T"},
      {"TQuenzCalendarioForm", "item:Sistema_Configuracion > menu:SystemMenuButton/Calendario"},
      {"TQuenzInfoSystemForm", "item:Sistema_Configuracion > menu:SystemMenuButton/Sistema"},
      {"TPreview_Form", "item:Sistema_MenuUsuarios > button:B_Imprimir"},
      {"TQuenzInfoForm", "item:Sistema_MenuUsuarios > button:B_Info"},
      {"TCopyDirectorios", "item:Sistema_MenuRecupera > button:AttachTarget006"},
      {"TQuenzConsolidaDocumentosForm", "item:Menu_ConfigComprobantes > menu:Auditoria/Documentos1"},
      {"TQuenzFileMenuUsers", "item:Sistema_MenuUsuarios > button:B_Insertar > menu:Paginas1/Menus > button:B_ConfigMenu"},
      {"TDirectorios", "item:Sistema_MenuUsuarios > button:B_Insertar > menu:Paginas1/Políticas > button:B_ExportarPerfil"},
      {"TConfigFile", "item:Sistema_MenuTitulos"},
      {"Tk7UbiGeograficaForm", "item:Sistema_MenuUbicaciones"},
      {"Tk7FormasPagoForm", "item:Menu_PagosAdicionales"},
      {"TQuenzReindexForm", "item:Sistema_MenuReindex"},
      {"TQuenzGenerarTercerosForm", "item:Menu_Crearterceros"},
      {"TQuenzDescuentosClientes", "item:Sistema_MenuTitulos > menu:MenuButton0/Modificar > menu:MenuButton1/CButton21"},
      {"TQuenzAjusteSeriesForm", "item:Sistema_MenuTitulos > menu:MenuButton0/Modificar > menu:MenuButton1/CButton11"},
      {"TQuenzModEst", "item:Sistema_MenuTitulos > menu:MenuButton0/Modificar > menu:MenuButton1/CButton01"},
      {"TQuenzMainFileInstitucionesForm", "item:Sistema_MenuInstitucion"},
      {"TQuenzHistorizarBancosForm", "item:Historiza_Bancos"},
      {"TQuenzGenerarControlesForm", "item:Menu_Controles"},
      {"TQuenzImportarPreciosForm", "item:Menu_Importar"},
      {"TQuenzInfoBancosForm", "item:Historiza_Bancos > button:DetalleCategoria006"},
      {"TQuenzCuentasContablesForm", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Cuentas Contables"},
      {"TQuenzEstad", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Estadísticas"},
      {"TQuenzSelectReportesBancosForm", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Reportes de Bancos"},
      {"TQuenzBancosFormatosForm", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Formatos de Impresión"},
      {"TQuenzBancosSaldosForm", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Saldos"},
      {"TQuenzInfoCategoriaForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias"},
      {"TQuenzInfoInventarioForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde"},
      {"TSelectGrafico", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Estadísticas > button:B_Graficos"},
      {"TQuenzFiltrarTransaccionesForm", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Reportes de Bancos > button:B_Filtros007"},
      {"TQuenzSelectReportesCategoriaForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Reporte de Categorias"},
      {"TQuenzSelectReportesInvForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Reportes de Inventario"},
      {"TQuenzComisionCategoria", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Comisiones"},
      {"TQuenzUtilidadDescuento", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Utilidad y Descuento"},
      {"TQuenzInfoInventarioCategoriasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Productos"},
      {"TQuenzConsultaHistoricoForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos"},
      {"TQuenzCodigoUnicoForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Códigos Únicos"},
      {"TQuenzExistenciasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Existencia"},
      {"TQuenzCostosForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Costos y Precios"},
      {"TQuenzMainFileLoadForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/ItemVisualizarForma"},
      {"TQuenzGraphics", "item:Historiza_Bancos > button:DetalleCategoria006 > menu:ToolMenu/Estadísticas > button:B_Graficos > button:B_Ejecutar001"},
      {"TQuenzCostosLoteForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Productos > menu:ToolMenu/Costos y Precios"},
      {"TQuenzInfoClientesForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006"},
      {"TQuenzInfoVendedoresForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetalleVendedor006"},
      {"TQuenzReportesFilterInventarioForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Reportes de Inventario > button:B_Filtros007"},
      {"Tk7MensajesEnviosForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Mensaje de Texto"},
      {"Tk7ResumenClientesForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Resumen de Cuenta"},
      {"TQuenzInfoClieInv", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Artículos Comprados"},
      {"TQuenzSelectReportesVentasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Ventas"},
      {"TQuenzConvenioPrecios", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Convenios de Precios"},
      {"TQuenzInfoAutorizadosForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Autorizados"},
      {"TQuenzCargoAutomatico", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Cargos Fijos"},
      {"TQuenzSelectReportesClientesForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Clientes"},
      {"TQuenzComisionesVolumenForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetalleVendedor006 > menu:ToolMenu/Utilidad Comisiones"},
      {"TQuenzInfoDepositosForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Reportes de Inventario > button:B_Filtros007 > button:Detalle_Depositos"},
      {"TQuenzFiltroOperacionesForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Reportes de Inventario > button:B_Filtros007 > button:B_Avanzado025"},
      {"TQuenzFiltroVentasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Ventas > button:B_Filtros007"},
      {"Tk7FormasPagoClienteForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Convenios de Precios > button:B_Formas021"},
      {"TQuenzFiltroClientesForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Clientes > button:B_Filtros007"},
      {"TQuenzInfoZonasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Ventas > button:B_Filtros007 > button:DetalleZonas006"},
      {"TQuenzInfoTarjetasForm", "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > button:DetallarCliente006 > menu:ToolMenu/Reportes de Ventas > button:B_Filtros007 > button:DetalleTarjetas006"},
      {"TQuenzMainFileClasificacionesForm", "item:Sistema_MenuClasificacion"},
      {"TRespaldoDatos", "item:Sistema_MenuRespaldo"},
      {"TQuenzHistoricoSerialesForm", "item:Historiza_Seriales"},
      {"TQuenzUnitAnularForm", "item:Menu_Anular"},
      {"TQuenzAboutForm", "item:Sistema_MenuAbout"},
  };
  return table;
}

// The paths of Shard's share of the classes, one a line.
std::string ShardPaths(int Shard) {
  std::string only;
  const auto& classes = WalkClasses();
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (static_cast<int>(i % kRemoteShards) == Shard) only += std::string(classes[i].Path) + "\n";
  return only;
}

class RemoteShard : public ::testing::TestWithParam<int> {};

TEST_P(RemoteShard, Walks) {
  const char* only = std::getenv("TARVEL_WALK_ONLY");
  pid_t server = 0;
  TWalkRun run;
  run.Name = "walk-remote";
  run.Child = "ProgramWalkRemoteChild.Walks";
  run.Shards = kRemoteShards;
  run.Before = [&server](const std::string& Folder) {
    const fs::path home = fs::path(Folder) / "server";
    fs::create_directories(home);
    std::int32_t mainPort = 0, adminPort = 0;
    std::vector<std::string> env;
    if (!shell::testing::StartCompanyServer(TARVEL_SERVER_PROGRAM, home, kAdminPassword, server, mainPort,
                                            adminPort)) {
      ADD_FAILURE() << "the server did not start";
      return env;
    }
    env.push_back("TARVEL_WALK_SERVER=" + std::to_string(mainPort) + ":" + std::to_string(adminPort));
    return env;
  };
  run.After = [&server] {
    if (server <= 0) return;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    server = 0;
  };
  WalkInChildren(GetParam(), only && *only ? std::string(only) : ShardPaths(GetParam()), 0, run);
}

INSTANTIATE_TEST_SUITE_P(ProgramWalkRemote, RemoteShard, ::testing::Range(0, kRemoteShards));

// The walk inside the child process, the company through the server.
class ProgramWalkRemoteChild : public ProgramWalkCompanyFixture {
 protected:
  void SetUp() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") == nullptr || std::getenv("TARVEL_WALK_SERVER") == nullptr)
      GTEST_SKIP() << "started by the ProgramWalkRemote shards only";
    ProgramWalkCompanyFixture::SetUp();
  }
  void TearDown() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") != nullptr && std::getenv("TARVEL_WALK_SERVER") != nullptr)
      ProgramSessionFixture::TearDown();
  }
  // The server's four databases over the copy's folders.
  void AddServerDatabases(int AdminPort) {
    TTarvelSession admin(nullptr);
    admin.SetSessionName("k7AdminPrueba");
    admin.SetSessionType(stRemote);
    admin.SetRemoteEncryption(true);
    admin.SetRemoteEncryptionPassword(shell::DataSettings().ClaveRemota);
    admin.SetRemoteAddress("127.0.0.1");
    admin.SetRemotePort(AdminPort);
    admin.SetRemoteUser("Admin");
    admin.SetRemotePassword(kAdminPassword);
    admin.SetActive(true);
    const std::string data = Native(shell::FolderSettings().DirectorioDatos);
    const std::pair<std::string, std::string> databases[] = {
        {shell::DataSettings().BaseDatosRemota, data},
        {shell::DataSettings().BaseDatosConfigRemota, Native(shell::FolderSettings().DirectorioSistema)},
        {shell::DataSettings().BaseDatosAnulacionesRemota, data},
        {shell::DataSettings().BaseDatosHistCajaRemota, data}};
    for (const auto& [name, path] : databases) {
      fs::create_directories(path);
      admin.AddRemoteDatabase(name, name, path);
    }
    admin.SetActive(false);
  }
  // The company record switched to the server, as the company file
  // window leaves it.
  void SetRemoteCompany(int MainPort) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base());
    t.SetTableName("SEmpresas.DAT");
    t.Open();
    t.First();
    t.Edit();
    t.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
    t.FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
    t.FieldByName("FE_MAINPORT")->SetAsInteger(MainPort);
    t.FieldByName("FE_USERBD")->SetAsString("Admin");
    t.FieldByName("FE_PASSWORDBD")->SetAsString(shell::ScrambleStoredKey(kAdminPassword));
    t.FieldByName("FE_TIMEOUT")->SetAsInteger(60);
    t.Post();
    t.Close();
  }
};

TEST_F(ProgramWalkRemoteChild, Walks) {
  int mainPort = 0, adminPort = 0;
  {
    std::stringstream ports(std::getenv("TARVEL_WALK_SERVER"));
    char colon = 0;
    ports >> mainPort >> colon >> adminPort;
  }
  ASSERT_GT(mainPort, 0);
  ASSERT_GT(adminPort, 0);
  AddServerDatabases(adminPort);
  SetRemoteCompany(mainPort);
  TWalkOptions options = WalkOptionsFromEnvironment();
  options.TakeActions = false;
  if (!options.Screens.empty()) options.Screens += "/remote";
  // Each window runs on the program's session with the server.
  options.Checks.push_back([](const TWalkWindow&, const TWalkFail& Fail) {
    shell::TSistemaFiles* files = shell::SistemaFiles();
    if (files == nullptr || !shell::DataSettings().ConexionRemota ||
        files->k7SessionComponent->SessionType() != stRemote || !files->k7SessionComponent->Active())
      Fail("the window runs without the program's session with the server");
  });
  // As the program's main: the designer's launcher on the main window.
  reports::InstallDesignerLauncher();
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_FALSE(HasFailure()) << "the program did not start";
  TProgramWalker walker(main, *clock, options);
  walker.Run();
}

}  // namespace
}  // namespace tarvel::program::testing
