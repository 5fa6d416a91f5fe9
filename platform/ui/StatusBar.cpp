/*
 * Keeps the panels as a vector of labels with their styles, in the order they were added. The
 * labels themselves hold text and width, and access by index goes through At, which checks the
 * range.
 */
#include "platform/ui/StatusBar.h"

#include <QLabel>
#include <stdexcept>

namespace tarvel::ui {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

int TStatusBar::AddPanel(int width) {
  auto* label = new QLabel(this);
  // The name uses the count before the panel is stored, so it matches the index returned: the
  // first is Panel0.
  label->setObjectName(QStringLiteral("Panel%1").arg(FPanels.size()));
  label->setFixedWidth(width);
  // Each panel shows its edge, also while it is empty.
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  addWidget(label);
  FPanels.push_back({label, psText});
  return PanelCount() - 1;
}

const TStatusBar::TPanel& TStatusBar::At(int index) const {
  if (index < 0 || index >= PanelCount()) throw std::out_of_range("status bar panel index");
  return FPanels[static_cast<std::size_t>(index)];
}

QString TStatusBar::PanelText(int index) const { return At(index).Label->text(); }
void TStatusBar::SetPanelText(int index, const QString& text) { At(index).Label->setText(text); }
int TStatusBar::PanelWidth(int index) const { return At(index).Label->width(); }
void TStatusBar::SetPanelWidth(int index, int width) { At(index).Label->setFixedWidth(width); }
TStatusBar::TPanelStyle TStatusBar::PanelStyle(int index) const { return At(index).Style; }
void TStatusBar::SetPanelStyle(int index, TPanelStyle style) {
  // Called only for its range check: At gives a const panel, so the style is written through the
  // vector.
  At(index);
  FPanels[static_cast<std::size_t>(index)].Style = style;
}

}  // namespace tarvel::ui

#include "moc_StatusBar.cpp"
