/*
 * Places and reads the "&" of menu captions: WithAccelerator gathers the taken capitals through
 * AcceleratorOf, then tests its own caption's characters against that set in order.
 */
#include "app/records/core/AcceleratorRules.h"

#include <set>

#include "app/records/core/TextRules.h"
#include "app/shell/core/Utf8.h"

namespace tarvel::records {

namespace {

std::string Character(char32_t c) { return shell::Utf8::Encode(std::u32string(1, c)); }

}  // namespace

std::string AcceleratorOf(std::string_view Caption) {
  const std::u32string text = shell::Utf8::Decode(std::string(Caption));
  const std::size_t amp = text.find(U'&');
  // A closing "&", as in "Salir&", has no character after it; without the second test text[amp +
  // 1] would point past the last character.
  if (amp == std::u32string::npos || amp + 1 >= text.size()) return {};
  return UpperText(Character(text[amp + 1]));
}

std::string WithAccelerator(std::string_view Caption, const std::vector<std::string>& MenuCaptions) {
  const std::u32string text = shell::Utf8::Decode(std::string(Caption));
  // An empty caption also ends here and gives a lone "&".
  if (MenuCaptions.empty()) return "&" + std::string(Caption);
  std::set<std::string> used;
  for (const std::string& item : MenuCaptions) {
    std::string key = AcceleratorOf(item);
    if (!key.empty()) used.insert(std::move(key));
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (used.count(UpperText(Character(text[i]))) == 0) {
      return shell::Utf8::Encode(text.substr(0, i)) + "&" + shell::Utf8::Encode(text.substr(i));
    }
  }
  return std::string(Caption) + "&";
}

}  // namespace tarvel::records
