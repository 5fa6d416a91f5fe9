/*
 * Moves one company row between the engine table and a TCompanyRecord, reaching each field by
 * name. Plain text passes through as it is, memo fields are converted between Windows-1252 and
 * UTF-8, and the logo travels as raw bytes. The two server passwords are unscrambled on the way in
 * and scrambled on the way out, with the key taken from DataSettings() at the moment of the call.
 * Reading uses whatever row the table stands on, while saving looks up its own row by code and
 * either posts the whole row or cancels the edit.
 */
#include "app/shell/data/CompanyRecord.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {

std::string ScrambleStoredKey(const std::string& Typed) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Typed, bytes)) throw EConvertError("El texto contiene caracteres no válidos.");
  // The cut comes after the conversion, when one character is one byte; cutting the UTF-8 text
  // instead could split an accented letter.
  if (bytes.size() > 255) bytes.resize(255);
  // Scrambling can yield byte values outside plain ASCII, so the result is turned back into UTF-8
  // text before it goes into the field.
  return os::Cp1252ToUtf8(DigitKeyScramble(1, bytes, DataSettings().ClaveEncriptacion));
}

// Multiplier 255 undoes multiplier 1 under the same key, so a password must be read with the
// ClaveEncriptacion it was stored under. Unlike the writer, this does not raise on text without a
// Windows-1252 form: it gives an empty password, so the rest of the row can still be read.
std::string UnscrambleStoredKey(const std::string& Stored) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Stored, bytes)) return std::string();
  if (bytes.size() > 255) bytes.resize(255);
  return os::Cp1252ToUtf8(DigitKeyScramble(255, bytes, DataSettings().ClaveEncriptacion));
}

namespace {

std::string Text(TTarvelTable& t, const char* Name) { return t.FieldByName(Name)->AsString(); }
// Memo fields keep Windows-1252 text in their BLOB.
std::string Memo(TTarvelTable& t, const char* Name) { return os::Cp1252ToUtf8(ReadBlob(t, Name)); }
// The conversion is checked before the BLOB is touched, so refused text leaves the memo's old
// bytes in place.
void SetMemo(TTarvelTable& t, const char* Name, const std::string& Value) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Value, bytes)) throw EConvertError("El texto contiene caracteres no válidos.");
  WriteBlob(t, Name, bytes);
}
std::string OptionalText(TTarvelTable& t, const char* Name) {
  data::TField* f = t.FindField(Name);
  return f != nullptr ? f->AsString() : std::string();
}
// A value for a field the table lacks is dropped silently; the caller gets no sign of it.
void SetOptional(TTarvelTable& t, const char* Name, const std::string& Value) {
  if (data::TField* f = t.FindField(Name)) f->SetAsString(Value);
}

}  // namespace

// The table is not moved here, so the caller must have it open and on the wanted row.
void ReadCompanyRecord(TTarvelTable& t, TCompanyRecord& r) {
  r.Codigo = Text(t, "FE_CODIGO");
  r.Descripcion = Text(t, "FE_DESCRIPCION");
  r.Siglas = Text(t, "FE_SIGLAS");
  r.Nit = Text(t, "FE_NIT");
  r.Rif = Text(t, "FE_RIF");
  r.Direccion1 = Memo(t, "FE_DIRECCION1");
  r.Direccion2 = Memo(t, "FE_DIRECCION2");
  r.Telefono = Text(t, "FE_TELEFONO");
  r.Telefax = Text(t, "FE_TELEFAX");
  r.Email = Text(t, "FE_EMAIL");
  r.Website = Text(t, "FE_WEBSITE");
  r.Representante = OptionalText(t, "FE_REPRESENTANTE");
  r.RifRepresentante = OptionalText(t, "FE_RIFREPRESENTANTE");
  r.DirEmpresa = OptionalText(t, "FE_DIREMPRESA");
  r.LogoReporte = t.FieldByName("FE_LOGOREPORTE")->AsBoolean();
  // The picture is binary and skips the code page conversion that Memo applies, which would alter
  // its bytes.
  r.Logo = ReadBlob(t, "FE_LOGO");
  r.DirLocal = Text(t, "FE_DIRLOCAL");
  r.DirDatos = Text(t, "FE_DIRDATOS");
  r.DirHistoria = Text(t, "FE_DIRHISTORIA");
  r.DirFormas = Text(t, "FE_DIRFORMAS");
  r.DirSistema = Text(t, "FE_DIRSISTEMA");
  r.DirFormatos = Text(t, "FE_DIRFORMATOS");
  r.DirReportes = Text(t, "FE_DIRREPORTES");
  r.DirContabilidad = Text(t, "FE_DIRCONTABILIDAD");
  r.EmpresaActiva = Text(t, "FE_EMPRESAACTIVA");
  r.DirManager = Text(t, "FE_DIRMANAGER");
  r.TipoConexion = t.FieldByName("FE_TIPOCONEXION")->AsBoolean();
  r.HostName = Text(t, "FE_HOSTNAME");
  r.MainIP = Text(t, "FE_MAINIP");
  r.MainPort = t.FieldByName("FE_MAINPORT")->AsInteger();
  r.AdminIP = Text(t, "FE_ADMINIP");
  r.AdminPort = t.FieldByName("FE_ADMINPORT")->AsInteger();
  r.TimeOut = t.FieldByName("FE_TIMEOUT")->AsInteger();
  r.ActivePing = t.FieldByName("FE_ACTIVEPING")->AsBoolean();
  r.PingInterval = t.FieldByName("FE_PINGINTERVAL")->AsInteger();
  r.Compression = t.FieldByName("FE_COMPRESSION")->AsInteger();
  r.UserBD = Text(t, "FE_USERBD");
  r.PasswordBD = UnscrambleStoredKey(Text(t, "FE_PASSWORDBD"));
  r.UserADM = Text(t, "FE_USERADM");
  r.PasswordADM = UnscrambleStoredKey(Text(t, "FE_PASSWORDADM"));
}

