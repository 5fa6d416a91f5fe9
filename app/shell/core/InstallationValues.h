#pragma once
// The installation's own values: the company name and initials shown in
// the main window's caption, the about box and the company file window,
// the module title and the program version. They are set once here; the
// start-up texts (CompanyHeader()) start from them and the demo company's
// row carries the same name and initials.

namespace tarvel::shell {

struct TInstallationValues {
  const char* NombreEmpresa;
  const char* SiglasEmpresa;
  const char* TituloModulo;
  const char* VersionMayor;
  int VersionMenor;
  const char* SufijoVersion;  // the short build suffix
};

inline constexpr TInstallationValues kInstallation{
    "Empresa de Demostración", "DEMO", "Sistema Administrativo", "10.1", 0, "a"};

}  // namespace tarvel::shell
