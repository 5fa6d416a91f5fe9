#include "app/maintenance/ui/MaintenanceWindows.h"

#include "app/maintenance/ui/QuenzConsultarAnulacionForm.h"
#include "app/maintenance/ui/QuenzUnitAnularForm.h"
#include "app/maintenance/ui/Recupera_Datos.h"
#include "app/maintenance/ui/RespaldoDatos.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::maintenance {

void RegisterMaintenanceWindows() {
  shell::RegisterWindowOf<TRespaldoDatos>(shell::kBackupClass);
  shell::RegisterWindowOf<TRecupera_Datos>(shell::kRestoreClass);
  shell::RegisterWindowOf<TQuenzUnitAnularForm>(shell::kVoidingClass);
  shell::RegisterWindowOf<TQuenzConsultarAnulacionForm, shell::IVoidedInquiry>(shell::kVoidedInquiryClass);
}

}  // namespace tarvel::maintenance
