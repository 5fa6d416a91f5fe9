#pragma once
// The users record: one row of SUsuarios (or of a profile table, which
// has the same fields), as a plain value read and written through a table
// component (the central data module's F_USUARIOS, or a profile table).
//
// Encodings of the text fields (stored by every program of the suite: do
// not change):
//   Clave            the typed key scrambled (shell/core/UserKeys.h); kept
//                    here in its stored form, never the typed text
//   DirectorioHtml2  the forgotten-key answer, scrambled the same way;
//                    empty when none was typed
//   Jornada          7 characters '1'/'0', Sunday first
//   Horario          201 characters '1'/'0': position day x 24 + slot,
//                    days Sunday..Saturday, slot 0 = 06:01-07:00 ... slot
//                    23 = 05:01-06:00; positions 168-200 carry no slot
//   ArrayPrecios     6 characters '1'/'0', sale price levels 1-6
//   BoldEncabezados  stored "T" or "F"; read true for T, t, Y or y first
//   NameMenu*        menu permission lists (MenuPermissions.h)
//   FlagTransaccion  exactly 19,778 bytes: 31 option slots of 638 bytes
//                    (shell/core/UserModuleOptions.h); truncated and
//                    rewritten whole on every save

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/core/MenuPermissions.h"
#include "platform/os/ValueTypes.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::config {

class TMenuTempFile;

// The six menu lists of a user, in this order.
enum TMenuModule { mmAdm, mmVenta, mmCompra, mmBanco, mmProdu, mmTaller, kMenuModules };
// "NameMenuADM", "NameMenuVenta", ... by module.
const char* MenuBlobFieldName(int Module);

inline constexpr int kHourGridSize = 201;
inline constexpr int kHourGridSlots = 168;  // 7 days x 24 slots

struct TUserRecord {
  // Written by the users window.
  std::string Nombre;
  int Code = 0;  // the engine's AutoInc; never written
  std::string Descripcion, Ubicacion;
  TDateTime FechaCreacion = 0, FechaCaduca = 0;
  std::string Email;
  std::string Clave;  // stored (scrambled) text
  int Status = 0;     // 0 "Activo", 1 "Inactivo"
  std::string Horario, Jornada;
  bool AccesoUsuario = false;
  std::array<shell::TMenuPermissionArray, kMenuModules> Menus{};
  bool AccesoAdm = false, AccesoVtas = false, AccesoProduc = false, ModificaEstadistica = false, Activar3D = false,
       AllowSystem = false;
  std::vector<std::uint8_t> FlagTransaccion;  // 19,778 bytes
  std::string ArrayPrecios;
  bool FlagMonedas = false, LoadAllTransaction = false;
  std::string DirectorioHtml1;  // the forgotten-key question, as typed
  std::string DirectorioHtml2;  // the answer's stored (scrambled) text
  bool ForcePreview = false, HidePrinter = false, PrinterSetup = false, BoldEncabezados = false,
       ActiveMonedas = false;
  std::string Directorio_Datos, Directorio_Historia, Directorio_Sistema, Directorio_Formas, Directorio_Formatos,
      Directorio_Reportes, Directorio_Local, Grupo, Directorio_Contabilidad, Code_Empresa, Usuario_Princial,
      Directorio_Manager;
  bool AccesoRestaurant = false, MensajesDeTexto = false, AccesoHotel = false, EnabledEmail = false;
  // Written only when a user is included (0).
  int StatusPOS = 0, StatusRep = 0;

  // Kept for the suite's other programs: read, never written here.
  bool ActivarSonido = false, AccesoCompras = false, AccesoBancos = false, AccesoTaller = false,
       ActivarSombra = false;
  std::string Calendario, NameMenuRestaurant, NameMenuRestPOS, FlagTranRestaurant;  // BLOB bytes
  TDateTime LastUpdateFactor = 0;
  std::string Telefonos, Code_Caja;
  Currency Limite = 0;

  bool operator==(const TUserRecord&) const = default;
};

// Reads Table's current record. The menu lists pass through Temp; the
// policy blob gives its first 19,778 bytes (zeros past a shorter blob).
void ReadUserRecord(TTarvelTable& Table, TUserRecord& Record, TMenuTempFile& Temp);

// Writes into Table's current record (in edit or insert state) every field
// the users window writes, in the order of the users table; with Including
// also StatusPOS and StatusRep. The suite's fields and Code are left as
// they are. The companion-program rights are written as the record holds
// them: the window puts the stored values there while their boxes are
// hidden (AccesoRestaurant true for a new user). Does not post. Raises shell::DebugMessages when FlagTransaccion
// is not 19,778 bytes long.
void WriteUserRecord(TTarvelTable& Table, const TUserRecord& Record, bool Including, TMenuTempFile& Temp);

// ---- encodings
// BoldEncabezados as read: true when the first character is T, t, Y or y.
bool ReadBoolText(const std::string& Stored);
// The weekday boxes (Sunday first) take a stored Jornada only when it is 7
// characters long; false (boxes unchanged) otherwise.
bool ApplyStoredWeekdays(const std::string& Stored, std::array<bool, 7>& Boxes);
std::string WeekdaysText(const std::array<bool, 7>& Boxes);
// The window's 201-character grid takes a stored Horario up to its 201st
// character; positions past a shorter text keep what they held.
void ApplyStoredHourGrid(const std::string& Stored, std::string& Grid);
// Position of a weekday's (0 Sunday) hour slot in the grid.
constexpr int HourGridPosition(int Day, int Slot) { return Day * 24 + Slot; }
// The price-level text of six boxes: "000000", then position n '1' when
// level n is checked.
std::string PriceLevelsText(const std::array<bool, 6>& Levels);
// The price levels a profile gives: the right-most six characters of
// "111111" + Stored.
std::string ProfilePriceLevels(const std::string& Stored);

}  // namespace tarvel::config
