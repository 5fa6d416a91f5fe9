/*
 * Gives callers open files as heap records that pair a platform file with a current position, and
 * turns engine path texts into native paths before the platform layer sees them. Calls that take a
 * handle go through CheckHandle first; reads and writes pass the record's position down and
 * advance it only on success. Failures come back as plain values with the reason in errno, so
 * clean-up after a failed open must preserve errno, and LastOSError or OSErrorToEngineError must
 * be called before anything else can change it.
 */
#include "engine/base/OSFileRoutines.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "engine/base/PathRoutines.h"
#include "platform/os/Clock.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSErrors.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"

namespace tarvel {

class TOSFileRecord {
 public:
  os::TOSFile File;
  // Never negative, but it may lie past the end of the file, since SeekOSFile checks only the sign
  // and overflow.
  std::int64_t Position = 0;
};

namespace {

// The native path of a name within the length limit; false (ENAMETOOLONG)
// beyond it.
bool NativeName(const std::string& Name, std::string& Native) {
  // Counted in engine characters before conversion: 259 pass, 260 fail.
  if (Name.size() > kMaxOSPathLength) {
    errno = ENAMETOOLONG;
    return false;
  }
  Native = os::NativePath(Name);
  return true;
}

// NativeName, and the attributes of the entry there (os::GetFileAttributes)
// from the same look-up: false when the name is too long or nothing is there.
bool NativeAttributes(const std::string& Name, std::string& Native, os::TFileAttributes& Attributes) {
  if (Name.size() > kMaxOSPathLength) {
    errno = ENAMETOOLONG;
    return false;
  }
  return os::GetPathTextAttributes(Name, Native, Attributes);
}

// Recognises a null handle and a record whose file is not open. It reads the record to do so, so a
// handle already given to CloseOSFile must not come here.
bool CheckHandle(TOSFileHandle Handle) {
  if (Handle == nullptr || !Handle->File.IsOpen()) {
    errno = EBADF;
    return false;
  }
  return true;
}

// Date in the high 16 bits, time in the low 16. 5 March 2024, 14:30:10 gives date 44<<9 | 3<<5 | 5
// = 0x5865 and time 14<<11 | 30<<5 | 5 = 0x73C5, together 0x586573C5. Odd seconds round down.
std::int32_t PackFileDate(const os::TSystemTime& T) {
  if (T.Year < 1980) return (1 << 21) | (1 << 16);  // 1 January 1980, 00:00
  // The year offset has seven bits, so 127 (2107) is the largest it can hold.
  if (T.Year > 2107)
    return static_cast<std::int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                     (59u << 5) | 29u);
  const std::uint32_t date = (static_cast<std::uint32_t>(T.Year - 1980) << 9) |
                             (static_cast<std::uint32_t>(T.Month) << 5) | T.Day;
  const std::uint32_t time = (static_cast<std::uint32_t>(T.Hour) << 11) |
                             (static_cast<std::uint32_t>(T.Minute) << 5) | (T.Second / 2u);
  // From 2044 the year offset reaches 64 and sets bit 31, making the result negative. Callers must
  // therefore compare with -1 and not test the sign; no real date packs to -1, which would need
  // month 15.
  return static_cast<std::int32_t>((date << 16) | time);
}

}  // namespace

bool OSNativeFileName(const std::string& Name, std::string& Native) { return NativeName(Name, Native); }

std::int32_t OSFileReadOnlyFound(const std::string& Name, const std::string& Found, std::string& Native) {
  os::TFileAttributes attributes;
  if (!Found.empty()) {
    bool named = false;
    {
      // A Found that no longer names a file is not a failure of this call, so the probe runs under
      // its own errno keeper.
      os::TErrnoKeeper keep;
      named = os::GetFileAttributes(Found, attributes) && !attributes.IsFolder;
    }
    if (named) {
      Native = Found;
      return attributes.ReadOnly ? 1 : 0;
    }
  }
  if (!NativeAttributes(Name, Native, attributes)) {
    // Replaces what the look-up left, ENAMETOOLONG included, so callers see one not-found reason.
    errno = ENOENT;
    return -1;
  }
  return attributes.ReadOnly ? 1 : 0;
}

std::int32_t OSFileReadOnly(const std::string& Name) {
  std::string native;
  os::TFileAttributes attributes;
  if (!NativeAttributes(Name, native, attributes)) {
    errno = ENOENT;
    return -1;
  }
  return attributes.ReadOnly ? 1 : 0;
}

