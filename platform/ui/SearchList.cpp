/*
 * Joins a line edit to the list below it. Typed text goes through FindPrefix to select a row, and
 * then the owner's change handler runs; key presses pass the owner's key handler before the edit
 * sees them.
 */
#include "platform/ui/SearchList.h"

#include <QKeyEvent>

namespace tarvel::ui {

namespace {
constexpr int kEditHeight = 21;
}

TOvcSearchList::TOvcSearchList(QWidget* parent) : QWidget(parent), FEdit(new QLineEdit(this)), FList(new TOwnerDrawList(this)) {
  FEdit->setObjectName(QStringLiteral("Edit"));
  FList->setObjectName(QStringLiteral("List"));
  FList->setFrameShape(QFrame::StyledPanel);
  FEdit->installEventFilter(this);
  // textEdited comes only from the user's editing, so text set by code starts no search. With no
  // match the selection stays.
  connect(FEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (SearchEnabled && !text.isEmpty()) {
      const int row = FindPrefix(text);
      if (row >= 0) FList->SetItemIndex(row);
    }
    if (OnEditChange) OnEditChange();
  });
}

int TOvcSearchList::FindPrefix(const QString& Text) const {
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->Text(i).startsWith(Text, Qt::CaseInsensitive)) return i;
  return -1;
}

void TOvcSearchList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FEdit->setGeometry(0, 0, width(), kEditHeight);
  FList->setGeometry(0, kEditHeight, width(), std::max(0, height() - kEditHeight));
}

bool TOvcSearchList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit && event->type() == QEvent::KeyPress && OnEditKeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The handler gets a copy: only a 0 has an effect, and any other new value does not reach the
    // edit.
    int k = key->key();
    OnEditKeyPress(k);
    if (k == 0) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tarvel::ui

#include "moc_SearchList.cpp"
