#pragma once
// TQuenzSelectReportesCategoriaForm ("Reporte de Categorias", Tag 1, help
// context 12000): the category report through "K7DLL01.DLL", report 1 —
// a range of categories by code or by description, filtered by status
// (GroupBoxActivos) and by type (GroupBoxTipo), optionally consolidated
// (each category's item count and a total). Built on the report
// selection frame (QuenzSelectReportesForm.h); margins group 1.
//
// Set-up: the system and inventory tables are opened (those found closed
// are closed again when the window closes, unless it was opened from the
// categories list); the category list (InventoryPickers.h) gives the
// layout captions of FD_CODIGO, FD_DESCRIPCION, FD_STATUS and
// FD_CLASIFICACION; a box without its caption is hidden, and with both
// filter boxes hidden the range panel moves up and the window shrinks.
//
// From the categories list (SetOpenedFromList): no range panel,
// "Incluir consolidado" checked and hidden.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/ui/InventoryReportWindows.h"

class QLineEdit;

namespace Ui {
class TQuenzSelectReportesCategoriaForm;
}

namespace tarvel::reports {

class TKeptInfoList;

class TQuenzSelectReportesCategoriaForm : public TQuenzSelectReportesForm, public shell::ICategoryReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesCategoriaForm(QWidget* owner);
  ~TQuenzSelectReportesCategoriaForm() override;

  bool FDesdeInfo = false;  // opened from the categories list
  std::unique_ptr<TKeptInfoList> CategoryPicker;

  // ICategoryReportSelection.
  void SetOpenedFromList(bool FromList) override;

  // What the block carries.
  TCategoryReportChoices Choices() const;

 protected:
  TReportFrameSettings Settings() const override;
  void FillReportBlock(std::uint8_t* Block) override;
  void SetupReportWindow() override;
  std::int32_t RunFlag() const override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  // The "..." buttons: Tag 0 picks the lower bound (and fills an empty
  // upper bound), Tag 1 the upper bound.
  void DetalleCategoria006Click(QObject* Sender);

  std::unique_ptr<Ui::TQuenzSelectReportesCategoriaForm> ui;
  // True when a category was chosen.
  bool PickInto(QLineEdit* Edit);
  // Moves the bottom row up and shortens the window by Height.
  void Shorten(int Height);

  std::string FLayoutStatus, FLayoutTipo;
  TModuleTables FModuleTables;
  bool FListLayoutDone = false;
};

}  // namespace tarvel::reports
