#pragma once
// The printouts of the voucher template window, both titled "Comprobante
// contable", on Letter paper:
//   TQuenzConsolidaReporteForm prints a template: its header ("Tipo : ",
//   "Prefijo : ", "Descripción : ", the detail text), one band per line
//   and one per element account of the line (VoucherPrintout.h), and
//   "Total de Movimientos :" with the number of bands in the summary and
//   the page footer. Columns " Cuenta", " Descripción ", " Detalles".
//   TQuenzConsolidaPreliminarForm prints the preliminary voucher of a
//   calculation: the same header with "Período : " <start> " al " <end>,
//   the amounts in " Débitos" and " Créditos", and "Total Movimientos :"
//   with the band count, both totals and the difference.
// The title band carries the company block (name, address lines,
// telephones, logo through SetReportLogo, "Fecha :" with the work date,
// "Hora :", "Pág :"); the page header repeats the title, the date, the
// page and the column headings on the pages after the first. Column
// headings print on silver; without the user's coloured headings
// (BoldEncabezados) they print black on white with a frame line instead.
//
// The report's bands read their own copy of the rows: the preview may
// outlive the form. Preview shows it in the reports' preview window,
// which prints it to a printer or a PDF file.
//
// Threads: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/VoucherPrintout.h"
#include "platform/ui/Form.h"

namespace tarvel::ui {
class TQuickRep;
class TQRBand;
class TQRImage;
class TQRLabel;
class TQRMemo;
}  // namespace tarvel::ui

namespace tarvel::maintenance {

class TQuenzConsolidaReporteForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzConsolidaReporteForm(QWidget* owner);

  // The template to print (binds the chart while its bands are made).
  void SetTemplate(const TPlantillaComprobante& Plantilla);
  // Lays the report out and opens its preview.
  void Preview();
  std::shared_ptr<ui::TQuickRep> Report() const { return FReport; }
  const std::vector<TVoucherBand>& Bands() const { return *FBands; }
  TVoucherSummary Summary() const { return SummaryOf(*FBands); }

  ui::TQRBand *TitleBand1 = nullptr, *PageHeaderBand1 = nullptr, *DetailBand1 = nullptr, *SummaryBand1 = nullptr,
              *PageFooterBand1 = nullptr;
  ui::TQRLabel *LabelTipo = nullptr, *LabelPrefijo = nullptr, *LabelDescripcion = nullptr, *LabelPeriodo = nullptr;
  ui::TQRMemo* MemoDetalle = nullptr;

 protected:
  TQuenzConsolidaReporteForm(QWidget* owner, bool Preliminary);
  // Header captions, bands and the logo from Plantilla and Bands.
  void Fill(const TPlantillaComprobante& Plantilla, std::vector<TVoucherBand> Bands);
  // The chart's mask, account and element look-ups (chart bound by the
  // caller).
  static TVoucherLookups Lookups(TElementDescriber& Describer);
  // Make's bands with the chart bound and the element tables open.
  static std::vector<TVoucherBand> MakeBands(
      const std::function<std::vector<TVoucherBand>(const TVoucherLookups&)>& Make);
  bool FPreliminary = false;

 private:
  void Build();
  std::shared_ptr<ui::TQuickRep> FReport;
  std::shared_ptr<std::vector<TVoucherBand>> FBands;
  std::shared_ptr<int> FPrinted;  // bands printed so far
  ui::TQRImage* FLogo = nullptr;
  std::vector<ui::TQRLabel*> FCompanyLabels;
  bool FLogoDone = false;
};

class TQuenzConsolidaPreliminarForm : public TQuenzConsolidaReporteForm {
  Q_OBJECT
 public:
  explicit TQuenzConsolidaPreliminarForm(QWidget* owner);
  // The voucher of a calculation over Desde..Hasta.
  void SetVoucher(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result, double Desde,
                  double Hasta);
};

}  // namespace tarvel::maintenance
