#pragma once
// The parameter block of the category report (library "K7DLL01.DLL",
// report 1): what the category report window chose, and the filler that
// writes it after the common part. The library reads the same offsets
// (app/reports/libraries/K7DLL01.cpp).
//
// Report-specific slots (text slots of 256 bytes unless said otherwise):
//   7175  the export name (the file-name part of what was typed)
//   7953  the title (the categories menu item's caption as a title)
//   8209  the index name: empty for code order, "FD_KEYDESCRIPCION"
//   8465  lower bound, 8721 upper bound (codes, or descriptions in
//         description order; empty: open)
//   8977  status choice: three "0"/"1" digits (active, inactive, all)
//   9233  byte: 1 for description order
//   12322 / 12578 the titles of the code and description order buttons
//   12834 / 13090 the titles of the status and type layout captions
//   15394 type choice: four "0"/"1" digits (products, services,
//         composites, assembled = FD_CLASIFICACION 0 to 3)
// RunReport's flag: low byte 1 for the consolidated listing.

#include <array>
#include <string>

#include "app/reports/core/ReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kCategoryLibrary = "K7DLL01.DLL";
inline constexpr int kCategoryReport = 1;
inline constexpr const char* kCategoryDescriptionIndex = "FD_KEYDESCRIPCION";

namespace CategoryBlock {
inline constexpr std::size_t IndexName = 8209, Desde = 8465, Hasta = 8721, Activos = 8977, PorDescripcion = 9233,
                             TituloCodigo = 12322, TituloDescripcion = 12578, TituloStatus = 12834,
                             TituloTipo = 13090, Tipos = 15394;
}

struct TCategoryReportChoices {
  std::string ExportName;  // as typed; the block takes its file-name part
  std::string Title;
  bool PorDescripcion = false;
  std::string Desde, Hasta;
  std::array<bool, 3> Activos{false, false, true};  // R1, R2, R3
  std::array<bool, 4> Tipos{true, true, true, true};  // T1 .. T4
  std::string TituloCodigo, TituloDescripcion, TituloStatus, TituloTipo;
};

// "0"/"1" per box.
template <std::size_t N>
std::string CheckDigits(const std::array<bool, N>& Boxes) {
  std::string digits;
  for (bool b : Boxes) digits += b ? '1' : '0';
  return digits;
}

// The common part (windows column, no currency flag, user emptied first)
// and the fields above.
void FillCategoryBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values,
                       const TCategoryReportChoices& Choices);

}  // namespace tarvel::reports
