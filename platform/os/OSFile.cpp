#include "platform/os/OSFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <new>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/KeptViews.h"
#include "platform/os/OSErrors.h"

namespace tarvel::os {
namespace {

// Largest single transfer handed to the kernel (it moves at most ~2 GB per
// call anyway).
constexpr std::int64_t kMaxTransfer = INT64_C(1) << 30;

bool ValidRange(std::int64_t offset, std::int64_t length) {
  return offset >= 0 && length > 0 &&
         length - 1 <= std::numeric_limits<std::int64_t>::max() - offset;
}

// A lock request of `type` over `length` bytes from `offset`.
struct flock RangeLock(short type, std::int64_t offset, std::int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return fl;
}

// Places an OFD lock without waiting; a lock another handle holds is
// reported as EAGAIN (the kernel may say EACCES).
bool SetLockNoWait(int descriptor, struct flock fl) {
  if (FileSystem().FcntlLock(descriptor, F_OFD_SETLK, &fl) != 0) {
    if (errno == EACCES) errno = EAGAIN;
    return false;
  }
  return true;
}

// The checks of LockRange and UnlockRange, with their errno.
bool CanLockRange(int descriptor, std::int64_t offset, std::int64_t length) {
  if (descriptor < 0) {
    errno = EBADF;
    return false;
  }
  if (!ValidRange(offset, length)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

// The views of a closed file (KeptViews.h).
struct TKeptView {
  dev_t Device = 0;
  ino_t Inode = 0;
  void* Head = nullptr;  // kHeadViewBytes long
  void* View = nullptr;
  std::int64_t ViewLength = 0;
  // The view's count of the bytes its reads reached into (FViewReached)
  // and which windows those are (FViewWindows).
  std::int64_t Reached = 0;
  std::vector<bool> Windows;
};

void Unmap(const TKeptView& Kept) {
  TErrnoKeeper keep;
  if (Kept.Head != nullptr)
    FileSystem().Unmap(Kept.Head, static_cast<std::size_t>(TOSFile::kHeadViewBytes));
  if (Kept.View != nullptr) FileSystem().Unmap(Kept.View, static_cast<std::size_t>(Kept.ViewLength));
}

class TKeptViews {
 public:
  // Keeps Views; the oldest file goes when there are too many.
  void Keep(TKeptView Views) {
    TKeptView evicted;
    {
      std::lock_guard<std::mutex> lock(FSection);
      FViews.push_back(std::move(Views));
      if (static_cast<int>(FViews.size()) <= kKeptFiles) return;
      evicted = std::move(FViews.front());
      FViews.pop_front();
    }
    Unmap(evicted);
  }
  // The views kept for the file, taken out; false when there are none.
  bool Take(dev_t Device, ino_t Inode, TKeptView& Views) {
    std::lock_guard<std::mutex> lock(FSection);
    for (auto it = FViews.begin(); it != FViews.end(); ++it) {
      if (it->Device != Device || it->Inode != Inode) continue;
      Views = std::move(*it);
      FViews.erase(it);
      return true;
    }
    return false;
  }
  void Forget(dev_t Device, ino_t Inode) {
    TKeptView views;
    while (Take(Device, Inode, views)) Unmap(views);
  }

 private:
  std::mutex FSection;
  std::deque<TKeptView> FViews;
};

// Never destroyed: files close until the very end of the process.
TKeptViews& KeptViews() {
  static auto* kept = new TKeptViews;
  return *kept;
}

// Only plain files: a folder "opens" read-only on Linux, not on the
// platform (EACCES); a FIFO, device or socket is no table or backup file
// (ENODEV). The descriptor's stat is left in St. The non-blocking flag the
// open set, its only status flag, is cleared again: F_SETFL with none set
// (the access mode is not a status flag and stays).
bool CheckPlainDescriptor(int Descriptor, struct stat& St) {
  if (FileSystem().FStat(Descriptor, &St) != 0) return false;
  if (!S_ISREG(St.st_mode)) {
    errno = S_ISDIR(St.st_mode) ? EACCES : ENODEV;
    return false;
  }
  return ::fcntl(Descriptor, F_SETFL, 0) == 0;
}

}  // namespace

void ForgetKeptViews(const std::string& nativePath) {
  struct stat st {};
  if (::stat(nativePath.c_str(), &st) == 0) KeptViews().Forget(st.st_dev, st.st_ino);
}

void ForgetKeptViews(dev_t device, ino_t inode) { KeptViews().Forget(device, inode); }

TOSFile::~TOSFile() { Close(); }

TOSFile::TOSFile(TOSFile&& other) noexcept
    : FDescriptor(std::exchange(other.FDescriptor, -1)),
      FPrivateName(std::move(other.FPrivateName)),
      FHeadView(std::exchange(other.FHeadView, nullptr)),
      FHeadViewFilled(std::exchange(other.FHeadViewFilled, 0)),
      FView(std::exchange(other.FView, nullptr)),
      FViewLength(std::exchange(other.FViewLength, 0)),
      FViewFilled(std::exchange(other.FViewFilled, 0)),
      FViewReached(std::exchange(other.FViewReached, 0)),
      FViewWindows(std::move(other.FViewWindows)),
      FViewHits(std::exchange(other.FViewHits, 0)),
      FViewMisses(std::exchange(other.FViewMisses, 0)),
      FReadOnly(other.FReadOnly),
      FExclusive(other.FExclusive) {
  other.FPrivateName.clear();
}

TOSFile& TOSFile::operator=(TOSFile&& other) noexcept {
  if (this != &other) {
    Close();
    FDescriptor = std::exchange(other.FDescriptor, -1);
    FReadOnly = other.FReadOnly;
    FExclusive = other.FExclusive;
    FHeadView = std::exchange(other.FHeadView, nullptr);
    FHeadViewFilled = std::exchange(other.FHeadViewFilled, 0);
    FView = std::exchange(other.FView, nullptr);
    FViewLength = std::exchange(other.FViewLength, 0);
    FViewFilled = std::exchange(other.FViewFilled, 0);
    FViewReached = std::exchange(other.FViewReached, 0);
    FViewWindows = std::move(other.FViewWindows);
    other.FViewWindows.clear();
    FViewHits = std::exchange(other.FViewHits, 0);
    FViewMisses = std::exchange(other.FViewMisses, 0);
    FPrivateName = std::exchange(other.FPrivateName, std::string());
  }
  return *this;
}

// Share modes: an OFD lock on kShareLockByte (see OSFile.h for why that byte
// is free). A read-only descriptor cannot hold a write lock, so it takes a
// read lock even for an exclusive open.
bool TOSFile::TakeShareLock(bool exclusive) {
  const short type = (exclusive && !FReadOnly) ? F_WRLCK : F_RDLCK;
  return SetLockNoWait(FDescriptor, RangeLock(type, kShareLockByte, 1));
}

bool TOSFile::Open(const std::string& nativePath, bool readOnly, bool exclusive,
                   bool sequential) {
  Close();
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer; the
  // descriptor is checked to be a plain file before anything else is done.
  const int fd =
      FileSystem().Open(nativePath.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK, 0);
  if (fd < 0) return false;
  FDescriptor = fd;
  FReadOnly = readOnly;
  FExclusive = exclusive;
  struct stat st {};
  if (!CheckPlainDescriptor(fd, st) || !TakeShareLock(exclusive)) {
    TErrnoKeeper keep;
    Close();
    return false;
  }
  if (sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A shared open takes the views an earlier open of the file left (found by
  // the file's identity, which the check read and which an open descriptor
  // keeps); they serve only what the file's size allows now that the share
  // lock is held (no exclusive open changes it any more), as new views would.
  TKeptView kept;
  if (!exclusive && KeptViews().Take(st.st_dev, st.st_ino, kept)) {
    if (FileSystem().FStat(fd, &st) != 0) {
      Unmap(kept);
      return true;
    }
    FHeadView = kept.Head;
    FHeadViewFilled = FHeadView != nullptr ? std::min<std::int64_t>(st.st_size, kHeadViewBytes) : 0;
    if (FHeadView != nullptr && st.st_size < 1) {
      // An emptied file: its head is read again once it has one.
      DropHeadView();
    }
    FView = kept.View;
    FViewLength = kept.ViewLength;
    FViewFilled = 0;
    FViewReached = kept.Reached;
    FViewWindows = std::move(kept.Windows);
  }
  return true;
}

// CheckPlainDescriptor of the open descriptor.
bool TOSFile::CheckPlainFile() {
  struct stat st {};
  return CheckPlainDescriptor(FDescriptor, st);
}

bool TOSFile::Create(const std::string& nativePath, bool mustBeNew, bool sequential) {
  Close();
  const auto slash = nativePath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : nativePath.substr(0, slash));
  // Each pass either uses the file under the name or names a new one; it
  // goes round again only when another process made or removed the file in
  // between.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!mustBeNew) {
      const int opened = OpenForCreate(nativePath);
      if (opened == 2) continue;
      if (opened != 0) return opened > 0 && (!sequential || Advise());
    }
    // Never O_TRUNC: the file is emptied only once the exclusive share lock
    // shows that no other handle has it open. A new one is named only once
    // it is held.
    if (!CreateUnnamed(folder)) return false;
    if (LinkTo(nativePath)) {
      if (!FPrivateName.empty()) {
        FileSystem().Unlink(FPrivateName.c_str());
        FPrivateName.clear();
      }
      return !sequential || Advise();
    }
    const int error = errno;
    Close();
    errno = error;
    if (error != EEXIST || mustBeNew) return false;
  }
  errno = EAGAIN;
  return false;
}

int TOSFile::OpenForCreate(const std::string& nativePath) {
  const int fd = FileSystem().Open(nativePath.c_str(), O_RDWR | O_NONBLOCK, 0);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  FDescriptor = fd;
  FReadOnly = false;
  FExclusive = true;
  if (!CheckPlainFile() || !TakeShareLock(true)) {
    TErrnoKeeper keep;
    Close();
    return -1;
  }
  if (!Names(nativePath)) {
    const bool gone = errno == ENOENT;
    Close();
    return gone ? 0 : 2;
  }
  if (!Empty()) {
    TErrnoKeeper keep;
    Close();
    return -1;
  }
  return 1;
}

bool TOSFile::Advise() {
  ::posix_fadvise(FDescriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

bool TOSFile::CreateUnnamed(const std::string& folderNativePath) {
  Close();
  int fd = FileSystem().Open(folderNativePath.c_str(), O_RDWR | O_TMPFILE, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No nameless files here: a private name that nobody else looks for.
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      FPrivateName = folderNativePath + "/.tarvel-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".new";
      fd = FileSystem().Open(FPrivateName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) FPrivateName.clear();
  }
  if (fd < 0) return false;
  FDescriptor = fd;
  FReadOnly = false;
  FExclusive = true;
  // A new plain file, opened blocking: only the share lock is wanted.
  if (!TakeShareLock(true)) {
    TErrnoKeeper keep;
    Close();
    return false;
  }
  return true;
}

bool TOSFile::LinkTo(const std::string& nativePath) {
  if (FDescriptor < 0) {
    errno = EBADF;
    return false;
  }
  if (!FPrivateName.empty())
    return FileSystem().Link(FPrivateName.c_str(), nativePath.c_str()) == 0;
  return FileSystem().LinkDescriptor(FDescriptor, nativePath.c_str()) == 0;
}

bool TOSFile::Names(const std::string& nativePath) {
  if (FDescriptor < 0) {
    errno = EBADF;
    return false;
  }
  struct stat held {}, named {};
  if (FileSystem().FStat(FDescriptor, &held) != 0 ||
      FileSystem().Stat(nativePath.c_str(), &named) != 0)
    return false;
  if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return true;
  errno = ESTALE;
  return false;
}

// A file that already is empty is left alone: truncating it would make
// ext4 write its data back when it is closed (its "replace by truncate"
// guard), which costs every new table and temporary result a disk flush.
bool TOSFile::Empty() {
  struct stat st {};
  if (FileSystem().FStat(FDescriptor, &st) != 0) return false;
  return st.st_size == 0 || FileSystem().FTruncate(FDescriptor, 0) == 0;
}

void TOSFile::Close() {
  // The views of a file that keeps its name wait for its next open. A view
  // holds the open file description, and with it the description's locks,
  // after its descriptor is closed: they are released first (the share
  // lock included), as closing the last descriptor would.
  TErrnoKeeper keep;
  struct stat st {};
  struct flock all = RangeLock(F_UNLCK, 0, 0);
  if ((FHeadView != nullptr || FView != nullptr) && FDescriptor >= 0 &&
      FileSystem().FStat(FDescriptor, &st) == 0 && st.st_nlink > 0 &&
      FileSystem().FcntlLock(FDescriptor, F_OFD_SETLK, &all) == 0) {
    KeptViews().Keep({st.st_dev, st.st_ino, FHeadView, FView, FViewLength, FViewReached,
                      std::move(FViewWindows)});
    FHeadView = nullptr;
    FHeadViewFilled = 0;
    FView = nullptr;
    FViewLength = 0;
    FViewFilled = 0;
    FViewReached = 0;
    FViewHits = 0;
    FViewMisses = 0;
    FViewWindows.clear();
  }
  DropHeadView();
  DropView();
  if (!FPrivateName.empty()) {
    TErrnoKeeper keep;
    FileSystem().Unlink(FPrivateName.c_str());
    FPrivateName.clear();
  }
  if (FDescriptor >= 0) {
    FileSystem().Close(FDescriptor);
    FDescriptor = -1;
  }
  FReadOnly = false;
  FExclusive = false;
}

std::int64_t TOSFile::Read(void* buffer, std::int64_t count, std::int64_t offset) {
  if (FDescriptor < 0 || count < 0 || offset < 0) {
    errno = FDescriptor < 0 ? EBADF : EINVAL;
    return -1;
  }
  auto* p = static_cast<unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t want = std::min(count - done, kMaxTransfer);
    const ssize_t got = FileSystem().PRead(FDescriptor, p + done,
                                           static_cast<std::size_t>(want), offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

std::int64_t TOSFile::Write(const void* buffer, std::int64_t count, std::int64_t offset) {
  if (FDescriptor < 0 || count < 0 || offset < 0) {
    errno = FDescriptor < 0 ? EBADF : EINVAL;
    return -1;
  }
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t want = std::min(count - done, kMaxTransfer);
    const ssize_t put = FileSystem().PWrite(FDescriptor, p + done,
                                            static_cast<std::size_t>(want), offset + done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (put == 0) {  // no progress: treat as a full device
      errno = ENOSPC;
      return done > 0 ? done : -1;
    }
    done += put;
  }
  return done;
}

bool TOSFile::ReadHead(void* buffer, std::int64_t count) {
  if (FDescriptor < 0 || FExclusive || count < 0 || count > kHeadViewBytes) return false;
  if (FHeadView == nullptr) {
    const std::int64_t size = Size();
    if (size < count || size < 1) return false;
    FHeadView = FileSystem().MapShared(FDescriptor, static_cast<std::size_t>(kHeadViewBytes));
    if (FHeadView == nullptr) return false;
    FHeadViewFilled = std::min(size, kHeadViewBytes);
  }
  if (count > FHeadViewFilled) return false;
  std::memcpy(buffer, FHeadView, static_cast<std::size_t>(count));
  return true;
}

void TOSFile::DropHeadView() {
  if (FHeadView == nullptr) return;
  TErrnoKeeper keep;
  FileSystem().Unmap(FHeadView, static_cast<std::size_t>(kHeadViewBytes));
  FHeadView = nullptr;
  FHeadViewFilled = 0;
}

bool TOSFile::ReadView(void* buffer, std::int64_t count, std::int64_t offset) {
  if (FDescriptor < 0 || FExclusive || count < 0 || count > kMaxViewRead || offset < 0 ||
      offset > std::numeric_limits<std::int64_t>::max() - count)
    return false;
  if (count == 0) return true;
  const std::int64_t end = offset + count;
  if (end > FViewFilled) {
    const std::int64_t size = Size();
    if (size < end) return false;
    if (size > FViewLength) {
      if (size > std::numeric_limits<std::int64_t>::max() / 2) return false;
      // Room for the file to grow by half before the view is made again.
      constexpr std::int64_t kPage = 4096;
      const std::int64_t length = (size + size / 2 + kPage - 1) / kPage * kPage;
      DropView();
      FView = FileSystem().MapShared(FDescriptor, static_cast<std::size_t>(length));
      if (FView == nullptr) return false;
      FViewLength = length;
    }
    FViewFilled = size;
  }
  // A read within windows reached since the pages were last given back
  // reaches nothing new. (A view kept over a close comes back with its
  // count and its windows.)
  const std::int64_t first = offset / kViewWindowBytes, last = (end - 1) / kViewWindowBytes;
  try {
    if (static_cast<std::size_t>(last) >= FViewWindows.size())
      FViewWindows.resize(static_cast<std::size_t>(last) + 1, false);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::int64_t reached = 0;
  for (std::int64_t w = first; w <= last; ++w)
    if (!FViewWindows[static_cast<std::size_t>(w)]) ++reached;
  if (reached == 0) {
    if (FViewMisses > 0) ++FViewHits;
  } else if (FViewReached + reached * kViewWindowBytes <= kViewHeldBytes) {
    for (std::int64_t w = first; w <= last; ++w) FViewWindows[static_cast<std::size_t>(w)] = true;
    FViewReached += reached * kViewWindowBytes;
  } else if (++FViewMisses >= kViewMissesBeforeRenewal && FViewHits < FViewMisses / 4) {
    // The reads have moved on from the windows held: give them back and
    // take the new ones.
    TErrnoKeeper keep;
    FileSystem().ReleaseViewPages(FView, static_cast<std::size_t>(FViewLength));
    std::fill(FViewWindows.begin(), FViewWindows.end(), false);
    for (std::int64_t w = first; w <= last; ++w) FViewWindows[static_cast<std::size_t>(w)] = true;
    FViewReached = (last - first + 1) * kViewWindowBytes;
    FViewHits = 0;
    FViewMisses = 0;
  } else {
    // The view holds all it may: the bytes are read, which costs far less
    // than a window mapped for them and given back again.
    return Read(buffer, count, offset) == count;
  }
  std::memcpy(buffer, static_cast<const unsigned char*>(FView) + offset,
              static_cast<std::size_t>(count));
  return true;
}

void TOSFile::DropView() {
  FViewFilled = 0;
  FViewReached = 0;
  FViewHits = 0;
  FViewMisses = 0;
  FViewWindows.clear();
  if (FView == nullptr) return;
  TErrnoKeeper keep;
  FileSystem().Unmap(FView, static_cast<std::size_t>(FViewLength));
  FView = nullptr;
  FViewLength = 0;
}

bool TOSFile::SetSize(std::int64_t size) {
  if (FDescriptor < 0 || size < 0) {
    errno = FDescriptor < 0 ? EBADF : EINVAL;
    return false;
  }
  DropHeadView();
  DropView();
  return FileSystem().FTruncate(FDescriptor, size) == 0;
}

std::int64_t TOSFile::Size() {
  if (FDescriptor < 0) {
    errno = EBADF;
    return -1;
  }
  struct stat st {};
  if (FileSystem().FStat(FDescriptor, &st) != 0) return -1;
  return st.st_size;
}

bool TOSFile::Sync() {
  if (FDescriptor < 0) {
    errno = EBADF;
    return false;
  }
  return FileSystem().FSync(FDescriptor) == 0;
}

// Byte-range locks are OFD locks, never POSIX process locks: a process lock
// would be dropped when ANY descriptor of the file closes (another engine
// handle, a directory scan, a copy) and would never conflict between two
// handles of one process. Windows locks belong to the handle; OFD locks too.
bool TOSFile::LockRange(std::int64_t offset, std::int64_t length) {
  if (!CanLockRange(FDescriptor, offset, length)) return false;
  return SetLockNoWait(FDescriptor, RangeLock(FReadOnly ? F_RDLCK : F_WRLCK, offset, length));
}

bool TOSFile::UnlockRange(std::int64_t offset, std::int64_t length) {
  if (!CanLockRange(FDescriptor, offset, length)) return false;
  struct flock fl = RangeLock(F_UNLCK, offset, length);
  return FileSystem().FcntlLock(FDescriptor, F_OFD_SETLK, &fl) == 0;
}

bool TOSFile::RangeLockedByOther(std::int64_t offset, std::int64_t length) {
  if (FDescriptor < 0 || !ValidRange(offset, length)) return false;
  struct flock fl = RangeLock(F_WRLCK, offset, length);
  if (FileSystem().FcntlLock(FDescriptor, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool CreateAnonymousFile(TOSFile& file) {
  static std::atomic<std::uint64_t> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "/tarvel-scratch-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    if (file.Create(name, true, false)) {
      FileSystem().Unlink(name.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool DeleteHeldFile(const std::string& nativePath, TOSFile& held) {
  // The name is checked while the file is held: a name that names a held
  // file is removed only by its holder (no file is ever named over another
  // one), so it cannot name another file by the time it is removed.
  return held.Names(nativePath) && DeleteFile(nativePath);
}

}  // namespace tarvel::os
