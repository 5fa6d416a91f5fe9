/*
 * Checks GUID texts, clock conversions, system facts and the process mutex against the real
 * system. Children made with fork stand for other processes: they report through their exit
 * status, which the parent reads with waitpid. They leave by _exit, so no destructors or exit
 * handlers inherited from the test program run in them.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "platform/os/Clock.h"
#include "platform/os/ProcessMutex.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::os {
namespace {

TEST(GUIDText, HasTheBracedFormAndIsUnique) {
  std::set<std::string> seen;
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  for (int i = 0; i < 100; ++i) {
    const std::string text = NewGUIDText();
    EXPECT_EQ(text.size(), 38u);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_TRUE(seen.insert(text).second);
  }
  TGUID g;
  g.D1 = 0x0123ABCD;
  g.D2 = 0x4567;
  g.D3 = 0x89EF;
  g.D4 = {1, 2, 3, 4, 5, 6, 7, 0xFF};
  EXPECT_EQ(GUIDToText(g), "{0123ABCD-4567-89EF-0102-0304050607FF}");
}

TEST(Clock, UtcConversionAndTicks) {
  const TSystemTime t = UnixMsToUtc(INT64_C(951782400500));  // 2000-02-29 00:00:00.500
  EXPECT_EQ(t.Year, 2000);
  EXPECT_EQ(t.Month, 2);
  EXPECT_EQ(t.Day, 29);
  EXPECT_EQ(t.DayOfWeek, 2);  // Tuesday
  EXPECT_EQ(t.Milliseconds, 500);
  // One millisecond before the epoch must round down to the previous second, giving 999 and not a
  // negative remainder.
  const TSystemTime before = UnixMsToUtc(-1);  // 1969-12-31 23:59:59.999
  EXPECT_EQ(before.Year, 1969);
  EXPECT_EQ(before.Second, 59);
  EXPECT_EQ(before.Milliseconds, 999);
  const std::int64_t now = UnixTimeMs();
  EXPECT_NEAR(static_cast<double>(LocalToUnixMs(UnixMsToLocal(now))), static_cast<double>(now), 0);
  const std::uint32_t t0 = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFA to 0x0000000E is
  // 20.
  EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - t0), 19u);
}

TEST(SystemInfo, IdentifiersAndFolders) {
  EXPECT_EQ(ProcessId(), static_cast<std::uint32_t>(::getpid()));
  std::uint32_t other = 0;
  std::thread([&] { other = ThreadId(); }).join();
  // This call also makes the main thread remember its id before the fork below, which the child's
  // check depends on.
  EXPECT_NE(other, ThreadId());
  EXPECT_EQ(ThreadId(), static_cast<std::uint32_t>(::gettid()));
  // A forked child (its thread's id is its process id) does not answer
  // with the id its parent's thread remembered.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(ThreadId() == static_cast<std::uint32_t>(::getpid()) ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_FALSE(CurrentFolder().empty());
  EXPECT_NE(CurrentFolder().back(), '/');
  EXPECT_FALSE(TempFolder().empty());
  int major = 0, minor = 0;
  OSVersion(major, minor);
  EXPECT_GT(major, 0);
}

TEST(ProcessMutex, ExcludesOtherHoldersAndIsFreedWhenTheHolderExits) {
  testing::TTestFolder dir;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  const std::string name = "MUTEXTEST";
  {
    // Two objects of one name in one process open the file separately, so b is refused while a
    // holds the lock.
    TProcessMutex a(name), b(name);
    ASSERT_TRUE(a.TryAcquire());
    EXPECT_TRUE(a.TryAcquire());  // already held by this object
    EXPECT_FALSE(b.TryAcquire());
    // The child inherits a's descriptor, but c opens the file anew and so competes with a. Exit
    // status 0 means c was refused.
    const pid_t pid = ::fork();
    if (pid == 0) {
      TProcessMutex c(name);
      ::_exit(c.TryAcquire() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child has been waited for by now, so its inherited copy of a's descriptor is closed and
    // cannot keep the lock alive after this release.
    a.Release();
    EXPECT_TRUE(b.TryAcquire());
  }
  // A holder that dies without releasing does not block the next one.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Never deleted, so the lock is dropped by the kernel closing the descriptor at exit, not by
    // the destructor.
    auto* m = new TProcessMutex(name);
    ::_exit(m->TryAcquire() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  TProcessMutex d(name);
  EXPECT_TRUE(d.TryAcquire());
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tarvel::os
