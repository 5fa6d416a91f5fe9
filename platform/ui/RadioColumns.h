#pragma once
// Radio items in columns: lays the radio buttons of a group out in a grid
// of Columns columns filled one after the other, top to bottom, each
// column holding the count divided by the columns rounded up (the way a
// radio group of several columns shows its items). The group's layout
// becomes that grid; items added to the group later go below the last.
//
// Threads: main thread only.

class QGroupBox;

namespace tarvel::ui {

void SetRadioColumns(QGroupBox* Group, int Columns);

}  // namespace tarvel::ui
