/*
 * Edits and classifies path texts purely as strings. The extension functions share one search for
 * the dot, the backslash functions trim first and then work on a copy, and the table name is found
 * by cutting the folder and then the extension. The one piece of changing state is a small
 * per-thread cache of answers about the in-memory database's name.
 */
#include "engine/base/PathRoutines.h"

#include "engine/base/TextRoutines.h"

#include <cstdint>
#include <cstring>

namespace tarvel {

// Built on the first call and kept for the program's life, so callers may hold the reference. The
// three functions below work the same way.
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

// The cast to unsigned char matters where char is signed: bytes from 0x80 up would be negative
// there and be trimmed as if they were control characters.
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
  // In "c:\data.d\cust" the last dot is at 7 and the last backslash at 9, so the dot belongs to a
  // folder.
  if (slash != std::string::npos && slash > dot) return std::string::npos;
  return dot;
}

}  // namespace

std::string RemoveFileExt(const std::string& Name, const std::string& Ext) {
  const std::size_t dot = ExtensionPos(Name);
  if (dot == std::string::npos) return Name;
  // The text compared starts at the dot, so Ext has to be given with its dot, as in ".dat".
  if (!Ext.empty() && CompareTextInsensitive(Name.substr(dot), Ext) != 0) return Name;
  return Name.substr(0, dot);
}

std::string ForceFileExt(const std::string& Name, const std::string& OldExt,
                         const std::string& NewExt) {
  const std::string trimmed = TrimText(Name);
  const std::size_t dot = ExtensionPos(trimmed);
  // Unlike in RemoveFileExt, an empty OldExt is no wildcard here: it is compared like any other
  // text.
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
  // The result is not trimmed again, so a blank that stood before the removed backslash stays.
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
  // A text of backslashes alone has no first other character, and substr would throw on npos.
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
  // A statement asks about its directory's name and its tables' folder:
  // each thread keeps its last answers. Plain bytes without a destructor,
  // constant-initialised: a statement run by another thread-local object's
  // end, after this thread's objects have ended, still finds them sound.
  struct TAnswer {
    // One byte is enough, because names longer than the 62-byte buffer never reach the cache.
    std::uint8_t Length;
    bool Memory;
    char Name[62];
  };
  constexpr std::size_t kKept = 4;
  struct TAnswers {
    TAnswer Kept[kKept];
    std::uint8_t Count;
    std::uint8_t Next;
  };
  const auto memory = [&] { return CompareTextInsensitive(Name, "Memory") == 0; };
  // Longer names are compared afresh on each call, which also keeps the copy below within its
  // buffer.
  if (Name.size() > sizeof(TAnswer::Name)) return memory();
  constinit thread_local TAnswers answers{};
  for (std::size_t i = 0; i < answers.Count; ++i) {
    const TAnswer& answer = answers.Kept[i];
    // Matches exact bytes, so "Memory" and "MEMORY" take separate entries though their answers
    // agree. Comparing lengths first keeps leftover bytes of an earlier, longer name out of the
    // match.
    if (answer.Length == Name.size() && std::memcmp(answer.Name, Name.data(), Name.size()) == 0)
      return answer.Memory;
  }
  // Worked out before any slot changes, so an exception from the comparison would leave the cache
  // as it was.
  const bool answer = memory();
  TAnswer& kept = answers.Kept[answers.Next];
  // Slots are reused in turn, whatever was asked most recently: with four kept, the fifth new name
  // overwrites slot 0.
  answers.Next = static_cast<std::uint8_t>((answers.Next + 1) % kKept);
  if (answers.Count < kKept) ++answers.Count;
  kept.Length = static_cast<std::uint8_t>(Name.size());
  std::memcpy(kept.Name, Name.data(), Name.size());
  kept.Memory = answer;
  return answer;
}

std::string ExtractTableName(const std::string& Name, const std::string& Ext) {
  // The file name starts after the last folder or drive delimiter.
  const std::size_t cut = Name.find_last_of("\\:");
  // For "c:Clientes.dat" the cut is at 1, leaving "Clientes.dat". A name that ends in a delimiter
  // gives an empty text.
  const std::string file = cut == std::string::npos ? Name : Name.substr(cut + 1);
  return RemoveFileExt(file, Ext);
}

}  // namespace tarvel
