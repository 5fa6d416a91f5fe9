#pragma once
// The print dialog component and printing a window's picture.
//
// Every print of the program goes through one print dialog: the printer
// set-up dialog "Configurar impresión" (PrinterSetup.h), which lists the
// system's printers and the PDF-file printer "Archivo PDF" (Printers.h).
// Execute runs it (tests answer it as any modal window, through
// testing::AnswerNextModal, picking in its combo "ComboImpresoras"); the
// printer of a job is then made for the printer chosen (MakePrinter).
// The options are kept for the windows that set them; the dialog has no
// page range, selection or print-to-file choices of its own.

#include <QObject>
#include <QString>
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

  // Shows the dialog; true when the user confirmed it (the chosen printer
  // is then the current one).
  bool Execute(QWidget* parent = nullptr);
  // A printer for a job titled Title on the current printer (a new PDF
  // file for "Archivo PDF"). Throws EPrintError when there is none.
  static std::unique_ptr<QPrinter> MakePrinter(const QString& title);

 private:
  unsigned FOptions = 0;
};

// Prints the picture of Window on one page of Printer, scaled to fit.
// Throws EPrintError when the printer cannot be started.
void PrintWindow(QWidget& window, QPrinter& printer);

}  // namespace tarvel::ui
