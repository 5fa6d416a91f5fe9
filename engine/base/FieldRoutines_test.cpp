/*
 * Checks sizes, key bytes, key order and default texts type by type on definitions built in
 * memory. MakeField gives a definition with its sizes already set, and KeyOf runs one value
 * through FieldToKey and returns the bytes after the not-null byte. The order tests sort values,
 * encode them with KeyOf and compare neighbouring keys with CompareBytes in both directions. The
 * random generators have fixed seeds, so a failing run can be repeated.
 */
#include "engine/base/FieldRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "engine/base/BCD.h"
#include "engine/base/DataTypes.h"
#include "engine/base/KeyEncoding.h"

namespace tarvel {
namespace {

// Type, sub type and length are filled in before SetFieldDataSize, which works from all three. The
// zeroing matters because the struct has no initialisers and would otherwise carry stray bytes.
TFieldDefinition MakeField(std::uint8_t DataType, std::uint8_t SubType = 0,
                           std::uint16_t Length = 0) {
  TFieldDefinition f;
  std::memset(&f, 0, sizeof(f));
  f.DataType = DataType;
  f.SubType = SubType;
  f.Length = Length;
  // A BCD field gets two decimals so that the copy into DataDecimals can be told from a zeroed
  // member.
  f.Decimals = DataType == dtBCD ? 2 : 0;
  SetFieldDataSize(f);
  SetFieldDataDecimals(f);
  return f;
}

// Each row gives type, sub type and declared length, then the three expected sizes. BCD is the one
// row whose key size (8) differs from its data size (34). Type 13 has no case in the switches, so
// it shows their default branches: the declared 7 bytes for the field and 0 for the default size.
TEST(FieldRoutinesTest, DataSizesAndKeySizes) {
  struct Case {
    std::uint8_t Type, SubType;
    std::uint16_t Length;
    int DataSize, KeySize, DefaultSize;
  } cases[] = {
      {dtString, 0, 20, 21, 21, 513},        {dtString, stWideChar, 20, 41, 41, 256},
      {dtString, stGUID, 38, 39, 39, 39},    {dtString, stFixedChar, 5, 6, 6, 513},
      {dtDate, 0, 0, 4, 4, 4},               {dtBlob, stMemo, 0, 8, 8, 513},
      {dtBoolean, 0, 0, 2, 2, 2},            {dtSmallInt, 0, 0, 2, 2, 2},
      {dtInteger, stAutoInc, 0, 4, 4, 4},    {dtFloat, stMoney, 0, 8, 8, 8},
      {dtBCD, 0, 0, 34, 8, 34},              {dtBytes, 0, 16, 16, 16, 513},
      {dtTime, 0, 0, 4, 4, 4},               {dtTimeStamp, 0, 0, 8, 8, 8},
      {dtWord, 0, 0, 2, 2, 2},               {dtVarBytes, 0, 300, 300, 300, 513},
      {dtLargeInt, 0, 0, 8, 8, 8},           {13, 0, 7, 7, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Type) << "/" << int(c.SubType));
    const TFieldDefinition f = MakeField(c.Type, c.SubType, c.Length);
    // The cast hands the macro an int of its own instead of a reference into the packed struct,
    // where DataSize sits at the odd offset 169.
    EXPECT_EQ(c.DataSize, static_cast<int>(f.DataSize));
    EXPECT_EQ(c.KeySize, GetFieldKeySize(f));
    EXPECT_EQ(c.DefaultSize, GetDefaultDataSize(c.Type, c.SubType));
  }
  TFieldDefinition bcd = MakeField(dtBCD);
  EXPECT_EQ(2, static_cast<int>(bcd.DataDecimals));
}

// The key bytes after the not-null byte.
template <typename T>
std::vector<std::uint8_t> KeyOf(const TFieldDefinition& f, const T& value) {
  // The filler 0xEE makes it visible if FieldToKey touches the first byte or leaves part of the
  // key unwritten.
  std::vector<std::uint8_t> key(1 + GetFieldKeySize(f), 0xEE);
  // The type of value must match the width that FieldToKey loads, such as int16_t for a small
  // integer, because only its address is passed on. Locale and case matter for strings alone, so
  // fixed values do here.
  FieldToKey(f, &value, key.data(), 0, false);
  EXPECT_EQ(0xEE, key[0]);  // the not-null byte is the caller's
  return std::vector<std::uint8_t>(key.begin() + 1, key.end());
}

// The expected bytes are written out by hand, so a change of encoding fails here even if the new
// keys would still sort properly.
TEST(FieldRoutinesTest, KeyBytesByType) {
  EXPECT_EQ((std::vector<std::uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}),
            KeyOf(MakeField(dtInteger), std::int32_t{-1}));
  EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0, 0, 0}), KeyOf(MakeField(dtInteger), 0));
  // Booleans go through the unsigned encoder, so the top bit is not flipped and 1 is 00 01.
  EXPECT_EQ((std::vector<std::uint8_t>{0, 1}), KeyOf(MakeField(dtBoolean), std::uint16_t{1}));
  EXPECT_EQ((std::vector<std::uint8_t>{0x7F, 0xFF}),
            KeyOf(MakeField(dtSmallInt), std::int16_t{-1}));
  EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 5}),
            KeyOf(MakeField(dtLargeInt), std::int64_t{5}));
  // The double 1.0 is 3F F0 followed by zeros; setting the top bit turns 3F into BF.
  EXPECT_EQ((std::vector<std::uint8_t>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}),
            KeyOf(MakeField(dtTimeStamp), 1.0));
  TBCDValue bcd;
  // 15000 is 1.5 in ten-thousandths, or 3A98 in hex. The leading 80 is the flipped sign bit of the
  // 64-bit currency number.
  CurrToBCDValue(2, bcd, 15000);
  EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0, 0, 0, 0, 0, 0x3A, 0x98}),
            KeyOf(MakeField(dtBCD), bcd));
  // The zero in the middle shows that byte fields are copied by size and not up to a terminator.
  const std::array<std::uint8_t, 3> bytes = {9, 0, 250};
  EXPECT_EQ((std::vector<std::uint8_t>{9, 0, 250}), KeyOf(MakeField(dtBytes, 0, 3), bytes));
}

