#include "engine/cursor/KillAtWrite_testutil.h"

#include <csignal>

namespace tarvel::testutil {

TKillAtWrite::TKillAtWrite(int KillAt, bool HalfWrite, bool CountRenames)
    : FKillAt(KillAt), FHalfWrite(HalfWrite), FCountRenames(CountRenames) {
  os::SetFileSystem(this);
}

TKillAtWrite::~TKillAtWrite() { os::SetFileSystem(nullptr); }

ssize_t TKillAtWrite::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (Due()) {
    if (FHalfWrite) (void)os::DefaultFileSystem().PWrite(fd, buffer, count / 2, offset);
    ::raise(SIGKILL);
  }
  return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
}

int TKillAtWrite::FTruncate(int fd, off_t length) {
  if (Due()) ::raise(SIGKILL);
  return os::DefaultFileSystem().FTruncate(fd, length);
}

int TKillAtWrite::RenameNoReplace(const char* from, const char* to) {
  if (FCountRenames && Due()) ::raise(SIGKILL);
  return os::DefaultFileSystem().RenameNoReplace(from, to);
}

int TKillAtWrite::RenameReplace(const char* from, const char* to) {
  if (FCountRenames && Due()) ::raise(SIGKILL);
  return os::DefaultFileSystem().RenameReplace(from, to);
}

int TKillAtWrite::Unlink(const char* path) {
  if (FCountRenames && Due()) ::raise(SIGKILL);
  return os::DefaultFileSystem().Unlink(path);
}

}  // namespace tarvel::testutil
