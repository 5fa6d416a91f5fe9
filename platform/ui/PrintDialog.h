#pragma once
// The print dialog component and printing a window's picture to a printer
// or a PDF file.
//
// Execute runs the platform's print dialog modally (tests answer it with
// testing::AnswerNextModal: a function receives the QPrintDialog and may
// set up its printer, e.g. PDF output to a file, then returns mrOk).

#include <QObject>
#include <memory>

class QPrinter;
class QWidget;

namespace tarvel::ui {

class TPrintDialog : public QObject {
  Q_OBJECT
 public:
  enum TOption : unsigned {
    poPrintToFile = 1,
    poPageNums = 2,
    poSelection = 4,
    poWarning = 8,
  };

  explicit TPrintDialog(QObject* owner = nullptr);
  ~TPrintDialog() override;

  unsigned Options() const { return FOptions; }
  void SetOptions(unsigned options) { FOptions = options; }
  // The printer the dialog sets up and printing uses.
  QPrinter& Printer() { return *FPrinter; }

  // Shows the dialog; true when the user confirmed it.
  bool Execute(QWidget* parent = nullptr);

 private:
  unsigned FOptions = 0;
  std::unique_ptr<QPrinter> FPrinter;
};

// Prints the picture of Window on one page of Printer, scaled to fit.
// Throws std::runtime_error when the printer cannot be started.
void PrintWindow(QWidget& window, QPrinter& printer);

}  // namespace tarvel::ui
