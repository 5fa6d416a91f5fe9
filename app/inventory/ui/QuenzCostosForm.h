#pragma once
// TQuenzCostosForm ("Costos y Precios"): the costs of one item and its six
// price levels, for consultation. Its openers (the items window, the
// operation lines) set it view-only; it loads one RegCostos record into its
// edits (LoadCostos), showing the levels recomputed when the record
// disagrees with itself or with the tax configuration (ItemCosts.h), and
// never writes it. The stock window reads its average cost from a window
// that was made and loaded but not shown.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/ItemCosts.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/OperationWindows.h"

class QComboBox;
class QLabel;

namespace Ui {
class TQuenzCostosForm;
}

namespace tarvel::ui {
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::inventory {

inline constexpr const char* kPercibidoError = "Item con I.V.A. percibido no puede tener alicuota(s) asignadas.";

class TQuenzCostosForm : public shell::TEForm, public shell::ILineCostsWindow, public shell::IItemCostsWindow {
  Q_OBJECT
 public:
  explicit TQuenzCostosForm(QWidget* owner);
  ~TQuenzCostosForm() override;

  // One price level's page.
  struct TLevelControls {
    QWidget* Page = nullptr;
    ui::TQuenzNumberEdit *Utilidad = nullptr, *SinImpuesto = nullptr, *Impuesto1 = nullptr, *Impuesto2 = nullptr,
                        *Total = nullptr, *TotalFuerte = nullptr, *UtilidadI = nullptr, *Importado = nullptr;
    QComboBox* TipoRedondeo = nullptr;
    QLabel* PorcentUt = nullptr;
    QLabel *LabelImportado = nullptr;
  };

  // ---- components
  std::array<TLevelControls, 6> Levels{};

  // ---- settings (the opener's, before showing)
  int FClasificacion = 0;
  bool FMonedaExtranjera = false;
  bool FSoloConsulta = false;
  int FManejoInventario = 0;
  bool FConLote = false;
  bool FOcultarUtilidad = false;
  Currency FFactorMoneda = 10000;
  std::string FDescripcionMoneda;
  std::string FCodigoTitulo = "Código", FDescripcionTitulo = "Descripción";
  TTarvelTable* FTablaItems = nullptr;
  shell::IItemListWindow* FParts = nullptr;

  // ---- operations
  void LoadCostos(TTarvelTable* Items, const std::uint8_t* Record) override;
  void ShowNivelesPrecio(bool Show);
  void RecalcNiveles();
  // The level numbers (1..6) of the pages, in order.
  const std::vector<int>& NivelDePagina() const { return FNivelDePagina; }
  // The level shown on the active page.
  int ActiveLevel() const;
  // Whether the marker file of a finished currency conversion exists.
  static bool TieneArchivoConversion();

  // ---- ILineCostsWindow, IItemCostsWindow
  void SetDocumentLineCosts(const shell::TLineCosts& Costs) override;
  void SetItemCosts(const shell::TItemCostsSettings& Settings) override;
  Currency CostoPromedioValue() const override;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;

 private:
  void BuildForm();
  void LoadNivel(int Level, const TShownLevel& Shown);
  void CostoAnteriorExit();
  void RefreshCostLabels();
  void RefreshProfitLabel(int Level);
  void PageChanged();
  void ShowImportPanel();
  void HideImportPanel();
  void LayoutImportRows();
  void ShowParts();
  bool ValidaPercibido();
  void SetupSinCostos();

  shell::TRegCostosBuffer FRecord{};
  std::vector<int> FNivelDePagina;
  std::array<bool, 6> FUtilidadCambiada{};
  std::array<Currency, 6> FTotalFijado{};
  bool FSinRecalculo = false;
  bool FLaidOut = false;
  bool FImportRowsLaidOut = false;
  int FHiddenHeight = 0;
  bool FShownFlag = false;

  std::unique_ptr<Ui::TQuenzCostosForm> ui;
};

}  // namespace tarvel::inventory
