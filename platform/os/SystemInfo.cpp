/*
 * Answers questions about the machine, the process and the user's folders from system calls and
 * environment variables, and makes random GUIDs. Folder answers are worked out anew on each call,
 * so a changed variable shows in the next one; the thread id is what gets remembered, one copy per
 * thread. UserRuntimeFolder falls back on TempFolder, and failures there come back as empty text
 * with errno set.
 */
#include "platform/os/SystemInfo.h"

#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tarvel::os {

TGUID NewGUID() {
  std::uint8_t b[16];
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from got until all 16 are there.
  while (got < sizeof b) {
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No system source: fall back to the library's device.
      std::random_device rd;
      for (; got < sizeof b; ++got) b[got] = static_cast<std::uint8_t>(rd());
    }
  }
  // Only the high bits are replaced: 0xFF in b[6] becomes 0x4F, and 0xFF in b[8] becomes 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  TGUID g;
  g.D1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  g.D2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  g.D3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  return g;
}

std::string GUIDToText(const TGUID& g) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.D1), g.D2, g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3],
                g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

std::string NewGUIDText() { return GUIDToText(NewGUID()); }

std::string ComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }
// The thread's id is asked for on every temporary name; the system call is
// made once per thread. A forked child's one thread has an id of its own,
// so the child forgets the copy it inherited.
namespace {
thread_local std::uint32_t tThreadId = 0;
void ForgetThreadId() { tThreadId = 0; }
}  // namespace

std::uint32_t ThreadId() {
  // The static's initializer runs once even when threads race here, so the fork handler is not
  // registered again on each call.
  static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetThreadId) == 0;
  (void)registered;
  if (tThreadId == 0) tThreadId = static_cast<std::uint32_t>(::gettid());
  return tThreadId;
}

static std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // The size test above keeps the root: "/tmp//" gives "/tmp", but "/" stays "/".
  return s;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  struct stat st {};
  if (dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return WithoutTrailingSlash(dir);
  return "/tmp";
}

std::string CurrentFolder() {
  // With a null buffer getcwd allocates the text itself, hence the free once it is copied.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return {};
  std::string s = cwd;
  std::free(cwd);
  return WithoutTrailingSlash(s);
}

std::string UserRuntimeFolder() {
  struct stat st {};
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && ::access(xdg, W_OK) == 0) {
    return WithoutTrailingSlash(xdg);
  }
  const std::string own = TempFolder() + "/tarvel-" + std::to_string(::getuid());
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Refuse a folder planted by someone else.
  if (::lstat(own.c_str(), &st) != 0) return {};
  // lstat describes a symbolic link itself, so a link fails S_ISDIR even when it leads to a folder
  // of this user.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    errno = EACCES;
    return {};
  }
  return own;
}

void OSVersion(int& major, int& minor) {
  major = minor = 0;
  struct utsname u {};
  if (::uname(&u) != 0) return;
  std::sscanf(u.release, "%d.%d", &major, &minor);
}

}  // namespace tarvel::os
