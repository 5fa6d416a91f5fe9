#pragma once
// The engine's thin layer over the operating system's file services, with
// handle-and-position semantics: each handle has a current position that
// reads, writes, seeks and SetOSFileEnd use.
//
// Names are engine path texts ("\" delimiters, Windows-1252) of at most
// kMaxOSPathLength characters; a longer name fails (ENAMETOOLONG) without
// touching the file system. Failures leave the reason in errno:
// LastOSError answers it and OSErrorToEngineError translates it.
//
// Share modes and locks are those of os::TOSFile: a shared open excludes
// exclusive opens and the other way round, across processes too; byte-range
// locks belong to the handle and never wait.
//
// The temporary and hidden attributes are accepted for the callers' sake
// and have no effect on the file (a temporary file is still removed by its owner;
// hiding would need a different name).
//
// Threads: one handle is used by one thread at a time (the base files hold
// their file section); distinct handles may be used concurrently.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

constexpr std::size_t kMaxOSPathLength = 259;

class TOSFileRecord;
using TOSFileHandle = TOSFileRecord*;
constexpr TOSFileHandle kInvalidOSFileHandle = nullptr;

// The native path the calls below use for a file name: converted once, it
// serves several calls on the same file (OpenOSFileAt).
// False when the name is too long (errno ENAMETOOLONG).
bool OSNativeFileName(const std::string& Name, std::string& Native);

// 1 read-only, 0 writable, -1 when the attributes cannot be read (errno is
// then ENOENT, the file-not-found code 2).
std::int32_t OSFileReadOnly(const std::string& Name);
// The last-write time in local time as a packed file date-time (bits 25-31
// year - 1980, 21-24 month, 16-20 day, 11-15 hours, 5-10 minutes, 0-4
// seconds / 2; times before 1980 count as 1 January 1980, after 2107 as the
// last second of 2107); -1 for a folder or a missing name.
std::int32_t OSFileAge(const std::string& Name);
// OSFileAge is not -1: a file (not a folder) of that name exists.
bool OSFileExists(const std::string& Name);

// OSFileExists that also gives the native path of the file it found (as
// OSNativeFileName looks the name up); Native is empty when it is false.
bool OSFileFound(const std::string& Name, std::string& Native);
// The native path to open Name by after an existence check found it at
// Found (OSFileFound), and the read-only mark there (as OSFileReadOnly),
// both from one stat: Found while that stat shows it still names a file,
// else Name looked up again (the file may have been renamed to another
// spelling, or removed, since). An empty Found is looked up again.
// 1 read-only, 0 writable, -1 (errno ENOENT) when the name is too long or
// nothing is there.
std::int32_t OSFileReadOnlyFound(const std::string& Name, const std::string& Found, std::string& Native);

// Opens an existing file for reading (ReadOnly) or reading and writing,
// shared unless Exclusive, with the sequential-scan hint. The handle, or
// kInvalidOSFileHandle.
TOSFileHandle OpenOSFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Hidden,
                         bool Temporary);
TOSFileHandle OpenOSFileAt(const std::string& Native, bool ReadOnly, bool Exclusive,
                           bool Hidden, bool Temporary);
// True when the last part of Native is a symbolic link (a descriptor's
// own name under /proc/self/fd, which names a file already held, is not
// counted as one).
bool OSNameIsLink(const std::string& Native);
// True when Native, its last part not followed, still names the file Handle
// has open.
bool OSFileNamedBy(TOSFileHandle Handle, const std::string& Native);
// Creates or empties the file for reading and writing, not shared. An
// existing file that another handle has open is refused, not emptied. A
// Temporary file is made only under a new name: an existing one fails
// (EEXIST) and is left as it is.
TOSFileHandle CreateOSFile(const std::string& Name, bool Temporary, bool Hidden);
// Closes the handle and frees it (a null handle fails).
bool CloseOSFile(TOSFileHandle Handle);
bool DeleteOSFile(const std::string& Name);
// Fails when NewName exists.
bool RenameOSFile(const std::string& OldName, const std::string& NewName);
// Puts OldName in NewName's place in one step, replacing an existing file.
bool ReplaceOSFile(const std::string& OldName, const std::string& NewName);
// The file ends at the handle's position.
bool SetOSFileEnd(TOSFileHandle Handle);
bool FlushOSFile(TOSFileHandle Handle);
bool LockOSFile(TOSFileHandle Handle, std::int64_t Length, std::int64_t Offset);
bool UnlockOSFile(TOSFileHandle Handle, std::int64_t Length, std::int64_t Offset);
// Whether another open of the file (another process's, or another
// descriptor's) may exist: its share byte is held through another open
// file description. True when the operating system cannot tell.
bool OSFileOpenElsewhere(TOSFileHandle Handle);
// Method 0 from the start, 1 from the position, 2 from the end. The new
// position, or -1 (position unchanged) when it would be negative, the
// method is unknown or the handle is null.
std::int64_t SeekOSFile(TOSFileHandle Handle, std::int32_t Method, std::int64_t Distance);
// Bytes transferred at the position (which advances by them), -1 on
// failure.
std::int32_t ReadOSFile(TOSFileHandle Handle, void* Buffer, std::int32_t Count);
// The file's first Count bytes, as a read of Count bytes from the start
// would give them (the position becomes Count), through the file's shared
// view of its first page (os::TOSFile::ReadHead): no system call once the
// view exists. False, with nothing read, where the view cannot serve.
bool ReadOSFileHead(TOSFileHandle Handle, void* Buffer, std::int32_t Count);
// Count bytes at the handle's position, as ReadOSFile would give them when
// they all lie within the file (the position advances by Count), through
// the file's shared view of its contents (os::TOSFile::ReadView): no system
// call while the view covers them. False, with nothing read, where the view
// cannot serve them all.
bool ReadOSFileView(TOSFileHandle Handle, void* Buffer, std::int32_t Count);
std::int32_t WriteOSFile(TOSFileHandle Handle, const void* Buffer, std::int32_t Count);

// Clears List, then adds the names (without folder) of the files that match
// Mask (an engine path text whose last part is the mask), plain and
// read-only files only (no folders, no hidden files), without their
// extension unless WithExtensions.
void ListOSFiles(std::vector<std::string>& List, const std::string& Mask, bool WithExtensions);

// The engine code of the last failure (errno): 11010 not found, 11012 too
// many files, 11013 access denied, 11014 bad handle, 11016 no memory,
// 11023 no device, 11025 not the same device, else 11047.
std::int32_t OSErrorToEngineError();
std::int32_t LastOSError();

}  // namespace tarvel
