#pragma once
// Translation of operating-system failures (errno values) into the engine's
// error codes.
//
// The os layer sits below the engine, so the codes are plain numbers here;
// they are the engine's TARVEL_OS* codes (11010 ... 11047).

#include <cstdint>

namespace tarvel::os {

// Engine codes produced by ErrnoToEngineCode.
constexpr std::int32_t kOSCodeNotFound = 11010;       // ENOENT, ENOTDIR
constexpr std::int32_t kOSCodeTooManyFiles = 11012;   // EMFILE, ENFILE
constexpr std::int32_t kOSCodeAccessDenied = 11013;   // EACCES, EPERM, EROFS, EEXIST, EBUSY, EAGAIN,
                                                      // ENAMETOOLONG
constexpr std::int32_t kOSCodeBadHandle = 11014;      // EBADF
constexpr std::int32_t kOSCodeNoMemory = 11016;       // ENOMEM
constexpr std::int32_t kOSCodeNoDevice = 11023;       // ENODEV
constexpr std::int32_t kOSCodeNotSameDevice = 11025;  // EXDEV
constexpr std::int32_t kOSCodeUnknown = 11047;        // everything else

// The engine error code for an errno value. A refused share-mode or
// byte-range lock (EAGAIN/EACCES) is "access denied", as a sharing violation
// is. Thread-safe (pure).
std::int32_t ErrnoToEngineCode(int errnoValue);

// Restores errno on scope exit: used by cleanup paths so that the errno of
// the failure that matters reaches the caller.
class TErrnoKeeper {
 public:
  TErrnoKeeper();
  ~TErrnoKeeper();
  TErrnoKeeper(const TErrnoKeeper&) = delete;
  TErrnoKeeper& operator=(const TErrnoKeeper&) = delete;

 private:
  int FSaved;
};

}  // namespace tarvel::os
