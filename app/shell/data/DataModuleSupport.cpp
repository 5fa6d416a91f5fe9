/*
 * Creates the data modules' table components and opens them through SistemaFiles(), building the
 * file name, folder and database for each kind of table from FolderSettings(). The settings are
 * read again on each open, so a changed folder or prefix takes effect at the next open.
 */
#include "app/shell/data/DataModuleSupport.h"

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/LayoutFields.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::shell {

TTarvelTable* MakeModuleTable(data::TComponent* Owner, const char* Name, const char* Layout) {
  auto* t = new TTarvelTable(Owner);
  t->SetName(Name);
  // Without a Layout the table gets no persistent fields here, as with tables made by name alone.
  if (Layout != nullptr) CreateLayoutFields(*t, Layout, Owner);
  return t;
}

void OpenDataTable(TTarvelTable* Table, const std::string& Base, bool Suffixed) {
  const TFolderSettings& f = FolderSettings();
  TSistemaFiles* s = SistemaFiles();
  s->OpenTable(Table, Base + (Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla,
               f.DirectorioBase + f.DirectorioDatos, s->k7DataBaseI, true);
}

void OpenConfigTable(TTarvelTable* Table, const std::string& Base) {
  const TFolderSettings& f = FolderSettings();
  TSistemaFiles* s = SistemaFiles();
  s->OpenTable(Table, Base + f.ExtensionTabla, f.DirectorioBase + f.DirectorioSistema, s->k7DataBaseII, true);
}

void OpenHistoryTable(TTarvelTable* Table, const std::string& Base, bool Suffixed, TTarvelDatabase* Database) {
  const TFolderSettings& f = FolderSettings();
  TSistemaFiles* s = SistemaFiles();
  TTarvelDatabase* database = Database != nullptr ? Database : s->k7DataBaseIII;
  // The prefix test comes last on purpose: it overrides even a database the caller passed, leaving
  // the folder path alone to locate the file.
  if (!f.PrefijoHistoria.empty()) database = nullptr;
  s->OpenTable(Table, f.PrefijoHistoria + Base + (Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla,
               f.DirectorioBase + f.DirectorioTablasHistoria, database, true);
}

}  // namespace tarvel::shell
