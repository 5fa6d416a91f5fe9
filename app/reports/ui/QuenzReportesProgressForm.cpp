#include "app/reports/ui/QuenzReportesProgressForm.h"

#include <QLabel>
#include <QProgressBar>

#include "ui_TQuenzReportesProgressForm.h"

namespace tarvel::reports {

TQuenzReportesProgressForm::TQuenzReportesProgressForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::TQuenzReportesProgressForm resource;
  resource.setupUi(this);
  // A pop-up with a thin border and a sizing frame, always on top.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setStyleSheet(QStringLiteral("tarvel--reports--TQuenzReportesProgressForm { border: 1px solid gray; }"));
  setFixedSize(457, 51);
  LabelCaption = resource.LabelCaption;
  LabelTrans = resource.LabelTrans;
  ProgressBar1 = resource.ProgressBar1;
  ProgressBar2 = resource.ProgressBar2;
}

void TQuenzReportesProgressForm::FormCloseQuery(bool& canClose) { canClose = FPuedeCerrar; }

}  // namespace tarvel::reports

#include "moc_QuenzReportesProgressForm.cpp"
