#pragma once
// The company record: the first row of the company file ("Sempresas" +
// ".DAT" in the program folder) with the company's header data, its ten
// folders and how its data are reached (local folders or a database
// server).
//
// The program declares no structure for the company table: every field is
// reached by name. The optional fields (FE_REPRESENTANTE,
// FE_RIFREPRESENTANTE, FE_DIREMPRESA) may be missing from a company file;
// readers and writers look them up first and skip them when absent.
//
// The two stored server passwords never hold the typed text: the writer
// cuts the typed password to 255 characters and scrambles it with
// DigitKeyScramble (multiplier 1) under the suite's key
// (DataSettings().ClaveEncriptacion); readers reverse it (multiplier 255).
// The scrambled bytes are kept in the text field as Windows-1252
// characters, so they round-trip byte for byte.

#include <string>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// A typed key or password (UTF-8) in its stored form: its Windows-1252
// bytes cut to 255, scrambled, as the field's text. Raises EConvertError
// for text with no Windows-1252 form.
std::string ScrambleStoredKey(const std::string& Typed);
// The typed text of a stored form (the stored text cut to 255 characters,
// unscrambled).
std::string UnscrambleStoredKey(const std::string& Stored);

struct TCompanyRecord {
  std::string Codigo, Descripcion, Siglas, Nit, Rif, Direccion1, Direccion2, Telefono, Telefax, Email, Website;
  std::string Representante, RifRepresentante;  // optional fields
  std::string DirEmpresa;                        // optional
  bool LogoReporte = false;
  std::string Logo;  // the picture's own bytes; empty: no logo
  // Folders as stored (no delimiter added).
  std::string DirLocal, DirDatos, DirHistoria, DirFormas, DirSistema, DirFormatos, DirReportes, DirContabilidad,
      EmpresaActiva, DirManager;
  // Database server connection.
  bool TipoConexion = false;
  std::string HostName, MainIP, AdminIP;
  int MainPort = 0, AdminPort = 0, TimeOut = 0, PingInterval = 0, Compression = 0;
  bool ActivePing = false;
  std::string UserBD, UserADM;
  std::string PasswordBD, PasswordADM;  // the typed (unscrambled) passwords
};

// The current row of the company table in Record; optional fields that the
// table lacks are left empty.
void ReadCompanyRecord(TTarvelTable& Table, TCompanyRecord& Record);

// Saves Record into the row whose FE_CODIGO is Record.Codigo, in the
// order of the company window: FE_STATUS false, the header fields, the
// folders as typed, the optional fields when present, the connection
// fields with the passwords scrambled, FE_LOGOREPORTE, then FE_LOGO
// truncated and rewritten. False (and nothing changed) when no row has
// that code.
bool SaveCompanyRecord(TTarvelTable& Table, const TCompanyRecord& Record);

}  // namespace tarvel::shell
