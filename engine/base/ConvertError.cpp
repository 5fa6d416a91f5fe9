/*
 * Builds the message of a conversion error in one pass over the template and throws it; inserted
 * arguments are not scanned again, so a percent sign in the offending text stays as it is.
 */
#include "engine/base/ConvertError.h"

namespace tarvel {

std::string FormatConvertMessage(const std::string& Template,
                                 std::initializer_list<std::string> Args) {
  std::string result;
  auto next = Args.begin();
  for (std::size_t i = 0; i < Template.size(); ++i) {
    // A '%' at the very end, or before another character, is copied literally.
    if (Template[i] == '%' && i + 1 < Template.size()) {
      if (Template[i + 1] == 's') {
        if (next != Args.end()) result += *next++;
        ++i;
        continue;
      }
      if (Template[i + 1] == '%') {
        result += '%';
        ++i;
        continue;
      }
    }
    result += Template[i];
  }
  return result;
}

void RaiseConvertError(const std::string& Template, std::initializer_list<std::string> Args) {
  throw EConvertError(FormatConvertMessage(Template, Args));
}

void RaiseConvertError(const std::string& Template, const std::string& Arg) {
  RaiseConvertError(Template, {Arg});
}

}  // namespace tarvel
