/*
 * Converts, cuts, searches and compares texts held either as std::string or as zero-terminated
 * buffers of the caller, with number, bit and heap buffer helpers beside them. Many routines are
 * thin layers over one worker: SplitToStrings drains its text through CutFirstPart, the buffer
 * writers StrLeft, StrRight and StrReplaceAll end in CopyCut, and CompareTextInsensitive goes
 * through CompareUserLocale. The locale compare and the sort key take their collator from
 * UserCollator, which keeps it for the life of the thread; that cache is the state kept between
 * calls. The validity tests run the matching conversion and drop its value.
 */
#include "engine/base/TextRoutines.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/AnsiLiterals.h"
#include "engine/base/CollationKey.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/CodePage.h"

namespace tarvel {

// ---- counted strings ---------------------------------------------------------

std::string PadLeft(const std::string& Text, std::int32_t Length, char Char) {
  // The signed compare comes first: a negative Length returns here, and the unsigned subtraction
  // below cannot wrap.
  if (Length <= static_cast<std::int32_t>(Text.size())) return Text;
  return std::string(static_cast<std::size_t>(Length) - Text.size(), Char) + Text;
}

std::string PadRight(const std::string& Text, std::int32_t Length, char Char) {
  if (Length <= static_cast<std::int32_t>(Text.size())) return Text;
  return Text + std::string(static_cast<std::size_t>(Length) - Text.size(), Char);
}

std::string RepeatStr(const std::string& Text, std::int32_t Count) {
  std::string result;
  // A negative Count must stop here, as its conversion to size_t in the reserve would ask for an
  // enormous block.
  if (Count <= 0) return result;
  result.reserve(Text.size() * static_cast<std::size_t>(Count));
  for (std::int32_t i = 0; i < Count; ++i) result += Text;
  return result;
}

std::string LeftPart(const std::string& Text, std::int32_t Count) {
  // A negative Count converted to size_t would be huge, and substr would then return the whole
  // text instead of nothing.
  if (Count <= 0) return {};
  return Text.substr(0, static_cast<std::size_t>(Count));
}

std::string RightPart(const std::string& Text, std::int32_t Count) {
  if (Count <= 0) return {};
  const std::size_t n = static_cast<std::size_t>(Count);
  // The size test guards the subtraction, which is unsigned and would wrap for n above the text's
  // length.
  return n >= Text.size() ? Text : Text.substr(Text.size() - n);
}

std::string MidPart(const std::string& Text, std::int32_t Position, std::int32_t Count) {
  // A Position below 1 moves to 1 without shortening Count: MidPart("abc", -1, 2) gives "ab".
  if (Position < 1) Position = 1;
  // Position is at least 1 by now, so the cast keeps its value. Substr throws for a start beyond
  // the end, so such positions leave here.
  if (Count <= 0 || static_cast<std::size_t>(Position) > Text.size()) return {};
  return Text.substr(static_cast<std::size_t>(Position) - 1, static_cast<std::size_t>(Count));
}

std::int32_t PosStr(const std::string& Sub, const std::string& Text) {
  if (Sub.empty()) return 0;
  const std::size_t at = Text.find(Sub);
  // npos is tested before the 0-based index becomes 1-based, which leaves 0 free to mean "absent".
  return at == std::string::npos ? 0 : static_cast<std::int32_t>(at) + 1;
}

std::int32_t LastPos(const std::string& Sub, const std::string& Text) {
  if (Sub.empty()) return 0;
  // The position is still counted from the start of the text: "cd" in "abcdcd" is found at index 4
  // and returned as 5.
  const std::size_t at = Text.rfind(Sub);
  return at == std::string::npos ? 0 : static_cast<std::int32_t>(at) + 1;
}

std::string CutFirstPart(std::string& Text, const std::string& Separator) {
  // An empty Separator would be found at index 0 and cut nothing, so SplitToStrings would loop
  // forever. Treating it as not found takes the whole text instead.
  const std::size_t at = Separator.empty() ? std::string::npos : Text.find(Separator);
  std::string part;
  if (at == std::string::npos) {
    // The swap hands the characters over without copying them.
    part.swap(Text);
    Text.clear();
  } else {
    // The part is copied before the erase, which removes both it and the separator: "a=b=c" gives
    // "a" and leaves "b=c".
    part = Text.substr(0, at);
    Text.erase(0, at + Separator.size());
  }
  return part;
}

// Text is taken by value because CutFirstPart consumes it. Each pass removes at least a separator
// or the whole rest, so the loop ends. A trailing separator leaves an empty rest, which ends the
// loop without adding a last empty part.
void SplitToStrings(std::string Text, const std::string& Separator,
                    std::vector<std::string>& List) {
  List.clear();
  while (!Text.empty()) List.push_back(CutFirstPart(Text, Separator));
}

// Line breaks are dropped, with no space put in their place, so words on two lines run together.
std::string RemoveLineBreaks(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (char c : Text)
    if (c != '\r' && c != '\n') result += c;
  return result;
}

std::string UndoubleQuotes(char QuoteChar, const std::string& Text) {
  auto isQuote = [QuoteChar](char c) {
    if (QuoteChar == '"' || QuoteChar == '\'') return c == QuoteChar;
    return c == '"' || c == '\'';
  };
  std::string result = Text;
  // i is the count of characters still to be looked at; the pair under test is at i - 2 and i - 1.
  std::size_t i = result.size();
  while (i >= 2) {
    // Both characters must be the same kind of quote, so a single quote next to a double quote
    // stays as it is even when both kinds are handled.
    if (isQuote(result[i - 1]) && result[i - 2] == result[i - 1]) {
      result.erase(i - 1, 1);
      // Stepping over the kept quote as well stops it from pairing again with the one before it:
      // four quotes become two, not one. Three become two, since the first is left without a
      // partner.
      i -= 2;
    } else {
      --i;
    }
  }
  return result;
}

std::string QuotedSQLStr(const std::string& Text) {
  std::string result = "'";
  for (char c : Text) {
    // Through unsigned char, bytes from 128 up stay above 32 even where char is signed, and so are
    // copied as text.
    const auto code = static_cast<unsigned char>(c);
    if (c == '\'') {
      result += "''";
    } else if (code < 32) {
      // The literal is closed, the code is joined on, and a new literal is opened, so the text
      // around it stays balanced. CR LF alone gives ''+#13+''+#10+''.
      result += "'+#" + std::to_string(code) + "+'";
    } else {
      result += c;
    }
  }
  result += '\'';
  return result;
}

std::string CharSetToStr(const TCharSet& Set) {
  std::string result;
  for (int i = 1; i < 256; ++i)
    if (Set.test(static_cast<std::size_t>(i))) result += static_cast<char>(i);
  return result;
}

TCharSet StrToCharSet(const std::string& Text) {
  TCharSet set;
  // The cast keeps the index within 0..255; a negative char would become an index far outside the
  // set, for which set throws. Repeated characters set the same bit again.
  for (char c : Text) set.set(static_cast<unsigned char>(c));
  return set;
}

namespace {

struct TCollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread and strength, for the user's default locale.
UCollator* UserCollator(bool CaseSensitive) {
  // Each thread fills its own two slots, so no lock is needed here. A slot keeps the locale that
  // was the default at its first use on that thread; a later change of the default is not picked
  // up.
  thread_local std::unique_ptr<UCollator, TCollatorCloser> collators[2];
  auto& slot = collators[CaseSensitive ? 1 : 0];
  // A slot still empty after a failed opening is tried again at the next call.
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's collation orders by code point; a user of the C
    // locale gets the root order, as any other user gets their language's.
    const char* locale = uloc_getDefault();
    if (locale == nullptr || std::strstr(locale, "POSIX") != nullptr) locale = "";
    UCollator* c = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
      // ICU functions do nothing when handed a status that already holds a failure, so it is reset
      // before the second attempt.
      status = U_ZERO_ERROR;
      c = ucol_open("", &status);
    }
    if (c != nullptr && U_SUCCESS(status))
      ucol_setStrength(c, CaseSensitive ? UCOL_TERTIARY : UCOL_SECONDARY);
    slot.reset(c);
  }
  return slot.get();
}

