/*
 * Hooks a progress window into the report's OnProgress for the object's lifetime, passing calls on
 * to the saved handler, which the destructor puts back.
 */
#include "app/reports/ui/PrintProgress.h"

namespace tarvel::reports {

TPrintProgress::TPrintProgress(ui::TQuickRep& Report, QWidget* Owner)
    : FReport(Report), FSaved(Report.OnProgress), FForm(ui::TForm::Create<TQuenzReportesProgressForm>(Owner)) {
  FForm->Show();
  FForm->repaint();
  FReport.OnProgress = [this](int done, int count) {
    // Guards the division; 7 of 20 shows 35.
    if (FForm && count > 0) {
      FForm->ShowProgress(done * 100 / count);
      FForm->repaint();
    }
    if (FSaved) FSaved(done, count);
  };
}

TPrintProgress::~TPrintProgress() {
  FReport.OnProgress = FSaved;
  if (!FForm) return;
  FForm->FPuedeCerrar = true;
  FForm->Close();
  FForm->Release();
}

}  // namespace tarvel::reports
