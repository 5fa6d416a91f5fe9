#pragma once
// One row of a report filter window: its label, its box (an edit or a
// list), the picker button beside it and the shadow drawn under the box.
// The filter windows list their rows in order to show, lock and caption
// them together.

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvel::reports {

struct TFilterRow {
  QLabel* Label = nullptr;
  QWidget* Box = nullptr;
  QPushButton* Button = nullptr;
  QFrame* Shape = nullptr;
};

}  // namespace tarvel::reports