// The trailing 0xEE bytes in the expected keys prove that the rest of the slot is left alone after
// a short text. "abcde" is the longest text that fits with its terminator: five characters and a
// zero fill all six bytes.
TEST(FieldRoutinesTest, StringKeys) {
  const TFieldDefinition f = MakeField(dtString, 0, 5);  // 6-byte slot
  struct Case {
    const char* Value;
    std::int32_t LocaleID;
    bool CaseInsensitive;
    std::array<std::uint8_t, 7> Key;  // not-null byte, then the slot
  } cases[] = {
      {"abc", 0, true, {0, 'A', 'B', 'C', 0, 0xEE, 0xEE}},
      {"abc", 0, false, {0, 'a', 'b', 'c', 0, 0xEE, 0xEE}},
      {"ABC", 0, true, {0, 'A', 'B', 'C', 0, 0xEE, 0xEE}},
      {"\xE9t\xE9", 0x0409, true, {0, 0xC9, 'T', 0xC9, 0, 0xEE, 0xEE}},
      {"abcde", 0, false, {0, 'a', 'b', 'c', 'd', 'e', 0}},
      // A longer search constant is cut to the slot, without terminator.
      {"abcdefgh", 0, true, {0, 'A', 'B', 'C', 'D', 'E', 'F'}},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 7> key;
    key.fill(0xEE);
    // A caller's not-null byte, which must come through unchanged.
    key[0] = 0;
    // For a string the pointer to the text itself is passed, unlike KeyOf, which passes the
    // address of a value.
    FieldToKey(f, c.Value, key.data(), c.LocaleID, c.CaseInsensitive);
    EXPECT_EQ(c.Key, key) << c.Value;
  }
}

// Values of a type, sorted, keep their order as keys (memcmp), ascending
// and descending.
template <typename T>
void ExpectFieldKeysSortAsValues(std::uint8_t DataType, std::vector<T> values) {
  const TFieldDefinition f = MakeField(DataType);
  std::sort(values.begin(), values.end());
  std::vector<std::vector<std::uint8_t>> keys;
  for (const T& v : values) keys.push_back(KeyOf(f, v));
  const auto n = static_cast<std::uint16_t>(GetFieldKeySize(f));
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Duplicates are allowed in the input, and equal values must then have equal keys.
    const int expected = values[i - 1] < values[i] ? -1 : 0;
    ASSERT_EQ(expected, CompareBytes(keys[i - 1].data(), keys[i].data(), n, false))
        << values[i - 1] << " " << values[i];
    ASSERT_EQ(-expected, CompareBytes(keys[i - 1].data(), keys[i].data(), n, true));
  }
}

