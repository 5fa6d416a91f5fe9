/*
 * Checks how dataset fields convert between caller values, record buffer bytes and
 * locale-dependent text. Most tests share a fixture that opens an in-memory dataset with one field
 * per tested type and leaves it on a newly appended record, so a test can set a field, read it
 * back and inspect its raw bytes. The format settings are process-wide state: the expected texts
 * depend on them, and several tests change them halfway through. The last test works on field and
 * index definitions alone, with a dataset that is never opened.
 */
#include "platform/data/Fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/data/FormatSettings.h"
#include "platform/data/FormatSettings_testutil.h"
#include "platform/data/MemDataSet_testutil.h"
#include "platform/data/Strings.h"

namespace tarvel::data::test {
namespace {

// Googletest builds a new fixture for each test, so field values never carry over from one test to
// the next. The format settings do outlive the fixture, which is why both SetUp and TearDown reset
// them.
class FieldRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings() = SpanishFormats();
    d.FieldDefs().Add("S", ftString, 30);
    d.FieldDefs().Add("Small", ftSmallint);
    d.FieldDefs().Add("Int", ftInteger);
    d.FieldDefs().Add("W", ftWord);
    d.FieldDefs().Add("Big", ftLargeint);
    d.FieldDefs().Add("B", ftBoolean);
    d.FieldDefs().Add("F", ftFloat);
    d.FieldDefs().Add("Money", ftCurrency);
    d.FieldDefs().Add("Bcd", ftBCD, 4);
    d.FieldDefs().Add("D", ftDate);
    d.FieldDefs().Add("T", ftTime);
    d.FieldDefs().Add("DT", ftDateTime);
    d.FieldDefs().Add("Bytes", ftBytes, 4);
    d.FieldDefs().Add("Memo", ftMemo);
    d.FieldDefs().Add("Blob", ftBlob);
    d.Open();
    // Leaves the dataset on a new, unposted record, so tests can assign fields at once without
    // starting an edit.
    d.Append();
  }
  void TearDown() override { FormatSettings() = SpanishFormats(); }
  // Returns a copy of the field's bytes as stored in the record, not as converted by the
  // accessors. When the result is used as a temporary, its data() pointer is good only until the
  // end of that statement.
  std::vector<std::uint8_t> Raw(const char* name) {
    std::vector<std::uint8_t> b;
    d.FieldByName(name)->ReadBuffer(b);
    return b;
  }
  TMemDataSet d;
};

TEST_F(FieldRoundTrip, TextIsWindows1252InTheBufferAndUtf8Outside) {
  TField* s = d.FieldByName("S");
  s->SetAsString("Año añadido: 12,50 €");
  EXPECT_EQ(s->AsString(), "Año añadido: 12,50 €");
  const auto raw = Raw("S");
  // The literal is split after the second \xF1 because a hex escape takes in all hex digits that
  // follow, and the "ad" of "adido" would be read as part of it. The raw bytes are read as a C
  // string, so this also relies on a terminating zero in the buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data())), "A\xF1o a\xF1" "adido: 12,50 \x80");
  // No Windows-1252 form: refused, the old value kept.
  try {
    s->SetAsString("Ωmega");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("Windows-1252"), std::string::npos);
  }
  EXPECT_EQ(s->AsString(), "Año añadido: 12,50 €");
  // A string field treats empty text as null, so the two cannot be told apart afterwards.
  s->SetAsString("");
  EXPECT_TRUE(s->IsNull());
  d.FieldByName("Memo")->SetAsString("Línea uno\r\nLínea dos");
  EXPECT_EQ(d.FieldByName("Memo")->AsString(), "Línea uno\r\nLínea dos");
  EXPECT_THROW(d.FieldByName("Memo")->SetAsString("日本"), EConvertError);
  // The list splits its text at the line feeds, and assigning it to the memo ends each line with
  // CR LF, the last one included.
  TStringList lines;
  lines.SetText("uno\ndós\n");
  d.FieldByName("Memo")->Assign(lines);
  EXPECT_EQ(d.FieldByName("Memo")->AsString(), "uno\r\ndós\r\n");
}

