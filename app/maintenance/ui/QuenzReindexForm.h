#pragma once
// TQuenzReindexForm ("Mantenimiento de Archivos", menu Tag 110): repairs
// the company's tables group by group (TTableMaintenance), optionally
// optimising them and rebuilding the unique codes, and runs the system
// check of the fixed values (TSystemCheck) for the list's last item.
//
// The dispatcher makes it, sets mode 0 through IModeWindow (CreateModo:
// mode 0 lists and checks the seven groups, mode 1 leaves the list empty;
// both build the catalogue) and help context 7000, and shows it modally.
// The four buttons share Marcar026Click by their Tag. A run's engine
// errors reach the program-wide handler; the progress panel hides and the
// system tables reopen on every path.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/MaintenanceCatalogue.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace Ui {
class TQuenzReindexForm;
}

namespace tarvel::maintenance {

class TQuenzReindexForm : public shell::TEForm, public shell::IModeWindow {
  Q_OBJECT
 public:
  explicit TQuenzReindexForm(QWidget* owner);
  ~TQuenzReindexForm() override;

  // IModeWindow: CreateModo's own steps with this mode.
  void SetMode(int Mode) override { CreateModo(static_cast<std::uint8_t>(Mode)); }
  void CreateModo(std::uint8_t Mode);

  std::uint8_t Modo() const { return FModo; }
  const std::vector<RegFileToClose>& Catalogo() const { return FCatalogo; }
  // Tables processed by the last run.
  int Procesados() const { return FProcesados; }

 protected:
  void FormShow() override;

 private:
  // The buttons' one handler, by Tag: 0 check all, 1 uncheck all, 2 run,
  // 3 close.
  void Marcar026Click(int Tag);
  // The run of "&Iniciar".
  void Iniciar();

  void LlenarGrupos();
  std::uint8_t FModo = 0;
  int FProcesados = 0;
  std::vector<RegFileToClose> FCatalogo;
  std::unique_ptr<Ui::TQuenzReindexForm> ui;
};

}  // namespace tarvel::maintenance