// Refresh comes before the search so that the row is looked up in current data. The false return
// happens before Edit, so there is no edit to cancel on that path.
bool SaveCompanyRecord(TTarvelTable& t, const TCompanyRecord& r) {
  t.Refresh();
  if (!t.Locate("FE_CODIGO", data::TVariant::FromString(r.Codigo), 0)) return false;
  t.Edit();
  try {
    auto s = [&](const char* f, const std::string& v) { t.FieldByName(f)->SetAsString(v); };
    auto i = [&](const char* f, int v) { t.FieldByName(f)->SetAsInteger(v); };
    t.FieldByName("FE_STATUS")->SetAsBoolean(false);
    s("FE_DESCRIPCION", r.Descripcion);
    s("FE_SIGLAS", r.Siglas);
    s("FE_NIT", r.Nit);
    s("FE_RIF", r.Rif);
    SetMemo(t, "FE_DIRECCION1", r.Direccion1);
    SetMemo(t, "FE_DIRECCION2", r.Direccion2);
    s("FE_TELEFONO", r.Telefono);
    s("FE_TELEFAX", r.Telefax);
    s("FE_EMAIL", r.Email);
    s("FE_WEBSITE", r.Website);
    s("FE_DIRLOCAL", r.DirLocal);
    s("FE_DIRDATOS", r.DirDatos);
    s("FE_DIRHISTORIA", r.DirHistoria);
    s("FE_DIRFORMAS", r.DirFormas);
    s("FE_DIRSISTEMA", r.DirSistema);
    s("FE_DIRFORMATOS", r.DirFormatos);
    s("FE_DIRREPORTES", r.DirReportes);
    s("FE_DIRCONTABILIDAD", r.DirContabilidad);
    s("FE_EMPRESAACTIVA", r.EmpresaActiva);
    s("FE_DIRMANAGER", r.DirManager);
    SetOptional(t, "FE_REPRESENTANTE", r.Representante);
    SetOptional(t, "FE_RIFREPRESENTANTE", r.RifRepresentante);
    t.FieldByName("FE_TIPOCONEXION")->SetAsBoolean(r.TipoConexion);
    s("FE_HOSTNAME", r.HostName);
    i("FE_MAINPORT", r.MainPort);
    s("FE_MAINIP", r.MainIP);
    i("FE_ADMINPORT", r.AdminPort);
    s("FE_ADMINIP", r.AdminIP);
    i("FE_TIMEOUT", r.TimeOut);
    t.FieldByName("FE_ACTIVEPING")->SetAsBoolean(r.ActivePing);
    i("FE_PINGINTERVAL", r.PingInterval);
    i("FE_COMPRESSION", r.Compression);
    s("FE_USERADM", r.UserADM);
    // This raises EConvertError for a password with no Windows-1252 form; the handler below then
    // cancels the fields already set in this edit.
    s("FE_PASSWORDADM", ScrambleStoredKey(r.PasswordADM));
    s("FE_USERBD", r.UserBD);
    s("FE_PASSWORDBD", ScrambleStoredKey(r.PasswordBD));
    t.FieldByName("FE_LOGOREPORTE")->SetAsBoolean(r.LogoReporte);
    // An empty Logo empties the stored picture, so a caller that wants to keep it must pass the
    // bytes it read.
    WriteBlob(t, "FE_LOGO", r.Logo);
    t.Post();
  } catch (...) {
    // Without the cancel, a failure halfway would leave the table in edit state with a partly
    // filled row.
    t.Cancel();
    throw;
  }
  return true;
}

}  // namespace tarvel::shell
