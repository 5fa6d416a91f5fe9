// The prefix-pattern test of filter folding.

#include <cstring>

#include "engine/expr/FilterFolding.h"

namespace tarvel {

bool IsPrefixPattern(const char* Pattern, char Wildcard, char Escape) {
  const std::size_t Length = std::strlen(Pattern);
  if (Length == 0) return false;
  const std::size_t Last = Length - 1;
  // A pattern that starts with an unescapable wildcard qualifies only when
  // it is all wildcards.
  if (Pattern[0] == Wildcard && Wildcard != Escape) {
    for (std::size_t i = 0; i < Length; ++i)
      if (Pattern[i] != Wildcard) return false;
    return true;
  }
  auto Next = [&](std::size_t From) -> std::size_t {
    for (std::size_t i = From; i < Length; ++i)
      if (Pattern[i] == Wildcard) return i;
    return Length;
  };
  auto Escaped = [&](std::size_t i) { return i >= 2 && Pattern[i - 1] == Escape; };
  std::size_t X = Next(0);
  if (X == Length) return false;
  if (X == Last) return !(X > 0 && Pattern[X - 1] == Escape);
  // Walk the wildcards: every one before the final one must be followed by
  // another wildcard or be escaped (at the third character or later).
  for (;;) {
    const bool PassedOver = Pattern[X + 1] == Wildcard || Escaped(X);
    if (!PassedOver) return false;
    X = Next(X + 1);
    if (X == Length) return false;
    if (X == Last) return X >= 2 && Pattern[X - 1] != Escape;
  }
}

}  // namespace tarvel
