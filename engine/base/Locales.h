#pragma once
// TDataLocale: one entry of the engine's locale list.
//
// Every table carries a locale ID (the data header's LocaleID) that decides
// how its strings compare, sort and change case. The engine's list (built by
// TDataEngine::PopulateLocales) starts with the built-in "ANSI Standard"
// order, ID 0, plain byte order, followed by the host's locales sorted by
// Name. Locale IDs are Windows locale identifiers, also on this host.
//
// Character map: the 256 single-byte characters in ascending order of the
// locale. Entries 0 to 31 are the characters 0 to 31 in code order, entries
// 32 to 255 the characters 32 to 255 sorted by the locale (case matters,
// accents are ignored; characters that compare equal keep code order). So
// entry 0 is the lowest and entry 255 the highest character, and the
// successor of a character is the entry after its own. For ID 0 the map is
// the identity. Key-range code reads it directly.
//
// Threads: the entries are made by PopulateLocales and read-only afterwards;
// GetCharMap builds the map once, safely from any thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace tarvel {

class TDataEngine;

using TLocaleCharMap = std::array<std::uint8_t, 256>;

class TDataLocale {
 public:
  explicit TDataLocale(TDataEngine* Owner) : FDataEngine(Owner) {}
  TDataLocale(TDataEngine* Owner, std::int32_t ID, std::string Name, std::string ShortName)
      : FDataEngine(Owner), FID(ID), FName(std::move(Name)), FShortName(std::move(ShortName)) {}
  virtual ~TDataLocale() = default;
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  std::int32_t ID() const { return FID; }
  const std::string& Name() const { return FName; }
  const std::string& ShortName() const { return FShortName; }

  // The character map, built on the first call. The reference stays valid
  // as long as the entry.
  const TLocaleCharMap& GetCharMap();

 private:
  TDataEngine* FDataEngine;
  std::int32_t FID = 0;
  std::string FName;
  std::string FShortName;
  TLocaleCharMap FCharMap{};
  std::once_flag FCharMapBuilt;
};

// The character map of a locale ID built directly (the identity for 0).
TLocaleCharMap BuildLocaleCharMap(std::int32_t LocaleID);

// Entry of GetLocaleNames: a locale's Name with its ID.
struct TLocaleName {
  std::string Name;
  std::int32_t ID = 0;
};

// The name and short name of the built-in entry.
inline constexpr const char* kAnsiStandardName = "ANSI Standard";
inline constexpr const char* kAnsiStandardShortName = "ANSI";

}  // namespace tarvel
