#pragma once
// TQuenzCostosLoteForm ("Costos por lote"): the lots of an item handled by
// lots, each with its cost, expiry, import cost and one price with its two
// taxes, for consultation. LoadLotes fills the lot list from the lot table
// (ItemCosts.h); clicking a lot shows it. The stock window reads the lot
// list of a window that was made and loaded but not shown.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/ItemCosts.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/EForm.h"

class QComboBox;

namespace Ui {
class TQuenzCostosLoteForm;
}

namespace tarvel::ui {
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::inventory {

class TQuenzCostosLoteForm : public shell::TEForm, public shell::ILotCostsWindow {
  Q_OBJECT
 public:
  explicit TQuenzCostosLoteForm(QWidget* owner);
  ~TQuenzCostosLoteForm() override;

  struct TPageControls {
    QWidget* Page = nullptr;
    ui::TQuenzNumberEdit *Utilidad = nullptr, *SinImpuesto = nullptr, *Impuesto1 = nullptr, *Impuesto2 = nullptr,
                        *Total = nullptr;
    QComboBox* TipoRedondeo = nullptr;
  };

  // ---- components
  std::array<TPageControls, 6> Pages{};

  // ---- settings (the opener's)
  bool FReadOnly = false;
  bool FHideCosts = false;
  bool FUsesExpiry = false;
  bool FForeignCurrency = false;
  Currency FExchangeFactor = 10000;
  std::string FCurrencyName;
  bool FUseSystemTaxes = false;

  // ---- state
  std::array<std::string, 6> FPriceNames;
  std::array<int, 6> FPageLevels{-1, -1, -1, -1, -1, -1};
  int FShownIndex = -1;
  bool FLotsChanged = false;

  void LoadPriceNames();
  // The lots as listed (nullptr for the blank row).
  std::vector<const RegCostosLote*> Lots() const;
  bool ListEnabled() const;
  const RegCostosLote* CurrentLot() const { return FCurrentLot; }
  // Shows the lot of row Index (what a click does).
  void ShowLot(int Index);
  void HideCosts();
  QString CostCellText(int Index) const;

  // ---- ILotCostsWindow
  void LoadLotes(const std::uint8_t* Record, TTarvelTable* Items, double AdjustedCost, const std::string& ItemCode,
                 TTarvelTable& LotTable) override;
  void SetLotCosts(const shell::TLotCostsSettings& Settings) override;
  std::vector<shell::TListedLot> ListedLots() const override;
  void GetLotCostAndPrice(const std::string& Lote, std::int32_t Clave, Currency& Price,
                          Currency& Cost) const override;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;

 private:
  void BuildForm();
  void PageChanged();
  void ShowProfitEquivalent();
  void ShowImportPanel();
  void HideImportPanel();
  void DrawLot(QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  int ActivePageLevel() const;

  const RegCostosLote* FCurrentLot = nullptr;

  std::unique_ptr<Ui::TQuenzCostosLoteForm> ui;
};

}  // namespace tarvel::inventory
