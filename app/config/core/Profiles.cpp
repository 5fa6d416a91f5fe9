/*
 * Copies a user's rights, menus, schedule, price levels and policy array between a record in
 * memory and a row of a profile table. ExportProfile finds the row by name or appends one, fills
 * it and posts once at the end. ImportProfile reads the row the table stands on, so the caller
 * must open the table and position it first. Both walk the same list of rights, and both replace
 * an exception raised on the way with one general message.
 */
#include "app/config/core/Profiles.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::config {
namespace {

// The fifteen rights a profile carries, in export order, with their place
// in the record.
struct TRight {
  const char* Field;
  bool TUserRecord::*Member;
};
// BoldEncabezados is kept as text, not as a boolean field. Both loops pick it out by this exact
// name, so a change here must be made there too.
const TRight kRights[] = {
    {"AccesoUsuario", &TUserRecord::AccesoUsuario},
    {"AccesoAdm", &TUserRecord::AccesoAdm},
    {"ModificaEstadistica", &TUserRecord::ModificaEstadistica},
    {"Activar3D", &TUserRecord::Activar3D},
    {"AccesoProduc", &TUserRecord::AccesoProduc},
    {"AllowSystem", &TUserRecord::AllowSystem},
    {"FlagMonedas", &TUserRecord::FlagMonedas},
    {"ActiveMonedas", &TUserRecord::ActiveMonedas},
    {"LoadAllTransaction", &TUserRecord::LoadAllTransaction},
    {"AccesoVtas", &TUserRecord::AccesoVtas},
    {"ForcePreview", &TUserRecord::ForcePreview},
    {"HidePrinter", &TUserRecord::HidePrinter},
    {"PrinterSetUp", &TUserRecord::PrinterSetup},
    {"BoldEncabezados", &TUserRecord::BoldEncabezados},
    {"EnabledEmail", &TUserRecord::EnabledEmail},
};

// False when the text does not parse or its parts do not form a date; the encoding is tried only
// after a successful parse.
bool TextToDate(const std::string& Text, TDateTime& Date) {
  int y = 0, m = 0, d = 0;
  return shell::TryStrToDate(Text, y, m, d) && TryEncodeDate(y, m, d, Date);
}

}  // namespace

// Returns false only when the overwrite is declined; failures throw. Draw is called for a new row
// only.
bool ExportProfile(TTarvelTable& p, const TUserRecord& w, const std::string& ExpiryText, const std::string& Name,
                   const std::function<bool()>& ConfirmOverwrite, const std::function<int()>& Draw) {
  // The trimmed name serves both the lookup and the new row, so a later export under the same name
  // finds it.
  const std::string name = shell::Utf8::Trim(Name);
  bool created = false;
  try {
    if (p.Locate("Nombre", data::TVariant::FromString(name), 0)) {
      // Asked before Edit, so declining leaves the row untouched.
      if (!ConfirmOverwrite()) return false;
      p.Edit();
    } else {
      p.Append();
      created = true;
    }
    p.FieldByName("DESCRIPCION")->SetAsString(w.Descripcion);
    p.FieldByName("STATUS")->SetAsInteger(w.Status);
    TDateTime expiry = 0;
    // The expiry date governs this whole block: with a text that is no date, just the description
    // and status are written, plus name and Clave on a new row.
    if (TextToDate(ExpiryText, expiry)) {
      p.FieldByName("FECHACADUCA")->SetAsDateTime(expiry);
      for (int m = 0; m < kMenuModules; ++m) WriteMenuBlob(w.Menus[m], p, MenuBlobFieldName(m), nullptr);
      p.FieldByName("UBICACION")->SetAsString(w.Ubicacion);
      p.FieldByName("EMAIL")->SetAsString(w.Email);
      p.FieldByName("Grupo")->SetAsString(w.Grupo);
      p.FieldByName("JORNADA")->SetAsString(w.Jornada);
      p.FieldByName("HORARIO")->SetAsString(w.Horario);
      for (const TRight& r : kRights) {
        if (std::string(r.Field) == "BoldEncabezados")
          p.FieldByName(r.Field)->SetAsString(w.*r.Member ? "T" : "F");
        else
          p.FieldByName(r.Field)->SetAsBoolean(w.*r.Member);
      }
      p.FieldByName("ArrayPrecios")->SetAsString(w.ArrayPrecios);
      // Exactly 31 slots of 638 bytes are accepted. The exception is caught below, so the caller
      // gets the general message and the row is cancelled.
      if (w.FlagTransaccion.size() != static_cast<std::size_t>(shell::kPolicyBufferSize))
        throw shell::DebugMessages("El arreglo de políticas no tiene 19778 bytes.");
      shell::WriteBlob(p, "FlagTransaccion", std::string(w.FlagTransaccion.begin(), w.FlagTransaccion.end()));
    }
    // An overwritten profile keeps its Nombre and Clave.
    if (created) {
      p.FieldByName("Nombre")->SetAsString(name);
      p.FieldByName("Clave")->SetAsString(std::to_string(Draw()));
    }
    p.Post();
  } catch (...) {
    // Cancels only a row that is being edited or inserted; a failure in Locate leaves nothing to
    // undo.
    if (p.State() == data::TDataSetState::dsEdit || p.State() == data::TDataSetState::dsInsert) p.Cancel();
    throw shell::ErrorMessages("El perfil no puede ser incluido.");
  }
  return true;
}

// Values go into w one at a time, so a failure part way leaves the earlier ones in place. The
// profile's description and expiry date are not read, and the user keeps their own.
void ImportProfile(TTarvelTable& p, TUserRecord& w, TMenuTempFile& Temp) {
  try {
    w.Status = p.FieldByName("STATUS")->AsInteger();
    for (int m = 0; m < kMenuModules; ++m) ReadMenuBlob(p, MenuBlobFieldName(m), w.Menus[m], Temp);
    w.Ubicacion = p.FieldByName("UBICACION")->AsString();
    w.Email = p.FieldByName("EMAIL")->AsString();
    w.Grupo = p.FieldByName("Grupo")->AsString();
    const std::string weekdays = p.FieldByName("JORNADA")->AsString();
    // A text of any other length is ignored and the user's own Jornada stays.
    if (weekdays.size() == 7) w.Jornada = weekdays;
    ApplyStoredHourGrid(p.FieldByName("HORARIO")->AsString(), w.Horario);
    for (const TRight& r : kRights) {
      if (std::string(r.Field) == "BoldEncabezados")
        w.*r.Member = ReadBoolText(p.FieldByName(r.Field)->AsString());
      else
        w.*r.Member = p.FieldByName(r.Field)->AsBoolean();
    }
    w.ArrayPrecios = ProfilePriceLevels(p.FieldByName("ArrayPrecios")->AsString());
    std::string policies = shell::ReadBlob(p, "FlagTransaccion");
    // Pads a short blob with zeros and cuts a long one, so the array always has the full size that
    // TPolicySlot and ExportProfile insist on.
    policies.resize(shell::kPolicyBufferSize, '\0');
    w.FlagTransaccion.assign(policies.begin(), policies.end());
  } catch (...) {
    throw shell::ErrorMessages("El perfil no puede ser leido.");
  }
}

// The name is changed only while the table is closed, so whatever p had open before is given up.
void OpenProfileFile(TTarvelTable& p, const std::string& FilePathText) {
  p.Close();
  p.SetTableName(FilePathText);
  p.Open();
}

}  // namespace tarvel::config
