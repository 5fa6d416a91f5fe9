/*
 * Prepares the global folder settings and report header texts from the company row at program
 * start, and brings that row up to date from other sources. One source is a text file of folders
 * that is applied once and then deleted; the other is a shared company file whose header and logo
 * replace the local ones when they differ. The loaders read the row the table stands on and write
 * into FolderSettings() and CompanyHeader(). The shared copy opens and closes the tables itself
 * and reloads the header texts after posting.
 */
#include "app/shell/data/CompanyStartup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/shell/core/CompanyFileRules.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

namespace {

// The limit counts Windows-1252 bytes, not UTF-8 ones: 300 letters ñ take 600 bytes in UTF-8 but
// count as 300, and are cut to 255 letters. Text that cannot be converted is returned uncut.
std::string Cut255(const std::string& Utf8) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Utf8, bytes)) return Utf8;
  if (bytes.size() <= 255) return Utf8;
  bytes.resize(255);
  return os::Cp1252ToUtf8(bytes);
}

std::string StartupText(TTarvelTable& t, const char* Name) { return t.FieldByName(Name)->AsString(); }

}  // namespace

// Gives an empty string when the current folder cannot be read or has no path text form. The
// answer follows the process's current folder, so a change of folder between calls changes it.
std::string InstallationFolder() {
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
  // The buffer was sized for the longest path accepted; this drops everything from the terminating
  // zero on.
  cwd.resize(std::strlen(cwd.c_str()));
  std::string text;
  if (!os::PathTextFromNative(cwd, text)) return {};
  return os::WithTrailingDelimiter(os::Cp1252ToUtf8(text));
}

void ReadInitDir(TTarvelTable& Company) {
  // The order of this list is the line order of the file: the third line (k = 2) goes to
  // FE_DIRFORMAS. Moving an entry would send folders to the wrong fields.
  static const char* const kFields[] = {"FE_DIRDATOS",  "FE_DIRHISTORIA", "FE_DIRFORMAS",  "FE_DIRSISTEMA",
                                        "FE_DIRLOCAL",  "FE_DIRREPORTES", "FE_DIRFORMATOS"};
  const std::string path = os::NativePathFromUtf8(InstallationFolder() + kInitDirFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ErrorHandles(std::string("No se puede leer ") + kInitDirFile + " : " + std::strerror(errno));
  std::string line;
  // A file with fewer than seven lines leaves the remaining fields as they were, while a blank
  // line sets its field to empty text.
  for (std::size_t k = 0; std::getline(in, line); ++k) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (k < std::size(kFields)) Company.FieldByName(kFields[k])->SetAsString(os::Cp1252ToUtf8(line));
  }
  // Reaching the end of the file also stops getline, but sets other flags; bad() singles out a
  // real read error, so a half-read file is not deleted.
  if (in.bad()) throw ErrorHandles(std::string("No se puede leer ") + kInitDirFile);
  in.close();
  // Deletion is what makes the file work once: if it stayed, the next start would overwrite the
  // folders again.
  if (!os::DeleteFile(path))
    throw ErrorHandles(std::string("No se puede eliminar ") + kInitDirFile + " : " + std::strerror(errno));
}

void LoadCompanyDirectories(TTarvelTable& Company) {
  TFolderSettings& f = FolderSettings();
  auto folder = [&](const char* Field) { return os::WithTrailingDelimiter(StartupText(Company, Field)); };
  // Each folder is set together with its Empresa copy, and both start from the same text. The
  // values are global, so they replace those of a company loaded earlier.
  f.DirectorioBase.clear();
  f.DirectorioDatos = folder("FE_DIRDATOS");
  f.DirectorioDatosEmpresa = f.DirectorioDatos;
  f.DirectorioDatosSesion = f.DirectorioDatos;
  f.DirectorioHistoria = folder("FE_DIRHISTORIA");
  f.DirectorioHistoriaEmpresa = f.DirectorioHistoria;
  f.DirectorioTablasHistoria = f.DirectorioDatos;
  f.DirectorioFormas = folder("FE_DIRFORMAS");
  f.DirectorioFormasEmpresa = f.DirectorioFormas;
  f.DirectorioSistema = folder("FE_DIRSISTEMA");
  f.DirectorioSistemaEmpresa = f.DirectorioSistema;
  // This one comes from the current folder, not from the row, so a moved installation does not
  // depend on a stored path.
  f.DirectorioPrograma = InstallationFolder();
  f.DirectorioLocal = folder("FE_DIRLOCAL");
  f.DirectorioLocalEmpresa = f.DirectorioLocal;
  f.DirectorioReportes = folder("FE_DIRREPORTES");
  f.DirectorioReportesEmpresa = f.DirectorioReportes;
  f.DirectorioFormatos = folder("FE_DIRFORMATOS");
  f.DirectorioFormatosEmpresa = f.DirectorioFormatos;
  f.DirectorioContabilidad = folder("FE_DIRCONTABILIDAD");
  f.EmpresaActiva = folder("FE_EMPRESAACTIVA");
  f.DirectorioManager = folder("FE_DIRMANAGER");
}

