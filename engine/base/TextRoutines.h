#pragma once
// The engine's text routines: counted strings (std::string), zero-terminated
// texts in caller buffers (the Str... routines), character sets, query plan
// and SQL type texts, identifier character classes, numbers and their
// texts, text validity tests, small minimum / maximum and bit helpers, and
// the program's own byte scrambler.
//
// The routines hold no state and are thread-safe. Text is Windows-1252;
// positions are 1-based as the callers count them.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/EngineTypes.h"

namespace tarvel {

// ---- counted strings ---------------------------------------------------------

// Text extended with Char on the left (right) to Length; unchanged when
// already that long or longer.
std::string PadLeft(const std::string& Text, std::int32_t Length, char Char = ' ');
std::string PadRight(const std::string& Text, std::int32_t Length, char Char = ' ');
// Count copies of Text (empty for Count <= 0).
std::string RepeatStr(const std::string& Text, std::int32_t Count);
// The first / last Count characters; Count characters from the 1-based
// Position. Counts beyond the text are cut to it; negative counts give "".
std::string LeftPart(const std::string& Text, std::int32_t Count);
std::string RightPart(const std::string& Text, std::int32_t Count);
std::string MidPart(const std::string& Text, std::int32_t Position, std::int32_t Count);
// 1-based position of the first (last) occurrence of Sub; 0 when absent or
// when Sub is empty.
std::int32_t PosStr(const std::string& Sub, const std::string& Text);
std::int32_t LastPos(const std::string& Sub, const std::string& Text);
// Returns the part of Text before the first Separator and leaves in Text
// what follows it; without a Separator (or with an empty one) the whole
// Text is the part and Text becomes empty.
std::string CutFirstPart(std::string& Text, const std::string& Separator);
// Clears List, then adds the parts CutFirstPart gives while Text is not
// empty: "a,,b" gives a, "", b; "a," gives only a; ",a" gives "", a.
void SplitToStrings(std::string Text, const std::string& Separator,
                    std::vector<std::string>& List);
// Text without any carriage return or line feed.
std::string RemoveLineBreaks(const std::string& Text);
// Scanning from the end, each pair of adjacent quote characters becomes
// one. QuoteChar '"' or '\'' handles that kind only; any other value both.
std::string UndoubleQuotes(char QuoteChar, const std::string& Text);
// An SQL string literal: 'O''Brien'; characters below 32 are written
// outside the quotes as +#13+.
std::string QuotedSQLStr(const std::string& Text);

// A set of byte values: bit n for byte value n.
using TCharSet = std::bitset<256>;
// The members 1..255 as characters in ascending order (never the byte 0).
std::string CharSetToStr(const TCharSet& Set);
// The set of the text's characters.
TCharSet StrToCharSet(const std::string& Text);

// Case-insensitive compare of two texts under the user's default locale:
// -1, 0 or 1 (table names, slot names, extensions).
int CompareTextInsensitive(const std::string& A, const std::string& B);
// The user's default locale compare of two texts, case-insensitive unless
// CaseSensitive (accents always count): -1, 0 or 1.
int CompareUserLocale(const std::string& A, const std::string& B, bool CaseSensitive);

// The reversible scrambler: with k starting at Key, byte i (from 0) becomes
// byte XOR k XOR ((Seed + i) mod 256), then k decreases by 1 (mod 256).
// The same call with the same Seed and Key restores the bytes.
void ScrambleBytes(void* Buffer, std::int32_t Length, std::uint32_t Seed, std::uint8_t Key);

// Dest cleared, given Source's capacity, and Source's items copied.
template <typename T>
void CopyPointerList(const std::vector<T>& Source, std::vector<T>& Dest) {
  Dest.clear();
  Dest.reserve(Source.capacity());
  Dest.assign(Source.begin(), Source.end());
}

// ---- zero-terminated texts ------------------------------------------------------
//
// Text arguments are zero-terminated. Routines that write a result take the
// size of the destination buffer (DestSize bytes, terminator included): the
// result is cut to fit and always terminated (nothing is written when
// DestSize is 0).

// Remove Char from both ends, the start, the end of Text, in place.
void StrTrimChar(char* Text, char Char);
void StrTrimLeftChar(char* Text, char Char);
void StrTrimRightChar(char* Text, char Char);
// Copy the first (last) Count characters of Source.
void StrLeft(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize);
void StrRight(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize);
// Count copies of Source, at least one.
void StrRepeat(const char* Source, std::int32_t Count, char* Dest, std::size_t DestSize);
// 1-based position of Sub in Text; 0 when absent or when Sub is empty.
std::int32_t StrPosition(const char* Sub, const char* Text);
// Non-overlapping occurrences of Sub counted from the left (0 for empty Sub).
std::int32_t StrOccurrences(const char* Sub, const char* Text);
// The length of Text after replacing every Old by New.
std::int32_t StrReplacedLength(const char* Old, const char* New, const char* Text);
// Text with every Old replaced by New, into Dest (a plain copy when Old is
// empty or equals New). Size Dest with StrReplacedLength + 1.
void StrReplaceAll(const char* Old, const char* New, const char* Text, char* Dest,
                   std::size_t DestSize);

// ---- plan and type texts ---------------------------------------------------------

std::string OptimizeLevelToStr(std::int32_t Level);  // 0..2, else ""
std::string JoinTypeToStr(std::int32_t JoinType);    // 0..2, else ""
std::string MergeTypeToStr(std::int32_t MergeType);  // 1..6, else ""
// The SQL type text of an engine field type; "" for unknown types.
std::string DataTypeToSQLStr(std::uint8_t DataType, std::uint8_t SubType, std::int32_t Size,
                             std::int32_t Decimals);

// ---- identifier characters ----------------------------------------------------------

bool IsIdentStartChar(char C);      // A-Z a-z _ and bytes 128..254
bool IsDigitChar(char C);           // 0-9
bool IsIdentChar(char C);           // either of the above
bool IsIdentExtraChar(char C);      // ! $ @ (after the first character)
bool IsWordDelimiterChar(char C);   // * + , - . / : ; < = > \ `

// ---- numbers and texts ------------------------------------------------------------------

std::string IntToText(std::int32_t Value);
std::string LargeIntToText(std::int64_t Value);
// Raises EConvertError "'%s' is not a valid integer value" when invalid.
std::int32_t TextToInt(const std::string& Text);
// The general float text of the user's formats.
std::string FloatToPlainText(double X);

// V + 1, and 1 after 2,147,483,647.
std::int32_t NextAutoIncValue(std::int32_t V);
// -V (wrapping for the smallest value, which is its own negation).
std::int32_t NegateInteger(std::int32_t V);
// High in the upper 16 bits, Low in the lower.
std::int32_t MakeLongInt(std::uint16_t Low, std::uint16_t High);
std::uint16_t MakeLangID(std::uint16_t Primary, std::uint16_t Sub);
std::uint16_t PrimaryLangID(std::uint16_t L);  // low 10 bits
std::uint16_t SubLangID(std::uint16_t L);      // bits 10..15
// Bit N (taken modulo 32) of V.
bool IsBitSetInt(std::int32_t V, std::int32_t N);
void SetBitInt(std::int32_t& V, std::int32_t N, bool On);
// Value when a multiple of Block, else the next multiple above.
// REQUIRES: Block > 0.
std::int64_t RoundUpToMultiple(std::int64_t Value, std::int64_t Block);

inline std::int32_t MaxInteger(std::int32_t A, std::int32_t B) { return A > B ? A : B; }
inline std::int32_t MinInteger(std::int32_t A, std::int32_t B) { return A < B ? A : B; }
inline std::int64_t MaxLargeInt(std::int64_t A, std::int64_t B) { return A > B ? A : B; }
inline std::int64_t MinLargeInt(std::int64_t A, std::int64_t B) { return A < B ? A : B; }
inline std::uint16_t MaxWord(std::uint16_t A, std::uint16_t B) { return A > B ? A : B; }
inline std::uint16_t MinWord(std::uint16_t A, std::uint16_t B) { return A < B ? A : B; }
inline std::int16_t MaxSmallInt(std::int16_t A, std::int16_t B) { return A > B ? A : B; }
inline std::int16_t MinSmallInt(std::int16_t A, std::int16_t B) { return A < B ? A : B; }
inline std::uint8_t MaxByte(std::uint8_t A, std::uint8_t B) { return A > B ? A : B; }
inline std::uint8_t MinByte(std::uint8_t A, std::uint8_t B) { return A < B ? A : B; }
inline Currency MaxCurr(Currency A, Currency B) { return A > B ? A : B; }
inline Currency MinCurr(Currency A, Currency B) { return A < B ? A : B; }
inline double MaxFloat(double A, double B) { return A > B ? A : B; }
inline double MinFloat(double A, double B) { return A < B ? A : B; }

// ---- text validity tests ------------------------------------------------------------------
// True when the conversion succeeds.

bool IsIntegerStr(const std::string& Text);   // 32-bit integer
bool IsWordStr(const std::string& Text);      // 0 .. 65,535
bool IsSmallIntStr(const std::string& Text);  // -32,768 .. 32,767
bool IsLargeIntStr(const std::string& Text);  // 64-bit integer
// The ANSI forms (AnsiLiterals.h).
bool IsAnsiBooleanStr(const std::string& Text);
bool IsAnsiFloatStr(const std::string& Text);
bool IsAnsiCurrStr(const std::string& Text);
bool IsAnsiDateStr(const std::string& Text);
bool IsAnsiTimeStr(const std::string& Text);
bool IsAnsiDateTimeStr(const std::string& Text);
// The user's current formats (FormatSettings.h).
bool IsDateStr(const std::string& Text);
bool IsTimeStr(const std::string& Text);
bool IsDateTimeStr(const std::string& Text);

// ---- buffers ---------------------------------------------------------------------------------

// Grows, shrinks or frees a heap buffer of Size bytes (allocated with
// std::malloc; free it with ResizeBuffer(0, ...) or std::free).
// NewSize > Size: grow, the added bytes zero-filled (a new buffer is all
// zeros); 0 < NewSize < Size: shrink only when Shrink; NewSize <= 0: free
// the buffer (Buffer null, Size 0). Size follows the buffer. Raises
// TARVEL_OSENOMEM (through the engine) when memory runs out.
void ResizeBuffer(std::int32_t NewSize, void*& Buffer, std::int32_t& Size, bool Shrink);
// Zeroes Count bytes (at most 255) of Buffer.
void ZeroFillBytes(void* Buffer, std::uint8_t Count);

}  // namespace tarvel