// Each byte gives exactly one UTF-16 unit, so the result has as many units as Text has bytes.
std::u16string ToUTF16(const std::string& Text) {
  std::u16string result;
  result.reserve(Text.size());
  for (char c : Text)
    result += static_cast<char16_t>(os::Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

int CompareUserLocale(const std::string& A, const std::string& B, bool CaseSensitive) {
  UCollator* collator = UserCollator(CaseSensitive);
  if (collator == nullptr) {
    // Without a collator the order is that of the raw bytes, brought down to -1, 0 or 1.
    const int r = A.compare(B);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  // The same bytes are the same text in any collation (names looked up in
  // lists mostly meet themselves).
  if (A == B) return 0;
  UCollationResult order;
  constexpr std::size_t kShort = 64;
  if (A.size() <= kShort && B.size() <= kShort) {
    // Short texts (names) are widened on the stack. A byte below 0x80 is
    // the same character in code page 1252 and in Unicode: a text of such
    // bytes only (nearly every name) is copied as it stands.
    auto widen = [](const std::string& Text, UChar* Wide) {
      // The bytes are OR-ed together while they are copied, so one test after the loop tells
      // whether a byte from 0x80 up occurred. If so, the second loop writes the whole text again
      // through the code page table.
      unsigned char high = 0;
      for (std::size_t i = 0; i < Text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Text[i]);
        Wide[i] = byte;
        high |= byte;
      }
      if (high >= 0x80)
        for (std::size_t i = 0; i < Text.size(); ++i)
          Wide[i] = static_cast<UChar>(os::Cp1252ToUnicode(static_cast<unsigned char>(Text[i])));
    };
    // One unit per byte, so texts of exactly 64 bytes still fit. The arrays carry no terminator,
    // which is why the lengths are passed along.
    UChar a[kShort], b[kShort];
    widen(A, a);
    widen(B, b);
    order = ucol_strcoll(collator, a, static_cast<int32_t>(A.size()), b,
                         static_cast<int32_t>(B.size()));
  } else {
    const std::u16string a = ToUTF16(A), b = ToUTF16(B);
    order = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()),
                         static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                         static_cast<int32_t>(b.size()));
  }
  return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

// Gives bytes that are equal for two texts when CompareUserLocale calls them equal in the same
// case mode, so a key can stand in for repeated compares. Without a collator the text itself is
// the key, which agrees with the raw byte compare used there.
std::string UserLocaleKey(const std::string& Text, bool CaseSensitive) {
  UCollator* collator = UserCollator(CaseSensitive);
  if (collator == nullptr) return Text;
  const std::u16string text = ToUTF16(Text);
  const auto* chars = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // A first guess at the size; a longer key costs one more pass through the loop.
  std::string key(64, '\0');
  for (;;) {
    // The size asked for counts the closing zero, which is left out.
    const int32_t size = ucol_getSortKey(collator, chars, length,
                                         reinterpret_cast<uint8_t*>(key.data()),
                                         static_cast<int32_t>(key.size()));
    if (size <= 0) return Text;
    if (static_cast<std::size_t>(size) <= key.size()) {
      key.resize(static_cast<std::size_t>(size) - 1);
      return key;
    }
    // The call returned the size the key needs, so the next pass has room for all of it.
    key.resize(static_cast<std::size_t>(size));
  }
}

int CompareTextInsensitive(const std::string& A, const std::string& B) {
  return CompareUserLocale(A, B, false);
}

// Both masks depend on the position, Seed and Key but never on the data, which is why a second
// pass cancels the first. To handle a buffer in pieces, the piece at offset n needs Seed + n and
// Key - n. With Seed 1000 and Key 0x5A, a zero byte at index 0 becomes 0x5A XOR 0xE8 = 0xB2. A
// Length of 0 or less changes nothing.
void ScrambleBytes(void* Buffer, std::int32_t Length, std::uint32_t Seed, std::uint8_t Key) {
  auto* bytes = static_cast<std::uint8_t*>(Buffer);
  std::uint8_t k = Key;
  for (std::int32_t i = 0; i < Length; ++i) {
    const auto salt = static_cast<std::uint8_t>((Seed + static_cast<std::uint32_t>(i)) & 0xFF);
    bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ k ^ salt);
    k = static_cast<std::uint8_t>(k - 1);
  }
}