std::int32_t OSFileAge(const std::string& Name) {
  std::string native;
  os::TFileAttributes attributes;
  if (!NativeAttributes(Name, native, attributes)) return -1;
  if (attributes.IsFolder) return -1;
  return PackFileDate(os::UnixMsToLocal(attributes.LastWriteMs));
}

// As OSFileAge(Name) != -1, without making the date.
bool OSFileExists(const std::string& Name) {
  std::string native;
  return OSFileFound(Name, native);
}

bool OSFileFound(const std::string& Name, std::string& Native) {
  os::TFileAttributes attributes;
  if (NativeAttributes(Name, Native, attributes) && !attributes.IsFolder) return true;
  // The look-up may have filled Native before the entry proved to be a folder. OSFileReadOnlyFound
  // takes an empty path as a request to look the name up again.
  Native.clear();
  return false;
}

TOSFileHandle OpenOSFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Hidden,
                         bool Temporary) {
  std::string native;
  if (!NativeName(Name, native)) return kInvalidOSFileHandle;
  return OpenOSFileAt(native, ReadOnly, Exclusive, Hidden, Temporary);
}

TOSFileHandle OpenOSFileAt(const std::string& Native, bool ReadOnly, bool Exclusive,
                           bool /*Hidden*/, bool /*Temporary*/) {
  // Held until the file is open: an allocation failing in the open (a
  // bad_alloc) must not lose the record.
  auto record = std::make_unique<TOSFileRecord>();
  if (!record->File.Open(Native, ReadOnly, Exclusive, true)) {
    // Declared before the reset so that it outlives the record's destruction, which could
    // otherwise overwrite the reason the open failed.
    os::TErrnoKeeper keep;
    record.reset();
    return kInvalidOSFileHandle;
  }
  // Ownership passes to the caller, who gives it back through CloseOSFile.
  return record.release();
}

