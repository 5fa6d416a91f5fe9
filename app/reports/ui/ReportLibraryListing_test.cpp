// A report library built on the kit ("K7TestReport", the clients of the
// demo company grouped by zone) run by the program's calling sequence in
// every output mode.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportExport.h"
#include "platform/suite/ReportListing.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

constexpr const char* kLibrary = "K7TestReport.DLL";
constexpr const char* kTitle = "Listado de Clientes por Zona";
constexpr int kClients = 60;

// An empty member sets no limit, so a default TChoice selects the whole table. Both ends of the
// range are included.
struct TChoice {
  std::string Desde, Hasta, Zona;
};

// Runs the test library in this process against the demo company and compares its output with a
// separate scan of the same table. Printed output goes to a PDF through a test printer; exports go
// under the company's folder.
class ReportLibraryListingTest : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // These settings are shared by the process, so copies are kept here and put back in TearDown.
    FFolders = shell::FolderSettings();
    FSession = shell::SessionSettings();
    FFormats = GetFormatSettings();
    UseDemoClients(kClients);
    files->Connect(false);
    suite::SetLibraryFolder(REPORT_TEST_LIBRARY_DIR);
    // Emptied so that a test can expect exactly one recorded call after one run.
    suite::RecordedLibraryCalls().clear();
    GetFormatSettings().ThousandSeparator = '.';
    GetFormatSettings().DecimalSeparator = ',';
    shell::SessionUser().UserCode = "1";
    // Despite its name, true lets the user print: the preview test finds the print button enabled
    // with true and disabled with false.
    shell::SessionUser().HidePrinter = true;
    shell::SessionSettings().NombreUsuario = "Prueba";
    shell::CompanyHeader().NombreEmpresa = "Comercial Demostración";
    shell::CompanyHeader().EmpresaRif = "J-00000001-0";
    std::filesystem::create_directories("Empre001/Reports");
    std::filesystem::create_directories("Empre001/Tmp");
    std::filesystem::create_directories("Metrics");
    // The callback runs when a print job asks for its file, so "printed" stays empty until
    // something is really printed. The chooser test relies on that.
    ui::testing::AddTestPrinter(kPrinter, [this](const QString& title) {
      printed = QString::fromStdString(folder / "impreso.pdf");
      return printed;
    });
    ui::testing::HideSystemPrinters(true);
    ui::TPrinters::SetPrinterIndex(static_cast<int>(ui::TPrinters::Printers().indexOf(kPrinter)));
  }
  void TearDown() override {
    // The printer's callback captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    ui::testing::RemoveTestPrinter(kPrinter);
    ui::testing::HideSystemPrinters(false);
    suite::SetLibraryFolder("");
    shell::FolderSettings() = FFolders;
    shell::SessionSettings() = FSession;
    GetFormatSettings() = FFormats;
    CompanyFixture::TearDown();
  }

  // One run of the library as a report window makes it.
  void Run(int mode, const TChoice& choice, const std::string& exportName = "Clientes") {
    RunReportLibrary(
        kLibrary,
        [&](std::uint8_t* data) {
          suite::TRegDllData b(data);
          // The test report is one of those that carry the fiscal labels.
          TCommonPartOptions options;
          options.Extra = kExtraFiscalLabels;
          // The common part is written first, then the fields of this report, all before the
          // library runs, as RunReportLibrary calls this function ahead of RunReport.
          WriteCommonPart(b, CurrentSessionValues(), options);
          b.WriteText(suite::RegDllDataLayout::ExportFileName, exportName);
          b.WriteText(suite::RegDllDataLayout::TituloReporte, kTitle);
          // The three criteria lie 256 bytes apart (8209, 8465, 8721). The test library has to
          // read them at these same offsets.
          b.WriteText(8209, choice.Desde);
          b.WriteText(8465, choice.Hasta);
          b.WriteText(8721, choice.Zona);
        },
        1, mode, 0);
  }

  // Codes holds the selected clients and Others the remaining ones, so a test can check both what
  // must appear and what must not. Total sums the credit limits of the selected rows only.
  struct TExpected {
    std::vector<std::string> Codes, Others;
    suite::Currency Total = 0;
  };
  // The rows a bare scan of the clients table selects.
  TExpected Scan(const TChoice& c) {
    TExpected e;
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base() + "Empre001\\Data\\");
    t.SetTableName("Sclientes.DAT");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string code = t.FieldByName("FC_CODIGO")->AsString();
      // Codes are compared as text, which follows their numbers as long as they are padded alike.
      // With C000010 to C000040 and zone 02, C000040 is selected if its zone is 02, while C000041
      // goes to Others.
      const bool in = (c.Desde.empty() || code >= c.Desde) && (c.Hasta.empty() || code <= c.Hasta) &&
                      (c.Zona.empty() || t.FieldByName("FC_ZONA")->AsString() == c.Zona);
      (in ? e.Codes : e.Others).push_back(code);
      if (in) e.Total += t.FieldByName("FC_LIMITECREDITO")->AsCurrency();
    }
    t.Close();
    return e;
  }

  // Read in binary so that the CR LF pairs and Windows-1252 bytes reach the checks unchanged. A
  // file that cannot be opened gives an empty string.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Word boxes of the PDF: (text, xMin, height).
  struct TWord {
    QString Text;
    double XMin, Height;
  };
  // Returns no words when the PDF's boxes cannot be obtained, so callers must check that FindWord
  // found something.
  static std::vector<TWord> Words(const QString& pdf) {
    std::vector<TWord> words;
    auto xhtml = ui::testing::PdfWordBoxes(pdf);
    if (!xhtml) return words;
    // The groups are xMin, yMin, xMax, yMax and the text, in that order; the height is group 4
    // less group 2.
    QRegularExpression re(QString::fromLatin1(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto m = re.globalMatch(*xhtml); m.hasNext();) {
      auto w = m.next();
      words.push_back({w.captured(5), w.captured(1).toDouble(), w.captured(4).toDouble() - w.captured(2).toDouble()});
    }
    return words;
  }
  // Matches one whole word and returns the first hit. The pointer leads into the caller's vector
  // and is valid only while that vector lives unchanged.
  static const TWord* FindWord(const std::vector<TWord>& words, const QString& text) {
    for (const auto& w : words)
      if (w.Text == text) return &w;
    return nullptr;
  }
  // Gives -1 only when the tool is missing. The listing starts with two heading lines, so three
  // lines of output mean one image, and no output at all gives -2.
  static int PdfImageCount(const QString& pdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) return -1;
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(60000);
    return static_cast<int>(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size()) - 2;
  }
  void PutLogo() {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    files.reset();  // the company file is edited alone
    // The PNG bytes travel in a std::string, which keeps its length and so carries zero bytes
    // intact.
    EditCompanyRow([&](TTarvelTable& t) { t.FieldByName("FE_LOGO")->SetAsString(png.toStdString()); });
    // Opened again after the edit, so the runs that follow have the company files connected as
    // SetUp left them.
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    files->Connect(false);
  }

  static inline const QString kPrinter = QStringLiteral("Impresora de prueba");
  QString printed;

 private:
  shell::TFolderSettings FFolders;
  shell::TSessionSettings FSession;
  TFormatSettings FFormats;
};

