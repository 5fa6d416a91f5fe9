/*
 * Fills the placeholders of a message text and throws the result as EDatabaseError;
 * DatabaseErrorFmt formats first and leaves the name prefix and the throw to DatabaseError.
 */
#include "platform/data/DBError.h"

#include "platform/data/Component.h"

namespace tarvel::data {

std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's' || format[i + 1] == 'd' || format[i + 1] == 'g') {
        // The three letters are treated alike, since arguments are already text. Once arguments
        // run out a placeholder vanishes: SDuplicateName with just "A" gives "Duplicate name 'A'
        // in ".
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

void DatabaseError(std::string_view message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + std::string(message));
  throw EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string_view> args,
                      const TComponent* component) {
  DatabaseError(FormatMessage(format, args), component);
}

}  // namespace tarvel::data
