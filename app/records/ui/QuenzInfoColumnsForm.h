#pragma once
// TQuenzInfoColumnsForm: an information window whose columns are made in
// code rather than read from a screen layout (the items a client bought,
// an item's purchases): each column an entry of FColumns, a look-up column
// with its own look-up table opened by the view and closed with it.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/records/ui/QuenzInfoForm.h"

namespace tarvel::records {

class TQuenzInfoColumnsForm : public TQuenzInfoForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoColumnsForm(QWidget* owner);
  ~TQuenzInfoColumnsForm() override;

  std::vector<TNewControl*> FColumns;

  // Appends a column entry (Kind 1 text, 2 number, 3 date, 11 look-up over
  // LookupTable by LookupKey, showing each name of LookupFields followed
  // by ";"); Width 0 takes the kind's default.
  void AddHistoryColumn(int Kind, const std::string& FieldName, int Width, const std::string& LookupKey,
                        const std::string& LookupFields, const std::string& LookupTable, const std::string& Title);
  // An open table on Base + ".DAT" owned by the view.
  TTarvelTable* OpenLookupTable(const std::string& Base, const std::string& IndexName = {});
  void CloseOwnedTables();

 private:
  std::vector<std::unique_ptr<TTarvelTable>> FLookupTables;
};

}  // namespace tarvel::records
