/*
 * Builds small reports in code, runs Prepare on them and checks the laid-out pages item by item,
 * then the PDF files and page pictures made from them. Two shared report builders feed several
 * tests: one is a grouped listing with running totals, the other a single band holding one element
 * of each kind. Their handlers read the report's current record number and the builder's own
 * fields, so a builder has to outlive the run of its report. The PDF tests read the file back
 * through an outside text extractor and skip themselves when it is not installed. Page checks
 * compare numbers exactly, while PDF checks allow a small tolerance in points.
 */
#include "platform/ui/ReportBands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "platform/os/TestFolder_testutil.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/ReportPdf.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// Fonts are measured and pictures painted by Qt's GUI classes, which need the application object
// first, so each test here makes sure of it. The rounding test is plain arithmetic and does
// without the fixture.
class ReportBandsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
};

// The texts of every laid-out page, in order (page numbers resolved as "#").
std::vector<QString> Texts(const TQuickRep& r) {
  std::vector<QString> out;
  for (const auto& p : r.Pages())
    for (const auto& it : p.Items)
      if (it.Kind == TQRPageItem::piText || it.Kind == TQRPageItem::piMemo)
        out.push_back(it.SysData >= 0 ? it.SysText + "#" : it.Text);
  return out;
}

// A listing of Rows records in groups of ten with subtotals and a total.
struct Listing {
  // The handlers set up below capture this, so the struct has to stay where it was built.
  // TQuickRep forbids copying, and that makes the struct uncopyable too.
  TQuickRep Rep{QStringLiteral("Listado")};
  long long Sub = 0, Total = 0;
  explicit Listing(long long rows) {
    Rep.RecordCount = rows;
    auto* title = Rep.AddBand("Title", TQRBandType::rbTitle);
    title->Height = 40;
    title->Add<TQRLabel>("Titulo", 0, 0, 300, 20)->SetCaption(QStringLiteral("Listado de artículos"));
    auto* header = Rep.AddBand("PageHeader", TQRBandType::rbPageHeader);
    header->Height = 20;
    header->Add<TQRLabel>("Cabecera", 0, 0, 300, 17)->SetCaption(QStringLiteral("Código"));
    auto* group = Rep.AddBand("Group", TQRBandType::rbGroupHeader);
    group->Height = 20;
    // Integer division makes records 0 to 9 share the key "0", and record 10 gives "1". That
    // change of key closes one group and opens the next.
    group->GroupKey = [this] { return QString::number(Rep.RecordNo() / 10); };
    group->Add<TQRExpr>("GrupoNombre", 0, 0, 200, 17)->Value = [this] {
      return QStringLiteral("Grupo %1").arg(Rep.RecordNo() / 10);
    };
    auto* detail = Rep.AddBand("Detail", TQRBandType::rbDetail);
    detail->Height = 20;
    detail->Add<TQRExpr>("Fila", 0, 0, 200, 17)->Value = [this] {
      return QStringLiteral("R%1").arg(Rep.RecordNo());
    };
    // Summed after the row has printed, so the sum is complete when the group's footer comes: 0 to
    // 9 give 45.
    detail->AfterPrint = [this](TQRBand&) { Sub += Rep.RecordNo(), Total += Rep.RecordNo(); };
    auto* footer = Rep.AddBand("GroupFooter", TQRBandType::rbGroupFooter);
    footer->Height = 20;
    footer->Add<TQRExpr>("Subtotal", 0, 0, 200, 17)->Value = [this] { return QStringLiteral("Subtotal %1").arg(Sub); };
    // Cleared only after the footer has taken its text. Without this the second footer would print
    // 190 (45 + 145) in place of 145.
    footer->AfterPrint = [this](TQRBand&) { Sub = 0; };
    // The header reaches its footer through this pointer, so the footer band has to be linked here
    // as well as added to the report.
    group->FooterBand = footer;
    auto* summary = Rep.AddBand("Summary", TQRBandType::rbSummary);
    summary->Height = 20;
    summary->Add<TQRExpr>("Total", 0, 0, 200, 17)->Value = [this] { return QStringLiteral("Total %1").arg(Total); };
    // Added last here, yet it prints at the end of each page: a band's type, not its place in the
    // list, decides when it prints.
    auto* pf = Rep.AddBand("PageFooter", TQRBandType::rbPageFooter);
    pf->Height = 20;
    auto* page = pf->Add<TQRSysData>("Pagina", 0, 0, 200, 17);
    page->Data = TQRSysData::qrsPageOfCount;
    page->Text = QStringLiteral("Pág. ");
  }
};

