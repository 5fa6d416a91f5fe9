#pragma once
// Windows-1252 <-> Unicode (UTF-8) conversion.
//
// The engine keeps text as 8-bit Windows-1252 bytes; the file system and the
// application use UTF-8. Every Windows-1252 byte has a Unicode form (the five
// bytes the code page leaves undefined, 0x81 0x8D 0x8F 0x90 0x9D, map to the
// C1 controls of the same value, as the platform's converter did), so
// Windows-1252 -> UTF-8 never fails and round-trips exactly. The other
// direction refuses text that has no Windows-1252 form: nothing is ever
// replaced by '?'.
//
// Thread-safe (pure functions).

#include <string>
#include <string_view>

namespace tarvel::os {

// The Unicode code point of a Windows-1252 byte.
char32_t Cp1252ToUnicode(unsigned char c);

// The Windows-1252 byte of a code point, or -1 when it has none.
int UnicodeToCp1252(char32_t cp);

// Windows-1252 bytes to UTF-8. Never fails.
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 to Windows-1252. Returns false (and leaves `out` unspecified) when
// `text` is not valid UTF-8 or holds a character with no Windows-1252 form.
bool Utf8ToCp1252(std::string_view text, std::string& out);

}  // namespace tarvel::os
