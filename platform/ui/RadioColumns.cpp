/*
 * Replaces a group box's layout with a grid of its direct radio button children, filled column by
 * column.
 */
#include "platform/ui/RadioColumns.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <algorithm>

namespace tarvel::ui {

void SetRadioColumns(QGroupBox* Group, int Columns) {
  QList<QRadioButton*> buttons;
  for (QObject* child : Group->children())
    if (auto* b = qobject_cast<QRadioButton*>(child)) buttons.push_back(b);
  const QMargins margins = Group->layout() ? Group->layout()->contentsMargins() : QMargins();
  delete Group->layout();  // the buttons stay
  auto* grid = new QGridLayout(Group);
  if (!margins.isNull()) grid->setContentsMargins(margins);
  const int count = static_cast<int>(buttons.size());
  // Rounds up, taking a column count below 1 as 1: 5 buttons in 3 columns give (5 + 2) / 3 = 2 per
  // column, so the fifth goes to row 0 of column 2.
  const int perColumn = std::max(1, (count + std::max(1, Columns) - 1) / std::max(1, Columns));
  for (int i = 0; i < count; ++i) grid->addWidget(buttons[i], i % perColumn, i / perColumn);
}

}  // namespace tarvel::ui
