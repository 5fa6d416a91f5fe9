#pragma once
// Path texts and native paths.
//
// A path text is the system's own form of a path: "\" delimits components
// ("/" is accepted as well), e.g. "Empre001\Data\cust.dat". Engine path
// texts are Windows-1252; the application's are UTF-8. A path text that
// starts with a delimiter is absolute, otherwise it is relative to the
// current folder.
//
// NativePath is the only place where native (UTF-8, "/"-delimited) paths are
// built. Each component that already exists on disk is matched without regard
// to letter case (a folder written "Empre001" is found when it is "EMPRE001"
// on disk, and the other way round); when several names differ only in case,
// the exact spelling wins, else the first in byte order. A component that
// does not exist, and everything after it, is kept as written, so new files
// and folders are created with the name the caller gave. "." and ".." are
// kept as they are; empty components (doubled delimiters) are dropped; a
// trailing delimiter is kept.
//
// Drives: a path text that starts with a letter and ":" ("A:\", "c:Datos")
// names a folder only when the environment names one for that letter
// (TARVEL_DRIVE_A, ..., the upper-case letter; a native folder, for a
// removable disk its mount point): the rest of the path is taken under it.
// Without that variable (or with it empty) the result is empty, which names
// nothing: opening, listing or creating it fails with "not found".
//
// Thread-safe; the result describes the file system at the time of the call.

#include <span>
#include <string>
#include <string_view>

namespace tarvel::os {

// Native path of an engine (Windows-1252) path text. A NUL byte ends the text.
std::string NativePath(std::string_view pathText);

// Native path of an application (UTF-8) path text. A NUL byte ends the text.
std::string NativePathFromUtf8(std::string_view pathText);

// Engine path text of a native path: "/" becomes "\" and the UTF-8 is
// converted to Windows-1252. False when the path has no Windows-1252 form.
bool PathTextFromNative(std::string_view nativePath, std::string& pathText);

// Windows-style file mask match of one name (UTF-8), without regard to case:
// '*' matches any run of characters, '?' exactly one; a mask ending in ".*"
// also matches names without an extension ("*.*" matches every name).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// A folder's path text ending in its delimiter: Folder as it is when it
// already ends in "\" or "/" (several stay several), else with "\" added.
// An empty text gives "\", the root: a caller whose empty setting means
// "no folder" keeps it empty itself. Any encoding (the delimiters are ASCII).
std::string WithTrailingDelimiter(std::string_view folder);

// Folder without the delimiters at its end (every "\" and "/" there): "a\\"
// gives "a", and the root "\" gives "". Used to compare two folders
// whichever way each was written.
std::string WithoutTrailingDelimiter(std::string_view folder);

// One name looked up in a folder by FindNamesOnDisk.
struct TNameOnDisk {
  bool Found = false;
  // The entry's spelling on disk when Found; else the name as asked.
  std::string Name;
};

// Looks several names (UTF-8, no delimiters) up in the folder at the native
// path `folder` ("" is the current folder) the way NativePath looks up each
// component: an entry of the exact spelling is found as it is, else the
// first entry name in byte order equal to it without regard to case.
// found[i] answers names[i]; found holds as many items as names. The folder is
// listed at most once, and only when some name is not there as spelt.
// Thread-safe; errno is kept.
void FindNamesOnDisk(const std::string& folder, std::span<const std::string_view> names,
                     std::span<TNameOnDisk> found);

// Compares two UTF-8 names without regard to case (simple Unicode case
// folding). Thread-safe.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// A key of a UTF-8 name for look-ups that ignore case: two names have the
// same key exactly when SameNameIgnoringCase holds for them. The key is the
// name's case-folded text (an ASCII name lower-cased); a byte that is not
// valid UTF-8 is kept as 0xFF followed by that byte, so it only matches
// itself. Thread-safe.
std::string FoldedName(std::string_view name);

// The case folding of one ASCII byte that FoldedName and
// SameNameIgnoringCase apply: 'A'-'Z' give 'a'-'z', every other byte stays.
// For name compares that run per byte: inlined even in unoptimized builds,
// with one unsigned range test for 'A'-'Z' (the cheapest form there).
[[gnu::always_inline]] inline char FoldedAscii(char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c | 0x20) : c;
}

}  // namespace tarvel::os
