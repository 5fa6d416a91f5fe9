#include "platform/os/PathText.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSErrors.h"
#include "platform/os/PathAttributes.h"

namespace tarvel::os {
namespace {

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// Case-folded code points of a UTF-8 name; bytes that are not valid UTF-8
// become values above U+10FFFF, so they only match themselves.
std::vector<UChar32> Folded(std::string_view s) {
  std::vector<UChar32> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      i = start + 1;
      out.push_back(0x110000 + p[start]);
    } else {
      out.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
  }
  return out;
}

// Glob match with '*' and '?' over the characters of two sequences, Same
// telling whether a mask character stands for a name character.
template <typename Sequence, typename SameCharacter>
bool GlobMatch(const Sequence& name, const Sequence& mask, SameCharacter Same) {
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Same(mask[m], name[n]))) {
      ++n, ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldedAscii(a[i]) != FoldedAscii(b[i])) return false;
  return true;
}

bool EntryExists(const std::string& path) {
  TErrnoKeeper keep;
  struct stat st {};
  return FileSystem().Stat(path.c_str(), &st) == 0;
}

// The folder the environment names for a drive letter ("" when none).
std::string DriveFolder(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const std::string name = std::string("TARVEL_DRIVE_") + letter;
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

bool HasDrivePrefix(std::string_view pathText) {
  return pathText.size() >= 2 && pathText[1] == ':' &&
         ((pathText[0] >= 'A' && pathText[0] <= 'Z') || (pathText[0] >= 'a' && pathText[0] <= 'z'));
}

}  // namespace

std::string WithTrailingDelimiter(std::string_view folder) {
  std::string result(folder);
  if (result.empty() || !IsDelimiter(result.back())) result += '\\';
  return result;
}

std::string WithoutTrailingDelimiter(std::string_view folder) {
  while (!folder.empty() && IsDelimiter(folder.back())) folder.remove_suffix(1);
  return std::string(folder);
}

namespace {

// FindNamesOnDisk's listing: the names not Found yet (their exact spelling
// is not there) looked for in one listing of the folder.
void ListNamesOnDisk(const std::string& folder, std::span<const std::string_view> names,
                     std::span<TNameOnDisk> found, std::size_t count) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  // Closed also when a fold runs out of memory.
  struct TCloser {
    DIR* Dir;
    ~TCloser() { ::closedir(Dir); }
  } closer{d};
  // The keys of the names still missing.
  struct TWanted {
    std::string Key;
    bool Ascii = false;
  };
  std::vector<TWanted> wanted(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (found[i].Found) continue;
    wanted[i].Key = FoldedName(names[i]);
    wanted[i].Ascii = IsAscii(names[i]);
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    const bool entryAscii = IsAscii(entry);
    std::string entryKey;  // made once, when a comparison needs it
    for (std::size_t i = 0; i < count; ++i) {
      // Found as spelt, or by an entry no later in byte order.
      if (wanted[i].Key.empty() || (found[i].Found && found[i].Name <= entry)) continue;
      // Two ASCII names are compared byte by byte without making a key (a
      // folder of many files is scanned for every new name made in it).
      bool same;
      if (entryAscii && wanted[i].Ascii) {
        same = SameAsciiIgnoringCase(entry, names[i]);
      } else {
        if (entryKey.empty()) entryKey = FoldedName(entry);
        same = entryKey == wanted[i].Key;
      }
      if (same) {
        found[i].Name.assign(entry);
        found[i].Found = true;
      }
    }
  }
}

}  // namespace

void FindNamesOnDisk(const std::string& folder, std::span<const std::string_view> names,
                     std::span<TNameOnDisk> found) {
  TErrnoKeeper keep;
  const std::size_t count = std::min(names.size(), found.size());
  // Each name in its exact spelling first: one stat a name.
  std::string joined = folder;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  const std::size_t prefix = joined.size();
  std::size_t missing = 0;
  for (std::size_t i = 0; i < count; ++i) {
    joined.resize(prefix);
    joined.append(names[i]);
    found[i].Name.assign(names[i]);
    found[i].Found = EntryExists(joined);
    if (!found[i].Found) ++missing;
  }
  if (missing != 0) ListNamesOnDisk(folder, names, found, count);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Two ASCII names fold within ASCII: compared byte by byte, as their keys
  // would be, without making them.
  if (IsAscii(a) && IsAscii(b)) return SameAsciiIgnoringCase(a, b);
  return FoldedName(a) == FoldedName(b);
}

std::string FoldedName(std::string_view name) {
  std::string key(name);
  if (IsAscii(name)) {
    // Simple case folding changes only the letters A-Z within ASCII.
    for (char& c : key) c = FoldedAscii(c);
    return key;
  }
  key.clear();
  for (const UChar32 c : Folded(name)) {
    if (c > 0x10FFFF) {
      // 0xFF never occurs in UTF-8: the byte after it is the original one.
      key += '\xFF';
      key += static_cast<char>(c - 0x110000);
      continue;
    }
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    key.append(bytes, static_cast<std::size_t>(length));
  }
  return key;
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  const bool dotStar = mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*";
  if (IsAscii(name) && IsAscii(mask)) {
    // Two ASCII texts fold within ASCII: matched byte by byte, without
    // making their folded forms (a folder's every name is matched).
    const auto same = [](char a, char b) { return FoldedAscii(a) == FoldedAscii(b); };
    return GlobMatch(name, mask, same) ||
           (dotStar && GlobMatch(name, mask.substr(0, mask.size() - 2), same));
  }
  const auto same = [](UChar32 a, UChar32 b) { return a == b; };
  const std::vector<UChar32> n = Folded(name);
  if (GlobMatch(n, Folded(mask), same)) return true;
  return dotStar && GlobMatch(n, Folded(mask.substr(0, mask.size() - 2)), same);
}

