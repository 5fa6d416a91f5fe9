#pragma once
// TOvcSearchList: a search list, an edit above an owner-drawn list. Typing
// in the edit selects the first row whose text starts with the typed text
// (letter case ignored); the edit's text is not changed by the list. The
// window sets the list's handlers (TOwnerDrawList) and the edit's through
// OnEditChange and OnEditKeyPress (a key set to 0 is swallowed). With
// SearchEnabled false the edit only shows (no search on typing).
//
// Threads: main thread only.

#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "platform/ui/ListControls.h"

namespace tarvel::ui {

class TOvcSearchList : public QWidget {
  Q_OBJECT
 public:
  explicit TOvcSearchList(QWidget* parent = nullptr);

  QLineEdit* Edit() const { return FEdit; }
  TOwnerDrawList* List() const { return FList; }
  // The first row whose text starts with Text, ignoring case; -1 for none.
  int FindPrefix(const QString& Text) const;

  bool SearchEnabled = true;
  std::function<void()> OnEditChange;
  std::function<void(int& Key)> OnEditKeyPress;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* FEdit;
  TOwnerDrawList* FList;
};

}  // namespace tarvel::ui
