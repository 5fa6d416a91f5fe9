/*
 * Reads, parses and writes the key bindings file, one "tag=Fkey,component" binding per line.
 * ReadKeyBindingLines and WriteKeyBindingLines move whole lists of UTF-8 lines to and from the
 * Windows-1252 file, while the parsing functions look at one line at a time. Lines that are not
 * bindings are therefore kept in the list and can be written back.
 */
#include "app/shell/core/KeyBindingsFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {

namespace {

// A whole number: optional sign and digits, blanks around allowed.
bool ReadWhole(std::string text, int& value) {
  const std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // At most nine digits, so std::stoi below cannot overflow a 32-bit int.
  if (i == text.size() || text.size() - i > 9) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  value = std::stoi(text);
  return true;
}

}  // namespace

// Looser than ParseBindingLine: the key is not examined, so "12=X9,Abc" still gives tag 12.
bool BindingLineTag(const std::string& line, int& tag) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos || line.find(',') == std::string::npos) return false;
  return ReadWhole(line.substr(0, eq), tag);
}

TBindingLineKind ParseBindingLine(const std::string& line, TBindingLine& out) {
  const std::size_t eq = line.find('=');
  const std::size_t comma = line.find(',');
  if (eq == std::string::npos || comma == std::string::npos) return TBindingLineKind::NotABinding;
  // Filled aside and copied at the end, so out is unchanged unless the line is a Binding.
  // "12=F5,Abc" gives Tag 12, Key 5 and Component "Abc".
  TBindingLine b;
  if (!ReadWhole(line.substr(0, eq), b.Tag)) return TBindingLineKind::Unreadable;
  // The key: the text between "=F" and ','.
  if (comma < eq + 2) return TBindingLineKind::Unreadable;
  std::string key = line.substr(eq + 1, comma - eq - 1);
  if (key.empty() || (key[0] != 'F' && key[0] != 'f') || !ReadWhole(key.substr(1), b.Key)) {
    return TBindingLineKind::Unreadable;
  }
  // Everything after the first comma, further commas included.
  b.Component = line.substr(comma + 1);
  out = b;
  return TBindingLineKind::Binding;
}

std::string BindingLineText(int tag, const std::string& keyText, const std::string& component) {
  return std::to_string(tag) + "=" + keyText + "," + component;
}

bool ReadKeyBindingLines(const std::string& pathText, std::vector<std::string>& lines) {
  const std::string path = os::NativePathFromUtf8(pathText);
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  const std::string text = os::Cp1252ToUtf8(all.str());
  lines.clear();
  std::size_t start = 0;
  // A final line end adds no empty line, and an empty file gives an empty list with success.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool WriteKeyBindingLines(const std::string& pathText, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    std::string cp;
    // All lines are converted before any file is opened, so one without a Windows-1252 form leaves
    // the disk untouched.
    if (!os::Utf8ToCp1252(line, cp)) return false;
    bytes += cp + "\r\n";
  }
  // Written beside the file and moved over it: a killed write leaves the
  // old file whole.
  const std::string path = os::NativePathFromUtf8(pathText);
  // The same folder means the same file system, which rename needs; the process id keeps two
  // running programs from sharing a temporary file.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      os::DeleteFile(temp);
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    os::DeleteFile(temp);
    return false;
  }
  return true;
}

}  // namespace tarvel::shell
