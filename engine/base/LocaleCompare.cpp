/*
 * Compares and case-maps engine text along two paths chosen by the locale. Locale 0 is settled
 * here, byte by byte, by StandardCompareStr and the ASCII branch of MapCase. Any other locale
 * fetches its rules from GetLocaleRules and uses their collators and their upper and lower case
 * tables. The public case functions differ only in the length they hand to MapCase and in whether
 * a zero ends the text.
 */
#include "engine/base/LocaleCompare.h"

#include <cstring>

#include "engine/base/LocaleServices.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }


// MaxLength 0 means no limit, so the text must then be terminated; with a limit, strnlen reads at
// most that many bytes.
std::size_t BoundedLength(const char* Text, std::uint16_t MaxLength) {
  return MaxLength == 0 ? std::strlen(Text) : strnlen(Text, MaxLength);
}

// Replaces byte for byte, so the length stays. With StopAtZero the index is checked before the
// byte is read, so a text that fills Length needs no terminator.
void MapCase(std::int32_t LocaleID, char* Text, std::size_t Length, bool StopAtZero,
             bool Upper) {
  if (LocaleID == 0) {
    for (std::size_t i = 0; i < Length && !(StopAtZero && Text[i] == 0); ++i)
      Text[i] = Upper ? AsciiUpper(Text[i]) : os::FoldedAscii(Text[i]);
    return;
  }
  const TLocaleRules& rules = GetLocaleRules(LocaleID);
  const auto& map = Upper ? rules.UpperMap() : rules.LowerMap();
  // The cast keeps the index within 0 to 255: where char is signed, byte 0xE9 would otherwise
  // index at -23.
  for (std::size_t i = 0; i < Length && !(StopAtZero && Text[i] == 0); ++i)
    Text[i] = static_cast<char>(map[static_cast<std::uint8_t>(Text[i])]);
}

}  // namespace

int LocaleCompareChar(std::int32_t LocaleID, char Left, char Right) {
  if (LocaleID == 0) {
    const auto l = static_cast<std::uint8_t>(Left), r = static_cast<std::uint8_t>(Right);
    return l == r ? 0 : (l > r ? 1 : -1);
  }
  return CollateCp1252(GetLocaleRules(LocaleID).Collator(false), &Left, 1, &Right, 1);
}

int LocaleCompareStr(std::int32_t LocaleID, const char* Left, const char* Right,
                     bool CaseInsensitive, std::uint16_t MaxLength) {
  if (LocaleID != 0) {
    return CollateCp1252(GetLocaleRules(LocaleID).Collator(CaseInsensitive), Left,
                         BoundedLength(Left, MaxLength), Right, BoundedLength(Right, MaxLength));
  }
  // The comparison stops at the first terminator of either text, so each
  // text may be given as long as the comparison can reach.
  const std::size_t left = MaxLength == 0 ? std::strlen(Left) : MaxLength;
  // One more than left, so that a longer Right shows its next byte: for "ab" and "abc", index 2
  // compares the terminator with 'c' and gives -1.
  const std::size_t right = MaxLength == 0 ? left + 1 : MaxLength;
  return StandardCompareStr(Left, left, Right, right, CaseInsensitive, MaxLength);
}

int StandardCompareStr(const char* Left, std::size_t LeftLength, const char* Right,
                       std::size_t RightLength, bool CaseInsensitive, std::size_t MaxLength) {
  // Byte order over the text and its terminator (so a prefix sorts first),
  // never past the terminator or the length of either text.
  const std::size_t limit = MaxLength == 0 ? LeftLength + 1 : MaxLength;
  for (std::size_t i = 0; i < limit; ++i) {
    char l = i < LeftLength ? Left[i] : '\0';
    char r = i < RightLength ? Right[i] : '\0';
    if (CaseInsensitive) {
      l = AsciiUpper(l);
      r = AsciiUpper(r);
    }
    if (l != r) return static_cast<std::uint8_t>(l) > static_cast<std::uint8_t>(r) ? 1 : -1;
    // Both bytes are zero here, as unequal ones have returned above.
    if (l == 0) break;
  }
  return 0;
}

void LocaleUpperCase(std::int32_t LocaleID, char* Text) {
  MapCase(LocaleID, Text, std::strlen(Text), false, true);
}
void LocaleLowerCase(std::int32_t LocaleID, char* Text) {
  MapCase(LocaleID, Text, std::strlen(Text), false, false);
}
void LocaleUpperCase(std::int32_t LocaleID, char* Text, std::size_t MaxLength) {
  MapCase(LocaleID, Text, MaxLength, true, true);
}
void LocaleLowerCase(std::int32_t LocaleID, char* Text, std::size_t MaxLength) {
  MapCase(LocaleID, Text, MaxLength, true, false);
}
// Zeros within the string do not end the mapping.
void LocaleUpperCase(std::int32_t LocaleID, std::string& Text) {
  MapCase(LocaleID, Text.data(), Text.size(), false, true);
}
void LocaleLowerCase(std::int32_t LocaleID, std::string& Text) {
  MapCase(LocaleID, Text.data(), Text.size(), false, false);
}

}  // namespace tarvel
