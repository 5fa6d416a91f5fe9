#pragma once
// TQuenzInfoInventarioForm: the items information window (Sinventario,
// layout "01" with the table-name suffix, field configuration
// Sinventarioconfig), a picker for other windows and the user's view of an
// item's prices, margins, stock and costs.
//
// Computed columns: the program run's layout text (shell::InfoVentaLayout,
// read once per run from the INFOVENTA files, ItemColumns.h) gives up to
// 16 columns after the first two fields. Only rows being shown compute
// them: a row reads its item's cost record (RegCostos) when it has any
// price, margin or cost column and the record loaded last is another
// item's; a lot item takes its last visible and active lot's values; the
// stock column sums SinvDep's visible rows of the warehouses the user may
// see (a SUsersFlag row (user, "2", warehouse) hides one; the table is
// opened for the check when it is closed).
//
// Detail actions (Tag of the layout's palette buttons; "Visualizar Forma"
// 1500), on the chosen item found again on the primary index:
//   9 costs and prices, 10 stock (the costs, lot costs and parts windows
//   prepared for the stock window and freed after), 11 substitutes,
//   12 offers, 13 serials, 14 purchases (TQuenzInfoProvInv), 15 inventory
//   report, 16 statistics (entries 0..12), 18 unique codes, 19 movement
//   history; other Tags nothing.
//
// The system menu offers "Configurar Ventana" (350) to user "1" when the
// Metrics folder exists: the layout editor, modally.
//
// Threads: main thread only.

#include <QPointer>
#include <string>
#include <vector>

#include "app/records/core/ItemColumns.h"
#include "app/records/ui/QuenzInfoColumnsForm.h"
#include "app/records/ui/QuenzInfoMasterForm.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/ui/CostWindows.h"

namespace tarvel::shell {
class IItemCostsWindow;
class ILotCostsWindow;
class IItemListWindow;
}  // namespace tarvel::shell

namespace tarvel::records {

class TQuenzInfoInventarioForm : public TQuenzInfoMasterForm, public shell::IItemsWindow {
  Q_OBJECT
 public:
  explicit TQuenzInfoInventarioForm(QWidget* owner);
  ~TQuenzInfoInventarioForm() override;

  // ---- fields
  shell::TRegCostosBuffer FCostRecord{};
  double FExchangeValue = 0;  // handed to the costs windows; always zero
  bool FCostsHidden = false;
  bool FRestricted = false;
  // How many cost records the rows read (for the paging measure).
  int CostRecordsRead = 0;

  // ---- IItemsWindow
  void SetRestricted(bool Restricted) override { FRestricted = Restricted; }

  // ---- operations
  bool LoadItemCosts(const std::string& Code);
  void ApplyLastLot(const std::string& Code);
  bool WarehouseAllowed(const std::string& Warehouse);
  std::string StockText(data::TDataSet* DataSet);
  void RunDetailAction(int Tag);
  void OpenCostsWindow(bool Show);
  void ShowStock(bool Matrix);
  shell::TMatrixAxes LoadMatrixAxes();
  void ShowSubstitutes();
  void ShowOffers();
  void ShowSerials();
  void ShowPurchases();
  void ShowUniqueCodes();
  void ShowHistory();

  // ---- overrides
  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  // The chosen item's stock has no decimals.
  bool StatisticsWholeQuantities() override;
  int ExtraColumnCount() override;
  std::string ExtraColumnText(data::TDataSet* DataSet, int Code) override;
  std::string ExtraColumnTitle(int Code) override;
  int ExtraColumnWidth(int Code) override;

  // The windows Tags 9 and 10 prepare (null between actions).
  static shell::IItemCostsWindow*& ItemCostsForm();
  static shell::ILotCostsWindow*& ItemLotCostsForm();
  static shell::IItemListWindow*& ItemPartsForm();

  // Reads the program run's layout text when no items window did yet.
  static void ReadLayoutOnce();

 protected:
  void FormCreate() override;
  void DoAddSystemMenuItems() override;
  void DoConfigureWindow() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sinventario"; }
  bool ModuleFileSuffixed() override { return true; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 1; }
  bool LayoutSuffixed() override { return true; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool UsesBanks() override { return true; }
  void LayoutLoaded() override;
  // The tool menu from the layout's palette (Tag 10 takes the stock name).
  void BuildToolMenu(bool ViewFormItem);
  std::string Field(const char* Name) const;
  TItemCellSettings CellSettings() const;

 private:
  std::vector<int> FPositions;
  std::string FPositionsOf = "\x01";
};

// The item purchases view: Sprovinvent confined to one item.
namespace provinv {
class TQuenzInfoProvInv : public TQuenzInfoColumnsForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoProvInv(QWidget* owner);

  std::string FItemCode;

  // Refills from the first row when every row fits in the list.
  void ResetSearchWhenAllFit() override;
  // Keeps the view within the item whatever index is chosen.
  void ApplySearchRange() override;
};
}  // namespace provinv

}  // namespace tarvel::records