TEST_F(FieldRoundTrip, NumbersAndMoneyAreExact) {
  struct Case {
    const char* Field;
    std::int64_t Value;
  };
  // These are values at or next to the ends of each type's range. The order matters: the last case
  // leaves INT64_MIN + 1 in Big, and the AsString check after the loop reads it.
  for (const Case& c : std::vector<Case>{{"Small", -32768}, {"Small", 32767}, {"Int", INT32_MIN},
                                         {"W", 65535}, {"Big", INT64_MAX}, {"Big", INT64_MIN + 1}}) {
    SCOPED_TRACE(c.Field);
    d.FieldByName(c.Field)->SetAsLargeInt(c.Value);
    EXPECT_EQ(d.FieldByName(c.Field)->AsLargeInt(), c.Value);
    EXPECT_EQ(d.FieldByName(c.Field)->Value(), TVariant::FromInt64(c.Value));
  }
  // One past the top of a smallint, and a negative for an unsigned word: both must be refused, not
  // wrapped into range.
  EXPECT_THROW(d.FieldByName("Small")->SetAsInteger(32768), EDatabaseError);
  EXPECT_THROW(d.FieldByName("W")->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(d.FieldByName("Big")->AsString(), std::to_string(INT64_MIN + 1));

  // Money as BCD: exact to the ten-thousandth, the buffer is the 34-byte BCD.
  TField* bcd = d.FieldByName("Bcd");
  // Currency counts ten-thousandths, so 1234567891234 is 123456789.1234 and -5 is -0.0005.
  for (Currency c : {Currency{1234567891234}, Currency{-5}, Currency{0}}) {
    bcd->SetAsCurrency(c);
    EXPECT_EQ(bcd->AsCurrency(), c);
  }
  // The ends of the currency range survive the BCD form.
  for (Currency c : {INT64_MAX, INT64_MIN, INT64_MIN + 1, Currency{-9999999999999999}}) {
    SCOPED_TRACE(c);
    // INT64_MIN has no positive counterpart in 64 bits, so a conversion that simply negated the
    // value before taking its digits would overflow.
    bcd->SetAsCurrency(c);
    EXPECT_EQ(bcd->AsCurrency(), c);
    EXPECT_EQ(bcd->Value(), TVariant::FromCurrency(c));
  }
  bcd->SetAsString("-12,3456");
  EXPECT_EQ(bcd->AsCurrency(), -123456);
  EXPECT_EQ(bcd->AsString(), "-12,3456");
  const auto raw = Raw("Bcd");
  ASSERT_EQ(raw.size(), 34u);
  EXPECT_EQ(raw[0], 32);           // precision
  EXPECT_EQ(raw[1], 0x80 | 4);     // negative, four places
  // 32 digits right-aligned, two per byte from offset 2: 28 integer digits
  // (...0012) and the four decimals 3456 fill the last three bytes.
  for (int i = 2; i < 34; ++i) {
    SCOPED_TRACE(i);
    // The 28 integer digits take 14 bytes, offsets 2 to 15, so 12 lands in byte 15 and the
    // decimals 34 and 56 in bytes 16 and 17. Bytes 18 to 33 lie beyond the 32 digits and must be
    // zero.
    const int expected = i == 15 ? 0x12 : i == 16 ? 0x34 : i == 17 ? 0x56 : 0;
    EXPECT_EQ(raw[i], expected);
  }
  // 0.1 has no exact binary form; the field rounds it to four places, giving exactly 1000
  // ten-thousandths.
  bcd->SetAsFloat(0.1);
  EXPECT_EQ(bcd->AsCurrency(), 1000);

  TField* money = d.FieldByName("Money");
  money->SetAsCurrency(123456789);  // 12345,6789
  EXPECT_EQ(money->AsCurrency(), 123456789);
  // Only the display rounds to two decimals, 12345,6789 to 12.345,68; AsCurrency still returns all
  // four.
  EXPECT_EQ(money->DisplayText(), "12.345,68 \u20AC");
  // The display follows the user's currency sign, thousands separator and
  // negative form.
  money->SetAsCurrency(-123456789);
  EXPECT_EQ(money->DisplayText(), "-12.345,68 \u20AC");
  // The settings are read when the text is made, so the value already in the field shows the new
  // form without being set again.
  FormatSettings().NegCurrFormat = 14;
  FormatSettings().CurrencyString = "Bs";
  EXPECT_EQ(money->DisplayText(), "(Bs 12.345,68)");
  FormatSettings().CurrencyFormat = 0;
  money->SetAsCurrency(123456789);
  EXPECT_EQ(money->DisplayText(), "Bs12.345,68");
  FormatSettings() = SpanishFormats();
  d.FieldByName("F")->SetAsFloat(0.1);
  EXPECT_EQ(d.FieldByName("F")->AsFloat(), 0.1);
  EXPECT_EQ(d.FieldByName("F")->AsString(), "0,1");
  d.FieldByName("B")->SetAsBoolean(true);
  EXPECT_EQ(Raw("B")[0], 1);
  EXPECT_EQ(d.FieldByName("B")->AsString(), "True");
  // An abbreviation is accepted as input, although the output is the full word. The field held
  // true before, so the false read next comes from this text.
  d.FieldByName("B")->SetAsString("f");
  EXPECT_FALSE(d.FieldByName("B")->AsBoolean());
}

TEST_F(FieldRoundTrip, DatesAndTimesUseDayNumbersAndMilliseconds) {
  TDateTime day, time;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, day));
  ASSERT_TRUE(TryEncodeTime(23, 59, 58, 999, time));
  d.FieldByName("D")->SetAsDateTime(day);
  d.FieldByName("T")->SetAsDateTime(time);
  d.FieldByName("DT")->SetAsDateTime(day + time);
  EXPECT_EQ(d.FieldByName("D")->AsDateTime(), day);
  EXPECT_EQ(d.FieldByName("T")->AsDateTime(), time);
  EXPECT_EQ(d.FieldByName("DT")->AsDateTime(), day + time);
  std::int32_t dayNumber, ms;
  // Dates and times are each stored as a 32-bit integer: a day number, and the milliseconds since
  // midnight. Here 23:59:58.999 is 82800000 + 3540000 + 58999 = 86398999.
  std::memcpy(&dayNumber, Raw("D").data(), 4);
  std::memcpy(&ms, Raw("T").data(), 4);
  EXPECT_EQ(dayNumber, 738945);  // 29 February 2024, 1 January 0001 being day 1
  EXPECT_EQ(ms, 86398999);
  double stamp;
  std::memcpy(&stamp, Raw("DT").data(), 8);
  // A timestamp joins both parts in one double, day number times 86400000 plus the milliseconds.
  // The total is far below 2^53, so it is held exactly and can be compared with ==.
  EXPECT_EQ(stamp, 738945.0 * 86400000 + 86398999);
  EXPECT_EQ(d.FieldByName("D")->AsString(), "29/02/2024");
  EXPECT_EQ(d.FieldByName("DT")->AsString(), "29/02/2024 23:59:58");
  d.FieldByName("D")->SetAsString("01/12/1899");
  EXPECT_EQ(d.FieldByName("D")->AsString(), "01/12/1899");
  // The day does not exist in February. The refused text leaves the earlier date in place, which
  // the last check of this test reads back.
  EXPECT_THROW(d.FieldByName("D")->SetAsString("31/02/2024"), EConvertError);
  FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(d.FieldByName("D")->AsString(), "1899-12-01");
}

