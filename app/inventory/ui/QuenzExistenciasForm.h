#pragma once
// TQuenzExistenciasForm ("Existencias"): the stock of one item, one row per
// warehouse, lot or size/colour cell (or warehouse and lot or cell), with
// its quantity and location or lot price, the totals valued at cost, the
// minimum, maximum and detailed stock, the ordered and reserved quantities
// and the reorder data, for consultation. The rows (StockRows.h) are built
// at the first activation and kept at later ones; the costs and lots come
// from the windows the opener prepared for the item.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/StockRows.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/EForm.h"

class QListWidgetItem;

namespace Ui {
class TQuenzExistenciasForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::inventory {

inline constexpr const char* kLotsMissingMessage = "No existen lotes asignados.";

class TQuenzExistenciasForm : public shell::TEForm, public shell::IStockWindow {
  Q_OBJECT
 public:
  explicit TQuenzExistenciasForm(QWidget* owner);
  ~TQuenzExistenciasForm() override;

  // ---- components
  ui::TTimer* TimerSearch = nullptr;

  // ---- settings (the opener's)
  shell::TStockSettings FSettings;
  const shell::IItemCostsWindow* FCostsWindow = nullptr;
  const shell::ILotCostsWindow* FLotsWindow = nullptr;

  // ---- operations
  void LoadRows(bool KeepRows);
  void ShowTotals();
  // The row objects in list order (nullptr for the stand-in row).
  std::vector<const TExistencia*> Rows() const;
  // The texts of row Index's columns as drawn.
  QString ColumnText(int Index, int Column) const;
  const std::string& SearchText() const { return FTyping.Text(); }
  // A key typed on the list (type-ahead).
  void ListKey(char32_t Ch);
  int FindKeyCalls() const { return FFindKeys; }

  // ---- IStockWindow
  void SetStock(const shell::TStockSettings& Settings) override;
  void SetPreparedWindows(const shell::IItemCostsWindow* Costs, const shell::ILotCostsWindow* Lots) override;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormClose(ui::TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  bool Sorted() const;
  bool WarehouseAllowed(const TExistencia& Row);
  void ShowProgressFor(int X, int Y, int Warehouses);
  QString StockText(Currency Stock) const;

  // The listed rows with their list items, in the order they were added
  // (items keep their identity when a sorted list inserts before them);
  // FIndex finds them by position here.
  std::vector<std::pair<TExistencia*, QListWidgetItem*>> FRowItems;
  TStockRowIndex FIndex;
  TTypeAhead FTyping;
  std::unique_ptr<TTarvelTable> FOwnFlags;
  int FFindKeys = 0;
  bool FRowsLoaded = false;
  bool FNothingToList = false;

  std::unique_ptr<Ui::TQuenzExistenciasForm> ui;
};

}  // namespace tarvel::inventory
