/*
 * Checks the errno translation against a table and the keeper across one inner scope.
 */
#include "platform/os/OSErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarvel::os {
namespace {

// The codes are literal numbers, so a changed constant in the header fails here too; EIO, ENOSPC,
// 0 and EINVAL take the default.
TEST(ErrnoToEngineCode, MapsEachErrnoToItsEngineCode) {
  const struct {
    int Errno;
    std::int32_t Code;
  } cases[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012},
      {EACCES, 11013}, {EPERM, 11013},   {EROFS, 11013},  {EEXIST, 11013},
      {EBUSY, 11013},  {EAGAIN, 11013},  {EBADF, 11014},  {ENOMEM, 11016},
      {ENODEV, 11023}, {EXDEV, 11025},   {EIO, 11047},    {ENOSPC, 11047},
      {0, 11047},      {EINVAL, 11047},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrnoToEngineCode(c.Errno), c.Code) << "errno " << c.Errno;
}

TEST(ErrnoKeeper, RestoresErrnoOnScopeExit) {
  errno = EACCES;
  {
    TErrnoKeeper keep;
    // Plays a failing cleanup call: without the restore, EIO would reach the check below.
    errno = EIO;
  }
  EXPECT_EQ(errno, EACCES);
}

}  // namespace
}  // namespace tarvel::os
