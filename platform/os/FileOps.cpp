/*
 * Wraps the platform's file calls for the rest of the program: attributes, renaming, deleting,
 * folder listings, folder stamps and whole-file reads. Functions return false on failure and leave
 * the reason in errno. Paths arrive in two forms: native ones go straight to the system, while
 * path texts pass through NativePath first. FindFiles and ListFileNames convert the names they
 * find to code page 1252, whereas ListFolderNames hands them out as the system stores them.
 */
#include "platform/os/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/KeptViews.h"
#include "platform/os/OSErrors.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"

namespace tarvel::os {
namespace {

void FillAttributes(const struct stat& st, std::string_view name, TFileAttributes& a) {
  a.IsFolder = S_ISDIR(st.st_mode);
  // Only the owner's write bit counts, whatever group and others may do.
  a.ReadOnly = (st.st_mode & S_IWUSR) == 0;
  a.Hidden = !name.empty() && name.front() == '.';
  a.Size = st.st_size;
  // Whole milliseconds since the Unix epoch; the finer part of the time is dropped.
  a.LastWriteMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 +
                  st.st_mtim.tv_nsec / 1000000;
}

// Trailing slashes go first, so "/a/.b/" gives ".b". For "/" the result is empty, which is why
// FillAttributes tests for an empty name. The result points into the argument.
std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GetFileAttributes(const std::string& nativePath, TFileAttributes& attributes) {
  struct stat st {};
  if (nativePath.empty()) {
    errno = ENOENT;
    return false;
  }
  if (FileSystem().Stat(nativePath.c_str(), &st) != 0) return false;
  FillAttributes(st, BaseName(nativePath), attributes);
  return true;
}

bool GetPathTextAttributes(std::string_view pathText, std::string& nativePath,
                           TFileAttributes& attributes) {
  struct stat st {};
  int whole = -1;
  nativePath = NativePath(pathText, st, whole);
  // A negative value means the conversion has not settled the whole path, so it is looked up here.
  // Zero means st is already filled and a second stat is saved; a positive value is the error
  // number. The native path is handed out in all three cases.
  if (whole < 0) return GetFileAttributes(nativePath, attributes);
  if (whole > 0) {
    errno = whole;
    return false;
  }
  FillAttributes(st, BaseName(nativePath), attributes);
  return true;
}

bool FileExists(const std::string& nativePath) {
  TErrnoKeeper keep;
  TFileAttributes a;
  return GetFileAttributes(nativePath, a) && !a.IsFolder;
}

bool FolderExists(const std::string& nativePath) {
  TErrnoKeeper keep;
  TFileAttributes a;
  return GetFileAttributes(nativePath, a) && a.IsFolder;
}

bool SetFileReadOnly(const std::string& nativePath, bool readOnly) {
  struct stat st {};
  if (FileSystem().Stat(nativePath.c_str(), &st) != 0) return false;
  // Keeps the permission bits and drops the file type, which st_mode also holds.
  mode_t mode = st.st_mode & 07777;
  // The two directions are not mirror images: 0664 becomes 0444 when made read-only, and 0644 when
  // made writable again, since only the owner gets the write bit back.
  mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return FileSystem().Chmod(nativePath.c_str(), mode) == 0;
}

bool SetFileOwnerReadWrite(const std::string& nativePath) {
  struct stat st {};
  if (FileSystem().Stat(nativePath.c_str(), &st) != 0) return false;
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = mode | S_IRUSR | S_IWUSR;
  // The mode is changed only when a bit is missing, so a file that already has both needs no
  // chmod.
  return wanted == mode || FileSystem().Chmod(nativePath.c_str(), wanted) == 0;
}

bool SetFileLastWriteTime(const std::string& nativePath, std::int64_t lastWriteMs) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  std::int64_t sec = lastWriteMs / 1000, ms = lastWriteMs % 1000;
  // Division rounds toward zero, but the nanoseconds must not be negative. For -500 ms, the parts
  // 0 s and -500 ms become -1 s and 500 ms.
  if (ms < 0) ms += 1000, sec -= 1;
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(ms * 1000000);
  return ::utimensat(AT_FDCWD, nativePath.c_str(), times, 0) == 0;
}

bool RenameFile(const std::string& fromNativePath, const std::string& toNativePath) {
  return FileSystem().RenameNoReplace(fromNativePath.c_str(), toNativePath.c_str()) == 0;
}

bool ReplaceFile(const std::string& fromNativePath, const std::string& toNativePath) {
  // Done before the rename, while the target path still leads to the file being replaced.
  ForgetKeptViews(toNativePath);
  return FileSystem().RenameReplace(fromNativePath.c_str(), toNativePath.c_str()) == 0;
}

bool LinkFile(const std::string& existingNativePath, const std::string& newNativePath) {
  return FileSystem().Link(existingNativePath.c_str(), newNativePath.c_str()) == 0;
}

bool DeleteFile(const std::string& nativePath) {
  // One stat tells a folder and the file whose kept views go first.
  bool folder = false;
  {
    TErrnoKeeper keep;
    struct stat st {};
    if (FileSystem().Stat(nativePath.c_str(), &st) == 0) {
      folder = S_ISDIR(st.st_mode);
      // The views are found by device and inode, which must be read before the unlink takes the
      // name away.
      if (!folder) ForgetKeptViews(st.st_dev, st.st_ino);
    }
  }
  if (folder) {
    // Set outside the block above, so that the errno keeper there has already finished and cannot
    // undo it.
    errno = EACCES;  // the platform refuses to delete a folder as a file
    return false;
  }
  // Also reached when the stat failed; the unlink then reports the reason itself.
  return FileSystem().Unlink(nativePath.c_str()) == 0;
}

bool CreateFolder(const std::string& nativePath) { return ::mkdir(nativePath.c_str(), 0777) == 0; }

bool RemoveFolder(const std::string& nativePath) { return ::rmdir(nativePath.c_str()) == 0; }

// Splits the text at its last separator: "C:\data\*.db" gives the folder "C:\data\" and the mask
// "*.db". Without a separator the current folder is searched. Finding no match is still a success
// with an empty list.
bool FindFiles(std::string_view pathTextMask, std::vector<TFoundFile>& found) {
  found.clear();
  // The text ends at the first NUL, as it would for a C string.
  pathTextMask = pathTextMask.substr(0, pathTextMask.find('\0'));
  const auto cut = pathTextMask.find_last_of("\\/");
  std::string folderText, maskText;
  if (cut == std::string_view::npos) {
    maskText = pathTextMask;
  } else {
    folderText = pathTextMask.substr(0, cut + 1);
    maskText = pathTextMask.substr(cut + 1);
  }
  std::string folder = folderText.empty() ? std::string(".") : NativePath(folderText);
  if (folder.empty()) {
    // A drive the environment names no folder for.
    errno = ENOENT;
    return false;
  }
  // Folder entries are compared in their native form, so the mask is brought to UTF-8 once instead
  // of converting each name first.
  const std::string mask = Cp1252ToUtf8(maskText);

  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  // Closed also when the list runs out of memory.
  struct TCloser {
    DIR* Dir;
    ~TCloser() {
      if (Dir != nullptr) ::closedir(Dir);
    }
  } closer{d};
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || !MatchesFileMask(name, mask)) continue;
    TFoundFile f;
    // A name that code page 1252 cannot express is left out, since the caller could not be given
    // it.
    if (!Utf8ToCp1252(name, f.Name)) continue;
    std::string full = folder;
    if (full.back() != '/') full += '/';
    full += name;
    struct stat st {};
    if (FileSystem().Stat(full.c_str(), &st) != 0) continue;  // vanished or dangling
    FillAttributes(st, name, f.Attributes);
    found.push_back(std::move(f));
  }
  ::closedir(d);
  // The folder is closed by now; clearing the pointer keeps the destructor from closing it twice.
  closer.Dir = nullptr;
  // The system returns entries in no fixed order, so sorting by the bytes of the names makes the
  // result repeatable.
  std::sort(found.begin(), found.end(),
            [](const TFoundFile& a, const TFoundFile& b) { return a.Name < b.Name; });
  // An entry skipped after a failed stat may have left an error number behind.
  errno = 0;
  return true;
}

