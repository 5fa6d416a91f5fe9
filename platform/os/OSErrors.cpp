/*
 * One stateless switch turns errno values into engine codes, and a scope object puts errno back
 * after cleanup.
 */
#include "platform/os/OSErrors.h"

#include <cerrno>

namespace tarvel::os {

std::int32_t ErrnoToEngineCode(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return kOSCodeNotFound;
    case EMFILE:
    case ENFILE:
      return kOSCodeTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EBUSY:
    case EAGAIN:  // == EWOULDBLOCK: a refused lock
    case ENAMETOOLONG:  // a name the file system cannot hold
      return kOSCodeAccessDenied;
    case EBADF:
      return kOSCodeBadHandle;
    case ENOMEM:
      return kOSCodeNoMemory;
    case ENODEV:
      return kOSCodeNoDevice;
    case EXDEV:
      return kOSCodeNotSameDevice;
    // Zero ends here too: success has no code of its own, so call this only after a failure.
    default:
      return kOSCodeUnknown;
  }
}

TErrnoKeeper::TErrnoKeeper() : FSaved(errno) {}
// Overwrites whatever errno the scope left, so declare the keeper before the first call that may
// change it.
TErrnoKeeper::~TErrnoKeeper() { errno = FSaved; }

}  // namespace tarvel::os
