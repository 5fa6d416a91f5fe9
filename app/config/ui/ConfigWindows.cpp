#include "app/config/ui/ConfigWindows.h"

#include "app/config/ui/FormasPagoForm.h"
#include "app/config/ui/ReferenceGridForms.h"
#include "app/config/ui/TipoRetencionForm.h"
#include "app/config/ui/UbiGeograficaForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::config {

void RegisterConfigWindows() {
  shell::RegisterWindowOf<TQuenzMainFileInstitucionesForm, shell::ITitledWindow>(shell::kInstitutionsClass);
  shell::RegisterWindowOf<TQuenzMainFileClasificacionesForm>(shell::kClassificationsClass);
  shell::RegisterWindowOf<Tk7TipoRetencionForm>(shell::kRetentionTypesClass);
  shell::RegisterWindowOf<Tk7UbiGeograficaForm>(shell::kLocationsClass);
  shell::RegisterWindowOf<Tk7FormasPagoForm, shell::ILoadTagWindow>(shell::kPaymentMethodsClass);
}

}  // namespace tarvel::config