// Display formats: "mm" right after an hour is the minutes (it printed the
// month); names, literals and the separators follow the settings.
TEST_F(FieldRoundTrip, DisplayFormatsWriteMinutesAfterAnHour) {
  TDateTime day, time;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 7, day));
  ASSERT_TRUE(TryEncodeTime(14, 5, 9, 0, time));
  auto* f = static_cast<TDateTimeField*>(d.FieldByName("DT"));
  f->SetAsDateTime(day + time);
  // Month names are indexed from zero, so entry 2 is March, the month of the test date.
  FormatSettings().LongMonthNames[2] = "Marzo";
  struct Case {
    const char* Format;
    const char* Text;
  } cases[] = {
      {"dd/mm/yyyy hh:mm", "07/03/2024 14:05"},
      {"hh:mm:ss", "14:05:09"},
      {"h:mm am/pm", "2:05 pm"},
      {"mm", "03"},
      {"d 'de' mmmm, hh:nn", "7 de Marzo, 14:05"},
      {"\"año\" yy", "año 24"},
  };
  for (const Case& c : cases) {
    // In "dd/mm/yyyy hh:mm" the first mm gives the month, 03, and the second, after the hour, the
    // minutes, 05. On its own mm is the month, while nn gives minutes.
    f->DisplayFormat = c.Format;
    EXPECT_EQ(f->DisplayText(), c.Text) << c.Format;
  }
  // The colon in a format stands for the time separator and is not copied literally.
  FormatSettings().TimeSeparator = '.';
  f->DisplayFormat = "hh:mm";
  EXPECT_EQ(f->DisplayText(), "14.05");
}

// A year of one or two digits is placed by the settings' century window,
// not in a fixed 1950..2049.
TEST_F(FieldRoundTrip, TwoDigitYearsFollowTheCenturyWindow) {
  TField* f = d.FieldByName("D");
  struct Case {
    int Window;
    const char* Text;
    int Year;
  } cases[] = {
      {0, "31/12/80", 2080},   // the current century
      {0, "01/01/05", 2005},
      {50, "31/12/80", 1980},  // within the 50 years before today
      {50, "31/12/60", 2060},  // more than 50 years ago: the next century
      {50, "31/12/2060", 2060},
  };
  for (const Case& c : cases) {
    // The window takes effect while text is being read, so it must be set before SetAsString. A
    // year written with four digits ignores it.
    FormatSettings().TwoDigitYearCenturyWindow = c.Window;
    f->SetAsString(c.Text);
    int y, m, dd;
    DecodeDate(f->AsDateTime(), y, m, dd);
    EXPECT_EQ(y, c.Year) << c.Window << " " << c.Text;
  }
}

