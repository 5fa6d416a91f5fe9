#pragma once
// TQuenzInfoItemsForm ("Detalle orden"): the lines of one operation
// (inventory, purchase or sales lines by the operation's kind), opened by
// the operation inquiries' "&Detalle documento". It never changes a line.
// Its detail menu opens, for the chosen line, its serials (Tag 50), the
// parts of a composite (60), its costs and prices as recorded (70) and its
// import worksheet (80); those windows are the inventory layer's, made
// through the window registry.
//
// Each row's RegUnicoOperacion holds the line: InternalNumber the
// operation, LineSequence FDI_SERIALNUMBER, Kind FDI_TIPOOPERACION,
// HasLots FDI_USASERIALES, Document, Responsible the item code, CostDetail
// and ImportDetail the detail flags, LineNumber FDI_AUTOINCREMENT,
// PartsUseSerials FDI_PARTESUSANSERIALES.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "app/records/ui/QuenzInfoOperacionesForm.h"

namespace tarvel::records {

class TQuenzInfoItemsForm : public TQuenzInfoOperacionesForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoItemsForm(QWidget* owner);

  // ---- settings (ShowDocumentLines gives them)
  std::int32_t OperationNumber = 0;
  int StatusCode = 0;
  int OperationKind = 0;
  bool NationalCurrency = false;
  bool PendingQuantities = false;
  bool SalesDocument = false;
  bool ForeignCurrency = false;
  bool HasLots = false;
  std::string DocumentFilterText;
  // Set at creation.
  bool SerialsExist = false;
  bool PartsExist = false;

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void BuildIndexMenu() override;
  void ApplySearchRange() override;
  std::string MapIndexName(const std::string& Name) override { return Name; }
  std::string CurrentIndexName() override;
  std::string LookupSuffix(data::TField* Field) override;
  void RowFetched(int Row) override;
  void AddToolButtons(QWidget*, QToolBar*, int) override {}
  void BuildDocumentFilter() override;
  Currency CurrencyCellValue(data::TField* Field) override;
  void ItemsButtonClick(QObject* Sender) override;
  void BuildDetailMenu() override;
  void BuildColumnList() override;

  // The detail actions on the chosen line.
  void ShowLineSerials();
  void ShowLineParts();
  void ShowLineCosts();
  void ShowLineWorksheet();

 protected:
  void FormCreate() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  // The chosen line's record; null (after nothing) when no line is chosen.
  const RegUnicoOperacion* ChosenLine() const;
  // Finds the chosen line on "FDI_KEYPLANILLA" and answers the first Size
  // bytes of its BLOB Field; index, range and position are restored.
  std::string LineDetailBlob(const RegUnicoOperacion& Line, const std::string& Field, std::size_t Size,
                             int& LotRandom);
  std::string FSavedIndex;
  bool FOpenedTables = false;
};

}  // namespace tarvel::records
