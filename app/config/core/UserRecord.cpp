/*
 * Moves one user's record between its table row and a TUserRecord, field by field by name, with
 * menus and policies held in blobs. Reading and writing are not mirror images: reading takes more
 * fields than writing puts back. The helpers at the end convert the compact texts a record stores,
 * such as weekdays, hours and price levels, to and from the flags a window shows. They touch no
 * table, so the caller applies them to the record's strings.
 */
#include "app/config/core/UserRecord.h"

#include "app/config/core/MenuBlobs.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::config {
namespace {

// Indexed by module number in step with TUserRecord::Menus; a change of order would load menus
// into the wrong module.
const char* const kMenuFields[kMenuModules] = {"NameMenuADM",   "NameMenuVenta", "NameMenuCompra",
                                               "NameMenuBanco", "NameMenuProdu", "NameMenuTaller"};

// Short accessors over one table: the overload with one argument reads the field, the one with two
// writes it. It holds only a reference, so the table must outlive it.
struct TFieldIO {
  TTarvelTable& T;
  data::TField* F(const char* Name) { return T.FieldByName(Name); }
  std::string S(const char* Name) { return F(Name)->AsString(); }
  bool B(const char* Name) { return F(Name)->AsBoolean(); }
  int I(const char* Name) { return F(Name)->AsInteger(); }
  // A date without a value becomes 0 instead of being converted.
  TDateTime D(const char* Name) { return F(Name)->IsNull() ? 0 : F(Name)->AsDateTime(); }
  void S(const char* Name, const std::string& V) { F(Name)->SetAsString(V); }
  void B(const char* Name, bool V) { F(Name)->SetAsBoolean(V); }
  void I(const char* Name, int V) { F(Name)->SetAsInteger(V); }
  void D(const char* Name, TDateTime V) { F(Name)->SetAsDateTime(V); }
};

}  // namespace

// Module must be from 0 to kMenuModules - 1; it is not checked.
const char* MenuBlobFieldName(int Module) { return kMenuFields[Module]; }