TEST_F(ReportBandsTest, GroupsPrintHeadersAndFootersAroundTheirRecordsAndTheSummaryLast) {
  Listing l(25);
  l.Rep.Prepare();
  std::vector<QString> texts = Texts(l.Rep);
  std::vector<QString> body;
  // The page header and footer texts repeat with each page, so they are dropped and the expected
  // order holds however many pages the paper gives.
  for (const QString& t : texts)
    if (t != QStringLiteral("Código") && t != QStringLiteral("Pág. #")) body.push_back(t);
  std::vector<QString> want = {QStringLiteral("Listado de artículos"), "Grupo 0"};
  for (int i = 0; i < 10; ++i) want.push_back(QStringLiteral("R%1").arg(i));
  want.push_back("Subtotal 45");
  want.push_back("Grupo 1");
  for (int i = 10; i < 20; ++i) want.push_back(QStringLiteral("R%1").arg(i));
  want.push_back("Subtotal 145");
  want.push_back("Grupo 2");
  // The last group is cut short at five records, so its footer comes from the end of the data
  // rather than from a change of key: 20 + 21 + 22 + 23 + 24 = 110.
  for (int i = 20; i < 25; ++i) want.push_back(QStringLiteral("R%1").arg(i));
  want.push_back("Subtotal 110");
  want.push_back("Total 300");
  EXPECT_EQ(body, want);
}

TEST_F(ReportBandsTest, PagesBreakAboveTheFooterAndEveryPageIsLaidOutFirst) {
  Listing l(200);
  l.Rep.Page.PaperSize = TQRPaperSize::A4;
  l.Rep.Prepare();
  const double usable = l.Rep.Page.UsableHeightPx();
  // Per page: title (first only), page header, then 20-pixel bands above
  // the 20-pixel footer.
  ASSERT_GT(l.Rep.PageCount(), 2);
  int rows = 0, titles = 0;
  for (int p = 0; p < l.Rep.PageCount(); ++p) {
    const auto& items = l.Rep.Pages()[p].Items;
    ASSERT_FALSE(items.empty());
    // The page footer is laid out last, so its single item is the page's last one. The loop below
    // stops one item short to leave it out.
    EXPECT_EQ(items.back().SysData, TQRSysData::qrsPageOfCount) << "page " << p + 1;
    EXPECT_DOUBLE_EQ(items.back().Box.top(), usable - 20);
    double lowest = 0;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      // Adds the height of the band, 20, not that of the element, 17, because the room a band
      // takes is what decides a page break.
      lowest = std::max(lowest, items[i].Box.top() + 20);
      // Only the rows' texts begin with a capital R; the group, subtotal and total texts begin
      // with other letters.
      if (items[i].Text.startsWith('R')) ++rows;
      if (items[i].Text.startsWith(QStringLiteral("Listado"))) ++titles;
    }
    EXPECT_LE(lowest, usable - 20) << "page " << p + 1;
    // A page is full when the next band would not fit.
    if (p + 1 < l.Rep.PageCount()) { EXPECT_GT(lowest + 20, usable - 20) << "page " << p + 1; }
  }
  EXPECT_EQ(rows, 200);
  EXPECT_EQ(titles, 1);
  // 200 rows + 20 group headers + 20 footers + summary = 241 bands of 20;
  // title 40 and page header 20.
  const int perPage = static_cast<int>((usable - 20 - 20) / 20);
  const int first = static_cast<int>((usable - 20 - 20 - 40) / 20);
  const int bands = 241;
  // Adding perPage - 1 rounds the division up. With 241 bands, 193 are left after the first page;
  // (193 + 49) / 50 is 4, so the report has 5 pages.
  const int expected = bands <= first ? 1 : 1 + (bands - first + perPage - 1) / perPage;
  EXPECT_EQ(l.Rep.PageCount(), expected);
}

TEST_F(ReportBandsTest, BeforePrintSizesOrRefusesABandAndCopiesItsTextsAtThatMoment) {
  TQuickRep rep;
  rep.RecordCount = 4;
  auto* detail = rep.AddBand("Detail", TQRBandType::rbDetail);
  auto* label = detail->Add<TQRLabel>("Etiqueta", 0, 0, 10, 17);
  label->AutoSize = true;
  auto* memo = detail->Add<TQRMemo>("Memo", 0, 20, 200, 17);
  // Runs before each record's band is laid out and changes the same two elements each time. The
  // earlier records' items must keep the texts they were given, which is what the checks below
  // rely on.
  detail->BeforePrint = [&](TQRBand& band, bool& print) {
    const long long n = rep.RecordNo();
    // Record 2 gets an empty caption, which makes the last line of this handler refuse its band.
    label->SetCaption(n == 2 ? QString() : QStringLiteral("Campo %1").arg(n));
    memo->Lines = n == 3 ? QStringList{"a", "b", "c"} : QStringList{};
    band.Height = n == 3 ? 17 * 3 + 7 : 24;
    print = !label->Caption().isEmpty();
  };
  rep.Prepare();
  ASSERT_EQ(rep.PageCount(), 1);
  const auto& items = rep.Pages()[0].Items;
  // Records 0 and 1 give one label each and record 3 a label and a memo. A memo without lines lays
  // out no item, and the refused record gives nothing.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Text, "Campo 0");
  EXPECT_EQ(items[1].Box.top(), 24);
  EXPECT_EQ(items[2].Text, "Campo 3");
  // Two bands of 24 pixels stand above it: the refused record takes no height on the page.
  EXPECT_EQ(items[2].Box.top(), 48);
  EXPECT_EQ(items[3].Kind, TQRPageItem::piMemo);
  EXPECT_EQ(items[3].Text, "a\nb\nc");
  EXPECT_GT(label->Width, 10);
  // AutoSize measured the label again at each SetCaption, so it holds the width of the last
  // caption set, that of record 3.
  EXPECT_DOUBLE_EQ(label->Width, label->TextWidth(QStringLiteral("Campo 3")));
}

