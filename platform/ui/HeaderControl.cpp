/*
 * Keeps the sections as columns of an item model owned by the control, so inserting a column is
 * what makes the view grow a section. FClickable runs parallel to the columns, and a click reaches
 * OnSectionClick only if its entry is true.
 */
#include "platform/ui/HeaderControl.h"

#include <QStandardItemModel>

namespace tarvel::ui {

THeaderControl::THeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  FModel = new QStandardItemModel(0, 0, this);
  setModel(FModel);
  setSectionsClickable(true);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setStretchLastSection(false);
  // Lets the user drag a section down to a single pixel.
  setMinimumSectionSize(1);
  setDefaultAlignment(Qt::AlignCenter);
  connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
    if (SectionClickable(index) && OnSectionClick) OnSectionClick(index);
  });
}

int THeaderControl::SectionCount() const { return FModel->columnCount(); }

void THeaderControl::AddSection(const QString& text, int width, bool clickable) {
  const int i = FModel->columnCount();
  // The column must exist before its text and width can be set.
  FModel->insertColumn(i);
  FModel->setHeaderData(i, Qt::Horizontal, text);
  FClickable.push_back(clickable);
  resizeSection(i, width);
}

QString THeaderControl::SectionText(int index) const {
  return FModel->headerData(index, Qt::Horizontal).toString();
}

void THeaderControl::SetSectionText(int index, const QString& text) {
  FModel->setHeaderData(index, Qt::Horizontal, text);
}

bool THeaderControl::SectionClickable(int index) const {
  return index >= 0 && index < static_cast<int>(FClickable.size()) && FClickable[index];
}

// A section starting at x = 100 and 50 wide gives x = 125; the start already follows the scroll
// offset.
QPoint THeaderControl::SectionCentre(int index) const {
  return QPoint(sectionViewportPosition(index) + sectionSize(index) / 2, height() / 2);
}

}  // namespace tarvel::ui

#include "moc_HeaderControl.cpp"
