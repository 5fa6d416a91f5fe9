#pragma once
// TRecuperaFiles ("Recuperar Datos"): the restore's progress window. The
// same protocol as TCopyFiles (RecuperaFilesWindow() while shown); the
// caller reads Recuperado after the window closes. The restore runs whole
// in the first activation (TDiskRestorer,
// app/maintenance/core/DiskRestorer.h).
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "app/maintenance/ui/CopyProgressForm.h"

namespace Ui {
class RecuperaFiles;
}

namespace tarvel::maintenance {

class TRecuperaFiles : public TCopyProgressForm {
  Q_OBJECT
 public:
  explicit TRecuperaFiles(QWidget* owner);
  ~TRecuperaFiles() override;

  // ---- set by the caller before showing
  std::string Patron = "*.*";  // the price import sets "*.Exp"
  std::string DirTrabajo;
  std::string Identificacion;  // not read here
  std::string DirOrigen;
  std::string DirDestino;
  // ---- the result: true when the restore ran to its end
  bool Recuperado = false;

 protected:
  void RunWork() override;

 private:
  std::unique_ptr<Ui::RecuperaFiles> ui;
};

QPointer<TRecuperaFiles>& RecuperaFilesWindow();

}  // namespace tarvel::maintenance
