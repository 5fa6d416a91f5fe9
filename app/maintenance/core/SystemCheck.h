#pragma once
// TSystemCheck: the check of the fixed values. Every master record of the
// twelve master tables has a companion row in SFixed (kind, code) holding
// its balances, stock figures and, for items, the cost record RegCostos;
// the check creates the missing rows with their figures recomputed from
// the detail tables, and refreshes the three order quantities of existing
// item rows. Existing balances, stock and costs are never changed.
//
// Tables open shared through the central data module on the company
// database. Engine errors pass through (the caller's handler reports
// them); rows created before a failure stay.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::shell {
class TSistemaFiles;
}

namespace tarvel::maintenance {

enum class TRecomputation { None, Receivables, Payables, Stock };

struct TMasterTable {
  const char* Kind;       // FX_TIPO
  const char* BaseName;   // without suffix and extension
  bool Suffixed;          // SufijoTabla after the base name
  const char* KeyField;
  TRecomputation Recomputation;
};
// The twelve master tables in processing order.
const std::vector<TMasterTable>& MasterTables();

class TSystemCheck {
 public:
  struct THooks {
    // A master table starts: its file name and record count.
    std::function<void(const std::string& TableName, int Records)> OnTable;
    std::function<void()> OnStep;
  };

  explicit TSystemCheck(shell::TSistemaFiles& Files);
  ~TSystemCheck();
  TSystemCheck(const TSystemCheck&) = delete;
  TSystemCheck& operator=(const TSystemCheck&) = delete;

  THooks Hooks;
  // The five accumulators (1..5 of the rules at 0..4).
  std::array<double, 5> Acumulado{};

  void ChequearSistema();
  void ChequearArchivo(const TMasterTable& Master);
  void SumarCuentasxCobrar(const std::string& Client);
  void SumarCuentasxPagar(const std::string& Supplier);
  void SumarExistencias(const std::string& Item);
  // The cost record of a new item of Category (2,307 bytes, hidden form).
  void CrearCostos(const std::string& Category, std::uint8_t* Record);

  // Rows created and item rows refreshed by the last ChequearSistema.
  int Created() const { return FCreated; }
  int Refreshed() const { return FRefreshed; }

 private:
  void SumAccounts(TTarvelTable& Table, const std::string& Prefix, const std::string& Code);
  void OpenShared(TTarvelTable& Table, const std::string& FileName);
  // DbAux open on FileName (on IndexName when not empty), kept open from
  // one master record to the next.
  TTarvelTable& UseAux(const std::string& FileName, const std::string& IndexName);
  // SumarExistencias from the walk over the stock rows kept in step with
  // the items (DbStock).
  void SumStockInStep(const std::string& Item);

  shell::TSistemaFiles& FFiles;
  std::unique_ptr<TTarvelTable> DbFixed, DbTemp, DbDpto, DbAux, DbStock;
  std::string FAuxFile;
  int FCreated = 0, FRefreshed = 0;
};

}  // namespace tarvel::maintenance
