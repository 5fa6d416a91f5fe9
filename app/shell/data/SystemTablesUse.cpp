/*
 * Notes which of five system tables are closed, has the module open them, and keeps for the
 * destructor those that really became active.
 */
#include "app/shell/data/SystemTablesUse.h"

#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {

TSystemTablesUse::TSystemTablesUse(TSistemaFiles* Files) : FFiles(Files) {
  if (FFiles == nullptr) return;
  // Filled before SistemaOpenFiles runs, because afterwards newly opened tables look like earlier
  // ones.
  std::vector<TTarvelTable*> closed;
  for (TTarvelTable* t : {FFiles->F_USUARIOS, FFiles->FX_FIXED, FFiles->F_CONFIGINIT, FFiles->F_FormasPago, FFiles->FUsersFlag})
    if (!t->Active()) closed.push_back(t);
  if (closed.empty()) return;
  FFiles->SistemaOpenFiles();
  for (TTarvelTable* t : closed)
    if (t->Active()) FOpened.push_back(t);
}

TSystemTablesUse::~TSystemTablesUse() {
  for (TTarvelTable* t : FOpened) {
    try {
      t->Close();
    } catch (...) {
      // A table that cannot close cleanly is left to the module's end.
    }
  }
}

}  // namespace tarvel::shell
