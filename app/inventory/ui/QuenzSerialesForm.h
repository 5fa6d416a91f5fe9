#pragma once
// TQuenzSerialesForm ("Seriales"): the serial numbers of one item (kind-2
// rows of Sseriales, by warehouse) or of one document line ("FS_KEYLOAD"),
// one row each, in a search list. Openers: the items window (inquiry, the
// warehouse panel when serials are kept per warehouse), the operation
// lines (inquiry by line, reloaded on every activation) and the inventory
// report selection (pick mode, returning one serial). The window reads
// Sseriales and SinvDep and writes no table.
//
// The entry buttons ("&Incluir", "&Borrar", "S&erie", "Ca&rgar",
// "&Prefijo") are hidden in every use and do nothing here.
//
// Threads: main thread only.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"

class QListWidget;
class QToolButton;

namespace Ui {
class TQuenzSerialesForm;
}

namespace tarvel::ui {
class TwwDBLookupCombo;
}  // namespace tarvel::ui

namespace tarvel::inventory {

class TQuenzSerialesForm : public shell::TEForm, public shell::ISerialsWindow {
  Q_OBJECT
 public:
  explicit TQuenzSerialesForm(QWidget* owner);
  ~TQuenzSerialesForm() override;

  // ---- components
  QToolButton *B_Incluir = nullptr, *B_Borrar = nullptr, *B_Series = nullptr, *B_Cargar = nullptr, *B_Salir = nullptr,
              *B_Prefijo = nullptr;

  // ---- state
  std::string FKeyText;
  std::int32_t FOperationNumber = 0;
  std::uint8_t FInquiry = 0, FPickMode = 0, FByLine = 0, FShowUnavailable = 0, FLoadOnActivate = 0;
  std::int32_t FAvailable = -1;
  std::string FPickedSerial;
  std::uint8_t FModified = 0;
  shell::TRegBaseSerial* FNewSerial = nullptr;
  QListWidget* FFileLines = nullptr;
  std::string FTooManyText;
  TTarvelTable* FLookupTable = nullptr;
  std::string FSavedIndexName;

  // ---- virtual operations, in slot order
  virtual void SetLoadRange(TTarvelTable& Table, const std::string& KeyText);
  virtual void AddSerialRow(bool TakeWarehouse, const std::string& Text);
  virtual void SerialAlreadyListed(const std::string& Text) {}
  virtual void IncludeSerial(const std::string& Text);
  // The load's filter.
  virtual bool AcceptSerial(const std::string& Serial) { return true; }

  void LoadSeriales(TTarvelTable& Table, const std::string& KeyText, const std::string& Warehouse = {});
  // Binds Combo to TableName's rows (see the window's note).
  void SetupLookupCombo(ui::TwwDBLookupCombo& Combo, bool OneRowMessage, bool Filtered, bool Unused,
                        bool SelectFirst, int LastColumn, const std::vector<std::string>& Columns,
                        const std::string& FilterText, const std::string& IndexName, const std::string& LookupField,
                        const std::string& TableName, bool SkipFirst);
  // A table of the window's own on TableName; Empty says whether it has no row.
  TTarvelTable* OpenLookupTable(const std::string& TableName, const std::string& IndexName, bool& Empty);
  bool FindSerial(const std::string& Text);
  void NewSerialObject(const std::string& Text);
  int CountInWarehouse() const;
  void ComputeAvailable();
  void UpdateCounts();
  // The row objects, in list order.
  const shell::TRegBaseSerial* Row(int Index) const;
  // The warehouse code of the combo's chosen warehouse; empty when none.
  std::string SelectedWarehouseCode() const;
  // Whether row Index is drawn in bold.
  bool RowIsBold(int Index) const;

  // ---- ISerialsWindow
  void SetDocumentLine(const shell::TLineSerials& Line) override;
  void SetItemSerials(const shell::TItemSerials& Item) override;
  void SetPickItem(const std::string& ItemCode) override;
  std::string PickedSerial() const override { return FPickedSerial; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormDestroy() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();
  void ShowProgress(int Count);
  void DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  void ListSerialesClick();
  void ListSerialesDblClick();
  void ListSerialesExit();
  void DepositoTargetCloseUp();
  void FilterDepositoClick();
  void EditKeyPress(int& Key);
  bool WarehouseComboActive() const;
  std::vector<std::unique_ptr<TTarvelTable>> FOwnedTables;
  std::unique_ptr<shell::TRegBaseSerial> FPendingSerial;

  std::unique_ptr<Ui::TQuenzSerialesForm> ui;
};

}  // namespace tarvel::inventory
