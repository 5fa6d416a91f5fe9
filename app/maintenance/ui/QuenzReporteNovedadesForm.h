#pragma once
// TQuenzReporteNovedadesForm: "Reporte de Novedades", the items a price
// import could not process, one line each (code and description), with
// "Total Productos sin procesar : " and their count at the end. Letter
// paper, portrait; the column heads again on every page from the second.
// Previewed through the reports' preview window, which prints it to a
// printer or a PDF file.
//
// The report's bands read their own copy of the rows: the preview may
// outlive this form.
//
// Threads: main thread only.

#include <memory>
#include <vector>

#include "app/maintenance/ui/QuenzImportarPreciosForm.h"
#include "platform/ui/Form.h"

namespace tarvel::ui {
class TQuickRep;
class TQRBand;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::maintenance {

class TQuenzReporteNovedadesForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzReporteNovedadesForm(QWidget* owner);

  ui::TQRBand* BandaDetalle = nullptr;
  ui::TQRLabel *QRLabel5 = nullptr, *QRLabel6 = nullptr, *QRLabel9 = nullptr;

  // The rows of the detail band (the novelties list's).
  void SetRows(std::vector<TNodoNovedad> Rows);
  // Lays the report out and opens its preview.
  void Preview();
  std::shared_ptr<ui::TQuickRep> Report() const { return FReport; }

 private:
  std::shared_ptr<ui::TQuickRep> FReport;
  std::shared_ptr<std::vector<TNodoNovedad>> FRows;
};

}  // namespace tarvel::maintenance
