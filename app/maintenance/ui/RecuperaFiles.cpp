/*
 * Hands the folders and file pattern set by the caller to a TDiskRestorer, runs it inside RunWork
 * and keeps its outcome for whoever opened the window.
 */
#include "app/maintenance/ui/RecuperaFiles.h"

#include "app/maintenance/core/DiskRestorer.h"
#include "ui_RecuperaFiles.h"

namespace tarvel::maintenance {

TRecuperaFiles::TRecuperaFiles(QWidget* owner) : TCopyProgressForm(owner), ui(std::make_unique<Ui::RecuperaFiles>()) {
  ui->setupUi(this);
  BindControls();
}

TRecuperaFiles::~TRecuperaFiles() = default;

void TRecuperaFiles::RunWork() {
  TDiskRestorer restorer(*this);
  restorer.Patron = Patron;
  restorer.DirTrabajo = DirTrabajo;
  restorer.Identificacion = Identificacion;
  restorer.DirOrigen = DirOrigen;
  restorer.DirDestino = DirDestino;
  restorer.Run();
  Recuperado = restorer.Recuperado;
}

// The QPointer turns null by itself when the window is destroyed, so it can't dangle.
QPointer<TRecuperaFiles>& RecuperaFilesWindow() {
  static QPointer<TRecuperaFiles> window;
  return window;
}

}  // namespace tarvel::maintenance

#include "moc_RecuperaFiles.cpp"
