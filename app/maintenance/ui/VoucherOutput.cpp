/*
 * Connects the voucher template window to the preliminary calculation and to the two report
 * previews. Calculate keeps its result in FResult, which PrintPreliminary reads later, so the two
 * calls belong together and in that order.
 */
#include "app/maintenance/ui/VoucherOutput.h"

#include "app/maintenance/ui/AccountingCancel.h"
#include "app/maintenance/ui/QuenzConsolidaReporteForm.h"
#include "app/shell/core/SessionSettings.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Form.h"

namespace tarvel::maintenance {

namespace {

// Empty or unreadable text gives 0, the same value that stands for no date.
double VoucherPeriodDate(const std::string& Text) {
  TDateTime value = 0;
  return !Text.empty() && TryStrToDate(Text, value, GetFormatSettings()) ? value : 0;
}

}  // namespace

double VoucherRunFrom(double From) {
  return From > 0 ? From : VoucherPeriodDate(shell::SessionSettings().FechaInicioPeriodo);
}

double VoucherRunTo(double To) { return To > 0 ? To : VoucherPeriodDate(shell::SessionSettings().FechaFinPeriodo); }

void TVoucherOutput::PrintTemplate(QWidget* Owner, const TPlantillaComprobante& Template) {
  ui::TFormPtr<TQuenzConsolidaReporteForm> report(ui::TForm::Create<TQuenzConsolidaReporteForm>(Owner));
  report->SetTemplate(Template);
  report->Preview();
}

bool TVoucherOutput::Calculate(QWidget* Owner, TPlantillaComprobante& Template, double From, double To) {
  TAccountingPressWatch watch(Owner);
  TPreliminaryHooks hooks;
  // The hook refers to watch, which therefore has to outlive the calculation.
  hooks.Cancel = [&watch] { return watch.CancelRequested(); };
  FResult = CalculatePreliminary(Template, VoucherRunFrom(From), VoucherRunTo(To), hooks);
  ApplyPreliminary(Template, FResult);
  // True also after a cancel; the return value does not tell the two apart.
  return true;
}

void TVoucherOutput::PrintPreliminary(QWidget* Owner, const TPlantillaComprobante& Template, double From, double To) {
  TPreliminaryResult result = FResult;
  // A result with another number of lines does not belong to this template, for example 3 lines
  // against 4. The amounts then come from MontoCalculado, and the details are all 0. Only the
  // count is compared.
  if (result.Lines.size() != Template.Lineas.size()) {
    result.Lines.clear();
    for (const TNodoCuenta& line : Template.Lineas) result.Lines.push_back(line.MontoCalculado);
    result.Details.assign(Template.Detalles.size(), 0.0);
  }
  ui::TFormPtr<TQuenzConsolidaPreliminarForm> report(ui::TForm::Create<TQuenzConsolidaPreliminarForm>(Owner));
  report->SetVoucher(Template, result, VoucherRunFrom(From), VoucherRunTo(To));
  report->Preview();
}

void InstallVoucherTemplateOutput() {
  // Static, because the template window keeps only the pointer.
  static TVoucherOutput output;
  SetVoucherTemplateOutput(&output);
}

}  // namespace tarvel::maintenance
