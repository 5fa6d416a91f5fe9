#pragma once
// UTF-8 text as characters (code points) for the routines that count
// characters. Malformed bytes are taken one byte per character (their value
// as the code point), so no text is lost.

#include <string>

namespace tarvel::shell::Utf8 {

std::u32string Decode(const std::string& text);
std::string Encode(const std::u32string& text);
// Removes leading and trailing blanks and control characters (<= ' ').
std::string Trim(const std::string& text);

}  // namespace tarvel::shell::Utf8
