/*
 * Converts record statistics between BLOB bytes and a flat buffer of doubles, cuts and restores
 * the leading columns of each row, and builds the phone list of a text message. A view's edit runs
 * ReadStatisticsBlob, StatisticsSlice, StoreStatisticsSlice and WriteStatisticsBlob in that order,
 * with the same LastColumn for both slice calls. Nothing is shared between calls.
 */
#include "app/records/core/RecordServiceRules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvel::records {

namespace {
// Bytes of a UTF-8 text from character First (0-based) for Count characters.
std::string Characters(const std::string& Text, std::size_t First, std::size_t Count) {
  std::size_t i = 0, index = 0;
  auto next = [&](std::size_t at) {
    // Steps over continuation bytes (10xxxxxx), so a cut never splits a character such as the
    // two-byte "ñ".
    ++at;
    while (at < Text.size() && (static_cast<unsigned char>(Text[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  while (i < Text.size() && index < First) i = next(i), ++index;
  std::size_t end = i;
  for (std::size_t n = 0; end < Text.size() && n < Count; ++n) end = next(end);
  return Text.substr(i, end - i);
}
}  // namespace

std::vector<double> ReadStatisticsBlob(std::string_view Bytes) {
  std::vector<double> buffer(kStatValues, 0.0);
  // Whole doubles only: 12 bytes give one value, and the 4 left over are ignored.
  const std::size_t values = std::min(Bytes.size(), kStatBytes) / 8;
  for (std::size_t i = 0; i < values; ++i) {
    std::uint64_t bits = 0;
    // Starts at the last byte, the most significant, so the result does not depend on the
    // machine's byte order.
    for (int b = 7; b >= 0; --b) bits = bits << 8 | static_cast<unsigned char>(Bytes[i * 8 + b]);
    std::memcpy(&buffer[i], &bits, 8);
  }
  return buffer;
}

std::string WriteStatisticsBlob(const std::vector<double>& Buffer) {
  std::string bytes(kStatBytes, '\0');
  for (std::size_t i = 0; i < kStatValues && i < Buffer.size(); ++i) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &Buffer[i], 8);
    for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<char>(bits >> (8 * b) & 0xFF);
  }
  return bytes;
}

std::vector<double> StatisticsSlice(const std::vector<double>& Buffer, int LastColumn) {
  const int columns = std::clamp(LastColumn, 0, kStatColumns - 1) + 1;
  std::vector<double> slice;
  slice.reserve(static_cast<std::size_t>(kStatYears) * kStatRows * columns);
  // The years follow one another, so they are walked as 51 rows; row 17 is the first of the second
  // year.
  for (int row = 0; row < kStatYears * kStatRows; ++row)
    for (int c = 0; c < columns; ++c) slice.push_back(Buffer.at(static_cast<std::size_t>(row) * kStatColumns + c));
  return slice;
}

void StoreStatisticsSlice(std::vector<double>& Buffer, const std::vector<double>& Slice, int LastColumn) {
  const int columns = std::clamp(LastColumn, 0, kStatColumns - 1) + 1;
  for (int row = 0; row < kStatYears * kStatRows; ++row) {
    for (int c = 0; c < columns; ++c) {
      // The slice is packed and the buffer is not: with LastColumn 3, row 2 column 1 is slice
      // value 9 and buffer value 43. A short slice leaves the remaining places as they were.
      const std::size_t from = static_cast<std::size_t>(row) * columns + c;
      if (from < Slice.size()) Buffer.at(static_cast<std::size_t>(row) * kStatColumns + c) = Slice[from];
    }
  }
}

std::string SmsPhoneListText(const std::vector<TPhoneField>& Fields) {
  std::string list;
  for (const TPhoneField& f : Fields) {
    if (f.Phone.empty()) continue;
    list += Characters(f.FieldInfo, 5, 40) + "@" + f.Phone + "\t";
  }
  return list;
}

std::string PhoneFieldName(const std::string& Letter, int I) {
  return "F" + Letter + "_MSGTEXTO" + std::to_string(I);
}

}  // namespace tarvel::records