// ---- zero-terminated texts ------------------------------------------------------

namespace {

// Copies Length bytes of Source to Dest, cut to DestSize - 1, terminated.
void CopyCut(const char* Source, std::size_t Length, char* Dest, std::size_t DestSize) {
  // With a size of 0, DestSize - 1 would wrap to the largest size_t and the cut would no longer
  // limit anything.
  if (DestSize == 0) return;
  if (Length > DestSize - 1) Length = DestSize - 1;
  // memmove allows Source and Dest to overlap, so a text can be cut within its own buffer.
  std::memmove(Dest, Source, Length);
  Dest[Length] = '\0';
}

}  // namespace

void StrTrimLeftChar(char* Text, char Char) {
  const std::size_t len = std::strlen(Text);
  std::size_t start = 0;
  while (start < len && Text[start] == Char) ++start;
  // The extra 1 carries the terminator along with the remaining characters.
  if (start > 0) std::memmove(Text, Text + start, len - start + 1);
}

void StrTrimRightChar(char* Text, char Char) {
  std::size_t len = std::strlen(Text);
  while (len > 0 && Text[len - 1] == Char) --len;
  Text[len] = '\0';
}

// The right end goes first, so the left trim has fewer bytes to move. A text made up of Char alone
// is already empty when the second call sees it.
void StrTrimChar(char* Text, char Char) {
  StrTrimRightChar(Text, Char);
  StrTrimLeftChar(Text, Char);
}