// Reads the table's current row and overwrites the record's fields. Temp is handed on to each menu
// blob read in turn.
void ReadUserRecord(TTarvelTable& Table, TUserRecord& r, TMenuTempFile& Temp) {
  TFieldIO t{Table};
  r.Nombre = t.S("Nombre");
  r.Code = t.I("Code");
  r.Descripcion = t.S("Descripcion");
  r.Ubicacion = t.S("Ubicacion");
  r.FechaCreacion = t.D("FechaCreación");
  r.FechaCaduca = t.D("FechaCaduca");
  r.Email = t.S("Email");
  r.Clave = t.S("Clave");
  r.Status = t.I("Status");
  r.Horario = t.S("Horario");
  r.Jornada = t.S("Jornada");
  r.AccesoUsuario = t.B("AccesoUsuario");
  r.ActivarSonido = t.B("ActivarSonido");
  for (int m = 0; m < kMenuModules; ++m) ReadMenuBlob(Table, kMenuFields[m], r.Menus[m], Temp);
  r.Calendario = shell::ReadBlob(Table, "Calendario");
  r.AccesoAdm = t.B("AccesoAdm");
  r.AccesoVtas = t.B("AccesoVtas");
  r.AccesoCompras = t.B("AccesoCompras");
  r.AccesoBancos = t.B("AccesoBancos");
  r.AccesoTaller = t.B("AccesoTaller");
  r.AccesoProduc = t.B("AccesoProduc");
  r.ModificaEstadistica = t.B("ModificaEstadistica");
  r.ActivarSombra = t.B("ActivarSombra");
  r.Activar3D = t.B("Activar3D");
  r.AllowSystem = t.B("AllowSystem");
  std::string policies = shell::ReadBlob(Table, "FlagTransaccion");
  // Brings the blob to the exact size that WriteUserRecord demands: a shorter or empty one is
  // filled with zero bytes, a longer one is cut. A record read here therefore passes that check.
  policies.resize(shell::kPolicyBufferSize, '\0');
  r.FlagTransaccion.assign(policies.begin(), policies.end());
  r.ArrayPrecios = t.S("ArrayPrecios");
  r.FlagMonedas = t.B("FlagMonedas");
  r.LoadAllTransaction = t.B("LoadAllTransaction");
  r.DirectorioHtml1 = t.S("DirectorioHtml1");
  r.DirectorioHtml2 = t.S("DirectorioHtml2");
  r.ForcePreview = t.B("ForcePreview");
  r.HidePrinter = t.B("HidePrinter");
  r.PrinterSetup = t.B("PrinterSetup");
  // This flag is stored as text, not as a boolean field, hence ReadBoolText; writing puts back "T"
  // or "F".
  r.BoldEncabezados = ReadBoolText(t.S("BoldEncabezados"));
  r.ActiveMonedas = t.B("ActiveMonedas");
  r.LastUpdateFactor = t.D("LastUpdateFactor");
  r.Directorio_Datos = t.S("Directorio_Datos");
  r.Directorio_Historia = t.S("Directorio_Historia");
  r.Directorio_Sistema = t.S("Directorio_Sistema");
  r.Directorio_Formas = t.S("Directorio_Formas");
  r.Directorio_Formatos = t.S("Directorio_Formatos");
  r.Directorio_Reportes = t.S("Directorio_Reportes");
  r.Directorio_Local = t.S("Directorio_Local");
  r.Grupo = t.S("Grupo");
  r.Directorio_Contabilidad = t.S("Directorio_Contabilidad");
  r.Code_Empresa = t.S("Code_Empresa");
  r.Usuario_Princial = t.S("Usuario_Princial");
  r.Directorio_Manager = t.S("Directorio_Manager");
  r.AccesoRestaurant = t.B("AccesoRestaurant");
  r.NameMenuRestaurant = shell::ReadBlob(Table, "NameMenuRestaurant");
  r.NameMenuRestPOS = shell::ReadBlob(Table, "NameMenuRestPOS");
  r.StatusPOS = t.I("StatusPOS");
  r.FlagTranRestaurant = shell::ReadBlob(Table, "FlagTranRestaurant");
  r.StatusRep = t.I("StatusRep");
  r.Telefonos = t.S("Telefonos");
  r.Limite = t.F("Limite")->AsCurrency();
  r.MensajesDeTexto = t.B("MensajesDeTexto");
  r.Code_Caja = t.S("Code_Caja");
  r.AccesoHotel = t.B("AccesoHotel");
  r.EnabledEmail = t.B("EnabledEmail");
}

