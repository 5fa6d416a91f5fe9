/*
 * Builds a column entry in memory, writing kind, field and title both to the entry and to its
 * layout record, which must agree.
 */
#include "app/records/ui/CodeColumn.h"

#include <algorithm>

namespace tarvel::records {

std::unique_ptr<TNewControl> MakeCodeColumn(const std::string& Title, TControlKind Kind, const std::string& FieldName,
                                            int Width, int FontSize) {
  auto c = std::make_unique<TNewControl>();
  c->Kind = Kind;
  c->FieldName = FieldName;
  c->Title = Title;
  c->LabelText = Title;
  c->Layout.Kind = Kind;
  c->Layout.Values.FieldName = FieldName;
  c->Layout.Values.Name = FieldName;
  c->Layout.Values.Width = Width;
  c->Layout.Title = Title;
  c->Layout.LabelText = Title;
  // Integer division drops the remainder: 165 / 8 gives 20. The inner max keeps the divisor above
  // zero.
  if (Kind == ckTextEdit)
    c->Layout.Properties.push_back({"1", "MaxLength", std::to_string(std::max(1, Width / std::max(1, FontSize)))});
  return c;
}

}  // namespace tarvel::records
