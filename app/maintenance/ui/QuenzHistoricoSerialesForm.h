#pragma once
// TQuenzHistoricoSerialesForm ("Seriales de Inventario.", menu Tag 126):
// moves the serials processed before a cut-off date into a new numbered
// history folder (TSerialHistory). Opening the window settles a move a
// killed process left half done.
//
// Threads: main thread only.

#include <memory>

#include "app/maintenance/core/HistoryMoves.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzHistoricoSerialesForm;
}

namespace tarvel::ui {
class TQuenzDateEdit;
}

namespace tarvel::maintenance {

class TQuenzHistoricoSerialesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzHistoricoSerialesForm(QWidget* owner);
  ~TQuenzHistoricoSerialesForm() override;

  void B_Iniciar015Click();
  // Shows or hides the progress panel (MostrarProgreso).
  void MostrarProgreso(bool Visible, int Maximum, const std::string& Text);
  // Tests: forced failures of the move's steps.
  TMoveHooks TestHooks;

 protected:
  void FormShow() override;

 private:
  void EditDesdeChange();
  std::unique_ptr<Ui::TQuenzHistoricoSerialesForm> ui;
};

}  // namespace tarvel::maintenance
