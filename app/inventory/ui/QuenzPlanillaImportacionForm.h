#pragma once
// TQuenzPlanillaImportacionForm ("Costos y Gastos Generales de
// Importación"): the general import costs of a purchase, each line in
// foreign and national currency with the exchange factor and a total per
// column. The purchases inquiry shows the worksheet stored with a purchase
// header, every edit disabled.
//
// Threads: main thread only.

#include <array>
#include <memory>
#include <string>

#include "app/inventory/core/ImportWorksheet.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"

namespace Ui {
class TQuenzPlanillaImportacionForm;
}

namespace tarvel::ui {
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::inventory {

// The number edits of a worksheet by Tag (Edit0 .. Edit20); nullptr where
// the window has none.
using TWorksheetEdits = std::array<ui::TQuenzNumberEdit*, kWorksheetGridSize>;
// Finds Edit0 .. Edit20 among Form's children.
TWorksheetEdits FindWorksheetEdits(QWidget& Form);
// Disables every text and number edit of Form (a read-only display).
void DisableEntries(QWidget& Form);
// An amount as the worksheets' labels show it ("%20.dN", trimmed).
QString WorksheetAmountText(double Value);
// A number edit's value as a real, and setting it.
double EditValue(const ui::TQuenzNumberEdit& Edit);
void SetEditValue(ui::TQuenzNumberEdit& Edit, double Value);

class TQuenzPlanillaImportacionForm : public shell::TEForm, public shell::IPurchaseWorksheetWindow {
  Q_OBJECT
 public:
  explicit TQuenzPlanillaImportacionForm(QWidget* owner);
  ~TQuenzPlanillaImportacionForm() override;

  // ---- components
  TWorksheetEdits Edits{};

  // ---- state
  std::array<Currency, kWorksheetGridSize> FValues{};
  Currency FFactor = 0;
  std::string FDocumentNumber;
  bool FScrollEntered = false;

  static int FactorIndex() { return kWorksheetFactorIndex; }
  void ClearEdits() { DisableEntries(*this); }
  void ShowValues();

  // ---- IPurchaseWorksheetWindow
  bool SetPurchaseWorksheet(const std::string& Record) override;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzPlanillaImportacionForm> ui;
};

}  // namespace tarvel::inventory