TEST_F(ReportLibraryListingTest, PrinterOutputHoldsTitleCompanyCriteriaRowsAndTotals) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  const TChoice choice{"C000010", "C000040", "02"};
  Run(1, choice);
  ASSERT_TRUE(ui::testing::ShownMessages().empty()) << ui::testing::ShownMessages()[0].Text.toStdString();
  auto text = ui::testing::PdfText(printed);
  ASSERT_TRUE(text.has_value()) << printed.toStdString();
  EXPECT_TRUE(ui::testing::HasWords(*text, QString::fromUtf8(kTitle)));
  EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Comercial Demostración")));
  EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Desde el código : C000010")));
  EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Hasta el código : C000040")));
  EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Zona : 02")));
  const TExpected e = Scan(choice);
  // Guards the loops below: with no selected rows they would check nothing and still pass.
  ASSERT_FALSE(e.Codes.empty());
  for (const auto& code : e.Codes) EXPECT_TRUE(text->contains(QString::fromStdString(code))) << code;
  for (const auto& code : e.Others)
    if (code != choice.Desde && code != choice.Hasta) {  // those two are in the criteria lines
      EXPECT_FALSE(text->contains(QString::fromStdString(code))) << code;
    }
  EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Total General")));
  EXPECT_TRUE(text->contains(QString::fromStdString(suite::FormatAmount(e.Total, 2)))) << suite::FormatAmount(e.Total, 2);
  // No printer chooser without the printer set-up option (strict modal
  // runs would have failed the run).
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 1u);
  // The arguments are recorded in call order (window, report, mode, flag), so index 2 is the
  // output mode, here 1 for the printer.
  EXPECT_EQ(suite::RecordedLibraryCalls()[0].Arguments[2], 1u);
}

