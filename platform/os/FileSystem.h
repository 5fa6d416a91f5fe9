#pragma once
// TFileSystem: the seam through which every system call of the os file
// services passes, so that tests can inject short transfers, I/O errors and
// full disks.
//
// The default implementation calls libc directly. Each member has the
// contract of the system call it names (result, errno). A test installs its
// own subclass with SetFileSystem and restores the previous one afterwards;
// the subclass usually forwards to DefaultFileSystem() for the calls it does
// not alter.
//
// Thread-safety: the installed pointer is read atomically; installing a new
// one while other threads perform I/O is allowed but each call uses whichever
// was installed when it began. The installed object must outlive its use.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tarvel::os {

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual int Close(int fd);
  virtual ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset);
  virtual int FTruncate(int fd, off_t length);
  virtual int FSync(int fd);
  virtual int FStat(int fd, struct stat* st);
  // fcntl with a struct flock argument (F_OFD_SETLK, F_OFD_GETLK, ...).
  virtual int FcntlLock(int fd, int cmd, struct flock* lock);
  virtual int Stat(const char* path, struct stat* st);
  // The permission bits of the entry at path (chmod(2)).
  virtual int Chmod(const char* path, mode_t mode);
  // Rename that never replaces an existing target (fails with EEXIST).
  virtual int RenameNoReplace(const char* from, const char* to);
  // Rename that atomically replaces an existing target (rename(2)).
  virtual int RenameReplace(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // A second name for an existing file (fails with EEXIST when it exists).
  virtual int Link(const char* from, const char* to);
  // A name for the open file fd (one made without a name, O_TMPFILE):
  // linkat of the descriptor; fails with EEXIST when the name exists.
  virtual int LinkDescriptor(int fd, const char* to);
  // A read-only view of the file's first length bytes shared with the page
  // cache (mmap PROT_READ, MAP_SHARED), or nullptr with errno set.
  virtual void* MapShared(int fd, std::size_t length);
  virtual int Unmap(void* address, std::size_t length);
  // Gives back the pages of such a view that the process holds (madvise
  // MADV_DONTNEED): the view stays, and a page touched again is taken from
  // the page cache anew, with the file's bytes.
  virtual int ReleaseViewPages(void* address, std::size_t length);
};

// The libc implementation.
TFileSystem& DefaultFileSystem();

// The implementation in use.
TFileSystem& FileSystem();

// Installs `fs` (nullptr: the default) and returns the previous one.
TFileSystem* SetFileSystem(TFileSystem* fs);

}  // namespace tarvel::os
