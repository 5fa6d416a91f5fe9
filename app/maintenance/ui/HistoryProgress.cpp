/*
 * Shows the progress and the outcome of a move to history. HistoryProgressHooks ties a move's
 * callbacks to a window's panel, label and bar, which must outlive the hooks because they are
 * captured as plain pointers.
 */
#include "app/maintenance/ui/HistoryProgress.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "app/shell/ui/EForm.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::maintenance {

void ShowHistoryProgress(QFrame* Panel, QLabel* Label, QProgressBar* Bar, bool Visible, int Maximum,
                         const std::string& Text) {
  Bar->setMaximum(std::max(Maximum, 0));
  Bar->setValue(0);
  Panel->setVisible(Visible);
  Label->setText(QString::fromStdString(Text));
  // The move runs on the main thread, so events are processed here to let the panel be painted
  // before the work goes on.
  if (Visible) QApplication::processEvents();
}

TMoveHooks HistoryProgressHooks(const TMoveHooks& Tests, QFrame* Panel, QLabel* Label, QProgressBar* Bar) {
  TMoveHooks hooks = Tests;
  hooks.MostrarProgreso = [Panel, Label, Bar](bool Visible, int Maximum, const std::string& Text) {
    ShowHistoryProgress(Panel, Label, Bar, Visible, Maximum, Text);
  };
  // Steps beyond the announced maximum leave the bar full: at 10 of 10, one more step stays at 10.
  hooks.OnStep = [Bar] { Bar->setValue(std::min(Bar->value() + 1, Bar->maximum())); };
  return hooks;
}

bool ShowMoveResult(shell::TEForm& Form, TMoveResult Result) {
  switch (Result) {
    case TMoveResult::Busy:
      ui::MessageDlg(std::string(kUsuariosActivos), ui::TMsgDlgType::mtInformation, ui::mbOK);
      return false;
    case TMoveResult::Failed: Form.ShowStandardMessage(41); return false;
    case TMoveResult::Done: break;
  }
  Form.ShowStandardMessage(86);
  return true;
}

}  // namespace tarvel::maintenance
