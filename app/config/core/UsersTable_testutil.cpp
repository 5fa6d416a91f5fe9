/*
 * Prepares a users table on the copied demo company and makes the records that tests put into it.
 * SetUp builds upwards from the base fixture to the data module and then the temporary menu file,
 * and TearDown releases them in reverse. SampleUser only fills a record in memory; Include is what
 * stores it, through the same WriteUserRecord the window's rules use.
 */
#include "app/config/core/UsersTable_testutil.h"

#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataSettings.h"

namespace tarvel::config::testing {

void UsersTableFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  files = std::make_unique<shell::TSistemaFiles>(nullptr);
  files->Connect(false);
  files->SistemaOpenFiles();
  temp = std::make_unique<TMenuTempFile>(Base() + "Empre001\\Tmp\\");
}

void UsersTableFixture::TearDown() {
  temp.reset();
  files.reset();
  DemoCompanyFixture::TearDown();
}

TUserRecord UsersTableFixture::SampleUser(const std::string& Name, const std::string& Key) {
  TUserRecord r;
  r.Nombre = Name;
  r.Descripcion = "Descripción de " + Name;
  r.Ubicacion = "Caracas";
  r.FechaCreacion = 46000;
  r.FechaCaduca = 64262;
  r.Email = "ana@example.com";
  r.Clave = shell::UserKeyStoredText(Key, shell::DataSettings().ClaveEncriptacion);
  r.Status = 1;
  // 168 + 33 gives 201 characters, the length of a new user's default; one cleared position makes
  // it differ from that default.
  r.Horario = std::string(168, '1') + std::string(33, '1');
  r.Horario[HourGridPosition(1, 3)] = '0';
  r.Jornada = "0111110";
  r.AccesoUsuario = true;
  r.Menus[mmAdm][0] = {"&Mantenimiento", 1};
  r.Menus[mmAdm][1] = {"-", 0};
  r.Menus[mmVenta][0] = {"&Facturación", 0};
  r.Menus[mmTaller][250] = {"", 0};
  r.AccesoAdm = r.AccesoVtas = r.AccesoProduc = r.ModificaEstadistica = r.Activar3D = r.AllowSystem = true;
  // Sized to the full policy buffer first, since back() below needs a vector that is not empty.
  r.FlagTransaccion.assign(shell::kPolicyBufferSize, 0);
  shell::LoadUserModuleOptions(r.FlagTransaccion, true, -1);
  r.FlagTransaccion.back() = 0xA5;  // the last byte too
  r.ArrayPrecios = "101000";
  r.FlagMonedas = r.LoadAllTransaction = true;
  r.DirectorioHtml1 = "¿Color favorito?";
  // The answer goes through the same scrambling as the key, while the question above stays
  // readable.
  r.DirectorioHtml2 = shell::UserKeyStoredText("AZUL", shell::DataSettings().ClaveEncriptacion);
  r.ForcePreview = r.HidePrinter = r.PrinterSetup = r.BoldEncabezados = r.ActiveMonedas = true;
  r.Directorio_Datos = "Empre001\\Data\\";
  r.Directorio_Historia = "Empre001\\Historia\\";
  r.Directorio_Sistema = "Empre001\\FileConfig\\";
  r.Directorio_Formas = "Empre001\\UsersConfig\\";
  r.Directorio_Formatos = "EMPRE001\\ConfigR\\";
  r.Directorio_Reportes = "Empre001\\Reports\\";
  r.Directorio_Local = "Empre001\\Tmp\\";
  r.Grupo = "Ventas";
  r.Directorio_Contabilidad = "C:\\Contab\\";
  r.Code_Empresa = "EMP1-CONTAB\\";
  r.Usuario_Princial = "1";
  r.Directorio_Manager = "Manager\\";
  r.AccesoRestaurant = r.MensajesDeTexto = r.AccesoHotel = r.EnabledEmail = true;
  return r;
}

void UsersTableFixture::Include(const TUserRecord& Record) {
  Users().Append();
  try {
    WriteUserRecord(Users(), Record, true, *temp);
    Users().Post();
  } catch (...) {
    // Takes the table out of its append state before the exception travels on, so no half-filled
    // record stays pending.
    Users().Cancel();
    throw;
  }
}

}  // namespace tarvel::config::testing