void StrLeft(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize) {
  const std::size_t len = std::strlen(Source);
  // Count is tested as a signed number before the cast, so negative counts give an empty result.
  const std::size_t n = Count <= 0 ? 0 : std::min(len, static_cast<std::size_t>(Count));
  CopyCut(Source, n, Dest, DestSize);
}

void StrRight(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize) {
  const std::size_t len = std::strlen(Source);
  const std::size_t n = Count <= 0 ? 0 : std::min(len, static_cast<std::size_t>(Count));
  // If the result does not fit, CopyCut drops its end: the last 4 characters of "abcdef" in a
  // buffer of 4 give "cde".
  CopyCut(Source + (len - n), n, Dest, DestSize);
}

// Whole copies are laid down until the buffer is full, and the last one is cut to the room left:
// "abc" three times into 8 bytes gives "abcabca". The copy uses memcpy, so Source must not overlap
// Dest.
void StrRepeat(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize) {
  if (DestSize == 0) return;
  const std::size_t len = std::strlen(Source);
  std::size_t used = 0;
  for (std::int32_t i = 0; i < (Count < 1 ? 1 : Count) && used < DestSize - 1; ++i) {
    const std::size_t n = std::min(len, DestSize - 1 - used);
    std::memcpy(Dest + used, Source, n);
    used += n;
  }
  Dest[used] = '\0';
}

std::int32_t StrPosition(const char* Sub, const char* Text) {
  if (*Sub == '\0') return 0;
  const char* at = std::strstr(Text, Sub);
  return at == nullptr ? 0 : static_cast<std::int32_t>(at - Text) + 1;
}

std::int32_t StrOccurrences(const char* Sub, const char* Text) {
  const std::size_t subLen = std::strlen(Sub);
  // strstr finds an empty Sub at once and the step would be 0, so the loop below would never end.
  if (subLen == 0) return 0;
  std::int32_t count = 0;
  // The search goes on after the match just found: "aa" in "aaaaa" matches at 0 and 2, and the
  // single "a" left does not count.
  for (const char* at = std::strstr(Text, Sub); at != nullptr; at = std::strstr(at + subLen, Sub))
    ++count;
  return count;
}