bool OSNameIsLink(const std::string& Native) {
  // Entries in this folder are symbolic links themselves, so lstat would report each one as a
  // link.
  if (Native.rfind("/proc/self/fd/", 0) == 0) return false;
  struct stat named {};
  return ::lstat(Native.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
}

bool OSFileNamedBy(TOSFileHandle Handle, const std::string& Native) {
  if (!CheckHandle(Handle)) return false;
  if (Native.rfind("/proc/self/fd/", 0) == 0) return true;
  struct stat held {}, named {};
  // Device and inode together identify a file. If another file was renamed over Native, the inode
  // differs and the answer is false, even though the path still exists.
  return ::fstat(Handle->File.Descriptor(), &held) == 0 &&
         ::lstat(Native.c_str(), &named) == 0 && !S_ISLNK(named.st_mode) &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

TOSFileHandle CreateOSFile(const std::string& Name, bool Temporary, bool Hidden) {
  std::string native;
  if (!NativeName(Name, native)) return kInvalidOSFileHandle;
  auto record = std::make_unique<TOSFileRecord>();
  if (!record->File.Create(native, Temporary, true)) {
    os::TErrnoKeeper keep;
    record.reset();
    return kInvalidOSFileHandle;
  }
  return record.release();
}

bool CloseOSFile(TOSFileHandle Handle) {
  if (!CheckHandle(Handle)) return false;
  Handle->File.Close();
  delete Handle;
  return true;
}

bool DeleteOSFile(const std::string& Name) {
  std::string native;
  return NativeName(Name, native) && os::DeleteFile(native);
}

bool RenameOSFile(const std::string& OldName, const std::string& NewName) {
  std::string oldNative, newNative;
  // Both names are converted before the rename starts, so a new name that is too long leaves the
  // old file untouched.
  return NativeName(OldName, oldNative) && NativeName(NewName, newNative) &&
         os::RenameFile(oldNative, newNative);
}

bool ReplaceOSFile(const std::string& OldName, const std::string& NewName) {
  std::string oldNative, newNative;
  return NativeName(OldName, oldNative) && NativeName(NewName, newNative) &&
         os::ReplaceFile(oldNative, newNative);
}

bool SetOSFileEnd(TOSFileHandle Handle) {
  // Seeking to 100 and then calling this makes the file 100 bytes long; the position stays at 100.
  return CheckHandle(Handle) && Handle->File.SetSize(Handle->Position);
}

bool FlushOSFile(TOSFileHandle Handle) { return CheckHandle(Handle) && Handle->File.Sync(); }

bool LockOSFile(TOSFileHandle Handle, std::int64_t Length, std::int64_t Offset) {
  // LockRange takes the offset first, the reverse of this routine's parameters.
  return CheckHandle(Handle) && Handle->File.LockRange(Offset, Length);
}

bool UnlockOSFile(TOSFileHandle Handle, std::int64_t Length, std::int64_t Offset) {
  return CheckHandle(Handle) && Handle->File.UnlockRange(Offset, Length);
}

bool OSFileOpenElsewhere(TOSFileHandle Handle) {
  // Every doubtful case answers true, so false means the probe really found no conflicting lock.
  if (!CheckHandle(Handle)) return true;
  // Zeroed as a whole because F_OFD_GETLK requires l_pid to be 0.
  struct flock probe {};
  // A write lock conflicts with shared and exclusive locks alike, so the probe notices either
  // kind.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = os::kShareLockByte;
  probe.l_len = 1;
  // Only asks and takes no lock. The kernel sets l_type to F_UNLCK when nothing conflicts; locks
  // held through this handle's own open file description do not count.
  if (os::FileSystem().FcntlLock(Handle->File.Descriptor(), F_OFD_GETLK, &probe) != 0) return true;
  return probe.l_type != F_UNLCK;
}

std::int64_t SeekOSFile(TOSFileHandle Handle, std::int32_t Method, std::int64_t Distance) {
  if (!CheckHandle(Handle)) return -1;
  std::int64_t base;
  switch (Method) {
    case 0: base = 0; break;
    case 1: base = Handle->Position; break;
    case 2:
      base = Handle->File.Size();
      if (base < 0) return -1;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  // The base is never negative here, so only a positive Distance can overflow. From position 100,
  // method 1 with -150 would give -50: it fails with EINVAL and the position stays 100.
  if ((Distance > 0 && base > INT64_MAX - Distance) || base + Distance < 0) {
    errno = EINVAL;
    return -1;
  }
  Handle->Position = base + Distance;
  return Handle->Position;
}

std::int32_t ReadOSFile(TOSFileHandle Handle, void* Buffer, std::int32_t Count) {
  if (!CheckHandle(Handle)) return -1;
  if (Count < 0 || (Buffer == nullptr && Count > 0)) {
    errno = EINVAL;
    return -1;
  }
  const std::int64_t done = Handle->File.Read(Buffer, Count, Handle->Position);
  if (done < 0) return -1;
  // Advances by the bytes actually read, which may be fewer than Count.
  Handle->Position += done;
  return static_cast<std::int32_t>(done);
}

bool ReadOSFileHead(TOSFileHandle Handle, void* Buffer, std::int32_t Count) {
  if (!CheckHandle(Handle) || Count < 0 || !Handle->File.ReadHead(Buffer, Count)) return false;
  // Set to Count, not advanced by it, because the head is read from the start wherever the
  // position was. On false the position is unchanged, so a caller falling back to ReadOSFile must
  // seek to 0 first.
  Handle->Position = Count;
  return true;
}

bool ReadOSFileView(TOSFileHandle Handle, void* Buffer, std::int32_t Count) {
  if (!CheckHandle(Handle) || Count < 0 ||
      !Handle->File.ReadView(Buffer, Count, Handle->Position))
    return false;
  // The view serves all Count bytes or none, so there is no partial advance.
  Handle->Position += Count;
  return true;
}

std::int32_t WriteOSFile(TOSFileHandle Handle, const void* Buffer, std::int32_t Count) {
  if (!CheckHandle(Handle)) return -1;
  if (Count < 0 || (Buffer == nullptr && Count > 0)) {
    errno = EINVAL;
    return -1;
  }
  const std::int64_t done = Handle->File.Write(Buffer, Count, Handle->Position);
  if (done < 0) return -1;
  // A short write advances by what was written; callers must compare the result with Count.
  Handle->Position += done;
  return static_cast<std::int32_t>(done);
}

void ListOSFiles(std::vector<std::string>& List, const std::string& Mask, bool WithExtensions) {
  List.clear();
  std::vector<os::TFoundFile> found;
  // A mask that is too long and a failed search both leave List empty, just as a search without
  // matches does.
  if (Mask.size() > kMaxOSPathLength || !os::FindFiles(Mask, found)) return;
  for (const os::TFoundFile& f : found) {
    if (f.Attributes.IsFolder || f.Attributes.Hidden) continue;
    // Without extensions, files that differ only in extension add the same name more than once.
    List.push_back(WithExtensions ? f.Name : RemoveFileExt(f.Name));
  }
}

std::int32_t OSErrorToEngineError() { return os::ErrnoToEngineCode(errno); }

std::int32_t LastOSError() { return errno; }

}  // namespace tarvel
