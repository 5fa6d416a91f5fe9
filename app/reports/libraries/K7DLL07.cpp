// The print-format designer's stand-in ("K7DLL07.DLL"). The suite's
// designer is a program of its own outside this system; this stand-in
// takes the block and the call as the designer would and records them
// (LibraryCalls.h), so the launcher's part can be checked whole.

#include <cstdint>

#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"

namespace {
alignas(8) std::uint8_t GBlock[tarvel::suite::kRegDllDataSize];
}  // namespace

// Hands over the block, as a fresh load would hold it.
extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  tarvel::suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

// The designer's run: records the main window handle and the block.
extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow) {
  try {
    tarvel::suite::RecordLibraryCall("K7DLL07", {MainWindow}, GBlock);
  } catch (...) {
    // Nothing leaves a library's entry point.
  }
}