namespace {

// NativePathFromUtf8; when Whole is given, a stat of the result made on the
// way is reported as NativePath(pathText, Whole, WholeResult) says.
std::string LookUpNative(std::string_view pathText, struct stat* Whole, int* WholeResult) {
  if (WholeResult != nullptr) *WholeResult = -1;
  pathText = pathText.substr(0, pathText.find('\0'));
  if (HasDrivePrefix(pathText)) {
    const std::string folder = DriveFolder(pathText[0]);
    if (folder.empty()) return {};
    std::string_view rest = pathText.substr(2);
    while (!rest.empty() && IsDelimiter(rest.front())) rest.remove_prefix(1);
    // The drive's folder is native and exists as written; the rest is a
    // path text under it.
    std::string joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += rest;
    if (rest.empty() && (pathText.size() == 2 || !IsDelimiter(pathText.back()))) {
      if (joined.size() > 1) joined.pop_back();
    }
    return LookUpNative(joined, Whole, WholeResult);
  }
  const std::string root = !pathText.empty() && IsDelimiter(pathText.front()) ? "/" : "";
  auto append = [](std::string& path, std::string_view component) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += component;
  };
  // Where a path exists as written, each of its components is its own exact
  // spelling on disk, which the matching below prefers: one look-up answers
  // for all of them. Likewise for the folder of a file about to be created.
  // One pass over the text makes the path as written and notes its
  // components (views of the text, kept on the stack for the usual depths)
  // for the matching, needed only when it is not there (nearly every
  // look-up finds it).
  std::string whole = root;
  std::array<std::byte, 32 * sizeof(std::string_view)> componentRoom;
  std::pmr::monotonic_buffer_resource componentArena(componentRoom.data(), componentRoom.size());
  std::pmr::vector<std::string_view> components(&componentArena);
  for (std::size_t i = 0; i < pathText.size();) {
    while (i < pathText.size() && IsDelimiter(pathText[i])) ++i;
    std::size_t j = i;
    while (j < pathText.size() && !IsDelimiter(pathText[j])) ++j;
    if (j == i) break;
    components.push_back(pathText.substr(i, j - i));
    append(whole, components.back());
    i = j;
  }
  const std::size_t componentCount = components.size();
  bool wholeExists = false;
  int wholeError = 0;
  if (componentCount != 0) {
    TErrnoKeeper keep;
    struct stat st {};
    wholeExists = FileSystem().Stat(whole.c_str(), Whole != nullptr ? Whole : &st) == 0;
    wholeError = wholeExists ? 0 : (errno != 0 ? errno : ENOENT);
  }
  // The stat of the whole path answers for the result where the result is
  // that path (spelt as written, no delimiter added below).
  auto finish = [&](std::string result) {
    if (WholeResult != nullptr && componentCount != 0 && result == whole)
      *WholeResult = wholeExists ? 0 : wholeError;
    if (!pathText.empty() && IsDelimiter(pathText.back()) && !result.empty() &&
        result.back() != '/') {
      result += '/';
      if (WholeResult != nullptr) *WholeResult = -1;
    }
    return result;
  };
  if (wholeExists) return finish(whole);
  // The first `count` components as written.
  auto asWritten = [&](std::size_t count) {
    std::string path = root;
    for (std::size_t k = 0; k < count; ++k) append(path, components[k]);
    return path;
  };
  std::size_t matched = 0;
  std::string folderMissing;  // the folder as written, when stat'ed and not there
  if (components.size() >= 2) {
    std::string folder = asWritten(components.size() - 1);
    if (EntryExists(folder)) {
      matched = components.size() - 1;
    } else {
      folderMissing = std::move(folder);
    }
  }
  std::string result = asWritten(matched);
  bool existing = true;  // every component so far exists on disk
  std::string joined;
  for (std::size_t k = matched; k < components.size(); ++k) {
    std::string component(components[k]);
    if (existing && component != "." && component != "..") {
      const std::string_view name = component;
      TNameOnDisk onDisk;
      joined = result;
      append(joined, component);
      if (joined == whole || joined == folderMissing) {
        // Stat'ed above in this spelling and not there: only the listing is
        // left to do.
        TErrnoKeeper keep;
        onDisk.Name = component;
        ListNamesOnDisk(result, {&name, 1}, {&onDisk, 1}, 1);
      } else {
        FindNamesOnDisk(result, {&name, 1}, {&onDisk, 1});
      }
      if (!onDisk.Found) {
        existing = false;
      } else {
        component = std::move(onDisk.Name);
      }
    }
    append(result, component);
  }
  return finish(std::move(result));
}

}  // namespace

std::string NativePathFromUtf8(std::string_view pathText) {
  return LookUpNative(pathText, nullptr, nullptr);
}

std::string NativePath(std::string_view pathText) {
  return NativePathFromUtf8(Cp1252ToUtf8(pathText.substr(0, pathText.find('\0'))));
}

std::string NativePath(std::string_view pathText, struct stat& Whole, int& WholeResult) {
  return LookUpNative(Cp1252ToUtf8(pathText.substr(0, pathText.find('\0'))), &Whole, &WholeResult);
}

std::string NativePathFromUtf8(std::string_view pathText, struct stat& Whole, int& WholeResult) {
  return LookUpNative(pathText, &Whole, &WholeResult);
}

bool PathTextFromNative(std::string_view nativePath, std::string& pathText) {
  std::string withBackslashes(nativePath);
  std::replace(withBackslashes.begin(), withBackslashes.end(), '/', '\\');
  return Utf8ToCp1252(withBackslashes, pathText);
}

}  // namespace tarvel::os