TEST_F(ReportBandsTest, NeedDataDrivesTheRecordsAndAFailingEventLeavesNoPages) {
  TQuickRep rep;
  int served = 0;
  // Asked four times for three records: the fourth call finds served at 3 and answers false. The
  // count is raised before the row prints, so the rows read 1, 2, 3 rather than 0, 1, 2.
  rep.OnNeedData = [&](TQuickRep&, bool& more) { more = served++ < 3; };
  auto* detail = rep.AddBand("Detail", TQRBandType::rbDetail);
  detail->Add<TQRExpr>("V", 0, 0, 100, 17)->Value = [&] { return QString::number(served); };
  rep.Prepare();
  EXPECT_EQ(Texts(rep), (std::vector<QString>{"1", "2", "3"}));
  // The first run left the count at 4. Without the reset the second run would have no records, and
  // the event would not throw.
  served = 0;
  detail->BeforePrint = [&](TQRBand&, bool&) {
    // Fails on the second record, when one row is already laid out, so the run has a partly filled
    // page to throw away.
    if (served == 2) throw std::runtime_error("Error en el nombre de los campos.");
  };
  EXPECT_THROW(rep.Prepare(), std::runtime_error);
  // PageCount also counts a page still being laid out, so 0 means that both the finished pages and
  // the unfinished one are gone, along with those of the first run.
  EXPECT_EQ(rep.PageCount(), 0);
  EXPECT_FALSE(rep.Prepared());
}

TEST_F(ReportBandsTest, PdfHoldsEveryPageWithItsRealPageCount) {
  os::testing::TTestFolder dir;
  Listing l(60);
  l.Rep.Prepare();
  const int n = l.Rep.PageCount();
  // 60 rows, 6 group headers, 6 footers and the summary make 73 bands, more than one Letter page
  // holds, so the printed count differs from the first page's number.
  ASSERT_GE(n, 2);
  const QString path = QString::fromStdString(dir / "listado.pdf");
  l.Rep.ExportToPdf(path);
  // Checked before the skip, so the writing of the file is tested even on a machine without the
  // extractor.
  ASSERT_TRUE(QFile::exists(path));
  if (!testing::HavePdfToText()) GTEST_SKIP() << testing::kNoPdfToText;
  auto text = testing::PdfText(path);
  ASSERT_TRUE(text);
  // pdftotext ends each page with a form feed, so counting them counts the pages.
  EXPECT_EQ(text->count(QLatin1Char('\f')), n);
  for (int p = 1; p <= n; ++p) EXPECT_TRUE(testing::HasWords(*text, QStringLiteral("Pág. %1/%2").arg(p).arg(n))) << p;
  EXPECT_TRUE(testing::HasWords(*text, QStringLiteral("Listado de artículos")));
  EXPECT_TRUE(testing::HasWords(*text, QStringLiteral("R59")));
  // The sum of 0 to 59 is 59 * 60 / 2 = 1770.
  EXPECT_TRUE(testing::HasWords(*text, QStringLiteral("Total 1770")));
}

// Parentheses and backslashes are escaped in a text's literal wherever
// they stand: in the first eight bytes, in a later group of eight, or in
// the bytes after the last whole group (unbalanced, so that an escape left
// out breaks the text).
TEST_F(ReportBandsTest, PdfTextsKeepTheirParenthesesAndBackslashesAnywhere) {
  os::testing::TTestFolder dir;
  // Counting from 0, the marked characters stand at 2, 11, 4, 16 and 14. "Nota)" is shorter than
  // one group of eight, the fourth text has its backslash after two whole groups, and the last is
  // exactly three groups long with nothing left over.
  const QString texts[] = {QStringLiteral("AB\\CDEFGHIJ"), QStringLiteral("Referencias(anexas"),
                           QStringLiteral("Nota)"), QStringLiteral("ABCDEFGHIJKLMNOP\\Q"),
                           QStringLiteral("ABCDEFGHIJKLMN)OPQRSTUVW")};
  TQuickRep rep;
  rep.Page.PaperSize = TQRPaperSize::A4;
  rep.RecordCount = 1;
  auto* d = rep.AddBand("Detail", TQRBandType::rbDetail);
  d->Height = 120;
  int row = 0;
  for (const QString& t : texts) {
    // Each text has a row of its own, 20 pixels apart, so the extractor gives it back as a line of
    // its own; five rows need the band's height of 120.
    d->Add<TQRLabel>(QStringLiteral("T%1").arg(row), 0, 20 * row, 500, 17)->SetCaption(t);
    ++row;
  }
  const QString path = QString::fromStdString(dir / "escapes.pdf");
  rep.ExportToPdf(path);
  if (!testing::HavePdfToText()) GTEST_SKIP() << testing::kNoPdfToText;
  const auto text = testing::PdfText(path);
  ASSERT_TRUE(text);
  QStringList lines = text->split(QLatin1Char('\n'));
  for (QString& l : lines) l = l.trimmed();
  // Looks for the whole line, not a part of it, so a lost character fails as surely as a stray
  // backslash does.
  for (const QString& t : texts) EXPECT_TRUE(lines.contains(t)) << t.toStdString() << " in " << text->toStdString();
}

