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

// A month calendar in the program's language (Qt's default locale): weeks
// starting on Sunday, three-letter day names, the days of the months
// around shown greyed, the month and year navigation, the selected date
// above in the long date format of the process's formats (LongDate), and
// the buttons "&Hoy" (TodayButton: today's date) and "&Revertir"
// (RevertButton: back to the date the calendar had when it was shown).
// Double clicks are reported as DoubleClicked.
class TOvcCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit TOvcCalendar(QWidget* parent = nullptr);
  // The selected date in the long date format.
  QString LongDateText() const;

 signals:
  void DoubleClicked(QDate date);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowLongDate();
  QLabel* FLongDate = nullptr;
  QDate FShownDate;
};

}  // namespace tarvel::ui