TEST_F(ReportLibraryListingTest, WholeTableWithSubtotalsPerZone) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  Run(1, {});
  auto text = ui::testing::PdfText(printed);
  ASSERT_TRUE(text.has_value());
  const TExpected e = Scan({});
  // A lower bound, not an exact count, so further rows in the table do no harm.
  EXPECT_GE(e.Codes.size(), static_cast<std::size_t>(kClients));
  for (const auto& code : e.Codes) EXPECT_TRUE(text->contains(QString::fromStdString(code))) << code;
  for (const char* zone : {"01", "02", "03", "04", "05"})
    EXPECT_TRUE(ui::testing::HasWords(*text, QStringLiteral("Subtotal ") + zone)) << zone;
  EXPECT_FALSE(ui::testing::HasWords(*text, QStringLiteral("Desde el código"))) << "no choice, no criteria line";
  EXPECT_TRUE(text->contains(QString::fromStdString(suite::FormatAmount(e.Total, 2))));
}

TEST_F(ReportLibraryListingTest, PrinterChooserOnlyWithPrinterSetup) {
  shell::SessionSettings().PrinterSetup = true;
  bool chooser = false;
  // The handler notes which window opened, so the test fails if the chooser is missing even though
  // nothing is printed in either case.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    chooser = w.objectName() == QStringLiteral("ListingPrinterChooser");
    return 0;  // cancelled: nothing printed
  });
  Run(1, {});
  EXPECT_TRUE(chooser);
  // Holds only because the cancelled run comes first; the accepted run below sets the path.
  EXPECT_TRUE(printed.isEmpty());
  ui::testing::AnswerNextModal(1);  // accepted
  Run(1, {});
  EXPECT_FALSE(printed.isEmpty());
}

TEST_F(ReportLibraryListingTest, PreviewPrintsOnlyForAUserWhoMayPrint) {
  for (bool mayPrint : {true, false}) {
    SCOPED_TRACE(mayPrint);
    shell::SessionUser().HidePrinter = mayPrint;
    // Starts as the opposite of what is expected, so the check after the run fails if the preview
    // never opens.
    bool enabled = !mayPrint;
    QString page;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      EXPECT_EQ(w.objectName(), QStringLiteral("ListingPreview"));
      enabled = ui::testing::Find<QPushButton>(w, QStringLiteral("B_Imprimir"))->isEnabled();
      page = ui::testing::Find<QLabel>(w, QStringLiteral("LabelPagina"))->text();
      if (mayPrint) SavePicture(w, QStringLiteral("K7TestReport_preview"));
      return 1;
    });
    Run(0, {"C000001", "C000020", ""});
    EXPECT_EQ(enabled, mayPrint);
    EXPECT_TRUE(page.startsWith(QStringLiteral("Pág. 1/"))) << page.toStdString();
  }
}

