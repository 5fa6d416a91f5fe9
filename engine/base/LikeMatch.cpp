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
    // The places Base .. Base + 15 whose bits Mask sets, tried in order.
    const auto block = [&](std::size_t Base, unsigned Mask) -> const char* {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Base));
      const __m128i tails =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Base + Length - 1));
      auto candidates = Mask & static_cast<unsigned>(_mm_movemask_epi8(
                                   _mm_and_si128(_mm_cmpeq_epi8(heads, first),
                                                 _mm_cmpeq_epi8(tails, last))));
      while (candidates != 0) {
        const std::size_t place = Base + static_cast<std::size_t>(__builtin_ctz(candidates));
        if (std::memcmp(Text + place + 1, Piece + 1, Length - 2) == 0) return Text + place;
        candidates &= candidates - 1;
      }
      return nullptr;
    };
    for (; at + 15 <= lastStart; at += 16)
      if (const char* found = block(at, 0xFFFFu)) return found;
    // The places left, fewer than sixteen, in one last block that ends at
    // the last place (its loads end within the text as above); the places
    // before `at` in it have been tried.
    if (at <= lastStart && lastStart >= 15) {
      const std::size_t base = lastStart - 15;
      return block(base, 0xFFFFu & ~((1u << (at - base)) - 1u));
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
// after the last must end it. Answers false, leaving Shape, when the
// pattern holds "_" or the escape character: the walk decides then.
bool TakePercentShape(const char* Pattern, std::size_t Length, char Escape,
                      TLikePattern::TPercentShape& Shape) {
  for (std::size_t i = 0; i < Length; ++i)
    if (Pattern[i] == '_' || (Escape != '\0' && Pattern[i] == Escape)) return false;
  Shape = TLikePattern::TPercentShape{};
  Shape.PatternLength = Length;
  const void* first = std::memchr(Pattern, '%', Length);
  if (first == nullptr) {
    Shape.NoPercent = true;
    return true;
  }
  Shape.FirstPercent = static_cast<std::size_t>(static_cast<const char*>(first) - Pattern);
  std::size_t last = Length - 1;
  while (Pattern[last] != '%') --last;
  Shape.LastPercent = last;
  Shape.TwoPercentsEnd = last > 0 && Pattern[last - 1] == '%';
  return true;
}

// Text holds Length bytes; nothing after them is read.
bool MatchPercentShape(const char* Pattern, const TLikePattern::TPercentShape& Shape,
                       const char* Text, std::size_t Length) {
  if (Shape.NoPercent)
    return Length == Shape.PatternLength && std::memcmp(Text, Pattern, Length) == 0;
  const std::size_t headLength = Shape.FirstPercent;
  const char* tail = Pattern + Shape.LastPercent + 1;
  const std::size_t tailLength = Shape.PatternLength - Shape.LastPercent - 1;
  if (headLength + tailLength > Length ||
      (headLength > 0 && std::memcmp(Text, Pattern, headLength) != 0) ||
      (tailLength > 0 && std::memcmp(Text + Length - tailLength, tail, tailLength) != 0))
    return false;
  // The middle pieces within the text left between head and tail.
  const char* t = Text + headLength;
  const char* end = Text + Length - tailLength;
  const char* piece = Pattern + headLength + 1;
  const char* lastPercent = Pattern + Shape.LastPercent;
  while (piece < lastPercent) {
    const char* pieceEnd = static_cast<const char*>(
        std::memchr(piece, '%', static_cast<std::size_t>(lastPercent - piece) + 1));
    const std::size_t length = static_cast<std::size_t>(pieceEnd - piece);
    if (length > 0) {
      const char* found = length <= static_cast<std::size_t>(end - t)
                              ? FindPiece(t, static_cast<std::size_t>(end - t), piece, length)
                              : nullptr;
      if (found == nullptr) return false;
      t = found + length;
    }
    piece = pieceEnd + 1;
  }
  // As the walk has it, two or more "%" that end the pattern match no text
  // once the text is used up ("" LIKE "%%" is false).
  return !(tailLength == 0 && t == end && Shape.TwoPercentsEnd);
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
  if (LocaleID == 0) {
    TLikePattern::TPercentShape shape;
    if (TakePercentShape(Pattern, std::strlen(Pattern), Escape, shape))
      return MatchPercentShape(Pattern, shape, Text, std::strlen(Text));
  }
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

bool TLikePattern::Holds(std::int32_t LocaleID, const char* Pattern, std::size_t Length,
                         char Escape) const {
  return FPrepared && LocaleID == FLocaleID && Escape == FEscape && Length == FPattern.size() &&
         std::memcmp(Pattern, FPattern.data(), Length) == 0;
}

void TLikePattern::Prepare(std::int32_t LocaleID, const char* Pattern, std::size_t Length,
                           char Escape) {
  FPattern.assign(Pattern, Length);
  FLocaleID = LocaleID;
  FEscape = Escape;
  FPercentOnly = LocaleID == 0 && TakePercentShape(FPattern.data(), Length, Escape, FShape);
  FPrepared = true;
}

bool TLikePattern::Matches(const char* Text, std::size_t Length) const {
  if (FPercentOnly) return MatchPercentShape(FPattern.data(), FShape, Text, Length);
  return StrMatchesLike(FLocaleID, Text, FPattern.c_str(), FEscape);
}

}  // namespace tarvel
