#pragma once
// The template window's printouts and calculation (IVoucherTemplateOutput):
// "Im&primir" previews TQuenzConsolidaReporteForm; "Ca&lcular" runs the
// preliminary calculation over the dates (an empty date, 0, takes the
// fiscal period's first or last day), with the cancel question on a key or
// mouse press in the window, and previews TQuenzConsolidaPreliminarForm
// with what it gathered, also after a cancel.
//
// Threads: main thread only.

#include "app/maintenance/core/PreliminaryVoucher.h"
#include "app/maintenance/ui/VoucherTemplateOutput.h"

namespace tarvel::maintenance {

class TVoucherOutput : public IVoucherTemplateOutput {
 public:
  void PrintTemplate(QWidget* Owner, const TPlantillaComprobante& Template) override;
  bool Calculate(QWidget* Owner, TPlantillaComprobante& Template, double From, double To) override;
  void PrintPreliminary(QWidget* Owner, const TPlantillaComprobante& Template, double From, double To) override;
  // The last calculation's result.
  const TPreliminaryResult& LastResult() const { return FResult; }

 private:
  TPreliminaryResult FResult;
};

// The dates of a run: 0 takes the fiscal period's first (From) or last
// (To) day of the session.
double VoucherRunFrom(double From);
double VoucherRunTo(double To);

// Installs the program's output in the template window.
void InstallVoucherTemplateOutput();

}  // namespace tarvel::maintenance
