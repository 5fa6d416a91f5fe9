#pragma once
// Full-text word splitting: character sets, the defaults of a new table's
// full-text index, and the splitter behind TDataEngine::BuildWordList.
//
// The engine object's word-list operations (BuildWordList,
// GetDefaultTextIndexParams, TextIndexFilter, TextIndexTokenFilter) are
// members of TDataEngine, implemented in TextIndex.cpp.
//
// Threads: the routines keep no state between calls; callbacks run on the
// calling thread.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

// A set of the 256 single-byte characters, 32 bytes: character c is bit
// c mod 8 of byte c div 8. Stored in table headers: do not change.
struct TCharSet {
  std::array<std::uint8_t, 32> Bits{};

  bool Contains(std::uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  void Include(std::uint8_t c) { Bits[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); }
  void Exclude(std::uint8_t c) { Bits[c >> 3] &= static_cast<std::uint8_t>(~(1u << (c & 7))); }
  void IncludeRange(std::uint8_t first, std::uint8_t last) {
    for (unsigned c = first; c <= last; ++c) Include(static_cast<std::uint8_t>(c));
  }
  friend bool operator==(const TCharSet&, const TCharSet&) = default;
};
static_assert(sizeof(TCharSet) == 32);

// A word holds at most this many characters; the rest of a longer run is
// dropped and the run still counts as one word.
constexpr std::size_t kMaxTextIndexWordLength = 60;

// Occurrence counts of a word stop at this value.
constexpr std::int32_t kMaxTextIndexOccurrences = 65535;

// The 22 stop words a new table starts with, in this order.
extern const char* const kDefaultTextIndexStopWords[22];

// The space characters a new table starts with: 1 to 32 and
// * + , - . / : ; < = > \ and the grave accent.
TCharSet DefaultTextIndexSpaceChars();
// The word characters a new table starts with: A-Z, a-z, 0-9, '_' and 128
// to 254 (not 255).
TCharSet DefaultTextIndexIncludeChars();

// Splits the first BufferSize bytes of Buffer into words and calls
// FinishWord(word, start) for each, in text order (repeats included).
// Start is the 0-based position of the word's first kept character when
// TrackStart is true, else -1.
// - A separator is a character of SpaceChars, except '*' when PartialWords.
// - A kept character is one of IncludeChars, or '*' when PartialWords; it is
//   appended while the word is shorter than kMaxTextIndexWordLength.
// - Any other character is dropped without ending the word.
// A BufferSize of 0 or less (or a null Buffer) gives no words.
void SplitTextIndexWords(const char* Buffer, std::int32_t BufferSize, const TCharSet& SpaceChars,
                         const TCharSet& IncludeChars, bool PartialWords, bool TrackStart,
                         const std::function<void(const std::string&, std::int32_t)>& FinishWord);

}  // namespace tarvel