std::int32_t StrReplacedLength(const char* Old, const char* New, const char* Text) {
  const auto textLen = static_cast<std::int64_t>(std::strlen(Text));
  const auto delta =
      static_cast<std::int64_t>(std::strlen(New)) - static_cast<std::int64_t>(std::strlen(Old));
  // The product is formed in 64 bits. For "aa" to "b" in "aaaaa" it is 5 + (1 - 2) * 2 = 3. An
  // empty Old has no occurrences and gives the plain length, matching the plain copy in
  // StrReplaceAll.
  return static_cast<std::int32_t>(textLen + delta * StrOccurrences(Old, Text));
}

void StrReplaceAll(const char* Old, const char* New, const char* Text, char* Dest,
                   std::size_t DestSize) {
  if (DestSize == 0) return;
  const std::size_t oldLen = std::strlen(Old);
  if (oldLen == 0 || std::strcmp(Old, New) == 0) {
    CopyCut(Text, std::strlen(Text), Dest, DestSize);
    return;
  }
  // The result is built in full before Dest is written, so the cut to DestSize happens in one
  // place, in CopyCut.
  std::string result;
  const char* from = Text;
  for (const char* at = std::strstr(from, Old); at != nullptr; at = std::strstr(from, Old)) {
    result.append(from, static_cast<std::size_t>(at - from));
    result += New;
    // The search continues in the source text after the match, so inserted text is not searched
    // again and replacing "a" by "aa" ends.
    from = at + oldLen;
  }
  result += from;
  CopyCut(result.data(), result.size(), Dest, DestSize);
}

// ---- plan and type texts ---------------------------------------------------------

std::string OptimizeLevelToStr(std::int32_t Level) {
  static const char* const kTexts[] = {"UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED"};
  return Level >= 0 && Level <= 2 ? kTexts[Level] : "";
}

std::string JoinTypeToStr(std::int32_t JoinType) {
  static const char* const kTexts[] = {"CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"};
  return JoinType >= 0 && JoinType <= 2 ? kTexts[JoinType] : "";
}

std::string MergeTypeToStr(std::int32_t MergeType) {
  static const char* const kTexts[] = {"UNION",  "UNION ALL",  "INTERSECT",
                                       "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"};
  // Merge types count from 1, so the table index is one less.
  return MergeType >= 1 && MergeType <= 6 ? kTexts[MergeType - 1] : "";
}

// The type picks the case and the subtype refines it; a subtype without a test of its own gets the
// general name of its type.
std::string DataTypeToSQLStr(std::uint8_t DataType, std::uint8_t SubType, std::int32_t Size,
                             std::int32_t Decimals) {
  // For strings, Size includes the terminator, so 21 gives VARCHAR(20). Widening to 64 bits first
  // keeps the subtraction from overflowing.
  const std::string chars = std::to_string(static_cast<std::int64_t>(Size) - 1);
  switch (DataType) {
    case dtString:
      if (SubType == stFixedChar) return "CHAR(" + chars + ")";
      // A wide string takes two bytes a character plus the terminator.
      if (SubType == stWideChar)
        return "WIDECHAR(" + std::to_string((static_cast<std::int64_t>(Size) - 1) / 2) + ")";
      if (SubType == stGUID) return "GUID";
      return "VARCHAR(" + chars + ")";
    case dtDate: return "DATE";
    case dtBlob:
      if (SubType == stMemo) return "MEMO";
      if (SubType == stGraphic) return "GRAPHIC";
      return "BLOB";
    case dtBoolean: return "BOOLEAN";
    case dtSmallInt: return "SMALLINT";
    case dtInteger: return SubType == stAutoInc ? "AUTOINC" : "INTEGER";
    case dtFloat: return SubType == stMoney ? "MONEY" : "FLOAT";
    case dtBCD: return "DECIMAL(0," + std::to_string(Decimals) + ")";
    // Byte fields have no terminator, so their Size is written unchanged, unlike that of strings.
    case dtBytes: return "BYTES(" + std::to_string(Size) + ")";
    case dtTime: return "TIME";
    case dtTimeStamp: return "TIMESTAMP";
    case dtWord: return "WORD";
    case dtVarBytes: return "VARBYTES(" + std::to_string(Size) + ")";
    case dtLargeInt: return "LARGEINT";
    default: return "";
  }
}

