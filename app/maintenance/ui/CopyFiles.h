#pragma once
// TCopyFiles ("Respaldo de Datos"): the backup's progress window. The
// caller creates it, sets the fields, keeps it in CopyFilesWindow(), shows
// it modally, clears the variable and frees it. The copy runs whole in the
// first activation (TDiskCopier, app/maintenance/core/DiskCopier.h) and
// Timer1 closes the window once it is done.
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "app/maintenance/ui/CopyProgressForm.h"

namespace Ui {
class CopyFiles;
}

namespace tarvel::maintenance {

class TFileListBox;

class TCopyFiles : public TCopyProgressForm {
  Q_OBJECT
 public:
  explicit TCopyFiles(QWidget* owner);
  ~TCopyFiles() override;

  // ---- set by the caller before showing
  std::string DirOrigen;
  std::string DirDestino;
  std::string DirTrabajo;
  TFileListBox* ArchivosOrigen = nullptr;  // the caller's list of the source's files
  bool TodosArchivos = false;
  bool BorrarDirDestino = false;
  std::string Identificacion;
  // The drives' free bytes (the file system's by default).
  IDriveService* Drives = &SystemDriveService();

  // After the run: its counters.
  std::int64_t TotalBytes = 0;
  std::int64_t TotalArchivos = 0;

 protected:
  void RunWork() override;

 private:
  std::unique_ptr<Ui::CopyFiles> ui;
};

// The copier window while one is shown (empty otherwise).
QPointer<TCopyFiles>& CopyFilesWindow();

}  // namespace tarvel::maintenance
