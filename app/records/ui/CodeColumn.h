#pragma once
// A list column made in code: the entry an information window puts in its
// LayoutControls for a field that no screen layout describes, so that its
// title and width come out of GetFieldInfo as a layout control's would.
//
// The entry has no control of its own. Width is the column width in
// pixels; a text column keeps it as a maximum length of Width / FontSize
// characters (at least one), as GetFieldInfo turns a text control's
// maximum length back into pixels with the window's font size.

#include <memory>
#include <string>

#include "app/records/core/LayoutReader.h"
#include "app/records/ui/NewControl.h"

namespace tarvel::records {

std::unique_ptr<TNewControl> MakeCodeColumn(const std::string& Title, TControlKind Kind, const std::string& FieldName,
                                            int Width, int FontSize);

}  // namespace tarvel::records