// Takes a folder without a mask and never stats the entries, so names of subfolders are listed
// too.
bool ListFileNames(std::string_view pathTextFolder, std::vector<std::string>& names) {
  names.clear();
  pathTextFolder = pathTextFolder.substr(0, pathTextFolder.find('\0'));
  const std::string folder = pathTextFolder.empty() ? std::string(".") : NativePath(pathTextFolder);
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  struct TCloser {
    DIR* Dir;
    ~TCloser() { ::closedir(Dir); }
  } closer{d};
  std::string name;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view native = e->d_name;
    if (native == "." || native == ".." || !Utf8ToCp1252(native, name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  errno = 0;
  return true;
}

namespace {

// Changes nearer to now than this are not settled: the coarsest file system
// times in use step by two seconds.
constexpr std::int64_t kSettleSeconds = 3;

}  // namespace

// Identifies a folder and the time its list of entries last changed. Adding, removing or renaming
// an entry moves that time; writing into a file already there does not.
bool GetFolderStamp(const std::string& nativePath, TFolderStamp& stamp) {
  stamp = TFolderStamp{};
  struct stat st {};
  if (nativePath.empty()) {
    errno = ENOENT;
    return false;
  }
  if (FileSystem().Stat(nativePath.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  stamp.Device = static_cast<std::uint64_t>(st.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.ChangeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.ChangeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  // Read after the stat: a change that comes later gets a time at least
  // this one, and a different one when this stamp is well behind it.
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A folder changed 2 seconds ago is not settled, as another change could still get the same
  // time; at 3 seconds it is. A change time in the future gives a negative difference and counts
  // as not settled.
  stamp.Settled = static_cast<std::int64_t>(now.tv_sec) - stamp.ChangeSeconds >= kSettleSeconds;
  return true;
}

bool ListFolderNames(const std::string& nativePath, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(nativePath.empty() ? "." : nativePath.c_str());
  if (!d) return false;
  struct TCloser {
    DIR* Dir;
    ~TCloser() { ::closedir(Dir); }
  } closer{d};
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // must be 0 beforehand. After an error, names may hold part of the list.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  if (errno != 0) return false;
  return true;
}

bool ReadWholeFile(const std::string& nativePath, std::vector<std::uint8_t>& bytes, TFileSystem& fs) {
  bytes.clear();
  const int fd = fs.Open(nativePath.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  // Closed also when the buffer cannot grow; the reason of a failed read
  // outlives the close.
  struct TCloser {
    TFileSystem& Fs;
    int Fd;
    ~TCloser() {
      TErrnoKeeper keep;
      Fs.Close(Fd);
    }
  } closer{fs, fd};
  // Whole reads up to the end, into a buffer of the size the file has now.
  struct stat st {};
  // The size is only a first guess, and a failed FStat does no harm: the loop below grows the
  // buffer as needed.
  if (fs.FStat(fd, &st) == 0 && st.st_size > 0) bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  bool ok = true;
  for (;;) {
    // Also runs when the guess was exact, as only a read of 0 bytes proves the end. For a 100-byte
    // file the buffer grows to 65,636, the next read gives 0, and the final resize returns it to
    // 100.
    if (done == bytes.size()) bytes.resize(done + 65536);
    const ssize_t n = fs.PRead(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // A signal interrupted the read before it gave any data, so the same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cuts the buffer to the bytes read. After a failed read it keeps what came before the error.
  bytes.resize(done);
  return ok;
}

}  // namespace tarvel::os
