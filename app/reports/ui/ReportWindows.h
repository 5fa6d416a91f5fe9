#pragma once
// Registers the report layer's windows that others open by class name (the
// record printout, "TQuenzReportes" as an IRecordPrintout) in the window
// registry. The program's main calls it once.

namespace tarvel::reports {
void RegisterReportWindows();
// The category and inventory operations report windows (InventoryReportWindows.h).
void RegisterInventoryReportWindows();
// The bank report window (RecordServices.h, IBankReportSelection).
void RegisterBankReportWindows();
// The sales report window (ClientWindows.h ISalesReportSelection).
void RegisterSalesReportWindows();
// The purchase report window (PurchaseWindows.h IPurchaseReportSelection).
void RegisterPurchaseReportWindows();
// The client and supplier report window (ClientWindows.h IClientReportSelection).
void RegisterClientReportWindows();
// The archived-period chooser ("TQuenzActiveMesesForm", IPeriodChooser) and
// the movement history ("TQuenzConsultaHistoricoForm", IMovementHistory).
void RegisterHistoryWindows();
}
