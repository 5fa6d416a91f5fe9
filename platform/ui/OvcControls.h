#pragma once
// The pocket calculator and month calendar controls of the drop-downs and
// the utility dialogs.

#include <QCalendarWidget>
#include <QFrame>

#include "platform/entry/Calculator.h"

class QLabel;
class QPlainTextEdit;

namespace tarvel::ui {

// A calculator: a tape, a display and the keys. Keys typed while it has
// the focus work as its buttons (digits, the decimal separator, + - * / %,
// Enter or '=', Backspace, Escape clears, Delete clears the entry). The
// decimal separator is the process's (GetFormatSettings): the display, the
// tape and the decimal button show it, and it is the decimal key typed
// (besides the keypad's decimal key).
class TOvcCalculator : public QFrame {
  Q_OBJECT
  Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
  Q_PROPERTY(int TapeHeight READ TapeHeight WRITE SetTapeHeight)
  Q_PROPERTY(bool ShowResultButton READ ShowResultButton WRITE SetShowResultButton)

 public:
  // The button code of the result button ("Ok" of the drop-down).
  enum : int { kResultButton = 20 };
  explicit TOvcCalculator(QWidget* parent = nullptr);
  entry::TCalculatorEngine& Engine() { return FEngine; }
  long double Value() const { return FEngine.Value(); }
  void SetValue(long double value);
  int Decimals() const { return FEngine.Decimals(); }
  void SetDecimals(int decimals);
  int TapeHeight() const;
  void SetTapeHeight(int height);
  bool ShowResultButton() const { return FShowResult; }
  void SetShowResultButton(bool on);
  // Presses the calculator key (see TCalculatorEngine) and redisplays.
  void PressKey(char key);

 signals:
  void ButtonPressed(int code);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();
  entry::TCalculatorEngine FEngine;
  QPlainTextEdit* FTape = nullptr;
  QLabel* FDisplay = nullptr;
  QWidget* FResult = nullptr;
  bool FShowResult = false;
};

// A month calendar. Double clicks are reported as DoubleClicked.
class TOvcCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit TOvcCalendar(QWidget* parent = nullptr);

 signals:
  void DoubleClicked(QDate date);
};

}  // namespace tarvel::ui