TEST(FieldRoutinesTest, DateTimeAndTimeStampKeysSortAsValues) {
  std::mt19937 rng(11);
  std::vector<std::int32_t> dates = {1, 2, 693596, 3652059}, times = {0, 1, 86399999};
  std::uniform_int_distribution<std::int32_t> day(1, 3652059), ms(0, 86399999);
  for (int i = 0; i < 1000; ++i) {
    dates.push_back(day(rng));
    times.push_back(ms(rng));
  }
  ExpectFieldKeysSortAsValues<std::int32_t>(dtDate, dates);
  ExpectFieldKeysSortAsValues<std::int32_t>(dtTime, times);
  std::vector<double> stamps;
  for (std::size_t i = 0; i < dates.size(); ++i)
    stamps.push_back(static_cast<double>(dates[i]) * 86400000.0 + times[i]);
  // Zero has its own path in FloatToKey, which clears the bits before the top one is set.
  stamps.push_back(0.0);
  ExpectFieldKeysSortAsValues<double>(dtTimeStamp, stamps);
  std::vector<std::int16_t> smalls;
  std::vector<std::uint16_t> words;
  // Steps of 97 cross the whole 16-bit range, from -32768 to 32707 for the signed values and from
  // 0 to 65475 for the unsigned ones.
  for (int i = -32768; i < 32768; i += 97) {
    smalls.push_back(static_cast<std::int16_t>(i));
    words.push_back(static_cast<std::uint16_t>(i + 32768));
  }
  ExpectFieldKeysSortAsValues<std::int16_t>(dtSmallInt, smalls);
  ExpectFieldKeysSortAsValues<std::uint16_t>(dtWord, words);
}

TEST(FieldRoutinesTest, BCDKeysSortAsValues) {
  std::mt19937_64 rng(5);
  std::vector<Currency> values = {0, 1, -1, -10000, 10000};
  // Shifting by 0 to 59 bits varies the magnitude from full 64-bit numbers down to a few bits, and
  // the arithmetic shift keeps the sign.
  for (int i = 0; i < 1000; ++i) values.push_back(static_cast<Currency>(rng()) >> (rng() % 60));
  std::sort(values.begin(), values.end());
  // FieldToKey does not read the decimals of the definition, so the key depends on the BCD value
  // alone.
  const TFieldDefinition f = MakeField(dtBCD);  // two decimals: values round
  std::vector<std::vector<std::uint8_t>> keys;
  for (Currency c : values) {
    TBCDValue b;
    CurrToBCDValue(4, b, c);
    keys.push_back(KeyOf(f, b));
  }
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Values one ten-thousandth apart, such as 0 and 1, must yield different keys, so the trip
    // through BCD may not lose the last digit.
    const int expected = values[i - 1] < values[i] ? -1 : 0;
    ASSERT_EQ(expected, CompareBytes(keys[i - 1].data(), keys[i].data(), 8, false));
    ASSERT_EQ(-expected, CompareBytes(keys[i - 1].data(), keys[i].data(), 8, true));
  }
}

// Pairs the same text with several types where the answer turns on the type: 40000 fits a word but
// not a small integer, and "current_time" suits a time or a timestamp but not a date. The limits
// are tried from both sides, as with 2147483647 and 2147483648.
TEST(FieldRoutinesTest, DefaultValueTexts) {
  struct Case {
    const char* Text;
    std::uint8_t Type;
    bool Valid;
  } cases[] = {
      {"anything", dtString, true},     {"anything", dtBytes, true},
      {"anything", dtVarBytes, true},   {"", dtDate, true},
      {"", dtBlob, true},               {"x", dtBlob, false},
      {"current_date", dtDate, true},   {"2024-02-29", dtDate, true},
      {"2024-02-30", dtDate, false},    {"not a date", dtDate, false},
      {"current_time", dtDate, false},  {"TRUE", dtBoolean, true},
      {"false", dtBoolean, true},       {"yes", dtBoolean, false},
      {"40000", dtSmallInt, false},     {"40000", dtWord, true},
      {"70000", dtSmallInt, false},     {"70000", dtWord, false},
      {"-32768", dtSmallInt, true},     {"-1", dtWord, false},
      {"2147483647", dtInteger, true},  {"2147483648", dtInteger, false},
      {"1.5", dtFloat, true},           {"1,5", dtFloat, false},
      {"12.3456", dtBCD, true},         {"abc", dtBCD, false},
      {"Current_Time", dtTime, true},   {"13:05", dtTime, true},
      {"25:00", dtTime, false},         {"CURRENT_TIMESTAMP", dtTimeStamp, true},
      {"current_date", dtTimeStamp, true}, {"current_time", dtTimeStamp, true},
      {"2024-03-07 13:05", dtTimeStamp, true}, {"2024-03-07", dtTimeStamp, true},
      {"13:05", dtTimeStamp, true},     {"noon", dtTimeStamp, false},
      {"9223372036854775807", dtLargeInt, true},
      {"9223372036854775808", dtLargeInt, false},
      {"whatever", 13, true},
  };
  // The message carries text and type, since one text occurs in several rows.
  for (const Case& c : cases)
    EXPECT_EQ(c.Valid, IsValidDefaultValue(c.Text, c.Type)) << c.Text << " " << int(c.Type);
}

}  // namespace
}  // namespace tarvel
