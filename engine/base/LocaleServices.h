#pragma once
// The host's locale services behind the engine's locale IDs (internal to the
// locale units: Locales.cpp, LocaleCompare.cpp, LocaleSettings.cpp).
//
// Locale IDs are Windows locale identifiers (tables store them); ICU serves
// them: an ID becomes an ICU locale through uloc_getLocaleForLCID, and the
// "installed" locales are ICU's available locales that have a Windows
// identifier of a specific (not language-neutral) locale. Engine text is
// Windows-1252: every character is mapped to its Unicode code point before
// ICU sees it, so one byte is always one UTF-16 unit.
//
// Threads: everything here may be called from any thread. The rules of a
// locale are made on first use and live until the process ends.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <unicode/ucol.h>

namespace tarvel {

// The Unicode code point of a Windows-1252 byte (the five undefined bytes
// map to the C1 controls of the same value, as the host code page does).
char16_t Cp1252ToUnicode(std::uint8_t Char);
// The Windows-1252 byte of a code point; false when it has none.
bool UnicodeToCp1252(std::uint32_t CodePoint, std::uint8_t& Char);
// Converts UTF-16 text; false when a character has no Windows-1252 form.
bool UnicodeToCp1252(const char16_t* Text, std::int32_t Length, std::string& Result);

// The ICU locale name of a locale ID; false for IDs the host cannot map
// (and for 0, the engine's own byte order).
bool LocaleIDToICUName(std::int32_t LocaleID, std::string& Name);

// One locale of the host, in the order the host enumerates them.
struct TSystemLocale {
  std::int32_t ID = 0;
  std::string ICUName;
  std::string Name;       // the full language name, e.g. "German (Germany)"
  std::string ShortName;  // the abbreviated language name, e.g. "DED"
};
// Built once, on the first call.
const std::vector<TSystemLocale>& SystemLocales();
// True when the host has the locale installed (0 is not a host locale).
bool IsSystemLocaleID(std::int32_t LocaleID);

// Collators and case maps of one locale. Collators compare with non-spacing
// marks ignored and punctuation significant (string sort); the case-sensitive
// one keeps case as a level of its own.
class TLocaleRules {
 public:
  explicit TLocaleRules(std::int32_t LocaleID);
  ~TLocaleRules();
  TLocaleRules(const TLocaleRules&) = delete;
  TLocaleRules& operator=(const TLocaleRules&) = delete;

  const UCollator* Collator(bool CaseInsensitive) const {
    return CaseInsensitive ? FCaseInsensitive : FCaseSensitive;
  }
  // Upper- and lower-case forms of each Windows-1252 byte under the locale;
  // a character whose case form is not one Windows-1252 character keeps its
  // byte, so mapping never changes a text's length.
  const std::array<std::uint8_t, 256>& UpperMap() const { return FUpper; }
  const std::array<std::uint8_t, 256>& LowerMap() const { return FLower; }

 private:
  UCollator* FCaseSensitive = nullptr;
  UCollator* FCaseInsensitive = nullptr;
  std::array<std::uint8_t, 256> FUpper{};
  std::array<std::uint8_t, 256> FLower{};
};

// The rules of a locale ID, made on first use. An ID the host cannot map
// gets the root (language-neutral) collation and case maps.
// REQUIRES: LocaleID != 0 (locale 0 is plain byte order, handled by callers).
const TLocaleRules& GetLocaleRules(std::int32_t LocaleID);

// Compares two Windows-1252 texts with a collator: -1, 0 or 1.
int CollateCp1252(const UCollator* Collator, const char* Left, std::size_t LeftLength,
                  const char* Right, std::size_t RightLength);

}  // namespace tarvel
