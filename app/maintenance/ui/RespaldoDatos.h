#pragma once
// TRespaldoDatos ("Respaldo de Datos", Tag 21; menu Tag 50): backs up the
// company's data folder, or chosen files of any folder, to another folder
// or to numbered disks in A: or B: through TCopyFiles. The program's own
// tables in the source folder are closed for the copy and opened again
// after it (TOwnTablesClosed).
//
// Threads: main thread only.

#include <memory>

#include "app/maintenance/ui/BackupDialog.h"

namespace Ui {
class RespaldoDatos;
}

namespace tarvel::maintenance {

class TFileListBox;

class TRespaldoDatos : public TBackupDialog {
  Q_OBJECT
 public:
  explicit TRespaldoDatos(QWidget* owner);
  ~TRespaldoDatos() override;

 protected:
  void InitFolders() override;
  bool ChooserOnlyWhenExists() const override { return true; }
  void SourceChosen(const std::string& Chosen) override;
  void Start(const std::string& Source, const std::string& Target, const std::string& Date) override;

 private:
  void AllFilesClick();
  // "Borrar Destino" checked: kept checked only when the user confirms.
  void BorrarDestinoClick();
  // "S&eleccionar": the files to back up.
  void SeleccionClick();
  std::unique_ptr<Ui::RespaldoDatos> ui;
};

}  // namespace tarvel::maintenance
