#pragma once
// TQuenzInfoOperacionesVentasForm ("Información de Ventas"): the operation
// inquiry over the sales documents: quotes (9), orders (10), invoices (11),
// returns (12), delivery notes (13) and lay-aways (14), with the voided
// status, amounts in the national currency, the series before invoice and
// return numbers, the payment detail panel and the void of a document in
// transit (VoidSalesDocument, app/records/core/DocumentActions.h).
//
// As a picker of one sales document it is an IDocumentPicker
// (app/shell/ui/OperationWindows.h).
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
class TQuenzInfoOperacionesVentasForm;
}

namespace tarvel::records {

class TQuenzInfoOperacionesVentasForm : public TQuenzInfoOperacionesForm, public shell::IDocumentPicker {
  Q_OBJECT
 public:
  explicit TQuenzInfoOperacionesVentasForm(QWidget* owner);
  ~TQuenzInfoOperacionesVentasForm() override;

  // ---- components (names real)
  TInfoHeader* HeaderPagos = nullptr;

  // ---- IDocumentPicker
  void SetPickerSettings(const shell::TDocumentPickerSettings& Settings) override;
  void RunPicker() override;
  std::optional<shell::TPickedDocument> PickedDocument() const override;

  // ---- hooks
  void ItemsButtonClick(QObject* Sender) override;
  std::string PlainCellText(const std::string& Value, data::TField* Field) override;
  std::string CurrentIndexName() override;
  void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) override;
  Currency CurrencyCellValue(data::TField* Field) override;
  void BuildDetailMenu() override;
  void FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind) override;
  void BuildColumnList() override;
  void UpdateKindMenu() override;
  void VoidDocument() override;
  void UpdateSearchControls() override;
  std::vector<std::pair<QAction*, int>> KindItems() const override;

  // ---- payment detail
  bool CanShowPayments();

 protected:
  void FormCreate() override;
  bool ApplyCaption() override;

 private:
  void UpdateDeleteButton(const char* DeleteCaption);

  std::unique_ptr<Ui::TQuenzInfoOperacionesVentasForm> ventasUi;
};

}  // namespace tarvel::records
