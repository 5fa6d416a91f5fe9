#pragma once
// TRecupera_Datos ("Recuperar Datos", Tag 31; menu Tag 51): restores a
// backup from A: or B: (numbered disks) or from a folder into a folder,
// the company's data folder by default, through TRecuperaFiles. The
// program's databases on the target folder are disconnected for the
// restore and connected again after it (TOwnTablesClosed).
//
// Threads: main thread only.

#include <memory>

#include "app/maintenance/ui/BackupDialog.h"

namespace Ui {
class Recupera_Datos;
}

namespace tarvel::maintenance {

class TRecupera_Datos : public TBackupDialog {
  Q_OBJECT
 public:
  explicit TRecupera_Datos(QWidget* owner);
  ~TRecupera_Datos() override;

  // Whether the last restore ran to its end.
  bool Recuperado() const { return FRecuperado; }

 protected:
  // As the base; a target on A: or B: is refused with ErrorHandles "Los
  // datos no pueden ser recuperados en la unidad especificada".
  void FolderEditExit(QLineEdit* Edit) override;
  void InitFolders() override;
  bool ChooserOnlyWhenExists() const override { return false; }
  void Start(const std::string& Source, const std::string& Target, const std::string& Date) override;

 private:
  bool FRecuperado = false;
  std::unique_ptr<Ui::Recupera_Datos> ui;
};

}  // namespace tarvel::maintenance
