// Import worksheet records and matrix axis texts of any content, as read
// from their BLOBs. A worksheet record (any length, the first 544 bytes
// taken, the rest zero) reads within its room (texts of at most 30 and 32
// characters), writes back to 544 bytes that read the same, and its prices
// from profits are computed for every level; an axis text splits into
// lines, and the cells of any counts over those lines either come out
// complete or raise the axis error, never reading past a list.
//
// Input: the first byte picks the target (even: worksheet, odd: axes) and,
// for the axes, the two counts (bytes 1 and 2); the rest is the BLOB, the
// axis text being split at its first 0 byte into the X and Y BLOBs.
#include <algorithm>
#include <string>

#include "app/inventory/core/ImportWorksheet.h"
#include "app/records/core/MatrixAxes.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;

namespace {

void Worksheet(std::string_view Bytes) {
  const inventory::TWorksheetRecord r = inventory::ReadWorksheetRecord(Bytes);
  if (r.Numero.size() > 2 * 30 + 30 || r.Expediente.size() > 2 * 32 + 32) fuzz::Finding("a text read past its room");
  const std::string stored = inventory::WriteWorksheetRecord(r);
  if (stored.size() != inventory::kWorksheetRecordSize) fuzz::Finding("a record of another size");
  const inventory::TWorksheetRecord again = inventory::ReadWorksheetRecord(stored);
  if (again.Numero != r.Numero || again.Expediente != r.Expediente || again.Costos != r.Costos ||
      again.Utilidad != r.Utilidad || again.Cantidad != r.Cantidad)
    fuzz::Finding("a record written back reads otherwise");
  const double unit = inventory::WorksheetUnitCost(inventory::CurrencyValue(r.Costos[10]),
                                                   inventory::CurrencyValue(r.Cantidad));
  std::array<inventory::TProfitLevel, inventory::kWorksheetLevels> levels{};
  for (int k = 0; k < inventory::kWorksheetLevels; ++k)
    levels[k] = {r.UtilidadPorcentaje[k] ? "%" : "", inventory::CurrencyValue(r.Utilidad[k]), 0, true};
  inventory::ApplyProfits(inventory::CurrencyValue(r.Costos[10]), unit, levels);
}

void Axes(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 2) return;
  const std::string_view rest(reinterpret_cast<const char*>(Bytes + 2), Size - 2);
  const std::size_t cut = std::min(rest.find('\0'), rest.size());
  records::TMatrixAxes axes;
  axes.CountX = static_cast<std::int8_t>(Bytes[0]);
  axes.CountY = static_cast<std::int8_t>(Bytes[1]);
  axes.ValuesX = records::AxisLines(rest.substr(0, cut));
  axes.ValuesY = records::AxisLines(cut < rest.size() ? rest.substr(cut + 1) : std::string_view());
  try {
    const std::vector<std::string> cells = records::MatrixCellLabels(axes);
    const std::size_t nx = std::max(0, axes.CountX), ny = std::max(0, axes.CountY);
    const std::size_t expected = nx > 0 && ny > 0 ? nx * ny : nx + ny;
    if (cells.size() != expected) fuzz::Finding("cells of another count");
  } catch (const records::EMatrixAxisError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size == 0) return 0;
  if ((Bytes[0] & 1) == 0) Worksheet(std::string_view(reinterpret_cast<const char*>(Bytes + 1), Size - 1));
  else Axes(Bytes + 1, Size - 1);
  return 0;
}
