/*
 * Tests the word splitter on its own and then the engine's word-list services built on it. The
 * first half collects the splitter's callbacks as pairs of word and start, in text order. The
 * second half runs BuildWordList through a fixture and compares the whole list, in the list's own
 * order, with the number stored beside each word. The filter tests install callbacks whose client
 * data steers them, including into throwing, to check that the engine falls back to the unfiltered
 * result.
 */
#include "engine/base/TextIndex.h"

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/LocaleStringList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

using Words = std::vector<std::pair<std::string, std::int32_t>>;

// The pairs copy the word, as the splitter reuses its buffer between calls.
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
    spaceCount += space.test(c);
    includeCount += include.test(c);
    // With no overlap, the counts below add up: 45 separators and 190 word characters leave 21
    // byte values in neither set.
    EXPECT_FALSE(space.test(c) && include.test(c)) << c;
  }
  // 1 to 32, then '*' to '/', then ':' to '>', then the backslash and the grave accent.
  EXPECT_EQ(spaceCount, 32 + 6 + 5 + 2);
  // Upper case, lower case, digits, the underscore, and 128 to 254.
  EXPECT_EQ(includeCount, 26 + 26 + 10 + 1 + 127);
  for (char c : std::string("*+,-./:;<=>\\` \t\x01")) {
    EXPECT_TRUE(space.test(static_cast<std::uint8_t>(c))) << c;
  }
  // 33 and 39 are the exclamation mark and the apostrophe, which the cases below use as characters
  // that are dropped.
  for (int c : {0, 33, 39, 255}) {
    EXPECT_FALSE(space.test(c)) << c;
    EXPECT_FALSE(include.test(c)) << c;
  }
  EXPECT_TRUE(include.test(128));
  EXPECT_TRUE(include.test(254));
}

// Starts count bytes of the buffer, not kept characters: after seventy x and a blank, y is at 71
// although the word before it was cut to 60. In the text with byte 255, that byte sits at 5 and is
// dropped, so "no" starts at 6. The text with a zero byte passes its length of 3 explicitly, since
// the literal alone would end at that byte.
TEST(TextIndexSplit, Cases) {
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
    // Names the text in a failure message, as the cases share one expectation.
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Split(c.Text, c.Partial), c.Expected);
  }
}

TEST(TextIndexSplit, StartIsNotTrackedForOccurrenceLists) {
  // -1 is passed on as the start even though both words were found.
  EXPECT_EQ(Split("one two", false, false), (Words{{"one", -1}, {"two", -1}}));
}

TEST(TextIndexSplit, CustomSetsAndBufferLimits) {
  TCharSet space, include;
  space.set('|');
  for (int c = 'a'; c <= 'z'; ++c) include.set(c);
  // The blank is a word character here and not a separator, so "ab cd" is one word and only '|'
  // splits.
  include.set(' ');
  EXPECT_EQ(Split("ab cd|ef", false, true, space, include), (Words{{"ab cd", 0}, {"ef", 6}}));

  // A separator that is also a word character separates.
  include.set('|');
  EXPECT_EQ(Split("ab|cd", false, true, space, include), (Words{{"ab", 0}, {"cd", 3}}));

  // Only the given size is read; sizes of 0 or less give nothing.
  Words out;
  auto sink = [&](const std::string& w, std::int32_t s) { out.emplace_back(w, s); };
  // Stops inside the literal, right after "abc"; the word is reported because the buffer ends, not
  // because a separator follows.
  SplitTextIndexWords("abc def", 3, space, include, false, true, sink);
  SplitTextIndexWords("abc", 0, space, include, false, true, sink);
  SplitTextIndexWords("abc", -1, space, include, false, true, sink);
  SplitTextIndexWords(nullptr, 5, space, include, false, true, sink);
  // The four calls share one sink, so a word from any of the last three would show up as an extra
  // entry.
  EXPECT_EQ(out, (Words{{"abc", 0}}));
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

using Listed = std::vector<std::pair<std::string, std::intptr_t>>;

// Reads the items in the list's order, so expected values are written sorted and not as the words
// appear in the text.
Listed Contents(const TLocaleStringList& list) {
  Listed out;
  for (std::int32_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i], list.Objects(i));
  return out;
}

// The test framework makes a new fixture for each test, so filters set in one do not reach
// another. Within a test the engine and the list carry over from one Build to the next.
struct WordListFixture : testing::Test {
  TDataEngine Engine;
  TLocaleStringList List;

  // The second value of each pair is a count when occurrences is true and a 0-based position when
  // it is false.
  Listed Build(const std::string& text, bool occurrences, bool partial = false) {
    Engine.BuildWordList("Customers", "Notes", text.data(), static_cast<std::int32_t>(text.size()),
                         List, Engine.GetDefaultTextIndexSpaceChars(),
                         Engine.GetDefaultTextIndexIncludeChars(), occurrences, partial);
    return Contents(List);
  }
};

TEST_F(WordListFixture, OccurrencesAndFirstPositions) {
  EXPECT_EQ(Build("the cat, the hat.", true), (Listed{{"cat", 1}, {"hat", 1}, {"the", 2}}));
  EXPECT_EQ(Build("alpha beta alpha", false), (Listed{{"alpha", 0}, {"beta", 6}}));
  // Words that differ only in case are one word under the list's order; the
  // first spelling is kept.
  EXPECT_EQ(Build("Word word WORD", true), (Listed{{"Word", 3}}));
  // Word stands at 2 and word at 7; the later one finds the same item, so 2 stays. The list order
  // puts x last although it comes first in the text.
  EXPECT_EQ(Build("x Word word", false), (Listed{{"Word", 2}, {"x", 0}}));
  EXPECT_EQ(Build("data*", false, true), (Listed{{"data*", 0}}));
  EXPECT_EQ(Build("data*", false, false), (Listed{{"data", 0}}));
  // The ten characters past the limit do not form a second word, so the count is 1.
  EXPECT_EQ(Build(std::string(70, 'q'), true), (Listed{{std::string(60, 'q'), 1}}));
}

