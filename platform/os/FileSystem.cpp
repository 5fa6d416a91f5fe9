/*
 * Forwards file operations to libc and holds the process-wide choice of who performs them.
 * FileSystem() gives the installed object or, with none installed, one shared default. Results and
 * errno mostly pass through unchanged; opening, renaming without replacing, linking a descriptor
 * and mapping add a retry, a fallback or another failure value.
 */
#include "platform/os/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace tarvel::os {

// O_CLOEXEC keeps the descriptor from passing to a program the process executes. Only the open is
// repeated after a signal: PRead and PWrite hand EINTR and short counts to their callers.
int TFileSystem::Open(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int TFileSystem::Close(int fd) { return ::close(fd); }

ssize_t TFileSystem::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t TFileSystem::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}

int TFileSystem::FTruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int TFileSystem::FSync(int fd) { return ::fsync(fd); }
int TFileSystem::FStat(int fd, struct stat* st) { return ::fstat(fd, st); }
int TFileSystem::FcntlLock(int fd, int cmd, struct flock* lock) {
  return ::fcntl(fd, cmd, lock);
}
int TFileSystem::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int TFileSystem::Chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }

int TFileSystem::RenameReplace(const char* from, const char* to) {
  return ::rename(from, to);
}

int TFileSystem::RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // These two can mean that the flag or the call is unsupported; any other error, EEXIST included,
  // is final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // The file system cannot rename without replacing: link the new name
  // (which fails when it exists), then drop the old one.
  if (::link(from, to) != 0) return -1;
  if (::unlink(from) != 0) {
    // The new name is taken back so that the file does not stay under both; that unlink may
    // overwrite errno, hence the copy.
    const int saved = errno;
    ::unlink(to);
    errno = saved;
    return -1;
  }
  return 0;
}

int TFileSystem::Unlink(const char* path) { return ::unlink(path); }
int TFileSystem::Link(const char* from, const char* to) { return ::link(from, to); }

int TFileSystem::LinkDescriptor(int fd, const char* to) {
  // The descriptor itself (allowed to privileged processes: ENOENT for the
  // others), else through /proc.
  if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  // Descriptor 7 gives /proc/self/fd/7, a symbolic link; AT_SYMLINK_FOLLOW makes linkat name the
  // open file, not that link.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

void* TFileSystem::MapShared(int fd, std::size_t length) {
  void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

int TFileSystem::Unmap(void* address, std::size_t length) { return ::munmap(address, length); }

int TFileSystem::ReleaseViewPages(void* address, std::size_t length) {
  return ::madvise(address, length, MADV_DONTNEED);
}

namespace {
std::atomic<TFileSystem*> gInstalled{nullptr};
}  // namespace

TFileSystem& DefaultFileSystem() {
  static TFileSystem instance;
  return instance;
}

TFileSystem& FileSystem() {
  // Acquire pairs with the exchange in SetFileSystem: a thread that sees the new pointer sees the
  // object's construction too.
  TFileSystem* fs = gInstalled.load(std::memory_order_acquire);
  return fs ? *fs : DefaultFileSystem();
}

TFileSystem* SetFileSystem(TFileSystem* fs) {
  TFileSystem* previous = gInstalled.exchange(fs, std::memory_order_acq_rel);
  // Never null, so handing the result back to SetFileSystem restores the earlier behaviour.
  return previous ? previous : &DefaultFileSystem();
}

}  // namespace tarvel::os
