#pragma once
// Program-wide settings of the data modules: how the company's tables are
// reached (local folders or a database server), the lock settings handed
// to the main session, the names of the server's databases, and the two
// secrets the suite shares between the company file window and the
// connection set-up (the digit scrambler's key and the remote encryption
// password). Each holds its initial value until the Part of the program
// that owns it writes it.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "app/shell/core/InstallationValues.h"

namespace tarvel::shell {

struct TDataSettings {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TDataSettings();
  TDataSettings(const TDataSettings&);
  TDataSettings(TDataSettings&&) noexcept;
  TDataSettings& operator=(const TDataSettings&);
  TDataSettings& operator=(TDataSettings&&) noexcept;
  ~TDataSettings();

  // True while the company is reached through a database server; set by
  // TSistemaFiles::Connect, read by OpenTable and many windows.
  bool ConexionRemota = false;
  // The Exclusive value OpenTable gives every table; windows set it around
  // opening a table they need alone and clear it again.
  bool AperturaExclusiva = false;
  std::uint8_t ReintentosBloqueo = 15;   // session lock retry count
  std::uint16_t EsperaBloqueo = 100;     // session lock wait time (ms)
  bool ForzarEscritura = false;          // session force buffer flush
  // The server's databases bound in remote mode.
  std::string BaseDatosRemota = "k7DataBase";          // data and history
  std::string BaseDatosConfigRemota = "k7FileConfig";
  std::string BaseDatosAnulacionesRemota = "k7Anulaciones";
  std::string BaseDatosHistCajaRemota = "k7HistCaja";
  // The seven-digit key of DigitKeyScramble for users' keys and the
  // company record's stored server passwords. Other programs of the suite
  // read the same records, so every reader and writer uses this one value.
  double ClaveEncriptacion = 4718263;
  // The remote encryption password of the main session and of the company
  // window's configuration session (twelve characters: four capitals and
  // eight digits). The database server must be configured with the same.
  std::string ClaveRemota = "QKZT20481736";
  // Session values the log-in sets that the cost records read (tax 1's
  // switch is CommonSettings().Tax1Active, the reference currency's factor
  // SessionSettings().FactorMonedaReferencia).
  bool ActivarImpuesto2 = false;  // ACTIVAR_IMPUESTO2
  // The system parameters' composite-items and import-worksheet options
  // (the operation lines offer parts and worksheets by them).
  bool CompuestosActivos = true;
  bool PlanillaImportacion = false;
};
TDataSettings& DataSettings();

// The company's header texts for reports and captions, set at start-up
// from the company record (report texts of at most 255 characters, address
// lines of at most 100), and the installation's own name, initials, module
// title and version.
struct TCompanyHeader {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TCompanyHeader();
  TCompanyHeader(const TCompanyHeader&);
  TCompanyHeader(TCompanyHeader&&) noexcept;
  TCompanyHeader& operator=(const TCompanyHeader&);
  TCompanyHeader& operator=(TCompanyHeader&&) noexcept;
  ~TCompanyHeader();

  std::string NombreEmpresa = kInstallation.NombreEmpresa;
  std::string SiglasEmpresa = kInstallation.SiglasEmpresa;
  std::string TituloModulo = kInstallation.TituloModulo;
  std::string VersionMayor = kInstallation.VersionMayor;
  int VersionMenor = kInstallation.VersionMenor;
  std::string SufijoVersion = kInstallation.SufijoVersion;  // the build suffix
  std::string EmpresaDireccion1 = "Direccion";
  std::string EmpresaDireccion2 = "Direccion";
  std::string EmpresaDireccion3 = "Direccion";
  std::string EmpresaTelefonos = "Telefonos";
  std::string EmpresaFax = "Fax No. ";
  std::string EmpresaRepresentante = "Representante";
  std::string EmpresaRif, EmpresaNit, EmpresaEmail, EmpresaWeb;
  std::string LineasDireccion[5];  // the address line table
};
TCompanyHeader& CompanyHeader();

// The accounting format cache of TSistemaFiles::GetAccountFormat is the
// mask that FormatAccountCode reads (CommonSettings().AccountCodeMask);
// the log-in empties it.
std::string& FormatoCuentaContable();

}  // namespace tarvel::shell
