/*
 * Builds a row of flat tool buttons on a frame from a list of specifications, then places the
 * visible ones from the left at a fixed width.
 */
#include "app/inventory/ui/ToolButtons.h"

#include <QFrame>
#include <QToolButton>

#include "app/shell/ui/MenuImages.h"
#include "platform/ui/Controls.h"

namespace tarvel::inventory {

namespace {
constexpr int kButtonWidth = 60;
}

std::vector<QToolButton*> MakeToolButtons(QFrame& Bar, std::initializer_list<TToolButtonSpec> Specs) {
  std::vector<QToolButton*> buttons;
  for (const TToolButtonSpec& s : Specs) {
    // Bar owns the button as its parent; the returned pointers are only for access.
    auto* b = new QToolButton(&Bar);
    b->setObjectName(QString::fromLatin1(s.Name));
    b->setText(QString::fromUtf8(s.Caption));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::NoFocus);
    ui::SetTag(b, s.Tag);
    if (s.Glyph > 0) {
      try {
        b->setIcon(shell::ButtonGlyph(s.Glyph));
      } catch (const std::out_of_range&) {
      }
    }
    buttons.push_back(b);
  }
  LayToolButtons(Bar);
  return buttons;
}

void LayToolButtons(QFrame& Bar) {
  int x = 2;
  // Call again after showing or hiding a button. With the second of three hidden, the others stand
  // at x = 2 and 62.
  for (QToolButton* b : Bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    if (b->isHidden()) continue;
    b->setGeometry(x, 2, kButtonWidth, Bar.height() - 4);
    x += kButtonWidth;
  }
}

}  // namespace tarvel::inventory
