// Full-text word splitting and the engine object's word-list services.

#include "engine/base/TextIndex.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/LocaleStringList.h"

namespace tarvel {

// Cuts a text into words by looking up its bytes in two sets, one of separators and one of word
// characters, and gathers the words in a sorted list for a full-text index. BuildWordList clears
// the list, runs the splitter, and has its callback ask the token filter about a word before the
// list is touched. The number stored with a word is its count or its first position, never both.
// BuildWordList neither calls TextIndexFilter nor applies the stop words; those are separate steps
// for its caller. Both filters are callbacks held in the engine object, and an exception from
// either is swallowed.
const char* const kDefaultTextIndexStopWords[22] = {
    "A",  "AN", "AND",  "BE",  "FOR", "HOW",  "IN",   "IS",    "IT",  "OF",   "ON",
    "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};

namespace {

// Both ends belong to the range. The counter is wider than a byte, so a Last of 255 would still
// end the loop.
void IncludeRange(TCharSet& Set, unsigned First, unsigned Last) {
  for (unsigned c = First; c <= Last; ++c) Set.set(c);
}

}  // namespace

TCharSet DefaultTextIndexSpaceChars() {
  // Built once: every table creation asks for it.
  static const TCharSet kSet = [] {
    TCharSet set;
    IncludeRange(set, 1, 32);
    // '*' is byte 42 and '/' is 47, so this range adds six characters, '*' among them; that is why
    // the splitter needs its own rule for partial words.
    IncludeRange(set, '*', '/');  // * + , - . /
    IncludeRange(set, ':', '>');  // : ; < = >
    set.set('\\');
    set.set('`');
    return set;
  }();
  return kSet;
}

TCharSet DefaultTextIndexIncludeChars() {
  static const TCharSet kSet = [] {
    TCharSet set;
    IncludeRange(set, 'A', 'Z');
    IncludeRange(set, 'a', 'z');
    IncludeRange(set, '0', '9');
    set.set('_');
    // Byte 255 stays out of both default sets, as does byte 0, so either one inside a word
    // vanishes without splitting it.
    IncludeRange(set, 128, 254);
    return set;
  }();
  return kSet;
}

// Makes one pass with a single reused word buffer. FinishWord gets a reference to that buffer,
// which is cleared right after the call, so a callback that keeps the word must copy it.
void SplitTextIndexWords(const char* Buffer, std::int32_t BufferSize, const TCharSet& SpaceChars,
                         const TCharSet& IncludeChars, bool PartialWords, bool TrackStart,
                         const std::function<void(const std::string&, std::int32_t)>& FinishWord) {
  if (Buffer == nullptr || BufferSize <= 0) return;
  std::string word;
  word.reserve(kMaxTextIndexWordLength);
  std::int32_t start = -1;
  for (std::int32_t j = 0; j < BufferSize; ++j) {
    // Plain char may be signed; without the cast a byte above 127 would become a negative index
    // into the sets.
    const auto c = static_cast<std::uint8_t>(Buffer[j]);
    const bool wildcard = PartialWords && c == '*';
    const bool kept = wildcard || IncludeChars.test(c);
    // The separator test decides first, so a character in both sets ends the word. With
    // PartialWords the '*' escapes this: "da*ta" stays whole, otherwise it gives "da" at 0 and
    // "ta" at 3.
    const bool separator = !wildcard && SpaceChars.test(c);
    if (!separator) {
      if (kept) {
        // -1 doubles as the mark for no kept character yet, so dropped characters ahead of the
        // word do not count as its start.
        if (TrackStart && start == -1) start = j;
        if (word.size() < kMaxTextIndexWordLength) word += static_cast<char>(c);
      }
      continue;
    }
    // The word is empty after a run of separators or of dropped characters only, and then nothing
    // is reported.
    if (!word.empty()) FinishWord(word, start);
    word.clear();
    start = -1;
  }
  // A text that does not end in a separator still has its last word pending here.
  if (!word.empty()) FinishWord(word, start);
}

void TDataEngine::SetTextIndexFilterCallback(TClientData ClientData,
                                             pTextIndexFilterCallback Callback) {
  FTextIndexFilter = {ClientData, Callback};
}

// A null Callback turns the filter off again: TextIndexTokenFilter then includes the word without
// calling anything.
void TDataEngine::SetTextIndexTokenFilterCallback(TClientData ClientData,
                                                  pTextIndexTokenFilterCallback Callback) {
  FTextIndexTokenFilter = {ClientData, Callback};
}

void TDataEngine::BuildWordList(const std::string& TableName, const std::string& FieldName,
                                const char* WordBuffer, std::int32_t WordBufferSize,
                                TLocaleStringList& WordList, const TCharSet& SpaceChars,
                                const TCharSet& IncludeChars, bool Occurrences,
                                bool PartialWords) {
  WordList.Clear();
  SplitTextIndexWords(
      WordBuffer, WordBufferSize, SpaceChars, IncludeChars, PartialWords, !Occurrences,
      [&](const std::string& Word, std::int32_t Start) {
        bool include = true;
        // Asked for each occurrence, repeats included, so the filter may see the same word many
        // times in one text.
        TextIndexTokenFilter(TableName, FieldName, Word, include);
        if (!include) return;
        if (Occurrences) {
          // The list ignores duplicates: a repeated word finds its item.
          const std::int32_t index = WordList.Add(Word);
          // A new item starts from 0, so the first occurrence stores 1.
          const std::intptr_t count = WordList.Objects(index) + 1;
          WordList.PutObject(index, std::min<std::intptr_t>(count, kMaxTextIndexOccurrences));
        } else {
          std::int32_t index = 0;
          // Looking first keeps the earliest position: in "alpha beta alpha" the second alpha, at
          // 11, leaves the stored 0 alone.
          if (!WordList.Find(Word, index)) WordList.AddObject(Word, Start);
        }
      });
}

// The stop words are appended to what StopWordsList already holds, while the two character sets
// are overwritten.
void TDataEngine::GetDefaultTextIndexParams(std::vector<std::string>& StopWordsList,
                                            TCharSet& TextSpaceChars,
                                            TCharSet& TextIncludeChars) {
  StopWordsList.reserve(StopWordsList.size() + std::size(kDefaultTextIndexStopWords));
  for (const char* w : kDefaultTextIndexStopWords) StopWordsList.emplace_back(w);
  TextSpaceChars = DefaultTextIndexSpaceChars();
  TextIncludeChars = DefaultTextIndexIncludeChars();
}

TCharSet TDataEngine::GetDefaultTextIndexSpaceChars() { return DefaultTextIndexSpaceChars(); }

TCharSet TDataEngine::GetDefaultTextIndexIncludeChars() { return DefaultTextIndexIncludeChars(); }

// On return OutBuffer is either InBuffer itself or a new block that the caller must free;
// comparing the two pointers tells which. The callback's bool result is not read.
void TDataEngine::TextIndexFilter(const std::string& TableName, const std::string& FieldName,
                                  void* InBuffer, std::int32_t InBytes, void*& OutBuffer,
                                  std::int32_t& OutBytes) {
  OutBuffer = InBuffer;
  OutBytes = InBytes;
  if (!FTextIndexFilter) return;
  try {
    std::string text;
    if (InBuffer != nullptr && InBytes > 0) {
      text.assign(static_cast<const char*>(InBuffer), static_cast<std::size_t>(InBytes));
    }
    FTextIndexFilter.Callback_(FTextIndexFilter.ClientData, TableName, FieldName, text);
    // OutBytes could not hold such a length, so the unfiltered text set above stands.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;
    // An empty result still gets a block of its own, not null, with OutBytes 0.
    auto* block = new std::uint8_t[text.size()];
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    OutBuffer = block;
    OutBytes = static_cast<std::int32_t>(text.size());
  } catch (...) {
    // A failing filter leaves the text as it was.
    OutBuffer = InBuffer;
    OutBytes = InBytes;
  }
}

void TDataEngine::TextIndexTokenFilter(const std::string& TableName,
                                       const std::string& FieldName,
                                       const std::string& TextIndexToken, bool& Include) {
  Include = true;
  if (!FTextIndexTokenFilter) return;
  try {
    FTextIndexTokenFilter.Callback_(FTextIndexTokenFilter.ClientData, TableName, FieldName,
                                    TextIndexToken, Include);
  } catch (...) {
    // The callback may have cleared Include before it threw, so it is set again.
    Include = true;
  }
}

}  // namespace tarvel
