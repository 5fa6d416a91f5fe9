/*
 * An application-wide event filter swallows key and left-button presses and leaves a flag. The run
 * polls CancelRequested, which pumps events so that the filter can see them, then clears the flag
 * and asks. While the question is open the filter lets input through, or the dialog could not be
 * answered.
 */
#include "app/maintenance/ui/AccountingCancel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/MessageDialog.h"

namespace tarvel::maintenance {

TAccountingPressWatch::TAccountingPressWatch(QWidget* Window) : FWindow(Window ? Window->window() : nullptr) {
  qApp->installEventFilter(this);
}

TAccountingPressWatch::~TAccountingPressWatch() { qApp->removeEventFilter(this); }

bool TAccountingPressWatch::eventFilter(QObject* Watched, QEvent* Event) {
  if (FAsking) return false;
  const bool press =
      Event->type() == QEvent::KeyPress ||
      (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton);
  if (!press) return false;
  auto* widget = qobject_cast<QWidget*>(Watched);
  // Qt also sends input to QWindow objects; those are not widgets and pass.
  if (widget == nullptr || (FWindow && widget->window() != FWindow)) return false;
  FPending = true;
  return true;
}

bool TAccountingPressWatch::CancelRequested() {
  QApplication::processEvents();
  if (!FPending) return false;
  FPending = false;
  FAsking = true;
  const int answer =
      ui::MessageDlg(std::string("Cancelar operación ?"), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo);
  FAsking = false;
  return answer == ui::mrYes;
}

}  // namespace tarvel::maintenance
