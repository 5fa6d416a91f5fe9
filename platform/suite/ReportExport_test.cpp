/*
 * Checks the listing walk, the text export writers and the export file naming, mostly on one small
 * grouped listing with accents, markup characters and an amount that rounds away. The fixture sets
 * the shared number separators to '.' and ',' around each test, so the expected texts do not hang
 * on the machine's settings. Listings go straight into the writers, and the results are compared
 * as bytes or, for the spreadsheet, after parsing. No file is written and no dialog opens.
 */
#include "platform/suite/ReportExport.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "platform/os/FormatSettings.h"
#include "platform/suite/ReportKit.h"

namespace tarvel::suite {
namespace {

// Two zones, three clients; the limit is summed per zone and in total.
TReportListing SmallListing() {
  TReportListing l;
  l.Title = "Clientes";
  l.Company = {"Compañía Demo", "Caracas"};
  l.Criteria = {"Zona : 01"};
  l.Columns = {{"Código", 6}, {"Nombre", 8}, {"Límite", 10, true, 2, true}};
  l.GroupCaption = "Zona : ";
  // A row holds its group key, its texts and its amounts. Amounts are whole ten-thousandths:
  // 12345000 is 1234.5000, 5 is 0.0005 and -20000 is -2.0000. The third text is empty because that
  // column shows the amount.
  l.Rows = {{"01", {"C1", "Ana", ""}, {0, 0, 12345000}},
            {"01", {"C2", "Ñoño <&>", ""}, {0, 0, 5}},
            {"02", {"C3", "Luis", ""}, {0, 0, -20000}}};
  return l;
}

// GetFormatSettings hands out a reference to shared settings, so SetUp keeps a copy and TearDown
// puts it back; otherwise later tests would run with these separators.
class ReportExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFormats = GetFormatSettings();
    GetFormatSettings().ThousandSeparator = '.';
    GetFormatSettings().DecimalSeparator = ',';
  }
  void TearDown() override { GetFormatSettings() = FFormats; }

 private:
  TFormatSettings FFormats;
};

// Three rows make eight lines: header, two rows and subtotal for 01, then header, row and subtotal
// for 02, then the total.
TEST_F(ReportExportTest, LinesCarryGroupsSubtotalsAndTotalExactly) {
  auto lines = ListingLines(SmallListing());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].Kind, TListingLine::GroupHeader);
  EXPECT_EQ(lines[0].Cells[0], "Zona : 01");
  EXPECT_EQ(lines[1].Cells[2], "1.234,50");
  EXPECT_EQ(lines[2].Cells[2], "0,00") << "0.0005 shows as 0,00 with two decimals";
  EXPECT_EQ(lines[3].Kind, TListingLine::Subtotal);
  EXPECT_EQ(lines[3].Cells[0], "Subtotal 01");
  EXPECT_EQ(lines[3].Cells[2], "1.234,50");
  EXPECT_EQ(lines[6].Cells[2], "-2,00");
  EXPECT_EQ(lines[7].Kind, TListingLine::Total);
  EXPECT_EQ(lines[7].Cells[0], "Total General");
  // The exact sum is 12345000 + 5 - 20000 = 12325005, or 1232.5005, which shows as 1.232,50.
  EXPECT_EQ(lines[7].Cells[2], "1.232,50") << "the sum is taken on the exact amounts";
}

// The walk fills the caller's line again for each row: a cell the row
// does not give is empty, whatever the row before put there.
TEST_F(ReportExportTest, LinesReadIntoOneLineKeepNoCellOfTheRowBefore) {
  TReportListing l;
  l.Columns = {{"Código", 6}, {"Nombre", 8}, {"Límite", 10, true, 2, true}};
  // With empty group keys and no group caption the walk yields just two rows and the total. The
  // second row gives one text for three columns, which is the case under test.
  l.Rows = {{"", {"C1", "Ana María de los Ángeles", ""}, {0, 0, 12345000}}, {"", {"C2"}, {0, 0, 200}}};
  TListingLines walk(l);
  TListingLine line;
  ASSERT_TRUE(walk.Next(line));
  EXPECT_EQ(line.Cells, (std::vector<std::string>{"C1", "Ana María de los Ángeles", "1.234,50"}));
  ASSERT_TRUE(walk.Next(line));
  EXPECT_EQ(line.Kind, TListingLine::Row);
  EXPECT_EQ(line.Cells, (std::vector<std::string>{"C2", "", "0,02"}));
  ASSERT_TRUE(walk.Next(line));
  EXPECT_EQ(line.Kind, TListingLine::Total);
  EXPECT_EQ(line.Cells, (std::vector<std::string>{"Total General", "", "1.234,52"}));
  EXPECT_FALSE(walk.Next(line));
}

