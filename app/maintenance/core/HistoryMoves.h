#pragma once
// The history moves: serial numbers processed before a cut-off date, and
// the bank transactions of closed reconciliations, go from the live tables
// into a new numbered period folder under the company's history folder.
//
// A move never leaves rows only in a copy:
//   1. the live tables are opened for exclusive use first (refused: Busy,
//      nothing changed);
//   2. a marker ("TRASPASO.PENDIENTE", stage 1) is written into the
//      history root, the period folder made and its empty tables copied
//      from the live ones' structure; the marker goes to stage 2;
//   3. one transaction over the period folder's tables writes the moved
//      rows there (a database of its own is bound to that folder);
//   4. one transaction over the company's data tables removes them from
//      the live tables (banks: the remaining transactions are written anew
//      in their processing order with their account lines relinked, the
//      opening-balance row "INICIO" is written and the reconciliation
//      master records the period folder);
//   5. the marker is removed.
// Each transaction is all-or-nothing, also after a kill. A failure rolls
// back, deletes the new period folder (undoing step 3 when it had
// committed) and answers Failed. A move stopped by a kill is settled by
// Recover, which the window runs when it opens: stage 1, or stage 2 with
// step 3 not committed, is undone (the folder deleted); stage 2 with step
// 3 committed is finished (step 4 run again over the live tables).
//
// The history folders are the company's own also for a remote company,
// whose live tables (and their transaction) are reached through the
// server.
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::maintenance {

enum class TMoveResult { Done, Busy, Failed };

inline constexpr const char* kMoveMarkerName = "TRASPASO.PENDIENTE";
inline constexpr const char* kUsuariosActivos =
    "El proceso no puede ser ejecutado. Otros usuarios se encuentran activos en el sistema.";

// What the history windows show while a move runs.
struct TMoveHooks {
  std::function<void(bool Visible, int Maximum, const std::string& Text)> MostrarProgreso;
  std::function<void()> OnStep;
  // Tests: called at each named step ("exclusive", "folder", "period",
  // "commit period", "live", "commit live", "marker"); may throw to force
  // a failure there.
  std::function<void(const std::string& Step)> OnStepTest;
};

// The history roots: DirectorioBase + DirectorioHistoria + "SERIALES\" and
// + "CONCILIACIONES\".
std::string SerialHistoryRoot();
std::string BankHistoryRoot();

class TSerialHistory {
 public:
  explicit TSerialHistory(shell::TSistemaFiles& Files) : FFiles(Files) {}
  TMoveHooks Hooks;
  // The live table's row count (0 when empty).
  int LiveRows();
  // Moves the serials ConservarSerial does not keep for Corte into
  // "SERIALES_" + n + "\"; PeriodFolder gets the relative folder.
  TMoveResult Historizar(double Corte);
  // Settles a move stopped by a kill (see the header); false when there
  // was none.
  bool Recover();
  const std::string& PeriodFolder() const { return FPeriodFolder; }
  int Moved() const { return FMoved; }

 private:
  shell::TSistemaFiles& FFiles;
  std::string FPeriodFolder;
  int FMoved = 0;
};

class TBankHistory {
 public:
  explicit TBankHistory(shell::TSistemaFiles& Files) : FFiles(Files) {}
  TMoveHooks Hooks;
  // Moves the transactions of Bank in the reconciliations Numbers into
  // "BANCOS_" + key + "\CONCILIACION_" + n + "\".
  TMoveResult Historizar(const std::string& Bank, const std::vector<std::int64_t>& Numbers);
  bool Recover();
  const std::string& PeriodFolder() const { return FPeriodFolder; }
  // The moved balance and the earliest moved date of the last run.
  double Saldo() const { return FSaldo; }
  double FechaMinima() const { return FFechaMinima; }

 private:
  shell::TSistemaFiles& FFiles;
  std::string FPeriodFolder;
  double FSaldo = 0, FFechaMinima = 0;
};

}  // namespace tarvel::maintenance
