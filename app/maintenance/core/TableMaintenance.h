#pragma once
// TTableMaintenance: the file maintenance run over the company's data
// tables, group by group from the catalogue (MaintenanceCatalogue.h): each
// table is bound for exclusive use, given the indexes a newer program
// needs (serials, operations), repaired and, on request, optimised; the
// items' unique-code table can be rebuilt.
//
// The run reaches the tables through the program's central data module
// (TSistemaFiles) and its company database k7DataBaseI. The window shows
// the progress through the hooks; engine errors pass through unchanged
// (the program-wide handler reports them) and end the run, while every
// table already processed stays processed.
//
// Threads: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/maintenance/core/MaintenanceCatalogue.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::maintenance {

// The indexes the operations table gains (name, fields, case-insensitive),
// in the order they are added.
struct TIndexToAdd {
  const char* Name;
  const char* Fields;
  bool CaseInsensitive;
};
const std::vector<TIndexToAdd>& OperationIndexes();
// The six older indexes the operations update replaces.
const std::vector<std::string>& ReplacedOperationIndexes();

class TTableMaintenance {
 public:
  struct THooks {
    // A table starts: its title and the running count.
    std::function<void(const std::string& Title, int Count)> OnTable;
    // A message for the progress label ("Optimizando archivo ...").
    std::function<void(const std::string& Text)> OnMessage;
    // The bar gets Maximum and position 0.
    std::function<void(int Maximum)> OnProgressStart;
    // The bar advances by one (repair and optimise progress events too).
    std::function<void()> OnProgressStep;
  };

  TTableMaintenance(shell::TSistemaFiles& Files, std::vector<RegFileToClose> Catalogue);
  ~TTableMaintenance();
  TTableMaintenance(const TTableMaintenance&) = delete;
  TTableMaintenance& operator=(const TTableMaintenance&) = delete;

  THooks Hooks;
  bool Optimizar = false;

  // The running count of tables processed.
  int Count() const { return FCount; }
  void ResetCount() { FCount = 0; }
  const std::vector<RegFileToClose>& Catalogue() const { return FCatalogue; }

  // Closes every table of the company database (disconnect, connect).
  void ReconnectDatabase();
  // Every entry of Group, in catalogue order; missing files are skipped.
  void MantenerGrupo(int Group);
  // One table (a file name with extension, in the data folder).
  // AperturaExclusiva is set for the binding and cleared on every path.
  void MantenerArchivo(const std::string& FileName, const std::string& Title);
  // Appends a code of every item (and its trimmed reference) to SCodeBar;
  // refused inserts are dropped.
  void ReconstruirCodigoUnico();

  // The index steps on a bound, closed table (also used by tests).
  static bool AgregarIndiceSerial(TTarvelTable& Table);
  static bool ActualizarIndicesOperaciones(TTarvelTable& Table);

 private:
  void OptimizarArchivo(const std::string& Title);
  void Step() {
    if (Hooks.OnProgressStep) Hooks.OnProgressStep();
  }

  shell::TSistemaFiles& FFiles;
  std::vector<RegFileToClose> FCatalogue;
  int FCount = 0;
  std::unique_ptr<TTarvelTable> DbTemp;
};

}  // namespace tarvel::maintenance
