#include "platform/suite/ReportKit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/TestFolder_testutil.h"
#include "platform/suite/ReportExport.h"
#include "platform/suite/ReportListing.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::suite {
namespace {

class ListingReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::testing::EnsureApplication(); }
};

// Row I of a listing of items in groups of 25, with an amount summed into
// subtotals and the total.
TListingRow ItemRow(int i) {
  return {"G" + std::to_string(i / 25),
          {"C" + std::to_string(i), "Artículo " + std::to_string(i), ""},
          {0, 0, static_cast<Currency>(i) * 12345}};
}

TReportListing ItemListing() {
  TReportListing l;
  l.Title = "Existencias";
  l.Company = {"Compañía Demo", "Caracas"};
  l.Criteria = {"Desde el 01/01/2026 hasta el 31/01/2026"};
  l.Columns = {{"Código", 6}, {"Descripción", 12}, {"Monto", 10, true, 2, true}};
  l.GroupCaption = "Grupo : ";
  return l;
}

// The same rows held, or made one at a time (counting how many were made).
TReportListing HeldRows(int n) {
  TReportListing l = ItemListing();
  for (int i = 0; i < n; ++i) l.Rows.push_back(ItemRow(i));
  return l;
}

TReportListing MadeRows(int n, int& made) {
  TReportListing l = ItemListing();
  l.RowSource = [n, &made] {
    auto next = std::make_shared<int>(0);
    return TListingRowReader([n, next, &made](TListingRow& row) {
      if (*next >= n) return false;
      row = ItemRow((*next)++);
      ++made;
      return true;
    });
  };
  return l;
}

std::vector<QString> PageTexts(const ui::TQuickRep& r) {
  std::vector<QString> out;
  for (int p = 1; p <= r.PageCount(); ++p)
    for (const auto& it : r.Pages()[static_cast<std::size_t>(p - 1)].Items) out.push_back(r.ItemText(it, p));
  return out;
}

QByteArray FileBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ListingReportTest, RowsMadeAsTheyAreWrittenGiveTheHeldRowsReport) {
  os::testing::TTestFolder dir;
  constexpr int kRows = 400;
  int made = 0;
  const TReportListing held = HeldRows(kRows), source = MadeRows(kRows, made);
  TMarginsValues m;
  m.FontName = "Arial";
  auto a = BuildListingReport(held, m);
  auto b = BuildListingReport(source, m);
  EXPECT_EQ(made, 0) << "no row is made before the layout";
  a->Prepare();
  b->Prepare();
  ASSERT_GT(a->PageCount(), 3);
  EXPECT_EQ(b->PageCount(), a->PageCount());
  EXPECT_EQ(made, kRows);
  const std::vector<QString> texts = PageTexts(*a);
  EXPECT_EQ(PageTexts(*b), texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Grupo : G12"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Subtotal G12"), texts.end());

  // Laid out again (a print after the preview): the rows are made again
  // from the first.
  b->Prepare();
  EXPECT_EQ(made, 2 * kRows);
  EXPECT_EQ(PageTexts(*b), texts);

  a->ExportToPdf(QString::fromStdString(dir / "held.pdf"));
  b->ExportToPdf(QString::fromStdString(dir / "made.pdf"));
  const QByteArray pdf = FileBytes(dir / "held.pdf");
  ASSERT_FALSE(pdf.isEmpty());
  // The two PDF files could differ only in the print date of the pages'
  // foot (when midnight passed between the two layouts).
  if (PageTexts(*a) == PageTexts(*b)) {
    EXPECT_EQ(FileBytes(dir / "made.pdf"), pdf);
  }

  for (int format : {efAscii, efExcel, efHtml, efSoloDatos})
    EXPECT_EQ(ExportText(source, format), ExportText(held, format)) << format;
}

