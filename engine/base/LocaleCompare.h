#pragma once
// Locale-aware comparison and case mapping of engine text (Windows-1252).
//
// Locale 0 is the engine's standard order: plain unsigned byte order, and
// plain ASCII case mapping. Any other locale ID uses the host's collation for
// that locale with non-spacing marks (accents) ignored and punctuation
// significant; case matters unless the caller asks otherwise. Case mapping
// never changes a text's length: a character whose other case is not one
// Windows-1252 character (for example the sharp s) stays as it is.
//
// All routines are thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel {

// Compares two characters under the locale (case matters): -1, 0 or 1.
int LocaleCompareChar(std::int32_t LocaleID, char Left, char Right);

// Compares two zero-terminated texts: -1, 0 or 1. MaxLength 0 compares the
// whole texts; otherwise at most MaxLength characters of each, stopping at a
// terminator. Under locale 0 a text sorts before every longer text that
// begins with it; with CaseInsensitive both are compared in upper case.
int LocaleCompareStr(std::int32_t LocaleID, const char* Left, const char* Right,
                     bool CaseInsensitive, std::uint16_t MaxLength);

// LocaleCompareStr under locale 0 over two texts given with their lengths,
// each read as ending in a zero there (a zero within a text ends it too):
// -1, 0 or 1. MaxLength 0 compares the whole texts.
int StandardCompareStr(const char* Left, std::size_t LeftLength, const char* Right,
                       std::size_t RightLength, bool CaseInsensitive, std::size_t MaxLength);

// Maps a zero-terminated text to upper (lower) case in place.
void LocaleUpperCase(std::int32_t LocaleID, char* Text);
void LocaleLowerCase(std::int32_t LocaleID, char* Text);
// The same over at most MaxLength bytes, stopping at a terminator.
void LocaleUpperCase(std::int32_t LocaleID, char* Text, std::size_t MaxLength);
void LocaleLowerCase(std::int32_t LocaleID, char* Text, std::size_t MaxLength);
// The same over every byte of a string.
void LocaleUpperCase(std::int32_t LocaleID, std::string& Text);
void LocaleLowerCase(std::int32_t LocaleID, std::string& Text);

}  // namespace tarvel
