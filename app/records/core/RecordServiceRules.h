#pragma once
// Rules of the information windows' record services that need no window:
// the record statistics (read from the fixed-values table's BLOB and cut to
// the columns a statistics view shows) and the phone list of a text
// message.
//
// Record statistics, the first 8,568 bytes of FX_ESTADISTICA (embedded in
// stored records: do not change):
//   3 years x 17 rows x 21 reals, each an 8-byte IEEE double, little-endian,
//   year by year, row by row, column by column.
//
// Threads: any; pure functions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::records {

inline constexpr int kStatYears = 3;
inline constexpr int kStatRows = 17;
inline constexpr int kStatColumns = 21;
inline constexpr std::size_t kStatValues = kStatYears * kStatRows * kStatColumns;  // 1,071
inline constexpr std::size_t kStatBytes = kStatValues * 8;                         // 8,568

// The statistics buffer from a BLOB's bytes: its first 8,568 bytes; a
// shorter BLOB fills what it has and leaves the rest 0.
std::vector<double> ReadStatisticsBlob(std::string_view Bytes);
// The BLOB bytes of a statistics buffer (8,568 bytes). REQUIRES
// Buffer.size() == kStatValues.
std::string WriteStatisticsBlob(const std::vector<double>& Buffer);

// The first LastColumn + 1 values of each of the 3 x 17 rows of Buffer, in
// the same order (3 x 17 x (LastColumn + 1) values). LastColumn is bounded
// to 0..20. REQUIRES Buffer.size() == kStatValues.
std::vector<double> StatisticsSlice(const std::vector<double>& Buffer, int LastColumn);
// Writes a slice back into its places of Buffer; the other values stay.
void StoreStatisticsSlice(std::vector<double>& Buffer, const std::vector<double>& Slice, int LastColumn);

// One phone field of a record: its layout information of kind 2 (a width
// "%5.5d" followed by the control's title) and its text.
struct TPhoneField {
  std::string FieldInfo;
  std::string Phone;
};
// The phone list of a text message: for each field with a phone, in order,
// characters 6 to 45 of its layout information (the title), an at sign, the
// phone and a tab character. Empty when no field holds a phone.
std::string SmsPhoneListText(const std::vector<TPhoneField>& Fields);

// The name of phone field I (1..5) of the table whose fields start with
// "F" + Letter: "F" + Letter + "_MSGTEXTO" + I.
std::string PhoneFieldName(const std::string& Letter, int I);

}  // namespace tarvel::records
