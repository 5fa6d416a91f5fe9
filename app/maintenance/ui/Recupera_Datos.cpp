/*
 * Turns the choices of the restore dialog into one run of the TRecuperaFiles progress window.
 * InitFolders proposes the folders, FolderEditExit checks a target when its edit is left, and
 * Start fills the window's fields, runs it and copies its outcome into FRecuperado.
 */
#include "app/maintenance/ui/Recupera_Datos.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/core/OwnTablesClosed.h"
#include "app/maintenance/ui/RecuperaFiles.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "ui_Recupera_Datos.h"

namespace tarvel::maintenance {

TRecupera_Datos::TRecupera_Datos(QWidget* owner) : TBackupDialog(owner), ui(std::make_unique<Ui::Recupera_Datos>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BindControls();
}

TRecupera_Datos::~TRecupera_Datos() = default;

void TRecupera_Datos::InitFolders() {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  SetUpperText(ui->Directorio_Source, "A:\\");
  SetUpperText(ui->Directorio_Target, folders.DirectorioBase + folders.DirectorioDatos);
}

void TRecupera_Datos::FolderEditExit(QLineEdit* Edit) {
  TBackupDialog::FolderEditExit(Edit);
  // Only the target is tested; a source on A: or B: is the normal case of a restore from disks.
  if (Edit == ui->Directorio_Target && IsDiskDrive(DriveLetterOf(Edit->text().toStdString())))
    throw shell::ErrorHandles("Los datos no pueden ser recuperados en la unidad especificada");
}

void TRecupera_Datos::Start(const std::string& Source, const std::string& Target, const std::string& Date) {
  // None of our files there may hold the share lock a restored file needs.
  TOwnTablesClosed closed({Target});
  // closed is destroyed when Start returns, so the tables stay closed for the whole run, also if
  // it throws. Patron is left at its default, "*.*".
  RunProgressWindow(
      this, RecuperaFilesWindow(),
      [&](TRecuperaFiles& restorer) {
        restorer.DirOrigen = Source;
        restorer.DirDestino = Target;
        restorer.Identificacion = Date;
        restorer.DirTrabajo = DirInicio();
      },
      [this](TRecuperaFiles& restorer) { FRecuperado = restorer.Recuperado; });
}

}  // namespace tarvel::maintenance

#include "moc_Recupera_Datos.cpp"
