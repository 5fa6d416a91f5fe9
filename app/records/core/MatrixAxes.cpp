/*
 * Turns the size and colour data of a category row into lists of values and then into cell labels.
 * ReadMatrixAxes fills a TMatrixAxes from the current row, with AxisLines cutting each BLOB into
 * lines, and MatrixCellLabels later works on that struct alone. Counts and lists come from
 * separate fields and may disagree; ReadMatrixAxes accepts that, and ValueAt raises it when labels
 * are built.
 */
#include "app/records/core/MatrixAxes.h"

#include <algorithm>

#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"

namespace tarvel::records {

std::vector<std::string> AxisLines(std::string_view Bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    if (Bytes[i] != '\r' && Bytes[i] != '\n') continue;
    lines.push_back(os::Cp1252ToUtf8(Bytes.substr(start, i - start)));
    // Steps over the LF so that CR LF is one end; otherwise "S\r\nM" would give an empty line
    // between S and M.
    if (Bytes[i] == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Bytes.size()) lines.push_back(os::Cp1252ToUtf8(Bytes.substr(start)));
  return lines;
}

TMatrixAxes ReadMatrixAxes(TTarvelTable& Categories, bool ByCount) {
  TMatrixAxes axes;
  axes.CountX = Categories.FieldByName("FD_TALLAS_EJEX")->AsInteger();
  axes.CountY = Categories.FieldByName("FD_TALLAS_EJEY")->AsInteger();
  axes.TitleX = Categories.FieldByName("FD_TALLAS_DESCRX")->AsString();
  axes.TitleY = Categories.FieldByName("FD_TALLAS_DESCRY")->AsString();
  if (!ByCount || axes.CountX >= 1) axes.ValuesX = AxisLines(shell::ReadBlob(Categories, "FD_DETALLE_EJEX"));
  if (!ByCount || axes.CountY >= 1) axes.ValuesY = AxisLines(shell::ReadBlob(Categories, "FD_DETALLE_EJEY"));
  return axes;
}

namespace {

const std::string& ValueAt(const std::vector<std::string>& Values, std::int64_t Index) {
  if (Index < 0 || Index >= static_cast<std::int64_t>(Values.size()))
    throw EMatrixAxisError("List index out of bounds (" + std::to_string(Index) + ")");
  return Values[static_cast<std::size_t>(Index)];
}

}  // namespace

std::vector<std::string> MatrixCellLabels(const TMatrixAxes& Axes) {
  std::vector<std::string> labels;
  const std::int64_t nx = Axes.CountX, ny = Axes.CountY;
  if (nx < 1 || ny < 1) {
    const std::vector<std::string>& axis = nx < 1 ? Axes.ValuesY : Axes.ValuesX;
    // Each count is clamped before adding, so -1 and 2 give 2 labels, not 1.
    const std::int64_t n = std::max<std::int64_t>(nx, 0) + std::max<std::int64_t>(ny, 0);
    if (n > 0) ValueAt(axis, n - 1);
    labels.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) labels.push_back(ValueAt(axis, i));
    return labels;
  }
  // Called for their exception: both last indexes are checked before memory is reserved, and the
  // loops below then index without checks.
  ValueAt(Axes.ValuesX, nx - 1);
  ValueAt(Axes.ValuesY, ny - 1);
  labels.reserve(static_cast<std::size_t>(nx * ny));
  for (std::int64_t x = 0; x < nx; ++x)
    for (std::int64_t y = 0; y < ny; ++y) labels.push_back(Axes.ValuesX[x] + "/" + Axes.ValuesY[y]);
  return labels;
}

}  // namespace tarvel::records
