#pragma once
// TSystemTablesUse: the system tables of the central data module
// (F_USUARIOS, FX_FIXED, F_CONFIGINIT, F_FormasPago, FUsersFlag) open for
// as long as the object lives. After the log-in the program closes them
// (the main window's session start), so a window or routine that reads
// them holds one of these: the tables that were closed are opened
// (TSistemaFiles::SistemaOpenFiles), and on destruction exactly those are
// closed again; tables that were open already (another window's, or the
// session start's) stay as they were. Holders nest in any order that
// frees the inner one first, as modal windows do.
//
// Threads: main thread only.

#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

class TSistemaFiles;

class TSystemTablesUse {
 public:
  // Files: the central data module; nullptr (no module) holds nothing.
  explicit TSystemTablesUse(TSistemaFiles* Files);
  ~TSystemTablesUse();
  TSystemTablesUse(const TSystemTablesUse&) = delete;
  TSystemTablesUse& operator=(const TSystemTablesUse&) = delete;

  // The tables this holder opened (and will close).
  const std::vector<TTarvelTable*>& Opened() const { return FOpened; }

 private:
  TSistemaFiles* FFiles;
  std::vector<TTarvelTable*> FOpened;
};

}  // namespace tarvel::shell
