// The engine's locale list, character maps and locale formats.

#include "engine/base/Locales.h"

#include <algorithm>
#include <memory>

#include "engine/base/DataEngine.h"
#include "platform/os/FormatSettings.h"
#include "engine/base/LocaleServices.h"
#include "engine/base/LocaleSettings.h"

namespace tarvel {

namespace {

constexpr std::int32_t kGermanGermany = 0x0407;
// The low 16 bits are the language of German (Germany), 0x0407, and the 1 above them is the sort
// order, so the two IDs differ only in bit 16.
constexpr std::int32_t kGermanPhoneBook = 0x10407;  // German, sort order 1

// The static is filled on the first call and lives until the program ends, so GetLocaleCharMap can
// hand out a reference to it even when the list is empty.
const TLocaleCharMap& IdentityCharMap() {
  static const TLocaleCharMap map = [] {
    TLocaleCharMap m;
    for (int i = 0; i < 256; ++i) m[i] = static_cast<std::uint8_t>(i);
    return m;
  }();
  return map;
}

// Case-insensitive equality of two locale names (Windows-1252 letters with
// their accents).
bool SameName(const std::string& Left, const std::string& Right) {
  // Each character is one byte and is mapped to one byte, so names of different length cannot
  // match.
  if (Left.size() != Right.size()) return false;
  // The upper-case table is the one of US English whatever the user's locale, so a name matches
  // the same way on each host. The casts below keep letters from 0x80 up from becoming negative
  // indexes where char is signed.
  const auto& upper = GetLocaleRules(0x0409).UpperMap();
  for (std::size_t i = 0; i < Left.size(); ++i) {
    if (upper[static_cast<std::uint8_t>(Left[i])] != upper[static_cast<std::uint8_t>(Right[i])])
      return false;
  }
  return true;
}

// The whole record but the two-digit year window and the user's language,
// which are the process's own settings and no locale's.
void CopyFormats(TFormatSettings& Target, const TFormatSettings& Source) {
  // Both values are taken out before the whole-record assignment overwrites them and put back
  // after it. A field added to the record is therefore copied unless it is saved here too.
  const std::int32_t window = Target.TwoDigitYearCenturyWindow;
  std::string language = std::move(Target.LocaleName);
  Target = Source;
  Target.TwoDigitYearCenturyWindow = window;
  Target.LocaleName = std::move(language);
}

}  // namespace

TLocaleCharMap BuildLocaleCharMap(std::int32_t LocaleID) {
  if (LocaleID == 0) return IdentityCharMap();
  std::array<std::uint8_t, 224> chars;
  for (int i = 0; i < 224; ++i) chars[i] = static_cast<std::uint8_t>(32 + i);
  const UCollator* collator = GetLocaleRules(LocaleID).Collator(false);
  // Stable, so characters that compare equal keep code order.
  std::stable_sort(chars.begin(), chars.end(), [collator](std::uint8_t a, std::uint8_t b) {
    // Each character is compared as a text of length one, since the collator orders strings and
    // not single bytes.
    const char l = static_cast<char>(a), r = static_cast<char>(b);
    return CollateCp1252(collator, &l, 1, &r, 1) < 0;
  });
  TLocaleCharMap map;
  // The control characters never enter the sort, so sorted character n of the 224 lands in entry
  // 32 + n.
  for (int i = 0; i < 32; ++i) map[i] = static_cast<std::uint8_t>(i);
  std::copy(chars.begin(), chars.end(), map.begin() + 32);
  return map;
}

const TLocaleCharMap& TDataLocale::GetCharMap() {
  // Threads that arrive during the build wait for it, so none sees a half-filled map.
  std::call_once(FCharMapBuilt, [this] { FCharMap = BuildLocaleCharMap(FID); });
  return FCharMap;
}

void TDataEngine::PopulateLocales() {
  std::lock_guard lock(FLocaleSection);
  // Clearing first keeps a second call from doubling the entries. It also destroys the old ones,
  // which ends the life of references got from their GetCharMap.
  FLocaleList.clear();
  for (const TSystemLocale& locale : SystemLocales()) {
    if (locale.ShortName.empty()) continue;
    FLocaleList.push_back(
        std::make_unique<TDataLocale>(this, locale.ID, locale.Name, locale.ShortName));
    if (locale.ID == kGermanGermany) {
      FLocaleList.push_back(std::make_unique<TDataLocale>(this, kGermanPhoneBook,
                                                          "German (German Phone Book)", "DEP"));
    }
  }
  // By Name in the case-sensitive order of the user's locale.
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(nullptr, &status);
  if (U_FAILURE(status)) collator = nullptr;
  // The comparison borrows the collator, so it is closed only after the sort.
  std::stable_sort(FLocaleList.begin(), FLocaleList.end(),
                   [collator](const std::unique_ptr<TDataLocale>& a,
                              const std::unique_ptr<TDataLocale>& b) {
                     return CollateCp1252(collator, a->Name().data(), a->Name().size(),
                                          b->Name().data(), b->Name().size()) < 0;
                   });
  if (collator) ucol_close(collator);
  // Added after the sort so that it stays first whatever its name; GetLocaleCharMap relies on the
  // front entry having ID 0.
  FLocaleList.insert(FLocaleList.begin(), std::make_unique<TDataLocale>(
                                              this, 0, kAnsiStandardName, kAnsiStandardShortName));
}

void TDataEngine::ClearLocales() {
  std::lock_guard lock(FLocaleSection);
  FLocaleList.clear();
}

// Asks the host and not the list, so the answer does not depend on PopulateLocales having run.
bool TDataEngine::IsValidLocale(std::int32_t LocaleID) const {
  return LocaleID == 0 || IsSystemLocaleID(LocaleID);
}

bool TDataEngine::IsValidLocaleConstant(const std::string& LocaleConstant) const {
  for (const auto& locale : FLocaleList)
    if (SameName(locale->Name(), LocaleConstant)) return true;
  return false;
}

// 0 is both the ID of "ANSI Standard" and the answer for an unknown name; IsValidLocaleConstant
// tells the two apart.
std::int32_t TDataEngine::ConvertLocaleConstantToID(const std::string& LocaleConstant) const {
  for (const auto& locale : FLocaleList)
    if (SameName(locale->Name(), LocaleConstant)) return locale->ID();
  return 0;
}

std::string TDataEngine::ConvertIDToLocaleConstant(std::int32_t LocaleID) const {
  for (const auto& locale : FLocaleList)
    if (locale->ID() == LocaleID) return locale->Name();
  return {};
}

// An ID not in the list gets the front entry's map, which is the identity. The reference ends with
// the entry at the next PopulateLocales or ClearLocales.
const std::array<std::uint8_t, 256>& TDataEngine::GetLocaleCharMap(std::int32_t LocaleID) const {
  for (const auto& locale : FLocaleList)
    if (locale->ID() == LocaleID) return locale->GetCharMap();
  if (!FLocaleList.empty()) return FLocaleList.front()->GetCharMap();
  return IdentityCharMap();
}

void TDataEngine::GetLocaleNames(std::vector<TLocaleName>& List) const {
  List.clear();
  for (const auto& locale : FLocaleList) List.push_back({locale->Name(), locale->ID()});
}

// Replaces the whole record, including the year window and LocaleName that the two methods below
// leave alone.
void TDataEngine::GetDefaultLocaleSettings(std::int32_t LocaleID,
                                           TLocaleSettings& LocaleSettings) const {
  LocaleSettings = DefaultLocaleSettings(LocaleID);
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& LocaleSettings) const {
  CopyFormats(LocaleSettings, GetFormatSettings());
}

// Changes the formats of the whole process. A caller that switches them for a while saves them
// with GetLocaleSettings first and sets them back.
void TDataEngine::SetLocaleSettings(const TLocaleSettings& NewLocaleSettings) {
  CopyFormats(GetFormatSettings(), NewLocaleSettings);
}

}  // namespace tarvel
