/*
 * Checks the reference table rules through small tables of inputs and expected results, with exact
 * bytes for the stored scale and exact texts for locations and amounts. The person file tests
 * write their own files into a test folder. Tests that depend on number formatting change the
 * process-wide format record and put the saved copy back at the end.
 */
#include "app/config/core/ReferenceTables.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::config {
namespace {

TPaymentMethodEntry MakeEntry(const char* Description, double Minimum, double Maximum, bool Account = false,
                              bool Active = false, const char* Currency = "", const char* AccountCurrency = "") {
  return {Description, Minimum, Maximum, Account, Active, Currency, AccountCurrency};
}

// The first case breaks two rules, a blank description and a minimum above the maximum, and must
// report the description. The currency cases show that differing codes matter only when an account
// is chosen and the currency group is active.
TEST(ReferenceTables, PaymentMethodRulesGiveTheFirstBrokenRulesMessage) {
  struct Case {
    TPaymentMethodEntry Entry;
    const char* Message;
  } cases[] = {
      {MakeEntry("  ", 10, 5), "Indique una descripción válida."},
      {MakeEntry("Vale", 10, 5), "Verifique monto mínimo."},
      {MakeEntry("Vale", 10, 0), ""},
      {MakeEntry("Vale", 0, 5), ""},
      {MakeEntry("Vale", 5, 5), ""},
      {MakeEntry("Vale", 0, 0, true, true, "USD", "BS"), "Las Monedas del registro no coinciden."},
      {MakeEntry("Vale", 0, 0, true, false, "USD", "BS"), ""},
      {MakeEntry("Vale", 0, 0, false, true, "USD", "BS"), ""},
      {MakeEntry("Vale", 0, 0, true, true, "BS", "BS"), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaymentMethodError(c.Entry), c.Message) << c.Entry.Description << " " << c.Entry.Minimum;
}

TEST(ReferenceTables, ScaleIsNinetySixLittleEndianBytesAndReadsBack) {
  TRetentionScale scale{};
  scale[0] = {1, 2, 3.5};
  scale[5] = {-1, 9999999, 100};
  const std::string bytes = EncodeRetentionScale(scale);
  ASSERT_EQ(bytes.size(), 96u);
  // The length is given explicitly because the literal contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x02\0\0\0", 8));
  // 3.5 = 0x400C000000000000
  EXPECT_EQ(bytes.substr(8, 8), std::string("\0\0\0\0\0\0\x0C\x40", 8));
  // Row 5 starts at 16 * 5 = 80, and its From of -1 is four FF bytes. The 64 zero bytes checked
  // next are the untouched rows 1 to 4.
  EXPECT_EQ(bytes.substr(80, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(bytes.substr(16, 64), std::string(64, '\0'));
  EXPECT_EQ(DecodeRetentionScale(bytes), scale);
  // A short BLOB reads its missing rows as zeros.
  EXPECT_EQ(DecodeRetentionScale(bytes.substr(0, 16)), (TRetentionScale{TScaleRow{1, 2, 3.5}}));
}

// Covers lines with and without a closing '#'. "PN#" has an empty second field, while "Solo" has
// no separator and gives the whole line even for field 2.
TEST(ReferenceTables, HashFieldsOfPersonLines) {
  struct Case {
    const char* Line;
    int N;
    const char* Field;
  } cases[] = {
      {"PN#Persona Natural#", 1, "PN"},  {"PN#Persona Natural#", 2, "Persona Natural"},
      {"PN#Persona Natural", 2, "Persona Natural"}, {"PN#", 2, ""},
      {"Solo", 1, "Solo"},  {"Solo", 2, "Solo"},  {"A#B#C#", 3, "C"},
  };
  for (const Case& c : cases) EXPECT_EQ(HashField(c.Line, c.N), c.Field) << c.Line << " " << c.N;
}

TEST(ReferenceTables, PersonFileGivesAtMostFourTypesAndNoneWhenMissing) {
  os::testing::TTestFolder folder;
  folder.WriteFile("five.txt", "A#Uno#\r\nB#Dos#\r\nC#Tres#\r\nD#Cuatro#\r\nE#Cinco#\r\n");
  // The literal is split after \xED because the following 'd' is a hexadecimal digit and would be
  // read as part of the escape. The byte is "í" in Windows-1252. This file also has bare line
  // feeds and no break after its last line.
  folder.WriteFile("two.txt", "A#Jur\xED" "dica#\nB#Dos#");
  const auto five = ReadPersonTypes(folder / "five.txt");
  ASSERT_EQ(five.size(), 4u);
  EXPECT_EQ(five[3].ShortName, "D");
  EXPECT_EQ(five[3].LongName, "Cuatro");
  const auto two = ReadPersonTypes(folder / "two.txt");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].LongName, "Jurídica");
  EXPECT_EQ(two[1].LongName, "Dos");
  EXPECT_TRUE(ReadPersonTypes(folder / "none.txt").empty());
}

TEST(ReferenceTables, CommissionTakesValuesStrictlyBetweenZeroAndHundredInTheLocalesForm) {
  TFormatSettings saved = GetFormatSettings();
  // With the comma as decimal separator "2.5" is no number and is refused, as are the bounds 0 and
  // 100 themselves.
  GetFormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(CommissionEntry("2,5"), 2.5);
  EXPECT_EQ(CommissionEntry(" 99,99 "), 99.99);
  for (const char* refused : {"100", "0", "-1", "150", "abc", "", "2.5"})
    EXPECT_EQ(CommissionEntry(refused), std::nullopt) << refused;
  GetFormatSettings() = saved;
}

TEST(ReferenceTables, LocationTextIsTheNameInHundredCharactersTabAndFiveDigits) {
  const std::string text = LocationText("CARACAS", 42);
  // "CARACAS" has 7 characters, so 93 blanks fill the name to 100 before the TAB.
  EXPECT_EQ(text, "CARACAS" + std::string(93, ' ') + "\t00042");
  EXPECT_EQ(LocationIdOf(text), 42);
  const std::string longName(120, 'X');
  const std::string cut = LocationText(longName, 7);
  EXPECT_EQ(cut, std::string(100, 'X') + "\t00007");
  // Characters, not bytes, are counted.
  EXPECT_EQ(LocationText("MÉRIDA", 1), "MÉRIDA" + std::string(94, ' ') + "\t00001");
  EXPECT_EQ(LocationIdOf("<VACIO>"), std::nullopt);
  EXPECT_EQ(LocationIdText(""), "");
}

TEST(ReferenceTables, ListAmountsAndFlags) {
  TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().DecimalSeparator = ',';
  GetFormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(ListAmountText(1234567.5, 2), "1.234.567,50");
  EXPECT_EQ(ListAmountText(0, 3), "0,000");
  GetFormatSettings() = saved;
  EXPECT_TRUE(FlagOn("01", 1));
  EXPECT_FALSE(FlagOn("01", 0));
  // Index 2 lies just past the end of a two-character string and reads as off.
  EXPECT_FALSE(FlagOn("01", 2));
  EXPECT_EQ(ClientExclusionCode(12), "1-12");
}

}  // namespace
}  // namespace tarvel::config
