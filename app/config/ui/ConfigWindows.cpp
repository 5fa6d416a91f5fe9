#include "app/config/ui/ConfigWindows.h"

#include "app/config/ui/Tk7GetXMLRIFSeniat.h"
#include "app/config/ui/Tk7MensajesEnviosForm.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::config {

void RegisterConfigWindows() {
  shell::RegisterWindowOf<TUsersMainForm>(shell::kUsersClass);
  shell::RegisterWindowOf<Tk7MensajesEnviosForm, shell::ISmsOutbox>(shell::kSmsOutboxClass);
  InstallTaxpayerLookup();
}

}  // namespace tarvel::config