TEST_F(ReportLibraryListingTest, GroupMarginsFileMovesAndEnlargesTheText) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // Made before either margins file is written, so it shows the default margins and text size that
  // the second run is compared with.
  Run(2 + suite::efPdf, {"C000001", "C000005", ""}, "Antes");
  // The second line of the file is the left margin and the fifth the text size: the checks below
  // expect one inch and 12 points. The temporary stream closes at the end of the statement, so the
  // file is complete before the next run.
  std::ofstream("Metrics/Margenes4.k7", std::ios::binary) << "0.25\r\n1\r\n0.25\r\n0.25\r\n12\r\nMS Serif\r\n0\r\n";
  // This general file keeps a quarter inch and 6 points. The text can therefore move and grow only
  // if the values of Margenes4.k7 are the ones used.
  std::ofstream("Metrics/Margenes.k7", std::ios::binary) << "0.25\r\n0.25\r\n0.25\r\n0.25\r\n6\r\nMS Serif\r\n0\r\n";
  Run(2 + suite::efPdf, {"C000001", "C000005", ""}, "Despues");
  const auto before = Words(QStringLiteral("Empre001/Reports/Antes.Pdf"));
  const auto after = Words(QStringLiteral("Empre001/Reports/Despues.Pdf"));
  // The column caption "Código" starts at the left margin.
  const TWord* b = FindWord(before, QStringLiteral("Código"));
  const TWord* a = FindWord(after, QStringLiteral("Código"));
  ASSERT_TRUE(b && a);
  // PDF positions are in points, 72 to the inch: 0.25 inch is 18 and one inch is 72.
  EXPECT_NEAR(b->XMin, 18, 2) << "a quarter inch";
  EXPECT_NEAR(a->XMin, 72, 2) << "one inch";
  // Going from 6 to 12 points should double the height; the factor 1.6 leaves room for how the
  // boxes are measured.
  EXPECT_GT(a->Height, b->Height * 1.6) << "12 points against 6";
}

TEST_F(ReportLibraryListingTest, HideLogoLineDropsTheLogo) {
  // Only the tool's presence matters here: /dev/null is no PDF, but any result other than -1 means
  // that pdfimages exists.
  if (PdfImageCount(QStringLiteral("/dev/null")) == -1) GTEST_SKIP() << "pdfimages (poppler-utils) is missing";
  PutLogo();
  Run(2 + suite::efPdf, {"C000001", "C000002", ""}, "ConLogo");
  // Margins and text size are the same quarter inch and 6 points as by default, so the last line,
  // 1 in place of 0, is the one that drops the logo.
  std::ofstream("Metrics/Margenes4.k7", std::ios::binary) << "0.25\r\n0.25\r\n0.25\r\n0.25\r\n6\r\nMS Serif\r\n1\r\n";
  Run(2 + suite::efPdf, {"C000001", "C000002", ""}, "SinLogo");
  EXPECT_EQ(PdfImageCount(QStringLiteral("Empre001/Reports/ConLogo.Pdf")), 1);
  EXPECT_EQ(PdfImageCount(QStringLiteral("Empre001/Reports/SinLogo.Pdf")), 0);
}

