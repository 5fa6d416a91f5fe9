/*
 * Checks the statistics slices, the BLOB conversion and the phone list. The slice and BLOB tests
 * share a buffer whose every value tells its own year, row and column, so a misplaced value shows
 * up as a mismatch.
 */
#include "app/records/core/RecordServiceRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::records {
namespace {

// Value of year y, row r, column c in the test buffers.
double Mark(int y, int r, int c) { return y * 10000 + r * 100 + c + 0.25; }

std::vector<double> MarkedBuffer() {
  std::vector<double> buffer(kStatValues);
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 21; ++c) buffer[(y * 17 + r) * 21 + c] = Mark(y, r, c);
  return buffer;
}

TEST(StatisticsSliceTest, TheFirstColumnsOfEachRowInOrder) {
  const std::vector<double> buffer = MarkedBuffer();
  // From a single column to the full width of 21.
  for (int last : {0, 3, 5, 14, 20}) {
    const std::vector<double> slice = StatisticsSlice(buffer, last);
    ASSERT_EQ(slice.size(), std::size_t(3 * 17 * (last + 1))) << last;
    std::size_t i = 0;
    for (int y = 0; y < 3; ++y)
      for (int r = 0; r < 17; ++r)
        for (int c = 0; c <= last; ++c) ASSERT_EQ(slice[i++], Mark(y, r, c)) << last << " " << y << " " << r << " " << c;
  }
  // Beyond the stored columns the slice keeps to them.
  EXPECT_EQ(StatisticsSlice(buffer, 40).size(), kStatValues);
}

TEST(StatisticsSliceTest, StoringASliceChangesOnlyItsPlaces) {
  std::vector<double> buffer = MarkedBuffer();
  std::vector<double> slice = StatisticsSlice(buffer, 3);
  // No mark is zero, so a changed sign proves that a place was written and an unchanged one that
  // it was left alone.
  for (double& v : slice) v = -v;
  StoreStatisticsSlice(buffer, slice, 3);
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 21; ++c)
        ASSERT_EQ(buffer[(y * 17 + r) * 21 + c], c <= 3 ? -Mark(y, r, c) : Mark(y, r, c)) << y << r << c;
}

TEST(StatisticsBlobTest, LittleEndianDoublesAndShortBlobs) {
  // 1.5 is 0x3FF8000000000000.
  std::string bytes = {0, 0, 0, 0, 0, 0, char(0xF8), 0x3F};
  std::vector<double> buffer = ReadStatisticsBlob(bytes);
  ASSERT_EQ(buffer.size(), kStatValues);
  EXPECT_EQ(buffer[0], 1.5);
  EXPECT_EQ(buffer[1], 0.0);
  // Five bytes do not make one double, so every value stays 0.
  EXPECT_EQ(ReadStatisticsBlob(std::string(5, 'x')), std::vector<double>(kStatValues, 0.0));
  const std::vector<double> marked = MarkedBuffer();
  std::string blob = WriteStatisticsBlob(marked);
  ASSERT_EQ(blob.size(), kStatBytes);
  EXPECT_EQ(blob.substr(0, 8), std::string({0, 0, 0, 0, 0, 0, char(0xD0), 0x3F}));  // 0.25
  blob += std::string(100, '\x7f');  // bytes past 8,568 are not read
  EXPECT_EQ(ReadStatisticsBlob(blob), marked);
}

TEST(SmsPhoneListTest, EntriesOfTheFieldsWithAPhoneInOrder) {
  struct TCase {
    const char* Name;
    std::vector<TPhoneField> Fields;
    std::string Expected;
  };
  // The 40-character case has 38 letters "a" and "ññ", which is 42 bytes; it fails if the title is
  // cut by bytes. Fields without a title still give an entry that starts with the at sign.
  const std::vector<TCase> cases = {
      {"none", {{"00080Teléfono 1", ""}, {"00080Teléfono 2", ""}}, ""},
      {"second and fourth",
       {{"00080Celular", ""}, {"00080Oficina", "0414-1234567"}, {"00080Casa", ""}, {"00120Móvil", "0212-555"},
        {"00080Otro", ""}},
       "Oficina@0414-1234567\tMóvil@0212-555\t"},
      {"title cut to 40 characters", {{"00080" + std::string(38, 'a') + "ñño", "1"}}, std::string(38, 'a') + "ññ@1\t"},
      {"no title", {{"", "5"}, {"00080", "6"}}, "@5\t@6\t"},
  };
  for (const TCase& c : cases) EXPECT_EQ(SmsPhoneListText(c.Fields), c.Expected) << c.Name;
  EXPECT_EQ(PhoneFieldName("C", 4), "FC_MSGTEXTO4");
}

}  // namespace
}  // namespace tarvel::records