// The word boxes pdftotext -bbox finds: word -> (xMin, xMax) in points.
std::map<QString, std::pair<double, double>> WordBoxes(const QString& xhtml) {
  std::map<QString, std::pair<double, double>> out;
  QRegularExpression re(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto m = re.globalMatch(xhtml); m.hasNext();) {
    auto w = m.next();
    out[w.captured(3)] = {w.captured(1).toDouble(), w.captured(2).toDouble()};
  }
  return out;
}

TEST_F(ReportBandsTest, PdfTextKeepsItsAlignmentAndFallsBackForTextWithoutWindows1252Form) {
  os::testing::TTestFolder dir;
  // "Años" can be written in Windows-1252 and the Cyrillic word cannot. That one text decides for
  // the whole file, so the same three aligned labels are checked under both writers.
  const struct {
    const char* Name;
    QString Extra;  // a text that decides the writer
  } cases[] = {{"direct", QStringLiteral("Años")}, {"general engine", QStringLiteral("Жук")}};
  for (const auto& c : cases) {
    TQuickRep rep;
    rep.Page.PaperSize = TQRPaperSize::A4;
    rep.RecordCount = 1;
    auto* d = rep.AddBand("Detail", TQRBandType::rbDetail);
    d->Height = 60;
    d->Add<TQRLabel>("L", 0, 0, 300, 17)->SetCaption("Izquierda");
    auto* r = d->Add<TQRLabel>("R", 0, 20, 300, 17);
    r->SetCaption("Derecha");
    r->Alignment = TQRAlignment::Right;
    auto* m = d->Add<TQRLabel>("C", 0, 40, 300, 17);
    m->SetCaption("Centro");
    m->Alignment = TQRAlignment::Center;
    d->Add<TQRLabel>("X", 400, 0, 200, 17)->SetCaption(c.Extra);
    const QString path = QString::fromStdString(dir / (std::string(c.Name) + ".pdf"));
    rep.ExportToPdf(path);
    if (!testing::HavePdfToText()) GTEST_SKIP() << testing::kNoPdfToText;
    auto xhtml = testing::PdfWordBoxes(path);
    ASSERT_TRUE(xhtml) << c.Name;
    auto boxes = WordBoxes(*xhtml);
    // Report pixels are 96 to the inch and PDF points 72, hence 0.75. The margin of 10 mm is about
    // 37.8 pixels or 28.3 points, and the right edge lies 225 points further on.
    const double left = MmToPx(10) * 0.75, right = (MmToPx(10) + 300) * 0.75;
    // Checked first because operator[] on the map would add a missing word with a box of zeros.
    ASSERT_TRUE(boxes.count("Izquierda") && boxes.count("Derecha") && boxes.count("Centro")) << xhtml->toStdString();
    EXPECT_NEAR(boxes["Izquierda"].first, left, 1.0) << c.Name;
    EXPECT_NEAR(boxes["Derecha"].second, right, 1.5) << c.Name;
    // A centred text is judged by the middle of its box, which does not depend on the width of the
    // font's letters.
    EXPECT_NEAR((boxes["Centro"].first + boxes["Centro"].second) / 2, (left + right) / 2, 1.5) << c.Name;
    EXPECT_TRUE(boxes.count(c.Extra)) << c.Name << ": " << xhtml->toStdString();
  }
}

