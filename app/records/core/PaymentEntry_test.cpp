/*
 * Checks the stored form of payment entries and the arithmetic on them. The layout tests look at
 * single bytes as well as the round trip, since a round trip alone would still pass if reading and
 * writing used the same wrong offset. The later tests cover rounding, the choice of the entry that
 * absorbs an excess, and the names of payment kinds. Amounts are written as whole units times
 * kEntryUnit.
 */
#include "app/records/core/PaymentEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace tarvel::records {
namespace {

// One whole currency unit in the scaled integer form, so 45 * kEntryUnit is stored as 450000.
constexpr Currency kEntryUnit = 10000;

TEST(PaymentEntryTest, AnEntryKeepsEveryFieldAndItsOffsets) {
  TPaymentEntry e;
  e.Kind = 3;
  e.Institution = "VISA";
  e.Detail = "Autorización 555";
  e.CurrencyCode = "US";
  e.Additional = 1;
  e.Factor = 4.5;
  e.ForeignAmount = 10;
  e.NationalAmount = 45 * kEntryUnit;
  // Distinct values in the unread bytes show that they survive the round trip, each in its place.
  e.Reserved122 = {1, 2, 3, 4, 5, 6};
  e.Reserved160[7] = 9;
  std::vector<std::uint8_t> bytes(kPaymentEntrySize);
  EncodePaymentEntry(e, bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[4], 4);                        // length of "VISA"
  EXPECT_EQ(bytes[45], 16);                      // "Autorización 555" in Windows-1252
  // The text begins after the length byte at 45, and ó is its character 10 counted from 0. One
  // byte here, where UTF-8 has two, shows the conversion took place.
  EXPECT_EQ(bytes[45 + 1 + 10], 0xF3);           // ó
  EXPECT_EQ(bytes[116], 2);
  EXPECT_EQ(bytes[121], 1);
  Currency national = 0;
  // The amount is copied out by its literal offset, independently of the decoder.
  std::memcpy(&national, bytes.data() + 152, 8);
  EXPECT_EQ(national, 45 * kEntryUnit);
  EXPECT_EQ(DecodePaymentEntry(bytes), e);
}

TEST(PaymentEntryTest, LengthBytesAreClampedToTheirFields) {
  // Filling with 'x' makes any read past a field visible as extra characters in the text.
  std::vector<std::uint8_t> bytes(kPaymentEntrySize, 'x');
  bytes[4] = 255;    // institution: 40 characters at most
  bytes[45] = 200;   // detail: 70 at most
  bytes[116] = 99;   // currency: 4 at most
  const TPaymentEntry e = DecodePaymentEntry(bytes);
  EXPECT_EQ(e.Institution, std::string(40, 'x'));
  EXPECT_EQ(e.Detail, std::string(70, 'x'));
  EXPECT_EQ(e.CurrencyCode, "xxxx");
  // and texts too long for their fields are cut when written
  TPaymentEntry longer;
  longer.CurrencyCode = "DOLARES";
  std::vector<std::uint8_t> out(kPaymentEntrySize);
  EncodePaymentEntry(longer, out);
  EXPECT_EQ(DecodePaymentEntry(out).CurrencyCode, "DOLA");
  // The euro sign before the emoji does exist in Windows-1252, so the emoji alone causes the
  // refusal.
  longer.Detail = "\xE2\x82\xAC\xF0\x9F\x98\x80";  // an emoji has no Windows-1252 form
  EXPECT_THROW(EncodePaymentEntry(longer, out), std::invalid_argument);
}

TEST(PaymentEntryTest, TenEntriesFromShortAndLongBlobs) {
  TPaymentEntries entries;
  entries[0].NationalAmount = 100 * kEntryUnit;
  // A value in the last entry shows that the whole block is written, and gives the cut BLOB
  // something to lose.
  entries[9].Kind = 8;
  const auto block = EncodePaymentEntries(entries);
  ASSERT_EQ(block.size(), kPaymentBlockSize);
  EXPECT_EQ(DecodePaymentEntries(block), entries);
  // a BLOB cut short reads as zeros past its end
  const auto shortBlock = std::vector<std::uint8_t>(block.begin(), block.begin() + 200);
  const TPaymentEntries read = DecodePaymentEntries(shortBlock);
  EXPECT_EQ(read[0].NationalAmount, 100 * kEntryUnit);
  // Entry 9 starts at byte 9 x 168 = 1512, far past the 200 bytes kept, so its kind 8 reads as 0.
  EXPECT_EQ(read[9].Kind, 0);
  EXPECT_EQ(PaymentTotal(read), 100 * kEntryUnit);
}

// The first product shows the scale: 100000 x 45000 / 10000 = 450000, or 45 units. The halves go
// to the even neighbour: 0.5 becomes 0, 1.5 becomes 2 and -1.5 becomes -2.
TEST(PaymentEntryTest, CurrencyTimesRoundsHalfToEven) {
  const struct {
    Currency Amount, Factor, Product;
  } cases[] = {
      {10 * kEntryUnit, 45000, 45 * kEntryUnit},  // 10 x 4.5
      {1, 5000, 0},                     // 0.00005 -> 0.0000
      {3, 5000, 2},                     // 0.00015 -> 0.0002
      {-3, 5000, -2},
      {123456789, 10000, 123456789},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrencyTimes(c.Amount, c.Factor), c.Product) << c.Amount;
  // 20000 is a factor of 2, and twice the largest Currency no longer fits.
  EXPECT_THROW(CurrencyTimes(INT64_MAX, 20000), std::overflow_error);
}

TEST(PaymentEntryTest, ReconcileTrimsEntriesThatTotalMoreThanThePayments) {
  // Fills entries from position 0 with pairs of kind and whole amount; the rest stay at zero.
  auto entries = [](std::initializer_list<std::pair<int, Currency>> list) {
    TPaymentEntries e;
    int i = 0;
    for (auto [kind, amount] : list) {
      e[i].Kind = kind;
      // The index moves on only here, after both fields of the entry are set.
      e[i++].NationalAmount = amount * kEntryUnit;
    }
    return e;
  };
  // cash 30 and card 40 against payments of 50: the cash entry ends at 10
  TPaymentEntries e = entries({{0, 30}, {3, 40}});
  EXPECT_TRUE(ReconcilePaymentEntries(e, 50 * kEntryUnit));
  EXPECT_EQ(e[0].NationalAmount, 10 * kEntryUnit);
  EXPECT_EQ(PaymentTotal(e), 50 * kEntryUnit);
  // no cash: the entry after the last one above 0 takes the difference
  e = entries({{3, 70}});
  EXPECT_TRUE(ReconcilePaymentEntries(e, 50 * kEntryUnit));
  // Entry 1 was empty and takes 50 - 70 = -20, so a negative amount is an expected result.
  EXPECT_EQ(e[1].NationalAmount, -20 * kEntryUnit);
  // the last entry above 0 is entry 9: entry 0 takes it
  e = entries({{3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}, {3, 10}});
  EXPECT_TRUE(ReconcilePaymentEntries(e, 80 * kEntryUnit));
  // Ten entries of 10 total 100 against 80, so entry 0 goes from 10 to 10 - 20 = -10.
  EXPECT_EQ(e[0].NationalAmount, -10 * kEntryUnit);
  // entries that total the payments or less are left alone
  e = entries({{0, 30}, {3, 20}});
  // Here the total equals the payments exactly, the limit at which nothing changes yet.
  EXPECT_FALSE(ReconcilePaymentEntries(e, 50 * kEntryUnit));
  EXPECT_FALSE(ReconcilePaymentEntries(e, 60 * kEntryUnit));
  EXPECT_EQ(e[0].NationalAmount, 30 * kEntryUnit);
}

TEST(PaymentEntryTest, StandardKindTexts) {
  const std::pair<int, const char*> cases[] = {{0, "Efectivo"}, {1, "Cheque"}, {2, "T.Débito"},
                                               {3, "T.Crédito"}, {7, "Apartados"}, {8, "Transferencia"},
                                               {81, "Punto de Venta"}, {9, ""}};
  for (auto [kind, text] : cases) EXPECT_EQ(StandardPaymentKindText(kind, "Apartados"), text) << kind;
}

// Covers the three forms of a name: a standard text, a standard code without one, and an
// additional code that would otherwise match a standard kind.
TEST(PaymentEntryTest, PaymentKindNameOfStandardAndAdditionalMethods) {
  struct TCase {
    int Kind;
    std::uint8_t Additional;
    const char* Want;
  } cases[] = {{0, 0, "Efectivo"}, {3, 0, "T.Crédito"}, {7, 0, "Apartados"}, {9, 0, "Forma 9"},
               {2, 1, "Forma adicional 2"}, {0, 1, "Forma adicional 0"}};
  for (const TCase& c : cases) {
    TPaymentEntry e;
    e.Kind = c.Kind;
    e.Additional = c.Additional;
    // The flag is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(PaymentKindName(e, "Apartados"), c.Want) << c.Kind << "/" << int(c.Additional);
  }
}

}  // namespace
}  // namespace tarvel::records
