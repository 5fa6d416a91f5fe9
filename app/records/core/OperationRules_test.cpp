/*
 * Checks the text and number rules behind the document search: key ranges, filter strings, index
 * names, captions and table names. Each test passes literal input and compares exact results, so
 * the spacing and letter case of the expected strings count too. The upper bounds in the range
 * tests take the forms that the key character test checks on their own. Tests share no state, but
 * inside one test an input or a result variable may be reused from step to step.
 */
#include "app/records/core/OperationRules.h"

#include <gtest/gtest.h>

#include "platform/os/DateTimeCore.h"

namespace tarvel::records {
namespace {

// The next key steps the first character only: "F001" gives "G", a bound past the texts that begin
// with F. The step is by character, not by byte, so the two-byte ñ becomes ò.
TEST(OperationRulesTest, KeyCharactersOfTheRanges) {
  const struct {
    const char* Text;
    const char* Next;
    const char* Up;
  } cases[] = {
      {"F001", "G", "F001 "},
      {"c0", "d", "C0 "},
      {"", "\xC3\xBF", "\xC3\xBF"},  // character 255 for an empty text
      {"z", "{", "Z "},
      {"\xC3\xB1", "\xC3\xB2", "\xC3\x91 "},  // ñ -> ò, upper Ñ
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextKeyChar(c.Text), c.Next) << c.Text;
    EXPECT_EQ(UpKeyText(c.Text), c.Up) << c.Text;
  }
}

TEST(OperationRulesTest, SelectedCodeCountsCheckedEnabledItemsOnly) {
  EXPECT_EQ(SelectedCode({}), 0);
  EXPECT_EQ(SelectedCode({{1, false}, {2, false}}), 0);
  // The third value disables item 1, so its check mark does not count and the answer stays 0.
  EXPECT_EQ(SelectedCode({{1, true, false}, {2, false}}), 0);
  EXPECT_EQ(SelectedCode({{1, false}, {2, true}, {4, false}}), 2);
  // The answer is the item's own code, 11, not its position in the list.
  EXPECT_EQ(SelectedCode({{9, false}, {11, true}}), 11);
}

TEST(OperationRulesTest, UserRangeAndSharedIndexNames) {
  EXPECT_EQ(GetUserRange(true, "7").Low, 0);
  EXPECT_EQ(GetUserRange(true, "7").High, 2147483647);
  EXPECT_EQ(GetUserRange(false, " 7 ").Low, 7);
  EXPECT_EQ(GetUserRange(false, " 7 ").High, 7);
  // An empty code with the flag off gives the same upper limit as the flag on.
  EXPECT_EQ(GetUserRange(false, "").High, 2147483647);
  EXPECT_EQ(SharedIndexName("FTI_KEYDOCUMENTO", false), "FTI_KEYDOCUMENTOSHARE");
  // Adding the suffix must not double it, and taking it off leaves a name without it as it was.
  EXPECT_EQ(SharedIndexName("FTI_KEYDOCUMENTOSHARE", false), "FTI_KEYDOCUMENTOSHARE");
  EXPECT_EQ(SharedIndexName("FTI_KEYDOCUMENTOSHARE", true), "FTI_KEYDOCUMENTO");
  EXPECT_EQ(SharedIndexName("FTI_KEYFECHA", true), "FTI_KEYFECHA");
}

TEST(OperationRulesTest, DocumentFilterTexts) {
  // The same input is changed step by step, so settings from an earlier check still hold in the
  // later ones.
  TDocumentFilterInput in;
  in.ProcessedChecked = true;
  in.Status = 1;
  in.CheckedKinds = {4};
  EXPECT_EQ(DocumentFilter(in),
            "(FTI_VISIBLE = True) AND (FTI_STATUS  = 1) AND ( (FTI_TIPO  = 4) OR (FTI_TIPO  = 0))");
  in.FilterByUser = true;
  in.UserCode = "7";
  in.PendingChecked = true;
  in.CheckedKinds.clear();
  // With processed and pending both checked the status condition disappears, although Status is
  // still 1. Without checked kinds only kind 0 remains.
  EXPECT_EQ(DocumentFilter(in), "(FTI_VISIBLE = True) AND (FTI_USER = 7) AND ( FTI_TIPO  = 0)");
  in.AllBaseKindsChecked = true;
  in.UserCode.clear();
  // FilterByUser is still true here; the empty user code is what drops the user condition.
  EXPECT_EQ(DocumentFilter(in), "(FTI_VISIBLE = True)");
}

TEST(OperationRulesTest, LinesFilterDoublesTheDocumentsQuote) {
  EXPECT_EQ(LinesFilterPrefix("A'01", 17),
            "( FDI_DOCUMENTO = 'A''01') AND  ( FDI_OPERACION_AUTOINCREMENT = 17) AND ");
  // Each of the two quotes is doubled, giving four, and the enclosing pair makes six.
  EXPECT_EQ(QuotedLiteral("''"), "''''''");
}

std::string RangeTexts(const std::vector<data::TVariant>& v) {
  std::string out;
  for (const auto& x : v) out += x.AsString() + ";";
  return out;
}

TEST(OperationRulesTest, SearchRangesByIndexPosition) {
  TFormatSettings fs = SpanishFormatSettings();
  // Typed dates such as 15/03/2010 are read with these settings, so separator and order are fixed
  // here.
  fs.DateSeparator = '/';
  fs.ShortDateFormat = "dd/mm/yyyy";
  const TUserRange all{0, 2147483647}, seven{7, 7};
  // the document index: from the text up to the character after its first
  auto r = SearchKeyRange(1, true, all, 1, 1, "f001", false, "1", fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(RangeTexts(r->Low), "1;1;f001;");
  // The upper bound comes from the upper-case first letter: f gives G, while the lower bound keeps
  // the text as typed.
  EXPECT_EQ(RangeTexts(r->High), "1;1;G;");
  // a user's own documents: the range starts and ends with his code
  r = SearchKeyRange(1, false, seven, 1, 2, "", false, "7", fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Low.front().AsString(), "7");
  EXPECT_EQ(r->High.front().AsString(), "7");
  EXPECT_EQ(r->High.back().AsString(), "\xC3\xBF");
  // dates: from the day typed to 31 December 6000; no text, every date
  TDateTime from = 0, end = 0;
  ASSERT_TRUE(TryEncodeDate(2010, 3, 15, from));
  ASSERT_TRUE(TryEncodeDate(6000, 12, 31, end));
  r = SearchKeyRange(2, true, all, 11, 1, "15/03/2010", true, "1", fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Low.size(), 3u);
  EXPECT_EQ(r->Low[2].AsDateTime(), from);
  EXPECT_EQ(r->High[2].AsDateTime(), end);
  r = SearchKeyRange(2, true, all, 11, 1, "", true, "1", fs);
  ASSERT_TRUE(r);
  // Without a date the key has only its two leading parts, so it spans all dates; text that is no
  // date gives no range at all.
  EXPECT_EQ(r->Low.size(), 2u);
  EXPECT_FALSE(SearchKeyRange(2, true, all, 11, 1, "abc", true, "1", fs));
  // the client index of the sales window: up to the text and a blank
  r = SearchKeyRange(4, true, all, 11, 1, "c0", true, "1", fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(RangeTexts(r->High), "11;1;C0 ;");
  // the inventory window's position 3: the user's code leads
  r = SearchKeyRange(3, true, all, 1, 1, "x", false, "1", fs);
  ASSERT_TRUE(r);
  EXPECT_EQ(RangeTexts(r->Low), "1;1;1;");
  EXPECT_FALSE(SearchKeyRange(0, true, all, 1, 1, "x", false, "1", fs));
}

TEST(OperationRulesTest, CaptionsAndLinesTables) {
  EXPECT_EQ(InquiryCaption(0, "Ajustes", 1, ""), "Información sin selección");
  EXPECT_EQ(InquiryCaption(4, "Ajustes", 1, ""), "Información de Ajustes Procesadas");
  EXPECT_EQ(InquiryCaption(9, "Presupuestos", 5, " (Ene)"), "Información de Presupuestos Anuladas (Ene)");
  for (int k : {9, 11, 15}) EXPECT_EQ(LinesTableName(k), "SDetalleVenta");
  for (int k : {5, 8, 23}) EXPECT_EQ(LinesTableName(k), "SDetalleCompra");
  for (int k : {1, 4, 16, 30}) EXPECT_EQ(LinesTableName(k), "SDetalleInv");
  EXPECT_EQ(StatusName(4), "Tránsito.");
  // A status without a name gives an empty text.
  EXPECT_EQ(StatusName(6), "");
}

}  // namespace
}  // namespace tarvel::records
