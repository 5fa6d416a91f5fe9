#pragma once
// What the stand-ins of the suite's libraries share about their blocks and
// calls:
// - a library's own block values: the bytes a freshly loaded library's
//   block holds before the program writes into it (a fixed pattern, so
//   that bytes the program leaves alone can be told apart);
// - the recording of calls: a recording stand-in (the print-format
//   designer's) keeps each call's arguments and a copy of its block here.
//   The kit is one shared library, so the program, its tests and the
//   loaded stand-ins see the same record.
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::suite {

// The byte at Offset of a fresh library block.
std::uint8_t LibraryOwnByte(std::size_t Offset);
// Fills a block (kRegDllDataSize bytes) with the library's own values.
void ResetLibraryBlock(std::uint8_t* Block);

struct TLibraryCall {
  std::string Library;
  std::vector<std::uintptr_t> Arguments;
  std::vector<std::uint8_t> Block;  // kRegDllDataSize bytes as RunReport found them
};
std::vector<TLibraryCall>& RecordedLibraryCalls();
void RecordLibraryCall(const std::string& Library, std::vector<std::uintptr_t> Arguments, const std::uint8_t* Block);

}  // namespace tarvel::suite
