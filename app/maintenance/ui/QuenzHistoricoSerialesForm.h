#pragma once
// TQuenzHistoricoSerialesForm ("Seriales de Inventario.", menu Tag 126):
// moves the serials processed before a cut-off date into a new numbered
// history folder (TSerialHistory). Opening the window settles a move a
// killed process left half done.
//
// Threads: main thread only.

#include "app/maintenance/core/HistoryMoves.h"
#include "app/shell/ui/EForm.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvel::ui {
class TQuenzDateEdit;
}

namespace tarvel::maintenance {

class TQuenzHistoricoSerialesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzHistoricoSerialesForm(QWidget* owner);

  void B_Iniciar015Click();
  void EditDesdeChange();
  // Shows or hides the progress panel (MostrarProgreso).
  void MostrarProgreso(bool Visible, int Maximum, const std::string& Text);

  ui::TQuenzDateEdit* EditDesde = nullptr;
  QPushButton *B_Iniciar015 = nullptr, *B_Cancelar002 = nullptr;
  QFrame* PanelProgress = nullptr;
  QLabel* LabelMensaje = nullptr;
  QProgressBar* PBar = nullptr;
  // Tests: forced failures of the move's steps.
  TMoveHooks TestHooks;

 protected:
  void FormShow() override;
};

}  // namespace tarvel::maintenance
