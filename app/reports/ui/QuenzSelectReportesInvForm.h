#pragma once
// TQuenzSelectReportesInvForm (base caption "Reporte de Inventario", Tag
// 3, help context 14280): the inventory operations listing through
// "K7DLL02.DLL", report 7 — the item movements between two dates for a
// range of items, narrowed by the inventory filter ("&Filtrar",
// QuenzReportesFilterInventarioForm.h) and the operations filter
// ("A&vanzado", QuenzFiltroOperacionesForm.h). Built on the report
// selection frame; margins group 2; an empty items table stops every run
// with standard message 9.
//
// The list windows open it (IInventoryReportSelection) with their
// record as fixed context: the items list's item (both range ends, range,
// order and status fixed, every item kind checked), the categories list's
// category (the filter's category fixed, every item kind checked and
// fixed), the warehouses list's warehouse (the filter's warehouse fixed).
// It is always opened from a list: closing leaves the shared tables open.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/reports/core/InventoryReportBlock.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/ui/InventoryReportWindows.h"

class QLineEdit;

namespace Ui {
class TQuenzSelectReportesInvForm;
}

namespace tarvel::reports {

class TKeptInfoList;
class TQuenzFiltroOperacionesForm;
class TQuenzReportesFilterInventarioForm;

class TQuenzSelectReportesInvForm : public TQuenzSelectReportesForm, public shell::IInventoryReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesInvForm(QWidget* owner);
  ~TQuenzSelectReportesInvForm() override;

  std::uint8_t FReporte = kInventoryOperationsReportNumber;
  std::uint8_t FOrden = 0;
  std::string FCodigoItem, FCodigoCategoria, FDescripcionDeposito, FCodigoDeposito;
  bool FDesdeInfo = false;
  std::unique_ptr<TKeptInfoList> CategoryList, ItemList;
  QPointer<TQuenzReportesFilterInventarioForm> Filtro;
  QPointer<TQuenzFiltroOperacionesForm> Operaciones;

  // IInventoryReportSelection.
  void CreateReporte(int ReportGroup) override { FReporte = static_cast<std::uint8_t>(ReportGroup); }
  void SetItemCode(const std::string& Code) override { FCodigoItem = Code; }
  void SetCategoryCode(const std::string& Code) override { FCodigoCategoria = Code; }
  void SetWarehouse(const std::string& Description, const std::string& Code) override {
    FDescripcionDeposito = Description;
    FCodigoDeposito = Code;
  }
  void SetOpenedFromList(bool FromList) override { FDesdeInfo = FromList; }

  // What the block carries.
  TInventoryReportChoices Choices() const;

 protected:
  TReportFrameSettings Settings() const override;
  void FillReportBlock(std::uint8_t* Block) override;
  void SetupReportWindow() override;
  bool ExtraRunChecks() override;
  std::int32_t RunFlag() const override { return 1; }
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  // Handlers.
  void Orden_NombreClick(QObject* Sender);
  void DetalleCategoria006Click(QObject* Sender);
  void B_Filtros007Click();

  std::unique_ptr<Ui::TQuenzSelectReportesInvForm> ui;
  bool PickInto(QLineEdit* Edit);
  std::string FLayoutStatus, FLayoutTipo;
  bool FShownOnce = false;
};

}  // namespace tarvel::reports
