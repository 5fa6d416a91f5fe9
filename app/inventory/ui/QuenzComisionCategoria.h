#pragma once
// TQuenzComisionCategoria ("Comisiones"): a category's or a seller's
// commission scheme for one record: the sales commission per configured
// price level and for offers on the page "Ventas", the collection
// commission and the deduction for discounts and returned cheques on the
// page "Cobranzas", each an amount or (text ending in "%") a percentage,
// and "&Tabla " showing the overdue-documents table
// (shell::ComisionesVencidasForm, which LoadComisiones fills) read-only.
//
// The fields are "F" + prefix letter + suffix ("D" Scategoria, "V"
// Svendedores); the mask "_INDEXPORCENT" marks the percentages (bits 18 to
// 31, CommissionLayout.h). Nothing is written back.
//
// Opened by the sellers and categories windows through
// shell::ICategoryCommissions (ClientWindows.h).
//
// TQuenzUtilidadDescuento ("Utilidad y Descuento", help context 11500): a
// category's profit and discount per configured price level, each an
// amount or a percentage (FD_INDEXPORCENT bits 0 to 11), and whether each
// level's discount is active (bits 12 to 17). The categories window opens
// it through shell::IProfitDiscount (CategoryBankWindows.h).
//
// Threads: main thread only.

#include <array>
#include <memory>
#include <string>

#include "app/inventory/core/CommissionLayout.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QLabel;

namespace Ui {
class TQuenzComisionCategoria;
}

namespace Ui {
class TQuenzUtilidadDescuento;
}

namespace tarvel::ui {
class TQuenzNumberEdit;
class TShape;
}  // namespace tarvel::ui

namespace tarvel::inventory {

// Puts Edit's text in percentage form (a "%" after it) or takes it away.
void MarkPercent(ui::TQuenzNumberEdit* Edit, bool Percent);
// The configured price-level labels.
TPriceLabels ConfiguredPriceLabels();

class TQuenzComisionCategoria : public shell::TEForm, public shell::ICategoryCommissions {
  Q_OBJECT
 public:
  explicit TQuenzComisionCategoria(QWidget* owner);
  ~TQuenzComisionCategoria() override;

  // Ventas1..Ventas6, VentasMinima; Cobros1..Cobros6, CobrosMinimo.
  std::array<ui::TQuenzNumberEdit*, 7> Ventas{};
  std::array<ui::TQuenzNumberEdit*, 7> Cobros{};
  std::array<QLabel*, 7> LabelsV{};  // LabelV1..LabelV6, LabelVMinima
  std::array<ui::TShape*, 7> ShapesV{};

  // shell::ICategoryCommissions
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  void LoadComisiones(TTarvelTable* Table, const std::string& Prefix) override;
  void ShowSalesPage(bool Sales) override;

  bool FReadOnly = false;
  bool FFirstFocus = false;
  int FRowsPlaced = 0;

  void B_Vencidos018Click();

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  void PlaceSalesRows();

  std::unique_ptr<Ui::TQuenzComisionCategoria> ui;
};

class TQuenzUtilidadDescuento : public shell::TEForm, public shell::IProfitDiscount {
  Q_OBJECT
 public:
  explicit TQuenzUtilidadDescuento(QWidget* owner);
  ~TQuenzUtilidadDescuento() override;

  std::array<ui::TQuenzNumberEdit*, 6> Utilidad{};
  std::array<ui::TQuenzNumberEdit*, 6> Descuento{};
  std::array<QCheckBox*, 6> CheckBox{};
  std::array<QLabel*, 6> LabelsU{}, LabelsD{};
  std::array<ui::TShape*, 6> ShapesU{}, ShapesD{};

  // shell::IProfitDiscount
  void SetReadOnly(bool ReadOnly) override;
  void LoadPorcentajes(TTarvelTable* Table) override;

  bool FFirstFocus = false;
  int FRowsPlaced = 0;
  int FRemovedHeight = 0;
  bool FShownOnce = false;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  void PlaceRows();

  std::unique_ptr<Ui::TQuenzUtilidadDescuento> ui;
};

}  // namespace tarvel::inventory
