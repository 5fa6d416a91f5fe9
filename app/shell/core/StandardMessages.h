#pragma once
// The standard-message table and the price-level caption table.
//
// Standard messages: 120 entries (0 to 119). The first character of an
// entry is its dialog kind as a decimal digit (0 warning, 1 error, 2
// information, 3 confirmation, always shown with an OK button), the rest is
// the text; entries 97, 98, 99, 103, 109 and 111 carry no digit and cannot
// be shown by number; 112, 118 and 119 are empty. A window shows entry n
// when it receives window message 1124 with n.
//
// Price-level captions: six entries for the labels tagged 1001 to 1006,
// initially "Precio 1 :" .. "Precio 6 :", replaced by the configured names
// of the price levels.
//
// Both tables are program-wide and writable (main thread only).

#include <array>
#include <string>

namespace tarvel::shell {

inline constexpr unsigned kStandardMessageCommand = 1124;  // WM_USER + 100
inline constexpr int kStandardMessageCount = 120;
inline constexpr std::size_t kStandardMessageMaxChars = 120;
inline constexpr std::size_t kLabelCaptionMaxChars = 20;

std::array<std::string, kStandardMessageCount>& StandardMessages();
std::array<std::string, 6>& LabelCaptions();

// Entry N split into its kind and text. Throws EConvertError when N is not
// an entry number or the entry has no kind digit.
struct TStandardMessage {
  int Kind;
  std::string Text;
};
TStandardMessage StandardMessage(long long n);

// Rewrites entry 14 from the configured name of the stock quantity (one
// trailing ':' removed), cut to 120 characters.
void SetStockQuantityName(const std::string& nameExistencia);

// Sets the caption of price level Level (1..6), cut to 20 characters.
void SetPriceLevelCaption(int level, const std::string& caption);

}  // namespace tarvel::shell
