/*
 * Turns the opener's phone list into titled entries in one pass over its characters and reduces a
 * message to printable ASCII, keeping no state between calls.
 */
#include "app/config/core/SmsOutbox.h"

#include "app/shell/core/CommonRoutines.h"

namespace tarvel::config {

std::vector<TSmsPhone> SmsPhones(const std::string& PhoneList) {
  std::vector<TSmsPhone> phones;
  std::string title, phone;
  bool afterAt = false;
  for (char c : PhoneList) {
    if (c == '\t') {
      // Only a TAB stores an entry, so text after the last TAB yields none.
      if (phones.size() < kSmsPhoneBoxes) phones.push_back({shell::StripTrailingColon(title), phone});
      title.clear();
      phone.clear();
      afterAt = false;
    } else if (c == '@' && !afterAt) {
      afterAt = true;
    } else {
      (afterAt ? phone : title) += c;
    }
  }
  return phones;
}

std::string SmsText(const std::string& Utf8Text) {
  std::string out;
  for (char c : Utf8Text)
    if (c >= 32 && c <= 126) out += c;
  return out;
}

}  // namespace tarvel::config
