/*
 * Ties the forms of data maintenance and exchange to the class constants by which the shell's
 * registry knows them. One function does it all, straight through and without conditions. Some
 * calls pass a second template argument, a shell interface such as IModeWindow or
 * IDateRangeWindow, so the window's contract is fixed here together with its form; a form without
 * one is registered by its own type alone.
 */
#include "app/maintenance/ui/MaintenanceWindows.h"

#include "app/maintenance/ui/QuenzConsolidaDetallesForm.h"
#include "app/maintenance/ui/QuenzConsolidaDocumentosForm.h"
#include "app/maintenance/ui/QuenzConsolidarForm.h"
#include "app/maintenance/ui/QuenzCuentasContablesForm.h"
#include "app/maintenance/ui/QuenzGenerarTercerosForm.h"
#include "app/maintenance/ui/QuenzGenerarControlesForm.h"
#include "app/maintenance/ui/QuenzHistoricoSerialesForm.h"
#include "app/maintenance/ui/QuenzHistorizarBancosForm.h"
#include "app/maintenance/ui/QuenzReindexForm.h"
#include "app/maintenance/ui/QuenzImportarPreciosForm.h"
#include "app/maintenance/ui/QuenzConsultarAnulacionForm.h"
#include "app/maintenance/ui/QuenzUnitAnularForm.h"
#include "app/maintenance/ui/Recupera_Datos.h"
#include "app/maintenance/ui/RespaldoDatos.h"
#include "app/maintenance/ui/VoucherOutput.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::maintenance {

void RegisterMaintenanceWindows() {
  shell::RegisterWindowOf<TRespaldoDatos>(shell::kBackupClass);
  shell::RegisterWindowOf<TRecupera_Datos>(shell::kRestoreClass);
  shell::RegisterWindowOf<TQuenzCuentasContablesForm, shell::IAccountsWindow>(shell::kAccountsWindowClass);
  shell::RegisterWindowOf<TQuenzConsolidarForm, shell::IAccountingWindow>(shell::kVoucherTemplatesClass);
  shell::RegisterWindowOf<TQuenzConsolidaDetallesForm>(shell::kVoucherDetailsClass);
  // The constant has no shell:: in front, unlike the others here, so the name is looked up from
  // this namespace outwards.
  shell::RegisterWindowOf<TQuenzConsolidaDocumentosForm>(kVoucherDocumentsClass);
  shell::RegisterWindowOf<TQuenzGenerarTercerosForm, shell::IAccountingWindow>(shell::kThirdPartiesClass);
  // This call registers no form of its own: it takes no class constant and stands among the
  // accounting windows whose template output it installs.
  InstallVoucherTemplateOutput();
  shell::RegisterWindowOf<TQuenzReindexForm, shell::IModeWindow>(shell::kReindexClass);
  shell::RegisterWindowOf<TQuenzHistorizarBancosForm>(shell::kBankHistoryClass);
  shell::RegisterWindowOf<TQuenzHistoricoSerialesForm>(shell::kSerialHistoryClass);
  shell::RegisterWindowOf<TQuenzGenerarControlesForm, shell::IDateRangeWindow>(shell::kControlNumbersClass);
  shell::RegisterWindowOf<TQuenzImportarPreciosForm>(shell::kPriceExchangeClass);
  shell::RegisterWindowOf<TQuenzUnitAnularForm>(shell::kVoidingClass);
  shell::RegisterWindowOf<TQuenzConsultarAnulacionForm, shell::IVoidedInquiry>(shell::kVoidedInquiryClass);
}

}  // namespace tarvel::maintenance
