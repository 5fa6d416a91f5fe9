// StrMatchesLike and its steps (declared in Wildcard.h).

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/LocaleCompare.h"
#include "engine/base/Wildcard.h"

namespace tarvel {

namespace {

// Lead bytes of a multi-byte character set. The engine's text is
// Windows-1252, a single-byte set: no byte leads a longer character.
bool IsLeadByte(char) { return false; }

// The first place in Text (TextLength bytes) where the Length bytes of
// Piece occur, or null. A short text is searched faster so than by memmem,
// which first builds a table from the piece on every call.
// REQUIRES: 1 <= Length <= TextLength.
const char* FindPiece(const char* Text, std::size_t TextLength, const char* Piece,
                      std::size_t Length) {
  const std::size_t lastStart = TextLength - Length;
  std::size_t at = 0;
#if defined(__SSE2__)
  if (Length >= 2) {
    // Sixteen places at a time: those whose first and last bytes are the
    // piece's are compared whole. Both loads of a block end within the
    // text: the second ends at byte at + 15 + Length - 1 <= lastStart +
    // Length - 1 = TextLength - 1.
    const __m128i first = _mm_set1_epi8(Piece[0]);
    const __m128i last = _mm_set1_epi8(Piece[Length - 1]);
    for (; at + 15 <= lastStart; at += 16) {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + at));
      const __m128i tails =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + at + Length - 1));
      auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
      while (candidates != 0) {
        const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(candidates));
        if (std::memcmp(Text + place + 1, Piece + 1, Length - 2) == 0) return Text + place;
        candidates &= candidates - 1;
      }
    }
  }
#endif
  for (; at <= lastStart; ++at)
    if (Text[at] == Piece[0] && std::memcmp(Text + at + 1, Piece + 1, Length - 1) == 0)
      return Text + at;
  return nullptr;
}

// Byte order and a pattern whose only wildcard is "%": the pieces between
// the "%" are found in the text from left to right, each as early as it
// occurs (a later place would only leave less text for the pieces after
// it); the piece before the first "%" must begin the text and the piece
// after the last must end it. Answers false, leaving Match, when the
// pattern holds "_" or the escape character: the walk decides then.
bool MatchPercentOnly(const char* Text, const char* Pattern, char Escape, bool& Match) {
  for (const char* p = Pattern; *p != '\0'; ++p)
    if (*p == '_' || (Escape != '\0' && *p == Escape)) return false;
  const char* firstPercent = std::strchr(Pattern, '%');
  if (firstPercent == nullptr) {
    Match = std::strcmp(Text, Pattern) == 0;
    return true;
  }
  const std::size_t textLength = std::strlen(Text);
  const char* lastPercent = std::strrchr(Pattern, '%');
  const std::size_t headLength = static_cast<std::size_t>(firstPercent - Pattern);
  const char* tail = lastPercent + 1;
  const std::size_t tailLength = std::strlen(tail);
  if (headLength + tailLength > textLength || std::memcmp(Text, Pattern, headLength) != 0 ||
      std::memcmp(Text + textLength - tailLength, tail, tailLength) != 0) {
    Match = false;
    return true;
  }
  // The middle pieces within the text left between head and tail.
  const char* t = Text + headLength;
  const char* end = Text + textLength - tailLength;
  const char* piece = firstPercent + 1;
  while (piece < lastPercent) {
    const char* pieceEnd = std::strchr(piece, '%');
    const std::size_t length = static_cast<std::size_t>(pieceEnd - piece);
    if (length > 0) {
      const char* found = length <= static_cast<std::size_t>(end - t)
                              ? FindPiece(t, static_cast<std::size_t>(end - t), piece, length)
                              : nullptr;
      if (found == nullptr) {
        Match = false;
        return true;
      }
      t = found + length;
    }
    piece = pieceEnd + 1;
  }
  // As the walk has it, two or more "%" that end the pattern match no text
  // once the text is used up ("" LIKE "%%" is false).
  Match = !(tailLength == 0 && t == end && lastPercent > Pattern && lastPercent[-1] == '%');
  return true;
}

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
  bool match = false;
  if (LocaleID == 0 && MatchPercentOnly(Text, Pattern, Escape, match)) return match;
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
