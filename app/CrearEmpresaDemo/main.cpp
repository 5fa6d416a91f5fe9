// CrearEmpresaDemo [folder]: makes (or completes) the demo company in the
// folder given, or in the current folder. See app/shell/data/DemoCompany.h.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/inventory/core/DemoWorksheets.h"
#include "app/maintenance/core/DemoTemplates.h"
#include "app/maintenance/core/DemoVoucherMonth.h"
#include "app/maintenance/core/DemoHistory.h"
#include "app/records/core/DemoOperations.h"
#include "app/records/core/DemoPurchases.h"
#include "app/records/core/DemoSalesReports.h"
#include "app/reports/core/DemoClientReports.h"
#include "app/reports/core/DemoHistory.h"
#include "app/reports/core/DemoPurchaseReports.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoInventoryReports.h"
#include "platform/os/SystemInfo.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) : tarvel::os::CurrentFolder();
  try {
    std::vector<tarvel::shell::TDemoWriter> writers = tarvel::shell::DemoWriters();
    for (tarvel::shell::TDemoWriter& w : tarvel::records::OperationDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::inventory::WorksheetDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::shell::InventoryReportLineWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::records::PurchaseDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::records::PurchaseCurrencyDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::maintenance::HistoryDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::records::SalesReportDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::reports::PurchaseReportDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::reports::PurchasePaymentDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::reports::ClientReportDemoWriters()) writers.push_back(std::move(w));
    for (tarvel::shell::TDemoWriter& w : tarvel::maintenance::VoucherMonthDemoWriters()) writers.push_back(std::move(w));
    const tarvel::shell::TDemoReport report = tarvel::shell::MakeDemoCompany(folder, writers);
    tarvel::maintenance::WriteDemoVoucherTemplates(folder);
    tarvel::reports::MakeDemoHistory(folder);
    std::printf("Empresa de demostración en %s\n", folder.c_str());
    std::printf("  tablas creadas: %zu, campos añadidos: %zu, tablas con filas nuevas: %zu\n",
                report.TablesCreated.size(), report.FieldsAdded.size(), report.RowsWritten.size());
    for (const std::string& f : report.FieldsAdded) std::printf("  campo añadido: %s\n", f.c_str());
    for (const std::string& f : report.FieldsChanged) std::printf("  campo ampliado: %s\n", f.c_str());
    for (const std::string& i : report.IndexesChanged) std::printf("  índice creado: %s\n", i.c_str());
    for (const std::string& f : report.Refused)
      std::printf("  sin cambiar (se perderían datos): %s\n", f.c_str());
    std::printf("  usuario: %s, clave: DEMO\n", tarvel::shell::DemoUserName().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CrearEmpresaDemo: %s\n", e.what());
    return 1;
  }
}
