#pragma once
// The purchase side's information windows as other windows open them (report
// selections, the voiding and void inquiry, the price exchange, the bank
// archiving and accounting utilities), and the purchase report selection
// the suppliers window opens. Each window registers its maker in the window
// registry (WindowRegistry.h) under the class name below and makes a form
// that is also the interface named beside it; openers make it through
// MakeWindowAs (RecordServices.h).
//
// Threads: main thread only.

#include <string>

#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/OperationWindows.h"

namespace tarvel::shell {

// ---- the purchases inquiry as a document picker ------------------------------------------------

// Made as an IDocumentPicker (OperationWindows.h). Kind codes: 5 purchase
// orders, 23 service orders, 6 purchases, 7 purchase returns, 8 supplier
// delivery notes. The kind items an opener may hide by name:
// "Title_Transferencia" (5), "Title_OrdenServicio" (23), "Title_Cargo" (6),
// "Title_Descargo" (7), "Title_Ajuste" (8). TPickedDocument::Client is the
// supplier code (FTI_RESPONSABLE); Series stays empty.
inline constexpr const char* kPurchasesInquiryClass = "TQuenzInfoOperacionesComprasForm";

// ---- suppliers, bank accounts and bank concepts as pickers -------------------------------------

// Each made as an IInquiryWindow (ClientWindows.h); ChosenKey is FP_CODIGO,
// FB_NOCUENTA or FBC_CODIGO. SetFilterText applies to the listed table in
// all three.
inline constexpr const char* kSuppliersWindowClass = "TQuenzInfoProveedoresForm";
inline constexpr const char* kBanksWindowClass = "TQuenzInfoBancosForm";
inline constexpr const char* kBankConceptsWindowClass = "TQuenzInfoConceptosForm";

// ---- purchase report selection -----------------------------------------------------------------

inline constexpr const char* kPurchaseReportsClass = "TQuenzSelectReportesComprasForm";

// The purchase report selection: report kind (the suppliers window passes
// 3), the preset supplier code and the opened-from-a-list flag.
class IPurchaseReportSelection {
 public:
  virtual ~IPurchaseReportSelection() = default;
  virtual void CreateReporte(int ReportKind) = 0;
  virtual void SetSupplierCode(const std::string& Code) = 0;
  virtual void SetOpenedFromList(bool FromList) = 0;
};

}  // namespace tarvel::shell