TEST_F(FieldRoundTrip, BytesBlobsNullsAndAssign) {
  // The explicit length is needed because the data contains a zero byte, where a plain C string
  // would end.
  d.FieldByName("Bytes")->SetAsString(std::string("\x01\x00\xFF\x7F", 4));
  EXPECT_EQ(d.FieldByName("Bytes")->AsString(), std::string("\x01\x00\xFF\x7F", 4));
  const std::string bin("\x00\x01\x02\xFE", 4);
  static_cast<TBlobField*>(d.FieldByName("Blob"))->SetAsBytes(bin);
  EXPECT_EQ(static_cast<TBlobField*>(d.FieldByName("Blob"))->AsBytes(), bin);
  d.FieldByName("Int")->SetAsInteger(5);
  EXPECT_FALSE(d.FieldByName("Int")->IsNull());
  d.FieldByName("Int")->Clear();
  EXPECT_TRUE(d.FieldByName("Int")->IsNull());
  EXPECT_TRUE(d.FieldByName("Int")->Value().IsNull());
  d.FieldByName("Int")->Assign(*d.FieldByName("Small"));
  EXPECT_EQ(d.FieldByName("Int")->AsInteger(), d.FieldByName("Small")->AsInteger());
  // The string field stores the integer as its text, "42", which can be read back as a number.
  d.FieldByName("S")->SetValue(TVariant(42));
  EXPECT_EQ(d.FieldByName("S")->AsInteger(), 42);
  d.FieldByName("S")->SetDisplayLabel("Nombre");
  EXPECT_EQ(d.FieldByName("S")->DisplayLabel(), "Nombre");
  d.FieldByName("S")->SetOrigin("TABLA.S");
  EXPECT_EQ(d.FieldByName("S")->Origin(), "TABLA.S");
  EXPECT_THROW(d.FieldByName("B")->AsDateTime(), EDatabaseError);
  d.Post();
  // After Post, moving to the first record checks that the blob and the text are in the stored
  // row.
  d.First();
  EXPECT_EQ(static_cast<TBlobField*>(d.FieldByName("Blob"))->AsBytes(), bin);
  EXPECT_EQ(d.FieldByName("S")->AsString(), "42");
}

TEST_F(FieldRoundTrip, OnValidateSeesTheNewValueAndCanRefuseIt) {
  TField* f = d.FieldByName("Int");
  int seen = 0;
  // During the callback the field already reads as the candidate value. Throwing abandons the
  // assignment, so -1 is seen by the handler but 7 remains.
  f->OnValidate = [&](TField* field) {
    seen = field->AsInteger();
    if (seen < 0) throw EDatabaseError("negative");
  };
  f->SetAsInteger(7);
  EXPECT_EQ(seen, 7);
  EXPECT_THROW(f->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(f->AsInteger(), 7);
}

TEST(FieldDefsTest, DefinitionsAndIndexDefs) {
  TMemDataSet d;
  d.FieldDefs().Add("A", ftString);
  EXPECT_EQ(d.FieldDefs()[0]->Size(), 20);
  // Field names are compared without regard to case, so "a" duplicates "A".
  EXPECT_THROW(d.FieldDefs().Add("a", ftInteger), EDatabaseError);
  d.IndexDefs().Add("", "A", ixPrimary);
  // B has no field definition: index definitions are not checked against the fields when added.
  d.IndexDefs().Add("Second", "A;B", ixCaseInsensitive);
  EXPECT_THROW(d.IndexDefs().Add("second", "B", 0), EDatabaseError);
  EXPECT_EQ(d.IndexDefs().FindIndexForFields("a;b")->Name(), "Second");
  // "A" matches "A;B" as its leading field. Asking for case-insensitivity selects that index;
  // without it, the primary index, whose name is empty, is returned.
  EXPECT_EQ(d.IndexDefs().GetIndexForFields("A", true)->Name(), "Second");
  EXPECT_EQ(d.IndexDefs().GetIndexForFields("A", false)->Name(), "");
  EXPECT_THROW(d.IndexDefs().Find("Third"), EDatabaseError);
}

}  // namespace
}  // namespace tarvel::data::test