// Rows whose texts change font and colour, with a line and a clipped text
// between them: every word stays where its row and its box put it (the
// texts after the first of a text object are placed by their offsets).
TEST_F(ReportBandsTest, PdfRowsKeepTheirPlacesAcrossFontsColoursLinesAndClips) {
  os::testing::TTestFolder dir;
  TQuickRep rep;
  rep.Page.PaperSize = TQRPaperSize::A4;
  constexpr int kRows = 30;
  rep.RecordCount = kRows;
  auto* d = rep.AddBand("Detail", TQRBandType::rbDetail);
  // A fractional height lets rounding errors add up if rows are placed by rounded steps. The 30
  // rows take 615 pixels and fit on one A4 page, so a row's place is simply its number times the
  // height.
  d->Height = 20.5;
  auto text = [&](const char* name, const char* prefix, double left, double width) {
    auto* e = d->Add<TQRExpr>(name, left, 2.25, width, 17);
    // The prefix is captured as a pointer, which is good only because the callers pass string
    // literals.
    e->Value = [&rep, prefix] { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(rep.RecordNo()); };
    return e;
  };
  text("A", "Plano", 0, 100);
  auto* bold = text("B", "Negrita", 110, 100.4);
  bold->Font.setBold(true);
  bold->Alignment = TQRAlignment::Right;
  auto* line = d->Add<TQRShape>("Linea", 0, 19, 500, 1);
  line->Shape = TQRShape::qrsHorLine;
  auto* red = text("C", "Rojo", 220.3, 100);
  red->Color = QColor(200, 0, 0);
  text("D", "Cortadoaaaaaaaaaaaaaaaaaaaaaaa", 330, 30);  // wider than its box: clipped
  text("E", "Despues", 370.7, 100);
  const QString path = QString::fromStdString(dir / "filas.pdf");
  rep.ExportToPdf(path);
  if (!testing::HavePdfToText()) GTEST_SKIP() << testing::kNoPdfToText;
  const auto xhtml = testing::PdfWordBoxes(path);
  ASSERT_TRUE(xhtml);
  // word -> (xMin, yMin, xMax)
  std::map<QString, std::array<double, 3>> boxes;
  QRegularExpression re(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto m = re.globalMatch(*xhtml); m.hasNext();) {
    auto w = m.next();
    boxes[w.captured(4)] = {w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble()};
  }
  const double margin = MmToPx(10);
  auto pt = [](double px) { return px * 0.75; };
  ASSERT_TRUE(boxes.count("Plano0")) << xhtml->toStdString();
  // The top of a word's box depends on the font's own measures, so the first row serves as the
  // origin and the other tops are checked relative to it.
  const double top = boxes["Plano0"][1];
  for (int r = 0; r < kRows; ++r) {  // the records' numbers from 0
    const QString n = QString::number(r);
    const double y = top + pt(d->Height) * r;
    const struct {
      QString Word;
      double XMin;  // negative: right-aligned, its xMax at -XMin
    } words[] = {{"Plano" + n, pt(margin)},
                 {"Negrita" + n, -pt(margin + 210.4)},
                 {"Rojo" + n, pt(margin + 220.3)},
                 {"Cortadoaaaaaaaaaaaaaaaaaaaaaaa" + n, pt(margin + 330)},
                 {"Despues" + n, pt(margin + 370.7)}};
    for (const auto& w : words) {
      // The clipped word must be found whole: clipping hides part of its drawing, but its
      // characters are still in the file.
      ASSERT_TRUE(boxes.count(w.Word)) << w.Word.toStdString();
      const auto& b = boxes[w.Word];
      if (w.XMin >= 0)
        EXPECT_NEAR(b[0], w.XMin, 0.05) << w.Word.toStdString();
      else
        EXPECT_NEAR(b[2], -w.XMin, 0.05) << w.Word.toStdString();
      EXPECT_NEAR(b[1], y, 0.05) << w.Word.toStdString();
    }
  }
}

// A band with an element of every kind, at positions and sizes that are
// no round numbers; Record's texts differ per record.
struct EveryKind {
  TQuickRep Rep;
  // Smaller than the 30 by 20 element that shows it. As that element does not stretch, the item
  // laid out takes the picture's own 7 by 5.
  QImage Logo{7, 5, QImage::Format_RGB32};
  // RawKept: the bytes of the report's packed pages kept uncompressed.
  explicit EveryKind(long long records, std::size_t rawKept = TQRLaidPages::kRawKeptBytes)
      : Rep(QStringLiteral("Todo"), rawKept) {
    Rep.RecordCount = records;
    Logo.fill(QColor(10, 20, 30));
    auto* d = Rep.AddBand("Detail", TQRBandType::rbDetail);
    d->Height = MmToPx(7.3);
    auto* text = d->Add<TQRExpr>("Texto", MmToPx(3.1), 0.37, 120.125, 14.5);
    text->Value = [this] { return QStringLiteral("Línea %1 €").arg(Rep.RecordNo()); };
    text->Alignment = TQRAlignment::Right;
    text->Color = QColor(200, 10, 20);
    text->Frame = true;
    auto* bold = d->Add<TQRLabel>("Negrita", 130.5, 1.25, 60, 13);
    bold->Font.setBold(true);
    bold->Font.setItalic(true);
    bold->Alignment = TQRAlignment::Center;
    bold->SetCaption(QStringLiteral("Año"));
    auto* memo = d->Add<TQRMemo>("Memo", 200, 0, 90.75, 20);
    memo->Lines = {QStringLiteral("uno"), QStringLiteral("dos")};
    auto* box = d->Add<TQRShape>("Caja", 300.2, 0.5, 10.3, 8.7);
    box->PenWidth = 2.5;
    box->PenColor = QColor(1, 2, 3);
    // Half transparent, so that a lost alpha value shows when the colour is compared.
    box->BrushColor = QColor(250, 240, 230, 128);
    auto* line = d->Add<TQRShape>("Raya", 315, 0, 40.4, 6.6);
    line->Shape = TQRShape::qrsHorLine;
    auto* pic = d->Add<TQRImage>("Logo", 360, 0, 30, 20);
    pic->Picture = Logo;
    // An empty text still lays out an item when it has a frame to draw, so each record gives
    // exactly eight items. The tests that step through pages by eight depend on it.
    auto* empty = d->Add<TQRLabel>("Vacio", 400, 0, 20, 10);
    empty->Frame = true;
    auto* page = d->Add<TQRSysData>("Pagina", 430, 0, 60, 13);
    page->Data = TQRSysData::qrsPageOfCount;
    page->Text = QStringLiteral("Pág. ");
  }
};