// ---- identifier characters ----------------------------------------------------------

bool IsIdentStartChar(char C) {
  // Where char is signed, bytes from 128 up are negative and would fail the last range test
  // without this cast.
  const auto b = static_cast<unsigned char>(C);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
}

bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }

bool IsIdentChar(char C) { return IsIdentStartChar(C) || IsDigitChar(C); }

bool IsIdentExtraChar(char C) { return C == '!' || C == '$' || C == '@'; }

bool IsWordDelimiterChar(char C) {
  // The two ranges rely on neighbouring codes: '*' to '/' covers * + , - . / and ':' to '>' covers
  // : ; < = >.
  return (C >= '*' && C <= '/') || (C >= ':' && C <= '>') || C == '\\' || C == '`';
}

// ---- numbers and texts ------------------------------------------------------------------

std::string IntToText(std::int32_t Value) { return std::to_string(Value); }

std::string LargeIntToText(std::int64_t Value) { return std::to_string(Value); }

std::int32_t TextToInt(const std::string& Text) {
  std::int32_t value;
  // value is set only by a successful conversion; on failure the error raised here keeps the
  // return below from being reached.
  if (!TryStrToInt(Text, value)) RaiseConvertError(SInvalidInteger, Text);
  return value;
}

std::string FloatToPlainText(double X) {
  return FloatToStrGeneral(X, GetFormatSettings().DecimalSeparator);
}

// The test comes before the addition because signed overflow is undefined. Negative values count
// up through 0: -5 gives -4.
std::int32_t NextAutoIncValue(std::int32_t V) { return V == INT32_MAX ? 1 : V + 1; }

std::int32_t NegateInteger(std::int32_t V) {
  // Unsigned subtraction wraps by definition, whereas negating the smallest signed value directly
  // would be undefined.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(V));
}

std::int32_t MakeLongInt(std::uint16_t Low, std::uint16_t High) {
  // High is widened to 32 unsigned bits before the shift; otherwise it would be promoted to int
  // and its top bit shifted into the sign.
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(High) << 16) | Low);
}

std::uint16_t MakeLangID(std::uint16_t Primary, std::uint16_t Sub) {
  return static_cast<std::uint16_t>((Sub << 10) | (Primary & 0xFF));
}

std::uint16_t PrimaryLangID(std::uint16_t L) { return L & 0x3FF; }

// The upper six bits: 0x0C0A gives 3, while PrimaryLangID gives 0x0A for the same value.
std::uint16_t SubLangID(std::uint16_t L) { return L >> 10; }

bool IsBitSetInt(std::int32_t V, std::int32_t N) {
  // The mask keeps the shift within 0..31, as shifting by 32 or more is undefined. Bit 63 is thus
  // bit 31, and so is bit -1.
  return (static_cast<std::uint32_t>(V) >> (static_cast<std::uint32_t>(N) & 31)) & 1u;
}

void SetBitInt(std::int32_t& V, std::int32_t N, bool On) {
  const std::uint32_t mask = 1u << (static_cast<std::uint32_t>(N) & 31);
  // The work is done on unsigned bits so that bit 31, the sign, is handled like the others.
  const std::uint32_t bits = static_cast<std::uint32_t>(V);
  V = static_cast<std::int32_t>(On ? bits | mask : bits & ~mask);
}

