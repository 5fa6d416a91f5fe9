/*
 * Records library calls in one process-wide list and fills data blocks with a repeatable byte
 * pattern.
 */
#include "platform/suite/LibraryCalls.h"

#include <cstring>

#include "platform/suite/RegDllData.h"

namespace tarvel::suite {

// Offset 8 gives 255 and offset 9 wraps to 30.
std::uint8_t LibraryOwnByte(std::size_t Offset) { return static_cast<std::uint8_t>((Offset * 31 + 7) & 0xFF); }

void ResetLibraryBlock(std::uint8_t* Block) {
  for (std::size_t i = 0; i < kRegDllDataSize; ++i) Block[i] = LibraryOwnByte(i);
}

std::vector<TLibraryCall>& RecordedLibraryCalls() {
  static std::vector<TLibraryCall> calls;
  return calls;
}

void RecordLibraryCall(const std::string& Library, std::vector<std::uintptr_t> Arguments, const std::uint8_t* Block) {
  TLibraryCall call;
  call.Library = Library;
  call.Arguments = std::move(Arguments);
  // Copies the bytes, so Block must hold kRegDllDataSize of them.
  call.Block.assign(Block, Block + kRegDllDataSize);
  RecordedLibraryCalls().push_back(std::move(call));
}

}  // namespace tarvel::suite
