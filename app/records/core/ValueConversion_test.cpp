/*
 * Checks how control texts become field values. One parameterized test runs a table of field type,
 * text and expected variant, where an empty optional stands for a refusal; smaller tests cover the
 * cutting of number texts, the percent mark and the message for a refused value. The formats are
 * built by a helper and passed in, so the separators do not depend on the machine.
 */
#include "app/records/core/ValueConversion.h"

#include <gtest/gtest.h>

#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel::records {
namespace {

using data::TVariant;

TFormatSettings SpanishFormats() {
  TFormatSettings f = GetFormatSettings();
  f.DecimalSeparator = ',';
  f.ThousandSeparator = '.';
  f.DateSeparator = '/';
  f.ShortDateFormat = "dd/mm/yyyy";
  f.TimeSeparator = ':';
  return f;
}

// Dropping the thousands mark matters for the next step: FieldValueOfText refuses "1.234,5" for a
// real field but reads "1234,5".
TEST(NumberFieldTextTest, KeepsTheSignDigitsAndDecimalSeparator) {
  EXPECT_EQ(NumberFieldText("1.234,50 %", ','), "1234,50");
  EXPECT_EQ(NumberFieldText("-12", ','), "-12");
  EXPECT_EQ(NumberFieldText("Bs 7,5", ','), "7,5");
  EXPECT_EQ(NumberFieldText("1,234.50", '.'), "1234.50");
  EXPECT_EQ(NumberFieldText("", ','), "");
  EXPECT_TRUE(HasPercentMark("12,5 %"));
  EXPECT_FALSE(HasPercentMark("12,5"));
}

// What each field type takes from a control's text.
struct ValueCase {
  const char* Name;
  data::TFieldType Type;
  const char* Text;
  std::optional<TVariant> Expected;  // nullopt: refused
};

class FieldValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FieldValueTest, ReadsTheTextByTheFieldType) {
  const ValueCase& c = GetParam();
  const auto got = FieldValueOfText(c.Type, c.Text, SpanishFormats());
  // Must stop the test on a mismatch, because the lines below dereference both optionals.
  ASSERT_EQ(got.has_value(), c.Expected.has_value());
  if (!got) return;
  // The type is compared before the value, so a null or a number of another kind cannot pass by
  // having a similar text.
  EXPECT_EQ(got->VarType(), c.Expected->VarType());
  if (got->IsNull()) return;
  // Amounts are compared as whole ten-thousandths, which shows a rounding difference of a single
  // unit.
  if (c.Expected->VarType() == data::varCurrency) {
    EXPECT_EQ(got->AsCurrency(), c.Expected->AsCurrency());
  } else if (c.Expected->VarType() == data::varDouble || c.Expected->VarType() == data::varDate) {
    EXPECT_EQ(got->AsDouble(), c.Expected->AsDouble());
  } else {
    EXPECT_EQ(got->AsString(), c.Expected->AsString());
  }
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
// function that returns one.
TDateTime Date(int y, int m, int d) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, v));
  return v;
}

// Amounts are expected in ten-thousandths: "1234,56" is 12345600. "0,000051" is just past the half
// and gives 1, and "-0,00015" rounds its size from 1 to 2 before the sign is put back, giving -2.
// The lambda turns each Name into part of the test's name, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldValueTest,
    ::testing::Values(
        ValueCase{"TextAsItIs", data::ftString, " Ana ", TVariant(" Ana ")},
        ValueCase{"EmptyText", data::ftString, "", TVariant("")},
        ValueCase{"Whole", data::ftInteger, "-42", TVariant::FromInt64(-42)},
        ValueCase{"WholeWithDecimals", data::ftInteger, "4,5", std::nullopt},
        ValueCase{"WholeEmptyClears", data::ftInteger, "  ", TVariant::Null()},
        ValueCase{"SmallintOutOfRange", data::ftSmallint, "40000", std::nullopt},
        ValueCase{"WordNegative", data::ftWord, "-1", std::nullopt},
        ValueCase{"IntegerOutOfRange", data::ftInteger, "3000000000", std::nullopt},
        ValueCase{"BooleanOne", data::ftBoolean, "1", TVariant(true)},
        ValueCase{"BooleanWord", data::ftBoolean, "si", std::nullopt},
        ValueCase{"Real", data::ftFloat, "1234,5", TVariant::FromDouble(1234.5)},
        ValueCase{"RealWithThousands", data::ftFloat, "1.234,5", std::nullopt},
        ValueCase{"Amount", data::ftCurrency, "1234,56", TVariant::FromCurrency(12345600)},
        ValueCase{"AmountRoundsHalfToEven", data::ftCurrency, "0,00005", TVariant::FromCurrency(0)},
        ValueCase{"AmountRoundsHalfUpPastHalf", data::ftCurrency, "0,000051", TVariant::FromCurrency(1)},
        ValueCase{"AmountOddRoundsUp", data::ftCurrency, "-0,00015", TVariant::FromCurrency(-2)},
        ValueCase{"AmountLetters", data::ftCurrency, "12a", std::nullopt},
        ValueCase{"Date", data::ftDate, "31/12/2020", TVariant::FromDate(Date(2020, 12, 31))},
        ValueCase{"NoSuchDate", data::ftDate, "31/02/2020", std::nullopt},
        ValueCase{"DateEmptyClears", data::ftDate, "", TVariant::Null()},
        ValueCase{"Picture", data::ftGraphic, "x", std::nullopt}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.Name); });

// The label goes into the message as it stands, with its blank and colon.
TEST(InvalidValueMessageTest, NamesTheLabelOrElseTheTitle) {
  EXPECT_EQ(InvalidValueMessage("Límite :", "Límite"), "El campo Límite : debe contener un dato válido.");
  EXPECT_EQ(InvalidValueMessage("", "Límite"), "El campo Límite debe contener un dato válido.");
}

}  // namespace
}  // namespace tarvel::records