TEST_F(WordListFixture, ListIsClearedFirstAndEmptyInputGivesNothing) {
  // Fills the list first, so that words left over would show in the next result.
  Build("one two", true);
  EXPECT_EQ(Build("", true), Listed{});
  Engine.BuildWordList("T", "F", "abc", -3, List, Engine.GetDefaultTextIndexSpaceChars(),
                       Engine.GetDefaultTextIndexIncludeChars(), true, false);
  EXPECT_EQ(List.Count(), 0);
}

TEST_F(WordListFixture, OccurrenceCountStopsAt65535) {
  std::string text;
  // Five words more than the limit, so a count that went on or wrapped round would differ from
  // 65535.
  for (int i = 0; i < 65540; ++i) text += "ab ";
  EXPECT_EQ(Build(text, true), (Listed{{"ab", 65535}}));
}

// Reaches the callback as its client data: it records the calls and also tells the callback what
// to do.
struct FilterLog {
  std::vector<std::string> Seen;
  std::string Excluded;
  bool Raise = false;
};

bool TokenFilter(TClientData data, const std::string& table, const std::string& field,
                 const std::string& token, bool& include) {
  auto* log = static_cast<FilterLog*>(data);
  log->Seen.push_back(table + "." + field + ":" + token);
  // The token is logged before the throw, and include has not been assigned yet.
  if (log->Raise) throw std::runtime_error("token filter failed");
  include = token != log->Excluded;
  return true;
}

TEST_F(WordListFixture, TokenFilterExcludesOneWordAndARaisingFilterIncludesAll) {
  FilterLog log;
  log.Excluded = "hat";
  Engine.SetTextIndexTokenFilterCallback(&log, TokenFilter);
  EXPECT_EQ(Build("the cat, the hat.", true), (Listed{{"cat", 1}, {"the", 2}}));
  // "the" is listed twice because the filter is asked per occurrence, and "hat" is listed although
  // it was then refused.
  EXPECT_EQ(log.Seen, (std::vector<std::string>{"Customers.Notes:the", "Customers.Notes:cat",
                                                "Customers.Notes:the", "Customers.Notes:hat"}));
  // Excluded is still "hat", yet the word comes back, because a filter that throws counts as
  // including the word.
  log.Raise = true;
  EXPECT_EQ(Build("the cat, the hat.", true), (Listed{{"cat", 1}, {"hat", 1}, {"the", 2}}));

  // Starts as false, so the check below shows that the call itself sets it.
  bool include = false;
  Engine.SetTextIndexTokenFilterCallback(nullptr, nullptr);
  Engine.TextIndexTokenFilter("T", "F", "word", include);
  EXPECT_TRUE(include);
}

// Here client data is only a switch: any non-null pointer makes the filter throw. The added "!"
// makes the result longer than the input, so it cannot fit the input's three bytes.
bool UpperFilter(TClientData data, const std::string&, const std::string&, std::string& text) {
  if (data != nullptr) throw std::runtime_error("text filter failed");
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  text += "!";
  return true;
}

TEST_F(WordListFixture, TextFilter) {
  char text[] = "abc";
  void* out = nullptr;
  std::int32_t outBytes = 0;

  // No filter is set yet, so the input buffer itself comes back and there is nothing to free.
  Engine.TextIndexFilter("T", "F", text, 3, out, outBytes);
  EXPECT_EQ(out, static_cast<void*>(text));
  EXPECT_EQ(outBytes, 3);

  Engine.SetTextIndexFilterCallback(nullptr, UpperFilter);
  Engine.TextIndexFilter("T", "F", text, 3, out, outBytes);
  // Must stop the test on failure: going on would hand the local array to FreeBuffer.
  ASSERT_NE(out, static_cast<void*>(text));
  EXPECT_EQ(std::string(static_cast<char*>(out), static_cast<std::size_t>(outBytes)), "ABC!");
  FreeBuffer(out);

  // Only the address matters, not the value.
  int raise = 1;
  Engine.SetTextIndexFilterCallback(&raise, UpperFilter);
  Engine.TextIndexFilter("T", "F", text, 3, out, outBytes);
  // out still held the freed block before this call, so the failing filter must have put the input
  // pointer back.
  EXPECT_EQ(out, static_cast<void*>(text));
  EXPECT_EQ(outBytes, 3);
}

TEST_F(WordListFixture, DefaultParams) {
  std::vector<std::string> stopWords{"KEEP"};
  TCharSet space, include;
  Engine.GetDefaultTextIndexParams(stopWords, space, include);
  // The one entry already there plus the 22 defaults, which follow it in their own order.
  ASSERT_EQ(stopWords.size(), 23u);
  EXPECT_EQ(stopWords[0], "KEEP");
  EXPECT_EQ(stopWords[1], "A");
  EXPECT_EQ(stopWords[22], "WILL");
  EXPECT_EQ(space, DefaultTextIndexSpaceChars());
  EXPECT_EQ(include, DefaultTextIndexIncludeChars());
}

}  // namespace
}  // namespace tarvel
