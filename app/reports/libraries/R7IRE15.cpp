// The screen-layout designer's stand-in ("R7IRE15.DLL"). The suite's
// designer lays out the per-user record forms and is outside this system;
// this stand-in takes the block and the calls as the designer would and
// records them (LibraryCalls.h). The users window loads it on first use
// and keeps it loaded.

#include <cstdint>

#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"

namespace {
alignas(8) std::uint8_t GBlock[tarvel::suite::kRegDllDataSize];
bool GFresh = false;
}  // namespace

// Hands over the block; the first call finds it as a fresh load holds it.
extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  if (!GFresh) tarvel::suite::ResetLibraryBlock(GBlock);
  GFresh = true;
  *Block = GBlock;
}

// The designer's run: window handle, user code, layout number, form
// number, the users window's mode and a flag; all zeros but the handle
// when the users window closes.
extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t UserCode,
                                                                 std::int32_t LayoutNumber, std::int32_t Form,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  try {
    tarvel::suite::RecordLibraryCall(
        "R7IRE15",
        {MainWindow, static_cast<std::uintptr_t>(UserCode), static_cast<std::uintptr_t>(LayoutNumber),
         static_cast<std::uintptr_t>(Form), static_cast<std::uintptr_t>(Mode), static_cast<std::uintptr_t>(Flag)},
        GBlock);
  } catch (...) {
    // Nothing leaves a library's entry point.
  }
}
