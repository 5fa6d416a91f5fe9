/*
 * Checks the mask matcher in three ways: tables of fixed cases for the two styles, a comparison
 * with a simple recursive matcher on random input, and a long text that punishes backtracking. The
 * tables go through MatchesWildcard, while the random test calls MatchMask directly with the
 * options it has drawn. Both matchers share CompareMaskChar, so the comparison tests the matching
 * rules and not the character comparison itself.
 */
#include "engine/base/Wildcard.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvel {
namespace {

TEST(MatchesWildcard, StarStyleTable) {
  struct Case {
    const char* Text;
    const char* Mask;
    bool CaseSensitive;
    bool Expected;
  } cases[] = {
      {"ABC.DAT", "*.dat", false, true},
      {"ABC.DAT", "*.dat", true, false},
      {"", "*", false, true},
      {"", "", false, true},
      {"a", "", false, false},
      {"", "a", false, false},
      {"customer", "cust*", false, true},
      {"customer", "*tom*", false, true},
      {"customer", "c*r", false, true},
      {"customer", "c*x", false, false},
      {"a%b", "a%b", false, true},   // "%" is ordinary here
      {"axb", "a%b", false, false},
      {"axb", "a_b", false, false},  // so is "_"
      {"abc", "**c", false, true},
      {"Empre001", "EMPRE00?", false, false},  // no single-character wildcard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " ~ " + c.Mask);
    EXPECT_EQ(MatchesWildcard(c.Text, c.Mask, false, c.CaseSensitive, ""), c.Expected);
  }
}

// In the last two rows the leading "%" is a wildcard and "!%" a literal percent sign: "10%"
// matches because the run takes "10" and the literal takes "%", while "10" has nothing left for
// the literal.
TEST(MatchesWildcard, SqlStyleAndEscapeTable) {
  struct Case {
    const char* Text;
    const char* Mask;
    const char* Escape;
    bool Expected;
  } cases[] = {
      {"abc", "a%", "", true},      {"abc", "a_c", "", true},    {"ac", "a_c", "", false},
      {"a*c", "a*c", "", true},     {"abc", "a*c", "", false},   {"", "%", "", true},
      {"a_c", "a!_c", "!", true},   {"abc", "a!_c", "!", false}, {"a%", "a!%", "!", true},
      {"ab", "a!%", "!", false},    {"a!", "a!", "!", true},  // last escape: ordinary
      {"ab", "a!", "!", false},     {"10%", "%!%", "!", true},   {"10", "%!%", "!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " ~ " + c.Mask);
    EXPECT_EQ(MatchesWildcard(c.Text, c.Mask, true, false, c.Escape), c.Expected);
  }
}

// The matcher's rules written as the plain recursion on strings; the
// matcher itself must give the same answers.
bool ReferenceMatch(const std::string& T, const std::string& M, const TMaskOptions& O) {
  const char any = O.SQLStyle ? '%' : '*';
  // This must precede the empty-text check: an empty text matches "*" here, but "**" falls through
  // to the next line and fails.
  if (M.size() == 1 && M[0] == any) return true;
  if (T.empty()) return M.empty();
  if (M.empty()) return false;
  // The size check leaves a lone trailing escape to the ordinary comparison at the end.
  if (!O.Escape.empty() && M[0] == O.Escape[0] && M.size() >= 2)
    return CompareMaskChar(T[0], M[1], O) == 0 && ReferenceMatch(T.substr(1), M.substr(2), O);
  // The run either ends here or takes one more character and keeps its wildcard. For "ab" against
  // "*b", ending at once fails on "a"; taking "a" leaves "b" against "*b", which succeeds.
  if (M[0] == any) return ReferenceMatch(T, M.substr(1), O) || ReferenceMatch(T.substr(1), M, O);
  if (O.SQLStyle && M[0] == '_') return ReferenceMatch(T.substr(1), M.substr(1), O);
  return CompareMaskChar(T[0], M[0], O) == 0 && ReferenceMatch(T.substr(1), M.substr(1), O);
}

TEST(MatchesWildcard, AgreesWithPlainRecursionOnRandomCases) {
  // The fixed seed repeats the same cases on every run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  // Few letters plus every special character make matches, escapes and case differences frequent
  // even in short strings.
  const std::string alphabet = "aAb*%_!";
  auto randomText = [&](int maxLen) {
    std::string s;
    // For maxLen 6 the remainder is 0 to 6, so empty texts and masks are drawn too.
    const int len = static_cast<int>(rng() % (maxLen + 1));
    for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    TMaskOptions o;
    o.SQLStyle = rng() % 2;
    o.CaseSensitive = rng() % 2;
    o.Escape = rng() % 2 ? "!" : "";
    const std::string text = randomText(6), mask = randomText(6);
    ASSERT_EQ(MatchMask(text, mask, o), ReferenceMatch(text, mask, o))
        << text << " ~ " << mask << " sql " << o.SQLStyle << " case " << o.CaseSensitive
        << " esc " << o.Escape;
  }
}

// Many wildcards against a long text that fails at the end: the plain
// recursion takes exponential time here.
TEST(MatchesWildcard, ManyWildcardsStayFast) {
  // The text has no "b", so the first mask fails however its runs are divided; the second ends in
  // a wildcard and succeeds.
  const std::string text(2000, 'a');
  EXPECT_FALSE(MatchesWildcard(text, "*a*a*a*a*a*a*a*a*a*a*a*a*b", false, true, ""));
  EXPECT_TRUE(MatchesWildcard(text, "*a*a*a*a*a*a*a*a*a*a*a*a*", false, true, ""));
}

}  // namespace
}  // namespace tarvel
