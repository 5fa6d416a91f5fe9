/*
 * Runs one backup: RunWork copies the caller's fields into a TDiskCopier, runs it and brings its
 * counters back to the form.
 */
#include "app/maintenance/ui/CopyFiles.h"

#include "app/maintenance/core/DiskCopier.h"
#include "app/maintenance/ui/FileListBox.h"
#include "ui_CopyFiles.h"

namespace tarvel::maintenance {

TCopyFiles::TCopyFiles(QWidget* owner) : TCopyProgressForm(owner), ui(std::make_unique<Ui::CopyFiles>()) {
  ui->setupUi(this);
  BindControls();
}

TCopyFiles::~TCopyFiles() = default;

void TCopyFiles::RunWork() {
  TDiskCopier copier(*this, *Drives);
  copier.DirOrigen = DirOrigen;
  copier.DirDestino = DirDestino;
  copier.DirTrabajo = DirTrabajo;
  // Without a list the copier keeps its own initial ArchivosOrigen.
  if (ArchivosOrigen) copier.ArchivosOrigen = ArchivosOrigen->Rows();
  copier.TodosArchivos = TodosArchivos;
  copier.BorrarDirDestino = BorrarDirDestino;
  copier.Identificacion = Identificacion;
  // Its destructor stores the counters even when Run throws. Declared after copier, it is
  // destroyed first, while copier can still be read.
  struct TCounters {
    TCopyFiles& Form;
    TDiskCopier& Copier;
    ~TCounters() {
      Form.TotalBytes = Copier.TotalBytes;
      Form.TotalArchivos = Copier.TotalArchivos;
    }
  } counters{*this, copier};
  copier.Run();
}

QPointer<TCopyFiles>& CopyFilesWindow() {
  static QPointer<TCopyFiles> window;
  return window;
}

}  // namespace tarvel::maintenance

#include "moc_CopyFiles.cpp"
