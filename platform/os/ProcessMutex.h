#pragma once
// TProcessMutex: a named lock shared by all processes of the user, such as
// the program's single-instance lock "MUTEXSISTEMA".
//
// The lock is an flock on the file <UserRuntimeFolder()>/<name>; the kernel
// drops it when the holder exits, so a crashed holder never blocks others.
// flock locks belong to the open file description: two TProcessMutex objects
// of one name exclude each other even within one process.
//
// Thread-safety: one object is used by one thread at a time.

#include <string>

namespace tarvel::os {

// Name of the system-wide instance lock of the program.
constexpr const char* kSystemMutexName = "MUTEXSISTEMA";

class TProcessMutex {
 public:
  // REQUIRES: name is a plain file name (no delimiter).
  explicit TProcessMutex(std::string name);
  ~TProcessMutex();  // releases
  TProcessMutex(const TProcessMutex&) = delete;
  TProcessMutex& operator=(const TProcessMutex&) = delete;

  // Takes the lock without waiting. False when another holder has it (errno
  // EWOULDBLOCK) or the lock file cannot be opened (errno set). True at once
  // when this object already holds it.
  bool TryAcquire();
  // Takes the lock, waiting as long as needed. False on an error.
  bool Acquire();
  void Release();
  bool Held() const { return FDescriptor >= 0; }

 private:
  bool Take(bool wait);

  std::string FName;
  int FDescriptor = -1;
};

}  // namespace tarvel::os
