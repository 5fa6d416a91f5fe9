#pragma once
// A copy of the demo company with documents to void: helpers that write
// headers, lines, items, stock, ledger rows, serials and statistics rows
// straight into the company's tables, and dumps of every table a voiding
// may write (the company's and the voided-documents folder's, BLOBs
// included) to compare before and after.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/maintenance/core/DocumentVoiding.h"
#include "app/records/core/OperationFixture_testutil.h"
#include "app/records/core/PaymentEntry.h"
#include "platform/data/Variant.h"

namespace tarvel::maintenance::testing {

using TFieldValues = std::map<std::string, data::TVariant>;

class VoidingFixture : public records::testing::OperationFixture {
 protected:
  void SetUp() override;

  // Appends a row to File (file name with extension) with Values; answers
  // the row's Autoinc field (empty: none) after the post.
  int AddRow(const std::string& File, const TFieldValues& Values, const std::string& Autoinc = {});
  // Edits the row of File found with Key on Index.
  void EditRow(const std::string& File, const std::string& Index, const std::vector<data::TVariant>& Key,
               const TFieldValues& Values);
  // A processed document of Type: customer or supplier Responsible,
  // dated 10/03/2010, warehouse 1, currency 1; Values override.
  int AddDocument(int Type, const std::string& Number, const std::string& Responsible, const TFieldValues& Values);
  void SetPayments(int Operation, const std::vector<records::TPaymentEntry>& Entries);
  void SetBlob(const std::string& File, const std::string& Index, const std::vector<data::TVariant>& Key,
               const std::string& Field, const std::string& Bytes);
  std::string Blob(const std::string& File, const std::string& Index, const std::vector<data::TVariant>& Key,
                   const std::string& Field);
  // A line of Operation in File (sale or purchase lines).
  int AddLine(const std::string& File, int Operation, const std::string& Number, const std::string& Code,
              const TFieldValues& Values);
  void AddItem(const std::string& Code, int Classification, int Handling, const TFieldValues& Values = {});
  void SetStock(const std::string& Code, const std::string& Warehouse, double Units);
  // FT_EXISTENCIA of the row (Code, Warehouse); -1 when there is none.
  double StockOf(const std::string& Code, const std::string& Warehouse, const std::string& Field = "FT_EXISTENCIA");
  // The SFixed row (Kind, Code) with an empty statistics block.
  void AddStatisticsRow(const std::string& Kind, const std::string& Code);
  // Double 336 + Column of its block.
  double CurrentStat(const std::string& Kind, const std::string& Code, int Column);
  // The field's text of the row found with Key (Index), "<none>" when none.
  std::string ValueOf(const std::string& File, const std::string& Index, const std::vector<data::TVariant>& Key,
                      const std::string& Field);
  int CountRows(const std::string& File);

  // The archive's tables (nothing when the folder has none).
  std::unique_ptr<TTarvelTable> OpenArchive(const std::string& File, const std::string& Index = {});
  // Every row of every table a voiding may write, BLOBs whole.
  std::string DumpVoidTables();
  // Both folders' tables, each as before or as after.
  std::string DumpDataTables();
  std::string DumpArchiveTables();

  // Runs a voiding of Operation of Kind with the reason "Error de
  // facturación".
  TVoidResult Void(int Kind, int Operation, const std::vector<TNodoContabilizado>& Templates = {},
                   const std::function<void(const std::string&)>& AfterStep = {});

  static double Day(int Year, int Month, int Day);
};

}  // namespace tarvel::maintenance::testing
