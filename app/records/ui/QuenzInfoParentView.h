#pragma once
// TQuenzInfoParentView: a list of the rows of one parent record (the items
// a client bought, the items bought from a supplier) over a data-module
// table, its index led by the parent's code; the columns are built in code
// (TQuenzInfoColumnsForm). Every search keeps the range on the parent: an
// empty text lists all its rows, a text from the upper-cased text up to
// the one-character key that follows its first character.
//
// Threads: main thread only.

#include <string>

#include "app/records/ui/QuenzInfoColumnsForm.h"

namespace tarvel::records {

class TQuenzInfoParentView : public TQuenzInfoColumnsForm {
  Q_OBJECT
 public:
  // ParentIndex: the listed table's index whose first field is the parent.
  TQuenzInfoParentView(QWidget* owner, std::string ParentIndex);
  ~TQuenzInfoParentView() override;

  std::string FParentKey;

  void ApplySearchRange() override;
  std::string CurrentIndexName() override { return FParentIndex; }

 private:
  std::string FParentIndex;
};

}  // namespace tarvel::records