// Compares field by field so that a failure names the field. The box is taken apart because
// QRectF's own equality allows small differences, which would hide a rounding in the packing. A
// field added to TQRPageItem needs a line here to be checked.
void ExpectSameItem(const TQRPageItem& got, const TQRPageItem& want, const std::string& where) {
  EXPECT_EQ(got.Kind, want.Kind) << where;
  // Exactly: a packed page gives back the very numbers laid out.
  EXPECT_EQ(got.Box.x(), want.Box.x()) << where;
  EXPECT_EQ(got.Box.y(), want.Box.y()) << where;
  EXPECT_EQ(got.Box.width(), want.Box.width()) << where;
  EXPECT_EQ(got.Box.height(), want.Box.height()) << where;
  EXPECT_EQ(got.Text, want.Text) << where;
  EXPECT_EQ(got.FontIndex, want.FontIndex) << where;
  EXPECT_EQ(got.Alignment, want.Alignment) << where;
  EXPECT_EQ(got.WordWrap, want.WordWrap) << where;
  EXPECT_EQ(got.Frame, want.Frame) << where;
  EXPECT_EQ(got.Color, want.Color) << where;
  EXPECT_EQ(got.PenWidth, want.PenWidth) << where;
  EXPECT_EQ(got.BrushColor, want.BrushColor) << where;
  EXPECT_EQ(got.ImageIndex, want.ImageIndex) << where;
  EXPECT_EQ(got.SysData, want.SysData) << where;
  EXPECT_EQ(got.SysText, want.SysText) << where;
}

// Values written into the texts of earlier pages' items (their room used
// again) lay out what values returned whole lay out: texts longer and
// shorter than the one before, empty ones, letters beyond Latin-1; and a
// caption whose text an item shared is left as it was.
TEST_F(ReportBandsTest, ValuesWrittenIntoEarlierTextsLayOutAsValuesReturned) {
  // Five kinds of text take turns: long, short, empty, one with a letter beyond Latin-1, and
  // medium. The second column asks for the next number, so the two cells of a row are of different
  // kinds.
  auto cell = [](long long n) {
    switch (n % 5) {
      case 0: return QStringLiteral("Fila %1 con una descripción bastante larga").arg(n);
      case 1: return QStringLiteral("F%1").arg(n);
      case 2: return QString();
      case 3: return QStringLiteral("Ω %1 ñ").arg(n);
      default: return QStringLiteral("Fila %1 media").arg(n);
    }
  };
  auto make = [&](TQuickRep& rep, bool into) {
    rep.RecordCount = 300;
    auto* header = rep.AddBand("PageHeader", TQRBandType::rbPageHeader);
    header->Height = 20;
    header->Add<TQRLabel>("Cabecera", 0, 0, 300, 17)->SetCaption(QStringLiteral("Código y descripción"));
    auto* detail = rep.AddBand("Detail", TQRBandType::rbDetail);
    detail->Height = 20;
    for (int c = 0; c < 2; ++c) {
      auto* e = detail->Add<TQRExpr>(QStringLiteral("Campo%1").arg(c), c * 200.0, 0, 190, 17);
      // The column number is captured by value because the loop variable is gone by the time the
      // report runs.
      if (into)
        e->ValueInto = [&rep, cell, c](QString& text) {
          // Written in place, character by character.
          const QString value = cell(rep.RecordNo() + c);
          // The text may still hold an earlier item's letters. Resizing to the new length first
          // drops a longer remainder, and the copy then overwrites the characters that are left.
          text.resize(value.size());
          std::copy(value.begin(), value.end(), text.begin());
        };
      else
        e->Value = [&rep, cell, c] { return cell(rep.RecordNo() + c); };
    }
  };
  TQuickRep returned{QStringLiteral("Devueltos")}, written{QStringLiteral("Escritos")};
  make(returned, false);
  make(written, true);
  returned.Prepare();
  written.Prepare();
  ASSERT_GT(written.PageCount(), 3);
  EXPECT_EQ(Texts(written), Texts(returned));
  // A laid-out item can share its characters with the caption, so writing into that item's text
  // must not reach back into the label.
  EXPECT_EQ(static_cast<TQRLabel*>(written.FindElement("Cabecera"))->Caption(), QStringLiteral("Código y descripción"));
  // Laid out again: the same pages.
  written.Prepare();
  EXPECT_EQ(Texts(written), Texts(returned));
}

// The file's positions round as std::llround rounds, halves away from
// zero, also a hair either side of a half and past the whole numbers a
// double can tell apart.
TEST(ReportPdfRounding, RoundsAsTheLibraryRoundsEverywhere) {
  // The neighbours of a half catch the shortcut of adding 0.5 and cutting off: 0.49999999999999994
  // + 0.5 rounds up to 1.0 in a double, while the right answer is 0.
  const double half = 0.5, belowHalf = std::nextafter(0.5, 0.0), aboveHalf = std::nextafter(0.5, 1.0);
  // 4503599627370495.5 lies just below 2^52, from where doubles have no fractions. For 2^52 + 1,
  // adding 0.5 would already give the next even number. The largest values stay below 2^63, so
  // std::llround has a defined result.
  const double cases[] = {0.0, -0.0, 0.25, half, belowHalf, aboveHalf, 1.5, 2.5, 1234.5, 1234.4999999999998,
                          std::nextafter(1234.5, 0.0), std::nextafter(1234.5, 2000.0), 4503599627370495.5,
                          4503599627370497.0, 9007199254740993.0, 1e17, 4.5e18, 4.7e18};
  for (double v : cases)
    for (double sign : {1.0, -1.0}) {
      const double x = v * sign;
      EXPECT_EQ(RoundHalfAway(x), std::llround(x)) << x;
    }
  for (int h = -100000; h <= 100000; ++h) {
    // Hundredths of pixels as positions are computed: a multiple of a
    // hundredth times a hundred.
    const double x = h / 100.0 * 100 + 0.5;
    // Stops at the first difference rather than reporting up to 200,001 of them.
    ASSERT_EQ(RoundHalfAway(x), std::llround(x)) << x;
    ASSERT_EQ(RoundHalfAway(h * 0.37), std::llround(h * 0.37)) << h;
  }
}

