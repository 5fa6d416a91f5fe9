#pragma once
// The print formats of a document kind: files "*.PFG" (any letter case) in
// the kind's folder under the print-format folder, each starting with an
// 820-byte header written by the suite's print-format designer.
//
// Header fields read here (the rest is carried unread):
//   off  width  meaning
//   256    4    signed count; listed only when above 0
//   260    1    active flag (inactive formats only with ShowAll)
//   528    1    available flag (read by the callers)
//   542    1    first selection flag   543  1  second selection flag
//   546    4    order number; 0: the position among the taken files
//
// Files are only read: their permissions are left as they are.
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::shell {

inline constexpr std::size_t kPrintFormatHeaderSize = 820;

// One listed format.
struct RegLoadFormatos {
  // Kind folder + file name with the extension ".SPR" ("FACTURAS\FAC01.SPR").
  std::string Name;
  // The lines of the ".CON" file of the same name beside it; null when
  // there is none.
  std::unique_ptr<std::vector<std::string>> Companion;
  std::array<std::uint8_t, kPrintFormatHeaderSize> Header{};
  int Order = 0;

  std::int32_t Count() const;
  bool Active() const { return Header[260] != 0; }
  bool Available() const { return Header[528] != 0; }
};

using TPrintFormatList = std::vector<std::unique_ptr<RegLoadFormatos>>;

// The folder (path text ending in "\") of Kind and SubKind under the
// print-format folder; empty for a kind or sub-kind without one.
std::string PrintFormatFolder(int kind, int subKind);

// Appends the formats of Kind/SubKind found under DirectorioBase +
// DirectorioFormatos to List and, when List holds more than one entry,
// sorts it by order number (stable). Files are taken in name order. An
// unreadable or short file throws ErrorHandles (the entries listed before
// it stay in List); a missing folder lists nothing.
void LoadPrintFormats(bool showAll, int kind, int subKind, TPrintFormatList& list, bool onlyFlagged);

// Frees every listed entry; with FreeList the list itself too (List becomes
// null), else it is left empty. A null List is left alone.
void FreePrintFormats(std::unique_ptr<TPrintFormatList>& list, bool freeList);

}  // namespace tarvel::shell
