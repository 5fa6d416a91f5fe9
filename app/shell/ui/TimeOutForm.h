#pragma once
// TTimeOutForm ("Aplicación inactiva"): the count-down a window shows,
// without waiting, when the user has been idle too long. Each second
// LabelTime shows the seconds left ("%3d"); at 0 the window closes, the
// main window (ApplicationHooks().MainForm) gets the Tag 2147483647, by
// which windows recognise a close that asks no questions, and is closed.
// "&Cancelar" closes the count-down and the program goes on.
//
// Created with the application as owner (no owner); closing frees it and
// clears TimeOutForm().

#include <QPointer>
#include <memory>

#include "platform/ui/Form.h"

namespace Ui {
class TTimeOutForm;
}

namespace tarvel::ui {
class TTimer;
}

namespace tarvel::shell {

inline constexpr int kCloseWithoutQuestions = 2147483647;

// The count-down length in seconds (15; no window changes it).
int& TimeOutSeconds();

// The program-wide inactivity time-out: whether the windows that hold a
// record for change watch for inactivity (on), and how long without a
// typed character or a mouse movement opens the count-down (300,000 ms).
bool& InactivityTimeOut();
int& InactivityInterval();

class TTimeOutForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TTimeOutForm(QWidget* owner);
  ~TTimeOutForm() override;

  ui::TTimer* ClockTimer = nullptr;  // one tick a second
  int Length = 0;
  int Count = 0;

  void ClockTimerTick();

 protected:
  void FormCreate() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  // "&Cancelar".
  void BitBtn1Click() { Close(); }
  std::unique_ptr<Ui::TTimeOutForm> ui;
};

// The window while it is open (null otherwise).
QPointer<TTimeOutForm>& TimeOutForm();
// Creates the count-down with the application as owner and shows it
// without waiting, unless one is showing already.
void ShowTimeOutOnce();

}  // namespace tarvel::shell
