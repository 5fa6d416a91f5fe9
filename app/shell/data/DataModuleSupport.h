#pragma once
// What the five business data modules share: making a table component
// with its persistent fields, the three kinds of folder a catalogue entry
// names, and the cancel-the-edit post-error handler.
//
//   data     DirectorioBase + DirectorioDatos, database k7DataBaseI
//   config   DirectorioBase + DirectorioSistema, database k7DataBaseII
//   history  DirectorioBase + DirectorioTablasHistoria with the history
//            database (k7DataBaseIII unless the caller gives another), or
//            no database while an archived period is open (PrefijoHistoria
//            not empty); the file name starts with PrefijoHistoria.
//
// Every routine opens through SistemaFiles()->OpenTable (REQUIRES the
// central data module to exist).

#include <string>

#include "platform/data/Component.h"

namespace tarvel {
class TTarvelTable;
class TTarvelDatabase;
}  // namespace tarvel

namespace tarvel::shell {

// A table component named Name owned by Owner; with a Layout (a registry
// base name) it gets that entry's persistent fields.
TTarvelTable* MakeModuleTable(data::TComponent* Owner, const char* Name, const char* Layout = nullptr);

// Opens Table on Base (+ SufijoTabla when Suffixed) + ".DAT" of the data
// folder, the configuration folder, or the history folder.
void OpenDataTable(TTarvelTable* Table, const std::string& Base, bool Suffixed = false);
void OpenConfigTable(TTarvelTable* Table, const std::string& Base);
void OpenHistoryTable(TTarvelTable* Table, const std::string& Base, bool Suffixed = false,
                      TTarvelDatabase* Database = nullptr);

}  // namespace tarvel::shell