// A cell's text keeps its letters beyond ASCII wherever they stand: in
// its first eight bytes, in a later group of eight, or in the bytes after
// the last whole group; plain ASCII cells of every length stay as they are.
TEST_F(ListingReportTest, CellsKeepTheirLettersBeyondAsciiAnywhere) {
  const std::string cells[] = {"ñ", "Ácido", "Descripción larga", "ABCDEFGHIJKLMNOPÁ", "ABCDEFGHIJKLMNOPQ", "ABCDEFGH", ""};
  TReportListing l = ItemListing();
  l.GroupCaption.clear();
  int i = 0;
  for (const std::string& c : cells) l.Rows.push_back({"", {"C" + std::to_string(i++), c, ""}, {0, 0, 0}});
  TMarginsValues m;
  m.FontName = "Arial";
  auto r = BuildListingReport(l, m);
  r->Prepare();
  const std::vector<QString> texts = PageTexts(*r);
  for (const std::string& c : cells) {
    if (c.empty()) continue;
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size()))),
              texts.end())
        << c;
  }
}

// A listing's amounts read as the user's currency form without its
// currency string and with the sign first, for every separator (one
// beyond ASCII too), number of decimals and size of amount, and in a line
// whose cells held longer amounts before.
TEST(ListingAmounts, ReadAsTheCurrencyFormWithoutItsString) {
  const TFormatSettings kept = GetFormatSettings();
  const Currency kMax = std::numeric_limits<Currency>::max(), kMin = std::numeric_limits<Currency>::min();
  const Currency values[] = {kMax, kMin, -123456789012345678, 123456789012345678, 100000000, 99995000,
                             10000000, 9999999, 1234567, -1234567, 149999, 150000, -150000, 15000, 10000,
                             5000, 4999, 1, 0, -1, -4999, -5000, -5001, -10000, -99999, -1000000000};
  struct TSeparators {
    char Thousand, Decimal;
  };
  for (const TSeparators& sep : {TSeparators{',', '.'}, TSeparators{'.', ','}, TSeparators{' ', ','},
                                 TSeparators{'\xA0', ','}, TSeparators{'\'', '.'}}) {
    GetFormatSettings().ThousandSeparator = sep.Thousand;
    GetFormatSettings().DecimalSeparator = sep.Decimal;
    // The user's currency form, which amounts leave aside.
    GetFormatSettings().CurrencyString = "Bs";
    GetFormatSettings().CurrencyFormat = 3;
    GetFormatSettings().NegCurrFormat = 8;
    TFormatSettings amounts = GetFormatSettings();
    amounts.CurrencyString.clear();
    amounts.CurrencyFormat = 0;
    amounts.NegCurrFormat = 1;
    for (int decimals = -1; decimals <= 5; ++decimals) {
      TReportListing l;
      l.Columns = {{"Monto", 10, true, decimals, false}};
      for (const Currency v : values) l.Rows.push_back({"", {""}, {v}});
      TListingLines walk(l);
      TListingLine line;
      for (const Currency v : values) {
        const std::string expected = os::Cp1252ToUtf8(FormatCurrencyText(v, decimals, amounts));
        EXPECT_EQ(FormatAmount(v, decimals), expected) << v << " " << decimals << " " << sep.Thousand;
        ASSERT_TRUE(walk.Next(line));
        ASSERT_EQ(line.Cells.size(), 1u);
        EXPECT_EQ(line.Cells[0], expected) << v << " " << decimals << " " << sep.Thousand;
      }
      EXPECT_FALSE(walk.Next(line));
    }
  }
  GetFormatSettings() = kept;
}

TEST_F(ListingReportTest, RowsAreReadPageByPageAsTheReportIsLaidOut) {
  constexpr int kRows = 1500;
  int made = 0;
  const TReportListing l = MadeRows(kRows, made);
  TMarginsValues m;
  m.FontName = "Arial";
  auto rep = BuildListingReport(l, m);
  std::vector<int> madeAtPageStart;
  rep->OnStartPage = [&](ui::TQuickRep&) { madeAtPageStart.push_back(made); };
  rep->Prepare();
  ASSERT_GT(rep->PageCount(), 10);
  ASSERT_EQ(static_cast<int>(madeAtPageStart.size()), rep->PageCount());
  // The rows made by the time a page starts are about those of the pages
  // before it (the one that did not fit came too), not the whole listing.
  const int perPage = kRows / (rep->PageCount() - 1) + 1;
  for (std::size_t p = 0; p < madeAtPageStart.size(); ++p)
    EXPECT_LE(madeAtPageStart[p], static_cast<int>(p + 1) * perPage) << "page " << p + 1;
  EXPECT_EQ(made, kRows);
}

}  // namespace
}  // namespace tarvel::suite
