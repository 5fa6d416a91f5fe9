#pragma once
// Path-level file services: attributes, times, rename, delete, folders and
// file search. Paths are native paths made by NativePath (PathText.h), except
// FindFiles, which takes an engine path text with a mask.
//
// Every function returns false (or an empty result) with errno set on
// failure; ErrnoToEngineCode (OSErrors.h) translates it. Thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::os {

class TFileSystem;
TFileSystem& FileSystem();  // FileSystem.h

struct TFileAttributes {
  bool IsFolder = false;
  // The file's read-only attribute: the owner's write permission bit is
  // clear. Independent of who asks (root included) and of the medium.
  bool ReadOnly = false;
  // The name is hidden (starts with '.').
  bool Hidden = false;
  std::int64_t Size = 0;
  // Last write, milliseconds since 1970-01-01 00:00 UTC.
  std::int64_t LastWriteMs = 0;
};

// Attributes of the entry at path (symbolic links followed). False with
// errno ENOENT/ENOTDIR when there is no such entry.
bool GetFileAttributes(const std::string& nativePath, TFileAttributes& attributes);

// True when path names an existing entry that is not a folder.
bool FileExists(const std::string& nativePath);
// True when path names an existing folder.
bool FolderExists(const std::string& nativePath);

// Sets or clears the read-only attribute (the write permission bits: cleared
// for all, or the owner's set).
bool SetFileReadOnly(const std::string& nativePath, bool readOnly);

// Gives the file's owner permission to read and write it (the read-only
// attribute cleared, and a file its owner could not read made readable).
// The mode changes only when one of the two is missing: a change of mode
// is a write to the file system.
bool SetFileOwnerReadWrite(const std::string& nativePath);

// Sets the last-write time (milliseconds since the Unix epoch, UTC).
bool SetFileLastWriteTime(const std::string& nativePath, std::int64_t lastWriteMs);

// Moves a file. Never replaces an existing target: fails with EEXIST, as
// the platform's move did (the engine sees 11013).
bool RenameFile(const std::string& fromNativePath, const std::string& toNativePath);

// Moves a file over an existing target in one step: at every moment the
// target name holds either the old file or the new one. For files that are
// written under a temporary name and then put in place.
bool ReplaceFile(const std::string& fromNativePath, const std::string& toNativePath);

// Gives an existing file a second name (a hard link): both names open the
// same file, its bytes and its locks. Fails with EEXIST when the new name
// exists.
bool LinkFile(const std::string& existingNativePath, const std::string& newNativePath);

// Deletes a file (not a folder).
bool DeleteFile(const std::string& nativePath);

// Creates one folder (its parent must exist). Removes an empty folder.
bool CreateFolder(const std::string& nativePath);
bool RemoveFolder(const std::string& nativePath);

struct TFoundFile {
  std::string Name;  // without folder; Windows-1252
  TFileAttributes Attributes;
};

// Lists the entries of a folder that match a mask, given as one engine path
// text (Windows-1252) such as "Empre001\Data\*.dat": the last component is
// the mask (MatchesFileMask), the rest the folder (found through NativePath;
// empty: the current folder). "." and ".." are never listed; names without a
// Windows-1252 form are skipped. Folders are listed with IsFolder set.
// The result is sorted by name. False with errno set when the folder cannot
// be read.
bool FindFiles(std::string_view pathTextMask, std::vector<TFoundFile>& found);

// The names of a folder's entries, from one pass over the folder and
// without a status of any (FindFiles takes one of every entry it lists): a
// caller that wants a few names of a large folder lists it once and takes
// the status of the names it keeps. The folder is an engine path text
// (found through NativePath; a trailing backslash is allowed; empty: the
// current folder). "." and ".." are never listed; names without a
// Windows-1252 form are skipped. Sorted. False with errno set when the
// folder cannot be read.
bool ListFileNames(std::string_view pathTextFolder, std::vector<std::string>& names);

// The identity of a folder and the last change of its list of entries
// (an entry made, removed or renamed; not a write inside a file).
struct TFolderStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t ChangeSeconds = 0;
  std::int64_t ChangeNanoseconds = 0;
  // The change lies far enough in the past that any later change is sure to
  // give a different stamp (file systems keep times in coarse steps: a
  // change made in the same step as the one stamped would not show).
  bool Settled = false;
  bool operator==(const TFolderStamp& Other) const {
    return Device == Other.Device && Inode == Other.Inode &&
           ChangeSeconds == Other.ChangeSeconds && ChangeNanoseconds == Other.ChangeNanoseconds;
  }
};
// The stamp of the folder at nativePath. False with errno set when it
// cannot be read or is no folder.
bool GetFolderStamp(const std::string& nativePath, TFolderStamp& stamp);

// The names of the entries of the folder at nativePath as they are on disk
// (native, without "." and ".."), with no further look-up per entry. False
// with errno set when the folder cannot be read.
bool ListFolderNames(const std::string& nativePath, std::vector<std::string>& names);

// The whole content of the file at nativePath, read to its end (bytes a
// writer adds while it is read are read too). Takes no share mode, so it
// reads a file that others hold open, exclusively or not. False with errno
// set when the file cannot be opened or a read fails; bytes then holds what
// was read before the failure (nothing when the file did not open).
// The calls go through fileSystem: a test that looks at the disk past the
// faults it injects passes DefaultFileSystem().
bool ReadWholeFile(const std::string& nativePath, std::vector<std::uint8_t>& bytes,
                   TFileSystem& fileSystem = FileSystem());

}  // namespace tarvel::os
