#pragma once
// TQuenzReportesProgressForm ("Espere procesando ...."): the small window a
// printout shows while it reads its data: two captions and two progress
// bars (0 to 100). A pop-up, always on top, fixed at 457 x 51. It refuses
// to close until its owner sets FPuedeCerrar.

#include <memory>

#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzReportesProgressForm;
}

namespace tarvel::reports {

class TQuenzReportesProgressForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzReportesProgressForm(QWidget* owner);
  ~TQuenzReportesProgressForm() override;

  // The first bar at Percent (0 to 100).
  void ShowProgress(int Percent);

  // Set by the owner when the window may close.
  bool FPuedeCerrar = false;

 protected:
  void FormCloseQuery(bool& canClose) override;

 private:
  std::unique_ptr<Ui::TQuenzReportesProgressForm> ui;
};

}  // namespace tarvel::reports
