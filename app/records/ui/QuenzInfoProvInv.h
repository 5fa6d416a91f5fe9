#pragma once
// suppliers::TQuenzInfoProvInv: the items bought from one supplier
// (Sprovinvent on "FTP_KEYLOAD", led by the supplier code), columns built
// in code. The suppliers window shows it (its Tag 11); the data module's
// table is given back without range, unfiltered and on its previous index.
//
// Threads: main thread only.

#include "app/records/ui/QuenzInfoParentView.h"

namespace tarvel::records::suppliers {

class TQuenzInfoProvInv : public TQuenzInfoParentView {
  Q_OBJECT
 public:
  explicit TQuenzInfoProvInv(QWidget* owner) : TQuenzInfoParentView(owner, "FTP_KEYLOAD") {}
};

}  // namespace tarvel::records::suppliers
