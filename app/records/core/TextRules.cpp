/*
 * Upper-cases UTF-8 text: pure ASCII is changed byte by byte, and a text with any byte from 0x80
 * up is decoded, mapped and encoded again.
 */
#include "app/records/core/TextRules.h"

#include <unicode/uchar.h>

#include "app/shell/core/Utf8.h"

namespace tarvel::records {

std::string UpperText(std::string_view Text) {
  bool plain = true;
  for (char c : Text)
    if (static_cast<unsigned char>(c) >= 0x80) plain = false;
  if (plain) {
    std::string result(Text);
    for (char& c : result)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
  }
  std::u32string chars = shell::Utf8::Decode(std::string(Text));
  for (char32_t& c : chars) {
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    } else {
      // Maps one code point to one, so ß stays as it is.
      c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
    }
  }
  return shell::Utf8::Encode(chars);
}

}  // namespace tarvel::records
