/*
 * Supplies locale data from ICU for text in Windows-1252. Windows locale identifiers are turned
 * into ICU names, from which TLocaleRules opens two collators and fills two case tables of 256
 * bytes. GetLocaleRules builds these rules at the first request for a locale and keeps them in a
 * shared registry, so later requests only look them up. CollateCp1252 widens both texts to UTF-16
 * before it hands them to a collator. The list of system locales is likewise gathered once, at its
 * first use.
 */
#include "engine/base/LocaleServices.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include "platform/os/CodePage.h"

namespace tarvel {

namespace {

// A Windows identifier of a specific locale has a sub-language (bits 10-15)
// other than 0; 0 is the language-neutral form.
bool IsSpecificLocaleID(std::uint32_t LCID) { return ((LCID & 0xFFFF) >> 10) != 0; }

// The four calls share one status: ICU functions return at once when it already holds a failure,
// so a single check after them is enough. Script and variant are not compared, and a name without
// a country matches nothing.
bool SameLanguageAndCountry(const char* Left, const char* Right) {
  char leftLanguage[ULOC_LANG_CAPACITY] = {}, rightLanguage[ULOC_LANG_CAPACITY] = {};
  char leftCountry[ULOC_COUNTRY_CAPACITY] = {}, rightCountry[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(Left, leftLanguage, sizeof(leftLanguage), &status);
  uloc_getLanguage(Right, rightLanguage, sizeof(rightLanguage), &status);
  uloc_getCountry(Left, leftCountry, sizeof(leftCountry), &status);
  uloc_getCountry(Right, rightCountry, sizeof(rightCountry), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
  return leftCountry[0] != 0 && std::strcmp(leftLanguage, rightLanguage) == 0 &&
         std::strcmp(leftCountry, rightCountry) == 0;
}

// Joins the first two letters of the language, in upper case, and the country: "es_ES" gives
// "ESES" and "fil_PH" gives "FIPH". The result is empty when the language has fewer than two
// letters; a country that can't be read is just left out.
std::string ShortNameOf(const char* ICUName) {
  char language[ULOC_LANG_CAPACITY] = {};
  char country[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(ICUName, language, sizeof(language), &status);
  if (U_FAILURE(status)) return {};
  status = U_ZERO_ERROR;
  uloc_getCountry(ICUName, country, sizeof(country), &status);
  if (U_FAILURE(status)) country[0] = 0;
  std::string result;
  for (const char* p = language; *p && result.size() < 2; ++p)
    result += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  if (result.size() < 2) return {};
  if (country[0] != 0) result += country[0];
  return result;
}

// The English name, or an empty string when it does not fit the buffer or holds a character
// outside Windows-1252. A name of exactly 256 units is accepted without a terminator, because only
// the length is used afterwards.
std::string DisplayNameOf(const char* ICUName) {
  char16_t buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = uloc_getDisplayName(ICUName, "en", reinterpret_cast<UChar*>(buffer),
                                                  256, &status);
  std::string name;
  if (U_FAILURE(status) || length <= 0 || length > 256) return {};
  if (!UnicodeToCp1252(buffer, length, name)) return {};
  return name;
}

std::vector<TSystemLocale> EnumerateSystemLocales() {
  std::vector<TSystemLocale> result;
  std::unordered_set<std::int32_t> seen;
  const std::int32_t count = uloc_countAvailable();
  for (std::int32_t i = 0; i < count; ++i) {
    const char* icuName = uloc_getAvailable(i);
    const std::uint32_t lcid = uloc_getLCID(icuName);
    if (lcid == 0 || !IsSpecificLocaleID(lcid)) continue;
    // Keeps the language and drops the sort order in the higher bits: 0x10407 becomes 0x0407.
    const auto id = static_cast<std::int32_t>(lcid & 0xFFFF);
    // Only locales of a country whose identifier leads back to the same
    // language and country (ICU gives several countries the identifier of
    // their language's main country).
    std::string back;
    if (!LocaleIDToICUName(id, back) || !SameLanguageAndCountry(icuName, back.c_str())) continue;
    // Several ICU names can share an identifier; the first in ICU's order takes it.
    if (!seen.insert(id).second) continue;
    TSystemLocale entry;
    entry.ID = id;
    entry.ICUName = icuName;
    entry.ShortName = ShortNameOf(icuName);
    entry.Name = DisplayNameOf(icuName);
    if (entry.Name.empty()) continue;
    result.push_back(std::move(entry));
  }
  return result;
}

// Returns a collator that the caller must close, or null when neither the named locale nor the
// fallback opens.
UCollator* OpenCollator(const std::string& ICUName, bool CaseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(ICUName.c_str(), &status);
  if (U_FAILURE(status)) {
    // Without this reset the second ucol_open would see the old failure and return at once.
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
  }
  if (U_FAILURE(status) || collator == nullptr) return nullptr;
  // Primary strength ignores accents; the case level brings case back for
  // the case-sensitive compare. Punctuation stays significant.
  ucol_setStrength(collator, UCOL_PRIMARY);
  ucol_setAttribute(collator, UCOL_CASE_LEVEL, CaseInsensitive ? UCOL_OFF : UCOL_ON, &status);
  ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  return collator;
}

// Keeps Char unless its other case is a single character of the code page. Upper case of 0xFF is
// U+0178, which becomes 0x9F; the sharp s, 0xDF, gives "SS" with length 2 and stays. The locale
// counts too: in Turkish the upper case of "i" is U+0130, outside the code page, so "i" stays.
std::uint8_t MapCase(const std::string& ICUName, std::uint8_t Char, bool Upper) {
  const char16_t source[1] = {Cp1252ToUnicode(Char)};
  char16_t dest[8];
  UErrorCode status = U_ZERO_ERROR;
  const auto* src = reinterpret_cast<const UChar*>(source);
  auto* dst = reinterpret_cast<UChar*>(dest);
  const std::int32_t length = Upper ? u_strToUpper(dst, 8, src, 1, ICUName.c_str(), &status)
                                    : u_strToLower(dst, 8, src, 1, ICUName.c_str(), &status);
  std::uint8_t result = Char;
  if (U_SUCCESS(status) && length == 1 && UnicodeToCp1252(dest[0], result)) return result;
  return Char;
}

// Mutex guards Rules. Entries are added but not removed, and each is held by pointer, so a
// reference to its rules stays valid when the map grows.
struct TRulesRegistry {
  std::shared_mutex Mutex;
  std::unordered_map<std::int32_t, std::unique_ptr<TLocaleRules>> Rules;
};

TRulesRegistry& Registry() {
  static TRulesRegistry registry;
  return registry;
}

}  // namespace

char16_t Cp1252ToUnicode(std::uint8_t Char) {
  // Every code point of the code page lies below 0x10000.
  return static_cast<char16_t>(os::Cp1252ToUnicode(Char));
}

// Leaves Char untouched when the code point has no counterpart; MapCase relies on this for its
// default.
bool UnicodeToCp1252(std::uint32_t CodePoint, std::uint8_t& Char) {
  const int c = os::UnicodeToCp1252(static_cast<char32_t>(CodePoint));
  if (c < 0) return false;
  Char = static_cast<std::uint8_t>(c);
  return true;
}

// On false, Result holds the characters converted before the failing one, so the caller must
// discard it.
bool UnicodeToCp1252(const char16_t* Text, std::int32_t Length, std::string& Result) {
  Result.clear();
  Result.reserve(Length);
  for (std::int32_t i = 0; i < Length; ++i) {
    std::uint8_t c;
    if (!UnicodeToCp1252(Text[i], c)) return false;  // also every surrogate
    Result += static_cast<char>(c);
  }
  return true;
}

// Returns false for zero and negative identifiers and for those ICU can't name; Name is then left
// as it was.
bool LocaleIDToICUName(std::int32_t LocaleID, std::string& Name) {
  if (LocaleID <= 0) return false;
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t length = uloc_getLocaleForLCID(static_cast<std::uint32_t>(LocaleID), buffer,
                                                    sizeof(buffer), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
    return false;
  Name.assign(buffer, length);
  return true;
}

// The static is initialized once even when several threads call first, and the vector is constant
// afterwards, so it can be read without a lock.
const std::vector<TSystemLocale>& SystemLocales() {
  static const std::vector<TSystemLocale> locales = EnumerateSystemLocales();
  return locales;
}

bool IsSystemLocaleID(std::int32_t LocaleID) {
  // The German phone-book order is installed with German (Germany).
  constexpr std::int32_t kGermanPhoneBook = 0x10407;
  // The list holds identifiers of 16 bits, so 0x10407 itself could not be found in it.
  const std::int32_t id = LocaleID == kGermanPhoneBook ? 0x0407 : LocaleID;
  for (const TSystemLocale& locale : SystemLocales())
    if (locale.ID == id) return true;
  return false;
}

// Does all the ICU work for the locale up front: afterwards mapping a byte is a table lookup. A
// collator that could not be opened stays null, which the destructor and CollateCp1252 both allow
// for.
TLocaleRules::TLocaleRules(std::int32_t LocaleID) {
  std::string icuName;
  if (!LocaleIDToICUName(LocaleID, icuName)) icuName.clear();  // root
  FCaseSensitive = OpenCollator(icuName, false);
  FCaseInsensitive = OpenCollator(icuName, true);
  for (int c = 0; c < 256; ++c) {
    FUpper[c] = MapCase(icuName, static_cast<std::uint8_t>(c), true);
    FLower[c] = MapCase(icuName, static_cast<std::uint8_t>(c), false);
  }
}

TLocaleRules::~TLocaleRules() {
  if (FCaseSensitive) ucol_close(FCaseSensitive);
  if (FCaseInsensitive) ucol_close(FCaseInsensitive);
}

// Looks under the shared lock first, so threads asking for known locales don't block one another.
// The returned reference belongs to the registry; callers must not free it.
const TLocaleRules& GetLocaleRules(std::int32_t LocaleID) {
  TRulesRegistry& registry = Registry();
  {
    std::shared_lock lock(registry.Mutex);
    auto it = registry.Rules.find(LocaleID);
    if (it != registry.Rules.end()) return *it->second;
  }
  // Built with no lock held, so lookups go on meanwhile. Two threads may build the same locale at
  // once; emplace then keeps the entry that came first, the other copy is destroyed, and both
  // threads return the kept one.
  auto rules = std::make_unique<TLocaleRules>(LocaleID);
  std::unique_lock lock(registry.Mutex);
  auto [it, inserted] = registry.Rules.emplace(LocaleID, std::move(rules));
  return *it->second;
}

// Gives -1, 0 or 1. The lengths alone bound the texts: no terminator is needed, and a zero byte is
// passed on like any other character.
int CollateCp1252(const UCollator* Collator, const char* Left, std::size_t LeftLength,
                  const char* Right, std::size_t RightLength) {
  constexpr std::size_t kStackChars = 512;
  char16_t leftStack[kStackChars], rightStack[kStackChars];
  std::u16string leftHeap, rightHeap;
  // Each byte becomes one UTF-16 unit, so the lengths carry over unchanged. Up to 512 units go to
  // the stack buffer; a longer text goes to the heap string, which is declared outside the lambda
  // because the returned pointer must outlive the call.
  auto widen = [](const char* text, std::size_t length, char16_t* stack,
                  std::u16string& heap) -> const char16_t* {
    char16_t* out = stack;
    if (length > kStackChars) {
      heap.resize(length);
      out = heap.data();
    }
    for (std::size_t i = 0; i < length; ++i)
      out[i] = Cp1252ToUnicode(static_cast<std::uint8_t>(text[i]));
    return out;
  };
  const char16_t* l = widen(Left, LeftLength, leftStack, leftHeap);
  const char16_t* r = widen(Right, RightLength, rightStack, rightHeap);
  if (Collator == nullptr) {
    // No collator could be opened: fall back to code point order.
    const std::size_t n = LeftLength < RightLength ? LeftLength : RightLength;
    // This differs from byte order: 0x80 is U+20AC and sorts after 0xE9, which is U+00E9. When one
    // text begins the other, the shorter sorts first.
    for (std::size_t i = 0; i < n; ++i)
      if (l[i] != r[i]) return l[i] < r[i] ? -1 : 1;
    return LeftLength == RightLength ? 0 : (LeftLength < RightLength ? -1 : 1);
  }
  const UCollationResult result =
      ucol_strcoll(Collator, reinterpret_cast<const UChar*>(l), static_cast<std::int32_t>(LeftLength),
                   reinterpret_cast<const UChar*>(r), static_cast<std::int32_t>(RightLength));
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

}  // namespace tarvel
