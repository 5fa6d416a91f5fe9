/*
 * Fills the window registry with the configuration windows, so that other layers can open them by
 * class name without including their headers. Each call ties a form class, and the interfaces its
 * opener works through, to one class-name constant; a window missing here cannot be found under
 * its name.
 */
#include "app/config/ui/ConfigWindows.h"

#include "app/config/ui/ConfigFile.h"
#include "app/config/ui/FormasPagoForm.h"
#include "app/config/ui/QuenzConfigFilesNewForm.h"
#include "app/config/ui/QuenzDescuentosClientes.h"
#include "app/config/ui/ReferenceGridForms.h"
#include "app/config/ui/TipoRetencionForm.h"
#include "app/config/ui/Tk7GetXMLRIFSeniat.h"
#include "app/config/ui/Tk7MensajesEnviosForm.h"
#include "app/config/ui/UbiGeograficaForm.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::config {

void RegisterConfigWindows() {
  shell::RegisterWindowOf<TUsersMainForm>(shell::kUsersClass);
  shell::RegisterWindowOf<Tk7MensajesEnviosForm, shell::ISmsOutbox>(shell::kSmsOutboxClass);
  // The taxpayer lookup is installed by its own function instead of under a class-name constant,
  // since it is reached from the base form and not by name.
  InstallTaxpayerLookup();
  shell::RegisterWindowOf<TConfigFile, shell::IPreparedWindow>(shell::kSystemParametersClass);
  shell::RegisterWindowOf<TQuenzConfigFilesNewForm>(shell::kDatabaseConfigClass);
  shell::RegisterWindowOf<TQuenzDescuentosClientes, shell::IDiscountScaleWindow>(shell::kDiscountScaleClass);
  shell::RegisterWindowOf<TQuenzMainFileInstitucionesForm, shell::ITitledWindow>(shell::kInstitutionsClass);
  shell::RegisterWindowOf<TQuenzMainFileClasificacionesForm>(shell::kClassificationsClass);
  shell::RegisterWindowOf<Tk7TipoRetencionForm>(shell::kRetentionTypesClass);
  shell::RegisterWindowOf<Tk7UbiGeograficaForm>(shell::kLocationsClass);
  shell::RegisterWindowOf<Tk7FormasPagoForm, shell::ILoadTagWindow>(shell::kPaymentMethodsClass);
}

}  // namespace tarvel::config
