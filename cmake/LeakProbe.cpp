// A program that leaks, for the tests that check the sanitizer options of
// the CTest tests keep LeakSanitizer's reports (Layer.cmake): run under
// those options it must print "detected memory leaks".
#include <cstring>
#include <string>

namespace {

// Ten strings nobody frees; the pointers die with the loop.
__attribute__((noinline)) void Leak() {
  for (int i = 0; i < 10; ++i) {
    auto* lost = new std::string(100, 'x');
    asm volatile("" : : "r"(lost));
  }
}

// Overwrites the stack the loop used, so that no stale pointer keeps a
// string reachable.
__attribute__((noinline)) void Scrub() {
  volatile char area[4096];
  std::memset(const_cast<char*>(area), 0, sizeof area);
}

}  // namespace

int main() {
  Leak();
  Scrub();
  return 0;
}
