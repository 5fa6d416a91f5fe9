/*
 * Checks two lookups of the expression code by example: whether a pattern is a plain prefix
 * followed only by wildcards, and which aggregate operator a name stands for. Each pattern case
 * carries its own wildcard and escape character.
 */
#include <gtest/gtest.h>

#include "engine/expr/BuiltinFunctions.h"
#include "engine/expr/FilterFolding.h"

namespace tarvel {
namespace {

struct TPatternCase {
  const char* Pattern;
  // An Escape of 0 means none: the pattern's length ends at its zero byte, so no character in it
  // can match.
  char Wildcard, Escape;
  bool Expected;
};

TEST(IsPrefixPattern, TrailingRunOfUnescapedWildcards) {
  // In a\%% the first wildcard is escaped and the last is not, so the pattern qualifies. In \%b%
  // the escaped wildcard is only the second character, too early to be passed over.
  const TPatternCase Cases[] = {
      {"", '*', 0, false},
      {"*", '*', 0, true},
      {"***", '*', 0, true},
      {"*a", '*', 0, false},
      {"Smi*", '*', 0, true},
      {"Smi***", '*', 0, true},
      {"Smith", '*', 0, false},
      {"a*c", '*', 0, false},
      {"a*c*", '*', 0, false},
      {"a**c", '*', 0, false},
      {"ab%", '%', '\\', true},
      {"a%c", '%', '\\', false},
      {"%", '%', '\\', true},
      {"%%", '%', '\\', true},
      // An escaped wildcard is a plain character.
      {"A\\%B%", '%', '\\', true},
      {"ab\\%", '%', '\\', false},
      {"\\%", '%', '\\', false},
      {"a\\%%", '%', '\\', true},
      // ... but one among the first two characters disqualifies the pattern.
      {"\\%b%", '%', '\\', false},
      // Without an escape character a backslash is ordinary.
      {"ab\\%", '%', 0, true},
  };
  for (const TPatternCase& C : Cases)
    EXPECT_EQ(IsPrefixPattern(C.Pattern, C.Wildcard, C.Escape), C.Expected) << C.Pattern;
}

TEST(AggregateOperatorOfName, NamesInAnyCase) {
  EXPECT_EQ(AggregateOperatorOfName("Count"), eoCOUNT);
  EXPECT_EQ(AggregateOperatorOfName("sum"), eoSUM);
  EXPECT_EQ(AggregateOperatorOfName("RunSum"), eoRUNSUM);
  EXPECT_EQ(AggregateOperatorOfName("avg"), eoAVG);
  EXPECT_EQ(AggregateOperatorOfName("STDDEV"), eoSTDDEV);
  EXPECT_EQ(AggregateOperatorOfName("Min"), eoMIN);
  EXPECT_EQ(AggregateOperatorOfName("max"), eoMAX);
  EXPECT_EQ(AggregateOperatorOfName("list"), eoLIST);
  // The whole name must match: SUMS is not taken for SUM, and unknown or empty names give
  // eoNOTDEFINED.
  EXPECT_EQ(AggregateOperatorOfName("TOTAL"), eoNOTDEFINED);
  EXPECT_EQ(AggregateOperatorOfName("SUMS"), eoNOTDEFINED);
  EXPECT_EQ(AggregateOperatorOfName(""), eoNOTDEFINED);
}

}  // namespace
}  // namespace tarvel
