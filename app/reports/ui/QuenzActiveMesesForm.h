#pragma once
// TQuenzActiveMesesForm ("Activando periodos Anteriores"): the list of the
// company's archived periods (HistoryArchive.h), one row per folder with a
// summary, ordered by the folder's period number; the user picks one so
// that an information window works on its tables.
//
// Protocol (shell::IPeriodChooser): LoadPeriodos once after creation
// (false: nothing to list, the caller shows standard message 9 instead);
// ShowModal; ChosenFolder (PeriodoDirectorio, empty when cancelled) and
// ChosenDescription (PeriodoTexto, " del <first> al <last>" in the short
// date format).
//
// Rows are drawn in three columns under TitulosHeader: "Periodo" (the
// label), "Fechas del Periodo" ("Del : <first> Al <last>") and "Directorio
// Datos" (the folder). Showing selects the last row and focuses
// "&Aceptar"; a double-click chooses without closing.
//
// Failures: a damaged summary raises EInOutError out of LoadPeriodos.
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/HistoryArchive.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

namespace Ui {
class TQuenzActiveMesesForm;
}

namespace tarvel::reports {

class TQuenzActiveMesesForm : public shell::TEForm, public shell::IPeriodChooser {
  Q_OBJECT
 public:
  explicit TQuenzActiveMesesForm(QWidget* owner);
  ~TQuenzActiveMesesForm() override;

  std::string PeriodoDirectorio, PeriodoTexto;
  int Flag = 0;

  // shell::IPeriodChooser.
  bool LoadPeriodos() override;
  void SetFlag(int Value) override { Flag = Value; }
  // PeriodoDirectorio relative to DirectorioBase, as the information
  // windows take their folders.
  std::string ChosenFolder() const override;
  std::string ChosenDescription() const override { return PeriodoTexto; }

  // The period of a row (nullptr for the placeholder).
  const TNodoHistorico* PeriodoDeFila(int Row) const;
  // The accept step: the selected row's folder and dates.
  void Aceptar();

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzActiveMesesForm> ui;
  std::vector<TNodoHistorico> FPeriodos;  // by row's data index
};

}  // namespace tarvel::reports
