#pragma once
// Profiles: a reusable set of rights kept as a record of a profile table
// ("SPerfiles" + ".DAT", same fields and indexes as SUsuarios) in a folder
// the administrator chooses. A profile's Nombre is its name; its Clave is
// a random number in 0..2,147,483,646 as decimal text, set when the
// profile is created (the field is required and unique); it never becomes
// a user's key.
//
// Fields a profile carries, in the order export writes them:
//   DESCRIPCION (export only), STATUS, FECHACADUCA (export only), the six
//   menu lists, UBICACION, EMAIL, Grupo, JORNADA, HORARIO, the fifteen
//   rights AccesoUsuario ... EnabledEmail, ArrayPrecios, FlagTransaccion;
//   Nombre and Clave only when the profile is created.
// A profile never carries the key, the forgotten-key question and answer,
// the creation date, the folders, the accounting company, the main user or
// the companion-program rights.

#include <functional>
#include <string>

#include "app/config/core/MenuBlobs.h"
#include "app/config/core/UserRecord.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::config {

// Export: writes the window's user (Window; its Jornada, Horario and
// ArrayPrecios as the boxes give them) as the profile Name into the open
// profile table. Name is trimmed. When a profile of that name exists,
// ConfirmOverwrite decides ("Sobreescribir el perfil ? "): false leaves it
// and answers false. Otherwise a profile is appended with the name and a
// key drawn by Draw. When ExpiryText (the window's expiry) is not a date,
// the fields after FECHACADUCA down to FlagTransaccion are not written and
// the profile is posted without them. Any error cancels the record and
// raises shell::ErrorMessages "El perfil no puede ser incluido.".
bool ExportProfile(TTarvelTable& Perfiles, const TUserRecord& Window, const std::string& ExpiryText,
                   const std::string& Name, const std::function<bool()>& ConfirmOverwrite,
                   const std::function<int()>& Draw = RandomKeyNumber);

// Import: copies the profile table's current record into the window's
// user: STATUS, the menu lists (through Temp), UBICACION, EMAIL, Grupo,
// JORNADA (only when 7 characters long), HORARIO (into the 201-character
// grid), the fifteen rights, ArrayPrecios (ProfilePriceLevels) and the
// policy array (19,778 bytes from the blob's start). Any error raises
// shell::ErrorMessages "El perfil no puede ser leido.".
void ImportProfile(TTarvelTable& Perfiles, TUserRecord& Window, TMenuTempFile& Temp);

// Opens Perfiles on the profile file named by FilePathText (a path text).
void OpenProfileFile(TTarvelTable& Perfiles, const std::string& FilePathText);

}  // namespace tarvel::config
