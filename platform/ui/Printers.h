#pragma once
// The printers a printout can go to: the system's printers (Qt's printer
// information) and a PDF-file printer, "Archivo PDF", which writes each
// print job as a PDF file.
//
// The PDF-file printer is there unless the environment setting
// TARVEL_PDF_PRINTER is "0". Its files go to the folder of
// TARVEL_PDF_FOLDER (else the user's home folder), named after the job
// ("<title>.pdf", then "<title> (2).pdf", ...; characters that cannot be
// in a file name become "_"); a name is taken with O_EXCL, so an existing
// file is never overwritten.
//
// The current printer starts as the system's default printer (else the
// first one). Tests add and remove printers of their own (testing::).
//
// Threads: main thread only.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;

namespace tarvel::ui {

inline const QString kPdfPrinterName = QStringLiteral("Archivo PDF");

class TPrinters {
 public:
  // Every printer's name: the system's (and the test printers), then the
  // PDF-file printer when it is on.
  static QStringList Printers();
  static bool PdfPrinterEnabled();
  // The current printer's index in Printers() (-1 when there is none).
  static int PrinterIndex();
  static void SetPrinterIndex(int index);
  static QString CurrentPrinterName();
  // A printer set up for the current printer: a system printer by name, or
  // PDF output to a new file named after Title (see above). Throws
  // std::runtime_error when there is no printer or no file can be made.
  static std::unique_ptr<QPrinter> MakePrinter(const QString& title);
  // The file of the last job sent to the PDF-file printer.
  static QString LastPdfFile();
};

namespace testing {
// Adds a printer named Name to the list (before the PDF printer); a job sent
// to it becomes a PDF file at Path made by PathFor(title).
void AddTestPrinter(const QString& name, std::function<QString(const QString& title)> pathFor);
void RemoveTestPrinter(const QString& name);
// Hides the system's printers (tests see only theirs and the PDF printer).
void HideSystemPrinters(bool hide);
}  // namespace testing

}  // namespace tarvel::ui
