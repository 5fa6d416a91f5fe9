/*
 * Builds the whole demo company from the writers of the separate layers. WholeDemoWriters puts the
 * shell's writers first and appends the other layers' in a fixed order; MakeWholeDemoCompany runs
 * them, adds the voucher templates and the archived history, and joins the rows up last, returning
 * what the table and join steps report.
 */
#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"

#include "app/inventory/core/DemoWorksheets.h"
#include "app/maintenance/core/DemoHistory.h"
#include "app/maintenance/core/DemoTemplates.h"
#include "app/maintenance/core/DemoVoucherMonth.h"
#include "app/records/core/DemoOperations.h"
#include "app/records/core/DemoPurchases.h"
#include "app/records/core/DemoSalesReports.h"
#include "app/reports/core/DemoClientReports.h"
#include "app/reports/core/DemoHistory.h"
#include "app/reports/core/DemoPurchaseReports.h"
#include "app/shell/data/DemoInventoryReports.h"

namespace tarvel::demo {

std::vector<shell::TDemoWriter> WholeDemoWriters() {
  std::vector<shell::TDemoWriter> writers = shell::DemoWriters();
  // More is taken by value, so its writers can be moved out of it.
  auto add = [&writers](std::vector<shell::TDemoWriter> More) {
    for (shell::TDemoWriter& w : More) writers.push_back(std::move(w));
  };
  add(records::OperationDemoWriters());
  add(inventory::WorksheetDemoWriters());
  add(shell::InventoryReportLineWriters());
  add(records::PurchaseDemoWriters());
  add(records::PurchaseCurrencyDemoWriters());
  add(maintenance::HistoryDemoWriters());
  add(records::SalesReportDemoWriters());
  add(reports::PurchaseReportDemoWriters());
  add(reports::PurchasePaymentDemoWriters());
  add(reports::ClientReportDemoWriters());
  add(maintenance::VoucherMonthDemoWriters());
  return writers;
}

TWholeDemoReport MakeWholeDemoCompany(const std::string& Folder, TDateTime Today) {
  TWholeDemoReport report;
  report.Tables = shell::MakeDemoCompany(Folder, WholeDemoWriters());
  maintenance::WriteDemoVoucherTemplates(Folder);
  reports::MakeDemoHistory(Folder);
  // This stays last because the joins work on the rows that the steps above wrote.
  report.Joins = JoinDemoCompany(Folder, Today);
  return report;
}

}  // namespace tarvel::demo
