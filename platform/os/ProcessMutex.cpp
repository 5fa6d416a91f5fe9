#include "platform/os/ProcessMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/OSErrors.h"
#include "platform/os/SystemInfo.h"

namespace tarvel::os {

TProcessMutex::TProcessMutex(std::string name) : FName(std::move(name)) {}

TProcessMutex::~TProcessMutex() { Release(); }

bool TProcessMutex::Take(bool wait) {
  if (FDescriptor >= 0) return true;
  if (FName.empty() || FName.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  const std::string folder = UserRuntimeFolder();
  if (folder.empty()) return false;
  const std::string path = folder + "/" + FName;
  // The file is never truncated or removed: its content is irrelevant and
  // removing it would let two holders lock two different files.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    TErrnoKeeper keep;
    ::close(fd);
    return false;
  }
  FDescriptor = fd;
  return true;
}

bool TProcessMutex::TryAcquire() { return Take(false); }
bool TProcessMutex::Acquire() { return Take(true); }

void TProcessMutex::Release() {
  if (FDescriptor >= 0) {
    TErrnoKeeper keep;
    ::close(FDescriptor);  // drops the flock
    FDescriptor = -1;
  }
}

}  // namespace tarvel::os
