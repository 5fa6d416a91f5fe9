#pragma once
// TQuenzInfoDepositosForm: the warehouses information window (Sdepositos,
// layout "02" without the table-name suffix, field configuration
// Sdepositosconfig), the warehouse picker of the report filters and of the
// users' sales settings, always opened with the "Detalle" button hidden.
//
// Threads: main thread only.

#include <QPointer>

#include "app/records/ui/QuenzInfoMasterForm.h"

namespace tarvel::records {

class TQuenzInfoDepositosForm : public TQuenzInfoMasterForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoDepositosForm(QWidget* owner);

 protected:
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sdepositos"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 2; }
  std::string CaptionText(const std::string& TitleSuffix) override;
};

}  // namespace tarvel::records
