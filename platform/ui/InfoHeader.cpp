/*
 * Runs a header with no table behind it by giving it an empty item model whose columns are the
 * sections. The model holds the texts, QHeaderView the widths, and FMin and FMax the limits;
 * AddSection and Clear must keep model and limits in step, as both are indexed by section.
 */
#include "platform/ui/InfoHeader.h"

#include <QPainter>
#include <QStandardItemModel>
#include <algorithm>

namespace tarvel::ui {

TInfoHeader::TInfoHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setModel(new QStandardItemModel(0, 0, this));
  setSectionsClickable(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setMinimumSectionSize(1);
  setStretchLastSection(false);
}

void TInfoHeader::Clear() {
  static_cast<QStandardItemModel*>(model())->setColumnCount(0);
  FMin.clear();
  FMax.clear();
}

int TInfoHeader::AddSection(const QString& text, int width, int minWidth, int maxWidth) {
  auto* m = static_cast<QStandardItemModel*>(model());
  const int i = m->columnCount();
  m->setColumnCount(i + 1);
  m->setHeaderData(i, Qt::Horizontal, text);
  FMin.push_back(minWidth);
  FMax.push_back(maxWidth);
  // Comes after both push_backs, because SetWidth reads the limits of this section.
  SetWidth(i, width);
  return i;
}

int TInfoHeader::Count() const { return static_cast<int>(FMin.size()); }
QString TInfoHeader::Text(int i) const { return model()->headerData(i, Qt::Horizontal).toString(); }
void TInfoHeader::SetText(int i, const QString& text) { model()->setHeaderData(i, Qt::Horizontal, text); }

void TInfoHeader::SetWidth(int i, int w) {
  // The platform keeps a section between its limits.
  if (FMax.at(i) > 0) w = std::min(w, FMax.at(i));
  // Applied last, so the minimum wins when the two conflict: limits 50 and 40 give 50.
  w = std::max(w, FMin.at(i));
  resizeSection(i, w);
}

// Stores the limit without resizing; the section keeps its width until SetWidth is next called.
void TInfoHeader::SetMinWidth(int i, int w) { FMin.at(i) = w; }

void TInfoHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, Colour);
  painter->setPen(Qt::white);
  const int left = rect.left() + font().pointSize();
  painter->drawText(QRect(left, rect.top() + 2, rect.width() - (left - rect.left()), rect.height() - 2),
                    Qt::AlignLeft | Qt::AlignTop, Text(logicalIndex));
  painter->restore();
}

}  // namespace tarvel::ui

#include "moc_InfoHeader.cpp"
