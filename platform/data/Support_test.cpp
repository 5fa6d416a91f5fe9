/*
 * Tests the value and text layer under the datasets: variants, string lists, streams and number
 * texts. Number, date and sorting results depend on the shared format settings, so the tests built
 * around them load the Spanish ones first. The expected values lie mostly at edges: rounding ties,
 * the ends of the 64-bit range, doubled quotes, mixed line ends and positions beyond the end of a
 * stream.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/FormatSettings_testutil.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"
#include "platform/data/Variant.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::data {
namespace {

TEST(VariantTest, ConversionsFollowTheTypeCodes) {
  FormatSettings() = test::SpanishFormats();
  EXPECT_EQ(TVariant(true).VarType(), varBoolean);
  // True is the integer -1, not 1; the comparison cases below rely on this too.
  EXPECT_EQ(TVariant(true).AsInteger(), -1);
  EXPECT_EQ(TVariant::FromCurrency(25000).AsInteger(), 2);   // 2.5 -> 2 (ties to even)
  EXPECT_EQ(TVariant::FromCurrency(35000).AsInteger(), 4);   // 3.5 -> 4
  EXPECT_EQ(TVariant::FromDouble(0.00005).AsCurrency(), 0);  // ties to even at the ten-thousandth
  // Currency is counted in ten-thousandths: 1.23456 is 12345.6 of them and rounds to 12346.
  EXPECT_EQ(TVariant::FromDouble(1.23456).AsCurrency(), 12346);
  EXPECT_EQ(TVariant("12,5").AsDouble(), 12.5);
  EXPECT_EQ(TVariant("  7 ").AsInteger(), 7);
  EXPECT_EQ(TVariant::FromCurrency(-123400).AsString(), "-12,34");
  EXPECT_EQ(TVariant("TRUE").AsBoolean(), true);
  EXPECT_EQ(TVariant::FromInt64(INT64_MAX).AsString(), "9223372036854775807");
  // A number too large for the result, a Null and a text that is no number must all throw rather
  // than give some integer.
  EXPECT_THROW(TVariant::FromInt64(INT64_MAX).AsInteger(), EConvertError);
  EXPECT_THROW(TVariant::Null().AsInteger(), EConvertError);
  EXPECT_THROW(TVariant("abc").AsInteger(), EConvertError);
  TDateTime d;
  ASSERT_TRUE(TryEncodeDate(2023, 12, 31, d));
  EXPECT_EQ(TVariant("31/12/2023").AsDateTime(), d);
  EXPECT_EQ(TVariant::FromDate(d).AsString(), "31/12/2023");
  const TVariant a = TVariant::FromArray({TVariant(1), TVariant("x")});
  // The type code of an array combines the array flag with the element type.
  EXPECT_EQ(a.VarType(), varArray | varVariant);
  EXPECT_EQ(a.ArrayHighBound(), 1);
  EXPECT_EQ(a[1].AsString(), "x");
  EXPECT_TRUE(TVariant(3) == TVariant::FromCurrency(30000));
  EXPECT_FALSE(TVariant(3) == TVariant::Null());
}

TEST(VariantTest, ComparisonsAreExactAtTheLimits) {
  struct Case {
    TVariant A, B;
    bool Equal;
  };
  // Equal raw numbers need not be equal values: INT64_MAX as currency means 922337203685477.5807.
  // Likewise 9223372036854775807.0 is stored as 2^63, one more than INT64_MAX, and
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. Converting one side to the other's
  // type without care would make these pairs equal.
  const std::vector<Case> cases = {
      {TVariant::FromInt64(INT64_MAX), TVariant::FromInt64(INT64_MAX), true},
      {TVariant::FromInt64(INT64_MAX), TVariant::FromInt64(INT64_MAX - 1), false},
      {TVariant::FromInt64(INT64_MIN), TVariant::FromInt64(INT64_MIN + 1), false},
      {TVariant::FromInt64(INT64_MIN + 1), TVariant::FromInt64(INT64_MIN + 1), true},
      {TVariant::FromInt64(5), TVariant::FromSmallint(5), true},
      {TVariant::FromLongWord(4294967295u), TVariant::FromInt64(4294967295), true},
      // Whole numbers beyond the currency range against currency values.
      {TVariant::FromInt64(INT64_MAX), TVariant::FromCurrency(INT64_MAX), false},
      {TVariant::FromInt64(922337203685477), TVariant::FromCurrency(9223372036854770000), true},
      {TVariant::FromInt64(1) , TVariant::FromCurrency(10001), false},
      {TVariant(true), TVariant::FromInt(-1), true},
      {TVariant(true), TVariant::FromCurrency(-10000), true},
      // A double is not rounded onto a near whole number, nor the reverse.
      {TVariant::FromInt64(INT64_MAX), TVariant::FromDouble(9223372036854775807.0), false},
      {TVariant::FromInt64(9007199254740993), TVariant::FromDouble(9007199254740992.0), false},
      {TVariant::FromInt64(9007199254740992), TVariant::FromDouble(9007199254740992.0), true},
      {TVariant::FromInt(2), TVariant::FromDouble(2.5), false},
      {TVariant::FromDouble(0.1), TVariant::FromCurrency(1000), true},
      {TVariant::FromCurrency(INT64_MIN), TVariant::FromCurrency(INT64_MIN), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].A == cases[i].B, cases[i].Equal);
    // Compared both ways round, since operands of different types could take different paths.
    EXPECT_EQ(cases[i].B == cases[i].A, cases[i].Equal);
  }
}

TEST(StringListTest, CommaTextRoundTrips) {
  // The rows with empty items matter most: {""} must not come back as an empty list, nor {"a", ""}
  // as one item.
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b c", "d\"e"},
      {"a", ""},
      {""},
      {"", "", "x"},
      {" lead", "trail "},
      {"dos\nlíneas", "tab\there", "año,mes"},
      {"\"citado\"", "\"", ","},
  };
  for (const auto& items : cases) {
    TStringList l;
    for (const auto& i : items) l.Add(i);
    const std::string text = l.CommaText();
    SCOPED_TRACE(text);
    TStringList r;
    r.SetCommaText(text);
    std::vector<std::string> got;
    for (int i = 0; i < r.Count(); ++i) got.push_back(r[i]);
    EXPECT_EQ(got, items);
  }
  TStringList l;
  // The leading blanks are skipped, a blank ends uno, and the closing quote ends tres, so cuatro
  // is an item of its own. The last comma has a blank after it and adds nothing, whereas "a,"
  // below gives a second, empty item.
  l.SetCommaText("  uno dos,\"tres\"cuatro , ");
  std::vector<std::string> got;
  for (int i = 0; i < l.Count(); ++i) got.push_back(l[i]);
  EXPECT_EQ(got, (std::vector<std::string>{"uno", "dos", "tres", "cuatro"}));
  l.SetCommaText("a,");
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringListTest, SortedListsFollowTheUsersLanguage) {
  FormatSettings() = test::SpanishFormats();
  TStringList s;
  // Set while the list is empty, so each Add below must find the right place by itself.
  s.SetSorted(true);
  s.SetDuplicates(TDuplicates::dupAccept);
  for (const char* w : {"oso", "Ñu", "nube", "pera", "Ábaco", "abeja", "zorro", "Nuez"}) s.Add(w);
  std::vector<std::string> got;
  for (int i = 0; i < s.Count(); ++i) got.push_back(s[i]);
  // Ñ between N and O, Á beside A; case only orders texts otherwise equal.
  EXPECT_EQ(got, (std::vector<std::string>{"Ábaco", "abeja", "nube", "Nuez", "Ñu", "oso", "pera", "zorro"}));
  // Found at 4 while case is ignored. SetCaseSensitive then sorts the list again, and the same
  // search must fail because only "Ñu" is there.
  EXPECT_EQ(s.IndexOf("ñU"), 4);
  s.SetCaseSensitive(true);
  EXPECT_EQ(s.IndexOf("ñU"), -1);
  EXPECT_EQ(AnsiCompareText("ñu", "NU"), 1);
  EXPECT_EQ(AnsiCompareText("ÑU", "ñu"), 0);
  // Where only case differs, the small letter sorts first.
  EXPECT_LT(AnsiCompareStr("nube", "Nube"), 0);
  // Ignoring case does not mean ignoring accents.
  EXPECT_NE(AnsiCompareText("Ábaco", "abaco"), 0);
}

TEST(StringListTest, TextWithCrLfAndLf) {
  TStringList l;
  // Holds the three kinds of line end, CR LF, LF and a lone CR, and a last line without one; Text
  // must give them back as CR LF throughout.
  l.SetText("uno\r\ndos\nTres\rcuatro");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[2], "Tres");
  EXPECT_EQ(l.Text(), "uno\r\ndos\r\nTres\r\ncuatro\r\n");
  // The empty line in the middle counts, while the CR LF at the end adds none, hence 3.
  l.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[1], "");
  l.Clear();
  l.Add("Clave=Valor");
  l.SetValue("otra", "2");
  EXPECT_EQ(l.Values("CLAVE"), "Valor");
  // Finds "Clave=Valor" despite the small letter, and the empty value deletes it, so only "otra=2"
  // is left.
  l.SetValue("clave", "");
  EXPECT_EQ(l.Count(), 1);
  l.SetCommaText("a,\"b c\",\"d\"\"e\"");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[2], "d\"e");
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\"");

  TStringList s;
  s.SetSorted(true);
  s.SetDuplicates(TDuplicates::dupError);
  s.Add("pera");
  s.Add("Ñu");
  s.Add("banana");
  EXPECT_EQ(s[0], "banana");
  // The order is banana, Ñu, pera, so the search that ignores case gives 2. For the same reason
  // "Pera" below is a duplicate and is refused.
  EXPECT_EQ(s.IndexOf("PERA"), 2);
  EXPECT_THROW(s.Add("Pera"), EDatabaseError);
  // A sorted list decides the place itself, so a caller may not name one.
  EXPECT_THROW(s.Insert(0, "x"), EDatabaseError);

  int changes = 0;
  TStringList e;
  e.OnChange = [&](TStringList*) { ++changes; };
  // Each Add alone would raise OnChange; inside the pair both are held back and the closing call
  // raises one.
  e.BeginUpdate();
  e.Add("1");
  e.Add("2");
  e.EndUpdate();
  EXPECT_EQ(changes, 1);
}

TEST(StringListTest, StreamsAreWindows1252WithCrLf) {
  TStringList l;
  l.Add("Año");
  l.Add("€");
  TMemoryStream m;
  l.SaveToStream(m);
  // In Windows-1252 ñ is the single byte F1 and € is 80; in UTF-8 they would take two and three
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), m.Size()), "A\xF1o\r\n\x80\r\n");
  TStringStream lf(std::string("x\ny\xF1\n"));
  TStringList r;
  r.LoadFromStream(lf);
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r[1], "yñ");
  TStringList bad;
  bad.Add("Ωmega");
  TMemoryStream m2;
  EXPECT_THROW(bad.SaveToStream(m2), EConvertError);
  // The conversion fails before the first write, so not even a part of the text may reach the
  // stream.
  EXPECT_EQ(m2.Size(), 0);
}

TEST(StreamTest, SeeksReadsAndWrites) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Position(), 6);
  // From the end, 6 - 2 is 4, so the read below gets only 2 of the 8 bytes asked for and stops at
  // 6; stepping back 3 then gives 3.
  EXPECT_EQ(m.Seek(-2, TSeekOrigin::soFromEnd), 4);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(m.Seek(-3, TSeekOrigin::soFromCurrent), 3);
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soFromBeginning), EStreamError);
  m.Seek(10, TSeekOrigin::soFromBeginning);  // past the end: a write fills with zeros
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 11);
  // Byte 8 lies in the gap between the old end at 6 and the write at 10.
  EXPECT_EQ(m.Memory()[8], 0);
  m.SetPosition(0);
  EXPECT_THROW(m.ReadBuffer(buf, 20), EStreamError);
  m.SetSize(2);
  // The position was beyond the new size, so the cut pulls it back to the new end.
  EXPECT_EQ(m.Position(), 2);

  // A folder of its own, made here: the test must run alone, first, or
  // beside others.
  const os::testing::TTestFolder folder;
  const std::string path = folder / "data_stream_test.bin";
  {
    // The inner block ends the writer's life before g opens the same file.
    TFileStream f(path, fmCreate);
    f.WriteBuffer("0123456789", 10);
    f.Seek(3, TSeekOrigin::soFromBeginning);
    f.WriteBuffer("X", 1);
  }
  TFileStream g(path, fmOpenRead);
  EXPECT_EQ(g.Size(), 10);
  // The file now holds "012X456789", and 8 back from the end is position 2.
  g.Seek(-8, TSeekOrigin::soFromEnd);
  EXPECT_EQ(g.ReadAll(), "2X456789");
  EXPECT_THROW(TFileStream(path + ".missing", fmOpenRead), EStreamError);
}

TEST(FormatTest, CurrencyTextIsExact) {
  FormatSettings() = test::SpanishFormats();
  // 0,00005 is half a ten-thousandth and goes to the even 0, while 0,00015 is one and a half and
  // goes to the even 2.
  EXPECT_EQ(StrToCurr("0,00005"), 0);
  EXPECT_EQ(StrToCurr("0,00015"), 2);
  EXPECT_EQ(StrToCurr("-922337203685477,5807"), INT64_MIN + 1);
  // The decimal sign here is the comma, and a point is refused rather than skipped.
  EXPECT_THROW(StrToCurr("1.5"), EConvertError);
  EXPECT_EQ(CurrToStr(10000), "1");
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(-1.5e-5), "-1,5E-5");
  // The engine's number texts in the user's separator; a field takes no
  // value that is not finite.
  EXPECT_EQ(FloatToStr(-0.0), "0");
  EXPECT_EQ(CurrToStr(-123456), "-12,3456");
  // The lowest 64-bit value has no positive partner: the same digits without the minus sign are
  // one step above INT64_MAX and must throw.
  EXPECT_EQ(StrToCurr("-922337203685477,5808"), INT64_MIN);
  EXPECT_THROW(StrToCurr("922337203685477,5808"), EConvertError);
  EXPECT_EQ(StrToFloat(" 2,5E3 "), 2500.0);
  // Besides the names of values that are not finite, this covers a number too large for a double,
  // a repeated comma, the wrong decimal sign and the empty text.
  for (const char* bad : {"NAN", "INF", "-INF", "1E999", "1,2,3", "1.5", ""})
    EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
}

}  // namespace
}  // namespace tarvel::data
