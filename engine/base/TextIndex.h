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

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/TextRoutines.h"

namespace tarvel {

// TCharSet (TextRoutines.h): a set of byte values, bit n for byte value n.
// Tables keep their sets as texts of the member characters.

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