// Fills the current row without an Edit or Post of its own, so the caller sets the edit or insert
// state before and posts after. Code, Calendario, Telefonos and Limite are among the fields read
// but not written: changing them in the record does not reach the table.
void WriteUserRecord(TTarvelTable& Table, const TUserRecord& r, bool Including, TMenuTempFile& Temp) {
  // Checked before the first field is set, so a wrong size leaves the row untouched.
  if (r.FlagTransaccion.size() != static_cast<std::size_t>(shell::kPolicyBufferSize))
    throw shell::DebugMessages("El arreglo de políticas no tiene 19778 bytes.");
  TFieldIO t{Table};
  t.S("Nombre", r.Nombre);
  t.S("Descripcion", r.Descripcion);
  t.S("Ubicacion", r.Ubicacion);
  t.D("FechaCreación", r.FechaCreacion);
  t.D("FechaCaduca", r.FechaCaduca);
  t.S("Email", r.Email);
  t.S("Clave", r.Clave);
  t.I("Status", r.Status);
  t.S("Horario", r.Horario);
  t.S("Jornada", r.Jornada);
  t.B("AccesoUsuario", r.AccesoUsuario);
  for (int m = 0; m < kMenuModules; ++m) WriteMenuBlob(r.Menus[m], Table, kMenuFields[m], &Temp);
  t.B("AccesoAdm", r.AccesoAdm);
  t.B("AccesoVtas", r.AccesoVtas);
  t.B("AccesoProduc", r.AccesoProduc);
  t.B("ModificaEstadistica", r.ModificaEstadistica);
  t.B("Activar3D", r.Activar3D);
  t.B("AllowSystem", r.AllowSystem);
  // Built from the iterator range so that zero bytes inside the policies are kept; a C string
  // would end at the first one.
  shell::WriteBlob(Table, "FlagTransaccion", std::string(r.FlagTransaccion.begin(), r.FlagTransaccion.end()));
  t.S("ArrayPrecios", r.ArrayPrecios);
  t.B("FlagMonedas", r.FlagMonedas);
  t.B("LoadAllTransaction", r.LoadAllTransaction);
  t.S("DirectorioHtml1", r.DirectorioHtml1);
  t.S("DirectorioHtml2", r.DirectorioHtml2);
  t.B("ForcePreview", r.ForcePreview);
  t.B("HidePrinter", r.HidePrinter);
  t.B("PrinterSetup", r.PrinterSetup);
  t.S("BoldEncabezados", r.BoldEncabezados ? "T" : "F");
  t.B("ActiveMonedas", r.ActiveMonedas);
  t.S("Directorio_Datos", r.Directorio_Datos);
  t.S("Directorio_Historia", r.Directorio_Historia);
  t.S("Directorio_Sistema", r.Directorio_Sistema);
  t.S("Directorio_Formas", r.Directorio_Formas);
  t.S("Directorio_Formatos", r.Directorio_Formatos);
  t.S("Directorio_Reportes", r.Directorio_Reportes);
  t.S("Directorio_Local", r.Directorio_Local);
  t.S("Grupo", r.Grupo);
  t.S("Directorio_Contabilidad", r.Directorio_Contabilidad);
  t.S("Code_Empresa", r.Code_Empresa);
  t.S("Usuario_Princial", r.Usuario_Princial);
  t.S("Directorio_Manager", r.Directorio_Manager);
  t.B("AccesoRestaurant", r.AccesoRestaurant);
  // Only a new user starts with both states at 0. For an existing one the row keeps its values,
  // and those in the record are ignored.
  if (Including) {
    t.I("StatusPOS", 0);
    t.I("StatusRep", 0);
  }
  t.B("MensajesDeTexto", r.MensajesDeTexto);
  t.B("AccesoHotel", r.AccesoHotel);
  t.B("EnabledEmail", r.EnabledEmail);
}

// Only the first character counts: "T", "true" and "Yes" are true, while "1" and empty text are
// false.
bool ReadBoolText(const std::string& Stored) {
  if (Stored.empty()) return false;
  const char c = Stored[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Text of any length but seven is refused and leaves Boxes as they were, so the caller's preset
// stays. "1111100" sets the first five boxes and clears the last two; any character but '1'
// clears.
bool ApplyStoredWeekdays(const std::string& Stored, std::array<bool, 7>& Boxes) {
  if (Stored.size() != 7) return false;
  for (int i = 0; i < 7; ++i) Boxes[i] = Stored[i] == '1';
  return true;
}

// Writes the form ApplyStoredWeekdays accepts, with box 0 leftmost.
std::string WeekdaysText(const std::array<bool, 7>& Boxes) {
  std::string s(7, '0');
  for (int i = 0; i < 7; ++i)
    if (Boxes[i]) s[i] = '1';
  return s;
}

void ApplyStoredHourGrid(const std::string& Stored, std::string& Grid) {
  // The resize fills only places the grid did not have yet; characters already in it stay unless
  // Stored covers them. With an empty Grid, a Stored of "00" gives two zeros and '1' in the rest.
  Grid.resize(kHourGridSize, '1');
  // Both limits are needed: a short Stored leaves the tail alone, and a long one is cut at the
  // grid's size.
  for (std::size_t i = 0; i < Stored.size() && i < static_cast<std::size_t>(kHourGridSize); ++i) Grid[i] = Stored[i];
}

// Level 0 is the leftmost character: only levels 0 and 2 set gives "101000".
std::string PriceLevelsText(const std::array<bool, 6>& Levels) {
  std::string s(6, '0');
  for (int i = 0; i < 6; ++i)
    if (Levels[i]) s[i] = '1';
  return s;
}

// Always returns six characters, the last six of the joined text, so a short value is aligned to
// the right and its missing levels count as allowed: "01" makes "11111101" and returns "111101".
// Empty text allows all six, and a longer one keeps its last six.
std::string ProfilePriceLevels(const std::string& Stored) {
  const std::string all = "111111" + Stored;
  return all.substr(all.size() - 6);
}

}  // namespace tarvel::config
