#pragma once
// TQuenzInfoOperacionesComprasForm ("Información de Compras"): the
// operation inquiry over the purchase documents: purchase orders (5),
// service orders (23), purchases (6), purchase returns (7) and supplier
// delivery notes (8), with the "Transito" and "Anuladas" statuses, amounts
// in the national currency unless "Moneda Original" is checked, the
// payment detail panel of a processed purchase or return, and the import
// worksheet of a document (shell::kPurchaseWorksheetClass).
//
// Word searches filter by this window's own kind codes. As a picker of one
// purchase document it is an IDocumentPicker (app/shell/ui/OperationWindows.h,
// class name in app/shell/ui/PurchaseWindows.h).
//
// Threads: main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/records/core/PaymentLines.h"
#include "app/records/ui/PaymentPanel.h"
#include "app/records/ui/QuenzInfoOperacionesForm.h"
#include "app/shell/ui/OperationWindows.h"

namespace Ui {
class TQuenzInfoOperacionesComprasForm;
}

namespace tarvel::records {

class TQuenzInfoOperacionesComprasForm : public TQuenzInfoOperacionesForm, public shell::IDocumentPicker {
  Q_OBJECT
 public:
  explicit TQuenzInfoOperacionesComprasForm(QWidget* owner);
  ~TQuenzInfoOperacionesComprasForm() override;

  // ---- components (names real)
  TInfoHeader* HeaderPagos = nullptr;

  // ---- IDocumentPicker
  void SetPickerSettings(const shell::TDocumentPickerSettings& Settings) override { ApplyPickerSettings(Settings); }
  void RunPicker() override { RunInquiry(nullptr, true, "", ""); }
  std::optional<shell::TPickedDocument> PickedDocument() const override { return PickedRow(); }

  // ---- hooks
  void ItemsButtonClick(QObject* Sender) override;
  std::string CurrentIndexName() override { return DocumentSearchIndexName(); }
  void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) override;
  void ApplySearchRange() override;
  Currency CurrencyCellValue(data::TField* Field) override;
  void BuildDetailMenu() override;
  void FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind) override;
  void BuildColumnList() override;
  void UpdateKindMenu() override;
  void UpdateSearchControls() override { ShowSearchBoxUpTo(4); }
  std::vector<std::pair<QAction*, int>> KindItems() const override;

  // ---- the import worksheet of the current row
  void ShowImportWorksheet();

  // ---- payment detail
  bool PaymentDetailAllowed();

 protected:
  void FormCreate() override;
  bool ApplyCaption() override;

 private:
 private:
  std::unique_ptr<Ui::TQuenzInfoOperacionesComprasForm> comprasUi;
};

}  // namespace tarvel::records