std::int64_t RoundUpToMultiple(std::int64_t Value, std::int64_t Block) {
  // The remainder takes the sign of Value. For 513 and 512 it is 1, giving 513 - 1 + 512 = 1024;
  // for -1 it is -1, and taking it away already reaches the next multiple above, 0.
  const std::int64_t rest = Value % Block;
  if (rest == 0) return Value;
  return rest > 0 ? Value - rest + Block : Value - rest;
}

// ---- text validity tests ------------------------------------------------------------------

bool IsIntegerStr(const std::string& Text) {
  std::int32_t v;
  return TryStrToInt(Text, v);
}

bool IsWordStr(const std::string& Text) {
  std::int32_t v;
  // The text is read as a 32-bit number first, so "65536" converts and is then refused by the
  // range. v is read only after a successful conversion.
  return TryStrToInt(Text, v) && v >= 0 && v <= 65535;
}

bool IsSmallIntStr(const std::string& Text) {
  std::int32_t v;
  return TryStrToInt(Text, v) && v >= -32768 && v <= 32767;
}

bool IsLargeIntStr(const std::string& Text) {
  std::int64_t v;
  return TryStrToInt64(Text, v);
}

bool IsAnsiBooleanStr(const std::string& Text) {
  bool v;
  return TryAnsiStrToBoolean(Text, v);
}

bool IsAnsiFloatStr(const std::string& Text) {
  double v;
  return TryAnsiStrToFloat(Text, v);
}

bool IsAnsiCurrStr(const std::string& Text) {
  Currency v;
  return TryAnsiStrToCurr(Text, v);
}

bool IsAnsiDateStr(const std::string& Text) {
  TDateTime v;
  return TryAnsiStrToDate(Text, v);
}

bool IsAnsiTimeStr(const std::string& Text) {
  TDateTime v;
  return TryAnsiStrToTime(Text, v);
}

bool IsAnsiDateTimeStr(const std::string& Text) {
  TDateTime v;
  return TryAnsiStrToDateTime(Text, v);
}

bool IsDateStr(const std::string& Text) {
  TDateTime v;
  // The settings are fetched at each call, so a changed date format counts from the next test on.
  return TryStrToDate(Text, v, GetFormatSettings());
}

bool IsTimeStr(const std::string& Text) {
  TDateTime v;
  return TryStrToTime(Text, v, GetFormatSettings());
}

bool IsDateTimeStr(const std::string& Text) {
  TDateTime v;
  return TryStrToDateTime(Text, v, GetFormatSettings());
}

// ---- buffers ---------------------------------------------------------------------------------

void ResizeBuffer(std::int32_t NewSize, void*& Buffer, std::int32_t& Size, bool Shrink) {
  if (NewSize <= 0) {
    // Freeing ignores Shrink, which matters only for sizes above 0.
    if (Size > 0 || Buffer != nullptr) std::free(Buffer);
    Buffer = nullptr;
    Size = 0;
    return;
  }
  if (NewSize == Size && Buffer != nullptr) return;
  if (NewSize < Size && !Shrink) return;
  // The number of leading bytes that hold the caller's data. Without a buffer it is 0, so the
  // whole new block is zeroed whatever Size said.
  const std::int32_t kept = Buffer == nullptr ? 0 : std::min(Size, NewSize);
  // The result goes into a variable of its own: when realloc fails, the old block stays valid and
  // Buffer and Size still describe it. On success the block may have moved, so pointers into the
  // old one must be fetched again.
  void* grown = std::realloc(Buffer, static_cast<std::size_t>(NewSize));
  if (grown == nullptr) GetDataEngine().RaiseError(TARVEL_OSENOMEM);
  // realloc leaves added bytes undefined. Growing from 16 to 32 keeps bytes 0..15 and zeroes
  // 16..31; shrinking has nothing to zero.
  if (NewSize > kept)
    std::memset(static_cast<std::uint8_t*>(grown) + kept, 0,
                static_cast<std::size_t>(NewSize - kept));
  Buffer = grown;
  Size = NewSize;
}

void ZeroFillBytes(void* Buffer, std::uint8_t Count) { std::memset(Buffer, 0, Count); }

}  // namespace tarvel
