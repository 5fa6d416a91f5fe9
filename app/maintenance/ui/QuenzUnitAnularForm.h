#pragma once
// TQuenzUnitAnularForm ("Anular Documentos", Tag 129): voids one sales
// invoice, sales return, purchase or purchase return (the voiding itself
// is DocumentVoiding.h). The document is chosen by number (sales numbers
// zero-filled; with series in use, the series of the combo) or through the
// sales or purchases information window; Aceptar asks for "SI" and a
// reason, then voids it. A training-mode user's voiding silently does not
// start.
//
// On showing, the archive copy of a voiding interrupted between its two
// commits is deleted (RecoverInterruptedVoiding).
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/DocumentVoiding.h"
#include "app/shell/ui/EForm.h"

class QPushButton;

namespace Ui {
class QuenzUnitAnularForm;
}

namespace tarvel::ui {
class TQuenzRadioGroup;
}

namespace tarvel::maintenance {

class TQuenzUnitAnularForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzUnitAnularForm(QWidget* owner);
  ~TQuenzUnitAnularForm() override;

  // ---- handlers (public for the window's tests)
  void RadioTipoClick();
  void LimpiarDocumento();
  // Looks the document up and shows it (Autoincrement below 1: by number).
  void BuscarDocumento(const std::string& Number, std::int32_t Autoincrement);
  // Series in use: the combo is shown and enabled.
  bool SeriesInUse() const;
  // The kind (RadioTipo's item) and the document found (0: none).
  int Kind() const;
  std::int32_t Found() const { return FFound; }
  std::string Prefijo = "FCC_";

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  void EditDocumentoExit();
  void BInfo006Click();
  void B_Salir005Click(QPushButton* Sender);
  void FillSeries();
  void Confirm();
  void AnularDocumento();
  std::int32_t FFound = 0;
  bool FTemplatesRead = false;
  bool FLooking = false;
  std::vector<TNodoContabilizado> FTemplates;
  std::unique_ptr<Ui::QuenzUnitAnularForm> ui;
};

}  // namespace tarvel::maintenance
