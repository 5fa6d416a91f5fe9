#include "engine/base/Wildcard.h"

#include <vector>

#include "engine/base/TextRoutines.h"

namespace tarvel {

int CompareMaskChar(char A, char B, const TMaskOptions& Options) {
  if (A == B) return 0;
  return CompareUserLocale(std::string(1, A), std::string(1, B), Options.CaseSensitive);
}

// MatchMask (Text from i, Mask from j) is decided by these rules, in order:
//  1. the mask rest is exactly the any-run wildcard: true;
//  2. the text rest is empty: true only when the mask rest is too;
//  3. the mask rest starts with the escape character and has 2 or more
//     characters: the next mask character must equal the text character,
//     then (i + 1, j + 2);
//  4. the mask rest starts with the any-run wildcard: (i, j + 1) or
//     (i + 1, j);
//  5. SQL style and "_": (i + 1, j + 1);
//  6. the characters must be equal, then (i + 1, j + 1).
// Every rule refers to larger positions only, so the table is filled from
// the ends backwards, one text position (row) at a time: no recursion and
// no repeated work, whatever the number of wildcards.
bool MatchMask(const std::string& Text, const std::string& Mask, const TMaskOptions& Options) {
  const std::size_t n = Text.size(), m = Mask.size();
  const char anyRun = Options.SQLStyle ? '%' : '*';
  const bool hasEscape = !Options.Escape.empty();
  const char escape = hasEscape ? Options.Escape[0] : '\0';
  // next[j] = match (i + 1, j), cur[j] = match (i, j); both have m + 2
  // entries so that j + 2 is always inside.
  std::vector<char> next(m + 2, 0), cur(m + 2, 0);
  for (std::size_t ii = n + 1; ii-- > 0;) {
    for (std::size_t jj = m + 1; jj-- > 0;) {
      bool r;
      if (jj + 1 == m && Mask[jj] == anyRun) {
        r = true;
      } else if (ii == n) {
        r = jj == m;
      } else if (jj == m) {
        r = false;
      } else if (hasEscape && Mask[jj] == escape && m - jj >= 2) {
        r = CompareMaskChar(Text[ii], Mask[jj + 1], Options) == 0 && next[jj + 2];
      } else if (Mask[jj] == anyRun) {
        r = cur[jj + 1] || next[jj];
      } else if (Options.SQLStyle && Mask[jj] == '_') {
        r = next[jj + 1];
      } else {
        r = CompareMaskChar(Text[ii], Mask[jj], Options) == 0 && next[jj + 1];
      }
      cur[jj] = r;
    }
    next.swap(cur);
  }
  return next[0];
}

bool MatchesWildcard(const std::string& Text, const std::string& Mask, bool SQLStyle,
                     bool CaseSensitive, const std::string& Escape) {
  TMaskOptions options;
  options.SQLStyle = SQLStyle;
  options.CaseSensitive = CaseSensitive;
  options.Escape = Escape;
  return MatchMask(Text, Mask, options);
}

}  // namespace tarvel