void LoadAddressLines(TTarvelTable& Company) {
  TCompanyHeader& h = CompanyHeader();
  // All lines are cleared first, so a shorter address does not keep the last lines of the previous
  // one.
  for (std::string& line : h.LineasDireccion) line.clear();
  const std::vector<std::string> lines = SplitAddressLines(ReadBlob(Company, "FE_DIRECCION1"));
  // There is no bound check here: the loop relies on SplitAddressLines giving no more lines than
  // LineasDireccion holds.
  for (std::size_t i = 0; i < lines.size(); ++i) h.LineasDireccion[i] = os::Cp1252ToUtf8(lines[i]);
}

// The address lines must be loaded first, because the three header lines are copied from that
// table.
void LoadCompanyHeader(TTarvelTable& Company) {
  LoadAddressLines(Company);
  TCompanyHeader& h = CompanyHeader();
  h.EmpresaDireccion1 = h.LineasDireccion[0];
  h.EmpresaDireccion2 = h.LineasDireccion[1];
  h.EmpresaDireccion3 = h.LineasDireccion[2];
  h.EmpresaTelefonos = Cut255(StartupText(Company, "FE_TELEFONO"));
  h.EmpresaFax = Cut255(StartupText(Company, "FE_TELEFAX"));
  h.EmpresaRif = Cut255(StartupText(Company, "FE_RIF"));
  h.EmpresaNit = Cut255(StartupText(Company, "FE_NIT"));
  h.EmpresaEmail = Cut255(StartupText(Company, "FE_EMAIL"));
  h.EmpresaWeb = Cut255(StartupText(Company, "FE_WEBSITE"));
}

namespace {

// The header fields compared and copied, in order. FE_DIRECCION1 is a
// memo, compared and copied as its bytes.
const char* const kHeaderFields[] = {"FE_DIRECCION1", "FE_TELEFONO", "FE_TELEFAX",
                                     "FE_REPRESENTANTE", "FE_RIF", "FE_NIT",
                                     "FE_EMAIL", "FE_WEBSITE", "FE_LOGOREPORTE"};

// A missing field reads as empty text, so a table without FE_REPRESENTANTE counts as equal to one
// where it is blank.
std::string FieldText(TTarvelTable& t, const char* Name) {
  if (std::strcmp(Name, "FE_DIRECCION1") == 0) return ReadBlob(t, Name);
  data::TField* f = t.FindField(Name);
  return f != nullptr ? f->AsString() : std::string();
}

// A field missing in the target is skipped; one missing in the source blanks the target, or sets
// the logo flag to false.
void CopyField(TTarvelTable& From, TTarvelTable& To, const char* Name) {
  if (std::strcmp(Name, "FE_DIRECCION1") == 0) return WriteBlob(To, Name, ReadBlob(From, Name));
  data::TField* target = To.FindField(Name);
  if (target == nullptr) return;
  data::TField* source = From.FindField(Name);
  if (std::strcmp(Name, "FE_LOGOREPORTE") == 0)
    target->SetAsBoolean(source != nullptr && source->AsBoolean());
  else
    target->SetAsString(source != nullptr ? source->AsString() : std::string());
}

}  // namespace

void SyncSharedCompanyHeader(TSistemaFiles& Files, ILogoControl& Imager, const std::string& Folder) {
  if (Folder.empty()) return;
  const std::string sharedFolder = os::WithTrailingDelimiter(Folder);
  // Both early returns come before any table is opened, so there is nothing to close on these
  // paths.
  if (!os::FileExists(os::NativePathFromUtf8(sharedFolder + "SEmpresas.Dat"))) return;
  auto shared = std::make_unique<TTarvelTable>(nullptr);
  TTarvelTable& company = *Files.FE_EMPRESA;
  try {
    Files.EmpresaOpenFiles();
    shared->SetDatabaseName(sharedFolder);
    shared->SetTableName("SEmpresas.Dat");
    shared->Open();
    company.First();
    shared->First();
    bool copyFields = false;
    for (const char* name : kHeaderFields) {
      // One difference settles it, since all the fields are then copied together.
      if (FieldText(company, name) != FieldText(*shared, name)) {
        copyFields = true;
        break;
      }
    }
    const std::string sharedLogo = ReadBlob(*shared, "FE_LOGO");
    const bool copyLogo = ReadBlob(company, "FE_LOGO").size() != sharedLogo.size();
    // The picture is loaded into the control before Edit, so a failure to load it leaves the
    // company row untouched.
    if (copyLogo) Files.LoadBlobImage(shared->FieldByName("FE_LOGO"), Imager);
    if (copyFields || copyLogo) {
      company.Edit();
      try {
        if (copyFields)
          for (const char* name : kHeaderFields) CopyField(*shared, company, name);
        // The bytes saved are those the control hands back. An empty shared logo, or a control
        // without a picture, empties the company's logo.
        if (copyLogo)
          WriteBlob(company, "FE_LOGO",
                    Imager.HasPicture() && !sharedLogo.empty() ? Imager.PictureStream() : std::string());
        company.Post();
      } catch (...) {
        company.Cancel();
        throw;
      }
      LoadCompanyHeader(company);
      // LoadCompanyHeader does not set the representative, so it is refreshed here, when the table
      // has that field.
      if (data::TField* f = company.FindField("FE_REPRESENTANTE"))
        CompanyHeader().EmpresaRepresentante = Cut255(f->AsString());
    }
  } catch (...) {
    // The opening calls are inside the try too, so a shared table that fails to open still leaves
    // the company table closed.
    shared->Close();
    Files.EmpresaCloseFiles();
    throw;
  }
  shared->Close();
  Files.EmpresaCloseFiles();
}

}  // namespace tarvel::shell