// The columns are 6, 8 and 10 characters wide with one space between, 26 in all. Widths count
// characters, not UTF-8 bytes: "Código" fills its six although it takes seven bytes.
TEST_F(ReportExportTest, FixedColumnTextIsWindows1252WithCrLf) {
  const std::string text = FixedColumnText(SmallListing());
  // The literal is split after \xED because the next letter, a, is a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(text.substr(0, 24), "Compa\xF1\xED" "a Demo\r\nCaracas\r\n");
  EXPECT_NE(text.find("C\xF3" "digo Nombre       L\xEDmite\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("------ -------- ----------\r\n"), std::string::npos);
  EXPECT_NE(text.find("C1     Ana        1.234,50\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("C2     \xD1o\xF1o <&>       0,00\r\n"), std::string::npos) << text;
  // The label is longer than the first column and runs on into the empty name cell: 11 characters,
  // 7 spaces and the 8 of the amount still make 26.
  EXPECT_NE(text.find("Subtotal 01       1.234,50\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Total General     1.232,50\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') { ASSERT_EQ(text[i - 1], '\r') << "at " << i; }
}

TEST_F(ReportExportTest, TabSeparatedHoldsTheRowsOnly) {
  EXPECT_EQ(TabSeparatedText(SmallListing()),
            "C1\tAna\t1.234,50\r\nC2\t\xD1o\xF1o <&>\t0,00\r\nC3\tLuis\t-2,00\r\n");
}

TEST_F(ReportExportTest, SpreadsheetMLParsesWithNumbersAsNumbers) {
  const std::string xml = SpreadsheetMLText(SmallListing());
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  QStringList numbers, texts;
  QString type;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("Data"))
      type = reader.attributes().value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"), QStringLiteral("Type")).toString();
    // Text is sorted by the Type of the latest Data element; the white space between elements is
    // dropped.
    if (reader.isCharacters() && !reader.isWhitespace()) (type == "Number" ? numbers : texts).append(reader.text().toString());
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  // Numbers are written with a point and no thousands mark, whatever the separators set in SetUp,
  // in line order with the subtotals and the total among them.
  EXPECT_EQ(numbers, (QStringList{"1234.50", "0.00", "1234.50", "-2.00", "-2.00", "1232.50"}));
  EXPECT_TRUE(texts.contains(QStringLiteral("Ñoño <&>")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Compañía Demo")));
  // The loop variable is unsigned because a signed char above 0x7F would be negative and pass the
  // comparison.
  for (unsigned char c : xml) ASSERT_LT(c, 0x80) << "non-ASCII goes as character references";
}

TEST_F(ReportExportTest, HtmlAndRtfEscapeTheirMarkup) {
  const std::string html = HtmlText(SmallListing());
  EXPECT_NE(html.find("<td>&#209;o&#241;o &lt;&amp;&gt;</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<th>Total General</th>"), std::string::npos);
  const std::string rtf = RtfText(SmallListing());
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  // RTF writes Ñ as its Windows-1252 byte in hex, while <&> has no meaning there and stays as it
  // is.
  EXPECT_NE(rtf.find("\\'d1o\\'f1o <&>"), std::string::npos) << rtf;
  TReportListing braces = SmallListing();
  braces.Title = "a{b}\\c";
  EXPECT_NE(RtfText(braces).find("a\\{b\\}\\\\c"), std::string::npos);
}

TEST_F(ReportExportTest, TextWithoutWindows1252FormIsRefused) {
  TReportListing l = SmallListing();
  l.Rows[0].Text[1] = "日本";
  EXPECT_THROW(FixedColumnText(l), std::runtime_error);
  EXPECT_THROW(TabSeparatedText(l), std::runtime_error);
  EXPECT_THROW(RtfText(l), std::runtime_error);
  // The XML writer passes the same text because it can give any character by its number.
  EXPECT_NO_THROW(SpreadsheetMLText(l));
}

TEST_F(ReportExportTest, ExportPathFromTheBlockFolders) {
  TReportBlock b;
  // The folders end in their own separator, since the name is joined straight onto them.
  b.DirectorioReportes = "Empre001\\Reports\\";
  b.DirectorioLocal = "Empre001\\Tmp\\";
  struct Case {
    const char* Name;
    int Format;
    const char* Path;  // nullptr: refused
  } cases[] = {
      {"Ventas", efAscii, "Empre001\\Reports\\Ventas.TXT"},
      {"Ventas", efDocumento, "Empre001\\Reports\\Ventas.Doc"},
      {"Ventas", efExcel, "Empre001\\Reports\\Ventas.Xml"},
      {"Ventas", efHtml, "Empre001\\Reports\\Ventas.Html"},
      {"Ventas", efPdf, "Empre001\\Reports\\Ventas.Pdf"},
      {"Ventas", efVisor, "Empre001\\Tmp\\Ventas.MTF"},
      {"Ventas", efSoloDatos, "Empre001\\Reports\\Ventas.TXT"},
      {"Ventas.csv", efSoloDatos, "Empre001\\Reports\\Ventas.csv"},
      {"Ventas.", efAscii, "Empre001\\Reports\\Ventas."},
      {"..\\Ventas", efAscii, nullptr},
      {"../Ventas", efAscii, nullptr},
      {"/etc/passwd", efAscii, nullptr},
      {"C:Ventas", efAscii, nullptr},
      {"..", efAscii, nullptr},
      {"", efAscii, nullptr},
  };
  // A name with a dot keeps its own ending, even a bare one as in "Ventas."; a name with a
  // separator, a colon or nothing in it must throw.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    b.ExportName = c.Name;
    if (c.Path) EXPECT_EQ(ExportPathText(b, c.Format), c.Path);
    else EXPECT_THROW(ExportPathText(b, c.Format), EExportName);
  }
}

}  // namespace
}  // namespace tarvel::suite
