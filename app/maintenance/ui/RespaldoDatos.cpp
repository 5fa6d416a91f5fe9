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

TRespaldoDatos::TRespaldoDatos(QWidget* owner) : TBackupDialog(owner) {
  Ui::RespaldoDatos resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BindControls();
  AllFiles = resource.AllFiles;
  BorrarDestino = resource.BorrarDestino;
  Seleccion = resource.Seleccion;
  Lista_Archivos = resource.Lista_Archivos;
  Lista_Archivos->hide();
  connect(AllFiles, &QCheckBox::clicked, this, [this] { AllFilesClick(); });
  connect(BorrarDestino, &QCheckBox::clicked, this, [this] { shell::RunHandler([this] { BorrarDestinoClick(); }); });
  connect(Seleccion, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { SeleccionClick(); }); });
}

void TRespaldoDatos::InitFolders() {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  SetUpperText(Directorio_Source, folders.DirectorioBase + folders.DirectorioDatos);
  SetUpperText(Directorio_Target, "A:\\");
}

void TRespaldoDatos::AllFilesClick() { SetControlEnabled(Seleccion, !AllFiles->isChecked()); }

void TRespaldoDatos::BorrarDestinoClick() {
  if (!BorrarDestino->isChecked()) return;
  const int answer = ui::MessageDlg("Todos los archivos del directorio destino " + Directorio_Target->text().toStdString() +
                                        " serán " + "borrados." + "\r" + "Confirme su selección.",
                                    ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo);
  BorrarDestino->setChecked(answer == ui::mrYes);
}

void TRespaldoDatos::SourceChosen(const std::string& Chosen) {
  if (QString::fromStdString(Chosen).toUpper() != Directorio_Source->text()) {
    AllFiles->setChecked(true);
    AllFilesClick();
  }
}

void TRespaldoDatos::SeleccionClick() {
  ChooseFiles(this, DirInicio(), Directorio_Source->text().toStdString(), *Lista_Archivos);
}

void TRespaldoDatos::Start(const std::string& Source, const std::string& Target, const std::string& Date) {
  if (AllFiles->isChecked()) {
    Lista_Archivos->Point(Source);
    Lista_Archivos->Reread();
  }
  // Our own tables there are copied whole, not half written.
  TOwnTablesClosed closed({Source});
  RunProgressWindow(
      this, CopyFilesWindow(),
      [&](TCopyFiles& copier) {
        copier.TodosArchivos = AllFiles->isChecked();
        copier.BorrarDirDestino = BorrarDestino->isChecked();
        copier.DirOrigen = Source;
        copier.DirDestino = Target;
        copier.ArchivosOrigen = Lista_Archivos;
        copier.Identificacion = Date;
        copier.DirTrabajo = DirInicio();
      },
      [](TCopyFiles&) {});
}

}  // namespace tarvel::maintenance

#include "moc_RespaldoDatos.cpp"
