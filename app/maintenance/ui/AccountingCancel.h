#pragma once
// The cancel question of the accounting runs (the preliminary voucher
// calculation, the third parties): while a run keeps the main thread, a
// key press or a left mouse press in its window is taken away from the
// window and noted; the run asks between records whether to stop.
//
// Threads: main thread only.

#include <QObject>
#include <QPointer>

class QWidget;

namespace tarvel::maintenance {

class TAccountingPressWatch : public QObject {
 public:
  // Watches the presses in Window's top-level window (every press when
  // Window is nullptr) while it lives.
  explicit TAccountingPressWatch(QWidget* Window);
  ~TAccountingPressWatch() override;
  TAccountingPressWatch(const TAccountingPressWatch&) = delete;
  TAccountingPressWatch& operator=(const TAccountingPressWatch&) = delete;

  // Lets the window process its messages; when a press was noted since the
  // last call, asks "Cancelar operación ?" (confirmation, Yes/No). True on
  // Yes.
  bool CancelRequested();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QPointer<QWidget> FWindow;
  bool FPending = false;
  bool FAsking = false;
};

}  // namespace tarvel::maintenance
