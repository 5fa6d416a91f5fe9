/*
 * Decides what the company file window should accept, select or report, and hands the answer back
 * as a value or text for the caller to show. Apart from the shared folder settings, which are only
 * read, the functions work on their arguments. Whether a file or folder exists is asked through a
 * function the caller passes in, and a rejected folder falls back to the company folder chosen by
 * tag.
 */
#include "app/shell/core/CompanyFileRules.h"

#include "app/shell/core/ShellSettings.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

std::vector<std::string> SplitAddressLines(const std::string& Address) {
  const std::string data = Address.substr(0, kAddressReadLimit);
  std::vector<std::string> lines;
  // Lines after the fifth are dropped silently, though the loop still reads to the end.
  auto store = [&](const std::string& line) {
    if (static_cast<int>(lines.size()) < kAddressLineCount) lines.push_back(line.substr(0, kAddressLineLength));
  };
  std::string line;
  // One CR or LF anywhere in the part read turns wrapping off for the whole text. With LF alone
  // nothing ends a line, so "a\nb" becomes the single line "ab".
  const bool wrap = data.find_first_of("\r\n") == std::string::npos;
  for (char c : data) {
    if (wrap) {
      if (static_cast<int>(line.size()) >= kAddressWrapLength) {
        store(line);
        line.clear();
      }
      line += c;
    } else if (c == '\r') {
      // An empty line between two CRs is kept and uses up one of the five places.
      store(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) store(line);
  return lines;
}

int ReselectIndex(const std::vector<std::string>& List, const std::string& RememberedName, int RememberedIndex) {
  if (List.empty()) return -1;
  // Whichever match stands first wins: with the name at 3 and the remembered position 1, the
  // result is 1.
  for (int i = 0; i < static_cast<int>(List.size()); ++i)
    if (i == RememberedIndex || os::SameNameIgnoringCase(List[i], RememberedName)) return i;
  return static_cast<int>(List.size()) - 1;
}

const std::vector<std::string>& ProtectedDatabaseNames() {
  static const std::vector<std::string> names{"k7DataBase",     "k7FileConfig",  "k7Historia",
                                              "k7Contabilidad", "k7Anulaciones", "k7HistCaja"};
  return names;
}

bool IsProtectedDatabase(const std::string& Name) {
  for (const std::string& p : ProtectedDatabaseNames())
    if (os::SameNameIgnoringCase(p, Name)) return true;
  return false;
}

std::string ProtectedDatabaseMessage(const std::string& Name) {
  return "La base de datos <" + Name + "> no puede ser removida.";
}

namespace {
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

TUserSaveCheck CheckServerUser(bool Including, const std::string& Name, const std::string& Password,
                               const std::string& Confirmation) {
  if (Trimmed(Name).empty()) return TUserSaveCheck::Incomplete;
  // Both fields must be empty. On an edit, a confirmation typed without a password is therefore
  // reported as incomplete, not as a mismatch.
  const bool keepStored = !Including && Password.empty() && Confirmation.empty();
  if (!keepStored && Trimmed(Password).empty()) return TUserSaveCheck::Incomplete;
  if (Confirmation != Password) return TUserSaveCheck::PasswordMismatch;
  return TUserSaveCheck::Ok;
}

std::string CompanyFolderByTag(int Tag) {
  const TFolderSettings& f = FolderSettings();
  switch (Tag) {
    case 0: return f.DirectorioLocalEmpresa;
    case 1: return f.DirectorioDatosEmpresa;
    case 2: return f.DirectorioHistoriaEmpresa;
    case 3: return f.DirectorioFormasEmpresa;
    case 4: return f.DirectorioSistemaEmpresa;
    case 5: return f.DirectorioFormatosEmpresa;
    case 6: return f.DirectorioReportesEmpresa;
    default: return {};
  }
}

TFolderCheck CheckFolderField(const std::string& Typed, int Tag,
                              const std::function<bool(const std::string&)>& FolderExists) {
  if (Typed.empty() || FolderExists(Typed)) return {Typed, std::nullopt};
  std::string fallback = CompanyFolderByTag(Tag);
  // For an unknown tag the fallback is already empty, so the field ends empty whatever the answer
  // is.
  if (!FolderExists(fallback)) fallback.clear();
  return {fallback, "El directorio especificado como directorio \rde trabajo " + Typed + " no existe"};
}

std::string ElectronicInvoiceProblems(const std::string& Aprobacion, const std::string& CerFile,
                                      const std::string& KeyFile, const std::string& KeySat,
                                      const std::function<bool(const std::string&)>& FileExists) {
  std::vector<std::string> problems;
  const std::string fiscal = FolderSettings().DirectorioDatos + "FISCAL\\";
  if (Aprobacion.empty()) problems.push_back("No existe número de aprobación asignado.");
  // The empty name is tested first, because the path would otherwise be the folder itself.
  if (CerFile.empty() || !FileExists(fiscal + CerFile)) problems.push_back("No existe el archivo .Cer");
  if (KeyFile.empty() || !FileExists(fiscal + KeyFile)) problems.push_back("No existe el archivo .Key");
  if (KeySat.empty()) problems.push_back("No existe clave SAT asignada.");
  std::string text;
  // The CR goes only between lines, so an empty result means that nothing was missing.
  for (const std::string& p : problems) text += (text.empty() ? "" : "\r") + p;
  return text;
}

}  // namespace tarvel::shell
