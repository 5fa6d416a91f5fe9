/*
 * Checks the line cutting and the cell labels with tables of cases, without a database: the axes
 * are built by hand, so ReadMatrixAxes is not exercised. Each case prints its input on failure.
 */
#include "app/records/core/MatrixAxes.h"

#include <gtest/gtest.h>

namespace tarvel::records {
namespace {

using AxisTexts = std::vector<std::string>;

TEST(MatrixAxesTest, AxisLinesEndInCrLfLfOrCrAndComeInUtf8) {
  struct Case {
    std::string bytes;
    AxisTexts lines;
  } cases[] = {
      {"", {}},
      {"S\r\nM\r\nL\r\n", {"S", "M", "L"}},
      {"S\nM\nL", {"S", "M", "L"}},
      {"Rojo\rAzul\r\n\r\nVerde", {"Rojo", "Azul", "", "Verde"}},
      {"Ni\xF1o\r\nBeb\xE9\r\n", {"Niño", "Bebé"}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(AxisLines(c.bytes), c.lines) << c.bytes;
}

TEST(MatrixAxesTest, CellsAreXOuterOrTheValuesOfTheOneAxis) {
  const AxisTexts x3{"S", "M", "L"}, y4{"Rojo", "Azul", "Verde", "Negro"};
  struct Case {
    int nx, ny;
    AxisTexts x, y;
    AxisTexts cells;
  } cases[] = {
      {2, 2, {"x1", "x2"}, {"y1", "y2"}, {"x1/y1", "x1/y2", "x2/y1", "x2/y2"}},
      {3, 0, x3, {}, x3},
      {0, 4, {}, y4, y4},
      {-1, 2, {}, y4, {"Rojo", "Azul"}},
      {0, 0, x3, y4, {}},
      // counts below the lines take the first values
      {1, 2, x3, y4, {"S/Rojo", "S/Azul"}},
      {2, 0, x3, {"ignored"}, {"S", "M"}},
  };
  for (const Case& c : cases) {
    // Filled by position, so the order of TMatrixAxes' fields matters here: counts, titles, then
    // values.
    TMatrixAxes axes{c.nx, c.ny, "T", "U", c.x, c.y};
    EXPECT_EQ(MatrixCellLabels(axes), c.cells) << c.nx << " x " << c.ny;
  }
  // With Y running fastest, cell i is X value i / 4 and Y value i % 4: cell 4 is M with Rojo, cell
  // 11 is L with Negro.
  TMatrixAxes big{3, 4, "", "", x3, y4};
  const AxisTexts cells = MatrixCellLabels(big);
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(cells[4], "M/Rojo");
  EXPECT_EQ(cells[11], "L/Negro");
}

// The cases with 0x7fffffff also fix the order of the steps: reserving room for that many labels
// before the check could fail with another exception type, which EXPECT_THROW would reject.
TEST(MatrixAxesTest, AnAxisShortOfItsCountRaisesBeforeAnyLabel) {
  struct Case {
    int nx, ny;
    AxisTexts x, y;
  } cases[] = {
      {3, 2, {"S", "M"}, {"a", "b"}},
      {2, 3, {"S", "M"}, {"a", "b"}},
      {4, 0, {"S", "M", "L"}, {}},
      {0, 1, {}, {}},
      {0x7fffffff, 0x7fffffff, {"S"}, {"a"}},
      {0x7fffffff, 0, {"S"}, {}},
  };
  for (const Case& c : cases) {
    TMatrixAxes axes{c.nx, c.ny, "", "", c.x, c.y};
    EXPECT_THROW(MatrixCellLabels(axes), EMatrixAxisError) << c.nx << " x " << c.ny;
  }
}

}  // namespace
}  // namespace tarvel::records
