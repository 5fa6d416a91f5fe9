#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Wildcard.h"

namespace tarvel {
namespace {

// A locale with accents ignored in comparisons: Spanish (Spain).
constexpr std::int32_t kSpanish = 0x0C0A;

TEST(StrMatchesLike, ByteOrderTable) {
  struct Case {
    const char* Text;
    const char* Pattern;
    char Escape;
    bool Expected;
  } cases[] = {
      {"abc", "a%c", 0, true},    {"abd", "%bc", 0, false},   {"a_c", "a!_c", '!', true},
      {"abc", "a!_c", '!', false}, {"", "%", 0, true},        {"", "%%", 0, false},
      {"abc", "%", 0, true},      {"abc", "abc", 0, true},    {"abc", "ABC", 0, false},
      {"abc", "a_c", 0, true},    {"ac", "a_c", 0, false},    {"abc", "ab", 0, false},
      {"ab", "abc", 0, false},    {"abcbc", "%bc", 0, true},  {"aXbXc", "a%b%c", 0, true},
      {"a%", "a!%", '!', true},   {"ab", "a!%", '!', false},  {"a!", "a!!", '!', true},
      {"ab", "a!", '!', false},   {"a", "a!", '!', false},  // escape at the end
      {"mississippi", "%iss%ppi", 0, true}, {"mississippi", "%iss%ppx", 0, false},
      {"abc", "%b", 0, false},    {"xx", "_%_", 0, true},     {"x", "_%_", 0, false},
      {"", "", 0, true},          {"a", "", 0, false},        {"", "_", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " LIKE " + c.Pattern);
    EXPECT_EQ(StrMatchesLike(0, c.Text, c.Pattern, c.Escape), c.Expected);
  }
}

TEST(StrMatchesLike, LocaleIgnoresAccentsButNotCase) {
  EXPECT_TRUE(StrMatchesLike(kSpanish, "Jos\xE9", "Jose", 0));   // José
  EXPECT_FALSE(StrMatchesLike(0, "Jos\xE9", "Jose", 0));
  EXPECT_TRUE(StrMatchesLike(kSpanish, "cami\xF3n", "%mion", 0));  // camión
  EXPECT_FALSE(StrMatchesLike(kSpanish, "Jose", "jose", 0));
  EXPECT_TRUE(StrMatchesLike(kSpanish, "abc", "a%c", 0));
  EXPECT_TRUE(StrMatchesLike(kSpanish, "a_c", "a!_c", '!'));
  EXPECT_FALSE(StrMatchesLike(kSpanish, "ab", "a!", '!'));
  EXPECT_FALSE(StrMatchesLike(kSpanish, "", "%%", 0));
}

// In byte order a pattern whose only wildcard is "%" is matched by
// searching its pieces; over texts whose letters the locale orders as
// bytes do, the walk (taken with a locale) gives the same answers, its
// edge at the end of the text included.
TEST(StrMatchesLike, PercentOnlyPatternsMatchAsTheWalk) {
  std::vector<std::string> texts{""}, patterns{""};
  for (std::size_t length = 1; length <= 5; ++length) {
    const std::size_t before = patterns.size();
    for (std::size_t i = 0; i < before; ++i)
      if (patterns[i].size() == length - 1)
        for (char c : {'a', 'b', '%'}) patterns.push_back(patterns[i] + c);
  }
  for (std::size_t length = 1; length <= 4; ++length) {
    const std::size_t before = texts.size();
    for (std::size_t i = 0; i < before; ++i)
      if (texts[i].size() == length - 1)
        for (char c : {'a', 'b'}) texts.push_back(texts[i] + c);
  }
  for (const std::string& pattern : patterns)
    for (const std::string& text : texts) {
      SCOPED_TRACE("'" + text + "' LIKE '" + pattern + "'");
      EXPECT_EQ(StrMatchesLike(0, text.c_str(), pattern.c_str(), 0),
                StrMatchesLike(kSpanish, text.c_str(), pattern.c_str(), 0));
    }
}

// Matching never reads past the terminator of either text: the buffers
// below end exactly at their terminators (AddressSanitizer checks).
TEST(StrMatchesLike, StaysInsideItsTexts) {
  const char* patterns[] = {"%", "%%", "_", "%_", "a!", "!", "%a%!", "a%b%", "__%"};
  const char* texts[] = {"", "a", "ab", "a!", "ba"};
  for (const char* pattern : patterns) {
    for (const char* text : texts) {
      const std::string t(text), p(pattern);
      auto* tb = new char[t.size() + 1];
      auto* pb = new char[p.size() + 1];
      std::copy(t.c_str(), t.c_str() + t.size() + 1, tb);
      std::copy(p.c_str(), p.c_str() + p.size() + 1, pb);
      for (std::int32_t locale : {0, kSpanish}) StrMatchesLike(locale, tb, pb, '!');
      delete[] tb;
      delete[] pb;
    }
  }
}

// Texts long enough for the search to take many places at once, in
// buffers that end at their terminators: "%piece%" matches exactly when
// the text holds the piece, whatever its bytes; patterns of several
// pieces over a few letters give the walk's answers.
TEST(StrMatchesLike, PiecesInLongTextsAsFindAndTheWalkHaveThem) {
  std::mt19937 random(7);
  auto pick = [&](std::size_t Below) { return static_cast<std::size_t>(random() % Below); };
  auto terminated = [](const std::string& Text) {
    auto buffer = std::make_unique<char[]>(Text.size() + 1);
    std::copy(Text.c_str(), Text.c_str() + Text.size() + 1, buffer.get());
    return buffer;
  };
  for (int round = 0; round < 4000; ++round) {
    const bool anyBytes = round % 2 == 0;
    std::string text;
    const std::size_t length = pick(72);
    for (std::size_t i = 0; i < length; ++i) {
      char c = anyBytes ? static_cast<char>(1 + pick(255)) : static_cast<char>('a' + pick(3));
      if (c == '%' || c == '_') c = 'x';
      text += c;
    }
    // Pieces: mostly taken from the text, so that many are found.
    auto piece = [&] {
      const std::size_t size = 1 + pick(20);
      if (text.size() >= size && pick(4) != 0) return text.substr(pick(text.size() - size + 1), size);
      std::string made;
      for (std::size_t i = 0; i < size; ++i)
        made += anyBytes ? text.empty() ? 'a' : text[pick(text.size())] : static_cast<char>('a' + pick(3));
      return made;
    };
    const std::string first = piece();
    const std::string pattern =
        anyBytes ? "%" + first + "%" : "%" + first + "%" + piece() + (pick(2) != 0 ? "%" : "");
    const auto t = terminated(text);
    const auto p = terminated(pattern);
    SCOPED_TRACE("'" + text + "' LIKE '" + pattern + "'");
    if (anyBytes)
      EXPECT_EQ(StrMatchesLike(0, t.get(), p.get(), 0), text.find(first) != std::string::npos);
    else
      EXPECT_EQ(StrMatchesLike(0, t.get(), p.get(), 0), StrMatchesLike(kSpanish, t.get(), p.get(), 0));
  }
}

// A piece at every place of texts of every length up to 48 bytes, in
// buffers that end at their terminators: found wherever it is, the last
// places included, and not found where only its first or last byte is.
TEST(StrMatchesLike, PieceAtEveryPlaceOfShortTexts) {
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t size = 1; size <= 5 && size <= length; ++size) {
      const std::string piece = std::string("abcde").substr(0, size);
      const std::string pattern = "%" + piece + "%";
      for (std::size_t at = 0; at + size <= length; ++at) {
        for (int variant = 0; variant < 3; ++variant) {
          std::string text(length, 'x');
          text.replace(at, size, piece);
          // Variants 1 and 2 spoil the last or the first byte of the piece.
          if (variant == 1) text[at + size - 1] = 'y';
          if (variant == 2) text[at] = 'y';
          auto buffer = std::make_unique<char[]>(text.size() + 1);
          std::copy(text.c_str(), text.c_str() + text.size() + 1, buffer.get());
          SCOPED_TRACE("'" + text + "' LIKE '" + pattern + "'");
          EXPECT_EQ(StrMatchesLike(0, buffer.get(), pattern.c_str(), 0),
                    text.find(piece) != std::string::npos);
        }
      }
    }
  }
}

