#pragma once
// TQuenzPrintHistoricoForm: the printout of a movement history ("&Imprimir"
// of TQuenzDisplayHistoricoForm), on Letter paper: the company title
// block with "Histórico de Inventario", the criteria lines (the product,
// the dates always, the client, supplier, seller, cost centre and user
// when given), the configured columns (one label per header section of the
// history window; the labels of columns 8 to 19 beyond them are empty),
// one detail line per document line, and "Total Registros :" with the
// count. It walks the current data and the archive with its own queries
// (THistoryWalk), so the window's own walk is left as it was.
//
// Imprimir: the program's print dialog runs first (the printers and
// "Archivo PDF"); cancelled, nothing is printed.
// Then the font and orientation come from the window's configuration:
// "Horizontal" (0) prints landscape, "Vertical" (1) portrait. While the
// pages go to the printer the progress window stays on top.
//
// Bands: BandaTitulo (title), BandaEncabezado (page header, pages after
// the first), BandaDetalle, BandaSumario, BandaPiePagina.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/HistoryWalk.h"
#include "app/reports/ui/ReportTitleBlock.h"
#include "platform/ui/Form.h"

class QPrinter;

namespace tarvel::ui {
class TPrintDialog;
class TQuickRep;
class TQRBand;
class TQRImage;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TQuenzDisplayHistoricoForm;

class TQuenzPrintHistoricoForm : public ui::TForm {
  Q_OBJECT
 public:
  static constexpr int kColumnas = 20;
  explicit TQuenzPrintHistoricoForm(QWidget* owner);
  ~TQuenzPrintHistoricoForm() override;

  // Runs the print dialog and, when confirmed, prints the history of
  // Display. False when cancelled.
  bool Imprimir(TQuenzDisplayHistoricoForm& Display);
  // Prints on Printer without a dialog.
  void PrintOn(TQuenzDisplayHistoricoForm& Display, QPrinter& Printer);

  std::shared_ptr<ui::TQuickRep> Report() const { return FReport; }
  ui::TPrintDialog* PrintDialog = nullptr;
  ui::TQRBand *BandaTitulo = nullptr, *BandaEncabezado = nullptr, *BandaDetalle = nullptr, *BandaSumario = nullptr,
              *BandaPiePagina = nullptr;
  ui::TQRLabel *CompanyName = nullptr, *Direccion1Company = nullptr, *Direccion2Company = nullptr,
               *TelefonosCompany = nullptr, *TitReporte = nullptr, *SubTitReporte = nullptr, *LabelFecha = nullptr;
  ui::TQRLabel *Label_Producto = nullptr, *Label_Date = nullptr, *Label_Cliente = nullptr, *Label_Proveedor = nullptr,
               *Label_Vendedor = nullptr, *Label_CtoCosto = nullptr, *Label_Usuario = nullptr;
  ui::TQRLabel *QRLabel1 = nullptr, *QRLabel3 = nullptr;
  ui::TQRImage* ImageTitulo = nullptr;
  std::vector<ui::TQRLabel*> Title, SubTitle, Detalle;

  // The printout's criteria and state.
  THistoryCriteria Criteria;
  std::string CodigoProducto, TextoProducto;
  std::string FontName = "MS Serif";
  int FontSize = 8;
  int Impresas = 0;  // lines printed

 private:
  void BuildReport();
  void Prepare(TQuenzDisplayHistoricoForm& Display);
  void BeforePrint();
  void NeedData(bool& MoreData);
  std::shared_ptr<ui::TQuickRep> FReport;
  TQuenzDisplayHistoricoForm* FDisplay = nullptr;
  std::unique_ptr<THistoryWalk> FWalk;
  std::unique_ptr<THistoryNodeFiller> FFiller;
  std::vector<int> FColumnas;
  bool FLogo = false;
  TReportTitleBlock FTitleBlock;
};

}  // namespace tarvel::reports
