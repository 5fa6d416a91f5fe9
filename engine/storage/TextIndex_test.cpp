/*
 * These tests drive the word splitter with small texts and compare the complete list of words and
 * start positions it reports. A helper turns the splitter's callbacks into that list, so a wrong
 * word, order, repeat or position fails the same comparison. The default character sets are
 * checked first, because the table of cases that follows relies on them; the last test supplies
 * its own sets and calls the splitter directly for the size limits.
 */
#include "engine/storage/TextIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

using Words = std::vector<std::pair<std::string, std::int32_t>>;

// The length comes from the string, not from a terminator, so a text with a zero byte inside
// reaches the splitter whole.
Words Split(const std::string& text, bool partial, bool trackStart = true,
            const TCharSet& space = DefaultTextIndexSpaceChars(),
            const TCharSet& include = DefaultTextIndexIncludeChars()) {
  Words out;
  SplitTextIndexWords(text.data(), static_cast<std::int32_t>(text.size()), space, include, partial,
                      trackStart,
                      [&](const std::string& w, std::int32_t start) { out.emplace_back(w, start); });
  return out;
}

TEST(TextIndexSplit, DefaultSetsHoldThePublishedCharacters) {
  const TCharSet space = DefaultTextIndexSpaceChars();
  const TCharSet include = DefaultTextIndexIncludeChars();
  int spaceCount = 0, includeCount = 0;
  for (int c = 0; c < 256; ++c) {
    spaceCount += space.Contains(static_cast<std::uint8_t>(c));
    includeCount += include.Contains(static_cast<std::uint8_t>(c));
    // The default sets must not overlap: a character in both would act as a separator and never be
    // kept.
    EXPECT_FALSE(space.Contains(static_cast<std::uint8_t>(c)) &&
                 include.Contains(static_cast<std::uint8_t>(c)))
        << c;
  }
  // Characters 1 to 32, the six from '*' to '/', the five from ':' to '>', then backslash and
  // grave accent: 45.
  EXPECT_EQ(spaceCount, 32 + 6 + 5 + 2);
  EXPECT_EQ(includeCount, 26 + 26 + 10 + 1 + 127);
  for (char c : std::string("*+,-./:;<=>\\` \t\x01")) EXPECT_TRUE(space.Contains(static_cast<std::uint8_t>(c))) << c;
  // These belong to neither set, so they vanish inside a word; the apostrophe, '!', 0 and 255 rows
  // of the next test depend on it.
  for (std::uint8_t c : {0, 33, 39, 255}) {
    EXPECT_FALSE(space.Contains(c)) << int(c);
    EXPECT_FALSE(include.Contains(c)) << int(c);
  }
  EXPECT_TRUE(include.Contains(128));
  EXPECT_TRUE(include.Contains(254));
  // Bit layout as stored: character c is bit c mod 8 of byte c div 8.
  EXPECT_EQ(include.Bits['A' / 8], 0xFE);  // 'A'..'G' of byte 8 (64..71; 64 is '@')
  EXPECT_EQ(space.Bits[0], 0xFE);          // 1..7, not 0
}

TEST(TextIndexSplit, Cases) {
  // Ten characters over the 60 limit: the excess is dropped but still counts in positions, so "y"
  // after the space starts at 71.
  const std::string seventy(70, 'x');
  struct Case {
    std::string Text;
    bool Partial;
    Words Expected;
  } cases[] = {
      {"the cat, the hat.", false, {{"the", 0}, {"cat", 4}, {"the", 9}, {"hat", 13}}},
      {"alpha beta alpha", false, {{"alpha", 0}, {"beta", 6}, {"alpha", 11}}},
      {"data*", true, {{"data*", 0}}},
      {"data*", false, {{"data", 0}}},
      {"da*ta", true, {{"da*ta", 0}}},
      {"da*ta", false, {{"da", 0}, {"ta", 3}}},
      // A character in neither set is dropped without ending the word.
      {"don't stop", false, {{"dont", 0}, {"stop", 6}}},
      // The word starts at its first kept character.
      {"  'quoted' x", false, {{"quoted", 3}, {"x", 11}}},
      {seventy + " y", false, {{std::string(60, 'x'), 0}, {"y", 71}}},
      {"caf\xE9 \xFFno", false, {{"caf\xE9", 0}, {"no", 6}}},
      {"", false, {}},
      {" ,.;", false, {}},
      {"'!'", false, {}},
      {std::string("a\0b", 3), false, {{"ab", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Split(c.Text, c.Partial), c.Expected);
  }
}

TEST(TextIndexSplit, StartIsNotTrackedForOccurrenceLists) {
  EXPECT_EQ(Split("one two", false, false), (Words{{"one", -1}, {"two", -1}}));
}

TEST(TextIndexSplit, CustomSetsAndBufferLimits) {
  TCharSet space, include;
  space.Include('|');
  include.IncludeRange('a', 'z');
  include.Include(' ');
  EXPECT_EQ(Split("ab cd|ef", false, true, space, include), (Words{{"ab cd", 0}, {"ef", 6}}));

  // A separator that is also a word character separates.
  include.Include('|');
  // Separators are tested before word characters, otherwise this would give the single word
  // "ab|cd".
  EXPECT_EQ(Split("ab|cd", false, true, space, include), (Words{{"ab", 0}, {"cd", 3}}));

  // Only the given size is read; sizes of 0 or less give nothing.
  Words out;
  auto sink = [&](const std::string& w, std::int32_t s) { out.emplace_back(w, s); };
  // The space is a word character here, so reading past the third byte would show as a longer word
  // than "abc".
  SplitTextIndexWords("abc def", 3, space, include, false, true, sink);
  SplitTextIndexWords("abc", 0, space, include, false, true, sink);
  SplitTextIndexWords("abc", -1, space, include, false, true, sink);
  // The positive size makes the null pointer alone responsible for the empty result.
  SplitTextIndexWords(nullptr, 5, space, include, false, true, sink);
  EXPECT_EQ(out, (Words{{"abc", 0}}));
}

}  // namespace
}  // namespace tarvel