// A pattern taken apart once answers for every text as StrMatchesLike
// does: patterns and texts of up to four characters over "a", "b", "%",
// "_" and "!" (texts of up to three), with and without "!" as the escape character, in byte order
// and under a locale, one object prepared pattern after pattern.
TEST(TLikePattern, MatchesAsStrMatchesLike) {
  auto all = [](std::size_t Longest, const std::string& Letters) {
    std::vector<std::string> made{""};
    for (std::size_t i = 0; i < made.size(); ++i)
      if (made[i].size() < Longest)
        for (char c : Letters) made.push_back(made[i] + c);
    return made;
  };
  const std::vector<std::string> patterns = all(4, "ab%_!");
  const std::vector<std::string> texts = all(3, "ab%_!");
  TLikePattern prepared;
  for (std::int32_t locale : {0, kSpanish})
    for (char escape : {'\0', '!'})
      for (const std::string& pattern : patterns) {
        prepared.Prepare(locale, pattern.data(), pattern.size(), escape);
        ASSERT_TRUE(prepared.Holds(locale, pattern.data(), pattern.size(), escape));
        for (const std::string& text : texts) {
          const bool expected = StrMatchesLike(locale, text.c_str(), pattern.c_str(), escape);
          if (prepared.Matches(text.c_str(), text.size()) != expected)
            ADD_FAILURE() << "'" << text << "' LIKE '" << pattern << "' escape "
                          << static_cast<int>(escape) << " locale " << locale << ": expected "
                          << expected;
        }
      }
}

// Holds tells a prepared pattern from any other locale, escape character
// or pattern, a longer or shorter one sharing its bytes included.
TEST(TLikePattern, HoldsOnlyWhatItWasPreparedFor) {
  TLikePattern prepared;
  EXPECT_FALSE(prepared.Holds(0, "", 0, 0));
  prepared.Prepare(0, "%ab%", 4, '!');
  EXPECT_TRUE(prepared.Holds(0, "%ab%", 4, '!'));
  EXPECT_FALSE(prepared.Holds(kSpanish, "%ab%", 4, '!'));
  EXPECT_FALSE(prepared.Holds(0, "%ab%", 4, 0));
  EXPECT_FALSE(prepared.Holds(0, "%ab", 3, '!'));
  EXPECT_FALSE(prepared.Holds(0, "%ab%%", 5, '!'));
  EXPECT_FALSE(prepared.Holds(0, "%ac%", 4, '!'));
}

TEST(StrMatchesLike, NextCharPosStopsAtEndOnlyWithALocale) {
  const char text[] = "a";
  const char* p = text + 1;
  NextCharPos(kSpanish, p);
  EXPECT_EQ(p, text + 1);
  p = text;
  NextCharPos(0, p);
  EXPECT_EQ(p, text + 1);
}

}  // namespace
}  // namespace tarvel
