/*
 * Converts menu rights between the fixed array of entries and the Windows-1252 text stored for
 * them: BuildMenuList goes from array to bytes, ParseMenuList from bytes to array. Both apply the
 * caption limit to the single-byte form, where one byte is one character, so a plain resize cannot
 * split an accented letter. CutCharacters gets the same effect on UTF-8 text by counting decoded
 * characters.
 */
#include "app/shell/core/MenuPermissions.h"

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {

std::string CutCharacters(const std::string& Text, std::size_t Count) {
  std::u32string chars = Utf8::Decode(Text);
  if (chars.size() <= Count) return Text;
  chars.resize(Count);
  return Utf8::Encode(chars);
}

std::string BuildMenuList(const TMenuPermissionArray& Entries) {
  std::string out;
  for (const MenuPermissionEntry& e : Entries) {
    if (e.Caption.empty()) continue;
    std::string caption;
    if (!os::Utf8ToCp1252(e.Caption, caption))
      throw EConvertError("El título de una opción del menú contiene caracteres no válidos.");
    if (caption.size() > static_cast<std::size_t>(kMenuCaptionMax)) caption.resize(kMenuCaptionMax);
    out += caption;
    out += std::to_string(static_cast<int>(e.Enabled));
    out += "\r\n";
  }
  return out;
}

void ParseMenuList(const std::string& Bytes, TMenuPermissionArray& Entries) {
  Entries.fill(MenuPermissionEntry{});
  std::size_t pos = 0;
  int index = 0;
  while (pos < Bytes.size() && index < kMenuPermissionEntries) {
    std::size_t end = Bytes.find('\n', pos);
    std::size_t next = end == std::string::npos ? Bytes.size() : end + 1;
    if (end == std::string::npos) end = Bytes.size();
    std::size_t stop = end;
    // The CR has to go first so that the digit is the last character: "-0\r" becomes "-0", which
    // gives Enabled 0 and the caption "-".
    if (stop > pos && Bytes[stop - 1] == '\r') --stop;
    std::string line = Bytes.substr(pos, stop - pos);
    MenuPermissionEntry& e = Entries[index++];
    if (!line.empty()) {
      e.Enabled = line.back() == '1' ? 1 : 0;
      line.pop_back();
      if (line.size() > static_cast<std::size_t>(kMenuCaptionMax)) line.resize(kMenuCaptionMax);
      e.Caption = os::Cp1252ToUtf8(line);
    }
    pos = next;
  }
}

int UsedMenuEntries(const TMenuPermissionArray& Entries) {
  int n = 0;
  for (const MenuPermissionEntry& e : Entries)
    if (!e.Caption.empty()) ++n;
  return n;
}

}  // namespace tarvel::shell
