// StrMatchesLike and its steps (declared in Wildcard.h).

#include <cstring>

#include "engine/base/LocaleCompare.h"
#include "engine/base/Wildcard.h"

namespace tarvel {

namespace {

// Lead bytes of a multi-byte character set. The engine's text is
// Windows-1252, a single-byte set: no byte leads a longer character.
bool IsLeadByte(char) { return false; }

}  // namespace

void NextCharPos(std::int32_t LocaleID, const char*& Position) {
  if (LocaleID == 0) {
    ++Position;
    return;
  }
  if (IsLeadByte(*Position) && Position[1] != '\0') ++Position;
  if (*Position != '\0') ++Position;
}

int CompareLikeChar(std::int32_t LocaleID, const char* TextPosition,
                    const char* PatternPosition) {
  const int r = LocaleCompareChar(LocaleID, *TextPosition, *PatternPosition);
  if (LocaleID == 0 || r != 0 || !IsLeadByte(*TextPosition)) return r;
  const char t = TextPosition[1], p = PatternPosition[1];
  if (t == '\0' && p == '\0') return 0;
  if (t == '\0') return -1;
  if (p == '\0') return 1;
  return LocaleCompareChar(LocaleID, t, p);
}

// T walks Text and P walks Pattern. One backtrack point serves every "%":
// the pattern position of the last "%" met, the text position at that
// moment, and a flag. On a mismatch after a "%", the "%" swallows one more
// text character and matching resumes after it.
//
// Bounds: T only advances over a character that is not the terminator
// (steps 6 and 7 run only while the text has characters left, and the
// restart position lies before the current one), and P only over pattern
// characters, the escape character included; so neither passes the end
// of its text, with or without a locale.
bool StrMatchesLike(std::int32_t LocaleID, const char* Text, const char* Pattern, char Escape) {
  const char* t = Text;
  const char* p = Pattern;
  const char* savedPattern = nullptr;
  const char* savedText = nullptr;
  bool backtrack = false;
  for (;;) {
    // 1. The rest of the pattern is exactly one "%" (in byte order: those
    // two bytes, without measuring the rest of the pattern each time).
    if (LocaleID == 0 ? p[0] == '%' && p[1] == '\0'
                      : LocaleCompareStr(LocaleID, p, "%", false, 0) == 0)
      return true;
    // 2. The text is used up but the pattern is not.
    if (*t == '\0' && *p != '\0') {
      if (!backtrack) return false;
      p = savedPattern;
      t = savedText;
      backtrack = false;
      NextCharPos(LocaleID, t);
      continue;
    }
    // 3. Both used up.
    if (*t == '\0' && *p == '\0') return true;
    // 4. An escape character makes the next pattern character literal.
    bool literal = false;
    if (Escape != '\0' && *p == Escape) {
      NextCharPos(LocaleID, p);
      literal = true;
    }
    // 5. "%": remember where, and go on after it.
    if (!literal && *p == '%') {
      savedPattern = p;
      savedText = t;
      NextCharPos(LocaleID, p);
      backtrack = true;
      continue;
    }
    // 6. "_": any one character.
    if (!literal && *p == '_') {
      NextCharPos(LocaleID, t);
      NextCharPos(LocaleID, p);
      continue;
    }
    // 7. One character against one character.
    if (CompareLikeChar(LocaleID, t, p) == 0) {
      NextCharPos(LocaleID, t);
      NextCharPos(LocaleID, p);
      continue;
    }
    if (!backtrack) return false;
    p = savedPattern;
    t = savedText;
    backtrack = false;
    NextCharPos(LocaleID, t);
  }
}

}  // namespace tarvel