TEST_F(ReportLibraryListingTest, EachExportIsReadableAtItsPath) {
  const TChoice choice{"C000001", "C000030", ""};
  const TExpected e = Scan(choice);
  // Pairs each export format with the file it must produce. The plain text and data-only formats
  // share Clientes.TXT, and the viewer's file goes to Tmp instead of Reports.
  struct Case {
    int Format;
    const char* Path;
  } cases[] = {
      {suite::efAscii, "Empre001/Reports/Clientes.TXT"},   {suite::efDocumento, "Empre001/Reports/Clientes.Doc"},
      {suite::efExcel, "Empre001/Reports/Clientes.Xml"},   {suite::efHtml, "Empre001/Reports/Clientes.Html"},
      {suite::efPdf, "Empre001/Reports/Clientes.Pdf"},     {suite::efVisor, "Empre001/Tmp/Clientes.MTF"},
      {suite::efSoloDatos, "Empre001/Reports/Clientes.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // Removed before each run, since the data-only export would otherwise find the text export's
    // Clientes.TXT and pass without writing anything.
    std::filesystem::remove(c.Path);
    Run(2 + c.Format, choice);
    ASSERT_TRUE(ui::testing::ShownMessages().empty()) << ui::testing::ShownMessages()[0].Text.toStdString();
    ASSERT_TRUE(std::filesystem::exists(c.Path));
    const std::string bytes = ReadFile(c.Path);
    switch (c.Format) {
      case suite::efAscii:
        EXPECT_NE(bytes.find("Listado de Clientes por Zona\r\n"), std::string::npos);
        EXPECT_NE(bytes.find("Comercial Demostraci\xF3n\r\n"), std::string::npos) << "Windows-1252";
        break;
      case suite::efSoloDatos: {
        std::size_t lines = 0;
        // Each comparison adds 1 for a line feed and 0 for other characters. A heading or total
        // line would make the count exceed the number of rows.
        for (char ch : bytes) lines += ch == '\n';
        EXPECT_EQ(lines, e.Codes.size()) << "one line a row";
        // Searching backwards from position 0 tests only the start of the file. The first code in
        // table order must not open it, since the report sorts by zone.
        EXPECT_EQ(bytes.rfind(e.Codes.front() + "\t", 0), std::string::npos) << "rows ordered by zone";
        break;
      }
      case suite::efDocumento: EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u); break;
      case suite::efExcel: {
        QXmlStreamReader xml(QByteArray::fromStdString(bytes));
        int rows = 0;
        while (!xml.atEnd()) {
          xml.readNext();
          rows += xml.isStartElement() && xml.name() == QLatin1String("Row");
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // More rows than clients are expected, because the sheet also holds rows that are not
        // clients.
        EXPECT_GT(rows, static_cast<int>(e.Codes.size()));
        break;
      }
      case suite::efHtml: EXPECT_NE(bytes.find("<table"), std::string::npos); break;
      // Takes the PDF and the viewer formats: the .MTF file must begin with the PDF signature too.
      // The title is checked only when the text can be extracted.
      default: {
        EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
        if (auto text = ui::testing::PdfText(QString::fromStdString(c.Path))) {
          EXPECT_TRUE(ui::testing::HasWords(*text, QString::fromUtf8(kTitle)));
        }
      }
    }
    // The codes are searched in the raw bytes, so the two PDF-based formats are left out: their
    // text need not appear there as plain characters.
    for (const auto& code : e.Codes)
      if (c.Format != suite::efPdf && c.Format != suite::efVisor) {
        EXPECT_NE(bytes.find(code), std::string::npos) << code;
      }
  }
}

TEST_F(ReportLibraryListingTest, ExportNameWithAFolderPartIsRefused) {
  // Covers both kinds of separator, an absolute path and the bare parent folder, which has no
  // separator at all.
  for (const char* name : {"..\\Fuera", "../Fuera", "/tmp/Fuera", ".."}) {
    SCOPED_TRACE(name);
    // Cleared in each round because exactly one message is expected for each name.
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    Run(2 + suite::efAscii, {}, name);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_TRUE(ui::testing::ShownMessages()[0].Text.startsWith(QStringLiteral("El nombre del archivo de exportación no es válido")));
    // From Empre001/Reports, "../Fuera" would lead to Empre001/Fuera.TXT, so that is where a file
    // written outside the folder would appear.
    EXPECT_FALSE(std::filesystem::exists("Empre001/Fuera.TXT"));
    EXPECT_FALSE(std::filesystem::exists("Fuera.TXT"));
  }
}

}  // namespace
}  // namespace tarvel::reports
