#include "app/shell/core/UserErrorText.h"

#include <array>
#include <string_view>

namespace tarvel::shell {

namespace {

// "'<value>" + English tail -> "'<value>" + Spanish tail. The value is what
// lies between the first quote and the tail, so quotes inside it are kept.
struct TConversionText {
  std::string_view English;
  std::string_view Spanish;
};

constexpr std::array<TConversionText, 8> kConversionTexts{{
    {"' is not a valid date and time", "' no es una fecha y hora válida"},
    {"' is not a valid date", "' no es una fecha válida"},
    {"' is not a valid time", "' no es una hora válida"},
    {"' is not a valid integer value", "' no es un número entero válido"},
    {"' is not a valid floating point value", "' no es un número válido"},
    {"' is not a valid money amount", "' no es un monto válido"},
    {"' is not a valid amount", "' no es un monto válido"},
    {"' is not a valid boolean", "' no es un valor lógico válido"},
}};

bool EndsWith(std::string_view Text, std::string_view Tail) {
  return Text.size() >= Tail.size() && Text.substr(Text.size() - Tail.size()) == Tail;
}

}  // namespace

std::string UserErrorText(const std::string& Text) {
  if (Text.empty() || Text.front() != '\'') {
    // "'x' is not a valid boolean value for field 'F'" and the range error
    // name a field: "<value> is not a valid value for field 'F'. ..."
    static constexpr std::string_view kRange = " is not a valid value for field '";
    const std::size_t at = Text.find(kRange);
    if (at == std::string::npos) return Text;
    std::string out = Text.substr(0, at) + " no es un valor válido para el campo '";
    std::string rest = Text.substr(at + kRange.size());
    static constexpr std::string_view kAllowed = "'. The allowed range is ";
    static constexpr std::string_view kTo = " to ";
    if (const std::size_t a = rest.find(kAllowed); a != std::string::npos) {
      std::string range = rest.substr(a + kAllowed.size());
      if (const std::size_t t = range.find(kTo); t != std::string::npos)
        range = range.substr(0, t) + " a " + range.substr(t + kTo.size());
      return out + rest.substr(0, a) + "'. El rango permitido es de " + range;
    }
    return out + rest;
  }
  static constexpr std::string_view kBooleanField = "' is not a valid boolean value for field '";
  if (const std::size_t at = Text.find(kBooleanField); at != std::string::npos)
    return Text.substr(0, at) + "' no es un valor lógico válido para el campo '" + Text.substr(at + kBooleanField.size());
  for (const TConversionText& c : kConversionTexts)
    if (EndsWith(Text, c.English)) return Text.substr(0, Text.size() - c.English.size()) + std::string(c.Spanish);
  return Text;
}

}  // namespace tarvel::shell
