/*
 * Prepares the company data through the FE_EMPRESA table of the central data module. The table's
 * first row feeds FolderSettings() and CompanyHeader(), the shared state filled here, and the
 * table is closed again before the function returns or passes an error on. The shared company file
 * is looked at last, once the own table is closed.
 */
#include "app/shell/ui/StartupDataCheck.h"

#include "app/shell/core/InstallationValues.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::shell {

void ShowCompanyFileAtStartup() {
  ui::TFormPtr<TConfigMainForm> form(ui::TForm::Create<TConfigMainForm>(nullptr));
  // Set before ShowModal(), which returns only after the window has closed.
  form->FStartupMode = true;
  form->ShowModal();
}

bool StartupDataCheck(ILogoControl& Imager) {
  TSistemaFiles& files = *SistemaFiles();
  const std::string installation = InstallationFolder();
  FolderSettings().DirectorioPrograma = installation;
  if (!os::FileExists(os::NativePathFromUtf8(installation + "Sempresas" + FolderSettings().ExtensionTabla)))
    return false;
  files.EmpresaOpenFiles();
  TTarvelTable& company = *files.FE_EMPRESA;
  std::string sharedFolder;
  try {
    if (company.RecordCount() == 0) {
      files.EmpresaCloseFiles();
      return false;
    }
    company.First();
    files.LoadBlobImage(company.FieldByName("FE_LOGO"), Imager);
    if (os::FileExists(os::NativePathFromUtf8(installation + kInitDirFile))) {
      company.Edit();
      // A failure while reading or posting cancels the edit first; the outer handler then closes
      // the table and passes the error on.
      try {
        ReadInitDir(company);
        company.Post();
      } catch (...) {
        company.Cancel();
        throw;
      }
    }
    LoadCompanyDirectories(company);
    const TFolderSettings& f = FolderSettings();
    // Plain joining works because the loaded folder ends in a delimiter: "Empre001\Data" in the
    // row gives "Empre001\Data\" here.
    if (!os::FileExists(os::NativePathFromUtf8(f.DirectorioDatos + "Susuarios" + f.ExtensionTabla))) {
      ui::MessageDlg(std::string(kFoldersNotSetMessage), ui::TMsgDlgType::mtInformation, ui::mbOK);
      files.EmpresaCloseFiles();
      ShowCompanyFileAtStartup();
      // The window leaves the company table open on the row it showed.
      if (!company.Active()) files.EmpresaOpenFiles();
      company.First();
      LoadCompanyDirectories(company);
    }
    LoadCompanyHeader(company);
    TCompanyHeader& h = CompanyHeader();
    h.TituloModulo = kInstallation.TituloModulo;
    h.VersionMayor = kInstallation.VersionMayor;
    h.VersionMenor = kInstallation.VersionMenor;
    h.SufijoVersion = kInstallation.SufijoVersion;
    // Copied while the row is still open, for use after the close; a table without this field
    // leaves the text empty.
    if (data::TField* f = company.FindField("FE_DIREMPRESA")) sharedFolder = f->AsString();
  } catch (...) {
    files.EmpresaCloseFiles();
    throw;
  }
  files.EmpresaCloseFiles();
  SyncSharedCompanyHeader(files, Imager, sharedFolder);
  return true;
}

}  // namespace tarvel::shell
