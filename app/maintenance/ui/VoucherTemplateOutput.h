#pragma once
// What the voucher template window hands to the printouts and the
// calculation, which are built elsewhere and installed here: printing a
// template ("Im&primir"), the calculation over a range of dates and its
// preliminary printout ("Ca&lcular"). Until one is installed the window
// shows the registry's not-available message for the report it would open.
//
// Threads: main thread only.

#include <QWidget>

#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel::maintenance {

inline constexpr const char* kVoucherReportClass = "TQuenzConsolidaReporteForm";
inline constexpr const char* kVoucherPreliminaryClass = "TQuenzConsolidaPreliminarForm";
inline constexpr const char* kVoucherDocumentsClass = "TQuenzConsolidaDocumentosForm";

class IVoucherTemplateOutput {
 public:
  virtual ~IVoucherTemplateOutput() = default;
  // Prints the template (header, lines, element accounts).
  virtual void PrintTemplate(QWidget* Owner, const TPlantillaComprobante& Template) = 0;
  // Calculates the lines' amounts (MontoCalculado) over From..To; true
  // when the calculation completed.
  virtual bool Calculate(QWidget* Owner, TPlantillaComprobante& Template, double From, double To) = 0;
  // The preliminary voucher of the last calculation.
  virtual void PrintPreliminary(QWidget* Owner, const TPlantillaComprobante& Template, double From, double To) = 0;
};

// The installed output (nullptr: none). The installed object must outlive
// its use.
IVoucherTemplateOutput* VoucherTemplateOutput();
void SetVoucherTemplateOutput(IVoucherTemplateOutput* Output);

}  // namespace tarvel::maintenance
