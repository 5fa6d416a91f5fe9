/*
 * Converts text between UTF-8 bytes and code points, and strips blanks from the ends of a byte
 * string. Decode reads a lead byte, then its continuation bytes, and falls back to a single byte
 * when the sequence is broken; Encode picks the length from the size of each code point. The
 * functions share no state, and Trim works on the bytes directly without decoding.
 */
#include "app/shell/core/Utf8.h"

namespace tarvel::shell::Utf8 {

std::u32string Decode(const std::string& text) {
  std::u32string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // Bytes from 0xF8 up match the c >= 0xE0 arm above; resetting extra makes them malformed
    // single bytes.
    if (c >= 0xF8) extra = 0;
    // The lead byte gives the high bits and each continuation byte adds six: 0xC3 0xB3 gives 3,
    // then 3 * 64 + 0x33 = 243, the letter "ó".
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    bool ok = c < 0x80 || extra > 0;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        // The length test comes first, so a sequence cut off at the end of the text is not read
        // past it.
        if (i + static_cast<std::size_t>(k) >= n || (s[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    if (!ok) {
      // Only the lead byte is consumed, so the bytes after it are decoded afresh.
      out += static_cast<char32_t>(c);
      ++i;
      continue;
    }
    out += cp;
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

std::string Encode(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Trim(const std::string& text) {
  // The casts keep bytes from 0x80 up from comparing as negative where char is signed, which would
  // trim accented letters. Blank text ends with b == e and gives an empty string.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

}  // namespace tarvel::shell::Utf8
