#pragma once
// TQuenzPlanillaImportacionItemsForm ("Planilla de Importación"): the
// import worksheet of one purchase line. The cost grid of the general
// worksheet (lines 1 to 10 foreign, 11 to 20 national, 0 the factor), the
// quantity that divides the final cost into unit costs, and up to six
// price levels with their profits, prices computed from the foreign unit
// cost. The operation lines show the worksheet stored with a line, every
// edit disabled and "&Planilla General" hidden.
//
// NumPrecios (SetNumPrecios) is the number of levels the next window made
// shows.
//
// Threads: main thread only.

#include <array>
#include <memory>
#include <string>

#include "app/inventory/core/ImportWorksheet.h"
#include "app/inventory/ui/QuenzPlanillaImportacionForm.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/OperationWindows.h"
#include "platform/ui/Controls.h"

class QLabel;

namespace Ui {
class TQuenzPlanillaImportacionItemsForm;
}

namespace tarvel::inventory {

class TQuenzPlanillaImportacionItemsForm : public shell::TEForm, public shell::ILineWorksheetWindow {
  Q_OBJECT
 public:
  explicit TQuenzPlanillaImportacionItemsForm(QWidget* owner);
  ~TQuenzPlanillaImportacionItemsForm() override;

  // ---- components
  std::array<QLabel*, kWorksheetLevels> LEdit_Precio{}, LEdit_Utilidad{};
  std::array<ui::TQuenzNumberEdit*, kWorksheetLevels> Edit_Precio{}, Edit_Utilidad{};
  std::array<ui::TShape*, kWorksheetLevels> SEdit_Precio{}, SEdit_Utilidad{};
  TWorksheetEdits Edits{};

  // ---- state
  std::array<Currency, kWorksheetGridSize> FValues{};
  std::array<bool, kWorksheetLevels> FPriceDirty{};
  Currency FFactor = 0;
  int FNextRow = 1, FHiddenHeight = 0, FFirstPriceTag = kNoPriceTag, FLastPriceTag = kNoPriceTag;
  int FPricesBottom = 0, FPricesHeight = 0;
  bool FScrollEntered = false;

  static int NumPrecios();
  static void SetNumPrecios(int N);
  static int FactorIndex() { return kWorksheetFactorIndex; }
  static int FobIndex() { return kWorksheetFobIndex; }

  void LoadPrecios(const TWorksheetRecord& Record);
  void ClearEdits() { DisableEntries(*this); }
  void ShowOnlyFirstPrice(bool Show);
  void ShowValues();
  double PriceFromProfit(int Level) const;
  void ApplyProfits();
  void SetProfitDecimals();
  // The foreign unit cost: Edit10 / quantity.
  double UnitCost() const;

  // ---- ILineWorksheetWindow
  void SetDocumentLineWorksheet(const shell::TLineWorksheet& Worksheet) override;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  // Places the price rows of the NumPrecios levels configured.
  void PlacePriceRows();
  int FDesignPricesRange = 0, FDesignPricesHeight = 0;

  std::unique_ptr<Ui::TQuenzPlanillaImportacionItemsForm> ui;
};

}  // namespace tarvel::inventory
