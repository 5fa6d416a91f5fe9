#pragma once
// TQuenzConfigHistoricoForm ("Configuración de Histórico"): per history
// kind, the columns of the history window (dragged from "Campos
// Disponibles" to "Campos Reporte", reordered by dragging, removed with
// "&Borrar"), the printout's font and orientation, and the default states
// of the query dialog's boxes; kept in the Metrics folder's
// "Historico<kind>.k7" (MovementHistory.h).
//
// The creator sets TipoHistorico and NombreArchivo, then either calls
// CargarConfiguracion and keeps the window hidden (the history window reads
// its rows, font and orientation) or shows it modally (it loads itself).
// "&Grabar" writes the file anew and closes; a failure shows "La
// configuración no puede ser grabada.".
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/reports/core/MovementHistory.h"
#include "app/reports/ui/HistoryGroups.h"
#include "app/shell/ui/EForm.h"

class QMenu;

namespace Ui {
class TQuenzConfigHistoricoForm;
}

namespace tarvel::reports {

inline constexpr const char* kHistoryConfigSaveFailed = "La configuración no puede ser grabada.";

class TQuenzConfigHistoricoForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzConfigHistoricoForm(QWidget* owner);
  ~TQuenzConfigHistoricoForm() override;

  int TipoHistorico = 0;
  std::string NombreArchivo;

  QMenu* MenuField = nullptr;
  THistoryGroupBoxes Boxes;

  void CargarConfiguracion();
  // The rows of ListItems, the orientation index (0 "Horizontal", 1
  // "Vertical"), and the whole configuration as the controls hold it.
  std::vector<std::string> Columnas() const;
  int Orientacion() const;
  THistoryConfig Configuracion() const;
  // A drop on ListItems: from ListaDisponibles (FromItems false) its
  // selected row is appended unless already there; from ListItems itself
  // the selected row moves to DropRow (when another row).
  void DropOnItems(bool FromItems, int DropRow);
  void Borrar();
  void Grabar();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::unique_ptr<Ui::TQuenzConfigHistoricoForm> ui;
  std::string FileName() const;
};

}  // namespace tarvel::reports
