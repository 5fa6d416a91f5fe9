/*
 * Shows a fixed-size progress pop-up whose bar the owner moves, and answers each close request
 * from FPuedeCerrar, which the owner must set first.
 */
#include "app/reports/ui/QuenzReportesProgressForm.h"

#include <QLabel>
#include <QProgressBar>

#include "ui_TQuenzReportesProgressForm.h"

namespace tarvel::reports {

TQuenzReportesProgressForm::TQuenzReportesProgressForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzReportesProgressForm>()) {
  ui->setupUi(this);
  // A pop-up with a thin border and a sizing frame, always on top.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Qt style sheets write the :: of a namespace as --, so this selector matches the window's class
  // and leaves its labels and bars without the border.
  setStyleSheet(QStringLiteral("tarvel--reports--TQuenzReportesProgressForm { border: 1px solid gray; }"));
  setFixedSize(457, 51);
}

TQuenzReportesProgressForm::~TQuenzReportesProgressForm() = default;

void TQuenzReportesProgressForm::ShowProgress(int Percent) { ui->ProgressBar1->setValue(Percent); }

void TQuenzReportesProgressForm::FormCloseQuery(bool& canClose) { canClose = FPuedeCerrar; }

}  // namespace tarvel::reports

#include "moc_QuenzReportesProgressForm.cpp"
