#pragma once
// The rules of the text-message outbox window: the phone list its opener
// gives and the text stored for the sender.

#include <string>
#include <vector>

namespace tarvel::config {

inline constexpr int kSmsPhoneBoxes = 5;
inline constexpr int kSmsTextLength = 120;

struct TSmsPhone {
  std::string Title;  // without a trailing ':'
  std::string Phone;
};

// The entries of a phone list: each a title, '@', the phone and a TAB; at
// most kSmsPhoneBoxes of them, further entries are ignored.
std::vector<TSmsPhone> SmsPhones(const std::string& PhoneList);

// The text as the outbox keeps it: every character outside codes 32 to 126
// dropped (line breaks, accented letters, any other non-ASCII character).
std::string SmsText(const std::string& Utf8Text);

}  // namespace tarvel::config
