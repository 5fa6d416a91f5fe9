#pragma once
// The size/colour matrix of a category (Scategoria): the count and title of
// each axis and its values, stored as text lines in a BLOB per axis. The
// items window's stock, the matrix window and the unique-code window read
// the axes the same way; a cell is labelled x + "/" + y, X outer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/core/Exceptions.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::records {

struct TMatrixAxes {
  std::int32_t CountX = 0, CountY = 0;  // FD_TALLAS_EJEX, FD_TALLAS_EJEY
  std::string TitleX, TitleY;           // FD_TALLAS_DESCRX, FD_TALLAS_DESCRY
  std::vector<std::string> ValuesX, ValuesY;
};

// An axis holds fewer values than its count says.
class EMatrixAxisError : public shell::Exception {
  using shell::Exception::Exception;
};

// The lines of an axis BLOB (Windows-1252; lines end in CR LF, LF or CR;
// a last line without an end counts too), as UTF-8.
std::vector<std::string> AxisLines(std::string_view Bytes);

// The axes of Categories' current row. With ByCount, an axis's values load
// only when its count is at least 1 (the cells' readers); otherwise both
// BLOBs load whole (the matrix window).
TMatrixAxes ReadMatrixAxes(TTarvelTable& Categories, bool ByCount = true);

// The cells' labels: with both counts at least 1, CountX x CountY labels
// x + "/" + y (X outer); otherwise the first CountX + CountY values of the
// one axis (Y when CountX is below 1), none when both are below 1. A count
// beyond its values raises EMatrixAxisError; nothing is read past a list.
std::vector<std::string> MatrixCellLabels(const TMatrixAxes& Axes);

}  // namespace tarvel::records
