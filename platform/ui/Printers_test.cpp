/*
 * Checks the printer list, the current choice, the naming of PDF files and the print dialog. The
 * fixture hides the system's printers and sends PDF files to a test folder, so the expected lists
 * and names hold on any machine. The current choice is process-wide and outlives a test, so a test
 * whose result depends on it sets it first.
 */
#include "platform/ui/Printers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QPrinter>
#include <cstdlib>

#include "platform/os/TestFolder_testutil.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterSetup.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

class PrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    testing::HideSystemPrinters(true);
    ::setenv("TARVEL_PDF_FOLDER", dir.Path().c_str(), 1);
  }
  void TearDown() override {
    testing::HideSystemPrinters(false);
    testing::RemoveTestPrinter("Láser");
    ::unsetenv("TARVEL_PDF_FOLDER");
    ::unsetenv("TARVEL_PDF_PRINTER");
  }
  os::testing::TTestFolder dir;
};

TEST_F(PrintersTest, ThePdfPrinterIsListedUnlessTheSettingTurnsItOff) {
  const struct {
    const char* Setting;  // nullptr: unset
    bool Listed;
  } cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
  for (const auto& c : cases) {
    if (c.Setting)
      ::setenv("TARVEL_PDF_PRINTER", c.Setting, 1);
    else
      ::unsetenv("TARVEL_PDF_PRINTER");
    EXPECT_EQ(TPrinters::Printers().contains(kPdfPrinterName), c.Listed) << (c.Setting ? c.Setting : "unset");
  }
  // Off, with no other printer, there is nothing to print on.
  EXPECT_EQ(TPrinters::PrinterIndex(), -1);
  // Relies on the last row of the table having left the setting at "0"; with another row last, the
  // PDF printer would be listed and nothing would be thrown.
  EXPECT_THROW(TPrinters::MakePrinter("x"), std::runtime_error);
}

TEST_F(PrintersTest, TestPrintersComeAndGoAndTheCurrentOneIsKeptByName) {
  testing::AddTestPrinter("Láser", [](const QString& title) { return "/tmp/" + title; });
  EXPECT_EQ(TPrinters::Printers(), (QStringList{"Láser", kPdfPrinterName}));
  // Index 1 is the PDF printer, because test printers are listed before it.
  TPrinters::SetPrinterIndex(1);
  EXPECT_EQ(TPrinters::CurrentPrinterName(), kPdfPrinterName);
  TPrinters::SetPrinterIndex(5);  // out of range: unchanged
  EXPECT_EQ(TPrinters::CurrentPrinterName(), kPdfPrinterName);
  TPrinters::SetPrinterIndex(0);
  auto p = TPrinters::MakePrinter("Informe");
  EXPECT_EQ(p->outputFormat(), QPrinter::PdfFormat);
  // The path function's result is used as it is, without the ".pdf" and the numbering that the PDF
  // printer adds.
  EXPECT_EQ(p->outputFileName(), "/tmp/Informe");
  testing::RemoveTestPrinter("Láser");
  EXPECT_EQ(TPrinters::Printers(), QStringList{kPdfPrinterName});
  // The chosen name has left the list and the system default is not consulted, so PrinterIndex
  // falls back to 0, which is now the PDF printer.
  EXPECT_EQ(TPrinters::CurrentPrinterName(), kPdfPrinterName);
}

TEST_F(PrintersTest, EachPdfJobTakesANewFileAndNeverOverwritesOne) {
  TPrinters::SetPrinterIndex(TPrinters::Printers().indexOf(kPdfPrinterName));
  // Takes the plain name in advance: the first "Clientes" job finds it in use and gets number 2,
  // and the second also finds that file and gets 3. The order of those two rows therefore matters.
  dir.WriteFile("Clientes.pdf", "kept");
  const QString folder = QString::fromStdString(dir.Path());
  const struct {
    const char* Title;
    const char* File;
  } cases[] = {
      {"Clientes", "Clientes (2).pdf"},
      {"Clientes", "Clientes (3).pdf"},
      {"../../etc/x", ".._.._etc_x.pdf"},
      {"", "Reporte.pdf"},
      {"a:b\\c", "a_b_c.pdf"},
  };
  for (const auto& c : cases) {
    auto p = TPrinters::MakePrinter(c.Title);
    EXPECT_EQ(p->outputFileName(), folder + "/" + c.File) << c.Title;
    EXPECT_EQ(TPrinters::LastPdfFile(), p->outputFileName()) << c.Title;
    // The file exists although nothing has been painted, since MakePrinter creates it to reserve
    // the name.
    EXPECT_TRUE(QFile::exists(p->outputFileName())) << c.Title;
  }
  EXPECT_EQ(dir.ReadFile("Clientes.pdf"), "kept");
}

// The one print dialog: every printer and "Archivo PDF" to choose from,
// the choice made current, and wide enough to show its whole title.
TEST_F(PrintersTest, ThePrintDialogOffersEveryPrinterAndShowsItsWholeTitle) {
  testing::AddTestPrinter("Láser", [](const QString& title) { return "/tmp/" + title; });
  TPrinters::SetPrinterIndex(0);
  int width = 0, needed = 0;
  QStringList offered;
  // The answer is set up before Execute, which does not return until the dialog is closed. The
  // function fills the locals above by reference, and they are compared after the dialog has gone.
  testing::AnswerNextModal([&](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Configurar impresión");
    width = dialog.width();
    needed = QFontMetrics(dialog.font()).horizontalAdvance(dialog.windowTitle()) + kTitleBarButtons;
    auto* combo = dialog.findChild<QComboBox*>("ComboImpresoras");
    EXPECT_NE(combo, nullptr);
    // A failed EXPECT does not leave the function, so a missing combo is handled here: the dialog
    // is rejected and the test fails without using a null pointer.
    if (!combo) return static_cast<int>(QDialog::Rejected);
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
    combo->setCurrentIndex(combo->findText(kPdfPrinterName));
    return static_cast<int>(QDialog::Accepted);
  });
  TPrintDialog component;
  EXPECT_TRUE(component.Execute());
  EXPECT_EQ(offered, (QStringList{"Láser", kPdfPrinterName}));
  EXPECT_EQ(TPrinters::CurrentPrinterName(), kPdfPrinterName);
  EXPECT_GE(width, needed) << "the title is cut";
  EXPECT_GE(width, kPrinterSetupMinimumWidth);
  // Cancelled: false, the current printer stays.
  testing::AnswerNextModal(static_cast<int>(QDialog::Rejected));
  // A rejected dialog returns before SetPrinterIndex is reached, whatever the combo showed.
  EXPECT_FALSE(component.Execute());
  EXPECT_EQ(TPrinters::CurrentPrinterName(), kPdfPrinterName);
}

}  // namespace
}  // namespace tarvel::ui
