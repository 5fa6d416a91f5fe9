#include "engine/base/PathRoutines.h"

#include "engine/base/TextRoutines.h"

namespace tarvel {

const std::string& PathDelimiterText() {
  static const std::string text = "\\";
  return text;
}

const std::string& AltPathDelimiterText() {
  static const std::string text = "/";
  return text;
}

const std::string& DriveDelimiterText() {
  static const std::string text = ":";
  return text;
}

const std::string& ExtensionDelimiter() {
  static const std::string text = ".";
  return text;
}

std::string TrimText(const std::string& Text) {
  std::size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

std::string ForwardToBackSlashes(const std::string& Path) {
  std::string result = Path;
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

namespace {

// Position of the extension's "." or npos when the name has none.
std::size_t ExtensionPos(const std::string& Name) {
  const std::size_t dot = Name.rfind('.');
  if (dot == std::string::npos) return dot;
  const std::size_t slash = Name.rfind('\\');
  if (slash != std::string::npos && slash > dot) return std::string::npos;
  return dot;
}

}  // namespace

std::string RemoveFileExt(const std::string& Name, const std::string& Ext) {
  const std::size_t dot = ExtensionPos(Name);
  if (dot == std::string::npos) return Name;
  if (!Ext.empty() && CompareTextInsensitive(Name.substr(dot), Ext) != 0) return Name;
  return Name.substr(0, dot);
}

std::string ForceFileExt(const std::string& Name, const std::string& OldExt,
                         const std::string& NewExt) {
  const std::string trimmed = TrimText(Name);
  const std::size_t dot = ExtensionPos(trimmed);
  if (dot != std::string::npos && CompareTextInsensitive(trimmed.substr(dot), OldExt) == 0)
    return trimmed.substr(0, dot) + NewExt;
  return trimmed + NewExt;
}

std::string AddTrailingBackslash(const std::string& Path) {
  std::string result = TrimText(Path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

std::string RemoveTrailingBackslash(const std::string& Path) {
  std::string result = TrimText(Path);
  if (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::string RemoveLeadingBackslash(const std::string& Path) {
  std::string result = TrimText(Path);
  if (!result.empty() && result.front() == '\\') result.erase(0, 1);
  return result;
}

std::string StripTrailingBackslashes(const std::string& Path) {
  std::string result = TrimText(Path);
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::string StripLeadingBackslashes(const std::string& Path) {
  std::string result = TrimText(Path);
  const std::size_t first = result.find_first_not_of('\\');
  return first == std::string::npos ? std::string() : result.substr(first);
}

std::string StripBackslashes(const std::string& Path) {
  return StripLeadingBackslashes(StripTrailingBackslashes(Path));
}

bool IsPathName(const std::string& Name) {
  return Name.find(':') != std::string::npos || Name.find('\\') != std::string::npos;
}

bool IsMemoryDatabase(const std::string& Name) { return IsMemoryName(StripBackslashes(Name)); }

bool IsMemoryName(const std::string& Name) {
  // A statement asks about its directory's name and its tables' folder.
  struct TAnswer {
    std::string Name;
    bool Known = false;
    bool Memory = false;
  };
  constexpr std::size_t kKept = 4;
  thread_local TAnswer answers[kKept];
  thread_local std::size_t next = 0;
  for (const TAnswer& answer : answers)
    if (answer.Known && answer.Name == Name) return answer.Memory;
  const bool memory = CompareTextInsensitive(Name, "Memory") == 0;
  TAnswer& kept = answers[next];
  next = (next + 1) % kKept;
  kept.Name = Name;
  kept.Known = true;
  kept.Memory = memory;
  return memory;
}

std::string ExtractTableName(const std::string& Name, const std::string& Ext) {
  // The file name starts after the last folder or drive delimiter.
  const std::size_t cut = Name.find_last_of("\\:");
  const std::string file = cut == std::string::npos ? Name : Name.substr(cut + 1);
  return RemoveFileExt(file, Ext);
}

}  // namespace tarvel
