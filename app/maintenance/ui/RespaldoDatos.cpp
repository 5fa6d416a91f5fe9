/*
 * Collects what to back up and where, then hands it to the TCopyFiles progress window. The hidden
 * Lista_Archivos carries the file selection: SeleccionClick lets the user fill it, while Start
 * fills it from the source folder when AllFiles is checked. AllFiles and Seleccion exclude each
 * other, and a new source folder puts AllFiles back on.
 */
#include "app/maintenance/ui/RespaldoDatos.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/maintenance/core/OwnTablesClosed.h"
#include "app/maintenance/ui/CopyFiles.h"
#include "app/maintenance/ui/FileListBox.h"
#include "app/maintenance/ui/FolderChoice.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/MessageDialog.h"
#include "ui_RespaldoDatos.h"

namespace tarvel::maintenance {

TRespaldoDatos::TRespaldoDatos(QWidget* owner) : TBackupDialog(owner), ui(std::make_unique<Ui::RespaldoDatos>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BindControls();
  ui->Lista_Archivos->hide();
  connect(ui->AllFiles, &QCheckBox::clicked, this, [this] { AllFilesClick(); });
  connect(ui->BorrarDestino, &QCheckBox::clicked, this,
          [this] { shell::RunHandler([this] { BorrarDestinoClick(); }); });
  connect(ui->Seleccion, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { SeleccionClick(); }); });
}

TRespaldoDatos::~TRespaldoDatos() = default;

void TRespaldoDatos::InitFolders() {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  SetUpperText(ui->Directorio_Source, folders.DirectorioBase + folders.DirectorioDatos);
  SetUpperText(ui->Directorio_Target, "A:\\");
}

void TRespaldoDatos::AllFilesClick() { SetControlEnabled(ui->Seleccion, !ui->AllFiles->isChecked()); }

void TRespaldoDatos::BorrarDestinoClick() {
  if (!ui->BorrarDestino->isChecked()) return;
  const int answer =
      ui::MessageDlg("Todos los archivos del directorio destino " + ui->Directorio_Target->text().toStdString() +
                         " serán " + "borrados." + "\r" + "Confirme su selección.",
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo);
  // Any answer but Yes clears the box again. setChecked does not emit clicked, so the question is
  // not asked a second time.
  ui->BorrarDestino->setChecked(answer == ui::mrYes);
}

void TRespaldoDatos::SourceChosen(const std::string& Chosen) {
  // Files picked in the old folder mean nothing in another one, so the choice goes back to all
  // files. The comparison is in upper case, as the edit holds its text: "c:\datos" against
  // "C:\DATOS" is no change.
  if (QString::fromStdString(Chosen).toUpper() != ui->Directorio_Source->text()) {
    ui->AllFiles->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to disable Seleccion.
    AllFilesClick();
  }
}

void TRespaldoDatos::SeleccionClick() {
  ChooseFiles(this, DirInicio(), ui->Directorio_Source->text().toStdString(), *ui->Lista_Archivos);
}

void TRespaldoDatos::Start(const std::string& Source, const std::string& Target, const std::string& Date) {
  // Only for all files is the list read anew; rereading it otherwise would lose the user's
  // selection.
  if (ui->AllFiles->isChecked()) {
    ui->Lista_Archivos->Point(Source);
    ui->Lista_Archivos->Reread();
  }
  // Our own tables there are copied whole, not half written.
  TOwnTablesClosed closed({Source});
  RunProgressWindow(
      this, CopyFilesWindow(),
      [&](TCopyFiles& copier) {
        copier.TodosArchivos = ui->AllFiles->isChecked();
        copier.BorrarDirDestino = ui->BorrarDestino->isChecked();
        copier.DirOrigen = Source;
        copier.DirDestino = Target;
        // The copier gets a pointer to the dialog's own list, which must stay alive and unchanged
        // during the run.
        copier.ArchivosOrigen = ui->Lista_Archivos;
        copier.Identificacion = Date;
        copier.DirTrabajo = DirInicio();
      },
      [](TCopyFiles&) {});
}

}  // namespace tarvel::maintenance

#include "moc_RespaldoDatos.cpp"