TEST_F(ReportBandsTest, PagesAreKeptPackedAndGiveBackWhatWasLaidOut) {
  std::size_t rawBytes = 0;  // the report's pages, none compressed
  {
    // A trial run under the default limit of 4 MiB, which these 400 records stay below, so the
    // size measured is that of uncompressed pages.
    EveryKind whole(400);
    whole.Rep.Prepare();
    rawBytes = whole.Rep.Pages().PackedBytes();
  }
  // Every page compressed, none, and the first pages as they are with the
  // rest compressed.
  for (const std::size_t kept : {std::size_t{0}, rawBytes, rawBytes / 2}) {
    SCOPED_TRACE("kept uncompressed: " + std::to_string(kept) + " of " + std::to_string(rawBytes) + " bytes");
    EveryKind r(400, kept);
    const double bandTop = MmToPx(7.3);
    r.Rep.Prepare();
    if (kept < rawBytes) {
      // Holds for the half-and-half case too: with about half the bytes left as they are, the
      // compressed rest has to shrink to less than half its size.
      EXPECT_LT(r.Rep.Pages().PackedBytes(), rawBytes * 3 / 4);
    }
    const int pages = r.Rep.PageCount();
    ASSERT_GT(pages, 3);
    ASSERT_EQ(r.Rep.Pages().size(), static_cast<std::size_t>(pages));
    long long record = 0;
    for (int p = 0; p < pages; ++p) {
      const auto& items = r.Rep.Pages()[static_cast<std::size_t>(p)].Items;
      // The report has only a detail band with eight items a record, and a band is not split, so a
      // page holds whole records.
      ASSERT_EQ(items.size() % 8, 0u) << "page " << p + 1;
      double top = 0;
      // The top is summed band by band rather than multiplied out, because the boxes are compared
      // exactly and a product could differ in the last bit. The record number runs on from page to
      // page.
      for (std::size_t i = 0; i < items.size(); i += 8, ++record, top += bandTop) {
        const std::string where = "page " + std::to_string(p + 1) + " record " + std::to_string(record);
        // Starts with the default values, so fields not set below are checked too: they must come
        // back as defaults.
        TQRPageItem want[8];
        want[0].Box = QRectF(MmToPx(3.1), top + 0.37, 120.125, 14.5);
        want[0].Text = QStringLiteral("Línea %1 €").arg(record);
        want[0].Alignment = TQRAlignment::Right;
        want[0].Color = QColor(200, 10, 20);
        want[0].Frame = true;
        // Fonts are numbered in the order they are first laid out. The plain report font comes
        // first, the bold italic one second, and the later plain texts use number 0 again.
        want[0].FontIndex = 0;
        want[1].Box = QRectF(130.5, top + 1.25, 60, 13);
        want[1].Text = QStringLiteral("Año");
        want[1].Alignment = TQRAlignment::Center;
        want[1].FontIndex = 1;
        want[2].Kind = TQRPageItem::piMemo;
        want[2].Box = QRectF(200, top, 90.75, std::min(20.0, bandTop));
        want[2].Text = QStringLiteral("uno\ndos");
        want[2].FontIndex = 0;
        want[3].Kind = TQRPageItem::piRect;
        want[3].Box = QRectF(300.2, top + 0.5, 10.3, 8.7);
        want[3].PenWidth = 2.5;
        want[3].Color = QColor(1, 2, 3);
        want[3].BrushColor = QColor(250, 240, 230, 128);
        want[4].Kind = TQRPageItem::piLine;
        // A horizontal line is laid out as a box of no height halfway down its element, 3.3 pixels
        // below the top. QRectF's own centre is used here so that the rounding is the same.
        want[4].Box = QRectF(315, QRectF(315, top, 40.4, 6.6).center().y(), 40.4, 0);
        want[5].Kind = TQRPageItem::piImage;
        want[5].Box = QRectF(360, top, 7, 5);
        want[5].ImageIndex = 0;
        want[6].Box = QRectF(400, top, 20, 10);
        want[6].Frame = true;
        want[6].FontIndex = 0;
        want[7].Box = QRectF(430, top, 60, 13);
        want[7].SysData = TQRSysData::qrsPageOfCount;
        want[7].SysText = QStringLiteral("Pág. ");
        want[7].FontIndex = 0;
        for (int k = 0; k < 8; ++k) ExpectSameItem(items[i + k], want[k], where + " item " + std::to_string(k));
        // One wrong record usually means many more, so the test ends here instead of reporting
        // thousands of items.
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_EQ(record, 400);
    // Pages are indexed from 0 but ItemText takes the number from 1, so index 1 goes with page 2.
    // The last item of a page is the page number of its last record.
    EXPECT_EQ(r.Rep.ItemText(r.Rep.Pages()[1].Items.back(), 2), QStringLiteral("Pág. 2/%1").arg(pages));
    EXPECT_TRUE(r.Rep.ItemFont(r.Rep.Pages()[0].Items[1]).bold());
    EXPECT_TRUE(r.Rep.ItemFont(r.Rep.Pages()[0].Items[1]).italic());
  }
}

TEST_F(ReportBandsTest, APageUnpackedIntoTheItemsAnotherPageLeftIsThePageLaidOut) {
  // The first page starts with a title, so that its items fall where other
  // kinds of items lay on the other pages: unpacked into the items another
  // page left, every field of every item must be put back. Its first read
  // is into new items.
  for (const std::size_t kept : {TQRLaidPages::kRawKeptBytes, std::size_t{0}}) {
    SCOPED_TRACE("kept uncompressed: " + std::to_string(kept));
    EveryKind r(400, kept);
    // Added after the detail band but printed before it, so the items of the first page are
    // shifted by two against those of the other pages.
    auto* title = r.Rep.AddBand("Titulo", TQRBandType::rbTitle);
    title->Height = 30;
    title->Add<TQRLabel>("Cabecera", 0, 0, 200, 14)->SetCaption(QStringLiteral("Informe (prueba)"));
    title->Add<TQRShape>("Regla", 0, 20, 300, 4)->Shape = TQRShape::qrsHorLine;
    r.Rep.Prepare();
    const std::size_t pages = r.Rep.Pages().size();
    ASSERT_GT(pages, TQRLaidPages::kUnpackedKept + 1);
    std::vector<TQRLaidPage> first;
    // Copies the page, since a reference would not outlast the later reads that take over its
    // items.
    for (std::size_t p = 0; p < pages; ++p) first.push_back(r.Rep.Pages()[p]);
    // Backwards: each page past the kept ones takes the items of a page
    // after it (the first page those of a page of records).
    for (std::size_t p = pages; p-- > 0;) {
      const auto& items = r.Rep.Pages()[p].Items;
      ASSERT_EQ(items.size(), first[p].Items.size()) << "page " << p + 1;
      for (std::size_t i = 0; i < items.size(); ++i)
        ExpectSameItem(items[i], first[p].Items[i], "page " + std::to_string(p + 1) + " item " + std::to_string(i));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(ReportBandsTest, ALongReportHoldsAFewBytesAPageNotItsItems) {
  // A 100-page listing past the bytes kept uncompressed: its pages hold a
  // small part of what their items take unpacked (their texts not even
  // counted).
  EveryKind r(3500, 64 * 1024);
  r.Rep.Prepare();
  const std::size_t pages = r.Rep.Pages().size();
  ASSERT_GT(pages, 90u);
  // The last page may be partly filled, so it is left out of the count, which makes the bound
  // stricter.
  const std::size_t unpacked = (pages - 1) * r.Rep.Pages()[0].Items.size() * sizeof(TQRPageItem);
  EXPECT_LT(r.Rep.Pages().PackedBytes(), unpacked / 5)
      << "packed " << r.Rep.Pages().PackedBytes() << " bytes for " << unpacked << " bytes of items";
  // Pages are painted from their packed form, page count put in.
  QImage last = r.Rep.RenderPage(static_cast<int>(pages), 50);
  EXPECT_FALSE(last.isNull());
}

TEST_F(ReportBandsTest, APageRendersAtItsZoomOnWhitePaper) {
  Listing l(5);
  l.Rep.Page.PaperSize = TQRPaperSize::A4;
  l.Rep.Prepare();
  for (double zoom : {50.0, 100.0, 200.0}) {
    QImage img = l.Rep.RenderPage(1, zoom);
    // For A4 the width is 793.7 pixels at 100 percent, giving 794; at 50 percent it is 397 and at
    // 200 percent 1587. Scaling before rounding matters: twice 794 would be 1588.
    EXPECT_EQ(img.width(), qRound(MmToPx(210) * zoom / 100)) << zoom;
    EXPECT_EQ(img.height(), qRound(MmToPx(297) * zoom / 100)) << zoom;
    // This pixel lies in the margin at each of the three zooms, so it shows the bare paper.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::white));
  }
  QImage img = l.Rep.RenderPage(1, 100);
  bool ink = false;
  const int top = qRound(MmToPx(10)), left = qRound(MmToPx(10));
  // Searches the top-left corner of the printable area, where the title stands at 0,0, and stops
  // at the first dark pixel. Half lightness is the limit, so faint smoothing at the letters' edges
  // does not count as ink.
  for (int y = top; y < top + 17 && !ink; ++y)
    for (int x = left; x < left + 100 && !ink; ++x) ink = img.pixelColor(x, y).lightness() < 128;
  EXPECT_TRUE(ink) << "the title is drawn inside the margins";
  // The folder is made under the working directory, as saving a picture does not create folders.
  // The outcome of the save has no part in the test's result.
  QDir().mkpath("screens");
  img.save("screens/ReportBandsListado.png");
}

}  // namespace
}  // namespace tarvel::ui
