#pragma once
// TQuenzInfoParentView: a list of the rows of one parent record (the items
// a client bought, the items bought from a supplier) over a data-module
// table, its index led by the parent's code; the columns are built in code
// (AddHistoryColumn), their look-up tables opened and owned by the view.
// Every search keeps the range on the parent: an empty text lists all its
// rows, a text from the upper-cased text up to the one-character key that
// follows its first character.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/records/ui/QuenzInfoForm.h"

namespace tarvel::records {

class TQuenzInfoParentView : public TQuenzInfoForm {
  Q_OBJECT
 public:
  // ParentIndex: the listed table's index whose first field is the parent.
  TQuenzInfoParentView(QWidget* owner, std::string ParentIndex);
  ~TQuenzInfoParentView() override;

  std::string FParentKey;
  std::vector<TNewControl*> FColumns;

  // Appends a column entry (Kind 1 text, 2 number, 3 date, 11 look-up; a
  // look-up shows each name of LookupFields followed by ";").
  void AddHistoryColumn(int Kind, const std::string& FieldName, int Width, const std::string& LookupKey,
                        const std::string& LookupFields, const std::string& LookupTable, const std::string& Title);
  // An open table on Base + the table extension owned by the view.
  TTarvelTable* OpenLookupTable(const std::string& Base, const std::string& IndexName = {});
  void CloseOwnedTables();

  void ApplySearchRange() override;
  std::string CurrentIndexName() override { return FParentIndex; }

 private:
  std::string FParentIndex;
  std::vector<std::unique_ptr<TTarvelTable>> FLookupTables;
};

}  // namespace tarvel::records
