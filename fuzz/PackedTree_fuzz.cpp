// Packed expression trees of any content, as a peer sends them: a tree the
// reader accepts packs again, that packing is read back, and packing the
// copy gives the same bytes and an equal tree.
//
// Input: byte 0 bit 0 the peer's numbering (1: engine 4.05 or older); the
// rest the packed tree.
#include <span>

#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTree.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 2) return 0;
  const bool old = (Bytes[0] & 1) != 0;
  TExpToken* raw = nullptr;
  if (RaisesEngineError([&] {
        CopyExpTokensFromBuffer(std::span<const std::uint8_t>(Bytes + 1, Size - 1), raw, old);
      }))
    return 0;
  TTreePtr tree(raw);
  TBytes packed;
  if (RaisesEngineError([&] { CopyExpTokensToBuffer(tree.get(), packed); }))
    Finding("a tree the reader accepted cannot be packed again");
  TExpToken* copyRaw = nullptr;
  if (RaisesEngineError([&] { CopyExpTokensFromBuffer(packed, copyRaw, false); }))
    Finding("the engine's own packing of an accepted tree is refused");
  TTreePtr copy(copyRaw);
  TBytes repacked;
  if (RaisesEngineError([&] { CopyExpTokensToBuffer(copy.get(), repacked); }))
    Finding("a tree read back from the engine's packing cannot be packed");
  if (repacked != packed) Finding("packing, reading back and packing again changed the bytes");
  if (!ExpTokensEqual(tree.get(), copy.get()))
    Finding("the tree read back from its packing differs from the packed tree");
  return 0;
}
