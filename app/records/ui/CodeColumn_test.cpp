#include "app/records/ui/CodeColumn.h"

#include <gtest/gtest.h>

#include "app/records/core/SearchRules.h"

namespace tarvel::records {
namespace {

// A code-made column answers GetFieldInfo's questions (title, width in
// pixels, maximum length) as a layout control of its kind would.
TEST(CodeColumn, TitleAndWidthReachTheColumnRules) {
  struct TCase {
    TControlKind Kind;
    int Width;
    const char* Pixels;
    const char* MaxLength;
  };
  const TCase cases[] = {
      {ckTextEdit, 160, "160", "20"},
      {ckTextEdit, 3, "8", "1"},  // never narrower than one character
      {ckLookup, 150, "150", "0"},
  };
  const TTextMeasure measure{[](std::string_view t) { return static_cast<int>(t.size()); },
                             [](std::string_view t) { return static_cast<int>(t.size()); }};
  for (const TCase& c : cases) {
    auto column = MakeCodeColumn("Saldo:", c.Kind, "FBB_SALDO", c.Width, 8);
    const std::vector<TLayoutControl> controls{column->Layout};
    EXPECT_EQ(LayoutFieldInfo(controls, "FBB_SALDO", 0, 8, measure), "Saldo") << c.Width;
    EXPECT_EQ(LayoutFieldInfo(controls, "FBB_SALDO", 1, 8, measure), c.Pixels) << c.Width;
    EXPECT_EQ(LayoutFieldInfo(controls, "FBB_SALDO", 3, 8, measure), c.MaxLength) << c.Width;
    EXPECT_EQ(column->FieldName, "FBB_SALDO");
    EXPECT_EQ(column->Kind, c.Kind);
  }
}

}  // namespace
}  // namespace tarvel::records
