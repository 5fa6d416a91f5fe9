// The suite's start-up library, as this installation ships it: the main
// window loads it when it is created and keeps it for the whole run; its
// one entry point hands over the library's data block, which this program
// never asks for.

#include <cstdint>

namespace {
// The library's data block: a version and room for the suite's settings.
struct TStartupData {
  std::uint32_t Size = sizeof(TStartupData);
  std::uint32_t Version = 1;
  std::uint8_t Settings[256] = {};
};
TStartupData GData;
}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetDllData() { return &GData; }
